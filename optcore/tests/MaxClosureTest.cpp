#include "optcore/MaxClosure.h"
#include "optcore/SlopePrecedence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

using namespace optcore;

TEST(MaxClosure, FiveBlockPitTakesTheOreAndItsCover) {
  // Top bench: 0 (-1), 1 (-1), 2 (-4). Below: 3 (+5) under 0 and 1, 4 (+3) under 1 and 2.
  // Block 4 does not pay for block 2, so the pit is {0, 1, 3} worth 3.
  ExplicitPrecedence prec({{}, {}, {}, {0, 1}, {1, 2}});
  PseudoflowSolver solver;
  ClosureResult r = solver.solve(prec, {-1, -1, -4, 5, 3});
  EXPECT_EQ(r.value, 3);
  EXPECT_EQ(r.inClosure, (std::vector<std::uint8_t>{1, 1, 0, 1, 0}));
}

namespace {

// Largest closure value by trying every subset (n <= 14); smallest, if asked, receives the
// best closure with the fewest nodes (the smallest maximum closure is unique).
std::int64_t bruteForceBest(const Precedence& g, const std::vector<std::int64_t>& w,
                            std::vector<std::uint8_t>* smallest = nullptr) {
  const int n = g.blockCount();
  std::int64_t best = 0;
  std::uint32_t bestMask = 0;
  for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
    bool closed = true;
    std::int64_t value = 0;
    for (int u = 0; u < n && closed; ++u) {
      if (!(mask >> u & 1u))
        continue;
      value += w[u];
      std::vector<BlockIndex> preds;
      g.appendPredecessors(u, preds);
      for (BlockIndex p : preds)
        closed &= (mask >> p & 1u) != 0;
    }
    if (closed && (value > best || (value == best && __builtin_popcount(mask) <
                                                         __builtin_popcount(bestMask)))) {
      best = value;
      bestMask = mask;
    }
  }
  if (smallest) {
    smallest->assign(n, 0);
    for (int u = 0; u < n; ++u)
      (*smallest)[u] = bestMask >> u & 1u;
  }
  return best;
}

// Both root orders of the solver.
const bool kHighestFirst[] = {true, false};

bool isClosed(const Precedence& g, const std::vector<std::uint8_t>& in) {
  for (BlockIndex u = 0; u < g.blockCount(); ++u) {
    if (!in[u])
      continue;
    std::vector<BlockIndex> preds;
    g.appendPredecessors(u, preds);
    for (BlockIndex p : preds)
      if (!in[p])
        return false;
  }
  return true;
}

// Largest closure value the textbook way, independent of the solver: source -> positive
// node (its weight), negative node -> sink (minus its weight), node -> predecessor
// (unbounded); the best closure is worth the positive weights less the maximum flow.
std::int64_t maxFlowBest(const Precedence& g, const std::vector<std::int64_t>& w) {
  const int n = g.blockCount(), source = n, sink = n + 1;
  struct Arc {
    int to;
    std::int64_t capacity;
  };
  std::vector<Arc> arcs;
  std::vector<std::vector<int>> out(n + 2);
  auto add = [&](int a, int b, std::int64_t c) {
    out[a].push_back(int(arcs.size()));
    arcs.push_back({b, c});
    out[b].push_back(int(arcs.size()));
    arcs.push_back({a, 0});
  };
  const std::int64_t unbounded = std::numeric_limits<std::int64_t>::max() / 4;
  std::int64_t positive = 0;
  for (int u = 0; u < n; ++u) {
    if (w[u] > 0) {
      add(source, u, w[u]);
      positive += w[u];
    } else if (w[u] < 0) {
      add(u, sink, -w[u]);
    }
    std::vector<BlockIndex> preds;
    g.appendPredecessors(u, preds);
    for (BlockIndex p : preds)
      add(u, p, unbounded);
  }
  std::int64_t flow = 0;
  for (;;) { // shortest augmenting paths
    std::vector<int> via(n + 2, -1);
    std::queue<int> queue;
    queue.push(source);
    via[source] = -2;
    while (!queue.empty() && via[sink] == -1) {
      const int a = queue.front();
      queue.pop();
      for (int e : out[a])
        if (arcs[e].capacity > 0 && via[arcs[e].to] == -1) {
          via[arcs[e].to] = e;
          queue.push(arcs[e].to);
        }
    }
    if (via[sink] == -1)
      return positive - flow;
    std::int64_t push = unbounded;
    for (int v = sink; v != source; v = arcs[via[v] ^ 1].to)
      push = std::min(push, arcs[via[v]].capacity);
    for (int v = sink; v != source; v = arcs[via[v] ^ 1].to) {
      arcs[via[v]].capacity -= push;
      arcs[via[v] ^ 1].capacity += push;
    }
    flow += push;
  }
}

