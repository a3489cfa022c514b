/*
 * Declares the handle classes through which callers read and change one open project, and the free
 * functions those classes share. For the project, destinations and trees, getters and setters work
 * on the core's working state, push carries working edits into the committed state and writes it,
 * and fetch copies the committed state back over the working one. Creating, erasing and copying go
 * through the core's structural step instead of a setter. The queue differs: each change goes to
 * both states and is written at once. Handles keep ids instead of pointers to records, so each
 * call finds its record anew.
 */
#pragma once
// Handles onto one open project's objects: each holds the project core and the ids
// that name its object, and takes the project lock for every call.

#include "oldb/impl/Core.h"

namespace oldb::impl {

// Needs the model id as well as its own, because a field id need not be unique in the project:
// createModel gives the "isValid" field of every new model the same IModel::IS_VALID_ID.
class VariableImpl final : public IVariable {
public:
    // Stores the ids without looking them up, so a handle for an id that names nothing can be
    // built without an error here. ProjectImpl::getModel, for one, does its lookup before it makes
    // a handle.
    VariableImpl(std::shared_ptr<Core> core, Id modelId, Id id) : core_(std::move(core)), modelId_(modelId), id_(id) {}
    VariableInfo getInfo() override;
    VariableSettings getSettings() override;
    void setSettings(const VariableSettings& settings) override;
    std::shared_ptr<IColumn> readColumn(size_t index) override;
    std::shared_ptr<IColumn> readColumnRange(size_t index, size_t first, size_t count) override;
    void pushColumn(size_t index, std::shared_ptr<IColumn> column) override;
    bool push() override;
    bool fetch() override;
    Id copy() override;
    Id modelId() const { return modelId_; }
    // Lends the core without sharing ownership: the pointer is good only while this handle or
    // another owner keeps the core alive.
    Core* core() const { return core_.get(); }

private:
    // Shared, so a handle that a caller still holds keeps the core alive after its other owners
    // have let go.
    std::shared_ptr<Core> core_;
    Id modelId_, id_;
};

// Like VariableImpl, but its column is read and pushed without an index, where a field takes one
// to say which of its columns is meant.
class SurfaceImpl final : public ISurface {
public:
    SurfaceImpl(std::shared_ptr<Core> core, Id modelId, Id id) : core_(std::move(core)), modelId_(modelId), id_(id) {}
    SurfaceInfo getInfo() override;
    SurfaceSettings getSettings() override;
    void setSettings(const SurfaceSettings& settings) override;
    std::shared_ptr<IColumn> readColumn() override;
    void pushColumn(std::shared_ptr<IColumn> column) override;
    bool push() override;
    bool fetch() override;
    Id copy() override;
    Id modelId() const { return modelId_; }
    Core* core() const { return core_.get(); }

private:
    std::shared_ptr<Core> core_;
    Id modelId_, id_;
};

// One id is enough, since models are looked up directly in the project state. Handles for its
// fields and surfaces are built with this id beside their own.
class ModelImpl final : public IModel {
public:
    ModelImpl(std::shared_ptr<Core> core, Id id) : core_(std::move(core)), id_(id) {}
    ModelInfo getInfo() override;
    std::shared_ptr<IGrid> getGrid() override;
    ModelSettings getSettings() override;
    void setSettings(const ModelSettings& settings) override;
    bool hasVariable(Id id) override;
    std::shared_ptr<IVariable> getVariable(Id id) override;
    std::vector<Id> getVariableIds(Filter<IVariable> filter) override;
    bool hasSurface(Id id) override;
    std::shared_ptr<ISurface> getSurface(Id id) override;
    std::vector<Id> getSurfaceIds(Filter<ISurface> filter) override;
    bool push() override;
    bool fetch() override;
    Id copy() override;
    Id createVariable(const Vector3v& coords, std::shared_ptr<IVariable> variable) override;
    Id createVariable(std::shared_ptr<IVariable> variable) override;
    bool eraseVariable(Id id) override;
    Id createSurface(std::shared_ptr<ISurface> surface) override;
    bool eraseSurface(Id id) override;
    void reorderVariables(const std::vector<Id>& orderedIds) override;
    void reorderSurfaces(const std::vector<Id>& orderedIds) override;

private:
    std::shared_ptr<Core> core_;
    Id id_;
    // Belongs to this handle and not to the project state. The constructor leaves it null, and two
    // handles onto the same model each have a pointer of their own.
    std::shared_ptr<IGrid> grid_;
};

// Destinations sit in a list of the project state and scenarios refer to them by id. The type is
// given at creation and no setter here changes it.
class DestinationImpl final : public IDestination {
public:
    DestinationImpl(std::shared_ptr<Core> core, Id id) : core_(std::move(core)), id_(id) {}
    DestinationInfo getInfo() override;
    DestinationSettings getSettings() override;
    void setSettings(const DestinationSettings& settings) override;
    // Carries over this destination's settings alone, so pending edits of other objects, and a
    // pending reorder of the destinations, stay pending.
    bool push() override;
    bool fetch() override;
    // Copies the working record, so settings that were never pushed are in the copy too. The
    // result is the new destination's id.
    Id copy() override;

private:
    std::shared_ptr<Core> core_;
    Id id_;
};

// A tree record holds settings and an ordered list of scenario ids, while the scenario records lie
// in the project state, each with the id of its tree. Both sides have to agree, so createScenario
// sets them in one edit.
class TreeImpl final : public ITree {
public:
    TreeImpl(std::shared_ptr<Core> core, Id id) : core_(std::move(core)), id_(id) {}
    TreeInfo getInfo() override;
    TreeSettings getSettings() override;
    void setSettings(const TreeSettings& settings) override;
    // Also false when the tree itself is gone, so it can be asked through a stale handle. The
    // getters look the tree up in a way that has no empty answer.
    bool hasScenario(Id scenarioId) override;
    std::shared_ptr<IScenario> getScenario(Id scenarioId) override;
    std::vector<Id> getScenarioIds(Filter<IScenario> filter) override;
    // Pushes the tree's settings and its scenario order, but not the contents of the scenarios,
    // which are separate records.
    bool push() override;
    bool fetch() override;
    // Makes a deep copy: each scenario is copied into the new tree along with its result, instead
    // of being listed in two trees.
    Id copy() override;
    Id createScenario(const std::string& name) override;
    bool eraseScenario(Id scenarioId) override;
    void reorderScenarios(const std::vector<Id>& orderedIds) override;

private:
    std::shared_ptr<Core> core_;
    Id id_;
};

// A result has no id of its own. It is named by its scenario, so a scenario has one result at most
// and this handle needs no tree or model id.
class ResultImpl final : public IResult {
public:
    ResultImpl(std::shared_ptr<Core> core, Id scenarioId) : core_(std::move(core)), scenarioId_(scenarioId) {}
    ResultInfo getInfo() override;
    ResultSettings getSettings() override;
    void setSettings(const ResultSettings& settings) override;
    Id getVariableId(const ResultVariableKey& key) override;
    Id getSurfaceId(const ResultSurfaceKey& key) override;
    std::vector<Id> getSurfaceIds(Id modelId) override;
    std::shared_ptr<IColumn> readIndicator(const ResultIndicatorKey& key) override;
    void pushIndicator(const ResultIndicatorKey& key, std::shared_ptr<IColumn> column) override;
    std::vector<ResultIndicatorKey> getIndicatorKeys() override;
    bool fetch() override;
    bool push() override;
    Id scenarioId() const { return scenarioId_; }
    Core* core() const { return core_.get(); }

private:
    // The caller passes in the state to look in, so the choice between working and committed is
    // made at each call.
    store::ResultState& state(store::ProjectState& s);
    std::shared_ptr<Core> core_;
    Id scenarioId_;
};

// Scenario ids are looked up in the project state without going through a tree, so the handle does
// not keep a tree id; copy takes the target tree as an argument for the same reason.
class ScenarioImpl final : public IScenario {
public:
    ScenarioImpl(std::shared_ptr<Core> core, Id id) : core_(std::move(core)), id_(id) {}
    ScenarioInfo getInfo() override;
    ScenarioSettings getSettings() override;
    void setSettings(const ScenarioSettings& settings) override;
    // An attached destination cannot be erased: ProjectImpl::eraseDestination looks through the
    // scenarios of both states, so a detach must have reached the committed state as well before
    // the erase succeeds. Models follow the same rule.
    void attachDestination(Id destinationId) override;
    void detachDestination(Id destinationId) override;
    bool hasDestination(Id destinationId) override;
    std::vector<Id> getDestinationIds() override;
    void attachModel(Id modelId) override;
    void detachModel(Id modelId) override;
    bool hasModel(Id modelId) override;
    std::vector<Id> getModelIds() override;
    bool hasVariable(const ModelVariableKey& key) override;
    std::vector<Id> getVariableIds(Id modelId) override;
    bool hasSurface(const ModelSurfaceKey& key) override;
    std::vector<Id> getSurfaceIds(Id modelId) override;
    Id createGroup(const GroupSettings& settings) override;
    void eraseGroup(Id groupId) override;
    bool hasGroup(Id groupId) override;
    std::vector<Id> getGroupIds() override;
    GroupSettings getGroupSettings(Id groupId) override;
    void setGroupSettings(Id groupId, const GroupSettings& settings) override;
    void attachGroupDestination(const GroupDestinationKey& key) override;
    void detachGroupDestination(const GroupDestinationKey& key) override;
    bool hasGroupDestination(const GroupDestinationKey& key) override;
    std::vector<Id> getGroupDestinationIds(Id groupId) override;
    bool hasPredefinedDestinations(Id modelId) override;
    Id getPredefinedDestinationsId(Id modelId) override;
    void setPredefinedDestinationsId(Id modelId, Id variableId) override;
    StockPileSettings getStockPileSettings(Id destinationId) override;
    void setStockPileSettings(Id destinationId, const StockPileSettings& settings) override;
    RecoverySettings getRecoverySettings(const RecoveryKey& key) override;
    void setRecoverySettings(const RecoveryKey& key, const RecoverySettings& settings) override;
    ConfigurationSettings getConfigurationSettings(Id modelId) override;
    void setConfigurationSettings(Id modelId, const ConfigurationSettings& settings) override;
    EconomicSettings getEconomicSettings() override;
    void setEconomicSettings(const EconomicSettings& settings) override;
    ReportsSettings getReportsSettings() override;
    void setReportsSettings(const ReportsSettings& settings) override;
    std::vector<Period> getPeriodFroms() override;
    Period createPeriod(const PeriodSettings& settings) override;
    void erasePeriod(Period periodFrom) override;
    PeriodSettings getPeriodSettings(Period period) override;
    void setPeriodSettings(Period periodFrom, const PeriodSettings& settings) override;
    double getProduction(const PeriodRouteKey& key) override;
    void setProduction(const PeriodRouteKey& key, double value) override;
    bool hasEconomic(const PeriodEconomicKey& key) override;
    Id getEconomicId(const PeriodEconomicKey& key) override;
    void setEconomicId(const PeriodEconomicKey& key, Id variableId) override;
    AverageConstraintSettings getAverageConstraintSettings(const PeriodVariableConstraintKey& key) override;
    void setAverageConstraintSettings(const PeriodVariableConstraintKey& key,
                                      const AverageConstraintSettings& settings) override;
    SumConstraintSettings getSumConstraintSettings(const PeriodVariableConstraintKey& key) override;
    void setSumConstraintSettings(const PeriodVariableConstraintKey& key, const SumConstraintSettings& settings) override;
    OperationalConstraintSettings getOperationalConstraintSettings(const PeriodOperationalKey& key) override;
    void setOperationalConstraintSettings(const PeriodOperationalKey& key,
                                          const OperationalConstraintSettings& settings) override;
    bool push() override;
    bool fetch() override;
    Id copy(Id treeId, bool copyResult) override;
    std::shared_ptr<IResult> getResult() override;
    void createResult(size_t nPeriods) override;
    void eraseResult() override;
    ScenarioValidation validate() override;

private:
    store::ScenarioState& st();
    /// createResult's work, under the lock.
    void stageResult(size_t nPeriods);
    std::shared_ptr<Core> core_;
    Id id_;
};

// The run queue, kept in order by priority as entries arrive, with equal priorities in order of
// arrival. moveUp and moveDown may break that order on purpose, so no method may assume that the
// list is sorted. A scenario is enqueued at most once. Positions shift with each insert, removal
// or move, so an index is good only until the next change.
class QueueImpl final : public IQueue {
public:
    explicit QueueImpl(Core* core) : core_(core) {}
    size_t size() override;
    void enqueue(Id treeId, Id scenarioId, int32_t priority) override;
    // Enqueuing a scenario that is already queued moves its entry instead of adding a second one,
    // and sets its outcome back to WAITING.
    void enqueue(Id treeId, Id scenarioId, int32_t priority, int32_t runMode) override;
    void remove(size_t index) override;
    // Gives -1 when there is no such entry, so check the sign before using the result as a
    // position.
    int32_t find(Id treeId, Id scenarioId) override;
    QueueItemData item(size_t index) override;
    int32_t priority(size_t index) override;
    // Works for a scenario that is not queued too: it then gets a tracker, but no outcome is
    // recorded.
    std::shared_ptr<IProgress> start(Id treeId, Id scenarioId) override;
    std::shared_ptr<IProgress> getProgress(Id treeId, Id scenarioId) override;
    // Ends what start began, and does nothing when the scenario has no tracker. A driver that
    // knows how the run ended should call setOutcome first, because stop keeps any outcome other
    // than RUNNING.
    void stop(Id treeId, Id scenarioId) override;
    void setPriority(size_t index, int32_t priority) override;
    void moveUp(size_t index) override;
    void moveDown(size_t index) override;
    void clear() override;
    QueueOutcome outcome(size_t index) override;
    void setOutcome(size_t index, QueueOutcome outcome) override;
    int32_t runMode(size_t index) override;
    void setRunMode(size_t index, int32_t runMode) override;

private:
    // The one way to edit the queue. The function gets the working list and must leave it
    // complete, because the list is copied to the committed state and written as soon as the
    // function returns.
    void change(const std::function<void(std::vector<store::QueueEntry>&)>& f);
    // Raw on purpose: a shared pointer back to the owner would form a cycle, and neither object
    // would be freed.
    Core* core_;  // owns this queue
};

// The root from which the other handles are obtained. Its getters for single objects look the id
// up first, so an unknown one fails there and not at the first use of the handle.
class ProjectImpl final : public IProject {
public:
    explicit ProjectImpl(Core* core) : core_(core) {}
    ProjectInfo getInfo() override;
    ProjectSettings getSettings() override;
    void setSettings(const ProjectSettings& settings) override;
    bool hasDestination(Id id) override;
    std::shared_ptr<IDestination> getDestination(Id id) override;
    std::vector<Id> getDestinationIds(Filter<IDestination> filter) override;
    bool hasModel(Id id) override;
    std::shared_ptr<IModel> getModel(Id id) override;
    std::vector<Id> getModelIds(Filter<IModel> filter) override;
    bool hasTree(Id id) override;
    std::shared_ptr<ITree> getTree(Id id) override;
    std::vector<Id> getTreeIds(Filter<ITree> filter) override;
    std::shared_ptr<IQueue> getQueue() override;
    // Pushes the whole working state, unlike push on a single destination or tree, and also
    // publishes staged results of scenarios that have no tracker.
    bool push() override;
    bool fetch() override;
    Id createDestination(const std::string& name, DestinationType type) override;
    // False stands for two cases, an unknown id and a destination still attached to a scenario.
    // eraseModel answers in the same way.
    bool eraseDestination(Id id) override;
    Id createModel(const std::string& name, std::shared_ptr<IGrid> grid) override;
    bool eraseModel(Id id) override;
    Id createTree(const std::string& name) override;
    // Erases the tree's scenarios with it. False when the id is unknown or any of those scenarios
    // has a run in progress, and then nothing is erased.
    bool eraseTree(Id id) override;
    ConfigurationSettings getConfigurationSettings(Id modelId) override;
    void setConfigurationSettings(Id modelId, const ConfigurationSettings& settings) override;
    void exportTo(const std::string& filePath, const Selection& selection) override;
    void importFrom(std::shared_ptr<IProject> source, const Selection& selection) override;
    void reorderDestinations(const std::vector<Id>& orderedIds) override;
    void reorderModels(const std::vector<Id>& orderedIds) override;
    void reorderTrees(const std::vector<Id>& orderedIds) override;
    Core* core() const { return core_; }

private:
    // Gives new handles a share in the core. It works only once the core is itself held by a
    // shared pointer, so it must not be called while the core is being constructed.
    std::shared_ptr<Core> self();
    Core* core_;  // owns this object
};

// ---- operations shared by several objects and the free functions (callers hold the lock)

/// Reorders `items` (having .id) or ids after `orderedIds`; IException 3 unless a permutation.
void reorderIds(std::vector<Id>& ids, const std::vector<Id>& orderedIds);
// Sorts records to match a list of ids. For items 7, 8, 9 and orderedIds 9, 7, 8 it picks them in
// that order, so the list ends as 9, 7, 8.
template <class T>
void reorderItems(std::vector<T>& items, const std::vector<Id>& orderedIds)
{
    std::vector<Id> ids;
    for (auto& i : items) ids.push_back(i.id);
    // Must come before anything is moved: a bad list throws here and leaves `items` as it was. The
    // loop below relies on the check, since a missing id would drop a record and a repeated one
    // would push a record that was already moved out.
    reorderIds(ids, orderedIds);
    std::vector<T> out;
    // Searches all items for each id, so the cost grows with the square of the count.
    for (Id id : orderedIds)
        for (auto& i : items)
            if (i.id == id) out.push_back(std::move(i));
    items = std::move(out);
}
// Describes a column by its length and one value, so no array has to be built. createModel uses it
// for "isValid", with one 0 for all cells of the grid.
store::ColumnRef makeFillRef(DataType type, uint64_t size, Data value);
/// A field's record with pending columns (stored by the commit that adds it), not yet
/// part of the model (see commitVariables). Callers hold the project lock.
store::VariableState stageVariable(Core& core, Id modelId, const VariableInfo& info, std::vector<store::ColumnRef> columns,
                                   VariableSource vsource = VariableSource::USER);
// The same for columns held in memory, where the overload above takes references to columns.
store::VariableState stageVariable(Core& core, Id modelId, const VariableInfo& info,
                                   const std::vector<std::shared_ptr<Column>>& columns,
                                   VariableSource vsource = VariableSource::USER);
/// Adds staged fields to the model in one commit, and sets "isValid" to `validity` when
/// given (same size as the grid). A failed or stopped commit leaves the model as it was.
std::vector<Id> commitVariables(Core& core, Id modelId, std::vector<store::VariableState> staged,
                                std::shared_ptr<const Column> validity = nullptr,
                                const std::function<void(double)>& progress = {});
/// Adds a field made from any variable (values per grid cell) to a model.
Id addVariable(Core& core, Id modelId, IVariable& source, const std::vector<std::shared_ptr<Column>>& columns,
               VariableSource vsource = VariableSource::USER);
/// Why a field or surface may not be erased ("" when it may).
std::string variableEraseRefusal(Core& core, Id modelId, Id variableId);
std::string surfaceEraseRefusal(Core& core, Id modelId, Id surfaceId);
void eraseVariableNow(Core& core, Id modelId, Id variableId);
void eraseSurfaceNow(Core& core, Id modelId, Id surfaceId);
/// Erases the scenario unless its run is started; removes its queue entry and result.
bool eraseScenarioNow(Core& core, Id scenarioId);
void eraseResultNow(Core& core, Id scenarioId);
/// Copies a scenario into a tree with a unique name; with copyResult its result too.
Id copyScenarioNow(Core& core, Id scenarioId, Id treeId, bool copyResult);
Id copyModelNow(Core& core, Id modelId);
// `taken` tells whether a name is in use, so the caller decides where a name must be unique: a
// destination's copy is checked against destinations only, a tree's copy against trees only.
std::string uniqueName(const std::string& base, const std::function<bool(const std::string&)>& taken);
/// The first period of each range (see oldb/FORMAT.md for the rule).
std::vector<Period> periodStarts(const store::ScenarioState& s);

}  // namespace oldb::impl
