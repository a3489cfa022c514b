#include "optcore/BzDecomposition.h"
#include "optcore/ConeAdvance.h"
#include "optcore/ListScheduler.h"
#include "optcore/LocalSearch.h"
#include "optcore/RunControl.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/ScheduleModel.h"
#include "optcore/Scheduler.h"
#include "optcore/SlopePrecedence.h"

#include "SlopeModels.h"
#include "RunChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace optcore;

namespace {

// Dump (0) and plant (1); the plant takes `plant` tonnes a period, every block one tonne.
Problem plantProblem(std::vector<std::vector<BlockIndex>> preds, std::vector<double> values, int periods,
                     double plant) {
  Problem p;
  p.name = "cones";
  p.blockCount = static_cast<BlockIndex>(preds.size());
  p.periodCount = periods;
  p.destinationCount = 2;
  p.tonnage.assign(p.blockCount, 1.0);
  p.valueRanges = {values};
  p.setDiscountByPeriodIndex(0.1);
  Resource r{"plant", {}, std::vector<Bounds>(periods, Bounds{-INFINITY, plant})};
  for (BlockIndex b = 0; b < p.blockCount; ++b)
    r.uses.push_back({b, 1, 1.0});
  p.resources.push_back(r);
  p.precedence = std::make_shared<ExplicitPrecedence>(preds);
  return p;
}

std::vector<double> minedByOf(const ScheduleModel& model, const LpSolution& lp) {
  std::vector<double> x(size_t(model.activeCount()) * model.T);
  for (std::int32_t i = 0; i < model.activeCount(); ++i)
    for (int t = 0; t < model.T; ++t)
      x[size_t(i) * model.T + t] = lp.minedBy(i, t, model.D);
  return x;
}

using test_models::slopeModel;
using test_models::toSchedule;

} // namespace

// Ore (2) under two waste blocks, all mined in the last period; a poorer ore block (3)
// fills the plant of the first. No single move gains (waste alone only costs earlier, the
// ore cannot pass its predecessors); the cone comes to the first period and the poorer block
// makes room in the first later period whose plant has room, the cheapest way out.
TEST(ConeAdvance, BringsAConeForwardAndDefersThePoorerOre) {
  struct Case {
    const char* name;
    int periods; // with three, the second period's plant takes nothing
  };
  for (const Case& c : {Case{"room in the next period", 2}, Case{"room two periods on", 3}}) {
    SCOPED_TRACE(c.name);
    const int T = c.periods, last = T - 1;
    Problem p = plantProblem({{}, {}, {0, 1}, {}}, {-1, -10, -1, -10, -1, 20, -1, 5}, T, 1.0);
    if (T == 3)
      p.resources[0].perPeriod[1].upper = 0.0;
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = ActiveSchedule::empty(model);
    ListScheduler::place(model, s, 3, 0, 1, 0);
    for (std::int32_t i : {0, 1})
      ListScheduler::place(model, s, i, last, 0, last);
    ListScheduler::place(model, s, 2, last, 1, last);
    const ActiveSchedule start = s;
    RunControl control;
    EXPECT_EQ(LocalSearch::improve(model, s, control, 5.0), 0);
    // The relaxation mines everything in the first period.
    const std::vector<double> minedBy(size_t(4) * T, 1.0);
    const std::vector<std::int16_t> preferred = {0, 0, 1, 1};
    const double gain = ConeAdvance::improve(model, s, minedBy, preferred, control, 5.0);
    EXPECT_EQ(s.period, (std::vector<std::int32_t>{0, 0, 0, last}));
    EXPECT_EQ(s.destination, (std::vector<std::int16_t>{0, 0, 1, 1}));
    const double f = std::pow(1.1, -last); // the last period's discount factor
    EXPECT_NEAR(gain, (-1 - 1 + 20) * (1 - f) - 5 * (1 - f), 1e-9);
    EXPECT_NEAR(s.value, start.value + gain, 1e-9);
    EXPECT_NEAR(s.value, LocalSearch::value(model, s, nullptr), 1e-9);
    EXPECT_TRUE(ScheduleChecker::check(p, toSchedule(p, model, s)).feasible);
    // Where the LP mines nothing earlier than the schedule, nothing moves.
    ActiveSchedule same = start;
    std::vector<double> late(size_t(4) * T, 0.0);
    for (std::int32_t i = 0; i < 4; ++i)
      for (int t = 0; t < T; ++t)
        late[size_t(i) * T + t] = t == last || i == 3 ? 1.0 : 0.0;
    EXPECT_EQ(ConeAdvance::improve(model, same, late, preferred, control, 5.0), 0.0);
    EXPECT_EQ(same.period, start.period);
  }
}

