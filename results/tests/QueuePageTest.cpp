// The queue page over the real queue of the scenario fixture: a failed run restored as
// a reopened project finds it, a run held at the engine's question, waiting entries
// with the queue held, a cancelled entry and a finished one. Clicks, double-clicks and
// the context menu go through the table's viewport as a person's mouse does; the
// priority questions are answered through their buttons.

#include "data/ProjectData.h"
#include "data/QueueManager.h"
#include "data/ScenarioData.h"
#include "oldb/oldb.h"
#include "results/AbstractQueueDelegate.h"
#include "results/AbstractQueueTable.h"
#include "results/FormQueueMain.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/ScenarioFixture.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using fixtures::ModalAnswers;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using fixtures::waitFor;
using S = ScenarioData::Status;

/// The scenario fixture with "Plant B" left in the queue by a failed run, as the queue
/// of a project reopened after that run holds it.
struct FailedRunFixture : ScenarioFixture {
    // Writes the failed entry into the stored project and pushes it before anything else opens
    // that project. The outcome is set by position, so the entry has to be enqueued before find()
    // can supply its index.
    FailedRunFixture()
    {
        auto project = oldb::readProject(path);
        auto queue = project->getQueue();
        queue->enqueue(tree2, plantB, 2, ScenarioData::ModePlainRun);
        queue->setOutcome(size_t(queue->find(tree2, plantB)), oldb::QueueOutcome::FAILED);
        project->push();
    }
};

// The part of a cell's height that is hit. It matters in the order column, where the upper half
// means up and the lower half means down.
enum class Half { Upper, Middle, Lower };

/// What the next context menu offered, and the entry picked from it.
struct MenuPick {
    /// Entries to pick, as "Set Priority" then "High"; none closes the menu.
    QStringList path;
    // Tells a look that is still going on from one that ended without a menu; opened alone is
    // false in both cases.
    bool finished = false;
    bool opened = false;
    QString title;
    /// The top menu's entries without separators; a submenu as "Set Priority(High,Low)".
    QStringList entries;
};

// Calls itself for submenus, so a nested menu is compared as one text together with its parent
// entry.
QStringList entriesOf(const QMenu* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            entries << action->text() + QLatin1Char('(') + entriesOf(action->menu()).join(QLatin1Char(',')) +
                           QLatin1Char(')');
        else
            entries << action->text();
    }
    return entries;
}

/// Picks from the next context menu with the keyboard, as a person may; waits up to
/// waitMs for the menu. The pick is shared: no menu may come at all.
void pickFromNextMenu(const std::shared_ptr<MenuPick>& pick, int waitMs = 5000)
{
    // The look is queued on the event loop instead of being run at once. A menu that runs its own
    // event loop blocks the code that opened it, so whoever picks from it has to be scheduled
    // beforehand and run inside that loop.
    QTimer::singleShot(0, [pick, waitMs] {
        pick->finished = false;
        // Sets finished on each way out of the lambda, the early returns included. Without it a
        // menu that never came would leave finishedPick waiting until its own time limit.
        struct Finish {
            MenuPick& pick;
            ~Finish() { pick.finished = true; }
        } finish{*pick};
        QMenu* menu = nullptr;
        // The active popup may be missing or may not be a menu. The cast gives null in both cases
        // and the wait goes on until the time is up.
        if (!waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                     waitMs))
            return;
        pick->opened = true;
        pick->title = menu->title();
        pick->entries = entriesOf(menu);
        if (pick->path.isEmpty()) {
            // The entries have been recorded by now, so closing ends a look-only pick without
            // triggering an action.
            menu->close();
            return;
        }
        for (const QString& text : pick->path) {
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == text)
                    chosen = action;
            // The menu is closed on a wrong entry too. Left open, it could keep the test blocked
            // in the menu's event loop.
            if (!chosen) {
                ADD_FAILURE() << "no entry " << text.toStdString();
                menu->close();
                return;
            }
            // Return acts on the active entry, so the entry is made active first. This triggers a
            // plain entry and opens the submenu of one that has it.
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
            // Goes one level down for the next text of the path. With "Set Priority" then "High",
            // the second text is searched in the submenu, which has to be visible before it is
            // sent a key.
            if (chosen->menu()) {
                menu = chosen->menu();
                if (!waitFor([menu] { return menu->isVisible(); }, 5000)) {
                    ADD_FAILURE() << "the submenu " << text.toStdString() << " did not open";
                    return;
                }
            }
        }
    });
}

