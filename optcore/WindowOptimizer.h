#pragma once

#include "optcore/ListScheduler.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace optcore {

class RunControl;
class TaskPool;

/// Fix-and-optimize: re-assigns the blocks mined in a window of consecutive periods among
/// those periods and their destinations by a small integer program (Cbc), everything else
/// fixed. Reaches exchanges of many blocks at once that single-block moves cannot.
class WindowOptimizer {
public:
  /// Per active block, the periods [earliest, latest] a program may give it (absolute
  /// periods; a block's own period must lie inside).
  struct PeriodRange {
    std::vector<std::int32_t> earliest, latest;
  };

  /// Window [first, first + length); returns the gain (>= 0); s stays feasible. With
  /// `only`, just the window's blocks it marks move; the others stay as fixed neighbours.
  static double improve(const ScheduleModel& model, ActiveSchedule& s, int first, int length,
                        double seconds, RunControl& control,
                        const std::vector<std::uint8_t>* only = nullptr,
                        const PeriodRange* range = nullptr);

  /// Windows (first, length) with no period in common, each given `seconds`, solved side by
  /// side on the pool and applied to s together: a window's program reads only its own
  /// periods' rows and the periods of blocks outside it, which the others do not move out of
  /// their own periods. The same outcome on any number of threads. Returns the gain of each
  /// window; timedOut[w] tells whether window w used its whole time.
  static std::vector<double> improveDisjoint(const ScheduleModel& model, ActiveSchedule& s,
                                             const std::vector<std::pair<int, int>>& windows,
                                             double seconds, RunControl& control, TaskPool& pool,
                                             std::vector<std::uint8_t>& timedOut);

  /// Windows over `length` periods from `first`, each over a region of the blocks mined
  /// there: grown from a random block through predecessors and successors (a compact piece
  /// of the pit across benches, not whole periods) to `blocksPerRegion` blocks, the regions
  /// disjoint. So a window reaches more periods than whole periods allow for the same size
  /// of program. Solved side by side from the same schedule, then applied in region order
  /// where each still keeps every row and precedence and gains: the same outcome on any
  /// number of threads. Returns the gain; *allTimedOut tells whether every program used its
  /// whole time and none gained.
  static double improveRegions(const ScheduleModel& model, ActiveSchedule& s, int first,
                               int length, int regions, std::int32_t blocksPerRegion,
                               std::uint64_t seed, double seconds, RunControl& control,
                               TaskPool& pool, bool* allTimedOut = nullptr);

  /// Programs over periods [first, last], each over the blocks one mask marks (the masks
  /// disjoint), optionally within per-block period ranges: solved side by side from the same
  /// schedule, then applied in mask order where each still keeps every row and precedence
  /// and gains. The same outcome on any number of threads. Returns the gain; *allTimedOut
  /// tells whether every program used its whole time and none gained.
  static double improveMasks(const ScheduleModel& model, ActiveSchedule& s, int first, int last,
                             const std::vector<std::vector<std::uint8_t>>& masks,
                             const PeriodRange* range, double seconds, RunControl& control,
                             TaskPool& pool, bool* allTimedOut = nullptr);
};

} // namespace optcore
