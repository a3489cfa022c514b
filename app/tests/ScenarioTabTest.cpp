// The page of one open scenario over real scenarios in every run state: its ribbon
// groups and their enabling, the form it shows, its run requests and run options.

#include "app/DialogRunOptions.h"
#include "app/ScenarioTab.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "common/StaticValues.h"
#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonGroup.h"
#include "oldb/oldb.h"
#include "oldb/report/ReportChoices.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/ScenarioFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using apptest::settle;
using fixtures::ModalAnswers;
using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;
using S = ScenarioData::Status;

namespace {

// Shared setup for the tests: one ribbon window, one project fixture, and one ribbon page on which
// the tabs under test build their groups. Tabs are locals of a test body, so they are destroyed
// before these members are.
class ScenarioTabTest : public ::testing::Test {
protected:
    // The untitled group takes index 0 on the page, so a tab's own groups start at 1. That is why
    // the tests below read the run group as group(3) and the next one as group(4).
    ScenarioTabTest() : states(fx)
    {
        page = w.bar->addPage(QStringLiteral("&SCENARIOS"));
        page->addGroup(QString());  // the container's own
    }
    // Runs before the members are destroyed, so widgets waiting on deleteLater go while the window
    // and the project still exist. Deferred deletes are sent explicitly because ordinary event
    // processing can leave them pending when no outer event loop is running.
    ~ScenarioTabTest() override
    {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The caller owns the tab. All tabs of a test share the one page, so a second tab needs the
    // first one's groups taken off before the group list can be compared.
    std::unique_ptr<ScenarioTab> tabFor(const SharedScenario& s)
    {
        return std::make_unique<ScenarioTab>(&w.window, s, page);
    }
    QStringList groupTitles() const
    {
        QStringList titles;
        for (int g = 0; g < page->groupCount(); ++g)
            titles << page->group(g)->title();
        return titles;
    }
    /// '1' enabled, '0' disabled, '-' no action, for indices 0 to 14.
    static QString enabledPattern(const ScenarioTab& tab)
    {
        QString pattern;
        // The null check comes first because a placed group may have no action for an index and
        // isEnabled() must not be called then. ReportForm is the last index, 14, so the pattern
        // has 15 characters and position i stands for action i.
        for (int i = 0; i <= ReportForm; ++i)
            pattern += !tab.action(i) ? '-' : tab.action(i)->isEnabled() ? '1' : '0';
        return pattern;
    }

    // Declaration order matters: states is built from fx and so has to follow it, and destruction
    // runs the other way round.
    apptest::RibbonWindow w;
    ScenarioFixture fx;
    ScenarioStates states;
    // Set in the constructor body, since it can only be asked for once w.bar exists.
    Qtitan::RibbonPage* page = nullptr;
};

// Actions 0-6 forms, 7 overview, 8 save, 9 super best case, 10 pushbacks (never placed),
// 11 run, 12 batch, 13 dashboard, 14 results.
struct EnableRow {
    int state;
    // One character per action index, as enabledPattern() writes them. In "1000000110-0000" action
    // 0 is on, 7 and 8 (overview and save) are on, and 10 is '-' because it has no action.
    const char* enabled;
};
// From state 0 to 7 the number of enabled forms equals the state: state 3 gives "111" followed by
// four zeros. Overview stays on throughout the table. Save is on up to state 8 and off in 9, 10
// and 11, and results is on in 11 alone.
const EnableRow kEnableRows[] = {
    {0, "0000000110-0000"},  {1, "1000000110-0000"},  {2, "1100000110-0000"},  {3, "1110000110-0000"},
    {4, "1111000110-0000"},  {5, "1111100110-0000"},  {6, "1111110110-0000"},  {7, "1111111110-0000"},
    {8, "1111111111-1110"},  {10, "1111111101-0100"}, {9, "1111111101-0100"},  {11, "1111111101-1111"},
};

TEST_F(ScenarioTabTest, ActionsFollowTheRunStateWithAndWithoutAResult)
{
    // First pass: a tab is built over a scenario in the row's state, and the pattern is read from
    // what the tab then shows.
    for (const EnableRow& row : kEnableRows) {
        SCOPED_TRACE(row.state);
        SharedScenario s = states.inState(row.state);
        ASSERT_TRUE(s);
        auto tab = tabFor(s);
        // The two invalid states are reported after the tab is built, so the pattern read below is
        // the one the tab shows after the report and not merely one set at construction.
        if (row.state == S::InvalidSurfaceLimits)
            s->updatedSurfacelimits(false);  // as the surface-limits page reports it
        if (row.state == S::InvalidGeometric)
            s->updatedGeometrics(false);  // as the geometric page reports it
        // Stops here if the scenario is in another state than the row's, since the pattern would
        // then be compared with the wrong row.
        ASSERT_EQ(s->getStatus(), row.state);
        EXPECT_EQ(enabledPattern(*tab), QString::fromLatin1(row.enabled));
        // The page outlives the loop's tab, so the groups are taken off before the next row builds
        // its own.
        tab->removeRibbonGroups();
    }

    // A scenario with a result: Save is never on, Run Scenario always (it may run again).
    SharedScenario optimised = states.inState(S::Optimized);
    auto tab = tabFor(optimised);
    for (const EnableRow& row : kEnableRows) {
        SCOPED_TRACE(row.state);
        // The state is passed in as a number while the scenario itself stays Optimized, so one tab
        // can go through all rows and the result stays present.
        tab->changeActionEnabled(row.state);
        QString expected = QString::fromLatin1(row.enabled);
        // Two positions of the row are overwritten. Row 8, "1111111111-1110", becomes
        // "1111111101-1110", and row 0, "0000000110-0000", becomes "0000000100-1000".
        expected[SaveAction] = '0';
        expected[RunScenarioAction] = '1';
        EXPECT_EQ(enabledPattern(*tab), expected);
    }
}

TEST_F(ScenarioTabTest, GroupsAreBuiltInOrderAndRebuiltOnReturn)
{
    auto tab = tabFor(states.inState(S::Ready));
    const QStringList titles{"", "Parameters", "Constraints", "Orelane Full", "Orelane AI", "Reports"};
    EXPECT_EQ(groupTitles(), titles);
    tab->removeRibbonGroups();
    EXPECT_EQ(groupTitles(), QStringList{""});
    // Once the groups are removed, action() returns null until they are built again, so an action
    // pointer should not be kept across removeRibbonGroups().
    EXPECT_FALSE(tab->action(DestinationsForm));
    tab->buildRibbonGroups();
    tab->buildRibbonGroups();  // already there: no second set
    EXPECT_EQ(groupTitles(), titles);

    // The buttons, in their groups and order, by object name and title.
    const QList<QStringList> expected{
        {},
        {"callFormDestinations", "callFormEconomics"},
        {"callFormProduction", "callFormBlending", "callFormSum", "callFormGeometric", "callFormSurfaceLimits"},
        {"callFormSchedule", "callSaveScn", "callSBC", "callKavrik"},
        {"callBatch", "callOLAI"},
        {"callFormReport"},
    };
    // The index g is used for both the page and the expected list, whose first entry is empty
    // because the container's group holds no "call" action. findChildren() lists siblings in the
    // order they were added to their parent, which is what makes this a check of order too.
    for (int g = 0; g < page->groupCount(); ++g) {
        QStringList names;
        for (QAction* a : page->group(g)->findChildren<QAction*>())
            if (a->objectName().startsWith("call") && a->objectName() != "callRunOptions")
                names << a->objectName();
        EXPECT_EQ(names, expected.at(g)) << g;
    }
    EXPECT_EQ(tab->action(ProductionForm)->text(), "Material\nFlow");
    EXPECT_EQ(tab->action(SuperBestCaseAction)->text(), "Run Super\nBest Case");
    EXPECT_FALSE(tab->action(PushbacksAction));
    // Actions that start something have no lasting state to show, whereas the form actions below
    // stay checked while their form is open.
    for (int i : {SaveAction, SuperBestCaseAction, RunScenarioAction, BatchAction, DashboardAction})
        EXPECT_FALSE(tab->action(i)->isCheckable()) << i;
    for (int i : {DestinationsForm, SurfaceLimitsForm, ScheduleForm, ReportForm})
        EXPECT_TRUE(tab->action(i)->isCheckable()) << i;
    EXPECT_TRUE(page->group(4)->titleFont().bold());
    EXPECT_TRUE(page->group(3)->isOptionButtonVisible());
    EXPECT_EQ(page->group(3)->optionButtonAction()->objectName(), "callRunOptions");
    EXPECT_FALSE(tab->action(ScheduleForm)->icon().isNull());
    EXPECT_FALSE(tab->action(ReportForm)->icon().isNull());
}

TEST_F(ScenarioTabTest, FormsReplaceEachOtherAndTheLastFormIsKept)
{
    SharedScenario s = states.inState(S::Optimized);
    auto tab = tabFor(s);
    QSignalSpy central(tab.get(), &ScenarioTab::updateCentral);
    EXPECT_EQ(tab->getLastForm(), NoForm);
    EXPECT_FALSE(tab->currentForm());

    tab->setFocusForm(ReportForm);
    // A QPointer turns null when the page is deleted, which the check after the form change relies
    // on. A raw pointer would dangle there.
    QPointer<QWidget> report = tab->currentForm();
    ASSERT_TRUE(qobject_cast<pages::Report*>(report));
    EXPECT_EQ(tab->getLastForm(), ReportForm);
    EXPECT_EQ(tab->reportForm(), report);
    EXPECT_FALSE(tab->surfaceLimitsForm());
    EXPECT_TRUE(tab->action(ReportForm)->isChecked());
    EXPECT_EQ(central.count(), 1);

    // The scenario leaves the report state: the page now counts as the overview.
    tab->checkResultStatus(S::Ready);
    // Only the recorded form changes from ReportForm to ScheduleForm; the widget on show is still
    // the same report page.
    EXPECT_EQ(tab->getLastForm(), ScheduleForm);
    EXPECT_EQ(tab->currentForm(), report);

    tab->setFocusFormSurfaceLimits();
    settle();
    EXPECT_FALSE(report);  // deleted at once, not later
    EXPECT_TRUE(tab->surfaceLimitsForm());
    EXPECT_FALSE(tab->action(ReportForm)->isChecked());
    EXPECT_TRUE(tab->action(SurfaceLimitsForm)->isChecked());

    // 0, anything beyond 14 and negative: the destinations page on its first tab.
    for (int id : {0, 15, -1}) {
        SCOPED_TRACE(id);
        tab->setFocusForm(FormsType(id));
        auto* destinations = qobject_cast<pages::Destinations*>(tab->currentForm());
        ASSERT_TRUE(destinations);
        EXPECT_EQ(destinations->objectName(), "Destinations Parameters");
        EXPECT_EQ(destinations->findChild<QTabWidget*>("tabWidget")->currentIndex(), 0);
        // The recorded form is DestinationsForm and not the number passed in, so 15 and -1 do not
        // survive as a last form.
        EXPECT_EQ(tab->getLastForm(), DestinationsForm);
    }
    // The argument picks the tab: false opens index 1, where the loop above ended on index 0.
    tab->setFocusFormDestinations(false);
    EXPECT_EQ(tab->currentForm()->findChild<QTabWidget*>("tabWidget")->currentIndex(), 1) << "the groups tab";
}

TEST_F(ScenarioTabTest, TheResultsPageIsDisabledWhileQueuedOrRunning)
{
    auto tab = tabFor(states.inState(S::Optimized));
    struct Case {
        FormsType form;
        int status;
        bool enabled;
    };
    // The same two statuses appear with the report and with the overview form, so the table shows
    // that the form decides as well as the status. The Optimized and Ready rows show that the
    // report page is enabled outside queueing and running.
    const Case cases[] = {{ReportForm, S::Queued, false},   {ReportForm, S::Running, false},
                          {ReportForm, S::Optimized, true}, {ReportForm, S::Ready, true},
                          {ScheduleForm, S::Queued, true},  {ScheduleForm, S::Running, true},
                          {AverageForm, S::Running, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form << " in " << c.status);
        tab->setFocusForm(c.form);
        // The status is an argument, so the scenario can stay Optimized and nothing has to be
        // queued or run for these cases.
        tab->setLastFormEnabled(c.status);
        EXPECT_EQ(tab->currentForm()->isEnabled(), c.enabled);
    }
}

TEST_F(ScenarioTabTest, RunActionsRequestRunsAndLeaveTheLastFormAlone)
{
    // Comes before any run is requested, because the test later expects the scenario to be still
    // Queued.
    states.holdQueue();
    SharedScenario s = states.inState(S::Ready);
    states.project->setCurrentScenario(fx.tree1, s->getScenarioId());
    auto tab = tabFor(s);
    // Gives the tab a known last form, so the check at the end can tell that the run and save
    // actions did not record themselves as one.
    tab->setFocusFormAverage();
    QSignalSpy remove(tab.get(), &ScenarioTab::removeMyTab);
    QSignalSpy superBest(tab.get(), &ScenarioTab::runScnSBC);
    QSignalSpy save(tab.get(), &ScenarioTab::callSaveAs);
    QSignalSpy pushbacks(s.data(), &ScenarioData::callRunPushbacks);

    tab->setFocusForm(SuperBestCaseAction);
    ASSERT_EQ(superBest.count(), 1);
    // The signal carries the tree id first and the scenario id second.
    EXPECT_EQ(superBest[0][0].value<oldb::Id>(), fx.tree1);
    EXPECT_EQ(superBest[0][1].value<oldb::Id>(), s->getScenarioId());
    tab->setFocusForm(SaveAction);
    tab->setFocusSaveAs();
    // Two ways lead to the same signal: the dispatch by action number and the direct slot, each
    // adding one emission.
    EXPECT_EQ(save.count(), 2);

    // Pushbacks has no button, but still asks for its run.
    tab->setFocusForm(PushbacksAction);
    EXPECT_EQ(pushbacks.count(), 1);
    EXPECT_EQ(s->getRunMode(), ScenarioData::ModePushbacks);

    // Requested after the others because it queues the scenario and asks for the tab's removal,
    // while the checks above expect a scenario that is not yet queued.
    tab->setFocusForm(RunScenarioAction);
    EXPECT_EQ(s->getStatus(), S::Queued);
    EXPECT_EQ(remove.count(), 1);
    EXPECT_EQ(tab->getLastForm(), AverageForm);

    // The ribbon button triggers the same dispatch.
    tab->action(SuperBestCaseAction)->trigger();
    // QAction::trigger() does nothing on a disabled action, so the second count also shows that
    // this one is still enabled with the scenario queued.
    EXPECT_EQ(superBest.count(), 2);
}

TEST_F(ScenarioTabTest, TheDashboardTellsWhatItCannotDoYetAndBatchOpensTheWizard)
{
    auto tab = tabFor(states.inState(S::Ready));
    {
        // Has to exist before the call, since a message box blocks until it is answered. Each
        // block has its own object, so its answered list starts empty.
        ModalAnswers answers({ModalAnswers::kMessageBoxOk});
        tab->setFocusForm(DashboardAction);
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].title, "Feature Coming Soon");
        EXPECT_EQ(answers.answered[0].text,
                  "We're currently working on this feature.\nIt will be available in a future update.");
    }
    {
        ModalAnswers answers({ModalAnswers::kMessageBoxOk});
        // The batch wizard opens over the largest window, and no window shows here.
        tab->setFocusForm(BatchAction);
        // An ASSERT, because the next lines index into the list.
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].title, "Warning");
        EXPECT_EQ(answers.answered[0].text, "No active window found");
    }
    // Neither the dashboard nor the batch action is recorded as a form, so the tab is left as it
    // was built.
    EXPECT_EQ(tab->getLastForm(), NoForm);
}

