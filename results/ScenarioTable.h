#pragma once
// The table model behind the scenario list of one decision tree: one row per scenario,
// with its name, description, NPV, run time and run state.

#include "data/ProjectData.h"
#include "oldb/oldb.h"

#include <QAbstractTableModel>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <vector>

/// Keeps only scenario ids; every access resolves the row's `ScenarioData` through the
/// project, so the rows always show the project's current state. Columns: 0 name,
/// 1 description (editable), 2 NPV in millions, 3 run time, 4 run state. Role 256 gives
/// the scenario id (columns 0 and 4), 257 the status image and 258 whether a run is
/// allowed (column 4). No exception leaves a method: a failed read gives an empty value
/// and goes to the project database's read-failure warning. GUI thread only.
class ScenarioTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, DescriptionColumn = 1, NpvColumn = 2, TimeColumn = 3, StatusColumn = 4 };
    enum Role { ScenarioIdRole = Qt::UserRole, StatusImageRole = Qt::UserRole + 1, RunAllowedRole = Qt::UserRole + 2 };
    static constexpr int kColumnCount = 5;

    /// Lists the tree's scenarios in the project's order and brings scenarios that were
    /// never validated into their true run state, with their result's NPV and time.
    ScenarioTable(QObject* parent, QSharedPointer<ProjectData> project, oldb::Id treeId);
    ~ScenarioTable() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Only the description (column 1, edit role); written without the edit lock, so
    /// queued, running and optimised scenarios keep an editable description.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /// Stores nothing: the header texts are fixed.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Null for an invalid index, a row out of range or a row whose scenario is gone.
    QSharedPointer<ScenarioData> scenarioAt(const QModelIndex& index) const;
    QSharedPointer<ScenarioData> scenarioAt(int row) const;
    /// 0 for a row out of range.
    oldb::Id scenarioIdAt(int row) const;
    QString treeName() const;
    oldb::Id treeId() const;

    /// Deletes the row's scenario from the project (queue, database, registry). The row
    /// goes only when the scenario is gone: a removal the project refuses keeps it.
    void removeScenarioAt(int row, const QModelIndex& parent = QModelIndex());

    /// The NPV cell's text: millions with three decimals, empty unless above 0.
    static QString npvText(double millions);
    /// The Time cell's text: "59s", "12min", "3h 5min", "2d 4h"; empty unless above 0.
    static QString runTimeText(double seconds);
    /// The position a queued scenario shows: its queue index less the completed entries
    /// when the index is not below their count, else the index itself.
    static int queueDisplayPosition(int queueIndex, int completedCount);

public slots:
    /// Sorts by the column (2 and 3 by number, the others by text); rows without a
    /// value come first in ascending order. The column and order are kept for reloads.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    /// Re-reads the tree's scenarios (new ones appended, vanished ones removed row by
    /// row) and sorts again; nothing when the tree is gone.
    void emitLayoutChanged();
    void onScenarioRemoved(oldb::Id treeId, oldb::Id scenarioId);

private:
    /// The tree's scenario ids in the project's order; false, with none, when the
    /// tree cannot be read.
    bool readScenarioIds(std::vector<oldb::Id>& ids) const;
    QVariant cellData(int row, int column, int role) const;
    QVariant statusDisplay(ScenarioData& scenario) const;
    void sortRows();
    void removeRowAt(int row);
    void removeRowOf(oldb::Id scenarioId);
    void reportFailure(const QString& what) const;

    QSharedPointer<ProjectData> project_;
    const oldb::Id treeId_;
    std::vector<oldb::Id> scenarioIds_;
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    /// Set while the model itself deletes a scenario: the project's removal signal for
    /// it must not remove a second row.
    bool removing_ = false;
};
