/*
 * Runs the scenarios of a project's stored queue, a limited number at a time. The queue itself
 * lives in the open project and holds order, priority, run mode and outcome, while the live status
 * comes from each ScenarioData, so most methods read an entry and then resolve its scenario. New
 * entries, removals, retries, finished runs and a periodic timer lead to processQueue, which
 * tidies the queue, reports stalled runs and fills free run slots. A scenario must be connected to
 * the manager for its end to reach onScenarioCompleted, which frees the slot and starts the next
 * one. Progress times and values are kept beside the queue under a tree and scenario id pair.
 */
#include "data/QueueManager.h"

#include "data/ProjectData.h"
#include "data/oldbWrapper.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <cmath>

using oldb::Id;

namespace {

// Priorities outside 1 to 5 are pulled to the nearer end: 0 becomes 1 and 9 becomes 5.
int clampPriority(int priority)
{
    return std::clamp(priority, 1, 5);
}

}  // namespace

// A limit below 1 is raised to 1, since with 0 canStartNext could never be true and waiting
// scenarios would stay waiting.
QueueManager::QueueManager(QObject* parent, ProjectData* project, int maximumParallelRuns)
    : QObject(parent), project_(project), maximumParallelRuns_(std::max(1, maximumParallelRuns))
{
    // A null project is only logged. getQueue then returns null, and the operations on the queue
    // end early without effect.
    if (!project)
        qCritical() << "QueueManager created without valid ProjectData!";
    // Restoring only rebuilds states and connections and starts nothing; waiting entries get their
    // chance at the first timer tick or an earlier processQueue call.
    restoreQueue();
    monitoringTimer_ = new QTimer(this);
    monitoringTimer_->setSingleShot(false);
    monitoringTimer_->setTimerType(Qt::CoarseTimer);
    connect(monitoringTimer_, &QTimer::timeout, this, &QueueManager::onMonitoringTick);
    // The tick catches what no signal announces, such as a run whose progress stands still, which
    // is noticed only when processQueue looks again.
    monitoringTimer_->setInterval(3000);
    monitoringTimer_->start();
    qDebug() << "Queue monitoring started with interval:" << 3000 << "ms";
}

QueueManager::~QueueManager()
{
    stopMonitoring();
}

void QueueManager::setClock(std::function<QDateTime()> clock)
{
    // Passing an empty function brings back the system clock. Entries restored by the constructor
    // carry system time, because no clock can be set before it has run.
    clock_ = std::move(clock);
}

