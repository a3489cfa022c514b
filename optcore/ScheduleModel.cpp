/*
 * Turns a Problem into the flat tables a schedule search reads, and keeps running totals over
 * them. `build` numbers the active blocks, tabulates their values, lays out hard rows, then soft
 * rows with their shared weight rows, and last the precedence lists. The other methods read those
 * tables against `used` and `soft` arrays that the caller owns. Only `addRowsSpread` writes to
 * those arrays; the checks and penalties just read them, so a caller can test a placement first
 * and apply it afterwards. Totals stay right only if a block is removed with the same (t, d, p) it
 * was added with.
 */
#include "optcore/ScheduleModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace optcore {

namespace {

// Stands for "no bound": a row side left at this value can never be exceeded.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A resource side without a single finite bound makes no row at all, which keeps the dense tables
// small.
bool anyFinite(const std::vector<Bounds>& bounds, bool lowerSide) {
  for (const Bounds& b : bounds)
    if (std::isfinite(lowerSide ? b.lower : b.upper))
      return true;
  return false;
}

// The hash depends on the order of the uses, and different lists may collide, so a match is only a
// candidate until `sameUses` and the timing confirm it.
std::uint64_t hashOf(const std::vector<ResourceUse>& uses, Timing timing) {
  std::uint64_t h = 1469598103934665603ULL ^ static_cast<std::uint64_t>(timing);
  auto mix = [&h](std::uint64_t x) {
    h ^= x;
    h *= 1099511628211ULL;
  };
  for (const ResourceUse& u : uses) {
    mix(static_cast<std::uint64_t>(u.block));
    mix(static_cast<std::uint64_t>(u.destination));
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof u.amount);
    // Copying the bytes hashes the exact bit pattern of the amount; reading a double through an
    // integer pointer would be undefined behaviour.
    std::memcpy(&bits, &u.amount, sizeof bits);
    mix(bits);
  }
  return h;
}

// Compares in order: the same uses listed differently count as distinct, which costs an extra
// weight row but leaves the averages unchanged.
bool sameUses(const std::vector<ResourceUse>& a, const std::vector<ResourceUse>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].block != b[k].block || a[k].destination != b[k].destination ||
        a[k].amount != b[k].amount)
      return false;
  return true;
}

} // namespace

// Handles placements whose rows do not all fall in period t, and models with soft rows. A zero
// amount is skipped, so a row the block does not touch keeps its exact total.
void ScheduleModel::addRowsSpread(std::vector<double>& used, std::vector<double>& soft,
                                  std::int32_t i, int t, int d, int p, double sign) const {
  int first, last;
  for (int r = 0; r < R; ++r) {
    const double a = q(r, i, d);
    if (a == 0.0)
      continue;
    // For a block mined in 2 and processed in 5, a Mined row changes in period 2, a Processed row
    // in 5, and a Stocked row in 2, 3 and 4. With p == t the Stocked range is empty.
    periodsOf(timing[r], t, p, first, last);
    for (int k = first; k < last; ++k)
      used[size_t(r) * T + k] += sign * a;
  }
  // Weight rows are among these S rows, so an average's numerator and weight move together and
  // `penalty` can divide one by the other.
  for (int s = 0; s < S; ++s) {
    const double a = sq(s, i, d);
    if (a == 0.0)
      continue;
    periodsOf(softTiming[s], t, p, first, last);
    for (int k = first; k < last; ++k)
      soft[size_t(s) * T + k] += sign * a;
  }
}

// Tests only the side each change moves towards. A row already above its upper bound therefore
// refuses a further increase but lets a decrease through, provided its lower bound still holds.
bool ScheduleModel::keepsBoundsSpread(const std::vector<double>& used, std::int32_t i, int t,
                                      int d, int p, double sign) const {
  int first, last;
  for (int r = 0; r < R; ++r) {
    const double a = sign * q(r, i, d);
    if (a == 0.0)
      continue;
    periodsOf(timing[r], t, p, first, last);
    for (int k = first; k < last; ++k)
      if (!rowKeeps(used, size_t(r) * T + k, a))
        return false;
  }
  return true;
}

