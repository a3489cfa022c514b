#pragma once

#include "optcore/ListScheduler.h"

#include <vector>

namespace optcore {

class RunControl;

/// Mends the width where a period falls short of a share of its tonnes wide: the width rule
/// is read per period, so a small period at the end of a group with a few slivers at its
/// cuts decides, not the total. Only the narrow blocks of periods below the share are
/// looked at, and a change is kept when it lowers the periods' shortfall (the narrow tonnes
/// beyond what the share allows, summed over the periods) at a cost in value of at most
/// `price` times the average worth of a mined tonne for every tonne of shortfall taken away.
/// For a narrow block (and the narrow piece of its period on its bench it belongs to):
///   - it moves to a period mined within a rule rectangle's reach of it, with its successors
///     mined before that period (moving later) or its predecessors mined after it or not at
///     all (moving earlier), a block that does not fit its destination there trying the
///     others;
///   - a rectangle through it of its period's rule, or of a period mined round it, is
///     completed: its other cells join that period, with what precedence brings along (a
///     tip of a diagonal cut between two periods, whose cells above and below belong to
///     other periods again, joins the period beside it only so);
///   - as a last resort, it leaves the schedule with the few mined blocks that depend on it.
/// Where none of these pays, a chain: the change nearest to paying is made and the blocks
/// it leaves narrow are mended in turn, the whole taken back unless it pays.
/// A block that no rectangle of its rule can ever hold is left as it is.
/// Hard rows and precedence always hold (the checker's rule for the width: open air counts
/// as ground of every period, a block never mined as none, rectangles stay in the grid).
class WidthTarget {
public:
  struct Options {
    /// Share of a period's mined tonnes that should meet the width.
    double share = 0.99;
    /// Aimed a little above the share, so that a period just over it stays over.
    double margin = 0.002;
    /// Worth of a tonne of shortfall, in average worths of a mined tonne.
    double price = 16.0;
    /// Most blocks a change moves (precedence included).
    int largestColumn = 64;
    /// Most blocks that leave the schedule with a narrow one, itself and the mined blocks
    /// that depend on it included (1: only a block that no mined block depends on leaves).
    /// The final walls' shell in the last periods mostly leaves so.
    int largestDrop = 24;
    /// Whether a narrow block may leave the schedule.
    bool drop = true;
    /// Where no change of a narrow block pays, the one nearest to paying is made and the
    /// blocks it leaves narrow are mended in turn, to this depth (0: never).
    int chain = 1;

    /// The last stage, for the periods still short once the mend above runs dry or its time
    /// is up: width before value, and only in the periods below the share. Aimed just above
    /// the share, a period over it takes narrow tonnes in up to it (the mend above, aimed at
    /// 0.2 % more, leaves most periods with that room); a higher price and chains of two.
    static Options lastStage() {
      Options o;
      o.margin = 0.0005;
      o.price = 64.0;
      o.chain = 2;
      return o;
    }
  };

  /// Per period: mined tonnes and tonnes meeting the width (the checker's rule), on the
  /// problem's periods.
  static void periodTonnes(const ScheduleModel& model, const ActiveSchedule& s, std::vector<double>& mined,
                           std::vector<double>& wide);

  /// Mends until no change pays or the deadline (seconds on the control's clock); returns
  /// the changes kept.
  static long long run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, double deadline,
                       const Options& options);
  static long long run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, double deadline) {
    return run(model, s, control, deadline, Options());
  }
};

} // namespace optcore
