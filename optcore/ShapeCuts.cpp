#include "optcore/ShapeCuts.h"

#include "optcore/RunControl.h"
#include "optcore/LocalSearch.h"
#include "optcore/ShapeCells.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

namespace optcore {

namespace {

// Marks blocks a cut is about to take while their neighbours are judged.
constexpr std::int32_t kTaking = INT32_MAX;

class CutBuilder {
public:
  CutBuilder(const ScheduleModel& model, const std::vector<std::int32_t>& key, int largest, bool withinKeys)
      : model_(model), key_(key), largest_(largest), withinKeys_(withinKeys) {
    mapShapeCells(model, grids_, gridOf_, cellOf_);
    cutOf_.assign(model.activeCount(), -1);
  }

  std::vector<std::int32_t> build(std::int32_t& count, std::vector<std::int32_t>* keys) {
    std::vector<std::vector<std::int32_t>> onBench;
    for (size_t gi = 0; gi < grids_.size(); ++gi) {
      g_ = &grids_[gi];
      side_ = squareSide(*g_->rules, model_.T);
      if (side_ <= 1)
        continue;
      onBench.assign(g_->nz, {});
      for (std::int32_t i = 0; i < model_.activeCount(); ++i)
        if (gridOf_[i] == std::int32_t(gi))
          onBench[cellOf_[i] / g_->layer].push_back(i);
      // From the bottom up: a block takes the earliest key of the cuts below that need it,
      // so the cuts above hold what the cuts below them need (walls as steep as the slope).
      for (auto& blocks : onBench) {
        for (std::int32_t i : blocks)
          for (std::int64_t k = model_.succStart[i]; k < model_.succStart[i + 1]; ++k) {
            const std::int32_t c = cutOf_[model_.succs[k]];
            if (c >= 0 && !withinKeys_)
              key_[i] = std::min(key_[i], cutKey_[c]);
          }
        bench(blocks);
      }
    }
    // Every block left over is a cut of its own; then the cuts are numbered densely.
    std::vector<std::int32_t> number(members_.size(), -1);
    count = 0;
    std::vector<std::int32_t> cutOf(model_.activeCount());
    for (std::int32_t i = 0; i < model_.activeCount(); ++i) {
      const std::int32_t c = cutOf_[i];
      if (c < 0) {
        cutOf[i] = count++;
      } else {
        if (number[c] < 0)
          number[c] = count++;
        cutOf[i] = number[c];
      }
    }
    if (keys) {
      keys->assign(count, INT32_MAX);
      for (std::int32_t i = 0; i < model_.activeCount(); ++i) {
        const std::int32_t c = cutOf_[i];
        (*keys)[cutOf[i]] = std::min((*keys)[cutOf[i]], c < 0 ? key_[i] : cutKey_[c]);
      }
    }
    return cutOf;
  }

private:
  int xOf(std::int64_t cell) const { return int(cell % g_->nx); }
  int yOf(std::int64_t cell) const { return int((cell / g_->nx) % g_->ny); }

  // The active blocks of the square anchored at (ax, ay) on the bench starting at `base`;
  // false when it leaves the grid or holds a block that is never mined.
  bool square(std::int64_t base, int ax, int ay, std::vector<std::int32_t>& out) const {
    out.clear();
    if (ax < 0 || ay < 0 || ax + side_ > g_->nx || ay + side_ > g_->ny)
      return false;
    for (int y = ay; y < ay + side_; ++y)
      for (int x = ax; x < ax + side_; ++x) {
        const std::int32_t a = g_->at[base + std::int64_t(y) * g_->nx + x];
        if (a == kNever)
          return false;
        if (a >= 0)
          out.push_back(a);
      }
    return !out.empty();
  }

  void assign(std::int32_t c, const std::vector<std::int32_t>& blocks) {
    for (std::int32_t a : blocks)
      if (cutOf_[a] != c) {
        cutOf_[a] = c;
        members_[c].push_back(a);
        cutKey_[c] = std::min(cutKey_[c], key_[a]);
      }
  }

  std::int32_t newCut() {
    members_.emplace_back();
    cutKey_.push_back(INT32_MAX);
    return static_cast<std::int32_t>(members_.size() - 1);
  }

