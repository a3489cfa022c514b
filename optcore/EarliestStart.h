#pragma once

#include "optcore/RunControl.h"
#include "optcore/ScheduleModel.h"

#include <cstdint>
#include <vector>

namespace optcore {

/// Earliest periods by the cones' tonnage: a block is mined only with every block above it
/// (its cone), so where a hard row counts every destination with a non-negative use, the
/// cone's least use on it must fit the row's upper bounds summed up to the block's period.
/// No schedule mines a block earlier; the relaxation may, mining a share of a large pit in
/// the first periods (each block's share fits, the cones do not).
struct EarliestStart {
  /// Per active block, the first period its cone fits on every such row (T when none).
  /// A cone is walked up to `kVisitBudget` / m blocks (at least `kMinVisits`); a cone cut
  /// short counts what was walked, so the period is never later than the true one.
  /// Past `end` it stops and keeps what it has (a block not walked on a row stays as early as
  /// the other rows let it); `walked`, when given, gets the blocks walked on the row it was
  /// cut on (m when it was not cut).
  static std::vector<std::int32_t> compute(const ScheduleModel& model, TaskPool& pool, RunControl& control,
                                           const StepEnd& end = {}, std::int32_t* walked = nullptr);

  /// What the relaxation takes from a block's values in the periods before its earliest:
  /// `kPenaltyFactor` times the largest value of any block. Its Lagrangian values still bound
  /// every schedule (no schedule mines there), and its solution no longer mines what no
  /// schedule can.
  static double penalty(const ScheduleModel& model);

  static constexpr double kVisitBudget = 4e9;
  static constexpr std::int64_t kMinVisits = 4096;
  static constexpr double kPenaltyFactor = 4.0;
};

} // namespace optcore
