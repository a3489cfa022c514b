#include "optcore/WindowOptimizer.h"

#include "optcore/CbcProgram.h"
#include "optcore/RunControl.h"
#include "optcore/StepMeter.h"

#include <CoinFinite.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace optcore {

double WindowOptimizer::improve(const ScheduleModel& model, ActiveSchedule& s, int first,
                                int length, double seconds, RunControl& control,
                                const std::vector<std::uint8_t>* only, const PeriodRange* range) {
  const int T = model.T, D = model.D;
  const int last = std::min(T, first + length) - 1;
  const int periods = last - first + 1;
  if (periods < 2)
    return 0.0;
  control.checkCancel();
  const std::int32_t m = model.activeCount();
  // The window's blocks: those mined in it and processed at once. Blocks that wait on a
  // stockpile stay where they are and bound their neighbours' periods.
  std::vector<std::int32_t> blocks;
  std::vector<std::int32_t> local(m, -1);
  for (std::int32_t i = 0; i < m; ++i)
    if (s.period[i] >= first && s.period[i] <= last && s.processed[i] == s.period[i] &&
        (!only || (*only)[i])) {
      local[i] = static_cast<std::int32_t>(blocks.size());
      blocks.push_back(i);
    }
  if (blocks.size() < 2)
    return 0.0;
  // Periods each block may take: after its predecessors outside the program, before its
  // mined successors outside it.
  std::vector<int> earliest(blocks.size(), 0), latest(blocks.size(), periods - 1);
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::int32_t i = blocks[b];
    for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
      if (local[model.preds[k]] < 0)
        earliest[b] = std::max(earliest[b], s.period[model.preds[k]] - first);
    for (std::int64_t k = model.succStart[i]; k < model.succStart[i + 1]; ++k) {
      const std::int32_t c = model.succs[k];
      if (local[c] < 0 && s.period[c] >= 0)
        latest[b] = std::min(latest[b], s.period[c] - first);
    }
    if (range) {
      earliest[b] = std::max(earliest[b], range->earliest[i] - first);
      latest[b] = std::min(latest[b], range->latest[i] - first);
    }
  }
  // Column (block, period, destination); -1 when the destination or period is not allowed.
  const int perBlock = periods * D;
  std::vector<int> column(blocks.size() * perBlock, -1);
  std::vector<double> objective, colLower, colUpper;
  std::vector<double> start;
  int columns = 0;
  for (size_t b = 0; b < blocks.size(); ++b)
    for (int p = std::max(0, earliest[b]); p <= std::min(periods - 1, latest[b]); ++p)
      for (int d = 0; d < D; ++d)
        if (model.allowed[size_t(blocks[b]) * D + d]) {
          column[b * perBlock + p * D + d] = columns++;
          objective.push_back(model.v(blocks[b], first + p, d));
          colLower.push_back(0.0);
          colUpper.push_back(1.0);
          const bool now = s.period[blocks[b]] == first + p && s.destination[blocks[b]] == d;
          start.push_back(now ? 1.0 : 0.0);
        }
  const int blockColumns = columns;
  // Rows gathered in compressed form and handed over once (appending row by row copies
  // the whole matrix each time).
  std::vector<double> rowLower, rowUpper;
  std::vector<int> index, allIndex;
  std::vector<double> element, allElement;
  std::vector<CoinBigIndex> rowStart{0};
  std::vector<int> rowLength;
  auto addRow = [&](double lo, double hi) {
    allIndex.insert(allIndex.end(), index.begin(), index.end());
    allElement.insert(allElement.end(), element.begin(), element.end());
    rowLength.push_back(static_cast<int>(index.size()));
    rowStart.push_back(static_cast<CoinBigIndex>(allIndex.size()));
    rowLower.push_back(lo);
    rowUpper.push_back(hi);
    index.clear();
    element.clear();
  };
  // Every block stays in the window.
  for (size_t b = 0; b < blocks.size(); ++b) {
    for (int k = 0; k < perBlock; ++k)
      if (column[b * perBlock + k] >= 0) {
        index.push_back(column[b * perBlock + k]);
        element.push_back(1.0);
      }
    addRow(1.0, 1.0);
  }
  // Precedence inside the window: mined by period p implies the predecessor is too.
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::int32_t i = blocks[b];
    for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k) {
      const std::int32_t pb = local[model.preds[k]];
      if (pb < 0)
        continue; // outside the program: its period bounds the block's
      for (int p = 0; p + 1 < periods; ++p) {
        bool binds = false; // a row without the block's own columns up to p holds anyway
        for (int q = 0; q <= p; ++q)
          for (int d = 0; d < D; ++d) {
            int c = column[b * perBlock + q * D + d];
            if (c >= 0) {
              index.push_back(c);
              element.push_back(1.0);
              binds = true;
            }
            c = column[size_t(pb) * perBlock + q * D + d];
            if (c >= 0) {
              index.push_back(c);
              element.push_back(-1.0);
            }
          }
        if (binds) {
          addRow(-COIN_DBL_MAX, 0.0);
        } else {
          index.clear();
          element.clear();
        }
      }
    }
  }
  // What the window's blocks add to a total now; the rest of it stays.
  auto windowShare = [&](auto&& amount, int t) {
    double x = 0.0;
    for (std::int32_t i : blocks)
      if (s.period[i] == t)
        x += amount(i, s.destination[i]);
    return x;
  };
  // Hard rows of the window's periods.
  for (int r = 0; r < model.R; ++r) {
    if (model.timing[r] == Timing::Stocked)
      continue; // the window's blocks wait on no stockpile
    for (int p = 0; p < periods; ++p) {
      for (size_t b = 0; b < blocks.size(); ++b)
        for (int d = 0; d < D; ++d) {
          const int c = column[b * perBlock + p * D + d];
          const double q = model.q(r, blocks[b], d);
          if (c >= 0 && q != 0.0) {
            index.push_back(c);
            element.push_back(q);
          }
        }
      const size_t row = size_t(r) * T + first + p;
      const double fixed =
          s.used[row] - windowShare([&](std::int32_t i, int d) { return model.q(r, i, d); }, first + p);
      addRow(std::isfinite(model.lower[row]) ? model.lower[row] - fixed : -COIN_DBL_MAX,
             std::isfinite(model.upper[row]) ? model.upper[row] - fixed : COIN_DBL_MAX);
    }
  }
  // Soft rows, linear: a sum as it is, an average as numerator - bound x weight with its
  // penalty per unit of the average spread over the weight the period has now. Each missed
  // side has a slack column that pays the penalty.
  for (int sr = 0; sr < model.S; ++sr) {
    const int w = model.weightRow[sr];
    if (w == -2)
      continue;
    for (int p = 0; p < periods; ++p) {
      const int t = first + p;
      const size_t row = size_t(sr) * T + t;
      const double numerator =
          s.soft[row] - windowShare([&](std::int32_t i, int d) { return model.sq(sr, i, d); }, t);
      const double weight =
          w >= 0 ? s.soft[size_t(w) * T + t] -
                       windowShare([&](std::int32_t i, int d) { return model.sq(w, i, d); }, t)
                 : 0.0;
      const double reference = w >= 0 ? std::max(1e-9, s.soft[size_t(w) * T + t]) : 1.0;
      for (int side = 0; side < 2; ++side) {
        const double bound = side == 0 ? model.softLower[row] : model.softUpper[row];
        const double cost = (side == 0 ? model.penaltyBelow[sr] : model.penaltyAbove[sr]) / reference;
        if (!std::isfinite(bound) || !(cost > 0))
          continue;
        double now = 0.0; // the row's linear value for the current schedule
        for (size_t b = 0; b < blocks.size(); ++b)
          for (int d = 0; d < D; ++d) {
            const int c = column[b * perBlock + p * D + d];
            if (c < 0)
              continue;
            const double x = model.sq(sr, blocks[b], d) - (w >= 0 ? bound * model.sq(w, blocks[b], d) : 0.0);
            if (x != 0.0) {
              index.push_back(c);
              element.push_back(x);
              now += x * start[c];
            }
          }
        const double rest = w >= 0 ? numerator - bound * weight : numerator - bound;
        index.push_back(columns++);
        element.push_back(side == 0 ? 1.0 : -1.0);
        objective.push_back(-cost);
        colLower.push_back(0.0);
        colUpper.push_back(COIN_DBL_MAX);
        start.push_back(std::max(0.0, side == 0 ? -(now + rest) : now + rest));
        if (side == 0)
          addRow(-rest, COIN_DBL_MAX);
        else
          addRow(-COIN_DBL_MAX, -rest);
      }
    }
  }

  {
    // Finding the window's blocks and building the program, as much again to apply its
    // answer (the schedule's copy, its rows and precedence checked again).
    std::int64_t arcs = 0;
    for (std::int32_t i : blocks)
      arcs += model.predStart[i + 1] - model.predStart[i] + model.succStart[i + 1] - model.succStart[i];
    WorkCount work(control);
    work.add(8 * std::int64_t(m) + 2 * (arcs + std::int64_t(allIndex.size()) + columns +
                                        std::int64_t(model.R + model.S) * periods * D * std::int64_t(blocks.size())));
    work.charge();
  }
  CoinPackedMatrix matrix(false, columns, static_cast<int>(rowLength.size()),
                          static_cast<CoinBigIndex>(allIndex.size()), allElement.data(),
                          allIndex.data(), rowStart.data(), rowLength.data());
  const std::vector<double> x = maximiseFromStart(matrix, colLower, colUpper, objective, rowLower, rowUpper,
                                                  blockColumns, start, control, control.elapsedSeconds() + seconds);
  control.checkCancel();
  if (x.empty())
    return 0.0;
  double current = 0.0;
  for (int c = 0; c < columns; ++c)
    current += start[c] * objective[c];
  double found = 0.0;
  for (int c = 0; c < columns; ++c)
    found += (c < blockColumns ? std::round(x[c]) : x[c]) * objective[c];
  if (!(found - current > 1e-7 * std::max(1.0, std::fabs(current))))
    return 0.0;
  // Apply with the exact value and penalties, then re-verify the rows.
  ActiveSchedule next = s;
  for (size_t b = 0; b < blocks.size(); ++b)
    for (int p = 0; p < periods; ++p)
      for (int d = 0; d < D; ++d) {
        const int c = column[b * perBlock + p * D + d];
        if (c >= 0 && x[c] > 0.5) {
          const std::int32_t i = blocks[b];
          ListScheduler::remove(model, next, i);
          ListScheduler::place(model, next, i, first + p, d, first + p);
        }
      }
  for (int r = 0; r < model.R; ++r)
    for (int p = 0; p < periods; ++p) {
      const size_t row = size_t(r) * T + first + p;
      const double u = model.upper[row], l = model.lower[row];
      if (next.used[row] > u + 1e-7 * std::max(1.0, std::fabs(u)) ||
          (std::isfinite(l) && next.used[row] < l - 1e-7 * std::max(1.0, std::fabs(l))))
        return 0.0;
    }
  for (std::int32_t i : blocks)
    for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
      if (next.period[model.preds[k]] > next.period[i])
        return 0.0;
  // Without soft rows the program's objective is exact; with them its penalties are linear
  // stand-ins, so the exact value decides.
  double gain = found - current;
  if (model.S > 0) {
    ListScheduler::recompute(model, next);
    gain = next.value - s.value;
    if (!(gain > 1e-7 * std::max(1.0, std::fabs(current))))
      return 0.0;
  }
  next.value = s.value + gain;
  s = std::move(next);
  return gain;
}

