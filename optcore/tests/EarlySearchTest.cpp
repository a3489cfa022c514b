#include "optcore/EarlySearch.h"
#include "optcore/ListScheduler.h"
#include "optcore/LocalSearch.h"
#include "optcore/ScheduleModel.h"
#include "optcore/RunControl.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/Scheduler.h"

#include "SlopeModels.h"
#include "RunChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <sstream>
#include <thread>

using namespace optcore;
using test_models::firstRounding;
using test_models::slopeModel;
using test_models::Texts;

// A control behind a gate stops exactly where the gate was closed in work mode, however
// the allowances before reached it and whenever the thread ran: the work it did is the
// same every time.
TEST(EarlySearch, GateStopsAtTheSameWorkWhateverTheTiming) {
  const double unit = RunControl::kSecondsPerWork;
  std::vector<double> ends;
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    RunControl run = RunControl::byWork({}, 1e9, 60);
    auto gate = std::make_shared<RunControl::Gate>();
    gate->allow(0.0);
    RunControl side = run.detached(gate);
    double done = -1.0;
    bool cut = false;
    std::thread thread([&] {
      try {
        for (;;)
          side.poll();
      } catch (const DeadlinePassed&) {
        cut = true;
      }
      done = side.work();
    });
    std::mt19937 pace(trial);
    for (int step = 1; step <= 20; ++step) {
      std::this_thread::sleep_for(std::chrono::microseconds(pace() % 3000));
      gate->allow(step * 1000 * unit);
    }
    gate->close(25000.5 * unit);
    thread.join();
    EXPECT_TRUE(cut);
    ends.push_back(done);
  }
  EXPECT_DOUBLE_EQ(ends[0], 25001.0);
  EXPECT_DOUBLE_EQ(ends[1], ends[0]);
  EXPECT_DOUBLE_EQ(ends[2], ends[0]);
}

