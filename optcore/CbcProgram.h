#pragma once
// Cbc on a small program from a known feasible start, stopped at a run's deadline or on a
// cancel request.

#include <vector>

class CoinPackedMatrix;

namespace optcore {

class RunControl;

/// Maximises over `rows` (integer in its first `integers` columns) from `start`; the best
/// solution found (at least as good as the start), empty when Cbc has none.
std::vector<double> maximiseFromStart(const CoinPackedMatrix& rows, const std::vector<double>& colLower,
                                      const std::vector<double>& colUpper, const std::vector<double>& objective,
                                      const std::vector<double>& rowLower, const std::vector<double>& rowUpper,
                                      int integers, const std::vector<double>& start, RunControl& control,
                                      double deadline);

} // namespace optcore
