// The main road: open a project, edit its trees and scenarios, queue runs and let the
// real engine optimise them; cancels, questions, closes and reopens along the way.

#include "data/ProjectData.h"
#include "data/QueueManager.h"
#include "data/ScenarioData.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/fixtures/RunFixture.h"
#include "testsupport/fixtures/Umask.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QPair>
#include <QSignalSpy>
#include <QTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

using fixtures::MessageLog;
using fixtures::RunFixture;
using fixtures::waitFor;
using oldb::Id;
using S = ScenarioData::Status;

namespace {

// Looks the question box up by object name among the top-level widgets and counts it only while it
// is visible. A null result therefore means "not asked yet" as well as "already closed", and the
// tests wait for both. Look the box up again for each use rather than keeping the pointer, because
// nothing here owns it.
QMessageBox* engineQuestionBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "engineQuestion" && box->isVisible())
            return box;
    return nullptr;
}

// Gives each test its own project file and an open project on it. The member order matters: fx is
// declared before project, so the file exists when the constructor asks for its path, and it is
// destroyed after the project that uses it.
class RunRoadTest : public ::testing::Test {
protected:
    // An EXPECT rather than an ASSERT, because GoogleTest's fatal assertions return from the
    // function and cannot be used in a constructor. If opening fails, the test body still runs.
    RunRoadTest() : project(new ProjectData(nullptr, fx.qpath())) { EXPECT_TRUE(project->openProject()); }
    // The close comes first, so that objects it hands to deleteLater are already posted when the
    // next line deletes them. No event loop is left running between tests to do that, and fx with
    // its files still exists at this point.
    ~RunRoadTest() override
    {
        project->closeProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Makes the scenario the current one before handing it out. That is a precondition for running
    // it: a scenario that is not current can emit sendToQueue and nothing is queued, as
    // OnlyTheCurrentScenarioReachesTheQueue shows.
    SharedScenario current(Id id)
    {
        project->setCurrentScenario(fx.tree, id);
        SharedScenario s = project->getScenario(fx.tree, id);
        s->updatedGeneral(true);
        return s;
    }
    /// Queues the scenario as the scenario tab does and waits for its run to end.
    void runToEnd(const SharedScenario& s)
    {
        // The spy is attached before the click, so that even a run that ends very quickly is
        // counted.
        QSignalSpy finished(s.data(), &ScenarioData::finishWorker);
        s->on_run_clicked();
        // Queued, and started at once when nothing else runs.
        EXPECT_TRUE(s->getStatus() == S::Queued || s->getStatus() == S::Running) << s->getStatus();
        // waitFor keeps processing events while it waits, so signals queued from the run's thread
        // reach this one. It gives up after kRunWaitMs, 120 seconds.
        EXPECT_TRUE(waitFor([&] { return finished.count() > 0; })) << "run did not end";
    }
    // The queue as the database stores it, beneath the QueueManager. Call it only while the
    // project is open, since getDatabase() is null after a close.
    std::shared_ptr<oldb::IQueue> queue() { return project->getDatabase()->project->getQueue(); }
    /// Leaves the scenario's entry in the queue as a run that ended so leaves it.
    void queueEnded(Id scenario, int32_t priority, int32_t runMode, oldb::QueueOutcome outcome)
    {
        // Works on the stored queue directly, so no run is involved. The entry is enqueued first
        // because the outcome is set by index, and find can only give a usable index for an entry
        // that is there.
        auto q = queue();
        q->enqueue(fx.tree, scenario, priority, runMode);
        q->setOutcome(size_t(q->find(fx.tree, scenario)), outcome);
    }

    RunFixture fx;
    QSharedPointer<ProjectData> project;
};

}  // namespace

// ---------------------------------------------------------------- project state

TEST_F(RunRoadTest, OpenCloseAndReopen)
{
    EXPECT_TRUE(project->isOpen());
    EXPECT_EQ(project->getName(), "Run");
    project->closeProject();
    EXPECT_FALSE(project->isOpen());
    // Closing drops the database, but the path and the name must still be answered afterwards, and
    // the same object must be able to open again.
    EXPECT_FALSE(project->getDatabase());
    EXPECT_EQ(project->getPath(), QFileInfo(fx.qpath()).absoluteFilePath());
    EXPECT_EQ(project->getName(), "Run");
    EXPECT_TRUE(project->openProject());
    EXPECT_TRUE(project->isOpen());

    ProjectData unopened(nullptr, fx.qpath());
    EXPECT_EQ(unopened.getName(), "Run") << "read from the file without opening it";
}

TEST_F(RunRoadTest, WriteAccessProbeLeavesNothingBehind)
{
    // The probe is named after the project file: run.h5 gives "~run" in the same folder.
    const QString probe = QFileInfo(fx.qpath()).absolutePath() + "/~run";
    EXPECT_TRUE(project->acquireLock());
    EXPECT_FALSE(QFile::exists(probe));
    EXPECT_EQ(QDir(QFileInfo(fx.qpath()).absolutePath()).entryList({"~*"}, QDir::Files).size(), 0);

    // Occupies the probe's name with an empty file. The temporary QFile closes at the end of the
    // statement but the file stays on disk, so the next acquireLock must report failure.
    QFile(probe).open(QIODevice::WriteOnly);
    project->setPath(fx.qpath());
    EXPECT_FALSE(project->acquireLock());
}

TEST_F(RunRoadTest, ModelsAndScenarioStates)
{
    QSharedPointer<ModelFileWrapper> model = project->getModel(0);
    ASSERT_TRUE(model);
    EXPECT_EQ(project->currentModelId(), int(fx.model));
    EXPECT_FALSE(project->getModel(999));
    EXPECT_EQ(project->getModelName(0), "Blocks");

    SharedScenario a = project->getScenario(fx.tree, fx.plain);
    // Compares the pointers, not the contents. Tests that connect to a scenario and later fetch it
    // again, from the project or the queue, depend on getting the same object.
    EXPECT_EQ(project->getScenario(fx.tree, fx.plain), a) << "one state per scenario";
    EXPECT_FALSE(project->getScenario(fx.tree, 999));
    EXPECT_EQ(project->findScenarioByName("Best"), project->getScenario(fx.tree, fx.superBest));
    EXPECT_TRUE(project->getScenarioNames().contains("Refused"));
}

