#pragma once

#include "optcore/Problem.h"

#include <cstdint>
#include <vector>

namespace optcore {

/// The scheduler's working view of a Problem: only the blocks that can be worth mining
/// ("active", the ultimate pit when that reduction is valid), dense per-block tables and
/// resource rows r * periodCount + t. Built once per run; read-only afterwards.
struct ScheduleModel {
  const Problem* problem = nullptr;
  int T = 1;                           ///< periods
  int D = 1;                           ///< destinations
  int R = 0;                           ///< resources
  std::vector<BlockIndex> blockOf;     ///< active index -> block
  std::vector<std::int32_t> activeOf;  ///< block -> active index, -1 when inactive
  /// value[(i * T + t) * D + d]: discounted value, or a large penalty when d is not allowed.
  std::vector<double> value;
  std::vector<std::uint8_t> allowed;   ///< allowed[i * D + d]
  /// use[(r * m + i) * D + d]: what active block i sent to d adds to resource r.
  std::vector<double> use;
  std::vector<double> upper, lower;    ///< per row r * T + t
  /// Predecessors and successors among active blocks (compressed rows).
  std::vector<std::int64_t> predStart, succStart;
  std::vector<std::int32_t> preds, succs;
  std::vector<std::int32_t> topoOrder; ///< active blocks, every predecessor first

  std::int32_t activeCount() const { return static_cast<std::int32_t>(blockOf.size()); }
  double v(std::int32_t i, int t, int d) const { return value[(size_t(i) * T + t) * D + d]; }
  double q(int r, std::int32_t i, int d) const {
    return use[(size_t(r) * blockOf.size() + i) * D + d];
  }

  /// Builds the view; `pit` (may be empty) restricts the active blocks.
  static ScheduleModel build(const Problem& problem, const std::vector<std::uint8_t>& pit);
};

} // namespace optcore
