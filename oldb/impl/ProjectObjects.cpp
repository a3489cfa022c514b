// The project object, destinations, trees and the run queue.
#include "oldb/impl/Objects.h"
#include "oldb/impl/Progress.h"

#include <algorithm>

namespace oldb::impl {

using store::ProjectState;

// ---------------------------------------------------------------- IProject

std::shared_ptr<Core> ProjectImpl::self() { return core_->shared_from_this(); }

ProjectInfo ProjectImpl::getInfo()
{
    auto g = core_->lock();
    return {core_->path, core_->working.settings.name, core_->storage->version()};
}

ProjectSettings ProjectImpl::getSettings()
{
    auto g = core_->lock();
    return core_->working.settings;
}

// Changes the working state only. The edit is lost on fetch unless push has carried it over, and
// the same holds for the other setSettings methods here.
void ProjectImpl::setSettings(const ProjectSettings& settings)
{
    auto g = core_->lock();
    core_->working.settings = settings;
}

bool ProjectImpl::hasDestination(Id id)
{
    auto g = core_->lock();
    return core_->working.destination(id) != nullptr;
}

std::shared_ptr<IDestination> ProjectImpl::getDestination(Id id)
{
    auto g = core_->lock();
    // The result is not used: the lookup is there so that an unknown id fails before a handle is
    // made.
    core_->destination(core_->working, id);
    return std::make_shared<DestinationImpl>(self(), id);
}

// Runs the caller's filter on a list of ids collected earlier, after the calling method has
// released its lock, so a slow filter does not keep other threads out of the project. Another
// thread may erase an object in the meantime, so a handle passed to the filter can be stale. An
// empty filter keeps all ids and makes no handles.
template <class I, class Make>
static std::vector<Id> filtered(std::vector<Id> ids, const Filter<I>& filter, Make make)
{
    if (!filter) return ids;
    std::vector<Id> out;
    for (Id id : ids)
        if (filter(make(id))) out.push_back(id);
    return out;
}

std::vector<Id> ProjectImpl::getDestinationIds(Filter<IDestination> filter)
{
    std::vector<Id> ids;
    {
        auto g = core_->lock();
        for (auto& d : core_->working.destinations) ids.push_back(d.id);
    }
    // Taken once and captured, so each handle made for the filter shares in the same core.
    auto c = self();
    return filtered<IDestination>(ids, filter, [&](Id id) { return std::make_shared<DestinationImpl>(c, id); });
}

bool ProjectImpl::hasModel(Id id)
{
    auto g = core_->lock();
    return core_->working.model(id) != nullptr;
}

std::shared_ptr<IModel> ProjectImpl::getModel(Id id)
{
    auto g = core_->lock();
    core_->model(core_->working, id);
    return std::make_shared<ModelImpl>(self(), id);
}

std::vector<Id> ProjectImpl::getModelIds(Filter<IModel> filter)
{
    std::vector<Id> ids;
    {
        auto g = core_->lock();
        for (auto& d : core_->working.models) ids.push_back(d.id);
    }
    auto c = self();
    return filtered<IModel>(ids, filter, [&](Id id) { return std::make_shared<ModelImpl>(c, id); });
}

bool ProjectImpl::hasTree(Id id)
{
    auto g = core_->lock();
    return core_->working.tree(id) != nullptr;
}

std::shared_ptr<ITree> ProjectImpl::getTree(Id id)
{
    auto g = core_->lock();
    core_->tree(core_->working, id);
    return std::make_shared<TreeImpl>(self(), id);
}

std::vector<Id> ProjectImpl::getTreeIds(Filter<ITree> filter)
{
    std::vector<Id> ids;
    {
        auto g = core_->lock();
        for (auto& d : core_->working.trees) ids.push_back(d.id);
    }
    auto c = self();
    return filtered<ITree>(ids, filter, [&](Id id) { return std::make_shared<TreeImpl>(c, id); });
}

std::shared_ptr<IQueue> ProjectImpl::getQueue() { return core_->queueHandle(); }

bool ProjectImpl::push()
{
    auto g = core_->lock();
    // The order counts: the models' modified columns are written first, then the working state is
    // copied to the committed one, and commit comes last, once the committed state is complete.
    core_->storeEdits([&] {
        for (auto& m : core_->working.models) core_->writeModifiedColumns(m.id);
        core_->committed = core_->working;
        core_->commit();
    });
    // Everything is pushed: results being written too, but for those of a run in progress
    // (it has a tracker), which the run publishes once it has written them whole.
    std::vector<Id> written;
    // The ids are gathered before any result is published, so that publishResult is free to change
    // `staged` without disturbing this loop.
    for (auto& entry : core_->staged)
        if (!core_->trackers.count(entry.first)) written.push_back(entry.first);
    for (Id scenarioId : written) core_->publishResult(scenarioId);
    return true;
}

bool ProjectImpl::fetch()
{
    auto g = core_->lock();
    core_->working = core_->committed;
    // Columns held for a model may carry edits that belong to the working state just given up, so
    // they go as well.
    for (auto& m : core_->working.models) core_->dropColumns(m.id);
    return true;
}

Id ProjectImpl::createDestination(const std::string& name, DestinationType type)
{
    // An enum can hold a value outside its named ones through a cast, so the type is checked, and
    // this happens before an id is used up.
    if (type != DestinationType::PROCESS && type != DestinationType::DUMP)
        throw IException(ErrorCode::INVALID_ARGUMENT, "Unknown destination type");
    auto g = core_->lock();
    // The id is allocated outside the edit below, so the record has the same id in whichever state
    // the edit is applied to.
    store::DestinationState d{core_->allocateId(), DestinationSettings(name), type};
    core_->structural([&](ProjectState& s) { s.destinations.push_back(d); });
    return d.id;
}

bool ProjectImpl::eraseDestination(Id id)
{
    auto g = core_->lock();
    if (!core_->working.destination(id)) return false;
    // Both states count. A detach that was not pushed still leaves the reference in the committed
    // state, and an attach that was not pushed exists only in the working one. Erasing in either
    // case would leave a scenario pointing at nothing after a push or a fetch.
    for (auto* st : {&core_->working, &core_->committed})
        for (auto& s : st->scenarios)
            if (std::find(s.destinations.begin(), s.destinations.end(), id) != s.destinations.end()) return false;
    core_->structural([&](ProjectState& s) {
        auto& v = s.destinations;
        v.erase(std::remove_if(v.begin(), v.end(), [&](auto& d) { return d.id == id; }), v.end());
    });
    return true;
}

Id ProjectImpl::createModel(const std::string& name, std::shared_ptr<IGrid> grid)
{
    if (!grid) throw IException(ErrorCode::INVALID_ARGUMENT, "A model needs a grid");
    // The grid is the caller's object, so it is queried before the project lock is taken. Only
    // this copy of its info goes into the model.
    GridInfo info = grid->getInfo();
    // gridFault returns the rest of a sentence, or an empty text when the grid is acceptable.
    // Checking here keeps a bad grid from using up an id or reaching the state.
    if (const std::string wrong = store::gridFault(info); !wrong.empty())
        throw IException(ErrorCode::INVALID_ARGUMENT, "The grid of model '" + name + "' " + wrong);
    auto g = core_->lock();
    store::ModelState m;
    m.id = core_->allocateId();
    m.settings.name = name;
    m.grid = info;
    store::VariableState valid;
    // Each new model starts with this one field under a fixed id, so it can be found without a
    // search by name. No id is allocated for it.
    valid.id = IModel::IS_VALID_ID;
    valid.settings = VariableSettings("isValid", VariableUnit::UNDEFINED);
    valid.type = VariableType::SKIP;
    valid.dataType = DataType::INT;
    // One value per grid cell: sizes of 10, 20 and 5 make 1000 blocks.
    valid.nBlocks = info.sizes.x * info.sizes.y * info.sizes.z;
    // All cells start at 0 and share a single fill reference, so creating a large model does not
    // build an array.
    valid.columns.push_back(makeFillRef(DataType::INT, valid.nBlocks, int32_t(0)));
    m.variables.push_back(valid);
    core_->structural([&](ProjectState& s) { s.models.push_back(m); });
    return m.id;
}

bool ProjectImpl::eraseModel(Id id)
{
    auto g = core_->lock();
    if (!core_->working.model(id)) return false;
    for (auto* st : {&core_->working, &core_->committed})
        for (auto& s : st->scenarios)
            if (std::find(s.models.begin(), s.models.end(), id) != s.models.end()) return false;
    core_->structural([&](ProjectState& s) {
        auto& v = s.models;
        v.erase(std::remove_if(v.begin(), v.end(), [&](auto& d) { return d.id == id; }), v.end());
    });
    // Comes after the structural edit, so if that throws, the model is still there with its
    // columns.
    core_->dropColumns(id);
    return true;
}

Id ProjectImpl::createTree(const std::string& name)
{
    auto g = core_->lock();
    store::TreeState t{core_->allocateId(), TreeSettings(name, SortOrder::Ascending, 0), {}};
    core_->structural([&](ProjectState& s) { s.trees.push_back(t); });
    return t.id;
}

bool ProjectImpl::eraseTree(Id id)
{
    auto g = core_->lock();
    auto* t = core_->working.tree(id);
    if (!t) return false;
    // All scenarios are checked before the first is erased. Otherwise a run found halfway would
    // leave a tree with some of its scenarios gone.
    for (Id s : t->scenarios)
        if (core_->trackers.count(s)) return false;
    // Walks a copy of the list, because erasing a scenario takes its id out of the tree's own list
    // and would invalidate the iteration.
    for (Id s : std::vector<Id>(t->scenarios)) eraseScenarioNow(*core_, s);
    // The tree goes last, when its scenarios are already erased, so no scenario is left with a
    // tree id that names nothing.
    core_->structural([&](ProjectState& s) {
        auto& v = s.trees;
        v.erase(std::remove_if(v.begin(), v.end(), [&](auto& d) { return d.id == id; }), v.end());
    });
    return true;
}

ConfigurationSettings ProjectImpl::getConfigurationSettings(Id modelId)
{
    auto g = core_->lock();
    return core_->model(core_->working, modelId).configuration;
}

void ProjectImpl::setConfigurationSettings(Id modelId, const ConfigurationSettings& settings)
{
    auto g = core_->lock();
    core_->model(core_->working, modelId).configuration = settings;
}

void ProjectImpl::reorderDestinations(const std::vector<Id>& orderedIds)
{
    auto g = core_->lock();
    // The new order is in the working state only. It takes ProjectImpl::push to keep it, since
    // DestinationImpl::push copies settings and not positions.
    reorderItems(core_->working.destinations, orderedIds);
}

void ProjectImpl::reorderModels(const std::vector<Id>& orderedIds)
{
    auto g = core_->lock();
    reorderItems(core_->working.models, orderedIds);
}

void ProjectImpl::reorderTrees(const std::vector<Id>& orderedIds)
{
    auto g = core_->lock();
    reorderItems(core_->working.trees, orderedIds);
}

// ---------------------------------------------------------------- IDestination

DestinationInfo DestinationImpl::getInfo()
{
    auto g = core_->lock();
    auto& d = core_->destination(core_->working, id_);
    return {d.id, d.settings.name, d.type};
}

DestinationSettings DestinationImpl::getSettings()
{
    auto g = core_->lock();
    return core_->destination(core_->working, id_).settings;
}

void DestinationImpl::setSettings(const DestinationSettings& settings)
{
    auto g = core_->lock();
    core_->destination(core_->working, id_).settings = settings;
}

bool DestinationImpl::push()
{
    auto g = core_->lock();
    core_->storeEdits([&] {
        // Both lookups are by id, because the two lists may be in different orders after a
        // reorder, so positions cannot be matched.
        core_->destination(core_->committed, id_).settings = core_->destination(core_->working, id_).settings;
        core_->commit();
    });
    return true;
}

bool DestinationImpl::fetch()
{
    auto g = core_->lock();
    // Replaces the whole record, where push copies the settings alone.
    core_->destination(core_->working, id_) = core_->destination(core_->committed, id_);
    return true;
}

Id DestinationImpl::copy()
{
    auto g = core_->lock();
    // A copy by value: the name and id are changed below without touching the original.
    store::DestinationState d = core_->destination(core_->working, id_);
    // The name is compared with all destinations in the working state, the original included, so
    // the copy always gets a name different from its source.
    d.settings.name = uniqueName(d.settings.name, [&](const std::string& n) {
        for (auto& x : core_->working.destinations)
            if (x.settings.name == n) return true;
        return false;
    });
    d.id = core_->allocateId();
    core_->structural([&](ProjectState& s) { s.destinations.push_back(d); });
    return d.id;
}

// ---------------------------------------------------------------- ITree

TreeInfo TreeImpl::getInfo()
{
    auto g = core_->lock();
    auto& t = core_->tree(core_->working, id_);
    return {t.id, t.settings.name, t.settings.sortOrder, t.settings.orderBy};
}

TreeSettings TreeImpl::getSettings()
{
    auto g = core_->lock();
    return core_->tree(core_->working, id_).settings;
}

void TreeImpl::setSettings(const TreeSettings& settings)
{
    auto g = core_->lock();
    core_->tree(core_->working, id_).settings = settings;
}

bool TreeImpl::hasScenario(Id scenarioId)
{
    auto g = core_->lock();
    auto* t = core_->working.tree(id_);
    return t && std::find(t->scenarios.begin(), t->scenarios.end(), scenarioId) != t->scenarios.end();
}

std::shared_ptr<IScenario> TreeImpl::getScenario(Id scenarioId)
{
    if (!hasScenario(scenarioId)) unknownId("scenario of tree " + std::to_string(id_), scenarioId);
    return std::make_shared<ScenarioImpl>(core_, scenarioId);
}

std::vector<Id> TreeImpl::getScenarioIds(Filter<IScenario> filter)
{
    std::vector<Id> ids;
    {
        auto g = core_->lock();
        // Copies the list while the lock is held. The filter then works on this copy, which later
        // changes to the tree do not affect.
        ids = core_->tree(core_->working, id_).scenarios;
    }
    return filtered<IScenario>(ids, filter, [&](Id id) { return std::make_shared<ScenarioImpl>(core_, id); });
}

bool TreeImpl::push()
{
    auto g = core_->lock();
    core_->storeEdits([&] {
        // Copies the record whole, so a changed scenario order is stored along with the settings.
        core_->tree(core_->committed, id_) = core_->tree(core_->working, id_);
        core_->commit();
    });
    return true;
}

bool TreeImpl::fetch()
{
    auto g = core_->lock();
    core_->tree(core_->working, id_) = core_->tree(core_->committed, id_);
    return true;
}

Id TreeImpl::copy()
{
    auto g = core_->lock();
    store::TreeState t = core_->tree(core_->working, id_);
    // Kept aside because the list in the new record is cleared below. If it were not, the new tree
    // would list the original scenarios as its own.
    std::vector<Id> scenarios = t.scenarios;
    t.settings.name = uniqueName(t.settings.name, [&](const std::string& n) {
        for (auto& x : core_->working.trees)
            if (x.settings.name == n) return true;
        return false;
    });
    t.id = core_->allocateId();
    t.scenarios.clear();
    core_->structural([&](ProjectState& s) { s.trees.push_back(t); });
    // The new tree has to exist before scenarios can be copied into it. Each copy is a step of its
    // own after the tree was added, and `true` asks for the results as well.
    for (Id sc : scenarios) copyScenarioNow(*core_, sc, t.id, true);
    return t.id;
}

Id TreeImpl::createScenario(const std::string& name)
{
    auto g = core_->lock();
    // Fails for a tree that no longer exists, before an id is allocated for the scenario.
    core_->tree(core_->working, id_);
    store::ScenarioState s;
    s.id = core_->allocateId();
    s.treeId = id_;
    s.settings.name = name;
    // The record and its entry in the tree's list are added in the same edit, so no state has one
    // without the other. The tree is looked up in the state passed in, not in the working state.
    core_->structural([&](ProjectState& st) {
        st.scenarios.push_back(s);
        core_->tree(st, id_).scenarios.push_back(s.id);
    });
    return s.id;
}

bool TreeImpl::eraseScenario(Id scenarioId)
{
    // Limits the erase to this tree: eraseScenarioNow is given only the scenario's id and has no
    // way to tell which tree was asked.
    if (!hasScenario(scenarioId)) return false;
    auto g = core_->lock();
    return eraseScenarioNow(*core_, scenarioId);
}

void TreeImpl::reorderScenarios(const std::vector<Id>& orderedIds)
{
    auto g = core_->lock();
    reorderIds(core_->tree(core_->working, id_).scenarios, orderedIds);
}

// ---------------------------------------------------------------- IQueue

namespace {
// Marked noreturn: callers go straight on to use the index, so control must not come back from
// here.
[[noreturn]] void badPosition(size_t index, size_t size)
{
    throw IException(ErrorCode::INVALID_ARGUMENT,
                     "Queue position " + std::to_string(index) + " does not exist (the queue holds " + std::to_string(size) + ")");
}

/// Position where an entry of this priority arrives: after every entry of the same or
/// a higher priority.
size_t arrival(const std::vector<store::QueueEntry>& q, int32_t priority)
{
    // Scans to the end instead of stopping at the first lower priority, because moves by hand can
    // leave the queue unsorted. For priorities 5, 3, 3, 1 a new 3 goes to position 3, before the
    // 1. For 1, 5 it goes to position 2, after the 5. An empty queue gives 0.
    size_t pos = 0;
    for (size_t i = 0; i < q.size(); ++i)
        if (q[i].item.priority >= priority) pos = i + 1;
    return pos;
}
}  // namespace

void QueueImpl::change(const std::function<void(std::vector<store::QueueEntry>&)>& f)
{
    // The queue lives in both states alike; every change is written at once, or is
    // taken back from both.
    core_->storeEdits(
        [&] {
            // If the edit throws, it does so before the committed queue is touched.
            f(core_->working.queue);
            core_->committed.queue = core_->working.queue;
            core_->commit();
        },
        true);
}

size_t QueueImpl::size()
{
    auto g = core_->lock();
    return core_->working.queue.size();
}

void QueueImpl::enqueue(Id treeId, Id scenarioId, int32_t priority) { enqueue(treeId, scenarioId, priority, RUN_MODE_UNSET); }

// A run mode the file could not be opened with again is refused when it is written.
static void checkRunMode(int32_t runMode)
{
    // -1 is accepted here, so unset is a valid mode to store.
    if (runMode < RUN_MODE_UNSET || runMode > 2)
        throw IException(ErrorCode::INVALID_ARGUMENT, "Unknown run mode " + std::to_string(runMode) +
                                                          " (-1 unset, 0 super best case, 1 pushbacks, 2 plain run)");
}

void QueueImpl::enqueue(Id treeId, Id scenarioId, int32_t priority, int32_t runMode)
{
    checkRunMode(runMode);
    auto g = core_->lock();
    // The pair is checked against the working state, so a scenario can be queued only under the
    // tree that lists it.
    auto* t = core_->working.tree(treeId);
    if (!t || std::find(t->scenarios.begin(), t->scenarios.end(), scenarioId) == t->scenarios.end())
        unknownId("scenario of tree " + std::to_string(treeId), scenarioId);
    change([&](auto& q) {
        store::QueueEntry e;
        // Looks for the scenario alone and ignores the tree, which keeps a scenario to one entry.
        // The old entry is copied before it is erased, because its run mode may be needed below.
        for (auto it = q.begin(); it != q.end(); ++it)
            if (it->item.scenarioId == scenarioId) {
                e = *it;
                q.erase(it);
                break;
            }
        e.item = QueueItemData(treeId, scenarioId, priority);
        // A mode given now wins, and an unset one keeps the mode of the earlier entry. A scenario
        // queued with mode 1 stays at 1 when enqueued again without a mode, and becomes 2 when
        // enqueued with 2.
        if (runMode != RUN_MODE_UNSET || e.runMode == RUN_MODE_UNSET) e.runMode = runMode;
        e.outcome = QueueOutcome::WAITING;
        // The position is worked out after the old entry is gone, so that entry does not shift the
        // result. A scenario enqueued again with the same priority goes behind its equals.
        q.insert(q.begin() + static_cast<std::ptrdiff_t>(arrival(q, priority)), e);
    });
}

void QueueImpl::remove(size_t index)
{
    auto g = core_->lock();
    // Checked before change is called, so a bad position neither alters the queue nor causes a
    // write.
    if (index >= core_->working.queue.size()) badPosition(index, core_->working.queue.size());
    change([&](auto& q) { q.erase(q.begin() + static_cast<std::ptrdiff_t>(index)); });
}

int32_t QueueImpl::find(Id treeId, Id scenarioId)
{
    auto g = core_->lock();
    auto& q = core_->working.queue;
    // UNDEFINED_ID as the tree matches any tree. That still names one entry, as enqueue does not
    // queue a scenario twice.
    for (size_t i = 0; i < q.size(); ++i)
        if (q[i].item.scenarioId == scenarioId && (treeId == UNDEFINED_ID || q[i].item.treeId == treeId))
            return static_cast<int32_t>(i);
    return -1;
}

QueueItemData QueueImpl::item(size_t index)
{
    auto g = core_->lock();
    if (index >= core_->working.queue.size()) badPosition(index, core_->working.queue.size());
    return core_->working.queue[index].item;
}

int32_t QueueImpl::priority(size_t index) { return item(index).priority; }

std::shared_ptr<IProgress> QueueImpl::start(Id treeId, Id scenarioId)
{
    auto g = core_->lock();
    // Has no callbacks, so whoever wants to follow the run has to poll the tracker, for example
    // through getProgress.
    auto tracker = std::make_shared<Progress>(ProgressCallbacks{});
    std::shared_ptr<Progress> earlier;
    if (auto it = core_->trackers.find(scenarioId); it != core_->trackers.end()) earlier = it->second;
    // The presence of a tracker is what marks a scenario as running: eraseTree refuses because of
    // it, and ProjectImpl::push leaves the staged result alone. A second start replaces the
    // tracker, and the earlier one is kept aside to be put back if the write fails.
    core_->trackers[scenarioId] = tracker;
    // find takes the project lock again on the same thread, so that lock has to be re-entrant.
    int32_t pos = find(treeId, scenarioId);
    try {
        if (pos >= 0) change([&](auto& q) { q[static_cast<size_t>(pos)].outcome = QueueOutcome::RUNNING; });
    } catch (...) {
        // A run that could not be written as started is not started.
        if (earlier) core_->trackers[scenarioId] = earlier;
        else core_->trackers.erase(scenarioId);
        throw;
    }
    return tracker;
}

// The tree id is ignored because trackers are kept by scenario id. Returns null when the scenario
// is not running.
std::shared_ptr<IProgress> QueueImpl::getProgress(Id, Id scenarioId)
{
    auto g = core_->lock();
    auto it = core_->trackers.find(scenarioId);
    return it == core_->trackers.end() ? nullptr : it->second;
}

void QueueImpl::stop(Id treeId, Id scenarioId)
{
    auto g = core_->lock();
    auto it = core_->trackers.find(scenarioId);
    if (it == core_->trackers.end()) return;
    // Holds a share of the tracker, which is still read below after its entry is erased.
    auto tracker = it->second;
    // Removed before the outcome is written, so the scenario no longer counts as running even if
    // that write throws.
    core_->trackers.erase(it);
    int32_t pos = find(treeId, scenarioId);
    // An outcome that is no longer RUNNING was set by someone who knew better, so it stays.
    if (pos < 0 || core_->working.queue[static_cast<size_t>(pos)].outcome != QueueOutcome::RUNNING) return;
    // The driver left the outcome open: judge it from the tracker and the stored result.
    auto* s = core_->committed.scenario(scenarioId);
    // A requested abort comes first, even when a result is stored. Otherwise either a committed
    // result or a value of 1.0 is enough for COMPLETED. A run stopped at 0.6 with no result is
    // FAILED.
    QueueOutcome o = tracker->isAbortRequested() ? QueueOutcome::CANCELLED
                     : (s && s->result) || tracker->getValue() >= 1.0 ? QueueOutcome::COMPLETED
                                                                      : QueueOutcome::FAILED;
    change([&](auto& q) { q[static_cast<size_t>(pos)].outcome = o; });
}

void QueueImpl::setPriority(size_t index, int32_t priority)
{
    auto g = core_->lock();
    if (index >= core_->working.queue.size()) badPosition(index, core_->working.queue.size());
    change([&](auto& q) {
        // Taken out before its new place is worked out, so it is not compared with itself. Setting
        // the priority it already has still moves it: of entries a, b and c, all at 3, resetting a
        // gives b, c, a.
        store::QueueEntry e = q[index];
        q.erase(q.begin() + static_cast<std::ptrdiff_t>(index));
        e.item.priority = priority;
        q.insert(q.begin() + static_cast<std::ptrdiff_t>(arrival(q, priority)), e);
    });
}

void QueueImpl::moveUp(size_t index)
{
    auto g = core_->lock();
    if (index >= core_->working.queue.size()) badPosition(index, core_->working.queue.size());
    // The first entry has nowhere to go. That is not an error, and nothing is written.
    if (index == 0) return;
    // Swaps neighbours whatever their priorities, and the priorities stay with their entries.
    change([&](auto& q) { std::swap(q[index], q[index - 1]); });
}

void QueueImpl::moveDown(size_t index)
{
    auto g = core_->lock();
    if (index >= core_->working.queue.size()) badPosition(index, core_->working.queue.size());
    // Written as index + 1 instead of size - 1, so the unsigned arithmetic cannot wrap below zero.
    if (index + 1 >= core_->working.queue.size()) return;
    change([&](auto& q) { std::swap(q[index], q[index + 1]); });
}

void QueueImpl::clear()
{
    auto g = core_->lock();
    // Leaves the trackers alone: a run in progress can still be followed and stopped, but stop
    // will find no entry to record an outcome in.
    change([](auto& q) { q.clear(); });
}

QueueOutcome QueueImpl::outcome(size_t index)
{
    auto g = core_->lock();
    if (index >= core_->working.queue.size()) badPosition(index, core_->working.queue.size());
    return core_->working.queue[index].outcome;
}

void QueueImpl::setOutcome(size_t index, QueueOutcome outcome)
{
    // Needs no project data, so an unknown value is refused before the lock is taken.
    if (!store::knownValue(outcome))
        throw IException(ErrorCode::INVALID_ARGUMENT, "Unknown queue outcome " + std::to_string(int64_t(outcome)));
    auto g = core_->lock();
    if (index >= core_->working.queue.size()) badPosition(index, core_->working.queue.size());
    change([&](auto& q) { q[index].outcome = outcome; });
}

int32_t QueueImpl::runMode(size_t index)
{
    auto g = core_->lock();
    if (index >= core_->working.queue.size()) badPosition(index, core_->working.queue.size());
    return core_->working.queue[index].runMode;
}

void QueueImpl::setRunMode(size_t index, int32_t runMode)
{
    checkRunMode(runMode);
    auto g = core_->lock();
    if (index >= core_->working.queue.size()) badPosition(index, core_->working.queue.size());
    // Stores the mode as given, so -1 clears an earlier mode here, whereas enqueue would keep it.
    change([&](auto& q) { q[index].runMode = runMode; });
}

}  // namespace oldb::impl

