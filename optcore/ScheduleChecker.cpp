#include "optcore/ScheduleChecker.h"

#include <algorithm>
#include <cmath>

namespace optcore {

namespace {
void note(CheckReport& r, const std::string& text) {
  r.feasible = false;
  ++r.violationCount;
  if (r.violations.size() < 10)
    r.violations.push_back(text);
}
} // namespace

CheckReport ScheduleChecker::check(const Problem& problem, const Schedule& schedule,
                                   double tolerance) {
  CheckReport report;
  const BlockIndex n = problem.blockCount;
  const int T = problem.periodCount;
  const int D = problem.destinationCount;
  if (static_cast<BlockIndex>(schedule.period.size()) != n ||
      static_cast<BlockIndex>(schedule.destination.size()) != n) {
    note(report, "schedule size differs from the number of blocks");
    return report;
  }
  for (BlockIndex b = 0; b < n; ++b) {
    const int t = schedule.period[b];
    if (t < 0)
      continue;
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
    if (!problem.fixedDestination.empty() && problem.fixedDestination[b] >= 0 &&
        problem.fixedDestination[b] != d)
      note(report, "block " + std::to_string(b) + " leaves its predefined destination");
    const int slots = problem.precedence->slotCount(b);
    for (int s = 0; s < slots; ++s) {
      BlockIndex p = problem.precedence->predecessor(b, s);
      if (p < 0)
        continue;
      if (schedule.period[p] < 0 || schedule.period[p] > t)
        note(report, "block " + std::to_string(b) + " (period " + std::to_string(t) +
                         ") mined before its predecessor " + std::to_string(p));
    }
    const int range = problem.rangeOfPeriod.empty() ? 0 : problem.rangeOfPeriod[t];
    const double factor = problem.periodDiscount.empty() ? 1.0 : problem.periodDiscount[t];
    report.objective += problem.valueRanges[range][static_cast<size_t>(b) * D + d] * factor;
  }
  for (const Resource& res : problem.resources) {
    std::vector<double> total(T, 0.0);
    for (const ResourceUse& u : res.uses)
      if (schedule.period[u.block] >= 0 && schedule.period[u.block] < T &&
          schedule.destination[u.block] == u.destination)
        total[schedule.period[u.block]] += u.amount;
    for (int t = 0; t < T; ++t) {
      const Bounds& b = res.perPeriod[t];
      double slackUp = tolerance * std::max(1.0, std::fabs(b.upper));
      double slackDown = tolerance * std::max(1.0, std::fabs(b.lower));
      if (total[t] > b.upper + slackUp)
        note(report, res.name + " in period " + std::to_string(t) + ": " +
                         std::to_string(total[t]) + " above " + std::to_string(b.upper));
      if (total[t] < b.lower - slackDown)
        note(report, res.name + " in period " + std::to_string(t) + ": " +
                         std::to_string(total[t]) + " below " + std::to_string(b.lower));
    }
  }
  return report;
}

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
    double best = problem.valueRanges[0][static_cast<size_t>(b) * D];
    for (int d = 1; d < D; ++d)
      best = std::max(best, problem.valueRanges[0][static_cast<size_t>(b) * D + d]);
    report.objective += best;
  }
  return report;
}

} // namespace optcore
