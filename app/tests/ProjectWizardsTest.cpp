// The batch and super-best-case wizards of the scenario tabs against the embedded
// interpreter and our Python side, whose wizard calls are replaced by stand-ins that
// record each request and answer what a test sets; the project module is the real one.

#include "app/PythonWizards.h"
#include "app/ScenarioTabMain.h"
#include "app/tests/PythonStandIns.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "common/MessageBar.h"
#include "common/PythonBridge.h"
#include "common/WindowHelpers.h"
#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/fixtures/ScenarioFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace py = pybind11;
using apptest::pythonEval;
using apptest::pythonExec;
using apptest::settle;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using S = ScenarioData::Status;

namespace {

// The stand-ins. Each dispatched future counts in "completed" once every done callback
// attached to it (the program's included) has returned, on the thread that ran it.
const char* kStandIns = R"(
import sys, threading, ol_interface, ol_interface.app_wrapper as app_wrapper
requests = []
sizes_asked = []
size = {"success": True, "message": "", "width": 640, "height": 460}
answer = {"value": None, "raise": False}
gate = threading.Event()
gate.set()
completed = []
callback_threads = []
def stand_in_get_wizard_size(wizard_type):
    sizes_asked.append(wizard_type)
    if isinstance(size, Exception):
        raise size
    return size
def stand_in_run_wizard(options):
    requests.append([(k, type(v).__name__) for k, v in options.items()])
    app_wrapper.backend_context.project = options.get("project")
    gate.wait(30)
    if answer["raise"]:
        raise RuntimeError("wizard crashed")
    return answer["value"]
class CountingFuture:
    def __init__(self, future):
        self._future = future
    def result(self, *args):
        return self._future.result(*args)
    def add_done_callback(self, fn):
        def both(future):
            try:
                fn(future)
            finally:
                callback_threads.append(threading.current_thread().name)
                completed.append(1)
        self._future.add_done_callback(both)
_real_dispatch = type(sys._oldb_infra).dispatch
def counting_dispatch(module, function, args=()):
    return CountingFuture(_real_dispatch(sys._oldb_infra, module, function, args))
sys._oldb_infra.dispatch = counting_dispatch
ol_interface.get_wizard_size = stand_in_get_wizard_size
ol_interface.run_wizard = stand_in_run_wizard
def held():
    return app_wrapper.backend_context.project is not None
)";

// Records and closes every message box that shows; the input blocker is a modal dialog
// too, which it leaves alone.
class BoxCatcher {
public:
    // A message box that runs modally does not return to the test, but its own event loop still
    // fires this timer, so the box is recorded and closed from inside that loop. Create the
    // catcher before the call that may show a box.
    BoxCatcher()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    // Title and text are joined as "Wizard Error|Cancelled", the form the tests
                    // compare with.
                    seen << box->windowTitle() + QStringLiteral("|") + box->text();
                    // Closing the box ends its event loop and hides it, so the isVisible check
                    // keeps the next tick from recording it twice.
                    box->done(0);
                }
            }
        });
        timer_.start(5);
    }
    QStringList seen;

private:
    QTimer timer_;
};