/// The pick once its look for a menu has ended.
MenuPick finishedPick(const std::shared_ptr<MenuPick>& pick)
{
    // The limit is longer than the default 5 seconds a pick waits for its menu, so a missing menu
    // normally ends the look first and is reported through opened.
    EXPECT_TRUE(waitFor([&] { return pick->finished; }, 10000));
    return *pick;
}

/// The page shown over a project, as the queue tab shows it, with a stand-in for the
/// shell's window pointer.
struct Page {
    explicit Page(SharedProject project) : page(nullptr, &shell, std::move(project))
    {
        // Rows are 68 pixels high, so the six rows of the filled queue take 408 pixels and fit
        // into 480 without scrolling. Clicks on cell positions depend on that.
        page.resize(999, 480);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    QTableView* view() { return page.table(); }
    QWidget* viewport() { return page.table()->viewport(); }

    // The points lie a quarter of the height from the edge, well away from the middle line. In a
    // rectangle 68 high that starts at 0, the upper point is at 0 + 17 = 17, the lower at 67 - 17
    // = 50 and the centre at 33.
    QPoint point(int row, int column, Half half = Half::Middle)
    {
        const QRect cell = view()->visualRect(page.model()->index(row, column));
        switch (half) {
        case Half::Upper:
            return {cell.center().x(), cell.top() + cell.height() / 4};
        case Half::Lower:
            return {cell.center().x(), cell.bottom() - cell.height() / 4};
        default:
            return cell.center();
        }
    }

    /// A click with the mouse cursor where the click is.
    void click(int row, int column, Half half = Half::Middle)
    {
        const QPoint at = point(row, column, half);
        // A click sent by QTest does not move the real cursor, and a view's clicked signal carries
        // an index but no position. Code that asks the cursor which half was hit would otherwise
        // see an old place.
        QCursor::setPos(viewport()->mapToGlobal(at));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
    }

    // A real double-click begins with an ordinary click, so the page receives that click as well.
    // Tests that use this also check that the first click changed nothing.
    void doubleClick(int row, int column)
    {
        const QPoint at = point(row, column);
        QCursor::setPos(viewport()->mapToGlobal(at));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
    }

    /// The right button's menu request at a point of the viewport.
    /// Waits for the menu a little only when none is expected.
    MenuPick menuAt(const QPoint& at, QStringList path = {}, int waitMs = 5000)
    {
        auto pick = std::make_shared<MenuPick>(MenuPick{std::move(path)});
        // Must come before the event is sent, because sendEvent does not return until the page has
        // handled the request, and that may include the whole life of the menu.
        pickFromNextMenu(pick, waitMs);
        // The event carries the same point twice, in viewport and in screen coordinates. They have
        // to agree, whichever of the two the page uses to find the entry or place the menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &event);
        return finishedPick(pick);
    }
    // For points on an entry, where a menu is expected; it keeps the long default wait.
    MenuPick menuAt(int row, int column, Half half, QStringList path = {})
    {
        return menuAt(point(row, column, half), std::move(path));
    }

    // Declared before page, because page is given its address: members are built in this order and
    // destroyed in reverse, so the shell outlives the page.
    QWidget shell;
    FormQueueMain page;
};

class QueuePageTest : public ::testing::Test {
protected:
    // The states are built from fx, which is declared first, so the failed run is already stored
    // when they are set up.
    QueuePageTest() : states(fx) {}

    QSharedPointer<QueueManager> queue() const { return states.project->queueManager(); }
    SharedScenario byState(int state) { return states.scenario(fx.tree1, fx.byState[size_t(state)]); }
    // Looks the row up anew on each call, since moves and priority changes shift entries. The
    // result is negative when the scenario is not in the queue, which the tests use to see that an
    // entry has left.
    int rowOf(const SharedScenario& s) const { return queue()->indexOf(s->getTreeId(), s->getScenarioId()); }
    // Only for a scenario that is in the queue, as the row is used unchecked.
    int priorityOf(const SharedScenario& s) const { return queue()->priorityAt(rowOf(s)); }

