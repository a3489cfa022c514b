#pragma once

#include <string>
#include <vector>

namespace optcore {

class RunControl;

/// Work units and processor time per step of a run, for the benches that check what a
/// work unit of each step costs. Off unless a bench switches it on; then a step costs two
/// reads of its thread's processor clock.
///
/// A step's figures are its own: a step inside another (the local search after cone moves,
/// the descents of a kick) counts to itself, not to the step around it. Tasks a step hands
/// to a TaskPool count to it, whatever thread they run on.
class StepMeter {
public:
  struct Row {
    std::string step;
    double units = 0.0;      ///< work units counted (work mode only)
    double cpuSeconds = 0.0; ///< processor time of every thread it ran on
    long long calls = 0;
  };
  static void enable(bool on);
  static bool enabled();
  /// Every step met so far, by name.
  static std::vector<Row> rows();

  /// Measures from construction to destruction under `step` (a literal).
  class Scope {
  public:
    Scope(const char* step, const RunControl& control);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    friend class StepMeter;
    const char* step_ = nullptr;
    const RunControl* control_ = nullptr;
    Scope* parent_ = nullptr;
    const void* thread_ = nullptr;
    double units0_ = 0.0, cpu0_ = 0.0;
    double childUnits_ = 0.0, childCpu_ = 0.0, foreignCpu_ = 0.0;
  };

  /// Run by TaskPool around a task: its figures go to the step that started the pool.
  class Task {
  public:
    explicit Task(Scope* owner);
    ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

  private:
    Scope* owner_ = nullptr;
    Scope* saved_ = nullptr;
    Task* savedTask_ = nullptr;
    bool foreign_ = false;
    double cpu0_ = 0.0, childCpu_ = 0.0;
    friend class StepMeter;
  };
  /// The step running on this thread (null when none or when off).
  static Scope* current();
};

} // namespace optcore
