#include "optcore/WidthRepair.h"

#include "optcore/RunControl.h"
#include "optcore/ShapeCells.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace optcore {

namespace {

// Most blocks one closing brings into a period.
constexpr size_t kCloseCells = 5;
// Blocks a deferral may drag down with it before a closing is tried instead.
constexpr size_t kDragDefer = 8;
// Most rounds of settling one period (each may move blocks that unsettle others).
constexpr int kRounds = 20;

struct Placement {
  std::int32_t block;
  int t, d, p;
};

struct Grid : ShapeCells {
  std::vector<std::vector<std::int32_t>> benchOf; // active blocks per bench
};

// True when every rectangle of the rule is wider than a cell (a 1 x 1 one makes any block wide).
bool binding(const std::vector<Rectangle>& shapes) {
  return !shapes.empty() && std::all_of(shapes.begin(), shapes.end(), wider);
}

class Repair {
public:
  Repair(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, const WidthRepair::Options& options,
         double deadline)
      : model_(model), s_(s), control_(control), options_(options), kept_(model.activeCount(), 0),
        deadline_(deadline) {
    mapShapeCells(model, grids_, gridOf_, cellOf_);
    for (Grid& g : grids_) {
      const ShapeGrid& rules = *g.rules;
      g.benchOf.resize(g.nz);
      for (size_t k = 0; k < rules.blocks.size(); ++k)
        if (const std::int32_t i = model.activeOf[rules.blocks[k]]; i >= 0)
          g.benchOf[rules.cells[k] / g.layer].push_back(i);
      ruleReach(rules, false, g.reachX, g.reachY);
    }
  }

  bool run() {
    const std::vector<double> before = s_.used;
    const ActiveSchedule original = s_;
    for (int t = 0; t < model_.T; ++t) {
      if (timeUp()) {
        // Out of time: the periods from t on stay as they are, but for the hard rows.
        for (int u = t; u < model_.T; ++u) {
          trim(u);
          keepPrecedence(model_.topoOrder, u);
        }
        break;
      }
      settle(t);
      if (trim(t)) {
        close_ = false; // what the trim took out stays out
        settle(t);
        close_ = true;
      }
    }
    if (control_.elapsedSeconds() <= deadline_)
      fill();
    if (model_.S > 0)
      ListScheduler::recompute(model_, s_);
    if (!rowsHold(before)) {
      s_ = original;
      return false;
    }
    return true;
  }

private:
  // Block i (mined in t) to the next period at its destination, or out of the schedule
  // after the last; a block waiting on a stockpile keeps its processing period when later.
  void defer(std::int32_t i) {
    const int t = s_.period[i], d = s_.destination[i], p = s_.processed[i];
    ListScheduler::remove(model_, s_, i);
    if (t + 1 >= model_.T)
      return;
    const int q = p > t + 1 && model_.stockAllowed(i, d, p) ? p : t + 1;
    ListScheduler::place(model_, s_, i, t + 1, d, q);
  }

  bool predecessorsBy(std::int32_t i, int t) const {
    for (std::int64_t k = model_.predStart[i]; k < model_.predStart[i + 1]; ++k) {
      const int q = s_.period[model_.preds[k]];
      if (q < 0 || q > t)
        return false;
    }
    return true;
  }

  // Blocks of period t whose predecessors are not all mined by t go to the next period.
  // Returns how many moved.
  long long keepPrecedence(const std::vector<std::int32_t>& blocks, int t) {
    long long moved = 0;
    for (std::int32_t i : blocks)
      if (s_.period[i] == t && !predecessorsBy(i, t)) {
        defer(i);
        ++moved;
      }
    return moved;
  }

  // The blocks of period t on bench z that no full rectangle covers (after cover()).
  void collectNarrow(const Grid& g, int z, int t) {
    inNarrow_.resize(model_.activeCount(), 0);
    for (std::int32_t i : narrow_)
      inNarrow_[i] = 0;
    narrow_.clear();
    for (std::int32_t i : g.benchOf[z])
      if (s_.period[i] == t && !covered(g, i)) {
        narrow_.push_back(i);
        inNarrow_[i] = 1;
      }
  }

