#include "common/NumberTexts.h"

#include "common/StaticValues.h"

#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

enum class Grouping { Locale, Plain };

// Re-formats a typed number keeping the number of decimals the user typed; returns a
// null QString when the text is not a number.
QString reformatTyped(const QString& text, Grouping grouping)
{
    const QLocale locale;
    QString copy = text;
    copy.remove(locale.groupSeparator());
    const QStringList parts = copy.split(locale.decimalPoint(), Qt::KeepEmptyParts);
    const int decimals = parts.size() >= 2 ? parts.last().size() : 0;
    bool ok = false;
    const double value = locale.toDouble(copy, &ok);
    if (!ok)
        return QString();
    const QString pattern = grouping == Grouping::Locale ? QStringLiteral("%L1") : QStringLiteral("%1");
    return pattern.arg(value, 0, 'f', decimals, QLatin1Char(' '));
}

}  // namespace

QString formatLocaleNumber(const QString& text)
{
    if (text == QLatin1String("inf"))
        return StaticValues::UNLIMITED;
    const QString out = reformatTyped(text, Grouping::Locale);
    return out.isNull() ? QStringLiteral("") : out;
}

QString normalizeNumberText(const QString& text)
{
    const QString out = reformatTyped(text, Grouping::Plain);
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
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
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
    if (event->type() == QEvent::FocusIn)
        out = normalizeNumberText(edit->text());
    else if (event->type() == QEvent::FocusOut)
        out = formatLocaleNumber(edit->text());
    else
        return;
    if (!out.isEmpty())
        edit->setText(out);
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
