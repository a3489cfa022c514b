#include "common/NumberTexts.h"

#include "common/StaticValues.h"

#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Past these the plain digits run long; such numbers keep the shortest text that
// reads back as the same value.
constexpr int kMaxFixedDecimals = 20;
constexpr double kMaxFixedMagnitude = 1e21;

/// A typed number and the locale that read it.
struct TypedNumber {
    double value = 0.0;
    QLocale locale;
};

/// Decimals of `text` as `locale` writes numbers: those of the part before the exponent,
/// shifted by the exponent ("2.5e-05" carries 6, "1.5e3" none).
int typedDecimals(const QString& text, const QLocale& locale)
{
    QString mantissa = text.trimmed();
    int exponent = 0;
    const int e = mantissa.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        exponent = mantissa.mid(e + 1).toInt();
        mantissa.truncate(e);
    }
    const int point = mantissa.indexOf(locale.decimalPoint());
    const int fraction = point < 0 ? 0 : mantissa.size() - point - 1;
    return int(std::clamp<qint64>(qint64(fraction) - exponent, 0, kMaxFixedDecimals + 1));
}

/// Which form a text is read in first. Both read some texts, as different numbers:
/// "0.125" is 125 where "." groups thousands.
enum class First { Locale, Plain };

/// The text as the user's locale reads it (its grouping allowed) and as C reads it, in
/// the order given; nothing when neither does.
std::optional<TypedNumber> readTyped(const QString& text, First first = First::Locale)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const QLocale user;
    const QLocale* const order[] = {first == First::Locale ? &user : &c, first == First::Locale ? &c : &user};
    for (const QLocale* locale : order) {
        bool ok = false;
        const double value = locale->toDouble(text, &ok);
        if (ok)
            return TypedNumber{value, *locale};
    }
    return std::nullopt;
}

enum class Grouping { Locale, Plain };

// Whether a line edit served by reformatNumberEdit shows the plain form, being edited.
const char* const kPlainFormShown = "numberTextPlainForm";

// Re-formats a typed number keeping the decimals the user typed, so that the text reads
// back as the same value; a null QString when the text is not a number.
QString reformatTyped(const QString& text, Grouping grouping, First first)
{
    const std::optional<TypedNumber> typed = readTyped(text, first);
    if (!typed)
        return QString();
    const bool grouped = grouping == Grouping::Locale;
    const int decimals = typedDecimals(text, typed->locale);
    if (!std::isfinite(typed->value) || decimals > kMaxFixedDecimals || std::abs(typed->value) >= kMaxFixedMagnitude)
        return grouped ? QLocale().toString(typed->value, 'g', QLocale::FloatingPointShortest)
                       : QString::number(typed->value, 'g', QLocale::FloatingPointShortest);
    const QString pattern = grouped ? QStringLiteral("%L1") : QStringLiteral("%1");
    return pattern.arg(typed->value, 0, 'f', decimals, QLatin1Char(' '));
}

}  // namespace

QString formatLocaleNumber(const QString& text)
{
    if (text == QLatin1String("inf"))
        return StaticValues::UNLIMITED;
    // Its texts are plain ones: an editor's, or numbers written by the program.
    const QString out = reformatTyped(text, Grouping::Locale, First::Plain);
    return out.isNull() ? QStringLiteral("") : out;
}

QString normalizeNumberText(const QString& text)
{
    // Its texts are shown or pasted ones, in the user's form.
    const QString out = reformatTyped(text, Grouping::Plain, First::Locale);
    return out.isNull() ? text : out;
}

QString formatIntegerText(const QString& text)
{
    bool ok = false;
    const qlonglong value = QLocale().toLongLong(text, &ok);
    return ok ? QStringLiteral("%1").arg(value) : text;
}

std::optional<double> readNumber(const QString& text)
{
    const std::optional<TypedNumber> typed = readTyped(text);
    return typed ? std::optional<double>(typed->value) : std::nullopt;
}

std::optional<double> readPlainNumber(const QString& text)
{
    const std::optional<TypedNumber> typed = readTyped(text, First::Plain);
    return typed ? std::optional<double>(typed->value) : std::nullopt;
}

QString doubleToText(double value)
{
    if (std::isnan(value) || (std::isinf(value) && value < 0))
        return StaticValues::NONE;
    if (std::isinf(value))
        return StaticValues::UNLIMITED;
    return QLocale().toString(value, 'g', 15);
}

QString stripTrailingZeros(const QString& text)
{
    QString out = text;
    out.remove(QRegularExpression(QStringLiteral("0+$")));
    out.remove(QRegularExpression(QStringLiteral("\\.$")));
    return out;
}

void fixZeroEditOnFocus(QLineEdit* edit, QEvent* event)
{
    if (!edit || !event)
        return;
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::FocusOut)
        return;
    const QString text = edit->text();
    bool ok = false;
    text.toDouble(&ok);
    if (!ok)
        QLocale().toDouble(text, &ok);  // a grouped number is still the user's value
    if (ok)
        return;
    edit->setText(type == QEvent::FocusIn ? QString() : QStringLiteral("0"));
}

void reformatNumberEdit(QLineEdit* edit, QEvent* event)
{
    if (!edit || !event)
        return;
    QString out;
    // Set before the text changes, so that a slot on the change knows the form.
    if (event->type() == QEvent::FocusIn) {
        edit->setProperty(kPlainFormShown, true);
        out = normalizeNumberText(edit->text());
    } else if (event->type() == QEvent::FocusOut) {
        edit->setProperty(kPlainFormShown, false);
        out = formatLocaleNumber(edit->text());
    } else {
        return;
    }
    if (!out.isEmpty())
        edit->setText(out);
}

QString numberEditUserText(const QLineEdit* edit)
{
    if (!edit)
        return QString();
    const QString text = edit->text();
    if (!edit->property(kPlainFormShown).toBool())
        return text;
    const QString grouped = formatLocaleNumber(text);
    return grouped.isEmpty() ? text : grouped;
}

QVariant variantToQVariant(const oldb::Data& value)
{
    if (const auto* i = std::get_if<int32_t>(&value))
        return QVariant(static_cast<int>(*i));
    if (const auto* d = std::get_if<double>(&value))
        return QVariant(*d);
    return QVariant(QStringLiteral("Unsupported type"));
}

QString variantToText(const oldb::Data& value)
{
    if (const auto* i = std::get_if<int32_t>(&value))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&value))
        return QString::number(*d, 'f', 6);
    return QStringLiteral("Unsupported type");
}
