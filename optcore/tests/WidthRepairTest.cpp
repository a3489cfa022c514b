// The width repair on hand-drawn benches: every block it keeps meets the width, precedence
// and capacities hold (judged by the checker), and the periods end as drawn by hand.
#include "optcore/ListScheduler.h"
#include "optcore/RunControl.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/ScheduleModel.h"
#include "optcore/Scheduler.h"
#include "optcore/SlopePrecedence.h"
#include "optcore/WidthRepair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace optcore;

namespace {

// Benches drawn top bench first, each row y = 0 first: a digit is the period a block is
// mined in, '.' a block left in the ground, ' ' no block (open air).
using Drawing = std::vector<std::vector<std::string>>;

struct Layout {
  int nx = 0, ny = 0, nz = 0;
  std::vector<std::int64_t> cellOf; // per block
  std::vector<BlockIndex> blockAt;  // per cell, -1 for air
};

Layout layoutOf(const Drawing& d) {
  Layout l;
  l.nz = int(d.size());
  l.ny = int(d[0].size());
  l.nx = int(d[0][0].size());
  l.blockAt.assign(size_t(l.nx) * l.ny * l.nz, -1);
  for (int z = 0; z < l.nz; ++z)
    for (int y = 0; y < l.ny; ++y)
      for (int x = 0; x < l.nx; ++x)
        if (d[l.nz - 1 - z][y][x] != ' ') {
          const std::int64_t c = (std::int64_t(z) * l.ny + y) * l.nx + x;
          l.blockAt[c] = BlockIndex(l.cellOf.size());
          l.cellOf.push_back(c);
        }
  return l;
}

// Cubes of 10 m at 45 degrees (a block needs the cross of five above it), a width of
// width x width cells in every period. Destination 0 (the plant) has `plant[t]` blocks a
// period and pays `value(x)` a block; destination 1 (the dump) pays `dump` a block and has no
// limit. 10 % a period.
Problem problemOf(const Layout& l, int periods, int width, const std::vector<double>& plant,
                  double (*value)(int x), double dump) {
  Problem p;
  p.blockCount = BlockIndex(l.cellOf.size());
  p.periodCount = periods;
  p.destinationCount = 2;
  p.tonnage.assign(p.blockCount, 1.0);
  std::vector<double> values;
  Resource capacity{"plant", {}, {}};
  for (int t = 0; t < periods; ++t)
    capacity.perPeriod.push_back(Bounds{-INFINITY, plant[t]});
  for (BlockIndex b = 0; b < p.blockCount; ++b) {
    values.push_back(value(int(l.cellOf[b] % l.nx)));
    values.push_back(dump);
    capacity.uses.push_back({b, 0, 1.0});
  }
  p.valueRanges = {values};
  p.resources = {capacity};
  p.setDiscountByPeriodIndex(0.1);
  p.precedence = std::make_shared<SlopePrecedence>(BlockGrid{l.nx, l.ny, l.nz, 10, 10, 10}, l.cellOf,
                                                   std::vector<double>{45.0});
  ShapeGrid g;
  g.nx = l.nx, g.ny = l.ny, g.nz = l.nz;
  for (BlockIndex b = 0; b < p.blockCount; ++b) {
    g.blocks.push_back(b);
    g.cells.push_back(l.cellOf[b]);
  }
  g.widthShapes.assign(periods, {Rectangle{width, width}});
  g.bottomShape.assign(periods, Rectangle{});
  p.shapeGrids = {g};
  return p;
}

Drawing drawingOf(const Layout& l, const Schedule& s) {
  Drawing d(l.nz, std::vector<std::string>(l.ny, std::string(l.nx, ' ')));
  for (BlockIndex b = 0; b < BlockIndex(l.cellOf.size()); ++b) {
    const std::int64_t c = l.cellOf[b];
    const int x = int(c % l.nx), y = int((c / l.nx) % l.ny), z = int(c / (l.nx * l.ny));
    d[l.nz - 1 - z][y][x] = s.period[b] >= 0 ? char('0' + s.period[b]) : '.';
  }
  return d;
}

std::string text(const Drawing& d) {
  std::string out;
  for (const auto& bench : d) {
    for (const std::string& row : bench)
      out += row + "\n";
    out += "--\n";
  }
  return out;
}

double one(int) { return 1.0; }
double richerRight(int x) { return x < 3 ? 1.0 : 2.0; }
double plantPays(int) { return 2.0; }

struct Case {
  const char* name;
  Drawing before;
  int periods;
  std::vector<double> plant; // blocks a period at the plant
  double (*value)(int x);
  Drawing after;
  int dumped;                // blocks sent to the dump
  bool keepHopeless = false; // the tolerant repair
  double narrow = 0.0;       // tonnes left narrow
};

} // namespace

