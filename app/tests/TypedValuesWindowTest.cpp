// What the planner typed, in the real program window on a virtual display: a value still
// being typed in a cell when its tab closes, another page of the scenario shows or the
// scenario runs; an edit of the open project when another project is opened or created;
// and a cell text its own check refuses when the program ends.

#include "app/ScenarioTab.h"
#include "app/ScenarioTabMain.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "data/oldbWrapper.h"
#include "oldb/oldb.h"
#include "project/AbstractRecentsProjects.h"
#include "project/FormProjects.h"
#include "platform/RibbonBackstageView.h"
#include "scenario/DestinationModel.h"
#include "scenario/FormDestinations.h"
#include "scenario/FormSchedule.h"
#include "scenario/PeriodModel.h"
#include "testsupport/fixtures/OnDisk.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using apptest::editRecovery;
using apptest::RealWindow;
using apptest::RecoveryCell;
using apptest::settle;
using fixtures::waitFor;

namespace {

// True while either side file stands next to the project; the suffix goes after the whole file
// name, so "Other.h5" is checked as "Other.h5.lock" and "Other.h5.journal". False needs both to be
// gone.
bool projectLeftOpen(const QString& file)
{
    return QFileInfo::exists(file + QStringLiteral(".lock")) || QFileInfo::exists(file + QStringLiteral(".journal"));
}

/// The open scenario's tab.
ScenarioTab* currentTab(RealWindow& real)
{
    // Without the scenario tabs there is nothing to ask, so the caller gets nullptr and has to
    // assert on it before use.
    return real.window.scenarioTabs() ? real.window.scenarioTabs()->currentScenarioTab() : nullptr;
}

// What happens to the scenario while the value sits in the cell's editor. A new way needs its case
// in the test's switch, a name in nameOf and an entry in the instantiation below.
enum class TypingWay { TabsClose, EconomicsAndBack, OverviewAndBack, DecisionTreesAndBack, Save, RunScenario };

// Turns the way into the last part of the test's name, which gtest wants unique and made of
// letters, digits or underscores only, hence no spaces.
std::string nameOf(TypingWay way)
{
    switch (way) {
    case TypingWay::TabsClose: return "TheTabsClose";
    case TypingWay::EconomicsAndBack: return "TheEconomicsPageAndBack";
    case TypingWay::OverviewAndBack: return "TheOverviewPageAndBack";
    case TypingWay::DecisionTreesAndBack: return "TheDecisionTreesAndBack";
    case TypingWay::Save: return "Save";
    case TypingWay::RunScenario: return "RunScenario";
    }
    return "Unknown";
}

}  // namespace

// No Enter, Tab or click elsewhere: the value typed counts all the same when the tab goes,
// another page of the scenario or the decision trees show, or the scenario is saved or runs.
class TypingWindowRegression : public ::testing::TestWithParam<TypingWay> {};

