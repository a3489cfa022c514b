#include "optcore/BzDecomposition.h"
#include "optcore/GuidedWindows.h"
#include "optcore/ListScheduler.h"
#include "optcore/LocalSearch.h"
#include "optcore/RunControl.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/ScheduleModel.h"
#include "optcore/Scheduler.h"
#include "optcore/SlopePrecedence.h"
#include "optcore/WindowOptimizer.h"

#include "SlopeModels.h"
#include "RunChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

using namespace optcore;
using test_models::firstRounding;

namespace {

// Dump (0) and plant (1); the plant takes `plantPerPeriod` tonnes a period.
Problem twoDestinationProblem(std::vector<std::vector<BlockIndex>> preds,
                              std::vector<double> values, int periods, double plantPerPeriod,
                              std::vector<double> tonnes) {
  Problem p;
  p.name = "hand";
  p.blockCount = static_cast<BlockIndex>(preds.size());
  p.periodCount = periods;
  p.destinationCount = 2;
  p.tonnage = tonnes;
  p.valueRanges = {values};
  p.setDiscountByPeriodIndex(0.1);
  Resource plant;
  plant.name = "plant";
  for (BlockIndex b = 0; b < p.blockCount; ++b)
    plant.uses.push_back({b, 1, tonnes[b]});
  plant.perPeriod.assign(periods, Bounds{-INFINITY, plantPerPeriod});
  p.resources.push_back(plant);
  p.precedence = std::make_shared<ExplicitPrecedence>(preds);
  return p;
}

// Best schedule value by enumerating every (period, destination) or "left" per block.
double bruteForceOptimum(const Problem& p) {
  const int choices = p.periodCount * p.destinationCount + 1;
  Schedule s = Schedule::empty(p.blockCount);
  double best = 0.0;
  std::function<void(BlockIndex)> visit = [&](BlockIndex b) {
    if (b == p.blockCount) {
      CheckReport r = ScheduleChecker::check(p, s);
      if (r.feasible)
        best = std::max(best, r.objective);
      return;
    }
    for (int c = 0; c < choices; ++c) {
      s.period[b] = c == 0 ? -1 : (c - 1) / p.destinationCount;
      s.destination[b] = static_cast<DestinationIndex>(c == 0 ? 0 : (c - 1) % p.destinationCount);
      visit(b + 1);
    }
  };
  visit(0);
  return best;
}

// A random problem of n blocks: each block has a predecessor among the earlier ones with
// `arcShare` per mille, a dump value of -1 to -5 and a plant value of -10 to 19 (-12 to 27
// with `wide` values), 1 to 3 tonnes.
template <class Next>
Problem randomTinyProblem(Next& next, int n, int firstWithPredecessors, int arcShare, bool wide,
                          int periods, double plantPerPeriod) {
  std::vector<std::vector<BlockIndex>> preds(n);
  for (int b = firstWithPredecessors; b < n; ++b)
    for (int q = 0; q < b; ++q)
      if (next() < arcShare)
        preds[b].push_back(q);
  std::vector<double> values, tonnes;
  for (int b = 0; b < n; ++b) {
    values.push_back(-(next() % 5) - 1.0);
    values.push_back(wide ? (next() % 40) - 12.0 : (next() % 30) - 10.0);
    tonnes.push_back(1.0 + next() % 3);
  }
  return twoDestinationProblem(preds, values, periods, plantPerPeriod, tonnes);
}

struct Recorder {
  std::vector<double> progress;
  int polls = 0;
  int cancelAfter = -1;
  static void onProgress(void* c, double f) { static_cast<Recorder*>(c)->progress.push_back(f); }
  static bool onCancel(void* c) {
    auto* r = static_cast<Recorder*>(c);
    return r->cancelAfter >= 0 && ++r->polls > r->cancelAfter;
  }
  Callbacks callbacks() {
    Callbacks cb;
    cb.context = this;
    cb.progress = &onProgress;
    cb.cancelled = &onCancel;
    return cb;
  }
};

using test_models::slopeModel;

// slopeModel with a mining limit on both destinations and plant values near the dump's,
// so that choosing destinations pays: the best-destination schedule is feasible, rarely best.
Problem slopeModelWithMiningLimit(int nx, int ny, int nz, int periods, double miningPerPeriod) {
  Problem p = slopeModel(nx, ny, nz, periods);
  Resource mining{"mining", {}, std::vector<Bounds>(periods, Bounds{-INFINITY, miningPerPeriod})};
  for (BlockIndex b = 0; b < p.blockCount; ++b) {
    for (DestinationIndex d : {0, 1})
      mining.uses.push_back({b, d, 1.0});
    double& plantValue = p.valueRanges[0][size_t(b) * 2 + 1];
    if (plantValue > -4.0 && plantValue < 4.0)
      plantValue = -0.5 + 0.25 * (b % 5);
  }
  p.resources.push_back(mining);
  return p;
}

// The problem with every block at its destination of highest value, built here apart
// from the engine: one destination, that destination's value and uses.
Problem bestDestinationOnly(const Problem& p, std::vector<DestinationIndex>& best) {
  Problem one = p;
  one.destinationCount = 1;
  best.assign(p.blockCount, 0);
  one.valueRanges[0].resize(p.blockCount);
  for (BlockIndex b = 0; b < p.blockCount; ++b) {
    const double v0 = p.valueRanges[0][size_t(b) * 2], v1 = p.valueRanges[0][size_t(b) * 2 + 1];
    best[b] = v1 > v0 ? 1 : 0;
    one.valueRanges[0][b] = std::max(v0, v1);
  }
  for (Resource& r : one.resources) {
    std::vector<ResourceUse> kept;
    for (const ResourceUse& u : r.uses)
      if (u.destination == best[u.block])
        kept.push_back({u.block, 0, u.amount});
    r.uses = kept;
  }
  return one;
}

// Ore in several pockets of different grades, with noise: a pit of many blocks whose
// search settles in different local optima from different starts (slopeModel's single
// body is solved by its first roundings). A dump (0) and a plant (1); the plant and the
// mine each take at most the given tonnes a period.
Problem patchyModel(int nx, int ny, int nz, int periods, double plant, double mining) {
  const double pockets[][4] = {{0.3, 0.3, 0.5, 5.0}, {0.7, 0.35, 0.3, 3.5}, {0.45, 0.75, 0.7, 4.0},
                               {0.8, 0.8, 0.2, 2.5}};
  return test_models::gridModel("patchy", nx, ny, nz, periods, plant, mining, [&](int i, int j, int k, BlockIndex b) {
    double grade = 0.0;
    for (const auto& q : pockets) {
      const double r = std::hypot(i - q[0] * nx, j - q[1] * ny) + 1.5 * std::fabs(k - q[2] * nz);
      grade = std::max(grade, q[3] - 0.6 * r);
    }
    const std::uint32_t h = static_cast<std::uint32_t>(b) * 2654435761u;
    grade += 0.8 * double((h >> 16) % 100) / 100.0;
    return grade * 2.0 - 3.0;
  });
}

// What a run told, in order: its progress (fractions) and its texts.
struct Told {
  struct Event {
    bool text = false;
    double fraction = 0.0;
    std::string said;
  };
  std::vector<Event> events;
  Callbacks callbacks() {
    Callbacks cb;
    cb.context = this;
    cb.progress = [](void* c, double f) { static_cast<Told*>(c)->events.push_back({false, f, {}}); };
    cb.info = [](void* c, const char* t) { static_cast<Told*>(c)->events.push_back({true, 0.0, t}); };
    return cb;
  }
  // The first and the last event that is a text starting with `start` (events.size(): none).
  size_t first(const std::string& start) const {
    for (size_t k = 0; k < events.size(); ++k)
      if (events[k].text && events[k].said.rfind(start, 0) == 0)
        return k;
    return events.size();
  }
  size_t last(const std::string& start) const {
    for (size_t k = events.size(); k-- > 0;)
      if (events[k].text && events[k].said.rfind(start, 0) == 0)
        return k;
    return events.size();
  }
  bool said(const std::string& start) const { return first(start) < events.size(); }
  // The fractions reported from event `from` up to (not including) `to`.
  std::vector<double> fractions(size_t from, size_t to) const {
    std::vector<double> out;
    for (size_t k = from; k < std::min(to, events.size()); ++k)
      if (!events[k].text)
        out.push_back(events[k].fraction);
    return out;
  }
};

} // namespace

