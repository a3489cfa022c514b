#pragma once

#include "optcore/ScheduleModel.h"

#include <cstdint>
#include <vector>

namespace optcore {

/// A schedule of the active blocks: period (-1 not mined) and destination per block, with
/// the running resource totals per row (r * T + t) and its discounted value.
struct ActiveSchedule {
  std::vector<std::int32_t> period;
  std::vector<std::int16_t> destination;
  std::vector<double> used;
  double value = 0.0;
};

/// TopoSort-style rounding: visits the blocks in a given topological order and puts each
/// in the earliest period at or after its predecessors' where the resource rows still have
/// room, trying destinations in the block's order of preference. Blocks that are not
/// candidates, or find no room, stay in the ground together with everything above-dependent
/// on them.
class ListScheduler {
public:
  /// order: every active block once, predecessors first. candidate[i]: may be mined.
  /// destinationOrder[i * D ...]: destinations to try, best first (D entries, -1 ends).
  /// onlyFirstDestination: postpone rather than fall back to a less preferred destination.
  static ActiveSchedule schedule(const ScheduleModel& model, const std::vector<std::int32_t>& order,
                                 const std::vector<std::uint8_t>& candidate,
                                 const std::vector<std::int16_t>& destinationOrder,
                                 bool onlyFirstDestination);

  /// True when adding active block i to destination d in period t keeps every row of
  /// period t within its upper bound (tolerance relative 1e-9).
  static bool fits(const ScheduleModel& model, const std::vector<double>& used, std::int32_t i,
                   int t, int d);
  static void add(const ScheduleModel& model, std::vector<double>& used, std::int32_t i, int t,
                  int d, double sign);
};

} // namespace optcore
