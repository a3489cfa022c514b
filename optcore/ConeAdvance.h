#pragma once

#include "optcore/ListScheduler.h"

#include <cstdint>
#include <vector>

namespace optcore {

class RunControl;

/// Moves that follow the LP where the schedule lags behind it: a block the relaxation mines
/// (mostly) by period t but the schedule mines later or not at all comes to t with every
/// predecessor it needs there (its cone), and where a hard row of t then overflows, blocks
/// of t make room: sent to another destination, deferred to a later period or left in the ground,
/// least value lost per unit of room first. A move is kept when the schedule gains.
///
/// Single moves and exchanges cannot strip a cone of waste ahead of the ore below it (each
/// waste block alone only costs), which is what the LP does early in a horizon with a full
/// plant and room on the dump.
class ConeAdvance {
public:
  struct Options {
    /// Share of a block the LP must mine by t for the block to be brought to t.
    double minShare = 0.5;
    /// Cones of more blocks than this are not tried (they rarely fit a period's rows).
    std::int32_t maxCone = 600;
    /// Before single cones, all lagging blocks of a period at once (shares 0.9 to 0.3).
    bool batches = true;
  };
  /// minedBy[i * T + t]: the LP's share of active block i mined by the end of t.
  /// preferred[i]: the destination a block not mined yet goes to (the LP's first).
  /// Returns the gain (>= 0); s stays feasible (rows and precedence) and its value exact.
  /// Deterministic: the same schedule and LP give the same moves.
  static double improve(const ScheduleModel& model, ActiveSchedule& s,
                        const std::vector<double>& minedBy,
                        const std::vector<std::int16_t>& preferred, RunControl& control,
                        double seconds, const Options& options);
  static double improve(const ScheduleModel& model, ActiveSchedule& s,
                        const std::vector<double>& minedBy,
                        const std::vector<std::int16_t>& preferred, RunControl& control,
                        double seconds) {
    return improve(model, s, minedBy, preferred, control, seconds, Options{});
  }
};

} // namespace optcore
