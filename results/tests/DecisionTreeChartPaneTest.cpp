// The chart pane of the decision-tree page without a render window: the plots and
// tables built from chart records of both kinds, the mark of the active scenario, the
// chart menu, refreshes, and the pane hidden and restored with its splitter sizes.

#include "results/FormDecisionTree.h"

#include "data/ProjectData.h"
#include "data/oldbWrapper.h"
#include "results/ScenarioTable.h"
#include "results/tests/PageDriver.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/fixtures/ChartFixture.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <vtkAbstractArray.h>
#include <vtkAxis.h>
#include <vtkBrush.h>
#include <vtkChartXY.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkPen.h>
#include <vtkPlot.h>
#include <vtkPlotBar.h>
#include <vtkPlotLine.h>
#include <vtkPlotPoints.h>
#include <vtkStringArray.h>
#include <vtkTable.h>
#include <vtkTextProperty.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using dttest::MenuPick;
using dttest::settle;
using fixtures::ChartFixture;
using fixtures::ChartProject;
using fixtures::waitFor;
using oldb::Id;

namespace {

// Stands for a missing value in a series. NaN is unequal even to itself, so columns that may hold
// it are compared through expectValues and not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();


// The shapes a series can take in the chart, as kindOf reads them from the plot's VTK class.
enum class Kind { Line, Points, Bar };

// The order of the casts matters: vtkPlotLine derives from vtkPlotPoints, so a cast to points
// would succeed for a line too. Hence the line is asked for by its own class, and what is neither
// bar nor line counts as Points.
Kind kindOf(vtkPlot* plot)
{
    if (vtkPlotBar::SafeDownCast(plot))
        return Kind::Bar;
    return vtkPlotLine::SafeDownCast(plot) ? Kind::Line : Kind::Points;
}

/// Colour with alpha as the plot draws it: the brush of a bar, the pen of the others.
QColor colorOf(vtkPlot* plot)
{
    const vtkColor4ub c = vtkPlotBar::SafeDownCast(plot) ? plot->GetBrush()->GetColorObject()
                                                          : plot->GetPen()->GetColorObject();
    return QColor(c.GetRed(), c.GetGreen(), c.GetBlue(), c.GetAlpha());
}

// Gives -1 for a plot without markers, which here means a bar. A line has markers as well, because
// its class derives from vtkPlotPoints.
int markerStyle(vtkPlot* plot)
{
    auto* points = vtkPlotPoints::SafeDownCast(plot);
    return points ? points->GetMarkerStyle() : -1;
}

// Uses -1 for bars as markerStyle does, so that a row of expected values can state "no marker" in
// both columns.
float markerSize(vtkPlot* plot)
{
    auto* points = vtkPlotPoints::SafeDownCast(plot);
    return points ? points->GetMarkerSize() : -1.0f;
}

QStringList columnNames(vtkTable* table)
{
    QStringList names;
    for (vtkIdType c = 0; c < table->GetNumberOfColumns(); ++c)
        names << QString::fromStdString(table->GetColumnName(c));
    return names;
}

// A column that is not numeric makes the cast null and the result empty. expectValues then fails
// on the size, and the test does not crash.
QVector<double> columnValues(vtkTable* table, int column)
{
    QVector<double> values;
    auto* array = vtkDataArray::SafeDownCast(table->GetColumn(column));
    for (vtkIdType r = 0; array && r < array->GetNumberOfTuples(); ++r)
        values << array->GetTuple1(r);
    return values;
}

// A null array, such as that of a plot without labels, gives an empty list.
QStringList stringsOf(vtkStringArray* array)
{
    QStringList out;
    for (vtkIdType i = 0; array && i < array->GetNumberOfValues(); ++i)
        out << QString::fromStdString(array->GetValue(i));
    return out;
}

/// Equal, NaN equal to NaN.
void expectValues(const QVector<double>& actual, const QVector<double>& expected)
{
    // An ASSERT leaves this helper, not the calling test, so the test goes on after a wrong size.
    // It also keeps actual[i] below within range.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << i;
        else
            EXPECT_DOUBLE_EQ(actual[i], expected[i]) << i;
    }
}

