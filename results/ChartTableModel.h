#pragma once
// The numbers of the results viewer's chart as a table: periods across, the series'
// rows (statistics or stock flows) down, with the first row and column as labels.

#include "results/DecisionTreeChartData.h"

#include <QAbstractTableModel>

/// Holds a copy of one chart record, replaced inside a model reset. Read-only; no headers.
class ChartTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ChartTableModel(QObject* parent = nullptr);

    /// Replaces the record; the empty record empties the table.
    void setChartData(const DecisionTreeChartData& data);
    const DecisionTreeChartData& chartData() const { return data_; }

    /// Rows + 1 with rows; 1 with periods only; else 0.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    /// Periods + 1 with periods; 1 with rows only; else 0.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    /// Display role only: "Period" at (0, 0), the period labels along row 0, the row names
    /// down column 0, the values as doubles; empty elsewhere.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    DecisionTreeChartData data_;
};
