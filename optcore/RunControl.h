#pragma once

#include <atomic>
#include <chrono>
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
/// sees a cancel through a shared flag.
class RunControl {
public:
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
  void addWork(double units) {
    if (workMode_)
      work_ += units;
  }
  /// The limit elapsedSeconds() runs to (virtual seconds in work mode); 0 without.
  double timeLimit() const { return timeLimit_; }
  /// Moves the limit (a run paced by its own work sets it once it knows what it needs).
  void setTimeLimit(double seconds) { timeLimit_ = seconds; }
  /// From now on time is the work done, counted on from the time so far (elapsedSeconds()
  /// does not jump): `limitSeconds` is then virtual, the clock caps the run at
  /// `wallCapSeconds` from its start (0: no cap). A run without a clock switches so once its
  /// relaxation is done, so that its search takes the same steps on any machine.
  void continueByWork(double limitSeconds, double wallCapSeconds);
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
  /// Work mode: seconds of the wall clock left before the cap, for a run inside this one
  /// (never 0, which would mean no cap); 0 without a cap or on the clock.
  double wallCapLeft() const;
  /// Seconds left before the time limit, or a large number without one.
  double secondsLeft() const;
  /// From now on poll() throws DeadlinePassed once elapsedSeconds() passes `seconds`
  /// (infinity: never); children made afterwards inherit it. In work mode the deadline is
  /// met by the work counted, so where a task stops does not depend on the clock.
  void setDeadline(double seconds) { deadline_ = seconds; }

  /// Progress inside the current phase window, fraction 0..1 of that phase.
  void progress(double fractionOfPhase);
  /// Maps later progress() calls to [from, to] of the whole run.
  void setPhase(double from, double to);
  /// From now on progress follows the clock instead: from what was last reported to 1 at
  /// `untilSeconds` of elapsed time (reported from polls; phases and progress() calls are
  /// ignored). For a run that uses its time limit, time is the truest measure of progress.
  /// `toFraction` below 1: the bar reaches that at `untilSeconds` (more work may follow).
  void progressByTime(double untilSeconds, double toFraction = 1.0);
  /// Back to phase progress, and reports the whole run as done.
  void finishProgress();
  void info(const std::string& text);

  /// A control for work on another thread (or a task on this one): same mode and limits,
  /// its own work count from this one's, no callbacks, and the cancel flag shared.
  RunControl child(bool onCallingThread);
  /// Sets the shared flag that stops every child (asked by the calling thread).
  void cancelChildren();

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
  /// Seconds of the wall clock since the start; whether a work-mode cap has passed.
  double wallSeconds() const;
  bool pastWallCap() const;
  void report(double fraction);
  bool askCancel();
  void reportByTime();
  void passGate();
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
  double deadline_ = std::numeric_limits<double>::infinity();
  RunControl* parent_ = nullptr; // a child on the calling thread asks the callbacks through it
  bool isChild_ = false;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Gate> gate_;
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
  void run(RunControl& control, int tasks, const std::function<void(int, RunControl&)>& task);
  static int hardwareThreads();

private:
  struct State;
  int threads_ = 1;
  std::unique_ptr<State> state_;
};

} // namespace optcore
