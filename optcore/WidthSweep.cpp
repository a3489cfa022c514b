#include "optcore/WidthSweep.h"

#include "optcore/RunControl.h"
#include "optcore/ShapeCells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <queue>
#include <string>

namespace optcore {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Most blocks one mend moves: the narrow block with the successors or predecessors that
// must come along.
constexpr size_t kLargestColumn = 48;
// Most blocks of a narrow piece on a bench that move together.
constexpr size_t kLargestPiece = 12;

// One way of sweeping a group: round its centre from `start` (dir +1 or -1), or along an
// axis (unit vector ax, ay).
struct Sweep {
  bool round = true;
  double start = 0.0, dir = 1.0;
  double ax = 1.0, ay = 0.0;
};

} // namespace

bool WidthSweep::schedule(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                          const Options& options) {
  const std::int32_t m = model.activeCount();
  const int T = model.T;
  const std::vector<int> first = WidthGroups::groups(model, s, options.groups);
  const int G = static_cast<int>(first.size());
  long long rekeyed = 0;
  const std::vector<std::int32_t> key = WidthGroups::keys(model, s, options.groups, first, &rekeyed);

  std::vector<std::int16_t> dest(m);
  for (std::int32_t i = 0; i < m; ++i)
    dest[i] = static_cast<std::int16_t>(referenceDestination(model, s, i));
  // Plan coordinates of the blocks on a rule grid.
  std::vector<ShapeCells> grids;
  std::vector<std::int32_t> gridOf;
  std::vector<std::int64_t> cellOf;
  mapShapeCells(model, grids, gridOf, cellOf);
  std::vector<double> px(m, 0.0), py(m, 0.0);
  for (std::int32_t i = 0; i < m; ++i)
    if (gridOf[i] >= 0) {
      const ShapeCells& g = grids[gridOf[i]];
      px[i] = double(cellOf[i] % g.nx);
      py[i] = double((cellOf[i] / g.nx) % g.ny);
    }
  const Problem& p = *model.problem;
  auto tonnes = [&](std::int32_t i) { return p.tonnage.empty() ? 1.0 : p.tonnage[model.blockOf[i]]; };

  // Members of each group in topological order.
  std::vector<std::vector<std::int32_t>> members(G);
  std::vector<std::int32_t> rank(m);
  for (std::int32_t h = 0; h < m; ++h) {
    const std::int32_t i = model.topoOrder[h];
    rank[i] = h;
    if (key[i] < G)
      members[key[i]].push_back(i);
  }

  std::vector<int> sides;
  for (const ShapeCells& gr : grids)
    sides.push_back(squareSide(*gr.rules, T));
  ActiveSchedule out = ActiveSchedule::empty(model);
  std::vector<std::int32_t> tileOf(m, 0), position(m, 0), waiting(m, 0), tileRank, tileN;
  std::vector<std::int64_t> tileIds;
  std::vector<std::uint8_t> tileOnGrid;
  std::vector<double> tileX, tileY, tileCoord, lifted(m, 0.0);
  std::int32_t tileCount = 0;
  std::vector<std::int32_t> order, placed;
  int cursor = 0;
  long long left = 0, polled = 0;

  // Puts `order` into periods from the cursor on, each block in the current period or, when
  // a hard row there has no room, the next with room (which becomes current); the value
  // gained, the blocks placed and the cursor at the end.
  auto fill = [&](int& cur, std::vector<std::int32_t>& done) {
    const double before = out.value; // penalties of soft rows included
    done.clear();
    for (std::int32_t i : order) {
      if ((++polled & 4095) == 0)
        control.poll();
      bool ok = true;
      for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1] && ok; ++k)
        ok = out.period[model.preds[k]] >= 0;
      if (!ok)
        continue; // a predecessor stays in the ground
      int t = cur;
      while (t < T && !model.fits(out.used, i, t, dest[i], t))
        ++t;
      if (t >= T)
        continue;
      cur = t;
      ListScheduler::place(model, out, i, t, dest[i], t);
      done.push_back(i);
    }
    return out.value - before;
  };

  // The fullest hard row of a period, as a share of its upper bound.
  auto fullness = [&](int t) {
    double x = 0.0;
    for (int r = 0; r < model.R; ++r) {
      const double up = model.upper[size_t(r) * T + t];
      if (std::isfinite(up) && up > 0.0)
        x = std::max(x, out.used[size_t(r) * T + t] / up);
    }
    return x;
  };
  std::string spans;
  // What the choice of a sweep charges a tonne left narrow: a share of the average worth of
  // a tonne of s.
  double narrowPrice = 0.0;
  {
    double mined = 0.0;
    for (std::int32_t i = 0; i < m; ++i)
      if (s.period[i] >= 0)
        mined += tonnes(i);
    if (mined > 0.0)
      narrowPrice = options.narrowPrice * std::fabs(s.value) / mined;
  }
  // Tonnes of `blocks` that no square of the rule through them holds in their period.
  auto narrowTonnes = [&](const std::vector<std::int32_t>& blocks) {
    double x = 0.0;
    for (std::int32_t i : blocks) {
      const int t = out.period[i];
      if (t < 0 || gridOf[i] < 0 || sides[gridOf[i]] <= 1)
        continue;
      const ShapeCells& gr = grids[gridOf[i]];
      const Rectangle square{sides[gridOf[i]], sides[gridOf[i]]};
      if (!someRectangleThrough(gr.nx, gr.ny, cellOf[i], square, [&](std::int64_t c) {
            const std::int32_t a = gr.at[c];
            return a == kAir || (a >= 0 && out.period[a] == t);
          }))
        x += tonnes(i);
    }
    return x;
  };
  for (int g = 0; g < G; ++g) {
    const std::vector<std::int32_t>& group = members[g];
    if (group.empty())
      continue;
    // A group starts a period of its own unless the one before is still mostly empty: the
    // rest of a full period would be a thin sector of this group on every bench.
    if (cursor + 1 < T && fullness(cursor) >= options.freshPeriod)
      ++cursor;
    const int from = cursor;
    // Centre and principal axis of the group's tonnes.
    double w = 0.0, cx = 0.0, cy = 0.0;
    for (std::int32_t i : group) {
      const double t = tonnes(i);
      w += t;
      cx += t * px[i];
      cy += t * py[i];
    }
    cx /= std::max(w, 1e-12);
    cy /= std::max(w, 1e-12);
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (std::int32_t i : group) {
      const double t = tonnes(i), dx = px[i] - cx, dy = py[i] - cy;
      sxx += t * dx * dx;
      sxy += t * dx * dy;
      syy += t * dy * dy;
    }
    const double axisAngle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);

    std::vector<Sweep> sweeps;
    const int starts = std::max(0, options.starts);
    for (int k = 0; k < starts; ++k)
      for (double dir : {1.0, -1.0})
        sweeps.push_back({true, kTwoPi * k / starts, dir, 1.0, 0.0});
    if (options.axes)
      for (double a : {axisAngle, axisAngle + kTwoPi / 4})
        for (double dir : {1.0, -1.0})
          sweeps.push_back({false, 0.0, 1.0, dir * std::cos(a), dir * std::sin(a)});
    for (int k = 0; k < options.directions; ++k) {
      const double a = kTwoPi * k / options.directions;
      sweeps.push_back({false, 0.0, 1.0, std::cos(a), std::sin(a)});
    }

    // Tiles: the rule's squares on a fixed lattice of each bench. With `tiles` a tile's
    // blocks share one coordinate (its centre's, lifted to the largest of the tiles holding
    // predecessors of its blocks), so a period's ground on a bench is a union of whole
    // squares but where a period closes inside a tile.
    tileIds.clear();
    for (std::int32_t i : group) {
      std::int64_t id = -1 - std::int64_t(i); // a block off the grids is a tile of its own
      if (gridOf[i] >= 0) {
        const ShapeCells& gr = grids[gridOf[i]];
        const std::int64_t cell = cellOf[i];
        const std::int64_t x = cell % gr.nx, y = (cell / gr.nx) % gr.ny, z = cell / gr.layer;
        const int side = options.tiles ? sides[gridOf[i]] : 1;
        id = ((std::int64_t(gridOf[i]) * gr.nz + z) * ((gr.ny + side - 1) / side) + y / side) *
                 ((gr.nx + side - 1) / side) + x / side;
      }
      tileIds.push_back(id);
    }
    {
      std::vector<std::int64_t> sorted = tileIds;
      std::sort(sorted.begin(), sorted.end());
      sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
      tileCount = static_cast<std::int32_t>(sorted.size());
      for (size_t k = 0; k < group.size(); ++k)
        tileOf[group[k]] = static_cast<std::int32_t>(std::lower_bound(sorted.begin(), sorted.end(), tileIds[k]) - sorted.begin());
      tileX.assign(tileCount, 0.0);
      tileY.assign(tileCount, 0.0);
      tileN.assign(tileCount, 0);
      tileRank.assign(tileCount, m);
      tileOnGrid.assign(tileCount, 0);
      for (std::int32_t i : group) {
        const std::int32_t c = tileOf[i];
        tileOnGrid[c] = gridOf[i] >= 0 ? 1 : 0;
        tileX[c] += px[i];
        tileY[c] += py[i];
        ++tileN[c];
        tileRank[c] = std::min(tileRank[c], rank[i]);
      }
      for (std::int32_t c = 0; c < tileCount; ++c) {
        tileX[c] /= tileN[c];
        tileY[c] /= tileN[c];
      }
    }

    auto arrange = [&](const Sweep& sw) {
      tileCoord.assign(tileCount, 0.0);
      for (std::int32_t c = 0; c < tileCount; ++c) {
        if (!tileOnGrid[c]) {
          // A block under no rule grid goes as soon as its predecessors have.
          tileCoord[c] = -std::numeric_limits<double>::infinity();
        } else if (sw.round) {
          const double a = std::atan2(tileY[c] - cy, tileX[c] - cx);
          tileCoord[c] = std::fmod(sw.dir * (a - sw.start) + 4.0 * kTwoPi, kTwoPi);
        } else {
          tileCoord[c] = sw.ax * (tileX[c] - cx) + sw.ay * (tileY[c] - cy);
        }
      }
      // A block's coordinate is its tile's, lifted to the largest of its predecessors' in
      // the group (members are in topological order); blocks of one lifted coordinate go
      // by their own tile's, so a plateau the lifting makes is still cut across the sweep.
      for (std::int32_t i : group) {
        double u = tileCoord[tileOf[i]];
        // The lead over the predecessors: a margin of cells beyond the slope's reach, so a
        // block at a cut may still move to the period on the other side of it.
        double lead = options.leadMargin;
        if (sw.round)
          lead /= std::max(1.0, std::hypot(px[i] - cx, py[i] - cy));
        for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k) {
          const std::int32_t q = model.preds[k];
          if (key[q] == g)
            u = std::max(u, lifted[q] + lead);
        }
        lifted[i] = u;
      }
      std::vector<std::int32_t> want = group;
      std::sort(want.begin(), want.end(), [&](std::int32_t a, std::int32_t b) {
        if (lifted[a] != lifted[b])
          return lifted[a] < lifted[b];
        const std::int32_t ta = tileOf[a], tb = tileOf[b];
        if (tileCoord[ta] != tileCoord[tb])
          return tileCoord[ta] < tileCoord[tb];
        if (tileRank[ta] != tileRank[tb])
          return tileRank[ta] < tileRank[tb];
        return rank[a] < rank[b];
      });
      for (size_t k = 0; k < want.size(); ++k)
        position[want[k]] = static_cast<std::int32_t>(k);
      std::priority_queue<std::pair<std::int32_t, std::int32_t>, std::vector<std::pair<std::int32_t, std::int32_t>>,
                          std::greater<>>
          ready;
      for (std::int32_t i : group) {
        waiting[i] = 0;
        for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
          if (key[model.preds[k]] == g)
            ++waiting[i];
        if (waiting[i] == 0)
          ready.push({position[i], i});
      }
      order.clear();
      while (!ready.empty()) {
        const std::int32_t i = ready.top().second;
        ready.pop();
        order.push_back(i);
        for (std::int64_t k = model.succStart[i]; k < model.succStart[i + 1]; ++k) {
          const std::int32_t e = model.succs[k];
          if (key[e] == g && --waiting[e] == 0)
            ready.push({position[e], e});
        }
      }
    };

    int bestSweep = 0;
    double bestValue = -std::numeric_limits<double>::infinity();
    int bestEnd = T;
    for (size_t k = 0; k < sweeps.size(); ++k) {
      arrange(sweeps[k]);
      int cur = cursor;
      double gained = fill(cur, placed);
      if (narrowPrice > 0.0)
        gained -= narrowPrice * narrowTonnes(placed);
      for (std::int32_t i : placed)
        ListScheduler::remove(model, out, i);
      if (gained > bestValue + 1e-9 * std::fabs(bestValue) || (gained >= bestValue - 1e-9 * std::fabs(bestValue) && cur < bestEnd)) {
        bestValue = gained;
        bestSweep = static_cast<int>(k);
        bestEnd = cur;
      }
    }
    arrange(sweeps[size_t(bestSweep)]);
    fill(cursor, placed);
    left += static_cast<long long>(group.size() - placed.size());
    spans += " " + std::to_string(from + 1) + "-" + std::to_string(cursor + 1) + " (" +
             std::to_string(std::lround(100 * fullness(cursor))) + " %)";
  }

  // Sweeps fill rows only up to their upper bounds; a lower bound that held may not.
  if (WidthGroups::breaksHeldLowerBound(model, s, out)) {
    control.info("Width sweep: a lower bound would break; kept as it was");
    return false;
  }
  // Narrow tonnes where a square of the group's ground would hold them (at the cuts) and
  // where none would (thin ground no sweep can mend).
  double atCuts = 0.0, thin = 0.0;
  for (std::int32_t i = 0; i < m; ++i) {
    const int t = out.period[i];
    if (t < 0 || gridOf[i] < 0 || sides[gridOf[i]] <= 1)
      continue;
    const ShapeCells& gr = grids[gridOf[i]];
    const Rectangle square{sides[gridOf[i]], sides[gridOf[i]]};
    if (someRectangleThrough(gr.nx, gr.ny, cellOf[i], square, [&](std::int64_t c) {
          const std::int32_t a = gr.at[c];
          return a == kAir || (a >= 0 && out.period[a] == t);
        }))
      continue;
    const bool ground = someRectangleThrough(gr.nx, gr.ny, cellOf[i], square, [&](std::int64_t c) {
      const std::int32_t a = gr.at[c];
      return a == kAir || (a >= 0 && key[a] == key[i]);
    });
    (ground ? atCuts : thin) += tonnes(i);
  }
  control.info("Width sweep: " + std::to_string(G) + " groups, " + std::to_string(rekeyed) +
               " blocks to a neighbouring group, " + std::to_string(left) + " blocks left in the ground, periods" + spans + ", narrow " + std::to_string(std::llround(atCuts)) +
               " t at the cuts and " + std::to_string(std::llround(thin)) + " t on thin ground, value " +
               std::to_string(std::llround(s.value)) + " -> " + std::to_string(std::llround(out.value)));
  s = std::move(out);
  return true;
}

