// The QML chart page over the period chart: it loads without any QML warning or error,
// draws the chart object's lines on the Canvas through the chart library, reads the
// datasets and categories it was given, and draws again after a reload or a resize.

#include "results/tests/ChartPageHarness.h"

#include "data/ConstraintsRanges.h"
#include "results/PeriodChart.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/TablesTest.h"

#include <QQuickWidget>

#include <gtest/gtest.h>

#include <memory>

using charttest::drawnChart;
using charttest::drawnLabels;

namespace {

class ChartPageTest : public fixtures::TablesTest {
protected:
    static void SetUpTestSuite() { charttest::useSoftwareQuick(); }

    SharedScenario loaded(oldb::Id id)
    {
        SharedScenario s = scenario(id);
        if (s && !s->isLoaded())
            s->setupConstraints();
        return s;
    }
    std::unique_ptr<QQuickWidget> shownView()
    {
        std::unique_ptr<QQuickWidget> view(chartpage::createView(nullptr));
        view->resize(720, 420);
        view->show();
        return view;
    }

    charttest::MessageLog log;
};

}  // namespace

TEST_F(ChartPageTest, ThePeriodChartLoadsWithoutWarningsAndIsDrawn)
{
    PeriodChart chart(nullptr, loaded(fx.open));
    auto view = shownView();
    EXPECT_TRUE(view->source().isEmpty());  // nothing to read yet
    chartpage::publish(view.get(), &chart);
    EXPECT_EQ(view->source(), chartpage::pageUrl());
    ASSERT_TRUE(charttest::waitForDrawnChart(view.get()));
    EXPECT_EQ(view->status(), QQuickWidget::Ready);
    EXPECT_EQ(log.messages(), QStringList());

    EXPECT_EQ(drawnLabels(view.get()).join(" "), "0 1 2 3 4 5 6 7 ... end");
    const QJSValue sets = drawnChart(view.get()).property("data").property("datasets");
    ASSERT_EQ(sets.property("length").toInt(), 3);
    EXPECT_EQ(sets.property(2).property("label").toString(), "Range 3");
    // Stated as texts by the object, numbers for the library.
    EXPECT_TRUE(sets.property(0).property("pointRadius").isNumber());
    const QString file = oltest::saveScreenshot(view.get(), oltest::currentTestName(), "periods");
    EXPECT_FALSE(file.isEmpty());
}

TEST_F(ChartPageTest, AReloadReadsTheChangedRangesAndAResizeDrawsAgain)
{
    SharedScenario s = loaded(fx.open);
    PeriodChart chart(nullptr, s);
    auto view = shownView();
    chartpage::publish(view.get(), &chart);
    ASSERT_TRUE(charttest::waitForDrawnChart(view.get()));

    s->getRanges()->removeRow(2);  // 1-2 and 3-5 remain
    chartpage::reload(view.get());
    ASSERT_TRUE(charttest::waitForDrawnChart(view.get()));
    EXPECT_EQ(drawnLabels(view.get()).join(" "), "0 1 2 3 4 5");

    const QJSValue before = drawnChart(view.get());
    view->resize(500, 300);
    ASSERT_TRUE(fixtures::waitFor([&] { return !drawnChart(view.get()).strictlyEquals(before); }, 20000));
    EXPECT_EQ(drawnChart(view.get()).property("width").toInt(), 500 - 12);
    EXPECT_EQ(log.messages(), QStringList());
    oltest::saveScreenshot(view.get(), oltest::currentTestName(), "resized");
}

TEST_F(ChartPageTest, AReloadBeforeAnyChartWasPublishedLoadsNothing)
{
    auto view = shownView();
    chartpage::reload(view.get());
    EXPECT_TRUE(view->source().isEmpty());
    EXPECT_EQ(view->rootObject(), nullptr);
    EXPECT_EQ(log.messages(), QStringList());
}
