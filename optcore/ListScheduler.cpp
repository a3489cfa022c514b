#include "optcore/ListScheduler.h"

#include <algorithm>
#include <cmath>

namespace optcore {

bool ListScheduler::fits(const ScheduleModel& model, const std::vector<double>& used,
                         std::int32_t i, int t, int d) {
  for (int r = 0; r < model.R; ++r) {
    const double q = model.q(r, i, d);
    if (q == 0.0)
      continue;
    const size_t row = size_t(r) * model.T + t;
    const double u = model.upper[row];
    if (q > 0.0 && used[row] + q > u + 1e-9 * std::max(1.0, std::fabs(u)))
      return false;
  }
  return true;
}

void ListScheduler::add(const ScheduleModel& model, std::vector<double>& used, std::int32_t i,
                        int t, int d, double sign) {
  for (int r = 0; r < model.R; ++r)
    used[size_t(r) * model.T + t] += sign * model.q(r, i, d);
}

ActiveSchedule ListScheduler::schedule(const ScheduleModel& model,
                                       const std::vector<std::int32_t>& order,
                                       const std::vector<std::uint8_t>& candidate,
                                       const std::vector<std::int16_t>& destinationOrder,
                                       bool onlyFirstDestination) {
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D;
  ActiveSchedule s;
  s.period.assign(m, -1);
  s.destination.assign(m, 0);
  s.used.assign(size_t(model.R) * T, 0.0);
  for (std::int32_t i : order) {
    if (!candidate[i])
      continue;
    int earliest = 0;
    bool blocked = false;
    for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k) {
      const std::int32_t p = model.preds[k];
      if (s.period[p] < 0) {
        blocked = true;
        break;
      }
      earliest = std::max(earliest, s.period[p]);
    }
    if (blocked)
      continue;
    for (int t = earliest; t < T && s.period[i] < 0; ++t) {
      for (int j = 0; j < D; ++j) {
        const int d = destinationOrder[size_t(i) * D + j];
        if (d < 0 || (onlyFirstDestination && j > 0))
          break;
        if (fits(model, s.used, i, t, d)) {
          s.period[i] = t;
          s.destination[i] = static_cast<std::int16_t>(d);
          add(model, s.used, i, t, d, 1.0);
          s.value += model.v(i, t, d);
          break;
        }
      }
    }
  }
  return s;
}

} // namespace optcore
