#pragma once

#include "optcore/Problem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace optcore {

/// The scheduler's working view of a Problem: only the blocks that can be worth mining
/// ("active", the ultimate pit when that reduction is valid), dense per-block tables and
/// resource rows r * periodCount + t. Built once per run; read-only afterwards.
///
/// Resources split in two: hard rows (bounds that must hold; a hard average becomes linear
/// rows, one per distinct bound) and soft rows (bounds that cost their penalty when
/// missed). Soft rows are numbered together with the weight rows their averages divide by.
/// A placement of a block is (t, d, p): mined in t, sent to d, processed in p (p == t
/// unless it waits on d's stockpile).
struct ScheduleModel {
  const Problem* problem = nullptr;
  int T = 1;                           ///< periods
  int D = 1;                           ///< destinations
  int R = 0;                           ///< hard rows
  std::vector<BlockIndex> blockOf;     ///< active index -> block
  std::vector<std::int32_t> activeOf;  ///< block -> active index, -1 when inactive
  /// value[(i * T + t) * D + d]: discounted value, or a large penalty when d is not allowed.
  std::vector<double> value;
  std::vector<std::uint8_t> allowed;   ///< allowed[i * D + d]
  /// use[(r * m + i) * D + d]: what active block i sent to d adds to hard row r.
  std::vector<double> use;
  std::vector<double> upper, lower;    ///< per row r * T + t
  std::vector<Timing> timing;          ///< per hard row
  /// Predecessors and successors among active blocks (compressed rows).
  std::vector<std::int64_t> predStart, succStart;
  std::vector<std::int32_t> preds, succs;
  std::vector<std::int32_t> topoOrder; ///< active blocks, every predecessor first

  // Soft rows: sums and averages that cost a penalty per unit they miss their bounds by.
  int S = 0;                           ///< soft rows (terms and weight rows)
  std::vector<double> softUse;         ///< (s * m + i) * D + d
  std::vector<Timing> softTiming;      ///< per soft row
  /// Per soft row: the weight row an average divides by, -1 for a sum, -2 for a weight row.
  std::vector<int> weightRow;
  std::vector<double> softLower, softUpper; ///< per soft row s * T + t (measure units)
  std::vector<double> penaltyBelow, penaltyAbove; ///< per soft row; 0 for weight rows

  // Stockpiles.
  bool anyStockpile = false;
  std::vector<std::uint8_t> stockpiled;     ///< per destination
  std::vector<double> stockMine, stockReclaim; ///< per active block, not discounted
  std::vector<double> discount;             ///< per period

  std::int32_t activeCount() const { return static_cast<std::int32_t>(blockOf.size()); }
  double v(std::int32_t i, int t, int d) const { return value[(size_t(i) * T + t) * D + d]; }
  double q(int r, std::int32_t i, int d) const {
    return use[(size_t(r) * blockOf.size() + i) * D + d];
  }
  double sq(int s, std::int32_t i, int d) const {
    return softUse[(size_t(s) * blockOf.size() + i) * D + d];
  }

  /// Value of active block i mined in t, sent to d and processed in p.
  double v(std::int32_t i, int t, int d, int p) const {
    if (p == t)
      return v(i, t, d);
    return stockMine[i] * discount[t] + v(i, p, d) + stockReclaim[i] * discount[p];
  }
  /// May active block i sent to d wait on its stockpile until p?
  bool stockAllowed(std::int32_t i, int d, int p) const {
    return anyStockpile && stockpiled[d] && allowed[size_t(i) * D + d] &&
           v(i, p, d) + stockReclaim[i] * discount[p] > 0.0;
  }
  /// Rows of `timing` that a block mined in t and processed in p counts in: [first, last).
  static void periodsOf(Timing timing, int t, int p, int& first, int& last) {
    if (timing == Timing::Mined)
      first = t, last = t + 1;
    else if (timing == Timing::Processed)
      first = p, last = p + 1;
    else
      first = t, last = p;
  }