/// A parameter chart of three series: four finite values, one, and bars.
DecisionTreeChartData parameterRecord(int positions = 4)
{
    // Each caller gets a fresh record to change. With the default of four positions the labels are
    // "10" to "40", and nine positions give "10" to "90".
    DecisionTreeChartData r;
    r.key = "miningWidth1";
    r.title = "Mining Width - Period 1";
    for (int i = 0; i < positions; ++i) {
        r.labels << QString::number(10 * (i + 1));
        r.xValues << 10.0 * (i + 1);
    }
    // For four positions these become 1, 2, 3, 4, then NaN, 5, NaN, NaN, then 0, 0.5, 1, 1.5. The
    // middle one has a single finite value at any length above one, which is what makes the chart
    // draw it as a point.
    QVector<double> full, single, bars;
    for (int i = 0; i < positions; ++i) {
        full << 1.0 + i;
        single << (i == 1 ? 5.0 : kNaN);
        bars << 0.5 * i;
    }
    r.series = {full, single, bars};
    // Two labels for a first series of at least four points: the points left over test the text
    // shown for a missing label.
    r.pointLabels = {{"Long", "Base"}, {}, {}};
    r.pointScenarioIds = {{}, {}, {}};
    r.barSeries = {0, 0, 1};
    r.colors = {QColor(10, 20, 30, 200), QColor(0, 0, 255)};  // the bars have none
    r.xTitle = "Mining Width";
    r.yTitle = "NPV (M$)";
    return r;
}

// Builds the project and the page at the first call of page(). The members are destroyed in
// reverse order of declaration, so the page goes before the open project and the project before
// the fixture's data. Keep that order when adding members.
class DecisionTreeChartTest : public ::testing::Test {
protected:
    /// The page over the chart project, "Comparison" shown as a click on its tab shows it.
    FormDecisionTree& page()
    {
        if (!page_) {
            open_ = std::make_unique<ChartProject>(fx);
            page_ = std::make_unique<FormDecisionTree>(nullptr, open_->project);
            page_->resize(1000, 800);
            page_->show();
            // EXPECT and not ASSERT, since an ASSERT returns without a value and cannot stand in a
            // function that returns a reference.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
            dttest::clickTreeTab(*page_, fx.comparison);
            settle();
        }
        return *page_;
    }
    // Needs an earlier call of page(), which fills open_; until then the pointer is null.
    SharedProject project() { return open_->project; }
    /// Makes the scenario active as a click on its row does.
    void activate(Id scenarioId)
    {
        // A missing row is recorded as a failure but does not stop the test, so the checks that
        // follow still run and may fail in turn.
        if (!dttest::clickScenarioRow(page(), project(), fx.comparison, scenarioId))
            ADD_FAILURE() << "no row for " << scenarioId;
    }
    vtkChartXY* chart() { return page().chart(); }
    // Found by its object name: renaming the splitter in the page makes this null.
    QSplitter* splitter() { return page().findChild<QSplitter*>("splitter"); }

    ChartFixture fx;
    std::unique_ptr<ChartProject> open_;
    std::unique_ptr<FormDecisionTree> page_;
};

}  // namespace

// ---------------------------------------------------------------- drawing a record

TEST_F(DecisionTreeChartTest, OffscreenTheChartIsBuiltWithoutAWidget)
{
    // Expects that no chart widget can be hosted where the tests run. The page then has neither
    // widget nor render window, but still a chart, and that chart is what the other tests inspect.
    FormDecisionTree& p = page();
    EXPECT_FALSE(FormDecisionTree::canHostChartWidget());
    EXPECT_FALSE(p.chartWidget());
    EXPECT_FALSE(p.renderWindow());
    ASSERT_TRUE(p.chart());
    // Switching the widget's visibility without a widget has to do no harm: the pane, its record
    // and its one plot are checked afterwards.
    p.setVtkWidgetVisible(false);
    p.setVtkWidgetVisible(true);
    EXPECT_TRUE(p.isChartShown());
    EXPECT_EQ(p.chartRecord().key, "miningWidth1");
    EXPECT_EQ(p.chart()->GetNumberOfPlots(), 1);
}

