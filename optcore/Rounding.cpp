#include "optcore/Rounding.h"

#include "optcore/RunControl.h"
#include "optcore/StepMeter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace optcore {

void Rounding::fromChain(const ScheduleModel& model, const std::vector<double>& w,
                         std::vector<double>& minedBy, std::vector<std::int16_t>& destOrder) {
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D, K = T * D;
  // LP shares: X[i][t] mined by the end of t; destination shares per block.
  minedBy.assign(size_t(m) * T, 0.0);
  std::vector<double> destShare(size_t(m) * D, 0.0);
  for (std::int32_t i = 0; i < m; ++i) {
    double previous = 0.0;
    for (int k = 0; k < K; ++k) {
      const double x = w[size_t(i) * K + k];
      destShare[size_t(i) * D + k % D] += std::max(0.0, x - previous);
      previous = x;
      if (k % D == D - 1)
        minedBy[size_t(i) * T + k / D] = x;
    }
  }
  destOrder.assign(size_t(m) * D, 0);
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
}

std::vector<std::int16_t> Rounding::firstChoice(const ScheduleModel& model,
                                                 const std::vector<std::int16_t>& destOrder) {
  std::vector<std::int16_t> first(model.activeCount());
  for (std::int32_t i = 0; i < model.activeCount(); ++i)
    first[i] = std::max<std::int16_t>(0, destOrder[size_t(i) * model.D]);
  return first;
}

std::vector<std::vector<ActiveSchedule>> Rounding::round(const ScheduleModel& model, const Guide& guide,
                                                         TaskPool& pool, RunControl& control, const StepEnd& end,
                                                         int* orders) {
  const StepMeter::Scope step("roundings", control);
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D;
  const std::vector<double>& minedBy = *guide.minedBy;
  const std::vector<std::int32_t>& pitRank = *guide.pitRank;
  std::vector<std::int32_t> topoRank(m);
  for (std::int32_t h = 0; h < m; ++h)
    topoRank[model.topoOrder[h]] = h;
  // Orders: -1 expected period, -2 / -3 the Lagrangian closures, -4 / -5 nested pits then
  // expected period / alpha 0.5, else an alpha-point.
  const std::vector<double> alphas = {-1.0, -2.0, -3.0, -4.0, -5.0, 0.02, 0.05, 0.1, 0.15, 0.2, 0.3,
                                      0.4,  0.5,  0.6,  0.7,  0.8, 0.85, 0.9, 0.95, 0.99};
  std::vector<std::vector<ActiveSchedule>> roundedBy(alphas.size());
  // Waste: worth nothing at any destination it may go to (held to its period below).
  std::vector<std::uint8_t> waste(m, 1);
  for (std::int32_t i = 0; i < m; ++i)
    for (int d = 0; d < D && waste[i]; ++d)
      waste[i] = !(model.allowed[size_t(i) * D + d] && model.v(i, 0, d) > 0.0);
  std::vector<std::uint8_t> taken(alphas.size(), 0);
  pool.run(control, static_cast<int>(alphas.size()), [&](int a, RunControl& c) {
    // The first order gives a schedule whatever the time; an order begun is ended.
    c.endAt(end);
    if (a > 0 && c.deadlinePassed())
      return;
    c.endAt({});
    taken[a] = 1;
    c.poll();
    const double alpha = alphas[a];
    std::vector<double> key(m);
    std::vector<std::int32_t> release(m, 0); // the period the order's key puts the block in
    std::vector<std::int32_t> order(m);
    std::vector<std::uint8_t> candidate(m);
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
      if (alpha < -3.5) {
        // Nested pit first; inside a pit the expected period (-4) or the half-mined period (-5).
        int half = 0;
        while (half < T && x[half] < 0.5)
          ++half;
        key[i] = pitRank[i] + (alpha < -4.5 ? half : expected) / (T + 1.0);
        release[i] = half;
        candidate[i] = !guide.converged || x[T - 1] > 1e-6 ? 1 : 0;
      } else if (alpha < -1.5) {
        const auto& periods = alpha < -2.5 ? *guide.periodsLast : *guide.periodsAtBound;
        key[i] = periods[i] + expected / (T + 1.0);
        release[i] = periods[i] < T ? periods[i] : static_cast<std::int32_t>(expected);
        candidate[i] = periods[i] < T || x[T - 1] > 0.5 ? 1 : 0;
      } else if (alpha < 0) {
        key[i] = expected;
        release[i] = static_cast<std::int32_t>(expected);
        candidate[i] = x[T - 1] > 1e-6 ? 1 : 0;
      } else {
        int t = 0;
        while (t < T && x[t] < alpha - 1e-9)
          ++t;
        key[i] = t;
        release[i] = t;
        candidate[i] = t < T ? 1 : 0;
      }
      release[i] = std::clamp(release[i], 0, T - 1);
    }
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t p, std::int32_t q) {
      if (key[p] != key[q])
        return key[p] < key[q];
      return topoRank[p] < topoRank[q];
    });
    // Placed as early as there is room, a waste block whose key is late still goes to the
    // first period whose rows it fits: the dumps fill with stripping from the first period
    // where the relaxation strips little (the 200 k-block scenario's best rounding reached 78 %
    // of its relaxation). So each order is also scheduled with its waste, and then with every
    // block, no earlier than the period its key gives.
    std::vector<std::int32_t> wasteRelease(m, 0);
    for (std::int32_t i = 0; i < m; ++i)
      wasteRelease[i] = waste[i] ? release[i] : 0;
    const std::vector<std::int32_t>* releases[] = {nullptr, &wasteRelease, &release};
    // The keys (a block's shares over the periods) and their sort, then the schedules.
    std::int64_t reads = 2 * std::int64_t(m) * T + 8 * WorkCount::sortReads(m);
    for (const std::vector<std::int32_t>* notBefore : releases)
      for (int strict = 0; strict < (D > 1 ? 2 : 1); ++strict)
        roundedBy[a].push_back(
            ListScheduler::schedule(model, order, candidate, *guide.destOrder, strict == 1, notBefore, &reads));
    WorkCount work(c);
    work.add(reads);
    work.charge();
  });
  if (orders)
    *orders = static_cast<int>(std::count(taken.begin(), taken.end(), 1));
  return roundedBy;
}

std::vector<ActiveSchedule> Rounding::distinct(std::vector<std::vector<ActiveSchedule>> byOrder) {
  std::vector<ActiveSchedule> all;
  for (auto& schedules : byOrder)
    for (ActiveSchedule& s : schedules)
      all.push_back(std::move(s));
  std::stable_sort(all.begin(), all.end(),
                   [](const ActiveSchedule& a, const ActiveSchedule& b) { return a.value > b.value; });
  all.erase(std::unique(all.begin(), all.end(),
                        [](const ActiveSchedule& a, const ActiveSchedule& b) {
                          return std::fabs(a.value - b.value) <= 1e-12 * std::max(1.0, std::fabs(a.value));
                        }),
            all.end());
  return all;
}

} // namespace optcore
