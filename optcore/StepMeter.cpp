/*
 * Books work units and thread processor time to the innermost running step. Scopes form a stack
 * per thread through `running`; on closing, each adds its own share to the shared table and
 * reports its full span to its parent. A Task lends the owner's scope to a pool thread, so the
 * owner must outlive its tasks.
 */
#include "optcore/StepMeter.h"

#include "optcore/RunControl.h"

#include <atomic>
#include <ctime>
#include <map>
#include <mutex>

namespace optcore {

namespace {

std::atomic<bool> on{false};
std::mutex mutex;
std::map<std::string, StepMeter::Row> table;

thread_local StepMeter::Scope* running = nullptr;
thread_local StepMeter::Task* task = nullptr;
// Only its address is used, as the identity of the thread.
thread_local char threadMark;

double threadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

} // namespace

void StepMeter::enable(bool enable) { on.store(enable); }
bool StepMeter::enabled() { return on.load(std::memory_order_relaxed); }

std::vector<StepMeter::Row> StepMeter::rows() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<Row> out;
  for (const auto& entry : table)
    out.push_back(entry.second);
  return out;
}

StepMeter::Scope* StepMeter::current() { return enabled() ? running : nullptr; }

StepMeter::Scope::Scope(const char* step, const RunControl& control) {
  if (!enabled())
    return;
  step_ = step;
  control_ = &control;
  parent_ = running;
  thread_ = &threadMark;
  units0_ = control.work();
  cpu0_ = threadCpu();
  running = this;
}

StepMeter::Scope::~Scope() {
  // Stays null when the meter was off at construction, so switching it on midway records no
  // half-measured step.
  if (!step_)
    return;
  const double units = control_->work() - units0_;
  const double cpu = threadCpu() - cpu0_;
  running = parent_;
  std::lock_guard<std::mutex> lock(mutex);
  Row& row = table[step_];
  row.step = step_;
  row.units += units - childUnits_;
  // Nested steps on this thread come off; time of tasks on other threads is added.
  row.cpuSeconds += cpu - childCpu_ + foreignCpu_;
  ++row.calls;
  if (parent_) {
    parent_->childUnits_ += units;
    if (parent_->thread_ == thread_)
      parent_->childCpu_ += cpu;
    else if (task)
      task->childCpu_ += cpu; // on a pool thread: not part of the task's own time
  }
}

StepMeter::Task::Task(Scope* owner) {
  if (!owner || owner->thread_ == &threadMark)
    return; // on the owner's thread its clock counts the task already
  owner_ = owner;
  saved_ = running;
  savedTask_ = task;
  running = owner;
  task = this;
  foreign_ = true;
  cpu0_ = threadCpu();
}

StepMeter::Task::~Task() {
  if (!foreign_)
    return;
  const double cpu = threadCpu() - cpu0_ - childCpu_;
  running = saved_;
  task = savedTask_;
  // Several tasks may add to the same owner at once.
  std::lock_guard<std::mutex> lock(mutex);
  owner_->foreignCpu_ += cpu;
}

} // namespace optcore
