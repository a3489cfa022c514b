#include "optcore/bridge/ResultWriter.h"

#include "oldb/report/Report.h"
#include "oldb/results/Indicators.h"

#include <cmath>

namespace optcore::bridge {

using namespace oldb;

void ResultWriter::write(std::shared_ptr<IProject> project, const ScenarioSetup& s, const ScenarioProblem& built,
                         const Schedule& schedule, double processingTime, const std::vector<std::string>& warnings,
                         RunControl& control)
{
    auto sc = project->getTree(s.key.treeId)->getScenario(s.key.scenarioId);
    auto model = project->getModel(s.modelId);
    bool hadTopography = false;
    for (Id id : model->getSurfaceIds())
        if (model->getSurface(id)->getSettings().name == "topography") hadTopography = true;

    const Problem& p = built.problem;
    const int T = p.periodCount;
    const size_t nx = s.grid.sizes.x, ny = s.grid.sizes.y, nz = s.grid.sizes.z;
    const size_t cells = nx * ny * nz, columns = nx * ny;

    // Everything is prepared before the result exists, so that a failure leaves nothing.
    std::vector<int32_t> mined(cells, 0), periodMined(cells, 0), periodProcessed(cells, 0), destination(cells, 0);
    std::vector<std::int64_t> top(columns, -1);
    for (BlockIndex b = 0; b < p.blockCount; ++b) {
        const std::int64_t cell = built.cellOfBlock[b];
        top[size_t(cell) % columns] = std::max(top[size_t(cell) % columns], cell / std::int64_t(columns));
        const int t = schedule.period[b];
        if (t < 0) continue;
        const int d = schedule.destination[b];
        mined[cell] = 1;
        periodMined[cell] = t + 1;
        if (s.isProcess[d]) periodProcessed[cell] = t + 1;
        destination[cell] = int32_t(s.destinationIds[d]);
    }
    // Lowest mined level per column after each period.
    std::vector<std::int64_t> lowest(columns, std::numeric_limits<std::int64_t>::max());
    std::vector<std::vector<BlockIndex>> byPeriod(T);
    for (BlockIndex b = 0; b < p.blockCount; ++b)
        if (schedule.period[b] >= 0) byPeriod[schedule.period[b]].push_back(b);
    control.poll();

    sc->createResult(size_t(T));
    try {
        auto result = sc->getResult();
        auto field = [&](ResultVariableType type, std::vector<int32_t>& values) {
            Id id = result->getVariableId({s.modelId, type});
            model->getVariable(id)->pushColumn(0, createColumn(std::move(values)));
        };
        control.info("Writing the result");
        field(ResultVariableType::MINED_BLOCK, mined);
        field(ResultVariableType::PERIOD_MINED, periodMined);
        field(ResultVariableType::PERIOD_PROCESSED, periodProcessed);
        field(ResultVariableType::DESTINATION, destination);
        control.progress(0.3);

        const double oz = s.grid.origins.z, dz = s.grid.spacings.z;
        std::vector<double> elevation(columns, std::nan(""));
        for (size_t c = 0; c < columns; ++c)
            if (top[c] >= 0) elevation[c] = oz + double(top[c] + 1) * dz;
        if (!hadTopography) {
            Id topo = result->getSurfaceId({s.modelId, ResultSurfaceType::TOPOGRAPHY});
            if (topo != UNDEFINED_ID) model->getSurface(topo)->pushColumn(createColumn(elevation));
        }
        for (int t = 0; t < T; ++t) {
            for (BlockIndex b : byPeriod[t]) {
                const std::int64_t cell = built.cellOfBlock[b];
                auto& low = lowest[size_t(cell) % columns];
                low = std::min(low, cell / std::int64_t(columns));
            }
            for (size_t c = 0; c < columns; ++c)
                if (lowest[c] != std::numeric_limits<std::int64_t>::max()) elevation[c] = oz + double(lowest[c]) * dz;
            Id id = result->getSurfaceId({s.modelId, ResultSurfaceType::PERIOD, Period(t + 1)});
            model->getSurface(id)->pushColumn(createColumn(elevation));
            control.progress(0.3 + 0.3 * (t + 1) / T);
        }
        (void)nz;

        result->setSettings(ResultSettings(processingTime, warnings));
        result->push();
        control.info("Computing the indicators");
        generateIndicators(project, s.key, nullptr);
        control.progress(0.7);
        control.info("Writing the report");
        std::string failed = exportReport(project, s.key, control);
        if (!failed.empty()) {
            std::vector<std::string> all = warnings;
            all.push_back(failed);
            result->setSettings(ResultSettings(processingTime, all));
            result->push();
        }
        control.progress(1.0);
    } catch (...) {
        // The topography the result made is part of it here; a user's own stays.
        try {
            Id topo = UNDEFINED_ID;
            if (auto result = sc->getResult()) topo = result->getSurfaceId({s.modelId, ResultSurfaceType::TOPOGRAPHY});
            sc->eraseResult();
            if (!hadTopography && topo != UNDEFINED_ID) model->eraseSurface(topo);
        } catch (...) {
        }
        throw;
    }
}

std::string ResultWriter::exportReport(std::shared_ptr<IProject> project, const ScenarioKey& key, RunControl& control)
{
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
        if (e.code() == ErrorCode::ABORTED) throw Interrupted();
        return std::string("The report files could not be written: ") + e.message();
    } catch (const std::exception& e) {
        return std::string("The report files could not be written: ") + e.what();
    }
}

}  // namespace optcore::bridge
