#pragma once

#include "optcore/ScheduleModel.h"

#include <cstdint>
#include <vector>

namespace optcore {

/// A schedule of the active blocks: period (-1 not mined), destination and period of
/// processing per block (the mining period unless it waits on a stockpile), with the
/// running totals of the hard rows (r * T + t) and of the soft rows (s * T + t) and its
/// value: discounted block values less the soft rows' penalties.
struct ActiveSchedule {
  std::vector<std::int32_t> period;
  std::vector<std::int16_t> destination;
  std::vector<std::int32_t> processed;
  std::vector<double> used;
  std::vector<double> soft;
  double value = 0.0;

  /// Nothing mined, totals sized for the model.
  static ActiveSchedule empty(const ScheduleModel& model);
  /// Is block i mined, sent and processed as in `other`?
  bool samePlace(const ActiveSchedule& other, std::int32_t i) const {
    return period[i] == other.period[i] && destination[i] == other.destination[i] &&
           processed[i] == other.processed[i];
  }
};

/// TopoSort-style rounding: visits the blocks in a given topological order and puts each
/// in the earliest period at or after its predecessors' (and its release period, when
/// given) where the resource rows still have room, trying destinations in the block's order
/// of preference. Blocks that are not candidates, or find no room, stay in the ground
/// together with everything above-dependent on them. Soft upper bounds are kept as if they
/// were hard; every block is processed when mined (stockpiles are the search's business).
class ListScheduler {
public:
  /// order: every active block once, predecessors first. candidate[i]: may be mined.
  /// destinationOrder[i * D ...]: destinations to try, best first (D entries, -1 ends).
  /// onlyFirstDestination: postpone rather than fall back to a less preferred destination.
  /// notBefore (may be null): per block, the earliest period it may go to.
  /// reads (may be null): what the schedule read, added to it (arcs, rows, places tried).
  static ActiveSchedule schedule(const ScheduleModel& model, const std::vector<std::int32_t>& order,
                                 const std::vector<std::uint8_t>& candidate,
                                 const std::vector<std::int16_t>& destinationOrder,
                                 bool onlyFirstDestination,
                                 const std::vector<std::int32_t>* notBefore = nullptr,
                                 std::int64_t* reads = nullptr);

  /// True when adding active block i to destination d in period t, processed at once,
  /// keeps every hard row of period t within its bounds (tolerance relative 1e-9).
  static bool fits(const ScheduleModel& model, const std::vector<double>& used, std::int32_t i,
                   int t, int d) {
    return model.fits(used, i, t, d, t);
  }
  /// Adds (sign 1) or removes (-1) block i at (t, d, p) to the schedule's totals; the
  /// schedule's period, destination and value are the caller's to set.
  static void add(const ScheduleModel& model, ActiveSchedule& s, std::int32_t i, int t, int d,
                  int p, double sign) {
    model.addRows(s.used, s.soft, i, t, d, p, sign);
  }
  /// Puts unmined block i at (t, d, p): totals, fields and value (penalties included).
  static void place(const ScheduleModel& model, ActiveSchedule& s, std::int32_t i, int t, int d,
                    int p);
  /// Takes mined block i out: totals, fields and value.
  static void remove(const ScheduleModel& model, ActiveSchedule& s, std::int32_t i);
  /// Recomputes the totals and the value from the blocks' placements.
  static void recompute(const ScheduleModel& model, ActiveSchedule& s);
};

} // namespace optcore