TEST_F(DecisionTreeChartTest, AParameterChartPlotsEachSeriesByItsFiniteValues)
{
    // Three series go through one record so that each way of drawing is chosen once: a line for
    // several finite values, a diamond for one, bars where barSeries is set.
    FormDecisionTree& p = page();
    p.showChart(parameterRecord());
    ASSERT_TRUE(p.isChartShown());
    EXPECT_FALSE(p.isMultiSeriesChart());
    vtkChartXY* xy = chart();
    EXPECT_EQ(QString::fromStdString(xy->GetTitle()), "Mining Width - Period 1");
    EXPECT_FALSE(xy->GetShowLegend());
    ASSERT_EQ(xy->GetNumberOfPlots(), 3);

    // Taken from the first plot; the loop below checks that the other plots read this same object.
    vtkTable* table = xy->GetPlot(0)->GetInput();
    ASSERT_TRUE(table);
    EXPECT_EQ(columnNames(table), (QStringList{"Index", "Serie_0", "Serie_1", "Serie_2"}));
    // The x column holds positions from 0 and not the record's xValues of 10 to 40. Those values
    // appear as tick labels at these positions.
    expectValues(columnValues(table, 0), {0, 1, 2, 3});
    expectValues(columnValues(table, 1), {1, 2, 3, 4});
    // Missing values stay in the table as NaN, so every column keeps the same number of rows.
    expectValues(columnValues(table, 2), {kNaN, 5, kNaN, kNaN});

    // A width of -1 means that the width is not checked. A marker or size of -1 is compared, being
    // what markerStyle and markerSize give for a bar.
    const struct {
        const char* name;
        Kind kind;
        float width;
        int marker;
        float size;
        QColor color;
    } plots[] = {
        {"four finite values: a line", Kind::Line, 2.0f, vtkPlotPoints::CIRCLE, 8.0f, QColor(10, 20, 30, 200)},
        {"one finite value: a diamond", Kind::Points, -1.0f, vtkPlotPoints::DIAMOND, 8.0f, QColor(0, 0, 255, 255)},
        {"bars without a colour: black", Kind::Bar, -1.0f, -1, -1.0f, QColor(0, 0, 0, 255)},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(plots[i].name);
        vtkPlot* plot = xy->GetPlot(i);
        // Compared as int, so that a failure prints plain numbers.
        EXPECT_EQ(int(kindOf(plot)), int(plots[i].kind));
        EXPECT_EQ(markerStyle(plot), plots[i].marker);
        EXPECT_EQ(markerSize(plot), plots[i].size);
        if (plots[i].width > 0)
            EXPECT_EQ(plot->GetWidth(), plots[i].width);
        EXPECT_EQ(colorOf(plot), plots[i].color);
        EXPECT_EQ(plot->GetInput(), table) << "one table for all series";
    }
    // The record has two labels for four points, so the last two are filled up with "Unknown".
    EXPECT_EQ(stringsOf(xy->GetPlot(0)->GetIndexedLabels()), (QStringList{"Long", "Base", "Unknown", "Unknown"}));

    vtkAxis* bottom = xy->GetAxis(vtkAxis::BOTTOM);
    EXPECT_EQ(QString::fromStdString(bottom->GetTitle()), "Mining Width");
    EXPECT_EQ(QString::fromStdString(xy->GetAxis(vtkAxis::LEFT)->GetTitle()), "NPV (M$)");
    EXPECT_EQ(bottom->GetLabelProperties()->GetFontSize(), 12);
    EXPECT_EQ(xy->GetAxis(vtkAxis::LEFT)->GetLabelProperties()->GetFontSize(), 12);
    // Ticks are set by hand, one at each position, and the labels checked next are matched to them
    // by index: tick 2 reads "30".
    QVector<double> ticks;
    for (vtkIdType i = 0; i < bottom->GetTickPositions()->GetNumberOfTuples(); ++i)
        ticks << bottom->GetTickPositions()->GetTuple1(i);
    expectValues(ticks, {0, 1, 2, 3});
    EXPECT_EQ(stringsOf(bottom->GetTickLabels()), (QStringList{"10", "20", "30", "40"}));
    EXPECT_EQ(bottom->GetLabelProperties()->GetOrientation(), 0.0) << "eight or fewer stand upright";
    // One wheel step of margin around the data, so that the end points show whole.
    EXPECT_LT(bottom->GetMinimum(), 0.0);
    // The last position is 3, so the axis must end beyond it.
    EXPECT_GT(bottom->GetMaximum(), 3.0);
    // The values run from 0, the first bar, to 5, the diamond. The line reaches 4 and the bars
    // 1.5, so the diamond sets the upper end.
    EXPECT_LT(xy->GetAxis(vtkAxis::LEFT)->GetMinimum(), 0.0) << "the lowest bar";
    EXPECT_GT(xy->GetAxis(vtkAxis::LEFT)->GetMaximum(), 5.0) << "the diamond";

    // Nine positions and more: the tick labels turn by 45 degrees.
    p.showChart(parameterRecord(9));
    // The axis pointer from before the second showChart is used again: this relies on the chart
    // keeping its axis objects when another record is drawn.
    EXPECT_EQ(bottom->GetLabelProperties()->GetOrientation(), 45.0);
    EXPECT_EQ(stringsOf(bottom->GetTickLabels()).size(), 9);
}