// Weight rows are passed over because they carry no bound of their own; they enter through the
// averages that divide by them.
bool ScheduleModel::fitsSoftUpper(const std::vector<double>& soft, std::int32_t i, int t, int d,
                                  int p) const {
  for (int s = 0; s < S; ++s) {
    if (weightRow[s] == -2)
      continue;
    const double a = sq(s, i, d);
    const int w = weightRow[s];
    const double b = w >= 0 ? sq(w, i, d) : 0.0;
    if (a == 0.0 && b == 0.0)
      continue;
    const int k = softTiming[s] == Timing::Processed ? p : t;
    const size_t row = size_t(s) * T + k;
    const double hi = softUpper[row];
    // Must come before the linearised form: an infinite bound times a zero weight would give NaN.
    if (!std::isfinite(hi))
      continue;
    // Linearised: numerator - bound x weight may not grow above 0 (a sum: above the bound).
    const double before = w >= 0 ? soft[row] - hi * soft[size_t(w) * T + k] : soft[row] - hi;
    // Example: bound 2, totals 15 over weight 10, so before = 15 - 20 = -5. A block with amount 30
    // and weight 10 gives change = 30 - 20 = 10, and -5 + 10 > 0 refuses it; the average would be
    // 45 / 20 = 2.25. A change of 0 or less passes even when the row is already over.
    const double change = a - (w >= 0 ? hi * b : 0.0);
    if (change > 0.0 && before + change > 1e-9 * std::max(1.0, std::fabs(hi)))
      return false;
  }
  return true;
}

double ScheduleModel::penalty(const std::vector<double>& soft, int s, int t) const {
  const int w = weightRow[s];
  if (w == -2)
    return 0.0;
  const size_t row = size_t(s) * T + t;
  double measure = soft[row];
  if (w >= 0) {
    const double weight = soft[size_t(w) * T + t];
    // Removing blocks can leave a rounding remainder instead of an exact 0, hence the small
    // threshold; the negated test also catches NaN.
    if (!(weight > 1e-12))
      return 0.0; // nothing counted: an average meets any bound
    measure /= weight;
  }
  double cost = 0.0;
  // Comparing first matters: with an infinite bound the product is never formed, so a zero rate
  // cannot turn into 0 x infinity = NaN. Example: lower bound 10, measure 8, rate 3 costs 6.
  if (measure < softLower[row])
    cost += penaltyBelow[s] * (softLower[row] - measure);
  if (measure > softUpper[row])
    cost += penaltyAbove[s] * (measure - softUpper[row]);
  return cost;
}

// Adds up the rows' costs as they are, with no period discount applied.
double ScheduleModel::penalty(const std::vector<double>& soft) const {
  double total = 0.0;
  for (int s = 0; s < S; ++s)
    if (weightRow[s] != -2)
      for (int t = 0; t < T; ++t)
        total += penalty(soft, s, t);
  return total;
}

// Works out the cost after the move from adjusted copies of the totals and subtracts the cost
// before it. It must mirror the rules of `penalty`, or summed changes would drift from the full
// total.
double ScheduleModel::penaltyChange(const std::vector<double>& soft, std::int32_t i, int t, int d,
                                    int p, double sign) const {
  double change = 0.0;
  for (int s = 0; s < S; ++s) {
    const int w = weightRow[s];
    if (w == -2)
      continue;
    const double a = sq(s, i, d);
    const double b = w >= 0 ? sq(w, i, d) : 0.0;
    // An amount of 0 alone is not enough to skip an average: added weight still shifts it.
    if (a == 0.0 && b == 0.0)
      continue;
    const int k = softTiming[s] == Timing::Processed ? p : t;
    const size_t row = size_t(s) * T + k;
    const double before = penalty(soft, s, k);
    double measure = soft[row] + sign * a;
    if (w >= 0) {
      const double weight = soft[size_t(w) * T + k] + sign * b;
      // Without the block no weight remains, so the row costs nothing afterwards and its whole
      // former cost is gained back.
      if (!(weight > 1e-12)) {
        change -= before;
        continue;
      }
      measure /= weight;
    }
    double after = 0.0;
    if (measure < softLower[row])
      after += penaltyBelow[s] * (softLower[row] - measure);
    if (measure > softUpper[row])
      after += penaltyAbove[s] * (measure - softUpper[row]);
    change += after - before;
  }
  return change;
}

