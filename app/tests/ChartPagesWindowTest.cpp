// The dashboard (on its own ribbon page) and the period list form with its chart in the
// real program window on a virtual display, over the tutorial with one scenario run to
// a result under a short limit: each view is grabbed once drawn, must not be blank, and
// the screen is saved for a person to look at. The chart page says nothing on the way.

#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "data/ScenarioData.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonPage.h"
#include "results/DashboardChart.h"
#include "results/DashboardTab.h"
#include "results/FormDashboard.h"
#include "results/tests/ChartPageHarness.h"
#include "scenario/FormPeriods.h"
#include "scenario/PeriodsModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using apptest::RealWindow;
using apptest::settle;

namespace {

/// Messages of the chart page and of Qt Quick among everything the program says.
QStringList chartMessages(const charttest::MessageLog& log)
{
    QStringList found;
    for (const QString& message : log.messages())
        if (message.contains("qml", Qt::CaseInsensitive) || message.contains("chart", Qt::CaseInsensitive) ||
            message.contains("Quick", Qt::CaseInsensitive) || message.contains("Canvas", Qt::CaseInsensitive))
            found << message;
    return found;
}

TEST(ChartPagesWindow, TheDashboardAndThePeriodListDrawTheTutorialInTheProgramWindow)
{
    charttest::MessageLog log;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        SharedScenario plant = real.openScenario("Plant 10 Mtpa");
        ASSERT_TRUE(plant);
        ASSERT_TRUE(real.runToResult(plant, 5)) << "status " << plant->getStatus();
        if (window.completionDialog())
            window.completionDialog()->close();

        // The dashboard on a ribbon page of its own, its page last in the central stack
        // as every page controller's is.
        QStackedWidget* stack = window.centralStack();
        Qtitan::RibbonBar* bar = window.ribbonBar();
        ASSERT_EQ(stack->count(), bar->pageCount());
        auto* dashboard = new DashboardTab(stack, bar, real.project());
        stack->addWidget(dashboard);
        ASSERT_EQ(bar->pageIndex(dashboard->ribbonPage()), stack->indexOf(dashboard));
        dashboard->viewerItem(plant->getName());
        EXPECT_EQ(bar->currentPageIndex(), bar->pageIndex(dashboard->ribbonPage()));
        EXPECT_EQ(stack->currentWidget(), dashboard);

        FormDashboard* form = dashboard->formDashboard();
        const QJsonArray sets = QJsonDocument::fromJson(form->chart()->rangesDataSet()).array();
        EXPECT_EQ(sets.size(), real.project()->getTreeIds().size());
        EXPECT_GT(form->chart()->maxY(), 0.0) << "the run's NPV is charted";
        ASSERT_TRUE(charttest::waitForDrawnChart(form->chartView()));
        EXPECT_GT(charttest::inkOf(form->chartView()->grab().toImage()), 500);
        settle();
        real.screenshot("1-dashboard");

        // The period list of a scenario without a result, on a central page of its own.
        SharedScenario other;
        for (const QString& name : real.project()->getScenarioNames()) {
            SharedScenario candidate = real.project()->findScenarioByName(name);
            if (candidate && !candidate->hasResult()) {
                other = candidate;
                break;
            }
        }
        ASSERT_TRUE(other);
        auto* page = new QWidget(stack);
        auto* layout = new QVBoxLayout(page);
        auto* periods = new FormPeriods(page, other);
        layout->addWidget(periods);
        stack->addWidget(page);
        stack->setCurrentWidget(page);
        EXPECT_GE(periods->model()->rowCount(), 1);
        ASSERT_TRUE(charttest::waitForDrawnChart(periods->chartView()));
        EXPECT_GT(charttest::inkOf(periods->chartView()->grab().toImage()), 500);
        settle();
        real.screenshot("2-period-list");

        EXPECT_EQ(chartMessages(log), QStringList());
        // Gone before the window rebuilds its pages.
        delete page;
        delete dashboard;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