TEST(Scheduler, HandCheckedPitSendsTheRichOreFirst) {
  // Block 0 covers ores 1 (+10) and 2 (+6); the plant takes one block a period.
  // Best: period 0 waste 0 to the dump and ore 1 to the plant, period 1 ore 2.
  Problem p = twoDestinationProblem({{}, {0}, {0}}, {-1, -3, -1, 10, -1, 6}, 2, 1.0, {1, 1, 1});
  ScheduleResult r = Scheduler::solve(p, ScheduleOptions{});
  ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
  EXPECT_NEAR(r.objective, 9.0 + 6.0 / 1.1, 1e-9);
  EXPECT_EQ(r.schedule.period, (std::vector<std::int32_t>{0, 0, 1}));
  EXPECT_EQ(r.schedule.destination, (std::vector<DestinationIndex>{0, 1, 1}));
  // The bound carries what rounding the closure's weights may have cost (about 1e-6 a node).
  EXPECT_GE(r.lpBound, r.objective);
  EXPECT_NEAR(r.lpBound, r.objective, 1e-5);
}

TEST(Scheduler, TinyRandomProblemsStayFeasibleAndWithinTheirBounds) {
  std::uint64_t seed = 99;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % 1000);
  };
  int optimal = 0;
  const int trials = 25;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(trial);
    Problem p = randomTinyProblem(next, 6, 2, 300, false, 2, 3.0);
    const double best = bruteForceOptimum(p);
    ScheduleResult r = Scheduler::solve(p, ScheduleOptions{});
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    CheckReport check = ScheduleChecker::check(p, r.schedule);
    ASSERT_TRUE(check.feasible) << (check.violations.empty() ? "" : check.violations[0]);
    EXPECT_NEAR(check.objective, r.objective, 1e-9);
    EXPECT_LE(r.objective, best + 1e-9);
    EXPECT_GE(r.lpBound, best - 1e-6);
    optimal += r.objective >= best - 1e-9 ? 1 : 0;
    EXPECT_GE(r.objective, 0.7 * best);
  }
  // A heuristic: capacity steps this coarse cost it the optimum now and then.
  EXPECT_GE(optimal, trials / 2);
}

// Kicks with noisy values must hand back a feasible schedule whose value is exact and no
// worse than the local optimum they started from.
TEST(Scheduler, IteratedSearchKeepsTheScheduleFeasibleAndItsValueExact) {
  Problem p = slopeModel(12, 12, 5, 6);
  ScheduleModel model = ScheduleModel::build(p, {});
  ActiveSchedule s = firstRounding(model);
  RunControl control;
  LocalSearch::improve(model, s, control, 5.0);
  const double localOptimum = s.value;
  LocalSearch::iterate(model, s, control, 0.5, INFINITY, 7);
  EXPECT_GE(s.value, localOptimum);
  ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, s));
}

TEST(Scheduler, SlopeGeneratedPrecedenceFeedsTheSameCore) {
  Problem p = slopeModel(14, 14, 6, 5);
  Recorder rec;
  ScheduleOptions options;
  options.timeLimitSeconds = 10;
  ScheduleResult r = Scheduler::solve(p, options, rec.callbacks());
  ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
  CheckReport check = ScheduleChecker::check(p, r.schedule);
  EXPECT_TRUE(check.feasible) << (check.violations.empty() ? "" : check.violations[0]);
  EXPECT_GT(r.objective, 0.0);
  EXPECT_LE(r.objective, r.lpBound * (1 + 1e-9));
  ASSERT_FALSE(rec.progress.empty());
  for (size_t i = 1; i < rec.progress.size(); ++i)
    EXPECT_GE(rec.progress[i], rec.progress[i - 1]);
  EXPECT_DOUBLE_EQ(rec.progress.back(), 1.0);
}

TEST(Scheduler, CancelEndsTheRunAsInterruptedNotFailed) {
  Problem p = slopeModel(30, 30, 10, 10);
  // Every phase asks at its start and every LP iteration asks once more, so the
  // first few answers always land inside the run.
  for (int after : {0, 1, 2, 3}) {
    SCOPED_TRACE(after);
    Recorder rec;
    rec.cancelAfter = after;
    ScheduleResult r = Scheduler::solve(p, ScheduleOptions{}, rec.callbacks());
    EXPECT_EQ(r.status, RunStatus::Interrupted);
    EXPECT_EQ(r.message, "interrupted");
    EXPECT_GT(rec.polls, after);
  }
  Recorder rec;
  rec.cancelAfter = 0;
  EXPECT_EQ(UltimatePit::solve(p, rec.callbacks()).status, RunStatus::Interrupted);
}

TEST(Scheduler, BadInputFailsWithTheItemNamed) {
  struct Case {
    const char* name;
    std::function<void(Problem&)> spoil;
    const char* expected;
  };
  const Case cases[] = {
      {"NaN value", [](Problem& p) { p.valueRanges[0][3] = NAN; }, "is not a number"},
      {"missing precedence", [](Problem& p) { p.precedence.reset(); }, "no precedence"},
      {"bounds per period", [](Problem& p) { p.resources[0].perPeriod.pop_back(); },
       "resource 'plant' needs bounds for every period"},
      {"contradictory bounds",
       [](Problem& p) { p.resources[0].perPeriod[0] = Bounds{5, 1}; },
       "resource 'plant' has contradictory bounds"},
      {"unreachable lower bound",
       [](Problem& p) { p.resources[0].perPeriod[1] = Bounds{100, 200}; }, "cannot all be met"},
      // Checked before the best-destination problem is derived from them.
      {"missing predefined destination", [](Problem& p) { p.fixedDestination = {-1, 5, -1}; },
       "predefined destination 5 does not exist"},
      {"predefined destinations of too few blocks",
       [](Problem& p) { p.fixedDestination = {-1, 1}; },
       "predefined destinations disagree with the number of blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem p = twoDestinationProblem({{}, {0}, {0}}, {-1, -3, -1, 10, -1, 6}, 2, 1.0, {1, 1, 1});
    c.spoil(p);
    ScheduleResult r = Scheduler::solve(p, ScheduleOptions{});
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_NE(r.message.find(c.expected), std::string::npos) << r.message;
  }
}

// Every iteration of the relaxation prices a Lagrangian closure, so its bound must hold
// however early the decomposition stops: never below the brute-force optimum.
TEST(Scheduler, BoundHoldsHoweverEarlyTheRelaxationStops) {
  std::uint64_t seed = 7;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % 1000);
  };
  std::set<std::string> kinds;
  for (int trial = 0; trial < 12; ++trial) {
    const double plant = 2.0 + next() % 3;
    Problem p = randomTinyProblem(next, 6, 1, 350, true, 3, plant);
    const double best = bruteForceOptimum(p);
    for (int iterations : {1, 2}) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", iterations " + std::to_string(iterations));
      ScheduleOptions options;
      options.maxLpIterations = iterations;
      options.workLimit = 100000; // a short search: the bound is what is tested
      ScheduleResult r = Scheduler::solve(p, options);
      ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
      EXPECT_GE(r.lpBound, best - 1e-9);
      EXPECT_GE(r.lpBound, r.objective - 1e-9);
      EXPECT_FALSE(r.boundKind.empty());
      kinds.insert(r.boundKind);
    }
    {
      // Stopped at a loose gap (the large models' tolerance, asked for here): the bound is
      // the least Lagrangian value so far.
      SCOPED_TRACE("trial " + std::to_string(trial) + ", stopped within 5 %");
      ScheduleOptions options;
      options.earlySearchBlocks = 0;
      options.lpGapToleranceLarge = 0.05;
      options.workLimit = 100000;
      ScheduleResult r = Scheduler::solve(p, options);
      ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
      EXPECT_GE(r.lpBound, best - 1e-9);
      EXPECT_GE(r.lpBound, r.objective - 1e-9);
    }
  }
  // Cut off after one iteration, the nested pits' bound is sometimes the least: it too is
  // held against the brute-force optimum here.
  EXPECT_EQ(kinds.count("nested pit bound"), 1u);
}

