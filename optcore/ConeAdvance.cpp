#include "optcore/ConeAdvance.h"

#include "optcore/RunControl.h"
#include "optcore/StepMeter.h"

#include <algorithm>
#include <cmath>

namespace optcore {

namespace {

struct Undo {
  std::int32_t block;
  std::int32_t period;
  std::int16_t destination;
  std::int32_t processed;
};

double tolerance(double bound) { return 1e-9 * std::max(1.0, std::fabs(bound)); }

} // namespace

double ConeAdvance::improve(const ScheduleModel& model, ActiveSchedule& s,
                            const std::vector<double>& minedBy,
                            const std::vector<std::int16_t>& preferred, RunControl& control,
                            double seconds, const Options& options) {
  const StepMeter::Scope step("cone moves", control);
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D, R = model.R;
  if (m == 0 || minedBy.size() != size_t(m) * T)
    return 0.0;
  const double deadline = control.elapsedSeconds() + seconds;
  const double start = s.value;
  std::vector<std::uint8_t> inCone(m, 0), listed(m, 0);
  std::vector<std::int32_t> cone;
  std::vector<Undo> log;
  std::vector<std::uint8_t> touched(T, 0);
  std::vector<double> usedBefore;

  WorkCount work(control);
  auto arcs = [&](std::int32_t i) {
    return model.predStart[i + 1] - model.predStart[i] + model.succStart[i + 1] - model.succStart[i];
  };
  // Each block's latest period and whether a successor of it is mined, known until a
  // neighbour moves: the make-room loop asks it of the same blocks after every removal.
  std::vector<std::int32_t> latestOf(m);
  std::vector<std::uint8_t> windowKnown(m, 0); // 0 not known, 1 no successor mined, 2 one is
  auto forget = [&](std::int32_t i) {
    for (std::int64_t a = model.predStart[i]; a < model.predStart[i + 1]; ++a)
      windowKnown[model.preds[a]] = 0;
    for (std::int64_t a = model.succStart[i]; a < model.succStart[i + 1]; ++a)
      windowKnown[model.succs[a]] = 0;
  };
  auto move = [&](std::int32_t i, int t, int d) {
    work.add(2 * R + arcs(i));
    forget(i);
    log.push_back({i, s.period[i], s.destination[i], s.processed[i]});
    if (s.period[i] >= 0)
      ListScheduler::remove(model, s, i);
    if (t >= 0) {
      ListScheduler::place(model, s, i, t, d, t);
      touched[t] = 1;
    }
  };
  auto undo = [&](double value) {
    for (size_t k = log.size(); k-- > 0;) {
      const Undo& u = log[k];
      work.add(2 * R + arcs(u.block));
      forget(u.block);
      if (s.period[u.block] >= 0)
        ListScheduler::remove(model, s, u.block);
      if (u.period >= 0)
        ListScheduler::place(model, s, u.block, u.period, u.destination, u.processed);
    }
    s.value = value; // the totals are back; the value without rounding drift
  };
  // How far period t's hard rows would lie above their upper bounds, each relative to its
  // bound, if a block of t went from fromD to toD (-1: out of t); uses[r * D + e] is the
  // block's use of row r at destination e (null: the rows as they stand). A stockpile's row
  // counts only blocks that wait, which these moves never touch.
  auto overflowWith = [&](int t, const double* uses, int fromD, int toD) {
    double x = 0.0;
    for (int r = 0; r < R; ++r) {
      if (model.timing[r] == Timing::Stocked)
        continue;
      const size_t row = size_t(r) * T + t;
      const double u = model.upper[row];
      if (!std::isfinite(u))
        continue;
      const double used =
          !uses ? s.used[row] : s.used[row] - uses[r * D + fromD] + (toD >= 0 ? uses[r * D + toD] : 0.0);
      if (used > u + tolerance(u))
        x += (used - u) / std::max(1.0, std::fabs(u));
    }
    return x;
  };
  // Rows the move pushed out of their bounds (or further out than they were) reject it.
  auto rowsHold = [&]() {
    for (int t = 0; t < T; ++t) {
      if (!touched[t])
        continue;
      for (int r = 0; r < R; ++r) {
        const size_t row = size_t(r) * T + t;
        const double x = s.used[row], before = usedBefore[row];
        const double u = model.upper[row], l = model.lower[row];
        if (x > u + tolerance(u) && x > before + tolerance(before))
          return false;
        if (std::isfinite(l) && x < l - tolerance(l) && x < before - tolerance(before))
          return false;
      }
    }
    return true;
  };

  for (int t = 0; t < T; ++t) {
    std::vector<std::int32_t> candidates;
    for (std::int32_t j = 0; j < m; ++j)
      if ((s.period[j] < 0 || s.period[j] > t) && minedBy[size_t(j) * T + t] >= options.minShare &&
          (s.period[j] < 0 || s.processed[j] == s.period[j]))
        candidates.push_back(j);
    work.add(4 * std::int64_t(m));
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::int32_t a, std::int32_t b) {
      const double xa = minedBy[size_t(a) * T + t], xb = minedBy[size_t(b) * T + t];
      if (xa != xb)
        return xa > xb;
      return model.v(a, t, preferred[a]) > model.v(b, t, preferred[b]);
    });
    work.add(4 * WorkCount::sortReads(std::int64_t(candidates.size())));
    // Blocks of period t, as candidates to make room (filtered by their period when used),
    // each with what its moves read of the model: its values in t and t + 1 and its uses,
    // side by side (the model's tables are far larger than the cache, and the make-room
    // loop reads them again at every removal).
    std::vector<std::int32_t> ofPeriod;
    std::vector<double> room;
    const size_t stride = size_t(2 + R) * D;
    auto list = [&](std::int32_t k) {
      work.add(2 * std::int64_t(stride));
      ofPeriod.push_back(k);
      listed[k] = 1;
      for (int e = 0; e < D; ++e)
        room.push_back(model.v(k, t, e));
      for (int e = 0; e < D; ++e)
        room.push_back(t + 1 < T ? model.v(k, t + 1, e) : 0.0);
      for (int r = 0; r < R; ++r)
        for (int e = 0; e < D; ++e)
          room.push_back(model.q(r, k, e));
    };
    std::fill(listed.begin(), listed.end(), 0);
    for (std::int32_t k = 0; k < m; ++k)
      if (s.period[k] == t && s.processed[k] == t)
        list(k);
    // Brings `seeds` and the predecessors they need to t, makes room and keeps the result
    // when it gains; false when out of time.
    auto tryCone = [&](const std::vector<std::int32_t>& seeds, std::int32_t limit) {
      work.charge();
      if (control.elapsedSeconds() > deadline)
        return false;
      // The cone: the seeds and every predecessor not mined by t, none waiting on a stockpile.
      cone.clear();
      for (std::int32_t j : seeds)
        if (!inCone[j] && (s.period[j] < 0 || s.period[j] > t)) {
          inCone[j] = 1;
          cone.push_back(j);
        }
      bool usable = !cone.empty();
      for (size_t h = 0; h < cone.size() && usable; ++h) {
        const std::int32_t i = cone[h];
        work.add(model.predStart[i + 1] - model.predStart[i]);
        for (std::int64_t a = model.predStart[i]; a < model.predStart[i + 1]; ++a) {
          const std::int32_t q = model.preds[a];
          if (inCone[q] || (s.period[q] >= 0 && s.period[q] <= t))
            continue;
          if ((s.period[q] >= 0 && s.processed[q] != s.period[q]) ||
              std::int32_t(cone.size()) >= limit) {
            usable = false;
            break;
          }
          inCone[q] = 1;
          cone.push_back(q);
        }
      }
      if (usable) {
        const double before = s.value;
        work.add(2 * std::int64_t(R + 1) * T); // the rows kept and checked again at the end
        usedBefore = s.used;
        log.clear();
        std::fill(touched.begin(), touched.end(), 0);
        for (std::int32_t i : cone) {
          if (s.period[i] >= 0)
            touched[s.period[i]] = 1;
          int d = s.period[i] >= 0 ? s.destination[i] : preferred[i];
          if (d < 0 || d >= D || !model.allowed[size_t(i) * D + d])
            for (d = 0; d < D && !model.allowed[size_t(i) * D + d]; ++d) {
            }
          if (d >= D) {
            usable = false; // no destination it may go to: taken back below
            break;
          }
          move(i, t, d);
          if (!listed[i])
            list(i);
        }
        // Make room in t: the option that loses least value per unit of overflow removed.
        double over = overflowWith(t, nullptr, -1, -1);
        while (over > 0.0 && usable) {
          if (control.elapsedSeconds() > deadline) {
            usable = false; // out of time: the move is taken back
            break;
          }
          std::int32_t bestBlock = -1;
          int bestPeriod = -1, bestDest = -1;
          double bestScore = INFINITY;
          std::int64_t looked = 0;
          for (size_t h = 0; h < ofPeriod.size(); ++h) {
            const std::int32_t k = ofPeriod[h];
            if (s.period[k] != t || s.processed[k] != t)
              continue;
            ++looked;
            const double* valueNow = &room[h * stride];
            const double* valueNext = valueNow + D;
            const double* uses = valueNext + D;
            const int d = s.destination[k];
            const double now = valueNow[d];
            // `value`: what the block is worth after the option.
            auto consider = [&](int toPeriod, int toD, double value, double after) {
              const double reduced = over - after;
              if (!(reduced > 1e-12))
                return;
              const double score = (now - value) / reduced;
              if (score < bestScore) {
                bestScore = score;
                bestBlock = k;
                bestPeriod = toPeriod;
                bestDest = toD;
              }
            };
            for (int e = 0; e < D; ++e)
              if (e != d && model.allowed[size_t(k) * D + e])
                consider(t, e, valueNow[e], overflowWith(t, uses, d, e));
            // Deferring or leaving needs the block's successors: looked at only when the
            // option would be the best so far.
            const double without = overflowWith(t, uses, d, -1);
            const double reduced = over - without;
            if (!(reduced > 1e-12))
              continue;
            const bool deferBetter = t + 1 < T && (now - valueNext[d]) / reduced < bestScore;
            const bool leaveBetter = now / reduced < bestScore;
            if (!deferBetter && !leaveBetter)
              continue;
            if (!windowKnown[k]) {
              work.add(arcs(k));
              int earliest = 0;
              latestOf[k] = T - 1;
              bool minedSuccessor = false;
              model.periodWindow(s.period, k, earliest, latestOf[k], minedSuccessor);
              windowKnown[k] = minedSuccessor ? 2 : 1;
            }
            const int latest = latestOf[k];
            const bool minedSuccessor = windowKnown[k] == 2;
            // The first later period with room (the least discount lost).
            for (int p = t + 1; deferBetter && p <= latest; ++p, work.add(R))
              if (model.fits(s.used, k, p, d, p)) {
                consider(p, d, model.v(k, p, d), without);
                break;
              }
            if (leaveBetter && !minedSuccessor)
              consider(-1, d, 0.0, without);
          }
          work.add(2 * std::int64_t(ofPeriod.size()) + looked * D * (2 + R));
          work.charge();
          if (bestBlock < 0) {
            usable = false;
            break;
          }
          move(bestBlock, bestPeriod, bestDest);
          over = overflowWith(t, nullptr, -1, -1);
        }
        if (usable && rowsHold() && s.value > before + 1e-9 * std::max(1.0, std::fabs(before))) {
          // kept
        } else {
          undo(before);
        }
      }
      for (std::int32_t i : cone)
        inCone[i] = 0;
      return true;
    };
    // First every lagging block at a share at once (several cones that share their waste pay
    // together where none pays alone), then one cone at a time.
    if (options.batches) {
      for (double share : {0.9, 0.7, 0.5, 0.3}) {
        if (share < options.minShare)
          break;
        std::vector<std::int32_t> seeds;
        for (std::int32_t j : candidates)
          if (minedBy[size_t(j) * T + t] >= share)
            seeds.push_back(j);
        if (!tryCone(seeds, m)) // a batch is not capped
          return s.value - start;
      }
    }
    for (std::int32_t j : candidates)
      if (!tryCone({j}, options.maxCone))
        return s.value - start;
  }
  return s.value - start;
}

} // namespace optcore
