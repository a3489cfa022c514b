#pragma once

#include "optcore/ListScheduler.h"
#include "optcore/RunControl.h"

#include <cstdint>
#include <vector>

namespace optcore {

/// The roundings of a relaxation's solution (step 3 of the scheduling): list schedules in
/// the order of several keys derived from the shares each block has mined by each period's
/// end, from the nested pits and from the Lagrangian closures.
struct Rounding {
  /// What the keys read. minedBy[i * T + t]: share of active block i mined by the end of t;
  /// destOrder[i * D + j]: destinations to try, best first (-1 ends); pitRank[i]: first
  /// nested pit holding block i; closure periods: the Lagrangian closures' period of every
  /// block (T when not mined) at the best bound and at the last iteration.
  struct Guide {
    const std::vector<double>* minedBy = nullptr;
    const std::vector<std::int16_t>* destOrder = nullptr;
    const std::vector<std::int32_t>* pitRank = nullptr;
    const std::vector<std::int32_t>* periodsAtBound = nullptr;
    const std::vector<std::int32_t>* periodsLast = nullptr;
    /// A relaxation not converged mines little: the nested pits' orders then offer every block.
    bool converged = false;
  };

  /// Shares mined by each period's end and destination orders (the LP's shares, then value)
  /// of a chain solution w[i * K + k], K = T x D.
  static void fromChain(const ScheduleModel& model, const std::vector<double>& w,
                        std::vector<double>& minedBy, std::vector<std::int16_t>& destOrder);
  /// Each block's destination of first preference in `destOrder` (0 where it has none).
  static std::vector<std::int16_t> firstChoice(const ScheduleModel& model,
                                               const std::vector<std::int16_t>& destOrder);

  /// Every order's schedules (with several destinations: falling back to a less preferred
  /// destination, then strictly the first; each as early as there is room, then with waste
  /// blocks and then with every block no earlier than the period the order's key gives),
  /// one task per order on the pool. Past `end` no further order is taken up (the first
  /// always is); `orders`, when given, gets how many were.
  static std::vector<std::vector<ActiveSchedule>> round(const ScheduleModel& model, const Guide& guide,
                                                        TaskPool& pool, RunControl& control,
                                                        const StepEnd& end = {}, int* orders = nullptr);

  /// The schedules of every order, best first, one of each value (equal values are almost
  /// surely equal schedules).
  static std::vector<ActiveSchedule> distinct(std::vector<std::vector<ActiveSchedule>> byOrder);
};

} // namespace optcore
