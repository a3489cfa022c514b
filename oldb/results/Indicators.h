#pragma once
// Indicators of a scenario's stored result, computed from its per-block result fields.

#include "oldb/oldb.h"

namespace oldb {

/// Computes every indicator the result pages read and stores each with
/// IResult::pushIndicator (one DOUBLE value per period): NPV {NPV, NONE}; production per
/// destination and group; STOCK_IN / STOCK_OUT per process destination (tonnes put on its
/// stockpile in the period mined, taken back in the period processed); grade, average and
/// sum per destination and group and held AVERAGE / SUM field of each model of the
/// scenario (keyed by model); metal per process destination and AVERAGE field (tonnes x
/// grade x recovery, grade read as a fraction of its unit: % / 100, ppm / 1e6). NPV and
/// production add up every model. A block counts at a process destination in the period
/// it is processed (PERIOD_PROCESSED, later than PERIOD_MINED after a stockpile), at a dump
/// in the period mined. With simulations (a held field of more than one column) every
/// family but stock is stored for MIN, P10, EXPECTED (the mean), P90 and MAX over the
/// simulations (P10 / P90: 10th / 90th percentile). Tonnes = density x block volume (the
/// scenario's density set-up; a missing or non-positive density value falls back to the
/// default density). NPV of period t = value of the blocks mined and processed in t at
/// their destination, discounted by the years elapsed at the end of t; a block that waits
/// on a stockpile costs the scenario's mining cost per tonne in the period mined and brings
/// its value in the period processed plus the mining cost less the rehandling cost per
/// tonne. Needs a stored result; IException 5 without one. Polls callbacks->aborted between
/// families (IException 9). Runs on the calling thread.
void generateIndicators(P project, const ScenarioKey& key, ProgressCallbacks* callbacks = nullptr);

}  // namespace oldb
