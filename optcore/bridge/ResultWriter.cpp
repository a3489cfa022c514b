/*
 * Converts between a schedule on block numbers and result fields on the full grid of each model.
 * Writing first computes the fields and pit surfaces in memory, then creates the result, fills it,
 * derives the indicators and the report from it, and pushes it last. An exception after the result
 * was created discards it and travels on to the caller. Reading goes the other way, from stored
 * fields back to a schedule, and relies on the block numbering of the same ScenarioProblem.
 */
#include "optcore/bridge/ResultWriter.h"

#include "oldb/report/Report.h"
#include "oldb/results/Indicators.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace optcore::bridge {

using namespace oldb;

void ResultWriter::write(std::shared_ptr<IProject> project, const ScenarioSetup& s, const ScenarioProblem& built,
                         const Schedule& schedule, double processingTime, const std::vector<std::string>& warnings,
                         RunControl& control, std::string& reportFault)
{
    reportFault.clear();
    auto sc = project->getTree(s.key.treeId)->getScenario(s.key.scenarioId);
    const Problem& p = built.problem;
    const int T = p.periodCount;

    // Everything is prepared before the result exists, so that a failure leaves nothing.
    struct ModelResult {
        std::shared_ptr<IModel> model;
        bool hadTopography = false;
        std::vector<int32_t> mined, periodMined, periodProcessed, destination;
        std::vector<double> topElevation;                // per XY column; NaN without blocks
        std::vector<std::vector<double>> periodSurface;  // per period, per XY column
    };
    std::vector<ModelResult> results(s.models.size());
    for (size_t m = 0; m < s.models.size(); ++m) {
        ModelResult& mr = results[m];
        mr.model = project->getModel(s.models[m].id);
        // Looked up before createResult runs, so the flag describes the model as it stood without
        // the new result.
        for (Id id : mr.model->getSurfaceIds())
            if (mr.model->getSurface(id)->getSettings().name == "topography") mr.hadTopography = true;
        const GridInfo& g = s.models[m].grid;
        const size_t columns = g.sizes.x * g.sizes.y, cells = columns * g.sizes.z;
        mr.mined.assign(cells, 0);
        mr.periodMined.assign(cells, 0);
        mr.periodProcessed.assign(cells, 0);
        mr.destination.assign(cells, 0);
        // Cells are numbered layer by layer from the bottom, so cell % columns is the XY column
        // and cell / columns the level. The value -1 marks a column without blocks.
        std::vector<std::int64_t> top(columns, -1);
        std::vector<std::vector<BlockIndex>> byPeriod(T);
        for (BlockIndex b = built.modelStart[m]; b < built.modelStart[m + 1]; ++b) {
            const std::int64_t cell = built.cellOfBlock[b];
            top[size_t(cell) % columns] = std::max(top[size_t(cell) % columns], cell / std::int64_t(columns));
            const int t = schedule.period[b];
            // An unmined block keeps the zeros assigned above in its four fields, but it has
            // already counted towards the top of its column.
            if (t < 0) continue;
            const int d = schedule.destination[b];
            mr.mined[cell] = 1;
            mr.periodMined[cell] = t + 1;
            // Material sent to a destination that is not a process keeps 0 here, which
            // readSchedule turns back into the mining period.
            if (s.isProcess[d]) mr.periodProcessed[cell] = schedule.processedIn(b) + 1;
            mr.destination[cell] = int32_t(s.destinationIds[d]);
            byPeriod[t].push_back(b);
        }
        // Per XY column the bottom of the lowest block mined so far, else the top of its
        // highest block.
        const double oz = g.origins.z, dz = g.spacings.z;
        std::vector<double> elevation(columns, std::nan(""));
        // With an origin of 100, a block height of 10 and the highest block on level 4, the top is
        // 100 + 5 * 10 = 150. Once level 3 is mined in that column, the surface drops to 100 + 3 *
        // 10 = 130.
        for (size_t c = 0; c < columns; ++c)
            if (top[c] >= 0) elevation[c] = oz + double(top[c] + 1) * dz;
        // Copied before the period loop, because that loop lowers elevation in place.
        mr.topElevation = elevation;
        // The lowest mined level carries over from period to period, so a surface shows the pit as
        // mined up to the end of its period. The largest integer marks a column where nothing has
        // been mined yet.
        std::vector<std::int64_t> lowest(columns, std::numeric_limits<std::int64_t>::max());
        for (int t = 0; t < T; ++t) {
            for (BlockIndex b : byPeriod[t]) {
                const std::int64_t cell = built.cellOfBlock[b];
                auto& low = lowest[size_t(cell) % columns];
                low = std::min(low, cell / std::int64_t(columns));
            }
            for (size_t c = 0; c < columns; ++c)
                if (lowest[c] != std::numeric_limits<std::int64_t>::max()) elevation[c] = oz + double(lowest[c]) * dz;
            mr.periodSurface.push_back(elevation);
        }
        control.poll();
    }

    // The new result is written whole before the project holds it: fields, surfaces,
    // indicators, warnings and the report, then one commit publishes it. Until then the
    // file keeps the scenario's earlier result, which a failure or a cancel brings back.
    sc->createResult(size_t(T));
    try {
        auto result = sc->getResult();
        control.info("Writing the result");
        for (size_t m = 0; m < s.models.size(); ++m) {
            ModelResult& mr = results[m];
            const Id mid = s.models[m].id;
            // Moves the values into the column, so each prepared vector can be written just once.
            auto field = [&](ResultVariableType type, std::vector<int32_t>& values) {
                Id id = result->getVariableId({mid, type});
                mr.model->getVariable(id)->pushColumn(0, createColumn(std::move(values)));
            };
            field(ResultVariableType::MINED_BLOCK, mr.mined);
            field(ResultVariableType::PERIOD_MINED, mr.periodMined);
            field(ResultVariableType::PERIOD_PROCESSED, mr.periodProcessed);
            field(ResultVariableType::DESTINATION, mr.destination);
            if (!mr.hadTopography) {
                Id topo = result->getSurfaceId({mid, ResultSurfaceType::TOPOGRAPHY});
                if (topo != UNDEFINED_ID) mr.model->getSurface(topo)->pushColumn(createColumn(mr.topElevation));
            }
            for (int t = 0; t < T; ++t) {
                Id id = result->getSurfaceId({mid, ResultSurfaceType::PERIOD, Period(t + 1)});
                mr.model->getSurface(id)->pushColumn(createColumn(std::move(mr.periodSurface[t])));
            }
            control.progress(0.6 * double(m + 1) / double(s.models.size()));
        }
        // The settings are stored ahead of the indicators and the report; a report fault replaces
        // them further down.
        result->setSettings(ResultSettings(processingTime, warnings));
        control.info("Computing the indicators");
        generateIndicators(project, s.key, nullptr);
        control.progress(0.7);
        control.info("Writing the report");
        reportFault = exportReport(project, s.key, control);
        // Setting the settings again before push lets the extra warning go out in the same commit
        // as the result.
        if (!reportFault.empty()) {
            std::vector<std::string> all = warnings;
            all.push_back("The report files could not be written: " + reportFault);
            result->setSettings(ResultSettings(processingTime, all));
        }
        result->push();
        control.progress(1.0);
    } catch (...) {
        // A failure while discarding is swallowed so that the rethrow below still carries the
        // exception that stopped the writing.
        try {
            discardResult(project, s.key);
        } catch (...) {
        }
        throw;
    }
}

