#include "optcore/MaxClosure.h"

#include <gtest/gtest.h>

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
