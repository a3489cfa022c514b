// The scenario tabs container over real scenarios: opening, selecting, closing and
// removing tabs, the decision-tree page, the page chosen per run state, runs, the
// field calculator and the edit lock's way back.

#include "app/ScenarioTabMain.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "common/CallFormButton.h"
#include "common/ComboBoxRecovery.h"
#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonGroup.h"
#include "scenario/DestinationModel.h"
#include "scenario/FormDestinations.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/FullDisk.h"
#include "testsupport/fixtures/OnDisk.h"
#include "testsupport/fixtures/ScenarioFixture.h"
#include "testsupport/fixtures/Waiting.h"
#include "oldb/oldb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using apptest::settle;
using fixtures::ModalAnswers;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using S = ScenarioData::Status;

namespace {

/// Hands each modal widget that opens to `handle` until it returns true for one (polls
/// every 10 ms for at most two minutes, as a slow machine may need): for dialogs whose
/// steps open dialogs of their own.
void whenModal(std::function<bool(QWidget*)> handle, int tries = 12000)
{
    // The timer only arms the poll and returns, so a test calls this before the click or signal
    // that opens the dialog, which blocks in its own event loop; the timer then fires inside that
    // loop. `handle` is copied into each new timer, but locals it captures by reference have to
    // outlive the polling.
    QTimer::singleShot(10, [handle, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        // Stops at the first dialog `handle` accepts. When the tries run out it just stops arming
        // timers and reports no failure, so the test has to check for the outcome it expects.
        // `handle` is called only with a dialog that is open, never with null.
        if ((!modal || !handle(modal)) && tries > 0)
            whenModal(handle, tries - 1);
    });
}

/// Clicks a button of a modal dialog of the given class and title.
template <class Dialog>
bool clickIn(QWidget* modal, const char* button, const QString& title = QString())
{
    auto* dialog = qobject_cast<Dialog*>(modal);
    if (!dialog || (!title.isEmpty() && dialog->windowTitle() != title))
        return false;
    // The result is true even when no button of that name is found: the dialog was the right one,
    // so the polling ends without a click.
    if (auto* b = dialog->template findChild<QPushButton*>(QString::fromLatin1(button)))
        b->click();
    return true;
}

// Each test gets its own window, project fixture, scenarios and tabs container. Tests drive the
// container through `open`, its slots or the signals of its pages, then compare the tab, the form
// and the ribbon groups shown with the state of the scenario and, where storing matters, with the
// project's file.
class ScenarioTabMainTest : public ::testing::Test {
protected:
    ScenarioTabMainTest() : states(fx)
    {
        main = std::make_unique<ScenarioTabMain>(&w.window, w.bar, w.stack);
        main->setProject(states.project);
    }
    // The container goes first, while the window, bar and stack it was given and the project it
    // shows still exist. The turns after it let queued calls run out before those members are
    // destroyed in their turn.
    ~ScenarioTabMainTest() override
    {
        main.reset();
        settle();
        // processEvents() outside a running event loop leaves deleteLater() requests waiting, so
        // they are sent by hand. Without this, widgets given up in one test could live on into the
        // destruction of its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    /// Opens a tab as the decision-tree page does: the scenario, then edit or show.
    void open(const SharedScenario& s, bool edit = true)
    {
        // Sends the page's own signals, so the container's connections are tested along with its
        // slots. The order counts: the first signal hands over the scenario and the second says
        // how to open it. Callers look at the tab straight afterwards, without a turn of the event
        // loop.
        emit main->decisionTreePage()->sendScenario(s);
        if (edit)
            emit main->decisionTreePage()->editScenarioSended(s);
        else
            emit main->decisionTreePage()->showScenarioSended(s);
    }
    // The tests expect 1 with no scenario tab, the decision trees' own group, and 6 with one or
    // more tabs: that group and five of the current tab.
    int groupCount() const { return main->ribbonPage()->groupCount(); }
    // Null without a current tab, so a qobject_cast of the result gives null and the check fails
    // instead of following a null pointer.
    QWidget* shownForm() const
    {
        ScenarioTab* tab = main->currentScenarioTab();
        return tab ? tab->currentForm() : nullptr;
    }

    // The order of these members matters. `states` is built from `fx`, so it has to follow it, and
    // `main` holds on to parts of `w` and the project of `states`, so it is declared last.
    apptest::RibbonWindow w;
    ScenarioFixture fx;
    ScenarioStates states;
    std::unique_ptr<ScenarioTabMain> main;
};

TEST_F(ScenarioTabMainTest, BuildsItsPagesAndStartsOnTheDecisionTrees)
{
    EXPECT_EQ(main->objectName(), "scenarioTab");
    EXPECT_EQ(main->ribbonPage()->objectName(), "scenarioTab");
    EXPECT_EQ(main->ribbonPage()->title(), "&SCENARIOS");
    EXPECT_EQ(main->centralPage()->objectName(), "scenarioTabMain");
    // One index serves both the central stack and the ribbon bar; later tests use pageIndex() for
    // either, which holds only as long as the two pages are added at the same position.
    EXPECT_EQ(w.stack->indexOf(main->centralPage()), main->pageIndex());
    EXPECT_EQ(w.bar->pageIndex(main->ribbonPage()), main->pageIndex());
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::NoMode);
    EXPECT_EQ(main->currentTabIndex(), -1);
    EXPECT_TRUE(main->tabs()->tabsClosable());
    ASSERT_EQ(groupCount(), 1);
    EXPECT_EQ(main->decisionTreesAction()->objectName(), "callFormDecisionTrees");
    EXPECT_EQ(main->decisionTreesAction()->text(), "&Decision Trees");
    EXPECT_EQ(main->decisionTreePage()->project(), states.project);

    // Until a page is asked for the mode is NoMode and no tab is current (-1). This call is what
    // puts the decision-tree page first in the central layout and checks its ribbon button.
    main->setFocusFormDecisionTree();
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::DecisionTreeMode);
    EXPECT_TRUE(main->decisionTreesAction()->isChecked());
    EXPECT_EQ(main->centralPage()->layout()->indexOf(main->decisionTreePage()), 0);
}

