// The result series of a scenario, over a project whose "Engine" scenario the real
// engine ran and whose other results were written through oldb with known values.

#include "results/ResultSeries.h"

#include "data/ProjectData.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/fixtures/ResultsFixture.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using fixtures::ResultsFixture;
using oldb::Id;
using oldb::ResultIndicatorKey;
using oldb::ResultIndicatorType;
using oldb::ResultType;
using oldb::RouteType;

namespace {

// Tonnages and money are stored in single units and charted in millions; metal is divided by 1000
// and the other families by 1.
constexpr double M = 1000000.0;

// The series keys end in database ids written as plain digits.
QString num(Id id) { return QString::number(id); }

// Reads the expected values straight from the result, apart from the class under test. std::get
// throws for a column of any other type, so this suits double columns only.
QVector<double> stored(const std::shared_ptr<oldb::IResult>& result, const ResultIndicatorKey& key, double divisor)
{
    QVector<double> out;
    auto column = result->readIndicator(key);
    for (uint64_t i = 0; i < column->getInfo().size; ++i)
        out << std::get<double>(column->getData(i)) / divisor;
    return out;
}

// The first label of each row is its name; value(0) gives an empty string where a row has no
// labels.
QVector<QString> rowNames(const DecisionTreeChartData& series)
{
    QVector<QString> names;
    for (const QVector<QString>& row : series.pointLabels)
        names << row.value(0);
    return names;
}

/// A result that hands out chosen columns in place of the stored ones.
class SubstitutedResult : public oldb::IResult {
public:
    explicit SubstitutedResult(std::shared_ptr<oldb::IResult> real) : real_(std::move(real)) {}
    // An entry here wins over the stored column. A null entry counts too: it makes the indicator
    // look absent even when the real result has it.
    std::map<ResultIndicatorKey, std::shared_ptr<oldb::IColumn>> columns;

    oldb::ResultInfo getInfo() override { return real_->getInfo(); }
    oldb::ResultSettings getSettings() override { return real_->getSettings(); }
    void setSettings(const oldb::ResultSettings& s) override { real_->setSettings(s); }
    Id getVariableId(const oldb::ResultVariableKey& k) override { return real_->getVariableId(k); }
    Id getSurfaceId(const oldb::ResultSurfaceKey& k) override { return real_->getSurfaceId(k); }
    std::vector<Id> getSurfaceIds(Id m) override { return real_->getSurfaceIds(m); }
    std::shared_ptr<oldb::IColumn> readIndicator(const ResultIndicatorKey& k) override
    {
        // find() tells a key that is not listed from one listed with null; operator[] would add a
        // null entry and hide the stored column.
        auto it = columns.find(k);
        return it != columns.end() ? it->second : real_->readIndicator(k);
    }
    void pushIndicator(const ResultIndicatorKey& k, std::shared_ptr<oldb::IColumn> c) override
    {
        // Writes go to the real result, so a substituted key still reads as its substitute
        // afterwards.
        real_->pushIndicator(k, std::move(c));
    }
    // The keys are those of the real result: substituting a column neither adds nor removes one.
    std::vector<ResultIndicatorKey> getIndicatorKeys() override { return real_->getIndicatorKeys(); }
    bool fetch() override { return real_->fetch(); }
    bool push() override { return real_->push(); }

private:
    std::shared_ptr<oldb::IResult> real_;
};

// Opens the fixture's project anew for each test. scenario() and seriesOf() look in the main tree;
// the simulations lie in a project and tree of their own, reached after openSimulations().
class ResultSeriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerDataMetaTypes();
        project.reset(new ProjectData(nullptr, fx.qpath()));
        ASSERT_TRUE(project->openProject());
    }
    void TearDown() override { project->closeProject(); }

    SharedScenario scenario(Id id) { return project->getScenario(fx.tree, id); }
    /// The project of the simulations instead.
    void openSimulations()
    {
        // The open project is closed before its holder is replaced, and TearDown then closes the
        // new one.
        project->closeProject();
        project.reset(new ProjectData(nullptr, fx.simulationsQPath()));
        ASSERT_TRUE(project->openProject());
    }
    // Builds from the result as stored. A test that needs altered columns calls the constructor
    // itself with a substitute.
    ResultSeries seriesOf(Id id)
    {
        SharedScenario s = scenario(id);
        return ResultSeries(s, s->getResult());
    }

    // Declared before the project, so it is destroyed after it and outlives the project opened
    // from its path.
    ResultsFixture fx;
    SharedProject project;
};