// When room can only be made at a loss larger than the cone's gain, or not at all, the
// schedule stays as it was.
TEST(ConeAdvance, KeepsTheScheduleWhereNoMovePays) {
  struct Case {
    const char* name;
    double poorerOre; // plant value of the block filling the plant of the first period
    bool pinned;      // that block must go to the plant and has a successor in the first period
  };
  for (const Case& c : {Case{"richer ore in the way", 30.0, false}, Case{"no way to make room", 5.0, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<BlockIndex>> preds = {{}, {}, {0, 1}, {}, {}};
    if (c.pinned)
      preds[4] = {3};
    Problem p = plantProblem(preds, {-1, -10, -1, -10, -1, 20, -1, c.poorerOre, -1, -10}, 2, 1.0);
    if (c.pinned)
      p.fixedDestination = {-1, -1, -1, 1, -1};
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = ActiveSchedule::empty(model);
    ListScheduler::place(model, s, 3, 0, 1, 0);
    ListScheduler::place(model, s, 4, 0, 0, 0);
    for (std::int32_t i : {0, 1})
      ListScheduler::place(model, s, i, 1, 0, 1);
    ListScheduler::place(model, s, 2, 1, 1, 1);
    const ActiveSchedule start = s;
    RunControl control;
    const std::vector<double> minedBy(10, 1.0);
    const std::vector<std::int16_t> preferred = {0, 0, 1, 1, 0};
    EXPECT_EQ(ConeAdvance::improve(model, s, minedBy, preferred, control, 5.0), 0.0);
    EXPECT_EQ(s.period, start.period);
    EXPECT_EQ(s.destination, start.destination);
    EXPECT_EQ(s.used, start.used);
    EXPECT_DOUBLE_EQ(s.value, start.value);
  }
}

// From the relaxation of slope models and a plain first schedule, at several shares: the
// schedule stays feasible, its value exact, never below its start, and the same moves come
// out every time.
TEST(ConeAdvance, FollowsTheRelaxationFeasiblyAndReproducibly) {
  struct Case {
    int nx, nz, periods;
    double plant, mining, share;
  };
  bool anyGain = false;
  for (const Case& c : {Case{10, 5, 4, 40, 120, 0.5}, Case{12, 6, 5, 30, 90, 0.3},
                        Case{12, 6, 5, 30, 90, 0.9}, Case{9, 4, 6, 25, 60, 0.15}}) {
    SCOPED_TRACE(c.nx * 1000 + c.periods * 10 + int(c.share * 10));
    const Problem p = slopeModel(c.nx, c.nx, c.nz, c.periods, c.plant, c.mining);
    const ScheduleModel model = ScheduleModel::build(p, {});
    RunControl control;
    const LpSolution lp = BzDecomposition::solve(model, control, 60.0);
    const std::vector<double> minedBy = minedByOf(model, lp);
    std::vector<std::int16_t> preferred(model.activeCount());
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      preferred[i] = model.v(i, 0, 1) > model.v(i, 0, 0) ? 1 : 0;
    // A first schedule in topological order, plant first, then a local optimum.
    std::vector<std::uint8_t> all(model.activeCount(), 1);
    std::vector<std::int16_t> order;
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      order.insert(order.end(), {1, 0});
    ActiveSchedule start = ListScheduler::schedule(model, model.topoOrder, all, order, false);
    LocalSearch::improve(model, start, control, 10.0);
    ConeAdvance::Options options;
    options.minShare = c.share;
    ActiveSchedule s = start, again = start;
    const double gain = ConeAdvance::improve(model, s, minedBy, preferred, control, 30.0, options);
    ConeAdvance::improve(model, again, minedBy, preferred, control, 30.0, options);
    anyGain = anyGain || gain > 0.0;
    EXPECT_GE(gain, 0.0);
    EXPECT_NEAR(s.value, start.value + gain, 1e-9 * std::fabs(s.value));
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, s));
    EXPECT_EQ(s.period, again.period);
    EXPECT_EQ(s.destination, again.destination);
  }
  EXPECT_TRUE(anyGain);
}

