// The width repair on hand-drawn benches: every block it keeps meets the width, precedence
// and capacities hold (judged by the checker), and the periods end as drawn by hand.
#include "optcore/ListScheduler.h"
#include "optcore/RunControl.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/ScheduleModel.h"
#include "optcore/Scheduler.h"
#include "optcore/ShapeCuts.h"
#include "optcore/ShapeSearch.h"
#include "optcore/SlopePrecedence.h"
#include "optcore/WidthExchange.h"
#include "optcore/WidthGroups.h"
#include "optcore/WidthRepair.h"
#include "optcore/WidthSweep.h"
#include "optcore/WidthTarget.h"

#include "RunChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// The reference periods of a drawing, per active block ('.' : T, not mined).
std::vector<std::int32_t> keysOf(const Layout& l, const Drawing& d, const ScheduleModel& model) {
  std::vector<std::int32_t> key(model.activeCount());
  for (BlockIndex b = 0; b < BlockIndex(l.cellOf.size()); ++b) {
    const std::int64_t c = l.cellOf[b];
    const int x = int(c % l.nx), y = int((c / l.nx) % l.ny), z = int(c / (l.nx * l.ny));
    const char mark = d[l.nz - 1 - z][y][x];
    key[model.activeOf[b]] = mark == '.' ? model.T : mark - '0';
  }
  return key;
}

// The schedule a drawing shows: each block in its drawn period at destination 0.
ActiveSchedule drawnSchedule(const Layout& l, const Drawing& d, const ScheduleModel& model) {
  const std::vector<std::int32_t> key = keysOf(l, d, model);
  ActiveSchedule s = ActiveSchedule::empty(model);
  for (std::int32_t i = 0; i < model.activeCount(); ++i)
    if (key[i] < model.T)
      ListScheduler::place(model, s, i, key[i], 0, key[i]);
  return s;
}

// The checker's report on a shaped schedule, which must be feasible and worth what the
// solver counted.
CheckReport checkedShaping(const Problem& p, const ScheduleModel& model, const ActiveSchedule& s) {
  Schedule out = Schedule::empty(p.blockCount);
  for (BlockIndex b = 0; b < p.blockCount; ++b) {
    const std::int32_t i = model.activeOf[b];
    out.period[b] = s.period[i];
    out.destination[b] = s.destination[i];
  }
  const CheckReport check = ScheduleChecker::check(p, out);
  EXPECT_TRUE(check.feasible) << (check.violations.empty() ? "" : check.violations.front());
  EXPECT_NEAR(check.objective, s.value, 1e-9);
  return check;
}

} // namespace

