#pragma once

#include "optcore/MaxClosure.h"
#include "optcore/Problem.h"
#include "optcore/RunControl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace optcore {

/// Outcome of a solver entry point: it worked, the cancel poll stopped it, or it failed
/// (bad input, internal error). Interrupted is never reported as Failed.
enum class RunStatus { Ok, Interrupted, Failed };

/// The ultimate pit: the maximum-value closure of the blocks, each block valued by its
/// best allowed destination in period 0 without discounting.
struct PitResult {
  RunStatus status = RunStatus::Failed;
  std::string message;
  std::vector<std::uint8_t> pit; ///< 1 for every block of the pit
  double value = 0.0;            ///< money units
  double scale = 1.0;            ///< integer scaling the closure was solved with
  PseudoflowSolver::Stats closure; ///< what the closure did (for benches)
};

class UltimatePit {
public:
  /// Best undiscounted value of each block over its allowed destinations (range 0).
  static std::vector<double> blockValues(const Problem& problem);
  static PitResult solve(const Problem& problem, const Callbacks& callbacks = {});
  /// Same, inside a run that already has its control (throws Interrupted).
  static PitResult solve(const Problem& problem, RunControl& control);
};

} // namespace optcore
