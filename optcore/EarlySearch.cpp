/*
 * Runs a schedule search on a background thread while the caller goes on with other work. start
 * hands the relaxation's data to the thread, which rounds it into schedules, improves the best
 * ones and then repeats cone moves and kicks until its control ends it by an exception. The gate
 * decides how far the search may go, and finish closes it, relays the queued texts, joins the
 * thread and hands out the result. When no whole model is given, the search works on a
 * one-destination copy of the problem, and its schedule is mapped back through the table of best
 * destinations.
 */
#include "optcore/EarlySearch.h"

#include "optcore/ConeAdvance.h"
#include "optcore/LocalSearch.h"
#include "optcore/Rounding.h"
#include "optcore/ScheduleModel.h"
#include "optcore/ShapeSearch.h"
#include "optcore/Texts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace optcore {

namespace {

// Starts searched after the roundings.
constexpr size_t kStarts = 2;

} // namespace

Problem bestDestinationProblem(const Problem& p, std::vector<DestinationIndex>& best) {
  const int D = p.destinationCount;
  best.assign(p.blockCount, 0);
  Problem one = p;
  one.destinationCount = 1;
  one.fixedDestination.clear();
  one.valueRanges[0].assign(p.blockCount, 0.0);
  for (BlockIndex b = 0; b < p.blockCount; ++b) {
    int pick = -1;
    // The strict comparison gives ties to the lower index: values 5, 8, 8 pick destination 1.
    for (int d = 0; d < D; ++d)
      if (p.destinationAllowed(b, d) &&
          (pick < 0 || p.valueRanges[0][size_t(b) * D + d] > p.valueRanges[0][size_t(b) * D + pick]))
        pick = d;
    best[b] = static_cast<DestinationIndex>(pick);
    one.valueRanges[0][b] = p.valueRanges[0][size_t(b) * D + pick];
  }
  // Needs best filled for the blocks first: a use at another destination is dropped, and a kept
  // one is renumbered to 0, the only destination left.
  auto restrict = [&](std::vector<ResourceUse>& uses) {
    std::vector<ResourceUse> kept;
    for (const ResourceUse& u : uses)
      if (u.destination == best[u.block])
        kept.push_back({u.block, 0, u.amount});
    uses = std::move(kept);
  };
  for (Resource& r : one.resources) {
    restrict(r.uses);
    restrict(r.weights);
  }
  return one;
}

Schedule onBestDestinations(Schedule s, const std::vector<DestinationIndex>& best) {
  for (size_t b = 0; b < s.period.size(); ++b)
    s.destination[b] = s.period[b] >= 0 ? best[b] : DestinationIndex(0);
  s.processed.clear();
  return s;
}

bool EarlySearch::applies(const Problem& p) {
  // The restriction reads the first value range only, and with a single destination there would be
  // nothing to restrict.
  if (p.destinationCount < 2 || p.valueRanges.size() != 1 || ShapeSearch::applies(p))
    return false;
  for (std::uint8_t s : p.stockpiled)
    if (s)
      return false;
  return true;
}

EarlySearch::EarlySearch(const Problem& problem, const std::vector<std::uint8_t>& pit, int threads,
                         std::uint64_t seed, double horizon, const ScheduleModel* whole)
    : problem_(problem), pit_(pit), threads_(std::max(1, threads)), seed_(seed), horizon_(horizon),
      whole_(whole) {}

EarlySearch::~EarlySearch() {
  // A std::thread destroyed while joinable ends the program, so the search is stopped and waited
  // for here unless finish has joined it already.
  if (thread_.joinable()) {
    control_.stop();
    thread_.join();
  }
}

void EarlySearch::say(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_.push_back(text);
}

