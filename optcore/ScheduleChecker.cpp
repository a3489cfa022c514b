/*
 * Recomputes from the problem's data what a schedule or a pit is worth and collects the rules it
 * breaks. A schedule passes block by block for value, destinations and precedence, then resource
 * by resource for the bounds, then grid by grid for the mining and bottom widths. The block pass
 * leaves each block's processing period behind, and the resource pass counts by it, so their order
 * is fixed. Broken rules gather as notes in one report instead of stopping the check; only a size
 * mismatch ends it early. The width pass also runs alone to mark narrow blocks.
 */
#include "optcore/ScheduleChecker.h"
#include "optcore/Texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace optcore {

namespace {
// Every violation is counted but only the first ten texts are kept: 25 calls give a count of 25
// and ten strings.
void note(CheckReport& r, const std::string& text) {
  r.feasible = false;
  ++r.violationCount;
  if (r.violations.size() < 10)
    r.violations.push_back(text);
}
// Mining width: a mined block meets it when some rectangle of its period's rule holds it
// with every other cell of the rectangle on its bench open air or mined in the same
// period. Bottom width: a floor cell (mined, the cell below not yet) must lie in a
// rectangle of the period's bottom rule whose cells are all open air or mined by then.
// With `narrow`, marks every block mined where a width rule applies and no rectangle holds it.
void checkShapes(const Problem& problem, const Schedule& schedule, CheckReport& report,
                 std::vector<std::uint8_t>* narrow = nullptr) {
  if (problem.shapeGrids.empty())
    return;
  const int T = problem.periodCount;
  report.shapes.assign(T, ShapeCheck{});
  // kUnmined is above every period, so the test `q <= u` fails for it without a case of its own.
  constexpr int kAir = -2, kUnmined = std::numeric_limits<int>::max();
  for (const ShapeGrid& g : problem.shapeGrids) {
    const std::int64_t layer = std::int64_t(g.nx) * g.ny;
    std::vector<int> period(size_t(layer) * g.nz, kAir);
    for (size_t k = 0; k < g.blocks.size(); ++k) {
      // A period outside [0, T) becomes kUnmined; a negative one left as it is would pass `q <= u`
      // as if mined.
      const int t = schedule.period[g.blocks[k]];
      period[g.cells[k]] = t >= 0 && t < T ? t : kUnmined;
    }
    // True when the rectangle r anchored at (ax, ay) on bench z lies in the grid and every
    // cell passes `ok`.
    auto fullAt = [&](const Rectangle& r, int ax, int ay, int z, auto&& ok) {
      // The edges are tested before any cell is read: with ax = -1 the index would land in the row
      // before.
      if (ax < 0 || ay < 0 || ax + r.x > g.nx || ay + r.y > g.ny)
        return false;
      for (int y = ay; y < ay + r.y; ++y)
        for (int x = ax; x < ax + r.x; ++x)
          if (!ok(period[size_t(z * layer + std::int64_t(y) * g.nx + x)]))
            return false;
      return true;
    };
    auto inSome = [&](const Rectangle& r, int x, int y, int z, auto&& ok) {
      // Tries each anchor whose rectangle covers (x, y): for a 3 by 2 rectangle and x = 5, y = 4,
      // ax runs 3..5 and ay 3..4, six positions.
      for (int ay = y - r.y + 1; ay <= y; ++ay)
        for (int ax = x - r.x + 1; ax <= x; ++ax)
          if (fullAt(r, ax, ay, z, ok))
            return true;
      return false;
    };
    for (size_t k = 0; k < g.blocks.size(); ++k) {
      const BlockIndex b = g.blocks[k];
      const int t = period[g.cells[k]];
      if (t == kUnmined)
        continue;
      // Undoes cell = z * layer + y * nx + x: with nx = 10 and ny = 5, cell 73 is z = 1, y = 2, x
      // = 3.
      const int x = int(g.cells[k] % g.nx), y = int((g.cells[k] / g.nx) % g.ny),
                z = int(g.cells[k] / layer);
      const double tonnes = problem.tonnage.empty() ? 1.0 : problem.tonnage[b];
      // A block that fails here is not a violation; it only widens the gap between minedTonnes and
      // widthTonnes. One fitting rectangle is enough, and the break keeps the tonnes from counting
      // twice.
      if (!g.widthShapes[t].empty()) {
        report.shapes[t].minedTonnes += tonnes;
        bool wide = false;
        for (const Rectangle& r : g.widthShapes[t])
          if (inSome(r, x, y, z, [t](int q) { return q == kAir || q == t; })) {
            report.shapes[t].widthTonnes += tonnes;
            wide = true;
            break;
          }
        if (narrow && !wide)
          (*narrow)[b] = 1;
      }
      // Under the lowest bench counts as unmined, so a block there is a floor from its period to
      // the horizon.
      const int below = z == 0 ? kUnmined : period[size_t(g.cells[k] - layer)];
      if (below == kAir)
        continue; // open below: no floor here
      Rectangle checked{1, 1};
      // The block is a floor from its own period until the one below is mined: mined in 2 with the
      // cell below in 5, it is tested for 2, 3 and 4. If the cell below goes in the same period or
      // earlier, the loop does not run.
      for (int u = t; u < std::min(below, T); ++u) {
        const Rectangle r = g.bottomShape[u];
        if ((r.x == 1 && r.y == 1) || r == checked)
          continue;
        // The pit only grows with u, so a floor that fits a rectangle still fits it later; a
        // failing one is noted once while the rule stays the same.
        checked = r;
        if (!inSome(r, x, y, z, [u](int q) { return q == kAir || q <= u; })) {
          ++report.shapes[u].narrowFloors;
          note(report, "block " + std::to_string(b) + " is a floor of the pit of period " +
                           std::to_string(u) + " narrower than its bottom width");
        }
      }
    }
  }
}

} // namespace

