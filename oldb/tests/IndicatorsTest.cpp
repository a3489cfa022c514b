// Indicators of a hand-made result: two block models and a stockpile.
#include "oldb/results/Indicators.h"
#include "oldb/tests/TempProject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace oldb::testing {
namespace {

// Two models of two blocks each (1 x 1 x 2 grids of 10 m cubes, density 1: 1,000 t a
// block), a plant and a dump, two periods of one year at 10 %, mining cost 2 and
// rehandling 0.5 per tonne. Model A: ore mined in period 1, processed in period 2 after the
// stockpile (value 9,000 at the plant), waste to the dump in period 1 (-2,000). Model B:
// ore mined and processed in period 2 (value 5,000, 3 % of its grade field).
TEST(Indicators, EveryModelAndTheStockpileCount)
{
    TempDir dir;
    P p = createProject(dir.file("ind.h5"), "Ind");
    const GridInfo grid(0.0, {10, 10, 10}, {0, 0, 0}, {1, 1, 2});
    Id a = createModel(p, "A", createGrid(grid));
    Id b = createModel(p, "B", createGrid(grid));
    Id plant = createDestination(p, "Plant", DestinationType::PROCESS);
    Id dump = createDestination(p, "Dump", DestinationType::DUMP);
    Id tree = createTree(p, "T");
    Id sid = createScenario(p, tree, "S");
    auto s = p->getTree(tree)->getScenario(sid);
    s->attachDestination(plant);
    s->attachDestination(dump);
    Period first = s->createPeriod(PeriodSettings(2, 1.0, ""));
    Id grade = UNDEFINED_ID;
    for (Id m : {a, b}) {
        auto model = p->getModel(m);
        model->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::vector<int32_t>{1, 1}));
        Id plantValue = createVariable(p, m, doubleField("PV", VariableType::ECONOMIC, {m == a ? 9000.0 : 5000.0, -2000}));
        Id dumpValue = createVariable(p, m, doubleField("DV", VariableType::ECONOMIC, {-2000, -2000}));
        s->attachModel(m);
        s->setEconomicId({first, plant, m}, plantValue);
        s->setEconomicId({first, dump, m}, dumpValue);
        s->setConfigurationSettings(m, ConfigurationSettings(1.0, UNDEFINED_ID, 45.0, UNDEFINED_ID));
        if (m == b) grade = createVariable(p, m, doubleField("CU", VariableType::AVERAGE, {3.0, 0.0}));
    }
    s->setEconomicSettings(EconomicSettings(0.1, 0.0, 0.5, 2.0));
    s->push();
    createResult(p, {tree, sid}, 2);
    auto r = s->getResult();
    auto put = [&](Id m, ResultVariableType type, std::vector<int32_t> values) {
        p->getModel(m)->getVariable(r->getVariableId({m, type}))->pushColumn(0, createColumn(std::move(values)));
    };
    // Cell 0 is the lower block, cell 1 the upper one.
    put(a, ResultVariableType::MINED_BLOCK, {1, 1});
    put(a, ResultVariableType::PERIOD_MINED, {1, 1});
    put(a, ResultVariableType::PERIOD_PROCESSED, {2, 0});
    put(a, ResultVariableType::DESTINATION, {int32_t(plant), int32_t(dump)});
    put(b, ResultVariableType::MINED_BLOCK, {1, 0});
    put(b, ResultVariableType::PERIOD_MINED, {2, 0});
    put(b, ResultVariableType::PERIOD_PROCESSED, {2, 0});
    put(b, ResultVariableType::DESTINATION, {int32_t(plant), 0});
    generateIndicators(p, {tree, sid});

    auto at = [&](const ResultIndicatorKey& k, size_t t) { return std::get<double>(r->readIndicator(k)->getData(t)); };
    const double f1 = 1 / 1.1, f2 = 1 / 1.21;
    // Period 1: the stockpiled ore's mining cost and the waste; period 2: the stockpiled ore
    // (9,000 + (2 - 0.5) x 1,000) and model B's ore.
    EXPECT_NEAR(at({ResultIndicatorType::NPV}, 0), (-2000.0 - 2000.0) * f1, 1e-6);
    EXPECT_NEAR(at({ResultIndicatorType::NPV}, 1), (10500.0 + 5000.0) * f2, 1e-6);
    ResultIndicatorKey feed{ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::DESTINATION, plant};
    EXPECT_DOUBLE_EQ(at(feed, 0), 0.0);
    EXPECT_DOUBLE_EQ(at(feed, 1), 2000.0);
    EXPECT_DOUBLE_EQ(at({ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::DESTINATION, dump}, 0), 1000.0);
    ResultIndicatorKey in{ResultIndicatorType::PRODUCTION, ResultType::STOCK_IN, RouteType::DESTINATION, plant};
    ResultIndicatorKey out{ResultIndicatorType::PRODUCTION, ResultType::STOCK_OUT, RouteType::DESTINATION, plant};
    EXPECT_DOUBLE_EQ(at(in, 0), 1000.0);
    EXPECT_DOUBLE_EQ(at(in, 1), 0.0);
    EXPECT_DOUBLE_EQ(at(out, 0), 0.0);
    EXPECT_DOUBLE_EQ(at(out, 1), 1000.0);
    // The second model's field is keyed by its model: half of the plant's feed at 3 %.
    EXPECT_DOUBLE_EQ(at({ResultIndicatorType::GRADE, ResultType::EXPECTED, RouteType::DESTINATION, plant, b, grade}, 1), 3.0);
}

}  // namespace
}  // namespace oldb::testing
