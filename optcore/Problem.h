#pragma once

#include "optcore/Precedence.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace optcore {

/// Index of a destination (process plant, dump, ...) of a Problem, 0-based.
using DestinationIndex = std::int16_t;

/// Lower and upper bound of a period's total of one resource; infinite when open.
struct Bounds {
  double lower = -std::numeric_limits<double>::infinity();
  double upper = std::numeric_limits<double>::infinity();
};

/// What sending block `block` to `destination` adds to a resource row (tonnes, metal, a
/// grade deviation for a blending row, ...). May be negative for blending rows.
struct ResourceUse {
  BlockIndex block = 0;
  DestinationIndex destination = 0;
  double amount = 0.0;
};

/// One side constraint applied in every period: for period t, the sum of the uses of the
/// blocks mined in t lies within perPeriod[t]. Capacities per destination or per group of
/// destinations, sums and (linearised) averages are all resources.
struct Resource {
  std::string name;
  std::vector<ResourceUse> uses;
  std::vector<Bounds> perPeriod; ///< one entry per period
};

/// The precedence-constrained production scheduling problem the core solves: choose for
/// every block a period and a destination, or leave it in the ground, maximising the
/// discounted value under precedence and per-period resource bounds. Knows nothing of
/// any project file; the MineLib reader and the project bridge both fill it.
struct Problem {
  std::string name;
  BlockIndex blockCount = 0;
  int periodCount = 1;
  int destinationCount = 1;

  /// Tonnes per block (reporting only; capacities go through resources).
  std::vector<double> tonnage;

  /// Undiscounted value of block b sent to destination d in a period of value range r:
  /// valueRanges[r][b * destinationCount + d]. Money units of the model.
  std::vector<std::vector<double>> valueRanges;
  /// Value range of every period; empty means range 0 for all periods.
  std::vector<int> rangeOfPeriod;
  /// Discount factor of every period (1 / (1 + rate)^years); empty means 1 for all.
  std::vector<double> periodDiscount;
  /// Rate per year the factors came from (reporting only).
  double discountRate = 0.0;

  std::vector<Resource> resources;
  std::shared_ptr<const Precedence> precedence;

  /// Destination a block must go to when mined (a predefined destination), or -1 (free).
  /// Empty means all free.
  std::vector<DestinationIndex> fixedDestination;

  /// Value of block b sent to d in period t, discounted.
  double value(BlockIndex b, int d, int t) const {
    int r = rangeOfPeriod.empty() ? 0 : rangeOfPeriod[t];
    double f = periodDiscount.empty() ? 1.0 : periodDiscount[t];
    return valueRanges[r][static_cast<size_t>(b) * destinationCount + d] * f;
  }
  bool destinationAllowed(BlockIndex b, int d) const {
    return fixedDestination.empty() || fixedDestination[b] < 0 || fixedDestination[b] == d;
  }

  /// Sets periodDiscount to MineLib's convention: period t (from 0) is worth 1/(1+rate)^t.
  void setDiscountByPeriodIndex(double rate);
  /// Sets periodDiscount from the lengths of the periods in years: each period is
  /// discounted by the years elapsed at its end.
  void setDiscountByTimeframes(double rate, const std::vector<double>& yearsPerPeriod);

  /// Throws std::invalid_argument naming the first inconsistency (sizes, NaN, indices).
  void validate() const;
};

/// Where and when every block goes. period[b] < 0 means not mined.
struct Schedule {
  std::vector<std::int32_t> period;
  std::vector<DestinationIndex> destination;

  static Schedule empty(BlockIndex blocks) {
    return Schedule{std::vector<std::int32_t>(blocks, -1),
                    std::vector<DestinationIndex>(blocks, 0)};
  }
};

} // namespace optcore
