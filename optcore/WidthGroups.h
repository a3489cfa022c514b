#pragma once

#include "optcore/ListScheduler.h"

#include <cstdint>
#include <vector>

namespace optcore {

class RunControl;

/// Rebuilds a schedule to the mining width while keeping its shape at the scale of a few
/// periods: consecutive periods are joined into groups, the blocks of a group on a bench
/// (the union of its periods' thin rings) are cut into wide pieces (unions of rule squares,
/// ShapeCuts) that stay inside the group's ground, and the pieces are put back into
/// periods: in the order of their group, then of their front (the mean period of their
/// blocks), predecessors first, each to the earliest period from its group's first (less
/// `lead`) where its predecessors are mined and the hard rows have room. A piece mined whole
/// in one period meets the width, so only blocks left alone (no square of their group's
/// ground holds them) can be narrow. Which blocks a group holds is the reference's, so the
/// loss is the order inside a group; on the tutorial model that is still a fifth of the
/// value (a whole piece waits for every piece holding a predecessor of its blocks: the
/// group's upper benches come first), so the engine does not use it by default.
class WidthGroups {
public:
  struct Options {
    /// Periods a group holds: the shortest run of periods from `shortest` up to `longest`
    /// whose blocks are wide on their own ground (a square of the rule through each of them
    /// holds only blocks of the group or open air) for at least `wideShare` of the tonnes,
    /// else the run with the highest share.
    int shortest = 2;
    int longest = 8;
    double wideShare = 0.95;
    /// Largest piece grown (leftovers merged with their neighbours may be larger).
    int largestPiece = 16;
    /// A block that no square of its group's ground holds joins a neighbouring group with
    /// a square of blocks of that group, open air and at most `joinLargest` blocks of its
    /// own group that join with it (none of them needing a block of a later group or needed
    /// by one of an earlier group).
    bool joinNeighbours = true;
    int joinLargest = 1;
    /// Blocks try to join along the precedence (see WidthGroups::keys) rather than in block
    /// order.
    bool joinInOrder = false;
    /// Pieces go in the order of the front of the earliest piece of their group they hold
    /// up (else: of their own blocks).
    bool due = true;
    /// Periods before its group's first one a piece may still go to when it fits there.
    int lead = 1;
  };

  /// The pieces a schedule is built of: piece of every active block (numbered from 0), how
  /// many, and each block's destination.
  struct Pieces {
    std::vector<std::int32_t> of;
    std::int32_t count = 0;
    std::vector<std::int16_t> destination;
  };

  /// First period of each group (ascending, starting at 0) for reference schedule s.
  static std::vector<int> groups(const ScheduleModel& model, const ActiveSchedule& s, const Options& options);

  /// The group of every active block: its period's in s, or a neighbouring group's where
  /// no square of its own group's ground holds it (options.joinNeighbours); blocks s does
  /// not mine get model.T. `rekeyed` (may be null) counts the blocks that changed group.
  static std::vector<std::int32_t> keys(const ScheduleModel& model, const ActiveSchedule& s, const Options& options,
                                        const std::vector<int>& first, long long* rekeyed = nullptr);

  /// Replaces s by the schedule of pieces built from it. Blocks s does not mine stay out; a
  /// piece that finds no period with room stays in the ground with every piece that needs
  /// it. Upper bounds of the hard rows hold; false, s untouched,
  /// when a lower bound that held would break or the pieces' precedence has a cycle.
  /// Whether a lower bound of a hard row that `before` meets is missed by `after` (a schedule
  /// built by filling rows up to their upper bounds only).
  static bool breaksHeldLowerBound(const ScheduleModel& model, const ActiveSchedule& before,
                                   const ActiveSchedule& after);
  static bool schedule(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, const Options& options,
                       Pieces* pieces = nullptr);
};

} // namespace optcore
