#include "optcore/WidthTarget.h"

#include "optcore/RunControl.h"
#include "optcore/ShapeCells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

namespace optcore {

namespace {

// The checker's reading of the width rule on the schedule's current state.
struct WidthCells {
  const ScheduleModel& model;
  const ActiveSchedule& s;
  std::vector<ShapeCells> grids;
  std::vector<std::int32_t> gridOf;
  std::vector<std::int64_t> cellOf;

  WidthCells(const ScheduleModel& m, const ActiveSchedule& schedule) : model(m), s(schedule) {
    mapShapeCells(model, grids, gridOf, cellOf);
    for (ShapeCells& g : grids)
      ruleReach(*g.rules, false, g.reachX, g.reachY);
  }

  double tonnes(std::int32_t i) const {
    const Problem& p = *model.problem;
    return p.tonnage.empty() ? 1.0 : p.tonnage[model.blockOf[i]];
  }

  bool wide(std::int32_t i) const { return wideInPeriod(grids, gridOf, cellOf, s.period, i); }

  // As wide, and where a rectangle holds the block, its anchor cell and the index of its
  // shape in the period's rule (-1: a rule with no shape wider than a cell, or none).
  bool wide(std::int32_t i, std::int64_t& anchor, int& shape) const {
    return wideInPeriod(grids, gridOf, cellOf, s.period, i, &anchor, &shape);
  }

  // Every cell of rectangle r anchored at cell a is open air or mined in t.
  bool full(const ShapeCells& g, std::int64_t a, const Rectangle& r, int t) const {
    return rectangleFull(g.nx, a, r, [&](std::int64_t c) { return groundOf(g, s.period, t, c); });
  }

