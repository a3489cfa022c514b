#include "optcore/RunControl.h"

#include "optcore/StepMeter.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace optcore {

RunControl::RunControl(const Callbacks& callbacks, double timeLimitSeconds)
    : callbacks_(callbacks), start_(Clock::now()), lastPoll_(start_),
      timeLimit_(timeLimitSeconds) {}

RunControl RunControl::byWork(const Callbacks& callbacks, double workLimit, double wallCapSeconds) {
  RunControl c(callbacks, workLimit * kSecondsPerWork);
  c.workMode_ = true;
  c.wallCap_ = wallCapSeconds;
  return c;
}

bool RunControl::askCancel() {
  if (isChild_) {
    if (stop_->load(std::memory_order_relaxed))
      return true;
    if (parent_ && parent_->cancelRequested()) {
      stop_->store(true);
      return true;
    }
    return false;
  }
  reportByTime();
  return callbacks_.cancelled && callbacks_.cancelled(callbacks_.context);
}

bool RunControl::cancelRequested() {
  if (cancelled_)
    return true;
  if (isChild_ && stop_->load(std::memory_order_relaxed))
    return cancelled_ = true;
  auto now = Clock::now();
  if (now - lastPoll_ < std::chrono::milliseconds(20))
    return false;
  lastPoll_ = now;
  cancelled_ = askCancel();
  return cancelled_;
}

void RunControl::poll() {
  if (cancelled_)
    throw Interrupted();
  if (workMode_) {
    work_ += 1.0;
    if (work_ * kSecondsPerWork > deadline_ || (capWork_ > 0.0 && work_ > capDeadline_ * capWork_))
      throw DeadlinePassed();
    if (work_ >= nextPublish_)
      publish();
  }
  if (isChild_ && stop_->load(std::memory_order_relaxed)) {
    cancelled_ = true;
    throw Interrupted();
  }
  if (gate_)
    passGate();
  // Reading the clock costs about 20 ns; only every 256th call looks at it.
  if ((++pollCounter_ & 255u) != 0)
    return;
  auto now = Clock::now();
  if (now - lastPoll_ < std::chrono::milliseconds(20))
    return;
  lastPoll_ = now;
  if (askCancel()) {
    cancelled_ = true;
    throw Interrupted();
  }
  // The clock's deadline; in work mode also the wall cap, past which the time counts as up.
  if (elapsedSeconds() > deadline_ || pastCap(capDeadline_))
    throw DeadlinePassed();
}

void RunControl::charge(double units) {
  if (workMode_)
    work_ += units - 1.0;
  poll();
}

void RunControl::checkCancel() {
  if (cancelled_)
    throw Interrupted();
  lastPoll_ = Clock::now();
  if (askCancel()) {
    cancelled_ = true;
    throw Interrupted();
  }
}

bool RunControl::timeUp() const {
  return timeLimit_ > 0.0 && elapsedSeconds() >= timeLimit_;
}

double RunControl::wallSeconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

bool RunControl::pastCap(double share) const {
  return workMode_ && ((capWork_ > 0.0 && work_ > share * capWork_) ||
                       (wallCap_ > 0.0 && wallSeconds() > share * wallCap_));
}

double RunControl::elapsedSeconds() const {
  if (!workMode_)
    return wallSeconds();
  // Past the cap every budget is used up, also one that a phase measures from its own start
  // past the cap: the value jumps and then grows by 1,000 s a unit of work (and a million
  // times as fast as the wall clock), so such a phase ends at its next look.
  if (pastCap())
    return 1e9 + 1e3 * work_ + (wallCap_ > 0.0 ? 1e6 * wallSeconds() : 0.0);
  return work_ * kSecondsPerWork;
}

RunControl RunControl::within(const Callbacks& callbacks, double seconds, std::atomic<double>& slot) {
  if (!workMode_)
    return RunControl(callbacks, seconds);
  // Never 0 left, which would mean no cap.
  RunControl c = byWork(callbacks, seconds / kSecondsPerWork,
                        wallCap_ > 0.0 ? std::max(1e-3, wallCap_ - wallSeconds()) : 0.0);
  if (capWork_ > 0.0)
    c.capWork_ = std::max(1.0, capWork_ - work_);
  slot.store(0.0);
  inflight_ = &slot;
  inflightCount_ = 1;
  c.slot_ = &slot;
  c.parent_ = this; // its progress is this one's
  return c;
}

void RunControl::endWithin(const RunControl& inner) {
  inflight_ = nullptr;
  inflightCount_ = 0;
  addWork(inner.work());
}