  /// Adds (sign 1) or removes (-1) block i placed at (t, d, p) to the hard and soft totals.
  /// The search's common case (processed when mined, no soft rows) inline.
  void addRows(std::vector<double>& used, std::vector<double>& soft, std::int32_t i, int t, int d,
               int p, double sign) const {
    if (p == t && S == 0) {
      for (int r = 0; r < R; ++r)
        if (timing[r] != Timing::Stocked)
          used[size_t(r) * T + t] += sign * q(r, i, d);
      return;
    }
    addRowsSpread(used, soft, i, t, d, p, sign);
  }
  /// True when adding block i at (t, d, p) keeps every hard row it raises within its upper
  /// bound and every one it lowers within its lower bound (relative tolerance 1e-9).
  bool fits(const std::vector<double>& used, std::int32_t i, int t, int d, int p) const {
    return keepsBounds(used, i, t, d, p, 1.0);
  }
  /// The same for taking block i out of (t, d, p).
  bool fitsWithout(const std::vector<double>& used, std::int32_t i, int t, int d, int p) const {
    return keepsBounds(used, i, t, d, p, -1.0);
  }
  /// Periods active block i may be mined in, given the periods of the others: from its
  /// predecessors' latest to its mined successors' earliest. False when a predecessor is
  /// not mined; `minedSuccessor` tells whether any successor is.
  bool periodWindow(const std::vector<std::int32_t>& period, std::int32_t i, int& earliest,
                    int& latest, bool& minedSuccessor) const {
    earliest = 0;
    for (std::int64_t k = predStart[i]; k < predStart[i + 1]; ++k) {
      const int q = period[preds[k]];
      if (q < 0)
        return false;
      earliest = std::max(earliest, q);
    }
    latest = T - 1;
    minedSuccessor = false;
    for (std::int64_t k = succStart[i]; k < succStart[i + 1]; ++k) {
      const int q = period[succs[k]];
      if (q >= 0) {
        minedSuccessor = true;
        latest = std::min(latest, q);
      }
    }
    return true;
  }
  /// Like fits, for the soft rows' upper bounds as if they were hard (averages linearised).
  bool fitsSoftUpper(const std::vector<double>& soft, std::int32_t i, int t, int d, int p) const;

  /// Penalty of soft row s in period t for the given totals (0 for weight rows).
  double penalty(const std::vector<double>& soft, int s, int t) const;
  /// Penalty of every soft row in every period.
  double penalty(const std::vector<double>& soft) const;
  /// Change of the total penalty when block i at (t, d, p) is added (sign 1) or removed
  /// (-1); the totals stay as they are.
  double penaltyChange(const std::vector<double>& soft, std::int32_t i, int t, int d, int p,
                       double sign) const;

  /// Builds the view; `pit` (may be empty) restricts the active blocks.
  static ScheduleModel build(const Problem& problem, const std::vector<std::uint8_t>& pit);

private:
  void addRowsSpread(std::vector<double>& used, std::vector<double>& soft, std::int32_t i, int t,
                     int d, int p, double sign) const;
  bool keepsBounds(const std::vector<double>& used, std::int32_t i, int t, int d, int p,
                   double sign) const {
    if (p != t)
      return keepsBoundsSpread(used, i, t, d, p, sign);
    // Processed when mined: every row but the stock counts it in period t alone (the hot
    // path of the search).
    for (int r = 0; r < R; ++r) {
      const double a = sign * q(r, i, d);
      if (a == 0.0 || timing[r] == Timing::Stocked)
        continue;
      if (!rowKeeps(used, size_t(r) * T + t, a))
        return false;
    }
    return true;
  }
  /// Does adding a to row `row` keep it within its bounds?
  bool rowKeeps(const std::vector<double>& used, size_t row, double a) const {
    const double bound = a > 0.0 ? upper[row] : lower[row];
    const double slack = 1e-9 * std::max(1.0, std::fabs(bound));
    return a > 0.0 ? !(used[row] + a > bound + slack) : !(used[row] + a < bound - slack);
  }
  bool keepsBoundsSpread(const std::vector<double>& used, std::int32_t i, int t, int d, int p,
                         double sign) const;
};

} // namespace optcore