void EarlySearch::start(const RunControl& control, std::vector<double> minedBy,
                        std::vector<std::int32_t> pitRank, std::vector<std::int32_t> periodsAtBound,
                        std::vector<std::int32_t> periodsLast, double ownSeconds) {
  if (started())
    return;
  if (ownSeconds > 0.0) {
    ownEnd_ = true;
    // The end is set on the run's clock: started at 40 with 100 of its own, the search ends at
    // 140. The gate is closed at once, and allow and finish then leave it alone.
    horizon_ = control.elapsedSeconds() + ownSeconds;
    gate_->close(horizon_);
  } else {
    gate_->allow(control.elapsedSeconds());
  }
  // Control and work baseline must be set before the thread exists, since it uses the control
  // without a lock.
  control_ = control.detached(gate_);
  startWork_ = control_.work();
  // The thread owns the vectors, so the caller's may go away; the lambda is mutable so that they
  // can be moved on into run.
  thread_ = std::thread([this, a = std::move(minedBy), b = std::move(pitRank),
                         c = std::move(periodsAtBound), d = std::move(periodsLast)]() mutable {
    run(std::move(a), std::move(b), std::move(c), std::move(d));
    // Set last, after run has written its result or error, because finish stops polling on it.
    finished_ = true;
  });
}

void EarlySearch::allow(double seconds) {
  if (started() && !ownEnd_)
    gate_->allow(seconds);
}