// Predecessor lists of a slope precedence, stored: the same graph walked the generic way.
ExplicitPrecedence stored(const Precedence& g) {
  std::vector<std::vector<BlockIndex>> lists(g.blockCount());
  for (BlockIndex u = 0; u < g.blockCount(); ++u)
    g.appendPredecessors(u, lists[u]);
  return ExplicitPrecedence(lists);
}

} // namespace

TEST(MaxClosure, SlopeModelsMatchMaxFlow) {
  // Small deposits under a slope pattern, with and without air above irregular topography,
  // blocks numbered with the grid and against it: the inline walk of the pattern (interior
  // and border blocks) and the same arcs stored must both give the optimal value.
  struct Case {
    const char* name;
    BlockGrid grid;
    double slope;
    int levels;
    bool topography;
    int orePercent;
  };
  const Case cases[] = {
      {"cubes at 45", {9, 8, 6, 10, 10, 10}, 45.0, 5, false, 20},
      {"flat blocks at 45 over 3 benches", {10, 9, 7, 20, 20, 15}, 45.0, 3, false, 25},
      {"steep 70 with topography", {8, 8, 7, 10, 10, 10}, 70.0, 6, true, 30},
      {"gentle 30, rich", {7, 9, 5, 10, 10, 10}, 30.0, 4, true, 60},
      {"vertical 90, all ore", {6, 5, 5, 10, 10, 10}, 90.0, 4, false, 100},
  };
  std::uint64_t seed = 777;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<std::int64_t> cells;
      for (int j = 0; j < c.grid.ny; ++j)
        for (int i = 0; i < c.grid.nx; ++i) {
          const int height = c.topography ? c.grid.nz - int(next() % 3) : c.grid.nz;
          for (int k = 0; k < height; ++k)
            cells.push_back(c.grid.cell(i, j, k));
        }
      std::sort(cells.begin(), cells.end());
      if (trial % 2 == 1) // blocks numbered against the grid
        std::reverse(cells.begin(), cells.end());
      std::vector<std::int64_t> w(cells.size());
      for (auto& x : w)
        x = int(next() % 100) < c.orePercent ? std::int64_t(next() % 40) : -std::int64_t(next() % 6);
      SlopePrecedence slope(c.grid, cells, {c.slope}, c.levels);
      const std::int64_t best = maxFlowBest(slope, w);
      ExplicitPrecedence arcs = stored(slope);
      std::vector<std::uint8_t> first;
      for (bool highest : kHighestFirst) {
        SCOPED_TRACE(highest ? "highest label first" : "lowest label first");
        PseudoflowSolver solver;
        solver.setHighestLabelFirst(highest);
        ClosureResult one = solver.solve(slope, w);
        EXPECT_EQ(one.value, best) << "trial " << trial;
        ASSERT_TRUE(isClosed(slope, one.inClosure)) << "trial " << trial;
        ClosureResult generic = solver.solve(arcs, w);
        EXPECT_EQ(generic.value, best) << "trial " << trial;
        ASSERT_TRUE(isClosed(arcs, generic.inClosure)) << "trial " << trial;
        // The smallest maximum closure: the same set whatever the walk or the root order.
        EXPECT_EQ(generic.inClosure, one.inClosure) << "trial " << trial;
        if (first.empty())
          first = one.inClosure;
        EXPECT_EQ(one.inClosure, first) << "trial " << trial;
      }
    }
  }
}

