#include "oldb/parse/ParallelRun.h"

#include "oldb/impl/ColumnAllocator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace oldb {

unsigned workerCount(unsigned requested)
{
    if (requested) return requested;
    // At least two, so that the default never runs inline (see runParallel); no more
    // than the cores this process may use (a process bound to two cores gets two).
    return std::clamp(impl::usableCores(), 2u, 8u);
}

void runParallel(size_t tasks, unsigned threads, ProgressGate& gate,
                 const std::function<double()>& share,
                 const std::function<void(size_t, const std::atomic<bool>&)>& task)
{
    if (tasks == 0) return;
    if (threads == 1) {
        // On the calling thread: no thread start-up, progress between tasks only.
        std::atomic<bool> stop{false};
        for (size_t i = 0; i < tasks; ++i) {
            if (share) gate.progress(share());
            gate.checkAbort();
            task(i, stop);
        }
        return;
    }
    const size_t nThreads = std::min<size_t>(std::max(threads, 1u), tasks);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    // Later tasks are skipped once one failed; earlier ones still run so the
    // reported failure is the first in task order, whatever the timing.
    std::atomic<size_t> firstError{tasks};
    std::vector<std::exception_ptr> errors(tasks);
    std::mutex mutex;
    std::condition_variable done;
    size_t running = nThreads;

    auto worker = [&] {
        for (;;) {
            size_t i = next.fetch_add(1);
            if (i >= tasks || stop.load(std::memory_order_relaxed)) break;
            if (i > firstError.load()) continue;
            try {
                task(i, stop);
            } catch (...) {
                errors[i] = std::current_exception();
                size_t seen = firstError.load();
                while (i < seen && !firstError.compare_exchange_weak(seen, i)) {
                }
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) done.notify_all();
    };

    std::vector<std::thread> pool;
    pool.reserve(nThreads);
    for (size_t t = 0; t < nThreads; ++t) pool.emplace_back(worker);

    bool aborted = false;
    std::exception_ptr callbackError;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            done.wait_for(lock, std::chrono::milliseconds(50));
            lock.unlock();
            // A throwing callback (a Python one, say) stops the work like a cancel, and
            // its exception leaves only after every thread has ended.
            if (!callbackError) {
                try {
                    if (share) gate.progress(share());
                    if (!aborted && gate.aborted()) {
                        aborted = true;
                        stop = true;
                    }
                } catch (...) {
                    callbackError = std::current_exception();
                    stop = true;
                }
            }
            lock.lock();
        }
    }
    for (auto& t : pool) t.join();
    if (callbackError) std::rethrow_exception(callbackError);
    if (aborted) gate.throwAborted();
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace oldb
