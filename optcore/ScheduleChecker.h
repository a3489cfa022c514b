#pragma once

#include "optcore/Problem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace optcore {

/// A soft bound a schedule misses: by how much, and what that costs.
struct Miss {
  size_t resource = 0;  ///< index into Problem::resources
  int period = 0;
  bool below = false;   ///< under the lower bound (else above the upper one)
  double measure = 0.0; ///< the period's sum or average
  double bound = 0.0;
  double cost = 0.0;    ///< penalty x |measure - bound|
};

/// How far one period meets the shape rules of its grids.
struct ShapeCheck {
  double minedTonnes = 0.0;     ///< tonnes mined in the period on grids with a width rule
  double widthTonnes = 0.0;     ///< of those, tonnes lying in a full width rectangle
  long long narrowFloors = 0;   ///< floor cells of the pit outside a full bottom rectangle
};

/// Findings of an independent check of a schedule.
struct CheckReport {
  bool feasible = true;
  double objective = 0.0;              ///< recomputed discounted value less the penalties
  double penalty = 0.0;                ///< what the missed soft bounds cost
  std::vector<Miss> misses;            ///< every missed soft bound
  std::vector<ShapeCheck> shapes;      ///< per period; empty without shape rules
  std::vector<std::string> violations; ///< the first few, readable
  long long violationCount = 0;
};

/// Checks a schedule against a Problem without any of the solver's code: its own loops
/// over precedence, its own resource totals (by the timing of each resource, stockpiles
/// included), its own discounting and penalties, its own scan of the shape rules. Hard
/// bounds and the bottom width are violations; soft bounds are misses that cost their
/// penalty; the mining width is measured. Used by the bench, the tests and the bridge to
/// judge what the solver returns.
class ScheduleChecker {
public:
  /// Relative tolerance on resource bounds (default 1e-6 of the bound's magnitude, at least
  /// 1e-6 absolute).
  static CheckReport check(const Problem& problem, const Schedule& schedule,
                           double tolerance = 1e-6);
  /// A pit (UPIT): closed under precedence; objective = sum of values (destination 0).
  static CheckReport checkPit(const Problem& problem, const std::vector<std::uint8_t>& pit);
  /// Per block: 1 where it is mined in a period with a width rule and no rectangle of the
  /// rule holds it (the measure `check` sums in ShapeCheck::widthTonnes).
  static std::vector<std::uint8_t> narrowBlocks(const Problem& problem, const Schedule& schedule);
};

} // namespace optcore
