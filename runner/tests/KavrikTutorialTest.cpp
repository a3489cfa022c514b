// Both tutorial scenarios run through the real kavrik binary on a fresh tutorial
// project; the stored schedules are checked independently of the engine.
#include "oldb/oldb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace oldb;

namespace {

// Runs the binary through the shell and returns its standard output and error merged into one
// text, so a failed assertion can print everything the runner said. The args text is pasted into
// the command line as it stands, so callers must put quotes around paths that could contain
// spaces.
std::string runKavrik(const std::string& args, int& exitCode)
{
    std::string out;
    FILE* pipe = ::popen(("'" KAVRIK_PATH "' " + args + " 2>&1").c_str(), "r");
    char buffer[4096];
    // Reading until nothing is left comes before pclose, so the child can't stall on a full pipe
    // while this process waits for it to end.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not an exit code. A run ended by a signal becomes -1, which no
    // normal exit (0 to 255) can produce.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Reads column 0 of a variable into plain integers, one per cell. std::get throws if the column
// holds another type.
std::vector<int32_t> intColumn(std::shared_ptr<IModel> model, Id variableId)
{
    auto column = model->getVariable(variableId)->readColumn(0);
    std::vector<int32_t> values(column->getInfo().size);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = std::get<int32_t>(column->getData(i));
    return values;
}

// Adds up a column of doubles and, when perPeriod is given, also appends each value to it in
// period order. The vector isn't cleared first, so pass an empty one.
double sumOf(std::shared_ptr<IColumn> column, std::vector<double>* perPeriod = nullptr)
{
    double total = 0;
    for (size_t t = 0; t < column->getInfo().size; ++t) {
        const double v = std::get<double>(column->getData(t));
        total += v;
        if (perPeriod)
            perPeriod->push_back(v);
    }
    return total;
}

}  // namespace

TEST(KavrikTutorial, BothScenariosRunToFeasibleSchedulesWithTheirReports)
{
    const fs::path dir = fs::path(std::getenv("OL_TEST_TMP") ? std::getenv("OL_TEST_TMP") : "/tmp") / "tutorial";
    fs::create_directories(dir);
    const fs::path path = dir / "Rivazu_Strategy_Optimization.h5";
    // Overwriting drops whatever an earlier run stored in the same folder, so each run starts from
    // the unmodified tutorial project.
    fs::copy_file(TUTORIAL_PROJECT, path, fs::copy_options::overwrite_existing);

    std::vector<std::pair<Id, Id>> runs;
    {
        // The inner block releases this process's project handle before the runner opens the same
        // file.
        auto project = readProject(path.string());
        for (Id t : project->getTreeIds()) {
            auto tree = project->getTree(t);
            for (Id s : tree->getScenarioIds()) {
                // A short time limit keeps the test quick; the schedule must stay feasible.
                auto scenario = tree->getScenario(s);
                auto settings = scenario->getSettings();
                settings.timeLimit = 4;
                scenario->setSettings(settings);
                scenario->push();
                runs.emplace_back(t, s);
            }
        }
    }
    // The later checks sit in a loop over runs, so an empty list would otherwise pass without
    // testing anything.
    ASSERT_EQ(runs.size(), 2u);

    int exitCode = -1;
    const std::string listing = runKavrik("-h '" + path.string() + "' -l all", exitCode);
    // A listing run is expected to exit with 1 even though it prints its table; only an
    // optimization run returns 0.
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(listing.find("- Id, Name  (1)"), std::string::npos) << listing;

    for (const auto& [treeId, scenarioId] : runs) {
        SCOPED_TRACE("scenario " + std::to_string(scenarioId));
        const std::string out = runKavrik("-h '" + path.string() + "' -t " + std::to_string(treeId) +
                                              " -s " + std::to_string(scenarioId),
                                          exitCode);
        ASSERT_EQ(exitCode, 0) << out;
        const auto at = out.find("Optimization finished: NPV ");
        ASSERT_NE(at, std::string::npos) << out;
        // 27 is the length of the searched text including its final space, so stod starts at the
        // number and stops at the first character that can't belong to it.
        const double reportedMillions = std::stod(out.substr(at + 27));

        // Opened again after the run, so the checks read what the runner stored in the file.
        auto project = readProject(path.string());
        auto scenario = project->getTree(treeId)->getScenario(scenarioId);
        ASSERT_TRUE(scenario->getInfo().hasResult);
        auto result = scenario->getResult();
        const double npv = sumOf(result->readIndicator(ResultIndicatorKey{ResultIndicatorType::NPV}));
        // The printed figure is in millions; 0.005 allows for rounding to two decimals.
        EXPECT_NEAR(npv / 1e6, reportedMillions, 0.005);
        EXPECT_GT(npv, 0.0);

        // Vertical precedence holds for every slope: a mined block's block above is mined
        // no later.
        const Id modelId = scenario->getModelIds().front();
        auto model = project->getModel(modelId);
        const auto sizes = model->getGrid()->getInfo().sizes;
        const auto valid = intColumn(model, IModel::IS_VALID_ID);
        const auto period = intColumn(model, result->getVariableId({modelId, ResultVariableType::PERIOD_MINED}));
        // One horizontal layer holds x times y cells, so adding it to an index gives the cell
        // directly above: in a 10 by 10 layer, cell 37 lies under cell 137.
        const size_t layer = sizes.x * sizes.y;
        size_t mined = 0, broken = 0;
        for (size_t cell = 0; cell < period.size(); ++cell) {
            if (period[cell] <= 0)
                continue;
            ++mined;
            const size_t above = cell + layer;
            // Top-layer cells have nothing above them and invalid cells above don't count.
            // Otherwise the pair is broken if the upper block is never mined (period 0 or less) or
            // mined later: 3 above 2 fails, 2 above 2 passes.
            if (above < period.size() && valid[above] == 1 && (period[above] <= 0 || period[above] > period[cell]))
                ++broken;
        }
        EXPECT_GT(mined, 0u);
        EXPECT_EQ(broken, 0u);

        // The plant never takes more than its capacity in a period.
        Id plant = 0;
        // If several destinations are of the PROCESS type, the last one listed is used.
        for (Id d : scenario->getDestinationIds())
            if (project->getDestination(d)->getInfo().type == DestinationType::PROCESS)
                plant = d;
        const Period first = scenario->getPeriodFroms().front();
        // The first period's capacity is the limit for every period below, which fits only while
        // later periods don't set a different one.
        const double capacity = scenario->getProduction({first, RouteType::DESTINATION, plant});
        std::vector<double> tonnes;
        // Only the per-period values matter here; the returned total is dropped.
        sumOf(result->readIndicator(ResultIndicatorKey{ResultIndicatorType::PRODUCTION, ResultType::EXPECTED,
                                                       RouteType::DESTINATION, plant}),
              &tonnes);
        ASSERT_FALSE(tonnes.empty());
        // The tiny relative margin absorbs floating-point rounding when a period is filled
        // exactly.
        for (double t : tonnes)
            EXPECT_LE(t, capacity * (1 + 1e-9));

        // The report's file name comes from the scenario's name in its settings, not from its id.
        const fs::path report = fs::path(resultFolder(project, {treeId, scenarioId})) /
                                (scenario->getSettings().name + ".xlsx");
        EXPECT_TRUE(fs::exists(report)) << report;
    }
}
