/*
 * Builds one validator per input kind from a table of patterns and hands them out by key. The
 * patterns take the decimal point and group separator of the default locale at construction, so a
 * later change of locale does not reach an existing object.
 */
#include "common/RegExpValidation.h"

#include <QLocale>
#include <QRegExp>
#include <QRegExpValidator>

RegExpValidation::RegExpValidation(QObject* parent) : QObject(parent)
{
    const QLocale locale;
    const QString d(locale.decimalPoint());
    const QString g(locale.groupSeparator());

    // The validator matches the whole text and lets a beginning that could still become a match
    // stand while typing. Upper limits are separate alternatives: with "." as decimal point,
    // ZeroToOne takes "0.25" and "1" but not "1.0". LongInteger allows 18 digits, plain or as 3 +
    // 5 * 3 grouped, which fits 64 bits, and also an empty text.
    const QMap<int, QString> patterns{
        {KeyZero, QStringLiteral("{0}$")},
        {ZeroToOne, "(([0])(\\" + d + "[0-9]{1,2})?)|1$"},
        {ZeroToTen, "(([0-9])(\\" + d + "[0-9]{1,5})?)|10$"},
        {AngleBelowNinety, "(([0-8]?[0-9])(\\" + d + "[0-9]{1,2})?)$"},
        {IntegerTo999, QStringLiteral("(([0-9]?[0-9]?[0-9])?)$")},
        {ZeroToHundred, "(([0-9]?[0-9])(\\" + d + "[0-9]{1,2})?)|100$"},
        {ZeroToThousand, "(([0-9]{1,3})(\\" + d + "[0-9]{1,2})?)|1000$"},
        {ZeroToThousandFine, "(([0-9]{1,3})(\\" + d + "[0-9]{1,6})?)|1000$"},
        {NumberTo9999, "((([0-9]{1})\\" + g + "([0-9]{3}){1})|([0-9]{1,4}))(\\" + d +
                           "[0-9]{1,2})?$"},
        {PositiveNumber, "((([0-9]{1,3})(" + g + "[0-9]{3}){1,4})|([0-9]{1,15}))(\\" + d +
                             "[0-9]{1,6})?$"},
        {SignedNumber, "((^-?([0-9]{1,3})(" + g + "[0-9]{3}){1,4})|(^-?[0-9]{1,15}))(\\" + d +
                           "[0-9]{1,6})?$"},
        {SixDigitsTwoDecimals, "([0-9]{1,6})(\\" + d + "[0-9]{1,2})?$"},
        {LongInteger, "(([0-9]{1,3}(" + g + "[0-9]{3}){1,5})|([0-9]{1,18}))?$"},
        {IntegerOneTo999, QStringLiteral("(([1-9][0-9]{0,2}))?$")},
        {ExpressionText, QStringLiteral("[\\+\\-\\*\\/\\. a-zA-Z0-9_-]+")},
        {ShortName, QStringLiteral("[ a-zA-Z0-9_-]{1,10}$")},
        {FileName, QStringLiteral("[^<>:\"/\\\\|?*\\.]+")},
        {EmailAddress, QStringLiteral("\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+(\\.[A-Za-z]{2,4}){1,2}\\b")},
    };
    for (auto it = patterns.cbegin(); it != patterns.cend(); ++it) {
        const Qt::CaseSensitivity cs = it.key() == EmailAddress ? Qt::CaseInsensitive : Qt::CaseSensitive;
        validators_.insert(it.key(), new QRegExpValidator(QRegExp(it.value(), cs), this));
    }
}

// The validators are Qt children and die with this object.
RegExpValidation::~RegExpValidation() = default;

QRegExpValidator* RegExpValidation::validator(int key) const
{
    // Null for a key without a pattern; the validator stays owned by this object, so callers must
    // not delete it.
    return validators_.value(key, nullptr);
}
