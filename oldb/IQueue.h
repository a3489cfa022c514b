#pragma once
#include "oldb/IProgress.h"

namespace oldb {

/// The project's persistent run queue. Every change is written to the project file
/// before the call returns. Order: by priority, highest first, arrival order within a
/// priority; at most one entry per scenario. Positions count from 0; a position out of
/// range throws IException 3. Thread-safe.
class IQueue {
public:
    virtual ~IQueue() = default;
    virtual size_t size() = 0;
    /// Queues the scenario; an entry it already has takes the new priority, goes to the
    /// end of that priority and is WAITING again.
    virtual void enqueue(Id treeId, Id scenarioId, int32_t priority = 2) = 0;
    /// As above, also recording the run mode the entry must come back with.
    virtual void enqueue(Id treeId, Id scenarioId, int32_t priority, int32_t runMode) = 0;
    virtual void remove(size_t index) = 0;
    /// Position of the scenario's entry, or -1.
    virtual int32_t find(Id treeId, Id scenarioId) = 0;
    virtual QueueItemData item(size_t index) = 0;
    virtual int32_t priority(size_t index) = 0;
    /// Creates (or resets) the run's tracker and marks the entry RUNNING.
    virtual std::shared_ptr<IProgress> start(Id treeId, Id scenarioId) = 0;
    /// The tracker of a started run, or null.
    virtual std::shared_ptr<IProgress> getProgress(Id treeId, Id scenarioId) = 0;
    /// Ends the tracker; the outcome stays as last set.
    virtual void stop(Id treeId, Id scenarioId) = 0;
    virtual void setPriority(size_t index, int32_t priority) = 0;
    virtual void moveUp(size_t index) = 0;
    virtual void moveDown(size_t index) = 0;
    virtual void clear() = 0;

    virtual QueueOutcome outcome(size_t index) = 0;
    virtual void setOutcome(size_t index, QueueOutcome outcome) = 0;
    virtual int32_t runMode(size_t index) = 0;
    virtual void setRunMode(size_t index, int32_t runMode) = 0;
};

}  // namespace oldb
