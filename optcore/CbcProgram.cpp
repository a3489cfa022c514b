#include "optcore/CbcProgram.h"

#include "optcore/RunControl.h"

#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <ClpEventHandler.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>

namespace optcore {

namespace {

// In work mode a node and a simplex iteration are amounts of work fixed by the program's
// size, so a program ends at the same node on any machine. Measured on the windows of the
// tutorial and MineLib (programs of 50 to 56,000 rows and columns): an iteration costs about
// 3 ns and a node about 1.1 us a row or column, so their work grows with the program.
constexpr double kIterationWorkPerEntry = 1.0 / 500.0;
constexpr double kNodeWorkPerEntry = 0.75;

/// Cbc asks it after every node.
class StopAtDeadline : public CbcEventHandler {
public:
  StopAtDeadline(RunControl& control, double deadline, double size)
      : control_(&control), deadline_(deadline), work_(kNodeWorkPerEntry * size) {}
  CbcAction event(CbcEvent) override {
    control_->addWork(work_);
    if (control_->elapsedSeconds() > deadline_ || control_->cancelRequested())
      return stop;
    return noAction;
  }
  CbcEventHandler* clone() const override { return new StopAtDeadline(*this); }

private:
  RunControl* control_;
  double deadline_;
  double work_;
};

/// The same inside the LPs: a root LP with dense precedence (kd) can take many seconds
/// without a node ending.
class StopLpAtDeadline : public ClpEventHandler {
public:
  StopLpAtDeadline(RunControl& control, double deadline, double size)
      : control_(&control), deadline_(deadline), work_(kIterationWorkPerEntry * size) {}
  int event(Event which) override {
    if (which != endOfIteration)
      return -1;
    control_->addWork(work_);
    if ((++count_ & 15u) == 0 &&
        (control_->elapsedSeconds() > deadline_ || control_->cancelRequested()))
      return 0;
    return -1;
  }
  ClpEventHandler* clone() const override { return new StopLpAtDeadline(*this); }

private:
  RunControl* control_;
  double deadline_;
  double work_;
  unsigned count_ = 0;
};

} // namespace

std::vector<double> maximiseFromStart(const CoinPackedMatrix& rows, const std::vector<double>& colLower,
                                      const std::vector<double>& colUpper, const std::vector<double>& objective,
                                      const std::vector<double>& rowLower, const std::vector<double>& rowUpper,
                                      int integers, const std::vector<double>& start, RunControl& control,
                                      double deadline) {
  const int columns = static_cast<int>(objective.size());
  OsiClpSolverInterface solver;
  solver.messageHandler()->setLogLevel(0);
  solver.loadProblem(rows, colLower.data(), colUpper.data(), objective.data(), rowLower.data(), rowUpper.data());
  solver.setObjSense(-1.0);
  for (int c = 0; c < integers; ++c)
    solver.setInteger(c);
  const double size = double(rows.getNumRows()) + columns;
  StopLpAtDeadline lpStop(control, deadline, size);
  solver.getModelPtr()->passInEventHandler(&lpStop);
  CbcModel cbc(solver);
  cbc.setLogLevel(0);
  cbc.messageHandler()->setLogLevel(0);
  // In work mode the handler alone decides (the clock would make the end depend on load).
  cbc.setMaximumSeconds(control.workMode() ? 1e7 : std::max(0.0, deadline - control.elapsedSeconds()));
  // Strong branching solves many LPs inside one node, beyond the reach of the deadline.
  cbc.setNumberStrong(0);
  cbc.setNumberBeforeTrust(0);
  StopAtDeadline stop(control, deadline, size);
  cbc.passInEventHandler(&stop);
  double current = 0.0;
  for (int c = 0; c < columns; ++c)
    current += start[c] * objective[c];
  cbc.setBestSolution(start.data(), columns, -current, true);
  cbc.branchAndBound();
  const double* x = cbc.bestSolution();
  if (!x)
    return {};
  return std::vector<double>(x, x + columns);
}

} // namespace optcore
