#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace optcore {

/// Plain callbacks through which a run reports and is cancelled; any member may be null.
/// All are called on the thread that runs the solver. `progress` receives a fraction 0..1.
struct Callbacks {
  void* context = nullptr;
  void (*progress)(void* context, double fraction) = nullptr;
  void (*info)(void* context, const char* text) = nullptr;
  bool (*cancelled)(void* context) = nullptr;
};

/// Thrown inside the solver when the cancel poll answered true; turned into
/// RunStatus::Interrupted at the solver's entry points, never seen by callers.
class Interrupted : public std::runtime_error {
public:
  Interrupted() : std::runtime_error("interrupted") {}
};

/// Thrown by poll() once the deadline of RunControl::setDeadline has passed: a phase that
/// may be cut short catches it and keeps what it has.
class DeadlinePassed : public std::runtime_error {
public:
  DeadlinePassed() : std::runtime_error("deadline passed") {}
};

/// Where a step that may be cut short ends (RunControl::endAt): at `seconds` of the run's
/// time or once `capShare` of the cap has passed, whichever comes first; never by default.
struct StepEnd {
  double seconds = std::numeric_limits<double>::infinity();
  double capShare = std::numeric_limits<double>::infinity();
};

/// Carries the callbacks, a wall-clock deadline and the progress window of the current
/// phase through the solver. Cheap to poll: the cancel callback is asked at most every
/// 20 ms, so inner loops may call poll() as often as they like.
///
/// Time is the clock, or, in work mode, the work done: every poll() is a unit of work and
/// elapsedSeconds() is the work times kSecondsPerWork, so every decision the solver takes
/// by the time it has used is the same on any machine, load or number of threads. The
/// clock stays a cap: past `wallCapSeconds` a work-mode run sees its time as used up.
///
/// Work on other threads goes through child controls (`TaskPool`): a child counts its own
/// work from the parent's at its start, never calls the callbacks from a foreign thread and
/// sees a cancel through a shared flag. In work mode the progress follows the work as it is
/// done: every `kProgressWork` units a child hands what it has done so far to its task's slot,
/// which the run's progress counts while the tasks run (their work is the run's only once all
/// have ended), and a run reports its progress that often too.
class RunControl {
public:
  /// Units of work between two looks at the progress in work mode.
  static constexpr double kProgressWork = 65536.0;
  using Clock = std::chrono::steady_clock;
  /// Seconds one unit of work stands for in work mode (about what a poll costs on the
  /// machine the engine was tuned on).
  static constexpr double kSecondsPerWork = 1.5e-6;

  explicit RunControl(const Callbacks& callbacks = {}, double timeLimitSeconds = 0.0);
  /// Work mode: the time limit is `workLimit` units; the clock caps the run at
  /// `wallCapSeconds` (0: no cap).
  static RunControl byWork(const Callbacks& callbacks, double workLimit, double wallCapSeconds);
  bool workMode() const { return workMode_; }
  /// Counts `units` of work (work mode); polls like poll() otherwise.
  void charge(double units);
  /// Work counted so far (work mode), for tests and benches.
  double work() const { return work_; }
  /// Counts work without polling (from a foreign solver's callback, which must not throw).
  void addWork(double units);
  /// The limit elapsedSeconds() runs to (virtual seconds in work mode); 0 without.
  double timeLimit() const { return timeLimit_; }
  /// Moves the limit (a run paced by its own work sets it once it knows what it needs).
  void setTimeLimit(double seconds) { timeLimit_ = seconds; }
  /// Work mode: the cap counts `units` of work instead of the wall clock (0: none), so that it
  /// strikes at the same place on any machine (tests and benches).
  void capByWork(double units) { capWork_ = units; }
  /// Whether `share` of the cap has passed (work mode with a cap only).
  bool pastCap(double share = 1.0) const;
  /// A run inside this one with `seconds` of its time: in work mode counted in work from 0,
  /// capped by what is left of this one's cap, its work showing in this one's progress through
  /// `slot` while it runs; on the clock a limit of its own. `endWithin` counts its work to this
  /// one once it has ended.
  RunControl within(const Callbacks& callbacks, double seconds, std::atomic<double>& slot);
  void endWithin(const RunControl& inner);
  /// Seconds of the wall clock since the run started, whatever the mode.
  double wallElapsed() const { return wallSeconds(); }

