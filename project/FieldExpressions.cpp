/*
 * Translates expression text between the field names a user types and the field ids, and supplies
 * the pattern and the completions for the expression box. toIdForm replaces the bracketed names,
 * and mapErrorPosition walks the same matches to carry a position back, so both must build id
 * references in the same way. suggestionsFor takes the QRegExp made by expressionPattern and drops
 * candidates that do not fit it. Nothing is kept between calls but the compiled reference pattern.
 */
#include "project/FieldExpressions.h"

#include <QRegularExpression>

#include <algorithm>

namespace fieldexpr {

namespace {

// The group is non-greedy, so "[a] + [b]" gives two matches; a greedy one would take "a] + [b" as
// a single name.
const QRegularExpression& referencePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\[(.*?)\\]"));
    return pattern;
}

QString idReference(unsigned id)
{
    return QStringLiteral("[%1]").arg(id);
}

}  // namespace

QString toIdForm(const QString& text, const IdOf& idOf)
{
    QString result = text;
    QList<QRegularExpressionMatch> matches;
    QRegularExpressionMatchIterator it = referencePattern().globalMatch(text);
    while (it.hasNext())
        matches << it.next();
    // From the last, so the earlier positions stay right.
    for (int i = matches.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch& m = matches.at(i);
        // Without a lookup function a name gets id 0, just as an unknown name does.
        result.replace(m.capturedStart(), m.capturedLength(), idReference(idOf ? idOf(m.captured(1)) : 0u));
    }
    return result;
}

// With "[Au] + [Xx]" and the ids 5 and 0, position 4 is the "+" of "[5] + [0]". The first
// reference adds 4 - 3 = 1 to shift, the second starts at 7 - 1 = 6 and ends the loop, and the
// result is 5.
int mapErrorPosition(int position, const QString& text, const IdOf& idOf)
{
    if (position < 0 || text.isEmpty())
        return position;
    // Each reference before the position moves it by the difference of its two lengths.
    int shift = 0;
    QRegularExpressionMatchIterator it = referencePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int idStart = m.capturedStart() - shift;
        if (idStart >= position)
            break;
        const int idLength = idReference(idOf ? idOf(m.captured(1)) : 0u).size();
        if (position < idStart + idLength)
            return m.capturedStart();
        shift += m.capturedLength() - idLength;
    }
    return std::clamp(position + shift, 0, int(text.size()));
}

// The pattern takes a run of tokens in whatever order, so "+ +" passes: it limits what can be
// typed and is no syntax check.
QRegExp expressionPattern(const QStringList& references, QChar decimalPoint)
{
    QStringList escaped;
    // Unescaped, the brackets of "[Au]" would form a character class.
    for (const QString& reference : references)
        escaped << QRegExp::escape(reference);
    const QString fields = QLatin1Char('(') + escaped.join(QLatin1Char('|')) + QLatin1Char(')');
    // "^" is the database's power operator, as the help offers it.
    const QString operators = QStringLiteral("(\\+|\\-|\\/|\\*|\\(|\\)|\\%|\\^)");
    const QString number = QStringLiteral("([0-9]{1,15})(\\") + decimalPoint + QStringLiteral("[0-9]{1,6})?");
    const QStringList pieces{QStringLiteral("\\s*"),
                             fields,
                             operators,
                             number,
                             QStringLiteral("if\\(.*\\)"),
                             QStringLiteral("abs\\(.*\\)"),
                             QStringLiteral("avg\\(.*\\)"),
                             QStringLiteral("sum\\(.*\\)"),
                             QStringLiteral("min\\(.*\\)"),
                             QStringLiteral("max\\(.*\\)"),
                             QStringLiteral("trunc\\(.*\\)"),
                             QStringLiteral("round\\(.*\\)"),
                             QStringLiteral("(\\>|\\<|\\==|\\!=|\\>=|\\<=|\\&|\\|)"),
                             QStringLiteral(",")};
    return QRegExp(QStringLiteral("^(") + pieces.join(QLatin1Char('|')) + QStringLiteral(")*$"), Qt::CaseSensitive,
                   QRegExp::RegExp);
}

QStringList suggestionsFor(const QString& text, const QStringList& references, const QStringList& operators,
                           const QRegExp& pattern, const QStringList& current)
{
    auto appendTo = [&](const QStringList& items) {
        QStringList list;
        for (const QString& item : items) {
            const QString candidate = text + item;
            if (pattern.exactMatch(candidate) && !list.contains(candidate))
                list << candidate;
        }
        return list;
    };
    if (text.isEmpty())
        return references;
    if (text.endsWith(QLatin1Char(']')))
        return appendTo(operators);
    const int lastOpen = text.lastIndexOf(QLatin1Char('['));
    const int lastClose = text.lastIndexOf(QLatin1Char(']'));
    // An open bracket after the last closed one means a name is being typed: "[Au] + [X" gives the
    // prefix "[X", and the reference "[Xx]" then adds "x]".
    const QString prefix = lastOpen > lastClose ? text.mid(lastOpen) : QString();
    QStringList remainders;
    for (const QString& reference : references)
        if (!prefix.isEmpty() && reference.startsWith(prefix) && reference.count(prefix) == 1)
            remainders << reference.mid(prefix.size());
    if (!remainders.isEmpty())
        return appendTo(remainders);
    // Only one character is compared, so "**" is recognised by its last "*".
    const QString last = text.right(1);
    if (operators.contains(last))
        return appendTo(references);
    if (last.at(0).isDigit())
        return appendTo(operators);
    return current;
}

}  // namespace fieldexpr
