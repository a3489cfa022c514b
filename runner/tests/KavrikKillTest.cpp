// The console runner killed at points spread over the writing of its result (the
// project database's test hook ends the process at a chosen write, that write half done):
// every reopen finds the scenario's earlier result or the new one, whole, never a mix.
#include "oldb/oldb.h"
#include "oldb/tests/TempProject.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace oldb;
using oldb::testing::countLines;
using oldb::testing::slurp;
using oldb::testing::TempDir;

constexpr size_t NX = 10, NY = 10, NZ = 3, N = NX * NY * NZ;
constexpr double kTonnes = 10.0 * 10.0 * 10.0 * 2.5;
constexpr double kDiscount = 0.08;

/// Every cell a block; ore near the top centre; a plant, a dump, eight periods of a year.
struct KillProject {
    Id tree = 0, scenario = 0, model = 0, plant = 0, dump = 0;
    std::vector<double> plantValues, dumpValues;

    explicit KillProject(const std::string& path)
    {
        for (size_t k = 0; k < NZ; ++k)
            for (size_t j = 0; j < NY; ++j)
                for (size_t i = 0; i < NX; ++i) {
                    const double d = std::hypot(double(i) - 4.5, double(j) - 4.5, (double(k) - 2.0) * 1.5);
                    const double grade = std::max(0.0, 2.0 - 0.35 * d);
                    plantValues.push_back(kTonnes * (grade * 12.0 - 9.0));
                    dumpValues.push_back(-kTonnes * 1.5);
                }
        P p = createProject(path, "Kills");
        model = p->createModel("Blocks", createGrid(GridInfo(0.0, {10, 10, 10}, {0, 0, 0}, {NX, NY, NZ})));
        auto m = p->getModel(model);
        m->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::vector<int32_t>(N, 1)));
        const Id plantValue = m->createVariable(oldb::testing::doubleField("PlantValue", VariableType::ECONOMIC, plantValues));
        const Id dumpValue = m->createVariable(oldb::testing::doubleField("DumpValue", VariableType::ECONOMIC, dumpValues));
        plant = p->createDestination("Plant", DestinationType::PROCESS);
        dump = p->createDestination("Dump", DestinationType::DUMP);
        tree = p->createTree("Base");
        scenario = p->getTree(tree)->createScenario("S");
        auto s = p->getTree(tree)->getScenario(scenario);
        s->attachModel(model);
        s->attachDestination(plant);
        s->attachDestination(dump);
        s->createPeriod(PeriodSettings(8, 1.0, ""));
        s->setEconomicId({1, plant, model}, plantValue);
        s->setEconomicId({1, dump, model}, dumpValue);
        s->setProduction({1, RouteType::DESTINATION, plant}, 6 * kTonnes);
        s->setEconomicSettings(EconomicSettings(kDiscount, 0.0, 0.0, 0.0));
        s->setSettings(ScenarioSettings("S", "", 2));
        s->push();
    }

    void setPlantCapacity(const std::string& path, double blocks) const
    {
        P p = readProject(path);
        auto s = p->getTree(tree)->getScenario(scenario);
        s->setProduction({1, RouteType::DESTINATION, plant}, blocks * kTonnes);
        s->push();
    }
};

/// What a reopen finds, checked whole: the four fields agree with one another, there is a
/// surface per period, and the NPV indicator is the NPV of the stored schedule.
struct Stored {
    std::vector<int32_t> periodMined, destination;
    size_t periods = 0;
};