TEST(ShapeCuts, CutsAreUnionsOfSquaresAndNeedNoLaterCut) {
  struct CutCase {
    const char* name;
    Drawing reference;
    int largest;
    bool onePeriodEach; // every cut holds blocks of one reference period
    int cuts;           // expected number of cuts, 0: not checked
  };
  const CutCase cases[] = {
      {"two panels of a wide bench", {{"000111", "000111", "000111"}}, 16, true, 2},
      {"growth stops at the largest cut", {{"000000", "000000", "000000"}}, 9, true, 2},
      {"a wide pushback on two benches keeps its periods apart",
       {{"0000111", "0000111", "0000111", "0000111", "0000111"},
        {"0001111", "0001111", "0001111", "0001111", "0001111"}},
       16, true, 0},
      {"thin slices are taken whole with their neighbours", {{"010101", "010101", "010101"}}, 16, false, 2},
      {"a ragged edge and open air", {{"000 11", "0001111", "00011 1", "..00111"}}, 16, false, 0},
      {"thin slices below bring the cuts above forward",
       {{"0000011", "0000011", "0000011", "0000011"}, {"0001011", "0001011", "0001011", "0001011"}},
       16, false, 0},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows of unequal length are padded with air.
    Drawing drawn = c.reference;
    size_t wide = 0;
    for (const auto& bench : drawn)
      for (const std::string& row : bench)
        wide = std::max(wide, row.size());
    for (auto& bench : drawn)
      for (std::string& row : bench)
        row.resize(wide, ' ');
    const Layout l = layoutOf(drawn);
    const Problem p = problemOf(l, 2, 3, {1e9, 1e9}, one, -1.0);
    const ScheduleModel model = ScheduleModel::build(p, {});
    const std::vector<std::int32_t> key = keysOf(l, drawn, model);
    std::int32_t count = 0;
    std::vector<std::int32_t> cutKey;
    const std::vector<std::int32_t> cutOf = ShapeCuts::build(model, key, c.largest, count, &cutKey);
    ASSERT_EQ(cutOf.size(), size_t(model.activeCount()));
    if (c.cuts > 0)
      EXPECT_EQ(count, c.cuts);
    std::vector<int> size(count, 0);
    for (std::int32_t i = 0; i < model.activeCount(); ++i) {
      ASSERT_GE(cutOf[i], 0);
      ASSERT_LT(cutOf[i], count);
      ++size[cutOf[i]];
    }
    // Every block of a cut of several lies in a 3 x 3 square of its bench whose blocks are
    // all of its cut (air counts), so mining the cut in one period meets the width.
    for (BlockIndex b = 0; b < p.blockCount; ++b) {
      const std::int32_t i = model.activeOf[b];
      if (size[cutOf[i]] == 1)
        continue;
      const std::int64_t cell = l.cellOf[b];
      const int x = int(cell % l.nx), y = int((cell / l.nx) % l.ny), z = int(cell / (l.nx * l.ny));
      bool inSquare = false;
      for (int ay = y - 2; ay <= y && !inSquare; ++ay)
        for (int ax = x - 2; ax <= x && !inSquare; ++ax) {
          if (ax < 0 || ay < 0 || ax + 3 > l.nx || ay + 3 > l.ny)
            continue;
          bool all = true;
          for (int yy = ay; yy < ay + 3; ++yy)
            for (int xx = ax; xx < ax + 3; ++xx) {
              const BlockIndex o = l.blockAt[(std::int64_t(z) * l.ny + yy) * l.nx + xx];
              all = all && (o < 0 || cutOf[model.activeOf[o]] == cutOf[i]);
            }
          inSquare = all;
        }
      EXPECT_TRUE(inSquare) << "block " << b;
      EXPECT_LE(cutKey[cutOf[i]], key[i]) << "block " << b;
    }
    // A cut's key is no earlier than the keys of the cuts holding its blocks' predecessors,
    // so the cuts at their keys keep precedence.
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
        EXPECT_LE(cutKey[cutOf[model.preds[k]]], cutKey[cutOf[i]]) << "block " << model.blockOf[i];
    if (c.onePeriodEach)
      for (std::int32_t i = 0; i < model.activeCount(); ++i)
        EXPECT_EQ(key[i], cutKey[cutOf[i]]) << "block " << model.blockOf[i];
  }
}

TEST(ShapeCuts, ScheduleOfCutsMeetsTheWidthEverywhere) {
  // Shaped by cuts from a schedule that leaves thin slices: every tonne then meets the
  // width, precedence and the plant hold (by the checker), and the value is at least what
  // the hand-checked split of the cuts gives.
  struct ShapeCase {
    const char* name;
    Drawing reference;
    int periods;
    std::vector<double> plant;
    double (*value)(int x);
    double lower;
  };
  const ShapeCase cases[] = {
      // Cuts of columns 0-2 and 3-5, one per period: 9 + 9 / 1.1 (or 18 at 0 if it fits).
      {"slices one column wide on one bench", {{"010101", "010101", "010101"}}, 2, {9, 9}, one, 9 + 9 / 1.1},
      // The richer columns 3-5 first: 18 + 9 / 1.1.
      {"the richer cut first", {{"101010", "101010", "101010"}}, 2, {9, 9}, richerRight, 18 + 9 / 1.1},
      // Two benches, slices on the lower one: a cut mixing periods 0 and 1 wants period 0
      // and brings the upper bench's blocks it needs with it; the plant takes both benches
      // at once, so everything goes in period 0: 70, the most there is.
      {"slices on the lower of two benches",
       {{"0000000", "0000000", "0000000", "0000000", "0000000"},
        {"0001011", "0001011", "0001011", "0001011", "0001011"}},
       2, {70, 70}, one, 70},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l = layoutOf(c.reference);
    const Problem p = problemOf(l, c.periods, 3, c.plant, c.value, -1.0);
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = ActiveSchedule::empty(model);
    for (BlockIndex b = 0; b < p.blockCount; ++b) {
      const std::int64_t cell = l.cellOf[b];
      const int x = int(cell % l.nx), y = int((cell / l.nx) % l.ny), z = int(cell / (l.nx * l.ny));
      const char mark = c.reference[l.nz - 1 - z][y][x];
      if (mark != '.')
        ListScheduler::place(model, s, model.activeOf[b], mark - '0', 0, mark - '0');
    }
    ASSERT_GT(WidthRepair::narrowTonnes(model, s), 0.0);
    RunControl control;
    ShapeSearch::Options options;
    options.cuts = true;
    options.threads = 1;
    ShapeSearch::run(model, s, control, 0.5, options);
    EXPECT_DOUBLE_EQ(WidthRepair::narrowTonnes(model, s), 0.0);
    const CheckReport check = checkedShaping(p, model, s);
    EXPECT_GE(s.value, c.lower - 1e-9);
    double mined = 0.0;
    for (const ShapeCheck& period : check.shapes) {
      EXPECT_DOUBLE_EQ(period.widthTonnes, period.minedTonnes);
      mined += period.minedTonnes;
    }
    EXPECT_GT(mined, 0.0);
  }
}