TEST_F(ScenarioTabMainTest, TabsOpenSelectCloseAndTheLastCloseShowsTheDecisionTrees)
{
    SharedScenario ready = states.inState(S::Ready), optimised = states.inState(S::Optimized);
    open(ready);
    ASSERT_EQ(main->tabs()->count(), 1);
    EXPECT_EQ(main->tabs()->tabText(0), "Ready");
    EXPECT_EQ(main->currentScenario(), ready);
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::ScenarioMode);
    EXPECT_TRUE(qobject_cast<pages::Schedule*>(shownForm()));  // a ready scenario opens on its overview
    EXPECT_EQ(groupCount(), 6);

    // The second tab replaces the first one's groups on the ribbon: the count stays at 1 + 5 = 6,
    // where adding without removing would give 11.
    open(optimised);
    ASSERT_EQ(main->tabs()->count(), 2);
    EXPECT_EQ(main->currentTabIndex(), 1);
    EXPECT_TRUE(qobject_cast<pages::Report*>(shownForm()));
    EXPECT_EQ(groupCount(), 6) << "only the current tab's groups stand after the first";

    // Opening an open scenario again selects its tab.
    open(ready);
    EXPECT_EQ(main->tabs()->count(), 2);
    EXPECT_EQ(main->currentTabIndex(), 0);
    EXPECT_EQ(main->tabs()->currentIndex(), 0);
    EXPECT_EQ(groupCount(), 6);

    // A click on the other tab: its groups, its last form, the project's current scenario.
    main->onTabBarClicked(1);
    EXPECT_EQ(main->currentScenario(), optimised);
    EXPECT_TRUE(qobject_cast<pages::Report*>(shownForm()));
    EXPECT_EQ(states.project->currentScenarioId(), optimised->getScenarioId());
    EXPECT_TRUE(main->currentScenarioTab()->action(ReportForm)->isChecked());
    EXPECT_EQ(groupCount(), 6);

    // Closing the tab that is not current keeps the current tab and its view.
    main->onTabBarClose(0);
    settle();
    EXPECT_EQ(main->tabs()->count(), 1);
    EXPECT_EQ(main->currentScenario(), optimised);
    // The optimised tab stood at 1 and moves down to 0 when its left neighbour goes. The index has
    // to follow although the current scenario has not changed; a stale 1 would point past the only
    // tab.
    EXPECT_EQ(main->currentTabIndex(), 0);
    EXPECT_EQ(groupCount(), 6);
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::ScenarioMode);

    // The remaining tab is at 0 now. With it the scenario's groups leave the ribbon, which brings
    // the count from 6 back to 1.
    main->onTabBarClose(0);
    settle();
    EXPECT_EQ(main->tabs()->count(), 0);
    EXPECT_EQ(main->currentTabIndex(), -1);
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::DecisionTreeMode);
    EXPECT_TRUE(main->decisionTreesAction()->isChecked());
    EXPECT_EQ(groupCount(), 1);
}

TEST_F(ScenarioTabMainTest, RegressionSwitchingTabsLeavesNoButtonHelpersBehind)
{
    SharedScenario ready = states.inState(S::Ready), optimised = states.inState(S::Optimized);
    open(ready);
    open(optimised);
    auto* first = qobject_cast<ScenarioTab*>(main->tabs()->widget(0));
    auto* second = qobject_cast<ScenarioTab*>(main->tabs()->widget(1));
    ASSERT_TRUE(first && second);
    // Counts the helpers below one tab, at whatever depth, so that what one tab gains cannot hide
    // what the other loses.
    const auto helpers = [](ScenarioTab* tab) { return tab->findChildren<CallFormButton*>().size(); };
    // The second tab is current here, so its count is the measure for a tab on the ribbon. It has
    // to be above zero, or the comparisons in the loop would hold with no helpers at all.
    const int onTheRibbon = helpers(second);
    EXPECT_GT(onTheRibbon, 0);
    EXPECT_EQ(helpers(first), 0) << "a tab off the ribbon keeps none";
    // Several rounds, since helpers left behind add up: a tab that kept its old set would show
    // twice the measure the next time it came back to the ribbon.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        main->onTabBarClicked(0);
        EXPECT_EQ(helpers(first), onTheRibbon);
        EXPECT_EQ(helpers(second), 0);
        main->onTabBarClicked(1);
        EXPECT_EQ(helpers(second), onTheRibbon);
        EXPECT_EQ(helpers(first), 0);
    }
    // Their buttons still work after the switches.
    second->action(ScheduleForm)->trigger();
    EXPECT_TRUE(qobject_cast<pages::Schedule*>(shownForm()));
}

