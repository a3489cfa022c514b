#pragma once
// The title bar's close button of a window that a modal box blocks: Qt drops the window
// system's close request for a blocked window without a word.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QPointer>
#include <QWidget>

class QWindow;

/// While it lives, the window system's close request for `window` is handed to the
/// window as its own close() once the current event is done, so that the window's
/// closeEvent decides as it does when nothing blocks it. Only while a modal box (window-
/// or application-modal) blocks the window, and only for a box whose work the program's
/// end may cut short. X11 only; elsewhere it hands nothing over.
class BlockedWindowClose : public QAbstractNativeEventFilter {
public:
    explicit BlockedWindowClose(QWidget* window);
    ~BlockedWindowClose() override;
    BlockedWindowClose(const BlockedWindowClose&) = delete;
    BlockedWindowClose& operator=(const BlockedWindowClose&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

    /// Whether a visible modal window keeps the window's input from it, as Qt decides
    /// for a top-level window: an application-modal one other than the window and its
    /// own, or a window-modal one above it.
    static bool isBlockedByModal(const QWindow* window);

private:
    QPointer<QWidget> window_;
    bool installed_ = false;
};
