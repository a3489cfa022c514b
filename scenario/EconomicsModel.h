#pragma once
// The economic values table of a scenario: per period range, which ECONOMIC field of the
// block model each destination uses, beside the period range's own columns.

#include "data/FailureText.h"
#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPair>
#include <QString>
#include <QVariant>

class CustomStandardItem;

/// One row per period range; the columns are From, To, (Timeframe), (Description) and one
/// per destination of the scenario. Keeps only its column layout: every read and write
/// goes to the scenario's back-ends. Role 256 gives the two-level header model for any
/// index, role 258 a cell's validity. A failed read gives an empty value and goes out
/// once through the scenario's warning. GUI thread only.
class EconomicsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// What `rangeColumnAt` gives for a destination's column.
    static constexpr int kEconomicColumn = -1;

    EconomicsModel(QObject* parent, SharedScenario scenario);
    ~EconomicsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Only the edit role writes, after the edit lock allowed it. An economic cell takes a
    /// field id (a field the model or the scenario lacks is stored as 0); a Timeframe cell
    /// takes years (0, no number or a non-finite value store the custom marker -1).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// (id, name) of the scenario's ECONOMIC fields of its block model, in name order.
    QList<QPair<oldb::Id, QString>> economicVariableNames() const;
    /// 0 From, 1 To, 2 Timeframe, 3 Description, -1 a destination's column; 0 for a
    /// column the table does not have.
    int rangeColumnAt(int column) const;
    /// The destination of a column; 0 for the period-range columns and unknown ones.
    oldb::Id destinationAt(int column) const;
    SharedScenario scenario() const { return scenario_; }
    QString toolTipTable() const { return toolTip_; }

public slots:
    void changeToolTipTable(const QString& toolTip);
    /// Repaints the cells from column 4 on, then the whole table.
    void updateDataProduction();
    /// Rebuilds the columns: From and To, Timeframe and Description when asked, then the
    /// destinations.
    void updateProductionTable(bool showTimeFrame = true, bool showDescription = true);
    /// Repaints the table, then the From and To cells.
    void rangeChanged();

signals:
    /// The warning signal the scenario tables share; this table warns through its scenario.
    void warningText(QModelIndex index, QString text);

private:
    QVariant cellData(int row, int column, int role) const;
    QString displayText(int row, int column) const;
    void writeCell(int row, int column, const QVariant& value);
    /// The field id an economic cell stores for an edited value.
    oldb::Id fieldIdOf(const QVariant& value) const;
    void signalLayoutChange();
    void addColumn(int rangeColumn, oldb::Id destinationId, const QString& group, const QString& leaf);

    SharedScenario scenario_;
    CustomStandardItem* header_ = nullptr;
    QMap<int, int> rangeColumnOf_;
    QMap<int, oldb::Id> destinationOf_;
    QString toolTip_;
    mutable failure::RepeatFilter readFailures_;
};
