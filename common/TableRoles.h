#pragma once
// The item-data roles and item flags that every table model of the scenario pages and
// the constraint back-ends behind them share.

#include <Qt>

namespace TableRoles {

/// Asked at the root index: the header model of a multi-level horizontal header, a
/// QVariant holding a QObject pointer to an item model (normally a CustomStandardItem).
inline constexpr int HorizontalHeaderModel = Qt::UserRole;  // 256
/// Asked at the root index: the same for a vertical header.
inline constexpr int VerticalHeaderModel = Qt::UserRole + 1;  // 257
/// On a cell of the destination and group tables: the id (oldb::Id) of the row's
/// destination or group.
inline constexpr int RowId = Qt::UserRole + 1;  // 257
/// On a cell: true when the cell's value is valid; delegates draw an invalid cell red.
inline constexpr int Valid = Qt::UserRole + 2;  // 258
/// On a cell of a header model: any valid value draws the cell's text turned by 90 degrees.
inline constexpr int RotatedText = Qt::UserRole;  // 256

}  // namespace TableRoles

namespace TableFlags {

/// A read-only cell: selectable and enabled (33).
inline constexpr Qt::ItemFlags ReadOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
/// An editable cell: selectable, editable and enabled (35).
inline constexpr Qt::ItemFlags Editable = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
/// A cell that does not apply: neither selectable nor enabled (0).
inline constexpr Qt::ItemFlags NotApplicable = Qt::NoItemFlags;

static_assert(int(ReadOnly) == 33 && int(Editable) == 35 && int(NotApplicable) == 0,
              "table models and the pages agree on these numbers");

}  // namespace TableFlags
