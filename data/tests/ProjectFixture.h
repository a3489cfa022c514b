#pragma once
// A small real project for the data layer's tests: one 4 x 3 x 2 model with a grade,
// a density, a slope and a value field, a plant and a dump, one tree with one scenario.
// The file is written and closed; tests open it through the wrappers.

#include "TempProject.h"
#include "oldb/oldb.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace datatest {

/// Every message Qt's debug and warning output received while it lived.
class MessageLog {
public:
    MessageLog()
    {
        current() = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (current())
                current()->lines << text;
        });
    }
    ~MessageLog()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    bool contains(const QString& text) const
    {
        for (const QString& line : lines)
            if (line.contains(text))
                return true;
        return false;
    }
    QStringList lines;

private:
    static MessageLog*& current()
    {
        static MessageLog* log = nullptr;
        return log;
    }
    QtMessageHandler previous_;
};

struct ProjectFixture {
    static constexpr size_t kCells = 24;

    oldb::testing::TempDir dir;
    std::string path = dir.file("pit.h5");
    oldb::Id model = 0, grade = 0, density = 0, slope = 0, value = 0;
    oldb::Id plant = 0, dump = 0, tree = 0, scenario = 0;

    explicit ProjectFixture(const std::string& projectName = "Pit")
    {
        using oldb::VariableType;
        using oldb::testing::doubleField;
        auto project = oldb::createProject(path, projectName);
        model = oldb::createModel(project, "Blocks", oldb::createGrid(oldb::testing::smallGrid()));
        const std::vector<oldb::Id> ids = oldb::createVariables(
            project, model, cellCoordinates(),
            {doubleField("AU", VariableType::AVERAGE, ramp(1.0)), doubleField("DENS", VariableType::DENSITY, constant(2.7)),
             doubleField("SLP", VariableType::SLOPE, constant(45.0)), doubleField("VAL", VariableType::ECONOMIC, ramp(10.0))});
        grade = ids.at(0);
        density = ids.at(1);
        slope = ids.at(2);
        value = ids.at(3);
        plant = oldb::createDestination(project, "Plant", oldb::DestinationType::PROCESS);
        dump = oldb::createDestination(project, "Dump", oldb::DestinationType::DUMP);
        tree = oldb::createTree(project, "Base");
        scenario = oldb::createScenario(project, tree, "S1");
        project->push();
    }

    QString qpath() const { return QString::fromStdString(path); }

    /// One row per cell of the small grid, x fastest, so every block is valid and row i
    /// is cell i.
    static oldb::Vector3v cellCoordinates()
    {
        using oldb::VariableType;
        using oldb::testing::doubleField;
        std::vector<double> xs, ys, zs;
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 4; ++i) {
                    xs.push_back(105.0 + 10 * i);
                    ys.push_back(205.0 + 10 * j);
                    zs.push_back(305.0 + 10 * k);
                }
        return {doubleField("X", VariableType::X, xs), doubleField("Y", VariableType::Y, ys),
                doubleField("Z", VariableType::Z, zs)};
    }

    static std::vector<double> constant(double v) { return std::vector<double>(kCells, v); }
    static std::vector<double> ramp(double step)
    {
        std::vector<double> values(kCells);
        for (size_t i = 0; i < kCells; ++i)
            values[i] = step * double(i);
        return values;
    }
};

}  // namespace datatest
