#pragma once
// A small project the engine can really run in about a second: 16 x 16 x 8 blocks of
// 10 m with an ore body near the top, a plant and a dump, and scenarios made for the
// run road (plain, super best case, too many periods, a question, refused by the engine).

#include "TempProject.h"
#include "oldb/oldb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cmath>
#include <string>
#include <vector>

namespace datatest {

/// Long enough for any run of this project on a loaded machine.
constexpr int kRunWaitMs = 120000;

/// Waits until the condition holds, processing events; false on timeout.
template <class Condition>
bool waitFor(Condition condition, int timeoutMs = kRunWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

struct RunFixture {
    static constexpr int NX = 16, NY = 16, NZ = 8;
    static constexpr size_t kBlocks = size_t(NX) * NY * NZ;
    static constexpr double kBlockTonnes = 10.0 * 10.0 * 10.0 * 2.5;

    oldb::testing::TempDir dir;
    std::string path = dir.file("run.h5");
    oldb::Id model = 0, plantValue = 0, dumpValue = 0, richValue = 0, grade = 0;
    oldb::Id plant = 0, dump = 0, tree = 0;
    oldb::Id plain = 0, superBest = 0, tooManyPeriods = 0, question = 0, refused = 0, invalidEconomics = 0;

    RunFixture()
    {
        using oldb::VariableType;
        using oldb::testing::doubleField;
        auto project = oldb::createProject(path, "Run");
        model = oldb::createModel(project, "Blocks",
                                  oldb::createGrid(oldb::GridInfo(0.0, {10, 10, 10}, {0, 0, 0},
                                                                  {size_t(NX), size_t(NY), size_t(NZ)})));
        std::vector<double> xs, ys, zs, g, pv, dv, rich;
        for (int k = 0; k < NZ; ++k)
            for (int j = 0; j < NY; ++j)
                for (int i = 0; i < NX; ++i) {
                    xs.push_back(5.0 + 10 * i);
                    ys.push_back(5.0 + 10 * j);
                    zs.push_back(5.0 + 10 * k);
                    // Ore near the top centre; grade falls off with distance.
                    const double d = std::hypot(i - 7.5, j - 7.5, (k - (NZ - 2)) * 1.5);
                    const double grade = std::max(0.0, 2.0 - 0.35 * d);
                    g.push_back(grade);
                    pv.push_back(kBlockTonnes * (grade * 12.0 - 9.0));
                    dv.push_back(-kBlockTonnes * 1.5);
                    rich.push_back(kBlockTonnes * 5.0);
                }
        const oldb::Vector3v coords{doubleField("X", VariableType::X, xs), doubleField("Y", VariableType::Y, ys),
                                    doubleField("Z", VariableType::Z, zs)};
        const auto ids = oldb::createVariables(
            project, model, coords,
            {doubleField("CU", VariableType::AVERAGE, g), doubleField("PLANT_VALUE", VariableType::ECONOMIC, pv),
             doubleField("DUMP_VALUE", VariableType::ECONOMIC, dv), doubleField("RICH_VALUE", VariableType::ECONOMIC, rich)});
        grade = ids.at(0);
        plantValue = ids.at(1);
        dumpValue = ids.at(2);
        richValue = ids.at(3);
        plant = oldb::createDestination(project, "Plant", oldb::DestinationType::PROCESS);
        dump = oldb::createDestination(project, "Dump", oldb::DestinationType::DUMP);
        tree = oldb::createTree(project, "Decision Tree");

        const double pitTonnes = double(kBlocks) * kBlockTonnes;
        plain = scenario(project, "Plain", plantValue, 60000.0, 1.0);
        superBest = scenario(project, "Best", plantValue, 60000.0, 0.0);
        tooManyPeriods = scenario(project, "Endless", richValue, 1000.0, 0.0);
        // About 75 periods: the engine asks before it plans that many.
        question = scenario(project, "Asks", richValue, 1.1 * pitTonnes / 75.0, 0.0);
        // Valid to the database, refused by the engine: the plant can take nothing.
        refused = scenario(project, "Refused", plantValue, 0.0, 1.0);
        invalidEconomics = scenario(project, "NoEconomics", 0, 60000.0, 1.0);
        project->push();
    }

    QString qpath() const { return QString::fromStdString(path); }

private:
    oldb::Id scenario(std::shared_ptr<oldb::IProject> project, const std::string& name, oldb::Id plantField,
                      double plantCapacity, double miningCost)
    {
        using namespace oldb;
        const Id id = createScenario(project, tree, name);
        auto s = project->getTree(tree)->getScenario(id);
        s->attachModel(model);
        s->attachDestination(plant);
        s->attachDestination(dump);
        const Period first = s->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 1.0, ""));
        s->setProduction({first, RouteType::DESTINATION, plant}, plantCapacity);
        if (plantField)
            s->setEconomicId({first, plant, model}, plantField);
        s->setEconomicId({first, dump, model}, dumpValue);
        s->setRecoverySettings({plant, model, grade}, RecoverySettings(0.9));
        s->setConfigurationSettings(model, ConfigurationSettings(2.5, 0, 45.0, 0));
        s->setEconomicSettings(EconomicSettings(0.08, 0.0, 0.0, miningCost));
        ScenarioSettings settings = s->getSettings();
        settings.timeLimit = 1;  // seconds: keeps every run short
        s->setSettings(settings);
        s->push();
        return id;
    }
};

}  // namespace datatest
