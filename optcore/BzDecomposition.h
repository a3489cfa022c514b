#pragma once

#include "optcore/ScheduleModel.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace optcore {

class RunControl;
class TaskPool;

/// Fractional optimum of the scheduling LP, in the chain form used by the decomposition:
/// w[i * K + k], K = T * D, is the share of active block i mined by step k = t * D + d
/// (steps ordered by period, then destination). Non-decreasing in k.
struct LpSolution {
  std::vector<double> w;
  double objective = 0.0; ///< value of w (a lower bound on the LP optimum)
  double bound = 0.0;     ///< best Lagrangian value seen (an upper bound on the LP optimum)
  int iterations = 0;
  bool converged = false; ///< stopped at the gap tolerance asked for
  /// Relative gap between the bound and the best master value of either partition (an
  /// LP-feasible value) when it stopped; infinite before any bound.
  double gap = std::numeric_limits<double>::infinity();
  int K = 1;
  /// Share of active block i mined by the end of period t (D destinations a period).
  double minedBy(std::int32_t i, int t, int D) const { return w[size_t(i) * K + size_t(t) * D + D - 1]; }
  /// Integer schedules of the Lagrangian subproblem, as the period of every active block
  /// (T when not mined): at the best bound and at the last iteration. They respect
  /// precedence but not the resource rows; their shape guides the rounding.
  std::vector<std::int32_t> closurePeriodAtBound, closurePeriodLast;
  /// Earlier masters' solutions (same form as w; at most two, the latest kept): a master
  /// far from converged is often less fractional and rounds better than the last one.
  std::vector<std::vector<double>> earlier;
};

/// LP relaxation of the precedence-constrained production scheduling problem by the
/// Bienstock-Zuckerberg decomposition. The chain form turns every constraint except the
/// resource rows into "w_u <= w_v", so the Lagrangian subproblem is a maximum closure on
/// the time-expanded graph (solved by the pseudoflow solver) and the master is a small LP
/// over a partition of the variables (solved by Clp): each iteration prices the master's
/// duals, refines the partition by the new closure and coarsens it by the master's values.
class BzDecomposition {
public:
  /// Stops at a relative gap of `gapTolerance`, after `maxIterations` or when the time
  /// budget `secondsBudget` is used up; returns the best master solution
  /// found and the best Lagrangian bound.
  /// `groups` (optional, one per active block): blocks of one group start in one class per
  /// step, so that the first master is already an LP over those units (nested pits: a
  /// pushback-like relaxation whose duals price well from the first iteration on).
  /// Every iteration's Lagrangian value is an upper bound on any schedule, so `bound` holds
  /// however early the decomposition stops.
  /// `pool` (optional) prices an iteration's dual points on its threads; the result does
  /// not depend on its size.
  /// `onIteration` (optional) sees the solution so far at the end of every iteration that
  /// priced all its points (iterations counted, best master, bound, closure periods), on
  /// the calling thread: work beside the relaxation starts or is paced there.
  /// `earliest` (optional, per active block): the relaxation is held to these periods (see
  /// EarliestStart): a block's values before its earliest period are lowered by
  /// `EarliestStart::penalty`.
  static LpSolution solve(const ScheduleModel& model, RunControl& control, double secondsBudget,
                          double gapTolerance = 1e-5, int maxIterations = 300,
                          const std::vector<std::int32_t>* groups = nullptr,
                          TaskPool* pool = nullptr,
                          const std::function<void(const LpSolution&)>& onIteration = {},
                          const std::vector<std::int32_t>* earliest = nullptr);
};

} // namespace optcore
