/*
 * Exercises the calls from C++ into the embedded Python interpreter, both blocking and
 * asynchronous, and the way their results and errors come back through callbacks. The fixture
 * starts the interpreter and registers a module of small Python helpers, which the calls then find
 * by name. Asynchronous callbacks run on Python threads, so the tests share atomics with them and
 * wait with the Qt event loop running. The tests hold the Python lock just for short stretches of
 * direct Python access, because the calls under test and the Python threads need it too.
 */
#include "common/MessageBar.h"
#include "common/PythonBridge.h"
#include "oldb/python/PythonEngine.h"

#include <pybind11/embed.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace py = pybind11;

namespace {

// Functions the tests call, in a module of their own in the running interpreter.
void defineTestModule()
{
    // The interpreter has to run before the lock can be taken.
    oldb::PythonEngine::ensure_started();
    py::gil_scoped_acquire gil;
    py::module_ types = py::module_::import("types");
    py::module_ sys = py::module_::import("sys");
    py::object module = types.attr("ModuleType")("bridge_test_module");
    // The code runs with the module's own dictionary as its globals, so the helpers find time,
    // gate and gates there. The gate waits end after 60 seconds, so a test that stops before
    // opening its gate does not block a Python thread for good.
    py::exec(R"(
import threading, time
def twice(x):
    return 2 * x
def fail(text):
    raise ValueError(text)
def thread_name():
    return threading.current_thread().name
def slow(x):
    time.sleep(0.001)
    return x
gate = threading.Event()
def held(x):
    gate.wait(60)
    if x < 0:
        raise ValueError("held")
    return x
gates = {name: threading.Event() for name in ("stuck", "next")}
def held_by(name):
    gates[name].wait(60)
    return name
)",
             module.attr("__dict__"));
    // An import looks in sys.modules first, so the name resolves without a file on disk. The entry
    // replaces the module of an earlier test.
    sys.attr("modules")["bridge_test_module"] = module;
}

class PythonBridge : public ::testing::Test {
protected:
    // Runs before each test, which therefore starts with newly made, closed gates, whatever the
    // one before it opened.
    void SetUp() override { defineTestModule(); }
};

// Keeps processing Qt events while it polls, which callbacks that wait for the GUI thread depend
// on; a plain sleep would leave them stuck. Returns false if the condition still fails after ms
// milliseconds.
bool waitFor(const std::function<bool()>& condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

}  // namespace

TEST_F(PythonBridge, SyncCallReturnsToTheSuccessCallbackOnTheCallingThread)
{
    int result = 0;
    std::thread::id thread;
    // The call blocks until the callback has run, so capturing locals by reference is enough.
    run_sync("bridge_test_module", "twice",
             [&](py::object r) {
                 result = r.cast<int>();
                 thread = std::this_thread::get_id();
             },
             nullptr, 21);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(thread, std::this_thread::get_id());
    std::string base;
    // The accented letter checks that a QString reaches Python as text and comes back as UTF-8.
    run_sync("os.path", "basename", [&](py::object r) { base = r.cast<std::string>(); }, nullptr,
             QStringLiteral("/data/Mine é.csv"));
    EXPECT_EQ(base, "Mine é.csv");
    EXPECT_FALSE(PyGILState_Check()) << "the lock is released after the call";
}

