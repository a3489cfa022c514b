// The period chart: its points, value lists, bounds and colours as exact data from
// range texts, and the chart object over real scenarios, rebuilt when ranges change.

#include "results/ChartDataSets.h"
#include "results/PeriodChart.h"

#include "data/ConstraintsRanges.h"
#include "oldb/Types.h"
#include "testsupport/fixtures/TablesTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

using periodchart::RangeTexts;

namespace {

QString pointsText(const QJsonArray& points)
{
    QStringList texts;
    for (const QJsonValue& p : points) {
        const QJsonObject o = p.toObject();
        const QJsonValue x = o.value("x");
        texts << QString("(%1, %2)").arg(x.isString() ? x.toString() : QString::number(x.toDouble()))
                     .arg(o.value("y").toDouble());
    }
    return texts.join(", ");
}

// The axis lists mix numbers with the texts "..." and "end". QVariant::toString brings both to one
// form, so a whole axis can be compared as one string and its order is checked too.
QString listText(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& v : values)
        texts << v.toString();
    return texts.join(", ");
}

// Uses the same gradient for each test, so the expected colours depend only on the ranges passed
// in.
periodchart::Values compute(const QVector<RangeTexts>& ranges)
{
    return periodchart::compute(ranges, chartdata::lineGradient());
}

// A timeframe of one year per period, with which y grows by 1 for each period and equals the
// period number.
const QString kTf1 = "1.000000";

// One set of range texts with the chart expected from it. An empty lines vector means that no
// dataset is drawn at all; the axis lists then still hold "0" and both bounds are 0.
struct ChartCase {
    const char* name;
    QVector<RangeTexts> ranges;
    std::vector<const char*> lines;  ///< points of each dataset
    const char* x;
    const char* y;
    double maxX;
    double maxY;
};

class PeriodChartValues : public ::testing::TestWithParam<ChartCase> {};

}  // namespace

TEST_P(PeriodChartValues, PointsListsAndBounds)
{
    const ChartCase& c = GetParam();
    const periodchart::Values v = compute(c.ranges);
    // This must be an ASSERT, because the loop below indexes the datasets by the number of
    // expected lines.
    ASSERT_EQ(v.dataSets.size(), int(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) {
        const QJsonObject set = v.dataSets.at(int(i)).toObject();
        EXPECT_EQ(pointsText(set.value("data").toArray()), c.lines[i]) << "line " << i;
        EXPECT_EQ(set.value("label").toString(), QString("Range %1").arg(i + 1));
    }
    EXPECT_EQ(listText(v.xValueIndices), c.x);
    EXPECT_EQ(listText(v.yValueIndices), c.y);
    // An open end is placed two periods after the last numbered one, at that range's own
    // timeframe. In QuarterRangeThenOpen the last number is period 5 at 2.75, so the end lies at x
    // = 7 and y = 2.75 + 2 × 1 = 4.75. Closed ranges end at their last period.
    EXPECT_DOUBLE_EQ(v.maxX, c.maxX);
    EXPECT_DOUBLE_EQ(v.maxY, c.maxY);
}

// Each line after the first starts at the last point of the line before it, so the lines join: (3,
// 0.75) appears in both lines of QuarterRangeThenOpen. A range that cannot be read ends the chart
// there, and later ranges get no line even when they are valid themselves. The case names become
// part of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PeriodChartValues,
    ::testing::Values(
        ChartCase{"OneOpenRange", {{"1", "<end>", kTf1}}, {"(0, 0), (1, 1), (2, 2), (end, 4)"},
                  "0, 1, 2, ..., end", "end, ..., 2, 1, 0", 4, 4},
        ChartCase{"QuarterRangeThenOpen",
                  {{"1", "3", "0.250000"}, {"4", "<end>", kTf1}},
                  {"(0, 0), (1, 0.25), (2, 0.5), (3, 0.75)", "(3, 0.75), (4, 1.75), (5, 2.75), (end, 4.75)"},
                  "0, 1, 2, 3, 4, 5, ..., end", "end, ..., 2.75, 1.75, 0.75, 0.5, 0.25, 0", 7, 4.75},
        ChartCase{"ClosedRangesOnly",
                  {{"1", "2", "2.000000"}, {"3", "3", "0.500000"}},
                  {"(0, 0), (1, 2), (2, 4)", "(2, 4), (3, 4.5)"},
                  "0, 1, 2, 3", "4.5, 4, 2, 0", 3, 4.5},
        ChartCase{"ToNeitherNumberNorEndStops",
                  {{"1", "2", kTf1}, {"3", "soon", kTf1}, {"4", "<end>", kTf1}},
                  {"(0, 0), (1, 1), (2, 2)"}, "0, 1, 2", "2, 1, 0", 2, 2},
        ChartCase{"TimeframeNotANumberStops",
                  {{"1", "2", kTf1}, {"3", "4", ""}, {"5", "<end>", kTf1}},
                  {"(0, 0), (1, 1), (2, 2)"}, "0, 1, 2", "2, 1, 0", 2, 2},
        ChartCase{"EmptyOrNonIntegerFromStops", {{"", "2", kTf1}, {"3", "<end>", kTf1}}, {}, "0", "0", 0, 0},
        ChartCase{"FractionalFromStops", {{"1.5", "2", kTf1}}, {}, "0", "0", 0, 0},
        ChartCase{"EmptyToStops", {{"1", "", kTf1}}, {}, "0", "0", 0, 0},
        ChartCase{"ToOfZeroStops", {{"1", "0", kTf1}}, {}, "0", "0", 0, 0},
        ChartCase{"NoRanges", {}, {}, "0", "0", 0, 0}),
    [](const ::testing::TestParamInfo<ChartCase>& info) { return std::string(info.param.name); });