  // Replaces the ground of period t on bench z by its opening with the period's
  // rectangles: blocks no full rectangle covers go to the next period. Open air counts as
  // ground of every period, a block never mined as no ground; rectangles stay in the grid.
  // `close`: first a narrow block's rectangle is completed where few blocks of later periods
  // (or never mined) can join the period without anything above them (the closing), since a
  // deferred block drags down with it everything of the period below it.
  long long openBench(Grid& g, int z, int t, bool close) {
    if (!binding(g.rules->widthShapes[t]))
      return 0;
    for (int pass = 0; close && pass < 4; ++pass) {
      if (!cover(g, z, t))
        return 0;
      collectNarrow(g, z, t);
      bool closed = false;
      for (std::int32_t i : narrow_) {
        // A block that joins the next period's ground dragging little is better deferred:
        // a closing takes ground from later periods before they are settled.
        if (t + 1 < model_.T && wideIn(g, i, t + 1, t) && dragged(i, t, kDragDefer) <= kDragDefer)
          continue;
        closed |= closeAround(g, z, i, t);
      }
      if (!closed)
        break;
    }
    if (!cover(g, z, t))
      return 0;
    collectNarrow(g, z, t);
    long long moved = 0;
    for (std::int32_t i : narrow_) {
      if (kept_[i] == t + 1)
        continue; // kept narrow already
      const bool hopeless = t + 1 < model_.T && !wideIn(g, i, t + 1, t);
      if (hopeless && rehome(g, z, i, t))
        continue;
      // Deferring drags down what depends on it (holes below, narrow for good), and a block
      // that stays narrow next period is deferred again: such blocks stay narrow.
      if ((hopeless && options_.keepHopeless) ||
          (options_.dragLimit >= 0 && !successorsAfter(i, t) && dragged(i, t, size_t(options_.dragLimit)) > size_t(options_.dragLimit))) {
        // What nothing mined depends on and is worth nothing where it is leaves instead.
        if (successorsAfter(i, model_.T) && s_.processed[i] == t && !(model_.v(i, t, s_.destination[i]) > 0.0) &&
            model_.fitsWithout(s_.used, i, t, s_.destination[i], t)) {
          ListScheduler::remove(model_, s_, i);
          ++moved;
          continue;
        }
        kept_[i] = t + 1;
        continue;
      }
      defer(i);
      ++moved;
    }
    return moved;
  }

  // Some rectangle of period u's rule through block i has every other cell open
  // air or mined in u (or a narrow block of `also` on its way to u).
  bool wideIn(const Grid& g, std::int32_t i, int u, int also) const {
    auto open = [&](std::int64_t c) {
      const std::int32_t a = g.at[c];
      return a == kAir || a == i ||
             (a >= 0 && (s_.period[a] == u ||
                         (s_.period[a] == also && inNarrow_[a])));
    };
    for (const Rectangle& r : g.rules->widthShapes[u])
      if (someRectangleThrough(g.nx, g.ny, cellOf_[i], r, open))
        return true;
    return false;
  }

  // How many blocks of t depend on block i (directly or not), counted up to one more than
  // the limit.
  size_t dragged(std::int32_t i, int t, size_t limit) {
    queue_.clear();
    queue_.push_back(i);
    seen_.resize(model_.activeCount(), 0);
    seen_[i] = 1;
    for (size_t k = 0; k < queue_.size() && queue_.size() <= limit + 1; ++k)
      for (std::int64_t e = model_.succStart[queue_[k]]; e < model_.succStart[queue_[k] + 1]; ++e) {
        const std::int32_t b = model_.succs[e];
        if (!seen_[b] && s_.period[b] == t) {
          seen_[b] = 1;
          queue_.push_back(b);
        }
      }
    for (std::int32_t b : queue_)
      seen_[b] = 0;
    return queue_.size() - 1;
  }