// Lower bounds and soft rows give the relaxation duals of either sign and slacks: every
// dual point it prices must still give a bound, never below the brute-force optimum
// (penalties included).
TEST(Scheduler, BoundHoldsWithLowerBoundsAndSoftRows) {
  struct Variant {
    const char* name;
    std::function<void(Problem&)> change;
  };
  const std::vector<Variant> variants = {
      {"a floor on the first period's mining",
       [](Problem& p) {
         Resource mined{"mined", {}, std::vector<Bounds>(p.periodCount, Bounds{-INFINITY, INFINITY})};
         for (BlockIndex b = 0; b < p.blockCount; ++b)
           for (DestinationIndex d = 0; d < 2; ++d)
             mined.uses.push_back({b, d, p.tonnage[b]});
         mined.perPeriod[0].lower = 1.0;
         p.resources.push_back(mined);
       }},
      {"a soft plant capacity", [](Problem& p) { p.resources[0].penaltyAbove = 2.0; }},
      {"a cheap soft plant capacity", [](Problem& p) { p.resources[0].penaltyAbove = 0.2; }},
      {"a soft plant floor",
       [](Problem& p) {
         for (Bounds& b : p.resources[0].perPeriod)
           b.lower = 2.0;
         p.resources[0].penaltyBelow = 1.5;
       }},
  };
  std::uint64_t seed = 11;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % 1000);
  };
  for (const Variant& v : variants)
    for (int trial = 0; trial < 6; ++trial) {
      Problem p = randomTinyProblem(next, 6, 1, 350, true, 3, 2.0 + next() % 3);
      v.change(p);
      const double best = bruteForceOptimum(p);
      for (int iterations : {1, 2, 3}) {
        SCOPED_TRACE(std::string(v.name) + ", trial " + std::to_string(trial) + ", iterations " +
                     std::to_string(iterations));
        ScheduleOptions options;
        options.maxLpIterations = iterations;
        options.workLimit = 100000;
        ScheduleResult r = Scheduler::solve(p, options);
        ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
        EXPECT_GE(r.lpBound, best - 1e-9);
        EXPECT_FALSE(r.boundKind.empty());
      }
    }
}

// The relaxation prices several dual points an iteration, on the threads of a pool when it
// has one: the values, the bound and the closures' periods are the same on one thread as on
// four, and the converged bound closes on the LP's value.
TEST(Scheduler, RelaxationIsTheSameOnOneAndFourThreads) {
  Problem p = slopeModel(12, 12, 6, 4);
  const ScheduleModel model = ScheduleModel::build(p, {});
  auto solve = [&](int threads) {
    RunControl control;
    TaskPool pool(threads);
    return BzDecomposition::solve(model, control, 60.0, 1e-5, 300, nullptr, threads > 0 ? &pool : nullptr);
  };
  const LpSolution alone = solve(0), one = solve(1), four = solve(4);
  for (const LpSolution* s : {&one, &four}) {
    EXPECT_EQ(s->w, alone.w);
    EXPECT_EQ(s->bound, alone.bound);
    EXPECT_EQ(s->iterations, alone.iterations);
    EXPECT_EQ(s->closurePeriodAtBound, alone.closurePeriodAtBound);
    EXPECT_EQ(s->closurePeriodLast, alone.closurePeriodLast);
    EXPECT_EQ(s->earlier, alone.earlier);
  }
  EXPECT_TRUE(alone.converged);
  // The earlier masters kept for the rounding are whole solutions of the chain form.
  EXPECT_LE(alone.earlier.size(), 2u);
  EXPECT_FALSE(alone.earlier.empty());
  for (const std::vector<double>& w : alone.earlier) {
    ASSERT_EQ(w.size(), alone.w.size());
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      for (int k = 0; k < alone.K; ++k) {
        const double x = w[size_t(i) * alone.K + k];
        EXPECT_GE(x, -1e-9);
        EXPECT_LE(x, 1.0 + 1e-9);
        if (k > 0)
          EXPECT_GE(x, w[size_t(i) * alone.K + k - 1] - 1e-9);
      }
  }
  EXPECT_GE(alone.bound, alone.objective);
  EXPECT_LE(alone.bound - alone.objective, 1e-5 * alone.bound);
}

// The first units of the relaxation (nested pits) hold ore and waste together; the first
// master must still send each block where it is worth most: waste over ore, both in one
// unit, one period, room for both at the plant. The optimum is ore to the plant (10) and
// waste to the dump (-1); a unit whose blocks share one destination split gets at most 7.
TEST(Scheduler, FirstUnitsLetOreAndWasteGoToTheirOwnDestinations) {
  Problem p = twoDestinationProblem({{}, {0}}, {-1.0, -3.0, -1.0, 10.0}, 1, 10.0, {1.0, 1.0});
  const ScheduleModel model = ScheduleModel::build(p, {});
  ASSERT_EQ(model.activeCount(), 2);
  const std::vector<std::int32_t> oneUnit(2, 0);
  RunControl control;
  const LpSolution lp = BzDecomposition::solve(model, control, 60.0, 1e-5, 1, &oneUnit);
  EXPECT_NEAR(lp.objective, 9.0, 1e-9);
  EXPECT_GE(lp.bound, 9.0 - 1e-9);
}

// Closures that would run far past the relaxation's time are cut off (in work mode by the
// work counted, so at the same point on any thread count): what the relaxation returns is
// then whole, with no bound it has not proved.
TEST(Scheduler, RelaxationCutOffAtItsDeadlineReturnsNoUnprovenBound) {
  Problem p = slopeModel(12, 12, 6, 4);
  const ScheduleModel model = ScheduleModel::build(p, {});
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    RunControl control = RunControl::byWork({}, 1e9, 0.0);
    TaskPool pool(threads);
    // A budget of a few hundred work units: the first iteration's closures cannot finish.
    const LpSolution lp = BzDecomposition::solve(model, control, 200 * RunControl::kSecondsPerWork,
                                                 1e-5, 300, nullptr, &pool);
    EXPECT_EQ(lp.iterations, 1);
    EXPECT_FALSE(lp.converged);
    EXPECT_TRUE(std::isinf(lp.bound));
    EXPECT_EQ(lp.closurePeriodAtBound, std::vector<std::int32_t>(model.activeCount(), model.T));
    EXPECT_EQ(lp.closurePeriodLast, std::vector<std::int32_t>(model.activeCount(), model.T));
    EXPECT_EQ(lp.w.size(), size_t(model.activeCount()) * model.T * model.D);
  }
}

