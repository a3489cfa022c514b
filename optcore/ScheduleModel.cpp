#include "optcore/ScheduleModel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace optcore {

ScheduleModel ScheduleModel::build(const Problem& problem, const std::vector<std::uint8_t>& pit) {
  ScheduleModel m;
  m.problem = &problem;
  m.T = problem.periodCount;
  m.D = problem.destinationCount;
  m.R = static_cast<int>(problem.resources.size());
  const BlockIndex n = problem.blockCount;
  m.activeOf.assign(n, -1);
  for (BlockIndex b = 0; b < n; ++b)
    if (pit.empty() || pit[b]) {
      m.activeOf[b] = static_cast<std::int32_t>(m.blockOf.size());
      m.blockOf.push_back(b);
    }
  const std::int32_t a = m.activeCount();
  const int T = m.T, D = m.D;

  // A destination a block may not take gets a value no schedule would choose.
  double maxAbs = 1.0;
  for (const auto& range : problem.valueRanges)
    for (double x : range)
      maxAbs = std::max(maxAbs, std::fabs(x));
  m.allowed.assign(size_t(a) * D, 1);
  m.value.assign(size_t(a) * T * D, 0.0);
  for (std::int32_t i = 0; i < a; ++i)
    for (int d = 0; d < D; ++d) {
      bool ok = problem.destinationAllowed(m.blockOf[i], d);
      m.allowed[size_t(i) * D + d] = ok ? 1 : 0;
      for (int t = 0; t < T; ++t)
        m.value[(size_t(i) * T + t) * D + d] =
            ok ? problem.value(m.blockOf[i], d, t) : -2.0 * maxAbs - 1.0;
    }

  m.use.assign(size_t(m.R) * a * D, 0.0);
  m.upper.assign(size_t(m.R) * T, 0.0);
  m.lower.assign(size_t(m.R) * T, 0.0);
  for (int r = 0; r < m.R; ++r) {
    const Resource& res = problem.resources[r];
    for (const ResourceUse& u : res.uses) {
      std::int32_t i = m.activeOf[u.block];
      if (i >= 0)
        m.use[(size_t(r) * a + i) * D + u.destination] += u.amount;
    }
    for (int t = 0; t < T; ++t) {
      m.upper[size_t(r) * T + t] = res.perPeriod[t].upper;
      m.lower[size_t(r) * T + t] = res.perPeriod[t].lower;
    }
  }

  // Predecessor and successor rows among the active blocks.
  std::vector<BlockIndex> buffer;
  m.predStart.assign(size_t(a) + 1, 0);
  std::vector<std::int64_t> succCount(size_t(a) + 1, 0);
  for (std::int32_t i = 0; i < a; ++i) {
    buffer.clear();
    problem.precedence->appendPredecessors(m.blockOf[i], buffer);
    for (BlockIndex p : buffer) {
      std::int32_t j = m.activeOf[p];
      if (j < 0)
        throw std::logic_error("an active block has an inactive predecessor");
      m.preds.push_back(j);
      ++succCount[j + 1];
    }
    m.predStart[i + 1] = static_cast<std::int64_t>(m.preds.size());
  }
  m.succStart.assign(size_t(a) + 1, 0);
  for (std::int32_t i = 0; i < a; ++i)
    m.succStart[i + 1] = m.succStart[i] + succCount[i + 1];
  m.succs.assign(m.preds.size(), 0);
  std::vector<std::int64_t> fill(m.succStart.begin(), m.succStart.end() - 1);
  for (std::int32_t i = 0; i < a; ++i)
    for (std::int64_t k = m.predStart[i]; k < m.predStart[i + 1]; ++k)
      m.succs[fill[m.preds[k]]++] = i;

  // Kahn's order: a block comes after all its predecessors. A cycle leaves blocks out.
  std::vector<std::int64_t> missing(a);
  for (std::int32_t i = 0; i < a; ++i)
    missing[i] = m.predStart[i + 1] - m.predStart[i];
  m.topoOrder.reserve(a);
  for (std::int32_t i = 0; i < a; ++i)
    if (missing[i] == 0)
      m.topoOrder.push_back(i);
  for (size_t h = 0; h < m.topoOrder.size(); ++h) {
    std::int32_t i = m.topoOrder[h];
    for (std::int64_t k = m.succStart[i]; k < m.succStart[i + 1]; ++k)
      if (--missing[m.succs[k]] == 0)
        m.topoOrder.push_back(m.succs[k]);
  }
  if (static_cast<std::int32_t>(m.topoOrder.size()) != a)
    throw std::invalid_argument("the precedence has a cycle");
  return m;
}

} // namespace optcore