// ---------------------------------------------------------------- a real run

TEST_F(ResultSeriesTest, TheEngineRunGivesEveryFamilyWithItsKeyLabelAxesAndDivisor)
{
    SharedScenario engine = scenario(fx.engine);
    std::shared_ptr<oldb::IResult> result = engine->getResult();
    ASSERT_TRUE(result);
    const ResultSeries built(engine, result);
    const int periods = int(result->getInfo().nPeriods);
    // With a single period a running sum equals the plain value, and the stock and cumulative
    // checks would prove nothing.
    ASSERT_GE(periods, 2);

    const Id m = fx.model, plant = fx.plant, dump = fx.dump, total = fx.engineTotal, cu = fx.cu, zn = fx.zinc;
    using T = ResultIndicatorType;
    // An empty indicator marks the two series computed from other columns; the loop checks their
    // titles and labels, and their rows are checked further down.
    struct Case {
        QString key;
        QString label;
        QString yTitle;
        ResultIndicatorKey indicator;
        double divisor;
        int group;
    };
    const QString var = QStringLiteral("_var_");
    // In the order of building: families, destinations before groups, variables inside.
    const std::vector<Case> cases = {
        {"prod_dest_" + num(plant), "PRODUCTION Plant", "Tonnage (Mt)", oldb::indicatorKey(T::PRODUCTION, RouteType::DESTINATION, plant), M, ResultSeries::ProductionGroup},
        {"prod_dest_" + num(dump), "PRODUCTION Dump", "Tonnage (Mt)", oldb::indicatorKey(T::PRODUCTION, RouteType::DESTINATION, dump), M, ResultSeries::ProductionGroup},
        {"prod_group_" + num(total), "PRODUCTION TOTAL", "Tonnage (Mt)", oldb::indicatorKey(T::PRODUCTION, RouteType::GROUP, total), M, ResultSeries::ProductionGroup},
        {"stock_dest_" + num(plant), "STOCK Plant", "Tonnage (MT)", {}, M, ResultSeries::StockGroup},
        {"grade_dest_" + num(plant) + var + num(cu), "GRADE CU Plant", "CU (%)", oldb::indicatorKey(T::GRADE, RouteType::DESTINATION, plant, m, cu), 1, ResultSeries::GradeGroup},
        {"grade_dest_" + num(dump) + var + num(cu), "GRADE CU Dump", "CU (%)", oldb::indicatorKey(T::GRADE, RouteType::DESTINATION, dump, m, cu), 1, ResultSeries::GradeGroup},
        {"grade_group_" + num(total) + var + num(cu), "GRADE CU TOTAL", "CU (%)", oldb::indicatorKey(T::GRADE, RouteType::GROUP, total, m, cu), 1, ResultSeries::GradeGroup},
        {"metal_dest_" + num(plant) + var + num(cu), "METAL CU Plant", "Metal (kt)", oldb::indicatorKey(T::METAL, RouteType::DESTINATION, plant, m, cu), 1000, ResultSeries::MetalGroup},
        {"avg_dest_" + num(plant) + var + num(cu), "AVERAGE CU Plant", "Average", oldb::indicatorKey(T::AVERAGE, RouteType::DESTINATION, plant, m, cu), 1, ResultSeries::AverageGroup},
        {"avg_dest_" + num(dump) + var + num(cu), "AVERAGE CU Dump", "Average", oldb::indicatorKey(T::AVERAGE, RouteType::DESTINATION, dump, m, cu), 1, ResultSeries::AverageGroup},
        {"avg_group_" + num(total) + var + num(cu), "AVERAGE CU TOTAL", "Average", oldb::indicatorKey(T::AVERAGE, RouteType::GROUP, total, m, cu), 1, ResultSeries::AverageGroup},
        {"sum_dest_" + num(plant) + var + num(zn), "SUM ZN_T Plant", "Sum", oldb::indicatorKey(T::SUM, RouteType::DESTINATION, plant, m, zn), 1, ResultSeries::SumGroup},
        {"sum_dest_" + num(dump) + var + num(zn), "SUM ZN_T Dump", "Sum", oldb::indicatorKey(T::SUM, RouteType::DESTINATION, dump, m, zn), 1, ResultSeries::SumGroup},
        {"sum_group_" + num(total) + var + num(zn), "SUM ZN_T TOTAL", "Sum", oldb::indicatorKey(T::SUM, RouteType::GROUP, total, m, zn), 1, ResultSeries::SumGroup},
        {"npv", "NPV", "NPV (M$)", oldb::indicatorKey(T::NPV), M, ResultSeries::NpvGroup},
        {"cumulative_npv", "Cumulative NPV", "NPV (M$)", {}, M, ResultSeries::NpvGroup},
    };
    // Production, grade, average and sum have three entries each, stock and metal one each for the
    // plant, and NPV two: 12 + 2 + 2 = 16. The loop indexes the items by case, so a wrong size
    // stops here.
    ASSERT_EQ(built.items().size(), int(cases.size())) << "a dump has no metal and no stock";
    // Items give the order and the group, series the chart data by key; each item needs its own
    // entry.
    ASSERT_EQ(built.series().size(), int(cases.size()));
    // Periods are labelled from 1, as text.
    QVector<QString> periodLabels;
    for (int p = 1; p <= periods; ++p)
        periodLabels << QString::number(p);

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.key.toStdString());
        // Compared by position, so the order of building is checked along with the content.
        EXPECT_EQ(built.items()[int(i)].key, c.key);
        EXPECT_EQ(built.items()[int(i)].label, c.label);
        EXPECT_EQ(built.items()[int(i)].group, c.group);
        ASSERT_TRUE(built.series().contains(c.key));
        const DecisionTreeChartData& s = built.series()[c.key];
        EXPECT_EQ(s.title, c.label);
        EXPECT_EQ(s.xTitle, "Period");
        EXPECT_EQ(s.yTitle, c.yTitle);
        EXPECT_EQ(s.labels, periodLabels);
        if (c.group == ResultSeries::StockGroup || c.key == "cumulative_npv")
            continue;  // their own rows, below
        // A field with one column gives one row, named "Expected"; the rows of a simulated field
        // have names in capitals.
        EXPECT_EQ(rowNames(s), QVector<QString>{"Expected"});
        // 0 draws the row as a line, 1 as bars.
        EXPECT_EQ(s.barSeries, QVector<int>{0});
        EXPECT_EQ(s.colors, QVector<QColor>{QColor(Qt::black)});
        // Compared exactly, so the values must be the stored ones divided by the family's divisor,
        // with no other rounding.
        EXPECT_EQ(s.series.value(0), stored(result, c.indicator, c.divisor));
    }

    // Stock: the flows as bars, what stays on the pile as their running difference.
    const DecisionTreeChartData& stock = built.series()["stock_dest_" + num(plant)];
    EXPECT_EQ(rowNames(stock), (QVector<QString>{"STOCK IN", "STOCK OUT", "STOCKED"}));
    // The two flows are bars and the pile is a line over them; the order matches the row names and
    // colours.
    EXPECT_EQ(stock.barSeries, (QVector<int>{1, 1, 0}));
    EXPECT_EQ(stock.colors, (QVector<QColor>{QColor(146, 208, 80, 255), QColor(Qt::red), QColor(Qt::black)}));
    // Both flows share the plant's production key and differ only in the result type; they need no
    // model or variable.
    const QVector<double> in = stored(result, oldb::indicatorKey(T::PRODUCTION, RouteType::DESTINATION, plant, 0, 0, ResultType::STOCK_IN), M);
    const QVector<double> out = stored(result, oldb::indicatorKey(T::PRODUCTION, RouteType::DESTINATION, plant, 0, 0, ResultType::STOCK_OUT), M);
    EXPECT_EQ(stock.series.value(0), in);
    EXPECT_EQ(stock.series.value(1), out);
    // Summed in tonnes: a pile emptied to the tonne shows 0, not a rounding rest.
    const QVector<double> inTonnes = stored(result, oldb::indicatorKey(T::PRODUCTION, RouteType::DESTINATION, plant, 0, 0, ResultType::STOCK_IN), 1);
    const QVector<double> outTonnes = stored(result, oldb::indicatorKey(T::PRODUCTION, RouteType::DESTINATION, plant, 0, 0, ResultType::STOCK_OUT), 1);
    double pile = 0.0;
    for (int p = 0; p < periods; ++p) {
        // With 500 and 300 tonnes in and 200 and 600 out, the pile is 300 and then 0. The division
        // by a million comes after the sum.
        pile += inTonnes[p] - outTonnes[p];
        EXPECT_EQ(stock.series.value(2).value(p), pile / M) << p;
    }
    // With flows of zero throughout, the stock checks above would hold without showing anything.
    EXPECT_GT(*std::max_element(in.begin(), in.end()), 0.0) << "the run stockpiles";

    const DecisionTreeChartData& cumulative = built.series()["cumulative_npv"];
    EXPECT_EQ(rowNames(cumulative), QVector<QString>{"Cumulative NPV (M$)"});
    const QVector<double> npv = stored(result, oldb::indicatorKey(T::NPV), M);
    double sum = 0.0;
    for (int p = 0; p < periods; ++p) {
        // Adds values already divided, so the order of dividing and adding may differ from the
        // series' own; hence the comparison that allows for the last digits.
        sum += npv[p];
        EXPECT_DOUBLE_EQ(cumulative.series.value(0).value(p), sum) << p;
    }
    EXPECT_GT(sum, 0.0) << "the fixture's pit is worth mining";
}