// With a work limit in place of the clock the run takes the same steps on any number of
// threads: the same seed gives the same schedule on one thread and on four.
TEST(Scheduler, SameSeedGivesTheSameScheduleOnOneAndFourThreads) {
  Problem p = slopeModel(14, 14, 6, 5);
  auto run = [&](int threads, std::uint64_t seed) {
    ScheduleOptions options;
    options.timeLimitSeconds = 120; // a cap only
    options.workLimit = 1500000;
    options.threads = threads;
    options.seed = seed;
    ScheduleResult r = Scheduler::solve(p, options);
    EXPECT_EQ(r.status, RunStatus::Ok) << r.message;
    return r;
  };
  const ScheduleResult one = run(1, 3), four = run(4, 3), again = run(4, 3);
  EXPECT_EQ(one.schedule.period, four.schedule.period);
  EXPECT_EQ(one.schedule.destination, four.schedule.destination);
  EXPECT_EQ(four.schedule.period, again.schedule.period);
  EXPECT_DOUBLE_EQ(one.objective, four.objective);
  EXPECT_DOUBLE_EQ(one.lpBound, four.lpBound);
  EXPECT_TRUE(ScheduleChecker::check(p, one.schedule).feasible);
}

// A cancel that arrives while tasks run on other threads stops them all: the run ends
// interrupted well within a second (of work: see processorSeconds), with no schedule.
TEST(Scheduler, CancelStopsEveryThreadWithinASecond) {
  Problem p = slopeModel(30, 30, 10, 10);
  for (double cancelAt : {0.3, 1.5}) {
    SCOPED_TRACE(cancelAt);
    test_models::CancelClock clock;
    clock.cancelAt = cancelAt;
    Callbacks cb;
    cb.context = &clock;
    cb.cancelled = [](void* c) { return static_cast<test_models::CancelClock*>(c)->due(); };
    ScheduleOptions options;
    options.timeLimitSeconds = 60;
    options.threads = 4;
    ScheduleResult r = Scheduler::solve(p, options, cb);
    EXPECT_EQ(r.status, RunStatus::Interrupted);
    EXPECT_TRUE(r.schedule.period.empty());
    ASSERT_TRUE(clock.cancelled);
    EXPECT_LT(clock.processorSinceCancel(), 1.0);
    EXPECT_LT(clock.seconds() - cancelAt, test_models::kStuckCancelSeconds) << "no wait on a timer either";
  }
}

