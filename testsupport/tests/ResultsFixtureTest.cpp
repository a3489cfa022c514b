// The results fixture's engine run leaves what the results viewer's tests rely on.

#include "testsupport/fixtures/ResultsFixture.h"

#include <gtest/gtest.h>

using fixtures::ResultsFixture;
using namespace oldb;

TEST(ResultsFixture, TheEngineRunLeavesPeriodsStockFlowsAndEveryFamilyOfIndicator)
{
    ResultsFixture fx;
    auto project = readProject(fx.path);
    auto engine = project->getTree(fx.tree)->getScenario(fx.engine);
    ASSERT_TRUE(engine->getResult());
    EXPECT_GE(engine->getResult()->getInfo().nPeriods, 3u) << "the chart tests need lines and custom ticks";
    EXPECT_NE(engine->getEconomicSettings().rehandlingStock, 0.0);
    bool stockIn = false, metal = false, sum = false, group = false;
    for (const ResultIndicatorKey& key : engine->getResult()->getIndicatorKeys()) {
        stockIn |= key.resultType == ResultType::STOCK_IN && key.routeId == fx.plant;
        metal |= key.indicatorType == ResultIndicatorType::METAL && key.variableId == fx.cu;
        sum |= key.indicatorType == ResultIndicatorType::SUM && key.variableId == fx.zinc;
        group |= key.routeType == RouteType::GROUP && key.routeId == fx.engineTotal;
    }
    EXPECT_TRUE(stockIn && metal && sum && group);
    // The run is repeatable (seed and work limit) and puts ore on the stockpile.
    auto in = engine->getResult()->readIndicator(
        {ResultIndicatorType::PRODUCTION, ResultType::STOCK_IN, RouteType::DESTINATION, fx.plant});
    double stocked = 0.0;
    for (uint64_t i = 0; i < in->getInfo().size; ++i)
        stocked += std::get<double>(in->getData(i));
    EXPECT_GT(stocked, 0.0);
    EXPECT_FALSE(project->getTree(fx.tree)->getScenario(fx.draft)->getResult());
}
