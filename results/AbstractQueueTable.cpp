/*
 * Presents the project's run queue as a table without copying it: row counts, cells and priorities
 * are asked of the project when a view needs them. Those reads go through guarded(), which turns
 * an exception into a neutral value and a warning. Signals drive the refresh: a changed queue or a
 * removed scenario leads to emitLayoutChanged(), while moved progress leads only to
 * repaintCells(). Both announce the cells through announceAllCells(); the first also drops view
 * indexes that lie past the new end.
 */
#include "results/AbstractQueueTable.h"

#include "data/QueueManager.h"

#include <QColor>
#include <QDebug>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <exception>

// At global scope: the registration function the resource compiler made lives there.
static void initIconsResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

const char* const kBackground = "#f1f1f1";

/// Runs a read of the data layer; an exception becomes the neutral value and a warning,
/// since nothing may reach Qt's event loop from a model.
template <class T, class Read>
T guarded(const char* what, T neutral, Read&& read)
{
    // The neutral value fixes the result type, and what read() returns is converted to it.
    try {
        return read();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Run queue table:" << what << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Run queue table:" << what << "failed: unknown error.";
    }
    return neutral;
}

/// The images are read once; they never change while the program runs.
QImage loadedImage(const QString& path)
{
    static QHash<QString, QImage> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QImage(path));
    return *it;
}

QImage actionImage(int status, bool canceled)
{
    // A canceled run that is Optimized must be caught here, before the next test would give it the
    // report image. Statuses other than Ready and Optimized get the cancel image.
    if (status == ScenarioData::Ready || (status == ScenarioData::Optimized && canceled))
        return loadedImage(QStringLiteral(":/run64p"));
    if (status == ScenarioData::Optimized)
        return loadedImage(QStringLiteral(":/res/report64.png"));
    return loadedImage(QStringLiteral(":/cancelRun"));
}

}  // namespace

AbstractQueueTable::AbstractQueueTable(QObject* parent, SharedProject project)
    : QAbstractTableModel(parent), project_(std::move(project))
{
    // The comma expression gives the void call a value, so a static can hold it and the resources
    // are registered once, however many tables are made.
    static const bool registered = (initIconsResource(), true);
    (void)registered;
    if (!project_)
        return;
    const QSharedPointer<QueueManager> queue = queueManager();
    if (queue) {
        connect(queue.data(), &QueueManager::queueChanged, this, &AbstractQueueTable::onQueueChanged);
        connect(queue.data(), &QueueManager::progressUpdated, this, &AbstractQueueTable::repaintCells);
    }
    connect(project_.data(), &ProjectData::scenarioRemoved, this, &AbstractQueueTable::onQueueChanged);
}

QSharedPointer<QueueManager> AbstractQueueTable::queueManager() const
{
    if (!project_)
        return {};
    // An exception here gives a null queue; the constructor then makes no queue connections but
    // still follows scenarioRemoved.
    return guarded("open the run queue", QSharedPointer<QueueManager>(), [this] { return project_->queueManager(); });
}

SharedScenario AbstractQueueTable::scenarioAt(int row) const
{
    if (!project_ || row < 0)
        return {};
    return guarded("read a queue entry", SharedScenario(), [&] { return project_->queuedScenarioAt(row); });
}

int AbstractQueueTable::priorityAt(int row) const
{
    if (!project_)
        return 1;
    return guarded("read a queue priority", 1, [&] { return project_->queuePriority(row); });
}

int AbstractQueueTable::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !project_)
        return 0;
    // A model may not report a negative count, so one is raised to 0.
    return std::max(0, guarded("count the queue", 0, [this] { return project_->queueCount(); }));
}

int AbstractQueueTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

bool AbstractQueueTable::isInside(const QModelIndex& index) const
{
    // The queue is counted anew on each call, so an index made before the queue shrank is refused
    // once its row is gone.
    return project_ && index.isValid() && index.model() == this && index.row() >= 0 && index.row() < rowCount() &&
           index.column() >= 0 && index.column() < 3;
}

QVariant AbstractQueueTable::data(const QModelIndex& index, int role) const
{
    // scenarioAt() guards itself, but the calls that cellData() makes on the scenario do not; this
    // outer guard covers them.
    return guarded("read a cell", QVariant(), [&] { return cellData(index, role); });
}

QVariant AbstractQueueTable::cellData(const QModelIndex& index, int role) const
{
    if (!isInside(index))
        return {};
    const SharedScenario scenario = scenarioAt(index.row());
    if (!scenario)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == ProgressColumn)
            return scenario->progress();
        if (column == OrderColumn)
            return QStringLiteral("");
        return {};
    case Qt::DecorationRole:
        if (column == ActionColumn)
            return actionImage(scenario->getStatus(), scenario->isCanceled());
        return {};
    case Qt::ToolTipRole:
        // Every column shows the progress text, except the action column of a Ready scenario.
        if (column == ActionColumn && scenario->getStatus() == ScenarioData::Ready)
            return QStringLiteral("Run scenario again");
        return scenario->progressInfo();
    case Qt::TextAlignmentRole:
        if (column == OrderColumn)
            return int(Qt::AlignCenter);
        return {};
    case Qt::BackgroundRole:
        return QColor(QLatin1String(kBackground));
    case ProgressRole:
        return scenario->progress();
    default:
        return {};
    }
}

bool AbstractQueueTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    return QAbstractTableModel::setData(index, value, role);
}

QVariant AbstractQueueTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 3)
        return section == ProgressColumn ? QStringLiteral("Progress") : QStringLiteral("");
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool AbstractQueueTable::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    return QAbstractTableModel::setHeaderData(section, orientation, value, role);
}

Qt::ItemFlags AbstractQueueTable::flags(const QModelIndex& index) const
{
    return guarded("read the flags", Qt::ItemFlags(), [&] {
        return isInside(index) ? Qt::ItemFlags(Qt::ItemIsEnabled) : Qt::ItemFlags(Qt::NoItemFlags);
    });
}

void AbstractQueueTable::announceAllCells()
{
    // An empty table has no last cell, so nothing is announced; with 3 rows the range runs from 0,
    // 0 to 2, 2.
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

void AbstractQueueTable::emitLayoutChanged()
{
    try {
        announceAllCells();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Run queue table: refresh failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Run queue table: refresh failed: unknown error.";
    }
    emit layoutAboutToBeChanged();
    try {
        // The queue may have become shorter: no index of a view may point past its end.
        const int rows = rowCount();
        // persistentIndexList() returns its own list, so changing an index does not disturb the
        // loop. If the queue shrinks from 5 entries to 3, indexes in rows 3 and 4 become invalid,
        // and those in rows 0 to 2 keep their row even if another entry now stands there.
        const QModelIndexList kept = persistentIndexList();
        for (const QModelIndex& old : kept)
            if (old.row() >= rows)
                changePersistentIndex(old, QModelIndex());
    } catch (...) {
        qWarning().noquote() << "Run queue table: could not drop the indexes past the queue's end.";
    }
    // Sent even when the step above failed, because views that got layoutAboutToBeChanged() wait
    // for its counterpart.
    emit layoutChanged();
}

void AbstractQueueTable::emitLayoutChanged(double)
{
    emitLayoutChanged();
}

void AbstractQueueTable::onQueueChanged()
{
    emitLayoutChanged();
}

void AbstractQueueTable::repaintCells()
{
    try {
        // Rows and indexes stay as they are, so a view keeps its layout while a run reports
        // progress.
        announceAllCells();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Run queue table: repaint failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Run queue table: repaint failed: unknown error.";
    }
}