TEST(MaxClosure, MatchesBruteForceOnRandomTinyGraphs) {
  struct Case {
    const char* name;
    int nodes;
    double arcChance;
    bool acyclic;
    int weightRange;
    bool predecessorsNumberedLower = false;
  };
  const Case cases[] = {
      {"sparse dag", 10, 0.15, true, 10},
      {"dense dag", 12, 0.5, true, 20},
      {"graph with cycles", 10, 0.2, false, 10},
      {"wide weights", 12, 0.25, true, 1000000},
      {"many zero weights", 12, 0.3, true, 1},
      {"dag numbered from the top", 12, 0.3, true, 10, true},
      {"deep chain-like dag", 13, 0.12, true, 30, true},
  };
  std::uint64_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  PseudoflowSolver solver; // reused across graphs on purpose
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<std::vector<BlockIndex>> lists(c.nodes);
      for (int u = 0; u < c.nodes; ++u)
        for (int v = 0; v < c.nodes; ++v) {
          if (u == v || (c.acyclic && (c.predecessorsNumberedLower ? v >= u : v <= u)))
            continue;
          if ((next() % 1000) < c.arcChance * 1000)
            lists[u].push_back(v);
        }
      std::vector<std::int64_t> w(c.nodes);
      for (auto& x : w)
        x = static_cast<std::int64_t>(next() % (2 * c.weightRange + 1)) - c.weightRange;
      ExplicitPrecedence g(lists);
      std::vector<std::uint8_t> smallest;
      const std::int64_t best = bruteForceBest(g, w, &smallest);
      for (bool highest : kHighestFirst) {
        SCOPED_TRACE(highest ? "highest label first" : "lowest label first");
        solver.setHighestLabelFirst(highest);
        ClosureResult r = solver.solve(g, w);
        ASSERT_TRUE(isClosed(g, r.inClosure)) << "trial " << trial;
        std::int64_t value = 0;
        for (int u = 0; u < c.nodes; ++u)
          value += r.inClosure[u] ? w[u] : 0;
        EXPECT_EQ(value, r.value);
        ASSERT_EQ(r.value, best) << "trial " << trial;
        ASSERT_EQ(r.inClosure, smallest) << "trial " << trial;
      }
    }
  }
}

TEST(MaxClosure, LongChainsPayOrNotByTheirWholeCover) {
  // Node i needs i + 1: the bottom node pays for the whole chain or for none of it, and its
  // excess climbs thousands of labels on the way.
  const int n = 3000;
  std::vector<std::vector<BlockIndex>> lists(n);
  for (int i = 0; i + 1 < n; ++i)
    lists[i] = {i + 1};
  ExplicitPrecedence chain(lists);
  PseudoflowSolver solver;
  for (bool highest : kHighestFirst)
    for (std::int64_t bottom : {std::int64_t(n), std::int64_t(n - 2), std::int64_t(n - 1)}) {
      solver.setHighestLabelFirst(highest);
      std::vector<std::int64_t> w(n, -1);
      w[0] = bottom;
      ClosureResult r = solver.solve(chain, w);
      const bool pays = bottom > n - 1; // worth 0 when it just pays: left in the ground
      EXPECT_EQ(r.value, pays ? bottom - (n - 1) : 0) << bottom;
      EXPECT_EQ(r.inClosure, std::vector<std::uint8_t>(n, pays ? 1 : 0)) << bottom;
    }
}

TEST(MaxClosure, EmptyWhenNothingPays) {
  ExplicitPrecedence g(std::vector<std::vector<BlockIndex>>{{}, {0}, {1}});
  PseudoflowSolver solver;
  ClosureResult r = solver.solve(g, {-5, -1, 4});
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.inClosure, (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(MaxClosure, LeavesOutWhatIsWorthNothing) {
  // 0: worth nothing on its own; 1 (+2) pays exactly for 2 (-2); 3 (+5) pays for 4 (-1);
  // 5 (0) needs 4 only. Every maximum closure holds {3, 4}; the smallest holds nothing else.
  ExplicitPrecedence g(std::vector<std::vector<BlockIndex>>{{}, {2}, {}, {4}, {}, {4}});
  for (bool highest : kHighestFirst) {
    PseudoflowSolver solver;
    solver.setHighestLabelFirst(highest);
    ClosureResult r = solver.solve(g, {0, 2, -2, 5, -1, 0});
    EXPECT_EQ(r.value, 4);
    EXPECT_EQ(r.inClosure, (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 0}));
  }
}

TEST(MaxClosure, RejectsWeightsOfTheWrongSize) {
  ExplicitPrecedence g(std::vector<std::vector<BlockIndex>>{{}, {0}});
  PseudoflowSolver solver;
  EXPECT_THROW(solver.solve(g, {1}), std::invalid_argument);
}

TEST(WeightScaling, KeepsSixDecimalsWhenTheSumAllows) {
  WeightScaling s = WeightScaling::choose({-2236.7886, 24829.116, 0.000001});
  EXPECT_EQ(s.scale, 1e6);
  EXPECT_EQ(s.toInteger(-2236.7886), -2236788600);
  EXPECT_EQ(s.toInteger(0.000001), 1);
}

TEST(WeightScaling, ShrinksSoThatSumsFitInInt64) {
  WeightScaling s = WeightScaling::choose({1e15, -1e15});
  EXPECT_LE(2e15 * s.scale, std::ldexp(1.0, 61));
  EXPECT_THROW(WeightScaling::choose({1.0, std::nan("")}), std::invalid_argument);
}
