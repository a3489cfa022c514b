// The program's ways out in the real program window on a virtual display: the completion
// dialog closed while the program waits in the tray of a desktop with a window manager.

#include "app/CompletionDialog.h"
#include "app/SystemTrayManager.h"
#include "app/tests/DesktopSession.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "app/tests/XWindows.h"
#include "data/ScenarioData.h"
#include "oldb/oldb.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using apptest::RealWindow;
using apptest::settle;
using fixtures::waitFor;

namespace {

/// Hands the next modal widget to `handle`, looking every 10 ms from timers of their own,
/// so that the look also happens inside the modal widget's loop.
void whenModal(std::function<void(QWidget*)> handle, int tries = 3000)
{
    QTimer::singleShot(10, [handle, tries] {
        if (QWidget* modal = QApplication::activeModalWidget())
            handle(modal);
        else if (tries > 0)
            whenModal(handle, tries - 1);
    });
}

TEST(EndingInTheTrayRegression, ClosingTheCompletionDialogKeepsTheProgramAndItsRun)
{
    apptest::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << "openbox is needed (scripts/install-deps.sh)";
    apptest::TrayHost host;
    ASSERT_TRUE(host.isReady());
    apptest::XWindowCloser closer;
    oldb::Id tree = 0, running = 0;
    const int code = RealWindow::run([&](RealWindow& real) {
        // Whatever happens, the program ends from the tray: the window's close would ask.
        const auto steps = [&] {
            ASSERT_TRUE(SystemTrayManager::isSystemTrayAvailable());
            ASSERT_TRUE(waitFor([&] { return host.iconCount() == 1; }, 10000)) << "the icon docked in the tray";
            ASSERT_TRUE(real.openTutorial());
            SharedProject project = real.project();
            SharedScenario finished = project->findScenarioByName(QStringLiteral("Plant 10 Mtpa"));
            SharedScenario next = project->findScenarioByName(QStringLiteral("Plant 15 Mtpa"));
            ASSERT_TRUE(finished && next);
            tree = next->getTreeId();
            running = next->getScenarioId();

            // Into the tray as a planner puts it there: the title bar's close button, then
            // "Minimize to Tray".
            bool asked = false;
            whenModal([&](QWidget* modal) {
                asked = modal->windowTitle() == QStringLiteral("Confirm Exit");
                (void)QTest::qWaitForWindowExposed(modal);
                settle();
                real.screenshot(QStringLiteral("1-confirm-exit"));
                if (auto* minimize = modal->findChild<QPushButton*>(QStringLiteral("minimizeButton")))
                    minimize->click();
            });
            ASSERT_EQ(closer.closeTitled(real.window.baseTitle()), 1);
            ASSERT_TRUE(waitFor([&] { return asked && !real.window.isVisible(); }, 30000));

            // A run goes on while another one's end brings the completion dialog.
            next->setTimeLimit(QStringLiteral("2"));
            project->setCurrentScenario(next->getTreeId(), next->getScenarioId());
            next->on_run_clicked();
            ASSERT_TRUE(waitFor([&] { return next->getStatus() == ScenarioData::Running; }, 60000));
            emit project->scenarioCompleted(finished->getTreeId(), finished->getScenarioId());
            CompletionDialog* dialog = real.window.completionDialog();
            ASSERT_TRUE(dialog && dialog->isVisible());
            (void)QTest::qWaitForWindowExposed(dialog);
            settle();
            real.screenshot(QStringLiteral("2-completion-dialog-over-the-tray"));

            // Its own close button: the only window of the program on the screen.
            ASSERT_EQ(closer.closeTitled(real.window.baseTitle()), 1);
            ASSERT_TRUE(waitFor([&] { return !real.window.completionDialog(); }, 10000));

            // The program's loop goes on (a loop asked to quit returns at once) until the
            // run has its result.
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (next->getStatus() == ScenarioData::Optimized)
                    loop.exit(1);
            });
            poll.start(50);
            QTimer::singleShot(fixtures::kRunWaitMs, &loop, [&] { loop.exit(2); });
            EXPECT_EQ(loop.exec(), 1) << "the program went on until the run's end";
            EXPECT_EQ(next->getStatus(), ScenarioData::Optimized);
            EXPECT_FALSE(real.window.isVisible()) << "still in the tray";
            // The run's own end brings the dialog back.
            if (CompletionDialog* again = real.window.completionDialog()) {
                (void)QTest::qWaitForWindowExposed(again);
                settle();
            }
            real.screenshot(QStringLiteral("3-the-run-finished-in-the-tray"));
        };
        steps();
        real.quitFromTray();
    });
    EXPECT_EQ(code, 0);
    auto project = oldb::readProject(RealWindow::tutorialPath().toStdString());
    EXPECT_TRUE(oldb::hasResult(project, oldb::ScenarioKey{tree, running})) << "the run's result is in the file";
}

}  // namespace