TEST_F(RunRoadTest, OnlyTheCurrentScenarioReachesTheQueue)
{
    SharedScenario s = project->getScenario(fx.tree, fx.plain);
    // An open batch keeps entries waiting, so the count and the priority can be checked without
    // the engine taking the entry.
    project->queueManager()->beginBatch();  // nothing starts
    QSignalSpy enqueued(project.data(), &ProjectData::forwardEnqueue);
    // Emitted while the scenario is not current, so it must leave the queue empty. The same signal
    // is emitted again below, once setCurrentScenario has been called, and is then accepted with
    // priority 2.
    emit s->sendToQueue();
    EXPECT_EQ(project->queueCount(), 0);

    project->setCurrentScenario(fx.tree, fx.plain);
    emit s->sendToQueue();
    EXPECT_EQ(project->queueCount(), 1);
    EXPECT_EQ(project->queuePriority(0), 2);
    // A lower bound only: the spy was attached before both emissions, and this test does not fix
    // how many of them are forwarded.
    EXPECT_GE(enqueued.count(), 1);
    EXPECT_EQ(project->queuePosition(fx.tree, fx.plain), 0);
}

// ---------------------------------------------------------------- editing

TEST_F(RunRoadTest, CreatingAndCopyingScenarios)
{
    QSignalSpy warnings(project.data(), &ProjectData::showWarning);
    const Id other = project->createTree("Other");
    ASSERT_NE(other, 0u);
    EXPECT_FALSE(project->createScenario(other, "Plain")) << "names are unique across trees";
    MessageLog log;
    EXPECT_FALSE(project->createScenario(other, ""));
    EXPECT_TRUE(log.contains("Invalid scenario name"));

    SharedScenario created = project->createScenario(other, "Fresh");
    ASSERT_TRUE(created);
    EXPECT_EQ(project->currentScenarioId(), created->getScenarioId());

    // The name "Fresh" was taken a few lines above, in the other tree. The arguments run scenario,
    // source tree, new name, destination tree, and then whether the result comes along.
    EXPECT_FALSE(project->copyScenario(fx.plain, fx.tree, "Fresh", other, false, false));
    ASSERT_GE(warnings.count(), 1);
    EXPECT_EQ(warnings.last()[0].toString(), "Copy Scenario Failed");
    EXPECT_EQ(warnings.last()[1].toString(), "Scenario 'Fresh' already exists");

    struct Case {
        const char* check;
        Id scenario, source, destination;
        const char* name;
        const char* text;
    };
    // Each row spoils one argument of an otherwise valid copy and names the warning it must raise.
    // An unset scenario id, 0, and an unknown one, 999, give the same text.
    const Case refused[] = {
        {"destination", fx.plain, fx.tree, 0, "x", "Invalid destination tree"},
        {"source tree", fx.plain, 0, other, "x", "Source decision tree not found"},
        {"scenario", 0, fx.tree, other, "x", "Source scenario not found"},
        {"name", fx.plain, fx.tree, other, "", "Scenario name cannot be empty"},
        {"missing", 999, fx.tree, other, "x", "Source scenario not found"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.check);
        // Cleared for each row, so that the count of one below belongs to this row's copy and an
        // extra warning is noticed.
        warnings.clear();
        EXPECT_FALSE(project->copyScenario(c.scenario, c.source, c.name, c.destination, false, false));
        ASSERT_EQ(warnings.count(), 1);
        EXPECT_EQ(warnings[0][1].toString(), c.text);
    }

    // With its result and no name: the database names it, and it becomes current.
    oldb::createResult(project->getDatabase()->project, oldb::ScenarioKey{fx.tree, fx.plain}, 1);
    SharedScenario withResult = project->copyScenario(fx.plain, fx.tree, "", other, true, false);
    ASSERT_TRUE(withResult);
    EXPECT_TRUE(withResult->hasResult());
    EXPECT_EQ(project->currentScenarioId(), withResult->getScenarioId());

    // The source has had a result since the createResult call above, so the missing result and the
    // empty report path show that the fifth argument, false, really leaves it behind.
    SharedScenario editable = project->copyScenario(fx.plain, fx.tree, "Plain 2", fx.tree, false, true);
    ASSERT_TRUE(editable);
    EXPECT_EQ(editable->getName(), "Plain 2");
    EXPECT_FALSE(editable->hasResult());
    EXPECT_EQ(editable->reportFile(), "");
}

TEST_F(RunRoadTest, MovingIsAllOrNothing)
{
    const Id other = project->createTree("Other");
    // A move returns the scenario's id in the destination tree, which later lookups must use
    // together with that tree. A return of 0 means nothing was moved.
    const Id moved = project->moveScenario(fx.superBest, fx.tree, other, false);
    ASSERT_NE(moved, 0u);
    EXPECT_FALSE(project->getDatabase()->hasScenario(fx.tree, fx.superBest));
    EXPECT_TRUE(project->getDatabase()->hasScenario(other, moved));
    EXPECT_EQ(project->getScenario(other, moved)->getName(), "Best") << "a move keeps the name";

    // A started run cannot be erased: the move leaves only the source.
    queue()->enqueue(fx.tree, fx.plain, 2);
    // Marks the entry as started in the stored queue only; no worker runs. That is enough to make
    // the source impossible to erase.
    queue()->start(fx.tree, fx.plain);
    // Taken before the attempt, so that the comparison at the end would reveal a copy left in the
    // destination by a move that could not finish.
    const auto before = project->getScenarioIds(other);
    EXPECT_EQ(project->moveScenario(fx.plain, fx.tree, other, false), 0u);
    EXPECT_TRUE(project->getDatabase()->hasScenario(fx.tree, fx.plain));
    EXPECT_EQ(project->getScenarioIds(other), before);
}