// A stopped control behind an open gate ends as interrupted instead of waiting for ever.
TEST(EarlySearch, StopEndsAWaitingSearch) {
  RunControl run = RunControl::byWork({}, 1e9, 60);
  auto gate = std::make_shared<RunControl::Gate>();
  gate->allow(10 * RunControl::kSecondsPerWork);
  RunControl side = run.detached(gate);
  bool interrupted = false;
  std::thread thread([&] {
    try {
      for (;;)
        side.poll();
    } catch (const Interrupted&) {
      interrupted = true;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  side.stop();
  thread.join();
  EXPECT_TRUE(interrupted);
}

// A pit without a block (nothing worth mining) gives the search nothing to do: it ends at
// once without a schedule, on the clock and in work mode, instead of running rounds that
// never reach the gate (a run then waited for it for ever).
TEST(EarlySearch, AnEmptyPitEndsTheSearchAtOnce) {
  Problem p = slopeModel(4, 4, 2, 3);
  for (std::vector<double>& range : p.valueRanges)
    for (double& v : range)
      v = -std::fabs(v) - 1.0;
  const std::vector<std::uint8_t> pit(p.blockCount, 0);
  const ScheduleModel model = ScheduleModel::build(p, pit);
  ASSERT_EQ(model.activeCount(), 0);
  for (bool work : {false, true}) {
    SCOPED_TRACE(work);
    for (const ScheduleModel* whole : {&model, static_cast<const ScheduleModel*>(nullptr)}) {
      RunControl run = work ? RunControl::byWork({}, 1e6, 60) : RunControl({}, 60);
      EarlySearch early(p, pit, 1, 1, 30.0, whole); // one thread: no pool between it and its control
      early.start(run, {}, {}, {}, {});
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const test_models::CancelClock clock;
      const double from = test_models::processorSeconds();
      EXPECT_EQ(early.finish(run, run.elapsedSeconds()), nullptr);
      EXPECT_LT(test_models::processorSeconds() - from, 1.0);
      EXPECT_LT(clock.seconds(), test_models::kStuckCancelSeconds) << "no wait on a timer either";
    }
  }
}

// Beside the relaxation, from an early master: the best-destination restriction where the
// best-destination run is left out (as on models too large for it), the problem itself
// otherwise (here beside the best-destination run, from the first master within a gap).
// The run stays feasible, its value exact and within its bound, never ends below the early
// search's schedule, and gives the same schedule on one thread and on four in work mode.
TEST(EarlySearch, SearchBesideTheRelaxationIsSoundAndIndependentOfTheThreads) {
  struct Case {
    int nx, ny, nz, periods;
    double plant, mining;
    int fromIteration;
    double tolerance; // where the relaxation stops (the models count as large here)
    std::uint64_t seed;
    double work;
    double wholeGap; // < 0: the restriction is searched
  };
  const Case cases[] = {
      {12, 12, 5, 6, 30.0, 70.0, 1, 1e-3, 1, 800000, -1.0},
      {14, 14, 6, 5, 40.0, 100.0, 2, 1e-5, 2, 1000000, -1.0},
      {16, 16, 6, 8, 35.0, 90.0, 1, 1e-5, 3, 1200000, -1.0},
      {12, 12, 5, 6, 30.0, 70.0, 1, 1e-5, 4, 800000, 1.0},
      {16, 16, 6, 8, 35.0, 90.0, 1, 1e-5, 5, 1200000, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const Problem p = slopeModel(c.nx, c.ny, c.nz, c.periods, c.plant, c.mining);
    const bool whole = c.wholeGap >= 0.0;
    std::vector<ScheduleResult> results;
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      ScheduleOptions options;
      options.timeLimitSeconds = 300; // a cap only
      options.workLimit = c.work;
      options.seed = c.seed;
      options.threads = threads;
      options.earlySearchIteration = c.fromIteration;
      options.lpGapToleranceLarge = c.tolerance;
      options.wholeSearchGap = c.wholeGap;
      if (!whole) {
        options.bestDestinationRunBlocks = 0;
        options.earlySearchBlocks = 0;
      }
      Texts texts;
      const ScheduleResult r = Scheduler::solve(p, options, texts.callbacks());
      ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
      const double early = texts.valueAfter("Early search: Schedule value ");
      ASSERT_FALSE(std::isnan(early)) << "the search beside the relaxation did not run";
      const CheckReport check = ScheduleChecker::check(p, r.schedule);
      EXPECT_TRUE(check.feasible) << (check.violations.empty() ? "" : check.violations[0]);
      EXPECT_NEAR(check.objective, r.objective, 1e-9 * std::fabs(r.objective));
      EXPECT_LE(r.objective, r.lpBound * (1 + 1e-9));
      EXPECT_GE(r.objective, early - 0.5); // the texts give whole units
      // Its schedule came back as a start, worth what it was worth there.
      std::ostringstream start;
      start.setf(std::ios::fixed);
      start.precision(0);
      start << (whole ? "Schedule of the search beside the relaxation " : "Best-destination schedule ") << early;
      EXPECT_NE(std::find(texts.lines.begin(), texts.lines.end(), start.str()), texts.lines.end());
      results.push_back(r);
    }
    EXPECT_EQ(results[0].schedule.period, results[1].schedule.period);
    EXPECT_EQ(results[0].schedule.destination, results[1].schedule.destination);
    EXPECT_DOUBLE_EQ(results[0].objective, results[1].objective);
    EXPECT_DOUBLE_EQ(results[0].lpBound, results[1].lpBound);
  }
}

// The best-destination problem keeps every block's best value and only the uses of that
// destination: hand-checked on three blocks.
TEST(EarlySearch, BestDestinationProblemKeepsTheBestValueAndItsUses) {
  Problem p;
  p.blockCount = 3;
  p.periodCount = 1;
  p.destinationCount = 2;
  p.valueRanges = {{-1.0, 5.0, -2.0, -3.0, 4.0, 1.0}};
  p.setDiscountByPeriodIndex(0.0);
  Resource plant{"plant", {{0, 1, 2.0}, {1, 1, 3.0}, {2, 1, 4.0}}, {Bounds{-INFINITY, 10.0}}};
  Resource dump{"dump", {{0, 0, 1.0}, {1, 0, 1.0}, {2, 0, 1.0}}, {Bounds{-INFINITY, 10.0}}};
  p.resources = {plant, dump};
  std::vector<DestinationIndex> best;
  const Problem one = bestDestinationProblem(p, best);
  EXPECT_EQ(best, (std::vector<DestinationIndex>{1, 0, 0}));
  EXPECT_EQ(one.destinationCount, 1);
  EXPECT_EQ(one.valueRanges[0], (std::vector<double>{5.0, -2.0, 4.0}));
  ASSERT_EQ(one.resources[0].uses.size(), 1u);
  EXPECT_EQ(one.resources[0].uses[0].block, 0);
  EXPECT_EQ(one.resources[1].uses.size(), 2u);
}

// A local search on a scope moves only the scope's blocks (and exchange partners), keeps
// the schedule feasible and its value exact, and only gains.
TEST(RegionalSearch, ScopedSearchMovesOnlyItsScopeAndStaysSound) {
  const Problem p = slopeModel(14, 14, 6, 6, 40.0, 120.0);
  const ScheduleModel model = ScheduleModel::build(p, {});
  const std::int32_t m = model.activeCount();
  const ActiveSchedule first = firstRounding(model);
  struct Case {
    const char* name;
    std::int32_t every; // every n-th block of the topological order is in the scope
  };
  for (const Case& c : {Case{"every block", 1}, Case{"every third", 3}, Case{"every tenth", 10}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> scope;
    for (std::int32_t h = 0; h < m; h += c.every)
      scope.push_back(model.topoOrder[h]);
    std::vector<std::uint8_t> inScope(m, 0);
    for (std::int32_t i : scope)
      inScope[i] = 1;
    ActiveSchedule s = first;
    RunControl control;
    LocalSearch::improve(model, s, control, 10.0, nullptr, 1, false, &scope);
    // A block outside the scope moves only as the partner of an exchange with one inside.
    std::int32_t movedIn = 0, movedOut = 0;
    for (std::int32_t i = 0; i < m; ++i)
      if (s.period[i] != first.period[i] || s.destination[i] != first.destination[i])
        ++(inScope[i] ? movedIn : movedOut);
    EXPECT_GT(movedIn, 0);
    EXPECT_LE(movedOut, movedIn);
    if (c.every == 1)
      EXPECT_EQ(movedOut, 0);
    EXPECT_GE(s.value, first.value);
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, s));
    LocalSearch::improve(model, s, control, 10.0, nullptr, 50, false, &scope);
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, s));
  }
}