  /// Throws Interrupted when the cancel callback asks for it; asks it at most every 20 ms.
  void poll();
  /// Asks the cancel callback now (phase boundaries); throws Interrupted on a yes.
  void checkCancel();
  /// Non-throwing poll for code that must not see exceptions (callbacks from a foreign
  /// solver): rate-limited like poll(); a yes sticks, so the next poll() or checkCancel()
  /// throws without asking again.
  bool cancelRequested();
  /// True once the time limit (if any) has passed; never throws.
  bool timeUp() const;
  double elapsedSeconds() const;
  /// Seconds left before the time limit, or a large number without one.
  double secondsLeft() const;
  /// From now on poll() throws DeadlinePassed once elapsedSeconds() passes `seconds`
  /// (infinity: never); children made afterwards inherit it. In work mode the deadline is
  /// met by the work counted, so where a task stops does not depend on the clock.
  void setDeadline(double seconds) { deadline_ = seconds; }
  /// From now on poll() also throws DeadlinePassed once `share` of the cap has passed (never
  /// without a cap); children made afterwards inherit it.
  void setCapDeadline(double share) { capDeadline_ = share; }
  /// Both of the above at once.
  void endAt(const StepEnd& end) {
    deadline_ = end.seconds;
    capDeadline_ = end.capShare;
  }
  /// Whether the deadline (or the cap's share) has passed; counts no work and never throws,
  /// for a task that looks before it starts.
  bool deadlinePassed() const { return elapsedSeconds() > deadline_ || pastCap(capDeadline_); }
  /// On the clock a poll(); in work mode nothing: for a step whose polls are far apart in
  /// time while its work is counted where it polls, so that a deadline on the clock is seen
  /// in time and the work counted stays as it was.
  void tick() {
    if (!workMode_)
      poll();
  }

  /// Progress inside the current phase window, fraction 0..1 of that phase.
  void progress(double fractionOfPhase);
  /// Maps later progress() calls to [from, to] of the whole run.
  void setPhase(double from, double to);
  /// From now on progress follows the clock instead: from what was last reported to 1 at
  /// `untilSeconds` of elapsed time (reported from polls; phases and progress() calls are
  /// ignored). For a run that uses its time limit, time is the truest measure of progress.
  /// `toFraction` below 1: the bar reaches that at `untilSeconds` (more work may follow).
  void progressByTime(double untilSeconds, double toFraction = 1.0);
  /// Progress follows the time toward `share` of what is left of the phase, reached (never
  /// quite) at `untilSeconds`, until progressByPhase(): for a step whose progress() calls come
  /// far apart.
  void creep(double untilSeconds, double share);
  /// Back to progress() inside the phase (after creep() or progressByTime()).
  void progressByPhase() { byTimeUntil_ = -1.0; }
  /// Back to phase progress, and reports the whole run as done.
  void finishProgress();
  void info(const std::string& text);

  /// A control for work on another thread (or a task on this one): same mode and limits,
  /// its own work count from this one's, no callbacks, and the cancel flag shared.
  RunControl child(bool onCallingThread);
  /// Sets the shared flag that stops every child (asked by the calling thread).
  void cancelChildren();
  /// Work mode: the work done so far with what the tasks of a pool run have done of theirs
  /// (what progress shows), as virtual seconds.
  double progressSeconds() const;

