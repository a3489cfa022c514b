/*
 * Finds the most valuable set of blocks that respects precedence. Each block gets its best
 * first-period value, the values are scaled to integers, and the pseudoflow solver returns the
 * closure. The overload with callbacks wraps the other one and turns exceptions into a status.
 */
#include "optcore/UltimatePit.h"

#include "optcore/MaxClosure.h"

#include <algorithm>
#include <limits>

namespace optcore {

std::vector<double> UltimatePit::blockValues(const Problem& problem) {
  const int D = problem.destinationCount;
  std::vector<double> values(problem.blockCount);
  for (BlockIndex b = 0; b < problem.blockCount; ++b) {
    double best = -std::numeric_limits<double>::infinity();
    for (int d = 0; d < D; ++d)
      if (problem.destinationAllowed(b, d))
        best = std::max(best, problem.valueRanges[0][static_cast<size_t>(b) * D + d]);
    values[b] = best;
  }
  return values;
}

PitResult UltimatePit::solve(const Problem& problem, RunControl& control) {
  PitResult result;
  // Comes first because blockValues indexes the value table without checks.
  problem.validate();
  control.checkCancel();
  std::vector<double> values = blockValues(problem);
  WeightScaling scaling = WeightScaling::choose(values);
  PseudoflowSolver solver;
  ClosureResult closure = solver.solve(*problem.precedence, scaling.toIntegers(values), &control);
  result.pit = std::move(closure.inClosure);
  // Summed from the unscaled values, so rounding to integers does not enter the reported value.
  for (BlockIndex b = 0; b < problem.blockCount; ++b)
    if (result.pit[b])
      result.value += values[b];
  result.scale = scaling.scale;
  result.closure = solver.stats();
  result.status = RunStatus::Ok;
  return result;
}

PitResult UltimatePit::solve(const Problem& problem, const Callbacks& callbacks) {
  RunControl control(callbacks);
  try {
    return solve(problem, control);
  } catch (const Interrupted&) {
    // This handler stands before the general one so that a cancel is not reported as a failure.
    PitResult r;
    r.status = RunStatus::Interrupted;
    r.message = "interrupted";
    return r;
  } catch (const std::exception& e) {
    PitResult r;
    r.status = RunStatus::Failed;
    r.message = e.what();
    return r;
  }
}

} // namespace optcore
