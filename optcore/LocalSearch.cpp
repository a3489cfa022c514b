#include "optcore/LocalSearch.h"

#include "optcore/RunControl.h"

#include <algorithm>
#include <cmath>

namespace optcore {

namespace {

// Removing block i's use from period t must keep every lower bound of that period.
bool keepsLowerBounds(const ScheduleModel& model, const std::vector<double>& used,
                      std::int32_t i, int t, int d) {
  for (int r = 0; r < model.R; ++r) {
    const double q = model.q(r, i, d);
    const size_t row = size_t(r) * model.T + t;
    const double l = model.lower[row];
    if (q > 0.0 && std::isfinite(l) && used[row] - q < l - 1e-9 * std::max(1.0, std::fabs(l)))
      return false;
  }
  return true;
}

} // namespace

long long LocalSearch::improve(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                               double secondsBudget) {
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D;
  const double start = control.elapsedSeconds();
  long long moves = 0;
  for (int pass = 0; pass < 50; ++pass) {
    long long passMoves = 0;
    for (std::int32_t h = 0; h < m; ++h) {
      const std::int32_t i = model.topoOrder[h];
      if ((h & 255) == 0) {
        control.poll();
        if (control.elapsedSeconds() - start > secondsBudget)
          return moves + passMoves;
      }
      int earliest = 0;
      bool predsMined = true;
      for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k) {
        const std::int32_t p = model.preds[k];
        if (s.period[p] < 0) {
          predsMined = false;
          break;
        }
        earliest = std::max(earliest, s.period[p]);
      }
      if (!predsMined)
        continue;
      int latest = T - 1;
      bool hasMinedSuccessor = false;
      for (std::int64_t k = model.succStart[i]; k < model.succStart[i + 1]; ++k) {
        const std::int32_t c = model.succs[k];
        if (s.period[c] >= 0) {
          hasMinedSuccessor = true;
          latest = std::min(latest, s.period[c]);
        }
      }
      const int t0 = s.period[i];
      const int d0 = s.destination[i];
      const double current = t0 >= 0 ? model.v(i, t0, d0) : 0.0;
      if (t0 >= 0 && !keepsLowerBounds(model, s.used, i, t0, d0))
        continue;
      // Take the block out, look for the best place (or none), put it there.
      if (t0 >= 0)
        ListScheduler::add(model, s.used, i, t0, d0, -1.0);
      double bestGain = 1e-9 * std::max(1.0, std::fabs(current));
      int bestT = t0, bestD = d0;
      if (!hasMinedSuccessor && t0 >= 0 && -current > bestGain) {
        bestGain = -current;
        bestT = -1;
      }
      for (int t = earliest; t <= latest; ++t)
        for (int d = 0; d < D; ++d) {
          if (!model.allowed[size_t(i) * D + d])
            continue;
          const double gain = model.v(i, t, d) - current;
          if (gain > bestGain && ListScheduler::fits(model, s.used, i, t, d)) {
            bestGain = gain;
            bestT = t;
            bestD = d;
          }
        }
      if (bestT >= 0)
        ListScheduler::add(model, s.used, i, bestT, bestD, 1.0);
      if (bestT != t0 || bestD != d0) {
        s.value += (bestT >= 0 ? model.v(i, bestT, bestD) : 0.0) - current;
        s.period[i] = bestT;
        s.destination[i] = static_cast<std::int16_t>(bestT >= 0 ? bestD : 0);
        ++passMoves;
      }
    }
    moves += passMoves;
    if (passMoves == 0)
      break;
  }
  return moves;
}

} // namespace optcore
