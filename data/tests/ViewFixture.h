/*
 * Builds a project file in a temporary folder from within a constructor and keeps the ids by which
 * tests find its objects again. Small static rules say which cells hold blocks, which are mined,
 * when, and at what grade; the constructor fills fields and results from them, and tests can
 * compute their expectations from the same rules. Objects are created in order of dependence:
 * models with their fields and surfaces, then destinations and a tree, then the scenarios that
 * refer to them. Result values can be written only once a scenario has its result, whose fields
 * receive them.
 */
#pragma once
// A small real project for the 3-D objects: a 10 x 4 x 3 model of 10 m blocks at
// (1000, 2000, 300) whose top layer has no blocks at x >= 8, fields of every data
// type, named surfaces, and two scenarios with stored results: "Pit" mines the top
// layer and the middle of the layer below, "Nothing" mines no block.

#include "TempProject.h"
#include "oldb/oldb.h"

#include <QString>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace datatest {

struct ViewFixture {
    static constexpr int NX = 10, NY = 4, NZ = 3;
    // Counts all 120 cells of the grid, of which 8 have no block (2 columns x 4 rows in the top
    // layer). Result columns have 120 rows, model fields only 112.
    static constexpr size_t kCells = size_t(NX) * NY * NZ;

    oldb::testing::TempDir dir;
    // Initialised from `dir`, which must therefore stay declared before it.
    std::string path = dir.file("views.h5");
    oldb::Id model = 0, turned = 0;
    oldb::Id grade = 0, rock = 0, name = 0, blank = 0, depth = 0, turnedGrade = 0;
    oldb::Id topography = 0, period12 = 0, plain = 0;
    oldb::Id plant = 0, dump = 0, tree = 0, pit = 0, nothing = 0;

    // x runs fastest, then y, then layers from the bottom: (3, 1, 2) gives 3 + 10 * (1 + 4 * 2) =
    // 93. Nothing checks the range, and i = 10 would name the first cell of the next row.
    static size_t cell(int i, int j, int k) { return size_t(i + NX * (j + NY * k)); }
    /// No block at the top layer's east end.
    static bool hasBlock(int i, int, int k) { return !(k == NZ - 1 && i >= 8); }
    // Does not ask whether the block exists: it is true for (8, 0, 2), where there is none.
    // Combine it with hasBlock, as scenarioWithResult does.
    static bool isMined(int i, int, int k) { return k == 2 || (k == 1 && i >= 3 && i <= 6); }
    /// West half of the top layer first, then its east half, then the layer below.
    static int periodOf(int i, int, int k) { return k == 2 ? (i < 4 ? 1 : 2) : 3; }
    // Goes by the grid cell and not by the row in the field, so the gap in the top layer shifts no
    // grade. The range is 0.0 to 11.9.
    static double gradeOf(size_t cellIndex) { return double(cellIndex) / 10.0; }

    ViewFixture()
    {
        using oldb::VariableType;
        using oldb::testing::doubleField;
        auto project = oldb::createProject(path, "Views");
        model = oldb::createModel(project, "Blocks",
                                  oldb::createGrid(oldb::GridInfo(0.0, {10, 10, 10}, {1000, 2000, 300}, {NX, NY, NZ})));
        std::vector<double> xs, ys, zs, grades, blanks, depths;
        std::vector<int32_t> rocks;
        std::vector<std::string> names;
        for (int k = 0; k < NZ; ++k)
            for (int j = 0; j < NY; ++j)
                for (int i = 0; i < NX; ++i) {
                    // Skips the cell in every list at once, which keeps the lists equally long and
                    // their rows about the same block.
                    if (!hasBlock(i, j, k))
                        continue;
                    // Coordinates are block centres: the origin plus half a block of 5, then 10
                    // per cell.
                    xs.push_back(1005.0 + 10 * i);
                    ys.push_back(2005.0 + 10 * j);
                    zs.push_back(305.0 + 10 * k);
                    grades.push_back(gradeOf(cell(i, j, k)));
                    rocks.push_back(1 + i % 3);
                    names.push_back("granite");
                    // A field without a single number, for code that looks for a minimum and
                    // maximum.
                    blanks.push_back(std::nan(""));
                    // Minus infinity in the bottom layer, 5 and 10 in the two above, so finite and
                    // infinite values meet in one field.
                    depths.push_back(k == 0 ? -std::numeric_limits<double>::infinity() : 5.0 * k);
                }
        const oldb::Vector3v coords{doubleField("X", VariableType::X, xs), doubleField("Y", VariableType::Y, ys),
                                    doubleField("Z", VariableType::Z, zs)};
        const auto ids = oldb::createVariables(
            project, model, coords,
            {doubleField("GRADE", VariableType::AVERAGE, grades), field("ROCK", oldb::createColumn(rocks)),
             field("NAME", oldb::createColumn(names)), doubleField("BLANK", VariableType::OTHER, blanks),
             doubleField("DEPTH", VariableType::OTHER, depths)});
        // The ids come in the order of the field list above; a field inserted there moves every
        // index after it.
        grade = ids.at(0);
        rock = ids.at(1);
        name = ids.at(2);
        blank = ids.at(3);
        depth = ids.at(4);

        topography = surface(project, "Topo.TopographySurface", 330.0);
        period12 = surface(project, "Pit.Period12", 310.0);
        plain = surface(project, "Plain", 300.0);

        // A 2 x 2 x 1 grid turned 30 degrees clockwise about its origin (0, 0).
        turned = oldb::createModel(project, "Turned",
                                   oldb::createGrid(oldb::GridInfo(30.0, {10, 10, 10}, {0, 0, 0}, {2, 2, 1})));
        // The angle is negative because a clockwise azimuth is a negative turn in the usual
        // counter-clockwise sense.
        const double c = std::cos(-M_PI / 6), s = std::sin(-M_PI / 6);
        std::vector<double> tx, ty;
        for (double v : {5.0, 15.0})
            for (double u : {5.0, 15.0}) {
                // Turns the local centre (u, v) into world coordinates. For u = 15, v = 5: x =
                // 12.99 + 2.5 = 15.49 and y = -7.5 + 4.33 = -3.17. As u runs fastest, this is the
                // second row, with grade 2.
                tx.push_back(u * c - v * s);
                ty.push_back(u * s + v * c);
            }
        turnedGrade = oldb::createVariables(project, turned,
                                            {doubleField("X", VariableType::X, tx), doubleField("Y", VariableType::Y, ty),
                                             doubleField("Z", VariableType::Z, {5, 5, 5, 5})},
                                            {doubleField("G", VariableType::AVERAGE, {1, 2, 3, 4})})
                          .at(0);

        plant = oldb::createDestination(project, "Plant", oldb::DestinationType::PROCESS);
        dump = oldb::createDestination(project, "Dump", oldb::DestinationType::DUMP);
        tree = oldb::createTree(project, "Base");
        // Needs `model`, `plant`, `dump` and `tree` to be set already, since the function reads
        // these members and would otherwise attach id 0.
        pit = scenarioWithResult(project, "Pit", true);
        nothing = scenarioWithResult(project, "Nothing", false);
        project->push();
    }

