#pragma once
// Writes a finished schedule into the project as the scenario's result.

#include "optcore/bridge/ScenarioReader.h"

namespace optcore::bridge {

/// Stores a schedule as the scenario's result: the per-block fields (MINED_BLOCK 1/0,
/// PERIOD_MINED and PERIOD_PROCESSED 1-based, 0 when not mined / not processed,
/// DESTINATION the destination id, 0 when not mined), the pit surface after every period
/// (per XY column the bottom of the lowest mined block, else the column's top; NaN over
/// columns without blocks), the topography when the model had none, ResultSettings and
/// the indicators (oldb::generateIndicators). Anything that fails on the way erases the
/// new result before the error is passed on, so no partial result stays behind.
class ResultWriter {
public:
    static void write(std::shared_ptr<oldb::IProject> project, const ScenarioSetup& setup, const ScenarioProblem& built,
                      const Schedule& schedule, double processingTime, const std::vector<std::string>& warnings,
                      RunControl& control);
    /// Call point of the spreadsheet report: writes nothing yet (the report export of the
    /// project database is not there); kept so that the run reaches it in its place.
    static void exportReport(std::shared_ptr<oldb::IProject> project, const oldb::ScenarioKey& key);
};

}  // namespace optcore::bridge