  // A narrow block of t that would stay narrow in t + 1 joins another period's ground where
  // it is wide with it: an earlier one when its predecessors are mined by then, a later one
  // when nothing mined before it depends on it; where the rows have room, the most value
  // first.
  bool rehome(const Grid& g, int z, std::int32_t i, int t) {
    const int d0 = s_.destination[i], p0 = s_.processed[i];
    int bestU = -1, bestD = -1;
    double best = -std::numeric_limits<double>::infinity();
    ListScheduler::remove(model_, s_, i);
    for (int u = 0; u < model_.T; ++u) {
      if (u == t || !binding(g.rules->widthShapes[u]))
        continue;
      if (u < t ? !predecessorsBy(i, u) : !successorsAfter(i, u - 1))
        continue;
      if (!wideIn(g, i, u, -1))
        continue;
      for (int d = 0; d < model_.D; ++d)
        if (model_.allowed[size_t(i) * model_.D + d] && model_.v(i, u, d) > best && model_.fits(s_.used, i, u, d, u)) {
          best = model_.v(i, u, d);
          bestU = u;
          bestD = d;
        }
    }
    if (bestU < 0) {
      ListScheduler::place(model_, s_, i, t, d0, p0);
      return false;
    }
    ListScheduler::place(model_, s_, i, bestU, bestD, bestU);
    return true;
  }

  bool covered(const Grid& g, std::int32_t i) const {
    const std::int64_t c = cellOf_[i];
    const int x = int(c % g.nx) - x0_, y = int((c / g.nx) % g.ny) - y0_;
    if (x < 0 || y < 0 || x >= w_ || y >= h_)
      return false;
    return cover_[size_t(y) * (w_ + 1) + x] > 0;
  }

  // Counts in cover_ how many full rectangles of period t's rule cover each cell of bench z
  // around the period's blocks. False when the bench holds none of them.
  bool cover(const Grid& g, int z, int t) {
    const std::vector<Rectangle>& shapes = g.rules->widthShapes[t];
    int x0 = g.nx, x1 = -1, y0 = g.ny, y1 = -1;
    for (std::int32_t i : g.benchOf[z])
      if (s_.period[i] == t) {
        const std::int64_t c = cellOf_[i];
        const int x = int(c % g.nx), y = int((c / g.nx) % g.ny);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    if (x1 < 0)
      return false;
    x0 = std::max(0, x0 - g.reachX), x1 = std::min(g.nx - 1, x1 + g.reachX);
    y0 = std::max(0, y0 - g.reachY), y1 = std::min(g.ny - 1, y1 + g.reachY);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    x0_ = x0, y0_ = y0, w_ = w, h_ = h;
    // Prefix sums of the ground, then a difference table of the full rectangles.
    sum_.assign(size_t(w + 1) * (h + 1), 0);
    cover_.assign(size_t(w + 1) * (h + 1), 0);
    const std::int64_t base = z * g.layer;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::int32_t a = g.at[base + std::int64_t(y + y0) * g.nx + x + x0];
        const int in = a == kAir || (a >= 0 && s_.period[a] == t);
        sum_[size_t(y + 1) * (w + 1) + x + 1] = in + sum_[size_t(y) * (w + 1) + x + 1] +
                                                sum_[size_t(y + 1) * (w + 1) + x] -
                                                sum_[size_t(y) * (w + 1) + x];
      }
    for (const Rectangle& r : shapes)
      for (int ay = 0; ay + r.y <= h; ++ay)
        for (int ax = 0; ax + r.x <= w; ++ax) {
          const int full = sum_[size_t(ay + r.y) * (w + 1) + ax + r.x] - sum_[size_t(ay) * (w + 1) + ax + r.x] -
                           sum_[size_t(ay + r.y) * (w + 1) + ax] + sum_[size_t(ay) * (w + 1) + ax];
          if (full != r.x * r.y)
            continue;
          cover_[size_t(ay) * (w + 1) + ax] += 1;
          cover_[size_t(ay) * (w + 1) + ax + r.x] -= 1;
          cover_[size_t(ay + r.y) * (w + 1) + ax] -= 1;
          cover_[size_t(ay + r.y) * (w + 1) + ax + r.x] += 1;
        }
    for (int y = 0; y <= h; ++y)
      for (int x = 0; x <= w; ++x) {
        int& c = cover_[size_t(y) * (w + 1) + x];
        if (x > 0)
          c += cover_[size_t(y) * (w + 1) + x - 1];
        if (y > 0)
          c += cover_[size_t(y - 1) * (w + 1) + x];
        if (x > 0 && y > 0)
          c -= cover_[size_t(y - 1) * (w + 1) + x - 1];
      }
    return true;
  }