    /// Queued as the decision-tree page queues a scenario (priority 2).
    SharedScenario queueScenario(oldb::Id treeId, oldb::Id scenarioId)
    {
        SharedScenario s = states.scenario(treeId, scenarioId);
        // This leaves the queued scenario as the current one. A test that relies on another
        // current scenario has to set it again, as fillQueue does at its end.
        states.project->setCurrentScenario(treeId, scenarioId);
        s->on_run_clicked();
        return s;
    }

    /// The real queue in every state it holds, in queue order: "Plant B" failed (8),
    /// "Running" (10, held at the engine's question), "Queued" (9; the queue is held from
    /// here on), "Ready" (9), "Ready" of "Tree 2" cancelled before it ran (8) and
    /// "Optimised" (11). "Queued" stays the current scenario.
    void fillQueue()
    {
        // The order of these steps makes the order of the queue: entries of equal priority line up
        // as they are added. Running comes before Queued, and from Queued on the queue is held, so
        // the entries added later stay waiting. ASSERT needs a void function, so the scenarios are
        // handed on through members.
        failed = states.scenario(fx.tree2, fx.plantB);
        running = states.inState(S::Running);
        waiting = states.inState(S::Queued);
        ASSERT_TRUE(failed && running && waiting);
        ready = queueScenario(fx.tree1, fx.byState[S::Ready]);
        twin = queueScenario(fx.tree2, fx.twin);
        // A cancelled entry that has not run stays in the queue with the status Ready. Only
        // isCanceled tells it from a scenario that was never queued.
        twin->on_cancelRun_clicked();
        optimised = byState(S::Optimized);
        // Enqueued directly instead of through its run button, so the finished scenario keeps its
        // status and result while it has an entry.
        queue()->enqueue(fx.tree1, optimised->getScenarioId(), 2);
        states.project->setCurrentScenario(fx.tree1, waiting->getScenarioId());

        ASSERT_EQ(queue()->count(), 6);
        const SharedScenario order[] = {failed, running, waiting, ready, twin, optimised};
        for (int row = 0; row < 6; ++row)
            ASSERT_EQ(queue()->scenarioAt(row), order[row]) << row;
        // The status of the failed scenario is Ready, like that of the cancelled one. The two
        // differ in the run result and the cancelled flag, so both are checked here.
        ASSERT_EQ(failed->getStatus(), S::Ready);
        ASSERT_EQ(failed->getRunResult(), ScenarioData::RunFailed);
        ASSERT_EQ(twin->getStatus(), S::Ready);
        ASSERT_TRUE(twin->isCanceled());
        ASSERT_EQ(running->getStatus(), S::Running);
        ASSERT_EQ(waiting->getStatus(), S::Queued);
        ASSERT_EQ(ready->getStatus(), S::Queued);
        ASSERT_EQ(optimised->getStatus(), S::Optimized);
    }

    /// Sets the priorities in this order; entries of one priority keep this order, and
    /// the running entry, at 5, stays first.
    void arrange(const QList<QPair<SharedScenario, int>>& entries)
    {
        // Relies on setPriority placing an entry behind its equals even when the number stays the
        // same. From Queued:4, Ready:3, Plant B:2, setting waiting and ready to 2 puts both behind
        // Plant B, and setting Plant B to 2 again moves it behind them. Entries that are not
        // listed keep their priority.
        queue()->setPriority(rowOf(running), 5);
        for (const auto& [s, priority] : entries)
            queue()->setPriority(rowOf(s), priority);
    }

    /// "Name:priority" per row; the scenarios of "Tree 2" are "B:" + name.
    QStringList rows() const
    {
        QStringList list;
        for (int row = 0; row < queue()->count(); ++row) {
            const SharedScenario s = queue()->scenarioAt(row);
            // Both trees have a scenario named "Ready", so the prefix is needed to tell their rows
            // apart.
            const QString name = s->getTreeId() == fx.tree2 ? QStringLiteral("B:") + s->getName() : s->getName();
            list << QStringLiteral("%1:%2").arg(name).arg(queue()->priorityAt(row));
        }
        return list;
    }