  // Active blocks (mined or not) within a rectangle's reach of block i on its bench, i too.
  void around(std::int32_t i, std::vector<std::int32_t>& out) const {
    out.clear();
    if (gridOf[i] < 0) {
      out.push_back(i);
      return;
    }
    const ShapeCells& g = grids[gridOf[i]];
    forBlocksAround(g, cellOf[i], g.reachX, g.reachY, [&](std::int32_t a, int) { out.push_back(a); });
  }
};

} // namespace

void WidthTarget::periodTonnes(const ScheduleModel& model, const ActiveSchedule& s, std::vector<double>& mined,
                               std::vector<double>& wide) {
  const WidthCells cells(model, s);
  mined.assign(model.T, 0.0);
  wide.assign(model.T, 0.0);
  for (std::int32_t i = 0; i < model.activeCount(); ++i) {
    const int t = s.period[i];
    if (t < 0 || cells.gridOf[i] < 0)
      continue;
    mined[t] += cells.tonnes(i);
    if (cells.wide(i))
      wide[t] += cells.tonnes(i);
  }
}

long long WidthTarget::run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, double deadline,
                           const Options& options) {
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D;
  const WidthCells cells(model, s);
  if (cells.grids.empty())
    return 0;
  // Narrow and mined tonnes per period, kept up to date.
  std::vector<double> mined(T, 0.0), narrow(T, 0.0);
  double minedAll = 0.0;
  for (std::int32_t i = 0; i < m; ++i) {
    const int t = s.period[i];
    if (t < 0 || cells.gridOf[i] < 0)
      continue;
    mined[t] += cells.tonnes(i);
    minedAll += cells.tonnes(i);
    if (!cells.wide(i))
      narrow[t] += cells.tonnes(i);
  }
  if (minedAll <= 0.0)
    return 0;
  const double allowed = std::max(0.0, 1.0 - options.share - options.margin);
  auto shortfall = [&](double n, double mi) { return std::max(0.0, n - allowed * mi); };
  const double worth = options.price * std::fabs(s.value) / minedAll;
  double before = 0.0;
  for (int t = 0; t < T; ++t)
    before += shortfall(narrow[t], mined[t]);

  // A block that no rectangle of its rule can ever hold (the grid's edge, blocks never mined
  // around it) is left as it is: nothing mends it, and it would only leave the schedule.
  std::vector<std::uint8_t> hopeless(m, 0);
  for (std::int32_t i = 0; i < m; ++i) {
    if (cells.gridOf[i] < 0)
      continue;
    const ShapeCells& g = cells.grids[cells.gridOf[i]];
    bool any = false;
    for (int t = 0; t < T && !any; ++t)
      for (const Rectangle& r : g.rules->widthShapes[t])
        if (!wider(r) || someRectangleThrough(g.nx, g.ny, cells.cellOf[i], r,
                                              [&](std::int64_t c) { return g.at[c] != kNever; })) {
          any = true;
          break;
        }
    hopeless[i] = any ? 0 : 1;
  }

  // A change: blocks with their new period (-1: out of the schedule).
  std::vector<std::int32_t> column;
  std::vector<int> target;
  std::vector<std::uint8_t> inColumn(m, 0), inRegion(m, 0);
  std::vector<std::int32_t> region, near;
  std::vector<int> wasPeriod, wasProcessed;
  std::vector<std::int16_t> wasDestination;
  std::vector<double> dNarrow(T, 0.0), dMined(T, 0.0);
  std::vector<int> touched;
  std::vector<std::uint8_t> isTouched(T, 0);

  auto clearColumn = [&] {
    for (std::int32_t x : column)
      inColumn[x] = 0;
    column.clear();
    target.clear();
  };
  auto addToColumn = [&](std::int32_t x, int q) {
    inColumn[x] = 1;
    column.push_back(x);
    target.push_back(q);
  };
  // What precedence brings along: a block coming to q needs its predecessors mined by q
  // and its mined successors not before q; a block leaving needs its mined successors out.
  // The schedule holds precedence, so a block moving later (or leaving) has its
  // predecessors in time and one moving earlier (or joining) its successors.
  auto close = [&](size_t limit) {
    for (size_t k = 0; k < column.size(); ++k) {
      const std::int32_t x = column[k];
      const int q = target[k], t = s.period[x];
      if (q >= 0 && (t < 0 || q < t))
        for (std::int64_t e = model.predStart[x]; e < model.predStart[x + 1]; ++e) {
          const std::int32_t y = model.preds[e];
          if (inColumn[y] || (s.period[y] >= 0 && s.period[y] <= q))
            continue;
          if (column.size() >= limit || (s.period[y] >= 0 && s.processed[y] != s.period[y]))
            return false;
          addToColumn(y, q);
        }
      if (t < 0 || (q >= 0 && q <= t))
        continue;
      for (std::int64_t e = model.succStart[x]; e < model.succStart[x + 1]; ++e) {
        const std::int32_t y = model.succs[e];
        const int ty = s.period[y];
        if (inColumn[y] || ty < 0 || (q >= 0 && ty >= q))
          continue;
        if (column.size() >= limit || s.processed[y] != ty)
          return false;
        addToColumn(y, q);
      }
    }
    // Every block of the column takes the same q, so precedence holds once it is closed.
    return true;
  };

  // Applies the column; false (and nothing changed) when a hard row would break.
  auto apply = [&]() {
    wasPeriod.clear();
    wasDestination.clear();
    wasProcessed.clear();
    for (std::int32_t x : column) {
      wasPeriod.push_back(s.period[x]);
      wasDestination.push_back(s.destination[x]);
      wasProcessed.push_back(s.processed[x]);
    }
    size_t removed = 0;
    bool fits = true;
    for (; removed < column.size(); ++removed) {
      const std::int32_t x = column[removed];
      if (s.period[x] < 0)
        continue;
      if (!model.fitsWithout(s.used, x, s.period[x], s.destination[x], s.processed[x])) {
        fits = false;
        break;
      }
      ListScheduler::remove(model, s, x);
    }
    size_t placed = 0;
    for (; fits && placed < column.size(); ++placed) {
      const std::int32_t x = column[placed];
      const int q = target[placed];
      if (q < 0)
        continue;
      // Its own destination first, else the others by value.
      int best = -1;
      const int d0 = wasPeriod[placed] >= 0 ? wasDestination[placed] : -1;
      if (d0 >= 0 && model.allowed[size_t(x) * D + d0] && model.fits(s.used, x, q, d0, q))
        best = d0;
      for (int d = 0; d < D && (best < 0 || best != d0); ++d)
        if (d != d0 && model.allowed[size_t(x) * D + d] && model.fits(s.used, x, q, d, q) &&
            (best < 0 || model.v(x, q, d, q) > model.v(x, q, best, q)))
          best = d;
      if (best < 0) {
        fits = false;
        break;
      }
      ListScheduler::place(model, s, x, q, best, q);
    }
    if (fits)
      return true;
    for (size_t k = 0; k < placed; ++k)
      if (target[k] >= 0)
        ListScheduler::remove(model, s, column[k]);
    for (size_t k = 0; k < removed; ++k)
      if (wasPeriod[k] >= 0)
        ListScheduler::place(model, s, column[k], wasPeriod[k], wasDestination[k], wasProcessed[k]);
    return false;
  };
  auto undo = [&] {
    for (size_t k = 0; k < column.size(); ++k)
      if (s.period[column[k]] >= 0)
        ListScheduler::remove(model, s, column[k]);
    for (size_t k = 0; k < column.size(); ++k)
      if (wasPeriod[k] >= 0)
        ListScheduler::place(model, s, column[k], wasPeriod[k], wasDestination[k], wasProcessed[k]);
  };
  // Whether a block meets the width in the schedule as it stands, kept between changes
  // (-1: not known): every change of one narrow block tries many candidates on the same
  // state.
  std::vector<std::int8_t> wideNow(m, -1);
  // Where wideNow is 1, the rectangle that holds the block (anchor cell, shape of its
  // period's rule; shape -1: none needed).
  std::vector<std::int64_t> witness(m, 0);
  std::vector<std::int8_t> witnessShape(m, -1);
  // Changes kept so far, and the count when a change last touched a block's surroundings
  // or a block was last tried in vain: a block is tried again only after a change near it.
  long long changes = 0;
  std::vector<long long> changedAt(m, 0), triedAt(m, -1);
  auto isWide = [&](std::int32_t a) {
    if (wideNow[a] < 0) {
      int shape;
      wideNow[a] = cells.wide(a, witness[a], shape) ? 1 : 0;
      witnessShape[a] = std::int8_t(shape);
    }
    return wideNow[a] == 1;
  };
  // Whether a block of the region meets the width once the column has moved (to q), from
  // what it was before (isWide, known for the region): only the column's cells change, and
  // they all join q, so a block of q that was wide stays so, and a block of another period
  // that was narrow stays narrow.
  int movedTo = -1;
  auto wideAfter = [&](std::int32_t a) {
    if (!inColumn[a]) {
      const int t = s.period[a];
      const bool was = wideNow[a] == 1;
      if (t == movedTo ? was : !was)
        return was;
      // The rectangle that held it before, if the column left it whole.
      if (witnessShape[a] >= 0) {
        const ShapeCells& g = cells.grids[cells.gridOf[a]];
        if (cells.full(g, witness[a], g.rules->widthShapes[t][size_t(witnessShape[a])], t))
          return true;
      }
    }
    return cells.wide(a);
  };
  auto narrowIn = [&](double sign) {
    for (std::int32_t a : region) {
      const int t = s.period[a];
      if (t < 0 || cells.gridOf[a] < 0)
        continue;
      if (!isTouched[t]) {
        isTouched[t] = 1;
        touched.push_back(t);
      }
      if (sign > 0)
        dMined[t] += inColumn[a] ? cells.tonnes(a) : 0.0;
      else if (inColumn[a])
        dMined[t] -= cells.tonnes(a);
      if (!(sign > 0 ? wideAfter(a) : isWide(a)))
        dNarrow[t] += sign * cells.tonnes(a);
    }
  };
  // Tries the column: the gain (value less the shortfall's price) when it lowers the
  // shortfall and the rows hold, else -infinity; the schedule is left as it was unless
  // keep.
  // Changes kept while a chain is tried, to be taken back: per change its blocks as they
  // were.
  struct Was {
    std::int32_t block;
    int period;
    std::int16_t destination;
    int processed;
  };
  std::vector<std::vector<Was>> journal;
  bool journaling = false;
  double lastGain = 0.0; // of the last change that fitted, paying or not
  // A change can gain no more than its blocks' best values at their new period q, less
  // their values now, and the price of the narrow tonnes it can make wide: a block that
  // stays in its period meets the width afterwards only where it did or it is of q (the
  // only cells that change join q), so only narrow blocks of the column leaving their
  // period and narrow blocks of q round it count, with the allowance the tonnes brought to
  // q add. Where that bound is at most `floor`, the change is not made. Soft rows'
  // penalties may move either way: no bound then. Needs narrowIn(-1) first.
  std::vector<double> freed(T, 0.0);
  auto gainBound = [&](int q) {
    if (model.S > 0)
      return std::numeric_limits<double>::infinity();
    double dValue = 0.0, inTonnes = 0.0;
    for (std::int32_t x : column) {
      const int t = s.period[x];
      if (t >= 0) {
        dValue -= model.v(x, t, s.destination[x], s.processed[x]);
        if (cells.gridOf[x] >= 0 && !isWide(x))
          freed[t] += cells.tonnes(x);
      }
      if (q < 0)
        continue;
      if (cells.gridOf[x] >= 0)
        inTonnes += cells.tonnes(x);
      double top = -std::numeric_limits<double>::infinity();
      for (int d = 0; d < D; ++d)
        if (model.allowed[size_t(x) * D + d])
          top = std::max(top, model.v(x, q, d));
      dValue += top;
    }
    if (q >= 0)
      for (std::int32_t a : region)
        if (s.period[a] == q && !inColumn[a] && cells.gridOf[a] >= 0 && !isWide(a))
          freed[q] += cells.tonnes(a);
    double shortGain = 0.0, narrowAll = 0.0;
    for (int t : touched) {
      shortGain += std::min(shortfall(narrow[t], mined[t]), freed[t] + (t == q ? allowed * inTonnes : 0.0));
      narrowAll += freed[t];
      freed[t] = 0.0;
    }
    if (q >= 0 && !isTouched[q]) {
      shortGain += std::min(shortfall(narrow[q], mined[q]), freed[q] + allowed * inTonnes);
      narrowAll += freed[q];
      freed[q] = 0.0;
    }
    return dValue + worth * shortGain + 0.125 * worth * narrowAll;
  };
  auto attempt = [&](bool keep, bool force = false,
                     double floor = -std::numeric_limits<double>::infinity()) {
    const double none = -std::numeric_limits<double>::infinity();
    // The blocks whose width the change may alter: round a block of the column, those of
    // its period before and of q (a forced change, the start of a chain, takes every block
    // round it, whose narrow ones the chain then mends).
    region.clear();
    const int q = target.front();
    for (std::int32_t x : column) {
      cells.around(x, near);
      const int tx = s.period[x];
      for (std::int32_t a : near)
        if (!inRegion[a] && (force || inColumn[a] || s.period[a] == q || s.period[a] == tx)) {
          inRegion[a] = 1;
          region.push_back(a);
        }
    }
    for (std::int32_t a : region)
      inRegion[a] = 0;
    for (int t : touched) {
      isTouched[t] = 0;
      dNarrow[t] = dMined[t] = 0.0;
    }
    touched.clear();
    const double valueBefore = s.value;
    narrowIn(-1.0);
    if (floor > -std::numeric_limits<double>::infinity() && gainBound(q) <= floor - 1.0 - 1e-9 * std::fabs(s.value))
      return none;
    if (!apply())
      return none;
    movedTo = q;
    narrowIn(1.0);
    double dShort = 0.0, dNarrowAll = 0.0;
    for (int t : touched) {
      dShort += shortfall(narrow[t] + dNarrow[t], mined[t] + dMined[t]) - shortfall(narrow[t], mined[t]);
      dNarrowAll += dNarrow[t];
    }
    const double gain = s.value - valueBefore - worth * dShort - 0.125 * worth * dNarrowAll;
    const bool pays = dShort < -1e-9 * minedAll && gain > 0.0;
    lastGain = gain;
    if (keep && (pays || force)) {
      for (int t : touched) {
        narrow[t] += dNarrow[t];
        mined[t] += dMined[t];
      }
      ++changes;
      for (std::int32_t a : region)
        wideNow[a] = -1;
      // A block tried in vain is tried again after any change round it, not only one that
      // alters its width.
      for (std::int32_t x : column) {
        cells.around(x, near);
        for (std::int32_t a : near)
          changedAt[a] = changes;
      }
      if (journaling) {
        journal.emplace_back();
        for (size_t k = 0; k < column.size(); ++k)
          journal.back().push_back({column[k], wasPeriod[k], wasDestination[k], wasProcessed[k]});
      }
      return gain;
    }
    undo();
    return pays ? gain : none;
  };

  std::vector<std::int32_t> list, seeds;
  std::vector<int> periods;
  std::vector<std::uint8_t> inPiece(m, 0);
  // A candidate: seeds (the block, its piece or a rectangle's other cells) and their period.
  // Seeds going to period q (-1: out of the schedule), with what precedence brings along.
  struct Candidate {
    std::vector<std::int32_t> seeds;
    int q;
  };
  auto build = [&](const Candidate& cand) {
    clearColumn();
    for (std::int32_t x : cand.seeds)
      if (!inColumn[x])
        addToColumn(x, cand.q);
    const size_t limit = cand.q < 0 ? size_t(options.largestDrop) : size_t(options.largestColumn);
    return close(limit);
  };
  auto totalShortfall = [&] {
    double x = 0.0;
    for (int t = 0; t < T; ++t)
      x += shortfall(narrow[t], mined[t]);
    return x;
  };
  // Mends narrow block i where a change pays; true when one is kept.
  auto mendBlock = [&](auto& self, std::int32_t i, int depth) -> bool {
    const int t0 = s.period[i];
    if (t0 < 0 || s.processed[i] != t0 || shortfall(narrow[t0], mined[t0]) <= 0.0 || isWide(i) ||
        hopeless[i])
      return false;
    std::vector<std::int32_t> piece;
    std::vector<Candidate> candidates;
    // The narrow piece of its period on its bench.
    const ShapeCells& g = cells.grids[cells.gridOf[i]];
    narrowPiece(g, cells.cellOf, s, i, 12, inPiece, [&](std::int32_t a) { return !isWide(a); }, piece);
    candidates.clear();
    // To a period mined around it, or a neighbouring one.
    cells.around(i, near);
    periods.clear();
    for (std::int32_t a : near)
      if (s.period[a] >= 0 && s.period[a] != t0)
        periods.push_back(s.period[a]);
    if (t0 > 0)
      periods.push_back(t0 - 1);
    if (t0 + 1 < T)
      periods.push_back(t0 + 1);
    std::sort(periods.begin(), periods.end());
    periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
    for (int q : periods) {
      candidates.push_back({{i}, q});
      if (piece.size() > 1)
        candidates.push_back({piece, q});
    }
    // A rectangle through it completed, of its period's rule or of a period round it:
    // every other cell of the rectangle joins that period.
    const std::int64_t cell = cells.cellOf[i];
    const int x0 = int(cell % g.nx), y0 = int((cell / g.nx) % g.ny);
    const std::int64_t base = cell / g.layer * g.layer;
    periods.push_back(t0);
    for (int q : periods)
      for (const Rectangle& r : g.rules->widthShapes[q]) {
        if (!wider(r))
          continue;
        for (int ay = y0 - r.y + 1; ay <= y0; ++ay)
          for (int ax = x0 - r.x + 1; ax <= x0; ++ax) {
            if (ax < 0 || ay < 0 || ax + r.x > g.nx || ay + r.y > g.ny)
              continue;
            seeds.clear();
            bool possible = true;
            for (int yy = ay; yy < ay + r.y && possible; ++yy)
              for (int xx = ax; xx < ax + r.x && possible; ++xx) {
                const std::int32_t a = g.at[base + std::int64_t(yy) * g.nx + xx];
                if (a == kNever)
                  possible = false;
                else if (a >= 0 && s.period[a] != q) {
                  if (s.period[a] >= 0 && s.processed[a] != s.period[a])
                    possible = false;
                  seeds.push_back(a);
                }
              }
            // The block alone to q is tried above.
            if (possible && !seeds.empty() && !(seeds.size() == 1 && q != t0))
              candidates.push_back({seeds, q});
          }
      }
    double best = -std::numeric_limits<double>::infinity(), nearest = best;
    int chosen = -1, nearMiss = -1;
    // A closure holds every block's own: where the block alone cannot go to q, no candidate
    // taking it there can.
    std::vector<int> failed;
    auto hopelessFor = [&](const Candidate& c) {
      return std::find(failed.begin(), failed.end(), c.q) != failed.end() &&
             std::find(c.seeds.begin(), c.seeds.end(), i) != c.seeds.end();
    };
    // Below this a candidate can be neither kept nor the one nearest to paying.
    const bool chainable = depth < options.chain;
    auto floorNow = [&] {
      if (best > -std::numeric_limits<double>::infinity() || !chainable)
        return std::max(best, 0.0);
      return std::min(0.0, nearest);
    };
    // Builds a candidate's column; a block that cannot go to q alone marks q as failed.
    auto buildFor = [&](const Candidate& c) {
      if (hopelessFor(c))
        return false;
      if (build(c))
        return true;
      if (c.seeds.size() == 1 && c.seeds[0] == i)
        failed.push_back(c.q);
      return false;
    };
    for (size_t k = 0; k < candidates.size(); ++k) {
      if (!buildFor(candidates[k]))
        continue;
      lastGain = -std::numeric_limits<double>::infinity();
      const double gain = attempt(false, false, floorNow());
      if (gain > best) {
        best = gain;
        chosen = int(k);
      } else if (gain == -std::numeric_limits<double>::infinity() && lastGain > nearest) {
        nearest = lastGain;
        nearMiss = int(k);
      }
    }
    // Out of the schedule, where nothing depends on it, only when nothing else pays.
    if (chosen < 0 && options.drop) {
      const size_t firstDrop = candidates.size();
      candidates.push_back({{i}, -1});
      if (piece.size() > 1)
        candidates.push_back({piece, -1});
      for (size_t k = firstDrop; k < candidates.size(); ++k) {
        if (!buildFor(candidates[k]))
          continue;
        const double gain = attempt(false, false, std::max(best, 0.0));
        if (gain > best) {
          best = gain;
          chosen = int(k);
        }
      }
    }
    if (chosen >= 0 && build(candidates[size_t(chosen)]) && attempt(true) > -std::numeric_limits<double>::infinity())
      return true;
    if (chosen >= 0 || nearMiss < 0 || depth >= options.chain)
      return false;
    // A chain: the change that came nearest to paying is made, then the narrow blocks of
    // short periods it leaves round it are mended in turn; the whole is kept when it lowers
    // the shortfall and pays, else taken back.
    const std::vector<double> narrowWas = narrow, minedWas = mined;
    const double valueWas = s.value, shortWas = totalShortfall();
    const bool outer = !journaling;
    const size_t mark = journal.size();
    journaling = true;
    if (!build(candidates[size_t(nearMiss)]) || attempt(true, true) == -std::numeric_limits<double>::infinity()) {
      journaling = !outer;
      return false;
    }
    std::vector<std::int32_t> left;
    for (std::int32_t a : region)
      if (s.period[a] >= 0 && cells.gridOf[a] >= 0 && !isWide(a) && !hopeless[a] &&
          shortfall(narrow[s.period[a]], mined[s.period[a]]) > 0.0)
        left.push_back(a);
    if (left.size() > 8)
      left.resize(8);
    for (std::int32_t a : left)
      self(self, a, depth + 1);
    const double shortNow = totalShortfall();
    const bool keep = shortNow < shortWas - 1e-9 * minedAll && s.value - valueWas - worth * (shortNow - shortWas) > 0.0;
    if (!keep) {
      for (size_t k = journal.size(); k-- > mark;) {
        for (const Was& w : journal[k])
          if (s.period[w.block] >= 0)
            ListScheduler::remove(model, s, w.block);
        for (const Was& w : journal[k]) {
          if (w.period >= 0)
            ListScheduler::place(model, s, w.block, w.period, w.destination, w.processed);
          cells.around(w.block, near);
          for (std::int32_t x : near)
            wideNow[x] = -1;
        }
      }
      narrow = narrowWas;
      mined = minedWas;
    }
    // Kept inside another chain: that one may still take it back.
    if (outer || !keep)
      journal.resize(outer ? 0 : mark);
    journaling = !outer;
    return keep;
  };

  long long kept = 0;
  bool timeUp = false;
  for (int pass = 0; pass < 8; ++pass) {
    long long keptNow = 0;
    // The narrow blocks of the periods short of the share, the shortest first.
    list.clear();
    for (std::int32_t h = 0; h < m; ++h) {
      const std::int32_t i = model.topoOrder[h];
      const int t = s.period[i];
      if (t >= 0 && cells.gridOf[i] >= 0 && shortfall(narrow[t], mined[t]) > 0.0 && !isWide(i))
        list.push_back(i);
    }
    std::stable_sort(list.begin(), list.end(), [&](std::int32_t a, std::int32_t b) {
      const int ta = s.period[a], tb = s.period[b];
      return narrow[ta] * mined[tb] > narrow[tb] * mined[ta];
    });
    for (size_t h = 0; h < list.size(); ++h) {
      if ((h & 15) == 0 && control.elapsedSeconds() >= deadline) {
        timeUp = true;
        break;
      }
      const std::int32_t i = list[h];
      if (triedAt[i] >= 0) {
        bool moved = false;
        cells.around(i, near);
        for (std::int32_t a : near)
          moved = moved || changedAt[a] > triedAt[i];
        if (!moved)
          continue;
      }
      if (mendBlock(mendBlock, i, 0))
        ++keptNow;
      else
        triedAt[i] = changes;
      clearColumn();
    }
    kept += keptNow;
    if (keptNow == 0 || timeUp)
      break;
  }
  double after = 0.0;
  for (int t = 0; t < T; ++t)
    after += shortfall(narrow[t], mined[t]);
  control.info("Width of the periods short of it: " + std::to_string(kept) + " changes, shortfall " +
               std::to_string(std::llround(before)) + " -> " + std::to_string(std::llround(after)) + " t");
  return kept;
}

} // namespace optcore
