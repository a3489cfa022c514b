#include "optcore/WindowOptimizer.h"

#include "optcore/RunControl.h"

#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cmath>

namespace optcore {

namespace {

// Stops the branch and bound at the window's deadline or on a cancel request; Cbc asks it
// after every node.
class StopAtDeadline : public CbcEventHandler {
public:
  StopAtDeadline(RunControl& control, double deadline) : control_(&control), deadline_(deadline) {}
  CbcAction event(CbcEvent) override {
    if (control_->elapsedSeconds() > deadline_ || control_->cancelRequested())
      return stop;
    return noAction;
  }
  CbcEventHandler* clone() const override { return new StopAtDeadline(*this); }

private:
  RunControl* control_;
  double deadline_;
};

} // namespace

double WindowOptimizer::improve(const ScheduleModel& model, ActiveSchedule& s, int first,
                                int length, double seconds, RunControl& control) {
  const int T = model.T, D = model.D;
  const int last = std::min(T, first + length) - 1;
  const int periods = last - first + 1;
  if (periods < 2)
    return 0.0;
  control.checkCancel();
  const std::int32_t m = model.activeCount();
  std::vector<std::int32_t> blocks;
  std::vector<std::int32_t> local(m, -1);
  for (std::int32_t i = 0; i < m; ++i)
    if (s.period[i] >= first && s.period[i] <= last) {
      local[i] = static_cast<std::int32_t>(blocks.size());
      blocks.push_back(i);
    }
  if (blocks.size() < 2)
    return 0.0;
  // Column (block, period, destination); -1 when the destination is not allowed.
  const int perBlock = periods * D;
  std::vector<int> column(blocks.size() * perBlock, -1);
  std::vector<double> objective, colLower, colUpper;
  std::vector<double> start;
  int columns = 0;
  for (size_t b = 0; b < blocks.size(); ++b)
    for (int p = 0; p < periods; ++p)
      for (int d = 0; d < D; ++d)
        if (model.allowed[size_t(blocks[b]) * D + d]) {
          column[b * perBlock + p * D + d] = columns++;
          objective.push_back(model.v(blocks[b], first + p, d));
          colLower.push_back(0.0);
          colUpper.push_back(1.0);
          const bool now = s.period[blocks[b]] == first + p && s.destination[blocks[b]] == d;
          start.push_back(now ? 1.0 : 0.0);
        }
  // Rows gathered in compressed form and handed over once (appending row by row copies
  // the whole matrix each time).
  std::vector<double> rowLower, rowUpper;
  std::vector<int> index, allIndex;
  std::vector<double> element, allElement;
  std::vector<CoinBigIndex> rowStart{0};
  std::vector<int> rowLength;
  auto addRow = [&](double lo, double hi) {
    allIndex.insert(allIndex.end(), index.begin(), index.end());
    allElement.insert(allElement.end(), element.begin(), element.end());
    rowLength.push_back(static_cast<int>(index.size()));
    rowStart.push_back(static_cast<CoinBigIndex>(allIndex.size()));
    rowLower.push_back(lo);
    rowUpper.push_back(hi);
    index.clear();
    element.clear();
  };
  // Every block stays in the window.
  for (size_t b = 0; b < blocks.size(); ++b) {
    for (int k = 0; k < perBlock; ++k)
      if (column[b * perBlock + k] >= 0) {
        index.push_back(column[b * perBlock + k]);
        element.push_back(1.0);
      }
    addRow(1.0, 1.0);
  }
  // Precedence inside the window: mined by period p implies the predecessor is too.
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::int32_t i = blocks[b];
    for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k) {
      const std::int32_t pb = local[model.preds[k]];
      if (pb < 0)
        continue; // mined before the window
      for (int p = 0; p + 1 < periods; ++p) {
        for (int q = 0; q <= p; ++q)
          for (int d = 0; d < D; ++d) {
            int c = column[b * perBlock + q * D + d];
            if (c >= 0) {
              index.push_back(c);
              element.push_back(1.0);
            }
            c = column[size_t(pb) * perBlock + q * D + d];
            if (c >= 0) {
              index.push_back(c);
              element.push_back(-1.0);
            }
          }
        addRow(-COIN_DBL_MAX, 0.0);
      }
    }
  }
  // Resource rows of the window's periods (nothing else is mined in them).
  for (int r = 0; r < model.R; ++r)
    for (int p = 0; p < periods; ++p) {
      for (size_t b = 0; b < blocks.size(); ++b)
        for (int d = 0; d < D; ++d) {
          const int c = column[b * perBlock + p * D + d];
          const double q = model.q(r, blocks[b], d);
          if (c >= 0 && q != 0.0) {
            index.push_back(c);
            element.push_back(q);
          }
        }
      const size_t row = size_t(r) * T + first + p;
      addRow(std::isfinite(model.lower[row]) ? model.lower[row] : -COIN_DBL_MAX,
             std::isfinite(model.upper[row]) ? model.upper[row] : COIN_DBL_MAX);
    }

  CoinPackedMatrix matrix(false, columns, static_cast<int>(rowLength.size()),
                          static_cast<CoinBigIndex>(allIndex.size()), allElement.data(),
                          allIndex.data(), rowStart.data(), rowLength.data());
  OsiClpSolverInterface solver;
  solver.messageHandler()->setLogLevel(0);
  solver.loadProblem(matrix, colLower.data(), colUpper.data(), objective.data(),
                     rowLower.data(), rowUpper.data());
  solver.setObjSense(-1.0);
  for (int c = 0; c < columns; ++c)
    solver.setInteger(c);
  CbcModel cbc(solver);
  cbc.setLogLevel(0);
  cbc.messageHandler()->setLogLevel(0);
  cbc.setMaximumSeconds(seconds);
  // Strong branching solves many LPs inside one node, beyond the reach of the deadline.
  cbc.setNumberStrong(0);
  cbc.setNumberBeforeTrust(0);
  StopAtDeadline stopper(control, control.elapsedSeconds() + seconds);
  cbc.passInEventHandler(&stopper);
  double current = 0.0;
  for (int c = 0; c < columns; ++c)
    current += start[c] * objective[c];
  cbc.setBestSolution(start.data(), columns, -current, true);
  cbc.branchAndBound();
  control.checkCancel();
  const double* x = cbc.bestSolution();
  if (!x)
    return 0.0;
  double found = 0.0;
  for (int c = 0; c < columns; ++c)
    found += std::round(x[c]) * objective[c];
  const double gain = found - current;
  if (!(gain > 1e-7 * std::max(1.0, std::fabs(current))))
    return 0.0;
  // Apply, then re-verify the rows with the solver's own arithmetic.
  ActiveSchedule next = s;
  for (size_t b = 0; b < blocks.size(); ++b)
    for (int p = 0; p < periods; ++p)
      for (int d = 0; d < D; ++d) {
        const int c = column[b * perBlock + p * D + d];
        if (c >= 0 && x[c] > 0.5) {
          const std::int32_t i = blocks[b];
          ListScheduler::add(model, next.used, i, s.period[i], s.destination[i], -1.0);
          next.period[i] = first + p;
          next.destination[i] = static_cast<std::int16_t>(d);
          ListScheduler::add(model, next.used, i, first + p, d, 1.0);
        }
      }
  for (int r = 0; r < model.R; ++r)
    for (int p = 0; p < periods; ++p) {
      const size_t row = size_t(r) * T + first + p;
      const double u = model.upper[row], l = model.lower[row];
      if (next.used[row] > u + 1e-7 * std::max(1.0, std::fabs(u)) ||
          (std::isfinite(l) && next.used[row] < l - 1e-7 * std::max(1.0, std::fabs(l))))
        return 0.0;
    }
  for (std::int32_t i : blocks)
    for (std::int64_t k = model.predStart[i]; k < model.predStart[i + 1]; ++k)
      if (next.period[model.preds[k]] > next.period[i])
        return 0.0;
  next.value = s.value + gain;
  s = std::move(next);
  return gain;
}

} // namespace optcore
