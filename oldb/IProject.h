#pragma once
#include "oldb/IColumnDataCache.h"
#include "oldb/IDestination.h"
#include "oldb/IModel.h"
#include "oldb/IQueue.h"
#include "oldb/ITree.h"

namespace oldb {

/// An open project file. Every object of one project shares one lock, so any of them
/// may be used from several threads. The project stays open while any holder keeps it
/// or one of its objects. Structural operations (create, erase, copy, import) reach the
/// file at once; settings, attachments, scenario contents and reorders wait for push.
class IProject {
public:
    virtual ~IProject() = default;
    virtual ProjectInfo getInfo() = 0;
    virtual ProjectSettings getSettings() = 0;
    virtual void setSettings(const ProjectSettings& settings) = 0;

    virtual bool hasDestination(Id id) = 0;
    virtual std::shared_ptr<IDestination> getDestination(Id id) = 0;
    virtual std::vector<Id> getDestinationIds(Filter<IDestination> filter = {}) = 0;
    virtual bool hasModel(Id id) = 0;
    virtual std::shared_ptr<IModel> getModel(Id id) = 0;
    virtual std::vector<Id> getModelIds(Filter<IModel> filter = {}) = 0;
    virtual bool hasTree(Id id) = 0;
    virtual std::shared_ptr<ITree> getTree(Id id) = 0;
    virtual std::vector<Id> getTreeIds(Filter<ITree> filter = {}) = 0;
    /// The same queue object for the life of the open project.
    virtual std::shared_ptr<IQueue> getQueue() = 0;

    /// Persists every pending change of every object of the project.
    virtual bool push() = 0;
    /// Reloads the stored state; pending changes are dropped.
    virtual bool fetch() = 0;

    virtual Id createDestination(const std::string& name, DestinationType type) = 0;
    /// False when refused (attached to a scenario).
    virtual bool eraseDestination(Id id) = 0;
    /// New model with the grid and its "isValid" field (all 0).
    virtual Id createModel(const std::string& name, std::shared_ptr<IGrid> grid) = 0;
    /// False when refused (attached to a scenario).
    virtual bool eraseModel(Id id) = 0;
    virtual Id createTree(const std::string& name) = 0;
    /// Erases the tree and its scenarios; false when one of them runs.
    virtual bool eraseTree(Id id) = 0;

    virtual ConfigurationSettings getConfigurationSettings(Id modelId) = 0;
    /// Pending on the model (its push or the project's).
    virtual void setConfigurationSettings(Id modelId, const ConfigurationSettings& settings) = 0;

    /// Writes a new project file with the selected scenarios, their trees, and the
    /// models, destinations and results they use; an empty selection writes models and
    /// destinations only. Overwrites an existing file, never the project's own.
    virtual void exportTo(const std::string& filePath, const Selection& selection) = 0;
    /// Copies the selected scenarios of another open project into this one, with their
    /// results. Trees are matched by name and destinations by name and type (both made
    /// when missing); a scenario comes in only where everything it refers to is here
    /// already: each block model it uses as the model of the same name (or, when the
    /// selection uses one model and this project holds one, that model) with the same
    /// grid (counts, block sizes, corner, rotation), every field it names (economic
    /// values, density, slope, recoveries, averages, sums, weights, predefined
    /// destinations, result indicators) by name, type, number of columns and unit, and
    /// every surface it names by name. Models, fields and surfaces are never added; the
    /// scenario's own result fields and surfaces come along. All or nothing: when one
    /// selected scenario does not resolve, none is imported and IException 3 names that
    /// scenario and the first thing that differs ("The block model of 'S' is 61 x 60 x
    /// 17 blocks of 30 m; this project's is 64 x 56 x 31 blocks of 20 x 20 x 15 m", "The
    /// field 'CU' of 'S' has 50 columns; this project's has 1"); then nothing was
    /// written. The import, its results' indicators included, is one commit: when it
    /// fails (IException 2 on a full disk) the project is as before, and a kill leaves
    /// the file as before or with the whole import. An empty selection imports nothing.
    virtual void importFrom(std::shared_ptr<IProject> source, const Selection& selection) = 0;

    virtual void reorderDestinations(const std::vector<Id>& orderedIds) = 0;
    virtual void reorderModels(const std::vector<Id>& orderedIds) = 0;
    virtual void reorderTrees(const std::vector<Id>& orderedIds) = 0;
};

}  // namespace oldb