    QString qpath() const { return QString::fromStdString(path); }

private:
    static std::shared_ptr<oldb::IVariable> field(const std::string& fieldName, std::shared_ptr<oldb::IColumn> column)
    {
        oldb::VariableInfo info;
        info.name = fieldName;
        info.type = oldb::VariableType::OTHER;
        // Taken from the column itself, so that the description cannot disagree with the stored
        // values, be they integers or text.
        info.dataType = column->getInfo().dataType;
        info.unit = oldb::VariableUnit::UNDEFINED;
        return oldb::createDetachedVariable(info, {std::move(column)});
    }

    /// Elevation `top` falling 1 m per column eastward.
    oldb::Id surface(const oldb::P& project, const std::string& surfaceName, double top)
    {
        std::vector<double> elevations;
        // Rows outside and columns inside give the x-fastest order in which surfaces store their
        // elevations.
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i)
                elevations.push_back(top - i);
        return oldb::createSurface(project, model,
                                   oldb::createDetachedSurface(surfaceName, oldb::createColumn(elevations)));
    }

    oldb::Id scenarioWithResult(const oldb::P& project, const std::string& scenarioName, bool minesBlocks)
    {
        using oldb::ResultVariableType;
        const oldb::Id id = oldb::createScenario(project, tree, scenarioName);
        auto s = project->getTree(tree)->getScenario(id);
        s->attachModel(model);
        s->attachDestination(plant);
        s->attachDestination(dump);
        s->createPeriod(oldb::PeriodSettings(oldb::UNDEFINED_PERIOD, 1.0, ""));
        // The scenario with its attachments is pushed before createResult, which is given only the
        // project and the ids and not this object.
        s->push();
        oldb::createResult(project, oldb::ScenarioKey{tree, id}, 3);
        auto result = s->getResult();
        // Blocks left in the ground still carry numbers: only MINED_BLOCK says what counts.
        std::vector<int32_t> mined(kCells, 0), period(kCells, 9), destination(kCells, int32_t(dump)),
            processed(kCells, 9);
        for (int k = 0; k < NZ; ++k)
            for (int j = 0; j < NY; ++j)
                for (int i = 0; i < NX; ++i) {
                    const size_t c = cell(i, j, k);
                    // For "Nothing" this skips every cell, leaving mined at 0 throughout and the
                    // 9s as filler that readers must ignore.
                    if (!minesBlocks || !hasBlock(i, j, k) || !isMined(i, j, k))
                        continue;
                    mined[c] = 1;
                    period[c] = periodOf(i, j, k);
                    // Strictly above 6.0. Of the mined cells in the middle layer, rows 0 and 1
                    // (cells 43 to 56) are waste and rows 2 and 3 (63 to 76) are ore; the top
                    // layer starts at 8.0 and is all ore.
                    const bool ore = gradeOf(c) > 6.0;
                    destination[c] = int32_t(ore ? plant : dump);
                    // Ore is processed in the period it is mined; 0 marks mined waste, which is
                    // never processed.
                    processed[c] = ore ? period[c] : 0;
                }
        // The result's fields belong to the model and already exist, so the values go into column
        // 0 of the field found by model and type.
        const auto push = [&](ResultVariableType type, std::vector<int32_t> values) {
            const oldb::Id fieldId = result->getVariableId(oldb::ResultVariableKey{model, type});
            project->getModel(model)->getVariable(fieldId)->pushColumn(0, oldb::createColumn(std::move(values)));
        };
        push(ResultVariableType::MINED_BLOCK, mined);
        push(ResultVariableType::PERIOD_MINED, period);
        push(ResultVariableType::DESTINATION, destination);
        push(ResultVariableType::PERIOD_PROCESSED, processed);
        return id;
    }
};

}  // namespace datatest