  // Completes the cheapest rectangle through block i (period t, bench z) by bringing its
  // other cells to t: blocks of later periods or never mined whose predecessors are all
  // mined by t, at most kCloseCells of them, that fit the period's hard rows; the fewest
  // first, then the most value.
  bool closeAround(const Grid& g, int z, std::int32_t i, int t) {
    const std::int64_t c = cellOf_[i];
    const int x = int(c % g.nx), y = int((c / g.nx) % g.ny);
    const std::int64_t base = z * g.layer;
    struct Option {
      std::vector<std::int32_t> pulled;
      double gain;
    };
    std::vector<Option> options;
    std::vector<std::int32_t> pulled;
    for (const Rectangle& r : g.rules->widthShapes[t])
      for (int ay = y - r.y + 1; ay <= y; ++ay)
        for (int ax = x - r.x + 1; ax <= x; ++ax) {
          if (ax < 0 || ay < 0 || ax + r.x > g.nx || ay + r.y > g.ny)
            continue;
          pulled.clear();
          double gain = 0.0;
          bool ok = true;
          for (int yy = ay; yy < ay + r.y && ok; ++yy)
            for (int xx = ax; xx < ax + r.x && ok; ++xx) {
              const std::int32_t a = g.at[base + std::int64_t(yy) * g.nx + xx];
              if (a == kAir || (a >= 0 && s_.period[a] == t))
                continue;
              const int q = a >= 0 ? s_.period[a] : 0;
              if (a < 0 || (q >= 0 && q < t) || !predecessorsBy(a, t) || pulled.size() >= kCloseCells) {
                ok = false;
                break;
              }
              pulled.push_back(a);
              gain += bestValue(a, t) - (q >= 0 ? model_.v(a, q, s_.destination[a], s_.processed[a]) : 0.0);
            }
          if (!ok)
            continue;
          if (pulled.empty())
            return false; // an earlier closing already covers it
          options.push_back({pulled, gain});
        }
    std::sort(options.begin(), options.end(), [](const Option& a, const Option& b) {
      return a.pulled.size() != b.pulled.size() ? a.pulled.size() < b.pulled.size() : a.gain > b.gain;
    });
    std::vector<Placement> was;
    std::vector<std::int32_t> around;
    std::vector<std::uint8_t> wideBefore;
    // Deferring i alone costs this much when nothing of t depends on it; a closing must not
    // cost more.
    const double floor = successorsAfter(i, t) ? -loss(i, t) : -std::numeric_limits<double>::infinity();
    for (const Option& o : options) {
      // Blocks of the periods the pulled ones leave, near them: none may turn narrow.
      around.clear();
      wideBefore.clear();
      for (std::int32_t a : o.pulled) {
        if (s_.period[a] < 0)
          continue;
        const std::int64_t ca = cellOf_[a];
        const int xa = int(ca % g.nx), ya = int((ca / g.nx) % g.ny);
        for (int yy = std::max(0, ya - g.reachY); yy <= std::min(g.ny - 1, ya + g.reachY); ++yy)
          for (int xx = std::max(0, xa - g.reachX); xx <= std::min(g.nx - 1, xa + g.reachX); ++xx) {
            const std::int32_t b = g.at[base + std::int64_t(yy) * g.nx + xx];
            if (b >= 0 && s_.period[b] == s_.period[a] &&
                std::find(o.pulled.begin(), o.pulled.end(), b) == o.pulled.end() &&
                std::find(around.begin(), around.end(), b) == around.end()) {
              around.push_back(b);
              wideBefore.push_back(wideIn(g, b, s_.period[b], -1));
            }
          }
      }
      const double valueBefore = s_.value;
      was.clear();
      bool fits = true;
      for (std::int32_t a : o.pulled) {
        was.push_back({a, s_.period[a], s_.destination[a], s_.processed[a]});
        int d = s_.period[a] >= 0 ? s_.destination[a] : -1;
        if (s_.period[a] >= 0)
          ListScheduler::remove(model_, s_, a);
        if (d < 0 || !model_.fits(s_.used, a, t, d, t))
          d = bestDestination(a, t, true);
        if (d < 0) {
          fits = false;
          break;
        }
        ListScheduler::place(model_, s_, a, t, d, t);
      }
      if (fits && s_.value - valueBefore >= floor - 1e-9 * std::max(1.0, std::fabs(floor)))
        for (size_t k = 0; k < around.size() && fits; ++k)
          fits = !wideBefore[k] || wideIn(g, around[k], s_.period[around[k]], -1);
      else
        fits = false;
      if (fits)
        return true;
      for (size_t k = was.size(); k-- > 0;) {
        if (s_.period[was[k].block] >= 0)
          ListScheduler::remove(model_, s_, was[k].block);
        if (was[k].t >= 0)
          ListScheduler::place(model_, s_, was[k].block, was[k].t, was[k].d, was[k].p);
      }
    }
    return false;
  }

