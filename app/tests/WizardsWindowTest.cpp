// The Python side's batch wizard in the real program window on a virtual display: the
// tutorial opened, "Run Batch" on "Plant 10 Mtpa", both scenarios ticked in the
// wizard's own window and sent to the queue.

#include "app/ScenarioTab.h"
#include "app/QueueTab.h"
#include "app/tests/PickWindowDriver.h"
#include "app/tests/PythonStandIns.h"
#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "common/MessageBar.h"
#include "app/DialogHelp.h"
#include "data/QueueManager.h"
#include "data/ScenarioData.h"
#include "platform/RibbonBar.h"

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
