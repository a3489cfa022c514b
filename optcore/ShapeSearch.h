#pragma once

#include "optcore/ListScheduler.h"
#include "optcore/WidthExchange.h"
#include "optcore/WidthSweep.h"
#include "optcore/WidthTarget.h"

#include <cstdint>
#include <vector>

namespace optcore {

class RunControl;

/// Shapes a schedule to the problem's horizontal rules (ShapeGrid): the minimum mining width
/// and length (every block lies in a rectangle of its bench mined in the same period, open
/// air counting as mined) and the minimum bottom width (every floor of every period's pit
/// lies in a rectangle of its bench mined by then).
///
/// A local search for the schedule's value less a price per tonne of blocks that break a
/// rule: single-block moves to any period and destination that keep precedence and the hard
/// rows, and moves that complete a rectangle around a block by bringing the rest of its
/// cells to the block's period. The price rises while breaches remain and the moves run
/// dry. The width is guidance: a tolerant width repair (WidthRepair) ends the search, and
/// what stays narrow is measured, not forced. The bottom width
/// is held exactly: floors still too narrow at the end are taken out of the schedule with
/// everything that depends on them.
class ShapeSearch {
public:
  /// True when some block is under a rule wider than one cell.
  static bool applies(const Problem& problem);
  /// True when some block is under a mining width rule wider than one cell.
  static bool widthApplies(const Problem& problem);
  /// Adds to a pit (flag per block) the blocks a rectangle through its blocks reaches on
  /// their benches, and everything those need above: shaping may have to mine them.
  static void widenPit(const Problem& problem, std::vector<std::uint8_t>& pit);
  struct Options {
    /// With a mining width: s is replaced by a schedule of wide cuts grown from it
    /// (ShapeCuts, on `threads` with `seed`), then polished by moves that break no rule, so
    /// every tonne meets the width; instead of the search and the tolerant width repair,
    /// which keep far more of the value on the tutorial model but leave narrow tonnes.
    bool cuts = false;
    /// With a mining width: s is replaced by a schedule of wide pieces grown inside groups of
    /// its periods (WidthGroups), then polished by moves that break no rule.
    bool groups = false;
    /// With a mining width: s is replaced by sector sweeps of groups of its periods
    /// (WidthSweep), its cuts mended (WidthSweep::mend), then polished by value moves at a
    /// price on narrow tonnes (`polishRounds`) that, with sweepOptions.keepMined, take no
    /// mined block out, then the periods short of the width mended (`target`). Also read by the
    /// scheduler: with the sweep the relaxation keeps its usual share and shaping starts late.
    /// The default: on the tutorial model it keeps 90 % of the value without the rule where
    /// the shaping search and the tolerant repair keep 76 %, and leaves fewer narrow tonnes.
    bool sweep = true;
    WidthSweep::Options sweepOptions;
    /// With the sweep: exchanges at the cuts between consecutive periods (WidthExchange), small
    /// integer programs over the blocks near each narrow block of the periods at a cut:
    /// before the polish for `exchangeShare` of the shaping time (`exchange`), and after it
    /// in whatever time the polish leaves (`exchangeAfterPolish`, at `exchangeAfterPrice`).
    bool exchange = false;
    bool exchangeAfterPolish = false;
    WidthExchange::Options exchangeOptions;
    double exchangeShare = 0.2;
    /// Price of a narrow tonne in the exchanges after the polish (in average worths of a
    /// mined tonne; the polish's own price is far higher).
    double exchangeAfterPrice = 8.0;
    /// With the sweep: after the polish, the narrow blocks of the periods short of a share
    /// of their tonnes wide are mended at a higher price (WidthTarget), in the last
    /// `targetShare` of the shaping time (at least a second).
    bool target = true;
    /// With the sweep: the polish's price of a narrow tonne, as doublings of half the
    /// average worth of a tonne (15: every breach dearer than any gain). The targeted mend
    /// after it prices the periods short of the width, so the polish need not buy width at
    /// any price (6: on one replay 14 M more after the polish, 4.5 M more in the end, the
    /// worst period as wide).
    int polishRounds = 6;
    WidthTarget::Options targetOptions;
    double targetShare = 0.4;
    /// With the target: its last stage (WidthTarget::Options::lastStage), the periods still
    /// short of the share alone, width before value, in the last `targetFinalShare` of the
    /// target's time, or all of it left once the target runs dry; time left once both run
    /// dry goes to further rounds of both (up to four in all).
    bool targetFinal = true;
    WidthTarget::Options targetFinalOptions = WidthTarget::Options::lastStage();
    double targetFinalShare = 0.4;
    int threads = 0;
    std::uint64_t seed = 0;
  };
  /// Shapes s within the time budget; s stays feasible and ends with no narrow floor.
  static void run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                  double secondsBudget, const Options& options);
  static void run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                  double secondsBudget) {
    run(model, s, control, secondsBudget, Options());
  }
};

} // namespace optcore