QDateTime QueueManager::now() const
{
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

// The queue is fetched anew for each operation and not kept in a member, so a project without a
// database or an open file gives null here. Callers must treat null as no queue; a failing read is
// logged and gives null too.
std::shared_ptr<oldb::IQueue> QueueManager::getQueue() const
{
    if (!project_)
        return nullptr;
    QSharedPointer<oldbWrapper> database = project_->getDatabase();
    if (!database || !database->project)
        return nullptr;
    try {
        return database->project->getQueue();
    } catch (const std::exception& e) {
        qWarning() << "Failed to get IQueue:" << e.what();
    } catch (...) {
        qWarning() << "Unknown error getting IQueue";
    }
    return nullptr;
}

// Failures are turned into null, so loops over the queue can skip or drop one entry without losing
// the rest.
SharedScenario QueueManager::getScenarioById(Id treeId, Id scenarioId) const
{
    if (!project_) {
        qCritical() << "Project is null in getScenarioById!";
        return nullptr;
    }
    try {
        return project_->getScenario(treeId, scenarioId);
    } catch (...) {
        qWarning() << "Failed to get scenario" << treeId << scenarioId;
        return nullptr;
    }
}

// The order of the tests matters: a scenario still running after a cancel request counts as
// Running and keeps its slot until it really stops. Once its status is Ready or lower, the cancel
// makes it Completed. What fits no case is Other, which neither takes a slot nor gets swept out by
// cleanupCompletedScenarios.
QueueManager::Class QueueManager::classify(const ScenarioData& scenario)
{
    const int status = scenario.getStatus();
    if (status == ScenarioData::Running)
        return Class::Running;
    if (status == ScenarioData::Queued)
        return Class::Queued;
    if (status == ScenarioData::Optimized || (status <= ScenarioData::Ready && scenario.isCanceled()))
        return Class::Completed;
    return Class::Other;
}

void QueueManager::restoreQueue()
{
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    if (!queue)
        return;
    try {
        for (size_t i = 0; i < queue->size(); ++i) {
            const oldb::QueueItemData entry = queue->item(i);
            SharedScenario state = getScenarioById(entry.treeId, entry.scenarioId);
            // An entry without a scenario is passed over here and removed later by
            // validateScenarioStates.
            if (!state)
                continue;
            // Each entry comes back as it ended: a cancelled or failed run is never
            // restarted, and a waiting one keeps its run mode.
            const oldb::QueueOutcome outcome = queue->outcome(i);
            // An existing result outweighs the stored outcome, so a scenario with results comes
            // back as Optimized even when its entry still says WAITING or RUNNING.
            if (state->hasResult()) {
                state->restoreRunOutcome(ScenarioData::RunCompleted, queue->runMode(i));
                state->increaseStatus(ScenarioData::Optimized);
            } else if (outcome == oldb::QueueOutcome::FAILED) {
                state->restoreRunOutcome(ScenarioData::RunFailed, queue->runMode(i));
            } else if (outcome == oldb::QueueOutcome::CANCELLED) {
                // RUNNING is handled like WAITING below, since no run is carried over from the
                // stored queue: such an entry goes back to waiting and starts afresh.
                state->restoreRunOutcome(ScenarioData::RunCanceled, queue->runMode(i));
            } else if (outcome == oldb::QueueOutcome::WAITING || outcome == oldb::QueueOutcome::RUNNING) {
                state->setRunMode(queue->runMode(i));
                state->increaseStatus(ScenarioData::Queued);
            }
            // Without this connection the end of a restored run would not reach
            // onScenarioCompleted, and the next start would have to wait for a timer tick.
            connectScenario(state);
            const Key key(entry.treeId, entry.scenarioId);
            progressTime_[key] = now();
            progressValue_[key] = 0.0;
        }
    } catch (const std::exception& e) {
        qWarning() << "Queue load error:" << e.what();
    }
}

// ---------------------------------------------------------------- changes

void QueueManager::enqueue(Id treeId, Id scenarioId, int priority)
{
    SharedScenario state = getScenarioById(treeId, scenarioId);
    if (!state) {
        qWarning() << "Cannot enqueue invalid scenario" << treeId << scenarioId;
        return;
    }
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    if (!queue)
        return;
    try {
        // One entry per scenario: a failed or cancelled run's entry is reused.
        queue->enqueue(treeId, scenarioId, clampPriority(priority), state->getRunMode());
        // The status is raised only after the queue has taken the entry. If the write throws, the
        // scenario keeps its old status and does not look queued without having an entry.
        state->increaseStatus(ScenarioData::Queued);
    } catch (const std::exception& e) {
        qWarning() << "IQueue enqueue error:" << e.what();
        return;
    }
    connectScenario(state);
    const Key key(treeId, scenarioId);
    progressTime_[key] = now();
    progressValue_[key] = 0.0;
    // Inside a batch the entry is stored but nothing starts; endBatch makes up for it.
    if (batchCounter_ == 0)
        processQueue();
    // The position is looked up because the queue decides where an entry goes, and a reused entry
    // may keep an earlier place. By now the scenario may already have been started by
    // processQueue.
    emit itemAdded(indexOf(treeId, scenarioId));
    emit queueChanged();
}

void QueueManager::forget(const Key& key)
{
    progressTime_.remove(key);
    progressValue_.remove(key);
}

// Removal takes two paths. A running scenario is only asked to cancel and its entry stays until
// onScenarioCompleted removes it; any other entry is taken out here at once.
void QueueManager::removeAt(int index)
{
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    if (!queue || index < 0 || index >= count())
        return;
    oldb::QueueItemData entry;
    try {
        entry = queue->item(size_t(index));
    } catch (const std::exception& e) {
        qWarning() << "IQueue read error:" << e.what();
        return;
    }
    forget(Key(entry.treeId, entry.scenarioId));
    SharedScenario state = getScenarioById(entry.treeId, entry.scenarioId);
    if (state && state->getStatus() == ScenarioData::Running) {
        state->on_cancelRun_clicked();
        return;
    }
    if (state) {
        // A waiting scenario leaves the queue editable and runnable again.
        if (state->getStatus() == ScenarioData::Queued)
            state->on_cancelRun_clicked();
        disconnectScenario(state);
    }
    try {
        // The entry is searched again by its ids because cancelling just above can run other code
        // that changes the queue, so the index passed in may no longer point to it.
        const int32_t found = queue->find(entry.treeId, entry.scenarioId);
        if (found >= 0)
            queue->remove(size_t(found));
    } catch (const std::exception& e) {
        qWarning() << "IQueue remove error:" << e.what();
        return;
    }
    processQueue();
    emit itemRemoved(index);
    emit queueChanged();
}

// Puts a finished entry back to waiting under its old priority. The scenario must agree through
// retryFromQueue before the queue is touched, so a refusal returns false and leaves the entry as
// it was.
bool QueueManager::retryAt(int index)
{
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    if (!queue || index < 0 || index >= count())
        return false;
    try {
        const oldb::QueueItemData entry = queue->item(size_t(index));
        if (indexOf(entry.treeId, entry.scenarioId) < 0)
            return false;
        SharedScenario state = getScenarioById(entry.treeId, entry.scenarioId);
        if (!state || !state->retryFromQueue())
            return false;
        // Enqueuing a scenario that already has an entry reuses that entry, so a retry does not
        // add a second one.
        queue->enqueue(entry.treeId, entry.scenarioId, queue->priority(size_t(index)), state->getRunMode());
        const Key key(entry.treeId, entry.scenarioId);
        progressTime_[key] = now();
        progressValue_[key] = 0.0;
        emit queueChanged();
        processQueue();
        return true;
    } catch (const std::exception& e) {
        qWarning() << "Queue retry error:" << e.what();
        return false;
    }
}

void QueueManager::setPriority(int index, int priority)
{
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    if (!queue || index < 0 || index >= count())
        return;
    const int clamped = clampPriority(priority);
    try {
        queue->setPriority(size_t(index), clamped);
    } catch (const std::exception& e) {
        qWarning() << "IQueue setPriority error:" << e.what();
        return;
    }
    // Listeners get the clamped value, not the requested one: a request for 8 is reported as 5.
    emit priorityChanged(index, clamped);
    emit queueChanged();
}

void QueueManager::moveUp(int index)
{
    moveEntry(index, index - 1);
}

void QueueManager::moveDown(int index)
{
    moveEntry(index, index + 1);
}

// Both positions must exist, so with three entries moving index 0 up (neighbour -1) or index 2
// down (neighbour 3) does nothing. A refused move sends no signal.
void QueueManager::moveEntry(int index, int neighbour)
{
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    const int n = count();
    if (!queue || index < 0 || index >= n || neighbour < 0 || neighbour >= n)
        return;
    const bool up = neighbour < index;
    try {
        // Only waiting entries of the same priority change places.
        const oldb::QueueItemData a = queue->item(size_t(index));
        const oldb::QueueItemData b = queue->item(size_t(neighbour));
        SharedScenario sa = getScenarioById(a.treeId, a.scenarioId);
        SharedScenario sb = getScenarioById(b.treeId, b.scenarioId);
        if (!sa || !sb || sa->getStatus() != ScenarioData::Queued || sb->getStatus() != ScenarioData::Queued ||
            a.priority != b.priority)
            return;
        if (up)
            queue->moveUp(size_t(index));
        else
            queue->moveDown(size_t(index));
    } catch (const std::exception& e) {
        qWarning() << (up ? "IQueue moveUp error:" : "IQueue moveDown error:") << e.what();
        return;
    }
    emit itemMoved(index, neighbour);
    emit queueChanged();
}

void QueueManager::cleanupCompletedScenarios()
{
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    if (!queue)
        return;
    QList<SharedScenario> removed;
    bool any = false;
    try {
        // Going from the last entry to the first keeps the positions still to be visited valid
        // after a removal. The index is a signed int because the loop ends at -1, which an
        // unsigned size could not reach.
        for (int i = int(queue->size()) - 1; i >= 0; --i) {
            const oldb::QueueItemData entry = queue->item(size_t(i));
            SharedScenario state = getScenarioById(entry.treeId, entry.scenarioId);
            // Entries whose scenario can no longer be found are removed together with the
            // completed ones.
            if (!state || classify(*state) == Class::Completed) {
                queue->remove(size_t(i));
                any = true;
                if (state)
                    removed << state;
            }
        }
    } catch (const std::exception& e) {
        qWarning() << "cleanupCompletedScenarios error:" << e.what();
        return;
    }
    // Disconnecting waits until the loop is over, and the list keeps the scenarios alive until
    // then.
    for (const SharedScenario& state : removed)
        disconnectScenario(state);
    if (any)
        emit queueChanged();
}

// Batches may be nested: after two calls of beginBatch, only the second endBatch lets the queue
// start anything.
void QueueManager::beginBatch()
{
    ++batchCounter_;
}

void QueueManager::endBatch()
{
    // An endBatch without a matching beginBatch is ignored, so the counter cannot fall below zero.
    if (batchCounter_ == 0)
        return;
    if (--batchCounter_ == 0)
        processQueue();
}

// Can be called repeatedly. It stops only the timer: enqueue, retryAt, removeAt and
// onScenarioCompleted still call processQueue and may start runs.
void QueueManager::stopMonitoring()
{
    if (monitoringTimer_ && monitoringTimer_->isActive()) {
        monitoringTimer_->stop();
        qDebug() << "Queue monitoring stopped";
    }
}

// ---------------------------------------------------------------- scheduling

void QueueManager::processQueue()
{
    // One full scheduling pass. The counts are taken before and after it, so the two signals go
    // out only when the pass changed something and an idle tick stays silent.
    if (!getQueue() || count() == 0)
        return;
    const int running = runningCount(), queued = queuedCount(), completed = completedCount();
    // Validation comes first because it removes unusable entries and refreshes the progress times
    // that detectStuckScenarios reads next.
    validateScenarioStates();
    detectStuckScenarios();
    if (batchCounter_ <= 0 && canStartNext()) {
        // Starts runs until the slots are full or nothing waits. With a limit of 2, one running
        // and three waiting, one start fills the last slot and canStartNext ends the loop. A start
        // that fails ends it too, so an entry that refuses is not tried endlessly within one pass.
        while (startNext() && canStartNext()) {
        }
    }
    const int running2 = runningCount(), queued2 = queuedCount(), completed2 = completedCount();
    if (running2 != running || queued2 != queued || completed2 != completed) {
        emit queueChanged();
        emit queueStateChanged(running2, queued2, completed2);
    }
}

// Drops entries whose scenario is gone or whose status lies outside Ready to Optimized, and notes
// progress for running ones. After a removal the index stays put, because the next entry has moved
// into that position.
void QueueManager::validateScenarioStates()
{
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    if (!queue)
        return;
    const QDateTime moment = now();
    QList<QPair<Key, double>> runningPairs;
    try {
        for (size_t i = 0; i < queue->size();) {
            const oldb::QueueItemData entry = queue->item(i);
            if (!getScenarioById(entry.treeId, entry.scenarioId))
                queue->remove(i);
            else
                ++i;
        }
        for (size_t i = 0; i < queue->size();) {
            const oldb::QueueItemData entry = queue->item(i);
            SharedScenario state = getScenarioById(entry.treeId, entry.scenarioId);
            if (!state) {
                queue->remove(i);
                continue;
            }
            const int status = state->getStatus();
            if (status < ScenarioData::Ready || status > ScenarioData::Optimized) {
                qWarning() << "Invalid scenario state:" << state->getName() << status;
                queue->remove(i);
                continue;
            }
            if (status == ScenarioData::Running)
                runningPairs << qMakePair(Key(entry.treeId, entry.scenarioId), state->progress());
            ++i;
        }
    } catch (const std::exception& e) {
        qWarning() << "validateScenarioStates error:" << e.what();
        return;
    }
    for (const auto& [key, value] : runningPairs) {
        // The time moves forward only when the value differs from the last one seen, so it marks
        // the last change in progress and not the last check. A first sighting counts as a change.
        if (!progressValue_.contains(key) || !(progressValue_.value(key) == value)) {
            progressTime_[key] = moment;
            progressValue_[key] = value;
        }
    }
}

void QueueManager::detectStuckScenarios()
{
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    if (!queue)
        return;
    // Stalled runs are collected before any signal is sent, so a listener that changes the queue
    // cannot disturb the loop over it.
    QList<SharedScenario> runningStates;
    try {
        for (size_t i = 0; i < queue->size(); ++i) {
            const oldb::QueueItemData entry = queue->item(i);
            SharedScenario state = getScenarioById(entry.treeId, entry.scenarioId);
            if (state && state->getStatus() == ScenarioData::Running)
                runningStates << state;
        }
    } catch (const std::exception& e) {
        qWarning() << "detectStuckScenarios error:" << e.what();
        return;
    }
    const QString reason = QStringLiteral("No progress for %1 seconds").arg(kStuckSeconds);
    QList<SharedScenario> stuck;
    for (const SharedScenario& state : runningStates) {
        if (isStuck(state->getTreeId(), state->getScenarioId())) {
            qWarning() << "Stuck scenario detected:" << state->getName() << reason;
            stuck << state;
        }
    }
    // Reporting neither stops the run nor frees its slot, and the signal is repeated on each pass
    // while the progress stays unchanged.
    for (const SharedScenario& state : stuck)
        emit scenarioStuck(state->getTreeId(), state->getScenarioId(), reason);
}

bool QueueManager::canStartNext() const
{
    try {
        return runningCount() < maximumParallelRuns_ && queuedCount() > 0;
    } catch (...) {
        return false;
    }
}

// Takes the first waiting entry in queue order. Priorities are not compared here, so they have an
// effect only through the order the queue keeps. The loop goes on after a match because it also
// counts the running scenarios.
bool QueueManager::startNext()
{
    std::shared_ptr<oldb::IQueue> queue = getQueue();
    if (!queue)
        return false;
    int running = 0;
    oldb::QueueItemData first;
    bool found = false;
    try {
        for (size_t i = 0; i < queue->size(); ++i) {
            const oldb::QueueItemData entry = queue->item(i);
            SharedScenario state = getScenarioById(entry.treeId, entry.scenarioId);
            if (!state)
                continue;
            const Class c = classify(*state);
            if (c == Class::Running)
                ++running;
            else if (c == Class::Queued && !found) {
                first = entry;
                found = true;
            }
        }
    } catch (const std::exception& e) {
        qWarning() << "startNext error:" << e.what();
        return false;
    }
    if (running >= maximumParallelRuns_ || !found)
        return false;
    SharedScenario state = getScenarioById(first.treeId, first.scenarioId);
    // The scenario is looked up again and must still be waiting and not cancelled;
    // executionStarted is sent only if startFromQueue accepts.
    if (state && state->getStatus() == ScenarioData::Queued && !state->isCanceled() && state->startFromQueue()) {
        emit executionStarted(first.treeId, first.scenarioId);
        return true;
    }
    return false;
}

void QueueManager::onMonitoringTick()
{
    // Called by the timer from the Qt event loop, which exceptions must not pass through, so they
    // are caught here and reported as monitoringError.
    try {
        processQueue();
    } catch (const std::exception& e) {
        qCritical() << "Monitoring error:" << e.what();
        emit monitoringError(QString::fromUtf8(e.what()));
    } catch (...) {
        qCritical() << "Unknown monitoring error";
        emit monitoringError(QStringLiteral("Unknown error during queue monitoring"));
    }
}

void QueueManager::onScenarioCompleted()
{
    // Needs the emitting scenario from sender(), so it works only as a slot; a direct call finds
    // no sender and returns.
    auto* state = qobject_cast<ScenarioData*>(sender());
    if (!state)
        return;
    const Id treeId = state->getTreeId();
    const Id scenarioId = state->getScenarioId();
    // Each ended run gives executionFinished, whether it succeeded, failed or was cancelled;
    // executionCompleted follows only for a completed run that has a result.
    emit executionFinished(treeId, scenarioId);
    if (state->getRunResult() == ScenarioData::RunCompleted && state->hasResult())
        emit executionCompleted(treeId, scenarioId);
    forget(Key(treeId, scenarioId));
    // A cancelled run leaves the queue before anyone is told: listeners count the
    // entries they are told about.
    if (state->isCanceled() && state->getStatus() <= ScenarioData::Ready) {
        try {
            if (std::shared_ptr<oldb::IQueue> queue = getQueue()) {
                const int32_t index = queue->find(treeId, scenarioId);
                if (index >= 0)
                    queue->remove(size_t(index));
            }
        } catch (const std::exception& e) {
            qWarning() << "IQueue cancel remove error:" << e.what();
        }
    }
    emit progressUpdated();
    emit queueChanged();
    // Runs last, after the ended entry has been dealt with, so the freed slot is filled at once
    // and not at the next tick.
    processQueue();
}

// ---------------------------------------------------------------- queries

int QueueManager::count() const
{
    try {
        std::shared_ptr<oldb::IQueue> queue = getQueue();
        return queue ? int(queue->size()) : 0;
    } catch (...) {
        return 0;
    }
}

int QueueManager::indexOf(Id treeId, Id scenarioId) const
{
    try {
        std::shared_ptr<oldb::IQueue> queue = getQueue();
        return queue ? queue->find(treeId, scenarioId) : -1;
    } catch (...) {
        return -1;
    }
}

oldb::QueueItemData QueueManager::entryAt(int index) const
{
    try {
        std::shared_ptr<oldb::IQueue> queue = getQueue();
        if (queue && index >= 0 && size_t(index) < queue->size())
            return queue->item(size_t(index));
    } catch (...) {
    }
    // A bad index or a failed read gives an entry with both ids 0, which scenarioAt takes as no
    // entry.
    return oldb::QueueItemData(0, 0, 2);
}

SharedScenario QueueManager::scenarioAt(int index) const
{
    const oldb::QueueItemData entry = entryAt(index);
    return entry.treeId == 0 && entry.scenarioId == 0 ? nullptr : getScenarioById(entry.treeId, entry.scenarioId);
}

int QueueManager::priorityAt(int index) const
{
    try {
        std::shared_ptr<oldb::IQueue> queue = getQueue();
        if (queue && index >= 0 && size_t(index) < queue->size())
            return queue->priority(size_t(index));
    } catch (...) {
    }
    return 1;
}

// Entries without a scenario are not counted, so the three counts can add up to less than count(),
// as can entries classed as Other. If a read fails, the number reached so far is returned.
int QueueManager::countOf(Class wanted) const
{
    int n = 0;
    try {
        std::shared_ptr<oldb::IQueue> queue = getQueue();
        if (!queue)
            return 0;
        for (size_t i = 0; i < queue->size(); ++i) {
            const oldb::QueueItemData entry = queue->item(i);
            SharedScenario state = getScenarioById(entry.treeId, entry.scenarioId);
            if (state && classify(*state) == wanted)
                ++n;
        }
    } catch (...) {
    }
    return n;
}

int QueueManager::runningCount() const { return countOf(Class::Running); }
int QueueManager::queuedCount() const { return countOf(Class::Queued); }
int QueueManager::completedCount() const { return countOf(Class::Completed); }

bool QueueManager::isRunning() const
{
    return runningCount() > 0;
}

bool QueueManager::isStuck(Id treeId, Id scenarioId) const
{
    QMutexLocker lock(&mutex_);
    const Key key(treeId, scenarioId);
    if (!progressTime_.contains(key))
        return false;
    // Whole seconds are compared and the limit itself is still allowed: a run is stuck only once
    // more than kStuckSeconds have passed. A scenario with no recorded time is not stuck.
    return progressTime_.value(key).secsTo(now()) > kStuckSeconds;
}

bool QueueManager::isWaitingOrRunning(Id treeId, Id scenarioId) const
{
    try {
        std::shared_ptr<oldb::IQueue> queue = getQueue();
        if (!queue)
            return false;
        const int32_t index = queue->find(treeId, scenarioId);
        if (index < 0)
            return false;
        SharedScenario state = getScenarioById(treeId, scenarioId);
        // The live status decides when the scenario can be found; the stored outcome is only the
        // fallback when it cannot.
        if (state) {
            const Class c = classify(*state);
            return c == Class::Running || c == Class::Queued;
        }
        const oldb::QueueOutcome outcome = queue->outcome(size_t(index));
        return outcome == oldb::QueueOutcome::WAITING || outcome == oldb::QueueOutcome::RUNNING;
    } catch (...) {
        return false;
    }
}

void QueueManager::connectScenario(const SharedScenario& scenario)
{
    if (!scenario)
        return;
    // The unique connection matters because a scenario may be enqueued again while still
    // connected; a doubled one would handle each finish twice.
    connect(scenario.data(), &ScenarioData::progressSignal, this, &QueueManager::progressUpdated,
            Qt::UniqueConnection);
    connect(scenario.data(), &ScenarioData::finishWorker, this, &QueueManager::onScenarioCompleted,
            Qt::UniqueConnection);
    // A cancelled run that does not stop is reported, never killed.
    ScenarioData* raw = scenario.data();
    // Qt cannot detect duplicates of lambda connections, so the old one is removed first. The
    // lambda holds a plain pointer because a shared one, stored in the scenario's own connection,
    // would keep the scenario alive; the connection ends with the scenario, so the pointer stays
    // valid whenever the lambda runs.
    disconnect(raw, &ScenarioData::runStuck, this, nullptr);
    connect(raw, &ScenarioData::runStuck, this,
            [this, raw](const QString& reason) { emit scenarioStuck(raw->getTreeId(), raw->getScenarioId(), reason); });
}

void QueueManager::disconnectScenario(const SharedScenario& scenario)
{
    // The null signal and slot act as wildcards, so this cuts every connection from the scenario
    // to this manager, the lambda included.
    if (scenario)
        disconnect(scenario.data(), nullptr, this, nullptr);
}
