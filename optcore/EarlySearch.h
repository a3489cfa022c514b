#pragma once

#include "optcore/Problem.h"
#include "optcore/RunControl.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace optcore {

struct ScheduleModel;

/// The problem with every block at its destination of highest value (one destination a
/// block, that destination's values and uses): a restriction of the whole whose schedules
/// are feasible for it and worth the same. best[b] is the destination block b stands for.
Problem bestDestinationProblem(const Problem& p, std::vector<DestinationIndex>& best);

/// A schedule of that restriction as a schedule of the whole problem: the same blocks and
/// periods, each block at the destination it stood for (worth the same).
Schedule onBestDestinations(Schedule s, const std::vector<DestinationIndex>& best);

/// A search beside the relaxation, on the cores its closures leave: once an early master
/// exists, its roundings are improved on a thread of its own (cone moves, local search,
/// kicks) while the relaxation goes on; the run then takes its schedule as a start. Models
/// too large for a best-destination run of their own search the problem with every block at
/// its best destination (the same pit, so the same active blocks; the schedule mapped onto
/// the whole problem); others the problem itself.
///
/// Where it stops is set through a gate: `allow` lets it go on to the run's time so far,
/// `finish` ends it. In work mode it never runs past what it was allowed (it waits there),
/// and `finish` waits until it has got to the end it names, so its schedule depends only on
/// where it started and ended (both fixed by the run's work), not on the threads.
class EarlySearch {
public:
  /// Where a best-destination restriction exists: several destinations, one value range,
  /// no stockpile, no shape rule.
  static bool applies(const Problem& problem);

  /// `pit`: the whole problem's reduction (empty: every block), kept by the caller.
  /// `threads`: the search's own pool (<= 0: one). `horizon`: the run's time at which the
  /// search is expected to end (its budgets are shares of what is left until then).
  /// `whole`: the run's own model of the problem (kept by the caller), searched itself
  /// (every destination) instead of the restriction; `start` then takes the relaxation's
  /// chain shares (LpSolution::w) in place of minedBy.
  EarlySearch(const Problem& problem, const std::vector<std::uint8_t>& pit, int threads,
              std::uint64_t seed, double horizon, const ScheduleModel* whole = nullptr);
  /// Its best schedule's value so far (-inf before it has one); any thread may ask.
  double best() const { return best_.load(); }
  /// The work it counted of its own (work mode), once `finish` has returned.
  double work() const { return finished_ ? control_.work() - startWork_ : 0.0; }
  /// Stops the search and joins its thread.
  ~EarlySearch();
  EarlySearch(const EarlySearch&) = delete;
  EarlySearch& operator=(const EarlySearch&) = delete;

  bool started() const { return thread_.joinable(); }
  /// Starts from a relaxation's solution: minedBy[i * T + t] the share of active block i
  /// mined by the end of t (searching the whole problem: the chain shares instead, from
  /// which the destinations' order comes too), the nested pit of every block and the Lagrangian closures'
  /// periods. `control` is the run's: the search counts its time from the run's.
  /// `ownSeconds` > 0: the search ends once it has done that much work of its own (virtual
  /// seconds in work mode), wherever the run is; `horizon` is then ignored, and so are
  /// `allow` and the end that `finish` names.
  void start(const RunControl& control, std::vector<double> minedBy,
             std::vector<std::int32_t> pitRank, std::vector<std::int32_t> periodsAtBound,
             std::vector<std::int32_t> periodsLast, double ownSeconds = 0.0);
  /// Lets the search go on to `seconds` of the run's time.
  void allow(double seconds);
  /// Ends the search at `seconds` of the run's time (in work mode after it has got there),
  /// shows its texts through `control` and returns its best schedule of the problem's
  /// blocks (each at its best destination), nullptr when it has none. A cancel of
  /// `control` stops it.
  const Schedule* finish(RunControl& control, double seconds);

private:
  void run(std::vector<double> minedBy, std::vector<std::int32_t> pitRank,
           std::vector<std::int32_t> periodsAtBound, std::vector<std::int32_t> periodsLast);
  void say(const std::string& text);

  const Problem& problem_;
  const std::vector<std::uint8_t>& pit_;
  int threads_;
  std::uint64_t seed_;
  double horizon_;
  bool ownEnd_ = false; // ends by its own work (start's ownSeconds)
  const ScheduleModel* whole_;
  std::atomic<double> best_{-std::numeric_limits<double>::infinity()};
  std::shared_ptr<RunControl::Gate> gate_ = std::make_shared<RunControl::Gate>();
  RunControl control_;
  double startWork_ = 0.0;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::exception_ptr error_;
  bool found_ = false;
  Schedule result_;
};

} // namespace optcore
