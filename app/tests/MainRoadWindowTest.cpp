// The main road in the real program on a virtual display, as a planner walks it: the
// tutorial opened from the project page, the four ribbon pages, a scenario opened in a
// tab, given a time limit and run, the completion dialog and the report; the file
// entries; quitting during a run; the window's layout kept across starts.

#include "app/CompletionDialog.h"
#include "app/DialogRunOptions.h"
#include "app/QueueTab.h"
#include "app/ViewerTab.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "app/tests/XWindows.h"
#include "common/MessageBar.h"
#include "data/ScenarioData.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

using apptest::RealWindow;
using fixtures::waitFor;
using apptest::whenModal;

namespace {

// Walks one scenario through its whole life in a single run: opened in a tab, limited, run,
// reported. Each step needs the state left by the one before, so the steps that later ones rest on
// are ASSERTs and the rest are EXPECTs. The test drives ribbon actions and dialogs, then compares
// what the widgets show with the scenario object.
TEST(MainRoad, APlannerRunsPlant10MtpaFromItsTabAndIsToldItFinished)
{
    apptest::OpenedUrls opened;
    // ASSERT macros return only from this lambda, so after a fatal failure inside it the exit code
    // below is still checked.
    const int code = RealWindow::run([&](RealWindow& real) {
        real.screenshot("1-project-page");
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        EXPECT_FALSE(window.backstageView()->isVisible());
        EXPECT_EQ(window.ribbonBar()->currentPageIndex(), window.scenarioTabs()->pageIndex());
        real.screenshot("2-bound");
        // Ribbon pages and the central stack share one index: choosing page 2 must bring up stack
        // widget 2.
        for (int page = 0; page < window.ribbonBar()->pageCount(); ++page) {
            window.ribbonBar()->setCurrentPageIndex(page);
            EXPECT_EQ(window.centralStack()->currentIndex(), page);
            real.screenshot(QStringLiteral("3-page-%1").arg(page));
        }

        SharedScenario plant = real.openScenario("Plant 10 Mtpa");
        ASSERT_TRUE(plant);
        ScenarioTabMain* tabs = window.scenarioTabs();
        ASSERT_EQ(tabs->currentScenario(), plant);
        EXPECT_EQ(window.ribbonBar()->currentPageIndex(), tabs->pageIndex());
        EXPECT_EQ(tabs->ribbonPage()->groupCount(), 6);
        real.screenshot("4-scenario-tab");

        // Run options: a time limit of seconds keeps the run short.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<DialogRunOptions*>(modal);
            ASSERT_TRUE(dialog);
            dialog->findChild<QLineEdit*>(QStringLiteral("timeLimit"))->setText(QStringLiteral("5"));
            real.screenshot("5-run-options");
            dialog->findChild<QAbstractButton*>(QStringLiteral("pb_ok"))->click();
        });
        // trigger() opens the dialog, so the handler above has to be registered first. By the time
        // the next line reads the time limit, the handler has already typed 5 and pressed OK.
        tabs->ribbonPage()->group(3)->optionButtonAction()->trigger();
        EXPECT_EQ(plant->getTimeLimit(), "5");

        QAction* run = tabs->currentScenarioTab()->action(RunScenarioAction);
        ASSERT_TRUE(run && run->isEnabled());
        run->trigger();
        // Two separate stages: the tab goes first, and the status may turn to Running later, hence
        // the longer limit on the second wait. Only the second is fatal, because the queue title
        // below depends on it.
        EXPECT_TRUE(waitFor([&] { return !tabs->hasScenarioTab(plant); }, 5000)) << "the tab goes with the run";
        ASSERT_TRUE(waitFor([&] { return plant->getStatus() == ScenarioData::Running; }, 60000));
        window.ribbonBar()->setCurrentPageIndex(window.queueTab()->pageIndex());
        EXPECT_TRUE(window.queueTab()->ribbonPage()->contextTitle().startsWith("Running"));
        real.screenshot("6-queue-running");

        // The window lists the finished run; "View results" opens its report.
        ASSERT_TRUE(waitFor([&] { return window.completionDialog() != nullptr; }, 180000))
            << "status " << plant->getStatus();
        CompletionDialog* completion = window.completionDialog();
        // topLevelItem(0) gives null for an empty list, so the row is asserted before its columns
        // are read.
        QTreeWidgetItem* row = completion->scenarioList()->topLevelItem(0);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text(0), "Plant 10 Mtpa");
        // Checked before the text comparison, so that a report with no value could not pass by
        // showing 0.000 on both sides.
        EXPECT_GT(plant->reportNpv(), 0.0);
        // Column 2 holds the NPV in fixed notation with three decimals: 1234.5 would read
        // "1234.500".
        EXPECT_EQ(row->text(2), QString::number(plant->reportNpv(), 'f', 3));
        EXPECT_EQ(window.queueTab()->ribbonPage()->contextTitle(), "All Completed (1)");
        real.screenshot("7-completion");
        completion->findChild<QAbstractButton*>(QStringLiteral("viewResultsButton"))->click();
        // Lets events posted by the click be handled before its effects are checked.
        QApplication::processEvents();
        // Fatal, since the next line indexes urls[0]. Exactly one entry also rules out a report
        // opened twice.
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_TRUE(opened.urls[0].toLocalFile().endsWith("Plant 10 Mtpa.xlsx"))
            << opened.urls[0].toString().toStdString();
        EXPECT_EQ(window.ribbonBar()->currentPageIndex(), window.viewerTab()->pageIndex());
        real.screenshot("8-results");
    });
    EXPECT_EQ(code, 0);
}