TEST_F(RunRoadTest, RemovingScenariosAndMovingTrees)
{
    QSignalSpy removed(project.data(), &ProjectData::scenarioRemoved);
    // The scenario to be removed is made current first. Its removal must reset both the current
    // scenario and the current tree to 0, so that neither points at something gone.
    project->setCurrentScenario(fx.tree, fx.superBest);
    project->removeScenario(fx.superBest, fx.tree);
    EXPECT_EQ(project->currentScenarioId(), 0u);
    EXPECT_EQ(project->currentTreeId(), 0u);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(project->getScenario(fx.tree, fx.superBest));

    const Id b = project->createTree("B");
    const Id c = project->createTree("C");
    // The indices are positions. With the trees in the order fixture tree, B, C, moving 0 to 2
    // gives B, C, fixture tree. The last valid position is 2, so a move to 3 is refused.
    EXPECT_TRUE(project->moveTree(0, 2));
    EXPECT_EQ(project->getTreeIds(), (QList<Id>{b, c, fx.tree}));
    EXPECT_FALSE(project->moveTree(0, 3));
    EXPECT_EQ(project->findTreeByName("C"), c);
    EXPECT_EQ(project->findTreeOfScenario(fx.plain), fx.tree);

    QSignalSpy warnings(project.data(), &ProjectData::showWarning);
    project->renameTree("nope", "x");
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Erro rename tree");
    project->renameTree("C", "Sea");
    EXPECT_EQ(project->getTreeName(c), "Sea");
    project->updateTreeSort(c, 3, 1);
    EXPECT_EQ(project->getTreeSortColumn(c), 3);
    EXPECT_EQ(project->getTreeSortOrder(c), 1);
}

TEST_F(RunRoadTest, RenamingATreeByIdTouchesThatTreeOnly)
{
    // Two trees of one name: the name cannot tell them apart, the id can.
    const Id first = project->createTree("Twin");
    const Id second = project->createTree("Twin");
    QSignalSpy warnings(project.data(), &ProjectData::showWarning);
    EXPECT_TRUE(project->renameTree(second, "Second"));
    EXPECT_EQ(project->getTreeName(first), "Twin");
    EXPECT_EQ(project->getTreeName(second), "Second");
    EXPECT_EQ(warnings.count(), 0);

    // Three ids that name no tree, then two unusable names for a tree that does exist. A name of
    // blanks alone is refused just like an empty one. Each refusal returns false and raises one
    // warning.
    const struct {
        const char* name;
        Id tree;
        QString newName;
    } refused[] = {{"unset id", 0, "X"}, {"no id set", Id(-1), "X"}, {"unknown tree", 987654, "X"},
                   {"empty name", first, ""}, {"blank name", first, "   "}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        EXPECT_FALSE(project->renameTree(c.tree, c.newName));
        ASSERT_EQ(warnings.count(), 1);
        EXPECT_EQ(warnings[0][0].toString(), "Error rename tree");
    }
    EXPECT_EQ(project->getTreeName(first), "Twin");

    // Pushed: the name survives closing and reopening once the project is saved.
    project->saveProject();
    project->closeProject();
    // A new ProjectData is used for the second opening, so the names checked below must come from
    // the file and not from state kept in the old object. The fixture's destructor then closes
    // this new one.
    project.reset(new ProjectData(nullptr, fx.qpath()));
    ASSERT_TRUE(project->openProject());
    EXPECT_EQ(project->getTreeName(second), "Second");
    EXPECT_EQ(project->getTreeName(first), "Twin");
}

// ---------------------------------------------------------------- queue

TEST_F(RunRoadTest, QueuePrioritiesMovesAndBatch)
{
    QSharedPointer<QueueManager> q = project->queueManager();
    // The batch stays open through all the priority and order checks; a started entry would no
    // longer be a waiting one and could not change places.
    q->beginBatch();
    q->enqueue(fx.tree, fx.plain, 0);
    q->enqueue(fx.tree, fx.superBest, 9);
    q->enqueue(fx.tree, fx.refused, 5);
    ASSERT_EQ(q->count(), 3);
    // Priorities are limited to 1 to 5 on the way in: 0 becomes 1, 9 becomes 5, and the 5 given to
    // the third entry stays as it is.
    EXPECT_EQ(q->priorityAt(q->indexOf(fx.tree, fx.plain)), 1);
    EXPECT_EQ(q->priorityAt(q->indexOf(fx.tree, fx.superBest)), 5);
    EXPECT_EQ(q->runningCount(), 0) << "nothing starts inside a batch";

    QSignalSpy priority(q.data(), &QueueManager::priorityChanged);
    // The index is looked up rather than assumed, because the order in the queue need not be the
    // order of the enqueue calls.
    const int plainIndex = q->indexOf(fx.tree, fx.plain);
    q->setPriority(plainIndex, 7);
    ASSERT_EQ(priority.count(), 1);
    // The signal's second argument carries the priority that was stored, 5, and not the 7 that was
    // asked for.
    EXPECT_EQ(priority[0][1].toInt(), 5);

    // Only waiting entries of the same priority change places.
    QSignalSpy moved(q.data(), &QueueManager::itemMoved);
    // The first entry has nothing above it and the last nothing below, so both calls must do
    // nothing and send no signal.
    q->moveUp(0);
    q->moveDown(q->count() - 1);
    EXPECT_EQ(moved.count(), 0);
    // A copy of the entry, so it still tells which scenario was first after the move. By now all
    // three entries have priority 5 (raised from 1, limited from 9, given as 5), which is what
    // lets neighbours swap.
    const auto first = q->entryAt(0);
    q->moveDown(0);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(q->entryAt(1).scenarioId, first.scenarioId);
    // An index past the end is answered with an empty entry, tree id 0, and with the lowest
    // priority, 1.
    EXPECT_EQ(q->entryAt(99).treeId, 0u);
    EXPECT_EQ(q->priorityAt(99), 1);

    q->endBatch();
    EXPECT_EQ(q->runningCount(), 1) << "the batch's end starts the first entry";
    EXPECT_EQ(q->scenarioAt(0)->getStatus(), S::Running);
    q->endBatch();  // no open batch: nothing
    // Leave no run behind for the next test's project.
    q->scenarioAt(0)->on_cancelRun_clicked();
}