TEST_F(DecisionTreeChartTest, TheCumulativeChartDrawsOneLinePerScenarioOverTheYears)
{
    // Uses a hand-made record of two scenarios over three years, the second with a value in the
    // first year alone.
    FormDecisionTree& p = page();
    // Drawn first to turn the tick labels by 45 degrees. The orientation of 0 checked at the end
    // then proves that the next chart sets it back.
    p.showChart(parameterRecord(9));
    DecisionTreeChartData r;
    r.key = "npv";
    r.title = FormDecisionTree::kCumulativeTitle;
    r.labels = {"0", "1", "2"};
    r.xValues = {0.0, 1.0, 2.0};
    // The second series has one finite value, at year 0, and so has to become a diamond and not a
    // line.
    r.series = {{0, 1, 3}, {0, kNaN, kNaN}};
    // Two labels for three points: the third reads "<Unknown>", with brackets, unlike the
    // "Unknown" of a parameter chart.
    r.pointLabels = {{"Base", "Base"}, {}};
    r.pointScenarioIds = {{int(fx.base), int(fx.base), int(fx.base)}, {int(fx.fast)}};
    r.barSeries = {0, 0};
    r.colors = {QColor(0, 0, 255), QColor(255, 0, 0, 128)};
    r.xTitle = "Years";
    r.yTitle = "Cumulative NPV (M$)";
    p.showChart(r);

    EXPECT_TRUE(p.isMultiSeriesChart());
    // -1 means that the chart has no extra plot for a mark.
    EXPECT_EQ(p.highlightPlot(), -1);
    vtkChartXY* xy = chart();
    ASSERT_EQ(xy->GetNumberOfPlots(), 2);
    vtkTable* table = xy->GetPlot(0)->GetInput();
    // The cumulative chart names its columns differently: "Values" for x, then "Serie 1" counted
    // from one and with a blank, where a parameter chart has "Serie_0" counted from zero.
    EXPECT_EQ(columnNames(table), (QStringList{"Values", "Serie 1", "Serie 2"}));
    expectValues(columnValues(table, 0), {0, 1, 2});
    expectValues(columnValues(table, 2), {0, kNaN, kNaN});

    vtkPlot* line = xy->GetPlot(0);
    EXPECT_EQ(int(kindOf(line)), int(Kind::Line));
    EXPECT_EQ(line->GetWidth(), 3.0f);
    EXPECT_EQ(markerStyle(line), vtkPlotPoints::CIRCLE);
    EXPECT_EQ(markerSize(line), 6.0f);
    EXPECT_EQ(stringsOf(line->GetIndexedLabels()), (QStringList{"Base", "Base", "<Unknown>"}));
    vtkPlot* single = xy->GetPlot(1);
    EXPECT_EQ(int(kindOf(single)), int(Kind::Points)) << "one finite pair";
    EXPECT_EQ(markerStyle(single), vtkPlotPoints::DIAMOND);
    EXPECT_EQ(markerSize(single), 8.0f);
    // The alpha of 128 has to reach the pen as well as the three colour parts.
    EXPECT_EQ(colorOf(single), QColor(255, 0, 0, 128));

    vtkAxis* bottom = xy->GetAxis(vtkAxis::BOTTOM);
    EXPECT_EQ(bottom->GetLabelProperties()->GetOrientation(), 0.0);
    EXPECT_EQ(QString::fromStdString(bottom->GetTitle()), "Years");
    EXPECT_EQ(QString::fromStdString(xy->GetAxis(vtkAxis::LEFT)->GetTitle()), "Cumulative NPV (M$)");
}