  // The allowed destination of block a worth most in t (`fitting`: among those that fit
  // the hard rows), or -1.
  int bestDestination(std::int32_t a, int t, bool fitting = false) const {
    int best = -1;
    double most = -std::numeric_limits<double>::infinity();
    for (int d = 0; d < model_.D; ++d)
      if (model_.allowed[size_t(a) * model_.D + d] && model_.v(a, t, d) > most &&
          (!fitting || model_.fits(s_.used, a, t, d, t))) {
        most = model_.v(a, t, d);
        best = d;
      }
    return best;
  }
  double bestValue(std::int32_t a, int t) const {
    const int d = bestDestination(a, t);
    return d < 0 ? 0.0 : model_.v(a, t, d);
  }


  // Period t: benches from the top down, precedence before the opening of each; then every
  // block once more for precedence (blocks on no grid, precedence within a bench), until
  // nothing moves.
  void settle(int t) {
    for (int round = 0, moved = 1; moved && round < kRounds && !timeUp(); ++round) {
      moved = 0;
      for (Grid& g : grids_)
        for (int z = g.nz - 1; z >= 0 && !timeUp(); --z) {
          moved |= keepPrecedence(g.benchOf[z], t) > 0;
          moved |= openBench(g, z, t, close_) > 0;
        }
      moved |= keepPrecedence(model_.topoOrder, t) > 0;
    }
    // Rounds cut short may leave a block before its predecessor: one pass in topological
    // order settles precedence.
    keepPrecedence(model_.topoOrder, t);
  }

  bool timeUp() {
    control_.poll();
    return control_.elapsedSeconds() > deadline_;
  }

  // What a period's block adds to hard row r of that period when processed in it.
  double relief(int r, std::int32_t i, int d) const {
    return model_.timing[r] == Timing::Stocked ? 0.0 : model_.q(r, i, d);
  }

  bool successorsAfter(std::int32_t i, int t) const {
    for (std::int64_t k = model_.succStart[i]; k < model_.succStart[i + 1]; ++k) {
      const int q = s_.period[model_.succs[k]];
      if (q >= 0 && q <= t)
        return false;
    }
    return true;
  }

  // The first hard row of period t above its upper bound, or -1.
  int overfullRow(int t) const {
    for (int r = 0; r < model_.R; ++r) {
      const size_t row = size_t(r) * model_.T + t;
      const double hi = model_.upper[row];
      if (s_.used[row] > hi + 1e-9 * std::max(1.0, std::fabs(hi)))
        return r;
    }
    return -1;
  }

