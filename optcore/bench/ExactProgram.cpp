/*
 * Builds one integer program from a whole problem, hands it to Cbc with the given schedule as its
 * first solution, and reads back the value, the bound and whether optimality was proven.
 * Unsupported resources, stockpiles and shape rules are refused before any column exists. Columns
 * come first, then the rows that refer to them by index; the start then refers to the same columns
 * by name, so numbering and naming have to stay in step.
 */
#include "ExactProgram.h"

#include "optcore/Texts.h"

#include <CbcModel.hpp>
#include <CbcSolver.hpp>
#include <CoinModel.hpp>
#include <OsiClpSolverInterface.hpp>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace optcore {

ExactResult solveExactly(const Problem& p, const Schedule& start, double seconds) {
  for (const Resource& r : p.resources)
    if (r.soft() || r.ratio() || r.timing != Timing::Mined)
      throw std::invalid_argument("the exact program takes hard sums counted when mined only");
  for (int d = 0; d < p.destinationCount; ++d)
    if (p.hasStockpile(d))
      throw std::invalid_argument("the exact program takes no stockpile");
  if (!p.shapeGrids.empty())
    throw std::invalid_argument("the exact program takes no shape rule");

  const int T = p.periodCount, D = p.destinationCount;
  const int n = int(p.blockCount);
  // Columns run by destination, then period, then block, with the ground columns after them all.
  // With T = 3, D = 2 and n = 4, block 1 in period 2 to destination 1 is (3 + 2) * 2 + 1 = 11, and
  // its ground column is 24 + 1 = 25.
  auto column = [&](int b, int t, int d) { return (b * T + t) * D + d; };
  // "Left in the ground" is a column of its own, so that each block's row is an equality:
  // Cbc's preprocessing would add that column itself, under no name a start can give.
  auto ground = [&](int b) { return n * T * D + b; };
  CoinModel m;
  for (int b = 0; b < n; ++b) {
    for (int t = 0; t < T; ++t)
      for (int d = 0; d < D; ++d) {
        const int c = column(b, t, d);
        m.setColumnBounds(c, 0.0, p.destinationAllowed(b, d) ? 1.0 : 0.0);
        m.setColumnObjective(c, -p.value(b, d, t)); // Cbc minimises
        m.setColumnIsInteger(c, true);
        m.setColumnName(c, ("y" + std::to_string(c)).c_str());
      }
    m.setColumnBounds(ground(b), 0.0, 1.0);
    m.setColumnIsInteger(ground(b), true);
    m.setColumnName(ground(b), ("g" + std::to_string(b)).c_str());
  }
  std::vector<int> index;
  std::vector<double> coef;
  auto add = [&](int c, double a) {
    index.push_back(c);
    coef.push_back(a);
  };
  auto addRow = [&](double lower, double upper) {
    m.addRow(int(index.size()), index.data(), coef.data(), lower, upper);
    index.clear();
    coef.clear();
  };
  for (int b = 0; b < n; ++b) { // mined once or left
    for (int t = 0; t < T; ++t)
      for (int d = 0; d < D; ++d)
        add(column(b, t, d), 1.0);
    add(ground(b), 1.0);
    addRow(1.0, 1.0);
  }
  std::vector<BlockIndex> before;
  for (int b = 0; b < n; ++b) { // mined by t only when every predecessor is
    // Each row compares running totals up to t. A block mined in period 1 under a predecessor
    // mined in period 2 gives 1 - 0 = 1 at t = 1, which the upper bound 0 forbids; both in period
    // 2 give 1 - 1 = 0.
    before.clear();
    p.precedence->appendPredecessors(BlockIndex(b), before);
    for (BlockIndex q : before)
      for (int t = 0; t < T; ++t) {
        for (int s = 0; s <= t; ++s)
          for (int d = 0; d < D; ++d) {
            add(column(b, s, d), 1.0);
            add(column(int(q), s, d), -1.0);
          }
        addRow(-COIN_DBL_MAX, 0.0);
      }
  }
  for (const Resource& r : p.resources)
    for (int t = 0; t < T; ++t) {
      for (const ResourceUse& u : r.uses)
        add(column(int(u.block), t, u.destination), u.amount);
      const Bounds& bounds = r.perPeriod[t];
      addRow(std::isfinite(bounds.lower) ? bounds.lower : -COIN_DBL_MAX,
             std::isfinite(bounds.upper) ? bounds.upper : COIN_DBL_MAX);
    }

  OsiClpSolverInterface solver;
  solver.loadFromCoinModel(m);
  solver.messageHandler()->setLogLevel(0);
  CbcModel model(solver);
  std::vector<std::pair<std::string, double>> mipStart;
  // One name with value 1 per block, matching the names set on the columns above.
  for (int b = 0; b < n; ++b)
    mipStart.emplace_back(start.period[b] >= 0
                              ? "y" + std::to_string(
                                          column(b, start.period[b], start.destination[b]))
                              : "g" + std::to_string(b),
                          1.0);
  model.setMIPStart(mipStart);
  CbcSolverUsefulData data;
  CbcMain0(model, data);
  const std::string limit = fixed(seconds, 6);
  // The first entry stands where a program name would, as in argv.
  const char* args[] = {"exact", "-sec", limit.c_str(), "-log", "1", "-solve", "-quit"};
  const auto begin = std::chrono::steady_clock::now();
  CbcMain1(int(sizeof args / sizeof *args), args, model, [](CbcModel*, int) { return 0; }, data);
  ExactResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // The objective was negated for minimising, so both values change sign back here.
  result.best = -model.getObjValue();
  result.bound = -model.getBestPossibleObjValue();
  result.optimal = model.isProvenOptimal();
  return result;
}

} // namespace optcore
