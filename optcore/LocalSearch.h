#pragma once

#include "optcore/ListScheduler.h"

#include <cstdint>
#include <string>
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
  /// With `firstFocus` on a model that searches in focused passes, the first pass too looks
  /// only at those blocks and their neighbours (what changed since the schedule was last a
  /// local optimum).
  static long long improve(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                           double secondsBudget, const std::vector<double>* scale = nullptr,
                           int maxPasses = 50, bool stockpiles = false,
                           const std::vector<std::int32_t>* scope = nullptr,
                           std::int32_t focusFrom = kFocusedPassBlocks,
                           const std::vector<std::int32_t>* firstFocus = nullptr);

  /// Iterated local search: perturbs every block's value at every destination by random
  /// noise, improves for the perturbed values, then for the true ones, and keeps the
  /// result when it is better.
  /// Escapes the local optima of `improve` where every period's capacity is taken.
  /// Stops at the time budget, at `bound` (an upper bound on the value) or after
  /// kMaxKicksWithoutGain kicks in a row that found nothing better.
  /// Returns the number of kicks; `best` stays feasible and only improves.
  /// With a pool and `tasksPerRound` > 0 (work mode), kicks run in rounds from the same
  /// schedule, one per task: the best gain of a round is kept and the other gains are
  /// merged onto it in task order where they stay feasible and gain (`merge`). A fixed count
  /// makes the kicks, and so the schedule, the same on any number of threads (work mode
  /// always runs in rounds: 0 makes them kKicksPerRoundInWorkMode). With a pool and 0 on the clock,
  /// every thread kicks on its own: a kick starts from the best
  /// schedule of the moment and its gain is merged onto the best when it ends, so no thread
  /// waits for a slower kick (the schedule then depends on timing).
  struct KickStats {
    long long kicks = 0;   ///< kicks run
    long long gains = 0;   ///< kicks that ended above the schedule they started from
    long long taken = 0;   ///< gains that became the best schedule whole
    long long merged = 0;  ///< gains merged onto a best schedule found meanwhile
    double kickSeconds = 0.0; ///< time the kicks took, summed over the threads
    long long windowKicks = 0, windowGains = 0; ///< of those, kicks on a window of periods
    double windowSeconds = 0.0;
    /// For the log: " (g gained, k kept, m merged, w on windows: x gained, y s a kick, on
    /// everything z s, threads busy b %)" over `seconds` of `threads` threads.
    std::string text(double seconds, int threads) const;
  };
  static long long iterate(const ScheduleModel& model, ActiveSchedule& best, RunControl& control,
                           double secondsBudget, double bound, std::uint64_t seed,
                           bool stockpiles = false, TaskPool* pool = nullptr,
                           int tasksPerRound = 0, std::int32_t focusFrom = kFocusedPassBlocks,
                           KickStats* stats = nullptr);

  /// Applies to `best` what `trial` changed against `from` (the blocks whose placement
  /// differs): each change where precedence and the hard rows allow it given the changes
  /// made before it (as a move of the search would), and those made are kept together when
  /// the value rises, else all taken back. Returns the gain (0 when `best` stays as it
  /// was). `best` and `from` may differ anywhere (a kick from an older best, or another
  /// kick of the same round).
  static double merge(const ScheduleModel& model, ActiveSchedule& best, const ActiveSchedule& from,
                      const ActiveSchedule& trial);
  static constexpr long long kMaxKicksWithoutGain = 2000;
  /// Kicks of a round in work mode when the caller gives none: fixed, so that the schedule
  /// does not depend on the number of threads.
  static constexpr int kKicksPerRoundInWorkMode = 8;
  /// Passes of the search under noise: a kick, not a descent to convergence.
  static constexpr int kKickPasses = 3;

  /// Value of s, with or without the per-block scale.
  static double value(const ScheduleModel& model, const ActiveSchedule& s,
                      const std::vector<double>* scale);
};

} // namespace optcore