  // Brings the hard rows of period t back under their upper bounds after the blocks the
  // period before deferred into it: the cheapest relief per unit of the row first, among a
  // block sent to another destination in t and a full rectangle of t's ground whose blocks
  // nothing mined by t depends on, deferred whole (it is wide again in the next period).
  bool trim(int t) {
    const int T = model_.T, D = model_.D;
    bool changed = false;
    for (int guard = 0; guard < 100000; ++guard, changed = true) {
      const int r = overfullRow(t);
      if (r < 0)
        return changed;
      const double need = s_.used[size_t(r) * T + t] - model_.upper[size_t(r) * T + t];
      double bestRatio = std::numeric_limits<double>::infinity();
      std::int32_t bestBlock = -1;
      int bestDestination = -1;
      std::vector<std::int32_t> bestPanel;
      Grid* panelGrid = nullptr;
      int panelBench = 0;
      // Destinations: shape-neutral.
      for (std::int32_t i = 0; i < model_.activeCount(); ++i) {
        if (s_.period[i] != t || s_.processed[i] != t)
          continue;
        const int d0 = s_.destination[i];
        const double q0 = relief(r, i, d0);
        if (!(q0 > 0.0))
          continue;
        for (int d = 0; d < D; ++d) {
          if (d == d0 || !model_.allowed[size_t(i) * D + d])
            continue;
          const double freed = q0 - relief(r, i, d);
          if (!(freed > 0.0))
            continue;
          const double ratio = std::max(0.0, model_.v(i, t, d0) - model_.v(i, t, d)) / std::min(freed, need);
          if (ratio < bestRatio && fitsElsewhere(i, t, d, r)) {
            bestRatio = ratio;
            bestBlock = i;
            bestDestination = d;
            bestPanel.clear();
          }
        }
      }
      // Rectangles of the period's ground deferred whole, with the blocks around that no
      // full rectangle covers once it is gone (the opening would drop them).
      for (Grid& g : grids_) {
        static const std::vector<Rectangle> kCell{Rectangle{1, 1}};
        const std::vector<Rectangle>& shapes = binding(g.rules->widthShapes[t]) ? g.rules->widthShapes[t] : kCell;
        for (int z = 0; z < g.nz; ++z)
          for (std::int32_t i : g.benchOf[z]) {
            if (s_.period[i] != t)
              continue;
            const std::int64_t c = cellOf_[i];
            const int x = int(c % g.nx), y = int((c / g.nx) % g.ny);
            // Rectangles anchored at this block (each full one is found from its first block).
            for (const Rectangle& rect : shapes) {
              if (!panelAt(g, z, x, y, rect, t))
                continue;
              double freed = 0.0, lost = 0.0;
              for (std::int32_t a : panel_) {
                freed += relief(r, a, s_.destination[a]);
                lost += loss(a, t);
              }
              addCollateral(g, z, x, y, rect, t, shapes, r, freed, lost);
              if (!(freed > 0.0))
                continue;
              const double ratio = std::max(0.0, lost) / std::min(freed, need);
              if (ratio < bestRatio) {
                bestRatio = ratio;
                bestBlock = -1;
                bestPanel = panel_;
                panelGrid = &g;
                panelBench = z;
              }
            }
          }
      }
      if (bestBlock >= 0) {
        ListScheduler::remove(model_, s_, bestBlock);
        ListScheduler::place(model_, s_, bestBlock, t, bestDestination, t);
      } else if (!bestPanel.empty()) {
        for (std::int32_t a : bestPanel)
          defer(a);
        openBench(*panelGrid, panelBench, t, false);
      } else if (!deferAnyBlock(r, t)) {
        return changed; // nothing relieves the row: the final check decides
      }
    }
    return changed;
  }

  // Brings back blocks left in the ground, a whole rectangle of the period's rule at a time
  // (it meets the width by itself and only widens the period's ground): rectangles of
  // blocks that are not mined, whose predecessors are mined by the period, worth more than
  // nothing there and fitting the hard rows; periods in order, benches from the top down.
  void fill() {
    std::vector<std::int32_t> cells;
    for (int t = 0; t < model_.T; ++t)
      for (int pass = 0; pass < 64; ++pass) {
        control_.poll();
        long long added = 0;
        for (Grid& g : grids_) {
          if (!binding(g.rules->widthShapes[t]))
            continue;
          for (int z = g.nz - 1; z >= 0; --z)
            for (std::int32_t i : g.benchOf[z]) {
              if (s_.period[i] >= 0)
                continue;
              const std::int64_t c = cellOf_[i];
              const int x = int(c % g.nx), y = int((c / g.nx) % g.ny);
              for (const Rectangle& r : g.rules->widthShapes[t]) {
                if (s_.period[i] >= 0 || x + r.x > g.nx || y + r.y > g.ny)
                  continue;
                cells.clear();
                double worth = 0.0;
                bool ok = true;
                for (int yy = y; yy < y + r.y && ok; ++yy)
                  for (int xx = x; xx < x + r.x && ok; ++xx) {
                    const std::int32_t a = g.at[z * g.layer + std::int64_t(yy) * g.nx + xx];
                    if (a == kAir)
                      continue;
                    ok = a >= 0 && s_.period[a] < 0 && predecessorsBy(a, t);
                    if (ok) {
                      cells.push_back(a);
                      worth += bestValue(a, t);
                    }
                  }
                if (!ok || !(worth > 0.0))
                  continue;
                const double valueBefore = s_.value;
                size_t placed = 0;
                for (; placed < cells.size(); ++placed) {
                  const int d = bestDestination(cells[placed], t, true);
                  if (d < 0)
                    break;
                  ListScheduler::place(model_, s_, cells[placed], t, d, t);
                }
                if (placed < cells.size() || !(s_.value > valueBefore)) {
                  for (size_t k = 0; k < placed; ++k)
                    ListScheduler::remove(model_, s_, cells[k]);
                  continue;
                }
                added += static_cast<long long>(cells.size());
              }
            }
        }
        if (added == 0)
          break;
      }
  }