TEST_F(RunRoadTest, StuckRunsAreReportedUnderTheTestsClock)
{
    QSharedPointer<QueueManager> q = project->queueManager();
    // Keeps the enqueue below from starting a real run, so that the status can be set by hand and
    // time alone decides the outcome.
    q->beginBatch();
    QDateTime now = QDateTime::currentDateTime();
    // The lambda captures now by reference, so each assignment to now moves the manager's clock as
    // well, and an hour passes without waiting.
    q->setClock([&now] { return now; });
    q->enqueue(fx.tree, fx.plain, 2);
    SharedScenario s = project->getScenario(fx.tree, fx.plain);
    s->increaseStatus(S::Running);  // a run as the queue sees it, without a worker

    QSignalSpy stuck(q.data(), &QueueManager::scenarioStuck);
    // The clock has not moved since the entry was queued, so adding 3600 s before the next pass
    // gives precisely the limit, and one more second goes past it.
    q->processQueue();
    now = now.addSecs(3600);
    q->processQueue();
    EXPECT_EQ(stuck.count(), 0) << "3600 s are not more than 3600 s";
    now = now.addSecs(1);
    q->processQueue();
    ASSERT_EQ(stuck.count(), 1);
    // The text names the limit and not the time passed, which is 3601 s here.
    EXPECT_EQ(stuck[0][2].toString(), "No progress for 3600 seconds");
    q->processQueue();
    EXPECT_EQ(stuck.count(), 2) << "reported on every pass until progress moves";
}

// Edits made after a failed run are stored before the retry runs: the result it makes must
// stand beside the settings it was computed from. Stored also when nothing is marked
// edited yet: the store is what takes over a value still being typed in the tab.
TEST_F(RunRoadTest, RetryRegressionStoresTheEditsBeforeTheRun)
{
    SharedScenario refused = current(fx.refused);
    QSharedPointer<QueueManager> q;
    // The first pass retries with an edit pending and the second with none. Both must store the
    // scenario once, so the store cannot depend on isModified.
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "edited" : "nothing marked edited");
        runToEnd(refused);
        ASSERT_EQ(refused->getRunResult(), ScenarioData::RunFailed);
        if (edited)
            refused->setTimeLimit("7");
        ASSERT_EQ(refused->isModified(), edited);

        q = project->queueManager();
        // Attached after the first run has ended, so only commits and ends that belong to the
        // retry are counted.
        QSignalSpy commits(refused.data(), &ScenarioData::aboutToCommit);
        QSignalSpy finished(refused.data(), &ScenarioData::finishWorker);
        ASSERT_TRUE(q->retryAt(q->indexOf(fx.tree, fx.refused)));
        // Checked straight after retryAt returns and before any events are processed, so the store
        // must happen within the call itself.
        EXPECT_EQ(commits.count(), 1) << "stored before it was queued again";
        EXPECT_FALSE(refused->isModified());
        ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }));
        // The failed entry would otherwise stay in the queue. Removing it lets the second pass
        // begin as the first did.
        q->removeAt(q->indexOf(fx.tree, fx.refused));
    }
    project->closeProject();
    // Read from the file after the close. The fixture sets a limit of 1 and the first pass changes
    // it to 7, so 7 shows both that the edit was stored and that the second pass did not undo it.
    EXPECT_EQ(oldb::readProject(fx.path)->getTree(fx.tree)->getScenario(fx.refused)->getInfo().timeLimit, 7u);
}

TEST_F(RunRoadTest, FailedRunsAreRetriedAndFinishedOnesCleanedUp)
{
    SharedScenario refused = current(fx.refused);
    runToEnd(refused);
    EXPECT_EQ(refused->getRunResult(), ScenarioData::RunFailed);
    EXPECT_FALSE(refused->errorMessage().isEmpty());
    // A failed run puts the scenario back to Ready; the failure shows only in the run result and
    // the message.
    EXPECT_EQ(refused->getStatus(), S::Ready);
    const QString message = refused->errorMessage();
    EXPECT_TRUE(message.startsWith("Optimination error: ") || message.startsWith("Error: ")) << message.toStdString();
    EXPECT_FALSE(project->isScenarioQueuedOrRunning(fx.tree, fx.refused)) << "a failed entry locks nothing";

    QSharedPointer<QueueManager> q = project->queueManager();
    const int index = q->indexOf(fx.tree, fx.refused);
    // The failed entry has to stay, because retryAt works on a queue index. It is not counted as
    // completed either, which is why the cleanup at the end of this test leaves it alone.
    ASSERT_GE(index, 0) << "a failed run stays in the queue";
    EXPECT_EQ(q->completedCount(), 0);
    QSignalSpy finished(refused.data(), &ScenarioData::finishWorker);
    EXPECT_TRUE(q->retryAt(index));
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }));
    EXPECT_EQ(refused->getRunResult(), ScenarioData::RunFailed);

    SharedScenario plain = current(fx.plain);
    runToEnd(plain);
    EXPECT_EQ(plain->getStatus(), S::Optimized);
    EXPECT_EQ(q->completedCount(), 1);
    // Only the failed entry can be retried here; for the completed one retryAt returns false. The
    // cleanup then removes the completed entry and keeps the failed one.
    EXPECT_FALSE(q->retryAt(q->indexOf(fx.tree, fx.plain)));
    q->cleanupCompletedScenarios();
    EXPECT_LT(q->indexOf(fx.tree, fx.plain), 0);
    EXPECT_GE(q->indexOf(fx.tree, fx.refused), 0);
}

// ---------------------------------------------------------------- runs

TEST_F(RunRoadTest, APlainRunStoresAResult)
{
    QSignalSpy completed(project.data(), &ProjectData::scenarioCompleted);
    SharedScenario s = current(fx.plain);
    ASSERT_EQ(s->getStatus(), S::Ready);
    QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
    runToEnd(s);
    EXPECT_EQ(s->getRunResult(), ScenarioData::RunCompleted);
    EXPECT_EQ(s->getStatus(), S::Optimized);
    // The project's signal may come after the scenario's finishWorker, on which runToEnd returns,
    // so it gets a short wait of its own. Its second argument is the scenario's id.
    ASSERT_TRUE(waitFor([&] { return completed.count() > 0; }, 5000));
    EXPECT_EQ(completed[0][1].value<Id>(), fx.plain);
    EXPECT_TRUE(std::isfinite(s->reportNpv()));
    EXPECT_GT(s->reportNpv(), 0.0);
    EXPECT_TRUE(QFile::exists(s->reportFile()));
    EXPECT_EQ(s->getRunMode(), ScenarioData::ModeUnset) << "a completed run resets its mode";

    QList<int> seen;
    for (const auto& args : statuses)
        seen << args[0].toInt();
    // Checks that both states were announced, not in which order or how often.
    EXPECT_TRUE(seen.contains(S::Queued));
    EXPECT_TRUE(seen.contains(S::Running));
}