// A scenario with a result is stored beside it: the result stays, nothing is asked.
TEST_F(ScenarioTabMainTest, ClosingStoresAModifiedScenarioAndKeepsAResult)
{
    SharedScenario ready = states.inState(S::Ready), optimised = states.inState(S::Optimized);
    struct Way {
        const char* name;
        std::function<void()> close;
    };
    const Way ways[] = {
        {"each tab closed", [&] {
             // From the right: closing tab 0 first would move the other one to 0 and leave nothing
             // at 1.
             main->onTabBarClose(1);
             main->onTabBarClose(0);
         }},
        {"the program ending with the tabs open", [&] { main->saveOpenScenarios(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The text names the way, so the second round cannot pass on what the first one stored.
        const QString text = QStringLiteral("changed on the page, then ") + way.name;
        for (const SharedScenario& s : {ready, optimised}) {
            open(s);
            s->setDescription(text);
            ASSERT_TRUE(s->isModified());
        }
        // Both scenarios are modified and have a tab at this point. No answers are set up for
        // dialogs, as neither way is expected to ask, not even for the optimised scenario whose
        // result has to stay.
        way.close();
        settle();
        EXPECT_FALSE(ready->isModified());
        EXPECT_FALSE(optimised->isModified());
        EXPECT_TRUE(optimised->hasResult());
        // Written to the file: a fresh look at the project sees it.
        for (const SharedScenario& s : {ready, optimised}) {
            const std::string stored = fixtures::readOnDisk(fx.path, [&](const oldb::P& p) {
                return p->getTree(fx.tree1)->getScenario(s->getScenarioId())->getSettings().description;
            });
            EXPECT_EQ(stored, text.toStdString());
        }
    }
}

TEST_F(ScenarioTabMainTest, FocusStatusOpensTheFormOfTheFirstInvalidSection)
{
    open(states.inState(S::Ready));
    struct Case {
        int status;
        int form;  // NoForm: none, but the scenario pane
    };
    // Pairs a status with the form that has to open, for example 2 with the economics page. Status
    // 0 opens no form of its own and only brings the scenario pane to the front.
    const Case cases[] = {{0, NoForm},       {1, DestinationsForm}, {2, EconomicsForm}, {3, ProductionForm},
                          {4, AverageForm},  {5, SumForm},          {6, GeometricForm}, {7, SurfaceLimitsForm}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Puts each case at the same start: the tab was last on its overview and the decision
        // trees are in front. The form opened by the case before therefore cannot make this one
        // pass.
        main->setFocusFormDecisionTree();
        main->currentScenarioTab()->setFocusFormSchedule();
        main->setFocusFormDecisionTree();
        main->setFocusStatus(c.status);
        EXPECT_EQ(main->centralMode(), ScenarioTabMain::ScenarioMode);
        // For status 0 the last form is still the overview set above, which shows that the pane
        // came forward without changing the form. For the others it is the form in the table.
        EXPECT_EQ(main->currentScenarioTab()->getLastForm(), c.form == NoForm ? int(ScheduleForm) : c.form);
    }
    // Beyond the sections: nothing.
    main->setFocusFormDecisionTree();
    main->setFocusStatus(S::Ready);
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::DecisionTreeMode);
}

TEST_F(ScenarioTabMainTest, ShowAndEditChooseThePageByRunStateWhenTheTabShowedNothingYet)
{
    apptest::OpenedUrls opened;
    // Both spies live through all the cases. The queue is judged by the difference over one
    // opening, the viewer by its total at the end.
    QSignalSpy queue(main.get(), &ScenarioTabMain::callQueue);
    QSignalSpy viewer(main.get(), &ScenarioTabMain::callViewerItem);
    struct Case {
        int state;
        int shown;   // form after showScenario (NoForm: none)
        int edited;  // form after editScenario
    };
    // 10 before 9: the running one needs the queue that 9 holds.
    const Case cases[] = {
        {0, NoForm, NoForm},
        {1, DestinationsForm, DestinationsForm},
        {2, EconomicsForm, EconomicsForm},
        {3, ProductionForm, ProductionForm},
        {4, AverageForm, AverageForm},
        {5, SumForm, SumForm},
        // The stored fault of the state-6 scenario, a surface it lacks, shows as state 7
        // once the tab revalidates it.
        {6, SurfaceLimitsForm, NoForm},
        {10, NoForm, ScheduleForm},
        {9, NoForm, ScheduleForm},
        {11, ReportForm, ReportForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SharedScenario s = states.inState(c.state);
        ASSERT_TRUE(s);
        // Show comes first, then edit, each in a tab of its own: the tab is removed at the end of
        // the round, because one that had already shown a form would reopen at that form whatever
        // the run state.
        for (bool edit : {false, true}) {
            SCOPED_TRACE(edit ? "edit" : "show");
            const int queueBefore = queue.count();
            open(s, edit);
            ScenarioTab* tab = main->currentScenarioTab();
            ASSERT_TRUE(tab);
            EXPECT_EQ(tab->scenario(), s);
            EXPECT_EQ(w.bar->currentPageIndex(), main->pageIndex());
            EXPECT_EQ(tab->getLastForm(), edit ? c.edited : c.shown);
            // Only showing a queued or running scenario calls for the queue, and once. Editing the
            // same scenario opens its overview and leaves the queue alone.
            EXPECT_EQ(queue.count() - queueBefore, !edit && (c.state == S::Queued || c.state == S::Running) ? 1 : 0);
            EXPECT_EQ(groupCount(), 6);
            main->onTabBarRemove(main->currentTabIndex());
            settle();
        }
    }
    // An optimised scenario shown: its results, the viewer at it and its report.
    EXPECT_EQ(viewer.count(), 1);
    EXPECT_EQ(viewer.at(0).at(0).toString(), QString());
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_TRUE(opened.urls[0].toLocalFile().endsWith("Optimised.xlsx")) << opened.urls[0].toString().toStdString();
}

TEST_F(ScenarioTabMainTest, ShowingAReadyScenarioQueuesItsRun)
{
    // Called before the scenario is opened, because showing a ready scenario queues its run at
    // once and the status is read without a turn of the event loop.
    states.holdQueue();
    SharedScenario s = states.inState(S::Ready);
    open(s, false);
    EXPECT_EQ(s->getStatus(), S::Queued);
    EXPECT_EQ(main->currentScenarioTab()->getLastForm(), NoForm);
    EXPECT_EQ(states.project->queueManager()->count(), 1);
}

TEST_F(ScenarioTabMainTest, ATabReopensAtItsLastForm)
{
    SharedScenario s = states.inState(S::InvalidGeometric);
    open(s);
    EXPECT_EQ(main->currentScenarioTab()->getLastForm(), NoForm) << "edit opens nothing for a geometric fault";
    // A new tab shows no form here, so the averages page found on the way back can come only from
    // what the tab remembered. Show and edit then agree, although in a new tab they choose by
    // different rules.
    main->currentScenarioTab()->setFocusFormAverage();
    main->setFocusFormDecisionTree();
    for (bool edit : {false, true}) {
        open(s, edit);
        EXPECT_TRUE(qobject_cast<pages::Average*>(shownForm()));
        EXPECT_EQ(main->centralMode(), ScenarioTabMain::ScenarioMode);
    }
}

TEST_F(ScenarioTabMainTest, ScenariosOfOneNameInTwoTreesGetTabsOfTheirOwn)
{
    SharedScenario first = states.inState(S::Ready);
    SharedScenario twin = states.scenario(fx.tree2, fx.twin);
    ASSERT_EQ(first->getName(), twin->getName());
    open(first);
    // Leaves the first tab on a page other than the overview on which the twin opens. Were the two
    // tabs mixed up, the form shown would tell.
    main->currentScenarioTab()->setFocusFormEconomics();
    open(twin);
    ASSERT_EQ(main->tabs()->count(), 2);
    // The two labels are equal, so a tab cannot be found by its text. Tree and scenario id
    // together identify it, which is why the removal below names both.
    EXPECT_EQ(main->tabs()->tabText(0), main->tabs()->tabText(1));
    EXPECT_EQ(main->currentScenario(), twin);
    EXPECT_TRUE(qobject_cast<pages::Schedule*>(shownForm()));
    EXPECT_EQ(main->currentScenarioTab()->getLastForm(), ScheduleForm);

    // Each reopens its own tab, where it was left.
    open(first);
    EXPECT_EQ(main->currentScenario(), first);
    EXPECT_TRUE(qobject_cast<pages::Economics*>(shownForm()));
    EXPECT_TRUE(main->hasScenarioTab(twin));

    // Removing one scenario closes its tab only.
    main->removeScnTabBar(fx.tree2, twin->getScenarioId());
    settle();
    ASSERT_EQ(main->tabs()->count(), 1);
    EXPECT_EQ(main->currentScenario(), first);
}

TEST_F(ScenarioTabMainTest, AnEditOfALockedScenarioComesBackToItsOwnTab)
{
    // The key has to reach the field through the real focus, and that needs a shown, active
    // window; the test stops here if the window never becomes active.
    w.window.show();
    QApplication::setActiveWindow(&w.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    SharedScenario optimised = states.inState(S::Optimized);
    SharedScenario twin = states.scenario(fx.tree2, fx.twin);
    // The twin is opened first, so it has tab 0 and the locked scenario tab 1. The clicks below
    // rely on that order.
    open(twin);
    open(optimised);
    main->currentScenarioTab()->setFocusFormAverage();
    QWidget* form = shownForm();
    auto* edit = new QLineEdit(form);
    edit->setObjectName("minimumEdit");
    form->layout()->addWidget(edit);
    edit->show();
    main->onTabBarClicked(0);  // the twin is current when the edit comes back
    main->onTabBarClicked(1);
    // The form and its field are taken anew after the two switches, as coming back to a tab may
    // build its form again. The pointers from before are not used any more.
    form = shownForm();
    edit = new QLineEdit(form);
    edit->setObjectName("minimumEdit");
    form->layout()->addWidget(edit);
    settle();  // a new form shows a turn after it joins its layout
    edit->setFocus();
    QSignalSpy updated(states.project.data(), &ProjectData::projectUpdated);

    // A key in the locked scenario's page: the lock asks, the planner drops the results.
    QTest::keyClick(edit, Qt::Key_5);
    QDialog* choice = nullptr;
    // The dialog is looked for among the top-level widgets by its object name, for up to 5 s.
    // Inside the loop `w` is the widget at hand and hides the fixture's window of the same name.
    ASSERT_TRUE(fixtures::waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "scenarioEditChoiceDialog" && w->isVisible())
                choice = qobject_cast<QDialog*>(w);
        return choice != nullptr;
    }, 5000));
    // Moves to the twin's tab while the question is still open. The way back therefore has to come
    // from what was recorded with the edit, the scenario and its page, and not from the tab that
    // happens to be current.
    main->onTabBarClicked(0);
    // Choosing to drop the results unlocks the scenario. The container then has to select tab 1
    // again and show the averages page, without adding a third tab.
    choice->findChild<QAbstractButton*>("deleteScenarioResultsForEdit")->click();
    settle(10);

    EXPECT_FALSE(optimised->hasResult());
    EXPECT_EQ(main->currentScenario(), optimised);
    EXPECT_EQ(main->tabs()->count(), 2);
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::ScenarioMode);
    EXPECT_TRUE(qobject_cast<pages::Average*>(shownForm()));
    EXPECT_EQ(states.project->currentScenarioId(), optimised->getScenarioId());
    EXPECT_GE(updated.count(), 1);
    EXPECT_EQ(groupCount(), 6);
}

