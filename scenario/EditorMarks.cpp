/*
 * Judges a line edit's text with the edit's own validator and shows the verdict as an error style
 * and a tool tip. The style sheet is the only record of the mark.
 */
#include "scenario/EditorMarks.h"

#include "common/StaticValues.h"

#include <QLineEdit>
#include <QValidator>

namespace editormarks {

namespace {
const QString kInvalidTip = QStringLiteral("Invalid value!");
}

bool isAccepted(const QLineEdit* edit, const QString& text)
{
    const QValidator* validator = edit ? edit->validator() : nullptr;
    if (!validator)
        return true;
    QString copy = text;
    int position = 0;
    return validator->validate(copy, position) == QValidator::Acceptable;
}

bool isMarkedInvalid(const QLineEdit* edit)
{
    return edit && edit->styleSheet() == StaticValues::LINE_EDIT_ERROR_STYLE;
}

bool mark(QLineEdit* edit, bool valid)
{
    // Equal means the edit already shows this verdict, so nothing is set again.
    if (!edit || valid == !isMarkedInvalid(edit))
        return false;
    edit->setStyleSheet(valid ? QString() : StaticValues::LINE_EDIT_ERROR_STYLE);
    edit->setToolTip(valid ? QString() : kInvalidTip);
    return true;
}

}  // namespace editormarks