void EarlySearch::run(std::vector<double> minedBy, std::vector<std::int32_t> pitRank,
                      std::vector<std::int32_t> periodsAtBound, std::vector<std::int32_t> periodsLast) {
  RunControl& c = control_;
  ActiveSchedule committed, s;
  bool have = false;
  // s is whole wherever an end may cut the kicks (they keep it whole): then it stands.
  bool sWhole = false;
  std::vector<DestinationIndex> best;
  std::vector<BlockIndex> blockOf; // the model's, for the result
  // The restriction has a model of its own (it points to its problem); the problem itself
  // is the run's.
  Problem one;
  if (!whole_)
    one = bestDestinationProblem(problem_, best);
  try {
    std::optional<ScheduleModel> restriction;
    if (!whole_)
      restriction.emplace(ScheduleModel::build(one, pit_));
    const ScheduleModel& model = whole_ ? *whole_ : *restriction;
    // Copied because the restriction's model dies with the try block, while the mapping is needed
    // after it.
    blockOf = model.blockOf;
    const std::int32_t m = model.activeCount();
    // An empty pit has nothing to search, and its rounds would never reach a poll: the
    // gate could not end them.
    if (m == 0)
      return;
    TaskPool pool(threads_);
    std::vector<std::int16_t> destOrder(m, 0), preferred(m, 0);
    if (whole_) {
      // Here the argument holds chain shares; they are moved aside so that minedBy can be refilled
      // with the mined shares the guide and the cone moves expect.
      const std::vector<double> w = std::move(minedBy);
      Rounding::fromChain(model, w, minedBy, destOrder);
      preferred = Rounding::firstChoice(model, destOrder);
    }
    Rounding::Guide guide;
    guide.minedBy = &minedBy;
    guide.destOrder = &destOrder;
    guide.pitRank = &pitRank;
    guide.periodsAtBound = &periodsAtBound;
    guide.periodsLast = &periodsLast;
    guide.converged = false;
    std::vector<ActiveSchedule> rounded = Rounding::distinct(Rounding::round(model, guide, pool, c));
    if (rounded.empty())
      return;
    committed = rounded.front();
    have = true;
    best_ = committed.value;
    say("Best first schedule " + money(committed.value));
    // At least 1, so the budgets below stay positive even past the horizon.
    auto left = [&] { return std::max(1.0, horizon_ - c.elapsedSeconds()); };
    // The best starts side by side: cones the LP mines earlier first, then local search.
    const size_t starts = std::min(kStarts, rounded.size());
    {
      const double phase = 0.3 * left();
      // With a phase of 30 and two starts, each gets 15 in work mode or on one thread, and 30 on
      // two or more threads, where the starts overlap in time.
      const double each = c.workMode() ? phase / starts : phase * std::min(1.0, double(pool.threads()) / starts);
      // Each task changes only its own schedule, so the starts need no lock.
      pool.run(c, static_cast<int>(starts), [&](int k, RunControl& task) {
        ConeAdvance::improve(model, rounded[k], minedBy, preferred, task, 0.3 * each);
        LocalSearch::improve(model, rounded[k], task, each);
      });
    }
    size_t lead = 0;
    for (size_t k = 1; k < starts; ++k)
      if (rounded[k].value > rounded[lead].value)
        lead = k;
    s = std::move(rounded[lead]);
    rounded.clear();
    committed = s;
    best_ = s.value;
    say("Local search: schedule value " + money(s.value));
    std::uint64_t seed = 0x6561726c79ULL + seed_ * 0x9e3779b97f4a7c15ULL;
    // Then, until it is ended: cones while they gain, kicks.
    for (int round = 0;; ++round) {
      const double before = s.value;
      // Up to three passes over the five shares; a pass without gain ends them early. s is
      // committed only after the local search, so a cut in between falls back to the last whole
      // schedule.
      for (int cones = 0; cones < 3; ++cones) {
        double gain = 0.0;
        for (double share : {0.5, 0.3, 0.7, 0.15, 0.9}) {
          ConeAdvance::Options o;
          o.minShare = share;
          gain += ConeAdvance::improve(model, s, minedBy, preferred, c, 0.05 * left(), o);
        }
        if (!(gain > 0.0))
          break;
        LocalSearch::improve(model, s, c, 0.05 * left());
        committed = s;
      }
      committed = s;
      // Kicks keep s whole when they are cut short (a round is taken whole or not at all).
      const double budget = std::max(0.02 * c.timeLimit(), 0.25 * left());
      sWhole = true;
      LocalSearch::KickStats stats;
      const double kicksFrom = c.elapsedSeconds();
      const long long kicks = LocalSearch::iterate(model, s, c, budget, std::numeric_limits<double>::infinity(),
                                                   seed++, false, &pool, 0,
                                                   LocalSearch::kFocusedPassBlocks, &stats);
      // Cleared again because a cut during the next round's cone moves or local search must fall
      // back to committed, not to s.
      sWhole = false;
      committed = s;
      best_ = s.value;
      say("Round " + std::to_string(round + 1) + ": cones gained " + money(s.value - before) + ", " +
          std::to_string(kicks) + " kicks" + stats.text(c.elapsedSeconds() - kicksFrom, pool.threads()) +
          ", schedule value " + money(s.value));
    }
  } catch (const DeadlinePassed&) {
    // Ended by the run: what was committed stands.
    if (sWhole)
      committed = std::move(s);
  } catch (const Interrupted&) {
    // Ended by the run (a task cut at the end stops the others) or cancelled.
    if (sWhole)
      committed = std::move(s);
  } catch (...) {
    // An exception leaving a thread's function would end the program, so it is kept for finish to
    // rethrow on the caller's thread.
    error_ = std::current_exception();
    return;
  }
  // Ended before the first rounding was committed: found_ stays false and finish returns nullptr.
  if (!have)
    return;
  Schedule found = Schedule::empty(problem_.blockCount);
  for (size_t i = 0; i < blockOf.size(); ++i) {
    found.period[blockOf[i]] = committed.period[i];
    found.destination[blockOf[i]] = committed.period[i] >= 0 ? committed.destination[i] : 0;
  }
  // In the restriction each destination is 0 and has to be translated; the whole model's
  // destinations already are the problem's.
  result_ = whole_ ? std::move(found) : onBestDestinations(std::move(found), best);
  found_ = true;
  say("Schedule value " + money(committed.value));
}

const Schedule* EarlySearch::finish(RunControl& control, double seconds) {
  if (!started())
    return nullptr;
  if (!ownEnd_)
    gate_->close(seconds);
  // Its texts are shown as they come while the run waits for it.
  auto show = [&] {
    std::vector<std::string> texts;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Swapping under the lock and reporting outside it keeps the search thread from waiting on
      // the output.
      texts.swap(texts_);
    }
    for (const std::string& text : texts)
      control.info("Early search: " + text);
  };
  while (!finished_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The search has a detached control, so a cancel of the run has to be passed on by hand.
    if (control.cancelRequested())
      control_.stop();
    show();
  }
  // Joining comes before the cancel check, so that leaving by an exception there leaves no thread
  // behind, and before error_ and result_ are read, which have no lock.
  thread_.join();
  control.checkCancel();
  // Catches the texts queued after the last pass of the loop.
  show();
  if (error_)
    std::rethrow_exception(error_);
  // The pointer is to a member and is valid only as long as this object.
  return found_ ? &result_ : nullptr;
}

} // namespace optcore
