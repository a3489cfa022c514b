#pragma once

#include "optcore/ListScheduler.h"

#include <cstdint>
#include <vector>

namespace optcore {

class RunControl;
class TaskPool;

/// Improves a feasible schedule by single-block moves that keep it feasible: to another
/// period between its predecessors' and its successors' periods and/or another destination,
/// into the schedule when its predecessors are mined, or out of it when nothing mined
/// depends on it; exchanges of two blocks' periods or destinations. First improvement,
/// passes until none improves or the time is up.
class LocalSearch {
public:
  /// Models of at least this many active blocks (`focusFrom`) search in focused passes:
  /// after the first, a pass looks only at the blocks that moved in the one before and at
  /// their predecessors and successors, so a descent from a kick costs what it changes,
  /// not the model.
  static constexpr std::int32_t kFocusedPassBlocks = 50000;
  /// Returns the number of improving moves made; s.value stays exact. With `scale`, block
  /// i's values at destination d count scale[i * D + d] times (s.value must then be that
  /// scaled value). With `stockpiles`, a block may also wait on its destination's stockpile.
  /// With `scope` (active blocks in topological order), only those blocks move (their
  /// exchange partners may lie anywhere): a pass costs what the scope holds, not the model.
  static long long improve(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                           double secondsBudget, const std::vector<double>* scale = nullptr,
                           int maxPasses = 50, bool stockpiles = false,
                           const std::vector<std::int32_t>* scope = nullptr,
                           std::int32_t focusFrom = kFocusedPassBlocks);

  /// Iterated local search: perturbs every block's value at every destination by random
  /// noise, improves for the perturbed values, then for the true ones, and keeps the
  /// result when it is better.
  /// Escapes the local optima of `improve` where every period's capacity is taken.
  /// Stops at the time budget, at `bound` (an upper bound on the value) or after
  /// kMaxKicksWithoutGain kicks in a row that found nothing better.
  /// Returns the number of kicks; `best` stays feasible and only improves.
  /// With a pool, kicks run in rounds from the same schedule, one per task, and the best
  /// gain of a round is kept: `tasksPerRound` of them (0: one per thread). A fixed count
  /// makes the kicks, and so the schedule, the same on any number of threads.
  static long long iterate(const ScheduleModel& model, ActiveSchedule& best, RunControl& control,
                           double secondsBudget, double bound, std::uint64_t seed,
                           bool stockpiles = false, TaskPool* pool = nullptr,
                           int tasksPerRound = 0, std::int32_t focusFrom = kFocusedPassBlocks);
  static constexpr long long kMaxKicksWithoutGain = 2000;
  /// Passes of the search under noise: a kick, not a descent to convergence.
  static constexpr int kKickPasses = 3;

  /// Value of s, with or without the per-block scale.
  static double value(const ScheduleModel& model, const ActiveSchedule& s,
                      const std::vector<double>* scale);
};

} // namespace optcore
