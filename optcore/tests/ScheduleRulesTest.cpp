// Stockpiles, soft bounds and shape rules on hand-checked problems, judged by the checker.
#include "optcore/ScheduleChecker.h"
#include "optcore/Scheduler.h"
#include "optcore/SlopePrecedence.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace optcore;

namespace {

ScheduleOptions quick() {
  ScheduleOptions o;
  o.timeLimitSeconds = 2.0;
  return o;
}

// Solves, checks independently and expects the checker's value to be the solver's.
ScheduleResult solveChecked(const Problem& p) {
  ScheduleResult r = Scheduler::solve(p, quick());
  EXPECT_EQ(r.status, RunStatus::Ok) << r.message;
  CheckReport c = ScheduleChecker::check(p, r.schedule);
  EXPECT_TRUE(c.feasible) << (c.violations.empty() ? "" : c.violations.front());
  EXPECT_NEAR(c.objective, r.objective, 1e-6 * std::max(1.0, std::fabs(r.objective)));
  EXPECT_NEAR(c.penalty, r.penalty, 1e-6 * std::max(1.0, r.penalty));
  return r;
}

// Three free blocks, dump (0) and plant (1). The mine may move two blocks in period 0 and
// none in period 1; the plant takes one block a period. Ore A is worth 10 at the plant,
// ore B 6, waste C nothing anywhere useful; every block costs 1 at the dump.
Problem stockpileProblem(double stockLimit) {
  Problem p;
  p.blockCount = 3;
  p.periodCount = 2;
  p.destinationCount = 2;
  p.tonnage = {1, 1, 1};
  p.valueRanges = {{-1, 10, -1, 6, -1, -5}};
  p.setDiscountByPeriodIndex(0.1);
  Resource mining{"mining", {}, {Bounds{-INFINITY, 2}, Bounds{-INFINITY, 0}}};
  Resource plant{"plant", {}, std::vector<Bounds>(2, Bounds{-INFINITY, 1})};
  plant.timing = Timing::Processed;
  Resource stock{"stock", {}, std::vector<Bounds>(2, Bounds{-INFINITY, stockLimit})};
  stock.timing = Timing::Stocked;
  for (BlockIndex b = 0; b < 3; ++b) {
    for (DestinationIndex d = 0; d < 2; ++d)
      mining.uses.push_back({b, d, 1.0});
    plant.uses.push_back({b, 1, 1.0});
    stock.uses.push_back({b, 1, 1.0});
  }
  p.resources = {mining, plant, stock};
  p.stockpiled = {0, 1};
  // Mining costs 1 when mined; processing later gives it back less 0.5 of rehandling.
  p.stockMiningValue = {-1, -1, -1};
  p.stockReclaimValue = {0.5, 0.5, 0.5};
  p.precedence = std::make_shared<ExplicitPrecedence>(std::vector<std::vector<BlockIndex>>(3));
  return p;
}

} // namespace

TEST(ScheduleRules, StockpileCarriesOreToALaterPeriodWithinItsLimit) {
  struct Case {
    double limit;
    double objective;
  } cases[] = {
      // B waits: -1 mined now, (6 + 0.5) / 1.1 when processed.
      {1.0, 10.0 - 1.0 + 6.5 / 1.1},
      {0.5, 10.0}, // no room: B stays in the ground
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    Problem p = stockpileProblem(c.limit);
    ScheduleResult r = solveChecked(p);
    EXPECT_NEAR(r.objective, c.objective, 1e-9);
    EXPECT_EQ(r.schedule.period[0], 0);
    EXPECT_EQ(r.schedule.processed[0], 0);
    if (c.limit >= 1.0) {
      EXPECT_EQ(r.schedule.period[1], 0);
      EXPECT_EQ(r.schedule.processed[1], 1);
      EXPECT_EQ(r.schedule.destination[1], 1);
    } else {
      EXPECT_EQ(r.schedule.period[1], -1);
    }
  }
}

TEST(ScheduleRules, CheckerJudgesStockpiles) {
  Problem p = stockpileProblem(1.0);
  Schedule s = Schedule::empty(3);
  s.processed.assign(3, -1);
  s.period = {0, 0, 0};
  s.destination = {1, 1, 1};
  s.processed = {0, 1, 1}; // two blocks wait: the stock holds 2 > 1 at the end of period 0
  CheckReport c = ScheduleChecker::check(p, s);
  EXPECT_FALSE(c.feasible);
  // The stock, C waiting though processing it brings nothing (-5 + 0.5), mining 3 > 2
  // and the plant taking B and C in period 1.
  EXPECT_EQ(c.violationCount, 4);
  s.processed = {0, 0, 0};
  s.period[2] = -1;
  s.processed[2] = 1; // processed but never mined
  EXPECT_FALSE(ScheduleChecker::check(p, s).feasible);
  p.stockpiled = {0, 0};
  s.processed = {0, 1, -1};
  s.period = {0, 0, -1};
  c = ScheduleChecker::check(p, s);
  EXPECT_FALSE(c.feasible); // no stockpile at the plant
}

