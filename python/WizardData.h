#pragma once
// The project's trees, scenarios, routes, fields and constraints as nested Python lists
// and dicts, for the batch-run and super-best-case wizards of the Python side.

#include <pybind11/pybind11.h>

#include "oldb/IProject.h"

namespace pyoldb {

/// Structure only: trees, scenarios, routes, fields and the names of the geometric
/// parameters. The ids only set the "default" flags.
pybind11::list extractSbcData(std::shared_ptr<oldb::IProject> project, oldb::Id currentScenarioId,
                              oldb::Id currentTreeId);

/// The same walk with values: production per route, average and sum bounds per route and
/// period, and the geometric parameters.
pybind11::list extractRunBatchData(std::shared_ptr<oldb::IProject> project, oldb::Id currentScenarioId,
                                   oldb::Id currentTreeId);

}  // namespace pyoldb