  // Some square through block f holds only free blocks (and air).
  bool freeSquare(std::int64_t base, std::int32_t f) const {
    const int x = xOf(cellOf_[f]), y = yOf(cellOf_[f]);
    std::vector<std::int32_t> cells;
    for (int ay = y - side_ + 1; ay <= y; ++ay)
      for (int ax = x - side_ + 1; ax <= x; ++ax) {
        if (!square(base, ax, ay, cells))
          continue;
        bool free = true;
        for (std::int32_t a : cells)
          free = free && cutOf_[a] < 0;
        if (free)
          return true;
      }
    return false;
  }

  // Taking the free blocks of `cells` into a cut would leave a free block around them that
  // has a free square now without one: it could then only join by merging cuts.
  bool strands(std::int64_t base, const std::vector<std::int32_t>& cells) {
    std::vector<std::int32_t> around, taken;
    for (std::int32_t a : cells) {
      if (cutOf_[a] >= 0)
        continue;
      taken.push_back(a);
      const int x = xOf(cellOf_[a]), y = yOf(cellOf_[a]);
      for (int yy = std::max(0, y - side_ + 1); yy <= std::min(g_->ny - 1, y + side_ - 1); ++yy)
        for (int xx = std::max(0, x - side_ + 1); xx <= std::min(g_->nx - 1, x + side_ - 1); ++xx) {
          const std::int32_t f = g_->at[base + std::int64_t(yy) * g_->nx + xx];
          if (f >= 0 && cutOf_[f] < 0 && std::find(cells.begin(), cells.end(), f) == cells.end() &&
              std::find(around.begin(), around.end(), f) == around.end())
            around.push_back(f);
        }
    }
    around.erase(std::remove_if(around.begin(), around.end(), [&](std::int32_t f) { return !freeSquare(base, f); }),
                 around.end());
    for (std::int32_t a : taken)
      cutOf_[a] = kTaking;
    bool stranded = false;
    for (std::int32_t f : around)
      stranded = stranded || !freeSquare(base, f);
    for (std::int32_t a : taken)
      cutOf_[a] = -1;
    return stranded;
  }

  // Some cell of the square is in cut c or next to one of its cells.
  bool touches(std::int64_t base, int ax, int ay, std::int32_t c) const {
    for (int y = std::max(0, ay - 1); y <= std::min(g_->ny - 1, ay + side_); ++y)
      for (int x = std::max(0, ax - 1); x <= std::min(g_->nx - 1, ax + side_); ++x) {
        const bool corner = (y == ay - 1 || y == ay + side_) && (x == ax - 1 || x == ax + side_);
        if (corner)
          continue;
        const std::int32_t a = g_->at[base + std::int64_t(y) * g_->nx + x];
        if (a >= 0 && cutOf_[a] == c)
          return true;
      }
    return false;
  }