TEST(DecisionTreeChart, FinitePairsCountOnlyPositionsWhereBothValuesAre)
{
    const double inf = std::numeric_limits<double>::infinity();
    // In "NaN and infinity" position 1 lacks a finite x and position 2 a finite y, which leaves
    // positions 0 and 3, so 2. In "missing entries" the count of 3 exceeds both lists, and
    // position 0 alone has both values, so 1. A count of zero or less gives 0.
    const struct {
        const char* name;
        QVector<double> xs, ys;
        int count, expected;
    } cases[] = {
        {"all finite", {1, 2, 3}, {4, 5, 6}, 3, 3},
        {"count below the size", {1, 2, 3}, {4, 5, 6}, 2, 2},
        {"NaN and infinity", {1, kNaN, 3, 4}, {4, 5, inf, 6}, 4, 2},
        {"missing entries", {1, 2}, {4}, 3, 1},
        {"count zero", {1}, {1}, 0, 0},
        {"negative count", {1}, {1}, -2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormDecisionTree::countFinitePairs(c.xs, c.ys, c.count), c.expected);
    }
}

// ---------------------------------------------------------------- the active scenario's mark

TEST_F(DecisionTreeChartTest, TheActiveScenarioGetsARedCircleThatMovesAndGoes)
{
    // Follows one mark through its whole life: set, moved, dropped for a scenario without a point,
    // set again, and removed when no scenario is active.
    FormDecisionTree& p = page();
    // "_" in a name reads as a blank in the mark's column.
    project()->getScenario(fx.comparison, fx.base)->rename("Base_case");
    ASSERT_EQ(p.chartRecord().key, "miningWidth1");  // Long 15, Base 20, Fast 25, Wide 30
    ASSERT_EQ(chart()->GetNumberOfPlots(), 1);
    EXPECT_EQ(p.highlightPlot(), -1);
    vtkAxis* left = chart()->GetAxis(vtkAxis::LEFT);
    // Kept to compare after the marking. NPV 3 to 8 spans 5, a tenth of which is 0.5, so 2.5 to
    // 8.5. Positions 0 to 3 give 0.3 in the same way, so -0.3 to 3.3.
    const double low = left->GetMinimum(), high = left->GetMaximum();
    // A tenth of the range more on either side: NPV 3 to 8, positions 0 to 3.
    EXPECT_NEAR(low, 2.5, 1e-9);
    EXPECT_NEAR(high, 8.5, 1e-9);
    EXPECT_NEAR(chart()->GetAxis(vtkAxis::BOTTOM)->GetMinimum(), -0.3, 1e-9);
    EXPECT_NEAR(chart()->GetAxis(vtkAxis::BOTTOM)->GetMaximum(), 3.3, 1e-9);

    // x is the position in the chart and not the mining width: Base comes second, after Long, and
    // so has 1. The label is the scenario's id, a blank and its name, with "Base_case" shown as
    // "Base case".
    const struct {
        const char* name;
        Id scenario;
        double x, y;
        QString label;
    } marks[] = {
        {"Base", fx.base, 1, 6, QString::number(fx.base) + " Base case"},
        {"moved to Fast", fx.fast, 2, 3, QString::number(fx.fast) + " Fast"},
    };
    for (const auto& m : marks) {
        SCOPED_TRACE(m.name);
        activate(m.scenario);
        // One plot for the series and one for the mark. A mark left over from the scenario before
        // would make three.
        ASSERT_EQ(chart()->GetNumberOfPlots(), 2) << "one mark only";
        ASSERT_EQ(p.highlightPlot(), 1);
        vtkPlot* mark = chart()->GetPlot(1);
        EXPECT_EQ(int(kindOf(mark)), int(Kind::Points));
        EXPECT_EQ(markerStyle(mark), vtkPlotPoints::CIRCLE);
        EXPECT_EQ(markerSize(mark), 18.0f);
        EXPECT_EQ(colorOf(mark), QColor(255, 0, 0, 255));
        // The mark has a table of its own with one row, and its label is the name of the y column.
        EXPECT_EQ(columnNames(mark->GetInput()), (QStringList{"Xh", m.label}));
        expectValues(columnValues(mark->GetInput(), 0), {m.x});
        expectValues(columnValues(mark->GetInput(), 1), {m.y});
    }

    // Compared exactly: adding or moving the mark must not make the axis work out its range again.
    EXPECT_EQ(left->GetMinimum(), low) << "marking keeps the axes";
    EXPECT_EQ(left->GetMaximum(), high);

    // A scenario the chart lacks is not marked; the earlier mark goes.
    activate(fx.draft);
    EXPECT_EQ(chart()->GetNumberOfPlots(), 1);
    EXPECT_EQ(p.highlightPlot(), -1);
    // Marks a scenario again, so that the next step has a mark to remove.
    activate(fx.wide);
    EXPECT_EQ(p.highlightPlot(), 1);
    // The slot is called by name, so its name and argument types have to match the page's
    // declaration; otherwise the call fails at run time and not when compiling. An id of 0 stands
    // for no scenario.
    QMetaObject::invokeMethod(&p, "activeScenario", Q_ARG(oldb::Id, 0), Q_ARG(oldb::Id, 0));
    EXPECT_EQ(chart()->GetNumberOfPlots(), 1) << "activating none removes it";
    EXPECT_EQ(p.highlightPlot(), -1);
}

