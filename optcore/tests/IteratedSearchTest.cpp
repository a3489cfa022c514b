#include "optcore/ListScheduler.h"
#include "optcore/LocalSearch.h"
#include "optcore/RunControl.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/ScheduleModel.h"

#include "RunChecks.h"
#include "SlopeModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

using namespace optcore;

namespace {

// Four blocks of one tonne over two periods, dump (0) and a plant (1) of two tonnes a
// period; block 3 lies under block 0.
Problem fourBlocks() {
  Problem p;
  p.name = "four";
  p.blockCount = 4;
  p.periodCount = 2;
  p.destinationCount = 2;
  p.tonnage = {1, 1, 1, 1};
  p.valueRanges = {{-1, 10, -1, 8, -1, 6, -1, 4}};
  p.setDiscountByPeriodIndex(0.1);
  Resource plant;
  plant.name = "plant";
  for (BlockIndex b = 0; b < 4; ++b)
    plant.uses.push_back({b, 1, 1.0});
  plant.perPeriod.assign(2, Bounds{-INFINITY, 2.0});
  p.resources.push_back(plant);
  p.precedence = std::make_shared<ExplicitPrecedence>(std::vector<std::vector<BlockIndex>>{{}, {}, {}, {0}});
  return p;
}

// Period and destination per block; period -1: not mined.
struct Placement {
  int period, destination;
};
using Plan = std::vector<Placement>;

ActiveSchedule build(const ScheduleModel& model, const Plan& plan) {
  ActiveSchedule s = ActiveSchedule::empty(model);
  // Predecessors first: block 3 comes last.
  for (BlockIndex b = 0; b < BlockIndex(plan.size()); ++b)
    if (plan[b].period >= 0)
      ListScheduler::place(model, s, model.activeOf[b], plan[b].period, plan[b].destination, plan[b].period);
  return s;
}

Plan planOf(const ScheduleModel& model, const ActiveSchedule& s) {
  Plan plan(model.activeCount());
  for (BlockIndex b = 0; b < BlockIndex(plan.size()); ++b) {
    const std::int32_t i = model.activeOf[b];
    plan[b] = {s.period[i], s.period[i] >= 0 ? int(s.destination[i]) : 0};
  }
  return plan;
}

bool operator==(const Placement& a, const Placement& b) {
  return a.period == b.period && (a.period < 0 || a.destination == b.destination);
}

} // namespace

// A kick's changes against the schedule it started from go onto the best schedule of the
// moment where precedence and every row hold, and stay only when together they gain.
TEST(IteratedSearch, MergeAppliesAKicksChangesOnlyWhereTheyStayFeasibleAndGain) {
  const Problem p = fourBlocks();
  const ScheduleModel model = ScheduleModel::build(p, {});
  ASSERT_EQ(model.activeCount(), 4);
  const Placement out{-1, 0};
  struct Case {
    const char* what;
    Plan from, best, trial;
    bool merged;
    Plan expected; // when merged
  };
  const std::vector<Case> cases = {
      {"two gains in different blocks add up",
       {{1, 1}, {1, 1}, out, out}, {{0, 1}, {1, 1}, out, out}, {{1, 1}, {0, 1}, out, out},
       true, {{0, 1}, {0, 1}, out, out}},
      {"a block added where best left room",
       {{0, 1}, out, out, out}, {{0, 1}, {0, 1}, out, out}, {{0, 1}, out, {1, 1}, out},
       true, {{0, 1}, {0, 1}, {1, 1}, out}},
      {"the plant of period 0 would take three tonnes",
       {{1, 1}, {1, 1}, out, out}, {{0, 1}, {1, 1}, {0, 1}, out}, {{1, 1}, {0, 1}, out, out},
       false, {}},
      {"of two changes the one that fits",
       {{1, 1}, {1, 1}, out, out}, {{0, 1}, {1, 1}, {0, 1}, out}, {{1, 1}, {0, 1}, out, {1, 1}},
       true, {{0, 1}, {1, 1}, {0, 1}, {1, 1}}},
      {"block 3 would come before block 0",
       {{0, 1}, {1, 1}, out, out}, {{1, 1}, {0, 1}, out, out}, {{0, 1}, {1, 1}, out, {0, 1}},
       false, {}},
      {"the change loses value",
       {{0, 1}, {1, 1}, out, out}, {{0, 1}, {1, 1}, out, out}, {{0, 1}, {1, 0}, out, out},
       false, {}},
      {"best has the change already",
       {{1, 1}, out, out, out}, {{0, 1}, out, out, out}, {{0, 1}, out, out, out},
       false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ActiveSchedule from = build(model, c.from), trial = build(model, c.trial);
    ActiveSchedule best = build(model, c.best);
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, best));
    const ActiveSchedule before = best;
    const double gain = LocalSearch::merge(model, best, from, trial);
    if (c.merged) {
      EXPECT_GT(gain, 0.0);
      const Plan got = planOf(model, best);
      for (size_t b = 0; b < got.size(); ++b)
        EXPECT_TRUE(got[b] == c.expected[b]) << "block " << b;
      EXPECT_NEAR(best.value, before.value + gain, 1e-9);
      EXPECT_NEAR(best.value, build(model, c.expected).value, 1e-9);
      ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, best));
    } else {
      EXPECT_EQ(gain, 0.0);
      EXPECT_EQ(best.period, before.period);
      EXPECT_EQ(best.destination, before.destination);
      EXPECT_EQ(best.used, before.used);
      EXPECT_EQ(best.value, before.value);
    }
  }
  // Exact values of the first case: blocks 0 and 1 at the plant in period 0.
  ActiveSchedule best = build(model, cases[0].best);
  LocalSearch::merge(model, best, build(model, cases[0].from), build(model, cases[0].trial));
  EXPECT_NEAR(best.value, 18.0, 1e-9);
}