// Collects the debug output while it lives.
class DebugLog {
public:
    // Qt takes a plain function as message handler, so the lambda captures nothing and finds its
    // log through the static pointer. That allows one live DebugLog at a time; a second one would
    // take over the pointer and clear it when it dies.
    DebugLog()
    {
        instance_ = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (instance_)
                instance_->lines << text;
        });
    }
    ~DebugLog()
    {
        // The old handler goes back in before the pointer is cleared, so new messages no longer go
        // to a log that is being destroyed.
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    // The match is a case-sensitive substring of a single message.
    bool has(const QString& part) const { return !lines.filter(part).isEmpty(); }
    QStringList lines;

private:
    static inline DebugLog* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

class ProjectWizards : public ::testing::Test {
protected:
    ProjectWizards() : states(fx)
    {
        unsetenv("DISPLAY");
        // The script runs again for each test, possibly in the same interpreter. It takes the real
        // dispatch from the type and not from the instance, so a second run does not wrap the
        // counting version left by the first and a future still counts once.
        pythonExec(kStandIns);
        pythonExec("requests.clear(); completed.clear()");
        // A launch needs an active window; without one it only warns, as the last-but-one test
        // shows.
        w.window.show();
        QApplication::setActiveWindow(&w.window);
        main = std::make_unique<ScenarioTabMain>(&w.window, w.bar, w.stack);
        main->setProject(states.project);
        states.holdQueue();
    }
    ~ProjectWizards() override
    {
        MessageBar::instance()->setInputBlocked(false, nullptr);
        pythonExec("app_wrapper.backend_context.project = None; gate.set()");
        main.reset();
        settle();
        // Deferred deletes are normally carried out by a running event loop, which a test body
        // does not have, so they are sent by hand while the window and fixture still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    /// Opens the scenario's tab as the decision-tree page does.
    ScenarioTab* open(const SharedScenario& s)
    {
        emit main->decisionTreePage()->sendScenario(s);
        emit main->decisionTreePage()->editScenarioSended(s);
        return main->currentScenarioTab();
    }
    // The text is pasted into an assignment, so it must be a Python expression. It is evaluated
    // here once, and later launches get the same object until the next call.
    void answer(const std::string& pythonValue) { pythonExec("answer['value'] = " + pythonValue); }
    /// Waits until the n-th dispatched future has been through the program's callbacks,
    /// then lets the posted GUI call run.
    void waitCompleted(int n)
    {
        // n is the total since the test began, not the number of new launches, so a test counts 1,
        // 2, 3 on. The wait also processes events. A failed ASSERT here leaves only this helper,
        // and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([n] { return pythonEval<int>("len(completed)") >= n; }, 20000));
        settle(10);
    }
    bool blocked() const { return MessageBar::instance()->isInputBlocked(); }
    bool projectHeld() const { return pythonEval<bool>("held()"); }
    std::shared_ptr<oldb::IProject> openProject() const { return states.project->getDatabase()->project; }

    // The order matters: states is built from fx, and main comes last because it uses the window
    // and the project.
    apptest::RibbonWindow w;
    ScenarioFixture fx;
    ScenarioStates states;
    std::unique_ptr<ScenarioTabMain> main;
};

// Two rounds of launches: the first compares the names, types and order of the request's keys, the
// second the values behind them.
TEST_F(ProjectWizards, TheRequestCarriesTheProjectAndItsKeysInOrder)
{
    ScenarioTab* tab = open(states.inState(S::Ready));
    ASSERT_TRUE(tab);
    const oldb::Id ready = fx.byState[S::Ready];
    // A cancelled answer with a closed window shows no box and queues nothing, so the next launch
    // starts from a clean state.
    answer("{'success': False, 'message': 'The wizard was cancelled by the user.', 'window_closed': True}");
    pythonExec("gate.clear()");  // the wizard stays open while the test looks
    tab->runBatchWizard();
    ASSERT_TRUE(QTest::qWaitFor([] { return pythonEval<int>("len(requests)") == 1; }, 10000));
    EXPECT_TRUE(blocked()) << "no input while the wizard is open";
    EXPECT_TRUE(projectHeld());
    {
        // The braces end the lock early: the Python object must be dropped while the lock is held,
        // and the lock must be free again before the wizard thread is expected to go on.
        py::gil_scoped_acquire gil;
        py::object held = py::module_::import("ol_interface.app_wrapper").attr("backend_context").attr("project");
        EXPECT_EQ(held.cast<std::shared_ptr<oldb::IProject>>(), openProject()) << "the program's own project";
    }
    pythonExec("gate.set()");
    waitCompleted(1);
    EXPECT_FALSE(blocked());
    EXPECT_FALSE(projectHeld()) << "released after the wizard";

    main->runSBCWizard(fx.tree2, fx.twin);
    waitCompleted(2);

    const QPoint corner = placeDialogOnMonitor(largestTopLevelWindow(), 640, 460);
    const std::string x = std::to_string(corner.x()), y = std::to_string(corner.y());
    const std::string common = "('x_position', 'int'), ('y_position', 'int'), ('width', 'int'), ('height', 'int'), "
                               "('frameless', 'bool'), ";
    // In the request the scenario id comes before the tree id, while runSBCWizard takes the tree
    // first; swapping them would still pass the type check and fail only on the values below.
    const std::string head = "[('wizard_type', 'str'), ('project', 'IProject'), ('current_scenario_id', 'int'), "
                             "('current_tree_id', 'int'), ";
    // The two kinds differ in one key each: the batch request has disableOLAI after frameless, the
    // other has browser_console straight after the ids.
    EXPECT_TRUE(pythonEval<bool>("requests[0] == " + head + common +
                                 "('disableOLAI', 'bool'), ('remove_min_max', 'bool')]"))
        << pythonEval<std::string>("str(requests[0])");
    EXPECT_TRUE(pythonEval<bool>("requests[1] == " + head + "('browser_console', 'bool'), " + common +
                                 "('remove_min_max', 'bool')]"))
        << pythonEval<std::string>("str(requests[1])");
    // Each launch asks for the size once, under the same type name it later puts in the request.
    EXPECT_EQ(pythonEval<std::string>("str(sizes_asked)"), "['run_batch', 'sbc']");

    // The values, read back from a request kept whole.
    pythonExec(R"(
kept = []
def keeping_run_wizard(options):
    kept.append(dict(options))
    return stand_in_run_wizard(options)
ol_interface.run_wizard = keeping_run_wizard
)");
    tab->runBatchWizard();
    waitCompleted(3);
    main->runSBCWizard(fx.tree2, fx.twin);
    waitCompleted(4);
    // The list was created after the first two launches, so index 0 is the third launch and index
    // 1 the fourth.
    const std::string batch = "kept[0]", sbc = "kept[1]";
    EXPECT_EQ(pythonEval<std::string>(batch + "['wizard_type']"), "run_batch");
    EXPECT_EQ(pythonEval<oldb::Id>(batch + "['current_scenario_id']"), ready);
    EXPECT_EQ(pythonEval<oldb::Id>(batch + "['current_tree_id']"), fx.tree1);
    EXPECT_EQ(pythonEval<std::string>(sbc + "['wizard_type']"), "sbc");
    EXPECT_EQ(pythonEval<oldb::Id>(sbc + "['current_scenario_id']"), fx.twin);
    EXPECT_EQ(pythonEval<oldb::Id>(sbc + "['current_tree_id']"), fx.tree2);
    for (const std::string& r : {batch, sbc}) {
        EXPECT_EQ(pythonEval<int>(r + "['x_position']"), corner.x());
        EXPECT_EQ(pythonEval<int>(r + "['y_position']"), corner.y());
        EXPECT_EQ(pythonEval<int>(r + "['width']"), 640);
        EXPECT_EQ(pythonEval<int>(r + "['height']"), 460);
        EXPECT_FALSE(pythonEval<bool>(r + "['frameless']"));
        EXPECT_TRUE(pythonEval<bool>(r + "['remove_min_max']"));
    }
    EXPECT_FALSE(pythonEval<bool>(batch + "['disableOLAI']"));
    EXPECT_FALSE(pythonEval<bool>(sbc + "['browser_console']"));
    // The project handed over is usable in Python through the project module.
    EXPECT_EQ(pythonEval<int>("len(" + sbc + "['project'].extractSbcData(0, 0))"), 2) << "two trees";
}

// The size is asked for before anything is dispatched. A bad answer ends the launch there, so no
// future completes and the loop waits for a box instead of for waitCompleted.
TEST_F(ProjectWizards, SizeAnswersThatEndTheLaunch)
{
    struct Case {
        const char* size;
        const char* box;  // what the box shows after "Error|Application Error:\n"
    };
    const Case cases[] = {
        {"[640, 460]", "Invalid response from get_wizard_size"},
        {"{'success': False, 'message': 'No room for the wizard'}", "No room for the wizard"},
        {"{'success': False}", "Unknown error"},
        {"ModuleNotFoundError(\"No module named 'ol_interface'\")",
         "Python Error in run_sync (ol_interface.get_wizard_size)"},
    };
    ScenarioTab* tab = open(states.inState(S::Ready));
    for (const Case& c : cases) {
        pythonExec(std::string("size = ") + c.size);
        // A new catcher for each case starts with an empty list, so the count of one box belongs
        // to this case alone.
        BoxCatcher boxes;
        tab->runBatchWizard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.isEmpty(); }, 5000)) << c.size;
        ASSERT_EQ(boxes.seen.size(), 1) << c.size;
        EXPECT_TRUE(boxes.seen[0].startsWith("Error|Application Error:\n")) << boxes.seen[0].toStdString();
        EXPECT_TRUE(boxes.seen[0].contains(c.box)) << boxes.seen[0].toStdString();
        EXPECT_FALSE(blocked()) << c.size;
    }
    EXPECT_EQ(pythonEval<int>("len(requests)"), 0) << "no request was sent";

    // Sizes of None keep the default of 650.
    pythonExec("size = {'success': True, 'message': '', 'width': None, 'height': None}; kept = []\n"
               "def keeping(options):\n    kept.append(dict(options)); return stand_in_run_wizard(options)\n"
               "ol_interface.run_wizard = keeping");
    answer("{'success': True, 'message': '', 'window_closed': True}");
    main->runSBCWizard(fx.tree1, fx.byState[S::Ready]);
    // The four failed launches dispatched nothing, so this is the first future to complete.
    waitCompleted(1);
    EXPECT_EQ(pythonEval<int>("kept[0]['width']"), 650);
    EXPECT_EQ(pythonEval<int>("kept[0]['height']"), 650);
}