// ---------------------------------------------------------------- written results

TEST_F(ResultSeriesTest, ZeroPeriodsGiveSeriesWithoutPeriodLabelsOrValues)
{
    // The run has a result but no periods, so the series are there with nothing in them.
    const ResultSeries built = seriesOf(fx.zeroPeriods);
    for (const QString& key : QStringList{"npv", "cumulative_npv", "prod_dest_" + num(fx.plant),
                                          "prod_group_" + num(fx.zeroTotal), "stock_dest_" + num(fx.plant)}) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(built.series().contains(key));
        const DecisionTreeChartData& s = built.series()[key];
        EXPECT_TRUE(s.labels.isEmpty());
        // The rows themselves stay, each without values, so an empty vector of rows would be
        // wrong.
        EXPECT_FALSE(s.series.isEmpty());
        for (const QVector<double>& row : s.series)
            EXPECT_TRUE(row.isEmpty());
    }
}

TEST_F(ResultSeriesTest, OnePeriodIsDividedByItsFamilyAndWithoutCostsHasNoStock)
{
    using RF = ResultsFixture;
    const ResultSeries built = seriesOf(fx.onePeriod);
    const QString var = QStringLiteral("_var_");
    // Known values from the fixture, divided as their family requires. With one period the
    // cumulative NPV equals the NPV.
    const std::vector<std::pair<QString, double>> cases = {
        {"npv", RF::kOneNpv / M},
        {"cumulative_npv", RF::kOneNpv / M},
        {"prod_dest_" + num(fx.plant), RF::kOnePlant / M},
        {"prod_dest_" + num(fx.dump), RF::kOneDump / M},
        {"prod_group_" + num(fx.oneTotal), RF::kOneTotal / M},
        {"grade_dest_" + num(fx.plant) + var + num(fx.cu), RF::kOneGrade},
        {"grade_group_" + num(fx.oneTotal) + var + num(fx.cu), RF::kOneTotalGrade},
        {"avg_dest_" + num(fx.dump) + var + num(fx.cu), RF::kOneGrade},
        {"metal_dest_" + num(fx.plant) + var + num(fx.cu), RF::kOneMetal / 1000.0},
        {"sum_group_" + num(fx.oneTotal) + var + num(fx.zinc), RF::kOneZinc},
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(built.series().contains(key));
        EXPECT_EQ(built.series()[key].labels, QVector<QString>{"1"});
        EXPECT_DOUBLE_EQ(built.series()[key].series.value(0).value(0), value);
    }
    // Goes through the whole list instead of asking for single keys, so a stock series of any
    // destination would be noticed.
    for (const ResultSeries::Item& item : built.items())
        EXPECT_NE(item.group, ResultSeries::StockGroup) << item.key.toStdString();
    // Metal is given for the plant but not for the dump, as in the engine's run.
    EXPECT_FALSE(built.series().contains("metal_dest_" + num(fx.dump) + var + num(fx.cu)));
}