// Reaches each command in the way its window allows: the wizard and the file dialog through modal
// handlers registered beforehand, the About box through its own pointer, and the welcome window by
// its title through XWindows.
TEST(MainRoad, TheFileEntriesAndF1ReachTheirCommands)
{
    apptest::XWindows closer;
    ASSERT_TRUE(closer.isConnected());
    const QString welcome = QStringLiteral("Welcome to Orelane");
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;

        // New: the import wizard, placed beside the window, ended without a project.
        whenModal([&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), "New Project from CSV File");
            real.screenshot("1-new");
            // Rejecting the wizard lets the test go on with the tutorial project still open.
            qobject_cast<QDialog*>(modal)->reject();
        });
        window.newProjectAction()->trigger();
        // Open: the file dialog, cancelled.
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Open Project or Scenario file");
            real.screenshot("2-open");
            dialog->reject();
        });
        window.openProjectAction()->trigger();

        window.aboutEntry()->trigger();
        ASSERT_TRUE(window.aboutBox());
        // The About box is still open when trigger() returns, so no modal handler is needed; the
        // test waits for it to be exposed before the screenshot and closes it itself.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.aboutBox()));
        real.screenshot("3-about");
        window.aboutBox()->close();

        // Help from the backstage and F1: the welcome wizard of the Python side.
        auto welcomeComesAndGoes = [&](const QString& step) {
            EXPECT_TRUE(waitFor([&] { return closer.countTitled(welcome) == 1; }, 30000)) << step.toStdString();
            real.screenshot(step);
            closer.closeTitled(welcome);
            EXPECT_TRUE(waitFor([&] { return closer.countTitled(welcome) == 0; }, 10000));
            // The window's disappearance and the end of the input block are awaited separately.
            // The next step sends a key press, which needs input to be accepted again.
            EXPECT_TRUE(waitFor([] { return !MessageBar::instance()->isInputBlocked(); }, 10000));
        };
        window.helpEntry()->trigger();
        welcomeComesAndGoes("4-help");
        // The welcome window may have taken the activation, and Qt matches a window's shortcuts
        // only while that window is active, so F1 waits for it.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_F1);
        welcomeComesAndGoes("5-f1");
    });
    EXPECT_EQ(code, 0);
}

// ---------------------------------------------------------------- quitting