// Types 0.77 into the recovery cell and leaves its editor open, takes the way given by the
// parameter, closes the window and reads the project file back. A way that drops the editor's text
// leaves the old recovery in the file and fails the last check.
TEST_P(TypingWindowRegression, TheValueStillBeingTypedIsTheScenarios)
{
    apptest::hideOnboarding({"onboarding_destinations", "onboarding_economics"});
    // Filled inside the run but declared outside it, because its ids are needed to find the value
    // in the file once the window is gone.
    RecoveryCell cell;
    // No recovery typed here is negative, so a command branch that never got to its read cannot
    // pass for 0.77.
    double storedAtTheCommand = -1.0;
    // A failed ASSERT inside the lambda returns from the lambda only; the checks after the run are
    // still carried out.
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        // The last argument keeps the editor open: editRecovery itself asserts that the model
        // still shows the old text, so whatever is stored later came out of the editor.
        editRecovery(real, QStringLiteral("0.77"), cell, true);
        ScenarioTab* tab = currentTab(real);
        ASSERT_TRUE(tab);
        switch (GetParam()) {
        case TypingWay::TabsClose: {
            QTabWidget* tabs = real.window.scenarioTabs()->tabs();
            QWidget* close = tabs->tabBar()->tabButton(tabs->indexOf(tab), QTabBar::RightSide);
            ASSERT_TRUE(close);
            QTest::mouseClick(close, Qt::LeftButton);
            settle();
            ASSERT_FALSE(real.window.scenarioTabs()->hasScenarioTab(tab->scenario()));
            break;
        }
        case TypingWay::EconomicsAndBack:
        case TypingWay::OverviewAndBack: {
            // The two ways differ only in the page visited in between; the one called Overview is
            // ScheduleForm.
            tab->action(GetParam() == TypingWay::EconomicsAndBack ? EconomicsForm : ScheduleForm)->trigger();
            settle();
            tab->action(DestinationsForm)->trigger();
            settle();
            auto* form = qobject_cast<FormDestinations*>(tab->currentForm());
            ASSERT_TRUE(form);
            DestinationModel* model = form->destinationModel();
            // The cell is looked up again by names in the model of the form now shown, so the
            // check does not lean on an index taken before the page changed.
            const QModelIndex index = model->index(apptest::rowNamed(model, QStringLiteral("Plant")),
                                                   apptest::recoveryColumn(model, QStringLiteral("CU")));
            EXPECT_EQ(index.data().toString(), QStringLiteral("0.77")) << "the cell shows what was typed";
            real.screenshot(QStringLiteral("back-on-the-destinations"));
            break;
        }
        case TypingWay::DecisionTreesAndBack: {
            // The scenario's page hidden behind the decision trees, not deleted.
            real.window.scenarioTabs()->decisionTreesAction()->trigger();
            settle();
            ASSERT_FALSE(tab->isVisible());
            QTabWidget* tabs = real.window.scenarioTabs()->tabs();
            // Goes back by a click in the middle of the scenario's own tab, as a user would,
            // rather than by setting the current index.
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tabs->indexOf(tab)).center());
            settle();
            ASSERT_TRUE(tab->isVisible());
            real.screenshot(QStringLiteral("back-from-the-decision-trees"));
            break;
        }
        case TypingWay::Save:
        case TypingWay::RunScenario: {
            SharedScenario scenario = tab->scenario();
            // The command follows the typing directly, and no settle comes between it and the read
            // below: the editor's value has to be stored by the time trigger returns.
            tab->action(GetParam() == TypingWay::Save ? SaveAction : RunScenarioAction)->trigger();
            if (GetParam() == TypingWay::RunScenario)
                ASSERT_TRUE(scenario->getStatus() == ScenarioData::Queued ||
                            scenario->getStatus() == ScenarioData::Running);
            // What a run reads: the scenario as the file and its journal hold it.
            storedAtTheCommand = fixtures::readOnDisk(RealWindow::tutorialPath().toStdString(), [&](const oldb::P& p) {
                // The ids editRecovery noted lead to the same cell: tree, then scenario, then the
                // plant, model and field as the key of the recovery.
                return p->getTree(cell.tree)->getScenario(cell.scenario)->getRecoverySettings(
                    {cell.plant, cell.model, cell.field}).value;
            });
            break;
        }
        }
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(projectLeftOpen(RealWindow::tutorialPath()));
    // Only these two ways fill storedAtTheCommand; for the others it is still -1.0 and says
    // nothing.
    if (GetParam() == TypingWay::Save || GetParam() == TypingWay::RunScenario)
        EXPECT_DOUBLE_EQ(storedAtTheCommand, 0.77) << "stored by the command itself; a run optimises it";
    // Asked of every way, and of the project file alone, after the window has closed.
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77);
}

// The generator's text ends the test's name, for example
// EveryWay/TypingWindowRegression.TheValueStillBeingTypedIsTheScenarios/Save.
INSTANTIATE_TEST_SUITE_P(EveryWay, TypingWindowRegression,
                         ::testing::Values(TypingWay::TabsClose, TypingWay::EconomicsAndBack,
                                           TypingWay::OverviewAndBack, TypingWay::DecisionTreesAndBack,
                                           TypingWay::Save, TypingWay::RunScenario),
                         [](const ::testing::TestParamInfo<TypingWay>& info) { return nameOf(info.param); });