void RunControl::addWork(double units) {
  if (!workMode_)
    return;
  work_ += units;
  if (work_ >= nextPublish_)
    publish();
}

double RunControl::secondsLeft() const {
  if (timeLimit_ <= 0.0)
    return 1e30;
  return std::max(0.0, timeLimit_ - elapsedSeconds());
}

void RunControl::progress(double fractionOfPhase) {
  if (byTimeUntil_ >= 0.0) {
    reportByTime();
    return;
  }
  report(phaseFrom_ + std::clamp(fractionOfPhase, 0.0, 1.0) * (phaseTo_ - phaseFrom_));
}

void RunControl::report(double f) {
  // Report only when the shown percent grows.
  if (f - lastReported_ < 0.005 && !(f >= 1.0 && lastReported_ < 1.0))
    return;
  lastReported_ = f;
  if (callbacks_.progress)
    callbacks_.progress(callbacks_.context, f);
}

void RunControl::progressByTime(double untilSeconds, double toFraction) {
  byTimeFrom_ = elapsedSeconds();
  byTimeUntil_ = std::max(untilSeconds, byTimeFrom_);
  byTimeStartFraction_ = std::max(0.0, lastReported_);
  byTimeToFraction_ = std::clamp(toFraction, byTimeStartFraction_, 1.0);
}

void RunControl::creep(double untilSeconds, double share) {
  const double from = std::max(0.0, lastReported_);
  progressByTime(untilSeconds, from + std::clamp(share, 0.0, 1.0) * std::max(0.0, phaseTo_ - from));
}

void RunControl::publish() {
  nextPublish_ = work_ + kProgressWork;
  if (slot_)
    slot_->store(work_ - slotFrom_ + inflight(), std::memory_order_relaxed);
  if (parent_)
    parent_->publish();
  else if (!isChild_)
    reportByTime();
}

double RunControl::inflight() const {
  double sum = 0.0;
  for (int k = 0; k < inflightCount_; ++k)
    sum += inflight_[k].load(std::memory_order_relaxed);
  return sum;
}

double RunControl::progressSeconds() const {
  if (!workMode_ || pastCap())
    return elapsedSeconds();
  return (work_ + inflight()) * kSecondsPerWork;
}

void RunControl::reportByTime() {
  if (byTimeUntil_ < 0.0)
    return;
  const double span = byTimeUntil_ - byTimeFrom_;
  const double share = span > 0.0 ? (progressSeconds() - byTimeFrom_) / span : 1.0;
  // Never 1 before the run says it is done.
  report(byTimeStartFraction_ + (byTimeToFraction_ - byTimeStartFraction_) * std::clamp(share, 0.0, 0.99));
}

void RunControl::finishProgress() {
  byTimeUntil_ = -1.0;
  phaseFrom_ = 0.0;
  phaseTo_ = 1.0;
  report(1.0);
}

void RunControl::setPhase(double from, double to) {
  phaseFrom_ = from;
  phaseTo_ = to;
  progress(0.0);
}

void RunControl::info(const std::string& text) {
  if (callbacks_.info)
    callbacks_.info(callbacks_.context, text.c_str());
}

RunControl RunControl::sameClock() const {
  RunControl c;
  c.start_ = start_;
  c.lastPoll_ = Clock::now();
  c.timeLimit_ = timeLimit_;
  c.workMode_ = workMode_;
  c.work_ = work_;
  c.wallCap_ = wallCap_;
  c.capWork_ = capWork_;
  c.nextPublish_ = work_ + kProgressWork;
  c.isChild_ = true; // no callbacks
  return c;
}

RunControl RunControl::child(bool onCallingThread) {
  RunControl c = sameClock();
  c.deadline_ = deadline_;
  c.capDeadline_ = capDeadline_;
  c.parent_ = onCallingThread ? this : nullptr;
  c.stop_ = stop_;
  c.cancelled_ = cancelled_;
  c.gate_ = gate_;
  return c;
}

void RunControl::cancelChildren() { stop_->store(true); }

RunControl RunControl::detached(std::shared_ptr<Gate> gate) const {
  RunControl c = sameClock(); // its stop flag is its cancel
  c.gate_ = std::move(gate);
  return c;
}