TEST_F(RunRoadTest, RunModeChoice)
{
    // Inside a batch the click only queues the scenario, so the chosen mode can be read before a
    // run could reset it.
    project->queueManager()->beginBatch();
    SharedScenario best = current(fx.superBest);
    best->on_run_clicked();
    EXPECT_EQ(best->getRunMode(), ScenarioData::ModeSuperBestCase) << "nothing limits it";
    // The number 0 is the stored form of ModeSuperBestCase; ReopeningRestoresEachEntryAsItEnded
    // reads it back from an entry written with 0.
    EXPECT_EQ(queue()->runMode(size_t(queue()->find(fx.tree, fx.superBest))), 0) << "the mode stays with the entry";

    SharedScenario plain = current(fx.plain);
    plain->on_run_clicked();
    EXPECT_EQ(plain->getRunMode(), ScenarioData::ModePlainRun) << "a mining cost limits it";

    // Any average limit keeps a plain run.
    oldb::AverageConstraintSettings average;
    average.weightId = fx.grade;
    SharedScenario bestCopy = project->copyScenario(fx.superBest, fx.tree, "Best 2", fx.tree, false, false);
    ASSERT_TRUE(bestCopy);
    // The copy begins as free of limits as its source, so the change seen after the update below
    // comes from the average constraint alone.
    EXPECT_TRUE(bestCopy->isUnconstrained());
    bestCopy->getScenarioWrapper()->updateAverageConstraints(
        {1, oldb::RouteType::DESTINATION, fx.plant, fx.model, fx.grade}, average);
    EXPECT_FALSE(bestCopy->isUnconstrained());
}

TEST_F(RunRoadTest, TooManyPeriodsEndsAsCancelled)
{
    // The model holds 2048 blocks of 2500 t, 5,120,000 t in all, and this plant takes 1000 t a
    // period, which would need 5120 periods. The run must end as cancelled and not as failed, with
    // the scenario Ready again.
    SharedScenario s = current(fx.tooManyPeriods);
    runToEnd(s);
    EXPECT_EQ(s->getRunResult(), ScenarioData::RunCanceled);
    EXPECT_FALSE(s->hasResult());
    EXPECT_EQ(s->getStatus(), S::Ready);
}

TEST_F(RunRoadTest, CancelBeforeTheRunStarts)
{
    // Holds the entry in the queue, so the cancel meets a scenario that no worker has taken up
    // yet.
    project->queueManager()->beginBatch();
    SharedScenario s = current(fx.plain);
    s->on_run_clicked();
    ASSERT_EQ(s->getStatus(), S::Queued);
    EXPECT_TRUE(project->isScenarioQueuedOrRunning(fx.tree, fx.plain));
    s->on_cancelRun_clicked();
    EXPECT_EQ(s->getStatus(), S::Ready);
    EXPECT_EQ(s->getRunResult(), ScenarioData::RunCanceled);
    EXPECT_TRUE(s->isCanceled());
    EXPECT_FALSE(project->isScenarioQueuedOrRunning(fx.tree, fx.plain));
    // Closing the batch makes the queue look for an entry to start. The cancelled one is still
    // there, as the count of 1 after the second click shows, but it must be passed over.
    project->queueManager()->endBatch();
    EXPECT_EQ(project->queueManager()->runningCount(), 0) << "a cancelled entry is skipped";

    // Run again: the entry is reused.
    s->on_run_clicked();
    EXPECT_EQ(project->queueCount(), 1);
    // Waits on the status and not on a spy: the run is over once the scenario is neither Queued
    // nor Running.
    ASSERT_TRUE(waitFor([&] { return s->getStatus() != S::Queued && s->getStatus() != S::Running; }));
    EXPECT_EQ(s->getRunResult(), ScenarioData::RunCompleted);
}

TEST_F(RunRoadTest, CancelOfARunningRunLeavesNoResult)
{
    SharedScenario s = current(fx.plain);
    bool cancelled = false;
    // Cancels from inside the first progress report, when the engine is certainly at work. The
    // flag keeps later reports from cancelling again. With the scenario as context object, the
    // lambda runs in the scenario's own thread.
    QObject::connect(s.data(), &ScenarioData::progressSignal, s.data(), [&] {
        if (!cancelled) {
            cancelled = true;
            s->on_cancelRun_clicked();
        }
    });
    runToEnd(s);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(s->getRunResult(), ScenarioData::RunCanceled);
    EXPECT_FALSE(s->hasResult());
    EXPECT_NE(s->getStatus(), S::Running);

    project->closeProject();
    // Reads the file again independently of the closed project, so a result that was written but
    // hidden by the scenario's state would still be found.
    auto reopened = oldb::readProject(fx.path);
    EXPECT_FALSE(oldb::hasResult(reopened, oldb::ScenarioKey{fx.tree, fx.plain}));
}

TEST_F(RunRoadTest, EngineQuestionsAreAnsweredThroughABox)
{
    struct Case {
        QMessageBox::StandardButton button;
        ScenarioData::RunResult result;
    };
    // No comes first: it must end the run without a result, so the Yes pass starts from the same
    // state and can complete.
    for (const Case& c : {Case{QMessageBox::No, ScenarioData::RunCanceled}, Case{QMessageBox::Yes, ScenarioData::RunCompleted}}) {
        SCOPED_TRACE(int(c.button));
        SharedScenario s = current(fx.question);
        QSignalSpy questions(s.data(), &ScenarioData::questionSignal);
        QSignalSpy finished(s.data(), &ScenarioData::finishWorker);
        s->on_run_clicked();
        // The box appears only while events are processed, which waitFor does. It is then answered
        // by clicking its real button, the way a user would.
        ASSERT_TRUE(waitFor([] { return engineQuestionBox() != nullptr; })) << "no question asked";
        EXPECT_EQ(questions.count(), 1);
        engineQuestionBox()->button(c.button)->click();
        ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }));
        EXPECT_EQ(s->getRunResult(), c.result);
        // Removes what a completed run stored, so that each pass leaves the scenario without a
        // result.
        if (s->hasResult())
            ASSERT_TRUE(s->deleteResults());
    }
}