TEST_F(DecisionTreeChartTest, TheCumulativeChartDrawsTheActiveScenarioWideAndFadesTheOthers)
{
    FormDecisionTree& p = page();
    {
        // The pick has to exist before the click that opens the menu, and the braces end it before
        // the next step. An entry in a submenu is listed with its path, as in "Geometric/Mining
        // Width - Period 1".
        MenuPick pick("Cumulative NPV");
        p.findChild<QPushButton*>("pbOptChart")->click();
        EXPECT_EQ(pick.entries.last(), "Refresh");
        EXPECT_TRUE(pick.entries.contains("Geometric/Mining Width - Period 1"));
    }
    ASSERT_EQ(p.chartAttribute(), "npv");
    ASSERT_TRUE(p.isMultiSeriesChart());
    const DecisionTreeChartData& record = p.chartRecord();
    // One plot for each series, in the same order: the loop below uses one index for both.
    ASSERT_EQ(chart()->GetNumberOfPlots(), record.series.size());
    // Looked up by the scenario's id, so the test does not depend on the order in which the page
    // lists the scenarios.
    int fastSeries = -1;
    for (int s = 0; s < record.pointScenarioIds.size(); ++s)
        if (record.pointScenarioIds[s].contains(int(fx.fast)))
            fastSeries = s;
    ASSERT_GE(fastSeries, 0);

    activate(fx.fast);
    // The marked line gets width 5, markers of 10 and its own alpha. The others keep width 3 and
    // markers of 6 and fade to an alpha of 90.
    for (int i = 0; i < chart()->GetNumberOfPlots(); ++i) {
        SCOPED_TRACE(i);
        vtkPlot* plot = chart()->GetPlot(i);
        const bool marked = i == fastSeries;
        EXPECT_EQ(plot->GetWidth(), marked ? 5.0f : 3.0f);
        EXPECT_EQ(markerSize(plot), marked ? 10.0f : 6.0f);
        EXPECT_EQ(colorOf(plot).alpha(), marked ? record.colors[i].alpha() : 90);
        // rgb() leaves the alpha out, so this holds for faded lines too: fading must not change
        // the colour itself.
        EXPECT_EQ(colorOf(plot).rgb(), record.colors[i].rgb());
    }
    EXPECT_EQ(p.highlightPlot(), -1) << "no extra plot in the cumulative chart";

    // "Refresh" rebuilds the same chart; the mark stays with its scenario.
    {
        MenuPick pick("Refresh");
        p.findChild<QPushButton*>("pbOptChart")->click();
    }
    EXPECT_EQ(p.chartAttribute(), "npv");
    // The plot is fetched anew, because a refresh may have replaced the one seen before.
    EXPECT_EQ(chart()->GetPlot(fastSeries)->GetWidth(), 5.0f);
}