// The model keeps a pointer to `problem`, which must outlive it. An empty `pit` makes every block
// active. Throws logic_error when the pit is not closed under precedence and invalid_argument on a
// cycle.
ScheduleModel ScheduleModel::build(const Problem& problem, const std::vector<std::uint8_t>& pit) {
  ScheduleModel m;
  m.problem = &problem;
  m.T = problem.periodCount;
  m.D = problem.destinationCount;
  const BlockIndex n = problem.blockCount;
  m.activeOf.assign(n, -1);
  for (BlockIndex b = 0; b < n; ++b)
    if (pit.empty() || pit[b]) {
      // Active indices are handed out in block order, so `activeOf` and `blockOf` are inverses of
      // each other on the active blocks.
      m.activeOf[b] = static_cast<std::int32_t>(m.blockOf.size());
      m.blockOf.push_back(b);
    }
  const std::int32_t a = m.activeCount();
  const int T = m.T, D = m.D;

  // A destination a block may not take gets a value no schedule would choose.
  double maxAbs = 1.0;
  for (const auto& range : problem.valueRanges)
    for (double x : range)
      maxAbs = std::max(maxAbs, std::fabs(x));
  m.allowed.assign(size_t(a) * D, 1);
  m.value.assign(size_t(a) * T * D, 0.0);
  for (std::int32_t i = 0; i < a; ++i)
    for (int d = 0; d < D; ++d) {
      bool ok = problem.destinationAllowed(m.blockOf[i], d);
      m.allowed[size_t(i) * D + d] = ok ? 1 : 0;
      for (int t = 0; t < T; ++t)
        m.value[(size_t(i) * T + t) * D + d] =
            ok ? problem.value(m.blockOf[i], d, t) : -2.0 * maxAbs - 1.0;
    }
  m.discount.assign(T, 1.0);
  for (int t = 0; t < T; ++t)
    if (!problem.periodDiscount.empty())
      m.discount[t] = problem.periodDiscount[t];
  // Without stockpile data `stockMine` and `stockReclaim` stay empty. `stockAllowed` tests
  // `anyStockpile` before it indexes them; the four-argument `v` does not, so call that with p !=
  // t only when stockpiles exist.
  if (!problem.stockpiled.empty()) {
    m.stockpiled = problem.stockpiled;
    m.anyStockpile = std::any_of(m.stockpiled.begin(), m.stockpiled.end(),
                                 [](std::uint8_t x) { return x != 0; });
    m.stockMine.resize(a);
    m.stockReclaim.resize(a);
    for (std::int32_t i = 0; i < a; ++i) {
      m.stockMine[i] = problem.stockMiningValue[m.blockOf[i]];
      m.stockReclaim[i] = problem.stockReclaimValue[m.blockOf[i]];
    }
  } else {
    m.stockpiled.assign(D, 0);
  }

  // Hard rows: each resource's hard sides; an average becomes one linear row per distinct
  // bound, (value - bound) x weight on the right side of 0. Soft sides become soft rows.
  struct HardRow {
    std::vector<std::pair<size_t, double>> uses; // (i * D + d, amount)
    std::vector<double> lower, upper;
    Timing timing;
  };
  std::vector<HardRow> hard;
  struct SoftRow {
    std::vector<std::pair<size_t, double>> uses;
    Timing timing;
    // -1 for a sum; for an average a provisional number of -3 or less, since the final row is
    // known only once all soft terms are counted.
    int weightRow;
    std::vector<double> lower, upper;
    double below, above;
  };
  std::vector<SoftRow> soft;
  // Hash to (provisional number, a resource holding those weights). A multimap, because unequal
  // weight lists may share a hash.
  std::unordered_multimap<std::uint64_t, std::pair<int, const Resource*>> weightRows;
  // Drops blocks outside the active set. Repeated cells are kept here and summed by the users of
  // the list.
  auto activeUses = [&](const std::vector<ResourceUse>& uses) {
    std::vector<std::pair<size_t, double>> out;
    for (const ResourceUse& u : uses) {
      const std::int32_t i = m.activeOf[u.block];
      if (i >= 0 && u.amount != 0.0)
        out.push_back({size_t(i) * D + u.destination, u.amount});
    }
    return out;
  };
  for (const Resource& res : problem.resources) {
    // Each side is judged by its own penalty: not finite means hard, finite and positive means
    // soft, and a finite penalty of 0 or less drops the side. One resource can so give both a hard
    // and a soft row.
    const bool lowerHard = !std::isfinite(res.penaltyBelow) && anyFinite(res.perPeriod, true);
    const bool upperHard = !std::isfinite(res.penaltyAbove) && anyFinite(res.perPeriod, false);
    const bool lowerSoft = std::isfinite(res.penaltyBelow) && res.penaltyBelow > 0 &&
                           anyFinite(res.perPeriod, true);
    const bool upperSoft = std::isfinite(res.penaltyAbove) && res.penaltyAbove > 0 &&
                           anyFinite(res.perPeriod, false);
    if (!res.ratio()) {
      if (lowerHard || upperHard) {
        HardRow row{activeUses(res.uses), std::vector<double>(T, -kInf),
                    std::vector<double>(T, kInf), res.timing};
        for (int t = 0; t < T; ++t) {
          if (lowerHard)
            row.lower[t] = res.perPeriod[t].lower;
          if (upperHard)
            row.upper[t] = res.perPeriod[t].upper;
        }
        hard.push_back(std::move(row));
      }
    } else if (lowerHard || upperHard) {
      // Numerator and weight of every (block, destination), then one row per bound.
      std::map<size_t, std::pair<double, double>> byCell;
      for (auto& [cell, x] : activeUses(res.uses))
        byCell[cell].first += x;
      for (auto& [cell, x] : activeUses(res.weights))
        byCell[cell].second += x;
      for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !lowerHard : !upperHard)
          continue;
        // Upper bounds 2, 2, 3 give two rows: the one for 2 is limited in periods 0 and 1, the one
        // for 3 in period 2 alone. One row cannot serve both, as the bound is part of its
        // coefficients.
        std::vector<double> bounds;
        for (const Bounds& b : res.perPeriod) {
          const double x = side == 0 ? b.lower : b.upper;
          if (std::isfinite(x) && std::find(bounds.begin(), bounds.end(), x) == bounds.end())
            bounds.push_back(x);
        }
        for (double bound : bounds) {
          HardRow row{{}, std::vector<double>(T, -kInf), std::vector<double>(T, kInf), res.timing};
          for (auto& [cell, nw] : byCell) {
            // Amount 30 with weight 10 under bound 2 becomes 30 - 20 = 10, which other blocks must
            // offset to keep the sum at or below 0. With nothing placed the sum is 0 and the row
            // holds, without any division.
            const double x = nw.first - bound * nw.second;
            if (x != 0.0)
              row.uses.push_back({cell, x});
          }
          // Exact comparison is right here, because `bound` was copied from one of these very
          // values.
          for (int t = 0; t < T; ++t)
            if ((side == 0 ? res.perPeriod[t].lower : res.perPeriod[t].upper) == bound)
              (side == 0 ? row.lower : row.upper)[t] = 0.0;
          hard.push_back(std::move(row));
        }
      }
    }
    if (lowerSoft || upperSoft) {
      SoftRow row{activeUses(res.uses), res.timing, -1, std::vector<double>(T, -kInf),
                  std::vector<double>(T, kInf), lowerSoft ? res.penaltyBelow : 0.0,
                  upperSoft ? res.penaltyAbove : 0.0};
      for (int t = 0; t < T; ++t) {
        if (lowerSoft)
          row.lower[t] = res.perPeriod[t].lower;
        if (upperSoft)
          row.upper[t] = res.perPeriod[t].upper;
      }
      if (res.ratio()) {
        // Averages over the same weights (simulations of one field) share a weight row.
        const std::uint64_t h = hashOf(res.weights, res.timing);
        auto range = weightRows.equal_range(h);
        for (auto it = range.first; it != range.second; ++it)
          if (it->second.second->timing == res.timing &&
              sameUses(it->second.second->weights, res.weights))
            row.weightRow = it->second.first;
        if (row.weightRow < 0) {
          // Taken before the insertion, so the numbers run -3, -4, -5 without gaps; -1 and -2
          // already have meanings in the finished table.
          row.weightRow = -3 - static_cast<int>(weightRows.size()); // numbered below
          weightRows.insert({h, {row.weightRow, &res}});
        }
      }
      soft.push_back(std::move(row));
    }
  }

  m.R = static_cast<int>(hard.size());
  m.use.assign(size_t(m.R) * a * D, 0.0);
  m.upper.assign(size_t(m.R) * T, 0.0);
  m.lower.assign(size_t(m.R) * T, 0.0);
  m.timing.resize(m.R);
  for (int r = 0; r < m.R; ++r) {
    // Adds rather than assigns, so a block and destination listed more than once count with their
    // sum.
    for (auto& [cell, x] : hard[r].uses)
      m.use[size_t(r) * a * D + cell] += x;
    for (int t = 0; t < T; ++t) {
      m.upper[size_t(r) * T + t] = hard[r].upper[t];
      m.lower[size_t(r) * T + t] = hard[r].lower[t];
    }
    m.timing[r] = hard[r].timing;
  }

  // Soft rows: the terms, then one weight row per distinct weight set.
  const int terms = static_cast<int>(soft.size());
  // Undoes the provisional numbering (-3 to 0, -4 to 1), so the order in which the unordered map
  // is walked does not affect the row numbers.
  std::vector<const Resource*> weightOf(weightRows.size());
  for (auto& [h, entry] : weightRows)
    weightOf[size_t(-3 - entry.first)] = entry.second;
  m.S = terms + static_cast<int>(weightOf.size());
  m.softUse.assign(size_t(m.S) * a * D, 0.0);
  m.softTiming.resize(m.S);
  m.weightRow.assign(m.S, -2);
  // Weight rows keep these infinite bounds and the zero penalties below; just the terms overwrite
  // them.
  m.softLower.assign(size_t(m.S) * T, -kInf);
  m.softUpper.assign(size_t(m.S) * T, kInf);
  m.penaltyBelow.assign(m.S, 0.0);
  m.penaltyAbove.assign(m.S, 0.0);
  for (int s = 0; s < terms; ++s) {
    for (auto& [cell, x] : soft[s].uses)
      m.softUse[size_t(s) * a * D + cell] += x;
    m.softTiming[s] = soft[s].timing;
    // With 5 terms, provisional number -4 becomes row 5 + 1 = 6.
    m.weightRow[s] = soft[s].weightRow <= -3 ? terms + (-3 - soft[s].weightRow) : -1;
    for (int t = 0; t < T; ++t) {
      m.softLower[size_t(s) * T + t] = soft[s].lower[t];
      m.softUpper[size_t(s) * T + t] = soft[s].upper[t];
    }
    m.penaltyBelow[s] = soft[s].below;
    m.penaltyAbove[s] = soft[s].above;
  }
  for (size_t w = 0; w < weightOf.size(); ++w) {
    const int s = terms + static_cast<int>(w);
    for (auto& [cell, x] : activeUses(weightOf[w]->weights))
      m.softUse[size_t(s) * a * D + cell] += x;
    m.softTiming[s] = weightOf[w]->timing;
  }

  // Predecessor and successor rows among the active blocks.
  std::vector<BlockIndex> buffer;
  m.predStart.assign(size_t(a) + 1, 0);
  // Counts are stored one place up, so the running sum below turns them directly into start
  // offsets.
  std::vector<std::int64_t> succCount(size_t(a) + 1, 0);
  for (std::int32_t i = 0; i < a; ++i) {
    buffer.clear();
    problem.precedence->appendPredecessors(m.blockOf[i], buffer);
    for (BlockIndex p : buffer) {
      std::int32_t j = m.activeOf[p];
      // An active block could never be mined if something it depends on were left out, so the pit
      // must contain all predecessors.
      if (j < 0)
        throw std::logic_error("an active block has an inactive predecessor");
      m.preds.push_back(j);
      ++succCount[j + 1];
    }
    m.predStart[i + 1] = static_cast<std::int64_t>(m.preds.size());
  }
  m.succStart.assign(size_t(a) + 1, 0);
  for (std::int32_t i = 0; i < a; ++i)
    m.succStart[i + 1] = m.succStart[i] + succCount[i + 1];
  m.succs.assign(m.preds.size(), 0);
  // Write cursors, one per block, copied so that `succStart` itself stays intact while `succs` is
  // filled.
  std::vector<std::int64_t> fill(m.succStart.begin(), m.succStart.end() - 1);
  for (std::int32_t i = 0; i < a; ++i)
    for (std::int64_t k = m.predStart[i]; k < m.predStart[i + 1]; ++k)
      m.succs[fill[m.preds[k]]++] = i;

  // Kahn's order: a block comes after all its predecessors. A cycle leaves blocks out.
  std::vector<std::int64_t> missing(a);
  // A predecessor listed twice counts twice here and also appears twice in `succs`, so the count
  // still comes down to 0.
  for (std::int32_t i = 0; i < a; ++i)
    missing[i] = m.predStart[i + 1] - m.predStart[i];
  m.topoOrder.reserve(a);
  for (std::int32_t i = 0; i < a; ++i)
    if (missing[i] == 0)
      m.topoOrder.push_back(i);
  // The order doubles as the work queue and grows during the loop, hence the index and the size
  // read anew on each pass.
  for (size_t h = 0; h < m.topoOrder.size(); ++h) {
    std::int32_t i = m.topoOrder[h];
    for (std::int64_t k = m.succStart[i]; k < m.succStart[i + 1]; ++k)
      if (--missing[m.succs[k]] == 0)
        m.topoOrder.push_back(m.succs[k]);
  }
  // Blocks on a cycle, and those depending on them, never reach 0 and are absent from the order.
  if (static_cast<std::int32_t>(m.topoOrder.size()) != a)
    throw std::invalid_argument("the precedence has a cycle");
  return m;
}

} // namespace optcore
