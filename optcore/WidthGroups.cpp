#include "optcore/WidthGroups.h"

#include "optcore/RunControl.h"
#include "optcore/ShapeCells.h"
#include "optcore/ShapeCuts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <queue>
#include <string>
#include <tuple>

namespace optcore {

namespace {

// Tonnes of the blocks mined in periods [a, b] and those of them that lie in a square of
// the rule holding only blocks of [a, b] and open air.
struct GroupShare {
  double mined = 0.0, wide = 0.0;
  double share() const { return mined > 0.0 ? wide / mined : 1.0; }
};

class Ground {
public:
  Ground(const ScheduleModel& model, const ActiveSchedule& s) : model_(model), s_(s) {
    mapShapeCells(model, grids_, gridOf_, cellOf_);
    for (const ShapeCells& g : grids_)
      side_.push_back(squareSide(*g.rules, model.T));
    byPeriod_.assign(model.T, {});
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      if (s.period[i] >= 0)
        byPeriod_[s.period[i]].push_back(i);
  }

  GroupShare share(int a, int b) const {
    GroupShare out;
    const Problem& p = *model_.problem;
    for (int t = a; t <= b; ++t)
      for (std::int32_t i : byPeriod_[t]) {
        const double w = p.tonnage.empty() ? 1.0 : p.tonnage[model_.blockOf[i]];
        out.mined += w;
        if (wideIn(i, a, b))
          out.wide += w;
      }
    return out;
  }

private:
  bool wideIn(std::int32_t i, int a, int b) const {
    const int gi = gridOf_[i];
    if (gi < 0 || side_[gi] <= 1)
      return true;
    const ShapeCells& g = grids_[gi];
    const Rectangle square{side_[gi], side_[gi]};
    return someRectangleThrough(g.nx, g.ny, cellOf_[i], square, [&](std::int64_t c) {
      const std::int32_t x = g.at[c];
      if (x == kAir)
        return true;
      if (x < 0)
        return false;
      const int q = s_.period[x];
      return q >= a && q <= b;
    });
  }

