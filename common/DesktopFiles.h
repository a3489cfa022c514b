#pragma once
// Files, folders and links the program opens for the planner with the desktop's
// program for them. Where the desktop has none, the planner is told where the file is,
// so it can be opened by hand.

class QString;
class QUrl;
class QWidget;

/// Opens a local file or folder with the desktop's program. When the desktop cannot
/// open it, a message box over `parent` (window-modal, not blocking; application-wide
/// without a parent) gives its full path. Returns whether the desktop took it.
bool openOnDesktop(const QString& path, QWidget* parent);
/// The same for a link: a local link names its full path, any other its text.
bool openUrlOnDesktop(const QUrl& url, QWidget* parent);

/// The object name of the box that says where the file is.
inline constexpr const char* kOpenFailedBoxName = "openOnDesktopFailed";