  void bench(std::vector<std::int32_t>& blocks) {
    if (blocks.empty())
      return;
    const std::int64_t base = cellOf_[blocks.front()] / g_->layer * g_->layer;
    std::sort(blocks.begin(), blocks.end(), [&](std::int32_t a, std::int32_t b) {
      if (key_[a] != key_[b])
        return key_[a] < key_[b];
      return cellOf_[a] < cellOf_[b];
    });
    std::vector<std::int32_t> cells, best;
    // Seeds: a square of free blocks all of one key through each free block; the cut then
    // grows by squares that bring in only free blocks of that key. Of such squares, one that
    // strands no free neighbour (leaves it without a square of free blocks) first.
    std::vector<std::vector<std::int32_t>> options;
    for (std::int32_t i : blocks) {
      if (cutOf_[i] >= 0)
        continue;
      const int x = xOf(cellOf_[i]), y = yOf(cellOf_[i]);
      options.clear();
      for (int ay = y - side_ + 1; ay <= y; ++ay)
        for (int ax = x - side_ + 1; ax <= x; ++ax) {
          if (!square(base, ax, ay, cells))
            continue;
          bool ok = true;
          for (std::int32_t a : cells)
            ok = ok && cutOf_[a] < 0 && key_[a] == key_[i];
          if (ok)
            options.push_back(cells);
        }
      if (options.empty())
        continue;
      size_t pick = 0;
      while (pick < options.size() && strands(base, options[pick]))
        ++pick;
      const std::int32_t c = newCut();
      assign(c, options[pick < options.size() ? pick : 0]);
      grow(base, c, key_[i]);
    }
    // A block left over takes a square through it: one of its key first; a square of free
    // blocks as a cut of its own, else one taken from the cuts around where they stay wide
    // without its blocks (the fewest taken first), else one joining the cuts it touches
    // (merged into one) while that stays small. Without any, it stays alone (no square of
    // active blocks and air holds it, or only large merges).
    for (std::int32_t i : blocks) {
      if (cutOf_[i] >= 0)
        continue;
      const int x = xOf(cellOf_[i]), y = yOf(cellOf_[i]);
      // Rank: what the square brings forward to its least key (a block of a later key
      // counts 1, one the reference leaves in the ground as many as the benches above it:
      // everything over it comes too), then the kind (0 free, 1 taken, 2 merged), then its
      // size.
      std::tuple<int, int, size_t> bestRank{INT_MAX, 3, 0};
      std::vector<std::int32_t> joined, bestJoined;
      for (int ay = y - side_ + 1; ay <= y; ++ay)
        for (int ax = x - side_ + 1; ax <= x; ++ax) {
          if (!square(base, ax, ay, cells))
            continue;
          joined.clear();
          size_t cost = 0, taken = 0;
          std::int32_t least = key_[i];
          for (std::int32_t a : cells)
            least = std::min(least, key_[a]);
          int mixed = 0;
          bool across = false;
          for (std::int32_t a : cells) {
            if (key_[a] > least)
              mixed += key_[a] >= model_.T ? g_->nz - int(cellOf_[a] / g_->layer) : 1;
            across = across || key_[a] != key_[i];
            const std::int32_t c = cutOf_[a];
            if (c < 0) {
              ++cost;
            } else {
              ++taken;
              if (std::find(joined.begin(), joined.end(), c) == joined.end()) {
                joined.push_back(c);
                cost += members_[c].size();
              }
            }
          }
          if (across && withinKeys_)
            continue;
          std::tuple<int, int, size_t> rank{mixed, 2, cost};
          if (taken == 0)
            rank = {mixed, 0, 0};
          else if (rank > std::tuple<int, int, size_t>{mixed, 1, taken} && keepsWide(base, cells, joined))
            rank = {mixed, 1, taken};
          else if (cost > size_t((withinKeys_ ? 4 : 2) * largest_))
            continue;
          if (rank < bestRank) {
            bestRank = rank;
            best = cells;
            bestJoined = joined;
          }
        }
      const int kind = std::get<1>(bestRank);
      if (kind == 3)
        continue;
      if (kind <= 1) {
        const std::int32_t c = newCut();
        for (std::int32_t a : best)
          if (cutOf_[a] >= 0) {
            auto& from = members_[cutOf_[a]];
            from.erase(std::find(from.begin(), from.end(), a));
            cutOf_[a] = -1;
          }
        assign(c, best);
        continue;
      }
      std::int32_t into = -1;
      for (std::int32_t c : bestJoined)
        if (into < 0 || members_[c].size() > members_[into].size())
          into = c;
      for (std::int32_t c : bestJoined)
        if (c != into) {
          std::vector<std::int32_t> moved = std::move(members_[c]);
          members_[c].clear();
          assign(into, moved);
        }
      assign(into, best);
    }
  }

  // Cuts `from` stay unions of squares when the blocks of `cells` leave them.
  bool keepsWide(std::int64_t base, const std::vector<std::int32_t>& cells, const std::vector<std::int32_t>& from) {
    std::vector<std::int32_t> square;
    bool ok = true;
    for (std::int32_t a : cells)
      if (cutOf_[a] >= 0)
        cutOf_[a] = -2 - cutOf_[a]; // marked as leaving, undone below
    for (std::int32_t c : from)
      for (std::int32_t a : members_[c]) {
        if (!ok)
          break;
        if (cutOf_[a] != c)
          continue;
        const int x = xOf(cellOf_[a]), y = yOf(cellOf_[a]);
        bool wide = false;
        for (int ay = y - side_ + 1; ay <= y && !wide; ++ay)
          for (int ax = x - side_ + 1; ax <= x && !wide; ++ax) {
            if (!this->square(base, ax, ay, square))
              continue;
            wide = true;
            for (std::int32_t b : square)
              wide = wide && cutOf_[b] == c;
          }
        ok = wide;
      }
    for (std::int32_t a : cells)
      if (cutOf_[a] < -1)
        cutOf_[a] = -2 - cutOf_[a];
    return ok;
  }