  // Value lost when block i of period t goes to the next period (or out after the last).
  double loss(std::int32_t i, int t) const {
    const int d = s_.destination[i];
    return model_.v(i, t, d) - (t + 1 < model_.T ? model_.v(i, t + 1, d) : 0.0);
  }

  // The blocks of rectangle rect anchored at (x, y) on bench z into panel_ when every cell
  // is open air or a block of t processed in t that nothing mined by t depends on.
  bool panelAt(const Grid& g, int z, int x, int y, const Rectangle& rect, int t) {
    panel_.clear();
    if (x + rect.x > g.nx || y + rect.y > g.ny)
      return false;
    for (int yy = y; yy < y + rect.y; ++yy)
      for (int xx = x; xx < x + rect.x; ++xx) {
        const std::int32_t a = g.at[z * g.layer + std::int64_t(yy) * g.nx + xx];
        if (a == kAir)
          continue;
        if (a < 0 || s_.period[a] != t || s_.processed[a] != t || !successorsAfter(a, t))
          return false;
        panel_.push_back(a);
      }
    return !panel_.empty();
  }

  // Adds to freed and lost the blocks of t near the panel (rectangle rect at (x, y)) that
  // no full rectangle of `shapes` covers without it.
  void addCollateral(const Grid& g, int z, int x, int y, const Rectangle& rect, int t,
                     const std::vector<Rectangle>& shapes, int r, double& freed, double& lost) const {
    const std::int64_t base = z * g.layer;
    auto ground = [&](int xx, int yy) {
      if (xx >= x && xx < x + rect.x && yy >= y && yy < y + rect.y)
        return false;
      const std::int32_t a = g.at[base + std::int64_t(yy) * g.nx + xx];
      return a == kAir || (a >= 0 && s_.period[a] == t);
    };
    for (int yy = std::max(0, y - g.reachY); yy <= std::min(g.ny - 1, y + rect.y - 1 + g.reachY); ++yy)
      for (int xx = std::max(0, x - g.reachX); xx <= std::min(g.nx - 1, x + rect.x - 1 + g.reachX); ++xx) {
        const std::int32_t a = g.at[base + std::int64_t(yy) * g.nx + xx];
        if (a < 0 || s_.period[a] != t || !ground(xx, yy))
          continue;
        bool covered = false;
        for (size_t k = 0; k < shapes.size() && !covered; ++k) {
          const Rectangle& q = shapes[k];
          for (int ay = yy - q.y + 1; ay <= yy && !covered; ++ay)
            for (int ax = xx - q.x + 1; ax <= xx && !covered; ++ax) {
              if (ax < 0 || ay < 0 || ax + q.x > g.nx || ay + q.y > g.ny)
                continue;
              bool full = true;
              for (int cy = ay; cy < ay + q.y && full; ++cy)
                for (int cx = ax; cx < ax + q.x && full; ++cx)
                  full = ground(cx, cy);
              covered = full;
            }
        }
        if (!covered) {
          freed += relief(r, a, s_.destination[a]);
          lost += loss(a, t);
        }
      }
  }

  // Last resort: the block of t that relieves row r most and that nothing mined by t
  // depends on goes to the next period.
  bool deferAnyBlock(int r, int t) {
    std::int32_t best = -1;
    double most = 0.0;
    for (std::int32_t i = 0; i < model_.activeCount(); ++i)
      if (s_.period[i] == t && s_.processed[i] == t && successorsAfter(i, t)) {
        const double freed = relief(r, i, s_.destination[i]);
        if (freed > most) {
          most = freed;
          best = i;
        }
      }
    if (best < 0)
      return false;
    defer(best);
    return true;
  }