// One launch per row, all from the same tab. Each row gives the raw Python answer and the four
// visible effects: the box, the input block, the project kept in Python and the scenarios sent on.
TEST_F(ProjectWizards, EachAnswerEndsAsTheUserExpects)
{
    struct Case {
        std::string answer;
        const char* box;       // empty: no box
        bool blockedAfter;     // the wizard's window is still open
        bool heldAfter;        // the Python side keeps the project
        oldb::Id queued;       // the first scenario sent to the queue, 0 for none
        const char* debug = nullptr;
    };
    const oldb::Id idA = fx.byState[S::Ready], idB = fx.byState[S::InvalidSum];
    const std::string t = std::to_string(fx.tree1), a = std::to_string(idA), b = std::to_string(idB);
    // The dictionary is left open on purpose; each row that uses it adds its scenario ids and the
    // closing brace.
    const std::string ok = "{'success': True, 'message': '', 'window_closed': True, 'tree_id': " + t;
    // Input stays blocked only where window_closed is false. Message spelling counts: "Already
    // Open" shows a box and keeps the project, while "Already open" is silent and releases it.
    // "Cancelled" alone is an ordinary error, unlike the two longer cancel texts. A tree id of 0
    // or an empty id list queues nothing, and a float tree id is refused with a debug line and no
    // box.
    const std::vector<Case> cases = {
        {ok + ", 'scenario_ids': [" + a + "]}", "", false, false, idA},
        {"{'success': True, 'window_closed': True, 'tree_id': 0, 'scenario_ids': [" + a + "]}",
         "", false, false, 0},
        {ok + ", 'scenario_ids': []}", "", false, false, 0},
        {"{'success': False, 'message': 'The wizard was cancelled by the user.', 'window_closed': True}",
         "", false, false, 0, "User cancelled the wizard"},
        {"{'success': False, 'message': 'Cancelado pelo usuario', 'window_closed': 1}",
         "", false, false, 0, "User cancelled the wizard"},
        {"{'success': False, 'message': 'Cancelled', 'window_closed': True}",
         "Wizard Error|Cancelled", false, false, 0},
        {"{'success': True, 'message': 'Reused', 'window_closed': False}", "", true, true, 0},
        {"{'success': False, 'message': 'Already Open', 'window_closed': False}",
         "Wizard Error|Already Open", true, true, 0},
        {"{'success': False, 'message': 'Already open', 'window_closed': False}", "", true, false, 0},
        {"[1, 2]", "Wizard Error|Unexpected return type from Python", false, false, 0},
        {"{'success': True, 'window_closed': True, 'tree_id': 1.0, 'scenario_ids': [" + a + "]}",
         "", false, false, 0, "Async C++ Error"},
        {"{'success': None, 'message': b'caf\\xc3\\xa9 is shut', 'window_closed': True}",
         "Wizard Error|caf\xc3\xa9 is shut", false, false, 0},
        {"{'window_closed': True}", "Wizard Error|Unexpected error", false, false, 0},
        // Any iterable of ids, kept in its order.
        {ok + ", 'scenario_ids': (" + b + ", " + a + ")}", "", false, false, idB},
    };
    ScenarioTab* tab = open(states.inState(S::Ready));
    // Only the answer is looked at here; queueing has its own test.
    QObject::disconnect(tab, &ScenarioTab::runScnFromBatch, main.get(), nullptr);
    // The signal carries the id list first and the tree second, which is why index 1 is compared
    // with the tree below.
    QSignalSpy batch(tab, &ScenarioTab::runScnFromBatch);
    pythonExec("ol_interface.app_wrapper.backend_context.project = None");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer(c.answer);
        batch.clear();
        BoxCatcher boxes;
        DebugLog log;
        tab->runBatchWizard();
        // The counter runs across all rows because the completed list is not cleared between them.
        waitCompleted(++n);
        settle();
        // An empty list joins to an empty string, which is how a row says "no box"; two boxes
        // would bring in a ";" and fail the comparison.
        EXPECT_EQ(boxes.seen.join(";"), QString::fromUtf8(c.box));
        EXPECT_EQ(blocked(), c.blockedAfter);
        EXPECT_EQ(projectHeld(), c.heldAfter);
        EXPECT_EQ(batch.count(), c.queued ? 1 : 0);
        if (c.queued && batch.count() == 1) {
            EXPECT_EQ(batch[0][1].value<oldb::Id>(), fx.tree1);
            // value(0) gives 0 for an empty list instead of reading past its end. For the tuple of
            // idB and idA the expected first id is idB, which shows that the order is kept.
            EXPECT_EQ(batch[0][0].value<QList<oldb::Id>>().value(0), c.queued);
        }
        if (c.debug)
            EXPECT_TRUE(log.has(c.debug)) << log.lines.join("\n").toStdString();
        else
            EXPECT_FALSE(log.has("User cancelled the wizard"));
        // Rows such as "Reused" end with input blocked and the project held; both are undone here
        // so that the next row starts free.
        MessageBar::instance()->setInputBlocked(false, nullptr);
        pythonExec("ol_interface.app_wrapper.backend_context.project = None");
    }
    EXPECT_EQ(pythonEval<int>("len(requests)"), int(cases.size()));

    // A future that fails: silent, released and free again.
    pythonExec("answer['raise'] = True");
    // With the 14 rows done, the failing launch is the 15th future that waitCompleted looks for.
    BoxCatcher boxes;
    DebugLog log;
    tab->runBatchWizard();
    waitCompleted(++n);
    settle();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join(";").toStdString();
    EXPECT_FALSE(blocked());
    EXPECT_FALSE(projectHeld());
    EXPECT_TRUE(log.has("wizard crashed")) << "the failure text goes to the debug output";
}