  void grow(std::int64_t base, std::int32_t c, std::int32_t key) {
    std::vector<std::int32_t> cells;
    std::vector<std::pair<size_t, std::vector<std::int32_t>>> options;
    while (members_[c].size() < size_t(largest_)) {
      int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
      for (std::int32_t a : members_[c]) {
        minX = std::min(minX, xOf(cellOf_[a]));
        maxX = std::max(maxX, xOf(cellOf_[a]));
        minY = std::min(minY, yOf(cellOf_[a]));
        maxY = std::max(maxY, yOf(cellOf_[a]));
      }
      options.clear();
      for (int ay = minY - side_; ay <= maxY + 1; ++ay)
        for (int ax = minX - side_; ax <= maxX + 1; ++ax) {
          if (!square(base, ax, ay, cells))
            continue;
          size_t fresh = 0;
          bool ok = true;
          for (std::int32_t a : cells) {
            if (cutOf_[a] == c)
              continue;
            ok = ok && cutOf_[a] < 0 && key_[a] == key;
            ++fresh;
          }
          if (ok && fresh > 0 && members_[c].size() + fresh <= size_t(largest_) && touches(base, ax, ay, c))
            options.push_back({fresh, cells});
        }
      std::stable_sort(options.begin(), options.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      size_t pick = 0;
      while (pick < options.size() && strands(base, options[pick].second))
        ++pick;
      if (pick == options.size())
        return;
      assign(c, options[pick].second);
    }
  }

  const ScheduleModel& model_;
  std::vector<std::int32_t> key_;
  std::vector<std::int32_t> cutKey_; // least key of a cut's blocks
  const int largest_;
  const bool withinKeys_; // no key carried up, no leftover square across keys
  std::vector<ShapeCells> grids_;
  std::vector<std::int32_t> gridOf_;
  std::vector<std::int64_t> cellOf_;
  std::vector<std::int32_t> cutOf_;
  std::vector<std::vector<std::int32_t>> members_;
  const ShapeCells* g_ = nullptr;
  int side_ = 1;
};

// Largest cut the growth makes (a merge of leftovers may make more).
constexpr int kLargestCut = 16;

// The problem over cuts: one destination, each block at its reference destination.
Problem cutProblem(const ScheduleModel& model, const std::vector<std::int32_t>& cutOf, std::int32_t count,
                   const std::vector<std::int16_t>& dest, const std::vector<std::vector<std::int32_t>>& members) {
  const Problem& p = *model.problem;
  const int D = p.destinationCount;
  Problem q;
  q.name = p.name;
  q.blockCount = count;
  q.periodCount = p.periodCount;
  q.destinationCount = 1;
  q.tonnage.assign(count, 0.0);
  q.valueRanges.assign(p.valueRanges.size(), std::vector<double>(count, 0.0));
  q.rangeOfPeriod = p.rangeOfPeriod;
  q.periodDiscount = p.periodDiscount;
  q.discountRate = p.discountRate;
  for (std::int32_t i = 0; i < model.activeCount(); ++i) {
    const BlockIndex b = model.blockOf[i];
    const std::int32_t c = cutOf[i];
    if (!p.tonnage.empty())
      q.tonnage[c] += p.tonnage[b];
    for (size_t r = 0; r < p.valueRanges.size(); ++r)
      q.valueRanges[r][c] += p.valueRanges[r][size_t(b) * D + dest[i]];
  }
  std::vector<double> sum(count, 0.0);
  std::vector<std::uint8_t> seen(count, 0);
  auto aggregate = [&](const std::vector<ResourceUse>& uses, std::vector<ResourceUse>& out) {
    std::vector<std::int32_t> touched;
    for (const ResourceUse& u : uses) {
      const std::int32_t i = model.activeOf[u.block];
      if (i < 0 || u.destination != dest[i])
        continue;
      const std::int32_t c = cutOf[i];
      if (!seen[c]) {
        seen[c] = 1;
        touched.push_back(c);
      }
      sum[c] += u.amount;
    }
    std::sort(touched.begin(), touched.end());
    for (std::int32_t c : touched) {
      out.push_back({c, 0, sum[c]});
      sum[c] = 0.0;
      seen[c] = 0;
    }
  };
  for (const Resource& r : p.resources) {
    Resource a;
    a.name = r.name;
    a.perPeriod = r.perPeriod;
    a.timing = r.timing;
    a.penaltyBelow = r.penaltyBelow;
    a.penaltyAbove = r.penaltyAbove;
    aggregate(r.uses, a.uses);
    aggregate(r.weights, a.weights);
    // An average no cut weighs in is met in every period: left out rather than read as a
    // sum.
    if (r.ratio() && a.weights.empty())
      continue;
    q.resources.push_back(std::move(a));
  }
  q.precedence = std::make_shared<ExplicitPrecedence>(ShapeCuts::predecessors(model, members, cutOf));
  return q;
}

// The local and iterated search on the cut problem until `deadline`.
void searchOnCuts(const ScheduleModel& cm, ActiveSchedule& cs, RunControl& control, double deadline, int threads,
                  std::uint64_t seed) {
  TaskPool pool(threads);
  const double budget = deadline - control.elapsedSeconds();
  if (budget > 0.2)
    LocalSearch::improve(cm, cs, control, budget * 0.2);
  const double left = deadline - control.elapsedSeconds();
  if (left > 0.2) {
    const long long kicks = LocalSearch::iterate(cm, cs, control, left, std::numeric_limits<double>::infinity(),
                                                 seed, false, &pool);
    control.info("Cuts: " + std::to_string(kicks) + " kicks, value " + std::to_string(std::llround(cs.value)));
  }
}

// The schedule of the blocks that mines each cut where cs does, each block at dest.
ActiveSchedule blocksOf(const ScheduleModel& model, const ActiveSchedule& cs, const std::vector<std::int32_t>& cutOf,
                        const std::vector<std::int16_t>& dest) {
  ActiveSchedule out = ActiveSchedule::empty(model);
  for (std::int32_t i = 0; i < model.activeCount(); ++i) {
    const int t = cs.period[cutOf[i]];
    if (t < 0)
      continue;
    out.period[i] = t;
    out.destination[i] = dest[i];
    out.processed[i] = t;
  }
  ListScheduler::recompute(model, out);
  return out;
}

} // namespace

std::vector<std::int32_t> ShapeCuts::build(const ScheduleModel& model, const std::vector<std::int32_t>& key,
                                           int largest, std::int32_t& count, std::vector<std::int32_t>* keys,
                                           bool withinKeys) {
  CutBuilder builder(model, key, largest, withinKeys);
  return builder.build(count, keys);
}

bool ShapeCuts::schedule(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, double deadline,
                         int threads, std::uint64_t seed) {
  const std::int32_t m = model.activeCount();
  const int T = model.T;
  // Reference: the schedule's periods and destinations.
  std::vector<std::int32_t> key(m);
  std::vector<std::int16_t> dest(m);
  for (std::int32_t i = 0; i < m; ++i) {
    key[i] = s.period[i] >= 0 ? s.period[i] : T;
    dest[i] = static_cast<std::int16_t>(referenceDestination(model, s, i));
  }
  std::int32_t count = 0;
  std::vector<std::int32_t> wanted;
  const std::vector<std::int32_t> cutOf = build(model, key, kLargestCut, count, &wanted);
  std::vector<std::vector<std::int32_t>> members(count);
  for (std::int32_t i = 0; i < m; ++i)
    members[cutOf[i]].push_back(i);
  // The cuts' precedence stays acyclic where every arc rises a bench, as slopes do; the
  // model's own order finds a cycle.
  const Problem cuts = cutProblem(model, cutOf, count, dest, members);
  std::optional<ScheduleModel> built;
  try {
    built.emplace(ScheduleModel::build(cuts, {}));
  } catch (const std::invalid_argument&) {
    control.info("The cuts' precedence has a cycle");
    return false;
  }
  const ScheduleModel& cm = *built;

  // The reference on the cuts: a cut wants the earliest period of its blocks (its key,
  // carried up the benches, so that what a cut needs wants no later period); in that order
  // (predecessors first) each goes to the earliest period with room after its predecessors'.
  for (std::int32_t& w : wanted)
    if (w >= T)
      w = -1;
  std::vector<std::int32_t> topoRank(count);
  for (std::int32_t h = 0; h < count; ++h)
    topoRank[cm.topoOrder[h]] = h;
  std::vector<std::int32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    const int ka = wanted[a] < 0 ? T : wanted[a], kb = wanted[b] < 0 ? T : wanted[b];
    return ka != kb ? ka < kb : topoRank[a] < topoRank[b];
  });
  std::vector<std::uint8_t> candidate(count);
  for (std::int32_t c = 0; c < count; ++c)
    candidate[c] = wanted[c] >= 0 ? 1 : 0;
  ActiveSchedule cs = ListScheduler::schedule(cm, order, candidate, std::vector<std::int16_t>(count, 0), true);
  control.info("Scheduling " + std::to_string(count) + " cuts of " + std::to_string(m) + " blocks from " +
               std::to_string(std::llround(cs.value)));
  searchOnCuts(cm, cs, control, deadline, threads, seed);