TEST_F(ScenarioTabTest, AnEditLocationReopensItsFormAndTheEditorATurnLater)
{
    auto tab = tabFor(states.inState(S::Ready));
    w.window.show();
    QApplication::setActiveWindow(&w.window);
    // Keyboard focus exists only in an active window; without this wait focusWidget() would stay
    // null and the last check would fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));

    ScenarioEditLocation location;
    // A location that names the report page, or -1 for none, opens nothing. Only then is a
    // location with a restorable form tried.
    location.lastForm = ReportForm;
    tab->restoreEditLocation(location);
    EXPECT_FALSE(tab->currentForm());
    location.lastForm = -1;
    tab->restoreEditLocation(location);
    EXPECT_FALSE(tab->currentForm());

    location.lastForm = AverageForm;
    location.focusedObjectName = "minimumEdit";
    tab->restoreEditLocation(location);
    ASSERT_TRUE(qobject_cast<pages::Average*>(tab->currentForm()));
    // The form's editors exist only after the form is built: the editor comes back a
    // turn later.
    auto* edit = new QLineEdit(tab->currentForm());
    edit->setObjectName("minimumEdit");
    tab->currentForm()->layout()->addWidget(edit);
    // A widget added to a parent that is already visible starts hidden, and a hidden widget cannot
    // hold the focus.
    edit->show();
    // Checks that the focus has not moved yet; settle() then lets the pending turn run.
    EXPECT_NE(QApplication::focusWidget(), edit);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(ScenarioTabTest, WarningsOfTheScenarioAreShownAsCriticalBoxes)
{
    SharedScenario s = states.inState(S::Ready);
    auto tab = tabFor(s);
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    // Emitting the scenario's signal directly tests the connection made by the tab without a real
    // queue. The first argument becomes the box's title and the second its text.
    emit s->callWarning("Scenario in queue", "This scenario is already in the queue");
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Scenario in queue");
    EXPECT_EQ(answers.answered[0].text, "This scenario is already in the queue");
}

TEST_F(ScenarioTabTest, AScenarioThatLeftTheProjectTakesItsGroupsAlong)
{
    SharedScenario s = states.inState(S::Ready);
    auto tab = tabFor(s);
    tab->setFocusFormSchedule();
    // The scenario id comes first here and the tree id second, the reverse of
    // setCurrentScenario(). The shared pointer s keeps the scenario object alive after it has left
    // the project.
    states.project->removeScenario(s->getScenarioId(), fx.tree1);
    ASSERT_TRUE(s->isRemoved());
    // The request for another form is what makes the tab notice the removal: it takes its groups
    // off the page and does not open the economics form.
    tab->setFocusForm(EconomicsForm);
    EXPECT_EQ(groupTitles(), QStringList{""});
    EXPECT_EQ(tab->getLastForm(), ScheduleForm);  // the shown form stays until the tab goes
    EXPECT_TRUE(tab->currentForm());
}

TEST_F(ScenarioTabTest, ChangeEnabledAsksTheSendingScenario)
{
    auto tab = tabFor(states.inState(S::Ready));
    QAction probe(nullptr);
    SharedScenario ready = states.inState(S::Ready);
    SharedScenario optimised = states.inState(S::Optimized);
    // For a scenario without a result the flag is passed on to the action as given.
    tab->changeEnabled(ready.data(), &probe, true);
    EXPECT_TRUE(probe.isEnabled());
    tab->changeEnabled(ready.data(), &probe, false);
    EXPECT_FALSE(probe.isEnabled());
    // With a result the action ends up disabled even though true was passed, in line with Save
    // being off for such scenarios.
    tab->changeEnabled(optimised.data(), &probe, true);
    EXPECT_FALSE(probe.isEnabled());
    // The probe was left disabled, so it is switched on first; otherwise an ignored false could
    // not be told from an applied one.
    probe.setEnabled(true);
    tab->changeEnabled(&probe, &probe, false);  // not a scenario: ignored
    EXPECT_TRUE(probe.isEnabled());
}

// ---------------------------------------------------------------- run options

/// Sets the run options dialog's widgets once it shows, then ends it the given way.
void answerRunOptions(std::function<void(DialogRunOptions*)> edit, bool throughFrame)
{
    // Must be set up before the dialog is opened: the zero timer fires inside the dialog's own
    // modal event loop, while the opening call is still blocked. The arguments are captured by
    // value because this function has returned by then.
    QTimer::singleShot(0, [edit, throughFrame] {
        auto* dialog = qobject_cast<DialogRunOptions*>(QApplication::activeModalWidget());
        // In a lambda a failed ASSERT leaves only the lambda, not the test that called it.
        ASSERT_TRUE(dialog);
        edit(dialog);
        if (throughFrame)
            dialog->close();
        else
            dialog->findChild<QAbstractButton*>("pb_ok")->click();
    });
}

TEST_F(ScenarioTabTest, RunOptionsAreLoadedFromTheScenarioAndWrittenBackHoweverClosed)
{
    SharedScenario s = states.inState(S::Ready);
    auto tab = tabFor(s);
    w.window.show();
    s->setTimeLimit("-1");
    s->setExportModelBlocks("all");

    QString shownLimit;
    bool shownAll = false;
    answerRunOptions(
        [&](DialogRunOptions* d) {
            // The shown values are read before anything is edited, so they are what the dialog was
            // loaded with. Capturing locals by reference works because the dialog ends before the
            // test goes on.
            shownLimit = d->timeLimit();
            shownAll = d->findChild<QRadioButton*>("rb_allBlocks")->isChecked();
            d->findChild<QGroupBox*>("exportCsvSurfaces")->setChecked(false);
            d->findChild<QRadioButton*>("rb_onlyMined")->setChecked(true);
            d->findChild<QLineEdit*>("timeLimit")->setText("45");
        },
        true);
    // Opens the dialog through the ribbon's option button and returns once it has been closed, so
    // the scenario can be checked right after.
    page->group(3)->optionButtonAction()->trigger();
    // The stored "-1" is shown as the text for no limit, not as a number.
    EXPECT_EQ(shownLimit, StaticValues::UNLIMITED);
    EXPECT_TRUE(shownAll);
    EXPECT_EQ(s->exportSurface(), "false");
    EXPECT_EQ(s->exportModelBlocks(), "mined");
    EXPECT_EQ(s->getTimeLimit(), "45");
    // The model export was not touched in the dialog, so it keeps its value while the other three
    // change.
    EXPECT_EQ(s->exportModel(), "true");

    // The same dialog again, filled anew; OK keeps the edit too.
    DialogRunOptions* first = tab->runOptionsDialog();
    answerRunOptions([](DialogRunOptions* d) { d->findChild<QLineEdit*>("timeLimit")->setText("7"); }, false);
    tab->runOptions();
    EXPECT_EQ(tab->runOptionsDialog(), first);
    EXPECT_EQ(s->getTimeLimit(), "7");
    // This run edits only the time limit. The surfaces choice made in the first run is loaded into
    // the dialog and written back unchanged.
    EXPECT_EQ(s->exportSurface(), "false");
}

// A scenario never given choices shows what its next report writes (no index columns);
// looking at the options and leaving them as shown stores nothing, so the scenario keeps
// following the report's defaults; a change is stored. Checked in the saved file.
TEST_F(ScenarioTabTest, RunOptionsRegressionShowTheReportsDefaultsAndStoreOnlyAChange)
{
    // One scenario and how its dialog is handled: whether the index box is ticked, whether the
    // dialog is closed by its frame or by OK, and whether a choice is then expected in the file.
    struct Case {
        const char* name;
        oldb::Id tree, scenario;
        bool tickIndices;
        bool throughFrame;
        bool stored;
    };
    // Three different scenarios, so that each starts without choices and can be looked up on its
    // own in the saved file.
    const Case cases[] = {
        {"Ok without a change", fx.tree1, fx.byState[S::Ready], false, false, false},
        {"closed without a change", fx.tree2, fx.twin, false, true, false},
        {"Indices ticked", fx.tree2, fx.plantB, true, false, true},
    };
    w.window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedScenario s = states.scenario(c.tree, c.scenario);
        ASSERT_TRUE(s);
        // The precondition of the case: if choices were already stored, the dialog would not be
        // showing the defaults.
        ASSERT_FALSE(oldb::getReportFileChoices(states.project->getDatabase()->project, {c.tree, c.scenario}).chosen);
        auto tab = tabFor(s);
        QStringList shown;
        answerRunOptions(
            [&](DialogRunOptions* d) {
                shown = QStringList{d->exportSurface(), d->exportModel(), d->exportModelBlocks(), d->exportModelIndexes()};
                // True for the first case alone, since c refers to the array element itself, so
                // one screenshot is taken.
                if (&c == cases)
                    EXPECT_FALSE(oltest::saveScreenshot(d, oltest::currentTestName(), "never-given-choices").isEmpty());
                if (c.tickIndices)
                    d->findChild<QCheckBox*>("cb_indexes")->setChecked(true);
            },
            c.throughFrame);
        tab->runOptions();
        EXPECT_EQ(shown, QStringList({"true", "true", "mined", "false"})) << "surfaces, model, blocks, indices";
        // The scenario answers "false" for the indices whether or not anything was stored, so this
        // check cannot tell a default from a choice. The check of the file below does that.
        EXPECT_EQ(s->exportModelIndexes(), QString::fromLatin1(c.tickIndices ? "true" : "false"));
        ASSERT_TRUE(s->save());
    }

    // The project is closed first, and the choices are then read from the file on disk and not
    // from the project held in memory.
    states.project->closeProject();
    const oldb::P file = oldb::readProject(fx.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const oldb::ReportFileChoices choices = oldb::getReportFileChoices(file, {c.tree, c.scenario});
        // Expected true only for the case that ticked a box. Ending the dialog with OK is not
        // enough to mark the choices as made.
        EXPECT_EQ(choices.chosen, c.stored);
        EXPECT_EQ(choices.indexColumns, c.tickIndices);
    }
}