Stored readStored(const std::string& path, const KillProject& k)
{
    Stored out;
    P p = readProject(path);
    auto r = p->getTree(k.tree)->getScenario(k.scenario)->getResult();
    if (!r) {
        ADD_FAILURE() << "no result";
        return out;
    }
    out.periods = r->getInfo().nPeriods;
    EXPECT_FALSE(r->getInfo().warnings.empty());
    auto model = p->getModel(k.model);
    auto field = [&](ResultVariableType type) {
        auto column = model->getVariable(r->getVariableId({k.model, type}))->readColumn(0);
        std::vector<int32_t> values(N);
        for (size_t i = 0; i < N; ++i) values[i] = std::get<int32_t>(column->getData(i));
        return values;
    };
    const auto mined = field(ResultVariableType::MINED_BLOCK), processed = field(ResultVariableType::PERIOD_PROCESSED);
    out.periodMined = field(ResultVariableType::PERIOD_MINED);
    out.destination = field(ResultVariableType::DESTINATION);
    std::vector<double> npv(out.periods, 0.0);
    size_t minedBlocks = 0;
    for (size_t i = 0; i < N; ++i) {
        const int32_t t = out.periodMined[i];
        EXPECT_EQ(mined[i], t > 0 ? 1 : 0) << "block " << i;
        if (t <= 0) continue;
        ++minedBlocks;
        EXPECT_TRUE(out.destination[i] == int32_t(k.plant) || out.destination[i] == int32_t(k.dump)) << "block " << i;
        EXPECT_EQ(processed[i], out.destination[i] == int32_t(k.plant) ? t : 0) << "block " << i;
        const double v = out.destination[i] == int32_t(k.plant) ? k.plantValues[i] : k.dumpValues[i];
        if (size_t(t) <= out.periods) npv[size_t(t - 1)] += v / std::pow(1.0 + kDiscount, double(t));
    }
    EXPECT_GT(minedBlocks, 0u);
    EXPECT_EQ(r->getSurfaceIds(k.model).size(), out.periods);
    auto stored = r->readIndicator({ResultIndicatorType::NPV});
    EXPECT_EQ(stored->getInfo().size, out.periods);
    for (size_t t = 0; t < out.periods && t < stored->getInfo().size; ++t)
        EXPECT_NEAR(std::get<double>(stored->getData(t)), npv[t], 1e-6 * (1.0 + std::fabs(npv[t]))) << "period " << t + 1;
    return out;
}

/// Runs the runner on the scenario with the extra environment; the raw wait status.
int runKavrik(const std::string& path, const KillProject& k, const std::vector<std::pair<std::string, std::string>>& env,
              const std::string& log)
{
    return oldb::testing::runProcess(KAVRIK_PATH, {"-h", path, "-t", std::to_string(k.tree), "-s", std::to_string(k.scenario)},
                                     env, log);
}

TEST(KavrikKill, EveryKillDuringTheResultWriteLeavesTheEarlierOrTheNewResultWhole)
{
    TempDir dir;
    const std::string base = dir.file("base.h5"), log = dir.file("kavrik.log");
    KillProject k(base);
    // Reproducible runs: the same schedule, and the same writes, every time.
    const std::vector<std::pair<std::string, std::string>> engine{
        {"OPTCORE_THREADS", "1"}, {"OPTCORE_SEED", "7"}, {"OPTCORE_WORK_LIMIT", "100000"}};

    // The earlier result, then a scenario whose new result differs from it.
    ASSERT_EQ(runKavrik(base, k, engine, log), 0) << slurp(log);
    const Stored earlier = readStored(base, k);
    k.setPlantCapacity(base, 10);

    // A whole run, listing its write points: the result and the fold of the journal.
    const std::string whole = dir.file("whole.h5"), points = dir.file("points.txt");
    std::filesystem::copy_file(base, whole);
    auto listing = engine;
    listing.emplace_back("OLDB_TEST_WRITE_LOG", points);
    ASSERT_EQ(runKavrik(whole, k, listing, log), 0) << slurp(log);
    const Stored fresh = readStored(whole, k);
    ASSERT_NE(fresh.periodMined, earlier.periodMined);
    const size_t total = countLines(points);
    ASSERT_GE(total, 40u);

    size_t killed = 0, old = 0, renewed = 0;
    for (size_t i = 0; i < 40; ++i) {
        const size_t at = 1 + i * (total - 1) / 39;  // spread from the first point to the last
        SCOPED_TRACE("kill at write point " + std::to_string(at) + " of " + std::to_string(total));
        const std::string path = dir.file("kill-" + std::to_string(at) + ".h5");
        std::filesystem::copy_file(base, path);
        auto kill = engine;
        kill.emplace_back("OLDB_TEST_KILL_AT", std::to_string(at));
        const int status = runKavrik(path, k, kill, log);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << slurp(log);
        ++killed;
        const Stored found = readStored(path, k);
        const bool isEarlier = found.periodMined == earlier.periodMined && found.destination == earlier.destination;
        const bool isNew = found.periodMined == fresh.periodMined && found.destination == fresh.destination;
        EXPECT_TRUE(isEarlier || isNew);
        old += isEarlier;
        renewed += isNew;
    }
    EXPECT_EQ(killed, 40u);
    // The kills land on both sides of the one commit that publishes the result.
    EXPECT_GT(old, 0u);
    EXPECT_GT(renewed, 0u);
    std::printf("%zu write points, %zu kills: %zu left the earlier result, %zu the new one\n", total, killed, old, renewed);
}

}  // namespace