// Here the tab's signal stays connected to main, so the ids a wizard answers go all the way to the
// queue.
TEST_F(ProjectWizards, TheWizardsQueueTheirScenariosWithTheirRunModes)
{
    SharedScenario queued = states.inState(S::Queued);
    SharedScenario ready = states.inState(S::Ready);
    SharedScenario twin = states.scenario(fx.tree2, fx.twin);
    SharedScenario plantB = states.scenario(fx.tree2, fx.plantB);
    ASSERT_TRUE(queued && ready && twin && plantB);
    QSignalSpy refused(queued.get(), &ScenarioData::callWarning);
    QSignalSpy toQueue(main.get(), &ScenarioTabMain::callQueue);

    // The batch wizard from the tab of "Ready": an already queued scenario is refused,
    // the other goes to the queue as a plain run and its tab closes.
    ScenarioTab* tab = open(ready);
    // The refused scenario is listed first, so the test also shows that a refusal does not stop
    // the ones after it.
    answer("{'success': True, 'message': '', 'window_closed': True, 'tree_id': " + std::to_string(fx.tree1) +
           ", 'scenario_ids': [" + std::to_string(queued->getScenarioId()) + ", " +
           std::to_string(ready->getScenarioId()) + "]}");
    tab->runBatchWizard();
    waitCompleted(1);
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(ready->getStatus(), S::Queued);
    EXPECT_EQ(ready->getRunMode(), ScenarioData::ModePlainRun);
    EXPECT_FALSE(main->hasScenarioTab(ready));
    EXPECT_EQ(toQueue.count(), 1);

    // The super-best-case wizard: run mode 0 for both scenarios of "Tree 2".
    answer("{'success': True, 'message': '', 'window_closed': True, 'tree_id': " + std::to_string(fx.tree2) +
           ", 'scenario_ids': [" + std::to_string(fx.plantB) + ", " + std::to_string(fx.twin) + "]}");
    main->runSBCWizard(fx.tree2, fx.twin);
    waitCompleted(2);
    for (const SharedScenario& s : {twin, plantB}) {
        EXPECT_EQ(s->getStatus(), S::Queued) << s->getName().toStdString();
        EXPECT_EQ(s->getRunMode(), ScenarioData::ModeSuperBestCase) << s->getName().toStdString();
    }
    // The signal comes once per wizard, not once per scenario: this wizard queued two, yet the
    // count only went from 1 to 2.
    EXPECT_EQ(toQueue.count(), 2);
    EXPECT_GE(main->decisionTreePage()->tabIndexOfTree(fx.tree2), 0);
    EXPECT_FALSE(blocked());
    // The program's callbacks run on dispatch threads, so whatever they change in the window has
    // to be passed to the GUI thread.
    EXPECT_TRUE(pythonEval<bool>("all(name.startswith('oldb-dispatch') for name in callback_threads)"))
        << pythonEval<std::string>("str(callback_threads)");
}

