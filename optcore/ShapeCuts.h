#pragma once

#include "optcore/ListScheduler.h"

#include <cstdint>
#include <vector>

namespace optcore {

class RunControl;

/// Schedules to the mining width by construction: on every bench the blocks under a width
/// rule are grouped into cuts, each a union of rule squares (a square of the rule's size
/// through every block of the cut whose other cells are in the cut or open air), and the
/// cuts are scheduled as units (a cut needs every cut that holds a predecessor of one of its
/// blocks). A union of such cuts mined in one period meets the width, so every schedule of
/// the cuts does.
///
/// Cuts are grown from a reference schedule, bench by bench from the bottom up: a square of
/// free blocks of one period of it as a seed, squares that bring in only that period's
/// blocks, so the cuts' boundaries follow its pushbacks; a block takes the earliest period
/// of the cuts below that need it. The cut problem sums the values and uses of each block at
/// its reference destination (one destination). Each cut wants the earliest period of its
/// blocks; in that order the cuts go to the earliest period with room after their
/// predecessors', and the local and iterated search improve that on the cuts.
///
/// Where the reference is narrow a cut mixes periods, and wanting the earlier one brings
/// forward everything above it: on the tutorial model this keeps under half of the value
/// (see the design notes), so the engine does not use it by default.
class ShapeCuts {
public:
  /// Cut of every active block, numbered from 0; `count` is set to the number of cuts.
  /// key[i]: the block's period in the reference schedule (T when not mined); cuts grow
  /// within one key up to `largest` blocks. A block no square of active blocks and air
  /// covers (the grid's edge, blocks never mined around it) is a cut of its own, as is every
  /// block on no grid with a width rule.
  /// `keys`, when given, receives each cut's key: the least key of its blocks, carried up
  /// the benches (a cut's key is never below the key of a cut that needs it). With
  /// `withinKeys` every block keeps its own key and no cut holds blocks of two keys (a block
  /// without a square of its key stays alone).
  static std::vector<std::int32_t> build(const ScheduleModel& model, const std::vector<std::int32_t>& key,
                                         int largest, std::int32_t& count,
                                         std::vector<std::int32_t>* keys = nullptr, bool withinKeys = false);

  /// Replaces s by a schedule of cuts grown from it, searched until `deadline` (seconds of
  /// the control's clock) on `threads` with `seed`. False, s untouched, when the cuts'
  /// precedence has a cycle; throws Interrupted on cancel.
  static bool schedule(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, double deadline,
                       int threads, std::uint64_t seed);

  /// Improves s, a schedule that mines each cut of `cutOf` whole in one period with its
  /// blocks at `dest`, by the local and iterated search on the cuts until `deadline`; s
  /// changes only when that gains. False when the cuts' precedence has a cycle. Throws
  /// std::invalid_argument when s splits a cut or moves a block off `dest`.
  /// The cuts each cut needs (those holding a predecessor of one of its blocks), each list
  /// in the order its blocks' arcs first reach them. members[c]: the blocks of cut c.
  static std::vector<std::vector<std::int32_t>> predecessors(const ScheduleModel& model,
                                                            const std::vector<std::vector<std::int32_t>>& members,
                                                            const std::vector<std::int32_t>& cutOf);
  static bool improve(const ScheduleModel& model, const std::vector<std::int32_t>& cutOf, std::int32_t count,
                      const std::vector<std::int16_t>& dest, ActiveSchedule& s, RunControl& control,
                      double deadline, int threads, std::uint64_t seed);
};

} // namespace optcore