TEST(WidthGroups, PeriodsJoinUntilTheirRingsAreWide) {
  struct GroupCase {
    const char* name;
    Drawing reference;
    int periods;
    std::vector<int> first; // first period of each group
  };
  const GroupCase cases[] = {
      // One column a period: three periods make a ring three wide.
      {"rings one column wide", {{"012345", "012345", "012345"}}, 6, {0, 3}},
      // Two columns a period: two periods are wide already.
      {"rings two columns wide", {{"00112233", "00112233", "00112233"}}, 4, {0, 2}},
      // Two rows: no square fits the grid, so no group is ever wide; groups stay shortest.
      {"a ground too thin for any square", {{"0123", "0123"}}, 4, {0, 2}},
      // A tail shorter than the shortest group joins the last one.
      {"a short tail joins the last group", {{"0001112", "0001112", "0001112"}}, 3, {0}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l = layoutOf(c.reference);
    const Problem p = problemOf(l, c.periods, 3, std::vector<double>(c.periods, 1e9), one, -1.0);
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = drawnSchedule(l, c.reference, model);
    WidthGroups::Options options;
    options.shortest = 2;
    options.longest = 4;
    EXPECT_EQ(WidthGroups::groups(model, s, options), c.first);
  }
}

TEST(WidthGroups, PiecesOfGroupsMeetTheWidthWithPrecedenceAndCapacity) {
  // A reference that mines thin rings is rebuilt from wide pieces inside groups of its
  // periods and polished: precedence and the plant hold (by the checker), every tonne that
  // can be wide is, and the value is at least that of a hand-checked schedule of the pieces.
  struct PieceCase {
    const char* name;
    Drawing reference;
    int periods;
    std::vector<double> plant;
    double lower;       // value of a hand-checked schedule of pieces
    bool allWide;       // every mined tonne meets the width (else: none can)
    int longest = 4;    // periods a group may hold
  };
  const double many = 1e9;
  const double f = 1.0 / 1.1;
  const PieceCase cases[] = {
      // Columns 0-2 (group 0) in period 0, columns 3-5 (group 1) from period 2, its first
      // period less one: 9 + 9 f^2.
      {"rings one column wide on one bench", {{"012345", "012345", "012345"}}, 6, {9, 9, 9, 9, 9, 9},
       9 + 9 * f * f, true},
      // The upper bench and lower columns 0-3 in period 0, lower columns 4-6 (group 1) in
      // period 1: 55 + 15 f.
      {"rings on the lower of two benches",
       {{"0000000", "0000000", "0000000", "0000000", "0000000"},
        {"0011223", "0011223", "0011223", "0011223", "0011223"}},
       4, {many, many, many, many}, 55 + 15 * f, true},
      // Groups of two periods are two columns wide: every block is a piece of its own,
      // placed as the reference (columns 0-1 in period 0, 2-3 in 1, 4-5 in 3), all narrow;
      // the polish then completes squares: at least 9 + 9 f^3.
      {"a group whose ground is too thin", {{"012345", "012345", "012345"}}, 6, {9, 9, 9, 9, 9, 9},
       9 + 9 * f * f * f, true, 2},
      // Two rows: no square fits the grid, so nothing can be wide; every block is a piece of
      // its own, the list keeps the reference's order and the polish keeps them all:
      // 2 (1 + f + f^2 + f^3).
      {"a ground too thin for any square", {{"0123", "0123"}}, 4, {2, 2, 2, 2},
       2 * (1 + f + f * f + f * f * f), false},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l = layoutOf(c.reference);
    const Problem p = problemOf(l, c.periods, 3, c.plant, one, -1.0);
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule reference = drawnSchedule(l, c.reference, model);
    ASSERT_GT(WidthRepair::narrowTonnes(model, reference), 0.0);

    // The pieces alone: each of several blocks is mined whole in one period and holds the
    // blocks of one group.
    RunControl control;
    WidthGroups::Options groupOptions;
    groupOptions.shortest = 2;
    groupOptions.longest = c.longest;
    const std::vector<int> first = WidthGroups::groups(model, reference, groupOptions);
    auto groupOf = [&](int t) { return int(std::upper_bound(first.begin(), first.end(), t) - first.begin()) - 1; };
    ActiveSchedule built = reference;
    WidthGroups::Pieces pieces;
    ASSERT_TRUE(WidthGroups::schedule(model, built, control, groupOptions, &pieces));
    ASSERT_EQ(pieces.of.size(), size_t(model.activeCount()));
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      for (std::int32_t j = 0; j < model.activeCount(); ++j)
        if (pieces.of[i] == pieces.of[j]) {
          EXPECT_EQ(built.period[i], built.period[j]) << "blocks " << i << ", " << j;
          EXPECT_EQ(groupOf(reference.period[i]), groupOf(reference.period[j])) << "blocks " << i << ", " << j;
        }

    ActiveSchedule s = reference;
    ShapeSearch::Options options;
    options.groups = true;
    options.threads = 1;
    ShapeSearch::run(model, s, control, 0.5, options);
    const CheckReport check = checkedShaping(p, model, s);
    EXPECT_GE(s.value, c.lower - 1e-9);
    double mined = 0.0, wide = 0.0;
    for (const ShapeCheck& period : check.shapes) {
      wide += period.widthTonnes;
      mined += period.minedTonnes;
    }
    EXPECT_GT(mined, 0.0);
    EXPECT_DOUBLE_EQ(wide, c.allWide ? mined : 0.0);
  }
}

TEST(WidthSweep, SectorsOfGroupsMeetTheWidthWithPrecedenceAndCapacity) {
  // A reference that mines a ring three cells thick (round a hole of open air) in rings one
  // cell thick is rebuilt by sweeping its period groups and polished: precedence and the
  // plant hold (by the checker), every tonne that can be wide is, no mined block is lost and
  // the value is at least that of a hand-checked schedule. The sweep, the sweep with the
  // exchanges at the cuts before and after the polish, and the shaping search it replaces as
  // the default.
  const std::vector<std::string> ring = {"222222222", "211111112", "210000012", "210   012", "210   012",
                                         "210   012", "210000012", "211111112", "222222222"};
  auto shifted = [](std::vector<std::string> bench, int by) {
    for (std::string& row : bench)
      for (char& c : row)
        if (c != ' ')
          c = char(c + by);
    return bench;
  };
  struct SweepCase {
    const char* name;
    Drawing reference;
    int periods;
    std::vector<double> plant;
    double lower;  // value of a hand-checked schedule (all wide where allWide)
    bool allWide;  // every mined tonne can meet the width (else none can)
  };
  const double f = 1.0 / 1.1;
  const SweepCase cases[] = {
      // 16, 24 and 32 blocks in rings; eight 3 x 3 squares make the ring, so four in period
      // 0 and four in period 1 are wide: 36 + 36 f.
      {"a ring mined in thin rings", {ring}, 3, {36, 36, 36}, 36 + 36 * f, true},
      // The lower bench under the same ring, its rings two periods later (a block needs the
      // cross of five above it). The upper outer ring, a group's ground one cell thick,
      // joins the group of the two inner rings; the upper bench fills period 0 and half of
      // period 1, and the lower bench's group starts a period of its own:
      // 48 + 24 f + 48 f^2 + 24 f^3.
      {"two benches of rings, a thin ring joining the group before", {ring, shifted(ring, 2)}, 5,
       {48, 48, 48, 48, 48}, 48 + 24 * f + 48 * f * f + 24 * f * f * f, true},
      // Two rows: no square fits the grid, so nothing can be wide, and nothing leaves:
      // 2 (1 + f + f^2 + f^3).
      {"a ground too thin for any square", {{"0123", "0123"}}, 4, {2, 2, 2, 2},
       2 * (1 + f + f * f + f * f * f), false},
  };
  for (const SweepCase& c : cases)
    for (const int variant : {0, 1, 2}) {
      const bool sweep = variant != 1;
      SCOPED_TRACE(std::string(c.name) + (variant == 0 ? ", sweep" : variant == 1 ? ", shaping search" : ", sweep with exchanges at the cuts"));
      const Layout l = layoutOf(c.reference);
      const Problem p = problemOf(l, c.periods, 3, c.plant, one, -1.0);
      const ScheduleModel model = ScheduleModel::build(p, {});
      ActiveSchedule reference = drawnSchedule(l, c.reference, model);
      ASSERT_NO_FATAL_FAILURE(checkedShaping(p, model, reference));
      ASSERT_GT(WidthRepair::narrowTonnes(model, reference), 0.0);

      ActiveSchedule s = reference;
      RunControl control;
      ShapeSearch::Options options;
      options.sweep = sweep;
      options.threads = 1;
      options.exchange = options.exchangeAfterPolish = variant == 2;
      ShapeSearch::run(model, s, control, 0.5, options);
      const CheckReport check = checkedShaping(p, model, s);
      double mined = 0.0, wide = 0.0;
      for (const ShapeCheck& period : check.shapes) {
        wide += period.widthTonnes;
        mined += period.minedTonnes;
      }
      if (sweep) {
        EXPECT_GE(s.value, c.lower - 1e-9) << text(drawingOf(l, test_models::toSchedule(p, model, s)));
        EXPECT_DOUBLE_EQ(mined, double(model.activeCount()));
        EXPECT_DOUBLE_EQ(wide, c.allWide ? mined : 0.0) << text(drawingOf(l, test_models::toSchedule(p, model, s)));
      } else {
        EXPECT_GT(mined, 0.0);
      }
    }
}

TEST(WidthSweep, MendMovesNarrowBlocksToANeighbouringPeriodOnly) {
  // The mend of the sweep's cuts: a narrow block moves to a period mined next to it (with
  // what precedence brings along) where that lowers the narrow tonnes; nothing leaves the
  // schedule, and precedence and the plant hold (by the checker).
  struct MendCase {
    const char* name;
    Drawing before;
    std::vector<double> plant;
    Drawing after;
    int moves;
  };
  const double many = 1e9;
  const MendCase cases[] = {
      // The corner of the upper bench comes to the period around it; the lower bench is
      // mined after both, so nothing else moves.
      {"a corner left in an earlier period",
       {{"0111", "1111", "1111"}, {"2222", "2222", "2222"}},
       {many, many, many},
       {{"1111", "1111", "1111"}, {"2222", "2222", "2222"}},
       1},
      // A strip two cells wide: no single block is made wide by moving, the strip as a whole
      // is (one mend).
      {"a strip that moves whole", {{"001111", "001111", "001111"}}, {many, many}, {{"111111", "111111", "111111"}}, 1},
      // The same with no room for it in period 1: it stays.
      {"a strip with no room beside it", {{"001111", "001111", "001111"}}, {many, 12}, {{"001111", "001111", "001111"}}, 0},
      // The plant has no room in period 1 for the corner: it stays.
      {"no room in the period around", {{"0111", "1111", "1111"}}, {many, 11}, {{"0111", "1111", "1111"}}, 0},
  };
  for (const MendCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l = layoutOf(c.before);
    const int periods = int(c.plant.size());
    const Problem p = problemOf(l, periods, 3, c.plant, one, -1.0);
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = drawnSchedule(l, c.before, model);
    const double narrowBefore = WidthRepair::narrowTonnes(model, s);
    RunControl control;
    EXPECT_EQ(WidthSweep::mend(model, s, control, 1e9), c.moves);
    checkedShaping(p, model, s);
    EXPECT_LE(WidthRepair::narrowTonnes(model, s), narrowBefore);
    EXPECT_EQ(text(drawingOf(l, test_models::toSchedule(p, model, s))), text(c.after));
  }
}

TEST(WidthExchange, ExchangesAtACutMakeSliversWideWithinPrecedenceAndRows) {
  // Two full periods (the plant takes exactly what each mines): no single block can move,
  // only an exchange (as many tonnes out of a period as come in) makes a sliver wide. The
  // result is checked by the checker (precedence, the plant); the value plus the price of
  // the tonnes made wide never falls.
  struct ExchangeCase {
    const char* name;
    Drawing before;
    std::vector<double> plant;
    double (*value)(int x);
    Drawing after;   // empty: only the counts below are checked
    double narrow;   // tonnes left narrow
  };
  const ExchangeCase cases[] = {
      // Period 0 mines a strip two cells wide and a column beyond period 1's square: three
      // columns change hands, the richer ones (right) come first.
      {"a sliver on either side of a full period", {{"001110", "001110", "001110"}}, {9, 9}, richerRight,
       {{"111000", "111000", "111000"}}, 0.0},
      // The same, but a block below needs the left columns in period 0: they stay, and the
      // exchange that keeps precedence is taken instead (the block below stays narrow).
      {"precedence keeps the left columns",
       {{"001110", "001110", "001110"}, {"......", "0.....", "......"}}, {10, 9}, richerRight,
       {{"000111", "000111", "000111"}, {"......", "0.....", "......"}}, 1.0},
      // Six blocks can never hold a square of three rows and the plant of period 1 is full:
      // nothing moves.
      {"no room for an exchange", {{"0011111", "0011111", "0011111"}}, {6, 15}, one,
       {{"0011111", "0011111", "0011111"}}, 6.0},
      // The last period mines a shell two cells thick round the period before (the final
      // walls round the pit's last ring): no block of it is wide until the ring before gives
      // way, so the core moves to a corner of the bench and the shell closes round it.
      {"a final wall's shell round the ring before",
       {{"1111111", "1111111", "1100011", "1100011", "1100011", "1111111", "1111111"}}, {9, 40}, one, {}, 0.0},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l = layoutOf(c.before);
    const Problem p = problemOf(l, int(c.plant.size()), 3, c.plant, c.value, -1.0);
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = drawnSchedule(l, c.before, model);
    ASSERT_NO_FATAL_FAILURE(checkedShaping(p, model, s));
    const double before = s.value, narrowBefore = WidthRepair::narrowTonnes(model, s);
    double mined = 0.0;
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      mined += s.period[i] >= 0 ? 1.0 : 0.0;
    RunControl control;
    WidthExchange::Options options;
    options.threads = 1;
    options.programSeconds = 1e6; // to the optimum: the programs here are tiny
    options.radius = 7;           // one window holds the whole drawing
    const WidthExchange::Result r = WidthExchange::run(model, s, control, 1e9, options);
    checkedShaping(p, model, s);
    EXPECT_DOUBLE_EQ(r.narrowBefore, narrowBefore);
    EXPECT_DOUBLE_EQ(r.narrowAfter, WidthRepair::narrowTonnes(model, s));
    EXPECT_DOUBLE_EQ(WidthRepair::narrowTonnes(model, s), c.narrow)
        << text(drawingOf(l, test_models::toSchedule(p, model, s)));
    const double price = options.price * std::fabs(before) / mined;
    EXPECT_GE(s.value + price * (mined - c.narrow), before + price * (mined - narrowBefore) - 1e-9);
    if (!c.after.empty())
      EXPECT_EQ(text(drawingOf(l, test_models::toSchedule(p, model, s))), text(c.after));
    double nowMined = 0.0;
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      nowMined += s.period[i] >= 0 ? 1.0 : 0.0;
    EXPECT_DOUBLE_EQ(nowMined, mined); // exchanges only: nothing leaves or joins
  }
}

TEST(WidthTarget, PeriodsShortOfTheShareAreMendedWithinPrecedenceAndRows) {
  // Only the periods short of the share are mended: a narrow block moves to a period mined
  // beside it (another destination where its own has no room), a rectangle through it is
  // completed, or it leaves the schedule. Precedence and the plant hold (by the checker);
  // every period ends at the share or closer to it than before, and the value plus the
  // price of the shortfall taken away never falls.
  struct TargetCase {
    const char* name;
    Drawing before;
    std::vector<double> plant;
    double dump;  // a block's worth at the dump
    double share; // of a period's tonnes to be wide
    Drawing after; // empty: only the counts below are checked
    int dumped;    // blocks at the dump after (-1: not checked)
    double narrow; // tonnes left narrow
  };
  const double many = 1e9;
  const TargetCase cases[] = {
      // Period 0 mines one block: it joins the period around it.
      {"a small period's sliver joins the period beside it",
       {{"0111", "1111", "1111"}}, {many, many}, -1.0, 0.99, {{"1111", "1111", "1111"}}, 0, 0.0},
      // The plant of period 1 is full: the sliver goes to the dump in period 1.
      {"no room at the plant beside it", {{"0111", "1111", "1111"}}, {many, 11}, -1.0, 0.99,
       {{"1111", "1111", "1111"}}, 1, 0.0},
      // The dump costs more than the sliver is worth: it stays in the ground, and so do the
      // two blocks of period 1 its cell leaves narrow (nothing depends on them).
      {"slivers that nothing depends on left in the ground", {{"0111", "1111", "1111"}}, {many, 11}, -100.0, 0.99,
       {{".111", ".111", ".111"}}, 0, 0.0},
      // The block below needs the sliver of period 0, whose plant has no room for more: it
      // moves on to period 1 with the sliver (open air round it counts as ground).
      {"precedence comes along",
       {{"0011", "0111", "1111"}, {"0   ", "    ", "    "}}, {4, many}, -1.0, 0.99,
       {{"1111", "1111", "1111"}, {"1   ", "    ", "    "}}, 0, 0.0},
      // The last period mines a shell two cells thick round the ring before (a final wall):
      // every block of it is narrow. Squares of the ring before and the shell go to one
      // period or the other, at the dump where the plant is full.
      {"a final wall's shell round the ring before",
       {{"1111111", "1111111", "1100011", "1100011", "1100011", "1111111", "1111111"}}, {9, 40}, -1.0, 0.99,
       {}, -1, 0.0},
      // Both periods are at the share (80 %): nothing moves.
      {"periods at the share stay", {{"0001111", "0001111", "0001110"}}, {many, many}, -1.0, 0.8,
       {{"0001111", "0001111", "0001110"}}, 0, 3.0},
      // Blocks that no square can ever hold (a bench two cells deep) stay as they are.
      {"a bench too thin for any square", {{"0011", "0011"}}, {many, many}, -1.0, 0.99,
       {{"0011", "0011"}}, 0, 8.0},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l = layoutOf(c.before);
    const Problem p = problemOf(l, int(c.plant.size()), 3, c.plant, one, c.dump);
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = drawnSchedule(l, c.before, model);
    ASSERT_NO_FATAL_FAILURE(checkedShaping(p, model, s));
    std::vector<double> mined, wide;
    WidthTarget::periodTonnes(model, s, mined, wide);
    WidthTarget::Options options;
    options.share = c.share;
    auto shortfall = [&](const std::vector<double>& m, const std::vector<double>& w) {
      double x = 0.0;
      for (size_t t = 0; t < m.size(); ++t)
        x += std::max(0.0, (m[t] - w[t]) - (1.0 - options.share - options.margin) * m[t]);
      return x;
    };
    const double before = s.value, shortBefore = shortfall(mined, wide);
    double minedAll = 0.0;
    for (double x : mined)
      minedAll += x;
    RunControl control;
    WidthTarget::run(model, s, control, 1e9, options);
    checkedShaping(p, model, s);
    if (!c.after.empty())
      EXPECT_EQ(text(drawingOf(l, test_models::toSchedule(p, model, s))), text(c.after));
    int dumped = 0;
    for (std::int32_t i = 0; i < model.activeCount(); ++i)
      dumped += s.period[i] >= 0 && s.destination[i] == 1 ? 1 : 0;
    if (c.dumped >= 0)
      EXPECT_EQ(dumped, c.dumped);
    EXPECT_DOUBLE_EQ(WidthRepair::narrowTonnes(model, s), c.narrow)
        << text(drawingOf(l, test_models::toSchedule(p, model, s)));
    WidthTarget::periodTonnes(model, s, mined, wide);
    const double shortAfter = shortfall(mined, wide);
    EXPECT_LE(shortAfter, shortBefore);
    const double price = options.price * std::fabs(before) / minedAll;
    EXPECT_GE(s.value + price * (shortBefore - shortAfter), before - 1e-9);
  }
}

TEST(WidthTarget, LastStagePutsWidthBeforeValueInPeriodsShortOfTheShare) {
  // One bench, period 0 on the left, period 1 on the right; a tooth of period 0 sticks into
  // period 1 at the grid's edge, the only narrow block, and is worth so much at the plant
  // that mining it a period later costs more than the mend pays (16 average worths a tonne
  // of shortfall), but less than the last stage pays (64). Period 0's plant is full, so a
  // square of period 0 round the tooth would send period 1's blocks to the dump, dearer
  // still. The mend leaves the tooth; the last stage moves it to period 1, where it is
  // wide, when period 0 is short of the share, and leaves it where the period is over it
  // (aimed at 0.05 % more; the mend aims at 0.2 % more).
  struct LastCase {
    const char* name;
    int nx, ny;    // period 0 on x < nx / 2, the tooth at (nx / 2, 0)
    Drawing after; // after the last stage
  };
  auto rows = [](int nx, int ny, bool toothIn0) {
    std::vector<std::string> bench(size_t(ny), std::string(size_t(nx / 2), '0') + std::string(size_t(nx - nx / 2), '1'));
    if (toothIn0)
      bench[0][size_t(nx / 2)] = '0';
    return bench;
  };
  const LastCase cases[] = {
      // 61 blocks in period 0, one narrow (98.4 % wide), 59 in period 1.
      {"a period short of the share", 10, 12, {rows(10, 12, false)}},
      // 111 blocks in period 0, one narrow (99.1 %), 109 in period 1.
      {"a period just over the share", 22, 10, {rows(22, 10, true)}},
  };
  for (const LastCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawing before{rows(c.nx, c.ny, true)};
    const Layout l = layoutOf(before);
    double inPeriod0 = 0.0;
    for (const std::string& row : before[0])
      inPeriod0 += double(std::count(row.begin(), row.end(), '0'));
    Problem p = problemOf(l, 2, 3, {inPeriod0, 1e9}, one, -5000.0);
    BlockIndex tooth = -1;
    for (BlockIndex b = 0; b < p.blockCount; ++b)
      if (l.cellOf[b] == c.nx / 2)
        tooth = b;
    ASSERT_GE(tooth, 0);
    p.valueRanges[0][size_t(tooth) * 2] = 20000.0;
    const ScheduleModel model = ScheduleModel::build(p, {});
    ActiveSchedule s = drawnSchedule(l, before, model);
    ASSERT_NO_FATAL_FAILURE(checkedShaping(p, model, s));
    RunControl control;
    WidthTarget::run(model, s, control, 1e9, WidthTarget::Options());
    EXPECT_EQ(text(drawingOf(l, test_models::toSchedule(p, model, s))), text(before));
    WidthTarget::run(model, s, control, 1e9, WidthTarget::Options::lastStage());
    const CheckReport check = checkedShaping(p, model, s);
    EXPECT_EQ(text(drawingOf(l, test_models::toSchedule(p, model, s))), text(c.after));
    ASSERT_EQ(check.shapes.size(), size_t(2));
    for (const ShapeCheck& period : check.shapes)
      EXPECT_GE(period.widthTonnes, 0.99 * period.minedTonnes);
  }
}

TEST(WidthTarget, ChainsAcrossDiagonalCutsKeepPrecedenceAndTheirBooks) {
  // Periods meet along diagonal cuts on two benches (a block below needs the cross of
  // five above it, so each lower cell takes the latest period of its cross): every cut is a
  // staircase of narrow tips. Whatever the depth of the chains (changes made although they
  // do not pay, to mend what they leave narrow, taken back when the whole does not pay), the
  // schedule stays feasible by the checker, the shortfall never grows and what the mend
  // counts is what the checker measures.
  struct Cut {
    int n, periods, a, b, step; // a cell of the upper bench: period min(periods - 1, (a x + b y) / step)
  };
  for (const Cut& cut : {Cut{10, 3, 1, 1, 6}, Cut{14, 4, 1, 2, 9}, Cut{14, 4, 2, 1, 7}, Cut{16, 5, 1, 1, 6}}) {
  const int n = cut.n;
  std::vector<std::string> top(n, std::string(n, '0')), below(n, std::string(n, '0'));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      top[y][x] = char('0' + std::min(cut.periods - 1, (cut.a * x + cut.b * y) / cut.step));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      char latest = top[y][x];
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
        if (x + dx >= 0 && x + dx < n && y + dy >= 0 && y + dy < n)
          latest = std::max(latest, top[y + dy][x + dx]);
      below[y][x] = latest;
    }
  const Drawing before{top, below};
  const Layout l = layoutOf(before);
  // The plant without limit, or full in every period as drawn.
  std::vector<double> full(size_t(cut.periods), 0.0);
  for (const auto& bench : before)
    for (const std::string& row : bench)
      for (char c : row)
        full[size_t(c - '0')] += 1.0;
  for (const int chain : {0, 1, 2}) {
    for (const bool rowsFull : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + " cells, " + std::to_string(cut.periods) + " periods, chain " +
                   std::to_string(chain) + (rowsFull ? ", the plant full" : ""));
      const Problem p = problemOf(l, cut.periods, 3, rowsFull ? full : std::vector<double>(size_t(cut.periods), 1e9),
                                  richerRight, -1.0);
      const ScheduleModel model = ScheduleModel::build(p, {});
      ActiveSchedule s = drawnSchedule(l, before, model);
      ASSERT_NO_FATAL_FAILURE(checkedShaping(p, model, s));
      WidthTarget::Options options;
      options.chain = chain;
      auto shortfall = [&] {
        std::vector<double> mined, wide;
        WidthTarget::periodTonnes(model, s, mined, wide);
        double x = 0.0, all = 0.0;
        for (size_t t = 0; t < mined.size(); ++t) {
          x += std::max(0.0, (mined[t] - wide[t]) - (1.0 - options.share - options.margin) * mined[t]);
          all += mined[t];
        }
        return std::pair{x, all};
      };
      const auto [shortBefore, minedAll] = shortfall();
      ASSERT_GT(shortBefore, 0.0);
      const double value = s.value;
      RunControl control;
      WidthTarget::run(model, s, control, 1e9, options);
      const CheckReport check = checkedShaping(p, model, s);
      const double shortAfter = shortfall().first;
      EXPECT_LT(shortAfter, shortBefore) << text(drawingOf(l, test_models::toSchedule(p, model, s)));
      EXPECT_GE(s.value + options.price * std::fabs(value) / minedAll * (shortBefore - shortAfter), value - 1e-9);
      // The checker's narrow tonnes per period are the mend's.
      std::vector<double> mined, wide;
      WidthTarget::periodTonnes(model, s, mined, wide);
      for (size_t t = 0; t < check.shapes.size() && t < mined.size(); ++t) {
        EXPECT_DOUBLE_EQ(check.shapes[t].minedTonnes, mined[t]);
        EXPECT_DOUBLE_EQ(check.shapes[t].widthTonnes, wide[t]);
      }
    }
  }
  }
}