TEST_F(PythonBridge, SyncErrorsArePrefixedReportedAndThrown)
{
    struct Case {
        const char* name;
        const char* module;
        const char* function;
        std::function<void(py::object)> onSuccess;
        std::string expectedStart;
        bool toStandardError;
    };
    const Case cases[] = {
        {"missing module", "no_such_module_q", "f", nullptr,
         "Python Error in run_sync (no_such_module_q.f): ModuleNotFoundError", true},
        {"missing function", "bridge_test_module", "nope", nullptr,
         "Python Error in run_sync (bridge_test_module.nope): AttributeError", true},
        {"raising function", "bridge_test_module", "fail", nullptr,
         "Python Error in run_sync (bridge_test_module.fail): ValueError: boom", true},
        {"throwing success callback", "bridge_test_module", "twice",
         [](py::object) { throw std::runtime_error("bad answer"); },
         "C++ Error inside run_sync: bad answer", true},
        {"error without description", "bridge_test_module", "twice", [](py::object) { throw 7; },
         "Critical Error: Unknown exception in run_sync.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reported;
        testing::internal::CaptureStderr();
        try {
            // The same argument serves each row: fail raises ValueError with "boom", while twice
            // returns "boomboom" and so gets as far as the success callback, which then throws.
            run_sync(c.module, c.function, c.onSuccess,
                     [&](const std::string& text) { reported = text; }, std::string("boom"));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // The error callback and the exception carry the same text. Even a thrown int arrives
            // as a std::runtime_error, so callers need just this one catch.
            EXPECT_EQ(std::string(e.what()), reported);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 tests for a prefix; the rest of the text is left open, as Python's
        // own message may go on after it.
        EXPECT_EQ(reported.rfind(c.expectedStart, 0), 0u) << reported;
        if (c.toStandardError)
            EXPECT_EQ(err.rfind("[PythonEngine] " + reported, 0), 0u) << err;
        else
            EXPECT_EQ(err, "");
    }
}

TEST_F(PythonBridge, AsyncCallCompletesOnAPythonThread)
{
    std::atomic<int> result{0};
    std::string threadName;
    auto job = run_async(
        "bridge_test_module", "twice",
        [&](py::object r) {
            // Using Python objects here requires the Python lock, so the callback has to be run
            // with it held.
            result = r.cast<int>();
            threadName = py::module_::import("threading")
                             .attr("current_thread")()
                             .attr("name")
                             .cast<std::string>();
        },
        nullptr, 5);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->name, "bridge_test_module.twice");
    EXPECT_TRUE(job->future);
    // threadName is a plain string written on another thread, so it is read only after the
    // finished flag has been seen set.
    ASSERT_TRUE(waitFor([&] { return job->finished->load(); }));
    EXPECT_EQ(result.load(), 10);
    EXPECT_EQ(threadName.rfind("oldb-dispatch", 0), 0u) << threadName;
}

TEST_F(PythonBridge, AsyncErrorsReachTheErrorCallbackAndFinishTheJob)
{
    struct Case {
        const char* name;
        const char* function;
        std::function<void(py::object)> onSuccess;
        std::string expectedStart;
    };
    const Case cases[] = {
        {"raising function", "fail", [](py::object) {}, "Async Python Error: ValueError: late"},
        {"throwing success callback", "twice",
         [](py::object) { throw std::runtime_error("no good"); }, "Async C++ Error: no good"},
        {"error without description", "twice", [](py::object) { throw 1; }, "Unknown Async Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared with the callback by value: if the wait below fails, the test returns while the
        // call may still be running, and a local string would be gone by then.
        auto text = std::make_shared<std::string>();
        auto job = run_async("bridge_test_module", c.function, c.onSuccess,
                             [text](const std::string& t) { *text = t; }, std::string("late"));
        // Copied before the reset, because the flag can no longer be reached through the job
        // afterwards.
        auto finished = job->finished;
        job.reset();  // dropping the job does not cancel the call
        ASSERT_TRUE(waitFor([&] { return finished->load(); }));
        EXPECT_EQ(text->rfind(c.expectedStart, 0), 0u) << *text;
    }
}

TEST_F(PythonBridge, WaitingForCallbacksEndsOnlyOnceEachHasRun)
{
    // Two calls held in Python until the test lets them go: one succeeds, one fails.
    std::atomic<int> ran{0};
    // held returns 1 for the first call and raises for -1, so one answer takes the success path
    // and the other the error path. Both have to count for the wait, even with the other callback
    // null.
    auto succeeding = run_async("bridge_test_module", "held", [&](py::object) { ++ran; }, nullptr, 1);
    auto failing = run_async("bridge_test_module", "held", nullptr, [&](const std::string&) { ++ran; }, -1);
    succeeding.reset();
    failing.reset();
    EXPECT_FALSE(waitForPythonCallbacks(50)) << "both calls are still held";
    EXPECT_EQ(ran.load(), 0);
    {
        // The lock is taken in a block of its own so that it is given back before the wait; the
        // held calls need it to go on.
        py::gil_scoped_acquire gil;
        py::module_::import("bridge_test_module").attr("gate").attr("set")();
    }
    EXPECT_TRUE(waitForPythonCallbacks(30000));
    EXPECT_EQ(ran.load(), 2) << "the wait ends after the callbacks, not before";
    EXPECT_TRUE(waitForPythonCallbacks(0)) << "nothing is left";
}

// An exit waits for the answers of the Python side's closed windows; a call that does
// not answer by then is given up and must not hold up every later wait.
TEST_F(PythonBridge, WaitRegressionLeavesOutTheCallsOfAStoppedSession)
{
    const auto open = [](const char* gate) {
        py::gil_scoped_acquire gil;
        py::module_::import("bridge_test_module").attr("gates")[gate].attr("set")();
    };
    std::atomic<int> stuckRan{0}, nextRan{0};
    auto stuck = run_async("bridge_test_module", "held_by", [&](py::object) { ++stuckRan; }, nullptr, "stuck");
    stuck.reset();
    ASSERT_FALSE(waitForPythonCallbacks(0)) << "the call is still held";

    // Has to come before the next call starts, or that call would be given up as well.
    giveUpPythonCallbacks();  // its session stopped without its answer
    EXPECT_TRUE(waitForPythonCallbacks(0)) << "a call of a stopped session keeps no later wait";

    // The next session's calls count as before, and the given-up call answering late
    // takes nothing off their count.
    auto next = run_async("bridge_test_module", "held_by", [&](py::object) { ++nextRan; }, nullptr, "next");
    next.reset();
    open("stuck");
    // Giving up a call does not cancel it: its callback still runs once the gate opens.
    ASSERT_TRUE(waitFor([&] { return stuckRan.load() == 1; }));
    // One call is outstanding. If the late answer were taken off the count, it would drop to zero
    // and this would return true.
    EXPECT_FALSE(waitForPythonCallbacks(0)) << "the next session's call is still held";
    open("next");
    EXPECT_TRUE(waitForPythonCallbacks(30000));
    EXPECT_EQ(nextRan.load(), 1);
}

TEST_F(PythonBridge, AsyncCallWithoutCallbacksAttachesNothing)
{
    auto job = run_async("bridge_test_module", "slow", nullptr, nullptr, 3);
    ASSERT_TRUE(job->future);
    // Held to the end of the test, since future is a Python reference that must be released under
    // the lock.
    py::gil_scoped_acquire gil;
    py::object future = py::reinterpret_borrow<py::object>(job->future.get());
    // result gives up the lock while it blocks, so the Python thread can finish slow.
    EXPECT_EQ(future.attr("result")(10).cast<int>(), 3);
    EXPECT_EQ(py::len(future.attr("_done_callbacks")), 0u);
    // Without callbacks nothing sets the flag, so waiting on it for such a job would not end.
    EXPECT_FALSE(job->finished->load()) << "the flag is not touched";
}

TEST_F(PythonBridge, FailedDispatchCallsTheErrorCallbackAndThrows)
{
    // Declared outside the lock, which is fine while it is empty, so that it lives until the
    // attribute is put back.
    py::object saved;
    {
        py::gil_scoped_acquire gil;
        py::module_ sys = py::module_::import("sys");
        saved = sys.attr("_oldb_infra");
        // Dispatch relies on this attribute, so its absence makes run_async fail before a job
        // exists. The checks that follow are EXPECT rather than ASSERT, so the test always gets to
        // the lines that restore it for later tests.
        py::delattr(sys, "_oldb_infra");
    }
    std::string reported;
    try {
        run_async("bridge_test_module", "twice", nullptr,
                  [&](const std::string& t) { reported = t; }, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), reported);
    }
    EXPECT_EQ(reported.rfind("Python Error in run_async dispatch: AttributeError", 0), 0u) << reported;

    py::gil_scoped_acquire gil;
    py::module_::import("sys").attr("_oldb_infra") = saved;
    // saved was declared before gil and so is destroyed after the lock is released; it has to drop
    // its reference here.
    saved = py::object();
}

TEST_F(PythonBridge, RuntimeThatAlreadyRunsIsLeftAloneQuietly)
{
    // Static because the message handler must be a plain function pointer, so the lambda cannot
    // capture.
    static QStringList messages;
    auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    initPythonRuntime();
    initPythonRuntime();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(PythonBridge, FrontEndLoadsTheWizardNames)
{
    MessageBar bar;
    EXPECT_FALSE(bar.isPythonReady());
    bar.initPythonFrontEnd();
    EXPECT_TRUE(bar.isPythonReady());
    EXPECT_TRUE(bar.wizardNames().contains(QStringLiteral("onboarding_economics")));
    EXPECT_TRUE(bar.wizardNames().contains(QStringLiteral("onboarding_welcome")));
}

TEST_F(PythonBridge, WizardNamesAreLoadedOnTheGuiThreadFromAnotherThread)
{
    MessageBar bar;
    std::atomic<bool> done{false};
    std::string error;
    std::thread worker([&] {
        // An exception leaving a thread function would end the process, so it is kept as text and
        // checked after the join.
        try {
            ensureWizardNamesOnGuiThread(&bar, bar);
        } catch (const std::exception& e) {
            error = e.what();
        }
        done = true;
    });
    // The worker waits for this thread to process its request, so joining right away would block
    // both.
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(error, "");
    EXPECT_TRUE(bar.isPythonReady());
}

// Python threads finish futures while the GUI thread keeps calling into Python; the
// done callbacks themselves wait for the GUI thread. Nothing may deadlock.
TEST_F(PythonBridge, NoDeadlockUnderAStressLoop)
{
    MessageBar bar;
    const int rounds = 200;
    std::atomic<int> completed{0};
    std::atomic<int> failed{0};
    std::atomic<int> posted{0};
    std::vector<std::unique_ptr<oldb::PythonJob>> jobs;
    MessageBar* target = &bar;
    for (int i = 0; i < rounds; ++i) {
        jobs.push_back(run_async(
            "bridge_test_module", i % 2 ? "slow" : "twice",
            [&, target, i](py::object) {
                // If this callback kept the Python lock while waiting for the GUI thread, a
                // run_sync there would wait for the lock forever. With 200 rounds, 20 callbacks
                // take this path.
                if (i % 10 == 0)
                    ensureWizardNamesOnGuiThread(target, *target);  // waits for the GUI
                QMetaObject::invokeMethod(
                    qApp, [&posted] { ++posted; }, Qt::QueuedConnection);
                // Raised last, so a counted success has already posted its event; the second wait
                // below then needs just the event loop to deliver it.
                ++completed;
            },
            [&](const std::string&) { ++failed; }, i));
        int value = 0;
        run_sync("bridge_test_module", "twice", [&](py::object r) { value = r.cast<int>(); },
                 nullptr, i);
        ASSERT_EQ(value, 2 * i);
        // Events are processed in rounds 0, 50, 100 and 150 alone, so waiting callbacks pile up
        // while the GUI thread keeps calling Python.
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    // Failures count too, so a failing call ends the wait early instead of using up the 30
    // seconds.
    EXPECT_TRUE(waitFor([&] { return completed.load() + failed.load() == rounds; }, 30000));
    EXPECT_TRUE(waitFor([&] { return posted.load() == rounds; }, 10000));
    EXPECT_EQ(failed.load(), 0);
    for (const auto& job : jobs)
        EXPECT_TRUE(job->finished->load());
    jobs.clear();  // released on the GUI thread, taking the lock
    EXPECT_TRUE(bar.isPythonReady());
}
