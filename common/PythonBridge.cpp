/*
 * Carries C++ calls into the embedded Python interpreter and their results or errors back. A
 * synchronous call imports the module, calls the function and hands over the result under one hold
 * of the interpreter lock; an asynchronous one goes through the Python dispatcher, and a
 * done-callback attached to the returned future delivers the outcome later. Calls with a callback
 * are counted under a mutex, tagged with a session number, so that a shutdown can wait for them or
 * give them up. The rest starts the interpreter once, moves front end start-up to the GUI thread
 * and unpacks a wizard's size.
 */
#include "common/PythonBridge.h"

#include "common/MessageBar.h"
#include "oldb/python/PythonEngine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <iostream>
#include <mutex>
#include <stdexcept>

namespace py = pybind11;

namespace {

const char* kUnknownSync = "Critical Error: Unknown exception in run_sync.";
const char* kNoInterpreter = "Python is not available: the interpreter could not start.";

// Never returns normally. runSync calls it after its own hold on the interpreter lock has ended,
// so onError must not count on having that lock. An exception thrown by onError leaves in place of
// the one below.
void reportSync(const std::string& text, bool toStandardError, const PythonFailure& onError)
{
    if (toStandardError)
        std::cerr << "[PythonEngine] " << text << std::endl;
    if (onError)
        onError(text);
    throw std::runtime_error(text);
}

// The run_async calls whose callbacks have not run yet, counted for the session they
// were made in; the calls of a session given up no longer count. Never destroyed: a
// Python thread may finish a call while the process ends.
struct PendingCallbacks {
    std::mutex mutex;
    std::condition_variable settled;
    int count = 0;  ///< of the current session
    std::uint64_t session = 0;
};

PendingCallbacks& pendingCallbacks()
{
    static auto* pending = new PendingCallbacks;
    return *pending;
}

/// Counts a callback to come; returns the session it belongs to.
std::uint64_t addPendingCallback()
{
    PendingCallbacks& pending = pendingCallbacks();
    std::lock_guard<std::mutex> lock(pending.mutex);
    ++pending.count;
    return pending.session;
}

/// Gives up the interpreter lock for its lifetime when this thread holds it (released
/// when the returned object goes); nothing otherwise.
std::unique_ptr<py::gil_scoped_release> releaseHeldInterpreterLock()
{
    // The order matters: the lock is asked about only once an interpreter is known to run.
    if (oldb::PythonEngine::isRunning() && PyGILState_Check())
        return std::make_unique<py::gil_scoped_release>();
    return nullptr;
}

void removePendingCallback(std::uint64_t session)
{
    PendingCallbacks& pending = pendingCallbacks();
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        // A late answer of a session given up was taken off the count already.
        if (session != pending.session)
            return;
        // Only a call of the current session gets here, so the count matches the additions made
        // since the last giveUpPythonCallbacks.
        --pending.count;
    }
    pending.settled.notify_all();
}

// Runs on the thread that completes the future, with the interpreter lock held. No
// error may leave it: the dispatcher would only log it.
void finishAsync(const py::object& future, const PythonSuccess& onSuccess,
                 const PythonFailure& onError, const std::shared_ptr<std::atomic<bool>>& finished,
                 std::uint64_t session)
{
    // Stays empty on success; the test further down takes any text as a failure, which is why an
    // exception without a message gets a generic one. An exception from onSuccess is reported
    // through onError as well.
    std::string text;
    try {
        py::object result = future.attr("result")();
        if (onSuccess)
            onSuccess(result);
    } catch (py::error_already_set& e) {
        text = std::string("Async Python Error: ") + e.what();
    } catch (const std::exception& e) {
        const std::string what = e.what();
        text = what.empty() ? "Unknown Async Error" : "Async C++ Error: " + what;
    } catch (...) {
        text = "Unknown Async Error";
    }
    if (!text.empty() && onError) {
        try {
            onError(text);
        } catch (...) {
            std::cerr << "[PythonEngine] error callback failed after: " << text << std::endl;
        }
    }
    // Set before the count drops, so a thread woken by waitForPythonCallbacks already finds the
    // flags of the finished calls true.
    finished->store(true);
    removePendingCallback(session);
}

}  // namespace

