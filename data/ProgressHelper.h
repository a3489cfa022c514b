#pragma once
// Base for objects that run long project-database or engine operations: one callback
// record whose context is the owner, and one watcher of the owner's background job.

#include "oldb/Types.h"

#include <QFutureWatcher>

#include <utility>

/// The callables run on the thread of the operation: they may only emit the owner's
/// signals or read thread-safe flags. The owner must outlive any job that uses
/// `callbacks`; it waits for `watcher`'s future before it goes.
template <typename T>
class ProgressHelper {
public:
    using Progress = std::function<void(void*, double)>;
    using Info = std::function<void(void*, const std::string&)>;
    using Aborted = std::function<bool(void*)>;
    using Refresh = std::function<void(void*)>;
    using Question = std::function<int(void*, const std::string&)>;

    ProgressHelper(void* owner, Progress progress, Info info, Aborted aborted, Refresh refresh,
                   Question question)
        : callbacks(makeCallbacks(owner, std::move(progress), std::move(info), std::move(aborted),
                                  std::move(refresh), std::move(question)))
    {
    }
    ProgressHelper(const ProgressHelper&) = delete;
    ProgressHelper& operator=(const ProgressHelper&) = delete;

    oldb::ProgressCallbacks callbacks;
    QFutureWatcher<T> watcher;  ///< no parent; follows the owner's job once set

private:
    static oldb::ProgressCallbacks makeCallbacks(void* owner, Progress progress, Info info,
                                                 Aborted aborted, Refresh refresh, Question question)
    {
        oldb::ProgressCallbacks record;
        record.context = owner;
        record.progress = std::move(progress);
        record.info = std::move(info);
        record.aborted = std::move(aborted);
        record.refresh = std::move(refresh);
        record.question = std::move(question);
        return record;
    }
};