    // Has to stay above states, which is constructed from it.
    FailedRunFixture fx;
    ScenarioStates states;
    SharedScenario failed, running, waiting, ready, twin, optimised;
};

// ---------------------------------------------------------------- the page

TEST_F(QueuePageTest, ShowsTheQueueInEveryRunStateWithScreenshot)
{
    fillQueue();
    QWidget shell;
    FormQueueMain page(nullptr, &shell, states.project);
    // The size the page has from its construction, read before the resize further down.
    EXPECT_EQ(page.size(), QSize(999, 296));
    EXPECT_EQ(page.objectName(), "FormQueueMain");
    EXPECT_EQ(page.mainWindow(), &shell);
    EXPECT_EQ(page.project(), states.project);

    QTableView* view = page.table();
    ASSERT_EQ(view->objectName(), "queueTable");
    EXPECT_EQ(view->model(), page.model());
    EXPECT_EQ(view->itemDelegate(), page.delegate());
    // Being children of the page, the model and the delegate are deleted with it.
    EXPECT_EQ(page.model()->parent(), &page);
    EXPECT_EQ(page.delegate()->parent(), &page);
    EXPECT_EQ(page.model()->rowCount(), 6);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_TRUE(view->horizontalHeader()->isHidden());
    EXPECT_TRUE(view->verticalHeader()->isHidden());
    EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 68);
    EXPECT_EQ(view->verticalHeader()->minimumSectionSize(), 68);
    EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(2), QHeaderView::ResizeToContents);
    auto* layout = qobject_cast<QVBoxLayout*>(page.layout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->objectName(), "verticalLayout");
    EXPECT_EQ(layout->stretch(0), 1);

    running->setRemaingTime(QStringLiteral("Remaining time: 00:04:10"));
    // Priorities other than 2 move these rows and make the picture show more than one priority.
    queue()->setPriority(rowOf(waiting), 4);
    queue()->setPriority(rowOf(twin), 1);
    page.resize(999, 460);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(50);
    EXPECT_FALSE(oltest::saveScreenshot(&page, oltest::currentTestName(), "queue").isEmpty());
}

// ---------------------------------------------------------------- clicks

