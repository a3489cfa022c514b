#pragma once
// Writes a finished schedule into the project as the scenario's result.

#include "optcore/bridge/ScenarioReader.h"

namespace optcore::bridge {

/// Stores a schedule as the scenario's result, for every model of the scenario: the
/// per-block fields (MINED_BLOCK 1/0, PERIOD_MINED and PERIOD_PROCESSED 1-based, 0 when not
/// mined / not processed, the processing period later than the mining one after a
/// stockpile; DESTINATION the destination id, 0 when not mined), the pit surface after
/// every period (per XY column the bottom of the lowest mined block, else the column's top;
/// NaN over columns without blocks), the topography when the model had none; then
/// ResultSettings, the indicators (oldb::generateIndicators) and the report files. The
/// project holds the new result only once all of it is written, in one commit: until
/// then, and after anything that fails on the way or a cancel, it holds the scenario's
/// earlier result (or none). Report files that cannot be written do not stop the result:
/// `reportFault` then says why (empty when the report is complete), and a warning of the
/// result says so too.
class ResultWriter {
public:
    static void write(std::shared_ptr<oldb::IProject> project, const ScenarioSetup& setup, const ScenarioProblem& built,
                      const Schedule& schedule, double processingTime, const std::vector<std::string>& warnings,
                      RunControl& control, std::string& reportFault);
    /// The schedule the scenario's stored result holds, on the blocks of `built` (made for
    /// the same scenario): an independent check of a stored result starts from it.
    static Schedule readSchedule(std::shared_ptr<oldb::IProject> project, const ScenarioSetup& setup,
                                 const ScenarioProblem& built);
    /// Writes the report files of the scenario's result into its result folder
    /// (oldb::exportResult). A failure to write them does not undo the result: it is
    /// returned as its reason (empty on success). A cancel through `control` throws
    /// Interrupted.
    static std::string exportReport(std::shared_ptr<oldb::IProject> project, const oldb::ScenarioKey& key,
                                    RunControl& control);
};

}  // namespace optcore::bridge