  // Block i of period t sent to d instead: every hard row but r keeps its bounds.
  bool fitsElsewhere(std::int32_t i, int t, int d, int r) const {
    const int d0 = s_.destination[i];
    for (int k = 0; k < model_.R; ++k) {
      if (k == r || model_.timing[k] == Timing::Stocked)
        continue;
      const double change = model_.q(k, i, d) - model_.q(k, i, d0);
      if (change == 0.0)
        continue;
      const size_t row = size_t(k) * model_.T + t;
      const double bound = change > 0.0 ? model_.upper[row] : model_.lower[row];
      const double slack = 1e-9 * std::max(1.0, std::fabs(bound));
      if (change > 0.0 ? s_.used[row] + change > bound + slack : s_.used[row] + change < bound - slack)
        return false;
    }
    return true;
  }

  // Every hard row within its bounds, or no further out than in `before`.
  bool rowsHold(const std::vector<double>& before) const {
    for (size_t row = 0; row < s_.used.size(); ++row) {
      const double now = s_.used[row], hi = model_.upper[row], lo = model_.lower[row];
      const double slack = 1e-9 * std::max(1.0, std::fabs(hi));
      if (now > hi + slack && now > before[row] + 1e-9 * std::max(1.0, std::fabs(before[row])))
        return false;
      const double lowSlack = 1e-9 * std::max(1.0, std::fabs(lo));
      if (now < lo - lowSlack && now < before[row] - 1e-9 * std::max(1.0, std::fabs(before[row])))
        return false;
    }
    return true;
  }

  const ScheduleModel& model_;
  ActiveSchedule& s_;
  RunControl& control_;
  WidthRepair::Options options_;
  std::vector<int> kept_; // per block: 1 + the period it stays narrow in, or 0
  double deadline_;
  std::vector<Grid> grids_;
  std::vector<std::int32_t> gridOf_;
  std::vector<std::int64_t> cellOf_;
  std::vector<int> sum_, cover_;
  std::vector<std::int32_t> panel_;
  std::vector<std::int32_t> narrow_, queue_;
  std::vector<std::uint8_t> inNarrow_; // 1 for the blocks in narrow_
  std::vector<std::uint8_t> seen_;
  int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0; // the window cover_ describes
  bool close_ = true;                    // narrow blocks may first be closed around
};

} // namespace

bool WidthRepair::run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                      const Options& options, double deadline) {
  bool any = false;
  for (const ShapeGrid& g : model.problem->shapeGrids)
    for (const auto& shapes : g.widthShapes)
      any = any || binding(shapes);
  if (!any)
    return true;
  Repair repair(model, s, control, options, deadline);
  return repair.run();
}

double WidthRepair::narrowTonnes(const ScheduleModel& model, const ActiveSchedule& s) {
  const Problem& p = *model.problem;
  double narrow = 0.0;
  for (const ShapeGrid& g : p.shapeGrids) {
    const std::int64_t layer = std::int64_t(g.nx) * g.ny;
    std::vector<int> period(size_t(layer) * g.nz, kAir);
    for (size_t k = 0; k < g.blocks.size(); ++k) {
      const std::int32_t i = model.activeOf[g.blocks[k]];
      period[g.cells[k]] = i >= 0 && s.period[i] >= 0 ? s.period[i] : kNever;
    }
    for (size_t k = 0; k < g.blocks.size(); ++k) {
      const std::int64_t c = g.cells[k];
      const int t = period[c];
      if (t < 0 || !binding(g.widthShapes[t]))
        continue;
      bool wide = false;
      for (const Rectangle& r : g.widthShapes[t])
        wide = wide || someRectangleThrough(g.nx, g.ny, c, r, [&](std::int64_t q) {
                 return period[size_t(q)] == kAir || period[size_t(q)] == t;
               });
      if (!wide)
        narrow += p.tonnage.empty() ? 1.0 : p.tonnage[g.blocks[k]];
    }
  }
  return narrow;
}

} // namespace optcore
