#pragma once
// The run queue of the open project as a table: one row per queue entry in queue order,
// with an action column, a progress column and an order column.

#include "data/ProjectData.h"
#include "data/ScenarioData.h"

#include <QAbstractTableModel>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class QueueManager;

/// Keeps no rows of its own: row i is resolved through the project's queue on every
/// access, so the table never holds a stale copy. A read that fails answers the neutral
/// value and is written to the warning output. GUI thread only.
class AbstractQueueTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ActionColumn = 0, ProgressColumn = 1, OrderColumn = 2 };
    /// On every cell: the entry's run progress, 0 to 1, or -1 when it is not running.
    static constexpr int ProgressRole = Qt::UserRole;  // 256

    /// Without a project the table has no rows and follows nothing.
    AbstractQueueTable(QObject* parent, SharedProject project);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Nothing is stored: false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /// Nothing is stored: false.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    /// Enabled and nothing else (32) for a cell inside the table: rows are never selected
    /// or edited. 0 outside.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    SharedProject project() const { return project_; }
    /// The project's run queue (created on first use); null without a project.
    QSharedPointer<QueueManager> queueManager() const;
    /// The scenario of the entry at that row; null outside the queue or on a failed read.
    SharedScenario scenarioAt(int row) const;
    /// The entry's priority 1 to 5; 1 outside the queue or on a failed read.
    int priorityAt(int row) const;

public slots:
    /// A full refresh: every cell changed, then a layout change, so that views read the
    /// row count again. The argument of the first form is ignored (progress signals).
    void emitLayoutChanged(double ignored);
    void emitLayoutChanged();
    void onQueueChanged();

private slots:
    /// Every cell changed, no layout change: the progress of a run moved.
    void repaintCells();

private:
    bool isInside(const QModelIndex& index) const;
    QVariant cellData(const QModelIndex& index, int role) const;
    void announceAllCells();

    SharedProject project_;
};