TEST_F(ScenarioTabMainTest, AnEditReadyForAStillLockedOrRemovedScenarioIsIgnored)
{
    SharedScenario optimised = states.inState(S::Optimized);
    open(states.inState(S::Ready));
    ScenarioEditLocation location;
    location.lastForm = AverageForm;
    // The optimised scenario still has its result and so is still locked; the next call passes no
    // scenario at all. Neither may open a tab, so the count stays at the one opened above.
    main->openEditedScenario(optimised, location);
    main->openEditedScenario(SharedScenario(), location);
    EXPECT_EQ(main->tabs()->count(), 1);
    // An editable scenario without a tab gets one, at the recorded page.
    SharedScenario twin = states.scenario(fx.tree2, fx.twin);
    main->openEditedScenario(twin, location);
    EXPECT_EQ(main->tabs()->count(), 2);
    EXPECT_EQ(main->currentScenario(), twin);
    EXPECT_TRUE(qobject_cast<pages::Average*>(shownForm()));
}

TEST_F(ScenarioTabMainTest, RemovedScenariosLoseTheirTabs)
{
    SharedScenario ready = states.inState(S::Ready), optimised = states.inState(S::Optimized);
    SharedScenario plantB = states.scenario(fx.tree2, fx.plantB);
    for (const SharedScenario& s : {ready, optimised, plantB})
        open(s);

    // Tree 0 matches any tree.
    emit main->decisionTreePage()->removeScnTabBar(plantB->getScenarioId());
    settle();
    EXPECT_EQ(main->tabs()->count(), 2);
    // Another tree's id does not match.
    main->removeScnTabBar(fx.tree2, ready->getScenarioId());
    EXPECT_EQ(main->tabs()->count(), 2);

    // Deleting a scenario in the project closes its tab.
    states.project->removeScenario(ready->getScenarioId(), fx.tree1);
    settle();
    ASSERT_EQ(main->tabs()->count(), 1);
    EXPECT_EQ(main->currentScenario(), optimised);

    main->removeScnTabBar(0, optimised->getScenarioId());
    settle();
    EXPECT_EQ(main->tabs()->count(), 0);
    EXPECT_EQ(main->currentTabIndex(), -1);
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::DecisionTreeMode);
}

TEST_F(ScenarioTabMainTest, ATabIsGoneOneTurnAfterItsRunAction)
{
    states.holdQueue();
    SharedScenario s = states.inState(S::Ready);
    open(s);
    // A second tab, then back to the first: with only one tab the decision trees would show anyway
    // once it closed. Here they have to come forward although another tab remains.
    open(states.inState(S::Optimized));
    open(s);
    main->currentScenarioTab()->action(RunScenarioAction)->trigger();
    EXPECT_EQ(s->getStatus(), S::Queued);
    EXPECT_EQ(main->tabs()->count(), 2) << "the request is queued";
    // A single turn and not settle(): the tab has to outlive the call of its own action, and has
    // to be gone one turn later.
    QCoreApplication::processEvents();
    EXPECT_EQ(main->tabs()->count(), 1);
    EXPECT_FALSE(main->hasScenarioTab(s));
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::DecisionTreeMode);
    EXPECT_TRUE(main->decisionTreesAction()->isChecked());
}

TEST_F(ScenarioTabMainTest, QueueRunAndSaveSlotsActOnTheCurrentScenario)
{
    states.holdQueue();
    QSignalSpy queue(main.get(), &ScenarioTabMain::callQueue);
    // Without a tab there is no current scenario to save, and the slot says so by returning false.
    EXPECT_FALSE(main->saveAsScenario());
    SharedScenario s = states.inState(S::Ready);
    open(s);
    s->setDescription("saved by the button");
    EXPECT_TRUE(main->saveAsScenario());
    auto stored = states.project->getDatabase()->project->getTree(fx.tree1)->getScenario(s->getScenarioId());
    stored->fetch();
    EXPECT_EQ(stored->getSettings().description, "saved by the button");
    main->setFocusQueueRun();
    EXPECT_EQ(s->getStatus(), S::Queued);
    EXPECT_EQ(queue.count(), 1);
    // Checked without a turn of the event loop: unlike the tab's own run action, this slot closes
    // the tab before it returns.
    EXPECT_EQ(main->tabs()->count(), 0);
}

TEST_F(ScenarioTabMainTest, BatchRunsQueueThePreparedScenariosInOneGo)
{
    states.holdQueue();
    SharedScenario queued = states.inState(S::Queued);
    SharedScenario ready = states.inState(S::Ready);
    open(ready);
    QSignalSpy queue(main.get(), &ScenarioTabMain::callQueue);
    // A mixed batch: one scenario already queued, one ready, an id taken from no scenario of the
    // fixture, and one with a result. The ones that cannot run must not keep the ready one from
    // being queued.
    const QList<oldb::Id> ids{queued->getScenarioId(), ready->getScenarioId(), 999999u,
                              fx.byState[S::Optimized]};
    // Already queued: refused with its warning; the result of "Optimised" is asked for.
    ModalAnswers answers({ModalAnswers::kMessageBoxOk, "pb_yes"});
    main->runScenariosFromBatch(ids, fx.tree1);
    settle();
    EXPECT_EQ(ready->getStatus(), S::Queued);
    EXPECT_EQ(ready->getRunMode(), ScenarioData::ModePlainRun);
    // One call of the queue for the whole batch, not one for each scenario queued.
    EXPECT_EQ(queue.count(), 1);
    EXPECT_GE(main->decisionTreePage()->tabIndexOfTree(fx.tree1), 0) << "the tree that received them has its tab";
    EXPECT_FALSE(main->hasScenarioTab(ready)) << "the current tab's scenario went to the queue";
}

TEST_F(ScenarioTabMainTest, TheCalculatorOpensBesideTheWindow)
{
    w.window.setGeometry(100, 100, 1200, 800);
    open(states.inState(S::InvalidEconomics));
    QRect shown;
    int mode = -1;
    // Armed before the signal below, which returns only when the modal dialog has closed. The
    // geometry and mode are copied out while the dialog is up, and reject() then ends its loop and
    // lets the test go on.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        shown = dialog->geometry();
        if (auto* form = dialog->findChild<pages::EditModel*>())
            mode = form->mode();
        dialog->reject();
    });
    // The economics page asks for it.
    emit qobject_cast<pages::Economics*>(shownForm())->openCalculator();
    // The dialog keeps to the right edge of the window, 330 + 970 = 1300 = 100 + 1200, and leaves
    // 50 pixels free above and below: it starts at 100 + 50 = 150 and is 800 - 100 = 700 high.
    EXPECT_EQ(shown, QRect(330, 150, 970, 700));
    EXPECT_EQ(mode, 1);
}