// With a seed and a work limit, a run with several destinations first does exactly what a
// run of its best-destination problem with that seed and limit does, then searches on: it
// never ends below that run's schedule mapped onto it, on any thread count.
TEST(Scheduler, ChoosingDestinationsNeverEndsBelowTheBestDestinationRun) {
  struct Case {
    int nx, ny, nz, periods;
    double mining;
    std::uint64_t seed;
    double work;
    int threads;
  };
  const Case cases[] = {
      {10, 10, 5, 5, 60.0, 1, 600000, 1},
      {12, 12, 5, 6, 70.0, 2, 700000, 4},
      {16, 16, 6, 6, 110.0, 3, 900000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const Problem whole = slopeModelWithMiningLimit(c.nx, c.ny, c.nz, c.periods, c.mining);
    std::vector<DestinationIndex> best;
    const Problem one = bestDestinationOnly(whole, best);
    ScheduleOptions options;
    options.timeLimitSeconds = 300; // a cap only
    options.workLimit = c.work;
    options.seed = c.seed;
    options.threads = c.threads;
    const ScheduleResult oneRun = Scheduler::solve(one, options);
    std::vector<std::string> texts;
    Callbacks cb;
    cb.context = &texts;
    cb.info = [](void* c, const char* text) { static_cast<std::vector<std::string>*>(c)->push_back(text); };
    const ScheduleResult wholeRun = Scheduler::solve(whole, options, cb);
    // Its first phase reached the restricted run's schedule, not merely one as good.
    std::ostringstream reached;
    reached.setf(std::ios::fixed);
    reached.precision(0);
    reached << "Best-destination schedule " << oneRun.objective;
    EXPECT_NE(std::find(texts.begin(), texts.end(), reached.str()), texts.end()) << reached.str();
    ASSERT_EQ(oneRun.status, RunStatus::Ok) << oneRun.message;
    ASSERT_EQ(wholeRun.status, RunStatus::Ok) << wholeRun.message;
    Schedule mapped = oneRun.schedule;
    for (BlockIndex b = 0; b < whole.blockCount; ++b)
      mapped.destination[b] = best[b];
    const CheckReport mappedCheck = ScheduleChecker::check(whole, mapped);
    ASSERT_TRUE(mappedCheck.feasible);
    EXPECT_NEAR(mappedCheck.objective, oneRun.objective, 1e-9 * std::fabs(oneRun.objective));
    const CheckReport wholeCheck = ScheduleChecker::check(whole, wholeRun.schedule);
    EXPECT_TRUE(wholeCheck.feasible);
    EXPECT_NEAR(wholeCheck.objective, wholeRun.objective, 1e-9 * std::fabs(wholeRun.objective));
    EXPECT_GE(wholeRun.objective, mappedCheck.objective - 1e-9 * std::fabs(mappedCheck.objective));
    EXPECT_LE(wholeRun.objective, wholeRun.lpBound + 1e-6);
  }
}

// The best-destination run is stopped once the whole problem's schedule passes its bound (it
// can give nothing then): the run still ends well, above everything that run could have found,
// and says so once that run has stopped, after what it did until then. Here a second process
// worth 70 % of the plant takes what the small plant cannot, so sending every block to its
// best destination forgoes most of the ore.
namespace {
void expectBestDestinationRunStopped(const ScheduleOptions& options) {
  Problem whole = test_models::slopeModel(10, 10, 5, 4, 6.0);
  for (BlockIndex b = 0; b < whole.blockCount; ++b) {
    const double plant = whole.valueRanges[0][size_t(b) * 2 + 1];
    if (plant > 0.0)
      whole.valueRanges[0][size_t(b) * 2] = 0.7 * plant;
  }
  std::vector<DestinationIndex> best;
  const Problem one = bestDestinationOnly(whole, best);
  const ScheduleResult oneRun = Scheduler::solve(one, options);
  ASSERT_EQ(oneRun.status, RunStatus::Ok) << oneRun.message;
  test_models::Texts texts;
  const ScheduleResult wholeRun = Scheduler::solve(whole, options, texts.callbacks());
  ASSERT_EQ(wholeRun.status, RunStatus::Ok) << wholeRun.message;
  const std::vector<std::string>& t = texts.lines;
  const auto stopped = std::find_if(t.begin(), t.end(), [](const std::string& x) {
    return x.rfind("Best destinations: stopped, its bound ", 0) == 0;
  });
  ASSERT_NE(stopped, t.end());
  EXPECT_EQ(std::find_if(stopped + 1, t.end(),
                         [](const std::string& x) { return x.rfind("Best destinations: ", 0) == 0; }),
            t.end())
      << "a text of the stopped run after the stop";
  EXPECT_EQ(std::find_if(t.begin(), t.end(),
                         [](const std::string& x) { return x.rfind("Best-destination schedule", 0) == 0; }),
            t.end());
  const CheckReport check = ScheduleChecker::check(whole, wholeRun.schedule);
  EXPECT_TRUE(check.feasible);
  EXPECT_NEAR(check.objective, wholeRun.objective, 1e-9 * std::fabs(wholeRun.objective));
  EXPECT_GT(wholeRun.objective, oneRun.lpBound);
  EXPECT_LE(wholeRun.objective, wholeRun.lpBound + 1e-6);
}
} // namespace

// Without a limit the bound is held against the whole problem's best start once that run's
// relaxation has given it, however far that run has got: the same on any machine.
TEST(SchedulerRegression, BestDestinationRunBelowTheScheduleIsStoppedWithoutALimit) {
  ScheduleOptions options;
  options.pacing = Pacing::Unlimited;
  options.pacedSearchPerBlockPeriod = 0.0;
  options.pacedSearchMin = 8.0;
  options.threads = 2;
  expectBestDestinationRunStopped(options);
}

// On the clock the whole problem asks after its first local search, at about a sixth of the
// limit here, while that run (half the limit) still searches.
TEST(SchedulerRegression, BestDestinationRunBelowTheScheduleIsStoppedOnTheClock) {
  ScheduleOptions options;
  options.timeLimitSeconds = 10.0;
  options.threads = 2;
  expectBestDestinationRunStopped(options);
}

// How a run stops: without a clock (no limit set, or "<unlimited>") the relaxation is solved to
// its tolerance and the search goes by its work, then on while it gains; the progress
// only grows and ends at 1. A limit of a millisecond, set, still holds: the run ends
// after its first schedule, before any kick; "<unlimited>" ignores that same number.
TEST(SchedulerRegression, RunsWithoutAClockGoByTheirWorkAndASetLimitHolds) {
  const Problem p = slopeModelWithMiningLimit(10, 10, 5, 4, 60.0);
  struct Case {
    Pacing pacing;
    double limit;
    bool byWork;
  };
  for (const Case& c : {Case{Pacing::Automatic, 3600.0, true}, Case{Pacing::Unlimited, 1e-3, true},
                        Case{Pacing::Clock, 1e-3, false}}) {
    SCOPED_TRACE(static_cast<int>(c.pacing));
    ScheduleOptions options;
    options.pacing = c.pacing;
    options.timeLimitSeconds = c.limit;
    options.threads = 2;
    // A short search: where it ends is what is tested.
    options.pacedSearchPerBlockPeriod = 0.0;
    options.pacedSearchMin = 4.0;
    Told told;
    const ScheduleResult r = Scheduler::solve(p, options, told.callbacks());
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    const CheckReport check = ScheduleChecker::check(p, r.schedule);
    EXPECT_TRUE(check.feasible);
    EXPECT_LE(r.objective, r.lpBound + 1e-6);
    EXPECT_EQ(told.said("The linear relaxation ended at "), c.byWork);
    EXPECT_EQ(told.said("Search on while it gains, round 1"), c.byWork);
    // A set limit of a millisecond leaves the search no time for a kick.
    EXPECT_EQ(told.said("Search: "), c.byWork);
    if (c.byWork) {
      EXPECT_EQ(r.boundKind, "LP bound");
      EXPECT_FALSE(told.said("The linear relaxation stopped after"));
      // What the run reported: each value above the one before; the relaxation's share (to
      // 50 %) until it has ended, then the search's as it works (to 90 %; the rounds while it
      // gains, after its last "Search:", have theirs), and 1 at the end.
      const std::vector<double> all = told.fractions(0, told.events.size());
      ASSERT_GE(all.size(), 3u);
      for (size_t k = 1; k < all.size(); ++k)
        EXPECT_GT(all[k], all[k - 1]) << k;
      const size_t ended = told.first("The linear relaxation ended at ");
      for (double f : told.fractions(0, ended))
        EXPECT_LE(f, 0.5);
      const std::vector<double> search = told.fractions(ended, told.last("Search: "));
      EXPECT_GE(std::count_if(search.begin(), search.end(), [](double f) { return f > 0.5 && f <= 0.9; }), 10);
      EXPECT_EQ(all.back(), 1.0);
      // The rounds while it gains stop once two in a row gained less than stallGain of the
      // value (one round's gain is noisy), and not before.
      std::vector<bool> fruitless;
      for (const auto& e : told.events) {
        if (!e.text || e.said.rfind("Search on while it gains, round ", 0) != 0)
          continue;
        auto number = [&](const std::string& after) {
          double x = std::nan("");
          const size_t at = e.said.find(after);
          if (at != std::string::npos)
            std::from_chars(e.said.data() + at + after.size(), e.said.data() + e.said.size(), x);
          return x;
        };
        const double gain = number(" gained "), value = number("schedule value ");
        ASSERT_FALSE(std::isnan(gain) || std::isnan(value)) << e.said;
        fruitless.push_back(gain < options.stallGain * value);
      }
      ASSERT_FALSE(fruitless.empty());
      for (size_t k = 1; k + 1 < fruitless.size(); ++k)
        EXPECT_FALSE(fruitless[k] && fruitless[k - 1]) << "round " << k + 2 << " ran after two fruitless rounds";
      const bool stopped = told.said("Search on while it gains: ") &&
                           told.events[told.first("Search on while it gains: ")].said.find("the last 2 gained less") !=
                               std::string::npos;
      EXPECT_EQ(stopped, fruitless.size() >= 2 && fruitless.back() && fruitless[fruitless.size() - 2]);
      EXPECT_TRUE(stopped || fruitless.size() == size_t(options.stallRounds));
    }
  }
}

// Windows solved side by side (disjoint periods, then regions of the pit over several
// periods) keep the schedule feasible and its value exact, gain from a first rounding, and
// reach the same schedule on one thread and on four in work mode.
TEST(Scheduler, WindowsSideBySideStayFeasibleAndIndependentOfTheThreads) {
  const Problem p = slopeModelWithMiningLimit(12, 12, 5, 6, 70.0);
  ScheduleModel model = ScheduleModel::build(p, {});
  const ActiveSchedule first = firstRounding(model);
  std::vector<ActiveSchedule> ends;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    ActiveSchedule s = first;
    RunControl control = RunControl::byWork({}, 1e12, 0.0);
    TaskPool pool(threads);
    std::vector<std::uint8_t> timedOut;
    const std::vector<double> gains = WindowOptimizer::improveDisjoint(
        model, s, {{0, 2}, {2, 2}, {4, 2}}, 5.0, control, pool, timedOut);
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_GT(s.value, first.value);
    EXPECT_NEAR(s.value - first.value, gains[0] + gains[1] + gains[2], 1e-6 * std::fabs(s.value));
    const double afterPeriods = s.value;
    WindowOptimizer::improveRegions(model, s, 1, 4, 4, 80, 5, 5.0, control, pool);
    EXPECT_GE(s.value, afterPeriods);
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, s));
    ends.push_back(s);
  }
  EXPECT_EQ(ends[0].period, ends[1].period);
  EXPECT_EQ(ends[0].destination, ends[1].destination);
  {
    // From the rounding, regions alone gain: several of them are applied one after another.
    ActiveSchedule s = first;
    RunControl control = RunControl::byWork({}, 1e12, 0.0);
    TaskPool pool(4);
    const double gain = WindowOptimizer::improveRegions(model, s, 0, 6, 4, 60, 9, 5.0, control, pool);
    EXPECT_GT(gain, 0.0);
    EXPECT_NEAR(s.value, first.value + gain, 1e-6 * std::fabs(s.value));
    EXPECT_TRUE(ScheduleChecker::check(p, test_models::toSchedule(p, model, s)).feasible);
  }
  // Windows that share a period cannot be solved side by side.
  ActiveSchedule s = first;
  RunControl control;
  TaskPool pool(2);
  std::vector<std::uint8_t> timedOut;
  EXPECT_THROW(WindowOptimizer::improveDisjoint(model, s, {{0, 3}, {2, 2}}, 1.0, control, pool, timedOut),
               std::logic_error);
}

// The relaxation's guide: the periods over which the LP mines a block, from its first share
// to the period it is wholly mined by (the last period where it never is).
TEST(Scheduler, GuideFromTheRelaxationSpansTheLpShares) {
  struct Case {
    const char* what;
    std::vector<double> minedBy; // share mined by each of four periods
    int first, last;
  };
  const std::vector<Case> cases = {
      {"wholly in one period", {0.0, 1.0, 1.0, 1.0}, 1, 1},
      {"wholly in the first", {1.0, 1.0, 1.0, 1.0}, 0, 0},
      {"spread over three periods", {0.3, 0.6, 1.0, 1.0}, 0, 2},
      {"never wholly mined", {0.0, 0.5, 0.5, 0.5}, 1, 3},
      {"never mined", {0.0, 0.0, 0.0, 0.0}, 3, 3},
      {"rounding noise counts as none and all", {1e-9, 1.0 - 1e-9, 1.0, 1.0}, 1, 1},
  };
  ScheduleModel model;
  model.T = 4;
  model.blockOf.resize(cases.size());
  std::vector<double> minedBy;
  for (const Case& c : cases)
    minedBy.insert(minedBy.end(), c.minedBy.begin(), c.minedBy.end());
  const GuidedWindows::Guide guide = GuidedWindows::fromLp(model, minedBy);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(guide.first[i], cases[i].first);
    EXPECT_EQ(guide.last[i], cases[i].last);
  }
}

