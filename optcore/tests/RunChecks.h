#pragma once

#include "optcore/ListScheduler.h"
#include "optcore/LocalSearch.h"
#include "optcore/Problem.h"
#include "optcore/ScheduleModel.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

namespace optcore::test_models {

// Seconds of processor time all threads of this process have used. The span between two
// readings is the work done in it, which a busy machine does not stretch as it stretches
// the wall clock: "stops within a second" is checked in these seconds.
inline double processorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The desktop reports a cancel as stuck once this much wall time has passed since it was
// asked for: sleeping or waiting counts there, however little processor time it uses.
constexpr double kStuckCancelSeconds = 5.0;

// Cancels a run once cancelAt seconds have passed since it was made, and notes the
// processor time at the first cancel, so that a test bounds the work done after it.
struct CancelClock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::atomic<double> cancelAt{0.0};  // set by one engine thread, read by others
  std::atomic<bool> cancelled{false};
  std::atomic<double> processorAtCancel{0.0};

  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The engine's cancel callback: whether the run is to stop now.
  bool due() {
    if (seconds() < cancelAt)
      return false;
    bool first = false;
    if (cancelled.compare_exchange_strong(first, true))
      processorAtCancel = processorSeconds();
    return true;
  }
  // Cancels from now on, whatever cancelAt said.
  void cancelNow() {
    cancelAt = seconds();
    due();
  }
  double processorSinceCancel() const { return processorSeconds() - processorAtCancel; }
};

// A first schedule to improve: every block in topological order, plant (destination 1)
// before dump, as far as the rows allow.
inline ActiveSchedule firstRounding(const ScheduleModel& model) {
  const std::int32_t m = model.activeCount();
  std::vector<std::uint8_t> all(m, 1);
  std::vector<std::int16_t> destinations;
  for (std::int32_t i = 0; i < m; ++i)
    destinations.insert(destinations.end(), {1, 0});
  return ListScheduler::schedule(model, model.topoOrder, all, destinations, false);
}

// The status texts of a run.
struct Texts {
  std::vector<std::string> lines;
  Callbacks callbacks() {
    Callbacks cb;
    cb.context = this;
    cb.info = [](void* c, const char* text) { static_cast<Texts*>(c)->lines.push_back(text); };
    return cb;
  }
  // The number a text starting with `prefix` ends with; NaN when no text does.
  double valueAfter(const std::string& prefix) const {
    for (const std::string& line : lines)
      if (line.rfind(prefix, 0) == 0)
        return std::stod(line.substr(prefix.size()));
    return NAN;
  }
};

// A whole run in work mode (the clock only a cap) with the status texts it gave.
struct WorkModeRun {
  ScheduleResult result;
  std::vector<std::string> texts;
};

// Runs p and holds the result against the independent checker: feasible, its value exact,
// never above its bound.
inline WorkModeRun runInWorkMode(const Problem& p, int threads, std::uint64_t seed, double workLimit = 1500000,
                                 const std::function<void(ScheduleOptions&)>& adjust = {}) {
  WorkModeRun run;
  Texts texts;
  ScheduleOptions options;
  options.timeLimitSeconds = 120; // a cap only
  options.workLimit = workLimit;
  options.threads = threads;
  options.seed = seed;
  if (adjust)
    adjust(options);
  run.result = Scheduler::solve(p, options, texts.callbacks());
  run.texts = std::move(texts.lines);
  const ScheduleResult& r = run.result;
  EXPECT_EQ(r.status, RunStatus::Ok) << r.message;
  if (r.status != RunStatus::Ok)
    return run;
  const CheckReport check = ScheduleChecker::check(p, r.schedule);
  EXPECT_TRUE(check.feasible) << (check.violations.empty() ? "" : check.violations[0]);
  EXPECT_NEAR(check.objective, r.objective, 1e-9 * std::fabs(r.objective));
  EXPECT_LE(r.objective, r.lpBound * (1 + 1e-9));
  return run;
}

// A schedule of the active blocks as the problem's schedule (processed when mined).
inline Schedule toSchedule(const Problem& p, const ScheduleModel& model, const ActiveSchedule& s) {
  Schedule out = Schedule::empty(p.blockCount);
  for (std::int32_t i = 0; i < model.activeCount(); ++i) {
    out.period[model.blockOf[i]] = s.period[i];
    out.destination[model.blockOf[i]] = s.destination[i];
  }
  return out;
}

// The schedule's running value is exact, and the independent checker finds it feasible and
// worth the same (call it through ASSERT_NO_FATAL_FAILURE to stop at an infeasible one).
inline void expectSound(const Problem& p, const ScheduleModel& model, const ActiveSchedule& s) {
  EXPECT_NEAR(s.value, LocalSearch::value(model, s, nullptr), 1e-9 * std::fabs(s.value));
  const CheckReport check = ScheduleChecker::check(p, toSchedule(p, model, s));
  ASSERT_TRUE(check.feasible) << (check.violations.empty() ? "" : check.violations[0]);
  EXPECT_NEAR(check.objective, s.value, 1e-9 * std::fabs(s.value));
}

inline void expectSameSchedule(const ScheduleResult& a, const ScheduleResult& b) {
  EXPECT_EQ(a.schedule.period, b.schedule.period);
  EXPECT_EQ(a.schedule.destination, b.schedule.destination);
  EXPECT_DOUBLE_EQ(a.objective, b.objective);
}

} // namespace optcore::test_models
