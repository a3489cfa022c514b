#pragma once
// The run queue of the open project: the project's persistent queue, scheduled onto
// the scenarios' run drivers.

#include "data/ScenarioData.h"
#include "oldb/oldb.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>
#include <memory>

class ProjectData;
class QTimer;

/// Starts queued scenarios while fewer than the maximum run, books their completion and
/// watches running ones. Every operation fetches the database queue anew; failures are
/// written to the warning output and give the neutral value. GUI thread only.
class QueueManager : public QObject {
    Q_OBJECT
public:
    /// A run without progress for longer than this counts as stuck.
    static constexpr int kStuckSeconds = 3600;

    QueueManager(QObject* parent, ProjectData* project, int maximumParallelRuns);
    ~QueueManager() override;

    void enqueue(oldb::Id treeId, oldb::Id scenarioId, int priority);
    void removeAt(int index);
    bool retryAt(int index);
    void setPriority(int index, int priority);
    void moveUp(int index);
    void moveDown(int index);
    void cleanupCompletedScenarios();
    void beginBatch();
    void endBatch();
    void processQueue();
    void stopMonitoring();

    int count() const;
    int indexOf(oldb::Id treeId, oldb::Id scenarioId) const;
    oldb::QueueItemData entryAt(int index) const;
    SharedScenario scenarioAt(int index) const;
    int priorityAt(int index) const;
    int runningCount() const;
    int queuedCount() const;
    int completedCount() const;
    bool isRunning() const;
    bool canStartNext() const;
    bool startNext();
    bool isStuck(oldb::Id treeId, oldb::Id scenarioId) const;
    /// The scenario waits in the queue or runs; finished, failed and cancelled entries
    /// lock nothing.
    bool isWaitingOrRunning(oldb::Id treeId, oldb::Id scenarioId) const;
    SharedScenario getScenarioById(oldb::Id treeId, oldb::Id scenarioId) const;
    std::shared_ptr<oldb::IQueue> getQueue() const;
    void connectScenario(const SharedScenario& scenario);
    void disconnectScenario(const SharedScenario& scenario);

    /// Tests replace the clock that the stuck test reads.
    void setClock(std::function<QDateTime()> clock);

signals:
    void itemAdded(int index);
    void itemRemoved(int index);
    void itemMoved(int fromIndex, int toIndex);
    void priorityChanged(int index, int priority);
    void queueChanged();
    void progressUpdated();
    void queueStateChanged(int running, int queued, int completed);
    void executionStarted(oldb::Id treeId, oldb::Id scenarioId);
    void executionFinished(oldb::Id treeId, oldb::Id scenarioId);
    void executionCompleted(oldb::Id treeId, oldb::Id scenarioId);
    void scenarioStuck(oldb::Id treeId, oldb::Id scenarioId, QString reason);
    void monitoringError(QString error);

private slots:
    void onMonitoringTick();
    void onScenarioCompleted();

private:
    using Key = QPair<uint, uint>;
    enum class Class { Running, Queued, Completed, Other };
    static Class classify(const ScenarioData& scenario);
    int countOf(Class wanted) const;
    void restoreQueue();
    void validateScenarioStates();
    void detectStuckScenarios();
    void forget(const Key& key);
    void moveEntry(int index, int neighbour);
    QDateTime now() const;

    QPointer<ProjectData> project_;
    mutable QMutex mutex_;
    int maximumParallelRuns_;
    int batchCounter_ = 0;
    QTimer* monitoringTimer_ = nullptr;
    QHash<Key, QDateTime> progressTime_;
    QHash<Key, double> progressValue_;
    std::function<QDateTime()> clock_;
};
