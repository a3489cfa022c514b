#pragma once

#include "optcore/ListScheduler.h"
#include "optcore/WidthGroups.h"

#include <cstdint>
#include <vector>

namespace optcore {

class RunControl;

/// Rebuilds a schedule to the mining width by sweeping its period groups: the groups
/// (WidthGroups: consecutive periods joined until their ground is wide, thin parts moved to
/// a neighbouring group) keep which blocks the schedule mines in which few periods; inside a
/// group every block gets a sweep coordinate (the angle of its rule square's centre round
/// the group's centre from a start angle, or its place along a direction), lifted to its
/// predecessors' in the group plus a margin, and the group's blocks go into periods in that
/// order, a period closing when a hard row fills. So each period mines, on every bench of
/// the group, the blocks between two cuts across its ground (the cut on a lower bench
/// trailing the one above by the slope's reach and the margin): a sector of a ring wider
/// than the rule is wide but at its ends, and the period mines ore and waste in the group's
/// own proportion. Several starts and directions are tried a group, the one of the best
/// value less a price on narrow tonnes kept. On the tutorial model it keeps nine tenths of
/// the value and leaves 2.5 % of the tonnes narrow after the mend and the polish, so it is
/// not the engine's default (DESIGN.md, Known limits).
class WidthSweep {
public:
  struct Options {
    /// How periods join into groups; a thin part may take up to four blocks of its group
    /// along into a neighbouring group (no pieces to keep small here).
    WidthGroups::Options groups = [] {
      WidthGroups::Options o;
      o.joinLargest = 4;
      o.joinInOrder = true;
      return o;
    }();
    /// Start angles tried a group (each both ways round), evenly spaced.
    int starts = 8;
    /// Also sweep along the group's principal axis and across it (both ways).
    bool axes = true;
    /// Straight sweeps in this many directions, evenly spaced round the compass.
    int directions = 8;
    /// The sweep of a group kept is the one of the highest value less this share of the
    /// average worth of a tonne for every tonne it leaves narrow.
    double narrowPrice = 1.0;
    /// Sweep the rule's squares on a fixed lattice of each bench rather than single blocks.
    bool tiles = true;
    /// A group starts in a new period when the fullest hard row of the current one is at
    /// least this share of its bound.
    double freshPeriod = 0.5;
    /// Cells a cut on a bench trails the one above by beyond the predecessors' reach.
    double leadMargin = 1.0;
    /// The polish after the sweep (ShapeSearch) takes no mined block out of the schedule to
    /// mend the width.
    bool keepMined = true;
  };

  /// Replaces s by the swept schedule. Blocks s does not mine stay out, each block goes to
  /// its destination in s; a block that finds no period with room stays in the ground with
  /// what depends on it. Upper bounds of the hard rows hold; false, s untouched, when a lower
  /// bound that held would break.
  static bool schedule(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, const Options& options);

  /// Mends the ends of the sectors: a block that does not meet the width, else the narrow
  /// piece of its period on its bench it belongs to, moves to another period mined within
  /// a rule rectangle's reach of it, with the successors mined
  /// before that period (moving later) or the predecessors mined after it (moving earlier),
  /// where that lowers the narrow tonnes around the blocks moved (the checker's rule), keeps
  /// the hard rows and costs at most `price` times the average worth of a mined tonne for
  /// every tonne made wide; blocks never leave the schedule. Passes until nothing moves or
  /// the deadline (seconds on the control's clock); returns the mends made.
  static long long mend(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, double deadline,
                        double price = 1.0);
};

} // namespace optcore
