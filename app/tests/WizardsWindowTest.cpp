// The Python side's windows in the real program window on a virtual display: the batch
// wizard with the tutorial opened, "Run Batch" on "Plant 10 Mtpa", both scenarios ticked
// in the wizard's own window and sent to the queue; and a page's guide over the program
// it blocks, under a window manager, clicked through and closed as a person does.

#include "app/ScenarioTab.h"
#include "app/QueueTab.h"
#include "app/tests/DesktopSession.h"
#include "app/tests/PickWindowDriver.h"
#include "app/tests/PythonStandIns.h"
#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "app/tests/WindowSteps.h"
#include "app/tests/XPointer.h"
#include "app/tests/XWindows.h"
#include "common/MessageBar.h"
#include "common/X11Events.h"
#include "app/DialogHelp.h"
#include "data/QueueManager.h"
#include "data/ScenarioData.h"
#include "platform/RibbonBar.h"

#include <QAbstractNativeEventFilter>
#include <QPushButton>

#include <gtest/gtest.h>

using apptest::kPickWindowDriver;
using apptest::pythonEval;
using apptest::pythonExec;
using apptest::RealWindow;
using apptest::settle;
using fixtures::waitFor;

namespace {

TEST(WizardsWindow, RunBatchSendsBothTutorialScenariosToTheQueue)
{
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        SharedProject project = real.project();
        SharedScenario first = project->findScenarioByName("Plant 10 Mtpa");
        SharedScenario second = project->findScenarioByName("Plant 15 Mtpa");
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(waitFor([] { return pythonEval<bool>("__import__('ol_interface').wizard_host().is_ready()"); },
                            30000));
        // The runs must wait in the queue for the picture, not start at once.
        project->queueManager()->beginBatch();

        ASSERT_TRUE(real.openScenario("Plant 10 Mtpa"));
        ScenarioTab* tab = window.scenarioTabs()->currentScenarioTab();
        ASSERT_TRUE(tab && tab->action(BatchAction));
        tab->action(BatchAction)->trigger();
        EXPECT_TRUE(MessageBar::instance()->isInputBlocked());

        pythonExec(kPickWindowDriver);
        ASSERT_TRUE(waitFor([] { return pythonEval<bool>("pick_window_shown()"); }, 30000));
        pythonExec("on_wizard_thread(tick_all)");
        EXPECT_EQ(pythonEval<int>("len(driven[-1])"), 2) << "both scenarios ticked";
        settle();
        QTest::qWait(300);  // let the wizard's window draw its ticks
        real.screenshot("1-batch-wizard-both-ticked");

        pythonExec("on_wizard_thread(press_run)");
        ASSERT_TRUE(waitFor([&] {
            return first->getStatus() == ScenarioData::Queued && second->getStatus() == ScenarioData::Queued;
        }, 30000)) << first->getStatus() << " " << second->getStatus();
        EXPECT_EQ(first->getRunMode(), ScenarioData::ModePlainRun);
        EXPECT_EQ(second->getRunMode(), ScenarioData::ModePlainRun);
        EXPECT_TRUE(waitFor([] { return !MessageBar::instance()->isInputBlocked(); }, 10000));
        EXPECT_TRUE(pythonEval<bool>(
            "__import__('ol_interface.app_wrapper').app_wrapper.backend_context.project is None"))
            << "the Python side let go of the project";
        EXPECT_EQ(window.ribbonBar()->currentPageIndex(), window.queueTab()->pageIndex()) << "the queue is shown";
        EXPECT_EQ(project->queueCount(), 2);
        settle();
        real.screenshot("2-both-waiting-in-the-queue");

        // Let them go no further: taken out of the queue before the window closes.
        for (const SharedScenario& s : {first, second})
            s->on_cancelRun_clicked();
        project->removeCompleted();
        project->queueManager()->endBatch();
        EXPECT_EQ(project->queueCount(), 0);
        settle();
    });
    EXPECT_EQ(code, 0);
}

// "Run Batch" of the other scenario only, with a value still being typed in the open one:
// its tab goes as the queue shows, and the value is in the file after the program's end.
TEST(RunBatchWindowRegression, TheOpenScenariosTypedValueIsStored)
{
    apptest::hideOnboarding({"onboarding_destinations"});
    apptest::RecoveryCell cell;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        SharedProject project = real.project();
        ASSERT_TRUE(waitFor([] { return pythonEval<bool>("__import__('ol_interface').wizard_host().is_ready()"); },
                            30000));
        project->queueManager()->beginBatch();  // the run waits in the queue
        apptest::editRecovery(real, QStringLiteral("0.77"), cell, true);
        SharedScenario open = project->findScenarioByName("Plant 10 Mtpa");
        SharedScenario other = project->findScenarioByName("Plant 15 Mtpa");
        ASSERT_TRUE(open && other);
        ScenarioTab* tab = real.window.scenarioTabs()->currentScenarioTab();
        ASSERT_TRUE(tab && tab->action(BatchAction));
        tab->action(BatchAction)->trigger();

        pythonExec(kPickWindowDriver);
        ASSERT_TRUE(waitFor([] { return pythonEval<bool>("pick_window_shown()"); }, 30000));
        pythonExec("on_wizard_thread(tick_only('Plant 15 Mtpa'))");
        ASSERT_EQ(pythonEval<int>("len(driven[-1])"), 1) << "only the other scenario ticked";
        pythonExec("on_wizard_thread(press_run)");
        ASSERT_TRUE(waitFor([&] { return other->getStatus() == ScenarioData::Queued; }, 30000));
        ASSERT_TRUE(waitFor([] { return !MessageBar::instance()->isInputBlocked(); }, 10000));
        settle();
        EXPECT_EQ(open->getStatus(), ScenarioData::Ready);
        EXPECT_FALSE(real.window.scenarioTabs()->hasScenarioTab(open)) << "its tab went as the queue showed";
        real.screenshot("the-queue-after-the-batch");

        other->on_cancelRun_clicked();
        project->removeCompleted();
        project->queueManager()->endBatch();
        settle();
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77);
}