TEST(MainRoad, QuittingDuringARunCancelsItAndKeepsTheWaitingEntries)
{
    enum class Quit { Window, TrayClose };
    for (Quit quit : {Quit::Window, Quit::TrayClose}) {
        SCOPED_TRACE(quit == Quit::Window ? "window" : "tray");
        // Kept outside the run because the file is searched by these ids after the program has
        // ended.
        oldb::Id tree = 0, running = 0, waiting = 0;
        const int code = RealWindow::run([&](RealWindow& real) {
            ASSERT_TRUE(real.openTutorial());
            SharedProject project = real.project();
            SharedScenario first = project->findScenarioByName("Plant 10 Mtpa");
            SharedScenario second = project->findScenarioByName("Plant 15 Mtpa");
            ASSERT_TRUE(first && second);
            tree = first->getTreeId();
            running = first->getScenarioId();
            waiting = second->getScenarioId();
            for (const SharedScenario& s : {first, second}) {
                // A limit of 600 keeps the first run going until the quit; with a short one it
                // could finish and leave a result.
                s->setTimeLimit("600");
                // Each scenario is made current before its run is requested, and the first is
                // requested first, so it runs while the second stays Queued.
                project->setCurrentScenario(s->getTreeId(), s->getScenarioId());
                s->on_run_clicked();
            }
            ASSERT_TRUE(waitFor([&] { return first->getStatus() == ScenarioData::Running; }, 60000));
            EXPECT_EQ(second->getStatus(), ScenarioData::Queued);
            if (quit == Quit::Window)
                real.closeWindow();
            else
                real.quitFromTray();
        });
        EXPECT_EQ(code, 0);
        // The program has ended: its project was closed with the run cancelled.
        auto project = oldb::readProject(RealWindow::tutorialPath().toStdString());
        EXPECT_FALSE(oldb::hasResult(project, oldb::ScenarioKey{tree, running}));
        // find() gives a position, so 0, the head of the queue, also counts as found.
        EXPECT_GE(project->getQueue()->find(tree, waiting), 0);
        // Lets go of this reading of the project before the file is read again for changing.
        project.reset();
        // The next test of this loop starts from a clean queue.
        auto clean = oldb::readProject(RealWindow::tutorialPath().toStdString());
        clean->getQueue()->clear();
        clean->push();
    }
}

// Each way out takes two starts: the first sets a size and quits that way, the second reads the
// size back.
TEST(MainRoad, EveryWayOutKeepsTheWindowLayoutForTheNextStart)
{
    enum class Quit { Window, TrayClose };
    for (Quit quit : {Quit::Window, Quit::TrayClose}) {
        SCOPED_TRACE(quit == Quit::Window ? "window" : "tray");
        // With both keys removed and the removal synced, keys found in the file later must come
        // from this pass, not from an earlier one.
        StaticValues::settings->remove(StaticValues::WINDOW_GEOMETRY);
        StaticValues::settings->remove(StaticValues::WINDOW_STATE);
        StaticValues::settings->sync();
        EXPECT_EQ(RealWindow::run([&](RealWindow& real) {
                      real.window.setGeometry(40, 30, 1100, 700);
                      QApplication::processEvents();
                      if (quit == Quit::Window)
                          real.closeWindow();
                      else
                          real.quitFromTray();
                  }),
                  0);
        // What the file holds: another QSettings of this process would only read the
        // process's own cache.
        QFile file(StaticValues::settings->fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains("windowGeometry=")) << text.toStdString();
        EXPECT_TRUE(text.contains("windowState="));

        // Both start with values that fail the checks below, an invalid size and true, so a
        // callback that never ran cannot pass.
        QSize restored;
        bool maximized = true;
        EXPECT_EQ(RealWindow::run(
                      [&](RealWindow& real) {
                          restored = real.window.size();
                          maximized = real.window.isMaximized();
                          real.closeWindow();
                      },
                      false, /*keepGeometry=*/true),
                  0);
        EXPECT_EQ(restored, QSize(1100, 700));
        EXPECT_FALSE(maximized);
    }
}

}  // namespace
