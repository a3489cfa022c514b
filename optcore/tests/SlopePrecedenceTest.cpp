/*
 * Checks slope precedence in two layers: the offset patterns derived from an angle and block
 * sizes, and the predecessors that blocks of a concrete grid get from them. The pattern tests
 * chain the minimal offsets breadth-first and compare the result with the full cone. The grid
 * tests count predecessors at borders and per slope, then use the slot-by-slot reading as the
 * reference for the walk and the fixed offsets. Each test builds its own grid, so none depends on
 * another.
 */
#include "optcore/SlopePrecedence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

using namespace optcore;

namespace {

// Ends only if each pattern offset has a positive dk: every step then rises, and `levels` bounds
// the chains.
std::set<std::tuple<int, int, int>> reachableFromPattern(const std::vector<CellOffset>& pattern,
                                                         int levels) {
  // Breadth-first over offsets reachable by chaining the pattern, up to `levels`.
  std::set<std::tuple<int, int, int>> seen;
  // The origin seeds the search without entering `seen`, so the result matches a cone that leaves
  // out the block itself.
  std::vector<CellOffset> frontier = {{0, 0, 0}};
  while (!frontier.empty()) {
    std::vector<CellOffset> next;
    for (const CellOffset& o : frontier)
      for (const CellOffset& p : pattern) {
        CellOffset q{o.di + p.di, o.dj + p.dj, o.dk + p.dk};
        if (q.dk > levels)
          continue;
        // Different chains can meet: (1,0,1) + (-1,0,1) and (0,0,1) + (0,0,1) both give (0,0,2),
        // which is expanded once.
        if (seen.insert({q.di, q.dj, q.dk}).second)
          next.push_back(q);
      }
    frontier = std::move(next);
  }
  return seen;
}

} // namespace

TEST(SlopePattern, ChainedMinimalPatternReachesExactlyTheCone) {
  struct Case {
    const char* name;
    BlockGrid grid;
    double slope;
  };
  const Case cases[] = {
      {"cubes at 45", {1, 1, 1, 10, 10, 10}, 45.0},
      {"cubes at 30", {1, 1, 1, 10, 10, 10}, 30.0},
      {"flat blocks at 50", {1, 1, 1, 20, 20, 15}, 50.0},
      {"unequal sides at 38", {1, 1, 1, 10, 20, 5}, 38.0},
      {"steep 75", {1, 1, 1, 10, 10, 10}, 75.0},
      {"vertical 90", {1, 1, 1, 10, 10, 10}, 90.0},
  };
  const int levels = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pattern = SlopePattern::minimal(c.grid, c.slope, levels);
    auto reached = reachableFromPattern(pattern, levels);
    std::set<std::tuple<int, int, int>> cone;
    for (const CellOffset& o : SlopePattern::fullCone(c.grid, c.slope, levels))
      cone.insert({o.di, o.dj, o.dk});
    // Set equality catches both errors: a missing offset would allow too steep a wall, an extra
    // one would demand too much digging.
    EXPECT_EQ(reached, cone);
    // Minimal: no pattern offset is the sum of two cone offsets.
    for (const CellOffset& o : pattern)
      for (const auto& [i, j, k] : cone)
        EXPECT_FALSE(SlopePattern::inCone(c.grid, c.slope, {o.di - i, o.dj - j, o.dk - k}))
            << o.di << "," << o.dj << "," << o.dk;
  }
}

TEST(SlopePattern, CubesAtFortyFiveDegreesStartWithTheFivePointCross) {
  auto pattern = SlopePattern::minimal({1, 1, 1, 10, 10, 10}, 45.0, 1);
  // One level up the cone is 10 m wide, so the diagonal (1, 1, 1), 14.1 m away, stays out.
  EXPECT_EQ(pattern.size(), 5u);
  // Deeper levels add offsets that the cross cannot chain to, such as (2, 2, 3).
  auto deep = SlopePattern::minimal({1, 1, 1, 10, 10, 10}, 45.0, 3);
  // (2, 2, 3) lies 28.3 m out at a 30 m rise, inside the cone, but the cross needs four levels for
  // four sideways steps.
  EXPECT_NE(std::find(deep.begin(), deep.end(), CellOffset{2, 2, 3}), deep.end());
}

TEST(SlopePattern, RejectsAnglesOutsideZeroToNinety) {
  // NaN fails every ordered comparison, so a plain range test for bad angles would let it through.
  for (double bad : {0.0, -10.0, 90.5, std::nan("")})
    EXPECT_THROW(SlopePattern::minimal({1, 1, 1, 10, 10, 10}, bad, 3), std::invalid_argument)
        << bad;
}