// Programs over the whole horizon on the blocks apart from a guide (the relaxation,
// another schedule, or a band around the schedule itself) keep the schedule feasible and its value exact, never lose, and reach
// the same schedule on one thread and on four in work mode.
TEST(Scheduler, GuidedProgramsStayFeasibleAndIndependentOfTheThreads) {
  const Problem p = slopeModelWithMiningLimit(12, 12, 5, 6, 70.0);
  const ScheduleModel model = ScheduleModel::build(p, {});
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D;
  const ActiveSchedule first = firstRounding(model);
  std::vector<double> minedBy(size_t(m) * T);
  {
    RunControl control;
    const LpSolution lp = BzDecomposition::solve(model, control, 60.0);
    for (std::int32_t i = 0; i < m; ++i)
      for (int t = 0; t < T; ++t)
        minedBy[size_t(i) * T + t] = lp.w[size_t(i) * lp.K + t * D + D - 1];
  }
  ActiveSchedule other = first;
  {
    RunControl control = RunControl::byWork({}, 1e12, 0.0);
    LocalSearch::iterate(model, other, control, 2.0, INFINITY, 3);
  }
  ASSERT_GT(other.value, first.value);
  struct Case {
    const char* what;
    GuidedWindows::Guide guide;
    int regions;
    std::int64_t binaries;
  };
  const std::vector<Case> cases = {
      {"relaxation, regions", GuidedWindows::fromLp(model, minedBy), 4, 300},
      {"another schedule, one program", GuidedWindows::fromSchedule(model, other), 1, 1000000},
      {"a band of two periods either way", GuidedWindows::band(model, first, 2), 4, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(GuidedWindows::freeCount(model, first, c.guide), 1);
    std::vector<ActiveSchedule> ends;
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      ActiveSchedule s = first;
      RunControl control = RunControl::byWork({}, 1e12, 0.0);
      TaskPool pool(threads);
      const double gain = GuidedWindows::improve(model, s, c.guide, c.regions, c.binaries, 7, 20.0, control, pool);
      EXPECT_GT(gain, 0.0);
      EXPECT_NEAR(s.value, first.value + gain, 1e-6 * std::fabs(s.value));
      ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, s));
      ends.push_back(s);
    }
    EXPECT_EQ(ends[0].period, ends[1].period);
    EXPECT_EQ(ends[0].destination, ends[1].destination);
    // A block agreeing with the guide stays; the others keep between their period and the
    // guide's.
    for (std::int32_t i = 0; i < m; ++i) {
      const int t = first.period[i], now = ends[0].period[i];
      if (t < 0) {
        EXPECT_EQ(now, -1);
        continue;
      }
      EXPECT_GE(now, std::min(t, c.guide.first[i])) << i;
      EXPECT_LE(now, std::max(t, c.guide.last[i])) << i;
      const bool agrees = c.guide.first[i] == t && c.guide.last[i] == t &&
                          (c.guide.destination.empty() || c.guide.destination[i] == first.destination[i]);
      if (agrees) {
        EXPECT_EQ(now, t) << i;
        EXPECT_EQ(ends[0].destination[i], first.destination[i]) << i;
      }
    }
  }
  // Agreeing with the guide everywhere leaves nothing to decide.
  ActiveSchedule s = other;
  RunControl control;
  TaskPool pool(2);
  EXPECT_EQ(GuidedWindows::freeCount(model, s, GuidedWindows::fromSchedule(model, other)), 0);
  EXPECT_EQ(GuidedWindows::improve(model, s, GuidedWindows::fromSchedule(model, other), 4, 1000, 1, 1.0,
                                   control, pool),
            0.0);
  EXPECT_EQ(s.period, other.period);
}

// Period windows go on to a further sweep only when their first one gained: a schedule they
// cannot improve must not spend sweep after sweep on them (with the plant too large to bind
// the first schedule is the optimum, and the old rule swept them again and again). Per polish
// of a first schedule, no "Period windows" line follows one that gained nothing; the run stays
// feasible, within its bound, and the same on one and four threads.
TEST(Scheduler, PeriodWindowsThatFindNothingAreNotSweptAgain) {
  struct Case {
    const char* name;
    int side, benches, periods;
    double plant, mining;
  };
  for (const Case& c : {Case{"plant never binds", 8, 4, 5, 1e9, INFINITY},
                        Case{"plant and mining bind", 10, 5, 4, 40, 120}}) {
    SCOPED_TRACE(c.name);
    const Problem p = slopeModel(c.side, c.side, c.benches, c.periods, c.plant, c.mining);
    std::vector<ScheduleResult> results;
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      const test_models::WorkModeRun run = test_models::runInWorkMode(p, threads, 2);
      results.push_back(run.result);
      const ScheduleResult& r = results.back();
      int windowLines = 0;
      bool fruitless = false;
      for (const std::string& line : run.texts) {
        if (line.rfind("Starting again", 0) == 0)
          fruitless = false; // a new polish starts its own sweeps
        if (line.rfind("Period windows gained", 0) != 0)
          continue;
        ++windowLines;
        EXPECT_FALSE(fruitless) << "period windows swept again after a sweep without gain";
        fruitless = line.rfind("Period windows gained 0 ", 0) == 0;
      }
      EXPECT_GT(windowLines, 0);
      if (c.plant > 1e6) // nothing binds: the first schedule is already the optimum
        EXPECT_NEAR(r.objective, r.lpBound, 1e-6 * std::fabs(r.lpBound));
    }
    test_models::expectSameSchedule(results[0], results[1]);
  }
}

// The problem after some blocks are mined, over later periods: those blocks stay for the
// precedence but bring nothing and count in no row; the periods keep their own factors,
// value ranges and bounds.
TEST(Scheduler, LaterPeriodsTakeMinedBlocksOutOfValuesAndRows) {
  Problem p;
  p.blockCount = 3;
  p.periodCount = 4;
  p.destinationCount = 2;
  p.valueRanges = {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}};
  p.rangeOfPeriod = {0, 0, 1, 1};
  p.setDiscountByPeriodIndex(0.1);
  Resource plant{"plant", {{0, 1, 5.0}, {1, 1, 6.0}, {2, 1, 7.0}}, {}};
  for (int t = 0; t < 4; ++t)
    plant.perPeriod.push_back(Bounds{double(t), 100.0 + t});
  plant.weights = {{1, 1, 1.0}, {2, 1, 2.0}};
  p.resources.push_back(plant);
  p.precedence = std::make_shared<ExplicitPrecedence>(std::vector<std::vector<BlockIndex>>{{}, {0}, {1}});

  const Problem q = laterPeriods(p, {0, 1, 0}, 1, 2);
  EXPECT_NO_THROW(q.validate());
  EXPECT_EQ(q.periodCount, 2);
  EXPECT_EQ(q.rangeOfPeriod, (std::vector<int>{0, 1}));
  EXPECT_EQ(q.periodDiscount, (std::vector<double>{p.periodDiscount[1], p.periodDiscount[2]}));
  EXPECT_EQ(q.valueRanges, (std::vector<std::vector<double>>{{1, 2, 0, 0, 5, 6}, {10, 20, 0, 0, 50, 60}}));
  ASSERT_EQ(q.resources.size(), 1u);
  const Resource& r = q.resources[0];
  ASSERT_EQ(r.uses.size(), 2u);
  EXPECT_EQ(r.uses[0].block, 0);
  EXPECT_EQ(r.uses[1].block, 2);
  ASSERT_EQ(r.weights.size(), 1u);
  EXPECT_EQ(r.weights[0].block, 2);
  ASSERT_EQ(r.perPeriod.size(), 2u);
  EXPECT_EQ(r.perPeriod[0].lower, 1.0);
  EXPECT_EQ(r.perPeriod[1].upper, 102.0);
  EXPECT_EQ(q.precedence, p.precedence);
  // The value of a schedule of the later periods adds to the taken blocks' own.
  EXPECT_DOUBLE_EQ(q.value(2, 1, 1), p.value(2, 1, 2));

  EXPECT_THROW(laterPeriods(p, {0, 0, 0}, 3, 2), std::invalid_argument);
  EXPECT_THROW(laterPeriods(p, {0, 0}, 0, 2), std::invalid_argument);
}