  const ScheduleModel& model_;
  const ActiveSchedule& s_;
  std::vector<ShapeCells> grids_;
  std::vector<std::int32_t> gridOf_;
  std::vector<std::int64_t> cellOf_;
  std::vector<int> side_;
  std::vector<std::vector<std::int32_t>> byPeriod_;
};

} // namespace

std::vector<int> WidthGroups::groups(const ScheduleModel& model, const ActiveSchedule& s, const Options& options) {
  const Ground ground(model, s);
  const int T = model.T;
  const int shortest = std::max(1, options.shortest), longest = std::max(shortest, options.longest);
  std::vector<int> first;
  for (int a = 0; a < T;) {
    first.push_back(a);
    int pick = -1;
    double bestShare = -1.0;
    for (int len = shortest; len <= longest && a + len - 1 < T; ++len) {
      const double share = ground.share(a, a + len - 1).share();
      if (share >= options.wideShare) {
        pick = len;
        break;
      }
      if (share > bestShare + 1e-12) {
        bestShare = share;
        pick = len;
      }
    }
    if (pick < 0)
      pick = T - a; // fewer periods left than the shortest group
    // A tail shorter than the shortest group joins this one.
    if (T - (a + pick) < shortest)
      pick = T - a;
    a += pick;
  }
  return first;
}

std::vector<std::int32_t> WidthGroups::keys(const ScheduleModel& model, const ActiveSchedule& s,
                                           const Options& options, const std::vector<int>& first,
                                           long long* rekeyedOut) {
  const std::int32_t m = model.activeCount();
  const int T = model.T;
  const int G = static_cast<int>(first.size());
  std::vector<int> groupOf(T, 0);
  for (int g = 0; g < G; ++g)
    for (int t = first[g]; t < (g + 1 < G ? first[g + 1] : T); ++t)
      groupOf[t] = g;
  // Pieces grown inside each group's ground (key: the group; T: not mined).
  std::vector<std::int32_t> key(m);
  for (std::int32_t i = 0; i < m; ++i) {
    key[i] = s.period[i] >= 0 ? groupOf[s.period[i]] : T;
  }
  // Thin parts: a block without a square of its own group's ground around it joins a
  // neighbouring group where a square of that group's ground holds it (the later one
  // first: deferring keeps its predecessors' order), twice, so a thin rim can follow.
  long long rekeyed = 0;
  std::vector<ShapeCells> grids;
  std::vector<std::int32_t> gridOf;
  std::vector<std::int64_t> cellOf;
  mapShapeCells(model, grids, gridOf, cellOf);
  std::vector<int> sides;
  for (const ShapeCells& g : grids)
    sides.push_back(squareSide(*g.rules, T));
  if (options.joinNeighbours) {
    auto wideAs = [&](std::int32_t i, std::int32_t h) {
      const ShapeCells& g = grids[gridOf[i]];
      const Rectangle square{sides[gridOf[i]], sides[gridOf[i]]};
      return someRectangleThrough(g.nx, g.ny, cellOf[i], square, [&](std::int64_t c) {
        const std::int32_t x = g.at[c];
        return x == kAir || x == i || (x >= 0 && key[x] == h);
      });
    };
    // Keys never fall along an arc, so no piece waits for one of a later group.
    auto keepsOrder = [&](std::int32_t i, std::int32_t h) {
      for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
        if (key[model.preds[k]] > h)
          return false;
      for (std::int64_t k = model.succStart[i]; k < model.succStart[i + 1]; ++k)
        if (key[model.succs[k]] < h)
          return false;
      return true;
    };
    // The square through i that joins group h with the fewest blocks of i's group moved
    // along (each keeping the order), or false.
    std::vector<std::int32_t> cells, best;
    auto joinSquare = [&](std::int32_t i, std::int32_t h) {
      const ShapeCells& g = grids[gridOf[i]];
      const int side = sides[gridOf[i]];
      const std::int64_t cell = cellOf[i];
      const int x = int(cell % g.nx), y = int((cell / g.nx) % g.ny);
      const std::int64_t base = cell / g.layer * g.layer;
      best.clear();
      bool found = false;
      for (int ay = y - side + 1; ay <= y; ++ay)
        for (int ax = x - side + 1; ax <= x; ++ax) {
          if (ax < 0 || ay < 0 || ax + side > g.nx || ay + side > g.ny)
            continue;
          cells.clear();
          bool ok = true;
          for (int yy = ay; yy < ay + side && ok; ++yy)
            for (int xx = ax; xx < ax + side && ok; ++xx) {
              const std::int32_t a = g.at[base + std::int64_t(yy) * g.nx + xx];
              if (a == kAir || (a >= 0 && key[a] == h))
                continue;
              ok = a >= 0 && key[a] == key[i] && keepsOrder(a, h);
              cells.push_back(a);
            }
          if (ok && (!found || cells.size() < best.size())) {
            found = true;
            best = cells;
          }
        }
      return found;
    };
    // In block order, or (joinInOrder) along the precedence: from the top when joining the
    // group before (a block's predecessors have joined first), from the bottom when joining
    // the one after, so a thin shell over many benches can follow in one round.
    const int rounds = options.joinInOrder ? 4 : 2;
    for (int round = 0; round < rounds; ++round)
      for (std::int32_t h0 = 0; h0 < m; ++h0) {
        const bool later = round % 2 == 0;
        const std::int32_t i = !options.joinInOrder ? h0 : later ? model.topoOrder[m - 1 - h0] : model.topoOrder[h0];
        if (key[i] >= T || gridOf[i] < 0 || sides[gridOf[i]] <= 1 || wideAs(i, key[i]))
          continue;
        for (int step : {1, -1}) {
          if (options.joinInOrder && step != (later ? 1 : -1))
            continue;
          const std::int32_t h = key[i] + step;
          if (h >= 0 && h < G && joinSquare(i, h) && best.size() <= size_t(options.joinLargest)) {
            for (std::int32_t a : best)
              key[a] = h;
            rekeyed += static_cast<long long>(best.size());
            break;
          }
        }
      }
  }
  if (rekeyedOut)
    *rekeyedOut = rekeyed;
  return key;
}

bool WidthGroups::schedule(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                           const Options& options, Pieces* pieces) {
  const std::int32_t m = model.activeCount();
  const int T = model.T;
  const std::vector<int> first = groups(model, s, options);
  const int G = static_cast<int>(first.size());
  long long rekeyed = 0;
  const std::vector<std::int32_t> key = keys(model, s, options, first, &rekeyed);
  std::vector<std::int16_t> dest(m);
  for (std::int32_t i = 0; i < m; ++i)
    dest[i] = static_cast<std::int16_t>(referenceDestination(model, s, i));
  std::int32_t count = 0;
  std::vector<std::int32_t> pieceKey;
  const std::vector<std::int32_t> pieceOf = ShapeCuts::build(model, key, options.largestPiece, count, &pieceKey, true);
  std::vector<std::vector<std::int32_t>> members(count);
  for (std::int32_t i = 0; i < m; ++i)
    members[pieceOf[i]].push_back(i);

  // The front inside a group: the mean period of a piece's blocks in the reference, so the
  // group's periods keep the order of its rings at the scale of a piece. A piece holds
  // blocks of one group (or only blocks the reference leaves in the ground: key T).
  std::vector<double> front(count, double(T));
  for (std::int32_t c = 0; c < count; ++c) {
    double sum = 0.0;
    int n = 0;
    for (std::int32_t i : members[c])
      if (s.period[i] >= 0) {
        sum += s.period[i];
        ++n;
      }
    if (n > 0)
      front[c] = sum / n;
  }

  // Piece precedence, then a topological order that follows (group, front) where it may.
  std::vector<std::vector<std::int32_t>> succ(count);
  std::vector<std::int32_t> indegree(count, 0);
  {
    const std::vector<std::vector<std::int32_t>> preds = ShapeCuts::predecessors(model, members, pieceOf);
    for (std::int32_t c = 0; c < count; ++c)
      for (std::int32_t e : preds[c]) {
        succ[e].push_back(c);
        ++indegree[c];
      }
  }
  // A piece is due when the earliest piece of its group that needs it is: the front of
  // what it holds up, so that a piece of ore does not wait behind the ring of waste the
  // pieces above it hold (pieces are coarser than blocks, and a piece's predecessors reach
  // further along the front than its own blocks).
  if (options.due) {
    std::vector<std::int32_t> order;
    order.reserve(count);
    std::vector<std::int32_t> in = indegree;
    for (std::int32_t c = 0; c < count; ++c)
      if (in[c] == 0)
        order.push_back(c);
    for (size_t h = 0; h < order.size(); ++h)
      for (std::int32_t e : succ[order[h]])
        if (--in[e] == 0)
          order.push_back(e);
    for (size_t h = order.size(); h-- > 0;) {
      const std::int32_t c = order[h];
      for (std::int32_t e : succ[c])
        if (pieceKey[e] == pieceKey[c])
          front[c] = std::min(front[c], front[e]);
    }
  }
  using Entry = std::tuple<std::int32_t, double, std::int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> ready;
  for (std::int32_t c = 0; c < count; ++c)
    if (indegree[c] == 0)
      ready.push({pieceKey[c], front[c], c});

  ActiveSchedule out = ActiveSchedule::empty(model);
  std::vector<int> periodOf(count, -1);
  std::vector<int> earliest(count, 0);
  std::vector<std::uint8_t> dropped(count, 0); // a piece it needs stays in the ground
  std::int32_t placed = 0, left = 0;
  std::vector<std::int32_t> added;
  while (!ready.empty()) {
    const std::int32_t c = std::get<2>(ready.top());
    ready.pop();
    ++placed;
    if ((placed & 1023) == 0)
      control.poll();
    const std::int32_t k = pieceKey[c];
    if (k < G && !dropped[c]) {
      int t = std::max(earliest[c], std::max(0, first[k] - options.lead));
      for (; t < T; ++t) {
        added.clear();
        bool fits = true;
        for (std::int32_t i : members[c]) {
          if (!model.fits(out.used, i, t, dest[i], t)) {
            fits = false;
            break;
          }
          ListScheduler::place(model, out, i, t, dest[i], t);
          added.push_back(i);
        }
        if (fits)
          break;
        for (std::int32_t i : added)
          ListScheduler::remove(model, out, i);
      }
      if (t < T)
        periodOf[c] = t;
      else
        ++left;
    }
    for (std::int32_t e : succ[c]) {
      if (periodOf[c] < 0)
        dropped[e] = 1;
      else
        earliest[e] = std::max(earliest[e], periodOf[c]);
      if (--indegree[e] == 0)
        ready.push({pieceKey[e], front[e], e});
    }
  }
  if (placed < count) {
    control.info("Width groups: the pieces' precedence has a cycle");
    return false;
  }
  // Pieces only fill rows up to their upper bounds; a lower bound that held may not.
  if (breaksHeldLowerBound(model, s, out)) {
    control.info("Width groups: a lower bound would break; kept as it was");
    return false;
  }
  control.info("Width groups: " + std::to_string(G) + " groups, " + std::to_string(rekeyed) +
               " blocks to a neighbouring group, " + std::to_string(count) + " pieces (" + std::to_string(left) +
               " without room), value " + std::to_string(std::llround(s.value)) + " -> " +
               std::to_string(std::llround(out.value)));
  s = std::move(out);
  if (pieces) {
    pieces->of = pieceOf;
    pieces->count = count;
    pieces->destination = std::move(dest);
  }
  return true;
}

bool WidthGroups::breaksHeldLowerBound(const ScheduleModel& model, const ActiveSchedule& before,
                                       const ActiveSchedule& after) {
  const double tolerance = 1e-9;
  for (int r = 0; r < model.R; ++r)
    for (int t = 0; t < model.T; ++t) {
      const size_t x = size_t(r) * model.T + t;
      const double lo = model.lower[x];
      const double slack = tolerance * std::max(1.0, std::fabs(lo));
      if (std::isfinite(lo) && before.used[x] >= lo - slack && after.used[x] < lo - slack)
        return true;
    }
  return false;
}

} // namespace optcore
