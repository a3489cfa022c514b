#include "optcore/ListScheduler.h"
#include "optcore/Rounding.h"
#include "optcore/RunControl.h"
#include "optcore/ScheduleModel.h"
#include "RunChecks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace optcore;

namespace {

// Ore A at the surface; ore B under a waste block W. Two blocks a period may be mined, a
// period's money is worth half the one before. Best: A first, W and B together in the
// second period (10 + (10 - 4) / 2 = 13); W stripped in the first period, B waits for room
// (10 - 4 + 10 / 2 = 11).
Problem strippingProblem() {
  Problem p;
  p.name = "stripping";
  p.blockCount = 3;
  p.periodCount = 2;
  p.destinationCount = 1;
  p.tonnage.assign(3, 1.0);
  p.valueRanges = {{10.0, -4.0, 10.0}};
  p.setDiscountByPeriodIndex(1.0);
  Resource mining{"mining", {}, std::vector<Bounds>(2, Bounds{-INFINITY, 2.0})};
  for (BlockIndex b = 0; b < 3; ++b)
    mining.uses.push_back({b, 0, 1.0});
  p.resources.push_back(mining);
  p.precedence = std::make_shared<ExplicitPrecedence>(std::vector<std::vector<BlockIndex>>{{}, {}, {1}});
  return p;
}

// Feasible by the independent checker.
bool feasible(const Problem& p, const ScheduleModel& model, const ActiveSchedule& s) {
  return ScheduleChecker::check(p, test_models::toSchedule(p, model, s)).feasible;
}

} // namespace

// The list schedule puts a block as early as there is room unless a release period holds it.
TEST(Rounding, ReleasePeriodsKeepWasteFromTheFirstPeriods) {
  const Problem p = strippingProblem();
  const ScheduleModel model = ScheduleModel::build(p, {});
  ASSERT_EQ(model.activeCount(), 3);
  const std::vector<std::int32_t> order = {0, 1, 2}; // the relaxation's: A, then W and B
  const std::vector<std::uint8_t> all(3, 1);
  const std::vector<std::int16_t> destinations(3, 0);
  struct Case {
    const char* name;
    std::vector<std::int32_t> notBefore; // empty: none
    std::vector<std::int32_t> periods;
    double value;
  };
  for (const Case& c : {Case{"as early as there is room", {}, {0, 0, 1}, 11.0},
                        Case{"waste held to its period", {0, 1, 0}, {0, 1, 1}, 13.0},
                        Case{"every block held", {0, 1, 1}, {0, 1, 1}, 13.0},
                        Case{"ore held past the horizon's room", {1, 1, 1}, {1, 1, -1}, 3.0}}) {
    SCOPED_TRACE(c.name);
    const ActiveSchedule s =
        ListScheduler::schedule(model, order, all, destinations, false, c.notBefore.empty() ? nullptr : &c.notBefore);
    EXPECT_EQ(s.period, c.periods);
    EXPECT_NEAR(s.value, c.value, 1e-9);
    EXPECT_TRUE(feasible(p, model, s));
  }
}

// From the relaxation's shares (A by the first period, W and B by the second), the
// roundings include the schedule that strips W with B, and every one of them is feasible.
TEST(Rounding, RoundingsOfARelaxationIncludeTheLateStripping) {
  const Problem p = strippingProblem();
  const ScheduleModel model = ScheduleModel::build(p, {});
  const std::vector<double> minedBy = {1.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  const std::vector<std::int16_t> destOrder(3, 0);
  const std::vector<std::int32_t> pitRank(3, 0), closurePeriods = {0, 1, 1};
  Rounding::Guide guide;
  guide.minedBy = &minedBy;
  guide.destOrder = &destOrder;
  guide.pitRank = &pitRank;
  guide.periodsAtBound = &closurePeriods;
  guide.periodsLast = &closurePeriods;
  guide.converged = true;
  TaskPool pool(2);
  RunControl control;
  const auto byOrder = Rounding::round(model, guide, pool, control);
  for (const auto& schedules : byOrder)
    for (const ActiveSchedule& s : schedules)
      EXPECT_TRUE(feasible(p, model, s));
  const std::vector<ActiveSchedule> best = Rounding::distinct(byOrder);
  ASSERT_FALSE(best.empty());
  EXPECT_NEAR(best.front().value, 13.0, 1e-9);
  EXPECT_EQ(best.front().period, (std::vector<std::int32_t>{0, 1, 1}));
}
