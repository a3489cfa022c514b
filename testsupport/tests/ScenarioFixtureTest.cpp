// The shared scenario fixture brings about what its pages' tests rely on.

#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "testsupport/fixtures/ScenarioFixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using fixtures::ScenarioFixture;
using fixtures::ScenarioStates;

TEST(ScenarioFixture, EveryRunStateIsReachedAsTheProgramReachesIt)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    // 10 before 9: a running scenario needs the queue that state 9 holds.
    for (int state : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11}) {
        SCOPED_TRACE(state);
        SharedScenario s = states.inState(state);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getStatus(), state);
        EXPECT_EQ(s->getName(), ScenarioFixture::stateName(state));
        EXPECT_EQ(s->hasResult(), state == ScenarioData::Optimized);
    }
    EXPECT_TRUE(states.isQueueHeld());
    EXPECT_EQ(states.project->queueManager()->runningCount(), 1);
    SharedScenario optimised = states.inState(ScenarioData::Optimized);
    EXPECT_GT(optimised->reportNpv(), 0.0);
    EXPECT_TRUE(QFileInfo::exists(optimised->reportFile())) << optimised->reportFile().toStdString();
}

TEST(ScenarioFixture, TheSecondTreeHoldsAScenarioNamedLikeOneOfTheFirst)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    SharedScenario twin = states.scenario(fx.tree2, fx.twin);
    SharedScenario ready = states.inState(ScenarioData::Ready);
    ASSERT_TRUE(twin && ready);
    EXPECT_EQ(twin->getName(), ready->getName());
    EXPECT_NE(twin.data(), ready.data());
    EXPECT_EQ(twin->getStatus(), ScenarioData::Ready);
    EXPECT_EQ(states.project->getTreeNames(), QStringList({"Tree 1", "Tree 2"}));
    EXPECT_EQ(states.project->getDatabase()->project->getTree(fx.tree2)->getScenario(fx.plantB)->getPeriodFroms().size(),
              2u);
}

TEST(ScenarioFixture, ThePredefinedDestinationFieldsHoldTheirIndices)
{
    ScenarioFixture fx;
    ScenarioStates states(fx);
    auto model = states.project->getDatabase()->project->getModel(fx.model);
    auto grid = model->getGrid();
    struct Case {
        oldb::Id field;
        size_t x, z;
        int32_t value;
    };
    const Case cases[] = {{fx.routePlan, 0, 0, 1},  {fx.routePlan, 3, 7, 1}, {fx.routePlan, 4, 3, 0},
                          {fx.routePlan, 12, 5, 2}, {fx.routeAlt, 0, 0, 10}, {fx.routeAlt, 9, 4, 2},
                          {fx.routeAlt, 15, 7, 1}};
    for (const Case& c : cases) {
        const auto column = model->getVariable(c.field)->readColumn(0);
        EXPECT_EQ(std::get<int32_t>(column->getData(grid->getIndex(oldb::Vector3s{c.x, 5, c.z}))), c.value)
            << c.field << " at " << c.x << ", " << c.z;
        EXPECT_EQ(model->getVariable(c.field)->getInfo().type, oldb::VariableType::PREDEFINED_DESTINATIONS);
    }
    // No scenario stores them.
    for (oldb::Id id : fx.byState)
        EXPECT_FALSE(states.project->getDatabase()->project->getTree(fx.tree1)->getScenario(id)->hasPredefinedDestinations(
            fx.model));
}