namespace pythonbridge {

// Python errors are caught inside the scope of the interpreter lock, C++ ones outside it, and both
// end up as a text that is reported after the lock is gone. A missing interpreter takes the C++
// path and so reads "C++ Error inside run_sync: Python is not available: ...".
void runSync(const std::string& module, const std::string& function, const PythonSuccess& onSuccess,
             const PythonFailure& onError, const ArgumentMaker& makeArguments)
{
    oldb::PythonEngine::ensure_started();
    std::string text;
    // False when the exception carries no message or is not a std::exception; kUnknownSync is then
    // reported instead of a bare prefix.
    bool described = true;
    try {
        if (!oldb::PythonEngine::isRunning())
            throw std::runtime_error(kNoInterpreter);
        py::gil_scoped_acquire gil;
        try {
            py::object target = py::module_::import(module.c_str()).attr(function.c_str());
            // The arguments are built here, not by the caller, because creating Python objects
            // needs the lock taken above.
            py::object result = target(*makeArguments());
            if (onSuccess)
                onSuccess(result);
        } catch (py::error_already_set& e) {
            // Formatted while the lock is held and the interpreter alive.
            text = "Python Error in run_sync (" + module + "." + function + "): " + e.what();
        }
    } catch (const std::exception& e) {
        const std::string what = e.what();
        described = !what.empty();
        text = "C++ Error inside run_sync: " + what;
    } catch (...) {
        described = false;
    }
    if (!described)
        reportSync(kUnknownSync, false, onError);
    if (!text.empty())
        reportSync(text, true, onError);
}

// Returns once the dispatcher has handed back a future. An error up to that point is given to
// onError on the calling thread and then thrown; a later one reaches onError through finishAsync.
std::unique_ptr<oldb::PythonJob> runAsync(const std::string& module, const std::string& function,
                                          const PythonSuccess& onSuccess,
                                          const PythonFailure& onError,
                                          const ArgumentMaker& makeArguments)
{
    oldb::PythonEngine::ensure_started();
    auto job = std::make_unique<oldb::PythonJob>();
    std::string text;
    try {
        if (!oldb::PythonEngine::isRunning())
            throw std::runtime_error(kNoInterpreter);
        py::gil_scoped_acquire gil;
        try {
            py::tuple arguments = makeArguments();
            py::module_ sys = py::module_::import("sys");
            job->name = module + "." + function;
            py::object future = sys.attr("_oldb_infra").attr("dispatch")(module, function, arguments);
            job->future = oldb::PythonObject::fromBorrowed(future.ptr());
            if (onSuccess || onError) {
                // Flag and count are set before the callback is attached, since it may run at
                // once: a later store(false) would overwrite its true. The callback holds its own
                // share of the flag, so the job may be dropped earlier.
                job->finished->store(false);
                std::shared_ptr<std::atomic<bool>> finished = job->finished;
                const std::uint64_t session = addPendingCallback();
                try {
                    py::cpp_function done([onSuccess, onError, finished, session](py::object completed) {
                        finishAsync(completed, onSuccess, onError, finished, session);
                    });
                    future.attr("add_done_callback")(done);
                } catch (...) {
                    // The callback was not attached, so nothing else would take this call off the
                    // count and a later wait would run to its timeout.
                    removePendingCallback(session);
                    throw;
                }
            }
        } catch (py::error_already_set& e) {
            text = std::string("Python Error in run_async dispatch: ") + e.what();
        }
    } catch (const std::exception& e) {
        text = std::string("C++ Error inside run_async dispatch: ") + e.what();
    } catch (...) {
        text = "C++ Error inside run_async dispatch: unknown error";
    }
    if (!text.empty()) {
        if (onError)
            onError(text);
        job.reset();
        throw std::runtime_error(text);
    }
    return job;
}

}  // namespace pythonbridge

