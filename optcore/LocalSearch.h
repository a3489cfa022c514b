#pragma once

#include "optcore/ListScheduler.h"

namespace optcore {

class RunControl;

/// Improves a feasible schedule by single-block moves that keep it feasible: to another
/// period between its predecessors' and its successors' periods and/or another destination,
/// into the schedule when its predecessors are mined, or out of it when nothing mined
/// depends on it. First improvement, passes until none improves or the time is up.
class LocalSearch {
public:
  /// Returns the number of improving moves made; s.value stays exact.
  static long long improve(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                           double secondsBudget);
};

} // namespace optcore
