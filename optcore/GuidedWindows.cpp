/*
 * Improves a schedule by solving programs over the whole horizon in which only selected blocks may
 * move. A guide gives each block a span of periods, taken from LP shares, from another schedule or
 * from a band around the current one; mined blocks that the guide does not pin to their present
 * place are free. improve grows disjoint regions of free blocks along the precedence arcs, turns
 * each into a mask and passes the masks with the permitted periods to WindowOptimizer, whose gain
 * it returns.
 */
#include "optcore/GuidedWindows.h"

#include "optcore/RunControl.h"
#include "optcore/StepMeter.h"
#include "optcore/WindowOptimizer.h"

#include <algorithm>
#include <random>

namespace optcore {

namespace {

// A share this close to 0 or 1 counts as none or all.
constexpr double kIntegral = 1e-6;
// Blocks a region's breadth-first walk may pass (free or not) per block it may take: free
// blocks lie scattered, so the walk crosses fixed ones, but not without end.
constexpr std::int64_t kWalkPerBlock = 16;

// May move: mined, processed when mined, and not in the one period (and destination) the
// guide gives it.
bool isFree(const ActiveSchedule& s, const GuidedWindows::Guide& guide, std::int32_t i) {
  const int t = s.period[i];
  return t >= 0 && s.processed[i] == t &&
         (guide.first[i] != t || guide.last[i] != t ||
          (!guide.destination.empty() && guide.destination[i] != s.destination[i]));
}

// Where a program starts: a block outside every period the guide gives it.
bool departs(const ActiveSchedule& s, const GuidedWindows::Guide& guide, std::int32_t i) {
  const int t = s.period[i];
  return t >= 0 && s.processed[i] == t && (t < guide.first[i] || t > guide.last[i]);
}

} // namespace

GuidedWindows::Guide GuidedWindows::fromLp(const ScheduleModel& model,
                                           const std::vector<double>& minedBy) {
  const int T = model.T;
  const std::int32_t m = model.activeCount();
  Guide g;
  g.first.assign(m, T - 1);
  g.last.assign(m, T - 1);
  for (std::int32_t i = 0; i < m; ++i) {
    const double* x = &minedBy[size_t(i) * T];
    int t = 0;
    // Relies on shares that do not fall over time. Shares 0, 0.4, 1 give first = 1 and last = 2;
    // shares 0, 1, 1 give 1 and 1, which pins the block.
    while (t < T && x[t] <= kIntegral)
      ++t;
    g.first[i] = std::min(t, T - 1);
    // Goes on from the first period instead of restarting, so last cannot come before first.
    while (t < T && x[t] < 1.0 - kIntegral)
      ++t;
    g.last[i] = std::min(t, T - 1); // partly or not mined: free to the end
  }
  return g;
}

GuidedWindows::Guide GuidedWindows::fromSchedule(const ScheduleModel& model, const ActiveSchedule& other) {
  const std::int32_t m = model.activeCount();
  Guide g;
  g.first.resize(m);
  g.last.resize(m);
  // A block the other schedule leaves unmined is guided to the final period, since a guide has no
  // value for unmined.
  for (std::int32_t i = 0; i < m; ++i)
    g.first[i] = g.last[i] = other.period[i] >= 0 ? other.period[i] : model.T - 1;
  g.destination = other.destination;
  return g;
}

GuidedWindows::Guide GuidedWindows::band(const ScheduleModel& model, const ActiveSchedule& s, int reach) {
  const std::int32_t m = model.activeCount();
  Guide g;
  g.first.resize(m);
  g.last.resize(m);
  for (std::int32_t i = 0; i < m; ++i) {
    const int t = s.period[i] >= 0 ? s.period[i] : model.T - 1;
    // With 10 periods and a reach of 2, period 1 gives 0 to 3 and period 9 gives 7 to 9. A reach
    // of 0 leaves no block free.
    g.first[i] = std::max(0, t - reach);
    g.last[i] = std::min(model.T - 1, t + reach);
  }
  return g;
}

std::int32_t GuidedWindows::freeCount(const ScheduleModel& model, const ActiveSchedule& s,
                                      const Guide& guide) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < model.activeCount(); ++i)
    n += isFree(s, guide, i) ? 1 : 0;
  return n;
}

