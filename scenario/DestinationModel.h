#pragma once
// The destinations table of a scenario: one row per destination attached to it, with
// its name, type, optionally its groups, a recovery per average field of the first
// block model and its stockpile limit.

#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QStringList>

class CustomStandardItem;

/// Keeps no destination data: every cell is read from and written to the scenario's
/// ScenarioData; only the column layout is kept, rebuilt by updateDestinations and
/// updateModel. Row r is the r-th destination of the scenario's own order.
/// Writes go through setData with the edit role, after the scenario's edit lock.
class DestinationModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum ColumnKind { NameColumn = 0, TypeColumn = 1, GroupsColumn = 2, RecoveryColumn = 3, StockpileColumn = 4 };

    /// The cell texts of this table.
    static const QString PROCESS_TEXT;  ///< "process"
    static const QString DUMP_TEXT;     ///< "dump"
    static const QString NOT_APPLICABLE;  ///< "—", recovery and stockpile of a dump

    /// `showGroups` adds the groups column (the overview shows it, the destinations page
    /// does not); fixed for the model's life.
    DestinationModel(QObject* parent, SharedScenario scenario, bool showGroups);
    ~DestinationModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The kind of a column; -1 for a column the table does not have.
    int columnKind(int column) const;
    /// The destination of a row, 0 outside the table.
    oldb::Id destinationAt(int row) const;
    /// The average field a recovery column stands for, 0 for any other column.
    oldb::Id recoveryFieldAt(int column) const;
    SharedScenario scenario() const { return scenario_; }
    /// Hides the last column (the stockpile limit) while set.
    void setStockpileColumnHidden(bool hidden);
    bool isStockpileColumnHidden() const { return stockpileHidden_; }
    /// While set, no cell can be selected or edited.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

public slots:
    /// Add "Process n" or "Dump n" (the first free n) while the add limit allows it.
    void insertNewProcess();
    void insertNewDump();
    /// Detaches the row's destination from the scenario; the caller passes a row of the table.
    void removeRowAt(int row);
    /// Rebuilds the columns and revalidates the destinations.
    void updateDestinations();
    /// Rebuilds the columns after the block model's fields changed.
    void updateModel();

signals:
    void updateDestinationName();

private:
    void buildColumns();
    void insertDestination(oldb::DestinationType type);
    void announceReset();
    /// The scenario's first block model, 0 when it has none.
    oldb::Id firstModelId() const;
    QVariant displayText(oldb::Id destination, int kind, int column) const;
    bool isCellValid(oldb::Id destination, int kind, int column) const;
    QString toolTipField(oldb::Id destination, int kind) const;
    void writeRecovery(oldb::Id destination, oldb::Id modelId, oldb::Id field, const QVariant& value);

    SharedScenario scenario_;
    CustomStandardItem* header_;
    QStringList recoveryFieldNames_;
    /// The block model of the recovery editor's list and the add limit: 0, the first.
    const int modelIndex_ = 0;
    const bool showGroups_;
    QMap<int, int> columnKinds_;
    QMap<int, oldb::Id> recoveryFields_;
    bool stockpileHidden_ = false;
    bool readOnly_ = false;
};
