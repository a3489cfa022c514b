#pragma once
// Small hand-checked scenarios in real project files for the rules a schedule keeps, the
// console runner that optimises them, and an independent check of what it stored.

#include "optcore/ScheduleChecker.h"
#include "optcore/bridge/ResultWriter.h"
#include "optcore/bridge/ScenarioReader.h"
#include "optcore/bridge/tests/RunHelpers.h"

#include "oldb/oldb.h"
#include "oldb/tests/TempProject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace optcore::bridge::testing {

using namespace oldb;
using oldb::testing::TempDir;

/// A project with a plant and a dump and one scenario "S" (10 % discount, two seconds),
/// its period ranges as given; models of 10 m cubes at 2 t/m3 (2,000 t a block) and 45
/// degrees are added with their values at the plant and the dump. The plant takes anything
/// unless told otherwise.
struct RuleProject {
    P project;
    Id tree = 0, scenarioId = 0, plant = 0, dump = 0;
    std::vector<Id> models;
    std::vector<Period> ranges;
    std::shared_ptr<IScenario> scenario;

    RuleProject(const std::string& path, const std::vector<PeriodSettings>& periods)
    {
        project = createProject(path, "Rules");
        plant = createDestination(project, "Plant", DestinationType::PROCESS);
        dump = createDestination(project, "Dump", DestinationType::DUMP);
        tree = createTree(project, "Base");
        scenarioId = createScenario(project, tree, "S");
        scenario = project->getTree(tree)->getScenario(scenarioId);
        scenario->attachDestination(plant);
        scenario->attachDestination(dump);
        for (const PeriodSettings& ps : periods) {
            ranges.push_back(scenario->createPeriod(ps));
            scenario->setProduction({ranges.back(), RouteType::DESTINATION, plant}, 1e12);
        }
        scenario->setEconomicSettings(EconomicSettings(0.1, 0.0, 0.0, 0.0));
        scenario->setSettings(ScenarioSettings("S", "", 2));
        scenario->push();
    }

    ScenarioKey key() const { return {tree, scenarioId}; }

    /// A model of `sizes` cells; values per cell (x fastest, then y, then z upwards).
    Id addModel(const std::string& name, Vector3s sizes, const std::vector<double>& plantValues,
                const std::vector<double>& dumpValues, std::vector<int32_t> valid = {}, Vector3d origin = {0, 0, 0})
    {
        Id m = createModel(project, name, createGrid(GridInfo(0.0, {10, 10, 10}, origin, sizes)));
        auto model = project->getModel(m);
        if (valid.empty()) valid.assign(plantValues.size(), 1);
        model->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::move(valid)));
        Id pv = createVariable(project, m, oldb::testing::doubleField(name + "Plant", VariableType::ECONOMIC, plantValues));
        Id dv = createVariable(project, m, oldb::testing::doubleField(name + "Dump", VariableType::ECONOMIC, dumpValues));
        scenario->attachModel(m);
        for (Period r : ranges) {
            scenario->setEconomicId({r, plant, m}, pv);
            scenario->setEconomicId({r, dump, m}, dv);
        }
        scenario->setConfigurationSettings(m, ConfigurationSettings(2.0, UNDEFINED_ID, 45.0, UNDEFINED_ID));
        scenario->push();
        models.push_back(m);
        return m;
    }

    void operational(Id model, const OperationalConstraintSettings& op)
    {
        for (Period r : ranges) scenario->setOperationalConstraintSettings({r, model}, op);
        scenario->push();
    }

    /// Lets go of the project so that another program can open it.
    void close()
    {
        scenario.reset();
        project.reset();
    }
};

/// What the console runner said and left.
struct RunnerOutcome {
    int exitCode = -1;
    std::string output;
};

/// Runs the real console runner on one scenario of the project file (paths the test's own,
/// without quotes).
inline RunnerOutcome runRunner(const std::string& projectPath, const ScenarioKey& key)
{
    RunnerOutcome r;
    const std::string command = "'" KAVRIK_PATH "' -h '" + projectPath + "' -t " + std::to_string(key.treeId) + " -s " +
                                std::to_string(key.scenarioId) + " 2>&1 < /dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

/// The stored result read back and judged by the independent checker against the problem
/// the scenario makes.
struct StoredResult {
    ScenarioSetup setup;
    ScenarioProblem built;
    Schedule schedule;
    CheckReport check;
    std::vector<std::string> warnings;
    double npv = 0.0;  ///< sum of the NPV indicator

    /// Field of a model as stored, per cell.
    std::vector<int32_t> field(const P& project, Id model, ResultVariableType type) const
    {
        auto result = project->getTree(setup.key.treeId)->getScenario(setup.key.scenarioId)->getResult();
        auto col = project->getModel(model)->getVariable(result->getVariableId({model, type}))->readColumn(0);
        std::vector<int32_t> out;
        for (size_t i = 0; i < col->getInfo().size; ++i) out.push_back(std::get<int32_t>(col->getData(i)));
        return out;
    }
};

inline StoredResult readStored(const P& project, const ScenarioKey& key)
{
    StoredResult s;
    s.setup = ScenarioReader::readSetup(project, key, 2);
    RunControl control;
    s.built = ScenarioReader::buildProblem(project, s.setup, control);
    s.schedule = ResultWriter::readSchedule(project, s.setup, s.built);
    s.check = ScheduleChecker::check(s.built.problem, s.schedule);
    auto result = project->getTree(key.treeId)->getScenario(key.scenarioId)->getResult();
    s.warnings = result->getInfo().warnings;
    auto npv = result->readIndicator(ResultIndicatorKey{ResultIndicatorType::NPV});
    for (size_t t = 0; t < npv->getInfo().size; ++t) s.npv += std::get<double>(npv->getData(t));
    return s;
}

/// An AVERAGE field in ppm of one column per simulation.
inline Id averageField(const P& project, Id model, const std::string& name, std::vector<std::vector<double>> columns)
{
    VariableInfo info;
    info.name = name;
    info.type = VariableType::AVERAGE;
    info.dataType = DataType::DOUBLE;
    info.unit = VariableUnit::PPM;
    std::vector<std::shared_ptr<IColumn>> cols;
    for (auto& c : columns) cols.push_back(createColumn(std::move(c)));
    return createVariable(project, model, createDetachedVariable(info, cols));
}

}  // namespace optcore::bridge::testing