// A whole run follows the relaxation (the phase reports what it gained) and, in work mode,
// gives the same feasible schedule on one thread and on four.
TEST(ConeAdvance, WholeRunIsTheSameOnOneAndFourThreads) {
  const Problem p = slopeModel(14, 14, 6, 6, 30, 110);
  std::vector<ScheduleResult> results;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const test_models::WorkModeRun run = test_models::runInWorkMode(p, threads, 4);
    results.push_back(run.result);
    EXPECT_TRUE(std::any_of(run.texts.begin(), run.texts.end(), [](const std::string& line) {
      return line.rfind("Following the relaxation gained", 0) == 0;
    }));
  }
  test_models::expectSameSchedule(results[0], results[1]);
}

// Making room looks at every block of the full period for each block it moves out, and the
// work charged must follow: a cone of `cone` rich blocks enters a first period whose plant
// is full with `filler` poorer ones, and makes room by deferring as many of them. The step
// charged 308 units for looking at 102,500 blocks, 160 where the period held a quarter as
// many: what it did grew fourfold, what it counted twofold.
TEST(ConeAdvanceRegression, TheWorkChargedGrowsWithTheBlocksLookedAtToMakeRoom) {
  const std::int32_t cone = 50;
  std::vector<double> charged;
  for (std::int32_t filler : {500, 2000}) {
    SCOPED_TRACE(filler);
    const std::int32_t m = filler + cone;
    std::vector<double> values;
    for (std::int32_t b = 0; b < m; ++b)
      values.insert(values.end(), {-0.1, b < filler ? 1.0 : 10.0}); // dump, plant
    Problem p = plantProblem(std::vector<std::vector<BlockIndex>>(m), values, 2, double(filler));
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = ActiveSchedule::empty(model);
    for (std::int32_t b = 0; b < m; ++b)
      ListScheduler::place(model, s, b, b < filler ? 0 : 1, 1, b < filler ? 0 : 1);
    // The relaxation mines everything in the first period; only the rich blocks lag.
    const std::vector<double> minedBy(size_t(m) * 2, 1.0);
    const std::vector<std::int16_t> preferred(m, 1);
    RunControl control = RunControl::byWork({}, 1e12, 0.0);
    const double gain = ConeAdvance::improve(model, s, minedBy, preferred, control, 1e6);
    EXPECT_GT(gain, 0.0);
    std::int32_t deferred = 0;
    for (std::int32_t b = 0; b < m; ++b)
      if (b < filler)
        deferred += s.period[b] == 1 ? 1 : 0;
      else
        EXPECT_EQ(s.period[b], 0);
    EXPECT_EQ(deferred, cone);
    // Each of the `cone` removals looked at every block of the period: at least a unit of
    // work for every 128 of them.
    const double lookedAt = double(cone) * double(m);
    EXPECT_GE(control.work(), lookedAt / 128.0);
    charged.push_back(control.work());
  }
  // A period four times fuller: nearly four times the blocks looked at.
  EXPECT_GE(charged[1], 3.0 * charged[0]);
}
