#pragma once

#include "optcore/ListScheduler.h"

#include <cstdint>
#include <vector>

namespace optcore {

class RunControl;

/// Exchanges at the cuts between consecutive periods, solved exactly where they are small.
/// For periods j and j + 1, the blocks of both within a few cells (on their bench) of a
/// block of the other form the band; a small integer program (Cbc) puts each band block in
/// j or j + 1, every other block fixed: a rule rectangle of either period may be held only
/// where all its cells are in that period or open air (the checker's rule: a block never
/// mined is no ground), a mined block counts as wide only under a held rectangle, precedence
/// holds inside the band and to the fixed blocks around it, and both periods' hard rows keep
/// their bounds. The objective is the value plus a price for every tonne made wide, so a
/// sliver going into a full period against as many tonnes coming out of it is what the
/// program finds. Cuts of disjoint period pairs are independent (precedence only reaches the
/// neighbouring period, rectangles of other periods never cover the band) and run side by
/// side, each Cbc on one thread; a result is kept only when the exact value less the price of
/// the narrow tonnes around the blocks moved improves and the rows and precedence hold.
class WidthExchange {
public:
  struct Options {
    /// Half the side of a program's window round a narrow block (cells, in the grid's axes).
    int radius = 4;
    /// Benches above and below the narrow block's a window takes in.
    int benches = 2;
    /// Price of a narrow tonne, in average worths of a mined tonne (what the mend pays).
    double price = 1.0;
    /// Most seconds one program gets (fewer when the deadline is near).
    double programSeconds = 0.3;
    /// Passes over all cuts (each pass: even cuts side by side, then odd ones).
    int passes = 2;
    /// Threads the programs run on (0: every core).
    int threads = 0;
    /// Consecutive periods one program spans (2: the cut between two; more lets a sliver
    /// between a period before and one after, or a full period's tonnes, go further).
    int periods = 2;
  };
  struct Result {
    int programs = 0;      ///< programs solved
    int kept = 0;          ///< of them, results kept
    long long moved = 0;   ///< blocks moved
    double valueBefore = 0.0, valueAfter = 0.0;
    double narrowBefore = 0.0, narrowAfter = 0.0; ///< tonnes
  };
  /// Runs the exchanges on s until `deadline` (seconds on the control's clock). s stays
  /// feasible (precedence, hard rows) and only improves in value plus price times the
  /// tonnes meeting the width.
  static Result run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, double deadline,
                    const Options& options);
};

} // namespace optcore
