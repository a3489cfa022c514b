#pragma once
// The one way the data layer turns a failure of the project database into text.

#include <QString>

namespace failure {

/// Where the code goes after the message: "msgCode[5]" or "msg Code[5]".
enum class CodeSpacing { Attached, Spaced };

/// Text of the exception being handled: an oldb::IException gives its message and
/// "Code[n]", another standard exception its what(), anything else "unknown error.".
/// Call only inside a catch block.
QString currentText(CodeSpacing spacing = CodeSpacing::Attached);

/// The message alone (no code), for records that carry an error list.
QString currentMessage();

/// Keeps a failing read from raising the same message box for every cell of a table:
/// a report is shown when it differs from the last one shown.
class RepeatFilter {
public:
    bool shouldShow(const QString& title, const QString& text)
    {
        QString key = title + QLatin1Char('\n') + text;
        if (key == last_)
            return false;
        last_ = std::move(key);
        return true;
    }

private:
    QString last_;
};

}  // namespace failure
