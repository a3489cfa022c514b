#pragma once

#include "optcore/ListScheduler.h"

#include <limits>

namespace optcore {

class RunControl;

/// Makes a schedule meet the mining width by construction (with the default options):
/// every mined block on a grid with a width rule ends in a rectangle of its period's rule
/// whose cells on its bench are all mined in that period or open air.
///
/// Periods are settled in order, and within a period the benches from the top down: a
/// block whose predecessors are not all mined by its period goes to the next period, then
/// the bench's ground of the period is replaced by its opening with the rule's rectangles
/// (the union of the full rectangles it holds); what the opening drops goes to the next
/// period, where it joins that period's ground. Deferring only pushes blocks later, so the
/// periods already settled stay as they are; in the last period what is not wide leaves the
/// schedule with everything that depends on it. Before a narrow block is deferred, where it
/// would not join the next period's ground or would drag much down with it, the rectangle
/// through it is completed with a few blocks of later periods or left in the ground (a
/// closing: only where the rows have room, no block of the period they leave turns narrow
/// and it costs no more than the deferral), or it joins another period's ground where it
/// is wide there. A period that the deferred blocks push over a hard upper bound first
/// gives tonnes away: blocks sent to a destination the row does not count, or whole
/// rectangles on the floor of its ground (nothing of the period depends on them, counted
/// with what the opening then drops around them) deferred, the least value lost per unit of
/// the row needed first. At the end, whole rectangles of blocks left in the ground come
/// back where they pay and fit.
class WidthRepair {
public:
  /// Where a narrow block may stay narrow instead of being deferred (or leave the schedule,
  /// when it is worth nothing there and nothing depends on it). By default none does:
  /// every block kept meets the width.
  struct Options {
    /// A narrow block that more than this many blocks of its period depend on stays (the
    /// deferral would drag them down with it); negative: no limit.
    int dragLimit = -1;
    /// A narrow block that would be narrow in the next period too, and is wide in no other
    /// period it may go to, stays.
    bool keepHopeless = false;
  };
  /// Repairs s in place. Hard rows that held before still hold; when that cannot be kept
  /// s is left as it was and false is returned. Past `deadline` (seconds of the control's
  /// clock) the periods not yet settled are only brought back within the hard rows.
  static bool run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                  const Options& options,
                  double deadline = std::numeric_limits<double>::infinity());
  /// Tonnes of mined blocks that meet no rectangle of their period's width rule (its own
  /// scan of the rule, as the checker reads it).
  static double narrowTonnes(const ScheduleModel& model, const ActiveSchedule& s);
};

} // namespace optcore
