/*
 * Builds a schedule greedily in one pass over the blocks and keeps its row totals, block fields
 * and value in step as blocks go in or out. The pass starts from an empty schedule and puts blocks
 * in through the same step that other callers can use, so totals and value grow together; a full
 * recount from the placements gives the same figures afresh.
 */
#include "optcore/ListScheduler.h"

#include <algorithm>
#include <cmath>

namespace optcore {

ActiveSchedule ActiveSchedule::empty(const ScheduleModel& model) {
  const std::int32_t m = model.activeCount();
  ActiveSchedule s;
  s.period.assign(m, -1);
  s.destination.assign(m, 0);
  s.processed.assign(m, -1);
  s.used.assign(size_t(model.R) * model.T, 0.0);
  s.soft.assign(size_t(model.S) * model.T, 0.0);
  s.value = 0.0;
  return s;
}

void ListScheduler::place(const ScheduleModel& model, ActiveSchedule& s, std::int32_t i, int t,
                          int d, int p) {
  // The penalty change is measured against the soft totals without the block, so it has to come
  // before the totals are updated.
  if (model.S > 0)
    s.value -= model.penaltyChange(s.soft, i, t, d, p, 1.0);
  add(model, s, i, t, d, p, 1.0);
  s.period[i] = t;
  s.destination[i] = static_cast<std::int16_t>(d);
  s.processed[i] = p;
  s.value += model.v(i, t, d, p);
}

// The placement is read first because the fields are cleared at the end, and the penalty change is
// taken while the block still counts in the totals.
void ListScheduler::remove(const ScheduleModel& model, ActiveSchedule& s, std::int32_t i) {
  const int t = s.period[i], d = s.destination[i], p = s.processed[i];
  if (model.S > 0)
    s.value -= model.penaltyChange(s.soft, i, t, d, p, -1.0);
  add(model, s, i, t, d, p, -1.0);
  s.value -= model.v(i, t, d, p);
  s.period[i] = -1;
  s.processed[i] = -1;
  s.destination[i] = 0;
}

void ListScheduler::recompute(const ScheduleModel& model, ActiveSchedule& s) {
  std::fill(s.used.begin(), s.used.end(), 0.0);
  std::fill(s.soft.begin(), s.soft.end(), 0.0);
  s.value = 0.0;
  for (std::int32_t i = 0; i < model.activeCount(); ++i)
    if (s.period[i] >= 0) {
      add(model, s, i, s.period[i], s.destination[i], s.processed[i], 1.0);
      s.value += model.v(i, s.period[i], s.destination[i], s.processed[i]);
    }
  // Penalties depend on the finished totals, so they are subtracted once after the loop, not block
  // by block.
  if (model.S > 0)
    s.value -= model.penalty(s.soft);
}

ActiveSchedule ListScheduler::schedule(const ScheduleModel& model,
                                       const std::vector<std::int32_t>& order,
                                       const std::vector<std::uint8_t>& candidate,
                                       const std::vector<std::int16_t>& destinationOrder,
                                       bool onlyFirstDestination,
                                       const std::vector<std::int32_t>* notBefore, std::int64_t* reads) {
  const int T = model.T, D = model.D;
  ActiveSchedule s = ActiveSchedule::empty(model);
  std::int64_t count = 4 * std::int64_t(order.size());
  for (std::int32_t i : order) {
    if (!candidate[i])
      continue;
    count += model.predStart[i + 1] - model.predStart[i];
    int earliest = notBefore ? (*notBefore)[i] : 0;
    bool blocked = false;
    for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k) {
      const std::int32_t p = model.preds[k];
      // An unmined predecessor rules the block out, and since this block then stays at -1, its own
      // successors are skipped in turn.
      if (s.period[p] < 0) {
        blocked = true;
        break;
      }
      // A block may share its predecessor's period: release 2 with predecessors in 1 and 4 gives
      // 4.
      earliest = std::max(earliest, s.period[p]);
    }
    if (blocked)
      continue;
    for (int t = earliest; t < T && s.period[i] < 0; ++t) {
      for (int j = 0; j < D; ++j) {
        const int d = destinationOrder[size_t(i) * D + j];
        // Leaves only this period's destinations; the next period starts again from the first
        // choice.
        if (d < 0 || (onlyFirstDestination && j > 0))
          break;
        count += 1 + model.R + model.S;
        if (fits(model, s.used, i, t, d) &&
            (model.S == 0 || model.fitsSoftUpper(s.soft, i, t, d, t))) {
          place(model, s, i, t, d, t);
          // Ends the destination loop; the period loop then stops because the block now has a
          // period.
          break;
        }
      }
    }
  }
  if (reads)
    *reads += count;
  return s;
}

} // namespace optcore