namespace {

// On the clock, programs queued behind others on a loaded machine start late: none may run
// past the time the batch would take on the pool's threads. In work mode each counts its
// own work from the batch's start, which never reaches that end.
double batchEnd(RunControl& control, const TaskPool& pool, int tasks, double seconds) {
  const int rounds = (tasks + pool.threads() - 1) / pool.threads();
  return control.workMode() ? 1e300 : control.elapsedSeconds() + rounds * seconds;
}

// Solves n programs side by side on the pool, each on its own copy of s with the batch's
// time left to it (none starts or runs past the batch's end); keeps the copies that gained.
template <class Solve>
void solveSideBySide(const ActiveSchedule& s, int n, double seconds, RunControl& control, TaskPool& pool,
                     Solve&& solve, std::vector<ActiveSchedule>& results, std::vector<double>& gains,
                     std::vector<std::uint8_t>& timedOut) {
  const double end = batchEnd(control, pool, n, seconds);
  pool.run(control, n, [&](int w, RunControl& c) {
    const double started = c.elapsedSeconds();
    const double mine = std::min(seconds, end - started);
    if (mine < 0.05)
      return; // no time left for it: not a program Cbc failed on
    c.charge(double(4 * s.period.size()) / WorkCount::kReadsPerUnit); // its own copy
    ActiveSchedule copy = s;
    gains[w] = solve(w, copy, mine, c);
    timedOut[w] = c.elapsedSeconds() - started >= 0.9 * mine ? 1 : 0;
    if (gains[w] > 0.0)
      results[w] = std::move(copy);
  });
}

} // namespace