// ---------------------------------------------------------------- refreshes and the pane

TEST_F(DecisionTreeChartTest, AQueueChangeRebuildsTheShownChart)
{
    // Separates the change of the data from the signal that reports it: the page must redraw on
    // the signal and not earlier.
    FormDecisionTree& p = page();
    ASSERT_EQ(p.chartRecord().series.value(0).size(), 4);
    ASSERT_TRUE(project()->getScenario(fx.comparison, fx.fast)->deleteResults());
    EXPECT_EQ(p.chartRecord().series.value(0).size(), 4) << "not before the project says so";
    // Sent by the test in place of the project. The checks follow without waiting, so the page has
    // to rebuild the chart within this call.
    emit project()->forwardEnqueue();
    EXPECT_EQ(p.chartRecord().key, "miningWidth1");
    EXPECT_EQ(p.chartRecord().series.value(0).size(), 3);
    vtkTable* table = chart()->GetPlot(0)->GetInput();
    // The plotted table must shrink with the record, which shows that the chart itself was
    // rebuilt.
    EXPECT_EQ(table->GetNumberOfRows(), 3);
}

namespace {

/// The chart's fixture again, for mends of faults once seen.
class DecisionTreeChartRegression : public DecisionTreeChartTest {};

}  // namespace

TEST_F(DecisionTreeChartRegression, ADeletedScenarioLeavesTheChartAndTheFooter)
{
    FormDecisionTree& p = page();
    // Makes the footer and the mark refer to the scenario that is about to be deleted. The
    // assertions below prove that there is something to clear.
    activate(fx.fast);
    auto* path = p.findChild<QLabel*>("scenarioPath");
    ASSERT_FALSE(path->text().isEmpty());
    ASSERT_TRUE(p.findChild<QPushButton*>("pb_openScenario")->isEnabled());
    ASSERT_EQ(p.chartRecord().series.value(0).size(), 4);

    // The row is searched by the scenario's id, since its place depends on the table's sort.
    QTableView* view = p.viewOfTree(fx.comparison);
    QModelIndex fast;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        if (view->model()->index(row, 0).data(ScenarioTable::ScenarioIdRole).toUInt() == fx.fast)
            fast = view->model()->index(row, 0);
    ASSERT_TRUE(fast.isValid());
    view->setCurrentIndex(fast);
    {
        // Its results go with it: the page asks first.
        dttest::ModalScript script({[](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); }});
        // Both helpers stand ready before the request: the pick chooses "Delete", then the script
        // accepts the question that follows.
        MenuPick pick("Delete");
        // A scroll area such as the table reports this position in viewport coordinates, which is
        // also what visualRect returns.
        emit view->customContextMenuRequested(view->visualRect(fast).center());
        settle();
    }
    // Makes sure that the scenario is really gone before the page is judged.
    ASSERT_FALSE(project()->getDatabase()->hasScenario(fx.comparison, fx.fast));

    // Fast had one of the four points, so three remain.
    EXPECT_EQ(p.chartRecord().series.value(0).size(), 3);
    for (const QVector<int>& ids : p.chartRecord().pointScenarioIds)
        EXPECT_FALSE(ids.contains(int(fx.fast))) << "the chart still draws it";
    EXPECT_EQ(path->text(), "");
    for (const char* button : {"pb_viewScenario", "pb_openScenario", "duplicate"})
        EXPECT_FALSE(p.findChild<QPushButton*>(button)->isEnabled()) << button;
}

