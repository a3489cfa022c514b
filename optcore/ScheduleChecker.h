#pragma once

#include "optcore/Problem.h"

#include <string>
#include <vector>

namespace optcore {

/// Findings of an independent check of a schedule.
struct CheckReport {
  bool feasible = true;
  double objective = 0.0;              ///< recomputed discounted value
  std::vector<std::string> violations; ///< the first few, readable
  long long violationCount = 0;
};

/// Checks a schedule against a Problem without any of the solver's code: its own loops
/// over precedence, its own resource totals, its own discounting. Used by the bench and
/// the tests to judge what the solver returns.
class ScheduleChecker {
public:
  /// Relative tolerance on resource bounds (default 1e-6 of the bound's magnitude, at least
  /// 1e-6 absolute).
  static CheckReport check(const Problem& problem, const Schedule& schedule,
                           double tolerance = 1e-6);
  /// A pit (UPIT): closed under precedence; objective = sum of values (destination 0).
  static CheckReport checkPit(const Problem& problem, const std::vector<std::uint8_t>& pit);
};

} // namespace optcore