std::vector<double> WindowOptimizer::improveDisjoint(const ScheduleModel& model, ActiveSchedule& s,
                                                     const std::vector<std::pair<int, int>>& windows,
                                                     double seconds, RunControl& control,
                                                     TaskPool& pool, std::vector<std::uint8_t>& timedOut) {
  const StepMeter::Scope step("period windows", control);
  const size_t n = windows.size();
  std::vector<double> gains(n, 0.0);
  timedOut.assign(n, 0);
  for (size_t w = 1; w < n; ++w)
    if (windows[w].first < windows[w - 1].first + windows[w - 1].second)
      throw std::logic_error("windows solved side by side must not share a period");
  std::vector<ActiveSchedule> results(n);
  solveSideBySide(
      s, static_cast<int>(n), seconds, control, pool,
      [&](int w, ActiveSchedule& copy, double mine, RunControl& c) {
        return improve(model, copy, windows[w].first, windows[w].second, mine, c);
      },
      results, gains, timedOut);
  WorkCount work(control);
  // A window moved only blocks mined in its own periods, and only among them.
  bool changed = false;
  const std::int32_t m = model.activeCount();
  for (size_t w = 0; w < n; ++w) {
    if (!(gains[w] > 0.0))
      continue;
    const int first = windows[w].first, last = windows[w].first + windows[w].second - 1;
    const ActiveSchedule& r = results[w];
    work.add(4 * std::int64_t(m));
    for (std::int32_t i = 0; i < m; ++i)
      if (s.period[i] >= first && s.period[i] <= last && s.processed[i] == s.period[i] &&
          (r.period[i] != s.period[i] || r.destination[i] != s.destination[i])) {
        ListScheduler::remove(model, s, i);
        ListScheduler::place(model, s, i, r.period[i], r.destination[i], r.period[i]);
      }
    changed = true;
  }
  if (changed) {
    work.add(std::int64_t(m) * (4 + model.R + model.S));
    ListScheduler::recompute(model, s);
  }
  work.charge();
  return gains;
}