TEST(WidthRepair, DrawnBenchesEndWideWithPrecedenceAndCapacity) {
  const double many = 1e9;
  const Case cases[] = {
      {"a one-cell tongue joins the next period's ground",
       {{"0001111", "0001111", "0000111"}}, 2, {many, many}, one,
       {{"0001111", "0001111", "0001111"}}, 0},
      {"in the last period a tongue is completed from the ground left",
       {{"000..", "000..", "0000."}}, 1, {many}, one,
       {{"0000.", "0000.", "0000."}}, 0},
      {"in the last period a tongue with no room to complete it stays in the ground",
       {{"000..", "000..", "0000."}}, 1, {10}, one,
       {{"000..", "000..", "000.."}}, 0},
      {"open air completes a rectangle",
       {{"000.", "00 .", "000."}}, 1, {many}, one,
       {{"000.", "00 .", "000."}}, 0},
      {"a strip narrower than the width leaves, then a square around it pays with a third dumped",
       {{"00...", "00...", "00..."}}, 1, {6}, one,
       {{"000..", "000..", "000.."}}, 3},
      {"the block below a deferred one follows it",
       {{"0000111", "0000111", "0000011", "0000111", "0000111"},
        {"0001111", "0001111", "0000111", "0001111", "0001111"}},
       2, {many, many}, one,
       {{"0000111", "0000111", "0000111", "0000111", "0000111"},
        {"0001111", "0001111", "0001111", "0001111", "0001111"}},
       0},
      {"a full plant sends a block of the period to the dump",
       {{"0001111", "0001111", "0000111"}}, 2, {10, 11}, plantPays,
       {{"0001111", "0001111", "0001111"}}, 1},
      {"a full plant defers the poorer wide panel whole",
       {{"000000", "000000", "000000", "011111", "111111", "111111"}}, 3, {19, 17, 100}, richerRight,
       {{"000000", "000000", "000000", "222111", "222111", "222111"}}, 0},
      // Column 3 is split between periods 0 and 2 and the plant is full in period 0: its
      // block of period 0 is narrow there and in period 1 as things stand. The strict repair
      // defers it, and period 1 completes the column from period 2; the tolerant one leaves
      // it narrow where it is, and the rest of the column out of the last period.
      {"a deferred block's new period completes its rectangle from a later one",
       {{"0002111", "0002111", "0000111"}}, 3, {10, many, many}, one,
       {{"0001111", "0001111", "0001111"}}, 0},
      {"a block narrow in every period stays narrow in the tolerant repair",
       {{"0002111", "0002111", "0000111"}}, 3, {10, many, many}, one,
       {{"000.111", "000.111", "0000111"}}, 0, true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l = layoutOf(c.before);
    // The dump pays less than the plant, and a block there costs what a block is worth.
    Problem p = problemOf(l, c.periods, 3, c.plant, c.value, 1.0);
    if (c.value != plantPays)
      for (BlockIndex b = 0; b < p.blockCount; ++b)
        p.valueRanges[0][size_t(b) * 2 + 1] = -1.0;
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = ActiveSchedule::empty(model);
    for (BlockIndex b = 0; b < p.blockCount; ++b) {
      const std::int64_t cell = l.cellOf[b];
      const int x = int(cell % l.nx), y = int((cell / l.nx) % l.ny), z = int(cell / (l.nx * l.ny));
      const char mark = c.before[l.nz - 1 - z][y][x];
      if (mark != '.')
        ListScheduler::place(model, s, model.activeOf[b], mark - '0', 0, mark - '0');
    }
    Schedule before = Schedule::empty(p.blockCount);
    for (BlockIndex b = 0; b < p.blockCount; ++b)
      before.period[b] = s.period[model.activeOf[b]];
    const ActiveSchedule s0 = s;
    RunControl control;
    WidthRepair::Options options;
    options.keepHopeless = c.keepHopeless;
    ASSERT_TRUE(WidthRepair::run(model, s, control, options));
    EXPECT_DOUBLE_EQ(WidthRepair::narrowTonnes(model, s), c.narrow);

    Schedule out = Schedule::empty(p.blockCount);
    int dumped = 0;
    double value = 0.0;
    for (BlockIndex b = 0; b < p.blockCount; ++b) {
      const std::int32_t i = model.activeOf[b];
      out.period[b] = s.period[i];
      out.destination[b] = s.destination[i];
      if (s.period[i] >= 0) {
        dumped += s.destination[i] == 1;
        value += p.value(b, s.destination[i], s.period[i]);
      }
    }
    EXPECT_EQ(text(drawingOf(l, out)), text(c.after));
    EXPECT_EQ(dumped, c.dumped);
    const CheckReport check = ScheduleChecker::check(p, out);
    EXPECT_TRUE(check.feasible) << (check.violations.empty() ? "" : check.violations.front());
    EXPECT_NEAR(check.objective, s.value, 1e-9);
    EXPECT_NEAR(value, s.value, 1e-9);

    // Out of time before it starts, the repair leaves a schedule within its rows as it is.
    ActiveSchedule late = ActiveSchedule::empty(model);
    for (BlockIndex b = 0; b < p.blockCount; ++b)
      if (before.period[b] >= 0)
        ListScheduler::place(model, late, model.activeOf[b], before.period[b], 0, before.period[b]);
    ASSERT_TRUE(WidthRepair::run(model, late, control, options, -1.0));
    EXPECT_EQ(late.period, s0.period);
    ASSERT_EQ(check.shapes.size(), size_t(c.periods));
    double narrow = 0.0;
    for (const ShapeCheck& period : check.shapes)
      narrow += period.minedTonnes - period.widthTonnes;
    EXPECT_DOUBLE_EQ(narrow, c.narrow); // the checker's reading agrees
  }
}

TEST(WidthRepair, SolverMeetsTheWidthInEveryPeriod) {
  // Two benches of 7 x 5 cells; the plant takes 35 blocks a period. Ore (worth 2) lies in
  // columns 5 and 6, waste (-0.2 at the plant, -0.5 at the dump) elsewhere. By value alone
  // period 0 takes upper columns 4-6 and the ore below them (39), two cells wide on the
  // lower bench. Three wide, the lower bench needs column 4 and the upper one column 3 as
  // well: 35 blocks, 37, all in period 0.
  const Drawing shape = {{"0000000", "0000000", "0000000", "0000000", "0000000"},
                         {"0000000", "0000000", "0000000", "0000000", "0000000"}};
  const Layout l = layoutOf(shape);
  Problem p = problemOf(l, 3, 3, {35, 35, 35}, [](int x) { return x >= 5 ? 2.0 : -0.2; }, -0.5);
  const double lower = 37.0;
  ScheduleOptions o;
  o.timeLimitSeconds = 2.0;
  const ScheduleResult r = Scheduler::solve(p, o);
  ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
  const CheckReport c = ScheduleChecker::check(p, r.schedule);
  EXPECT_TRUE(c.feasible) << (c.violations.empty() ? "" : c.violations.front());
  EXPECT_NEAR(c.objective, r.objective, 1e-9);
  EXPECT_GE(r.objective, lower - 1e-9);
  double mined = 0.0;
  for (const ShapeCheck& period : c.shapes) {
    EXPECT_DOUBLE_EQ(period.widthTonnes, period.minedTonnes);
    mined += period.minedTonnes;
  }
  EXPECT_GT(mined, 0.0);
}
