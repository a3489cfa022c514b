/*
 * Lays one chart record out as a grid with an extra first row and column for labels, so cell (r,
 * c) shows value c - 1 of series r - 1. Both counts are worked out from the held record on each
 * call, and data() checks an index against them before it reads.
 */
#include "results/ChartTableModel.h"

ChartTableModel::ChartTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ChartTableModel::setChartData(const DecisionTreeChartData& data)
{
    beginResetModel();
    data_ = data;
    endResetModel();
}

int ChartTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const int rows = data_.series.size();
    if (rows > 0)
        return rows + 1;
    return data_.labels.isEmpty() ? 0 : 1;
}

int ChartTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const int periods = data_.labels.size();
    if (periods > 0)
        return periods + 1;
    return data_.series.isEmpty() ? 0 : 1;
}

QVariant ChartTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const int row = index.row(), column = index.column();
    if (row == 0 && column == 0)
        return QStringLiteral("Period");
    if (row == 0)
        return data_.labels.value(column - 1);
    if (column == 0) {
        const QVector<QString> names = data_.pointLabels.value(row - 1);
        return names.isEmpty() ? QVariant() : QVariant(names.first());
    }
    const QVector<double> values = data_.series.value(row - 1);
    // A series may hold fewer values than there are labels: with 3 labels and 2 values, column 3
    // asks for index 2 and the cell stays empty.
    if (column - 1 >= values.size())
        return QVariant();
    return values.at(column - 1);
}

QVariant ChartTableModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}
