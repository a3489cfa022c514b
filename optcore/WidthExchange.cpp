/*
 * Moves blocks between neighbouring periods so that fewer tonnes lie in places too narrow for the
 * width rules. run prices a narrow tonne and hands out cuts, groups of K consecutive periods, to a
 * thread pool. For each cut solveCut works on a private copy of the schedule: around each narrow
 * block it gathers a band, solveBand solves a small integer program over it, and applyMoves keeps
 * the answer if it holds and gains. run then applies each cut's net moves to the real schedule
 * through the same check. Only periods change; destinations stay.
 */
#include "optcore/WidthExchange.h"

#include "optcore/CbcProgram.h"
#include "optcore/RunControl.h"
#include "optcore/ShapeCells.h"

#include <CoinFinite.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

namespace optcore {

namespace {

// gridOf and cellOf run over active blocks. A negative gridOf marks a block without a grid, so it
// must be tested before grids is indexed with it.
struct Cells {
  std::vector<ShapeCells> grids;
  std::vector<std::int32_t> gridOf;
  std::vector<std::int64_t> cellOf;
};

// What one program found: the band blocks that change period.
struct Moves {
  // block and period run in parallel. solved says that a search ran, even when it found nothing to
  // move.
  std::vector<std::int32_t> block;
  std::vector<int> period;
  double gain = 0.0; // the program's own measure
  bool solved = false;
};

// Without tonnages each block weighs 1, and every narrow total becomes a block count.
double tonnesOf(const ScheduleModel& model, std::int32_t i) {
  const Problem& p = *model.problem;
  return p.tonnage.empty() ? 1.0 : p.tonnage[model.blockOf[i]];
}

bool isWide(const Cells& cells, const std::vector<std::int32_t>& period, std::int32_t i) {
  return wideInPeriod(cells.grids, cells.gridOf, cells.cellOf, period, i);
}

// Active blocks on the same bench within (rx, ry) cells of block i (i included).
template <class F>
void forAround(const Cells& cells, std::int32_t i, int rx, int ry, F&& f) {
  forBlocksAround(cells.grids[cells.gridOf[i]], cells.cellOf[i], rx, ry, f);
}

// The program over `band` (blocks of periods j..j+K-1, each to go into one of them), every
// other block fixed. Reads s only.
Moves solveBand(const ScheduleModel& model, const ActiveSchedule& s, const Cells& cells, int j, int K,
                const std::vector<std::int32_t>& band, double worth, const WidthExchange::Options& o,
                RunControl& control, double deadline) {
  Moves out;
  const int T = model.T;
  auto inRange = [&](int t) { return t >= j && t < j + K; };
  if (band.empty())
    return out;
  std::unordered_map<std::int32_t, int> col; // band block -> its first column (K in a row)
  col.reserve(band.size() * 2);
  // Columns come in three groups: K per band block, one per rectangle placement, one per judged
  // block. With K = 2, the band block at position 3 owns columns 6 and 7, for periods j and j + 1.
  for (size_t b = 0; b < band.size(); ++b)
    col[band[b]] = int(b) * K;
  auto columnOf = [&](std::int32_t i) {
    auto it = col.find(i);
    return it == col.end() ? -1 : it->second;
  };
  const int blockColumns = int(band.size()) * K;

  std::vector<double> colLower, colUpper, objective, start;
  colLower.assign(blockColumns, 0.0);
  colUpper.assign(blockColumns, 1.0);
  objective.assign(blockColumns, 0.0);
  start.assign(blockColumns, 0.0);
  for (size_t b = 0; b < band.size(); ++b) {
    const std::int32_t i = band[b];
    // The destination is held fixed, so a block's value depends on its period alone.
    const int d = s.destination[i];
    for (int k = 0; k < K; ++k)
      objective[b * K + k] = model.v(i, j + k, d);
    // The start is the present schedule. Band blocks must already lie in periods j..j+K-1, or this
    // would write into another block's columns.
    start[b * K + (s.period[i] - j)] = 1.0;
  }
  // Rows, kept as compressed rows.
  std::vector<int> rowIndex;
  std::vector<double> rowElement, rowLower, rowUpper;
  std::vector<CoinBigIndex> rowStart{0};
  // Closes the row made of the entries pushed since the last call. rowStart keeps one entry more
  // than there are rows, which the row lengths below rely on.
  auto endRow = [&](double lo, double up) {
    rowLower.push_back(lo);
    rowUpper.push_back(up);
    rowStart.push_back(CoinBigIndex(rowIndex.size()));
  };
  // One period each.
  for (size_t b = 0; b < band.size(); ++b) {
    for (int k = 0; k < K; ++k) {
      rowIndex.push_back(int(b) * K + k);
      rowElement.push_back(1.0);
    }
    endRow(1.0, 1.0);
  }
  // Precedence: inside the band as rows, to fixed blocks as bounds.
  for (size_t b = 0; b < band.size(); ++b) {
    const std::int32_t i = band[b];
    for (std::int64_t e = model.predStart[i]; e < model.predStart[i + 1]; ++e) {
      const std::int32_t a = model.preds[e];
      const int ca = columnOf(a);
      if (ca >= 0) {
        if (K == 2) { // period(a) <= period(i): a late forces i late
          rowIndex.insert(rowIndex.end(), {ca + 1, int(b) * K + 1});
          rowElement.insert(rowElement.end(), {1.0, -1.0});
          endRow(-COIN_DBL_MAX, 0.0);
        } else {
          // The weighted sum is the block's period counted from j, so the row says that a may not
          // come later than i. With a in j + 2 and i in j + 1 it gives 2 - 1 = 1 > 0, which is
          // forbidden. Period j has weight 0 and needs no entry.
          for (int k = 1; k < K; ++k) {
            rowIndex.push_back(ca + k);
            rowElement.push_back(double(k));
            rowIndex.push_back(int(b) * K + k);
            rowElement.push_back(-double(k));
          }
          endRow(-COIN_DBL_MAX, 0.0);
        }
      } else {
        // Closes the periods before the fixed predecessor's: with j = 4, K = 3 and pa = 5, only
        // period 4 is closed.
        const int pa = s.period[a];
        for (int k = 0; k < K && j + k < pa; ++k)
          colUpper[b * K + k] = 0.0;
      }
    }
    for (std::int64_t e = model.succStart[i]; e < model.succStart[i + 1]; ++e) {
      const std::int32_t c = model.succs[e];
      if (columnOf(c) >= 0)
        continue;
      // A successor without a period sets no limit. Otherwise the block may not move past it: with
      // pc = 4 and j = 4, every period after the first is closed.
      const int pc = s.period[c];
      if (pc >= 0)
        for (int k = 0; k < K; ++k)
          if (j + k > pc)
            colUpper[b * K + k] = 0.0;
    }
  }
  // Hard rows of the program's periods.
  for (int r = 0; r < model.R; ++r) {
    // Stocked rows are left out of the program, but applyMoves tests every row, so a move that
    // breaks one is still turned down there.
    if (model.timing[r] == Timing::Stocked)
      continue;
    for (int k = 0; k < K; ++k) {
      const size_t row = size_t(r) * T + j + k;
      // Becomes the use by blocks outside the band, which is taken off both bounds. If 100 is used
      // now, 30 of it by band blocks, and the limit is 110, the band may use 110 - 70 = 40.
      double fixed = s.used[row];
      const size_t first = rowIndex.size();
      for (size_t b = 0; b < band.size(); ++b) {
        const double u = model.q(r, band[b], s.destination[band[b]]);
        if (u == 0.0)
          continue;
        if (s.period[band[b]] == j + k)
          fixed -= u;
        rowIndex.push_back(int(b) * K + k);
        rowElement.push_back(u);
      }
      // No band block touches this row, so the program cannot change it.
      if (rowIndex.size() == first)
        continue;
      // What holds now stays allowed (rounding at the bounds).
      const double up = std::max(model.upper[row], s.used[row]);
      const double lo = std::isfinite(model.lower[row]) ? std::min(model.lower[row], s.used[row]) : -COIN_DBL_MAX;
      endRow(std::isfinite(lo) ? lo - fixed : -COIN_DBL_MAX, std::isfinite(up) ? up - fixed : COIN_DBL_MAX);
    }
  }
  // Rule rectangles of the program's periods through band blocks and the blocks around them
  // whose width the band decides.
  std::vector<std::int32_t> judged; // blocks with a wide column
  std::unordered_map<std::int32_t, std::vector<int>> cover; // block -> rectangle columns over it
  std::unordered_map<std::uint64_t, int> placed; // (grid, anchor cell, rule, period) -> column
  int columns = blockColumns;
  std::vector<std::pair<int, std::vector<int>>> linkRows; // rectangle column, band columns it needs
  std::vector<std::int32_t> candidates;
  {
    // Bands overlap in reach, so a block near several band blocks would be listed more than once
    // without this set.
    std::unordered_map<std::int32_t, char> inCand;
    for (std::int32_t i : band) {
      const ShapeCells& g = cells.grids[cells.gridOf[i]];
      forAround(cells, i, g.reachX, g.reachY, [&](std::int32_t a, int) {
        if (inRange(s.period[a]) && inCand.emplace(a, 1).second)
          candidates.push_back(a);
      });
    }
  }
  std::vector<int> cellsOfRect;
  for (std::int32_t i : candidates) {
    const ShapeCells& g = cells.grids[cells.gridOf[i]];
    const std::int64_t cell = cells.cellOf[i];
    const int x = int(cell % g.nx), y = int((cell / g.nx) % g.ny);
    // First cell of the block's bench. With nx = 10, ny = 5 and layer = 50, cell 73 has x = 3, y =
    // 2 and base 50.
    const std::int64_t base = cell / g.layer * g.layer;
    const bool inBand = columnOf(i) >= 0;
    // Set when a fixed block is wide whatever the band does; it also ends all the loops below.
    bool wideAnyway = false;
    std::vector<int> over;
    for (int k = 0; k < K && !wideAnyway; ++k) {
      const int p = j + k;
      // A fixed block is judged in its own period only, a band block in each of the K periods it
      // may take.
      if (!inBand && s.period[i] != p)
        continue;
      const auto& shapes = g.rules->widthShapes[p];
      if (shapes.empty()) {
        wideAnyway = !inBand; // no rule in its period
        continue;
      }
      for (size_t ri = 0; ri < shapes.size() && !wideAnyway; ++ri) {
        const Rectangle& r = shapes[ri];
        if (!wider(r)) {
          wideAnyway = !inBand;
          continue;
        }
        // Visits each placement that covers (x, y): a rectangle 3 cells long over x = 5 can start
        // at 3, 4 or 5.
        for (int ay = y - r.y + 1; ay <= y && !wideAnyway; ++ay)
          for (int ax = x - r.x + 1; ax <= x && !wideAnyway; ++ax) {
            if (ax < 0 || ay < 0 || ax + r.x > g.nx || ay + r.y > g.ny)
              continue;
            bool ok = true;
            cellsOfRect.clear();
            for (int yy = ay; yy < ay + r.y && ok; ++yy)
              for (int xx = ax; xx < ax + r.x && ok; ++xx) {
                const std::int32_t a = g.at[base + std::int64_t(yy) * g.nx + xx];
                // Air does not spoil a rectangle; any other negative entry does.
                if (a == kAir)
                  continue;
                if (a < 0) {
                  ok = false;
                  break;
                }
                const int ca = columnOf(a);
                if (ca >= 0) {
                  // The bounds already bar this block from the period, so the rectangle can never
                  // be held.
                  if (colUpper[ca + k] == 0.0)
                    ok = false;
                  else
                    cellsOfRect.push_back(ca + k);
                } else if (s.period[a] != p) {
                  ok = false;
                }
              }
            if (!ok)
              continue;
            // Every block under the rectangle is fixed and in period p. Only a fixed block gets
            // here, since a band block would have added its own column.
            if (cellsOfRect.empty()) {
              wideAnyway = true; // fixed and held whatever the band does
              break;
            }
            // Blocks under the same placement share one column. Keys stay distinct as long as ri
            // is below 64 and k below 8; raising either limit means changing these factors.
            const std::uint64_t key = (((std::uint64_t(cells.gridOf[i]) << 40) ^ std::uint64_t(base + std::int64_t(ay) * g.nx + ax)) * 64 + ri) * 8 + std::uint64_t(k);
            auto [it, fresh] = placed.emplace(key, columns);
            if (fresh) {
              // The needed cells depend on the placement and period alone, not on the block that
              // met it first, so they are recorded once.
              linkRows.push_back({columns, cellsOfRect});
              ++columns;
            }
            over.push_back(it->second);
          }
      }
    }
    // Blocks that are wide anyway, or that no rectangle can cover, get no column: a constant would
    // not change which solution is best.
    if (wideAnyway || over.empty())
      continue; // its width is no business of the program
    judged.push_back(i);
    cover[i] = std::move(over);
  }
  const int wideFirst = columns;
  columns += int(judged.size());
  // New columns are free between 0 and 1; bounds already closed for the block columns are kept.
  colLower.resize(columns, 0.0);
  colUpper.resize(columns, 1.0);
  objective.resize(columns, 0.0);
  start.resize(columns, 0.0);
  // Turns tonnes into money so that width and value share one objective: with o.price = 0.5 and
  // worth = 4, making 1000 t wide is worth 2000.
  const double price = o.price * worth;
  for (size_t w = 0; w < judged.size(); ++w)
    objective[wideFirst + w] = price * tonnesOf(model, judged[w]);
  // A rectangle held only with its band cells in its period; a block wide only under one.
  for (const auto& [c, need] : linkRows) {
    for (int n : need) {
      rowIndex.insert(rowIndex.end(), {c, n});
      rowElement.insert(rowElement.end(), {1.0, -1.0});
      endRow(-COIN_DBL_MAX, 0.0);
    }
    // The start must satisfy the link rows and credit the width that exists today; otherwise the
    // gain computed below would count it as new.
    bool held = true;
    for (int n : need)
      held = held && start[n] > 0.5;
    start[c] = held ? 1.0 : 0.0;
  }
  // The row keeps the column at or below the sum of its rectangles, and its upper bound of 1 stops
  // two rectangles from paying twice for the same block.
  for (size_t w = 0; w < judged.size(); ++w) {
    rowIndex.push_back(wideFirst + int(w));
    rowElement.push_back(1.0);
    bool held = false;
    for (int c : cover[judged[w]]) {
      rowIndex.push_back(c);
      rowElement.push_back(-1.0);
      held = held || start[c] > 0.5;
    }
    endRow(-COIN_DBL_MAX, 0.0);
    start[wideFirst + w] = held ? 1.0 : 0.0;
  }

  const int rows = int(rowLower.size());
  std::vector<int> rowLength(rows);
  for (int r = 0; r < rows; ++r)
    rowLength[r] = int(rowStart[r + 1] - rowStart[r]);
  // The first argument is false because the entries are stored by rows, so columns are the minor
  // dimension and rows the major one.
  CoinPackedMatrix matrix(false, columns, rows, CoinBigIndex(rowIndex.size()), rowElement.data(), rowIndex.data(),
                          rowStart.data(), rowLength.data());
  const std::vector<double> x =
      maximiseFromStart(matrix, colLower, colUpper, objective, rowLower, rowUpper, columns, start, control, deadline);
  // Set before the empty check, so a program that returns no solution is still counted.
  out.solved = true;
  if (x.empty())
    return out;
  double current = 0.0;
  for (int c = 0; c < columns; ++c)
    current += start[c] * objective[c];
  double found = 0.0;
  // Rounding removes the solver's tolerance, so 0.9999999 counts as 1 and not as a tiny loss.
  for (int c = 0; c < columns; ++c)
    found += std::round(x[c]) * objective[c];
  // Asks for a real improvement: at an objective of 5,000,000 the gain must exceed 0.5. Written as
  // a negation so that NaN counts as no gain.
  if (!(found - current > 1e-7 * std::max(1.0, std::fabs(current))))
    return out;
  out.gain = found - current;
  // Blocks that keep their period are left out, so an unchanged band gives an empty list.
  for (size_t b = 0; b < band.size(); ++b)
    for (int k = 0; k < K; ++k)
      if (x[b * K + k] > 0.5 && j + k != s.period[band[b]]) {
        out.block.push_back(band[b]);
        out.period.push_back(j + k);
      }
  return out;
}

// Applies moves to s and keeps them when the rows of periods [lo, hi) and precedence hold
// and the value plus the price of the tonnes made wide (around the blocks moved) gains.
bool applyMoves(const ScheduleModel& model, const Cells& cells, ActiveSchedule& s, const Moves& mv, int lo, int hi,
                double price, std::vector<std::uint8_t>& inRegion) {
  if (mv.block.empty())
    return false;
  const int T = model.T;
  // Only blocks within rule reach of a moved block can change width, so comparing narrow tonnes
  // over this region before and after gives the full difference.
  std::vector<std::int32_t> region;
  for (std::int32_t i : mv.block) {
    const ShapeCells& g = cells.grids[cells.gridOf[i]];
    forAround(cells, i, g.reachX, g.reachY, [&](std::int32_t a, int) {
      if (!inRegion[a]) {
        inRegion[a] = 1;
        region.push_back(a);
      }
    });
  }
  // The caller's scratch flags go back to zero here, since the next call expects them clear.
  for (std::int32_t a : region)
    inRegion[a] = 0;
  auto narrowIn = [&] {
    double x = 0.0;
    for (std::int32_t a : region)
      if (!isWide(cells, s.period, a))
        x += tonnesOf(model, a);
    return x;
  };
  // Both figures must be taken before the first removal, as the gain is measured against them.
  const double before = narrowIn(), valueBefore = s.value;
  std::vector<int> was(mv.block.size()), dest(mv.block.size());
  for (size_t k = 0; k < mv.block.size(); ++k) {
    was[k] = s.period[mv.block[k]];
    dest[k] = s.destination[mv.block[k]];
    ListScheduler::remove(model, s, mv.block[k]);
  }
  // All moved blocks are taken out before any goes in, so the new state is built from the unmoved
  // blocks alone.
  for (size_t k = 0; k < mv.block.size(); ++k)
    ListScheduler::place(model, s, mv.block[k], mv.period[k], dest[k], mv.period[k]);
  bool ok = true;
  for (int r = 0; r < model.R && ok; ++r)
    for (int t = lo; t < hi && ok; ++t) {
      const size_t row = size_t(r) * T + t;
      const double u = model.upper[row], l = model.lower[row];
      // The slack grows with the bound: a limit of 1,000,000 tolerates 0.1 above it. An infinite
      // upper bound never fails.
      ok = !(s.used[row] > u + 1e-7 * std::max(1.0, std::fabs(u))) &&
           !(std::isfinite(l) && s.used[row] < l - 1e-7 * std::max(1.0, std::fabs(l)));
    }
  // Precedence is tested against the schedule as it stands now, not as the program saw it. A
  // predecessor must have a period; a successor may have none.
  for (size_t k = 0; k < mv.block.size() && ok; ++k) {
    const std::int32_t i = mv.block[k];
    for (std::int64_t e = model.predStart[i]; e < model.predStart[i + 1] && ok; ++e)
      ok = s.period[model.preds[e]] >= 0 && s.period[model.preds[e]] <= s.period[i];
    for (std::int64_t e = model.succStart[i]; e < model.succStart[i + 1] && ok; ++e)
      ok = s.period[model.succs[e]] < 0 || s.period[model.succs[e]] >= s.period[i];
  }
  // Exact change in value plus the price of tonnes no longer narrow. It decides alone; the
  // program's own gain is not used.
  const double gain = (s.value - valueBefore) + price * (before - narrowIn());
  if (ok && gain > 1e-9 * std::max(1.0, std::fabs(valueBefore)))
    return true;
  for (std::int32_t i : mv.block)
    ListScheduler::remove(model, s, i);
  // Restores the old state. One old period serves both arguments because movable admits only
  // blocks whose processed period equals their period.
  for (size_t k = 0; k < mv.block.size(); ++k)
    ListScheduler::place(model, s, mv.block[k], was[k], dest[k], was[k]);
  return false;
}

// The exchanges at the cut after period j (periods j..j+K-1) on a copy of s: small programs
// over windows around the narrow blocks of those periods (the window's blocks of the
// program's periods on its bench and the benches near it), each kept on the copy when it
// gains. Returns every block whose period changed, with its new period.
Moves solveCut(const ScheduleModel& model, const ActiveSchedule& s0, const Cells& cells, int j, int K, double worth,
               const WidthExchange::Options& o, RunControl& control, double deadline, int& programs, int& kept) {
  Moves out;
  const std::int32_t m = model.activeCount();
  // Other tasks read s0 at the same time, so changes go to this copy. Later windows build on what
  // earlier ones kept.
  ActiveSchedule s = s0;
  auto inRange = [&](int t) { return t >= j && t < j + K; };
  auto movable = [&](std::int32_t i) {
    // The sign test must come first, as window cells may hold negative markers instead of a block.
    return i >= 0 && inRange(s.period[i]) && s.processed[i] == s.period[i] && cells.gridOf[i] >= 0;
  };
  std::vector<std::int32_t> seeds;
  for (std::int32_t i = 0; i < m; ++i)
    if (movable(i) && !isWide(cells, s.period, i))
      seeds.push_back(i);
  std::vector<std::uint8_t> done(m, 0), inRegion(m, 0), inBand(m, 0);
  std::vector<std::int32_t> band;
  const int h = o.radius;
  for (std::int32_t seed : seeds) {
    if (control.elapsedSeconds() >= deadline)
      break;
    // The seed list was made before any move; an earlier window may have widened this block or
    // covered it already.
    if (done[seed] || isWide(cells, s.period, seed))
      continue;
    // The window: plan cells within h of the seed on benches within o.benches of it.
    const ShapeCells& g = cells.grids[cells.gridOf[seed]];
    const std::int64_t cell = cells.cellOf[seed];
    const int x = int(cell % g.nx), y = int((cell / g.nx) % g.ny), z = int(cell / g.layer);
    band.clear();
    bool mixed = false;
    for (int zz = std::max(0, z - o.benches); zz <= std::min(g.nz - 1, z + o.benches); ++zz)
      for (int yy = std::max(0, y - h); yy <= std::min(g.ny - 1, y + h); ++yy)
        for (int xx = std::max(0, x - h); xx <= std::min(g.nx - 1, x + h); ++xx) {
          const std::int32_t a = g.at[std::int64_t(zz) * g.layer + std::int64_t(yy) * g.nx + xx];
          if (movable(a) && !inBand[a]) {
            inBand[a] = 1;
            band.push_back(a);
            mixed = mixed || s.period[a] != s.period[seed];
          }
        }
    for (std::int32_t a : band)
      inBand[a] = 0;
    // Narrow blocks near the seed are this window's business too.
    for (std::int32_t a : band)
      if (std::abs(int(cells.cellOf[a] % g.nx) - x) <= h / 2 && std::abs(int((cells.cellOf[a] / g.nx) % g.ny) - y) <= h / 2 &&
          cells.cellOf[a] / g.layer == z)
        done[a] = 1;
    // With every band block in the seed's period there is nothing to exchange with, so no program
    // is spent.
    if (!mixed)
      continue;
    // A program stops at its own time limit or at the cut's deadline, whichever comes first.
    const double end = std::min(deadline, control.elapsedSeconds() + o.programSeconds);
    const Moves mv = solveBand(model, s, cells, j, K, band, worth, o, control, end);
    programs += mv.solved ? 1 : 0;
    if (applyMoves(model, cells, s, mv, j, j + K, o.price * worth, inRegion))
      ++kept;
  }
  // Comparing with the input yields net moves: a block moved away and back again by two windows is
  // not reported.
  for (std::int32_t i = 0; i < m; ++i)
    if (s.period[i] != s0.period[i]) {
      out.block.push_back(i);
      out.period.push_back(s.period[i]);
    }
  out.solved = true;
  return out;
}

} // namespace

WidthExchange::Result WidthExchange::run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                                         double deadline, const Options& o) {
  Result result;
  result.valueBefore = result.valueAfter = s.value;
  const std::int32_t m = model.activeCount();
  const int T = model.T;
  // An exchange needs two periods and at least one grid with shapes.
  if (T < 2 || model.problem->shapeGrids.empty())
    return result;
  Cells cells;
  mapShapeCells(model, cells.grids, cells.gridOf, cells.cellOf);
  // Must be done before the first exchange, because solveBand and applyMoves use the reach to find
  // the blocks a move can affect.
  for (ShapeCells& g : cells.grids)
    ruleReach(*g.rules, false, g.reachX, g.reachY);
  auto narrow = [&] {
    double x = 0.0;
    for (std::int32_t i = 0; i < m; ++i)
      if (!isWide(cells, s.period, i))
        x += tonnesOf(model, i);
    return x;
  };
  result.narrowBefore = result.narrowAfter = narrow();
  if (result.narrowBefore <= 0.0)
    return result;
  double worth = 0.0;
  {
    double mined = 0.0;
    for (std::int32_t i = 0; i < m; ++i)
      if (s.period[i] >= 0)
        mined += tonnesOf(model, i);
    // Average value per mined tonne: 2,000,000 over 500,000 t gives 4. The absolute value keeps
    // width worth something in a schedule that loses money.
    worth = mined > 0.0 ? std::fabs(s.value) / mined : 0.0;
  }
  const int K = std::max(2, o.periods);
  TaskPool pool(o.threads);
  std::vector<std::uint8_t> inRegion(m, 0);
  for (int pass = 0; pass < o.passes; ++pass) {
    int keptNow = 0;
    // Shifting the first cut lets every pair of neighbouring periods share a program. With T = 7
    // and K = 3 the phases cut at 0 and 3, then 1 and 4, then 2 and 5.
    for (int phase = 0; phase < K; ++phase) {
      std::vector<int> cuts;
      for (int j = phase; j + 1 < T; j += K)
        cuts.push_back(j);
      if (cuts.empty() || control.elapsedSeconds() >= deadline)
        continue;
      std::vector<Moves> found(cuts.size());
      std::vector<int> programs(cuts.size(), 0), kept(cuts.size(), 0);
      // Each batch gets its share of what is left.
      const int rounds = int((cuts.size() + pool.threads() - 1) / pool.threads());
      // Example: 5 cuts on 2 threads take 3 rounds. With K = 2 and 3 passes, the second pass
      // starts with 6 - 2 = 4 batches left, so 120 s give each cut 120 / 12 = 10 s.
      const int batchesLeft = K * o.passes - (pass * K + phase);
      const double share = (deadline - control.elapsedSeconds()) / std::max(1, rounds * batchesLeft);
      const double batchEnd = control.workMode() ? deadline : control.elapsedSeconds() + rounds * share;
      pool.run(control, int(cuts.size()), [&](int w, RunControl& c) {
        // A task with almost no time left returns at once; its empty move list is then refused by
        // applyMoves.
        const double end = std::min({deadline, batchEnd, c.elapsedSeconds() + share});
        if (end - c.elapsedSeconds() < 0.05)
          return;
        // The tasks share s for reading, so it must not change while they run; each writes only to
        // its own slot w. The last cut may cover fewer than K periods: with T = 7, the cut at 5
        // gets 2.
        found[w] = solveCut(model, s, cells, cuts[w], std::min(K, T - cuts[w]), worth, o, c, end, programs[w], kept[w]);
      });
      control.checkCancel();
      // Cuts of a batch touch disjoint periods; each is checked again as it is applied.
      for (size_t w = 0; w < cuts.size(); ++w) {
        result.programs += programs[w];
        // A cut is taken whole or not at all. Its programs are counted either way, its kept
        // exchanges only when it is taken.
        if (applyMoves(model, cells, s, found[w], cuts[w], std::min(T, cuts[w] + K), o.price * worth, inRegion)) {
          result.kept += kept[w];
          keptNow += kept[w];
          result.moved += static_cast<long long>(found[w].block.size());
        }
      }
    }
    // A pass that changed nothing leaves the same schedule, so the remaining passes are dropped.
    if (keptNow == 0)
      break;
  }
  result.valueAfter = s.value;
  // Counted afresh over all active blocks instead of being summed from the gains of the single
  // cuts.
  result.narrowAfter = narrow();
  control.info("Width exchanges: " + std::to_string(result.programs) + " programs, " + std::to_string(result.kept) +
               " kept, " + std::to_string(result.moved) + " blocks moved, narrow " +
               std::to_string(std::llround(result.narrowBefore)) + " -> " +
               std::to_string(std::llround(result.narrowAfter)) + " t, value " +
               std::to_string(std::llround(result.valueBefore)) + " -> " + std::to_string(std::llround(result.valueAfter)));
  return result;
}

} // namespace optcore
