#pragma once
// The red mark and tip of a wizard page's name and folder fields, and the name check the
// pages share.

#include <QString>

class QLineEdit;
class QWidget;

namespace wizardfields {

extern const QString kShortName;
extern const QString kShortFolder;

void markInvalid(QWidget* widget, const QString& tip);
void markValid(QWidget* widget);

/// Whether the edit's validator takes its whole text and the text has at least 3 characters.
bool nameAccepted(const QLineEdit* edit);

}  // namespace wizardfields