TEST(PeriodChartRegression, RangesReachingPastTheEngineLimitStopAtIt)
{
    // A far end once drew every period up to it: a frozen program for a To of 2,000,000,000.
    const periodchart::Values v = compute({{"1", "100000", kTf1}, {"100001", "<end>", kTf1}});
    ASSERT_EQ(v.dataSets.size(), 1) << "the range after the limit gets no line";
    EXPECT_EQ(v.xValueIndices.size(), int(oldb::MAX_PERIODS) + 1) << "period 0 and the periods up to the limit";
    EXPECT_DOUBLE_EQ(v.maxX, double(oldb::MAX_PERIODS));
    // At one year per period the cut range rises to the same value on both axes, so y proves that
    // the summing stopped with the periods.
    EXPECT_DOUBLE_EQ(v.maxY, double(oldb::MAX_PERIODS));
}

// With n ranges, range i takes its colour at i / (n - 1) of the ramp. A single range would divide
// by zero there, so it has a fixed place near the start. Its green part is 0.04 × 255 = 10.2, cut
// to 10, which is the 0a in the name.
TEST(PeriodChartColours, OneRangeSitsNearTheBlueEndFourSpreadEvenly)
{
    const ColorGradient ramp = chartdata::lineGradient();
    const periodchart::Values one = compute({{"1", "<end>", kTf1}});
    const QJsonObject single = one.dataSets.at(0).toObject();
    // Blue with 4 % of cyan; the ramp truncates 254.99... to 254.
    EXPECT_EQ(single.value("borderColor").toString(), "#000afe");
    EXPECT_EQ(single.value("backgroundColor").toString(), "#000afe");

    const periodchart::Values four =
        compute({{"1", "1", kTf1}, {"2", "2", kTf1}, {"3", "3", kTf1}, {"4", "<end>", kTf1}});
    ASSERT_EQ(four.dataSets.size(), 4);
    const double positions[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(four.dataSets.at(i).toObject().value("borderColor").toString(), ramp.colorAt(positions[i]).name())
            << "range " << i;
    }
    // The loop compares with the ramp itself and would pass with any ramp; these two fixed names
    // pin its ends to blue and red.
    EXPECT_EQ(four.dataSets.at(0).toObject().value("borderColor").toString(), "#0000ff");
    EXPECT_EQ(four.dataSets.at(3).toObject().value("borderColor").toString(), "#ff0000");
    // The positions count every range, also those a later stop leaves without a line.
    const periodchart::Values cut = compute({{"1", "1", kTf1}, {"2", "x", kTf1}, {"3", "<end>", kTf1}});
    // Three ranges are given and one is drawn. Counted among three, the first sits at 0 / 2 = 0
    // and is pure blue; counted alone it would be "#000afe".
    ASSERT_EQ(cut.dataSets.size(), 1);
    EXPECT_EQ(cut.dataSets.at(0).toObject().value("borderColor").toString(), "#0000ff");
}