// The same with a production capacity on the Overview, still being typed when the tab
// closes.
TEST(TypingWindowRegression, TheOverviewsCapacityStillBeingTypedIsSavedWhenTheTabCloses)
{
    apptest::hideOnboarding({"onboarding_destinations"});
    // Zero stands for not found yet; the ids are set inside the run and used on the file after it.
    oldb::Id tree = 0, scenarioId = 0, plant = 0;
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedScenario scenario;
        ScenarioTab* tab = nullptr;
        // An ASSERT that fails in the helper leaves only the helper, so this wrapper is what stops
        // the lambda before it uses a null scenario or tab.
        ASSERT_NO_FATAL_FAILURE(apptest::openTutorialScenario(real, QStringLiteral("Plant 10 Mtpa"), scenario, tab));
        tree = scenario->getTreeId();
        scenarioId = scenario->getScenarioId();
        auto* overview = apptest::showPage<FormSchedule>(tab, ScheduleForm);
        ASSERT_TRUE(overview);
        DestinationModel* destinations = overview->destinationModel();
        const int plantRow = apptest::rowNamed(destinations, QStringLiteral("Plant"));
        ASSERT_GE(plantRow, 0);
        plant = destinations->destinationAt(plantRow);
        PeriodModel* model = overview->periodModel();
        QTableView* table = overview->periodTable();
        // Stays -1 when no column fits. The loop's second condition ends the search at the first
        // capacity column whose route is the plant, and the kind is tested first, so routeAt is
        // asked of capacity columns only.
        int column = -1;
        for (int c = 0; c < model->columnCount() && column < 0; ++c)
            if (model->kindAt(c) == PeriodModel::DestinationCapacity && model->routeAt(c) == plant)
                column = c;
        ASSERT_GE(column, 0);
        // Row 0 is the first period, which the check on the file asks for again through
        // getPeriodFroms().front().
        const QModelIndex cell = model->index(0, column);
        // If the cell already showed this text, finding it in the file afterwards would prove
        // nothing.
        ASSERT_NE(cell.data().toString(), QStringLiteral("7654321"));
        table->scrollTo(cell);
        QWidget* editor = apptest::openEditor(table, cell);
        // The editor may be a line edit itself or a widget that holds one, so both are tried; a
        // null editor skips the search and fails the assert.
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line && editor)
            line = editor->findChild<QLineEdit*>();
        ASSERT_TRUE(line);
        // With everything selected the typed digits replace the old capacity instead of being
        // added to it.
        line->selectAll();
        // No Return follows, so the number is still in the editor when the tab's close button is
        // clicked.
        QTest::keyClicks(line, QStringLiteral("7654321"));
        real.screenshot(QStringLiteral("capacity-being-typed"));
        QTabWidget* tabs = real.window.scenarioTabs()->tabs();
        QTest::mouseClick(tabs->tabBar()->tabButton(tabs->indexOf(tab), QTabBar::RightSide), Qt::LeftButton);
        settle();
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
    // Still zero if the run stopped before the plant was found; the lookup below would then ask
    // for a capacity of no destination.
    ASSERT_NE(plant, 0u);
    auto project = oldb::readProject(RealWindow::tutorialPath().toStdString());
    auto stored = project->getTree(tree)->getScenario(scenarioId);
    EXPECT_DOUBLE_EQ(stored->getProduction({stored->getPeriodFroms().front(), oldb::RouteType::DESTINATION, plant}),
                     7654321.0);
}

namespace {

// How the first project is left: by the open or new command with its dialog rejected, or by
// opening a listed project. The first project has to be let go in all three, the cancelled ones
// included.
enum class OtherProject { OpenCancelled, NewCancelled, Recent };

struct OtherProjectCase {
    OtherProject way;
    /// The value still in the cell's editor, not yet taken by the page.
    bool stillTyping;
};

// Joins both parts of the case so that each name is unique: Recent with stillTyping gives
// "ARecentProjectWhileTyping", without it "ARecentProject".
std::string nameOf(OtherProjectCase c)
{
    std::string name;
    switch (c.way) {
    case OtherProject::OpenCancelled: name = "OpenProjectCancelled"; break;
    case OtherProject::NewCancelled: name = "NewProjectCancelled"; break;
    case OtherProject::Recent: name = "ARecentProject"; break;
    }
    return name + (c.stillTyping ? "WhileTyping" : "");
}

}  // namespace

// An edit confirmed with Enter, or still being typed, then another project opened or
// created: the project page lets go of the first project, which keeps the edit as the
// window's close keeps it.
class AnotherProjectWindowRegression : public ::testing::TestWithParam<OtherProjectCase> {};

