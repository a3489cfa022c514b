// The queue page in the real program window on a virtual display: two tutorial
// scenarios queued with short time limits, followed on "&QUEUE" while they run and
// after, and a finished run opened from its report icon.

#include "app/CompletionDialog.h"
#include "app/QueueTab.h"
#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "data/QueueManager.h"
#include "data/ScenarioData.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonPage.h"
#include "results/AbstractQueueTable.h"
#include "results/FormQueueMain.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using apptest::RealWindow;
using apptest::settle;
using fixtures::waitFor;

namespace {

TEST(QueueWindow, TwoTutorialRunsFollowedOnTheQueuePageWhileTheyRunAndAfter)
{
    apptest::OpenedUrls opened;
    // A failed ASSERT inside the lambda leaves only the lambda, so the code that run returns is
    // still checked at the end.
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        SharedProject project = real.project();
        SharedScenario first = project->findScenarioByName("Plant 10 Mtpa");
        SharedScenario second = project->findScenarioByName("Plant 15 Mtpa");
        ASSERT_TRUE(first && second);
        // Each scenario is made current before its run is asked for. The order of the list is the
        // order of queueing, so the first one runs while the second waits.
        for (const SharedScenario& s : {first, second}) {
            s->setTimeLimit("5");
            project->setCurrentScenario(s->getTreeId(), s->getScenarioId());
            s->on_run_clicked();
        }

        QueueTab* tab = window.queueTab();
        tab->setFocusFormQueueMain();
        FormQueueMain* page = tab->formQueueMain();
        ASSERT_TRUE(page);
        // The ribbon and the central stack share one page index, and both must have moved to the
        // queue page.
        EXPECT_EQ(window.ribbonBar()->currentPageIndex(), tab->pageIndex());
        EXPECT_EQ(window.centralStack()->currentIndex(), tab->pageIndex());
        ASSERT_TRUE(waitFor([&] { return first->getStatus() == ScenarioData::Running; }, 60000));
        EXPECT_EQ(second->getStatus(), ScenarioData::Queued);
        EXPECT_EQ(page->model()->rowCount(), 2);
        EXPECT_TRUE(tab->ribbonPage()->contextTitle().startsWith("Running")) << tab->ribbonPage()->contextTitle().toStdString();
        // Some progress on the bar before the picture.
        waitFor([&] { return first->progress() > 0.05; }, 20000);
        settle();
        real.screenshot("1-running");

        // The limit is far above the short solver limits because the two scenarios run one after
        // the other.
        ASSERT_TRUE(waitFor([&] {
            return first->getStatus() == ScenarioData::Optimized && second->getStatus() == ScenarioData::Optimized;
        }, 300000)) << first->getStatus() << " " << second->getStatus();
        // The dialog may come after the status change, so it gets its own wait.
        ASSERT_TRUE(waitFor([&] { return window.completionDialog() != nullptr; }, 30000));
        EXPECT_TRUE(waitFor([&] { return tab->ribbonPage()->contextTitle() == "All Completed (2)"; }, 10000))
            << tab->ribbonPage()->contextTitle().toStdString();
        EXPECT_EQ(page->model()->rowCount(), 2) << "finished entries stay until cleared";
        settle();
        real.screenshot("2-finished-with-completion");
        window.completionDialog()->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
        // Closing may either destroy the dialog or just hide it, and both count as closed.
        ASSERT_TRUE(waitFor([&] { return window.completionDialog() == nullptr || !window.completionDialog()->isVisible(); },
                            10000));
        window.activateWindow();
        settle();
        real.screenshot("3-finished");

        // The report icon of the first row opens its results and takes the entry away.
        QSignalSpy completed(project.data(), &ProjectData::scenarioCompleted);
        QTableView* table = page->table();
        // visualRect answers in viewport coordinates, so the click below goes to the viewport and
        // not to the table itself.
        const QRect icon = table->visualRect(page->model()->index(0, AbstractQueueTable::ActionColumn));
        // Read before the click, because the click takes this entry out of the queue and index 0
        // would then be the other scenario.
        const SharedScenario firstRow = project->queuedScenarioAt(0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, icon.center());
        // There is no wait here: the signal has to be emitted while the click is handled. Its
        // second argument is the scenario id.
        ASSERT_EQ(completed.count(), 1);
        EXPECT_EQ(completed[0][1].value<oldb::Id>(), firstRow->getScenarioId());
        EXPECT_EQ(project->queueManager()->count(), 1);
        EXPECT_EQ(page->model()->rowCount(), 1);
        // The title counts the finished entries still listed, so it falls from 2 to 1.
        EXPECT_TRUE(waitFor([&] { return tab->ribbonPage()->contextTitle() == "All Completed (1)"; }, 10000));
        // The dialog closed earlier has to show again, this time for the run whose icon was
        // clicked.
        ASSERT_TRUE(waitFor([&] { return window.completionDialog() && window.completionDialog()->isVisible(); }, 10000));
        settle();
        real.screenshot("4-report-icon-clicked");
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