double WindowOptimizer::improveRegions(const ScheduleModel& model, ActiveSchedule& s, int first,
                                       int length, int regions, std::int32_t blocksPerRegion,
                                       std::uint64_t seed, double seconds, RunControl& control,
                                       TaskPool& pool, bool* allTimedOut) {
  const StepMeter::Scope step("region windows", control);
  if (allTimedOut)
    *allTimedOut = false;
  const std::int32_t m = model.activeCount();
  const int last = std::min(model.T, first + length) - 1;
  auto inWindow = [&](std::int32_t i) {
    return s.period[i] >= first && s.period[i] <= last && s.processed[i] == s.period[i];
  };
  std::vector<std::int32_t> candidates;
  for (std::int32_t i = 0; i < m; ++i)
    if (inWindow(i))
      candidates.push_back(i);
  if (candidates.size() < 2 || regions < 1 || last <= first)
    return 0.0;
  WorkCount work(control);
  work.add(std::int64_t(m) * (3 + regions)); // the blocks of the window, a mask a region
  // Regions grown breadth first from random seeds through predecessors and successors.
  std::mt19937_64 rng(seed);
  std::vector<std::int32_t> regionOf(m, -1);
  std::vector<std::vector<std::uint8_t>> masks;
  for (int r = 0; r < regions; ++r) {
    std::int32_t start = -1;
    for (int attempt = 0; attempt < 64 && start < 0; ++attempt) {
      const std::int32_t i = candidates[rng() % candidates.size()];
      if (regionOf[i] < 0)
        start = i;
    }
    if (start < 0)
      break;
    std::vector<std::uint8_t> mask(m, 0);
    std::vector<std::int32_t> queue{start};
    regionOf[start] = r;
    mask[start] = 1;
    for (size_t h = 0; h < queue.size() && std::int32_t(queue.size()) < blocksPerRegion; ++h) {
      const std::int32_t i = queue[h];
      auto visit = [&](std::int32_t j) {
        if (regionOf[j] < 0 && inWindow(j) && std::int32_t(queue.size()) < blocksPerRegion) {
          regionOf[j] = r;
          mask[j] = 1;
          queue.push_back(j);
        }
      };
      work.add(model.predStart[i + 1] - model.predStart[i] + model.succStart[i + 1] - model.succStart[i]);
      for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
        visit(model.preds[k]);
      for (std::int64_t k = model.succStart[i]; k < model.succStart[i + 1]; ++k)
        visit(model.succs[k]);
    }
    if (queue.size() >= 2)
      masks.push_back(std::move(mask));
  }
  work.charge();
  return improveMasks(model, s, first, last, masks, nullptr, seconds, control, pool, allTimedOut);
}

