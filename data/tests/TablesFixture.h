#pragma once
// A real project for the back-ends of the scenario parameter tables: one 4 x 3 x 2
// model with AVERAGE fields of 1 and 50 columns, SUM, RECOVERY and ECONOMIC fields, a
// user surface; two plants and a dump; and scenarios with three period ranges,
// destination groups, recoveries and capacities, one of them with a result (whose
// result surfaces no other scenario has), one without any range.
// The file is written and closed; tests open it through ProjectData.

#include "ProjectFixture.h"
#include "TempProject.h"
#include "oldb/oldb.h"

#include <QString>

#include <string>
#include <vector>

namespace datatest {

struct TablesFixture {
    static constexpr size_t kSimulations = 50;

    oldb::testing::TempDir dir;
    std::string path = dir.file("tables.h5");
    oldb::Id model = 0;
    oldb::Id au = 0;         ///< AVERAGE, one column
    oldb::Id cu = 0;         ///< AVERAGE, 50 columns
    oldb::Id isValidLike = 0; ///< AVERAGE named "IsValid": hidden from field lists
    oldb::Id ev10 = 0, ev2 = 0, ev1 = 0;  ///< ECONOMIC, created in this order
    oldb::Id zinc = 0, silver = 0;        ///< SUM, "ZN_T" before "AG_T"
    oldb::Id recovery = 0;   ///< RECOVERY
    oldb::Id density = 0, slope = 0;
    oldb::Id topo = 0;       ///< a user surface: every scenario of the model has it
    oldb::Id plant = 0, mill = 0, dump = 0;
    oldb::Id spare = 0;      ///< a process of the project no scenario has
    oldb::Id tree = 0;
    oldb::Id open = 0;       ///< ranges 1-2, 3-5, 6-end; groups TOTAL and "Mills"
    oldb::Id locked = 0;     ///< as open, with a result
    oldb::Id fresh = 0;      ///< no range, no destination
    oldb::Id total = 0, mills = 0;  ///< groups of `open`
    oldb::Id foreignSurface = 0;    ///< a result surface of `locked`: `open` does not have it

    TablesFixture()
    {
        using namespace oldb;
        using oldb::testing::doubleField;
        auto project = createProject(path, "Tables");
        model = createModel(project, "Blocks", createGrid(oldb::testing::smallGrid()));
        const std::vector<Id> ids = createVariables(
            project, model, ProjectFixture::cellCoordinates(),
            {doubleField("AU", VariableType::AVERAGE, ProjectFixture::ramp(0.1)), simulated("CU", VariableType::AVERAGE),
             doubleField("IsValid", VariableType::AVERAGE, ProjectFixture::constant(1.0)),
             doubleField("EV10", VariableType::ECONOMIC, ProjectFixture::ramp(3.0)),
             doubleField("ev2", VariableType::ECONOMIC, ProjectFixture::ramp(2.0)),
             doubleField("EV1", VariableType::ECONOMIC, ProjectFixture::ramp(1.0)),
             doubleField("ZN_T", VariableType::SUM, ProjectFixture::constant(5.0)),
             doubleField("AG_T", VariableType::SUM, ProjectFixture::constant(0.5)),
             doubleField("REC", VariableType::RECOVERY, ProjectFixture::constant(0.85)),
             doubleField("DENS", VariableType::DENSITY, ProjectFixture::constant(2.7)),
             doubleField("SLP", VariableType::SLOPE, ProjectFixture::constant(45.0))});
        au = ids.at(0);
        cu = ids.at(1);
        isValidLike = ids.at(2);
        ev10 = ids.at(3);
        ev2 = ids.at(4);
        ev1 = ids.at(5);
        zinc = ids.at(6);
        silver = ids.at(7);
        recovery = ids.at(8);
        density = ids.at(9);
        slope = ids.at(10);
        topo = createSurface(project, model, createTemporarySurface("Topo", 12, 330.0));
        plant = createDestination(project, "Plant", DestinationType::PROCESS);
        mill = createDestination(project, "Mill", DestinationType::PROCESS);
        dump = createDestination(project, "Dump", DestinationType::DUMP);
        spare = createDestination(project, "Spare", DestinationType::PROCESS);
        tree = createTree(project, "Base");
        open = scenario(project, "Open", &total, &mills);
        Id lockedTotal = 0, lockedMills = 0;
        locked = scenario(project, "Locked", &lockedTotal, &lockedMills);
        createResult(project, ScenarioKey{tree, locked}, 2);
        for (Id id : project->getModel(model)->getSurfaceIds())
            if (project->getModel(model)->getSurface(id)->getInfo().source == SurfaceSource::RESULT)
                foreignSurface = id;
        fresh = createScenario(project, tree, "Fresh");
        project->getTree(tree)->getScenario(fresh)->attachModel(model);
        project->getTree(tree)->getScenario(fresh)->push();
        project->push();
    }

    QString qpath() const { return QString::fromStdString(path); }

private:
    static std::shared_ptr<oldb::IVariable> simulated(const std::string& name, oldb::VariableType type)
    {
        oldb::VariableInfo info;
        info.name = name;
        info.type = type;
        info.dataType = oldb::DataType::DOUBLE;
        info.unit = oldb::VARIABLES_VALID_UNITS.at(type).front();
        std::vector<std::shared_ptr<oldb::IColumn>> columns;
        for (size_t c = 0; c < kSimulations; ++c)
            columns.push_back(oldb::createColumn(ProjectFixture::ramp(0.01 * double(c + 1))));
        return oldb::createDetachedVariable(info, std::move(columns));
    }

    oldb::Id scenario(std::shared_ptr<oldb::IProject> project, const std::string& name, oldb::Id* total,
                      oldb::Id* mills)
    {
        using namespace oldb;
        const Id id = createScenario(project, tree, name);
        auto s = project->getTree(tree)->getScenario(id);
        s->attachModel(model);
        for (Id d : {plant, mill, dump})
            s->attachDestination(d);
        *total = s->createGroup(GroupSettings("TOTAL"));
        *mills = s->createGroup(GroupSettings("Mills"));
        for (Id d : {plant, mill, dump})
            s->attachGroupDestination({*total, d});
        for (Id d : {plant, mill})
            s->attachGroupDestination({*mills, d});
        for (Period to : {Period(2), Period(5), UNDEFINED_PERIOD})
            s->createPeriod(PeriodSettings(to, 1.0, ""));
        for (Period from : s->getPeriodFroms()) {
            s->setEconomicId({from, plant, model}, ev1);
            s->setEconomicId({from, mill, model}, ev2);
            s->setEconomicId({from, dump, model}, ev10);
            s->setProduction({from, RouteType::DESTINATION, plant}, 50000.0);
        }
        s->setRecoverySettings({plant, model, au}, RecoverySettings(0.9));
        s->setRecoverySettings({plant, model, cu}, RecoverySettings(0.8, recovery));
        s->setRecoverySettings({mill, model, au}, RecoverySettings(0.7));
        s->setRecoverySettings({mill, model, cu}, RecoverySettings(0.6));
        for (Id d : {plant, mill})
            s->setRecoverySettings({d, model, isValidLike}, RecoverySettings(1.0));
        s->setConfigurationSettings(model, ConfigurationSettings(2.5, 0, 45.0, 0));
        s->setEconomicSettings(EconomicSettings(0.08, 0.0, 0.0, 1.0));
        s->push();
        return id;
    }
};

}  // namespace datatest
