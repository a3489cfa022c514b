#pragma once
// The handle of one asynchronous call into the embedded interpreter.

#include "oldb/python/PythonObject.h"

#include <atomic>
#include <memory>
#include <string>

namespace oldb {

/// One call handed to the Python side's dispatcher: its name ("module.function"),
/// the future the dispatcher returned, and a finished flag shared with the done
/// callback (false once callbacks are attached, true after they ran). The caller
/// owns the job; deleting it does not cancel the call. The destructor takes the
/// interpreter lock to release the future, so it may run on any thread that does not
/// wait for a thread holding that lock.
class PythonJob {
public:
    PythonJob();
    ~PythonJob();
    PythonJob(const PythonJob&) = delete;
    PythonJob& operator=(const PythonJob&) = delete;

    std::string name;
    PythonObject future;
    std::shared_ptr<std::atomic<bool>> finished;
};

}  // namespace oldb