TEST_F(DecisionTreeChartTest, AChartWithoutTitleOrSeriesHidesThePaneAndTheNextRestoresItsSizes)
{
    // Goes through hiding and showing the pane, then the smallest sizes the splitter allows.
    FormDecisionTree& p = page();
    auto* pane = p.findChild<QFrame*>("vtkFrame");
    auto* charts = p.findChild<QPushButton*>("pbOptChart");
    ASSERT_TRUE(p.isChartShown());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(charts->isVisible());
    EXPECT_EQ(pane->minimumHeight(), 100);

    // The user's sizes are kept.
    splitter()->setSizes({450, 250});
    // setSizes does not send splitterMoved, so the signal is sent by hand, as a drag of the handle
    // would. It is how the page learns of the new sizes.
    emit splitter()->splitterMoved(450, 1);
    // Read back and not assumed: the splitter fits the wanted 450 and 250 to the height it really
    // has.
    const QList<int> chosen = splitter()->sizes();

    DecisionTreeChartData untitled = parameterRecord();
    untitled.title.clear();
    DecisionTreeChartData withoutSeries = parameterRecord();
    withoutSeries.series.clear();
    // A missing title, missing series and an empty record must each hide the pane. Three hides in
    // a row also test that a later one does not store the 0 of the hidden pane as the user's size.
    for (const DecisionTreeChartData& hidden : {untitled, withoutSeries, DecisionTreeChartData()}) {
        p.showChart(hidden);
        EXPECT_FALSE(p.isChartShown());
        EXPECT_FALSE(pane->isVisible());
        EXPECT_FALSE(charts->isVisible());
        EXPECT_EQ(splitter()->sizes().value(1), 0) << "the tabs take the page";
    }
    // Rebuilds the page's own chart, which has a title and series, and so brings the pane back.
    p.refreshChart();
    EXPECT_TRUE(p.isChartShown());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(splitter()->sizes(), chosen) << "restored after three hides";

    // Neither pane below 100 pixels.
    splitter()->setSizes({40, 660});
    emit splitter()->splitterMoved(40, 1);
    // The wanted 40 is below the limit and has to be raised to at least 100; the same goes for the
    // 30 asked of the lower pane next.
    EXPECT_GE(splitter()->sizes().value(0), 100);
    splitter()->setSizes({660, 30});
    emit splitter()->splitterMoved(660, 1);
    EXPECT_GE(splitter()->sizes().value(1), 100);
}

TEST_F(DecisionTreeChartTest, EachTreeTabShowsItsOwnChartAndClearsTheMark)
{
    FormDecisionTree& p = page();
    // Sets a mark in the first tree's chart, so that leaving the tab has something to clear.
    activate(fx.base);
    ASSERT_EQ(p.highlightPlot(), 1);
    QTabBar* bar = p.findChild<QTabWidget*>("tabScenario")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(p.tabIndexOfTree(fx.tree)).center());
    settle();
    EXPECT_FALSE(p.isChartShown()) << "no scenario of that tree has a result";
    // Coming back shows the first tree's chart again but not its mark, so the mark is not
    // remembered for each tree.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(p.tabIndexOfTree(fx.comparison)).center());
    settle();
    EXPECT_TRUE(p.isChartShown());
    EXPECT_EQ(p.highlightPlot(), -1) << "another tree's chart cleared the mark";
}
