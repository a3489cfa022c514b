#pragma once
// The small project the validation wizard and the scenario assistant are tried on.

#include "testsupport/fixtures/ProjectFixture.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace valtest {

/// Tree name -> scenario names.
using Scenarios = std::vector<std::pair<std::string, std::vector<std::string>>>;

/// A destination of the project, held by the scenario named `usedBy` unless that is empty.
struct Destination {
    std::string name;
    oldb::DestinationType type;
    std::string usedBy;
};
using Destinations = std::vector<Destination>;

/// A project of one small model (density, slope and two economic fields); trees,
/// scenarios and destinations as asked, none by default.
struct BareProject {
    oldb::testing::TempDir dir;
    std::string path = dir.file("bare.h5");
    oldb::Id model = 0, density = 0, slope = 0, processValue = 0, dumpValue = 0;

    explicit BareProject(const Scenarios& scenarios = {}, const Destinations& destinations = {})
    {
        using fixtures::ProjectFixture;
        using oldb::VariableType;
        using oldb::testing::doubleField;
        auto project = oldb::createProject(path, "Bare");
        model = oldb::createModel(project, "Blocks", oldb::createGrid(oldb::testing::smallGrid()));
        const std::vector<oldb::Id> ids = oldb::createVariables(
            project, model, ProjectFixture::cellCoordinates(),
            {doubleField("DENS", VariableType::DENSITY, ProjectFixture::constant(2.7)),
             doubleField("SLP", VariableType::SLOPE, ProjectFixture::constant(45.0)),
             doubleField("PROC_VAL", VariableType::ECONOMIC, ProjectFixture::ramp(10.0)),
             doubleField("DUMP_VAL", VariableType::ECONOMIC, ProjectFixture::constant(-2.0))});
        density = ids.at(0);
        slope = ids.at(1);
        processValue = ids.at(2);
        dumpValue = ids.at(3);
        std::vector<std::pair<std::string, std::shared_ptr<oldb::IScenario>>> made;
        for (const auto& [tree, names] : scenarios) {
            const oldb::Id treeId = oldb::createTree(project, tree);
            for (const std::string& name : names)
                made.emplace_back(name, project->getTree(treeId)->getScenario(oldb::createScenario(project, treeId, name)));
        }
        for (const Destination& d : destinations) {
            const oldb::Id id = oldb::createDestination(project, d.name, d.type);
            for (const auto& [name, scenario] : made)
                if (name == d.usedBy)
                    scenario->attachDestination(id);
        }
        project->push();
    }
    QString qpath() const { return QString::fromStdString(path); }
};

}  // namespace valtest