TEST_F(ScenarioTabMainTest, PagesForwardTheirRequests)
{
    QSignalSpy viewer(main.get(), &ScenarioTabMain::callViewerItem);
    QSignalSpy validation(main.get(), &ScenarioTabMain::startWizardValidation);
    SharedScenario optimised = states.inState(S::Optimized);
    open(optimised);
    emit qobject_cast<pages::Report*>(shownForm())->viewerItem("Period Mined");
    emit main->decisionTreePage()->viewerItem("Topo");
    emit main->decisionTreePage()->startWizardValidation();
    ASSERT_EQ(viewer.count(), 2);
    EXPECT_EQ(viewer[0][0].toString(), "Period Mined");
    EXPECT_EQ(viewer[1][0].toString(), "Topo");
    EXPECT_EQ(validation.count(), 1);

    // The overview asks for the destinations page (on its groups tab) and the surface limits.
    main->setFocusFormSchedule();
    emit qobject_cast<pages::Schedule*>(shownForm())->showDestination(false);
    // The signal has changed the form, so it is asked for again; the overview that sent the signal
    // is no longer the one shown.
    auto* destinations = qobject_cast<pages::Destinations*>(shownForm());
    ASSERT_TRUE(destinations);
    EXPECT_EQ(destinations->findChild<QTabWidget*>("tabWidget")->currentIndex(), 1) << "the groups tab";
    main->setFocusFormSchedule();
    emit qobject_cast<pages::Schedule*>(shownForm())->showSurfaceLimits();
    EXPECT_TRUE(main->currentSurfaceLimitsForm());
    EXPECT_FALSE(main->currentReportForm());
}

TEST_F(ScenarioTabMainTest, EnteringThePageShowsTheOverviewOfAScenarioWithAGeneralFault)
{
    w.stack->addWidget(new QWidget);  // another page of the stack
    // The stack reports a change only when the index really changes. Going to the other page first
    // makes the return below count as entering the scenarios page.
    w.stack->setCurrentIndex(1);
    SharedScenario general = states.inState(S::InvalidGeneral);
    open(general);
    EXPECT_EQ(main->currentScenarioTab()->getLastForm(), NoForm);
    w.stack->setCurrentIndex(main->pageIndex());
    EXPECT_EQ(main->currentScenarioTab()->getLastForm(), ScheduleForm);

    main->onTabBarRemove(0);
    w.stack->setCurrentIndex(1);
    // With no tab left, entering the page has no scenario to show and has to leave the decision
    // trees in front.
    main->setFocusFormDecisionTree();
    w.stack->setCurrentIndex(main->pageIndex());
    EXPECT_EQ(main->centralMode(), ScenarioTabMain::DecisionTreeMode);
}

}  // namespace

TEST_F(ScenarioTabMainTest, TheDecisionTreePagesExportAndImportGoThroughTheirDialogs)
{
    main->setFocusFormDecisionTree();
    QWidget* page = main->decisionTreePage();
    const QString written = QDir(fx.folder()).absoluteFilePath("part.h5");
    QStringList boxes;
    // Notes the title and text of a result box and presses its first button, which lets the
    // blocked click go on. `boxes` collects over the whole test: the export's box is entry 0, the
    // import's entry 1.
    auto resultBox = [&boxes](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        boxes << box->windowTitle() + ": " + box->text();
        box->buttons().value(0)->click();
        return true;
    };

    // Cancelled: nothing written, no result box.
    whenModal([](QWidget* m) { return clickIn<QDialog>(m, "cancelButton", "Partial Project Export"); });
    page->findChild<QPushButton*>("exportTo")->click();
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_TRUE(boxes.isEmpty());

    // The first tree, preselected, written beside the project under the typed name.
    whenModal([](QWidget* m) {
        if (!qobject_cast<QDialog*>(m) || m->windowTitle() != "Partial Project Export")
            return false;
        // Only a bare name is typed. The result box is expected to give the full path in the
        // project's folder, which shows where a relative name goes.
        m->findChild<QLineEdit*>("pathEdit")->setText("part.h5");
        return clickIn<QDialog>(m, "exportButton");
    });
    // A second poll beside the first. It passes over the export dialog, which is no message box,
    // and is there to answer a box that opens while the click on the export button has not yet
    // returned.
    whenModal(resultBox);
    page->findChild<QPushButton*>("exportTo")->click();
    ASSERT_EQ(boxes, QStringList{"Export Successful: Project exported successfully to:\n" + written});
    {
        // The block ends before the import starts, so this handle on the written file is let go
        // before the program reads it.
        auto exported = oldb::readProject(written.toStdString());
        ASSERT_TRUE(exported);
        ASSERT_EQ(exported->getTreeIds().size(), 1u);
        EXPECT_EQ(exported->getTree(exported->getTreeIds()[0])->getScenarioIds().size(),
                  size_t(states.project->getScenarioIds(fx.tree1).size()));
    }

    // Imported back from that file: every exported scenario comes in again.
    auto scenarioCount = [this] {
        int n = 0;
        for (oldb::Id tree : states.project->getTreeIds())
            n += states.project->getScenarioIds(tree).size();
        return n;
    };
    const int before = scenarioCount();
    const int exportedCount = states.project->getScenarioIds(fx.tree1).size();
    whenModal([written](QWidget* m) {
        if (!qobject_cast<QDialog*>(m) || m->findChild<QPushButton*>("importButton") == nullptr)
            return false;
        // Armed before the browse button is clicked, since that click waits for the file dialog.
        // Until it opens, the import dialog is still the active one; it is not a QFileDialog, so
        // the poll goes on.
        whenModal([written](QWidget* f) {
            auto* files = qobject_cast<QFileDialog*>(f);
            auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name)
                return false;
            // Typed, as a planner does: selectFile() leaves the name box alone once the
            // dialog has given it the focus, and the dialog would then wait for ever.
            name->setText(written);
            // accept() is protected in QFileDialog and cannot be called from here, but as a slot
            // it can be invoked by name.
            QMetaObject::invokeMethod(files, "accept");
            return true;
        });
        m->findChild<QPushButton*>("browseButton")->click();
        m->findChild<QPushButton*>("selectAllButton")->click();
        return clickIn<QDialog>(m, "importButton");
    });
    whenModal(resultBox);
    page->findChild<QPushButton*>("importFrom")->click();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], "Import Successful: Scenarios imported successfully into the project.");
    // The import adds and replaces nothing: the tree's scenarios now stand in the project twice,
    // once as they were and once from the file.
    EXPECT_EQ(scenarioCount(), before + exportedCount);
}

// ---------------------------------------------------------------- a value still being typed

namespace {

/// One way a form goes, or its scenario is stored or run, while a cell is being typed in.
struct TypingWay {
    // Serves twice: as the end of the generated test's name, so it has to be unique and made of
    // letters, digits or underscores, and as the key by which the test picks its branch. A new
    // entry needs a branch of its own.
    const char* name;
    /// Whether the way stores the scenario itself.
    bool stores;
};

// The five ways marked false only take the typed value over into the scenario; for them the test
// saves before it reads the file. The others have to have written it by themselves.
const TypingWay kTypingWays[] = {
    {"TheTabsClose", true},         {"TheEconomicsForm", false},       {"TheOverviewForm", false},
    {"Save", true},                 {"RunScenario", true},             {"RunBatch", true},
    {"TheTreeTakingTheTab", true},  {"RunBatchOfAnother", true},       {"SuperBestCaseOfAnother", true},
    {"TheQueueCommand", true},      {"TheDecisionTreesPage", false},   {"AnotherScenariosTab", false},
    {"AnotherRibbonPage", false},
};

}  // namespace

