#pragma once
// Paints the rows of the run-queue table: a progress bar with the tree and scenario
// names, the start time and the remaining time or priority in the progress column, and
// the move arrows of waiting entries in the order column.

#include <QPointer>
#include <QStyledItemDelegate>

class AbstractQueueTable;

/// Reads every value at paint time from the table's project. GUI thread only.
class AbstractQueueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// The table is not owned.
    AbstractQueueDelegate(AbstractQueueTable* table, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The text shown for a queue priority 1 to 5.
    static QString priorityName(int priority);

private:
    /// False when the cell is left to the base class.
    bool paintProgress(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    bool paintOrder(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QPointer<AbstractQueueTable> table_;
};
