#include "optcore/BzDecomposition.h"

#include "optcore/EarliestStart.h"
#include "optcore/MaxClosure.h"
#include "optcore/RunControl.h"
#include "optcore/StepMeter.h"

#include "oldb/NumberText.h"

#include <ClpSimplex.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

namespace optcore {

namespace {

/// A time-expanded graph with `steps` steps per period: node i * K + k (K = T x steps)
/// stands for "block i mined by step k". Its predecessors (nodes that must be in a closure
/// with it) are the next step of the same block and, at the last step of a period, the same
/// step of the block's predecessors. With a step per destination it is the chain of the
/// master's variables w[i][k]; with one step per period it is the Lagrangian subproblem's
/// graph: for fixed duals a block's best destination in a period does not depend on the
/// others, so the closure needs T nodes a block instead of T x D.
class StepGraph final : public Precedence {
public:
  StepGraph(const ScheduleModel& m, int steps) : m_(m), steps_(steps), K_(m.T * steps) {}
  BlockIndex blockCount() const override { return m_.activeCount() * K_; }
  int slotCount(BlockIndex u) const override {
    const std::int32_t i = u / K_;
    const int k = u % K_;
    int slots = k + 1 < K_ ? 1 : 0;
    if (steps_ == 1 || k % steps_ == steps_ - 1)
      slots += static_cast<int>(m_.predStart[i + 1] - m_.predStart[i]);
    return slots;
  }
  BlockIndex predecessor(BlockIndex u, int s) const override {
    const std::int32_t i = u / K_;
    const int k = u % K_;
    if (k + 1 < K_) {
      if (s == 0)
        return u + 1;
      --s;
    }
    return m_.preds[m_.predStart[i] + s] * K_ + k;
  }

private:
  const ScheduleModel& m_;
  int steps_, K_;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// Dual points priced each iteration (a fixed number, so that a run does not depend on the
// thread count): the master's duals and points smoothed towards the best bound's duals,
// at these weights of the latter. Before any bound, the master's duals scaled: the first
// master, over nested pits, prices its rows too low (on the scenario bench its duals
// doubled gave a bound 5 % lower).
constexpr int kPricePoints = 4;
constexpr double kSmoothing[kPricePoints] = {0.0, 0.7, 0.9, 0.97};
constexpr double kFirstScales[kPricePoints] = {1.0, 2.0, 4.0, 8.0};
// An iteration's closures may run on to this multiple of the relaxation's time (the first
// iteration's to the second), never past this share of the run's time limit.
constexpr double kOverrun = 1.25;
constexpr double kFirstOverrun = 2.0;
// Without a budget: the share of what is left of the relaxation's part of the bar that an
// iteration creeps toward while it runs, and the scans of its graph a closure is guessed
// to take in the first.
constexpr double kCreepShare = 0.1;
constexpr double kCreepFirstScans = 4.0;
constexpr double kLatestShare = 0.8;
// Earlier masters kept for the rounding.
constexpr size_t kEarlierMasters = 2;
// The fine partition's most classes (its master stays a fraction of a closure's time).
constexpr std::int32_t kFineClasses = 1000;
// The first classes split by destination up to this many (or as many as without the split).
constexpr std::int64_t kFirstClassLimit = 20000;

} // namespace

LpSolution BzDecomposition::solve(const ScheduleModel& model, RunControl& control,
                                  double secondsBudget, double gapTolerance, int maxIterations,
                                  const std::vector<std::int32_t>* groups, TaskPool* pool,
                                  const std::function<void(const LpSolution&)>& onIteration,
                                  const std::vector<std::int32_t>* earliest) {
  const StepMeter::Scope step("relaxation", control);
  const int T = model.T, D = model.D, K = T * D, R = model.R;
  const std::int32_t m = model.activeCount();
  const std::int64_t nodes = std::int64_t(m) * K;
  if (nodes > std::numeric_limits<std::int32_t>::max())
    throw std::invalid_argument("model too large for the time-expanded graph");
  const double startTime = control.elapsedSeconds();

  // The relaxation schedules every block processed when mined: stock rows stay empty.
  // Soft rows enter linear, each missed side with a slack that pays its penalty; an
  // average's penalty per unit is spread over the weight its route would take a period if
  // every block went where it is worth most.
  struct Piece {
    int soft, t;
    double bound, cost;
    bool lowerSide;
  };
  std::vector<Piece> pieces;
  for (int s = 0; s < model.S; ++s) {
    const int w = model.weightRow[s];
    if (w == -2)
      continue;
    double reference = 1.0;
    if (w >= 0) {
      double total = 0.0;
      for (std::int32_t i = 0; i < m; ++i) {
        int best = 0;
        for (int d = 1; d < D; ++d)
          if (model.v(i, 0, d) > model.v(i, 0, best))
            best = d;
        total += model.sq(w, i, best);
      }
      reference = std::max(1e-9, total / T);
    }
    for (int t = 0; t < T; ++t) {
      const size_t row = size_t(s) * T + t;
      if (std::isfinite(model.softLower[row]) && model.penaltyBelow[s] > 0)
        pieces.push_back({s, t, model.softLower[row], model.penaltyBelow[s] / reference, true});
      if (std::isfinite(model.softUpper[row]) && model.penaltyAbove[s] > 0)
        pieces.push_back({s, t, model.softUpper[row], model.penaltyAbove[s] / reference, false});
    }
  }
  const int hardRows = R * T;
  const int rows = hardRows + static_cast<int>(pieces.size());
  std::vector<std::vector<int>> piecesAt(T);
  for (size_t p = 0; p < pieces.size(); ++p)
    piecesAt[pieces[p].t].push_back(static_cast<int>(p));
  auto pieceUse = [&](const Piece& piece, std::int32_t i, int d) {
    const int w = model.weightRow[piece.soft];
    return model.sq(piece.soft, i, d) - (w >= 0 ? piece.bound * model.sq(w, i, d) : 0.0);
  };
  auto rowLowerOf = [&](int row) {
    if (row < hardRows)
      return std::isfinite(model.lower[row]) ? model.lower[row] : -kInf;
    const Piece& p = pieces[row - hardRows];
    return p.lowerSide ? (model.weightRow[p.soft] >= 0 ? 0.0 : p.bound) : -kInf;
  };
  auto rowUpperOf = [&](int row) {
    if (row < hardRows)
      return std::isfinite(model.upper[row]) ? model.upper[row] : kInf;
    const Piece& p = pieces[row - hardRows];
    return p.lowerSide ? kInf : (model.weightRow[p.soft] >= 0 ? 0.0 : p.bound);
  };

  // Objective and resource coefficients of each chain variable w[i][k]: the increment
  // w[k] - w[k-1] is the share mined in period t = k / D to destination d = k % D.
  auto stepPeriod = [D](int k) { return k / D; };
  auto stepDest = [D](int k) { return k % D; };
  const double hold = earliest ? EarliestStart::penalty(model) : 0.0;
  // Reduced value of block i mined at step k (0 past the last step).
  auto reducedValue = [&](std::int32_t i, int k, const std::vector<double>& mu) {
    if (k >= K)
      return 0.0;
    const int t = stepPeriod(k), d = stepDest(k);
    double x = model.v(i, t, d);
    if (earliest && t < (*earliest)[i])
      x -= hold;
    if (!mu.empty()) {
      // Stock rows stay empty here and their duals at 0.
      for (int r = 0; r < R; ++r)
        x -= mu[size_t(r) * T + t] * model.q(r, i, d);
      if (!pieces.empty())
        for (int p : piecesAt[t])
          x -= mu[hardRows + p] * pieceUse(pieces[p], i, d);
    }
    return x;
  };
  auto cumulativeValue = [&](std::int32_t i, int k, const std::vector<double>& mu) {
    return reducedValue(i, k, mu) - reducedValue(i, k + 1, mu);
  };

  StepGraph graph(model, D);
  StepGraph periodGraph(model, 1);
  std::vector<std::int32_t> classOf(nodes, 0);
  std::int32_t classCount = 1;
  if (groups) {
    // One class per unit, step and the block's best destination: a unit holds ore and
    // waste, and a class holding both sends them to the same place at the same rate (the
    // first master of the tutorial model reached half the LP's value, now 80 %). With many
    // destinations that could make the first master too large: then units alone.
    std::vector<std::int16_t> bestOf(m, 0);
    for (std::int32_t i = 0; i < m; ++i)
      for (int d = 1; d < D; ++d)
        if (model.v(i, 0, d) > model.v(i, 0, bestOf[i]))
          bestOf[i] = static_cast<std::int16_t>(d);
    std::unordered_set<std::int64_t> units, split;
    for (std::int32_t i = 0; i < m; ++i) {
      units.insert((*groups)[i]);
      split.insert(std::int64_t((*groups)[i]) * D + bestOf[i]);
    }
    const bool bySplit = std::int64_t(split.size()) * K <= std::max<std::int64_t>(kFirstClassLimit, std::int64_t(units.size()) * K);
    std::vector<std::int32_t> number;
    classCount = 0;
    for (std::int32_t i = 0; i < m; ++i) {
      const size_t g = size_t((*groups)[i]) * D + (bySplit ? bestOf[i] : 0);
      if (number.size() <= g)
        number.resize(g + 1, -1);
      if (number[g] < 0) {
        number[g] = classCount;
        classCount += K;
      }
      for (int k = 0; k < K; ++k)
        classOf[size_t(i) * K + k] = number[g] + k;
    }
  }
  // Duals enter the Lagrangian only with the sign their row allows (a row without an upper
  // bound takes no positive dual) and, on a soft row, no dearer than its slack: otherwise
  // the relaxed problem is unbounded and its closure value no bound.
  auto project = [&](std::vector<double>& mu) {
    for (int row = 0; row < rows; ++row) {
      double& x = mu[row];
      if ((x > 0 && !std::isfinite(rowUpperOf(row))) || (x < 0 && !std::isfinite(rowLowerOf(row))))
        x = 0.0;
      if (row >= hardRows)
        x = std::clamp(x, -pieces[row - hardRows].cost, pieces[row - hardRows].cost);
    }
  };
  // The Lagrangian subproblem at duals mu is a maximum closure on the period graph: c(i, t),
  // the block's best reduced value in period t over its destinations, and node (i, t)
  // weighs c(i, t) - c(i, t + 1). Its closure is an optimal chain closure too: block i
  // enters at step t0 * D + d0, its first period and best destination there (entry; K when
  // not mined). The closure of a block sums its weights to c(i, t0), so the Lagrangian value
  // is the closure's weight plus the duals' bound terms.
  auto priceAt = [&](const std::vector<double>& mu, PseudoflowSolver& solver,
                     std::vector<std::int32_t>& entry, RunControl& c) {
    std::vector<double> weights(size_t(m) * T);
    std::vector<std::int16_t> arg(size_t(m) * T);
    for (std::int32_t i = 0; i < m; ++i) {
      double next = 0.0;
      for (int t = T - 1; t >= 0; --t) {
        double top = -kInf;
        int bestD = 0;
        for (int d = 0; d < D; ++d) {
          const double x = reducedValue(i, t * D + d, mu);
          if (x > top) {
            top = x;
            bestD = d;
          }
        }
        weights[size_t(i) * T + t] = top - next;
        arg[size_t(i) * T + t] = static_cast<std::int16_t>(bestD);
        next = top;
      }
      if ((i & 1023) == 0)
        c.poll();
    }
    const WeightScaling scaling = WeightScaling::choose(weights);
    const ClosureResult closure = solver.solveGraph(periodGraph, scaling.toIntegers(weights), &c);
    double lagrangian = 0.0;
    entry.assign(m, K);
    for (std::int32_t i = 0; i < m; ++i)
      for (int t = 0; t < T; ++t) {
        const size_t u = size_t(i) * T + t;
        if (closure.inClosure[u]) {
          if (entry[i] == K)
            entry[i] = t * D + arg[u];
          lagrangian += weights[u];
        }
        // The closure is optimal for the rounded weights: the true optimum lies above it
        // by at most what rounding took from or gave to the nodes.
        lagrangian += std::fabs(weights[u] - double(scaling.toInteger(weights[u])) / scaling.scale);
      }
    for (int row = 0; row < rows; ++row) {
      if (mu[row] > 0)
        lagrangian += mu[row] * rowUpperOf(row);
      else if (mu[row] < 0)
        lagrangian += mu[row] * rowLowerOf(row);
    }
    return lagrangian;
  };
  auto periodsOf = [&](const std::vector<std::int32_t>& entry, std::vector<std::int32_t>& out) {
    out.resize(m);
    for (std::int32_t i = 0; i < m; ++i)
      out[i] = entry[i] < K ? stepPeriod(entry[i]) : T;
  };
  std::vector<PseudoflowSolver> solvers(kPricePoints);
  std::vector<std::vector<std::int32_t>> entry(kPricePoints);
  std::vector<double> center; // duals of the best bound so far
  TaskPool onCaller(1);
  // The first iteration may take longer: without it there is no Lagrangian bound at all. Both
  // stop short of the run's end, which must leave time to round.
  const double runEnd = control.timeLimit() > 0 ? kLatestShare * control.timeLimit() : kInf;
  const double firstDeadline = std::min(runEnd, startTime + kFirstOverrun * secondsBudget);
  const double laterDeadline = std::min(runEnd, startTime + kOverrun * secondsBudget);
  LpSolution best;
  best.K = K;
  best.w.assign(nodes, 0.0);
  best.objective = 0.0;
  best.bound = kInf;
  const std::vector<double> noDuals;
  double firstGap = 0.0;

  // A master over a partition: lambda[c] is the common value of class c.
  struct Master {
    bool solved = false;
    std::vector<double> lambda, duals;
    double value = 0.0;
  };
  auto solveMaster = [&](const std::vector<std::int32_t>& cls, std::int32_t count) {
    Master out;
          std::vector<double> obj(count, 0.0);
      std::vector<double> coef(size_t(count) * rows, 0.0);
      for (std::int32_t i = 0; i < m; ++i) {
        for (int k = 0; k < K; ++k) {
          const std::int32_t c = cls[size_t(i) * K + k];
          obj[c] += cumulativeValue(i, k, noDuals);
          const int t = stepPeriod(k), d = stepDest(k);
          for (int r = 0; r < R; ++r) {
            if (model.timing[r] == Timing::Stocked)
              continue;
            coef[size_t(c) * rows + r * T + t] += model.q(r, i, d);
            if (k + 1 < K)
              coef[size_t(c) * rows + r * T + stepPeriod(k + 1)] -= model.q(r, i, stepDest(k + 1));
          }
          if (!pieces.empty()) {
            for (int p : piecesAt[t])
              coef[size_t(c) * rows + hardRows + p] += pieceUse(pieces[p], i, d);
            if (k + 1 < K)
              for (int p : piecesAt[stepPeriod(k + 1)])
                coef[size_t(c) * rows + hardRows + p] -= pieceUse(pieces[p], i, stepDest(k + 1));
          }
        }
        if ((i & 1023) == 0)
          control.poll();
      }
      std::unordered_set<std::uint64_t> pairSet;
      for (std::int64_t u = 0; u < nodes; ++u) {
        const std::int32_t cu = cls[u];
        const int slots = graph.slotCount(static_cast<BlockIndex>(u));
        for (int s = 0; s < slots; ++s) {
          const std::int32_t cv = cls[graph.predecessor(static_cast<BlockIndex>(u), s)];
          if (cu != cv)
            pairSet.insert((std::uint64_t(std::uint32_t(cu)) << 32) | std::uint32_t(cv));
        }
        if ((u & 4095) == 0)
          control.poll();
      }
      std::vector<std::uint64_t> pairs(pairSet.begin(), pairSet.end());
      std::sort(pairs.begin(), pairs.end());

      // Column-wise matrix: resource rows first, then one row "lambda_a - lambda_b <= 0" per
      // pair; the soft rows' slacks follow the classes' columns.
      const int masterRows = rows + static_cast<int>(pairs.size());
      const int slacks = static_cast<int>(pieces.size());
      std::vector<std::vector<std::pair<int, double>>> columns(count + slacks);
      for (std::int32_t c = 0; c < count; ++c)
        for (int row = 0; row < rows; ++row) {
          double a = coef[size_t(c) * rows + row];
          if (std::fabs(a) > 1e-12)
            columns[c].push_back({row, a});
        }
      for (size_t p = 0; p < pairs.size(); ++p) {
        columns[pairs[p] >> 32].push_back({rows + static_cast<int>(p), 1.0});
        columns[pairs[p] & 0xffffffffu].push_back({rows + static_cast<int>(p), -1.0});
      }
      for (int p = 0; p < slacks; ++p)
        columns[count + p].push_back({hardRows + p, pieces[p].lowerSide ? 1.0 : -1.0});
      const int masterColumns = count + slacks;
      std::vector<CoinBigIndex> start(masterColumns + 1, 0);
      std::vector<int> index;
      std::vector<double> element;
      for (int c = 0; c < masterColumns; ++c) {
        for (auto& e : columns[c]) {
          index.push_back(e.first);
          element.push_back(e.second);
        }
        start[c + 1] = static_cast<CoinBigIndex>(index.size());
      }
      std::vector<double> colLower(masterColumns, 0.0), colUpper(masterColumns, 1.0);
      std::vector<double> cost(masterColumns);
      for (std::int32_t c = 0; c < count; ++c)
        cost[c] = -obj[c]; // Clp minimises
      for (int p = 0; p < slacks; ++p) {
        cost[count + p] = pieces[p].cost;
        colUpper[count + p] = COIN_DBL_MAX;
      }
      std::vector<double> rowLower(masterRows), rowUpper(masterRows);
      for (int row = 0; row < rows; ++row) {
        const double lo = rowLowerOf(row), hi = rowUpperOf(row);
        rowLower[row] = std::isfinite(lo) ? lo : -COIN_DBL_MAX;
        rowUpper[row] = std::isfinite(hi) ? hi : COIN_DBL_MAX;
      }
      for (int row = rows; row < masterRows; ++row) {
        rowLower[row] = -COIN_DBL_MAX;
        rowUpper[row] = 0.0;
      }
      ClpSimplex lp;
      lp.setLogLevel(0);
      lp.loadProblem(masterColumns, masterRows, start.data(), index.data(), element.data(),
                     colLower.data(), colUpper.data(), cost.data(), rowLower.data(),
                     rowUpper.data());
      lp.dual();
    if (!lp.isProvenOptimal())
      return out;
    out.solved = true;
    const double* lambda = lp.primalColumnSolution();
    out.lambda.assign(lambda, lambda + count);
    const double* rowDual = lp.dualRowSolution();
    out.duals.resize(rows);
    for (int row = 0; row < rows; ++row)
      out.duals[row] = -rowDual[row]; // Clp's duals belong to the minimisation
    // The slacks' cost is part of the master's value: the soft rows' linear penalty.
    out.value = -lp.objectiveValue();
    return out;
  };
  // Two partitions, refined by the same closures. The coarse one (classes of equal master
  // value) gives the solution the rounding starts from: few classes keep it pushback-like,
  // and it rounds far better than a finer master's more fractional one (the tutorial's
  // 15 Mtpa scenario: 3,053 M against 2,716 M). The fine one keeps every split the closures
  // made, up to a size, and gives the duals: its bound converges in fewer iterations.
  std::vector<std::int32_t> fineOf; // empty: the coarse partition
  std::int32_t fineCount = 0;
  double lowerValue = -kInf; // the best master value of either partition (LP-feasible)

  // Without a budget the bar moves by the gap once an iteration has priced its points; an
  // iteration of a large model takes half a minute on two cores, so meanwhile it follows the
  // work toward a share of what is left of the phase: as far as the last iteration's work,
  // the first's guessed from the graph (a closure scans its nodes a few times).
  const bool creeping = !std::isfinite(secondsBudget) && control.workMode();
  struct ByPhase {
    RunControl& control;
    bool on;
    ~ByPhase() {
      if (on)
        control.progressByPhase();
    }
  } byPhase{control, creeping};
  double iterationSeconds =
      kCreepFirstScans * double(kPricePoints) * double(nodes) * RunControl::kSecondsPerWork;
  for (int iteration = 0; iteration < maxIterations; ++iteration) {
    control.checkCancel();
    best.iterations = iteration + 1;
    const double iterationFrom = control.elapsedSeconds();
    if (creeping)
      control.creep(iterationFrom + iterationSeconds, kCreepShare);
    const Master coarse = solveMaster(classOf, classCount);
    if (!coarse.solved) {
      if (iteration == 0 && groups) {
        // The units may be too coarse for lower bounds: start again from one class.
        std::fill(classOf.begin(), classOf.end(), 0);
        classCount = 1;
        groups = nullptr;
        --iteration;
        continue;
      }
      if (iteration == 0)
        throw std::runtime_error("the production limits cannot all be met (the linear "
                                 "relaxation is infeasible)");
      break;
    }
    const Master fine = fineOf.empty() ? Master() : solveMaster(fineOf, fineCount);
    const double* lambda = coarse.lambda.data();
    const double masterValue = coarse.value;
    if (masterValue >= best.objective || iteration == 0) {
      best.objective = masterValue;
      for (std::int64_t u = 0; u < nodes; ++u)
        best.w[u] = lambda[classOf[u]];
    }
    // Masters at iterations 4, 8, 16, ... for the rounding (the two latest).
    if (iteration + 1 >= 4 && ((iteration + 1) & iteration) == 0) {
      if (best.earlier.size() == kEarlierMasters)
        best.earlier.erase(best.earlier.begin());
      best.earlier.push_back(best.w);
    }
    lowerValue = std::max({lowerValue, coarse.value, fine.solved ? fine.value : -kInf});
    const std::vector<double>& masterDuals = fine.solved ? fine.duals : coarse.duals;

    // --- Pricing at several dual points, each an independent closure on the threads: the
    // master's duals (which alone guarantee convergence) and points between them and the
    // duals of the best bound so far (smoothing: the master's duals swing from one extreme
    // to another while the best bound's move slowly). Every point's Lagrangian value is a
    // bound; every closure splits the partition.
    std::vector<std::vector<double>> points(kPricePoints);
    for (int j = 0; j < kPricePoints; ++j) {
      std::vector<double>& mu = points[j];
      if (j == 0 || center.empty()) {
        // No centre yet: scaled master duals, a line search along them.
        mu = masterDuals;
        for (double& x : mu)
          x *= kFirstScales[j];
      } else {
        mu.resize(rows);
        const double a = kSmoothing[j];
        for (int row = 0; row < rows; ++row)
          mu[row] = a * center[row] + (1.0 - a) * masterDuals[row];
      }
      project(mu);
    }
    // A closure that would run on far past the relaxation's share (a large model on a busy
    // machine) is cut off there; the points priced by then still count.
    std::vector<double> values(kPricePoints, kInf);
    std::vector<std::uint8_t> cut(kPricePoints, 0);
    (pool ? *pool : onCaller).run(control, kPricePoints, [&](int j, RunControl& c) {
      c.setDeadline(iteration == 0 ? firstDeadline : laterDeadline);
      // A run without a limit has only its cap to stop short of.
      c.setCapDeadline(kLatestShare);
      try {
        values[j] = priceAt(points[j], solvers[j], entry[j], c);
      } catch (const DeadlinePassed&) {
        cut[j] = 1;
      }
    });
    if (std::count(cut.begin(), cut.end(), 1) > 0) {
      control.info("LP iteration " + std::to_string(iteration + 1) +
                   ": the closures ran past the relaxation's time and were cut off");
      for (int j = 0; j < kPricePoints; ++j)
        if (!cut[j] && values[j] < best.bound) {
          best.bound = values[j];
          periodsOf(entry[j], best.closurePeriodAtBound);
        }
      break;
    }
    const int bestPoint = static_cast<int>(std::min_element(values.begin(), values.end()) - values.begin());
    periodsOf(entry[0], best.closurePeriodLast);
    if (values[bestPoint] < best.bound) {
      periodsOf(entry[bestPoint], best.closurePeriodAtBound);
      best.bound = values[bestPoint];
      center = points[bestPoint];
    }
    if (creeping) {
      control.progressByPhase();
      iterationSeconds = control.elapsedSeconds() - iterationFrom;
    }
    const double gap = (best.bound - lowerValue) / std::max(1.0, std::fabs(best.bound));
    best.gap = gap;
    {
      const auto number = [](double x) { return oldb::numberText(x, std::chars_format::general, 10); };
      control.info("LP iteration " + std::to_string(iteration + 1) + ": value " + number(lowerValue) + ", bound " +
                   number(best.bound) + " (point " + std::to_string(bestPoint + 1) + "), classes " +
                   std::to_string(classCount));
    }
    if (std::isfinite(secondsBudget)) {
      control.progress(std::min(1.0, (control.elapsedSeconds() - startTime) / secondsBudget));
    } else if (gap > 0.0) {
      // Without a budget the gap measures progress: from the first iteration's to the
      // tolerance, on a log scale (it falls by orders of magnitude).
      if (!(firstGap > 0.0))
        firstGap = gap;
      if (firstGap > gapTolerance && gapTolerance > 0.0)
        control.progress(std::log(firstGap / gap) / std::log(firstGap / gapTolerance));
    }
    if (onIteration)
      onIteration(best);
    if (gap <= gapTolerance) {
      best.converged = true;
      break;
    }
    if (control.elapsedSeconds() - startTime > secondsBudget)
      break;

    // Classes (of base(u), fewer than baseCount) split by where each closure enters a
    // block's chain; out may be the partition base reads.
    auto split = [&](auto&& base, std::int32_t baseCount, std::vector<std::int32_t>& out) {
      std::vector<std::int32_t> renumber(size_t(baseCount) << kPricePoints, -1);
      std::int32_t next = 0;
      for (std::int32_t i = 0; i < m; ++i)
        for (int k = 0; k < K; ++k) {
          const size_t u = size_t(i) * K + k;
          size_t key = size_t(base(u)) << kPricePoints;
          for (int j = 0; j < kPricePoints; ++j)
            if (k >= entry[j][i])
              key |= size_t(1) << j;
          if (renumber[key] < 0)
            renumber[key] = next++;
          out[u] = renumber[key];
        }
      return next;
    };
    // --- The fine partition: its classes split by the closures, while it stays small
    // enough; past that it starts again from the coarse one. ---
    {
      const std::vector<std::int32_t>& from = fineOf.empty() ? classOf : fineOf;
      std::vector<std::int32_t> refined(nodes);
      const std::int32_t next =
          split([&](size_t u) { return from[u]; }, fineOf.empty() ? classCount : fineCount, refined);
      if (next <= kFineClasses) {
        fineOf.swap(refined);
        fineCount = next;
      } else {
        fineOf.clear();
        fineCount = 0;
      }
    }
    // --- New partition: classes of equal master value, split by the closure. ---
    std::vector<std::pair<double, std::int32_t>> byValue(classCount);
    for (std::int32_t c = 0; c < classCount; ++c)
      byValue[c] = {lambda[c], c};
    std::sort(byValue.begin(), byValue.end());
    std::vector<std::int32_t> groupOf(classCount);
    std::int32_t groups = 0;
    for (std::int32_t j = 0; j < classCount; ++j) {
      if (j > 0 && byValue[j].first - byValue[j - 1].first > 1e-9)
        ++groups;
      groupOf[byValue[j].second] = groups;
    }
    ++groups;
    classCount = split([&](size_t u) { return groupOf[classOf[u]]; }, groups, classOf);
  }
  // Closures cut off before any finished leave no periods: every block unmined.
  if (best.closurePeriodAtBound.empty())
    best.closurePeriodAtBound.assign(m, T);
  if (best.closurePeriodLast.empty())
    best.closurePeriodLast.assign(m, T);
  return best;
}

} // namespace optcore