// Kicks in rounds (work mode) keep the best of a round and merge the others' gains in task
// order: the same schedule on one thread and on four, feasible, exact, never below where it
// started; on the clock every thread kicks on its own from the best of the moment.
TEST(IteratedSearch, KicksStayFeasibleExactAndInWorkModeIndependentOfTheThreads) {
  const Problem p = test_models::slopeModel(12, 12, 5, 6);
  const ScheduleModel model = ScheduleModel::build(p, {});
  ActiveSchedule start = test_models::firstRounding(model);
  {
    RunControl control;
    LocalSearch::improve(model, start, control, 5.0);
  }
  struct Case {
    const char* what;
    bool work;
    int threads, perRound;
    std::int32_t focusFrom; // 0: focused passes and kicks on this small model
  };
  const std::vector<Case> cases = {
      {"rounds of 8, one thread", true, 1, 8, LocalSearch::kFocusedPassBlocks},
      {"rounds of 8, four threads", true, 4, 8, LocalSearch::kFocusedPassBlocks},
      {"focused kicks in rounds of 8, one thread", true, 1, 8, 0},
      {"focused kicks in rounds of 8, four threads", true, 4, 8, 0},
      {"on the clock, four threads each on its own", false, 4, 0, LocalSearch::kFocusedPassBlocks},
      {"on the clock, focused kicks, four threads each on its own", false, 4, 0, 0},
      {"on the clock, one thread", false, 1, 0, LocalSearch::kFocusedPassBlocks},
  };
  std::map<std::int32_t, std::vector<ActiveSchedule>> inWorkMode;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActiveSchedule s = start;
    RunControl control = c.work ? RunControl::byWork({}, 1e12, 0.0) : RunControl();
    TaskPool pool(c.threads);
    LocalSearch::KickStats stats;
    const long long kicks = LocalSearch::iterate(model, s, control, c.work ? 0.6 : 0.4, INFINITY, 11, false,
                                                 &pool, c.perRound, c.focusFrom, &stats);
    EXPECT_EQ(kicks, stats.kicks);
    EXPECT_GT(kicks, 0);
    EXPECT_GE(stats.gains, stats.taken + stats.merged);
    EXPECT_GT(s.value, start.value);
    EXPECT_GT(stats.taken, 0);
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, s));
    if (c.work) {
      EXPECT_EQ(kicks % 8, 0);
      EXPECT_GT(stats.merged, 0); // window kicks of a round often gain in different periods
      inWorkMode[c.focusFrom].push_back(s);
    }
  }
  ASSERT_EQ(inWorkMode.size(), 2u);
  for (const auto& [focusFrom, ends] : inWorkMode) {
    SCOPED_TRACE(focusFrom);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].period, ends[1].period);
    EXPECT_EQ(ends[0].destination, ends[1].destination);
    EXPECT_EQ(ends[0].value, ends[1].value);
  }
}

// A batch handed out in a given order (the kicks of a round, longest first) runs each task
// once, in that order on one thread, and adds their work in index order on any thread count.
TEST(IteratedSearch, TasksHandedOutInAGivenOrderAddTheirWorkAsBefore) {
  const std::vector<int> order = {3, 1, 4, 0, 2};
  auto batch = [&](int threads, const std::vector<int>* startOrder, std::vector<int>& ran) {
    RunControl control = RunControl::byWork({}, 1e12, 0.0);
    TaskPool pool(threads);
    std::mutex mutex;
    pool.run(
        control, 5,
        [&](int i, RunControl& c) {
          c.charge(0.1 + 0.37 * i);
          std::lock_guard<std::mutex> lock(mutex);
          ran.push_back(i);
        },
        startOrder);
    return control.work();
  };
  std::vector<int> plain, oneThread, threeThreads;
  const double asBefore = batch(1, nullptr, plain);
  EXPECT_EQ(plain, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(batch(1, &order, oneThread), asBefore);
  EXPECT_EQ(oneThread, order);
  EXPECT_EQ(batch(3, &order, threeThreads), asBefore);
  std::sort(threeThreads.begin(), threeThreads.end());
  EXPECT_EQ(threeThreads, plain);
}

// Kicks on their own threads stay within a small problem's optimum (found by hand), keep it
// feasible and exact, and kick no more once the bound is reached.
TEST(IteratedSearch, KicksOnTheirOwnThreadsStayWithinTheOptimumAndStopAtTheBound) {
  const Problem p = fourBlocks();
  const ScheduleModel model = ScheduleModel::build(p, {});
  // The optimum: blocks 0 and 1 at the plant in period 0, 2 and 3 in period 1.
  const double optimum = 18.0 + 10.0 / 1.1;
  ActiveSchedule atOptimum = build(model, {{0, 1}, {0, 1}, {1, 1}, {1, 1}});
  ASSERT_NEAR(atOptimum.value, optimum, 1e-9);
  TaskPool pool(4);
  for (double bound : {optimum, double(INFINITY)}) {
    SCOPED_TRACE(bound);
    ActiveSchedule s = build(model, {{1, 1}, {-1, 0}, {-1, 0}, {-1, 0}});
    RunControl control;
    LocalSearch::iterate(model, s, control, 0.2, bound, 5, false, &pool, 0);
    EXPECT_LE(s.value, optimum + 1e-9);
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, s));
  }
  RunControl control;
  EXPECT_EQ(LocalSearch::iterate(model, atOptimum, control, 5.0, optimum, 5, false, &pool, 0), 0);
}