bool waitForPythonCallbacks(int timeoutMs)
{
    // The callbacks take the interpreter lock: a caller holding it gives it up meanwhile.
    const auto release = releaseHeldInterpreterLock();
    PendingCallbacks& pending = pendingCallbacks();
    // Declared after release, so the mutex is unlocked before the interpreter lock is taken back.
    // In the reverse order this thread could hold the mutex while a finishing callback holds the
    // interpreter lock, each waiting for the other.
    std::unique_lock<std::mutex> lock(pending.mutex);
    return pending.settled.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&pending] { return pending.count <= 0; });
}

void giveUpPythonCallbacks()
{
    PendingCallbacks& pending = pendingCallbacks();
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        // With three calls open in session 0, this makes the session 1 and the count 0; a late
        // answer still carries 0 and is ignored, so it cannot cancel out a new call.
        ++pending.session;
        pending.count = 0;
    }
    pending.settled.notify_all();
}

void initPythonRuntime()
{
    // A mutex and a flag rather than std::call_once: a failed start must leave the
    // next call free to try again.
    static std::mutex mutex;
    static bool done = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (done)
        return;
    // An interpreter started by other code counts as done and is not started again.
    if (oldb::PythonEngine::isRunning()) {
        done = true;
        return;
    }
    oldb::PythonEngine::start();
    // Reached only when start() did not throw; the mutex is held throughout, so a second caller
    // waits for the outcome.
    done = true;
    const std::string home = oldb::PythonEngine::homeFolder();
    qDebug() << "[PythonRuntime] Initialized isolated Python at:"
             << (home.empty() ? QStringLiteral("the system installation")
                              : QString::fromStdString(home));
}

void ensureWizardNamesOnGuiThread(QObject* context, MessageBar& bar)
{
    QCoreApplication* app = QCoreApplication::instance();
    // On the GUI thread a blocking queued call would wait for itself, so the work is done
    // directly, as it is without an application object.
    if (!app || QThread::currentThread() == app->thread()) {
        bar.initPythonFrontEnd();
        return;
    }
    // Brings an exception back to the waiting thread, as it must not escape into Qt's event loop.
    auto promise = std::make_shared<std::promise<int>>();
    std::future<int> result = promise->get_future();
    MessageBar* target = &bar;
    {
        // A Python thread holds the interpreter lock; the GUI thread needs it.
        const auto release = releaseHeldInterpreterLock();
        const bool posted = QMetaObject::invokeMethod(
            context,
            [promise, target]() {
                try {
                    target->initPythonFrontEnd();
                    promise->set_value(1);
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            },
            Qt::BlockingQueuedConnection);
        if (!posted)
            throw std::runtime_error("The status bar cannot be reached.");
    }
    // Does not block, as the queued call has already run; it rethrows the stored error after the
    // interpreter lock is held again.
    result.get();
}

// The caller must hold the interpreter lock. A missing or None width or height leaves the caller's
// value, so both should be set to defaults beforehand; an answer without "success" counts as
// successful.
void readWizardSize(const py::object& result, int& width, int& height)
{
    if (!py::isinstance<py::dict>(result))
        throw std::runtime_error("Invalid response from get_wizard_size");
    py::dict answer = py::reinterpret_borrow<py::dict>(result);
    if (answer.contains("success") && !py::bool_(answer["success"])) {
        if (answer.contains("message"))
            throw std::runtime_error(py::str(answer["message"]).cast<std::string>());
        throw std::runtime_error("Unknown error");
    }
    if (answer.contains("width") && !answer["width"].is_none())
        width = answer["width"].cast<int>();
    if (answer.contains("height") && !answer["height"].is_none())
        height = answer["height"].cast<int>();
}
