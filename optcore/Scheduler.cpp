#include "optcore/Scheduler.h"

#include "optcore/BzDecomposition.h"
#include "optcore/ListScheduler.h"
#include "optcore/LocalSearch.h"
#include "optcore/ScheduleModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

namespace optcore {

namespace {

// The ultimate pit holds an optimal schedule when every resource use is non-negative,
// no period has a lower bound, values do not change between periods and later periods
// are worth no more: cutting away what lies outside the pit then loses no value and
// frees capacity.
bool pitReductionValid(const Problem& p) {
  if (p.valueRanges.size() != 1)
    return false;
  for (size_t t = 1; t < p.periodDiscount.size(); ++t)
    if (p.periodDiscount[t] > p.periodDiscount[t - 1])
      return false;
  for (const Resource& r : p.resources) {
    for (const ResourceUse& u : r.uses)
      if (u.amount < 0)
        return false;
    for (const Bounds& b : r.perPeriod)
      if (b.lower > 0)
        return false;
  }
  return true;
}

std::string money(double x) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(0);
  s << x;
  return s.str();
}

ScheduleResult solveInside(const Problem& problem, const ScheduleOptions& options,
                           RunControl& control) {
  ScheduleResult result;
  problem.validate();
  control.checkCancel();
  control.setPhase(0.0, 0.05);
  std::vector<std::uint8_t> pit;
  if (pitReductionValid(problem)) {
    control.info("Computing the ultimate pit");
    pit = UltimatePit::solve(problem, control).pit;
  }
  ScheduleModel model = ScheduleModel::build(problem, pit);
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D, K = T * D;
  {
    std::ostringstream s;
    s << "Scheduling " << m << " of " << problem.blockCount << " blocks over " << T
      << " periods";
    control.info(s.str());
  }

  control.setPhase(0.05, 0.75);
  control.info("Solving the linear relaxation");
  const double lpBudget = std::max(1.0, options.timeLimitSeconds * options.lpTimeShare -
                                            control.elapsedSeconds());
  LpSolution lp = BzDecomposition::solve(model, control, lpBudget, options.lpGapTolerance,
                                         options.maxLpIterations);
  result.lpBound = lp.bound;
  result.lpValue = lp.objective;
  result.lpIterations = lp.iterations;

  // LP shares: X[i][t] mined by the end of t; destination shares per block.
  std::vector<double> minedBy(size_t(m) * T);
  std::vector<double> destShare(size_t(m) * D, 0.0);
  for (std::int32_t i = 0; i < m; ++i) {
    double previous = 0.0;
    for (int k = 0; k < K; ++k) {
      const double w = lp.w[size_t(i) * K + k];
      destShare[size_t(i) * D + k % D] += std::max(0.0, w - previous);
      previous = w;
      if (k % D == D - 1)
        minedBy[size_t(i) * T + k / D] = w;
    }
  }
  std::vector<std::int32_t> topoRank(m);
  for (std::int32_t h = 0; h < m; ++h)
    topoRank[model.topoOrder[h]] = h;
  std::vector<std::int16_t> destOrder(size_t(m) * D);
  for (std::int32_t i = 0; i < m; ++i) {
    std::vector<std::int16_t> ds;
    for (int d = 0; d < D; ++d)
      if (model.allowed[size_t(i) * D + d])
        ds.push_back(static_cast<std::int16_t>(d));
    std::stable_sort(ds.begin(), ds.end(), [&](int a, int b) {
      double sa = destShare[size_t(i) * D + a], sb = destShare[size_t(i) * D + b];
      if (std::fabs(sa - sb) > 1e-9)
        return sa > sb;
      return model.v(i, 0, a) > model.v(i, 0, b);
    });
    for (int j = 0; j < D; ++j)
      destOrder[size_t(i) * D + j] = j < static_cast<int>(ds.size()) ? ds[j] : -1;
  }

  // Rounding from several orders: expected period and alpha-points of the LP.
  control.setPhase(0.75, 0.85);
  control.info("Rounding the relaxation");
  control.checkCancel();
  // Orders: -1 expected period, -2 / -3 the Lagrangian closures, else an alpha-point.
  std::vector<double> alphas = {-1.0, -2.0, -3.0, 0.02, 0.05, 0.1, 0.15, 0.2, 0.3,
                                0.4,  0.5,  0.6,  0.7,  0.8, 0.85, 0.9, 0.95, 0.99};
  std::vector<ActiveSchedule> rounded;
  std::vector<double> key(m);
  std::vector<std::int32_t> order(m);
  std::vector<std::uint8_t> candidate(m);
  for (size_t a = 0; a < alphas.size(); ++a) {
    control.poll();
    const double alpha = alphas[a];
    for (std::int32_t i = 0; i < m; ++i) {
      const double* x = &minedBy[size_t(i) * T];
      double expected = 0.0;
      {
        double prev = 0.0;
        for (int t = 0; t < T; ++t) {
          expected += t * (x[t] - prev);
          prev = x[t];
        }
        expected += T * (1.0 - prev);
      }
      if (alpha < -1.5) {
        const auto& periods = alpha < -2.5 ? lp.closurePeriodLast : lp.closurePeriodAtBound;
        key[i] = periods[i] + expected / (T + 1.0);
        candidate[i] = periods[i] < T || x[T - 1] > 0.5 ? 1 : 0;
      } else if (alpha < 0) {
        double e = 0.0, prev = 0.0;
        for (int t = 0; t < T; ++t) {
          e += t * (x[t] - prev);
          prev = x[t];
        }
        key[i] = e + T * (1.0 - prev);
        candidate[i] = x[T - 1] > 1e-6 ? 1 : 0;
      } else {
        int t = 0;
        while (t < T && x[t] < alpha - 1e-9)
          ++t;
        key[i] = t;
        candidate[i] = t < T ? 1 : 0;
      }
    }
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t p, std::int32_t q) {
      if (key[p] != key[q])
        return key[p] < key[q];
      return topoRank[p] < topoRank[q];
    });
    for (int strict = 0; strict < (D > 1 ? 2 : 1); ++strict) {
      ActiveSchedule s = ListScheduler::schedule(model, order, candidate, destOrder, strict == 1);
      rounded.push_back(std::move(s));
    }
    control.progress(double(a + 1) / alphas.size());
  }

  control.setPhase(0.85, 1.0);
  control.info("Improving the schedule");
  control.checkCancel();
  // Local search from the best few roundings; they end in different local optima.
  std::sort(rounded.begin(), rounded.end(),
            [](const ActiveSchedule& a, const ActiveSchedule& b) { return a.value > b.value; });
  // Equal values are almost surely equal schedules: keep one of each.
  rounded.erase(std::unique(rounded.begin(), rounded.end(),
                            [](const ActiveSchedule& a, const ActiveSchedule& b) {
                              return std::fabs(a.value - b.value) <=
                                     1e-12 * std::max(1.0, std::fabs(a.value));
                            }),
                rounded.end());
  const size_t starts = std::min<size_t>(rounded.size(), 8);
  ActiveSchedule best = rounded.front();
  for (size_t k = 0; k < starts; ++k) {
    const double left = options.timeLimitSeconds * 0.9 - control.elapsedSeconds();
    if (k > 0 && left <= 0)
      break;
    // The best rounding may take up to half of what is left; the others share the rest.
    const double budget = k == 0 ? left * 0.5 : left / (starts - k);
    LocalSearch::improve(model, rounded[k], control, std::max(0.5, budget));
    if (rounded[k].value > best.value)
      best = rounded[k];
    control.progress(double(k + 1) / starts);
  }

  result.schedule = Schedule::empty(problem.blockCount);
  result.objective = 0.0;
  for (std::int32_t i = 0; i < m; ++i)
    if (best.period[i] >= 0) {
      const BlockIndex b = model.blockOf[i];
      result.schedule.period[b] = best.period[i];
      result.schedule.destination[b] = best.destination[i];
      result.objective += problem.value(b, best.destination[i], best.period[i]);
    }
  control.info("Schedule value " + money(result.objective) + ", LP bound " + money(lp.bound));
  result.status = RunStatus::Ok;
  return result;
}

} // namespace

ScheduleResult Scheduler::solve(const Problem& problem, const ScheduleOptions& options,
                                const Callbacks& callbacks) {
  RunControl control(callbacks, options.timeLimitSeconds);
  try {
    return solveInside(problem, options, control);
  } catch (const Interrupted&) {
    ScheduleResult r;
    r.status = RunStatus::Interrupted;
    r.message = "interrupted";
    return r;
  } catch (const std::exception& e) {
    ScheduleResult r;
    r.status = RunStatus::Failed;
    r.message = e.what();
    return r;
  }
}

} // namespace optcore
