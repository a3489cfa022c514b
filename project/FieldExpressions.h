#pragma once
// Field expressions as the editor handles them: the user writes "[name]", the project
// database reads "[id]". Pure text functions; the editor supplies the field lookup.

#include <QChar>
#include <QRegExp>
#include <QString>
#include <QStringList>

#include <functional>

namespace fieldexpr {

/// The id of a field name; 0 when no field has that name.
using IdOf = std::function<unsigned(const QString& name)>;

/// "[Au] + [Xx]" -> "[5] + [0]" where Au has id 5 and there is no Xx.
QString toIdForm(const QString& text, const IdOf& idOf);

/// A position in the id form of `text` to the same character of the user form. A
/// position inside a reference gives the reference's first character.
int mapErrorPosition(int position, const QString& text, const IdOf& idOf);

/// The shape the expression box accepts, over the given "[name]" references.
QRegExp expressionPattern(const QStringList& references, QChar decimalPoint);

/// The completions offered for the box's whole text `text`; `current` when nothing fits.
QStringList suggestionsFor(const QString& text, const QStringList& references, const QStringList& operators,
                           const QRegExp& pattern, const QStringList& current);

}  // namespace fieldexpr
