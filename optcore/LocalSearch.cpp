#include "optcore/LocalSearch.h"

#include "optcore/RunControl.h"
#include "optcore/Texts.h"
#include "optcore/StepMeter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <random>
#include <tuple>

namespace optcore {

namespace {

// Values the search maximises: the model's, or each block's scaled by a factor per destination
// (noise that moves the search to another local optimum). Penalties of destinations a
// block may not use are never scaled.
struct Values {
  const ScheduleModel& model;
  const double* scale;
  double operator()(std::int32_t i, int t, int d) const {
    const double v = model.v(i, t, d);
    return scale && model.allowed[size_t(i) * model.D + d] ? v * scale[size_t(i) * model.D + d] : v;
  }
  double operator()(std::int32_t i, int t, int d, int p) const {
    const double v = model.v(i, t, d, p);
    return scale && model.allowed[size_t(i) * model.D + d] ? v * scale[size_t(i) * model.D + d] : v;
  }
};

// Change of the soft rows' penalty when direct blocks move: each change is (block, period,
// destination, sign), applied in order; the totals are restored before returning.
double penaltyOfChanges(const ScheduleModel& model, ActiveSchedule& s,
                        std::initializer_list<std::tuple<std::int32_t, int, int, double>> changes) {
  if (model.S == 0)
    return 0.0;
  double change = 0.0;
  for (auto& [i, t, d, sign] : changes) {
    change += model.penaltyChange(s.soft, i, t, d, t, sign);
    ListScheduler::add(model, s, i, t, d, t, sign);
  }
  for (auto& [i, t, d, sign] : changes)
    ListScheduler::add(model, s, i, t, d, t, -sign);
  return change;
}

// Resource rows of period t stay within their bounds after adding `delta` use of block a
// (to da) and removing block b's (from db); -1 skips a side.
bool rowsAllow(const ScheduleModel& model, const std::vector<double>& used, int t,
               std::int32_t a, int da, std::int32_t b, int db) {
  for (int r = 0; r < model.R; ++r) {
    if (model.timing[r] == Timing::Stocked)
      continue; // blocks processed when mined wait on no stockpile
    const double change = (a >= 0 ? model.q(r, a, da) : 0.0) - (b >= 0 ? model.q(r, b, db) : 0.0);
    if (change == 0.0)
      continue;
    const size_t row = size_t(r) * model.T + t;
    const double after = used[row] + change;
    const double u = model.upper[row], l = model.lower[row];
    if (change > 0 && after > u + 1e-9 * std::max(1.0, std::fabs(u)))
      return false;
    if (change < 0 && std::isfinite(l) && after < l - 1e-9 * std::max(1.0, std::fabs(l)))
      return false;
  }
  return true;
}

constexpr size_t kSwapPartners = 64;
constexpr size_t kSwapWork = 640000;
constexpr int kExchangeTries = 32;

// Exchanges of two mined blocks processed when mined: periods (a later block with an
// earlier one, keeping destinations) and destinations inside one period. These reach
// improvements that single moves cannot when every period's capacity is taken.
long long swapPass(const ScheduleModel& model, const Values& value, ActiveSchedule& s,
                   RunControl& control, WorkCount& work, double deadline,
                   const std::vector<std::int32_t>* scope, const std::vector<std::uint8_t>& inScope,
                   std::vector<std::uint8_t>* moved) {
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D, R = model.R;
  work.add(2 * std::int64_t(m));
  std::vector<std::vector<std::int32_t>> inPeriod(T);
  // With a scope, the destination exchanges look only at its blocks: the same lists kept
  // for them alone (in index order, and appended to as the full lists are) spare a scan
  // of every mined block per period and give the exchanges the same blocks in the same
  // order. (inScope marks exactly the scope's blocks.)
  std::vector<std::vector<std::int32_t>> scopedInPeriod;
  if (scope && D > 1)
    scopedInPeriod.resize(T);
  for (std::int32_t i = 0; i < m; ++i)
    if (s.period[i] >= 0 && s.processed[i] == s.period[i]) {
      inPeriod[s.period[i]].push_back(i);
      if (!scopedInPeriod.empty() && inScope[i])
        scopedInPeriod[s.period[i]].push_back(i);
    }
  auto list = [&](int t, std::int32_t i) {
    inPeriod[t].push_back(i);
    if (!scopedInPeriod.empty() && inScope[i])
      scopedInPeriod[t].push_back(i);
  };
  auto earliestOf = [&](std::int32_t i, std::int32_t ignore) {
    int e = 0;
    for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
      if (model.preds[k] != ignore)
        e = std::max(e, s.period[model.preds[k]]);
    return e;
  };
  auto latestOf = [&](std::int32_t i, std::int32_t ignore) {
    int l = T - 1;
    for (std::int64_t k = model.succStart[i]; k < model.succStart[i + 1]; ++k) {
      const std::int32_t c = model.succs[k];
      if (c != ignore && s.period[c] >= 0)
        l = std::min(l, s.period[c]);
    }
    return l;
  };
  long long moves = 0;
  size_t rotation = 0;
  // Fewer partners per block on large models keep a pass near linear in the block count.
  const size_t partnerCap =
      std::clamp<size_t>(kSwapWork / std::max<std::int32_t>(1, m), 8, kSwapPartners);
  const std::int32_t visits = scope ? static_cast<std::int32_t>(scope->size()) : m;
  for (std::int32_t h = 0; h < visits; ++h) {
    const std::int32_t i = scope ? (*scope)[h] : h;
    if ((h & 15) == 0) {
      work.charge();
      if (control.elapsedSeconds() > deadline)
        return moves;
    }
    work.add(2);
    const int ti = s.period[i];
    if (ti <= 0 || s.processed[i] != ti)
      continue;
    const int di = s.destination[i];
    const int ei = earliestOf(i, -1);
    const std::int64_t predsOfI = model.predStart[i + 1] - model.predStart[i];
    work.add(predsOfI);
    for (int t = ei; t < ti; ++t) {
      work.add(2);
      bool done = false;
      const double gainI = value(i, t, di) - value(i, ti, di);
      if (gainI <= 0.0)
        continue;
      // Large periods: a rotating slice of partners, so that a pass stays near linear.
      const auto& partners = inPeriod[t];
      const size_t count = std::min(partners.size(), partnerCap);
      const size_t offset = partners.size() > partnerCap ? (rotation += 7919) % partners.size() : 0;
      for (size_t n = 0; n < count; ++n) {
        const std::int32_t j = partners[(offset + n) % partners.size()];
        work.add(2);
        if (s.period[j] != t || s.processed[j] != t || j == i)
          continue;
        work.add(4);
        const int dj = s.destination[j];
        // j leaves t for a later period tj: first i's old period (a plain exchange), else
        // the latest its successors allow that has room.
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(value(i, ti, di)));
        if (gainI + value(j, T - 1, dj) - value(j, t, dj) <= tolerance &&
            gainI + value(j, ti, dj) - value(j, t, dj) <= tolerance)
          continue; // cheap filter: with one value range values move monotonically in time
        bool jIsPred = false;
        for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
          jIsPred |= model.preds[k] == j;
        work.add(predsOfI);
        if (jIsPred)
          continue;
        const int lj = latestOf(j, -1);
        work.add(model.succStart[j + 1] - model.succStart[j]);
        int target = -1;
        double gain = 0.0;
        for (int tj = t + 1; tj <= lj; ++tj) {
          work.add(1);
          const double g = gainI + value(j, tj, dj) - value(j, t, dj);
          if (g <= tolerance || g <= gain)
            continue;
          work.add(3 * R);
          bool ok;
          if (tj == ti)
            ok = rowsAllow(model, s.used, t, i, di, j, dj) &&
                 rowsAllow(model, s.used, ti, j, dj, i, di);
          else
            ok = rowsAllow(model, s.used, t, i, di, j, dj) &&
                 rowsAllow(model, s.used, ti, -1, 0, i, di) &&
                 rowsAllow(model, s.used, tj, j, dj, -1, 0);
          if (!ok)
            continue;
          const double total =
              g - penaltyOfChanges(model, s, {{i, ti, di, -1.0}, {j, t, dj, -1.0},
                                              {i, t, di, 1.0}, {j, tj, dj, 1.0}});
          if (total > std::max(tolerance, gain)) {
            target = tj;
            gain = total;
          }
        }
        if (target < 0)
          continue;
        work.add(8 * R);
        ListScheduler::add(model, s, i, ti, di, ti, -1.0);
        ListScheduler::add(model, s, j, t, dj, t, -1.0);
        ListScheduler::add(model, s, i, t, di, t, 1.0);
        ListScheduler::add(model, s, j, target, dj, target, 1.0);
        s.period[i] = t;
        s.processed[i] = t;
        s.period[j] = target;
        s.processed[j] = target;
        list(t, i);
        list(target, j);
        if (moved)
          (*moved)[i] = (*moved)[j] = 1;
        s.value += gain;
        ++moves;
        done = true;
        break;
      }
      if (done)
        break;
    }
  }
  if (D > 1) {
    // Destination exchanges inside a period: for each pair of destinations, the blocks that
    // gain most by moving one way meet those that gain most by moving the other way, best
    // first, so that a period of n blocks costs n log n rather than n squared.
    std::vector<std::pair<double, std::int32_t>> one, other;
    for (int t = 0; t < T; ++t) {
      work.charge();
      if (control.elapsedSeconds() > deadline)
        return moves;
      for (int d1 = 0; d1 < D; ++d1)
        for (int d2 = d1 + 1; d2 < D; ++d2) {
          one.clear();
          other.clear();
          work.add(2 * std::int64_t((scopedInPeriod.empty() ? inPeriod[t] : scopedInPeriod[t]).size()));
          for (std::int32_t i : scopedInPeriod.empty() ? inPeriod[t] : scopedInPeriod[t]) {
            if (s.period[i] != t || s.processed[i] != t || (scope && !inScope[i]))
              continue;
            const int di = s.destination[i];
            if (di == d1 && model.allowed[size_t(i) * D + d2])
              one.push_back({value(i, t, d2) - value(i, t, d1), i});
            else if (di == d2 && model.allowed[size_t(i) * D + d1])
              other.push_back({value(i, t, d1) - value(i, t, d2), i});
          }
          // No pair gains when the best of each side do not together: the loop below would
          // stop at once, so the sorts (most of a pass near a local optimum) are skipped.
          if (one.empty() || other.empty())
            continue;
          auto best = [](const std::vector<std::pair<double, std::int32_t>>& list) {
            double b = list.front().first;
            for (const auto& entry : list)
              b = std::max(b, entry.first);
            return b;
          };
          if (best(one) + best(other) <= 1e-9)
            continue;
          auto byGain = [](const auto& x, const auto& y) { return x.first > y.first; };
          std::sort(one.begin(), one.end(), byGain);
          std::sort(other.begin(), other.end(), byGain);
          work.add(WorkCount::sortReads(std::int64_t(one.size())) + WorkCount::sortReads(std::int64_t(other.size())));
          std::vector<std::uint8_t> taken(other.size(), 0);
          for (const auto& [gainA, a] : one) {
            if (other.empty() || gainA + other.front().first <= 1e-9)
              break;
            if (s.destination[a] != d1)
              continue; // listed twice (a period's list keeps blocks that left and came back)
            int tries = 0;
            for (size_t y = 0; y < other.size() && tries < kExchangeTries; ++y) {
              if (taken[y])
                continue;
              const auto& [gainB, b] = other[y];
              double gain = gainA + gainB;
              if (gain <= 1e-9)
                break;
              if (s.destination[b] != d2 || s.processed[b] != t)
                continue;
              ++tries;
              work.add(8 * R);
              ListScheduler::add(model, s, a, t, d1, t, -1.0);
              ListScheduler::add(model, s, b, t, d2, t, -1.0);
              if (ListScheduler::fits(model, s.used, a, t, d2)) {
                ListScheduler::add(model, s, a, t, d2, t, 1.0);
                if (ListScheduler::fits(model, s.used, b, t, d1)) {
                  ListScheduler::add(model, s, b, t, d1, t, 1.0);
                  // The penalty of going back is what the exchange saves.
                  gain += penaltyOfChanges(model, s, {{a, t, d2, -1.0}, {b, t, d1, -1.0},
                                                      {a, t, d1, 1.0}, {b, t, d2, 1.0}});
                  if (gain > 1e-9) {
                    s.destination[a] = static_cast<std::int16_t>(d2);
                    s.destination[b] = static_cast<std::int16_t>(d1);
                    if (moved)
                      (*moved)[a] = (*moved)[b] = 1;
                    s.value += gain;
                    taken[y] = 1;
                    ++moves;
                    break;
                  }
                  ListScheduler::add(model, s, b, t, d1, t, -1.0);
                }
                ListScheduler::add(model, s, a, t, d2, t, -1.0);
              }
              ListScheduler::add(model, s, a, t, d1, t, 1.0);
              ListScheduler::add(model, s, b, t, d2, t, 1.0);
            }
          }
        }
    }
  }
  return moves;
}

} // namespace

