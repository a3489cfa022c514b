#pragma once
// Nested pits grouped into pushbacks.

#include "optcore/Problem.h"
#include "optcore/RunControl.h"

namespace optcore::bridge {

/// Pushbacks of a problem: maximum closures of (best value - lambda * tonnes) for
/// falling lambda give nested pits (a pit at a higher lambda lies inside every pit at a
/// lower one); the pits are grouped by tonnage into `pushbacks` shells of about equal
/// tonnage, returned as a schedule whose period is the pushback (0-based) and whose
/// destination is the block's best allowed one in the first period. Honours precedence
/// (nesting); capacities do not apply to pushbacks. Throws Interrupted on a cancel.
class Pushbacks {
public:
    static Schedule build(const Problem& problem, int pushbacks, RunControl& control);
};

}  // namespace optcore::bridge