TEST(ScheduleRules, SoftBoundsCostTheirPenaltyInsteadOfFailing) {
  // One period, a dump (0) and a plant (1). Averages of a grade at the plant, weighted by
  // tonnes: A 2 % worth 10, B 0.5 % worth 1, C 0.2 % worth -0.5 at the plant (dump: -1).
  // The plant's average must stay at most 1 %.
  struct Case {
    const char* name;
    double penalty;
    double objective;
    double missedBy;
  } cases[] = {
      {"a dear bound is met by diluting with C", 20.0, 10.5, 0.0},
      {"a cheap bound is missed: A and B, 0.25 above", 1.0, 11.0 - 0.25, 0.25},
      {"a hard bound is met", INFINITY, 10.5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem p;
    p.blockCount = 3;
    p.periodCount = 1;
    p.destinationCount = 2;
    p.tonnage = {1, 1, 1};
    p.valueRanges = {{-1, 10, -1, 1, -1, -0.5}};
    Resource grade{"grade at the plant", {{0, 1, 2.0}, {1, 1, 0.5}, {2, 1, 0.2}},
                   {Bounds{-INFINITY, 1.0}}};
    grade.weights = {{0, 1, 1.0}, {1, 1, 1.0}, {2, 1, 1.0}};
    grade.timing = Timing::Processed;
    grade.penaltyAbove = c.penalty;
    p.resources = {grade};
    p.precedence = std::make_shared<ExplicitPrecedence>(std::vector<std::vector<BlockIndex>>(3));
    ScheduleResult r = solveChecked(p);
    EXPECT_NEAR(r.objective, c.objective, 1e-9);
    CheckReport check = ScheduleChecker::check(p, r.schedule);
    if (c.missedBy > 0) {
      ASSERT_EQ(check.misses.size(), 1u);
      EXPECT_FALSE(check.misses[0].below);
      EXPECT_NEAR(check.misses[0].measure - check.misses[0].bound, c.missedBy, 1e-9);
      EXPECT_NEAR(check.misses[0].cost, c.penalty * c.missedBy, 1e-9);
    } else {
      EXPECT_TRUE(check.misses.empty());
    }
  }
}

TEST(ScheduleRules, UnreachableMinimumSumIsPaidForNotFailed) {
  // At least 10 units of metal a period: A holds 4 (worth 1), B 3 (worth -5); 2 per unit
  // short. Both: -4 - 2 x 3 = -10; A alone: 1 - 12; none: -20.
  Problem p;
  p.blockCount = 2;
  p.periodCount = 1;
  p.destinationCount = 1;
  p.tonnage = {1, 1};
  p.valueRanges = {{1, -5}};
  Resource metal{"metal", {{0, 0, 4.0}, {1, 0, 3.0}}, {Bounds{10.0, INFINITY}}};
  metal.penaltyBelow = 2.0;
  p.resources = {metal};
  p.precedence = std::make_shared<ExplicitPrecedence>(std::vector<std::vector<BlockIndex>>(2));
  ScheduleResult r = solveChecked(p);
  EXPECT_NEAR(r.objective, -10.0, 1e-9);
  EXPECT_NEAR(r.penalty, 6.0, 1e-9);
}

namespace {

// One bench of 4 x 3 cells: the middle column x = 1 is ore worth 10 a block, the rest waste
// worth -3. Without shape rules only the ore is mined (30).
Problem benchProblem(Rectangle width) {
  Problem p;
  const int nx = 4, ny = 3;
  p.blockCount = nx * ny;
  p.periodCount = 1;
  p.destinationCount = 1;
  p.tonnage.assign(p.blockCount, 1.0);
  std::vector<double> values(p.blockCount, -3.0);
  std::vector<std::int64_t> cells(p.blockCount);
  for (int b = 0; b < p.blockCount; ++b) {
    cells[b] = b;
    if (b % nx == 1)
      values[b] = 10.0;
  }
  p.valueRanges = {values};
  p.precedence = std::make_shared<SlopePrecedence>(BlockGrid{nx, ny, 1, 10, 10, 10}, cells,
                                                   std::vector<double>{45.0});
  ShapeGrid g;
  g.nx = nx, g.ny = ny, g.nz = 1;
  for (BlockIndex b = 0; b < p.blockCount; ++b) {
    g.blocks.push_back(b);
    g.cells.push_back(b);
  }
  g.widthShapes = {{width}};
  g.bottomShape = {Rectangle{}};
  p.shapeGrids = {g};
  return p;
}

} // namespace

TEST(ScheduleRules, MiningWidthForbidsANarrowCut) {
  ScheduleResult plain = solveChecked(benchProblem(Rectangle{1, 1}));
  EXPECT_NEAR(plain.objective, 30.0, 1e-9);
  // Two cells wide: the ore column needs a waste column beside it (30 - 9).
  Problem p = benchProblem(Rectangle{2, 2});
  ScheduleResult r = solveChecked(p);
  EXPECT_NEAR(r.objective, 21.0, 1e-9);
  EXPECT_NEAR(r.valueWithoutShapes, 30.0, 1e-9);
  CheckReport c = ScheduleChecker::check(p, r.schedule);
  ASSERT_EQ(c.shapes.size(), 1u);
  EXPECT_DOUBLE_EQ(c.shapes[0].widthTonnes, c.shapes[0].minedTonnes);
  EXPECT_DOUBLE_EQ(c.shapes[0].minedTonnes, 6.0);

  // The checker measures a narrow cut: the ore column alone meets no 2 x 2 rectangle.
  Schedule narrow = Schedule::empty(p.blockCount);
  for (BlockIndex b = 1; b < p.blockCount; b += 4)
    narrow.period[b] = 0;
  c = ScheduleChecker::check(p, narrow);
  EXPECT_TRUE(c.feasible); // the width is measured, not a violation
  EXPECT_DOUBLE_EQ(c.shapes[0].minedTonnes, 3.0);
  EXPECT_DOUBLE_EQ(c.shapes[0].widthTonnes, 0.0);
}


// The blocks the checker flags narrow are those its width measure leaves out: the lone ore
// column of a 2 x 2 rule, none of a schedule that meets it.
TEST(ScheduleRules, NarrowBlocksAreTheOnesTheWidthMeasureLeavesOut) {
  const Problem p = benchProblem(Rectangle{2, 2});
  Schedule lone = Schedule::empty(p.blockCount);
  for (BlockIndex b = 1; b < p.blockCount; b += 4)
    lone.period[b] = 0;
  const std::vector<std::uint8_t> narrow = ScheduleChecker::narrowBlocks(p, lone);
  for (BlockIndex b = 0; b < p.blockCount; ++b)
    EXPECT_EQ(narrow[b], b % 4 == 1 ? 1 : 0) << "block " << b;
  const ScheduleResult r = solveChecked(p);
  for (std::uint8_t flag : ScheduleChecker::narrowBlocks(p, r.schedule))
    EXPECT_EQ(flag, 0);
}
TEST(ScheduleRules, MiningWidthTradesTonnesBetweenFullPeriods) {
  // One bench of 6 x 3 cells, nine blocks a period in two periods, 10 % discount. By value
  // the first period takes columns 0, 1 and 3 (12 a block; 11 for columns 0 and 1, 10.5
  // for column 2, 10 for columns 4 and 5): 102 + 91.5 / 1.1. Three cells wide, the periods
  // must split the bench into columns 0-2 and 3-5: 97.5 + 96 / 1.1. Column 3 can only
  // leave the first period if column 2 takes its place at the same time (or columns 0 and
  // 1 give theirs to columns 4 and 5: 96 + 97.5 / 1.1, the other way to meet the width).
  const int nx = 6, ny = 3;
  Problem p;
  p.blockCount = nx * ny;
  p.periodCount = 2;
  p.destinationCount = 1;
  p.tonnage.assign(p.blockCount, 1.0);
  const double columnValue[nx] = {11, 11, 10.5, 12, 10, 10};
  std::vector<double> values(p.blockCount);
  std::vector<std::int64_t> cells(p.blockCount);
  Resource mining{"mining", {}, std::vector<Bounds>(2, Bounds{-INFINITY, 9})};
  for (BlockIndex b = 0; b < p.blockCount; ++b) {
    cells[b] = b;
    values[b] = columnValue[b % nx];
    mining.uses.push_back({b, 0, 1.0});
  }
  p.valueRanges = {values};
  p.resources = {mining};
  p.setDiscountByPeriodIndex(0.1);
  p.precedence = std::make_shared<SlopePrecedence>(BlockGrid{nx, ny, 1, 10, 10, 10}, cells,
                                                   std::vector<double>{45.0});
  ShapeGrid g;
  g.nx = nx, g.ny = ny, g.nz = 1;
  g.blocks.resize(p.blockCount);
  for (BlockIndex b = 0; b < p.blockCount; ++b)
    g.blocks[b] = b;
  g.cells = cells;
  g.widthShapes = {{Rectangle{3, 3}}, {Rectangle{3, 3}}};
  g.bottomShape = {Rectangle{}, Rectangle{}};
  p.shapeGrids = {g};

  ScheduleResult r = solveChecked(p);
  EXPECT_NEAR(r.valueWithoutShapes, 102.0 + 91.5 / 1.1, 1e-9);
  const int left = r.schedule.period[0]; // the period of columns 0-2
  ASSERT_TRUE(left == 0 || left == 1);
  EXPECT_NEAR(r.objective, left == 0 ? 97.5 + 96.0 / 1.1 : 96.0 + 97.5 / 1.1, 1e-9);
  for (BlockIndex b = 0; b < p.blockCount; ++b)
    EXPECT_EQ(r.schedule.period[b], b % nx < 3 ? left : 1 - left) << "block " << b;
  CheckReport c = ScheduleChecker::check(p, r.schedule);
  ASSERT_EQ(c.shapes.size(), 2u);
  for (const ShapeCheck& period : c.shapes) {
    EXPECT_DOUBLE_EQ(period.minedTonnes, 9.0);
    EXPECT_DOUBLE_EQ(period.widthTonnes, 9.0);
  }
}

TEST(ScheduleRules, BottomWidthWidensTheFloor) {
  // Two benches of 3 x 3 cells, 45 degrees on cubes: a block needs the five cells of the
  // cross above it. The ore in the middle of the lower bench is worth 20, every other
  // block -1: without rules the ore and its cross (15). A bottom 2 x 2 cells wide needs
  // three more blocks on the lower bench and, above them, three more on the upper one (9).
  const int n = 3;
  BlockGrid grid{n, n, 2, 10, 10, 10};
  Problem p;
  p.blockCount = static_cast<BlockIndex>(grid.cellCount());
  p.periodCount = 1;
  p.destinationCount = 1;
  p.tonnage.assign(p.blockCount, 1.0);
  std::vector<double> values(p.blockCount, -1.0);
  values[grid.cell(1, 1, 0)] = 20.0;
  p.valueRanges = {values};
  std::vector<std::int64_t> cells(p.blockCount);
  for (BlockIndex b = 0; b < p.blockCount; ++b)
    cells[b] = b;
  p.precedence = std::make_shared<SlopePrecedence>(grid, cells, std::vector<double>{45.0});
  ShapeGrid g;
  g.nx = g.ny = n;
  g.nz = 2;
  g.blocks.resize(p.blockCount);
  for (BlockIndex b = 0; b < p.blockCount; ++b)
    g.blocks[b] = b;
  g.cells = cells;
  g.widthShapes = {{}};
  g.bottomShape = {Rectangle{1, 1}};
  p.shapeGrids = {g};
  EXPECT_NEAR(solveChecked(p).objective, 15.0, 1e-9);

  p.shapeGrids[0].bottomShape = {Rectangle{2, 2}};
  ScheduleResult r = solveChecked(p);
  EXPECT_NEAR(r.objective, 9.0, 1e-9);
  EXPECT_EQ(r.schedule.period[grid.cell(1, 1, 0)], 0);
  int lower = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      lower += r.schedule.period[grid.cell(x, y, 0)] == 0;
  EXPECT_EQ(lower, 4);

  // The checker calls a one-cell floor a violation.
  Schedule cross = Schedule::empty(p.blockCount);
  for (auto [x, y, z] : {std::array<int, 3>{1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {2, 1, 1}, {1, 0, 1},
                         {1, 2, 1}})
    cross.period[grid.cell(x, y, z)] = 0;
  CheckReport c = ScheduleChecker::check(p, cross);
  EXPECT_FALSE(c.feasible);
  EXPECT_GT(c.shapes[0].narrowFloors, 0);
}

TEST(ScheduleRules, CompositePrecedenceKeepsPartsApart) {
  auto a = std::make_shared<ExplicitPrecedence>(std::vector<std::vector<BlockIndex>>{{}, {0}});
  auto b = std::make_shared<ExplicitPrecedence>(std::vector<std::vector<BlockIndex>>{{}, {0}, {0, 1}});
  CompositePrecedence both({a, b});
  EXPECT_EQ(both.blockCount(), 5);
  std::vector<BlockIndex> preds;
  both.appendPredecessors(1, preds);
  EXPECT_EQ(preds, (std::vector<BlockIndex>{0}));
  preds.clear();
  both.appendPredecessors(4, preds);
  EXPECT_EQ(preds, (std::vector<BlockIndex>{2, 3}));
  preds.clear();
  both.appendPredecessors(2, preds);
  EXPECT_TRUE(preds.empty());
}