TEST_F(ResultSeriesTest, ATwoColumnFieldGivesTheFiveStatisticRowsLeavingOutAnAbsentOne)
{
    openSimulations();
    // Taken from the project directly because scenario() looks in the main tree.
    SharedScenario simulations = project->getScenario(fx.simTree, fx.simulations);
    const ResultSeries built(simulations, simulations->getResult());
    const QString plant = num(fx.simPlant), var = "_var_" + num(fx.au);
    const QColor red(Qt::red), grey(Qt::darkGray), black(Qt::black);
    using T = ResultIndicatorType;
    struct Case {
        QString key;
        double divisor;
        T type;
        QVector<QString> rows;
    };
    // From the lowest row to the highest: P90 lies below the expected value and P10 above it.
    const QVector<QString> five{"MIN", "P90", "EXPECTED", "P10", "MAX"};
    // The grade has no P10, so its row is left out and the other four keep their order.
    const std::vector<Case> cases = {
        {"npv", M, T::NPV, five},
        {"prod_dest_" + plant, M, T::PRODUCTION, five},
        {"grade_dest_" + plant + var, 1, T::GRADE, {"MIN", "P90", "EXPECTED", "MAX"}},
        {"avg_dest_" + plant + var, 1, T::AVERAGE, five},
        {"metal_dest_" + plant + var, 1000, T::METAL, five},
    };
    // Each statistic is the expected value times its factor, so a row filled from the wrong column
    // shows up in the numbers.
    const std::map<QString, double> factor = {{"MIN", 0.8}, {"P90", 0.9}, {"EXPECTED", 1.0}, {"P10", 1.1}, {"MAX", 1.2}};
    // The colours pair up around the middle: red for the two extremes, grey for P90 and P10, black
    // for the expected value.
    const std::map<QString, QColor> colour = {{"MIN", red}, {"P90", grey}, {"EXPECTED", black}, {"P10", grey}, {"MAX", red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        ASSERT_TRUE(built.series().contains(c.key));
        const DecisionTreeChartData& s = built.series()[c.key];
        // The loop below indexes colours and values by these rows, so a different list has to stop
        // the test here.
        ASSERT_EQ(rowNames(s), c.rows);
        for (int r = 0; r < c.rows.size(); ++r) {
            // Period p, counted from 0, holds (p + 1) times this. The expected NPV is 10, 20 and
            // 30 M$, so MIN in the second period is 2 * 0.8 * 10 = 16 M$.
            const double f = factor.at(c.rows[r]) * ResultsFixture::simulationScale(c.type);
            EXPECT_EQ(s.colors[r], colour.at(c.rows[r]));
            // All statistic rows are lines, including those of families that other projects chart
            // as one row.
            EXPECT_EQ(s.barSeries[r], 0);
            ASSERT_EQ(s.series[r].size(), 3);
            for (int p = 0; p < 3; ++p)
                EXPECT_DOUBLE_EQ(s.series[r][p], (p + 1) * f / c.divisor) << r << " " << p;
        }
    }
    // The cumulative NPV keeps its one row, summed from the expected NPV.
    const DecisionTreeChartData& cumulative = built.series()["cumulative_npv"];
    EXPECT_EQ(rowNames(cumulative), QVector<QString>{"Cumulative NPV (M$)"});
    // The expected NPV of 10, 20 and 30 M$ added up: 10, 10 + 20, 30 + 30.
    const QVector<double> sums{10, 30, 60};
    ASSERT_EQ(cumulative.series.value(0).size(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_DOUBLE_EQ(cumulative.series[0][p], sums[p]) << p;
    // The five cases and the cumulative NPV, so six items.
    EXPECT_EQ(built.items().size(), int(cases.size()) + 1) << "no group, no SUM field, no stock cost";
    // The unit in the title belongs to the variable: ppm here, while CU in the engine's run is in
    // percent.
    EXPECT_EQ(built.series()["grade_dest_" + plant + var].yTitle, "AU (ppm)");
}

TEST_F(ResultSeriesTest, ALabelOfHundredCharactersIsShortenedToNinetyNineAroundATilde)
{
    const ResultSeries built = seriesOf(fx.longLabels);
    // The prefix takes 11 characters and counts towards the limit, so the two full labels fall on
    // either side of it.
    const QString full99 = "PRODUCTION " + QString::fromStdString(ResultsFixture::longName(99));
    const QString full100 = "PRODUCTION " + QString::fromStdString(ResultsFixture::longName(100));
    // Makes sure that the fixture's names still give labels of exactly 99 and 100 characters,
    // without which the border would not be tested.
    ASSERT_EQ(full99.size(), 99);
    ASSERT_EQ(full100.size(), 100);
    // At 99 characters the label is left alone.
    EXPECT_EQ(built.series()["prod_dest_" + num(fx.plant99)].title, full99);
    const QString shortened = built.series()["prod_dest_" + num(fx.plant100)].title;
    EXPECT_EQ(shortened.size(), 99);
    // 49 characters, the tilde and 49 more make 99. Of the 100 characters, the 50th and 51st are
    // dropped.
    EXPECT_EQ(shortened, full100.left(49) + "~" + full100.right(49));

    struct Case {
        const char* kind;
        const char* variable;
        QString place;
        QString label;
    };
    // The kind is put in capitals, an empty part leaves no extra space, and runs of blanks or tabs
    // become one space. In the last case "METAL " takes 6 of the first 49 characters, which leaves
    // 43 for the name.
    const Case cases[] = {
        {"grade", "Cu", "Plant", "GRADE Cu Plant"},
        {"production", "", "Plant", "PRODUCTION Plant"},
        {"stock", "", "", "STOCK"},
        {"sum", " Zn\t t ", "  Mill  2 ", "SUM Zn t Mill 2"},
        {"metal", "", QString(120, QChar('x')), "METAL " + QString(43, QChar('x')) + "~" + QString(49, QChar('x'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultSeries::composeLabel(c.kind, c.variable, c.place), c.label) << c.kind;
}

// ---------------------------------------------------------------- faults

TEST_F(ResultSeriesTest, AbsentWronglySizedOrTextIndicatorsLeaveOutOnlyTheirSeries)
{
    // Created before the series are built, because the messages checked at the end are written
    // during that step.
    fixtures::MessageLog log;
    SharedScenario faulty = scenario(fx.faulty);
    // The scenario stays the real one and only its result is wrapped, so columns not replaced
    // below still come from the project.
    auto substituted = std::make_shared<SubstitutedResult>(faulty->getResult());
    // A column of another writer: integers for the TOTAL group, text for nothing sensible.
    const Id m = fx.model;
    substituted->columns[oldb::indicatorKey(ResultIndicatorType::PRODUCTION, RouteType::GROUP, fx.faultyTotal)] =
        oldb::createColumn(std::vector<int32_t>{4, 5, 6});
    // Text cannot be charted, so the grade of the plant has to drop out although its column has
    // the right length of three.
    substituted->columns[oldb::indicatorKey(ResultIndicatorType::GRADE, RouteType::DESTINATION, fx.plant, m, fx.cu)] =
        oldb::createColumn(std::vector<std::string>{"a", "b", "c"});
    // The key is listed with null, so the real column is not asked for and the indicator reads as
    // absent.
    substituted->columns[oldb::indicatorKey(ResultIndicatorType::SUM, RouteType::DESTINATION, fx.plant, m, fx.zinc)] = nullptr;

    const ResultSeries built(faulty, substituted);
    // The complete list in order, so the comparison shows both that the sound series survive and
    // that no others do.
    QStringList keys;
    for (const ResultSeries::Item& item : built.items())
        keys << item.key;
    // No NPV at all; Dump's production has two values for three periods; no STOCK OUT.
    EXPECT_EQ(keys, (QStringList{"prod_dest_" + num(fx.plant), "prod_group_" + num(fx.faultyTotal)}));
    // Three whole numbers from the fixture; dividing by M, a double, keeps their fractions.
    const int* plant = ResultsFixture::kFaultyPlant;
    EXPECT_EQ(built.series()["prod_dest_" + num(fx.plant)].series.value(0),
              (QVector<double>{plant[0] / M, plant[1] / M, plant[2] / M}))
        << "integers written through oldb";
    EXPECT_EQ(built.series()["prod_group_" + num(fx.faultyTotal)].series.value(0), (QVector<double>{4 / M, 5 / M, 6 / M}))
        << "an integer column read as it comes";
    // One message for each kind of trouble: Dump's short column, the text column and the missing
    // ones. A series is left out with a trace in the log, not in silence.
    EXPECT_TRUE(log.contains("holds 2 values for 3 periods"));
    EXPECT_TRUE(log.contains("holds no numbers"));
    EXPECT_TRUE(log.contains("is absent"));
}

TEST_F(ResultSeriesTest, NoResultGivesNoSeries)
{
    SharedScenario draft = scenario(fx.draft);
    // A draft has no result to read, so null is what a caller passes on for such a scenario.
    EXPECT_FALSE(draft->getResult());
    // Null is accepted as a result and gives empty lists.
    const ResultSeries built(draft, nullptr);
    EXPECT_TRUE(built.series().isEmpty());
    EXPECT_TRUE(built.items().isEmpty());
}

}  // namespace
