#pragma once
// The judgement of a scenario that validate, the desktop's run states and the engine share.

#include "oldb/impl/Core.h"

namespace oldb::impl {

/// Judges the scenario's working state as a run would take it; the first failing section
/// decides the status. Reads the block values the engine computes with (economic,
/// constrained and weight fields, densities and slopes without a usable default) through
/// the core's block statistics. Called with the project lock held.
ScenarioValidation checkScenario(Core& core, store::ScenarioState& scenario);

}  // namespace oldb::impl
