#pragma once
// Conversions between the locale's grouped display form of numbers (1,234.50) and
// the plain form that is edited and parsed (1234.50), and the focus fix-ups that
// line edits apply. All on the default QLocale, GUI thread.

#include "oldb/Types.h"

#include <QString>
#include <QVariant>

#include <optional>

class QEvent;
class QLineEdit;

/// "inf" -> "<unlimited>"; a number, read as readPlainNumber reads it -> grouped, keeping
/// the typed decimals; else "".
/// An exponent moves the decimals ("5e-3" -> "0.005"); a number whose digits would run
/// past 20 decimals or 21 places keeps its shortest exponent form. Either way the text
/// reads back as the same value.
QString formatLocaleNumber(const QString& text);
/// A number, read as readNumber reads it -> without grouping and with "." as decimal
/// point, keeping the typed decimals as formatLocaleNumber does; else the input unchanged.
QString normalizeNumberText(const QString& text);
/// A text the locale reads as a 64-bit integer -> plain base 10; else unchanged.
QString formatIntegerText(const QString& text);
/// A shown or pasted number: the locale's form (grouping allowed), else the plain C form;
/// the exponent form in either.
std::optional<double> readNumber(const QString& text);
/// An editor's number, which opens on the plain form: the plain C form, else the
/// locale's. Where "." groups thousands, "0.125" is 0.125 here and 125 for readNumber.
std::optional<double> readPlainNumber(const QString& text);
/// -inf and NaN -> "<none>", +inf -> "<unlimited>", else 'g' with 15 significant digits.
QString doubleToText(double value);
/// Drops trailing zeros, then one trailing point ("12.500" -> "12.5", "12.000" -> "12").
QString stripTrailingZeros(const QString& text);

/// Focus in: clears a field that holds no number; focus out: writes "0" into it.
/// A field holding a number, plain or grouped as the locale shows it, keeps its text.
void fixZeroEditOnFocus(QLineEdit* edit, QEvent* event);
/// Focus in shows the plain form, focus out the grouped form; non-numbers stay.
void reformatNumberEdit(QLineEdit* edit, QEvent* event);
/// The text of a line edit that reformatNumberEdit serves, in the user's form, as
/// readNumber reads it: grouped while the plain form is edited, else as shown.
QString numberEditUserText(const QLineEdit* edit);

/// A block value as a Qt value: int or double; a text gives "Unsupported type".
QVariant variantToQVariant(const oldb::Data& value);
/// A block value as text: int in base 10, double with six decimals.
QString variantToText(const oldb::Data& value);