/// Counts the button presses that reach the program's own X connection on one window:
/// a window manager hands a click on to the window only once it has acted on it.
class PressCounter : public QAbstractNativeEventFilter {
public:
    explicit PressCounter(xcb_window_t window) : window_(window) { qApp->installNativeEventFilter(this); }
    ~PressCounter() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long*) override
    {
        if (eventType == "xcb_generic_event_t" &&
            x11events::pressedWindow(static_cast<const xcb_generic_event_t*>(message), x11events::displayNames()) ==
                window_)
            ++presses;
        return false;
    }

    int presses = 0;

private:
    xcb_window_t window_;
};

TEST(GuideWindowRegression, StaysAboveTheProgramItBlocksWhichHandsItClicksAndCloses)
{
    apptest::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << "openbox is installed by scripts/install-deps.sh";
    apptest::XWindows x;
    apptest::XPointer pointer;
    ASSERT_TRUE(pointer.isConnected());
    // The economics page's guide alone.
    apptest::hideOnboarding({"onboarding_destinations", "onboarding_material_flow", "onboarding_geometrics",
                             "onboarding_average", "onboarding_sum", "onboarding_surface_limit"});
    const QString title = QStringLiteral("Economic values");
    const int code = RealWindow::run([&](RealWindow& real) {
        MessageBar* bar = MessageBar::instance();
        // Only the planner's click may bring the offer to close the guide here, not the clock.
        bar->setBlockerPatience(10 * 60 * 1000);
        ASSERT_TRUE(waitFor([] { return pythonEval<bool>("__import__('ol_interface').wizard_host().is_ready()"); },
                            30000));
        SharedScenario plant;
        ScenarioTab* tab = nullptr;
        ASSERT_NO_FATAL_FAILURE(apptest::openTutorialScenario(real, "Plant 10 Mtpa", plant, tab));
        OlWindow& window = real.window;
        const xcb_window_t main = xcb_window_t(window.winId());
        tab->setFocusForm(EconomicsForm);
        xcb_window_t guide = 0;
        ASSERT_TRUE(waitFor([&] { return (guide = x.titled(title)) != 0; }, 30000)) << "the guide never opened";
        ASSERT_TRUE(bar->isInputBlocked());
        ASSERT_TRUE(waitFor([&] { return x.stackingIndex(guide) > x.stackingIndex(main); }, 10000));

        // A click on the blocked program, beside the guide: the window manager raises the
        // program's window before the program hears of it.
        PressCounter counter(main);
        const QPoint spot = window.mapToGlobal(QPoint(40, window.height() - 120));
        pointer.click(spot.x(), spot.y());
        ASSERT_TRUE(waitFor([&] { return counter.presses == 1; }, 10000)) << "the click never reached the program";
        const bool front = waitFor(
            [&] { return x.stackingIndex(guide) > x.stackingIndex(main) && x.activeWindow() == guide; }, 10000);
        real.screenshot(QStringLiteral("1-guide-above-the-clicked-program"));
        EXPECT_TRUE(front) << "guide at " << x.stackingIndex(guide) << ", program at " << x.stackingIndex(main)
                           << ", active " << x.activeWindow() << ", guide " << guide;

        // The title bar's close button: the offer to close the guide, at once and in sight.
        QPointer<QDialog> blocker = bar->inputBlocker();
        ASSERT_TRUE(blocker);
        x.close(main);
        QPushButton* offer = nullptr;
        const bool offered = waitFor(
            [&] {
                offer = blocker ? blocker->findChild<QPushButton*>(QStringLiteral("closeWizardButton")) : nullptr;
                return offer && offer->isVisible() &&
                       x.stackingIndex(xcb_window_t(blocker->winId())) > x.stackingIndex(guide);
            },
            10000);
        settle();
        real.screenshot(QStringLiteral("2-close-wizard-offered"));
        ASSERT_TRUE(offered) << "no \"Close wizard\" in sight after the close button";
        EXPECT_TRUE(window.isVisible());
        offer->click();
        EXPECT_TRUE(waitFor([&] { return !bar->isInputBlocked() && x.titled(title) == 0; }, 10000));
    });
    EXPECT_EQ(code, 0);
}

TEST(WizardsWindow, TheAboutBoxOverTheTutorial)
{
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        window.aboutEntry()->trigger();
        QPointer<pages::Help> first = window.aboutBox();
        ASSERT_TRUE(first);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
        EXPECT_FALSE(first->isModal());
        settle();
        real.screenshot("about-box");
        window.aboutEntry()->trigger();
        EXPECT_FALSE(first) << "the next \"&About\" replaces it";
        EXPECT_TRUE(window.aboutBox() && window.aboutBox()->isVisible());
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
