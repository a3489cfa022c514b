/*
 * Keeps a growing list of steps in two parallel lists, one of texts and one of values, and serves
 * them to views as two columns. setProgressInfo() starts a step and setProgress() moves the newest
 * one, so a step must be started before its progress can show. Both end in refresh(), which tells
 * the views to read the table again.
 */
#include "results/AbstractProgressTable.h"

#include <QDebug>

#include <exception>

AbstractProgressTable::AbstractProgressTable(QObject* parent) : QAbstractTableModel(parent) {}

int AbstractProgressTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(texts_.size());
}

int AbstractProgressTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant AbstractProgressTable::data(const QModelIndex& index, int role) const
{
    // Both lists are measured, since a row is readable only when it has a text and a value.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= texts_.size() ||
        index.row() >= values_.size() || index.column() < 0 || index.column() > 1)
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == StepColumn ? QVariant(texts_.at(row)) : QVariant(values_.at(row));
    case Qt::ToolTipRole:
        return texts_.at(row);
    case ValueRole:
        return values_.at(row);
    default:
        return {};
    }
}

QVariant AbstractProgressTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2)
        return section == StepColumn ? QStringLiteral("Step") : QStringLiteral("Progress");
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags AbstractProgressTable::flags(const QModelIndex& index) const
{
    const bool inside = index.isValid() && index.model() == this && index.row() >= 0 && index.row() < rowCount() &&
                        index.column() >= 0 && index.column() < 2;
    return inside ? Qt::ItemFlags(Qt::ItemIsEnabled) : Qt::ItemFlags(Qt::NoItemFlags);
}

void AbstractProgressTable::setProgress(double value)
{
    if (values_.isEmpty())
        return;
    // Stored as given, without a range check; the delegate clamps it when it paints.
    values_.last() = value;
    refresh();
}

void AbstractProgressTable::setProgressInfo(const QString& info)
{
    try {
        texts_.append(info);
        values_.append(0.0);
    } catch (const std::exception& e) {
        // Only memory can run out here; both lists keep one entry per step.
        qWarning().noquote() << "Progress list: step not added:" << e.what();
        // If the first append threw, the lists are still equally long and nothing is removed; if
        // the second did, the new text has no value and goes.
        if (texts_.size() > values_.size())
            texts_.removeLast();
        return;
    }
    // With values 0.4 and the new 0.0, the 0.4 becomes 1.0; the very first step has none before
    // it.
    if (values_.size() > 1)
        values_[values_.size() - 2] = 1.0;
    refresh();
}

void AbstractProgressTable::refresh()
{
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}