  /// How far a search on a thread of its own may go, set by the run it serves. In work
  /// mode a control behind a gate waits in poll() while its work has passed `until` and
  /// the gate is open; once closed (`close`), poll() throws DeadlinePassed past `until`. So
  /// where such a search stops depends only on the last `until`, never on how the threads
  /// were scheduled. On the clock only a closed gate counts: past `until` the search stops.
  struct Gate {
    std::atomic<double> until{std::numeric_limits<double>::infinity()};
    std::atomic<bool> closed{false};
    /// Lets the search go on to `seconds` (of the run's time, virtual in work mode).
    void allow(double seconds) { until.store(seconds); }
    /// The search ends at `seconds`.
    void close(double seconds) {
      until.store(seconds);
      closed.store(true);
    }
  };
  /// A control for a search on a thread of its own: same mode, limits, start and work count
  /// as this one, no callbacks, its own stop flag (`stop`), behind `gate` (children made
  /// from it are behind it too).
  RunControl detached(std::shared_ptr<Gate> gate) const;
  /// Stops a detached control and its children (from any thread).
  void stop() { stop_->store(true); }

private:
  /// A control on this one's clock and work count, no callbacks (what children start from).
  RunControl sameClock() const;
  /// Seconds of the wall clock since the start.
  double wallSeconds() const;
  void report(double fraction);
  bool askCancel();
  void reportByTime();
  void passGate();
  /// Hands the work so far to this control's task slot and on to the control whose task this
  /// is on the same thread; a run's own control reports its progress.
  void publish();
  double inflight() const;
  friend class TaskPool;
  Callbacks callbacks_;
  Clock::time_point start_;
  Clock::time_point lastPoll_;
  double timeLimit_ = 0.0;
  double phaseFrom_ = 0.0;
  double phaseTo_ = 1.0;
  double lastReported_ = -1.0;
  double byTimeFrom_ = 0.0, byTimeUntil_ = -1.0, byTimeStartFraction_ = 0.0, byTimeToFraction_ = 1.0;
  unsigned pollCounter_ = 0;
  bool cancelled_ = false;
  bool workMode_ = false;
  double work_ = 0.0;
  double wallCap_ = 0.0;
  double capWork_ = 0.0;
  double deadline_ = std::numeric_limits<double>::infinity();
  double capDeadline_ = std::numeric_limits<double>::infinity();
  RunControl* parent_ = nullptr; // a child on the calling thread asks the callbacks through it
  bool isChild_ = false;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Gate> gate_;
  double nextPublish_ = kProgressWork;
  // The task slot this control hands its work to, and the work it started from.
  std::atomic<double>* slot_ = nullptr;
  double slotFrom_ = 0.0;
  // The slots of the pool run under way from this control.
  const std::atomic<double>* inflight_ = nullptr;
  int inflightCount_ = 0;
};

/// Counts a step's work as it is done, in reads and writes of the schedule and the model (a
/// row of a period, an arc, a block's value), and charges it to a control: a work unit is
/// kReadsPerUnit of them, about what RunControl::kSecondsPerWork stands for.
class WorkCount {
public:
  static constexpr std::int64_t kReadsPerUnit = 512;
  explicit WorkCount(RunControl& control) : control_(control) {}
  /// What was counted since the last charge is counted too (without a poll).
  ~WorkCount() { control_.addWork(double(reads_) / kReadsPerUnit); }
  WorkCount(const WorkCount&) = delete;
  WorkCount& operator=(const WorkCount&) = delete;
  void add(std::int64_t reads) { reads_ += reads; }
  /// What a sort of `n` keys reads: n log n (at least n).
  static std::int64_t sortReads(std::int64_t n) { return n * std::max(1, std::ilogb(double(n) + 1.0)); }
  /// Charges what was counted so far and polls (a cancel or a deadline throws).
  void charge() {
    const double units = double(reads_) / kReadsPerUnit;
    reads_ = 0;
    control_.charge(units);
  }

private:
  RunControl& control_;
  std::int64_t reads_ = 0;
};

/// Runs numbered tasks on a fixed number of threads, the calling thread among them. Tasks
/// get child controls; their work is added to the caller's in task order, so a run in work
/// mode takes the same steps whatever the thread count. While it waits, the calling thread
/// keeps asking the cancel callback; a cancel or an exception in any task stops the others
/// and is passed on once all have ended.
class TaskPool {
public:
  /// threads <= 0: every core.
  explicit TaskPool(int threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  int threads() const { return threads_; }
  /// Runs task(i) for i in [0, tasks) on the pool's threads and the calling one; each task's
  /// work is added to `control`'s in index order. `startOrder` (a permutation of the
  /// indices), when given, is the order in which the tasks are handed out: longest first
  /// keeps the threads busy to the end of a batch, and nothing a task computes changes.
  void run(RunControl& control, int tasks, const std::function<void(int, RunControl&)>& task,
           const std::vector<int>* startOrder = nullptr);
  static int hardwareThreads();

private:
  struct State;
  int threads_ = 1;
  std::unique_ptr<State> state_;
};

} // namespace optcore