// Where nothing is worth mining (every block loses at every destination) a run ends
// with nothing mined, worth nothing, on the clock and in work mode, on one thread and four.
TEST(Scheduler, NothingWorthMiningEndsWithAnEmptySchedule) {
  Problem p = slopeModel(8, 8, 3, 4, 40.0, 140.0);
  ASSERT_GE(p.destinationCount, 2);
  for (std::vector<double>& range : p.valueRanges)
    for (double& v : range)
      v = -std::fabs(v) - 1.0;
  for (double work : {0.0, 2000000.0})
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(work) + " " + std::to_string(threads));
      ScheduleOptions options;
      options.timeLimitSeconds = work > 0.0 ? 60 : 3;
      options.workLimit = work;
      options.threads = threads;
      const ScheduleResult r = Scheduler::solve(p, options, {});
      ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
      EXPECT_TRUE(std::all_of(r.schedule.period.begin(), r.schedule.period.end(), [](std::int32_t t) { return t < 0; }));
      EXPECT_EQ(r.objective, 0.0);
    }
}

// Where the relaxation is cheap against the limit, the first periods are decided one at a
// time on a horizon of two and the rest is run from them, in several passes where the time
// allows: each pass's start is feasible on the whole problem (the status text gives its
// value), the run ends feasible and exact, and in work mode with the same schedule on one
// thread and four. With several destinations too (the runs of two periods hold each block
// to the relaxation's destination, the rest does not), but not in the best-destination run
// beside such a problem.
TEST(Scheduler, PeriodsDecidedAheadGiveAFeasibleStartOnAnyThreadCount) {
  const Problem two = slopeModel(14, 14, 6, 6, 40.0, 140.0);
  std::vector<DestinationIndex> best;
  const Problem one = bestDestinationOnly(two, best);
  for (const Problem* p : {&one, &two}) {
    SCOPED_TRACE(p->destinationCount);
    auto run = [&](int threads) {
      const test_models::WorkModeRun run = test_models::runInWorkMode(
          *p, threads, 5, 4000000, [](ScheduleOptions& o) { o.lookaheadPassSeconds = 0.5; });
      int ahead = 0, beside = 0, second = 0;
      for (const std::string& t : run.texts) {
        ahead += t.rfind("Periods decided on a short horizon (", 0) == 0 && t.find("):") != std::string::npos;
        beside += t.find("Best destinations: Periods decided") != std::string::npos;
        second += t.rfind("Periods ahead (pass 2), the rest: Schedule value ", 0) == 0;
      }
      EXPECT_GE(ahead, 2);
      EXPECT_EQ(second, 1);
      EXPECT_EQ(beside, 0);
      return run.result;
    };
    const ScheduleResult single = run(1), four = run(4);
    EXPECT_EQ(single.schedule.period, four.schedule.period);
    EXPECT_EQ(single.schedule.destination, four.schedule.destination);
    EXPECT_DOUBLE_EQ(single.objective, four.objective);
  }
}

// In work mode the clock stays a cap for the runs that decide periods ahead too: with work
// for minutes and a cap of a few seconds the run ends near its cap, feasible.
TEST(Scheduler, WallCapHoldsWhileDecidingPeriodsAhead) {
  std::vector<DestinationIndex> best;
  const Problem p = bestDestinationOnly(slopeModel(14, 14, 6, 6, 40.0, 140.0), best);
  test_models::Texts texts;
  ScheduleOptions options;
  options.timeLimitSeconds = 4;
  options.workLimit = 4e9;
  options.threads = 2;
  const auto start = std::chrono::steady_clock::now();
  const ScheduleResult r = Scheduler::solve(p, options, texts.callbacks());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
  EXPECT_TRUE(ScheduleChecker::check(p, r.schedule).feasible);
  EXPECT_TRUE(std::any_of(texts.lines.begin(), texts.lines.end(),
                          [](const std::string& t) { return t.rfind("Periods ahead, period 1: ", 0) == 0; }));
  EXPECT_LT(took, 4.0 + 4.0); // slack for a loaded machine; without the cap it ran for minutes
}

// A cancel while the periods ahead are being decided (their runs' texts are the run's)
// ends the run within a second (of work: see processorSeconds), as interrupted, with no
// schedule.
TEST(Scheduler, CancelWhileDecidingPeriodsAheadEndsTheRunWithinASecond) {
  std::vector<DestinationIndex> best;
  const Problem p = bestDestinationOnly(slopeModel(14, 14, 6, 6, 40.0, 140.0), best);
  for (const std::string inside : {"Periods ahead, period 1: ", "Periods ahead, period 2: ", "Periods ahead, the rest: "}) {
    SCOPED_TRACE(inside);
    // Cancelled from the moment the text is told.
    struct State : test_models::CancelClock {
      std::string inside;
      bool decided = false;
    } state;
    state.inside = inside;
    state.cancelAt = std::numeric_limits<double>::infinity();
    Callbacks cb;
    cb.context = &state;
    cb.info = [](void* x, const char* text) {
      auto* s = static_cast<State*>(x);
      const std::string t = text;
      if (!s->cancelled && t.rfind(s->inside, 0) == 0)
        s->cancelNow();
      s->decided = s->decided || t.rfind("Periods decided", 0) == 0;
    };
    cb.cancelled = [](void* x) { return static_cast<State*>(x)->due(); };
    ScheduleOptions options;
    options.timeLimitSeconds = 20;
    options.threads = 4;
    const ScheduleResult r = Scheduler::solve(p, options, cb);
    EXPECT_EQ(r.status, RunStatus::Interrupted);
    EXPECT_TRUE(r.schedule.period.empty());
    ASSERT_TRUE(state.cancelled);
    EXPECT_FALSE(state.decided);
    EXPECT_LT(state.processorSinceCancel(), 1.0);
    EXPECT_LT(state.seconds() - state.cancelAt, test_models::kStuckCancelSeconds) << "no wait on a timer either";
  }
}

// Without a limit (none set, or "<unlimited>") every step is decided by counted work: the
// search beside the relaxation and where it ends, the best-destination run beside the whole
// problem, whether to stop it, the wait for it, and whether the periods are decided ahead.
// So one thread and four end on the same schedule, whatever either took on the clock.
TEST(SchedulerRegression, ARunWithoutALimitTakesTheSameStepsOnOneAndFourThreads) {
  const Problem p = patchyModel(24, 24, 8, 8, 60.0, 150.0);
  struct Case {
    const char* what;
    bool searchBeside; // the best-destination restriction searched beside the relaxation
    std::vector<const char*> texts; // each path taken says so
  };
  const Case cases[] = {
      {"a best-destination run beside", false, {"Best destinations: ", "Periods decided on a short horizon"}},
      {"a search beside the relaxation", true, {"Early search: "}},
  };
  for (const Case& c : cases)
    for (Pacing pacing : {Pacing::Automatic, Pacing::Unlimited}) {
      SCOPED_TRACE(std::string(c.what) + (pacing == Pacing::Automatic ? ", none set" : ", unlimited"));
      auto run = [&](int threads) {
        ScheduleOptions options;
        options.pacing = pacing;
        options.timeLimitSeconds = pacing == Pacing::Automatic ? 3600.0 : 0.0; // a cap only
        options.threads = threads;
        options.seed = 11;
        options.pacedSearchPerBlockPeriod = 0.0;
        // Enough for the periods ahead (they need 2 s of the search).
        options.pacedSearchMin = 4.5;
        if (c.searchBeside) {
          options.bestDestinationRunBlocks = 0;
          options.earlySearchBlocks = 0;
        }
        test_models::Texts texts;
        ScheduleResult r = Scheduler::solve(p, options, texts.callbacks());
        EXPECT_EQ(r.status, RunStatus::Ok) << r.message;
        EXPECT_TRUE(ScheduleChecker::check(p, r.schedule).feasible);
        return std::make_pair(r, texts.lines);
      };
      const auto [one, oneTexts] = run(1);
      const auto [four, fourTexts] = run(4);
      test_models::expectSameSchedule(one, four);
      for (const char* start : c.texts)
        EXPECT_TRUE(std::any_of(oneTexts.begin(), oneTexts.end(),
                                [&](const std::string& t) { return t.rfind(start, 0) == 0; }))
            << start;
    }
}

