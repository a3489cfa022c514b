#pragma once

#include "optcore/Problem.h"
#include "optcore/RunControl.h"
#include "optcore/UltimatePit.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace optcore {

/// How a run knows when to stop.
enum class Pacing {
  /// The time limit is a hard limit that the run uses up.
  Clock,
  /// No limit set: the relaxation runs until it has converged, the search for a share of
  /// work sized to the model and on while it gains (`Unlimited`'s rules); the time limit
  /// is only a safety cap (a huge model still ends).
  Automatic,
  /// No clock at all: the same rules without a cap; only a cancel ends it early.
  Unlimited,
};

/// Tuning of a scheduling run. Times in seconds of wall clock.
struct ScheduleOptions {
  /// The limit (Clock), the safety cap (Automatic) or nothing (Unlimited).
  double timeLimitSeconds = 60.0;
  /// Ignored in work mode (`workLimit` > 0), where the work limit decides.
  Pacing pacing = Pacing::Clock;
  /// Without a clock: the search's work before its stall rule, in virtual seconds
  /// (RunControl::kSecondsPerWork a unit) per active block and period, and at least / at most.
  /// Sized by measurement (DESIGN.md, the budget curve): since every step counts what it does,
  /// 20 s left zuck_small 0.12 points further from its bound than before.
  double pacedSearchPerBlockPeriod = 1e-4;
  double pacedSearchMin = 40.0;
  double pacedSearchMax = 3600.0;
  /// Then the stall rule: rounds of iterated search, each this share of that work, until
  /// `stallPatience` rounds in a row gain less than `stallGain` of the schedule's value, at
  /// most `stallRounds`.
  double stallRoundShare = 0.25;
  double stallGain = 1e-4;
  /// A round's gain is noisy: Plant 15 Mtpa gained 0.001 % in one round and 0.03 % in the next.
  int stallPatience = 2;
  /// Plant 15 Mtpa still gained 0.01-0.04 % in each of eight rounds, where Plant 10 Mtpa
  /// stalls after one or two.
  int stallRounds = 16;
  /// Share of the time limit the LP relaxation may use before rounding starts.
  double lpTimeShare = 0.6;
  /// Relative gap at which the LP decomposition stops.
  double lpGapTolerance = 1e-5;
  /// The same on models of at least `earlySearchBlocks` active blocks, where an iteration
  /// costs many seconds and the last ones move the bound by little; the bound is then the
  /// Lagrangian one (the least so far), a little above the LP. Also where the search runs
  /// beside the relaxation: the roundings of a converged master start the search within 2 %
  /// of the bound on the 1 M-block scenario, those of the second iteration's 8 %.
  double lpGapToleranceLarge = 1e-3;
  int maxLpIterations = 300;
  /// Threads the run may use; 0 uses every core.
  int threads = 0;
  /// Seed of the search's random choices.
  std::uint64_t seed = 0;
  /// Work units in place of the clock (> 0): the run then takes the same steps whatever the
  /// machine, its load or the thread count, so the same seed gives the same schedule; the
  /// time limit still caps it.
  double workLimit = 0.0;
  /// Pacing::Automatic: the safety cap in work units instead of `timeLimitSeconds` of the wall
  /// clock (> 0), so that where it strikes is the same on any machine (tests and benches).
  double safetyCapWork = 0.0;
  /// Models of at least this many active blocks that have a best-destination restriction
  /// but no best-destination run (too large for one) search it beside the relaxation, from
  /// the master of iteration `earlySearchIteration` on.
  std::int32_t earlySearchBlocks = 50000;
  /// Problems of at most this many blocks with several destinations run their
  /// best-destination problem beside the whole (above it the second pit, model and
  /// relaxation would cost as much as the run itself).
  std::int64_t bestDestinationRunBlocks = 250000;
  int earlySearchIteration = 1;
  /// Where no restriction is searched beside the relaxation (smaller models, or beside a
  /// best-destination run), the problem itself is, on the cores the closures leave, from
  /// the first master within this relative gap of the relaxation's bound on (no stockpile,
  /// no shape rule); its schedule joins the starts. Negative: never.
  double wholeSearchGap = 0.02;
  /// Periods decided one at a time, each by a run of the problem over that period and the
  /// next, before a run of the rest gives a start of its own (in several passes with seeds
  /// of their own where the time allows, each a start); where the relaxation was
  /// cheap against the limit (it converged within a quarter of it), below
  /// `earlySearchBlocks` active blocks, at least four periods, no stockpile, no shape
  /// rule; not in the best-destination run (its search needs the time). With several
  /// destinations the runs of two periods keep each block at the relaxation's destination
  /// (chosen freely there, they sent too much to the plant too early). 0: never.
  int lookaheadLevels = 2;
  /// The periods ahead run in as many passes as get this long each (at most four): the
  /// runs of two periods settle within seconds, and the first periods they take depend on
  /// their seeds more than on their time.
  double lookaheadPassSeconds = 8.0;
};

/// The engine's time limit where `spent` seconds of a run's `limit` went before it (reading
/// the scenario or the instance): the rest, never less than half of the limit.
inline double engineTimeLimit(double limit, double spent) { return std::max(0.5 * limit, limit - spent); }

/// Outcome of a scheduling run; the schedule is feasible whenever status is Ok.
struct ScheduleResult {
  RunStatus status = RunStatus::Failed;
  std::string message;
  Schedule schedule;
  double objective = 0.0; ///< discounted value of the schedule less the penalties
  double penalty = 0.0;   ///< what the soft rows' missed bounds cost (not discounted)
  /// With shape rules: the objective of the schedule the run found before shaping it to
  /// them; NaN without.
  double valueWithoutShapes = std::numeric_limits<double>::quiet_NaN();
  /// Upper bound on the objective: the least of the LP relaxation's (Lagrangian), the
  /// ultimate pit's and the nested pits'; the relaxation's is left out where it does not hold
  /// (stockpiles, soft averages); infinite when none holds.
  double lpBound = 0.0;
  /// What the bound is: "LP bound" (the relaxation solved to its tolerance), "Lagrangian
  /// bound" (a relaxation stopped early: still an upper bound), "ultimate pit bound",
  /// "nested pit bound" or "no bound".
  std::string boundKind;
  double lpValue = 0.0;   ///< value of the best fractional schedule found
  int lpIterations = 0;
  std::vector<std::string> warnings;
  /// Work units the run counted (RunControl::work), with the searches and the
  /// best-destination run beside it: 0 on the clock (tests and benches).
  double work = 0.0;
};

/// Schedules a Problem: ultimate-pit reduction, LP relaxation by the Bienstock-Zuckerberg
/// decomposition (skipped when it cannot converge in time), TopoSort-style rounding from
/// several orders derived from the LP and from nested pits, then local search, iterated
/// local search and window re-optimisation until the time limit. Runs on the calling
/// thread and calls the callbacks there.
class Scheduler {
public:
  static ScheduleResult solve(const Problem& problem, const ScheduleOptions& options,
                              const Callbacks& callbacks = {});
};

} // namespace optcore