long long LocalSearch::improve(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                               double secondsBudget, const std::vector<double>* scale,
                               int maxPasses, bool stockpiles,
                               const std::vector<std::int32_t>* scope, std::int32_t focusFrom,
                               const std::vector<std::int32_t>* firstFocus) {
  const StepMeter::Scope step("local search", control);
  const Values value{model, scale ? scale->data() : nullptr};
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D, R = model.R, S = model.S;
  const double start = control.elapsedSeconds();
  WorkCount work(control);
  work.add(64); // its set-up, whatever the model
  std::vector<std::uint8_t> inScope;
  if (scope) {
    inScope.assign(m, 0);
    for (std::int32_t i : *scope)
      inScope[i] = 1;
  }
  // Large models: after the first pass, only blocks that moved or next to one that moved
  // (a predecessor or successor) are looked at again; the others would find what they
  // found before unless a row's room changed.
  const bool focused = m >= focusFrom;
  std::vector<std::uint8_t> moved, near;
  std::vector<std::int32_t> focus;
  if (focused) {
    moved.assign(m, 0);
    near.assign(m, 0);
  }
  std::vector<std::uint8_t>* movedOrNull = focused ? &moved : nullptr;
  // The blocks that moved and their neighbours, in topological order (inside the scope, if
  // any), for the next pass; `moved` is cleared.
  auto refocus = [&] {
    work.add(4 * std::int64_t(m));
    std::fill(near.begin(), near.end(), 0);
    for (std::int32_t i = 0; i < m; ++i)
      if (moved[i]) {
        work.add(model.predStart[i + 1] - model.predStart[i] + model.succStart[i + 1] - model.succStart[i]);
        near[i] = 1;
        for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
          near[model.preds[k]] = 1;
        for (std::int64_t k = model.succStart[i]; k < model.succStart[i + 1]; ++k)
          near[model.succs[k]] = 1;
      }
    std::fill(moved.begin(), moved.end(), 0);
    focus.clear();
    for (std::int32_t h = 0; h < m; ++h) {
      const std::int32_t i = model.topoOrder[h];
      if (near[i] && (!scope || inScope[i]))
        focus.push_back(i);
      else
        near[i] = 0;
    }
  };
  const bool focusFirst = focused && firstFocus;
  if (focusFirst) {
    for (std::int32_t i : *firstFocus)
      moved[i] = 1;
    refocus();
  }
  long long moves = 0;
  for (int pass = 0; pass < maxPasses; ++pass) {
    const std::vector<std::int32_t>* visit = scope;
    const std::vector<std::uint8_t>* inVisit = &inScope;
    if (focused && (pass > 0 || focusFirst)) {
      visit = &focus;
      inVisit = &near;
    }
    const std::int32_t visits = visit ? static_cast<std::int32_t>(visit->size()) : m;
    long long passMoves = 0;
    const std::int32_t* order = visit ? visit->data() : model.topoOrder.data();
    for (std::int32_t h = 0; h < visits; ++h) {
      const std::int32_t i = order[h];
      if ((h & 255) == 0) {
        work.charge();
        if (control.elapsedSeconds() - start > secondsBudget)
          return moves + passMoves;
      }
      work.add(2 + model.predStart[i + 1] - model.predStart[i] + model.succStart[i + 1] - model.succStart[i]);
      int earliest, latest;
      bool hasMinedSuccessor;
      if (!model.periodWindow(s.period, i, earliest, latest, hasMinedSuccessor))
        continue;
      work.add(3 * (R + S) + std::int64_t(latest - earliest + 1) * D);
      const int t0 = s.period[i];
      const int d0 = s.destination[i];
      const int p0 = s.processed[i];
      const double current = t0 >= 0 ? value(i, t0, d0, p0) : 0.0;
      if (t0 >= 0 && !model.fitsWithout(s.used, i, t0, d0, p0))
        continue;
      // Take the block out, look for the best place (or none), put it there. Gains count
      // from the schedule with the block where it was; the penalty of the soft rows it
      // leaves counts once.
      double leaving = 0.0;
      if (t0 >= 0) {
        if (model.S > 0)
          leaving = model.penaltyChange(s.soft, i, t0, d0, p0, -1.0);
        ListScheduler::add(model, s, i, t0, d0, p0, -1.0);
      }
      const double base = -current - leaving;
      double bestGain = 1e-9 * std::max(1.0, std::fabs(current));
      int bestT = t0, bestD = d0, bestP = p0;
      if (!hasMinedSuccessor && t0 >= 0 && base > bestGain) {
        bestGain = base;
        bestT = -1;
      }
      auto consider = [&](int t, int d, int p) {
        work.add(1 + S);
        double gain = value(i, t, d, p) + base;
        if (model.S > 0)
          gain -= model.penaltyChange(s.soft, i, t, d, p, 1.0);
        if (gain > bestGain && (work.add(R), model.fits(s.used, i, t, d, p))) {
          bestGain = gain;
          bestT = t;
          bestD = d;
          bestP = p;
        }
      };
      const std::uint8_t* allowedRow = model.allowed.data() + size_t(i) * D;
      if (model.S == 0 && !(stockpiles && model.anyStockpile)) {
        // The common case without soft rows or stockpiles, with the block's rows at hand:
        // the same gains in the same order as `consider`.
        const double* valueRow = model.value.data() + size_t(i) * T * D;
        const double* scaleRow = value.scale ? value.scale + size_t(i) * D : nullptr;
        for (int t = earliest; t <= latest; ++t) {
          const double* row = valueRow + size_t(t) * D;
          for (int d = 0; d < D; ++d) {
            if (!allowedRow[d])
              continue;
            const double gain = (scaleRow ? row[d] * scaleRow[d] : row[d]) + base;
            if (gain > bestGain && (work.add(R), model.fits(s.used, i, t, d, t))) {
              bestGain = gain;
              bestT = t;
              bestD = d;
              bestP = t;
            }
          }
        }
      } else {
        for (int t = earliest; t <= latest; ++t)
          for (int d = 0; d < D; ++d) {
            if (!allowedRow[d])
              continue;
            consider(t, d, t);
            if (stockpiles && model.anyStockpile && model.stockpiled[d])
              for (int p = t + 1; p < T; ++p)
                if (model.stockAllowed(i, d, p))
                  consider(t, d, p);
          }
      }
      if (bestT >= 0)
        ListScheduler::add(model, s, i, bestT, bestD, bestP, 1.0);
      if (bestT != t0 || bestD != d0 || bestP != p0) {
        if (focused)
          moved[i] = 1;
        s.value += bestGain;
        s.period[i] = bestT;
        s.destination[i] = static_cast<std::int16_t>(bestT >= 0 ? bestD : 0);
        s.processed[i] = bestT >= 0 ? bestP : -1;
        ++passMoves;
      }
    }
    moves += passMoves;
    if (control.elapsedSeconds() - start > secondsBudget)
      break;
    const long long swaps =
        swapPass(model, value, s, control, work, start + secondsBudget, visit, *inVisit, movedOrNull);
    moves += swaps;
    work.charge();
    if (passMoves == 0 && swaps == 0)
      break;
    if (focused)
      refocus();
  }
  return moves;
}

