/*
 * Builds the project files that tests open, and fills, reads and clears the stored recent lists
 * that a project page starts from. A spec chooses what a file holds; the constructor writes it
 * through the database in order of dependence (model, fields, scenario, results), pushes it and
 * lets its handle go, so a test keeps just a path and some ids. The list helpers share one
 * settings object and sync after each write. The other helpers write a legacy stub, set file times
 * and take away a folder's write permission for the length of a scope.
 */
#pragma once
// Real project files for the project page's tests, written with the project database
// and closed again: one block model with coordinates, fields of several value types
// (double, integer, text), a field named ISVALID beside the model's own "isValid", a
// field of three simulations and the result fields of one optimised scenario.

#include "TempProject.h"
#include "common/StaticValues.h"
#include "oldb/oldb.h"
#include "testsupport/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace projecttest {

struct ProjectSpec {
    std::string projectName = "Pit";
    std::string modelName = "Blocks";
    /// A 4 x 3 x 2 grid of 10 m blocks with its minimum corner at (100, 200, 300).
    oldb::GridInfo grid = oldb::GridInfo(0.0, {10, 10, 10}, {100, 200, 300}, {4, 3, 2});
    // Simulations and results are made inside the model's branch, so with model false these two
    // switches have no effect.
    bool simulations = true;
    bool result = true;
    bool model = true;
};

/// One project file; the ids of what it holds.
struct ProjectFile {
    std::string path;
    // An id stays 0, and the results stay empty, when the spec leaves the item out.
    oldb::Id model = 0, au = 0, density = 0, upperValid = 0, code = 0, rock = 0, sims = 0, doubled = 0;
    oldb::Id x = 0, y = 0, z = 0, tree = 0, scenario = 0;
    std::vector<oldb::Id> results;

    // The project handle is local, so it is released when the constructor returns; a temporary
    // ProjectFile is enough to leave a finished file on disk.
    ProjectFile(const std::string& filePath, const ProjectSpec& spec = {}) : path(filePath)
    {
        using oldb::DataType;
        using oldb::VariableType;
        auto project = oldb::createProject(path, spec.projectName);
        if (spec.model) {
            model = oldb::createModel(project, spec.modelName, oldb::createGrid(spec.grid));
            const size_t cells = spec.grid.sizes.x * spec.grid.sizes.y * spec.grid.sizes.z;
            std::vector<double> xs, ys, zs, ramp;
            std::vector<int32_t> codes;
            std::vector<std::string> rocks;
            // Cells run with x fastest, then y, then z, and all vectors are filled in this one
            // order, so an index means the same cell in each column. Coordinates are cell centres:
            // the default grid starts at (105, 205, 305) and ends at (135, 225, 315).
            for (size_t k = 0; k < spec.grid.sizes.z; ++k)
                for (size_t j = 0; j < spec.grid.sizes.y; ++j)
                    for (size_t i = 0; i < spec.grid.sizes.x; ++i) {
                        xs.push_back(spec.grid.origins.x + spec.grid.spacings.x * (double(i) + 0.5));
                        ys.push_back(spec.grid.origins.y + spec.grid.spacings.y * (double(j) + 0.5));
                        zs.push_back(spec.grid.origins.z + spec.grid.spacings.z * (double(k) + 0.5));
                        // The size before the push is the cell's number, so the 24 default cells
                        // get 0, 0.5, 1 and so on up to 11.5.
                        ramp.push_back(0.5 * double(ramp.size()));
                        // Codes cycle through 0 to 6 and an odd code means ore, so both rock names
                        // occur, and cells 6 and 7 (codes 6 and 0) are two wastes in a row.
                        codes.push_back(int32_t(codes.size() % 7));
                        rocks.push_back(codes.back() % 2 ? "ore" : "waste");
                    }
            x = add(project, "X", VariableType::X, {oldb::createColumn(xs)});
            y = add(project, "Y", VariableType::Y, {oldb::createColumn(ys)});
            z = add(project, "Z", VariableType::Z, {oldb::createColumn(zs)});
            au = add(project, "Au", VariableType::AVERAGE, {oldb::createColumn(ramp)});
            density = add(project, "DENS", VariableType::DENSITY,
                          {oldb::createColumn(std::vector<double>(cells, 2.7))});
            upperValid = add(project, "ISVALID", VariableType::OTHER, {oldb::createColumn(codes)}, DataType::INT);
            code = add(project, "CODE", VariableType::OTHER, {oldb::createColumn(codes)}, DataType::INT);
            rock = add(project, "ROCK", VariableType::OTHER, {oldb::createColumn(rocks)}, DataType::STRING);
            std::vector<double> doubledValues;
            for (double v : ramp)
                doubledValues.push_back(2 * v);
            // The expression names Au by its id, so Au must be created first; with id 5 the text
            // is "[5] * 2". The values stored beside it are that product already.
            doubled = add(project, "AU2", VariableType::AVERAGE, {oldb::createColumn(doubledValues)}, DataType::DOUBLE,
                          "[" + std::to_string(au) + "] * 2");
            if (spec.simulations)
                sims = addSimulations(project, "SIM", 3);
            if (spec.result) {
                tree = oldb::createTree(project, "Base");
                scenario = oldb::createScenario(project, tree, "S1");
                auto s = project->getTree(tree)->getScenario(scenario);
                s->attachModel(model);
                s->push();
                // The ids are noted before the results are made, because the new result fields are
                // found as those missing from this list.
                const std::vector<oldb::Id> before = project->getModel(model)->getVariableIds();
                oldb::createResult(project, {tree, scenario}, 2);
                for (oldb::Id id : project->getModel(model)->getVariableIds())
                    if (std::find(before.begin(), before.end(), id) == before.end())
                        results.push_back(id);
            }
        }
        project->push();
    }