// If a callback held the interpreter lock while waiting for the GUI thread, and that thread was
// waiting for the lock, neither could go on. The test would then hang or run out of time.
TEST_F(ProjectWizards, CallbacksOnPythonThreadsDoNotWaitForTheGuiThread)
{
    // The GUI thread keeps taking the interpreter lock while the wizard's future
    // completes on a Python thread.
    ScenarioTab* tab = open(states.inState(S::Ready));
    answer("{'success': True, 'message': 'Reused', 'window_closed': False}");
    pythonExec("gate.clear()");
    // Input is blocked after the first launch, but these direct calls do not pass through it.
    // Waiting for five requests behind a closed gate needs all five wizards to be open at once.
    for (int i = 0; i < 5; ++i)
        tab->runBatchWizard();
    ASSERT_TRUE(QTest::qWaitFor([] { return pythonEval<int>("len(requests)") == 5; }, 10000));
    pythonExec("gate.set()");
    int calls = 0;
    const bool done = QTest::qWaitFor(
        [&] {
            ++calls;
            // Releasing null leaves the held project alone, and the size call goes into Python on
            // each check, so the GUI thread competes for the lock while callbacks finish.
            releasePythonProject(nullptr);
            run_sync("ol_interface", "get_wizard_size", nullptr, nullptr, std::string("sbc"));
            return pythonEval<int>("len(completed)") == 5;
        },
        20000);
    EXPECT_TRUE(done);
    EXPECT_GT(calls, 0);
    settle();
    EXPECT_TRUE(blocked()) << "\"Reused\" keeps the window open";
    EXPECT_TRUE(projectHeld());
}