double LocalSearch::value(const ScheduleModel& model, const ActiveSchedule& s,
                          const std::vector<double>* scale) {
  const Values value{model, scale ? scale->data() : nullptr};
  double total = 0.0;
  for (std::int32_t i = 0; i < model.activeCount(); ++i)
    if (s.period[i] >= 0)
      total += value(i, s.period[i], s.destination[i], s.processed[i]);
  return model.S > 0 ? total - model.penalty(s.soft) : total;
}

std::string LocalSearch::KickStats::text(double seconds, int threads) const {
  return " (" + std::to_string(gains) + " gained, " + std::to_string(taken) + " kept, " + std::to_string(merged) +
         " merged; " + std::to_string(windowKicks) + " on windows, " + std::to_string(windowGains) + " gained, " +
         fixed(windowSeconds / std::max<long long>(1, windowKicks), 3) + " s a kick; on everything " +
         fixed((kickSeconds - windowSeconds) / std::max<long long>(1, kicks - windowKicks), 3) + " s; threads busy " +
         std::to_string(std::lround(100.0 * kickSeconds / std::max(1e-3, seconds * std::max(1, threads)))) + " %)";
}

double LocalSearch::merge(const ScheduleModel& model, ActiveSchedule& best, const ActiveSchedule& from,
                          const ActiveSchedule& trial) {
  const std::int32_t m = model.activeCount();
  struct Change {
    std::int32_t i;
    int t, d, p;    // in best before
    int nt, nd, np; // from trial
  };
  std::vector<Change> changes;
  for (std::int32_t i = 0; i < m; ++i) {
    if (trial.samePlace(from, i))
      continue;
    const bool mined = trial.period[i] >= 0;
    if (best.period[i] == trial.period[i] &&
        (!mined || (best.destination[i] == trial.destination[i] && best.processed[i] == trial.processed[i])))
      continue; // best has it already
    changes.push_back({i, best.period[i], best.destination[i], best.processed[i], trial.period[i],
                       mined ? trial.destination[i] : 0, mined ? trial.processed[i] : -1});
  }
  if (changes.empty())
    return 0.0;
  // The changes one at a time, each where precedence and the rows allow it given those made
  // before (a few sweeps: a block may wait for a predecessor's change or for room another
  // change makes); kept together when they gain, taken back otherwise. All at once rarely
  // fits: a kick's descent fills the rows the best schedule filled meanwhile.
  const std::vector<double> usedBefore = best.used, softBefore = best.soft;
  const double penaltyBefore = model.S > 0 ? model.penalty(best.soft) : 0.0;
  auto precedenceAllows = [&](std::int32_t i, int t) {
    if (t >= 0)
      for (std::int64_t a = model.predStart[i]; a < model.predStart[i + 1]; ++a) {
        const int q = best.period[model.preds[a]];
        if (q < 0 || q > t)
          return false;
      }
    for (std::int64_t a = model.succStart[i]; a < model.succStart[i + 1]; ++a) {
      const int q = best.period[model.succs[a]];
      if (q >= 0 && (t < 0 || q < t))
        return false;
    }
    return true;
  };
  auto place = [&](std::int32_t i, int t, int d, int p) {
    best.period[i] = t;
    best.destination[i] = static_cast<std::int16_t>(t >= 0 ? d : 0);
    best.processed[i] = t >= 0 ? p : -1;
  };
  std::vector<std::uint8_t> applied(changes.size(), 0);
  double gain = 0.0;
  for (int sweep = 0; sweep < 4; ++sweep) {
    bool progress = false;
    for (size_t k = 0; k < changes.size(); ++k) {
      const Change& c = changes[k];
      if (applied[k] || !precedenceAllows(c.i, c.nt))
        continue;
      if (c.t >= 0) {
        if (!model.fitsWithout(best.used, c.i, c.t, c.d, c.p))
          continue;
        ListScheduler::add(model, best, c.i, c.t, c.d, c.p, -1.0);
      }
      if (c.nt >= 0 && !model.fits(best.used, c.i, c.nt, c.nd, c.np)) {
        if (c.t >= 0)
          ListScheduler::add(model, best, c.i, c.t, c.d, c.p, 1.0);
        continue;
      }
      if (c.nt >= 0)
        ListScheduler::add(model, best, c.i, c.nt, c.nd, c.np, 1.0);
      place(c.i, c.nt, c.nd, c.np);
      gain += (c.nt >= 0 ? model.v(c.i, c.nt, c.nd, c.np) : 0.0) - (c.t >= 0 ? model.v(c.i, c.t, c.d, c.p) : 0.0);
      applied[k] = 1;
      progress = true;
    }
    if (!progress)
      break;
  }
  if (model.S > 0)
    gain -= model.penalty(best.soft) - penaltyBefore;
  if (!(gain > 1e-9 * std::max(1.0, std::fabs(best.value)))) {
    for (size_t k = 0; k < changes.size(); ++k)
      if (applied[k])
        place(changes[k].i, changes[k].t, changes[k].d, changes[k].p);
    best.used = usedBefore; // exact totals, no drift from adding and taking back
    best.soft = softBefore;
    return 0.0;
  }
  best.value += gain;
  return gain;
}