// Inverse of the field writing in write: stored periods count from 1 and become 0-based, and
// destination ids become positions in the scenario's destination list.
Schedule ResultWriter::readSchedule(std::shared_ptr<IProject> project, const ScenarioSetup& s, const ScenarioProblem& built)
{
    auto result = project->getTree(s.key.treeId)->getScenario(s.key.scenarioId)->getResult();
    if (!result) throw IException(ErrorCode::NOT_FOUND, "The scenario has no result");
    Schedule schedule = Schedule::empty(built.problem.blockCount);
    // Filled with -1 so that blocks skipped below as unmined also have no processing period.
    schedule.processed.assign(built.problem.blockCount, -1);
    for (size_t m = 0; m < s.models.size(); ++m) {
        auto model = project->getModel(s.models[m].id);
        auto field = [&](ResultVariableType type) {
            auto column = model->getVariable(result->getVariableId({s.models[m].id, type}))->readColumn(0);
            const auto* data = static_cast<const int32_t*>(column->getRawData());
            return std::vector<int32_t>(data, data + column->getInfo().size);
        };
        const auto mined = field(ResultVariableType::PERIOD_MINED), processed = field(ResultVariableType::PERIOD_PROCESSED),
                   destination = field(ResultVariableType::DESTINATION);
        for (BlockIndex b = built.modelStart[m]; b < built.modelStart[m + 1]; ++b) {
            const std::int64_t cell = built.cellOfBlock[b];
            if (mined[cell] <= 0) continue;
            schedule.period[b] = mined[cell] - 1;
            const auto at = std::find(s.destinationIds.begin(), s.destinationIds.end(), Id(destination[cell]));
            schedule.destination[b] = DestinationIndex(at - s.destinationIds.begin());
            // A stored 0 means the block was not processed; its processing period is then set to
            // its mining period.
            schedule.processed[b] = processed[cell] > 0 ? processed[cell] - 1 : mined[cell] - 1;
        }
    }
    return schedule;
}

std::string ResultWriter::exportReport(std::shared_ptr<IProject> project, const ScenarioKey& key, RunControl& control)
{
    // The callback receives the RunControl through its untyped context pointer. A cancel is handed
    // to exportResult as a plain true instead of an exception passing through it.
    ProgressCallbacks callbacks;
    callbacks.context = &control;
    callbacks.aborted = [](void* c) {
        try {
            static_cast<RunControl*>(c)->checkCancel();
            return false;
        } catch (const Interrupted&) {
            return true;
        }
    };
    try {
        exportResult(project, key, &callbacks);
        return {};
    } catch (const IException& e) {
        // An aborted export is a cancel and not a report fault, so it is turned back into
        // Interrupted. In write this leads to the result being discarded, whereas a returned
        // reason just adds a warning.
        if (e.code() == ErrorCode::ABORTED) throw Interrupted();
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace optcore::bridge
