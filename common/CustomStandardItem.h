#pragma once
// The header model of a two-level column header: groups (a destination, a period
// range, a kind of limit) spanning the columns of their members.

#include <QMap>
#include <QStandardItemModel>
#include <QStringList>

/// A table model rebuilds its header with clearItems, one addItem per data column in
/// column order, then buildModel, and answers TableRoles::HorizontalHeaderModel at the
/// root index with this object. The built model has one row: column i holds group i,
/// whose leaves are its children in row 0, one child column per leaf.
class CustomStandardItem : public QStandardItemModel {
    Q_OBJECT
public:
    explicit CustomStandardItem(QObject* parent = nullptr);

    /// Appends a leaf to the group of that name, which is added on first use; a name
    /// used earlier joins that earlier group even when other groups came in between.
    void addItem(const QString& group, const QString& leaf);
    /// Forgets every group and leaf and empties the item model.
    void clearItems();
    /// Builds the item model from the groups and leaves added so far. A leaf with an
    /// empty name adds no child, so a group whose only leaf is empty is a header cell
    /// of one section carrying the group's name.
    void buildModel();
    /// The number of leaves added, one per data column.
    int itemCount() const;

private:
    QStringList groups_;
    QStringList leaves_;
    QMap<int, int> groupOfLeaf_;
};
