#pragma once
// The production table of a scenario: per period range, the tonnes per period that each
// destination and each group of destinations may receive.

#include "data/FailureText.h"
#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QVariant>

#include <optional>

class CustomStandardItem;

/// One row per period range; columns From, To, Timeframe, then one per destination and
/// one per group of the scenario. A capacity is in tonnes: minus infinity is unset
/// ("<none>"), plus infinity unlimited ("<unlimited>"). Keeps only its column layout;
/// every read and write goes to the scenario's back-ends. Role 256 gives the two-level
/// header model for any index, role 258 a cell's validity (capacity cells are always
/// valid: their rules show in the tool tips and the run state). A failed read gives an
/// empty value and goes out once through the scenario's warning. GUI thread only.
class ProductionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// The period-range columns before the capacities.
    static constexpr int kRangeColumns = 3;

    ProductionModel(QObject* parent, SharedScenario scenario);
    ~ProductionModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    /// 3 + the scenario's destinations + its groups, as the scenario holds them now.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Only the edit role writes, after the edit lock allowed it. A capacity cell takes a
    /// number, or a text as the copy-and-paste table writes it: "<unlimited>" is plus
    /// infinity, "<none>" minus infinity (unset), a grouped number its value, anything
    /// else 0. A Timeframe cell takes years (0, no number or a non-finite value store the
    /// custom marker -1).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The destination of a capacity column; 0 for any other column.
    oldb::Id destinationAt(int column) const;
    /// The group of a capacity column; 0 for any other column.
    oldb::Id groupAt(int column) const;
    /// Whether the column holds capacities.
    bool isCapacityColumn(int column) const { return destinationAt(column) != 0 || groupAt(column) != 0; }
    SharedScenario scenario() const { return scenario_; }
    QString toolTipTable() const { return toolTip_; }

    /// The capacity an edited value stands for (see setData); nothing for an empty value.
    static std::optional<double> capacityOf(const QVariant& value);

public slots:
    void changeToolTipTable(const QString& toolTip);
    /// Repaints the capacity cells, then the whole table.
    void updateDataProduction();
    /// Rebuilds the columns from the scenario's destinations and groups.
    void updateProductionTable();
    /// Repaints the table, then the From and To cells.
    void rangeChanged();

signals:
    /// The warning signal the scenario tables share; this table warns through its scenario.
    void warningText(QModelIndex index, QString text);

private:
    QVariant cellData(int row, int column, int role) const;
    QString displayText(int row, int column) const;
    QString toolTipText(int row, int column) const;
    void writeCell(int row, int column, const QVariant& value);
    void signalLayoutChange();
    void addColumn(oldb::Id destinationId, oldb::Id groupId, const QString& group, const QString& leaf);

    SharedScenario scenario_;
    CustomStandardItem* header_ = nullptr;
    QMap<int, oldb::Id> destinationOf_;
    QMap<int, oldb::Id> groupOf_;
    QString toolTip_;
    mutable failure::RepeatFilter readFailures_;
};