class TypingRegression : public ScenarioTabMainTest, public ::testing::WithParamInterface<TypingWay> {
protected:
    /// Types into the plant's copper recovery without Enter, Tab or a click elsewhere.
    void typeRecovery(const QString& value)
    {
        auto* form = qobject_cast<FormDestinations*>(shownForm());
        ASSERT_TRUE(form);
        auto* table = form->findChild<QTableView*>(QStringLiteral("destinations"));
        ASSERT_TRUE(table);
        const QModelIndex index = recoveryCell(form);
        ASSERT_TRUE(index.isValid());
        // edit() opens the delegate's editor as a child of the table's viewport, which is where it
        // is found. Selecting all of its text first makes the typed keys replace the old value
        // instead of adding to it.
        table->setCurrentIndex(index);
        table->edit(index);
        auto* editor = table->viewport()->findChild<ComboBoxRecovery*>();
        ASSERT_TRUE(editor);
        editor->lineEdit()->selectAll();
        QTest::keyClicks(editor->lineEdit(), value);
        // Guards the premise of the test: had the model taken the value already, every way would
        // pass without the form committing anything.
        ASSERT_NE(index.data().toString(), value) << "the value is only in the cell's editor";
    }
    QModelIndex recoveryCell(FormDestinations* form) const
    {
        const DestinationModel* model = form->destinationModel();
        // Looks for the cell by what it stands for, plant and recovery field, and not by fixed
        // numbers, so the order of rows and columns may change. The column's kind is tested before
        // its field is asked for. Without a match the index is invalid.
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->destinationAt(row) == fx.plant && model->columnKind(column) == DestinationModel::RecoveryColumn &&
                    model->recoveryFieldAt(column) == fx.cu)
                    return model->index(row, column);
        return {};
    }
    /// As the file holds it.
    double storedRecovery(const SharedScenario& s) const
    {
        // The recovery is kept under three ids together: plant, model and metal. Read from the
        // file, it does not show a value that only the open scenario holds.
        return fixtures::readOnDisk(fx.path, [&](const oldb::P& p) {
            return p->getTree(fx.tree1)->getScenario(s->getScenarioId())->getRecoverySettings({fx.plant, fx.model, fx.cu}).value;
        });
    }
};

