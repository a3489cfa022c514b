#pragma once

#include <chrono>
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

/// Carries the callbacks, a wall-clock deadline and the progress window of the current
/// phase through the solver. Cheap to poll: the cancel callback is asked at most every
/// 20 ms, so inner loops may call poll() as often as they like.
class RunControl {
public:
  using Clock = std::chrono::steady_clock;

  explicit RunControl(const Callbacks& callbacks = {}, double timeLimitSeconds = 0.0);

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

  /// Progress inside the current phase window, fraction 0..1 of that phase.
  void progress(double fractionOfPhase);
  /// Maps later progress() calls to [from, to] of the whole run.
  void setPhase(double from, double to);
  void info(const std::string& text);

private:
  Callbacks callbacks_;
  Clock::time_point start_;
  Clock::time_point lastPoll_;
  double timeLimit_ = 0.0;
  double phaseFrom_ = 0.0;
  double phaseTo_ = 1.0;
  double lastReported_ = -1.0;
  unsigned pollCounter_ = 0;
  bool cancelled_ = false;
};

} // namespace optcore
