#pragma once
// Calls into the embedded interpreter: synchronously on the calling thread, or
// through the Python side's dispatcher (sys._oldb_infra) with a future.
// Include only where Python objects are handled: it brings in pybind11.

#include "oldb/python/PythonJob.h"

// Qt's "slots" macro clashes with a member name in Python's headers.
#pragma push_macro("slots")
#undef slots
#include <pybind11/pybind11.h>
#pragma pop_macro("slots")

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>

class MessageBar;
class QObject;

/// Receives the call's result; runs with the interpreter lock held.
using PythonSuccess = std::function<void(pybind11::object)>;
/// Receives the error text of a failed call.
using PythonFailure = std::function<void(const std::string&)>;

namespace pythonbridge {
using ArgumentMaker = std::function<pybind11::tuple()>;
void runSync(const std::string& module, const std::string& function, const PythonSuccess& onSuccess,
             const PythonFailure& onError, const ArgumentMaker& makeArguments);
std::unique_ptr<oldb::PythonJob> runAsync(const std::string& module, const std::string& function,
                                          const PythonSuccess& onSuccess,
                                          const PythonFailure& onError,
                                          const ArgumentMaker& makeArguments);
// By value, so that it wins over the template for QString lvalues and rvalues alike.
inline std::string toPython(QString text)
{
    return text.toStdString();  // UTF-8
}
template <class T>
T&& toPython(T&& value)
{
    return std::forward<T>(value);
}
}  // namespace pythonbridge

/// Calls module.function(args...) on the calling thread, holding the interpreter lock
/// for the whole call; onSuccess gets the result. Any failure, also one thrown by
/// onSuccess, is written to standard error with the prefix "[PythonEngine] ", given to
/// onError and thrown as std::runtime_error. Either callback may be empty.
template <class... Args>
void run_sync(const std::string& module, const std::string& function, PythonSuccess onSuccess,
              PythonFailure onError, Args&&... args)
{
    pythonbridge::runSync(module, function, onSuccess, onError, [&]() {
        return pybind11::make_tuple(pythonbridge::toPython(std::forward<Args>(args))...);
    });
}

/// Hands module.function(args...) to sys._oldb_infra.dispatch and returns at once. The
/// callbacks run later on the thread that completes the future, with the interpreter
/// lock held; they must not touch widgets. A failed dispatch goes to onError and is
/// thrown as std::runtime_error. The caller may drop the job; the call goes on.
template <class... Args>
std::unique_ptr<oldb::PythonJob> run_async(const std::string& module, const std::string& function,
                                           PythonSuccess onSuccess, PythonFailure onError,
                                           Args&&... args)
{
    return pythonbridge::runAsync(module, function, onSuccess, onError, [&]() {
        return pybind11::make_tuple(pythonbridge::toPython(std::forward<Args>(args))...);
    });
}

/// Waits until the callbacks of every run_async call made so far have run, at most
/// timeoutMs; true when none is left. Callbacks post to the GUI from Python threads: the
/// program waits for them before the application object goes. Calls given up
/// (giveUpPythonCallbacks) are not waited for.
bool waitForPythonCallbacks(int timeoutMs);

/// Gives up the callbacks still to come: no later wait counts the calls made so far,
/// even when one of them answers after all. For the calls a stopped Python side left
/// unanswered; the calls made afterwards count as before.
void giveUpPythonCallbacks();

/// Starts the interpreter unless one runs (once per process; a failure is thrown and a
/// later call tries again).
void initPythonRuntime();

/// Runs bar.initPythonFrontEnd() on the GUI thread (through context, which lives
/// there) and waits for it; rethrows its error. A caller holding the interpreter lock
/// gives it up while it waits, so the GUI thread can take it.
void ensureWizardNamesOnGuiThread(QObject* context, MessageBar& bar);

/// Reads the answer of get_wizard_size into width and height.
void readWizardSize(const pybind11::object& result, int& width, int& height);
