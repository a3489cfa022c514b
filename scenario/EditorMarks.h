#pragma once
// The marks that the cell editors of the scenario tables put on a line edit while its
// text cannot be stored.

#include <QString>

class QLineEdit;

namespace editormarks {

/// The editor's validator (if any) takes the text as it stands.
bool isAccepted(const QLineEdit* edit, const QString& text);
/// True while the editor carries the invalid mark.
bool isMarkedInvalid(const QLineEdit* edit);
/// Sets the red frame and the tool tip "Invalid value!", or clears both; true when
/// the mark changed.
bool mark(QLineEdit* edit, bool valid);

}  // namespace editormarks