TEST_F(ProjectWizards, ReleasingLetsGoOnlyOfTheSameProject)
{
    ScenarioFixture other;
    // This is a project from a second fixture, so it is a different object from the one the
    // program has open.
    std::shared_ptr<oldb::IProject> foreign = oldb::readProject(other.path);
    ASSERT_TRUE(foreign);
    // The cast shares ownership with Python, so the project stays alive there until it is
    // released.
    const auto handOver = [](const std::shared_ptr<oldb::IProject>& project) {
        py::gil_scoped_acquire gil;
        py::module_::import("ol_interface.app_wrapper").attr("backend_context").attr("project") = py::cast(project);
    };
    handOver(foreign);
    releasePythonProject(openProject());
    EXPECT_TRUE(projectHeld()) << "another project stays";
    releasePythonProject(nullptr);
    EXPECT_TRUE(projectHeld());
    releasePythonProject(foreign);
    EXPECT_FALSE(projectHeld());
    // Only the local pointer is left, so the count of 1 shows that the Python wrapper is gone too,
    // not merely unlinked.
    const long uses = foreign.use_count();
    EXPECT_EQ(uses, 1) << "Python holds no reference any more";

    releasePythonProject(foreign);  // None: nothing to do
    DebugLog log;
    pythonExec("ol_interface.app_wrapper.backend_context.project = 'not a project'");
    releasePythonProject(foreign);
    EXPECT_TRUE(log.has("Unable to release the Python oldb project:")) << log.lines.join("\n").toStdString();
    EXPECT_TRUE(projectHeld()) << "what cannot be read is left alone";
}

