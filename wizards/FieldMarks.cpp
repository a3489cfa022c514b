/*
 * Marks a form field as wrong, or resets it, through its style sheet and tool tip, and checks a
 * typed name against the field's own validator.
 */
#include "wizards/FieldMarks.h"

#include "common/StaticValues.h"

#include <QLineEdit>
#include <QValidator>

namespace wizardfields {

const QString kShortName = QStringLiteral("Please, insert at least 3 characters.");
const QString kShortFolder = QStringLiteral("Please, insert at least 2 characters.");

void markInvalid(QWidget* widget, const QString& tip)
{
    widget->setStyleSheet(StaticValues::LINE_EDIT_ERROR_STYLE);
    widget->setToolTip(tip);
}

void markValid(QWidget* widget)
{
    widget->setStyleSheet(QString());
    widget->setToolTip(QString());
}

bool nameAccepted(const QLineEdit* edit)
{
    // A copy, because validate() takes the text by reference and may change it. A field without a
    // validator is not accepted.
    QString text = edit->text();
    int pos = 0;
    const QValidator* validator = edit->validator();
    return validator && validator->validate(text, pos) == QValidator::Acceptable && text.size() >= 3;
}

}  // namespace wizardfields