TEST(SlopePrecedence, GeneratesPredecessorsInsideTheGridOnly) {
  BlockGrid g{3, 3, 2, 10, 10, 10};
  std::vector<std::int64_t> cells;
  for (std::int64_t c = 0; c < g.cellCount(); ++c)
    cells.push_back(c);
  SlopePrecedence prec(g, cells, {45.0});
  std::vector<BlockIndex> centre, corner, top;
  prec.appendPredecessors(static_cast<BlockIndex>(g.cell(1, 1, 0)), centre);
  prec.appendPredecessors(static_cast<BlockIndex>(g.cell(0, 0, 0)), corner);
  prec.appendPredecessors(static_cast<BlockIndex>(g.cell(1, 1, 1)), top);
  EXPECT_EQ(centre.size(), 5u);
  // The corner loses the two arms of the cross that would leave the grid.
  EXPECT_EQ(corner.size(), 3u);
  EXPECT_TRUE(top.empty());
}

TEST(SlopePrecedence, UsesOnePatternPerDistinctBlockSlope) {
  BlockGrid g{5, 1, 3, 10, 10, 10};
  std::vector<std::int64_t> cells;
  std::vector<double> slopes;
  for (std::int64_t c = 0; c < g.cellCount(); ++c) {
    cells.push_back(c);
    // Odd cells get 45 degrees and even ones 90, where only the block straight above is needed.
    slopes.push_back(c % 2 ? 45.0 : 90.0);
  }
  SlopePrecedence prec(g, cells, slopes);
  EXPECT_EQ(prec.pattern(1).size(), SlopePattern::minimal(g, 45.0, 2).size());
  EXPECT_EQ(prec.pattern(0).size(), 1u);
  // Two slopes for 15 blocks are neither one for all nor one each; the next line puts two blocks
  // in one cell.
  EXPECT_THROW(SlopePrecedence(g, cells, {45.0, 50.0}), std::invalid_argument);
  EXPECT_THROW(SlopePrecedence(g, {0, 0}, {45.0}), std::invalid_argument);
}

TEST(SlopePrecedence, WalkAndFixedOffsetsAgreeWithTheSlots) {
  // The solver's inline walks must list exactly what the slots give, from any starting slot,
  // for blocks in the middle of the grid, at its border and under air.
  struct Case {
    const char* name;
    bool fullGrid;
    bool twoSlopes;
  };
  const Case cases[] = {{"full grid", true, false},
                        {"air above a slanted surface", false, false},
                        {"full grid, two slope zones", true, true}};
  const BlockGrid g{9, 8, 6, 10, 10, 10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int64_t> cells;
    // Under air, columns are 6, 5 or 4 blocks high by `i % 3`, so block numbers drift away from
    // cell numbers.
    for (int k = 0; k < g.nz; ++k)
      for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i)
          if (c.fullGrid || k < g.nz - (i % 3))
            cells.push_back(g.cell(i, j, k));
    std::vector<double> slopes = {45.0};
    if (c.twoSlopes) {
      slopes.clear();
      for (std::int64_t cell : cells)
        slopes.push_back(cell % g.nx < 4 ? 45.0 : 60.0);
    }
    SlopePrecedence prec(g, cells, slopes, 2);
    int fixed = 0;
    for (BlockIndex b = 0; b < prec.blockCount(); ++b) {
      const int slots = prec.slotCount(b);
      // `from == slots` is included: the walk must then list nothing and still return `slots`.
      for (int from = 0; from <= slots; ++from) {
        std::vector<std::pair<int, BlockIndex>> expected, walked;
        for (int s = from; s < slots; ++s)
          if (prec.predecessor(b, s) >= 0)
            expected.emplace_back(s, prec.predecessor(b, s));
        const int end = prec.walk(b, from, [&](int s, BlockIndex p) {
          walked.emplace_back(s, p);
          return false;
        });
        ASSERT_EQ(walked, expected) << "block " << b << " from " << from;
        EXPECT_EQ(end, slots);
      }
      int count = 0;
      if (const std::int64_t* offsets = prec.fixedOffsets(b, count)) {
        ++fixed;
        // Must stop the test on a mismatch, since the loop below reads `slots` entries from
        // `offsets`.
        ASSERT_EQ(count, slots);
        for (int s = 0; s < slots; ++s)
          EXPECT_EQ(BlockIndex(b + offsets[s]), prec.predecessor(b, s));
      }
    }
    EXPECT_EQ(fixed > 0, c.fullGrid); // only a full grid reads fixed offsets
  }
}