// The destination exchanges of a scoped pass keep lists of the scope's blocks alone; on a
// scope of every block they must see what an unscoped pass sees, in the same order. One
// period leaves the exchanges of periods out, so the two passes must end alike to the bit.
TEST(RegionalSearch, ScopeOfEveryBlockExchangesDestinationsAsWithoutAScope) {
  struct Case {
    const char* name;
    double plant, mining;
  };
  for (const Case& c : {Case{"plant full", 60.0, INFINITY}, Case{"plant and mining full", 90.0, 250.0},
                        Case{"plant nearly empty", 8.0, 400.0}}) {
    SCOPED_TRACE(c.name);
    const Problem p = slopeModel(12, 12, 5, 1, c.plant, c.mining);
    const ScheduleModel model = ScheduleModel::build(p, {});
    const ActiveSchedule first = firstRounding(model);
    ActiveSchedule plain = first, scoped = first;
    RunControl control;
    LocalSearch::improve(model, plain, control, 10.0, nullptr, 1);
    LocalSearch::improve(model, scoped, control, 10.0, nullptr, 1, false, &model.topoOrder);
    EXPECT_EQ(scoped.period, plain.period);
    EXPECT_EQ(scoped.destination, plain.destination);
    EXPECT_EQ(scoped.used, plain.used);
    EXPECT_EQ(scoped.value, plain.value);
    EXPECT_GE(plain.value, first.value);
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, scoped));
  }
}