void RunControl::passGate() {
  Gate& g = *gate_;
  if (!workMode_) {
    // On the clock only the end counts (the clock is read only then).
    if (g.closed.load(std::memory_order_relaxed) && elapsedSeconds() > g.until.load())
      throw DeadlinePassed();
    return;
  }
  // Past the wall cap a closed gate ends the search: where it was closed the run's time
  // already counted as up, and the search's work may lie far below that. Asked at every
  // poll once closed: a task's control may live shorter than the polls that read the clock.
  if (g.closed.load(std::memory_order_relaxed) && pastCap())
    throw DeadlinePassed();
  const double now = work_ * kSecondsPerWork;
  for (;;) {
    if (now <= g.until.load())
      return;
    if (g.closed.load()) {
      if (now <= g.until.load())
        return;
      throw DeadlinePassed();
    }
    if (stop_->load()) {
      cancelled_ = true;
      throw Interrupted();
    }
    // Ahead of the run it serves: wait until it allows more (work mode only).
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// ---------------------------------------------------------------------------------------

struct TaskPool::State {
  std::mutex mutex;
  std::condition_variable wake, done;
  std::vector<std::thread> workers;
  std::function<void(int, bool)> job;
  std::atomic<int> tasks{0};
  int finished = 0;
  std::atomic<int> next{0};
  std::uint64_t generation = 0;
  bool quit = false;
};

int TaskPool::hardwareThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

TaskPool::TaskPool(int threads)
    : threads_(threads > 0 ? threads : hardwareThreads()), state_(std::make_unique<State>()) {
  State& s = *state_;
  for (int w = 1; w < threads_; ++w)
    s.workers.emplace_back([&s] {
      std::uint64_t seen = 0;
      for (;;) {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.wake.wait(lock, [&] { return s.quit || s.generation != seen; });
        if (s.quit)
          return;
        seen = s.generation;
        lock.unlock();
        for (int i; (i = s.next.fetch_add(1)) < s.tasks;) {
          s.job(i, false);
          std::lock_guard<std::mutex> guard(s.mutex);
          if (++s.finished == s.tasks)
            s.done.notify_all();
        }
      }
    });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->quit = true;
  }
  state_->wake.notify_all();
  for (std::thread& t : state_->workers)
    t.join();
}

void TaskPool::run(RunControl& control, int tasks,
                   const std::function<void(int, RunControl&)>& task, const std::vector<int>* startOrder) {
  if (tasks <= 0)
    return;
  control.checkCancel();
  State& s = *state_;
  std::vector<double> work(tasks, 0.0);
  std::vector<std::exception_ptr> errors(tasks);
  std::vector<std::uint8_t> interrupted(tasks, 0);
  // What each task has done so far, for the progress while they run.
  std::unique_ptr<std::atomic<double>[]> slots(new std::atomic<double>[tasks]);
  for (int i = 0; i < tasks; ++i)
    slots[i].store(0.0);
  struct Inflight {
    RunControl& control;
    ~Inflight() {
      control.inflight_ = nullptr;
      control.inflightCount_ = 0;
    }
  } inflight{control};
  control.inflight_ = slots.get();
  control.inflightCount_ = tasks;
  RunControl* parent = &control;
  StepMeter::Scope* step = StepMeter::current();
  auto job = [&, parent, step](int n, bool callingThread) {
    const int i = startOrder ? (*startOrder)[n] : n;
    StepMeter::Task measured(step);
    RunControl child = parent->child(callingThread);
    child.slot_ = &slots[i];
    child.slotFrom_ = child.work_;
    try {
      task(i, child);
    } catch (const Interrupted&) {
      interrupted[i] = 1;
      parent->cancelChildren();
    } catch (...) {
      errors[i] = std::current_exception();
      parent->cancelChildren();
    }
    work[i] = child.work() - parent->work();
  };
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.job = job;
    s.tasks = tasks;
    s.finished = 0;
    s.next = 0;
    ++s.generation;
  }
  s.wake.notify_all();
  for (int i; (i = s.next.fetch_add(1)) < tasks;) {
    s.job(i, true);
    std::lock_guard<std::mutex> guard(s.mutex);
    ++s.finished;
  }
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    while (s.finished < tasks) {
      s.done.wait_for(lock, std::chrono::milliseconds(20));
      lock.unlock();
      if (control.cancelRequested())
        control.cancelChildren();
      // The others' work so far, for the progress (in work mode).
      if (control.workMode())
        control.publish();
      lock.lock();
    }
    s.tasks = 0;
    s.job = nullptr;
  }
  double total = 0.0;
  for (double w : work)
    total += w;
  control.inflight_ = nullptr;
  control.inflightCount_ = 0;
  control.charge(total);
  for (const auto& e : errors)
    if (e)
      std::rethrow_exception(e);
  for (std::uint8_t x : interrupted)
    if (x)
      throw Interrupted();
}

} // namespace optcore