// The decision tree's "Reload" drops the choices not saved: the options then show what is
// stored, and their "Ok" stores nothing of the discarded ones.
TEST_F(ScenarioTabTest, RunOptionsRegressionAfterAReloadShowWhatIsStored)
{
    SharedScenario s = states.inState(S::Ready);
    ASSERT_TRUE(s);
    auto tab = tabFor(s);
    w.window.show();
    const oldb::ScenarioKey key{fx.tree1, s->getScenarioId()};
    ASSERT_FALSE(oldb::getReportFileChoices(states.project->getDatabase()->project, key).chosen);
    // These values differ from the defaults expected in the dialog, so any that survived the
    // reload would show up there.
    s->setExportChoices({"false", "false", "true", "all"});
    s->reloadXml();
    QStringList shown;
    answerRunOptions(
        [&](DialogRunOptions* d) {
            shown = QStringList{d->exportSurface(), d->exportModel(), d->exportModelBlocks(), d->exportModelIndexes()};
        },
        false);
    // Ends with OK and no edit, the path on which discarded values could be written back to the
    // scenario.
    tab->runOptions();
    EXPECT_EQ(shown, QStringList({"true", "true", "mined", "false"})) << "surfaces, model, blocks, indices";
    // Saving after OK carries anything the dialog wrote into the file, where the last check looks
    // for it.
    ASSERT_TRUE(s->save());
    states.project->closeProject();
    EXPECT_FALSE(oldb::getReportFileChoices(oldb::readProject(fx.path), key).chosen) << "nothing discarded came back";
}

}  // namespace