double GuidedWindows::improve(const ScheduleModel& model, ActiveSchedule& s, const Guide& guide,
                              int regions, std::int64_t binariesPerRegion, std::uint64_t seed,
                              double seconds, RunControl& control, TaskPool& pool,
                              bool* allTimedOut) {
  const StepMeter::Scope step("programs over the horizon", control);
  // Set before any early return, so a call that solves nothing does not report a timeout.
  if (allTimedOut)
    *allTimedOut = false;
  const std::int32_t m = model.activeCount();
  const int D = model.D;
  WindowOptimizer::PeriodRange range;
  range.earliest.resize(m);
  range.latest.resize(m);
  std::vector<std::int32_t> candidates, starts;
  std::vector<std::int64_t> binaries(m, 0);
  for (std::int32_t i = 0; i < m; ++i) {
    const int t = s.period[i];
    // The span is widened to hold the block's present period, so the current schedule stays within
    // the ranges. A block in period 5 guided to 2 to 3 gets 2 to 5; with two allowed destinations
    // that counts 4 * 2 = 8 binaries.
    range.earliest[i] = std::min(std::max(t, 0), guide.first[i]);
    range.latest[i] = std::max(t, guide.last[i]);
    if (!isFree(s, guide, i))
      continue;
    int allowed = 0;
    for (int d = 0; d < D; ++d)
      allowed += model.allowed[size_t(i) * D + d] ? 1 : 0;
    binaries[i] = std::int64_t(range.latest[i] - range.earliest[i] + 1) * allowed;
    candidates.push_back(i);
    if (departs(s, guide, i))
      starts.push_back(i);
  }
  // A region needs two free blocks to be kept, so fewer candidates cannot make a program.
  if (candidates.size() < 2 || regions < 1)
    return 0.0;
  WorkCount work(control);
  work.add(std::int64_t(m) * (8 + 2 * regions)); // the periods a block may take, a mask a region
  // Programs grow around the blocks that leave the guide's periods; without any, around
  // any free block.
  if (starts.empty())
    starts = candidates;
  std::mt19937_64 rng(seed);
  std::vector<std::int32_t> regionOf(m, -1);
  // Stamped with the region's number, so that no region has to clear it for the next.
  std::vector<std::int32_t> seen(m, -1);
  std::vector<std::vector<std::uint8_t>> masks;
  for (int r = 0; r < regions; ++r) {
    std::int32_t start = -1;
    // Random draws find an unassigned start without a scan; after 64 misses the starts are taken
    // as used up and the regions found so far are solved.
    for (int attempt = 0; attempt < 64 && start < 0; ++attempt) {
      const std::int32_t i = starts[rng() % starts.size()];
      if (regionOf[i] < 0)
        start = i;
    }
    if (start < 0)
      break;
    std::vector<std::uint8_t> mask(m, 0);
    std::vector<std::int32_t> queue{start};
    seen[start] = r;
    std::int64_t used = 0;
    std::int32_t taken = 0;
    const std::int64_t walk = kWalkPerBlock * std::max<std::int64_t>(1, binariesPerRegion);
    // The limit is tested before a block is taken, so the last one may pass it: at 95 of 100, a
    // block of 8 brings the region to 103.
    for (size_t h = 0; h < queue.size() && used < binariesPerRegion; ++h) {
      const std::int32_t i = queue[h];
      // A block of an earlier region is walked through but not taken, which keeps the masks
      // disjoint.
      if (regionOf[i] < 0 && isFree(s, guide, i)) {
        regionOf[i] = r;
        mask[i] = 1;
        used += binaries[i];
        ++taken;
      }
      // At the walk limit no neighbours are added, but blocks already queued are still looked at
      // and may be taken.
      if (std::int64_t(queue.size()) >= walk)
        continue;
      work.add(model.predStart[i + 1] - model.predStart[i] + model.succStart[i + 1] - model.succStart[i]);
      auto visit = [&](std::int32_t j) {
        // Unmined blocks are neither taken nor crossed.
        if (seen[j] != r && s.period[j] >= 0) {
          seen[j] = r;
          queue.push_back(j);
        }
      };
      for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
        visit(model.preds[k]);
      for (std::int64_t k = model.succStart[i]; k < model.succStart[i + 1]; ++k)
        visit(model.succs[k]);
    }
    // A lone block is dropped, yet it keeps its region number and cannot join a later region.
    if (taken >= 2)
      masks.push_back(std::move(mask));
  }
  // The counted work is charged before the programs start, so the region building is on the clock
  // first.
  work.charge();
  return WindowOptimizer::improveMasks(model, s, 0, model.T - 1, masks, &range, seconds, control,
                                       pool, allTimedOut);
}

} // namespace optcore
