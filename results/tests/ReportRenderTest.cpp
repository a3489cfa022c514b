// The results viewer's chart drawn on a virtual display: lines, bars, points for one
// period, the statistic rows, custom ticks and the legend; pictures kept for a person.

#include "results/FormReport.h"

#include "data/ProjectData.h"
#include "testsupport/RenderScreenshot.h"
#include "testsupport/fixtures/ResultsFixture.h"

#include <QImage>
#include <QSurfaceFormat>
#include <QTest>
#include <QTreeWidgetItem>

#include <QVTKOpenGLStereoWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>

#include <gtest/gtest.h>

#include <memory>

using fixtures::ResultsFixture;
using oldb::Id;

namespace {

void settle(int ms = 300)
{
    QTest::qWait(ms);
}

/// What the render window shows (a grab of the widget comes out blank), written as PNG.
QImage saveChart(vtkRenderWindow* window, const QString& step)
{
    return QImage(oltest::saveRenderWindow(window, step));
}

/// Share of pixels of a colour near the given one.
double shareOf(const QImage& image, QColor colour)
{
    qint64 hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++hits;
        }
    return double(hits) / double(qint64(image.width()) * image.height());
}

class ReportRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QSurfaceFormat::setDefaultFormat(QVTKOpenGLStereoWidget::defaultFormat()); }
    void SetUp() override
    {
        registerDataMetaTypes();
        project.reset(new ProjectData(nullptr, fx.qpath()));
        ASSERT_TRUE(project->openProject());
    }
    void TearDown() override
    {
        page.reset();
        project->closeProject();
    }
    FormReport* show(Id scenarioId, Id treeId = 0)
    {
        page.reset();
        page = std::make_unique<FormReport>(nullptr, project->getScenario(treeId ? treeId : fx.tree, scenarioId));
        page->setGeometry(0, 0, 1200, 800);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        settle();
        return page.get();
    }
    QImage draw(const QString& key, const QString& step)
    {
        if (key != page->currentKey())
            page->seriesItem(key)->setCheckState(0, Qt::Checked);
        settle();
        EXPECT_FALSE(oltest::saveScreenScreenshot(oltest::currentTestName(), step + "-page").isEmpty());
        return saveChart(page->renderWindow(), step);
    }

    ResultsFixture fx;
    SharedProject project;
    std::unique_ptr<FormReport> page;
};

TEST_F(ReportRenderTest, LinesBarsAndTheLegendOfARealRun)
{
    FormReport* report = show(fx.engine);
    ASSERT_TRUE(FormReport::canRenderCharts());
    ASSERT_TRUE(report->renderWindow());
    ASSERT_EQ(report->chartWidget()->objectName(), "vtkWidget");

    // Black lines of the cumulative NPV, legend centred on the right.
    const QImage cumulative = draw("cumulative_npv", "cumulative-npv");
    EXPECT_GT(shareOf(cumulative, Qt::black), 0.002);
    // The green bars of what goes onto the stockpile.
    const QImage stock = draw("stock_dest_" + QString::number(fx.plant), "stock");
    EXPECT_GT(shareOf(stock, QColor(146, 208, 80)), 0.002);
    draw("grade_dest_" + QString::number(fx.plant) + "_var_" + QString::number(fx.cu), "grade");

    // Hidden while the backstage covers it, drawn again after.
    report->setVtkWidgetVisible(false);
    settle();
    EXPECT_FALSE(report->chartWidget()->isVisible());
    report->setVtkWidgetVisible(true);
    settle();
    EXPECT_GT(shareOf(saveChart(report->renderWindow(), "shown-again"), Qt::black), 0.002);
}

TEST_F(ReportRenderTest, PointsForOnePeriodAndFiveStatisticLines)
{
    show(fx.onePeriod);
    const QImage one = draw("prod_dest_" + QString::number(fx.plant), "one-period");
    EXPECT_GT(shareOf(one, Qt::black), 0.0005) << "a diamond and the axes";

    show(fx.zeroPeriods);
    draw("cumulative_npv", "no-period");

    page.reset();
    project->closeProject();
    project.reset(new ProjectData(nullptr, fx.simulationsQPath()));
    ASSERT_TRUE(project->openProject());
    show(fx.simulations, fx.simTree);
    const QImage five = draw("npv", "simulations");
    EXPECT_GT(shareOf(five, Qt::red), 0.001);
    EXPECT_GT(shareOf(five, Qt::darkGray), 0.001);
}

}  // namespace