TEST_P(TypingRegression, TheValueStillBeingTypedReachesTheScenarioFirst)
{
    states.holdQueue();
    SharedScenario s = states.inState(S::Ready);
    ASSERT_TRUE(s);
    open(s);
    ScenarioTab* tab = main->currentScenarioTab();
    ASSERT_TRUE(tab);
    tab->setFocusForm(DestinationsForm);
    const double before = storedRecovery(s);
    // The stored value has to differ from the one typed, or the last check would hold with nothing
    // stored.
    ASSERT_NE(before, 0.77);
    typeRecovery(QStringLiteral("0.77"));

    const std::string way = GetParam().name;
    if (way == "TheTabsClose") {
        emit main->tabs()->tabCloseRequested(main->tabs()->indexOf(tab));
    } else if (way == "TheEconomicsForm" || way == "TheOverviewForm") {
        // Leaves the destinations page for another and comes back. The cell is then looked up in
        // the form shown now, so the typed value has to come from the scenario.
        tab->action(way == "TheEconomicsForm" ? EconomicsForm : ScheduleForm)->trigger();
        tab->action(DestinationsForm)->trigger();
        auto* form = qobject_cast<FormDestinations*>(shownForm());
        ASSERT_TRUE(form);
        EXPECT_EQ(recoveryCell(form).data().toString(), QStringLiteral("0.77")) << "the cell shows what was typed";
        EXPECT_TRUE(s->isModified());
    } else if (way == "Save") {
        tab->action(SaveAction)->trigger();
    } else if (way == "RunScenario") {
        tab->action(RunScenarioAction)->trigger();
        EXPECT_EQ(s->getStatus(), S::Queued);
    } else if (way == "RunBatch") {
        main->runScenariosFromBatch({s->getScenarioId()}, fx.tree1);
        EXPECT_EQ(s->getStatus(), S::Queued);
    } else if (way == "TheTreeTakingTheTab") {
        main->removeScnTabBar(fx.tree1, s->getScenarioId());
        EXPECT_FALSE(main->hasScenarioTab(s));
    } else if (way == "RunBatchOfAnother" || way == "SuperBestCaseOfAnother") {
        // Another scenario of the tree queued: the open one's tab goes to show the queue.
        SharedScenario other = states.scenario(fx.tree1, fx.byState[S::Queued]);
        ASSERT_TRUE(other);
        // Taken by its id, the scenario is still only ready, though the fixture files it under the
        // queued state. The batch below can therefore queue it without a question.
        ASSERT_EQ(other->getStatus(), S::Ready);
        if (way == "RunBatchOfAnother")
            main->runScenariosFromBatch({other->getScenarioId()}, fx.tree1);
        else
            main->queueScenarios({other->getScenarioId()}, fx.tree1, ScenarioData::ModeSuperBestCase);
        EXPECT_EQ(other->getStatus(), S::Queued);
        // The open scenario is not in the batch and must not run. Still its tab closes, and the
        // value being typed has to be stored before that.
        EXPECT_EQ(s->getStatus(), S::Ready);
        EXPECT_FALSE(main->hasScenarioTab(s));
    } else if (way == "TheQueueCommand") {
        main->forwardCallQueue();
        EXPECT_FALSE(main->hasScenarioTab(s));
    } else if (way == "TheDecisionTreesPage" || way == "AnotherScenariosTab" || way == "AnotherRibbonPage") {
        // The form hidden, not deleted: what the cell held is the scenario's at once.
        if (way == "TheDecisionTreesPage") {
            main->decisionTreesAction()->trigger();
        } else if (way == "AnotherScenariosTab") {
            open(states.scenario(fx.tree1, fx.byState[S::Queued]));
            EXPECT_NE(main->currentScenarioTab(), tab);
        } else {
            // Stands for the page of another ribbon tab. The stack takes ownership of it, and
            // making it current hides the whole scenarios page with the form in it.
            auto* other = new QWidget;
            w.stack->addWidget(other);
            w.stack->setCurrentWidget(other);
        }
        EXPECT_FALSE(tab->isVisible());
        EXPECT_TRUE(s->isModified()) << "taken over as its form hid";
    }
    settle();
    // Forms given up with deleteLater() are really destroyed here, before the file is read, so the
    // result also holds after the end of the form and its cell editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (GetParam().stores) {
        EXPECT_DOUBLE_EQ(storedRecovery(s), 0.77) << "stored, and what a run reads";
    } else {
        // Read only once saved: a fresh look at the stored scenario drops what is not.
        ASSERT_TRUE(s->save());
        EXPECT_DOUBLE_EQ(storedRecovery(s), 0.77) << "the scenario held the value typed";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, TypingRegression, ::testing::ValuesIn(kTypingWays),
                         [](const ::testing::TestParamInfo<TypingWay>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- what a scenario's edits are

namespace {

/// The stored scenario as a fresh look at the file finds it.
struct StoredScenario {
    int64_t timeLimit;
    bool surfaces;
    oldb::FileType blocks;
};

/// Read from the file, once the project is closed.
StoredScenario storedScenario(const QString& path, oldb::Id tree, oldb::Id scenario)
{
    // Opens the project by its path, apart from the one the test has open, so an edit that was not
    // written is not seen.
    auto stored = oldb::readProject(path.toStdString())->getTree(tree)->getScenario(scenario);
    return {int64_t(stored->getInfo().timeLimit), stored->getReportsSettings().fileSurfaces,
            stored->getReportsSettings().fileBlocks};
}

/// Run options set as a planner sets them: a time limit of 360 s, no surfaces, all blocks.
void setRunOptions(ScenarioTab* tab)
{
    // The callback fills the three fields while the dialog is up, as they have to be in place when
    // pb_ok is pressed. The object is made before runOptions(), which waits for the dialog to
    // close.
    ModalAnswers ok({"pb_ok"}, nullptr, [](int, QWidget* dialog) {
        dialog->findChild<QGroupBox*>("exportCsvSurfaces")->setChecked(false);
        dialog->findChild<QRadioButton*>("rb_allBlocks")->setChecked(true);
        dialog->findChild<QLineEdit*>("timeLimit")->setText("360");
    });
    tab->runOptions();
    // A failed ASSERT leaves only this helper and not the test, which is why the callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(ok.done());
    ASSERT_TRUE(ok.unexpected.isEmpty()) << ok.unexpected.join('\n').toStdString();
}

}  // namespace

class ScenarioEditsRegression : public ScenarioTabMainTest, public ::testing::WithParamInterface<const char*> {};

// A change made in the run options is an edit like any other, also in a tab opened again:
// the tab's close and the program's end store it.
TEST_P(ScenarioEditsRegression, RunOptionsOfAReopenedTabAreStored)
{
    states.holdQueue();
    SharedScenario s = states.inState(S::Ready);
    ASSERT_TRUE(s);
    const oldb::Id id = s->getScenarioId();
    const StoredScenario before = storedScenario(fx.qpath(), fx.tree1, id);
    // Each of the three stored options has to differ from what setRunOptions sets; otherwise the
    // checks at the end could not tell a stored change from none.
    ASSERT_NE(before.timeLimit, 360);
    ASSERT_TRUE(before.surfaces);
    ASSERT_EQ(before.blocks, oldb::FileType::MINED);

    open(s);
    // Closed and opened again, so the options are changed in a second tab over the same scenario
    // object. Whatever marks an edit has to be connected for that tab too.
    emit main->tabs()->tabCloseRequested(main->currentTabIndex());
    open(s);
    ASSERT_NO_FATAL_FAILURE(setRunOptions(main->currentScenarioTab()));
    EXPECT_TRUE(s->isModified());
    const std::string end = GetParam();
    if (end == std::string("TheTabsClose"))
        emit main->tabs()->tabCloseRequested(main->currentTabIndex());
    else
        main->saveOpenScenarios();  // what the program's end and another project do
    settle();
    // Closed before the file is read again, so what is compared is what remains on disk when the
    // project is no longer open.
    states.project->closeProject();
    const StoredScenario after = storedScenario(fx.qpath(), fx.tree1, id);
    EXPECT_EQ(after.timeLimit, 360);
    EXPECT_FALSE(after.surfaces);
    EXPECT_EQ(after.blocks, oldb::FileType::ALL);
}

INSTANTIATE_TEST_SUITE_P(Ends, ScenarioEditsRegression, ::testing::Values("TheTabsClose", "TheProgramsEnd"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Opening a scenario and looking through its pages changes nothing: nothing is marked
// edited, and its tab goes without writing.
TEST_F(ScenarioTabMainTest, EditsRegressionLookingThroughTheFormsIsNoEdit)
{
    states.holdQueue();
    // A scenario without faults, one with a fault and one with a result, as their pages may fill
    // their fields differently.
    for (int state : {int(S::Ready), int(S::InvalidEconomics), int(S::Optimized)}) {
        SCOPED_TRACE(state);
        SharedScenario s = states.inState(state);
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->isModified()) << "loaded";
        open(s);
        ScenarioTab* tab = main->currentScenarioTab();
        ASSERT_TRUE(tab);
        for (int form : {DestinationsForm, EconomicsForm, ProductionForm, AverageForm, SumForm, GeometricForm,
                         SurfaceLimitsForm, ScheduleForm}) {
            tab->setFocusForm(FormsType(form));
            // Each form gets its turns, so that a change signal sent late, while its fields are
            // being filled, would mark the scenario before the check.
            settle();
        }
        EXPECT_FALSE(s->isModified()) << "after every form";
        // aboutToCommit announces a write. The spy is set just before the close, so a count of
        // zero says that the close of an unedited tab wrote nothing.
        QSignalSpy commits(s.data(), &ScenarioData::aboutToCommit);
        emit main->tabs()->tabCloseRequested(main->tabs()->indexOf(tab));
        settle();
        EXPECT_EQ(commits.count(), 0);
        EXPECT_FALSE(main->hasScenarioTab(s));
    }
}

// The question before a run that would delete the scenario's result, declined, with run
// options changed: nothing is written, the change stays unsaved and the tab stays with it,
// asked once. The tab's close then stores the options beside the result, which stays.
TEST_F(ScenarioTabMainTest, EditsRegressionADeclinedSaveKeepsTheEditsAndTheTab)
{
    states.holdQueue();
    SharedScenario s = states.inState(S::Optimized);
    ASSERT_TRUE(s);
    const oldb::Id id = s->getScenarioId();
    open(s);
    ScenarioTab* tab = main->currentScenarioTab();
    ASSERT_TRUE(tab);
    ASSERT_NO_FATAL_FAILURE(setRunOptions(tab));
    ASSERT_TRUE(s->isModified());
    QSignalSpy commits(s.data(), &ScenarioData::aboutToCommit);
    {
        ModalAnswers declined({"confirmOverwriteCancel"});
        // The run is asked for through the same call that opens forms, with the run action in
        // place of a form. The scenario has a result, so the question comes first, and here it is
        // declined.
        tab->setFocusForm(RunScenarioAction);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(declined.done()) << "asked";
        EXPECT_TRUE(declined.unexpected.isEmpty()) << "asked once: " << declined.unexpected.join('\n').toStdString();
    }
    EXPECT_TRUE(main->hasScenarioTab(s));
    EXPECT_TRUE(s->isModified()) << "kept, unsaved";
    EXPECT_EQ(s->getStatus(), S::Optimized);
    EXPECT_EQ(commits.count(), 0) << "nothing written";

    // With an empty list of answers any dialog that opens is recorded as unexpected; the check
    // below thus proves that the close asks nothing.
    ModalAnswers none({});
    emit main->tabs()->tabCloseRequested(main->tabs()->indexOf(tab));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join('\n').toStdString();
    EXPECT_FALSE(main->hasScenarioTab(s));
    EXPECT_FALSE(s->isModified());
    EXPECT_TRUE(s->hasResult()) << "the result stays";
    // Closed first, then read from the file: the options are stored and the result is still there.
    states.project->closeProject();
    const StoredScenario stored = storedScenario(fx.qpath(), fx.tree1, id);
    EXPECT_EQ(stored.timeLimit, 360);
    EXPECT_EQ(stored.blocks, oldb::FileType::ALL);
    EXPECT_TRUE(oldb::readProject(fx.path)->getTree(fx.tree1)->getScenario(id)->getInfo().hasResult);
}

// ---------------------------------------------------------------- a disk that fills

// Save and the tab's close say why the edits could not be stored and keep them with the
// tab; the program's end and another project get the scenarios and the reason to ask
// with, without a box of their own. With space again, Save stores what was kept.
TEST_F(ScenarioTabMainTest, StoreFailureRegressionSaveAndTheTabsCloseSayWhyAndKeepTheEdits)
{
    states.holdQueue();
    SharedScenario s = states.inState(S::Ready);
    ASSERT_TRUE(s);
    const oldb::Id id = s->getScenarioId();
    const auto storedDescription = [&] {
        return fixtures::readOnDisk(fx.path, [&](const oldb::P& p) {
            return p->getTree(fx.tree1)->getScenario(id)->getSettings().description;
        });
    };
    const std::string before = storedDescription();
    open(s);
    ScenarioTab* tab = main->currentScenarioTab();
    ASSERT_TRUE(tab);
    s->setDescription(QStringLiteral("typed on a full disk"));
    ASSERT_TRUE(s->isModified());
    {
        // The disk counts as full while this object lives. The end of the block gives the space
        // back for the Save that follows.
        fixtures::FullDisk full;
        struct Way {
            const char* name;
            std::function<void()> act;
        };
        const Way ways[] = {
            {"Save", [&] { tab->action(SaveAction)->trigger(); }},
            {"the tab's close", [&] { emit main->tabs()->tabCloseRequested(main->tabs()->indexOf(tab)); }},
        };
        // Both ways fail, and the second starts from what the first left behind: the tab and its
        // unsaved edit. It therefore also checks that a failed Save loses neither.
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            ModalAnswers said({ModalAnswers::kMessageBoxOk});
            way.act();
            settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Stops the test when no box was answered, as the checks below take the first answer
            // of the list and there would be none.
            ASSERT_TRUE(said.done()) << "nothing said";
            EXPECT_TRUE(said.unexpected.isEmpty()) << said.unexpected.join('\n').toStdString();
            EXPECT_EQ(said.answered.front().title, QStringLiteral("Scenario Not Saved"));
            EXPECT_TRUE(said.answered.front().text.contains(s->getName()));
            EXPECT_TRUE(said.answered.front().text.contains(QStringLiteral("not enough free space on the disk")))
                << said.answered.front().text.toStdString();
            EXPECT_TRUE(main->hasScenarioTab(s));
            EXPECT_TRUE(s->isModified());
        }
        ModalAnswers none({});
        // This way must not open a box. It returns the names of the scenarios it could not store
        // and the reason, and leaves asking to its caller.
        const UnstoredEdits unstored = main->saveOpenScenarios();
        settle();
        EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join('\n').toStdString();
        EXPECT_EQ(unstored.scenarios, QStringList{s->getName()});
        EXPECT_TRUE(unstored.reason.contains(QStringLiteral("not enough free space on the disk")))
            << unstored.reason.toStdString();
        EXPECT_EQ(storedDescription(), before) << "nothing of it in the file";
    }
    ModalAnswers none({});
    // The failed close has kept the tab, so the pointer from the start is still valid and Save can
    // be triggered on it.
    tab->action(SaveAction)->trigger();
    settle();
    EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join('\n').toStdString();
    EXPECT_FALSE(s->isModified());
    EXPECT_EQ(storedDescription(), "typed on a full disk");
    EXPECT_TRUE(main->saveOpenScenarios().isEmpty());
}

// A link put under the journal's temporary name, where another user may write the project
// folder: Save wrote the journal into the file the link named. It is refused and said, as
// a full disk is, and the edit waits for a Save once the link is gone.
TEST_F(ScenarioTabMainTest, FilesRegressionALinkAtTheJournalsNameIsSaidAndNotFollowed)
{
    states.holdQueue();
    SharedScenario s = states.inState(S::Ready);
    ASSERT_TRUE(s);
    open(s);
    ScenarioTab* tab = main->currentScenarioTab();
    ASSERT_TRUE(tab);
    // A fresh journal is made under the temporary name at the next store.
    oldb::compactProject(states.project->getDatabase()->project);
    // With no journal beside the project, the next store has to create one, and so comes to the
    // name where the link is put.
    ASSERT_FALSE(QFileInfo::exists(fx.qpath() + ".journal"));
    const QString notes = fx.folder() + "/notes.txt", planted = fx.qpath() + ".journal.new";
    {
        // The block closes the file and so writes out its text before the link to it is made and
        // the scenario saved.
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the planner's notes");
    }
    ASSERT_TRUE(QFile::link(notes, planted));
    s->setDescription(QStringLiteral("typed beside a planted link"));
    QString shot;
    // The callback runs while the box is up, the only time at which a picture of it can be taken.
    ModalAnswers said({ModalAnswers::kMessageBoxOk}, nullptr, [&](int, QWidget* modal) {
        shot = oltest::saveScreenshot(modal, oltest::currentTestName(), QStringLiteral("not_saved"));
    });
    tab->action(SaveAction)->trigger();
    settle();
    ASSERT_TRUE(said.done()) << "nothing said";
    EXPECT_EQ(said.answered.front().title, QStringLiteral("Scenario Not Saved"));
    EXPECT_TRUE(said.answered.front().text.contains(planted + QStringLiteral("' already exists and was not made by this program")))
        << said.answered.front().text.toStdString();
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_TRUE(s->isModified());
    // The text must be as it was written, and the link must still be in its place: the failed Save
    // neither wrote through it nor replaced it.
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the planner's notes"));
    EXPECT_TRUE(QFileInfo(planted).isSymLink());

    // Removes the link itself and not the file it names. The edit has stayed with the scenario, so
    // a second Save is enough to store it.
    ASSERT_TRUE(QFile::remove(planted));
    ModalAnswers none({});
    tab->action(SaveAction)->trigger();
    settle();
    EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join('\n').toStdString();
    EXPECT_FALSE(s->isModified());
}

// "Run Batch" and "Run Super Best Case" whose question is declined queue nothing: the tab
// stays with its scenario, as after "Run Scenario".
TEST_F(ScenarioTabMainTest, RunRegressionADeclinedBatchOrSuperBestCaseKeepsTheTab)
{
    states.holdQueue();
    SharedScenario s = states.inState(S::Optimized);
    ASSERT_TRUE(s);
    const oldb::Id id = s->getScenarioId();
    // Both ways ask before they drop the result. The declined question leaves scenario and tab as
    // they were, so the second round starts from the same state and open() only selects the tab
    // that is still there.
    for (int mode : {int(ScenarioData::ModePlainRun), int(ScenarioData::ModeSuperBestCase)}) {
        SCOPED_TRACE(mode);
        open(s);
        ModalAnswers declined({"confirmOverwriteCancel"});
        if (mode == ScenarioData::ModePlainRun)
            main->runScenariosFromBatch({id}, fx.tree1);
        else
            main->queueScenarios({id}, fx.tree1, mode);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(declined.done()) << "asked";
        EXPECT_TRUE(declined.unexpected.isEmpty()) << declined.unexpected.join('\n').toStdString();
        EXPECT_TRUE(main->hasScenarioTab(s));
        EXPECT_EQ(s->getStatus(), S::Optimized);
    }
}

// A scenario renamed while its tab is open: the tab shows the new name.
TEST_F(ScenarioTabMainTest, RenameRegressionTheOpenTabTakesTheNewName)
{
    SharedScenario s = states.inState(S::Ready);
    ASSERT_TRUE(s);
    open(s);
    ASSERT_TRUE(main->hasScenarioTab(s));
    s->rename(QStringLiteral("Renamed while open"));
    // Read straight after the rename, without a turn of the event loop, and through the tab's own
    // index, so the check does not depend on its position.
    EXPECT_EQ(main->tabs()->tabText(main->tabs()->indexOf(main->currentScenarioTab())),
              QStringLiteral("Renamed while open"));
}