TEST(ProjectWizardsAlone, WithoutAWindowTheLaunchWarnsAndBlocksNothing)
{
    QWidget launcher;  // never shown
    BoxCatcher boxes;
    // The box is already recorded when launch returns, with no waiting in between, because the
    // warning runs its own event loop until the timer closes it.
    pythonwizards::launch(pythonwizards::Kind::SuperBestCase, &launcher, 1, 1, nullptr, nullptr);
    EXPECT_EQ(boxes.seen.join(";"), "Warning|No active window found");
    EXPECT_FALSE(MessageBar::instance()->isInputBlocked());
}

TEST(ProjectWizardsAlone, AnswersAreReadAsPythonMeansThem)
{
    oldb::PythonEngine::ensure_started();
    // The lock is declared before the dictionary and so outlives it; Python objects must be
    // destroyed with the lock held.
    py::gil_scoped_acquire gil;
    py::dict scope;
    const auto read = [&](const char* value) {
        return pythonwizards::readOutcome(py::eval(value, scope));
    };
    // A non-empty list counts as true and 0 as false, True reads as tree 1, and an iterator gives
    // its ids in order.
    WizardOutcome o = read("{'success': [1], 'message': 'm', 'window_closed': 0, 'tree_id': True, "
                           "'scenario_ids': iter([3, 2])}");
    EXPECT_TRUE(o.success);
    EXPECT_EQ(o.message, "m");
    EXPECT_FALSE(o.windowClosed);
    EXPECT_EQ(o.tree, 1u);
    EXPECT_EQ(o.scenarioIds, (QList<oldb::Id>{3, 2}));
    o = read("{'success': False, 'tree_id': 1.5, 'scenario_ids': 'xyz'}");
    EXPECT_EQ(o.tree, 0u) << "read only on success";
    EXPECT_TRUE(o.scenarioIds.isEmpty());
    EXPECT_EQ(o.message, "Unexpected error");
    // Ids must be whole numbers that fit 32 unsigned bits: 2**32 is one past the largest. A float
    // is refused even when it is whole, and 5 cannot be iterated.
    for (const char* bad : {"{'success': True, 'tree_id': -1}", "{'success': True, 'tree_id': 2**32}",
                            "{'success': True, 'scenario_ids': [1.0]}", "{'success': True, 'scenario_ids': 5}"})
        EXPECT_THROW(read(bad), std::exception) << bad;
    // The project is kept while the window stays open; a closed window or the exact text "Already
    // open" lets it go.
    EXPECT_TRUE(pythonwizards::keepsProject({true, "Reused", false, 0, {}}));
    EXPECT_FALSE(pythonwizards::keepsProject({true, "Reused", true, 0, {}}));
    EXPECT_FALSE(pythonwizards::keepsProject({false, "Already open", false, 0, {}}));
}

}  // namespace
