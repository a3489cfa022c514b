#include "optcore/Scheduler.h"

#include "optcore/BzDecomposition.h"
#include "optcore/ConeAdvance.h"
#include "optcore/EarliestStart.h"
#include "optcore/EarlySearch.h"
#include "optcore/GuidedWindows.h"
#include "optcore/ListScheduler.h"
#include "optcore/LocalSearch.h"
#include "optcore/MaxClosure.h"
#include "optcore/Rounding.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/ScheduleModel.h"
#include "optcore/ShapeSearch.h"
#include "optcore/StepMeter.h"
#include "optcore/Texts.h"
#include "optcore/WindowOptimizer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

namespace optcore {

namespace {

// The ultimate pit holds an optimal schedule when every resource use is non-negative,
// no period has a lower bound, values do not change between periods and later periods
// are worth no more: cutting away what lies outside the pit then loses no value and
// frees capacity.
// A stockpile keeps it so when a block passing it brings no more than it would straight
// away (its stockpile values add up to a cost) and only positive values wait: it is then
// worth at most its best value at the period it is mined.
bool pitReductionValid(const Problem& p) {
  if (p.valueRanges.size() != 1)
    return false;
  for (size_t t = 1; t < p.periodDiscount.size(); ++t)
    if (p.periodDiscount[t] > p.periodDiscount[t - 1])
      return false;
  for (const Resource& r : p.resources) {
    if (r.ratio())
      return false; // an average can need poor blocks to dilute rich ones
    for (const ResourceUse& u : r.uses)
      if (u.amount < 0)
        return false;
    for (const Bounds& b : r.perPeriod)
      if (b.lower > 0)
        return false;
  }
  if (!p.stockpiled.empty())
    for (BlockIndex b = 0; b < p.blockCount; ++b)
      if (p.stockMiningValue[b] + p.stockReclaimValue[b] > 0)
        return false;
  return true;
}

// Precedence among the active blocks, as the closure solver reads it.
class ActivePrecedence : public Precedence {
public:
  explicit ActivePrecedence(const ScheduleModel& m) : m_(m) {}
  BlockIndex blockCount() const override { return m_.activeCount(); }
  int slotCount(BlockIndex i) const override {
    return static_cast<int>(m_.predStart[i + 1] - m_.predStart[i]);
  }
  BlockIndex predecessor(BlockIndex i, int s) const override {
    return m_.preds[m_.predStart[i] + s];
  }

private:
  const ScheduleModel& m_;
};

// Nested pits: maximum closures of value minus lambda times the block's share of the
// average period capacities, for falling lambda. Early pits are narrow and reach the
// richest ground with the least stripping, which integer schedules need in their first
// periods and the LP's fractional mining hides. Returns the first pit of every block
// (the pit count when in none).
//
// Each pit also bounds every schedule when the penalty is a Lagrangian one: with multipliers
// lambda x f(t) / f(0) / capacity on every capacity row (f the discount factors), mining
// everything in the first period is the best answer to the relaxed problem, so
// L(lambda) = (closure value at lambda) + lambda x sum over t of f(t) / f(0) x (sum over rows
// of upper / capacity). That holds when values are the same in every period but for the
// discount, discount factors do not rise, uses are non-negative and every capacity row has
// a finite upper bound in every period. *bound is the least L, infinity when it does not hold.
// Past `end` no further pit is taken up and one under way is dropped; *done gets the pits
// computed.
std::vector<std::int32_t> nestedPitRank(const ScheduleModel& model, RunControl& control,
                                        int pits, TaskPool& pool, double* bound, const StepEnd& end, int* done) {
  const StepMeter::Scope step("nested pits", control);
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D;
  std::vector<double> capacity(model.R, 0.0);
  for (int r = 0; r < model.R; ++r) {
    if (model.timing[r] == Timing::Stocked)
      continue; // a stockpile's limit is no production capacity
    int finite = 0;
    for (int t = 0; t < T; ++t)
      if (std::isfinite(model.upper[size_t(r) * T + t]) && model.upper[size_t(r) * T + t] > 0) {
        capacity[r] += model.upper[size_t(r) * T + t];
        ++finite;
      }
    capacity[r] = finite > 0 ? capacity[r] / finite : 0.0;
  }
  auto share = [&](std::int32_t i, int d) {
    double x = 0.0;
    for (int r = 0; r < model.R; ++r)
      if (capacity[r] > 0)
        x += std::max(0.0, model.q(r, i, d)) / capacity[r];
    return x;
  };
  double lambdaMax = 0.0;
  for (std::int32_t i = 0; i < m; ++i)
    for (int d = 0; d < D; ++d)
      if (model.allowed[size_t(i) * D + d] && share(i, d) > 0)
        lambdaMax = std::max(lambdaMax, model.v(i, 0, d) / share(i, d));
  const Problem& problem = *model.problem;
  bool bounds = problem.valueRanges.size() == 1 && !model.anyStockpile && model.discount[0] > 0;
  for (int t = 1; t < T; ++t)
    bounds = bounds && model.discount[t] <= model.discount[t - 1] && model.discount[t] >= 0;
  double capacityTerm = 0.0; // sum over t of f(t) / f(0) x sum over rows of upper / capacity
  for (int r = 0; bounds && r < model.R; ++r) {
    if (capacity[r] <= 0)
      continue;
    for (std::int32_t i = 0; bounds && i < m; ++i)
      for (int d = 0; d < D; ++d)
        bounds = bounds && !(model.q(r, i, d) < 0);
    for (int t = 0; bounds && t < T; ++t) {
      const double upper = model.upper[size_t(r) * T + t];
      bounds = std::isfinite(upper);
      capacityTerm += model.discount[t] / model.discount[0] * upper / capacity[r];
    }
  }
  std::vector<double> pitBound(pits, std::numeric_limits<double>::infinity());
  ActivePrecedence graph(model);
  // The pits are independent closures: one task each, the first pit of a block the lowest.
  std::vector<std::vector<std::uint8_t>> inPit(pits);
  pool.run(control, pits, [&](int k, RunControl& c) {
    c.endAt(end);
    if (c.deadlinePassed())
      return;
    // Geometric steps from lambdaMax down to about 1 % of it; the last pit has no penalty.
    const double lambda = k + 1 == pits ? 0.0 : lambdaMax * std::pow(0.01, double(k) / (pits - 2));
    std::vector<double> w(m);
    for (std::int32_t i = 0; i < m; ++i) {
      double best = -1e300;
      for (int d = 0; d < D; ++d)
        if (model.allowed[size_t(i) * D + d])
          best = std::max(best, model.v(i, 0, d) - lambda * share(i, d));
      w[i] = best;
    }
    WeightScaling scaling = WeightScaling::choose(w);
    const std::vector<std::int64_t> scaled = scaling.toIntegers(w);
    PseudoflowSolver solver;
    try {
      inPit[k] = solver.solve(graph, scaled, &c).inClosure;
    } catch (const DeadlinePassed&) {
      return;
    }
    if (bounds) {
      // Exact for the rounded weights: the true closure lies above by at most what
      // rounding moved.
      double value = lambda * capacityTerm;
      for (std::int32_t i = 0; i < m; ++i)
        value += (inPit[k][i] ? w[i] : 0.0) + std::fabs(w[i] - double(scaled[i]) / scaling.scale);
      pitBound[k] = value;
    }
  });
  *bound = *std::min_element(pitBound.begin(), pitBound.end());
  *done = static_cast<int>(std::count_if(inPit.begin(), inPit.end(), [](const auto& x) { return !x.empty(); }));
  std::vector<std::int32_t> rank(m, pits);
  for (int k = pits - 1; k >= 0; --k)
    if (!inPit[k].empty())
      for (std::int32_t i = 0; i < m; ++i)
        if (inPit[k][i])
          rank[i] = k;
  return rank;
}


constexpr long long kLargestWindowBinaries = 10000;
// Windows in a row that time out without gain before the windows are given up.
constexpr int kFruitlessWindows = 3;
// Time left at which a settled search starts again from another first schedule.
constexpr double kRestartSeconds = 1.0;
// Where the search stops on a time limit: what is left covers overruns (a program past its
// deadline, threads joining) and the caller's writing of the result. Those grow far slower
// than the limit: 15 % of a short limit, 5 % and a second of a long one (the search still
// gains at its end on the larger models).
double finishTime(double limit) { return std::max(0.85 * limit, 0.95 * limit - 1.0); }
// Share of the search time after which a schedule is shaped to the width rules; a bottom
// width alone asks for much less shaping (seconds on the tutorial model), and so does the
// sweep of period groups (ShapeSearch::Options::sweep), which then starts from a better
// schedule (the search gains a few M in its last fifth on the tutorial model, where the
// targeted mend of the periods short of the width needs seconds).
constexpr double kShapeStart = 0.35;
constexpr double kSweepShapeStart = 0.6;
constexpr double kFloorShapeStart = 0.8;
// The relaxation's share of the limit when a mining width is to be met by the shaping
// search (the sweep leaves it its usual share).
constexpr double kWidthLpShare = 0.25;
// Models with fewer active blocks than this run on one thread.
constexpr std::int32_t kTinyModel = 64;
// Share of the search time at its end that may use the stockpiles.
constexpr double kStockShare = 0.25;
// Share of the time after the relaxation that the local search from the roundings takes.
constexpr double kFirstSearchShare = 0.15;
// Runs without a clock (Pacing::Automatic, Unlimited): the bar's share of the pits, of the
// relaxation (by its gap) and of the search by its work, and of its rounds while it gains.
constexpr double kPacedLpFrom = 0.05;
constexpr double kPacedLpTo = 0.5;
constexpr double kPacedSearchTo = 0.9;
constexpr double kPacedStallTo = 0.97;
// The search beside the relaxation then ends by its own work, as much as the first local
// search of the roundings has (where the run stands when it ends depends on the threads and
// the machine: the run waits for it where it is not done).
constexpr double kPacedEarlyShare = kFirstSearchShare;
// Closures the relaxation prices side by side (the cores a search beside it leaves them).
constexpr int kClosuresAnIteration = 4;
// Without a limit the steps before the relaxation stop at this share of the cap, as its
// closures do: past it there is nothing left for the rest.
constexpr double kStepsCapShare = 0.8;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string seconds(double x) { return fixed(x, 1) + " s"; }

// Regions of a round of region windows in work mode (on the clock: one per thread).
constexpr int kRegionsPerRound = 8;

// Periods a block may move either way in a region over the whole horizon.
constexpr int kBandReach = 2;
// Binaries and seconds of a program that relinks two schedules.
constexpr std::int64_t kRelinkBinaries = 5000;
constexpr double kRelinkSeconds = 5.0;

// Asked after the first local search: a schedule to search from besides the roundings. True
// once it is there (`out` the schedule, or nullptr where there is none); with wait false,
// false while it is not ready yet. `best`: the value of the best schedule so far (a run that
// cannot beat it is not waited for).
using ExtraStart = std::function<bool(RunControl&, bool wait, double best, const Schedule*& out)>;

// Periods decided on a short horizon (ScheduleOptions::lookaheadLevels): each level is a
// run of the problem over two periods, the rest a run of its own; the relaxation must have
// converged within this share of the limit, and the whole takes this share of the time
// left after the first local search (each level a fifth of it), at least the seconds below.
constexpr int kLookaheadHorizon = 2;
constexpr double kLookaheadLpShare = 0.25;
// With a set limit a third: on the clock where the relaxation ends depends on the load, and
// zuck_small PCPSP at 60 s, whose relaxation ends at 9 to 17 s beside the best-destination
// run, lost a quarter point in each run that ended it past 15 s.
constexpr double kLookaheadClockLpShare = 1.0 / 3.0;
constexpr double kLookaheadShare = 0.6;
constexpr double kLookaheadLevelShare = 0.2;
constexpr double kLookaheadSeconds = 2.0;
// Passes of the periods ahead (ScheduleOptions::lookaheadPassSeconds) at most.
constexpr int kLookaheadPasses = 4;

ScheduleResult solveInside(const Problem& problem, const ScheduleOptions& options,
                           RunControl& control, const ExtraStart& extraStart,
                           std::atomic<double>* boundOut = nullptr);
std::optional<Schedule> decidePeriodsAhead(const Problem& problem, const std::vector<DestinationIndex>& hold,
                                           const ScheduleOptions& options, RunControl& control, double budget,
                                           int pass);

ScheduleResult solveInside(const Problem& problem, const ScheduleOptions& options,
                           RunControl& control, const ExtraStart& extraStart,
                           std::atomic<double>* boundOut) {
  ScheduleResult result;
  problem.validate();
  control.checkCancel();
  // The time limit, or in work mode the work limit as virtual seconds.
  double limit = control.timeLimit();
  // Without a clock the relaxation runs until it has converged and the search goes by its
  // own work: every step counts work (the control is in work mode from the start), so a
  // slower machine takes longer, not other steps. An automatic run's control has a cap.
  const bool paced = options.pacing != Pacing::Clock && options.workLimit <= 0.0;
  if (paced)
    control.setPhase(0.0, kPacedLpFrom);
  else // the search runs until finishTime(limit), so the clock measures progress
    control.progressByTime(finishTime(limit));

  std::vector<std::uint8_t> pit;
  double pitBound = std::numeric_limits<double>::infinity();
  {
    // The ultimate pit's closure also tells what a closure costs on this model, which
    // decides whether the relaxation fits in the time; only where the reduction holds are
    // the blocks outside it left out.
    control.info("Computing the ultimate pit");
    const StepMeter::Scope step("ultimate pit", control);
    PitResult ultimate = UltimatePit::solve(problem, control);
    // With one value range and falling discount factors, every schedule is worth at most the
    // pit's value at the first (highest) factor.
    bool falling = problem.valueRanges.size() == 1 && !problem.periodDiscount.empty();
    for (size_t t = 1; falling && t < problem.periodDiscount.size(); ++t)
      falling = problem.periodDiscount[t] <= problem.periodDiscount[t - 1];
    if (falling)
      pitBound = ultimate.value * problem.periodDiscount[0];
    if (pitReductionValid(problem))
      pit = std::move(ultimate.pit);
  }
  // Shaping may widen the pit: the ground within reach of a rectangle stays in play.
  if (!pit.empty() && ShapeSearch::applies(problem))
    ShapeSearch::widenPit(problem, pit);
  const ScheduleModel model = ScheduleModel::build(problem, pit);
  const std::int32_t m = model.activeCount();
  const int T = model.T, D = model.D, K = T * D;
  // Without a clock: the search's work grows with the model; past it the search goes on
  // while it gains.
  const double searchSeconds = std::clamp(options.pacedSearchPerBlockPeriod * double(m) * double(T),
                                          options.pacedSearchMin, options.pacedSearchMax);
  // On a handful of blocks a task is shorter than handing it to another thread: one thread
  // then (work mode gives the same schedule on any count).
  TaskPool pool(m < kTinyModel ? 1 : options.threads);
  control.info("Scheduling " + std::to_string(m) + " of " + std::to_string(problem.blockCount) + " blocks over " +
               std::to_string(T) + " periods");

  // The relaxation always runs: every iteration's Lagrangian value bounds every schedule,
  // so a run too large for it to converge in its share of the time still has a real bound.
  // Shaping to a mining width needs much of the search time, so the relaxation (there for
  // its bound and its orders) gets less of the limit.
  const bool sweep = ShapeSearch::Options().sweep;
  const double lpShare = ShapeSearch::widthApplies(problem) && !sweep ? std::min(options.lpTimeShare, kWidthLpShare)
                                                                      : options.lpTimeShare;
  // The steps that may be cut short stop at a set limit (or a work limit): those before the
  // relaxation at its end, the roundings at the search's; without a limit at the share of the
  // cap where the relaxation's closures stop.
  const StepEnd prepEnd = paced ? StepEnd{kInfinity, kStepsCapShare}
                          : limit > 0.0 ? StepEnd{limit * lpShare, kInfinity}
                                        : StepEnd{};
  const StepEnd roundEnd = paced ? StepEnd{kInfinity, 1.0} : limit > 0.0 ? StepEnd{finishTime(limit), kInfinity} : StepEnd{};

  // Nested pits first: their shells are the relaxation's first units and give an order of
  // their own for the rounding.
  control.info("Computing nested pits");
  const int pitCount = 40;
  double nestedBound = std::numeric_limits<double>::infinity();
  int pitsDone = pitCount;
  const std::vector<std::int32_t> pitRank =
      model.R > 0 ? nestedPitRank(model, control, pitCount, pool, &nestedBound, prepEnd, &pitsDone)
                  : std::vector<std::int32_t>(m, 0);
  if (pitsDone < pitCount)
    control.info("Nested pits: " + std::to_string(pitsDone) + " of " + std::to_string(pitCount) +
                 " before the time limit");

  const double lpBudget = paced ? std::numeric_limits<double>::infinity()
                                : std::max(1.0, limit * lpShare - control.elapsedSeconds());
  // Until the relaxation ends its closures leave cores idle. A model too large for the
  // best-destination run searches that restriction there, from an early master on; any
  // other (no stockpile, no shape rule) searches the problem itself once a master is close
  // to its bound (the roundings of a master far from it lead nowhere). The search's
  // schedule joins the starts after the first local search (that is where it ends).
  // Without a limit the problem itself is not searched there: the search after the
  // relaxation has its whole budget from the roundings of the last master, and a start
  // searched from an earlier one led it into a poorer basin (the tutorial's Plant 10 Mtpa:
  // 2,654.4 M against 2,658.5 M, with cone moves fast enough to get it that far).
  std::unique_ptr<EarlySearch> early;
  std::function<void(const LpSolution&)> onIteration;
  const bool restricted = !extraStart && m >= options.earlySearchBlocks && EarlySearch::applies(problem);
  const bool whole = !paced && !restricted && options.wholeSearchGap >= 0.0 && !model.anyStockpile &&
                     !ShapeSearch::applies(problem);
  if (restricted || whole) {
    const double lpEnd = limit * lpShare;
    // Without a clock it has work of its own (start below).
    const double horizon = lpEnd + kFirstSearchShare * std::max(0.0, finishTime(limit) - lpEnd);
    early = std::make_unique<EarlySearch>(problem, pit, std::max(1, pool.threads() - kClosuresAnIteration),
                                          options.seed, horizon, whole ? &model : nullptr);
    onIteration = [&, whole](const LpSolution& sofar) {
      if (early->started()) {
        early->allow(control.elapsedSeconds());
        // A best-destination run whose bound the search's schedule reaches can give nothing:
        // stopped, its cores are the run's (on the clock only, as after the first search).
        if (extraStart && !control.workMode()) {
          const Schedule* none = nullptr;
          extraStart(control, false, early->best(), none);
        }
        return;
      }
      if (sofar.iterations < options.earlySearchIteration || (whole && !(sofar.gap <= options.wholeSearchGap)))
        return;
      std::vector<double> shares;
      if (whole) {
        shares = sofar.w;
      } else {
        shares.resize(size_t(m) * T);
        for (std::int32_t i = 0; i < m; ++i)
          for (int t = 0; t < T; ++t)
            shares[size_t(i) * T + t] = sofar.minedBy(i, t, D);
      }
      control.info("Searching beside the relaxation from the master of iteration " +
                   std::to_string(sofar.iterations));
      early->start(control, std::move(shares), pitRank, sofar.closurePeriodAtBound, sofar.closurePeriodLast,
                   paced ? kPacedEarlyShare * searchSeconds : 0.0);
    };
  }
  // What no schedule can mine early (a cone larger than the room so far), the relaxation
  // may not either: a far better guide where the pit is large against a period's mining.
  const double earliestFrom = control.elapsedSeconds();
  std::int32_t walked = m;
  const std::vector<std::int32_t> earliest = EarliestStart::compute(model, pool, control, prepEnd, &walked);
  const std::int32_t late =
      static_cast<std::int32_t>(std::count_if(earliest.begin(), earliest.end(), [](std::int32_t t) { return t > 0; }));
  if (walked < m)
    control.info("Earliest periods: cut short at the time limit after " + std::to_string(walked) + " of " +
                 std::to_string(m) + " blocks");
  if (late > 0)
    control.info("Earliest periods: " + std::to_string(late) + " blocks cannot be mined in the first period (" +
                 seconds(control.elapsedSeconds() - earliestFrom) + ")");
  control.info("Solving the linear relaxation");
  if (paced)
    control.setPhase(kPacedLpFrom, kPacedLpTo);
  const double lpTolerance = m >= options.earlySearchBlocks ? std::max(options.lpGapTolerance, options.lpGapToleranceLarge)
                                                           : options.lpGapTolerance;
  LpSolution lp = BzDecomposition::solve(model, control, lpBudget, lpTolerance, options.maxLpIterations, &pitRank,
                                         &pool, onIteration, late > 0 ? &earliest : nullptr);
  if (!std::isfinite(lp.bound))
    control.info("The linear relaxation finished no closure in its share of the time: no bound "
                 "of its own");
  else if (!lp.converged && paced && lp.iterations >= options.maxLpIterations)
    control.info("The linear relaxation stopped after " + std::to_string(lp.iterations) +
                 " iterations, its most; its Lagrangian bound holds");
  else if (!lp.converged)
    control.info("The linear relaxation stopped after " + std::to_string(lp.iterations) +
                 " iterations, at the end of its share of the time; its Lagrangian bound holds");
  else if (lp.gap > options.lpGapTolerance)
    control.info("The linear relaxation stopped after " + std::to_string(lp.iterations) +
                 " iterations, within " + fixed(lp.gap * 100.0, 6) +
                 " % of its bound; its Lagrangian bound holds");
  // The relaxation processes every block when mined and prices averages linearly: its
  // bound then does not hold for the schedule's own value, the ultimate pit's does, and the
  // nested pits' (it bounds the value before penalties; it needs no stockpile).
  bool relaxationBounds = !model.anyStockpile;
  for (int s = 0; s < model.S; ++s)
    relaxationBounds = relaxationBounds && model.weightRow[s] < 0;
  const double pitsBound = std::min(pitBound, nestedBound);
  if (!relaxationBounds || !(lp.bound <= pitsBound)) {
    lp.bound = std::max(pitsBound, 0.0);
    result.boundKind = !std::isfinite(lp.bound)   ? "no bound"
                       : nestedBound < pitBound ? "nested pit bound"
                                                : "ultimate pit bound";
  } else {
    // "LP bound" only where the relaxation was solved to the run's own tolerance.
    result.boundKind = lp.converged && lp.gap <= options.lpGapTolerance ? "LP bound" : "Lagrangian bound";
  }
  result.lpBound = lp.bound;
  if (boundOut)
    boundOut->store(lp.bound);
  result.lpValue = lp.objective;
  result.lpIterations = lp.iterations;

  if (paced) {
    control.setTimeLimit(control.elapsedSeconds() + searchSeconds);
    limit = control.timeLimit();
    control.info("The linear relaxation ended at " + seconds(control.wallElapsed()) + "; the search counts its work: " +
                 std::to_string(static_cast<long long>(searchSeconds / RunControl::kSecondsPerWork)) +
                 " units, then on while it gains");
  }

  // What the steps below leave to the run itself (from here on its work is counted).
  const StepMeter::Scope rest("rest of the run", control);
  const bool shaping = ShapeSearch::applies(problem);
  // The roundings of a relaxation's solution (its shares mined by each period's end and
  // its destination orders are written to the vectors given).
  auto roundFrom = [&](const std::vector<double>& shares, std::vector<double>& minedBy,
                       std::vector<std::int16_t>& destOrder) {
    Rounding::fromChain(model, shares, minedBy, destOrder);
    Rounding::Guide guide;
    guide.minedBy = &minedBy;
    guide.destOrder = &destOrder;
    guide.pitRank = &pitRank;
    guide.periodsAtBound = &lp.closurePeriodAtBound;
    guide.periodsLast = &lp.closurePeriodLast;
    guide.converged = lp.converged;
    int orders = 0;
    auto byOrder = Rounding::round(model, guide, pool, control, roundEnd, &orders);
    if (orders < static_cast<int>(byOrder.size()))
      control.info("Rounding: " + std::to_string(orders) + " of " + std::to_string(byOrder.size()) +
                   " orders before the time limit");
    return byOrder;
  };
  control.info("Rounding the relaxation");
  control.checkCancel();
  std::vector<double> minedBy;
  std::vector<std::int16_t> destOrder;
  std::vector<std::vector<ActiveSchedule>> roundedBy = roundFrom(lp.w, minedBy, destOrder);
  // The best rounding of the earlier masters, a start of its own beside the last master's
  // best three (as one of the four it displaced better basins on newman1).
  ActiveSchedule earlierBest;
  bool fromEarlier = false;
  for (const std::vector<double>& w : lp.earlier) {
    std::vector<double> shares;
    std::vector<std::int16_t> order;
    for (auto& schedules : roundFrom(w, shares, order))
      for (ActiveSchedule& s : schedules)
        if (!fromEarlier || s.value > earlierBest.value) {
          earlierBest = std::move(s);
          fromEarlier = true;
        }
  }
  if (early)
    early->allow(control.elapsedSeconds());

  control.info("Improving the schedule");
  control.checkCancel();
  // Local search from the best few roundings; they end in different local optima.
  std::vector<ActiveSchedule> rounded = Rounding::distinct(std::move(roundedBy));
  if (fromEarlier && (rounded.size() < 4 || earlierBest.value > rounded[3].value)) {
    if (rounded.size() >= 4)
      rounded[3] = std::move(earlierBest);
    else
      rounded.push_back(std::move(earlierBest));
    std::stable_sort(rounded.begin(), rounded.begin() + std::min<size_t>(rounded.size(), 4),
                     [](const ActiveSchedule& a, const ActiveSchedule& b) { return a.value > b.value; });
  }
  // What is left after the relaxation is shared: local search from the best few roundings
  // (they end in different local optima), iterated local search from the best of them,
  // fix-and-optimize windows, then iterated local search again.
  const double afterLp = control.elapsedSeconds();
  // Work mode has no overruns to keep time for; past its cap every phase ends at its next
  // look at the time (RunControl::elapsedSeconds).
  double end = paced ? limit : finishTime(limit);
  // Shape rules: the schedule found without them in the first half of the search is
  // shaped to them in the second.
  double searchEnd =
      shaping ? afterLp + (end - afterLp) * (ShapeSearch::widthApplies(problem) ? (sweep ? kSweepShapeStart : kShapeStart)
                                                                                 : kFloorShapeStart)
              : end;
  // Stockpiles: the search without them first, then with them at its end (waiting early
  // takes blocks out of the exchanges and the windows, which the schedule needs more).
  const double finish = model.anyStockpile ? afterLp + (searchEnd - afterLp) * (1.0 - kStockShare) : searchEnd;
  if (paced)
    control.progressByTime(finish, kPacedSearchTo);
  control.info("Best first schedule " + money(rounded.front().value));
  // Destinations of blocks the relaxation leads to bring forward.
  const std::vector<std::int16_t> preferred = Rounding::firstChoice(model, destOrder);
  const bool lpGuides = std::isfinite(lp.bound) && lp.iterations > 0;
  // Local search from the best few roundings side by side: in work mode each takes an
  // equal share of the phase (the sum of the shares is the phase), on the clock each the
  // whole phase when there are threads enough.
  const size_t starts = std::min<size_t>(rounded.size(), 4);
  {
    const double phase = std::max(0.5, afterLp + (finish - afterLp) * kFirstSearchShare - control.elapsedSeconds());
    const double each = control.workMode()
                            ? phase / starts
                            : phase * std::min(1.0, double(pool.threads()) / starts);
    pool.run(control, static_cast<int>(starts), [&](int k, RunControl& c) {
      // Cones the LP mines earlier first: the roundings lag behind it most.
      if (lpGuides)
        ConeAdvance::improve(model, rounded[k], minedBy, preferred, c, 0.3 * std::max(0.5, each));
      LocalSearch::improve(model, rounded[k], c, std::max(0.5, each));
    });
  }
  // The best-destination run's schedule, mapped onto this problem: a start of its own,
  // searched first when it leads (its blocks are processed when mined). Asked for only now,
  // so that the run beside this one has had the local search's time too.
  const Schedule* given = nullptr;
  size_t lead = 0;
  for (size_t k = 1; k < starts; ++k)
    if (rounded[k].value > rounded[lead].value)
      lead = k;
  if (extraStart && !control.workMode()) {
    // On the clock the run beside may still be busy: the time goes to the best start.
    std::uint64_t waitSeed = 0x77616974ULL + options.seed;
    bool over = false;
    while (!(over = extraStart(control, false, rounded[lead].value, given)) && control.elapsedSeconds() < finish - 1.0)
      LocalSearch::iterate(model, rounded[lead], control, 1.0, lp.bound, waitSeed++, false, &pool, 0);
    if (!over)
      extraStart(control, true, rounded[lead].value, given);
  } else if (extraStart) {
    // In work mode it is waited for (what the run does meanwhile would depend on how long
    // that takes); without a limit its bound is held against the best start first.
    extraStart(control, true, paced ? rounded[lead].value : -std::numeric_limits<double>::infinity(), given);
  }
  // The search beside the relaxation ends here (in work mode once it has got here; without
  // a limit where its own work ends it).
  const Schedule* earlyGiven = early ? early->finish(control, control.elapsedSeconds()) : nullptr;
  std::vector<ActiveSchedule> givenStart;
  // A schedule of the problem's blocks as a start of this model (same blocks, periods and
  // destinations; every block processed when mined).
  auto takeGiven = [&](const Schedule* given, const char* what) {
    if (!given)
      return;
    ActiveSchedule g = ActiveSchedule::empty(model);
    bool mapped = true;
    std::vector<std::int32_t> byPeriod;
    for (BlockIndex b = 0; b < problem.blockCount; ++b)
      if (given->period[b] >= 0) {
        if (model.activeOf[b] < 0) {
          mapped = false; // outside the pit: never the case when both reduce alike
          break;
        }
        byPeriod.push_back(model.activeOf[b]);
      }
    std::stable_sort(byPeriod.begin(), byPeriod.end(), [&](std::int32_t x, std::int32_t y) {
      return given->period[model.blockOf[x]] < given->period[model.blockOf[y]];
    });
    for (size_t k = 0; mapped && k < byPeriod.size(); ++k) {
      const std::int32_t i = byPeriod[k];
      const BlockIndex b = model.blockOf[i];
      const int t = given->period[b], d = given->destination[b];
      mapped = model.allowed[size_t(i) * D + d] != 0;
      if (mapped)
        ListScheduler::place(model, g, i, t, d, t);
    }
    if (mapped) {
      control.info(std::string(what) + " " + money(g.value));
      givenStart.push_back(std::move(g));
    }
  };
  takeGiven(given, "Best-destination schedule");
  takeGiven(earlyGiven, whole ? "Schedule of the search beside the relaxation" : "Best-destination schedule");
  // Where every period's capacity is full, the search cannot rebuild the first periods: a
  // change there must push a chain of blocks through every later period. A problem of two
  // periods can, and the rest is then a problem of its own: a start of another shape than
  // the roundings'. Only where a relaxation is cheap against the time, as each of those
  // runs needs its own.
  // With several destinations the short horizon decides them myopically: with room to mine
  // it sends whatever pays now to the plant and strips too little (zuck_small PCPSP: a
  // start of 835 M against 871 M). The two-period runs then keep each block at the
  // relaxation's destination, which has weighed the whole horizon; the rest chooses freely.
  if (options.lookaheadLevels > 0 && !model.anyStockpile && !shaping && T >= 4 && m >= kTinyModel &&
      m < options.earlySearchBlocks && lp.converged &&
      afterLp <= (paced ? kLookaheadLpShare : kLookaheadClockLpShare) * limit) {
    const double budget = kLookaheadShare * (finish - control.elapsedSeconds());
    if (budget >= kLookaheadSeconds) {
      const double began = control.elapsedSeconds();
      std::vector<DestinationIndex> hold;
      if (D > 1) {
        hold = problem.fixedDestination;
        hold.resize(problem.blockCount, -1);
        for (std::int32_t i = 0; i < m; ++i)
          hold[model.blockOf[i]] = preferred[i];
      }
      // One pass of the first periods ends in one basin (zuck_small CPIT: 177-184 M over
      // the first two periods, from the same problem with other seeds): several, each a start.
      const int passes =
          std::clamp(static_cast<int>(budget / std::max(1e-3, options.lookaheadPassSeconds)), 1, kLookaheadPasses);
      for (int pass = 0; pass < passes; ++pass) {
        const std::optional<Schedule> ahead =
            decidePeriodsAhead(problem, hold, options, control, budget / passes, pass);
        const bool feasible = ahead && ScheduleChecker::check(problem, *ahead).feasible;
        if (!feasible)
          control.info("Periods decided on a short horizon: no schedule (" + seconds(control.elapsedSeconds() - began) + ")");
        else
          takeGiven(&*ahead, ("Periods decided on a short horizon (" + seconds(control.elapsedSeconds() - began) + "):").c_str());
      }
    }
  }

  std::uint64_t seed = 0x6f7074636f7265ULL + options.seed * 0x9e3779b97f4a7c15ULL;
  const GuidedWindows::Guide lpGuide = GuidedWindows::fromLp(model, minedBy);
  int fruitlessWindows = 0; // a model where Cbc is out of its depth stays so
  bool regionWindows = true;
  // Where the schedule lags behind the relaxation: cones the LP mines earlier.
  auto followLp = [&](ActiveSchedule& s, double seconds) {
    if (!lpGuides || seconds <= 0.05)
      return;
    const double before = s.value, stop = control.elapsedSeconds() + seconds;
    // Cones at several shares of the LP, until a round gains nothing.
    for (int round = 0; round < 3 && control.elapsedSeconds() < stop; ++round) {
      double gain = 0.0;
      for (double share : {0.5, 0.3, 0.7, 0.15, 0.9}) {
        ConeAdvance::Options o;
        o.minShare = share;
        gain += ConeAdvance::improve(model, s, minedBy, preferred, control,
                                     std::max(0.0, stop - control.elapsedSeconds()), o);
      }
      if (!(gain > 0.0))
        break;
      LocalSearch::improve(model, s, control, std::max(0.1, stop - control.elapsedSeconds()));
    }
    control.info("Following the relaxation gained " + money(s.value - before));
  };
  // Iterated search, fix-and-optimize windows and iterated search again on schedule s,
  // with the time from now until `to`.
  // The first schedules, best first (filled below): polish relinks with them.
  std::vector<ActiveSchedule*> order;
  auto polish = [&](ActiveSchedule& s, double to) {
    const double from = control.elapsedSeconds();
    auto until = [&](double share) { return from + (to - from) * share; };
    double kickRate = 0.0; // gain a second of the last iterated search
    auto iterate = [&](double share) {
      const double left = until(share) - control.elapsedSeconds();
      if (left <= 0.2)
        return;
      const double before = s.value, started = control.elapsedSeconds();
      LocalSearch::KickStats stats;
      const long long kicks = LocalSearch::iterate(model, s, control, left, lp.bound, seed++, false,
                                                   &pool, 0, LocalSearch::kFocusedPassBlocks,
                                                   &stats);
      kickRate = (s.value - before) / std::max(1e-3, control.elapsedSeconds() - started);
      control.info("Search: " + std::to_string(kicks) + " kicks" + stats.text(control.elapsedSeconds() - started, pool.threads()) +
                   ", schedule value " + money(s.value));
    };
    // The cones go on while they gain, and faster than the iterated search before them.
    bool conesPay = true;
    auto follow = [&](double seconds) {
      if (!conesPay)
        return;
      const double before = s.value, started = control.elapsedSeconds();
      followLp(s, seconds);
      const double rate = (s.value - before) / std::max(1e-3, control.elapsedSeconds() - started);
      conesPay = s.value > before && rate >= kickRate;
    };
    follow(0.1 * (to - from));
    iterate(0.25);

    // Fix-and-optimize over windows of consecutive periods, sized so that each integer
    // program stays small (about 2500 binaries), with the time left shared among them.
    // Windows start at two periods: Cbc closes those or nearly, while on a whole horizon it
    // rarely improves the warm start. A sweep without gain adds a period and doubles the
    // binaries; the time limit ends it.
    long long binaryCap = 2500;
    int maxLength = 2;
    // Region windows go on while they gain faster than the iterated search between them.
    bool regionsPay = regionWindows;
    // Each neighbourhood goes on while it gains faster than the iterated search between
    // sweeps (its first round only needs to gain; the period windows also stop where Cbc is
    // out of its depth).
    bool periodPay = true, guidedPay = true, bandPay = true, startsPay = true;
    auto anyPays = [&] { return regionsPay || guidedPay || bandPay || startsPay; };
    for (int sweep = 0; sweep < 12 && ((fruitlessWindows < kFruitlessWindows && periodPay) || anyPays());
         ++sweep) {
      std::vector<std::int32_t> minedIn(T, 0);
      for (std::int32_t i = 0; i < m; ++i)
        if (s.period[i] >= 0)
          ++minedIn[s.period[i]];
      std::vector<std::pair<int, int>> windows; // first, length
      for (int t = 0; t + 1 < T;) {
        int length = 1;
        long long binaries = std::int64_t(minedIn[t]) * D;
        while (t + length < T && length < maxLength) {
          long long more = (binaries / length + std::int64_t(minedIn[t + length]) * D) *
                           (length + 1);
          if (length >= 2 && more > binaryCap)
            break;
          binaries = binaries + std::int64_t(minedIn[t + length]) * D;
          ++length;
        }
        // Integer programs far above the size Cbc handles in seconds find nothing and only
        // take time from the search (periods of thousands of blocks).
        if (binaries <= kLargestWindowBinaries)
          windows.push_back({t, length});
        if (t + length >= T)
          break;
        t += std::max(1, length - 1);
      }
      if (windows.empty() && !anyPays())
        break;
      // Every other window shares no period with the next but one: the even ones are solved
      // side by side, then the odd ones from their result.
      double gained = 0.0;
      size_t done = 0;
      const double windowsFrom = control.elapsedSeconds();
      for (size_t parity = 0; parity < 2 && periodPay && fruitlessWindows < kFruitlessWindows; ++parity) {
        std::vector<std::pair<int, int>> batch;
        for (size_t w = parity; w < windows.size(); w += 2)
          batch.push_back(windows[w]);
        // Cbc may overrun its limit by a node or two: stop early enough to stay in time.
        const double left = until(0.8) - control.elapsedSeconds();
        if (batch.empty() || left <= 0.2)
          break;
        // In work mode the windows' work adds up whatever the threads; on the clock a batch
        // takes as long as its windows one thread after the other.
        const double remaining = double(windows.size() - done);
        const double slots =
            control.workMode() ? remaining : std::ceil(remaining / pool.threads());
        // Half the time left at most while the regions still gain: they need their share.
        const double budget =
            std::min(binaryCap / 800.0, (regionsPay ? 0.5 : 1.0) * left / std::max(1.0, slots));
        std::vector<std::uint8_t> timedOut;
        const std::vector<double> gains =
            WindowOptimizer::improveDisjoint(model, s, batch, budget, control, pool, timedOut);
        done += batch.size();
        for (size_t w = 0; w < batch.size(); ++w) {
          gained += gains[w];
          // Programs that use all their time and find nothing: Cbc is out of its depth here,
          // and the iterated search makes better use of the time.
          fruitlessWindows = gains[w] <= 0.0 && timedOut[w] ? fruitlessWindows + 1 : 0;
        }
      }
      if (periodPay && control.elapsedSeconds() > windowsFrom) {
        const double spent = control.elapsedSeconds() - windowsFrom;
        control.info("Period windows gained " + money(gained) + " in " + seconds(spent));
        // Like every other neighbourhood, the first round has to gain: on the tutorial
        // model a sweep of two-period windows took 5-13 s of a 26 s search and found
        // nothing (Cbc closes them at the warm start), and the next sweep no more.
        periodPay = gained > 0.0 && (sweep == 0 || gained / std::max(1e-3, spent) >= kickRate);
      }
      // Then windows over more periods on regions of the pit: a round of disjoint regions
      // from a random start period, side by side.
      if (regionsPay && T > 2) {
        const double left = until(0.8) - control.elapsedSeconds();
        const int span = std::min(T, maxLength + 2);
        const int regions = control.workMode() ? kRegionsPerRound : std::max(2, pool.threads());
        if (left > 0.2) {
          const double slots = control.workMode() ? double(regions)
                                                  : std::ceil(double(regions) / pool.threads());
          const double budget = std::min(binaryCap / 800.0, 0.5 * left / slots);
          const int from = static_cast<int>(seed % std::uint64_t(T - span + 1));
          bool fruitless = false;
          const double started = control.elapsedSeconds();
          const double gain = WindowOptimizer::improveRegions(
              model, s, from, span, regions,
              static_cast<std::int32_t>(binaryCap / (2 * std::int64_t(span) * D)), seed++, budget,
              control, pool, &fruitless);
          gained += gain;
          control.info("Regions over periods " + std::to_string(from + 1) + " to " +
                       std::to_string(from + span) + " gained " + money(gain));
          // Where Cbc is out of its depth the iterated search makes better use of the time.
          regionWindows = !fruitless;
          const double rate = gain / std::max(1e-3, control.elapsedSeconds() - started);
          // The first round is measured against the first iterated search, which includes
          // its descent from the start: only a round without gain ends them then.
          regionsPay = regionWindows && gain > 0.0 && (sweep == 0 || rate >= kickRate);
        }
      }
      // Programs over the whole horizon on the blocks apart from a guide: the relaxation,
      // a band around the schedule itself, another first schedule (in turn).
      auto guided = [&](bool& pays, const GuidedWindows::Guide& guide, const std::string& what) {
        const double left = until(0.8) - control.elapsedSeconds();
        if (left <= 0.2)
          return;
        const int regions = control.workMode() ? kRegionsPerRound : std::max(2, pool.threads());
        const double slots =
            control.workMode() ? double(regions) : std::ceil(double(regions) / pool.threads());
        const double budget = std::min(binaryCap / 800.0, 0.5 * left / slots);
        bool fruitless = false;
        const double started = control.elapsedSeconds();
        const std::int32_t apart = GuidedWindows::freeCount(model, s, guide);
        const double gain = GuidedWindows::improve(model, s, guide, regions, binaryCap, seed++, budget,
                                                   control, pool, &fruitless);
        gained += gain;
        const double spent = control.elapsedSeconds() - started;
        control.info(what + " (" + std::to_string(apart) + " blocks free) gained " + money(gain) +
                     " in " + seconds(spent));
        pays = !fruitless && gain > 0.0 && (sweep == 0 || gain / std::max(1e-3, spent) >= kickRate);
      };
      if (guidedPay)
        guided(guidedPay, lpGuide, "Programs apart from the LP");
      if (bandPay && T > 2)
        guided(bandPay, GuidedWindows::band(model, s, kBandReach), "Regions over the whole horizon");
      if (startsPay && order.size() > 1) {
        const ActiveSchedule& other = *order[1 + size_t(sweep) % (order.size() - 1)];
        if (&other != &s)
          guided(startsPay, GuidedWindows::fromSchedule(model, other), "Relinking with another first schedule");
      }
      control.info("Window optimisation gained " + money(gained));
      follow(0.05 * (to - from));
      // A short iterated search moves the schedule out of the windows' optimum.
      iterate(std::min(0.8, (control.elapsedSeconds() - from) / (to - from) + 0.05));
      if (control.elapsedSeconds() > until(0.8) - 0.2)
        break;
      if (gained <= 0.0) {
        if (windows.size() <= 1 && !anyPays())
          break; // already the whole horizon
        binaryCap *= 2;
        ++maxLength;
      }
    }
    iterate(1.0);
  };

  // The better of the best start and the best-destination schedule first; when the search
  // settles before the time is up (small models), the other starts get what is left: they
  // end in other basins.
  for (size_t k = 0; k < starts; ++k)
    order.push_back(&rounded[k]);
  for (ActiveSchedule& g : givenStart)
    order.push_back(&g);
  std::stable_sort(order.begin(), order.end(),
                   [](const ActiveSchedule* x, const ActiveSchedule* y) { return x->value > y->value; });
  // Two local optima from different starts: the blocks on which they agree stay, programs
  // over the whole horizon decide the others (each between its periods in the two).
  auto relink = [&](ActiveSchedule& to, const ActiveSchedule& other) {
    const double left = finish - control.elapsedSeconds();
    if (left <= 0.2)
      return;
    const int regions = control.workMode() ? kRegionsPerRound : std::max(2, pool.threads());
    const double slots =
        control.workMode() ? double(regions) : std::ceil(double(regions) / pool.threads());
    const GuidedWindows::Guide guide = GuidedWindows::fromSchedule(model, other);
    const std::int32_t apart = GuidedWindows::freeCount(model, to, guide);
    const double started = control.elapsedSeconds();
    const double gain = GuidedWindows::improve(model, to, guide, regions, kRelinkBinaries, seed++,
                                               std::min(kRelinkSeconds, 0.5 * left / slots), control, pool);
    control.info("Relinking two schedules (" + std::to_string(apart) + " blocks apart) gained " +
                 money(gain) + " in " + seconds(control.elapsedSeconds() - started));
  };
  ActiveSchedule best = *order.front();
  polish(best, finish);
  for (size_t k = 1; k < order.size(); ++k) {
    if (finish - control.elapsedSeconds() <= kRestartSeconds)
      break;
    control.info("Starting again from another first schedule");
    polish(*order[k], finish);
    if (order[k]->value > best.value)
      std::swap(best, *order[k]);
    relink(best, *order[k]);
  }
  if (paced) {
    // The stall rule: rounds of iterated search, each a share of the search's work, until
    // stallPatience rounds in a row gain less than stallGain of the value. Measured in work,
    // so it stops at the same place on any machine.
    const double round = options.stallRoundShare * (finish - afterLp);
    const int patience = std::max(1, options.stallPatience);
    int rounds = 0, fruitless = 0;
    bool stalled = false;
    for (int k = 0; k < options.stallRounds && round > 0.0 && !control.pastCap(); ++k) {
      const double before = best.value, from = control.elapsedSeconds();
      control.progressByTime(from + round, kPacedSearchTo + (kPacedStallTo - kPacedSearchTo) * (k + 1) / options.stallRounds);
      const long long kicks =
          LocalSearch::iterate(model, best, control, round, lp.bound, seed++, false, &pool, 0);
      const double gain = best.value - before;
      control.info("Search on while it gains, round " + std::to_string(k + 1) + ": " + std::to_string(kicks) +
                   " kicks gained " + money(gain) + ", schedule value " + money(best.value));
      rounds = k + 1;
      fruitless = gain >= options.stallGain * std::max(1.0, std::fabs(best.value)) ? 0 : fruitless + 1;
      if (fruitless >= patience) {
        stalled = true;
        break;
      }
    }
    const std::string last = patience == 1 ? "the last gained" : "the last " + std::to_string(patience) + " gained";
    control.info("Search on while it gains: " + std::to_string(rounds) + " of at most " +
                 std::to_string(options.stallRounds) + " rounds ran" +
                 (stalled ? ", " + last + " less than " + fixed(100.0 * options.stallGain, 4) + " % each" : std::string()));
    // The phases after the search (stockpiles, shaping) keep their work.
    const double shift = std::max(0.0, control.elapsedSeconds() - finish);
    searchEnd += shift;
    end += shift;
    control.setTimeLimit(std::max(limit, end));
    control.progressByTime(end);
  }
  if (model.anyStockpile) {
    control.info("Searching with the stockpiles");
    LocalSearch::improve(model, best, control, std::max(0.5, searchEnd - control.elapsedSeconds()), nullptr,
                         50, true);
    const double left = searchEnd - control.elapsedSeconds();
    if (left > 0.2) {
      const long long kicks = LocalSearch::iterate(model, best, control, left, lp.bound, seed++, true,
                                                   &pool);
      control.info("Search: " + std::to_string(kicks) + " kicks, schedule value " + money(best.value));
    }
  }
  if (shaping) {
    result.valueWithoutShapes = best.value;
    control.info("Shaping the schedule to the mining and bottom widths");
    const StepMeter::Scope step("shaping", control);
    ShapeSearch::run(model, best, control, std::max(0.5, end - control.elapsedSeconds()));
  }

  result.schedule = Schedule::empty(problem.blockCount);
  result.schedule.processed.assign(problem.blockCount, -1);
  result.objective = 0.0;
  for (std::int32_t i = 0; i < m; ++i)
    if (best.period[i] >= 0) {
      const BlockIndex b = model.blockOf[i];
      result.schedule.period[b] = best.period[i];
      result.schedule.destination[b] = best.destination[i];
      result.schedule.processed[b] = best.processed[i];
      result.objective += problem.value(b, best.destination[i], best.period[i], best.processed[i]);
    }
  result.penalty = model.S > 0 ? model.penalty(best.soft) : 0.0;
  result.objective -= result.penalty;
  control.info("Schedule value " + money(result.objective) +
               (std::isfinite(lp.bound) ? ", bound " + money(lp.bound) : std::string()));
  control.finishProgress();
  result.work = control.work() + (early ? early->work() : 0.0);
  result.status = RunStatus::Ok;
  return result;
}

// A run of `sub` with `seconds` of the parent's time (work in work mode, counted to the
// parent), on the calling thread: a cancel of the parent reaches it, its texts are the
// parent's after `what`.
ScheduleResult runFor(const Problem& sub, const ScheduleOptions& options, RunControl& parent, double seconds,
                      std::uint64_t seed, const std::string& what) {
  struct Parent {
    RunControl& control;
    const std::string& what;
  } context{parent, what};
  Callbacks callbacks;
  callbacks.context = &context;
  callbacks.info = [](void* x, const char* text) {
    auto* p = static_cast<Parent*>(x);
    p->control.info(p->what + text);
  };
  callbacks.cancelled = [](void* x) { return static_cast<Parent*>(x)->control.cancelRequested(); };
  ScheduleOptions o = options;
  o.lookaheadLevels = 0;
  o.seed = seed;
  // Its limit is a share of the parent's time, however the parent is paced.
  o.pacing = Pacing::Clock;
  std::atomic<double> slot{0.0};
  RunControl control = parent.within(callbacks, seconds, slot);
  ScheduleResult r;
  try {
    r = solveInside(sub, o, control, {});
  } catch (const Interrupted&) {
    parent.endWithin(control);
    throw;
  } catch (const std::exception& e) {
    r.status = RunStatus::Failed;
    r.message = e.what();
  }
  parent.endWithin(control);
  return r;
}

// The first lookaheadLevels periods, each the first period of the best schedule found for
// it and the next (what came before mined; each block at its destination in `hold` unless
// that is empty), then the rest from them; nothing where a run finds no schedule. Each
// pass has seeds of its own.
std::optional<Schedule> decidePeriodsAhead(const Problem& problem, const std::vector<DestinationIndex>& hold,
                                           const ScheduleOptions& options, RunControl& control, double budget,
                                           int pass) {
  const StepMeter::Scope step("periods ahead", control);
  const int T = problem.periodCount;
  const int levels = std::min(options.lookaheadLevels, T - 2);
  const double began = control.elapsedSeconds();
  std::vector<std::uint8_t> taken(problem.blockCount, 0);
  Schedule ahead = Schedule::empty(problem.blockCount);
  std::uint64_t seed = options.seed * 0x9e3779b97f4a7c15ULL + 0x6c6f6f6bULL + std::uint64_t(pass) * 0x100000001ULL;
  const std::string what = pass == 0 ? "Periods ahead" : "Periods ahead (pass " + std::to_string(pass + 1) + ")";
  // The blocks a run from period `from` mines (only in its first period: `first`), at their
  // periods of the whole problem; taken from then on.
  auto adopt = [&](const Schedule& s, int from, bool first) {
    for (BlockIndex b = 0; b < problem.blockCount; ++b)
      if (!taken[b] && s.period[b] >= 0 && (!first || s.period[b] == 0)) {
        taken[b] = 1;
        ahead.period[b] = s.period[b] + from;
        ahead.destination[b] = s.destination[b];
      }
  };
  for (int k = 0; k < levels; ++k) {
    Problem level = laterPeriods(problem, taken, k, std::min(kLookaheadHorizon, T - k));
    if (!hold.empty())
      level.fixedDestination = hold;
    const ScheduleResult r = runFor(level, options, control, budget * kLookaheadLevelShare, seed++,
                                    what + ", period " + std::to_string(k + 1) + ": ");
    if (r.status != RunStatus::Ok)
      return std::nullopt;
    adopt(r.schedule, k, true);
  }
  const double left = budget - (control.elapsedSeconds() - began);
  const ScheduleResult r = runFor(laterPeriods(problem, taken, levels, T - levels), options, control,
                                  std::max(left, budget * kLookaheadLevelShare), seed, what + ", the rest: ");
  if (r.status != RunStatus::Ok)
    return std::nullopt;
  adopt(r.schedule, levels, false);
  return ahead;
}

// Every block at its destination of highest value (what MineLib calls CPIT): a restriction
// of the whole problem whose schedules are feasible for it and worth the same. Its search
// space is a fraction of the whole, so where choosing destinations gains little its search
// gets further. Only where that restriction is a problem of its own: one value range (the
// best destination is the same in every period), no stockpile, no shape rule.
// Above ScheduleOptions::bestDestinationRunBlocks the second run (its own pit, model and
// relaxation beside the whole problem's) would cost as much memory and time as the whole
// run: it is left out, and the restriction is searched beside the relaxation instead.
bool bestDestinationsFirst(const Problem& p, const ScheduleOptions& options) {
  return p.blockCount <= options.bestDestinationRunBlocks && EarlySearch::applies(p);
}


// The best-destination run beside the whole problem's: no callbacks from its thread; a
// cancel reaches it through a flag, its texts wait until the calling thread shows them.
struct SideRun {
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  // Its bound once its relaxation is done (NaN before); whether it was stopped for being
  // below the whole problem's schedule.
  std::atomic<double> bound{std::numeric_limits<double>::quiet_NaN()};
  std::atomic<bool> outrun{false};
  std::mutex mutex;
  std::vector<std::string> texts;
  size_t shown = 0;
  // Shows through `control` (on its thread) what it has said since the last call.
  void showTexts(RunControl& control) {
    std::vector<std::string> more;
    {
      std::lock_guard<std::mutex> lock(mutex);
      more.assign(texts.begin() + std::ptrdiff_t(shown), texts.end());
      shown = texts.size();
    }
    for (const std::string& text : more)
      control.info("Best destinations: " + text);
  }
  // Waits (cancel and what it says going on) while `until` is false.
  template <class Until>
  void waitFor(RunControl& control, Until until) {
    while (!until()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (control.cancelRequested())
        stop = true;
      showTexts(control);
    }
  }
  Callbacks callbacks() {
    Callbacks c;
    c.context = this;
    c.info = [](void* x, const char* text) {
      auto* side = static_cast<SideRun*>(x);
      std::lock_guard<std::mutex> lock(side->mutex);
      side->texts.push_back(text);
    };
    c.cancelled = [](void* x) { return static_cast<SideRun*>(x)->stop.load(); };
    return c;
  }
};

// Share of the time limit the best-destination run has on the clock. It runs beside the
// whole problem's relaxation, rounding and first local search, then beside an iterated
// search of the whole problem's best start, and the whole problem's search goes on from the
// better of them. In work mode it has the run's whole work limit, exactly what a run of the
// restricted problem with that seed and limit does, the whole problem as much again, and
// the whole problem waits for it (what it does must not depend on timing).
constexpr double kBestDestinationShare = 0.5;

// The limit a run's control gets: "<unlimited>" has none (0), work mode or not.
double runLimit(const ScheduleOptions& options) {
  return options.pacing == Pacing::Unlimited ? 0.0 : options.timeLimitSeconds;
}

// A run's control: with a work limit in work mode, the time limit a cap; without a limit in
// work mode from the start (no limit until the relaxation has ended), an automatic run's
// limit a cap; on the clock otherwise. `share`: of the limit or the cap on the clock and
// without a limit (the best-destination run has half of either).
RunControl runControl(const Callbacks& callbacks, const ScheduleOptions& options, double share) {
  if (options.workLimit > 0)
    return RunControl::byWork(callbacks, options.workLimit, runLimit(options));
  if (options.pacing == Pacing::Clock)
    return RunControl(callbacks, options.timeLimitSeconds * share);
  const bool capByWork = options.pacing == Pacing::Automatic && options.safetyCapWork > 0.0;
  RunControl control = RunControl::byWork(callbacks, 0.0, capByWork ? 0.0 : runLimit(options) * share);
  if (capByWork)
    control.capByWork(options.safetyCapWork * share);
  return control;
}

ScheduleResult solveWholeAfterBest(const Problem& problem, const ScheduleOptions& options,
                                   const Callbacks& callbacks) {
  std::vector<DestinationIndex> bestDestination;
  const Problem one = bestDestinationProblem(problem, bestDestination);
  const bool work = options.workLimit > 0;
  const bool paced = !work && options.pacing != Pacing::Clock;
  SideRun side;
  RunControl sideControl = runControl(side.callbacks(), options, kBestDestinationShare);
  // Its problem has one destination, but deciding periods ahead there took the time its
  // search needs (newman1 PCPSP ended 1.35 % below the bound instead of 1.26 %).
  ScheduleOptions sideOptions = options;
  sideOptions.lookaheadLevels = 0;
  // Without a clock it searches half as long, as on the clock it has half the time.
  sideOptions.pacedSearchPerBlockPeriod *= kBestDestinationShare;
  sideOptions.pacedSearchMin *= kBestDestinationShare;
  sideOptions.pacedSearchMax *= kBestDestinationShare;
  ScheduleResult oneResult;
  std::exception_ptr sideError;
  std::thread thread([&] {
    try {
      oneResult = solveInside(one, sideOptions, sideControl, {}, &side.bound);
    } catch (...) {
      sideError = std::current_exception();
    }
    side.finished = true;
  });
  // However the whole problem's run ends, the side run is stopped and joined.
  struct Join {
    SideRun& side;
    std::thread& thread;
    ~Join() {
      if (thread.joinable()) {
        side.stop = true;
        thread.join();
      }
    }
  } join{side, thread};

  Schedule mapped;
  const Schedule* taken = nullptr;
  std::string stopped; // said once it has stopped, after what it did until then
  auto extraStart = [&](RunControl& control, bool wait, double best, const Schedule*& out) -> bool {
    out = taken;
    if (!thread.joinable())
      return true; // already taken
    // A run whose bound the whole problem's schedule already passes can give nothing: it is
    // stopped and the cores are the whole problem's (on zuck_small PCPSP its wait took 22 of
    // 56 s). On the clock whenever this is asked before it has finished. Without a limit only
    // when asked after the first local search, once its bound is known, finished or not, so
    // that the decision does not depend on how far it got. With a work limit it runs to its
    // end.
    if (paced)
      side.waitFor(control, [&] { return !std::isnan(side.bound.load()) || side.finished; });
    if ((paced || (!work && !side.finished)) && side.bound.load() <= best && !side.outrun) {
      side.outrun = true;
      side.stop = true;
      stopped = "Best destinations: stopped, its bound " + money(side.bound.load()) +
                " is not above the schedule's value " + money(best);
    }
    if (!wait && !side.finished)
      return false;
    // What it says while it is waited for is shown as it comes: the waiting run's own texts
    // stand still meanwhile.
    side.waitFor(control, [&] { return side.finished.load(); });
    thread.join();
    control.checkCancel();
    side.showTexts(control);
    if (side.outrun) {
      control.info(stopped);
      return true; // ended by the stop above, whatever it had got to
    }
    if (sideError)
      std::rethrow_exception(sideError);
    // The same blocks and periods at their best destinations, worth the same.
    mapped = onBestDestinations(oneResult.schedule, bestDestination);
    out = taken = &mapped;
    return true;
  };
  RunControl control = runControl(callbacks, options, 1.0);
  ScheduleResult whole = solveInside(problem, options, control, extraStart);
  whole.work += oneResult.status == RunStatus::Ok ? oneResult.work : sideControl.work();
  // The whole problem's search starts from the mapped schedule and only improves; this
  // holds it where the mapping could not be a start. The restricted problem's rows count the
  // same uses, so its objective and penalty are the mapped schedule's.
  if (!side.outrun && oneResult.objective > whole.objective) {
    whole.schedule = mapped;
    whole.schedule.processed = mapped.period;
    whole.objective = oneResult.objective;
    whole.penalty = oneResult.penalty;
  }
  return whole;
}

} // namespace

ScheduleResult Scheduler::solve(const Problem& problem, const ScheduleOptions& options,
                                const Callbacks& callbacks) {
  RunControl control = runControl(callbacks, options, 1.0);
  try {
    if (options.workLimit <= 0.0 && options.pacing == Pacing::Automatic)
      control.info("No time limit set: the run stops by its own work, at the latest at its safety cap of " +
                   (options.safetyCapWork > 0.0
                        ? std::to_string(static_cast<long long>(options.safetyCapWork)) + " units of work"
                        : seconds(options.timeLimitSeconds)));
    else if (options.workLimit <= 0.0 && options.pacing == Pacing::Unlimited)
      control.info("Unlimited time: the run stops by its own work, without a safety cap");
    // Checked before the restricted problem is derived from it (sizes, indices).
    problem.validate();
    if (bestDestinationsFirst(problem, options))
      return solveWholeAfterBest(problem, options, callbacks);
    return solveInside(problem, options, control, {});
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
