#include "optcore/RunControl.h"

#include <algorithm>

namespace optcore {

RunControl::RunControl(const Callbacks& callbacks, double timeLimitSeconds)
    : callbacks_(callbacks), start_(Clock::now()), lastPoll_(start_),
      timeLimit_(timeLimitSeconds) {}

bool RunControl::cancelRequested() {
  if (cancelled_)
    return true;
  auto now = Clock::now();
  if (now - lastPoll_ < std::chrono::milliseconds(20))
    return false;
  lastPoll_ = now;
  cancelled_ = callbacks_.cancelled && callbacks_.cancelled(callbacks_.context);
  return cancelled_;
}

void RunControl::poll() {
  if (cancelled_)
    throw Interrupted();
  // Reading the clock costs about 20 ns; only every 256th call looks at it.
  if ((++pollCounter_ & 255u) != 0)
    return;
  auto now = Clock::now();
  if (now - lastPoll_ < std::chrono::milliseconds(20))
    return;
  lastPoll_ = now;
  if (callbacks_.cancelled && callbacks_.cancelled(callbacks_.context))
    throw Interrupted();
}

void RunControl::checkCancel() {
  if (cancelled_)
    throw Interrupted();
  lastPoll_ = Clock::now();
  if (callbacks_.cancelled && callbacks_.cancelled(callbacks_.context))
    throw Interrupted();
}

bool RunControl::timeUp() const {
  return timeLimit_ > 0.0 && elapsedSeconds() >= timeLimit_;
}

double RunControl::elapsedSeconds() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

double RunControl::secondsLeft() const {
  if (timeLimit_ <= 0.0)
    return 1e30;
  return std::max(0.0, timeLimit_ - elapsedSeconds());
}

void RunControl::progress(double fractionOfPhase) {
  double f = phaseFrom_ + std::clamp(fractionOfPhase, 0.0, 1.0) * (phaseTo_ - phaseFrom_);
  // Report only when the shown percent changes.
  if (f - lastReported_ < 0.005 && f < 1.0)
    return;
  lastReported_ = f;
  if (callbacks_.progress)
    callbacks_.progress(callbacks_.context, f);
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

} // namespace optcore