long long WidthSweep::mend(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, double deadline,
                           double price) {
  const std::int32_t m = model.activeCount();
  const Problem& p = *model.problem;
  std::vector<ShapeCells> grids;
  std::vector<std::int32_t> gridOf;
  std::vector<std::int64_t> cellOf;
  mapShapeCells(model, grids, gridOf, cellOf);
  for (ShapeCells& g : grids)
    ruleReach(*g.rules, false, g.reachX, g.reachY);
  auto tonnes = [&](std::int32_t i) { return p.tonnage.empty() ? 1.0 : p.tonnage[model.blockOf[i]]; };
  auto wide = [&](std::int32_t i) { return wideInPeriod(grids, gridOf, cellOf, s.period, i); };
  std::vector<std::int32_t> around;
  auto neighbourhood = [&](std::int32_t i) {
    around.clear();
    const ShapeCells& g = grids[gridOf[i]];
    forBlocksAround(g, cellOf[i], g.reachX, g.reachY, [&](std::int32_t a, int) {
      if (s.period[a] >= 0)
        around.push_back(a);
    });
  };
  auto narrowAround = [&] {
    double x = 0.0;
    for (std::int32_t a : around)
      if (!wide(a))
        x += tonnes(a);
    return x;
  };
  // What a tonne made wide may cost: the average worth of a mined tonne.
  double worth = 0.0;
  {
    double mined = 0.0;
    for (std::int32_t i = 0; i < m; ++i)
      if (s.period[i] >= 0)
        mined += tonnes(i);
    worth = mined > 0.0 ? price * std::fabs(s.value) / mined : 0.0;
  }
  long long moved = 0;
  std::vector<int> periods;
  std::vector<std::int32_t> column, region, piece;
  std::vector<std::uint8_t> inColumn(m, 0), inRegion(m, 0);
  std::vector<int> was;
  std::vector<std::int16_t> dests;
  for (int pass = 0; pass < 20; ++pass) {
    long long movedNow = 0;
    for (std::int32_t h = 0; h < m; ++h) {
      if ((h & 255) == 0 && control.elapsedSeconds() >= deadline)
        return moved + movedNow;
      const std::int32_t i = model.topoOrder[h];
      const int t0 = s.period[i];
      if (t0 < 0 || gridOf[i] < 0 || s.processed[i] != t0 || wide(i))
        continue;
      neighbourhood(i);
      periods.clear();
      for (std::int32_t a : around)
        if (s.period[a] != t0)
          periods.push_back(s.period[a]);
      std::sort(periods.begin(), periods.end(), [&](int x, int y) {
        return std::abs(x - t0) < std::abs(y - t0) || (std::abs(x - t0) == std::abs(y - t0) && x < y);
      });
      periods.erase(std::unique(periods.begin(), periods.end()), periods.end());
      bool done = false;
      // The block alone, then the narrow piece of its period it belongs to on its bench.
      narrowPiece(grids[gridOf[i]], cellOf, s, i, kLargestPiece, inColumn,
                  [&](std::int32_t a) { return !wide(a); }, piece);
      for (size_t seeds = 1; seeds <= piece.size() && !done; seeds = seeds == 1 && piece.size() > 1 ? piece.size() : piece.size() + 1)
      for (int q : periods) {
        // The blocks with what must come along: their successors mined before q (moving
        // later) or their predecessors mined after q (moving earlier), so precedence holds.
        column.assign(piece.begin(), piece.begin() + std::ptrdiff_t(seeds));
        for (std::int32_t x : column)
          inColumn[x] = 1;
        bool ok = true;
        for (size_t k = 0; k < column.size() && ok; ++k) {
          const std::int32_t x = column[k];
          const bool later = q > t0;
          const std::int64_t from = later ? model.succStart[x] : model.predStart[x];
          const std::int64_t to = later ? model.succStart[x + 1] : model.predStart[x + 1];
          for (std::int64_t e = from; e < to && ok; ++e) {
            const std::int32_t y = later ? model.succs[e] : model.preds[e];
            const int ty = s.period[y];
            if (inColumn[y] || ty < 0 || (later ? ty >= q : ty <= q))
              continue;
            if (column.size() >= kLargestColumn || s.processed[y] != ty) {
              ok = false;
              break;
            }
            inColumn[y] = 1;
            column.push_back(y);
          }
        }
        if (ok) {
          // The narrow tonnes around every block that moves, before and after.
          region.clear();
          for (std::int32_t x : column) {
            if (gridOf[x] < 0)
              continue;
            neighbourhood(x);
            for (std::int32_t a : around)
              if (!inRegion[a]) {
                inRegion[a] = 1;
                region.push_back(a);
              }
          }
          auto narrowInRegion = [&] {
            double x = 0.0;
            for (std::int32_t a : region)
              if (!wide(a))
                x += tonnes(a);
            return x;
          };
          const double before = narrowInRegion(), valueBefore = s.value;
          was.clear();
          dests.clear();
          for (std::int32_t x : column) {
            was.push_back(s.period[x]);
            dests.push_back(s.destination[x]);
          }
          bool fits = true;
          size_t removed = 0, placed = 0;
          for (size_t k = 0; k < column.size() && fits; ++k) {
            fits = model.fitsWithout(s.used, column[k], was[k], dests[k], was[k]);
            if (fits) {
              ListScheduler::remove(model, s, column[k]);
              ++removed;
            }
          }
          for (size_t k = 0; k < column.size() && fits; ++k) {
            fits = model.fits(s.used, column[k], q, dests[k], q);
            if (fits) {
              ListScheduler::place(model, s, column[k], q, dests[k], q);
              ++placed;
            }
          }
          const double gain = fits ? before - narrowInRegion() : 0.0;
          if (fits && gain > 1e-9 * std::max(1.0, before) && valueBefore - s.value <= gain * worth) {
            done = true;
          } else {
            for (size_t k = 0; k < placed; ++k)
              ListScheduler::remove(model, s, column[k]);
            for (size_t k = 0; k < removed; ++k)
              ListScheduler::place(model, s, column[k], was[k], dests[k], was[k]);
          }
          for (std::int32_t a : region)
            inRegion[a] = 0;
        }
        for (std::int32_t x : column)
          inColumn[x] = 0;
        if (done)
          break;
      }
      if (done)
        ++movedNow;
    }
    moved += movedNow;
    if (movedNow == 0)
      break;
  }
  return moved;
}

} // namespace optcore