namespace {

class PeriodChartObject : public fixtures::TablesTest {
protected:
    // Sets up the constraints just once per scenario, and passes a null scenario on unchanged.
    SharedScenario loaded(oldb::Id id)
    {
        SharedScenario s = scenario(id);
        if (s && !s->isLoaded())
            s->setupConstraints();
        return s;
    }
    // A function that returns a value cannot use ASSERT, so broken JSON is recorded as a failure
    // and an empty array comes back. Callers that index the result should check its size first.
    static QJsonArray parsed(const PeriodChart& chart)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(chart.rangesDataSet(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_TRUE(doc.isArray());
        return doc.array();
    }
};

}  // namespace

TEST_F(PeriodChartObject, PublishesTheScenarioRangesAsJsonWithItsTexts)
{
    SharedScenario s = loaded(fx.open);  // 1-2, 3-5, 6-end, one year each
    PeriodChart chart(nullptr, s);
    EXPECT_EQ(chart.minX(), 0.0);
    EXPECT_EQ(chart.minY(), 0.0);
    EXPECT_EQ(chart.chartType().toString(), "line");
    EXPECT_EQ(chart.positionLegend().toString(), "top");
    EXPECT_FALSE(chart.title().toString().isEmpty());
    EXPECT_FALSE(chart.xLabel().toString().isEmpty());
    EXPECT_FALSE(chart.yLabel().toString().isEmpty());
    // The open range starts at 6, shows 6 and 7, and puts its end at 7 + 2 = 9, which is the bound
    // on both axes.
    EXPECT_EQ(listText(chart.xValueIndices()), "0, 1, 2, 3, 4, 5, 6, 7, ..., end");
    EXPECT_EQ(chart.maxX(), 9.0);
    EXPECT_EQ(chart.maxY(), 9.0);
    EXPECT_TRUE(chart.rangesDataSet().contains("\n    "));  // indented

    const QJsonArray sets = parsed(chart);
    ASSERT_EQ(sets.size(), 3);
    const QJsonObject last = sets.at(2).toObject();
    EXPECT_EQ(pointsText(last.value("data").toArray()), "(5, 5), (6, 6), (7, 7), (end, 9)");
    EXPECT_EQ(last.value("label").toString(), "Range 3");
    EXPECT_EQ(last.value("fill"), QJsonValue(false));
    // QJsonValue compares types as well as values, so these checks fail if the chart writes the
    // number 0 in place of the text "0".
    EXPECT_EQ(last.value("pointRadius"), QJsonValue("0"));
    EXPECT_EQ(last.value("lineTension"), QJsonValue("0"));
    EXPECT_EQ(last.value("borderColor").toString(), "#ff0000");
    EXPECT_EQ(sets.at(1).toObject().value("borderColor").toString(), "#00ff00");
}

TEST_F(PeriodChartObject, AScenarioWithoutRangesShowsItsOneOpenRange)
{
    PeriodChart chart(nullptr, loaded(fx.fresh));
    const QJsonArray sets = parsed(chart);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(pointsText(sets.at(0).toObject().value("data").toArray()), "(0, 0), (1, 1), (2, 2), (end, 4)");
    EXPECT_EQ(listText(chart.yValueIndices()), "end, ..., 2, 1, 0");
}

// The same chart object is read after each edit and nothing asks it to refresh, so it has to
// follow the changes of the ranges by itself.
TEST_F(PeriodChartObject, EveryChangeOfTheRangesRebuildsTheChart)
{
    SharedScenario s = loaded(fx.open);
    PeriodChart chart(nullptr, s);
    QSharedPointer<ConstraintsRanges> ranges = s->getRanges();
    ranges->setData(2, 0, 0.25);  // a quarter per period in the first range
    // The new timeframe gives 2 × 0.25 = 0.5 at period 2. The second line must move as well, since
    // it starts from that sum.
    EXPECT_EQ(pointsText(parsed(chart).at(0).toObject().value("data").toArray()), "(0, 0), (1, 0.25), (2, 0.5)");
    EXPECT_EQ(pointsText(parsed(chart).at(1).toObject().value("data").toArray()),
              "(2, 0.5), (3, 1.5), (4, 2.5), (5, 3.5)");

    ranges->appendRow();  // a fourth range
    EXPECT_EQ(parsed(chart).size(), 4);
    ranges->removeRow(0);
    EXPECT_EQ(parsed(chart).size(), 3);
    // The range that covered periods 1 and 2 is gone, yet the axis still has to begin with 0 and
    // 1.
    EXPECT_EQ(listText(chart.xValueIndices()).left(4), "0, 1");
}

// A null scenario must still give valid JSON, an empty array, which parsed() checks along the way.
TEST_F(PeriodChartObject, WithoutAScenarioTheChartIsEmpty)
{
    PeriodChart chart(nullptr, SharedScenario());
    EXPECT_EQ(parsed(chart).size(), 0);
    EXPECT_EQ(listText(chart.xValueIndices()), "0");
    EXPECT_EQ(chart.maxX(), 0.0);
}
