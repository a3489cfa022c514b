#pragma once

#include "optcore/ListScheduler.h"

namespace optcore {

class RunControl;

/// Fix-and-optimize: re-assigns the blocks mined in a window of consecutive periods among
/// those periods and their destinations by a small integer program (Cbc), everything else
/// fixed. Reaches exchanges of many blocks at once that single-block moves cannot.
class WindowOptimizer {
public:
  /// Window [first, first + length); returns the gain (>= 0); s stays feasible.
  static double improve(const ScheduleModel& model, ActiveSchedule& s, int first, int length,
                        double seconds, RunControl& control);
};

} // namespace optcore
