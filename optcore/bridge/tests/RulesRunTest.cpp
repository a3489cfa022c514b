// Each rule of a scenario through a real project file and the real console runner, the
// stored result judged by the independent checker.
#include "optcore/bridge/tests/RuleProject.h"
#include "optcore/bridge/tests/TinyProject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace optcore::bridge::testing {
namespace {

// Runs the scenario with the console runner and reads back what it stored.
StoredResult runAndRead(const std::string& path, const ScenarioKey& key, P& reopened)
{
    RunnerOutcome run = runRunner(path, key);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    reopened = readProject(path);
    StoredResult s = readStored(reopened, key);
    EXPECT_TRUE(s.check.feasible) << (s.check.violations.empty() ? "" : s.check.violations.front());
    // The NPV the indicators show is the checker's value of the blocks.
    EXPECT_NEAR(s.npv, s.check.objective + s.check.penalty, 1e-6 * std::max(1.0, std::fabs(s.npv)));
    return s;
}

const double f1 = 1 / 1.1, f2 = 1 / 1.21, f3 = 1 / 1.331;

TEST(RulesRun, MiningWidthAndLengthForbidANarrowCut)
{
    // One bench of 4 x 3 blocks; the column x = 1 is ore worth 10,000 at the plant, the rest
    // waste worth -3,000 at the dump. Alone the ore column is one block wide.
    std::vector<double> plant(12, -5000.0), dump(12, -3000.0);
    for (int y = 0; y < 3; ++y) plant[size_t(y) * 4 + 1] = 10000.0;
    struct Case {
        const char* name;
        double width, length;
        double npv;
        int mined;
    } cases[] = {
        {"no width: the ore column alone", 0, 0, 30000 * f1, 3},
        {"a width of one block is met by any schedule", 5, 0, 30000 * f1, 3},
        {"two blocks wide: a waste column beside the ore", 20, 0, (30000 - 9000) * f1, 6},
        {"two wide and four long: the whole bench", 20, 40, (30000 - 27000) * f1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("width.h5");
        ScenarioKey key;
        {
            RuleProject r(path, {PeriodSettings(1, 1.0, "")});
            Id m = r.addModel("Bench", {4, 3, 1}, plant, dump);
            OperationalConstraintSettings op;
            op.miningWidth = c.width;
            op.miningLength = c.length;
            r.operational(m, op);
            key = r.key();
        }
        P project;
        StoredResult s = runAndRead(path, key, project);
        EXPECT_NEAR(s.npv, c.npv, 1e-6);
        ASSERT_EQ(s.check.shapes.empty(), c.width < 10);
        if (c.width >= 10) {
            EXPECT_DOUBLE_EQ(s.check.shapes[0].minedTonnes, c.mined * 2000.0);
            EXPECT_DOUBLE_EQ(s.check.shapes[0].widthTonnes, s.check.shapes[0].minedTonnes);
            EXPECT_TRUE(anyContains(s.warnings, "The mining width is met by 100.0 % of the tonnes mined under it"));
            EXPECT_TRUE(anyContains(s.warnings, "Shaping the schedule to the mining width cost"));
        }
        if (c.width == 5) EXPECT_TRUE(anyContains(s.warnings, "Any schedule meets the mining width of 5 m"));
    }
}

TEST(RulesRun, BottomWidthWidensTheFloor)
{
    // Two benches of 3 x 3 blocks; the middle block of the lower bench is ore worth 20,000,
    // every other block costs 1,000 at the dump. A block needs the cross of five above it.
    // Without a bottom width the ore and its cross (15,000); a floor two blocks wide needs
    // three more blocks below and three more above (9,000).
    std::vector<double> plant(18, -5000.0), dump(18, -1000.0);
    plant[4] = 20000.0;
    for (double width : {0.0, 20.0}) {
        SCOPED_TRACE(width);
        TempDir dir;
        const std::string path = dir.file("bottom.h5");
        ScenarioKey key;
        Id m;
        {
            RuleProject r(path, {PeriodSettings(1, 1.0, "")});
            m = r.addModel("Cone", {3, 3, 2}, plant, dump);
            OperationalConstraintSettings op;
            op.bottomWidth = width;
            r.operational(m, op);
            key = r.key();
        }
        P project;
        StoredResult s = runAndRead(path, key, project);
        auto mined = s.field(project, m, ResultVariableType::MINED_BLOCK);
        int lower = 0;
        for (int c = 0; c < 9; ++c) lower += mined[c];
        EXPECT_EQ(mined[4], 1);
        EXPECT_EQ(lower, width > 0 ? 4 : 1);
        EXPECT_NEAR(s.npv, (width > 0 ? 9000.0 : 15000.0) * f1, 1e-6);
        if (width > 0) {
            EXPECT_EQ(s.check.shapes[0].narrowFloors, 0);
            EXPECT_TRUE(anyContains(s.warnings, "Shaping the schedule to the bottom width cost"));
        }
    }
}

TEST(RulesRun, StockpileCarriesLowGradeOreToLaterPeriodsWithinItsLimit)
{
    // Three blocks of 2,000 t on one bench: ore A worth 10,000, B 3,000 and C 2,500 at the
    // plant, -2,000 at the dump. The mine moves three blocks in period 1 and none after; the
    // plant takes one block a period over three periods. Mining costs 1 a tonne, rehandling
    // 0.5: a block that waits costs 2,000 when mined and brings its value plus 1,000 later.
    struct Case {
        const char* name;
        double limit;
        int processedB, processedC;  // 0: not mined
        double npv;
    } cases[] = {
        {"unlimited: B and C wait", INFINITY, 2, 3,
         10000 * f1 - 2 * 2000 * f1 + 4000 * f2 + 3500 * f3},
        {"room for one block: B waits, C stays", 2000, 2, 0, 10000 * f1 - 2000 * f1 + 4000 * f2},
        {"a limit of 0: no stockpile", 0, 0, 0, 10000 * f1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("stock.h5");
        ScenarioKey key;
        Id m, plant;
        {
            RuleProject r(path, {PeriodSettings(1, 1.0, ""), PeriodSettings(3, 1.0, "")});
            m = r.addModel("Ore", {3, 1, 1}, {10000, 3000, 2500}, {-2000, -2000, -2000});
            plant = r.plant;
            r.scenario->setProduction({r.ranges[0], RouteType::DESTINATION, r.plant}, 2000.0);
            r.scenario->setProduction({r.ranges[1], RouteType::DESTINATION, r.plant}, 2000.0);
            r.scenario->setProduction({r.ranges[0], RouteType::NONE, UNDEFINED_ID}, 6000.0);
            r.scenario->setProduction({r.ranges[1], RouteType::NONE, UNDEFINED_ID}, 0.0);
            r.scenario->setEconomicSettings(EconomicSettings(0.1, 0.0, 0.5, 1.0));
            r.scenario->setStockPileSettings(r.plant, StockPileSettings(c.limit));
            r.scenario->push();
            key = r.key();
        }
        P project;
        StoredResult s = runAndRead(path, key, project);
        EXPECT_NEAR(s.npv, c.npv, 1e-6);
        auto minedIn = s.field(project, m, ResultVariableType::PERIOD_MINED);
        auto processedIn = s.field(project, m, ResultVariableType::PERIOD_PROCESSED);
        EXPECT_EQ(minedIn[0], 1);
        EXPECT_EQ(processedIn[0], 1);
        EXPECT_EQ(processedIn[1], c.processedB);
        EXPECT_EQ(processedIn[2], c.processedC);
        EXPECT_EQ(minedIn[1], c.processedB ? 1 : 0);
        // The stock per period the indicators give, within the limit at every period's end.
        auto result = project->getTree(key.treeId)->getScenario(key.scenarioId)->getResult();
        auto series = [&](ResultType type) {
            auto col = result->readIndicator({ResultIndicatorType::PRODUCTION, type, RouteType::DESTINATION, plant});
            std::vector<double> v;
            for (size_t t = 0; t < col->getInfo().size; ++t) v.push_back(std::get<double>(col->getData(t)));
            return v;
        };
        auto in = series(ResultType::STOCK_IN), out = series(ResultType::STOCK_OUT), feed = series(ResultType::EXPECTED);
        double stock = 0.0;
        for (size_t t = 0; t < 3; ++t) {
            stock += in[t] - out[t];
            EXPECT_LE(stock, c.limit + 1e-6);
            EXPECT_LE(feed[t], 2000.0 + 1e-6);
        }
        EXPECT_DOUBLE_EQ(in[0], 2000.0 * ((c.processedB > 0) + (c.processedC > 0)));
    }
}

TEST(RulesRun, BlendingBoundThatCannotBeMetCostsItsPenalty)
{
    // The tiny scenario with a plant that wants at least 3 % Cu: its only ore holds 2 %.
    struct Case {
        double penalty;
        bool processed;
    } cases[] = {{100.0, true}, {1e6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.penalty);
        TempDir dir;
        const std::string path = dir.file("blend.h5");
        ScenarioKey key;
        {
            TinyProject t(path);
            AverageConstraintSettings a;
            a.averageMin = 3.0;
            a.penaltyMin = c.penalty;
            t.scenario->setAverageConstraintSettings({1, RouteType::DESTINATION, t.plant, t.model, t.grade}, a);
            t.scenario->push();
            key = t.key();
        }
        P project;
        StoredResult s = runAndRead(path, key, project);
        const bool processed = s.schedule.period[1] >= 0 && s.schedule.destination[1] == 0;
        EXPECT_EQ(processed, c.processed);
        if (c.processed) {
            ASSERT_EQ(s.check.misses.size(), 1u);
            EXPECT_NEAR(s.check.penalty, 100.0, 1e-9);
            EXPECT_TRUE(anyContains(s.warnings, "The minimum average of field 'Cu' on 'Plant' in period range 1 (3.000000) is "
                                             "missed in period " +
                                                 std::to_string(s.check.misses[0].period + 1) +
                                                 " by 1.000000 (2.000000); the penalty is 100"));
        } else {
            EXPECT_TRUE(s.check.misses.empty());
        }
    }
}

TEST(RulesRun, SimulationBoundBindsOnOneColumn)
{
    // The ore's Au: 1 ppm in simulation 1, 3 ppm in simulation 2 (mean 2). A maximum of 2.5
    // holds for the mean; per simulation it binds on the second column.
    struct Case {
        const char* name;
        bool perSimulation;
        double penalty;
        bool processed;
    } cases[] = {
        {"plain bound on the mean", false, 1e6, true},
        {"dear bound per simulation", true, 1e6, false},
        {"cheap bound per simulation", true, 1000.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("sims.h5");
        ScenarioKey key;
        {
            TinyProject t(path);
            Id au = averageField(t.project, t.model, "Au", {{0, 1, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0}});
            t.scenario->setRecoverySettings({t.plant, t.model, au}, RecoverySettings(1.0));
            AverageConstraintSettings a;
            (c.perSimulation ? a.simulationsMax : a.averageMax) = 2.5;
            a.penaltyMax = c.penalty;
            t.scenario->setAverageConstraintSettings({1, RouteType::DESTINATION, t.plant, t.model, au}, a);
            t.scenario->push();
            key = t.key();
        }
        P project;
        StoredResult s = runAndRead(path, key, project);
        const bool processed = s.schedule.period[1] >= 0 && s.schedule.destination[1] == 0;
        EXPECT_EQ(processed, c.processed);
        if (c.perSimulation && c.processed) {
            ASSERT_EQ(s.check.misses.size(), 1u);
            EXPECT_NEAR(s.check.misses[0].measure, 3.0, 1e-9);
            EXPECT_TRUE(anyContains(s.warnings, "maximum average of field 'Au' on 'Plant' in period range 1 in simulation 2 "
                                             "(2.500000) is missed in period"));
        } else {
            EXPECT_TRUE(s.check.misses.empty());
        }
    }
}

TEST(RulesRun, TwoModelsShareOnePlant)
{
    // Model A: one ore block worth 10,000; model B, another grid: one ore block worth 8,000
    // beside an empty cell; model C has no valid block. The plant takes one block a period
    // over two periods: A's ore first, then B's.
    TempDir dir;
    const std::string path = dir.file("models.h5");
    ScenarioKey key;
    Id a, b;
    {
        RuleProject r(path, {PeriodSettings(2, 1.0, "")});
        a = r.addModel("A", {1, 1, 1}, {10000}, {-2000});
        b = r.addModel("B", {2, 1, 1}, {0, 8000}, {0, -2000}, {0, 1}, {500, 0, 0});
        r.addModel("C", {1, 1, 1}, {5000}, {-2000}, {0});
        r.scenario->setProduction({r.ranges[0], RouteType::DESTINATION, r.plant}, 2000.0);
        r.scenario->push();
        key = r.key();
    }
    P project;
    StoredResult s = runAndRead(path, key, project);
    EXPECT_NEAR(s.npv, 10000 * f1 + 8000 * f2, 1e-6);
    EXPECT_EQ(s.field(project, a, ResultVariableType::PERIOD_MINED), (std::vector<int32_t>{1}));
    EXPECT_EQ(s.field(project, b, ResultVariableType::PERIOD_MINED), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(s.field(project, b, ResultVariableType::PERIOD_PROCESSED), (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(anyContains(s.warnings, "Model 'C' has no valid block and is left out of the run"));
}

}  // namespace
}  // namespace optcore::bridge::testing
