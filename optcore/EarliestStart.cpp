/*
 * Bounds from below the period in which each active block can be mined. For each usable hard row
 * it sums the least use over a walk up the block's predecessors and finds the first period whose
 * cumulated upper bound holds that sum. Rows are taken one after another and the latest period
 * found stands; within a row, pool tasks share out the blocks by stride. The penalty is scaled
 * from the largest absolute value in the same model.
 */
#include "optcore/EarliestStart.h"

#include "optcore/RunControl.h"
#include "optcore/StepMeter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace optcore {

std::vector<std::int32_t> EarliestStart::compute(const ScheduleModel& model, TaskPool& pool, RunControl& control,
                                                 const StepEnd& end, std::int32_t* walked) {
  const StepMeter::Scope step("earliest periods", control);
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D;
  std::vector<std::int32_t> earliest(m, 0);
  if (walked)
    *walked = m;
  if (m == 0)
    return earliest;
  // With 100000 active blocks a cone gets 4e9 / 100000 = 40000 visits; with 2 million the quotient
  // is 2000 and the minimum of 4096 applies.
  const std::int64_t visits = std::max<std::int64_t>(kMinVisits, static_cast<std::int64_t>(kVisitBudget / m));
  for (int r = 0; r < model.R; ++r) {
    if (model.timing[r] != Timing::Mined)
      continue;
    // The least a block can add to the row, over the destinations it may go to.
    std::vector<double> least(m, 0.0);
    bool positive = false, negative = false;
    for (std::int32_t i = 0; i < m; ++i) {
      double u = INFINITY;
      for (int d = 0; d < D; ++d)
        if (model.allowed[size_t(i) * D + d])
          u = std::min(u, model.q(r, i, d));
      least[i] = std::isfinite(u) ? u : 0.0;
      positive = positive || least[i] > 0.0;
      negative = negative || least[i] < 0.0;
    }
    // A walk cut short is a lower bound only if further blocks cannot reduce the sum, so one
    // negative least use rules the row out; a row of zeros would delay nothing.
    if (!positive || negative)
      continue;
    std::vector<double> room(T);
    double sum = 0.0;
    for (int t = 0; t < T; ++t) {
      sum += model.upper[size_t(r) * T + t];
      // The slack keeps a cone that fills the bounds exactly from slipping a period through
      // rounding.
      room[t] = sum * (1.0 + 1e-9);
    }
    if (!std::isfinite(room[0]))
      continue;
    const int tasks = std::min<std::int32_t>(m, 256);
    std::vector<std::int32_t> done(tasks, 0);
    pool.run(control, tasks, [&](int task, RunControl& c) {
      c.endAt(end);
      if (c.deadlinePassed())
        return;
      std::vector<std::int32_t> seen(m, -1), stack;
      int polled = 0;
      try {
        for (std::int32_t i = task; i < m; i += tasks) {
          // A cone may be long: the clock is looked at between any two.
          if (++polled % 64 == 0)
            c.poll();
          else
            c.tick();
          double use = 0.0;
          std::int64_t walked = 0;
          stack.assign(1, i);
          // Stamping with the root's index lets one array serve all cones of the task without
          // clearing.
          seen[i] = i;
          while (!stack.empty() && use <= room[T - 1] && walked < visits) {
            const std::int32_t j = stack.back();
            stack.pop_back();
            use += least[j];
            ++walked;
            for (std::int64_t k = model.predStart[j]; k < model.predStart[j + 1]; ++k) {
              const std::int32_t p = model.preds[k];
              if (seen[p] != i) {
                seen[p] = i;
                stack.push_back(p);
              }
            }
          }
          int t = 0;
          // With bounds of 10 a period, room is about 10, 20, 30: a use of 25 gives t = 2, a use
          // of 31 gives T.
          while (t < T && room[t] < use)
            ++t;
          earliest[i] = std::max(earliest[i], t); // one row at a time: each task its own blocks
          ++done[task];
        }
      } catch (const DeadlinePassed&) {
        // Cut short: the blocks walked keep their periods.
      }
    });
    const std::int32_t rowWalked = std::accumulate(done.begin(), done.end(), std::int32_t(0));
    if (rowWalked < m) {
      if (walked)
        *walked = rowWalked;
      break;
    }
  }
  return earliest;
}

double EarliestStart::penalty(const ScheduleModel& model) {
  const int T = model.T, D = model.D;
  double largest = 0.0;
  for (std::int32_t i = 0; i < model.activeCount(); ++i)
    for (int t = 0; t < T; ++t)
      for (int d = 0; d < D; ++d)
        if (model.allowed[size_t(i) * D + d])
          largest = std::max(largest, std::fabs(model.v(i, t, d)));
  // The floor of 1 keeps the penalty positive when all values are zero: it is then 4.
  return kPenaltyFactor * std::max(largest, 1.0);
}

} // namespace optcore
