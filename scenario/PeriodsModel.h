#pragma once
// The period ranges of a scenario as a list: From, To, Timeframe and Description.

#include "data/FailureText.h"
#include "data/ScenarioData.h"

#include <QAbstractTableModel>
#include <QModelIndex>
#include <QString>
#include <QVariant>

class CustomStandardItem;

/// One row per period range, the four columns of the ranges' back-end; keeps nothing
/// but its header: every read and write goes to the scenario's `ConstraintsRanges`.
/// Role 256 gives the two-level header model for any index, role 258 a cell's
/// validity. A failed read gives an empty value and goes out once through the
/// scenario's warning. GUI thread only.
class PeriodsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    PeriodsModel(QObject* parent, SharedScenario scenario);
    ~PeriodsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Only the edit role writes, after the edit lock allowed it; a Timeframe cell takes
    /// years (0, no number or a non-finite value store the custom marker -1).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The ranges' back-end finds every row valid and the table not empty.
    bool isTableValid() const;
    SharedScenario scenario() const { return scenario_; }
    QString toolTipTable() const { return toolTip_; }

public slots:
    void changeToolTipTable(const QString& toolTip);
    /// Repaints every cell, then the whole table (rows may have come or gone).
    void updateDataProduction();
    /// Rebuilds the header from the back-end's title and column names.
    void updatePeriodsTable();
    /// Repaints the table, then the From and To cells.
    void rangeChanged();

signals:
    /// The warning signal the scenario tables share; this table warns through its scenario.
    void warningText(QModelIndex index, QString msg);

private:
    QVariant cellData(int row, int column, int role) const;
    void signalLayoutChange();
    void repaintCells(int lastColumn);

    SharedScenario scenario_;
    CustomStandardItem* header_ = nullptr;
    QString toolTip_;
    mutable failure::RepeatFilter readFailures_;
};
