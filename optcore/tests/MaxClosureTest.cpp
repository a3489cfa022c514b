#include "optcore/MaxClosure.h"

#include <gtest/gtest.h>

#include <cmath>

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

// Largest closure value by trying every subset (n <= 14).
std::int64_t bruteForceBest(const Precedence& g, const std::vector<std::int64_t>& w) {
  const int n = g.blockCount();
  std::int64_t best = 0;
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
    if (closed)
      best = std::max(best, value);
  }
  return best;
}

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

} // namespace

TEST(MaxClosure, MatchesBruteForceOnRandomTinyGraphs) {
  struct Case {
    const char* name;
    int nodes;
    double arcChance;
    bool acyclic;
    int weightRange;
  };
  const Case cases[] = {
      {"sparse dag", 10, 0.15, true, 10},
      {"dense dag", 12, 0.5, true, 20},
      {"graph with cycles", 10, 0.2, false, 10},
      {"wide weights", 12, 0.25, true, 1000000},
      {"many zero weights", 12, 0.3, true, 1},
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
          if (u == v || (c.acyclic && v <= u))
            continue;
          if ((next() % 1000) < c.arcChance * 1000)
            lists[u].push_back(v);
        }
      std::vector<std::int64_t> w(c.nodes);
      for (auto& x : w)
        x = static_cast<std::int64_t>(next() % (2 * c.weightRange + 1)) - c.weightRange;
      ExplicitPrecedence g(lists);
      ClosureResult r = solver.solve(g, w);
      ASSERT_TRUE(isClosed(g, r.inClosure)) << "trial " << trial;
      std::int64_t value = 0;
      for (int u = 0; u < c.nodes; ++u)
        value += r.inClosure[u] ? w[u] : 0;
      EXPECT_EQ(value, r.value);
      ASSERT_EQ(r.value, bruteForceBest(g, w)) << "trial " << trial;
    }
  }
}

TEST(MaxClosure, EmptyWhenNothingPays) {
  ExplicitPrecedence g(std::vector<std::vector<BlockIndex>>{{}, {0}, {1}});
  PseudoflowSolver solver;
  ClosureResult r = solver.solve(g, {-5, -1, 4});
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.inClosure, (std::vector<std::uint8_t>{0, 0, 0}));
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