TEST_F(RunRoadTest, ACancelWakesAPendingQuestion)
{
    SharedScenario s = current(fx.question);
    QSignalSpy finished(s.data(), &ScenarioData::finishWorker);
    s->on_run_clicked();
    ASSERT_TRUE(waitFor([] { return engineQuestionBox() != nullptr; }));
    // The worker is waiting for an answer that will not be given. The cancel must release it, and
    // the box, which then has nothing left to answer, must go as well.
    s->on_cancelRun_clicked();
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }, 20000)) << "the worker stayed blocked";
    EXPECT_EQ(s->getRunResult(), ScenarioData::RunCanceled);
    EXPECT_TRUE(waitFor([] { return engineQuestionBox() == nullptr; }, 5000)) << "the box stays open";
}

TEST_F(RunRoadTest, ClosingTheProjectDuringARunNeverHangs)
{
    SharedScenario s = current(fx.plain);
    QSignalSpy progress(s.data(), &ScenarioData::progressSignal);
    s->on_run_clicked();
    // Waiting for a first progress report makes sure the close meets a run that is really under
    // way.
    ASSERT_TRUE(waitFor([&] { return progress.count() > 0; }));
    QElapsedTimer clock;
    clock.start();
    project->closeProject();
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_FALSE(project->isOpen());

    auto reopened = oldb::readProject(fx.path);
    EXPECT_FALSE(oldb::hasResult(reopened, oldb::ScenarioKey{fx.tree, fx.plain}));
}

TEST_F(RunRoadTest, ReopeningRestoresEachEntryAsItEnded)
{
    // The three entries are written straight into the stored queue, so nothing starts and the
    // reopened project has to rebuild their states from what is stored: outcome and run mode.
    queue()->enqueue(fx.tree, fx.superBest, 2, 0);
    queueEnded(fx.refused, 2, 2, oldb::QueueOutcome::FAILED);
    queueEnded(fx.plain, 2, 2, oldb::QueueOutcome::CANCELLED);
    project->closeProject();
    ASSERT_TRUE(project->openProject());

    QSharedPointer<QueueManager> q = project->queueManager();
    // Opened right after the project, before any events are processed, so the waiting entry is
    // still Queued when its restored state is checked.
    q->beginBatch();
    SharedScenario waiting = project->getScenario(fx.tree, fx.superBest);
    SharedScenario failed = project->getScenario(fx.tree, fx.refused);
    SharedScenario cancelled = project->getScenario(fx.tree, fx.plain);
    EXPECT_EQ(waiting->getStatus(), S::Queued);
    EXPECT_EQ(waiting->getRunMode(), ScenarioData::ModeSuperBestCase);
    EXPECT_EQ(failed->getRunResult(), ScenarioData::RunFailed);
    EXPECT_EQ(failed->getStatus(), S::Ready);
    EXPECT_EQ(cancelled->getRunResult(), ScenarioData::RunCanceled);
    EXPECT_NE(cancelled->getStatus(), S::Queued);
    EXPECT_EQ(q->queuedCount(), 1);
    // Of the restored entries the cancelled one counts as completed, while the failed one counts
    // neither as completed nor as queued.
    EXPECT_EQ(q->completedCount(), 1) << "the cancelled entry";

    q->endBatch();
    EXPECT_EQ(waiting->getStatus(), S::Running) << "only the waiting entry starts";
    EXPECT_NE(cancelled->getStatus(), S::Running);
    QSignalSpy finished(waiting.data(), &ScenarioData::finishWorker);
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; }));
    // Checked after the waiting run has ended, the moment when the queue would go on to another
    // entry.
    EXPECT_NE(failed->getStatus(), S::Running) << "a failed run is never restarted by itself";
}

// ---------------------------------------------------------------- report files