long long LocalSearch::iterate(const ScheduleModel& model, ActiveSchedule& best,
                               RunControl& control, double secondsBudget, double bound,
                               std::uint64_t seed, bool stockpiles, TaskPool* pool,
                               int tasksPerRound, std::int32_t focusFrom, KickStats* stats) {
  const StepMeter::Scope step("kicks", control);
  const std::int32_t m = model.activeCount();
  const double start = control.elapsedSeconds();
  std::mt19937_64 rng(seed);
  KickStats own;
  KickStats& st = stats ? *stats : own;
  // Noise strengths and how often each has paid off. Strong noise flips the sign of many
  // values, which lets whole groups of blocks change period (what a schedule far from
  // the bound needs); weak noise refines a schedule that is already close.
  static constexpr double kStrength[] = {1.5, 0.7, 0.3, 0.1, 0.03};
  constexpr int levels = sizeof(kStrength) / sizeof(kStrength[0]);
  // Each strength on every block, or only on the blocks of a few consecutive periods: on
  // large models a kick on everything takes the search long to settle.
  constexpr int arms = 2 * levels;
  constexpr int windowPeriods = 3;
  double weight[arms];
  std::fill(weight, weight + arms, 1.0);
  struct Kick {
    int arm = 0, first = 0;
    std::uint64_t seed = 0;
    ActiveSchedule trial;
    std::vector<double> scale;
    std::vector<std::int32_t> firstFocus;
  };
  auto draw = [&](Kick& k) {
    std::discrete_distribution<int> pick(weight, weight + arms);
    k.arm = pick(rng);
    k.first = std::uniform_int_distribution<int>(0, std::max(0, model.T - windowPeriods))(rng);
    k.seed = rng();
  };
  auto count = [&](int arm, double seconds, bool gained) {
    ++st.kicks;
    st.kickSeconds += seconds;
    st.gains += gained;
    if (arm % 2 == 1) {
      ++st.windowKicks;
      st.windowSeconds += seconds;
      st.windowGains += gained;
    }
  };
  auto reward = [&](int arm, bool gained) {
    weight[arm] = gained ? std::min(weight[arm] + 1.0, 20.0) : std::max(weight[arm] * 0.85, 0.05);
  };
  // A kick from `from` (its own copy, which trial takes) with `left` seconds of the budget left.
  auto kick = [&](Kick& k, const ActiveSchedule& from, double left, RunControl& c) {
    const double began = c.elapsedSeconds();
    {
      // The noise (a normal deviate a block and destination), the copy of the schedule and
      // its values read the whole model, apart from the descents.
      WorkCount work(c);
      work.add(64 + std::int64_t(m) * (8 * model.D + 16));
      work.charge();
    }
    std::mt19937_64 noise(k.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double strength = kStrength[k.arm / 2];
    const bool window = k.arm % 2 == 1;
    k.scale.resize(size_t(m) * model.D);
    for (std::int32_t i = 0; i < m; ++i) {
      const int t = from.period[i];
      const bool inside = !window || (t >= k.first && t < k.first + windowPeriods);
      for (int d = 0; d < model.D; ++d)
        k.scale[size_t(i) * model.D + d] = inside ? 1.0 + strength * gauss(noise) : 1.0;
    }
    k.trial = from;
    k.trial.value = value(model, k.trial, &k.scale);
    // Large models: a kick on a window looks first at the window's blocks, and the descent
    // for the true values first at what the noise moved (the rest is as the last descent
    // left it), so a kick costs what it changes, not two passes over the model.
    const bool focusKick = m >= focusFrom;
    auto& firstFocus = k.firstFocus;
    firstFocus.clear();
    if (focusKick && window)
      for (std::int32_t i = 0; i < m; ++i)
        if (from.period[i] >= k.first && from.period[i] < k.first + windowPeriods)
          firstFocus.push_back(i);
    improve(model, k.trial, c, std::max(0.2, left * 0.5), &k.scale, kKickPasses, stockpiles, nullptr,
            focusFrom, focusKick && window ? &firstFocus : nullptr);
    k.trial.value = value(model, k.trial, nullptr);
    if (focusKick) {
      firstFocus.clear();
      for (std::int32_t i = 0; i < m; ++i)
        if (!k.trial.samePlace(from, i))
          firstFocus.push_back(i);
    }
    improve(model, k.trial, c, std::max(0.2, left * 0.5), nullptr, 50, stockpiles, nullptr, focusFrom,
            focusKick ? &firstFocus : nullptr);
    k.trial.value = value(model, k.trial, nullptr); // no drift from summed gains
    return c.elapsedSeconds() - began;
  };
  auto above = [](double x, double y) { return x > y + 1e-9 * std::fabs(y); };
  // Merges `trial`'s gains over `from` onto best, counting that it reads both schedules.
  auto mergeOnto = [&](RunControl& c, const ActiveSchedule& from, const ActiveSchedule& trial) {
    c.charge(double(4 * m) / WorkCount::kReadsPerUnit);
    return merge(model, best, from, trial) > 0.0;
  };
  long long kicks = 0, sinceGain = 0;
  auto finished = [&](double left) {
    return left <= 0.0 || sinceGain >= kMaxKicksWithoutGain || best.value >= bound - 1e-9 * std::fabs(bound);
  };

  if (pool && tasksPerRound <= 0 && pool->threads() > 1 && !control.workMode()) {
    // On the clock: each thread kicks from the best of the moment and hands its result back
    // as soon as it ends (in work mode that would make the schedule depend on the threads).
    std::mutex mutex;
    bool done = false;
    pool->run(control, pool->threads(), [&](int, RunControl& c) {
      Kick k;
      ActiveSchedule from;
      for (;;) {
        double left;
        std::uint64_t version;
        {
          std::lock_guard<std::mutex> lock(mutex);
          left = secondsBudget - (c.elapsedSeconds() - start);
          done = done || finished(left);
          if (done)
            return;
          draw(k);
          from = best;
          version = static_cast<std::uint64_t>(st.taken + st.merged);
        }
        const double took = kick(k, from, left, c);
        std::lock_guard<std::mutex> lock(mutex);
        ++kicks;
        const bool gained = above(k.trial.value, from.value);
        count(k.arm, took, gained);
        reward(k.arm, gained);
        if (!gained) {
          ++sinceGain;
          continue;
        }
        bool better = false;
        if (version == static_cast<std::uint64_t>(st.taken + st.merged)) {
          // Nothing changed meanwhile: the kick's result is the best.
          std::swap(best, k.trial);
          ++st.taken;
          better = true;
        } else if (mergeOnto(c, from, k.trial)) {
          ++st.merged;
          better = true;
        } else if (above(k.trial.value, best.value)) {
          std::swap(best, k.trial);
          ++st.taken;
          better = true;
        }
        sinceGain = better ? 0 : sinceGain + 1;
      }
    });
    return kicks;
  }

  const int perRound = !pool                ? 1
                       : tasksPerRound > 0    ? tasksPerRound
                       : control.workMode()   ? kKicksPerRoundInWorkMode
                                              : pool->threads();
  std::vector<Kick> round(perRound);
  std::vector<int> longestFirst(perRound);
  for (;;) {
    const double left = secondsBudget - (control.elapsedSeconds() - start);
    if (finished(left))
      break;
    for (Kick& k : round)
      draw(k);
    std::vector<double> took(perRound, 0.0);
    auto one = [&](int index, RunControl& c) { took[index] = kick(round[index], best, left, c); };
    // The round ends with its slowest kick: those on every block, and strong noise, start
    // first (a kick on everything takes about twice one on a window).
    std::iota(longestFirst.begin(), longestFirst.end(), 0);
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [&](int a, int b) {
                       return std::make_pair(round[a].arm % 2, round[a].arm / 2) <
                              std::make_pair(round[b].arm % 2, round[b].arm / 2);
                     });
    if (perRound > 1)
      pool->run(control, perRound, one, &longestFirst);
    else
      one(0, control);
    int winner = -1;
    double target = best.value;
    for (int index = 0; index < perRound; ++index) {
      Kick& k = round[index];
      ++kicks;
      const bool gained = above(k.trial.value, best.value);
      count(k.arm, took[index], gained);
      reward(k.arm, gained);
      if (gained) {
        if (above(k.trial.value, target)) {
          target = k.trial.value;
          winner = index;
        }
      }
    }
    if (winner < 0) {
      sinceGain += perRound;
      continue;
    }
    std::swap(best, round[winner].trial);
    ++st.taken;
    sinceGain = 0;
    // The other gains of the round often lie elsewhere in the pit: merged onto the winner in
    // task order (the round's start is now in the winner's slot).
    const ActiveSchedule& from = round[winner].trial;
    for (int index = 0; index < perRound; ++index)
      if (index != winner && above(round[index].trial.value, from.value) && mergeOnto(control, from, round[index].trial))
        ++st.merged;
  }
  return kicks;
}

} // namespace optcore
