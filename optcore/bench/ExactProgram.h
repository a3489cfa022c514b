#pragma once

#include "optcore/Problem.h"

namespace optcore {

/// What Cbc reached on the whole time-indexed integer program of a problem.
struct ExactResult {
  double best =
      0.0; ///< best schedule's value (the start's when Cbc found none better)
  double bound = 0.0; ///< no schedule is worth more
  bool optimal = false;
  double seconds = 0.0;
};

/// Solves the time-indexed program (a binary per block, period and destination)
/// of a problem with hard sums only, no stockpile and no shape rule, by Cbc on
/// one thread for at most `seconds`, from `start` (a feasible schedule). Only
/// small instances close: it tells how far a schedule is from the integer
/// optimum where the LP bound cannot.
ExactResult solveExactly(const Problem &problem, const Schedule &start,
                         double seconds);

} // namespace optcore