// The run options' export choices reach the report the run writes; a scenario never
// given choices writes what it always did.
TEST_F(RunRoadTest, RegressionTheRunOptionsDecideTheReportFiles)
{
    // One set of export choices and the files it must produce. When chosen is false the setter is
    // not called at all, which is a different case from choosing the same values.
    struct Case {
        const char* name;
        bool chosen;
        QString model, surfaces, indices, blocks;
        QString blockFile;  // empty: none
        bool surfaceFiles;
        bool indexColumns;
    };
    const Case cases[] = {
        {"Untouched", false, "", "", "", "", "MinedBlocks.csv", true, false},
        {"Mined with indices", true, "true", "true", "true", "mined", "MinedBlocks.csv", true, true},
        // The same files as an untouched scenario, but a choice the dialog must show again.
        {"Only the indices left out", true, "true", "true", "false", "mined", "MinedBlocks.csv", true, false},
        {"All without surfaces", true, "true", "false", "false", "all", "AllBlocks.csv", false, false},
        {"Surfaces only", true, "false", "true", "true", "all", "", true, false},
        {"Nothing but the workbook", true, "false", "false", "false", "mined", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs on its own copy, so no case inherits choices or files from another, and
        // the copies can be found by name after the project is reopened.
        SharedScenario copy = project->copyScenario(fx.plain, fx.tree, c.name, fx.tree, false, false);
        ASSERT_TRUE(copy);
        SharedScenario s = current(copy->getScenarioId());
        if (c.chosen) {
            // As the run options dialog hands them over.
            s->setExportChoices({c.model, c.surfaces, c.indices, c.blocks});
        }
        runToEnd(s);
        ASSERT_EQ(s->getRunResult(), ScenarioData::RunCompleted);
        const QDir folder(s->getResultPath());
        // The workbook and the list of report files share one stem. It is taken from the report
        // path, so the expected names follow whatever name the run chose.
        const QString stem = QFileInfo(s->reportXlsxPath()).completeBaseName();
        QStringList expected{stem + ".xlsx", stem + "_ReportFiles.csv"};
        if (!c.blockFile.isEmpty())
            expected << c.blockFile;
        QStringList files;
        bool surfaces = false;
        // The number of surface files depends on the run, so they are matched by pattern and
        // reduced to "some or none". Any other file lands in the list that is compared name by
        // name, where an unexpected one fails the test.
        const QRegularExpression surfaceFile(QStringLiteral("^(Surface-[0-9]+|TopographySurface|UltimatePitSurface)\\.csv$"));
        for (const QString& file : folder.entryList(QDir::Files)) {
            if (surfaceFile.match(file).hasMatch())
                surfaces = true;
            else
                files << file;
        }
        files.sort();
        expected.sort();
        EXPECT_EQ(files, expected);
        EXPECT_EQ(surfaces, c.surfaceFiles);
        if (c.blockFile.isEmpty())
            continue;
        QFile blocks(folder.filePath(c.blockFile));
        ASSERT_TRUE(blocks.open(QIODevice::ReadOnly));
        // Reading the header here also moves past it, so the loop below counts data rows only.
        const QString header = QString::fromUtf8(blocks.readLine()).trimmed();
        EXPECT_EQ(header.startsWith("Model,Index,I,J,K,X,Y,Z,"), c.indexColumns) << header.toStdString();
        int rows = 0;
        // Blank lines are not counted. For AllBlocks.csv the total must be 16 x 16 x 8 = 2048; for
        // the mined blocks the number depends on the run and is not checked.
        while (!blocks.atEnd())
            rows += blocks.readLine().trimmed().isEmpty() ? 0 : 1;
        if (c.blockFile == "AllBlocks.csv")
            EXPECT_EQ(size_t(rows), RunFixture::kBlocks) << "one row per block of the model";
    }

    // The choices stay with the scenario: reopened, its state shows them again.
    project->closeProject();
    ASSERT_TRUE(project->openProject());
    SharedScenario again = project->findScenarioByName("All without surfaces");
    ASSERT_TRUE(again);
    // The choices are kept as the texts "true", "false", "mined" and "all", so the comparison is
    // with texts here too.
    EXPECT_EQ(again->exportModelBlocks(), "all");
    EXPECT_EQ(again->exportSurface(), "false");
    EXPECT_EQ(again->exportModelIndexes(), "false");
    EXPECT_EQ(again->exportModel(), "true");
    SharedScenario untouched = project->findScenarioByName("Untouched");
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->exportModelIndexes(), "false") << "the report's default";
    SharedScenario noIndices = project->findScenarioByName("Only the indices left out");
    ASSERT_TRUE(noIndices);
    EXPECT_EQ(noIndices->exportModelIndexes(), "false") << "a choice equal to the stored defaults is kept";
}

// A run that ends without a result leaves no empty result folder behind.
TEST_F(RunRoadTest, RegressionARunWithoutAResultLeavesNoEmptyFolder)
{
    enum class End { TooManyPeriods, Cancelled };
    for (End end : {End::TooManyPeriods, End::Cancelled}) {
        SCOPED_TRACE(end == End::Cancelled ? "cancelled" : "too many periods");
        SharedScenario s = current(end == End::Cancelled ? fx.plain : fx.tooManyPeriods);
        const QString folder = s->getResultPath();
        // A folder that already existed would make the check after the run meaningless, so the
        // test stops here in that case.
        ASSERT_FALSE(QFileInfo::exists(folder));
        bool cancelled = false;
        if (end == End::Cancelled)
            QObject::connect(s.data(), &ScenarioData::progressSignal, s.data(), [&] {
                if (!cancelled) {
                    cancelled = true;
                    s->on_cancelRun_clicked();
                }
            });
        runToEnd(s);
        EXPECT_EQ(s->getRunResult(), ScenarioData::RunCanceled);
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
        // Nor the project's and tree's folders made for it.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(fx.qpath()).absolutePath() + "/Run")) << "the project's folder";
    }
}

// ---------------------------------------------------------------- mends

namespace {

/// The run road again, for mends of faults once seen.
class RunRoadRegression : public RunRoadTest {};

}  // namespace

TEST_F(RunRoadRegression, ACancelledRunLeavesTheQueueBeforeItsListenersAreTold)
{
    SharedScenario s = current(fx.plain);
    QSharedPointer<QueueManager> q = project->queueManager();
    // What each announcement finds: (entries, completed entries), as the badge counts.
    QList<QPair<int, int>> told;
    // Serves as context for both connections. It goes out of scope when the body ends, before the
    // fixture closes the project, so no later signal can reach the lambdas and the locals they
    // refer to.
    QObject listener;
    QObject::connect(q.data(), &QueueManager::queueChanged, &listener,
                     [&] { told << qMakePair(q->count(), q->completedCount()); });
    bool cancelled = false;
    QObject::connect(s.data(), &ScenarioData::progressSignal, &listener, [&] {
        if (!cancelled) {
            cancelled = true;
            // Removing the entry of a running scenario acts as a cancel: the run ends as
            // RunCanceled and its entry is gone afterwards.
            q->removeAt(q->indexOf(fx.tree, fx.plain));  // the queue page's cancel of a running entry
        }
    });
    runToEnd(s);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(s->getRunResult(), ScenarioData::RunCanceled);
    EXPECT_EQ(q->count(), 0) << "a cancelled run leaves the queue";
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), qMakePair(0, 0)) << "the last announcement finds the queue empty";
    // Goes through every announcement and not just the last, since a passing state with one
    // completed entry would already make the badge flicker.
    for (const auto& [entries, completed] : told)
        EXPECT_EQ(completed, 0) << "the cancelled run was announced as completed";
}