std::vector<std::uint8_t> ScheduleChecker::narrowBlocks(const Problem& problem, const Schedule& schedule) {
  std::vector<std::uint8_t> narrow(problem.blockCount, 0);
  // checkShapes reads a period for each block of the grids, so a schedule of another size gets all
  // zeros instead.
  if (static_cast<BlockIndex>(schedule.period.size()) != problem.blockCount)
    return narrow;
  CheckReport report;
  checkShapes(problem, schedule, report, &narrow);
  return narrow;
}

CheckReport ScheduleChecker::check(const Problem& problem, const Schedule& schedule,
                                   double tolerance) {
  CheckReport report;
  const BlockIndex n = problem.blockCount;
  const int T = problem.periodCount;
  const int D = problem.destinationCount;
  if (static_cast<BlockIndex>(schedule.period.size()) != n ||
      static_cast<BlockIndex>(schedule.destination.size()) != n ||
      (!schedule.processed.empty() && static_cast<BlockIndex>(schedule.processed.size()) != n)) {
    note(report, "schedule size differs from the number of blocks");
    return report;
  }
  auto discount = [&](int t) { return problem.periodDiscount.empty() ? 1.0 : problem.periodDiscount[t]; };
  // Values lie block by block, D to a block: with D = 3, block 4 and destination 1 are at index
  // 13.
  auto valueAt = [&](BlockIndex b, int d, int t) {
    const int range = problem.rangeOfPeriod.empty() ? 0 : problem.rangeOfPeriod[t];
    return problem.valueRanges[range][static_cast<size_t>(b) * D + d];
  };
  // Processing period of every mined block; -1 when the schedule is unusable there.
  std::vector<int> processedIn(n, -1);
  for (BlockIndex b = 0; b < n; ++b) {
    const int t = schedule.period[b];
    const int p = schedule.processed.empty() ? t : schedule.processed[b];
    if (t < 0) {
      if (!schedule.processed.empty() && p >= 0)
        note(report, "block " + std::to_string(b) + " is processed but never mined");
      continue;
    }
    if (t >= T) {
      note(report, "block " + std::to_string(b) + " in period " + std::to_string(t) +
                       " beyond the horizon");
      continue;
    }
    const int d = schedule.destination[b];
    if (d < 0 || d >= D) {
      note(report, "block " + std::to_string(b) + " sent to missing destination " +
                       std::to_string(d));
      continue;
    }
    if (p < t || p >= T) {
      note(report, "block " + std::to_string(b) + " mined in " + std::to_string(t) +
                       " is processed in period " + std::to_string(p));
      continue;
    }
    // Set only once period, destination and processing period are in range; blocks skipped above
    // keep -1 and use no resource. Blocks that fail a later test still count there.
    processedIn[b] = p;
    if (!problem.fixedDestination.empty() && problem.fixedDestination[b] >= 0 &&
        problem.fixedDestination[b] != d)
      note(report, "block " + std::to_string(b) + " leaves its predefined destination");
    const int slots = problem.precedence->slotCount(b);
    for (int s = 0; s < slots; ++s) {
      BlockIndex q = problem.precedence->predecessor(b, s);
      if (q < 0)
        continue;
      // The same period is allowed. A predecessor beyond the horizon also fails, its period being
      // greater than t.
      if (schedule.period[q] < 0 || schedule.period[q] > t)
        note(report, "block " + std::to_string(b) + " (period " + std::to_string(t) +
                         ") mined before its predecessor " + std::to_string(q));
    }
    if (p == t) {
      report.objective += valueAt(b, d, t) * discount(t);
      continue;
    }
    // Waiting on a stockpile: mining cost when mined, the rest when processed.
    if (problem.stockpiled.empty() || !problem.stockpiled[d]) {
      note(report, "block " + std::to_string(b) + " waits on destination " + std::to_string(d) +
                       ", which has no stockpile");
      continue;
    }
    // With mining value -2 at discount 1, and 10 - 1 = 9 on reclaim at discount 0.81, the block
    // adds -2 + 7.29 = 5.29.
    const double reclaim = valueAt(b, d, p) + problem.stockReclaimValue[b];
    if (!(reclaim > 0))
      note(report, "block " + std::to_string(b) + " waits on a stockpile though processing it "
                   "brings nothing");
    report.objective += problem.stockMiningValue[b] * discount(t) + reclaim * discount(p);
  }
  for (size_t r = 0; r < problem.resources.size(); ++r) {
    const Resource& res = problem.resources[r];
    std::vector<double> total(T, 0.0), weight(T, 0.0);
    auto count = [&](const std::vector<ResourceUse>& uses, std::vector<double>& into) {
      for (const ResourceUse& u : uses) {
        // t may lie beyond the horizon, but p is then -1 and the block is skipped before `into` is
        // indexed.
        const int t = schedule.period[u.block], p = processedIn[u.block];
        if (t < 0 || p < 0 || schedule.destination[u.block] != u.destination)
          continue;
        if (res.timing == Timing::Mined)
          into[t] += u.amount;
        else if (res.timing == Timing::Processed)
          into[p] += u.amount;
        else
          for (int k = t; k < p; ++k)
            into[k] += u.amount;
      }
    };
    count(res.uses, total);
    if (res.ratio())
      count(res.weights, weight);
    for (int t = 0; t < T; ++t) {
      double measure = total[t];
      if (res.ratio()) {
        if (!(weight[t] > 1e-12))
          continue; // nothing counted: an average meets any bound
        measure /= weight[t];
      }
      const Bounds& b = res.perPeriod[t];
      for (int side = 0; side < 2; ++side) {
        const double bound = side == 0 ? b.lower : b.upper;
        const double penalty = side == 0 ? res.penaltyBelow : res.penaltyAbove;
        // The slack is relative for bounds above 1 in size and absolute below: a tolerance of 1e-6
        // allows 0.002 at 2000.
        const double slack = tolerance * std::max(1.0, std::fabs(bound));
        const double miss = side == 0 ? bound - measure : measure - bound;
        // A finite penalty makes a bound soft: any miss is priced, without slack. An infinite one
        // makes it hard, and a miss beyond the slack is a violation.
        if (!std::isfinite(bound) || !(miss > (std::isfinite(penalty) ? 0.0 : slack)))
          continue;
        if (!std::isfinite(penalty)) {
          note(report, res.name + " in period " + std::to_string(t) + ": " +
                           fixed(measure, 6) + (side == 0 ? " below " : " above ") + fixed(bound, 6));
          continue;
        }
        Miss m;
        m.resource = r;
        m.period = t;
        m.below = side == 0;
        m.measure = measure;
        m.bound = bound;
        // A lower bound of 100 with a measure of 90 and a penalty of 3 costs 30; the schedule
        // stays feasible.
        m.cost = penalty * miss;
        report.penalty += m.cost;
        report.misses.push_back(m);
      }
    }
  }
  // Taken off once, after all resources have added their misses.
  report.objective -= report.penalty;
  checkShapes(problem, schedule, report);
  return report;
}

// The pit has no periods, so values come from the first range, undiscounted, and no resource is
// checked.
CheckReport ScheduleChecker::checkPit(const Problem& problem, const std::vector<std::uint8_t>& pit) {
  CheckReport report;
  if (static_cast<BlockIndex>(pit.size()) != problem.blockCount) {
    note(report, "pit size differs from the number of blocks");
    return report;
  }
  const int D = problem.destinationCount;
  for (BlockIndex b = 0; b < problem.blockCount; ++b) {
    if (!pit[b])
      continue;
    std::vector<BlockIndex> preds;
    problem.precedence->appendPredecessors(b, preds);
    for (BlockIndex p : preds)
      if (!pit[p])
        note(report, "block " + std::to_string(b) + " in the pit without its predecessor " +
                         std::to_string(p));
    // Needs at least one destination. The best value is added even when negative, since a block in
    // the pit has to be paid for.
    double best = problem.valueRanges[0][static_cast<size_t>(b) * D];
    for (int d = 1; d < D; ++d)
      best = std::max(best, problem.valueRanges[0][static_cast<size_t>(b) * D + d]);
    report.objective += best;
  }
  return report;
}

} // namespace optcore