    QString qpath() const { return QString::fromStdString(path); }

    /// A field of `columns` simulations, each a ramp, written into the closed file.
    static oldb::Id addSimulations(const std::shared_ptr<oldb::IProject>& project, oldb::Id modelId,
                                   const std::string& name, size_t columns)
    {
        auto grid = project->getModel(modelId)->getGrid()->getInfo();
        const size_t cells = grid.sizes.x * grid.sizes.y * grid.sizes.z;
        std::vector<std::shared_ptr<oldb::IColumn>> data;
        // Each column is constant and holds its own number: three columns give 0, 1 and 2
        // throughout.
        for (size_t c = 0; c < columns; ++c)
            data.push_back(oldb::createColumn(std::vector<double>(cells, double(c))));
        oldb::VariableInfo info;
        info.name = name;
        info.type = oldb::VariableType::AVERAGE;
        info.dataType = oldb::DataType::DOUBLE;
        info.unit = oldb::VariableUnit::PERCENT;
        return oldb::createVariable(project, modelId, oldb::createDetachedVariable(info, data));
    }

private:
    // Uses the member model as the owner of the field, so the model's id must be set before the
    // first call.
    oldb::Id add(const std::shared_ptr<oldb::IProject>& project, const std::string& name, oldb::VariableType type,
                 std::vector<std::shared_ptr<oldb::IColumn>> columns, oldb::DataType dataType = oldb::DataType::DOUBLE,
                 const std::string& expression = {})
    {
        oldb::VariableInfo info;
        info.name = name;
        info.type = type;
        info.dataType = dataType;
        // Takes the first unit listed for the type; at() throws for a type without an entry.
        info.unit = oldb::VARIABLES_VALID_UNITS.at(type).front();
        info.expression = expression;
        return oldb::createVariable(project, model, oldb::createDetachedVariable(info, std::move(columns)));
    }
    oldb::Id addSimulations(const std::shared_ptr<oldb::IProject>& project, const std::string& name, size_t columns)
    {
        return addSimulations(project, model, name, columns);
    }
};

/// A legacy project file: only its name and suffix matter until it is converted.
inline QString writeLegacyProject(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("<?xml version=\"1.0\"?>\n<project version=\"1\"/>\n");
    return path;
}

/// The stored recent lists start empty in every test.
inline void clearRecentLists()
{
    StaticValues::settings->remove(StaticValues::RECENT_FILE_LIST);
    StaticValues::settings->remove(StaticValues::RECENT_FILE_LIST_H5);
    StaticValues::settings->sync();
}

// Replaces both lists, so a call with only the first argument also empties the legacy list. Call
// it before making a page that should show the rows.
inline void storeRecentLists(const QStringList& h5, const QStringList& legacy = {})
{
    StaticValues::settings->setValue(StaticValues::RECENT_FILE_LIST_H5, h5);
    StaticValues::settings->setValue(StaticValues::RECENT_FILE_LIST, legacy);
    StaticValues::settings->sync();
}

inline QStringList storedList(const QString& key)
{
    return StaticValues::settings->value(key).toStringList();
}

/// Sets a file's access and modification time to whole seconds since the epoch.
inline bool setFileTime(const QString& path, qint64 secondsSinceEpoch)
{
    struct utimbuf times;
    times.actime = time_t(secondsSinceEpoch);
    times.modtime = time_t(secondsSinceEpoch);
    // The encoded name is a temporary that lives until the call ends, so its data stays valid for
    // utime.
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

/// Takes write permission from a folder while it lives; the superuser is not bound by it.
class WriteProtected {
public:
    explicit WriteProtected(const QString& folder) : folder_(folder)
    {
        // Replaces the whole permission set: the owner keeps read and enter, and group and others
        // lose what they had.
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Gives the owner all three permissions rather than the earlier set, which is not kept; the
    // folder can then be emptied and removed.
    ~WriteProtected() { QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    // Lets a test skip checks that mean nothing when run as the superuser.
    static bool binds() { return ::geteuid() != 0; }

private:
    QString folder_;
};

}  // namespace projecttest