  s = blocksOf(model, cs, cutOf, dest);
  return true;
}

bool ShapeCuts::improve(const ScheduleModel& model, const std::vector<std::int32_t>& cutOf, std::int32_t count,
                        const std::vector<std::int16_t>& dest, ActiveSchedule& s, RunControl& control,
                        double deadline, int threads, std::uint64_t seed) {
  const std::int32_t m = model.activeCount();
  std::vector<std::vector<std::int32_t>> members(count);
  for (std::int32_t i = 0; i < m; ++i)
    members[cutOf[i]].push_back(i);
  std::vector<int> start(count, -2);
  for (std::int32_t c = 0; c < count; ++c)
    for (std::int32_t i : members[c]) {
      const int t = s.period[i];
      if (start[c] == -2)
        start[c] = t;
      else if (start[c] != t)
        throw std::invalid_argument("a cut's blocks lie in different periods");
      if (t >= 0 && s.destination[i] != dest[i])
        throw std::invalid_argument("a block is not at its cut's destination");
    }
  const Problem cuts = cutProblem(model, cutOf, count, dest, members);
  std::optional<ScheduleModel> built;
  try {
    built.emplace(ScheduleModel::build(cuts, {}));
  } catch (const std::invalid_argument&) {
    return false;
  }
  const ScheduleModel& cm = *built;
  ActiveSchedule cs = ActiveSchedule::empty(cm);
  for (std::int32_t c = 0; c < count; ++c)
    if (start[c] >= 0) {
      cs.period[c] = start[c];
      cs.destination[c] = 0;
      cs.processed[c] = start[c];
    }
  ListScheduler::recompute(cm, cs);
  const double before = cs.value;
  searchOnCuts(cm, cs, control, deadline, threads, seed);
  if (cs.value <= before)
    return true;
  s = blocksOf(model, cs, cutOf, dest);
  return true;
}

std::vector<std::vector<std::int32_t>> ShapeCuts::predecessors(const ScheduleModel& model,
                                                               const std::vector<std::vector<std::int32_t>>& members,
                                                               const std::vector<std::int32_t>& cutOf) {
  const std::int32_t count = static_cast<std::int32_t>(members.size());
  std::vector<std::vector<std::int32_t>> preds(count);
  std::vector<std::int32_t> mark(count, -1);
  for (std::int32_t c = 0; c < count; ++c)
    for (std::int32_t i : members[c])
      for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k) {
        const std::int32_t e = cutOf[model.preds[k]];
        if (e != c && mark[e] != c) {
          mark[e] = c;
          preds[c].push_back(e);
        }
      }
  return preds;
}

} // namespace optcore