// Edits the tutorial's recovery, leaves for another project, and notes whether the first one was
// let go while the window is still up. The stored value is read only after the window has closed.
TEST_P(AnotherProjectWindowRegression, TheOpenProjectKeepsItsEdits)
{
    apptest::hideOnboarding({"onboarding_destinations"});
    // Lives outside the run because its destructor deletes the folder, and the copy in it must
    // last as long as the window that may have it open.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString other = folder.filePath(QStringLiteral("Other.h5"));
    RecoveryCell cell;
    // Both start false, so a run that stops early fails the checks instead of passing them.
    bool firstClosed = false, firstUnlocked = false;
    const int code = RealWindow::run([&](RealWindow& real) {
        // Copied before the tutorial is opened and edited, so the copy never holds the 0.77 that
        // is looked for in the first project.
        ASSERT_TRUE(QFile::copy(RealWindow::tutorialPath(), other));
        real.window.projectPage()->recentsModel()->addProject(other);
        ASSERT_TRUE(real.openTutorial());
        // Without stillTyping, editRecovery moves to the row's first cell, which commits the value
        // to the page but leaves the scenario modified and unsaved.
        editRecovery(real, QStringLiteral("0.77"), cell, GetParam().stillTyping);
        // From the backstage, as the planner reaches its entries.
        real.window.backstageView()->open();
        switch (GetParam().way) {
        case OtherProject::OpenCancelled:
            // Set up before the trigger, because a modal dialog may hold trigger in its own event
            // loop; the timer fires inside that loop and rejects the dialog.
            apptest::whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
            real.window.openProjectAction()->trigger();
            break;
        case OtherProject::NewCancelled:
            apptest::whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
            real.window.newProjectAction()->trigger();
            break;
        case OtherProject::Recent: ASSERT_TRUE(real.openListed(other)); break;
        }
        settle();
        // What the program's own loop deletes once back in it: the states the reset let go.
        for (int round = 0; round < 8; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Either no project is open now or another one is: the cancelled ways may end with none,
        // the recent one with the copy.
        firstClosed = !real.project() || real.project()->getPath() != RealWindow::tutorialPath();
        // Must be asked before closeWindow, since closing the window also removes the lock and
        // journal and would hide a project left open.
        firstUnlocked = !projectLeftOpen(RealWindow::tutorialPath());
        real.screenshot(QStringLiteral("after"));
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(firstClosed) << "the window let go of the first project";
    EXPECT_TRUE(firstUnlocked) << "folded into its file and unlocked while the program went on";
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, AnotherProjectWindowRegression,
                         ::testing::Values(OtherProjectCase{OtherProject::OpenCancelled, false},
                                           OtherProjectCase{OtherProject::NewCancelled, false},
                                           OtherProjectCase{OtherProject::Recent, false},
                                           OtherProjectCase{OtherProject::OpenCancelled, true},
                                           OtherProjectCase{OtherProject::Recent, true}),
                         [](const ::testing::TestParamInfo<OtherProjectCase>& info) { return nameOf(info.param); });

namespace {

// Two ways for the program to end while the cell's editor is open: the SIGTERM signal, or quitting
// from the tray.
enum class Ending { Terminate, TrayClose };

}  // namespace

// The plant's name cleared in its cell, which wants 1 to 10 characters: an ending keeps the
// stored name, as leaving the cell would.
class EndingWithARefusedTextRegression : public ::testing::TestWithParam<Ending> {};

// Empties the plant's name in an open editor and ends the program without leaving the cell. The
// ending must neither store the empty text nor fail on it, so the exit code and the name in the
// file are both checked.
TEST_P(EndingWithARefusedTextRegression, StoresNothingTheCellRefuses)
{
    apptest::hideOnboarding({"onboarding_destinations"});
    oldb::Id plant = 0;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        SharedScenario scenario = real.openScenario(QStringLiteral("Plant 10 Mtpa"));
        ASSERT_TRUE(scenario);
        ScenarioTab* tab = currentTab(real);
        ASSERT_TRUE(tab);
        tab->action(DestinationsForm)->trigger();
        auto* form = qobject_cast<FormDestinations*>(tab->currentForm());
        ASSERT_TRUE(form);
        ASSERT_TRUE(waitFor([&] { return form->isVisible(); }, 5000));
        auto* table = form->findChild<QTableView*>(QStringLiteral("destinations"));
        DestinationModel* model = form->destinationModel();
        const int row = apptest::rowNamed(model, QStringLiteral("Plant"));
        ASSERT_GE(row, 0);
        plant = model->destinationAt(row);
        // Column 0 holds the name, the same cell rowNamed compared to find this row.
        const QModelIndex name = model->index(row, 0);
        table->setFocus();
        table->setCurrentIndex(name);
        table->edit(name);
        auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(name));
        ASSERT_TRUE(editor);
        editor->selectAll();
        // Delete on the selected text empties the editor; the empty text has 0 characters, below
        // the 1 the cell asks for, and is not committed by any key or move.
        QTest::keyClick(editor, Qt::Key_Delete);
        ASSERT_TRUE(editor->text().isEmpty());
        real.screenshot(QStringLiteral("name-cleared"));
        // No closeWindow here: the ending itself has to bring the run to its end with the editor
        // still open.
        if (GetParam() == Ending::Terminate)
            real.endBySignal(SIGTERM);
        else
            real.quitFromTray();
    });
    // Expected of the signal too: SIGTERM has to lead to an orderly end with code 0.
    EXPECT_EQ(code, 0);
    ASSERT_NE(plant, 0u);
    auto project = oldb::readProject(RealWindow::tutorialPath().toStdString());
    EXPECT_EQ(project->getDestination(plant)->getInfo().name, "Plant");
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingWithARefusedTextRegression,
                         ::testing::Values(Ending::Terminate, Ending::TrayClose),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param == Ending::Terminate ? "SIGTERM" : "TheTraysClose");
                         });