double WindowOptimizer::improveMasks(const ScheduleModel& model, ActiveSchedule& s, int first,
                                     int last, const std::vector<std::vector<std::uint8_t>>& masks,
                                     const PeriodRange* range, double seconds, RunControl& control,
                                     TaskPool& pool, bool* allTimedOut) {
  if (allTimedOut)
    *allTimedOut = false;
  const std::int32_t m = model.activeCount();
  const int n = static_cast<int>(masks.size());
  if (n == 0)
    return 0.0;
  std::vector<ActiveSchedule> results(n);
  std::vector<double> gains(n, 0.0);
  std::vector<std::uint8_t> timedOut(n, 0);
  solveSideBySide(
      s, n, seconds, control, pool,
      [&](int r, ActiveSchedule& copy, double mine, RunControl& c) {
        return improve(model, copy, first, last - first + 1, mine, c, &masks[r], range);
      },
      results, gains, timedOut);
  const ActiveSchedule base = s;
  const int T = model.T;
  double gained = 0.0;
  WorkCount work(control);
  work.add(4 * std::int64_t(m));
  for (int r = 0; r < n; ++r) {
    if (!(gains[r] > 0.0))
      continue;
    work.add(std::int64_t(m) * (8 + (model.S > 0 ? model.R + model.S : 0)) + std::int64_t(model.R) * T);
    const ActiveSchedule& res = results[r];
    ActiveSchedule next = s;
    std::vector<std::int32_t> moved;
    for (std::int32_t i = 0; i < m; ++i)
      if (masks[r][i] && (res.period[i] != base.period[i] || res.destination[i] != base.destination[i])) {
        ListScheduler::remove(model, next, i);
        ListScheduler::place(model, next, i, res.period[i], res.destination[i], res.period[i]);
        moved.push_back(i);
      }
    // Regions applied before this one may have moved its neighbours or filled its rows.
    bool feasible = true;
    for (size_t row = 0; feasible && row < size_t(model.R) * T; ++row) {
      const double u = model.upper[row], l = model.lower[row];
      feasible = !(next.used[row] > u + 1e-7 * std::max(1.0, std::fabs(u))) &&
                 !(std::isfinite(l) && next.used[row] < l - 1e-7 * std::max(1.0, std::fabs(l)) &&
                   next.used[row] < s.used[row]);
    }
    for (size_t k = 0; feasible && k < moved.size(); ++k) {
      const std::int32_t i = moved[k];
      for (std::int64_t a = model.predStart[i]; feasible && a < model.predStart[i + 1]; ++a) {
        const std::int32_t q = model.preds[a];
        feasible = next.period[q] >= 0 && next.period[q] <= next.period[i];
      }
      for (std::int64_t a = model.succStart[i]; feasible && a < model.succStart[i + 1]; ++a) {
        const std::int32_t c = model.succs[a];
        feasible = next.period[c] < 0 || next.period[c] >= next.period[i];
      }
    }
    if (!feasible)
      continue;
    if (model.S > 0)
      ListScheduler::recompute(model, next);
    if (!(next.value > s.value + 1e-9 * std::max(1.0, std::fabs(s.value))))
      continue;
    gained += next.value - s.value;
    s = std::move(next);
  }
  work.charge();
  if (allTimedOut) {
    bool all = gained <= 0.0;
    for (int r = 0; r < n; ++r)
      all = all && timedOut[r];
    *allTimedOut = all;
  }
  return gained;
}

} // namespace optcore