// Focused passes (the large models' passes, asked for here on a small one: after the first
// pass only blocks that moved and their neighbours are looked at again) keep the descent and
// the kicks sound: feasible, exact, no worse than the start, the same on one thread and on
// four in work mode.
TEST(RegionalSearch, FocusedPassesAreSoundAndIndependentOfTheThreads) {
  const Problem p = slopeModel(30, 30, 8, 8, 150.0, 600.0);
  const ScheduleModel model = ScheduleModel::build(p, {});
  const ActiveSchedule first = firstRounding(model);
  ActiveSchedule start = first;
  {
    RunControl control;
    LocalSearch::improve(model, start, control, 10.0, nullptr, 50, false, nullptr, 0);
    EXPECT_GT(start.value, first.value);
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, start));
  }
  std::vector<ActiveSchedule> ends;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    ActiveSchedule s = start;
    RunControl control = RunControl::byWork({}, 3e6, 120);
    TaskPool pool(threads);
    const long long kicks =
        LocalSearch::iterate(model, s, control, control.timeLimit(), INFINITY, 11, false, &pool, 8, 0);
    EXPECT_GT(kicks, 8);
    EXPECT_GE(s.value, start.value);
    ASSERT_NO_FATAL_FAILURE(test_models::expectSound(p, model, s));
    ends.push_back(s);
  }
  EXPECT_EQ(ends[0].period, ends[1].period);
  EXPECT_EQ(ends[0].destination, ends[1].destination);
  EXPECT_DOUBLE_EQ(ends[0].value, ends[1].value);
}

// A cancel while the search beside the relaxation runs (or waits at its gate in work mode)
// stops both within a second: the run ends interrupted with no schedule. The second is
// counted in processor time, the work done after the cancel: a busy machine stretches the
// wall clock, not the work.
TEST(EarlySearch, CancelStopsTheSearchBesideTheRelaxationWithinASecond) {
  const Problem p = slopeModel(30, 30, 10, 10, 40.0, 150.0);
  struct Case {
    double cancelAt;
    double workLimit; // 0: on the clock
    bool whole;       // the problem itself searched, beside the best-destination run
  };
  for (const Case& c : {Case{0.3, 0.0, false}, Case{1.5, 0.0, false}, Case{1.5, 2e7, false}, Case{1.5, 0.0, true},
                        Case{1.5, 2e7, true}}) {
    SCOPED_TRACE(std::to_string(c.cancelAt) + (c.workLimit > 0 ? " s, work mode" : " s") +
                 (c.whole ? ", the whole problem" : ""));
    struct Clock : test_models::CancelClock {
      std::atomic<bool> besideStarted{false};
    } clock;
    clock.cancelAt = c.cancelAt;
    Callbacks cb;
    cb.context = &clock;
    cb.info = [](void* x, const char* text) {
      if (std::string(text).rfind("Searching beside the relaxation", 0) == 0)
        static_cast<Clock*>(x)->besideStarted = true;
    };
    cb.cancelled = [](void* x) { return static_cast<Clock*>(x)->due(); };
    ScheduleOptions options;
    options.timeLimitSeconds = 60;
    options.workLimit = c.workLimit;
    options.threads = 4;
    options.earlySearchIteration = 1;
    if (c.whole) {
      options.wholeSearchGap = 1.0;
    } else {
      options.bestDestinationRunBlocks = 0;
      options.earlySearchBlocks = 0;
    }
    const ScheduleResult r = Scheduler::solve(p, options, cb);
    EXPECT_EQ(r.status, RunStatus::Interrupted);
    EXPECT_TRUE(r.schedule.period.empty());
    ASSERT_TRUE(clock.cancelled);
    EXPECT_LT(clock.processorSinceCancel(), 1.0);
    EXPECT_LT(clock.seconds() - c.cancelAt, test_models::kStuckCancelSeconds) << "no wait on a timer either";
    if (c.cancelAt > 1.0)
      EXPECT_TRUE(clock.besideStarted);
  }
}