TEST_F(RunRoadRegression, AReopenedQueueShowsItsFinishedRunsAsFinished)
{
    SharedScenario plain = current(fx.plain);
    runToEnd(plain);
    ASSERT_EQ(plain->getStatus(), S::Optimized);
    const QString prefix = QStringLiteral("Started in: ");
    ASSERT_TRUE(plain->startTimeText().startsWith(prefix)) << plain->startTimeText().toStdString();
    // The text holds a time of day without a date, which is why the comparison below has to allow
    // for midnight.
    const QTime started = QTime::fromString(plain->startTimeText().mid(prefix.size()), "hh:mm:ss");
    // These two are written as ended entries and have not run, so after the reopen they must show
    // their outcome but no start time. The completed entry above comes from a real run.
    queueEnded(fx.refused, 2, 2, oldb::QueueOutcome::FAILED);
    queueEnded(fx.superBest, 2, 0, oldb::QueueOutcome::CANCELLED);
    project->closeProject();
    ASSERT_TRUE(project->openProject());

    // What the queue page's row paints: the run state, the bar's text and the start.
    QSharedPointer<QueueManager> q = project->queueManager();
    struct Case {
        const char* name;
        Id scenario;
        int status;
        QString progressText;
        bool startTime;
    };
    const Case cases[] = {{"completed", fx.plain, S::Optimized, "Optimization completed", true},
                          {"failed", fx.refused, S::Ready, "Optimization failed", false},
                          {"cancelled", fx.superBest, S::Ready, "Optimization canceled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedScenario s = q->scenarioAt(q->indexOf(fx.tree, c.scenario));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getStatus(), c.status);
        EXPECT_EQ(s->progressInfo(), c.progressText);
        EXPECT_EQ(s->startTimeText().startsWith(prefix), c.startTime) << s->startTimeText().toStdString();
        if (!c.startTime)
            continue;
        // Told from the report and the engine's time: the run's own start, give or take
        // its preparation.
        const QTime restored = QTime::fromString(s->startTimeText().mid(prefix.size()), "hh:mm:ss");
        ASSERT_TRUE(restored.isValid());
        // The distance is taken around the clock. For 23:59:50 and 00:00:10 secsTo gives -86380,
        // so apart is 86380, and 86400 - 86380 = 20 s is the distance that counts.
        const int apart = std::abs(started.secsTo(restored));
        EXPECT_LE(std::min(apart, 86400 - apart), 60) << s->startTimeText().toStdString();
    }
}

TEST_F(RunRoadRegression, AProjectClosedWhileACancelledRunEndsNeverTouchesAGoneWorker)
{
    // The close stops the run on this thread while the run's own thread ends it: each
    // pass lets that thread go a little further before the close, so that the close
    // meets every step of the run's end, the worker's last signals included.
    constexpr int kPasses = 400;
    // The wait grows by 10 microseconds a pass, from nothing in the first to 3.99 ms in the last.
    constexpr auto kStep = std::chrono::microseconds(10);
    for (int pass = 0; pass < kPasses; ++pass) {
        SCOPED_TRACE(pass);
        // The fixture has already opened the project for the first pass; each later pass follows a
        // close. The scenario state is fetched anew after every opening.
        if (!project->isOpen())
            ASSERT_TRUE(project->openProject());
        SharedScenario s = current(fx.question);
        // The entry of the run the last close stopped.
        QSharedPointer<QueueManager> q = project->queueManager();
        // Without this, the entry left by the previous pass would still be in the queue when the
        // scenario is run again.
        if (const int row = q->indexOf(fx.tree, fx.question); row >= 0)
            q->removeAt(row);
        s->on_run_clicked();
        ASSERT_TRUE(waitFor([] { return engineQuestionBox() != nullptr; })) << "no question asked";
        s->on_cancelRun_clicked();
        const auto until = std::chrono::steady_clock::now() + pass * kStep;
        // A busy wait on purpose: a sleep could overshoot steps this small, and processing events
        // would deliver the run's last signals before the close, which is the very order this test
        // wants to avoid.
        while (std::chrono::steady_clock::now() < until) {
        }
        project->closeProject();
        EXPECT_FALSE(project->isOpen());
        // Delivers what the run's thread had posted before the close, then carries out the pending
        // deletions. Signals aimed at objects of the closed project come to light here, within the
        // pass that caused them.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(s->getStatus(), S::Running) << "a closed project's run is stopped, not told";
    }
}

// The result folders a run made for a 600 project were 755 (made with the umask's mode
// before the engine ran), and anybody could list them.
TEST_F(RunRoadRegression, TheResultOfAPrivateProjectShowsNobodyMoreThanTheProject)
{
    // Under this umask, files and folders made without further care would get 0644 and 0755, so
    // the stricter modes expected below have to be set deliberately.
    const fixtures::Umask umask(022);
    ASSERT_EQ(::chmod(QFile::encodeName(fx.qpath()).constData(), 0600), 0);
    SharedScenario s = current(fx.plain);
    const QString folder = s->getResultPath();
    const QString projectFolder = QFileInfo(fx.qpath()).absolutePath() + "/Run";
    ASSERT_FALSE(QFileInfo::exists(projectFolder));
    // The folders as the run starts, before the engine writes into them.
    QList<mode_t> atStart;
    // Records the modes at the first progress report only: the project's folder, the one above the
    // scenario's, and the scenario's own. A check after the run alone would miss folders that were
    // open at first and tightened later.
    QObject::connect(s.data(), &ScenarioData::progressSignal, s.data(), [&] {
        if (atStart.isEmpty())
            for (const QString& f : {projectFolder, QFileInfo(folder).absolutePath(), folder})
                atStart << fixtures::permissionsOf(QFile::encodeName(f).constData());
    });
    runToEnd(s);
    ASSERT_EQ(s->getRunResult(), ScenarioData::RunCompleted);
    // A folder gets the project's owner rights plus the search bit it needs to be entered, so 0600
    // becomes 0700.
    EXPECT_EQ(atStart, (QList<mode_t>{0700, 0700, 0700}));
    // Hidden and system entries are included, so nothing the run left in the tree escapes the
    // check.
    QDirIterator below(projectFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    int files = 0;
    while (below.hasNext()) {
        const QFileInfo entry(below.next());
        const mode_t mode = fixtures::permissionsOf(QFile::encodeName(entry.filePath()).constData());
        EXPECT_EQ(mode, entry.isDir() ? mode_t(0700) : mode_t(0600)) << entry.filePath().toStdString();
        files += entry.isFile();
    }
    // Guards against an empty folder tree, with which the loop above would pass without having
    // checked a single file.
    EXPECT_GT(files, 0);
}
