#pragma once
// Real project files for the model pages, written with the project database: a 10 x 10
// x 5 grid of 10 x 10 x 5 m blocks whose isValid has holes, fields Au, Cu, "Au (g/t)", a
// density field and a field of 50 columns, destinations Plant and Dump and a queued
// scenario that needs the density field; and grids that exercise the page's texts and a
// rotated grid.

#include "OpenFile.h"
#include "TempProject.h"
#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"
#include "data/oldbWrapper.h"
#include "oldb/oldb.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace modeltest {

struct GridSpec {
    oldb::GridInfo grid = oldb::GridInfo(0.0, {10, 10, 5}, {0, 0, 0}, {10, 10, 5});
    /// Whether block (i, j, k) holds a row; the others are holes.
    std::function<bool(size_t, size_t, size_t)> valid = [](size_t i, size_t j, size_t k) {
        // In the first row: blocks 1 and 2 and the row's last block are holes.
        return !(j == 0 && k == 0 && (i == 1 || i == 2 || i == 9));
    };
    bool fields = true;
    bool scenario = true;
};

struct ModelFile {
    std::string path;
    oldb::Id model = 0, x = 0, y = 0, z = 0, au = 0, cu = 0, auGt = 0, dens = 0, sims = 0;
    oldb::Id plant = 0, dump = 0, tree = 0, queued = 0;

    ModelFile(const std::string& filePath, const GridSpec& spec = {}) : path(filePath)
    {
        using oldb::VariableType;
        auto project = oldb::createProject(path, "Pit");
        model = oldb::createModel(project, "Blocks", oldb::createGrid(spec.grid));
        auto grid = project->getModel(model)->getGrid();
        std::vector<double> xs, ys, zs, auValues, cuValues, gtValues, densValues;
        std::vector<std::vector<double>> simValues(50);
        const auto& n = spec.grid.sizes;
        for (size_t k = 0; k < n.z; ++k)
            for (size_t j = 0; j < n.y; ++j)
                for (size_t i = 0; i < n.x; ++i) {
                    if (!spec.valid(i, j, k))
                        continue;
                    const oldb::Vector3d c = grid->get3DCoords(oldb::Vector3s{i, j, k});
                    xs.push_back(c.x);
                    ys.push_back(c.y);
                    zs.push_back(c.z);
                    // Au grows by 1 along X, Cu by 0.5 along Y: a block's values tell where it is.
                    auValues.push_back(double(i) + 1.0);
                    cuValues.push_back(0.5 * double(j));
                    gtValues.push_back(2.0);
                    densValues.push_back(2.7);
                    for (size_t s = 0; s < simValues.size(); ++s)
                        simValues[s].push_back(double(s));
                }
        const oldb::Vector3v coords{detached("X", VariableType::X, {oldb::createColumn(xs)}),
                                    detached("Y", VariableType::Y, {oldb::createColumn(ys)}),
                                    detached("Z", VariableType::Z, {oldb::createColumn(zs)})};
        std::vector<std::shared_ptr<oldb::IVariable>> fields{coords.x, coords.y, coords.z};
        if (spec.fields) {
            fields.push_back(detached("Au", VariableType::AVERAGE, {oldb::createColumn(auValues)}));
            fields.push_back(detached("Cu", VariableType::AVERAGE, {oldb::createColumn(cuValues)}));
            fields.push_back(detached("Au (g/t)", VariableType::AVERAGE, {oldb::createColumn(gtValues)}));
            fields.push_back(detached("DENS", VariableType::DENSITY, {oldb::createColumn(densValues)}));
            std::vector<std::shared_ptr<oldb::IColumn>> columns;
            for (auto& values : simValues)
                columns.push_back(oldb::createColumn(values));
            fields.push_back(detached("SIMS", VariableType::AVERAGE, columns));
        }
        const std::vector<oldb::Id> ids = oldb::createVariables(project, model, coords, fields);
        x = ids.at(0);
        y = ids.at(1);
        z = ids.at(2);
        if (spec.fields) {
            au = ids.at(3);
            cu = ids.at(4);
            auGt = ids.at(5);
            dens = ids.at(6);
            sims = ids.at(7);
        }
        plant = oldb::createDestination(project, "Plant", oldb::DestinationType::PROCESS);
        dump = oldb::createDestination(project, "Dump", oldb::DestinationType::DUMP);
        if (spec.scenario && spec.fields) {
            tree = oldb::createTree(project, "Base");
            queued = oldb::createScenario(project, tree, "Queued");
            auto s = project->getTree(tree)->getScenario(queued);
            s->attachModel(model);
            s->setConfigurationSettings(model, oldb::ConfigurationSettings(2.5, dens, 45.0, 0));
            s->push();
            project->getQueue()->enqueue(tree, queued);
        }
        project->push();
    }

    QString qpath() const { return QString::fromStdString(path); }

private:
    static std::shared_ptr<oldb::IVariable> detached(const std::string& name, oldb::VariableType type,
                                                     std::vector<std::shared_ptr<oldb::IColumn>> columns)
    {
        oldb::VariableInfo info;
        info.name = name;
        info.type = type;
        info.dataType = oldb::DataType::DOUBLE;
        info.unit = oldb::VARIABLES_VALID_UNITS.at(type).front();
        return oldb::createDetachedVariable(info, std::move(columns));
    }
};

/// A model file opened through the data layer.
using OpenModel = projecttest::OpenFile<ModelFile, GridSpec>;

}  // namespace modeltest