TEST_F(QueuePageTest, TheActionIconActsByTheEntrysRunState)
{
    fillQueue();
    Page p(states.project);
    QSignalSpy completed(states.project.data(), &ProjectData::scenarioCompleted);
    // Puts the finished scenario back each time, because the cases before it take it out of the
    // queue. Cancelling then leaves it Optimized and cancelled at once, a state that fillQueue
    // does not make.
    auto cancelledAfterItFinished = [&] {
        queue()->enqueue(fx.tree1, optimised->getScenarioId(), 2);
        optimised->on_cancelRun_clicked();
        EXPECT_EQ(optimised->getStatus(), S::Optimized);
        EXPECT_TRUE(optimised->isCanceled());
        return optimised;
    };

    struct Case {
        const char* name;
        // A function and not a scenario, so that a case which prepares the queue does so when its
        // turn comes and not while the table is built.
        std::function<SharedScenario()> entry;
        QStringList answers;  ///< buttons of the dialogs the run button opens
        int statusAfter;
        bool inQueueAfter;
        bool canceledAfter;
        bool resultAfter;
        bool announced;
    };
    // The cases share one queue and run in order, each starting from what the last one left. The
    // fourth removes the finished entry, for example, and the fifth queues it again. Declining the
    // overwrite keeps the result but still takes the entry out.
    const Case cases[] = {
        {"a failed run is retried", [&] { return failed; }, {}, S::Queued, true, false, false, false},
        {"a run cancelled before it started is queued afresh", [&] { return twin; }, {}, S::Queued, true, false,
         false, false},
        {"a waiting entry is cancelled and leaves", [&] { return waiting; }, {}, S::Ready, false, true, false, false},
        {"a finished run is announced and leaves", [&] { return optimised; }, {}, S::Optimized, false, false, true,
         true},
        {"a finished scenario whose next run was cancelled: declining the overwrite keeps its result",
         cancelledAfterItFinished, {"confirmOverwriteCancel"}, S::Optimized, false, true, true, false},
        {"a finished scenario whose next run was cancelled is queued again, though not the current one",
         cancelledAfterItFinished, {"confirmOverwriteYes"}, S::Queued, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called before the entries are counted, since preparing the case may add one.
        const SharedScenario s = c.entry();
        completed.clear();
        const int before = queue()->count();
        ASSERT_GE(rowOf(s), 0);
        // Has to exist before the click, because a modal dialog holds the click until a button is
        // pressed.
        ModalAnswers answers(c.answers);
        p.click(rowOf(s), AbstractQueueTable::ActionColumn);
        EXPECT_TRUE(answers.done());
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join("; ").toStdString();
        EXPECT_EQ(s->getStatus(), c.statusAfter);
        EXPECT_EQ(rowOf(s) >= 0, c.inQueueAfter);
        EXPECT_EQ(s->isCanceled(), c.canceledAfter);
        EXPECT_EQ(s->hasResult(), c.resultAfter);
        EXPECT_EQ(p.page.model()->rowCount(), queue()->count()) << "the table follows";
        // A retried scenario reuses its entry: the count stays the same when it is queued again
        // and drops by one when it leaves.
        EXPECT_EQ(queue()->count(), before - (c.inQueueAfter ? 0 : 1)) << "one entry per scenario";
        if (c.announced) {
            ASSERT_EQ(completed.count(), 1);
            EXPECT_EQ(completed[0][0].value<oldb::Id>(), s->getTreeId());
            EXPECT_EQ(completed[0][1].value<oldb::Id>(), s->getScenarioId());
        } else {
            EXPECT_EQ(completed.count(), 0);
        }
    }
    EXPECT_EQ(states.project->currentScenarioId(), waiting->getScenarioId()) << "the re-run changed nothing else";

    // A running entry is cancelled, not removed; its entry goes when the run has stopped.
    p.click(rowOf(running), AbstractQueueTable::ActionColumn);
    // Checked straight after the click, before the engine has had time to stop. The status changes
    // first and the entry goes later, hence two separate waits.
    EXPECT_GE(rowOf(running), 0);
    EXPECT_TRUE(waitFor([&] { return running->getStatus() != S::Running; }));
    EXPECT_TRUE(running->isCanceled());
    EXPECT_TRUE(waitFor([&] { return rowOf(running) < 0; }, 10000));
    EXPECT_EQ(completed.count(), 0);
}

TEST_F(QueuePageTest, DoubleClickingAFinishedScenarioAnnouncesItAndKeepsIt)
{
    fillQueue();
    Page p(states.project);
    QSignalSpy completed(states.project.data(), &ProjectData::scenarioCompleted);

    struct Case {
        const char* name;
        SharedScenario entry;
        int column;
        int announcements;
    };
    const Case cases[] = {
        {"finished, scenario column", optimised, AbstractQueueTable::ProgressColumn, 1},
        {"finished, order column", optimised, AbstractQueueTable::OrderColumn, 0},
        {"waiting, scenario column", waiting, AbstractQueueTable::ProgressColumn, 0},
        {"failed, scenario column", failed, AbstractQueueTable::ProgressColumn, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        completed.clear();
        const QStringList before = rows();
        p.doubleClick(rowOf(c.entry), c.column);
        // An ASSERT, since the signal's arguments are read by index just below.
        ASSERT_EQ(completed.count(), c.announcements);
        if (c.announcements) {
            EXPECT_EQ(completed[0][0].value<oldb::Id>(), fx.tree1);
            EXPECT_EQ(completed[0][1].value<oldb::Id>(), c.entry->getScenarioId());
        }
        EXPECT_EQ(rows(), before) << "the entry stays";
    }
}

TEST_F(QueuePageTest, TheOrderColumnMovesAWaitingEntryByTheHalfClicked)
{
    fillQueue();
    queue()->removeAt(rowOf(failed));
    queue()->removeAt(rowOf(twin));
    // Plant B's failed entry is removed and the scenario queued afresh, which gives a third
    // waiting entry. The queue is still held, so it does not start.
    const SharedScenario plantB = queueScenario(fx.tree2, fx.plantB);
    Page p(states.project);

    struct Case {
        const char* name;
        QList<QPair<SharedScenario, int>> arrangement;
        SharedScenario clicked;
        Half half;
        QString answer;  ///< the question's button; empty: no question
        QString title, text;
        QStringList rows;
    };
    const QString up = "The item above has a higher priority. Do you want to increase this item's priority?";
    const QString down = "The item below has a lower priority. Do you want to decrease this item's priority?";
    const QString yes = FormQueueMain::kQuestionYes, no = FormQueueMain::kQuestionNo;
    // One Yes changes the priority by a single step. Ready at 2 under Queued at 3 becomes 3, lands
    // behind its new equal and is then moved above it. Under Queued at 4 it also becomes 3, which
    // is still lower, so the order stays. Downwards, Queued goes from 3 to 2 and ends behind both
    // Ready and Plant B, not just one row lower.
    const Case cases[] = {
        {"same priority above: moved up at once",
         {{waiting, 2}, {ready, 2}, {plantB, 2}, {optimised, 1}}, plantB, Half::Upper, {}, {}, {},
         {"Running:5", "Queued:2", "B:Plant B:2", "Ready:2", "Optimised:1"}},
        {"higher priority above, No: nothing",
         {{waiting, 3}, {ready, 2}, {plantB, 2}, {optimised, 1}}, ready, Half::Upper, no, "Increase Priority", up,
         {"Running:5", "Queued:3", "Ready:2", "B:Plant B:2", "Optimised:1"}},
        {"one step higher above, Yes: raised, then moved up",
         {{waiting, 3}, {ready, 2}, {plantB, 2}, {optimised, 1}}, ready, Half::Upper, yes, "Increase Priority", up,
         {"Running:5", "Ready:3", "Queued:3", "B:Plant B:2", "Optimised:1"}},
        {"two steps higher above, Yes: raised only",
         {{waiting, 4}, {ready, 2}, {plantB, 2}, {optimised, 1}}, ready, Half::Upper, yes, "Increase Priority", up,
         {"Running:5", "Queued:4", "Ready:3", "B:Plant B:2", "Optimised:1"}},
        {"same priority below: moved down at once",
         {{waiting, 2}, {ready, 2}, {plantB, 2}, {optimised, 1}}, waiting, Half::Lower, {}, {}, {},
         {"Running:5", "Ready:2", "Queued:2", "B:Plant B:2", "Optimised:1"}},
        {"lower priority below, No: nothing",
         {{waiting, 3}, {ready, 2}, {plantB, 2}, {optimised, 1}}, waiting, Half::Lower, no, "Decrease Priority", down,
         {"Running:5", "Queued:3", "Ready:2", "B:Plant B:2", "Optimised:1"}},
        {"lower priority below, Yes: lowered, and the queue puts it behind its new equals",
         {{waiting, 3}, {ready, 2}, {plantB, 2}, {optimised, 1}}, waiting, Half::Lower, yes, "Decrease Priority", down,
         {"Running:5", "Ready:2", "B:Plant B:2", "Queued:2", "Optimised:1"}},
        {"under the running entry: no move and no question",
         {{waiting, 2}, {ready, 2}, {plantB, 2}, {optimised, 1}}, waiting, Half::Upper, {}, {}, {},
         {"Running:5", "Queued:2", "Ready:2", "B:Plant B:2", "Optimised:1"}},
        {"a waiting last row, lower half: nothing",
         {{waiting, 2}, {ready, 2}, {optimised, 1}, {plantB, 1}}, plantB, Half::Lower, {}, {}, {},
         {"Running:5", "Queued:2", "Ready:2", "Optimised:1", "B:Plant B:1"}},
        {"a finished entry is never moved",
         {{waiting, 2}, {ready, 2}, {plantB, 2}, {optimised, 1}}, optimised, Half::Upper, {}, {}, {},
         {"Running:5", "Queued:2", "Ready:2", "B:Plant B:2", "Optimised:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the whole order again for each case, so no case depends on where the last one left
        // the entries.
        arrange(c.arrangement);
        ModalAnswers answers(c.answer.isEmpty() ? QStringList() : QStringList{c.answer});
        p.click(rowOf(c.clicked), AbstractQueueTable::OrderColumn, c.half);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join("; ").toStdString();
        if (c.answer.isEmpty()) {
            // No button was prepared for these cases, and none may have been pressed: the click
            // either moves the entry at once or does nothing.
            EXPECT_TRUE(answers.answered.empty());
            continue;
        }
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].title, c.title);
        EXPECT_EQ(answers.answered[0].text, c.text);
        EXPECT_EQ(answers.answered[0].buttonAfter, c.answer == yes ? "&Yes" : "&No");
    }
}

// ---------------------------------------------------------------- context menu

TEST_F(QueuePageTest, TheContextMenuOffersWhatTheEntryAllows)
{
    fillQueue();
    queue()->removeAt(rowOf(failed));
    Page p(states.project);
    // Running 5, Queued 2, Ready 2, Plant B... gone; twin cancelled 1 and Optimised 1 last.
    arrange({{waiting, 2}, {ready, 2}, {optimised, 1}, {twin, 1}});
    // The cases below name fixed row numbers, so they mean nothing unless this order holds.
    ASSERT_EQ(rows(), QStringList({"Running:5", "Queued:2", "Ready:2", "Optimised:1", "B:Ready:1"}));

    const QString priority = "Set Priority(High,Low)";
    struct Case {
        const char* name;
        int row, column;
        Half half;
        QStringList entries;
    };
    // Outside the order column a move is offered only beside a neighbour of equal priority. In the
    // order column the half picks the direction, and a lower priority below is allowed too: row 2
    // has no Move Down in column 0 but offers it in the lower half of column 2. The running entry
    // blocks a move up past it, and so does the finished one above row 4. Removal is offered for
    // the finished and the cancelled entry.
    const Case cases[] = {
        {"running, first row", 0, 1, Half::Middle, {priority}},
        {"under the running entry", 1, 1, Half::Middle, {priority, "Move Down"}},
        {"same priority above, lower below", 2, 0, Half::Middle, {priority, "Move Up"}},
        {"finished, same priority below", 3, 1, Half::Middle, {priority, "Move Down", "Remove from Queue"}},
        {"cancelled, last row, under a finished entry", 4, 1, Half::Middle, {priority, "Remove from Queue"}},
        {"order column, upper half", 2, 2, Half::Upper, {priority, "Move Up"}},
        {"order column, lower half", 2, 2, Half::Lower, {priority, "Move Down"}},
        {"order column, upper half under the running entry", 1, 2, Half::Upper, {priority}},
        {"order column, upper half of the first row", 0, 2, Half::Upper, {priority}},
        {"order column, lower half of the last row", 4, 2, Half::Lower, {priority, "Remove from Queue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuPick pick = p.menuAt(c.row, c.column, c.half);
        ASSERT_TRUE(pick.opened);
        EXPECT_EQ(pick.title, "Menu");
        EXPECT_EQ(pick.entries, c.entries);
    }
    EXPECT_EQ(rows(), QStringList({"Running:5", "Queued:2", "Ready:2", "Optimised:1", "B:Ready:1"}))
        << "a closed menu changes nothing";

    // No entry under the point: no menu.
    const MenuPick none = p.menuAt(QPoint(20, p.view()->rowViewportPosition(4) + 68 + 20), {}, 300);
    // The point lies 20 pixels under the fifth and last row, at 4 × 68 + 68 + 20 = 360, which is
    // still inside the page's height of 480.
    EXPECT_FALSE(none.opened);
}

TEST_F(QueuePageTest, MenuActionsKeepPrioritiesWithinOneToFiveAndMoveOrRemoveTheEntry)
{
    fillQueue();
    queue()->removeAt(rowOf(failed));
    Page p(states.project);

    struct Case {
        const char* name;
        int start;
        QString step;
        int priority;
    };
    // High and Low are steps and not fixed levels: 2 becomes 3 or 1, while 5 and 1 stay where they
    // are.
    for (const Case c : {Case{"raised", 2, "High", 3}, Case{"raised at 5", 5, "High", 5}, Case{"lowered", 2, "Low", 1},
                         Case{"lowered at 1", 1, "Low", 1}}) {
        SCOPED_TRACE(c.name);
        arrange({{ready, c.start}});
        const MenuPick pick = p.menuAt(rowOf(ready), AbstractQueueTable::ProgressColumn, Half::Middle,
                                       {"Set Priority", c.step});
        ASSERT_TRUE(pick.opened);
        EXPECT_EQ(priorityOf(ready), c.priority);
    }

    struct Move {
        const char* name;
        QList<QPair<SharedScenario, int>> arrangement;
        SharedScenario entry;
        int column;
        Half half;
        QString step;
        QString answer;
        QStringList rows;
    };
    // The two removals come last because they take their entries out for good; the final
    // arrangement therefore no longer lists the finished scenario. In the Move Down with a
    // question, Ready drops from 2 to 1 and goes behind both entries that already have 1.
    const Move moves[] = {
        {"Move Up beside an equal: moved without a question",
         {{waiting, 2}, {ready, 2}, {optimised, 1}, {twin, 1}}, ready, 1, Half::Middle, "Move Up", {},
         {"Running:5", "Ready:2", "Queued:2", "Optimised:1", "B:Ready:1"}},
        {"Move Down beside an equal: moved without a question",
         {{waiting, 2}, {ready, 2}, {optimised, 1}, {twin, 1}}, waiting, 0, Half::Middle, "Move Down", {},
         {"Running:5", "Ready:2", "Queued:2", "Optimised:1", "B:Ready:1"}},
        {"Move Up under a higher priority: asked, raised and moved",
         {{waiting, 3}, {ready, 2}, {optimised, 1}, {twin, 1}}, ready, 2, Half::Upper, "Move Up",
         FormQueueMain::kQuestionYes, {"Running:5", "Ready:3", "Queued:3", "Optimised:1", "B:Ready:1"}},
        {"Move Down over a lower priority: asked and lowered",
         {{waiting, 2}, {ready, 2}, {optimised, 1}, {twin, 1}}, ready, 2, Half::Lower, "Move Down",
         FormQueueMain::kQuestionYes, {"Running:5", "Queued:2", "Optimised:1", "B:Ready:1", "Ready:1"}},
        {"Remove from Queue of a finished entry",
         {{waiting, 2}, {ready, 2}, {optimised, 1}, {twin, 1}}, optimised, 1, Half::Middle, "Remove from Queue", {},
         {"Running:5", "Queued:2", "Ready:2", "B:Ready:1"}},
        {"Remove from Queue of a cancelled entry",
         {{waiting, 2}, {ready, 2}, {twin, 1}}, twin, 2, Half::Middle, "Remove from Queue", {},
         {"Running:5", "Queued:2", "Ready:2"}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        arrange(m.arrangement);
        ModalAnswers answers(m.answer.isEmpty() ? QStringList() : QStringList{m.answer});
        const MenuPick pick = p.menuAt(rowOf(m.entry), m.column, m.half, {m.step});
        ASSERT_TRUE(pick.opened);
        EXPECT_EQ(rows(), m.rows);
        // All prepared buttons must have been used, so a move that should ask but does not fails
        // here even when the rows come out right.
        EXPECT_TRUE(answers.done());
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join("; ").toStdString();
        EXPECT_EQ(p.page.model()->rowCount(), queue()->count());
    }
    // Checked after all moves, because the removed entries can only be judged by their scenarios
    // now.
    EXPECT_EQ(optimised->getStatus(), S::Optimized) << "removing a finished entry keeps its result";
    EXPECT_EQ(twin->getStatus(), S::Ready);
}

// ---------------------------------------------------------------- no project

TEST(QueuePageWithoutProject, NeitherClicksNorMenusDoAnything)
{
    FormQueueMain page(nullptr, nullptr, SharedProject());
    EXPECT_EQ(page.model()->rowCount(), 0);
    EXPECT_EQ(page.mainWindow(), nullptr);
    page.resize(400, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Given no buttons, this only records dialogs: any that opens shows up in unexpected.
    ModalAnswers answers({});
    auto pick = std::make_shared<MenuPick>();
    // Started before the calls, so a menu opened by any of them would be noticed. The short wait
    // is enough, as none is expected.
    pickFromNextMenu(pick, 300);
    // The slots are called directly with invalid indexes, since an empty table has no cell that
    // could produce a click signal. They have to cope with both the missing project and the
    // missing row.
    page.on_queueTable_clicked(QModelIndex());
    page.on_queueTable_doubleClicked(QModelIndex());
    page.showContextMenu(QPoint(10, 10));
    QTest::mouseClick(page.table()->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(finishedPick(pick).opened);
    EXPECT_TRUE(answers.unexpected.isEmpty());
}

}  // namespace
