// The decision-tree page's chart in a real render window on a virtual display: the
// widget made where OpenGL windows exist, the marked parameter and cumulative charts as
// a person sees them, the right click that opens the chart menu and the right drag that
// does not, and the widget hidden for the backstage.

#include "results/FormDecisionTree.h"

#include "data/ProjectData.h"
#include "results/ScenarioTable.h"
#include "results/tests/PageDriver.h"
#include "testsupport/RenderScreenshot.h"
#include "testsupport/fixtures/ChartFixture.h"
#include "testsupport/fixtures/Waiting.h"

#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVTKOpenGLStereoWidget.h>
#include <QVTKOpenGLWindow.h>
#include <vtkRenderWindow.h>

#include <gtest/gtest.h>

#include <memory>

using dttest::MenuPick;
using dttest::settle;
using fixtures::ChartFixture;
using fixtures::ChartProject;
using fixtures::waitFor;
using oldb::Id;

namespace {

/// Writes what the render window shows (a grab of the widget comes out blank) and
/// returns it as an image.
QImage saveChart(vtkRenderWindow* window, const QString& step)
{
    window->Render();
    return QImage(oltest::saveRenderWindow(window, step));
}

/// Pixels of the mark's pure red.
int redPixels(const QImage& image)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 220 && c.green() < 40 && c.blue() < 40)
                ++red;
        }
    return red;
}

class DecisionTreeRenderTest : public ::testing::Test {
protected:
    DecisionTreeRenderTest()
    {
        QSurfaceFormat::setDefaultFormat(QVTKOpenGLStereoWidget::defaultFormat());
        open_ = std::make_unique<ChartProject>(fx);
        page = std::make_unique<FormDecisionTree>(nullptr, open_->project);
        page->resize(1100, 850);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        dttest::clickTreeTab(*page, fx.comparison);
        settle(10);
    }
    void activate(Id scenarioId)
    {
        if (dttest::clickScenarioRow(*page, open_->project, fx.comparison, scenarioId))
            settle(10);
    }

    ChartFixture fx;
    std::unique_ptr<ChartProject> open_;
    std::unique_ptr<FormDecisionTree> page;
};

}  // namespace

TEST_F(DecisionTreeRenderTest, TheMarkedChartsAsAPersonSeesThem)
{
    ASSERT_TRUE(FormDecisionTree::canHostChartWidget());
    ASSERT_TRUE(page->chartWidget());
    ASSERT_TRUE(page->renderWindow());
    ASSERT_TRUE(page->isChartShown());
    ASSERT_EQ(page->chartRecord().key, "miningWidth1");

    const QImage unmarked = saveChart(page->renderWindow(), "1-parameter");
    EXPECT_EQ(redPixels(unmarked), 0);
    activate(fx.base);
    ASSERT_EQ(page->highlightPlot(), 1);
    const QImage marked = saveChart(page->renderWindow(), "2-parameter-marked");
    EXPECT_GT(redPixels(marked), 50) << "the red circle";
    oltest::saveScreenScreenshot(oltest::currentTestName(), "3-page-parameter");

    {
        MenuPick pick("Cumulative NPV");
        page->findChild<QPushButton*>("pbOptChart")->click();
    }
    ASSERT_TRUE(page->isMultiSeriesChart());
    activate(fx.fast);
    saveChart(page->renderWindow(), "4-cumulative-marked");
    oltest::saveScreenScreenshot(oltest::currentTestName(), "5-page-cumulative");
}

TEST_F(DecisionTreeRenderTest, ARightClickOpensTheChartMenuAndARightDragDoesNot)
{
    QVTKOpenGLStereoWidget* widget = page->chartWidget();
    ASSERT_TRUE(widget);
    QWindow* window = widget->embeddedOpenGLWindow();
    ASSERT_TRUE(window);
    auto rightButton = [&](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, window->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        return event.isAccepted();
    };
    const QPoint centre(window->width() / 2, window->height() / 2);
    {
        MenuPick pick;
        rightButton(QEvent::MouseButtonPress, centre);
        rightButton(QEvent::MouseButtonRelease, centre + QPoint(1, 1));
        settle(10);
        EXPECT_TRUE(pick.shown);
        EXPECT_EQ(pick.entries.value(0), "Cumulative NPV");
        EXPECT_EQ(pick.entries.last(), "Refresh");
    }
    {
        MenuPick pick;
        rightButton(QEvent::MouseButtonPress, centre);
        rightButton(QEvent::MouseButtonRelease, centre + QPoint(2, 1));
        settle(10);
        EXPECT_FALSE(pick.shown) << "a drag of three pixels";
    }

    // Hidden while the backstage covers the window, and shown again.
    page->setVtkWidgetVisible(false);
    EXPECT_FALSE(widget->isVisible());
    EXPECT_TRUE(page->isChartShown()) << "the pane itself stays";
    page->setVtkWidgetVisible(true);
    EXPECT_TRUE(widget->isVisible());
}

// Closing the page destroys the chart's widget, which sends events on its way out; the
// page's filter must no longer see them (the sanitizer build aborts on the half-destroyed
// widget it would look at).
TEST_F(DecisionTreeRenderTest, ClosingThePageKeepsTheDyingChartWidgetFromItsFilterRegression)
{
    QPointer<QVTKOpenGLStereoWidget> widget = page->chartWidget();
    ASSERT_TRUE(widget);
    page.reset();
    EXPECT_TRUE(widget.isNull());
}