// Past its cap a run without a limit ends within seconds with its best schedule, whether the
// cap strikes in the relaxation or in the search, with a best-destination run beside it or not
// (that run has half the cap). A phase begun past the cap measured its budget from its own
// start and ran it out. The cap is given in work here, so where it strikes does not depend on
// the machine; the search's own work would take the run far past it.
TEST(SchedulerRegression, PastItsCapARunEndsWithinSeconds) {
  const Problem two = patchyModel(24, 24, 8, 8, 60.0, 150.0);
  std::vector<DestinationIndex> best;
  const Problem one = bestDestinationOnly(two, best);
  // A virtual second of work: what ending takes (tasks side by side each go on to their own
  // next look).
  const double slack = 1.0 / RunControl::kSecondsPerWork;
  struct Case {
    const char* what;
    const Problem* problem;
    double cap;
    double beside; // share of the cap the run beside has
  };
  const Case cases[] = {
      {"in the relaxation", &one, 2e5, 0.0},
      {"in the search", &one, 6e6, 0.0},
      {"in the search, a best-destination run beside", &two, 6e6, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScheduleOptions options;
    options.pacing = Pacing::Automatic;
    options.safetyCapWork = c.cap;
    options.threads = 2;
    options.seed = 5;
    options.pacedSearchPerBlockPeriod = 0.0;
    options.pacedSearchMin = 40.0;
    // Only the run and the one beside it count.
    options.wholeSearchGap = -1.0;
    const ScheduleResult r = Scheduler::solve(*c.problem, options);
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    const CheckReport check = ScheduleChecker::check(*c.problem, r.schedule);
    EXPECT_TRUE(check.feasible);
    EXPECT_NEAR(check.objective, r.objective, 1e-9 * std::fabs(r.objective));
    EXPECT_GT(r.work, c.cap);
    EXPECT_LT(r.work, c.cap * (1.0 + c.beside) + slack * (c.beside > 0.0 ? 2.0 : 1.0));
  }
}

// A set limit is looked at by every step that may be cut short: the nested pits, the earliest
// periods and the roundings stop at it and say how much of them ran (before, each ran to its
// end: on four busy cores the earliest periods took 4.8 s of a 5 s limit, twice). With a limit
// already passed when they start, none of them does more than it must: no pit, no cone, one
// order of the roundings; the run still ends with a feasible schedule. On the clock and with a
// work limit alike.
TEST(SchedulerRegression, ASetLimitCutsShortEveryStepThatMayStop) {
  const Problem p = patchyModel(24, 24, 8, 8, 60.0, 150.0);
  std::vector<DestinationIndex> best;
  const Problem one = bestDestinationOnly(p, best);
  struct Case {
    const char* what;
    double seconds, work;
  };
  for (const Case& c : {Case{"a millisecond", 1e-3, 0.0}, Case{"ten units of work", 60.0, 10.0}}) {
    SCOPED_TRACE(c.what);
    ScheduleOptions options;
    options.timeLimitSeconds = c.seconds;
    options.workLimit = c.work;
    options.threads = 2;
    test_models::Texts texts;
    const ScheduleResult r = Scheduler::solve(one, options, texts.callbacks());
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    EXPECT_TRUE(ScheduleChecker::check(one, r.schedule).feasible);
    for (const char* said : {"Nested pits: 0 of 40 before the time limit",
                             "Earliest periods: cut short at the time limit after 0 of 777 blocks",
                             "Rounding: 1 of 20 orders before the time limit"})
      EXPECT_NE(std::find(texts.lines.begin(), texts.lines.end(), said), texts.lines.end()) << said;
  }
}

// A run without a limit of `p` on `threads`, its search's work `searchSeconds` whatever the
// model's size; what it told goes to `told`.
ScheduleResult runWithoutALimit(const Problem& p, int threads, double searchSeconds, Told& told) {
  ScheduleOptions options;
  options.pacing = Pacing::Unlimited;
  options.threads = threads;
  options.seed = 3;
  options.pacedSearchPerBlockPeriod = 0.0;
  options.pacedSearchMin = searchSeconds;
  return Scheduler::solve(p, options, told.callbacks());
}

// Without a limit the bar also moves while the relaxation prices its points, not only by
// the gap once an iteration has ended: an iteration of a large model takes half a minute on
// two cores, and the first gives no gap to move by.
TEST(SchedulerRegression, TheBarMovesWhileTheRelaxationIterates) {
  const Problem p = patchyModel(30, 30, 8, 12, 40.0, 110.0);
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Told told;
    const ScheduleResult r = runWithoutALimit(p, threads, 1.0, told);
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    const size_t from = told.first("Solving the linear relaxation");
    const size_t to = told.first("The linear relaxation ended at ");
    ASSERT_LT(from, to);
    int iterations = 0;
    for (size_t k = from; k < to; ++k)
      iterations += told.events[k].text && told.events[k].said.rfind("LP iteration ", 0) == 0;
    const std::vector<double> bar = told.fractions(from, to);
    ASSERT_GE(iterations, 4);
    // By the gap alone the bar moves at most once an iteration (not after the first).
    EXPECT_GT(bar.size(), size_t(iterations) + 1);
    for (size_t k = 1; k < bar.size(); ++k)
      EXPECT_GE(bar[k], bar[k - 1]);
    EXPECT_LE(bar.back(), 0.5 + 1e-9);
  }
}

// Without a limit the bar follows the search's work as it is done, through every step (the
// first local search of the roundings side by side, the cone moves, the windows, the rounds
// while it gains): where the bar counts work, no step moves it by more than 2.5 % at once,
// however its work is shared among the threads. Before, work on other threads counted only
// once a step had ended, and the runs that decide periods ahead only once each had ended: in
// the window the bar stood at 68 % for two minutes.
TEST(SchedulerRegression, TheBarFollowsTheSearchAsItsWorkIsDone) {
  const Problem p = patchyModel(24, 24, 8, 8, 60.0, 150.0);
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Told told;
    const ScheduleResult r = runWithoutALimit(p, threads, 8.0, told);
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    const size_t from = told.first("The linear relaxation ended at ");
    const size_t to = told.last("Search on while it gains, round ");
    ASSERT_LT(from, to);
    // From the last value before the search to the end of its last round.
    std::vector<double> bar = told.fractions(0, from);
    ASSERT_FALSE(bar.empty());
    bar.erase(bar.begin(), bar.end() - 1);
    const std::vector<double> search = told.fractions(from, to);
    bar.insert(bar.end(), search.begin(), search.end());
    EXPECT_GT(bar.back(), 0.85);
    for (size_t k = 1; k < bar.size(); ++k)
      EXPECT_LE(bar[k] - bar[k - 1], 0.025) << "from " << bar[k - 1];
  }
}
