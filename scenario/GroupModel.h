#pragma once
// The destination groups of a scenario as a membership matrix: one row per group, a
// name column, then one column per destination of the scenario.

#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QAbstractTableModel>

#include <vector>

class CustomStandardItem;

/// Every scenario has a group named "Total" (recognised by its name in any letter
/// case) that holds all its destinations: the table creates it for a scenario without
/// groups when it is built or updated, lists it first and protects it. The other groups
/// follow by name, ignoring case. Rows and columns are rebuilt only by updateGroups
/// (and a rename); cells are read from and written to ScenarioData.
class GroupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GroupModel(QObject* parent, SharedScenario scenario);
    ~GroupModel() override;

    /// The groups listed, never more: two groups named total leave one row.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// The group of a row, 0 outside the table.
    oldb::Id groupAt(int row) const;
    /// The destination of a column, 0 for the name column and outside the table.
    oldb::Id destinationAt(int column) const;
    bool isTotalGroup(oldb::Id groupId) const;
    SharedScenario scenario() const { return scenario_; }

public slots:
    /// Adds "Group n" (the first free n, counting from the number of groups).
    void insertNewGroup();
    /// Erases the row's group; never the total group.
    void removeRowAt(int row);
    /// Rebuilds rows and header after destinations or groups changed.
    void updateGroups();

private:
    /// Creates the total group of a scenario without groups; a locked scenario is
    /// left as it is.
    void ensureTotalGroup();
    void buildHeader();
    void buildRows();

    SharedScenario scenario_;
    CustomStandardItem* header_;
    std::vector<oldb::Id> columnDestinations_;
    std::vector<oldb::Id> rowGroups_;
};
