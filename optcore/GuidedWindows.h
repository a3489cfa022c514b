#pragma once

#include "optcore/ListScheduler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace optcore {

class RunControl;
class TaskPool;

/// Integer programs over the whole horizon on the blocks where the schedule departs from a
/// guide: the LP relaxation (a block mined wholly in one period by the LP and there in the
/// schedule stays) or another good schedule (blocks on which both agree stay). The rest
/// keep their periods, so a program covers every period at the binaries of a short window,
/// and each free block may only take the periods between its own and the guide's.
class GuidedWindows {
public:
  /// Per active block, the periods the guide puts it in: [first, last] (the same for an
  /// integral guide; last = T - 1 where the guide does not mine it wholly).
  /// `destination` (a schedule's; empty for the LP): a block sent elsewhere is free too.
  struct Guide {
    std::vector<std::int32_t> first, last;
    std::vector<std::int16_t> destination;
  };
  /// From the LP's cumulative shares minedBy[i * T + t] (share of block i mined by t).
  static Guide fromLp(const ScheduleModel& model, const std::vector<double>& minedBy);
  /// From another schedule of the same model (unmined blocks: the last period).
  static Guide fromSchedule(const ScheduleModel& model, const ActiveSchedule& other);

  /// Every mined block of s free within `reach` periods of its own: programs over regions
  /// of the pit across the whole horizon, where a block brought earlier may push a chain of
  /// others later through every full period between (short windows only reorder them).
  static Guide band(const ScheduleModel& model, const ActiveSchedule& s, int reach);

  /// Blocks of s the guide frees (mined, processed when mined, not where the guide says).
  static std::int32_t freeCount(const ScheduleModel& model, const ActiveSchedule& s,
                                const Guide& guide);

  /// Up to `regions` disjoint groups of free blocks, each grown from a random free block
  /// through predecessors and successors to about `binariesPerRegion` binaries (a block
  /// counts its range times its destinations), solved side by side (WindowOptimizer) and
  /// applied where each still gains. s stays feasible and only improves; the same outcome
  /// on any number of threads. Returns the gain; *allTimedOut as for the region windows.
  static double improve(const ScheduleModel& model, ActiveSchedule& s, const Guide& guide,
                        int regions, std::int64_t binariesPerRegion, std::uint64_t seed,
                        double seconds, RunControl& control, TaskPool& pool,
                        bool* allTimedOut = nullptr);
};

} // namespace optcore
