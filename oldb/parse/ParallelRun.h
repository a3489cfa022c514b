#pragma once
// Runs independent tasks on worker threads while the calling thread forwards
// progress and cancellation, so callbacks are only ever called on the caller's thread.

#include "oldb/parse/ProgressGate.h"

#include <atomic>
#include <cstddef>
#include <functional>

namespace oldb {

/// Threads to use for `requested` (0 = one per usable core, at least 2 and at most 8).
unsigned workerCount(unsigned requested);

/// Runs task(i, stop) for i in [0, tasks) on up to `threads` threads; with exactly one
/// thread the tasks run on the calling thread, one after the other. Tasks should
/// return early once `stop` is set. While waiting, the calling thread reports
/// share() through the gate and sets `stop` when the gate is aborted, then throws
/// IException code 9. An exception of a task is rethrown after all threads ended;
/// with several, the one of the lowest task index wins.
void runParallel(size_t tasks, unsigned threads, ProgressGate& gate,
                 const std::function<double()>& share,
                 const std::function<void(size_t, const std::atomic<bool>&)>& task);

}  // namespace oldb
