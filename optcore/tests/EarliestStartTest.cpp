#include "optcore/EarliestStart.h"
#include "optcore/RunControl.h"
#include "optcore/ScheduleModel.h"
#include "optcore/Scheduler.h"

#include "SlopeModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace optcore;

namespace {

// Ore O under waste W, dump (0) and plant (1); one tonne a block, two periods, a period's
// money worth half the one before. `countsDump`: the row counts both destinations (total
// mining), else the plant only. Integer optimum: W in the first period, O in the second,
// -1 + 10 / 2 = 4. The plain relaxation mines half of each in the first period (the row
// takes one tonne) and the rest in the second: 4.5 + 2.25 = 6.75.
Problem coverProblem(bool countsDump, double use = 1.0) {
  Problem p;
  p.name = "cover";
  p.blockCount = 2;
  p.periodCount = 2;
  p.destinationCount = 2;
  p.tonnage.assign(2, 1.0);
  p.valueRanges = {{-1.0, -1.5, -1.0, 10.0}};
  p.setDiscountByPeriodIndex(1.0);
  Resource row{"mining", {}, std::vector<Bounds>(2, Bounds{-INFINITY, 1.0})};
  for (BlockIndex b = 0; b < 2; ++b)
    for (int d = countsDump ? 0 : 1; d < 2; ++d)
      row.uses.push_back({b, static_cast<DestinationIndex>(d), use});
  p.resources.push_back(row);
  p.precedence = std::make_shared<ExplicitPrecedence>(std::vector<std::vector<BlockIndex>>{{}, {0}});
  return p;
}

} // namespace

TEST(EarliestStart, ConesThatOutgrowTheRoomSoFarStartLater) {
  struct Case {
    const char* name;
    Problem problem;
    std::vector<std::int32_t> earliest;
  };
  for (const Case& c : {Case{"a row every destination counts", coverProblem(true), {0, 1}},
                        Case{"a row the dump leaves free", coverProblem(false), {0, 0}},
                        Case{"the cone fits no period", coverProblem(true, 1.5), {1, 2}},
                        Case{"negative uses prove nothing", coverProblem(true, -1.0), {0, 0}}}) {
    SCOPED_TRACE(c.name);
    const ScheduleModel model = ScheduleModel::build(c.problem, {});
    ASSERT_EQ(model.activeCount(), 2);
    TaskPool pool(2);
    RunControl control;
    EXPECT_EQ(EarliestStart::compute(model, pool, control), c.earliest);
  }
}

// The bound of the relaxation held to the earliest periods still holds and is tight here.
TEST(EarliestStart, RelaxationHeldToTheEarliestPeriodsBoundsTheOptimum) {
  const Problem p = coverProblem(true);
  const ScheduleResult r = Scheduler::solve(p, ScheduleOptions{});
  ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
  EXPECT_NEAR(r.objective, 4.0, 1e-9);
  EXPECT_GE(r.lpBound, 4.0 - 1e-6);
  EXPECT_LT(r.lpBound, 4.5); // the plain relaxation's is 6.75
}

// Cut short at its end (a set limit), the step keeps what it has walked: a block's period is
// never later than without the end, and a step whose end has passed before it starts walks
// nothing at all.
TEST(EarliestStartRegression, CutShortItKeepsPeriodsNeverLaterThanTheWholeWalk) {
  const Problem p = test_models::slopeModel(30, 30, 10, 10, 40.0, 150.0);
  const ScheduleModel model = ScheduleModel::build(p, {});
  TaskPool pool(2);
  RunControl whole = RunControl::byWork({}, 1e12, 0.0);
  std::int32_t walked = -1;
  const std::vector<std::int32_t> all = EarliestStart::compute(model, pool, whole, {}, &walked);
  ASSERT_EQ(walked, model.activeCount());
  const std::int32_t late = static_cast<std::int32_t>(std::count_if(all.begin(), all.end(), [](std::int32_t t) { return t > 0; }));
  ASSERT_GT(late, 0);
  // Work mode: where the end falls is a matter of counted work, not of the machine.
  for (double endWork : {0.0, 0.5 * whole.work()}) {
    SCOPED_TRACE(endWork);
    RunControl control = RunControl::byWork({}, 1e12, 0.0);
    control.charge(1.0); // past an end at 0
    const std::vector<std::int32_t> cut =
        EarliestStart::compute(model, pool, control, StepEnd{endWork * RunControl::kSecondsPerWork}, &walked);
    EXPECT_LT(walked, model.activeCount());
    EXPECT_EQ(walked == 0, endWork == 0.0);
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      ASSERT_LE(cut[i], all[i]) << i;
    EXPECT_LT(std::count_if(cut.begin(), cut.end(), [](std::int32_t t) { return t > 0; }), late);
  }
}
