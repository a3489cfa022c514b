// Scenarios and their results.
#include "oldb/impl/Objects.h"
#include "oldb/impl/ScenarioCheck.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace oldb::impl {

using store::ProjectState;
using store::ScenarioState;

// ---------------------------------------------------------------- period ranges

std::vector<Period> periodStarts(const ScenarioState& s)
{
    // Starts are not stored: they follow from the order and ends of the ranges, and out[i] belongs
    // to s.ranges[i]. Ranges with the ends 5, open and 3 start at 1, 6 and 7: the first end gives
    // 5 + 1, the open end moves on by one.
    std::vector<Period> out;
    Period start = 1;
    // The start is recorded before the range's own end is looked at, because that end only matters
    // to the ranges after it. Changing one end can therefore move each later start, but no earlier
    // one.
    for (auto& r : s.ranges) {
        out.push_back(start);
        Period to = r.settings.to;
        // A finite end not below the start fixes the next start; anything else (open
        // end, 0, an end before the start) lets the next range follow by one period.
        if (to != UNDEFINED_PERIOD && to != 0 && to >= start && to < UNDEFINED_PERIOD - 1) start = to + 1;
        else start = start + 1;
    }
    return out;
}

namespace {

// An end beyond the periods the engine counts is refused when it is written (it used to
// end a run in a bare allocation error, and 2^31 - 1 ran as the open end).
void checkPeriodEnd(const PeriodSettings& settings)
{
    // Looks at the end alone, not at the range's start, which depends on the ranges before it. An
    // end that lies before its start passes here and is treated as open by periodStarts and
    // rangeIndex.
    const Period to = settings.to;
    if (to != 0 && to != UNDEFINED_PERIOD && to > MAX_PERIOD_END)
        throw IException(ErrorCode::INVALID_ARGUMENT,
                         "The period end " + std::to_string(to) + " is out of range: a range ends at a period from 1 to " +
                             std::to_string(MAX_PERIOD_END) + ", or is open-ended (0 or " +
                             std::to_string(UNDEFINED_PERIOD) + ")");
}

// Finds the position of the range that holds p, or nothing. With the ends 5, open and 12 the
// starts are 1, 6 and 7: period 6 gives index 1, period 12 gives index 2, and period 13 lies past
// the last range and gives nothing.
std::optional<size_t> rangeIndex(const ScenarioState& s, Period p)
{
    auto starts = periodStarts(s);
    for (size_t i = 0; i < starts.size(); ++i) {
        Period end;
        // A range with a successor ends just before the successor starts, so the ranges leave no
        // gap between them. An open end in the middle thus covers a single period.
        if (i + 1 < starts.size()) end = starts[i + 1] - 1;
        else {
            Period to = s.ranges[i].settings.to;
            // Only the last range can really stay open. An end that is 0, undefined or below the
            // start makes it run up to UNDEFINED_PERIOD.
            end = (to != UNDEFINED_PERIOD && to != 0 && to >= starts[i]) ? to : UNDEFINED_PERIOD;
        }
        // Starts begin at 1, so period 0 falls in no range.
        if (p >= starts[i] && p <= end) return i;
    }
    return std::nullopt;
}

// Translates a period into the key that the per-range maps use. The key stays with its range when
// edits to other ranges shift its start, so stored limits and fields need no rewriting then.
std::optional<uint32_t> rangeKeyOf(const ScenarioState& s, Period p)
{
    auto i = rangeIndex(s, p);
    if (!i) return std::nullopt;
    return s.ranges[*i].key;
}

// The setters' variant: a value must not be stored for a period outside the ranges, so this
// throws. Getters use rangeKeyOf instead and choose their own answer for a missing range.
uint32_t requireRange(const ScenarioState& s, Period p)
{
    auto k = rangeKeyOf(s, p);
    if (!k) throw IException(ErrorCode::NOT_FOUND, "No period range of scenario '" + s.settings.name + "' holds period " + std::to_string(p));
    return *k;
}

// Returns null for an unknown id. The pointer goes into the vector of groups, so it must not be
// kept across a createGroup or eraseGroup.
store::GroupState* group(ScenarioState& s, Id id)
{
    for (auto& g : s.groups)
        if (g.id == id) return &g;
    return nullptr;
}

store::GroupState& requireGroup(ScenarioState& s, Id id)
{
    if (auto* g = group(s, id)) return *g;
    throw IException(ErrorCode::NOT_FOUND, "Scenario '" + s.settings.name + "' has no group " + std::to_string(id));
}

// Erases while walking the map. An erased iterator is invalid, so the walk continues from the one
// erase returns and steps by itself only over entries that stay.
template <class Map, class Pred>
void eraseIf(Map& m, Pred p)
{
    for (auto it = m.begin(); it != m.end();) it = p(*it) ? m.erase(it) : std::next(it);
}

// Clears the five maps whose keys begin with the range key. A new map keyed by range has to be
// added here too, or its entries outlive the range in erasePeriod.
void dropRangeEntries(ScenarioState& s, uint32_t key)
{
    eraseIf(s.production, [&](auto& e) { return std::get<0>(e.first) == key; });
    eraseIf(s.economic, [&](auto& e) { return std::get<0>(e.first) == key; });
    eraseIf(s.average, [&](auto& e) { return std::get<0>(e.first) == key; });
    eraseIf(s.sum, [&](auto& e) { return std::get<0>(e.first) == key; });
    eraseIf(s.operational, [&](auto& e) { return std::get<0>(e.first) == key; });
}

// Drops the limits of one route in all period ranges. The type is compared along with the id
// because destinations and groups share these maps. The economic fields are keyed by destination
// without a route type, so detachDestination clears them itself.
void dropRoute(ScenarioState& s, RouteType type, Id id)
{
    eraseIf(s.production, [&](auto& e) { return std::get<1>(e.first) == type && std::get<2>(e.first) == id; });
    eraseIf(s.average, [&](auto& e) { return std::get<1>(e.first) == type && std::get<2>(e.first) == id; });
    eraseIf(s.sum, [&](auto& e) { return std::get<1>(e.first) == type && std::get<2>(e.first) == id; });
}

bool contains(const std::vector<Id>& v, Id id) { return std::find(v.begin(), v.end(), id) != v.end(); }

const char* resultWord(ResultVariableType t)
{
    switch (t) {
    case ResultVariableType::MINED_BLOCK: return "Mined Block";
    case ResultVariableType::PERIOD_MINED: return "Period Mined";
    case ResultVariableType::PERIOD_PROCESSED: return "Period Processed";
    case ResultVariableType::DESTINATION: return "Destination";
    }
    return "Result";
}

// Keeps a free name as it is, otherwise counts up from 2: with "Pit" and "Pit (2)" taken the
// answer is "Pit (3)". The loop ends only when the predicate accepts a name, so the predicate must
// refuse a finite set.
std::string uniqueIn(const std::string& name, const std::function<bool(const std::string&)>& taken)
{
    if (!taken(name)) return name;
    for (int n = 2;; ++n) {
        std::string c = name + " (" + std::to_string(n) + ")";
        if (!taken(c)) return c;
    }
}

bool variableNameTaken(const store::ModelState& m, const std::string& n)
{
    for (auto& v : m.variables)
        if (v.settings.name == n) return true;
    return false;
}
bool surfaceNameTaken(const store::ModelState& m, const std::string& n)
{
    for (auto& v : m.surfaces)
        if (v.settings.name == n) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- shared operations

void eraseResultNow(Core& core, Id scenarioId)
{
    // The committed and the working state can hold different results, since the scenario's push
    // and fetch each leave the result out. The objects of both are collected first; the sets merge
    // those that both name.
    auto* c = core.committed.scenario(scenarioId);
    auto* w = core.working.scenario(scenarioId);
    std::set<std::pair<Id, Id>> vars, surfs;
    for (auto* s : {c, w}) {
        // Only period surfaces are collected. The topography belongs to the model and may serve
        // other results, so it outlives this one.
        if (!s || !s->result) continue;
        for (auto& [k, id] : s->result->variables) vars.insert({std::get<0>(k), id});
        for (auto& [k, id] : s->result->surfaces)
            if (std::get<1>(k) == ResultSurfaceType::PERIOD) surfs.insert({std::get<0>(k), id});
    }
    // Objects are matched by model and id, and must also have the source RESULT, so a user's own
    // field or surface stays even if a result names it. The objects and the result that refers to
    // them go in the same edit.
    core.structural([&](ProjectState& st) {
        for (auto& m : st.models) {
            auto& v = m.variables;
            v.erase(std::remove_if(v.begin(), v.end(),
                                   [&](auto& x) { return x.source == VariableSource::RESULT && vars.count({m.id, x.id}); }),
                    v.end());
            auto& s = m.surfaces;
            s.erase(std::remove_if(s.begin(), s.end(),
                                   [&](auto& x) { return x.source == SurfaceSource::RESULT && surfs.count({m.id, x.id}); }),
                    s.end());
        }
        if (auto* sc = st.scenario(scenarioId)) sc->result.reset();
    });
    // Columns are dropped after the edit has gone through: if it throws, this point is not reached
    // and the columns are still there. The pairs collected above are needed because the result
    // that listed them is gone by now.
    for (auto& [m, id] : vars) core.dropColumns(m, id);
    for (auto& [m, id] : surfs) core.dropColumns(m, 0, id);
}

// Neither a result being written nor the stored one stays. An erase that fails leaves
// the one being written unpublished: no later commit may take it for the stored one.
static void eraseBothResultsNow(Core& core, Id scenarioId)
{
    // The staged entry is set aside before the erase, so on success nothing remains that could be
    // published. On failure it goes back under the same id and the exception travels on.
    std::optional<StagedResult> keep;
    if (auto it = core.staged.find(scenarioId); it != core.staged.end()) {
        keep = std::move(it->second);
        core.staged.erase(it);
    }
    try {
        eraseResultNow(core, scenarioId);
    } catch (...) {
        if (keep) core.staged[scenarioId] = std::move(*keep);
        throw;
    }
}

// Returns false and changes nothing if the scenario is unknown in the working state or has an
// entry in the trackers. True means that it is gone along with its result, its place in the trees
// and its queue entries.
bool eraseScenarioNow(Core& core, Id scenarioId)
{
    if (!core.working.scenario(scenarioId)) return false;
    if (core.trackers.count(scenarioId)) return false;
    eraseBothResultsNow(core, scenarioId);  // its result goes, whichever is stored
    // The result had to go first: its fields and surfaces are found through the scenario's record,
    // which this edit removes. Trees and queue are cleaned in the same edit, so neither keeps an
    // id without a scenario.
    core.structural([&](ProjectState& st) {
        for (auto& t : st.trees) t.scenarios.erase(std::remove(t.scenarios.begin(), t.scenarios.end(), scenarioId), t.scenarios.end());
        auto& q = st.queue;
        q.erase(std::remove_if(q.begin(), q.end(), [&](auto& e) { return e.item.scenarioId == scenarioId; }), q.end());
        auto& v = st.scenarios;
        v.erase(std::remove_if(v.begin(), v.end(), [&](auto& s) { return s.id == scenarioId; }), v.end());
    });
    return true;
}

// Settings come from the working state, so edits not pushed yet are copied too, while the result
// comes from the committed state. Returns the id of the new scenario.
Id copyScenarioNow(Core& core, Id scenarioId, Id treeId, bool copyResult)
{
    core.tree(core.working, treeId);
    ScenarioState copy = core.scenario(core.working, scenarioId);
    std::optional<store::ResultState> stored = core.scenario(core.committed, scenarioId).result;
    copy.id = core.allocateId();
    copy.treeId = treeId;
    copy.settings.name = uniqueName(copy.settings.name, [&](const std::string& n) {
        for (auto& s : core.working.scenarios)
            if (s.settings.name == n) return true;
        return false;
    });
    // The copied record still names the original's result objects. Left in place, erasing the
    // copy's result would remove the original's fields from the models, so the copy gets a result
    // only through new objects below.
    copy.result.reset();
    // A copy is the user's own scenario: opening the file again finds the original.
    copy.sourceFile.clear();

    // The result's fields and surfaces become new model objects sharing the stored values.
    std::vector<std::pair<Id, store::VariableState>> newVars;
    std::vector<std::pair<Id, store::SurfaceState>> newSurfs;
    if (copyResult && stored) {
        // Settings, number of periods and indicators are taken over. The serial must be new
        // because pushIndicator hands it to the storage to name the result, and the id maps are
        // refilled with the ids of the new objects.
        store::ResultState r = *stored;
        r.serial = core.allocateId();
        r.variables.clear();
        r.surfaces.clear();
        for (auto& [k, id] : stored->variables) {
            // A field whose model or variable no longer exists in the working state is skipped,
            // and the copy's result then has no entry under that key.
            auto* m = core.working.model(std::get<0>(k));
            auto* v = m ? store::findVariable(*m, id) : nullptr;
            if (!v) continue;
            store::VariableState nv = *v;
            nv.id = core.allocateId();
            // The new fields are not in the model yet, so the check must look at newVars as well
            // as at the model's variables. The name is built from the copy's own, already unique,
            // scenario name.
            nv.settings.name = uniqueIn(copy.settings.name + " " + resultWord(std::get<1>(k)),
                                        [&](const std::string& n) {
                                            if (variableNameTaken(*m, n)) return true;
                                            for (auto& [mm, x] : newVars)
                                                if (mm == m->id && x.settings.name == n) return true;
                                            return false;
                                        });
            r.variables[k] = nv.id;
            newVars.emplace_back(m->id, nv);
        }
        for (auto& [k, id] : stored->surfaces) {
            if (std::get<1>(k) == ResultSurfaceType::TOPOGRAPHY) {
                r.surfaces[k] = id;  // the model's own topography is shared
                continue;
            }
            auto* m = core.working.model(std::get<0>(k));
            auto* s = m ? store::findSurface(*m, id) : nullptr;
            if (!s) continue;
            store::SurfaceState ns = *s;
            ns.id = core.allocateId();
            ns.settings.name = copy.settings.name + ".Period" + std::to_string(std::get<2>(k));
            r.surfaces[k] = ns.id;
            newSurfs.emplace_back(m->id, ns);
        }
        copy.result = std::move(r);
    }
    // State records leave indicators out: the copy's go in one record with its state.
    core.structural(store::indicatorRecords(copy), [&](ProjectState& st) {
        // The records are copied in, not moved, so the edit can be applied to more than one state
        // and copy.id can still be read afterwards. The scenario, its place in the tree and its
        // result objects appear together.
        st.scenarios.push_back(copy);
        core.tree(st, treeId).scenarios.push_back(copy.id);
        for (auto& [m, v] : newVars) core.model(st, m).variables.push_back(v);
        for (auto& [m, s] : newSurfs) core.model(st, m).surfaces.push_back(s);
    });
    return copy.id;
}

// ---------------------------------------------------------------- IScenario

ScenarioState& ScenarioImpl::st() { return core_->scenario(core_->working, id_); }

// The descriptive fields come from the working state, but the last one tells whether the committed
// state holds a result.
ScenarioInfo ScenarioImpl::getInfo()
{
    auto g = core_->lock();
    auto& s = st();
    auto* c = core_->committed.scenario(id_);
    return {s.id, s.settings.name, s.settings.description, s.settings.timeLimit, c && c->result.has_value()};
}

ScenarioSettings ScenarioImpl::getSettings()
{
    auto g = core_->lock();
    return st().settings;
}

// Like the other setters of this class, this changes only the working state. The change reaches
// the committed state with push and is discarded by fetch.
void ScenarioImpl::setSettings(const ScenarioSettings& settings)
{
    auto g = core_->lock();
    st().settings = settings;
}

// Attaching twice has no effect, so the list holds each destination once and keeps the order of
// attachment.
void ScenarioImpl::attachDestination(Id destinationId)
{
    auto g = core_->lock();
    core_->destination(core_->working, destinationId);
    auto& s = st();
    if (!contains(s.destinations, destinationId)) s.destinations.push_back(destinationId);
}

// Detaching also removes what is stored under the destination: group memberships, stockpile
// settings, recoveries, economic fields and limits. Attaching it again later therefore starts from
// the defaults. A destination that is not attached is ignored.
void ScenarioImpl::detachDestination(Id destinationId)
{
    auto g = core_->lock();
    auto& s = st();
    if (!contains(s.destinations, destinationId)) return;
    s.destinations.erase(std::remove(s.destinations.begin(), s.destinations.end(), destinationId), s.destinations.end());
    for (auto& gr : s.groups)
        gr.destinations.erase(std::remove(gr.destinations.begin(), gr.destinations.end(), destinationId), gr.destinations.end());
    s.stockpiles.erase(destinationId);
    eraseIf(s.recoveries, [&](auto& e) { return e.first.destinationId == destinationId; });
    eraseIf(s.economic, [&](auto& e) { return std::get<1>(e.first) == destinationId; });
    dropRoute(s, RouteType::DESTINATION, destinationId);
}

bool ScenarioImpl::hasDestination(Id destinationId)
{
    auto g = core_->lock();
    return contains(st().destinations, destinationId);
}

std::vector<Id> ScenarioImpl::getDestinationIds()
{
    auto g = core_->lock();
    return st().destinations;
}

void ScenarioImpl::attachModel(Id modelId)
{
    auto g = core_->lock();
    core_->model(core_->working, modelId);
    auto& s = st();
    if (!contains(s.models, modelId)) s.models.push_back(modelId);
}

void ScenarioImpl::detachModel(Id modelId)
{
    auto g = core_->lock();
    auto& s = st();
    if (!contains(s.models, modelId)) return;
    s.models.erase(std::remove(s.models.begin(), s.models.end(), modelId), s.models.end());
    // The model sits at a different place in each key, so the tuple index must follow the map:
    // third for economic, fourth for average and sum, second for operational. Production limits
    // carry no model and stay.
    eraseIf(s.economic, [&](auto& e) { return std::get<2>(e.first) == modelId; });
    eraseIf(s.average, [&](auto& e) { return std::get<3>(e.first) == modelId; });
    eraseIf(s.sum, [&](auto& e) { return std::get<3>(e.first) == modelId; });
    eraseIf(s.operational, [&](auto& e) { return std::get<1>(e.first) == modelId; });
    eraseIf(s.recoveries, [&](auto& e) { return e.first.modelId == modelId; });
    s.configurations.erase(modelId);
    s.predefined.erase(modelId);
}

bool ScenarioImpl::hasModel(Id modelId)
{
    auto g = core_->lock();
    return contains(st().models, modelId);
}

std::vector<Id> ScenarioImpl::getModelIds()
{
    auto g = core_->lock();
    return st().models;
}

namespace {
// Decides which fields of a model the scenario may see: user fields, and those result fields that
// its own result lists. Result fields of other scenarios stay hidden, and the entry with
// IS_VALID_ID is hidden even as a user field.
bool holdsVariable(const ScenarioState& s, const store::VariableState& v, Id modelId)
{
    if (v.id == IModel::IS_VALID_ID) return false;
    if (v.source == VariableSource::USER) return true;
    if (!s.result) return false;
    for (auto& [k, id] : s.result->variables)
        if (std::get<0>(k) == modelId && id == v.id) return true;
    return false;
}
// The same rule for surfaces, without a reserved id. A topography made by stageResult has the
// source USER and so shows in each scenario that uses the model, with or without a result.
bool holdsSurface(const ScenarioState& s, const store::SurfaceState& v, Id modelId)
{
    if (v.source == SurfaceSource::USER) return true;
    if (!s.result) return false;
    for (auto& [k, id] : s.result->surfaces)
        if (std::get<0>(k) == modelId && id == v.id) return true;
    return false;
}
}  // namespace

// An unknown model or one that is not attached gives false, not an exception; getVariableIds
// answers with an empty list in the same case. Both rely on holdsVariable, so they agree on what
// is visible.
bool ScenarioImpl::hasVariable(const ModelVariableKey& key)
{
    auto g = core_->lock();
    auto& s = st();
    auto* m = core_->working.model(key.modelId);
    if (!m || !contains(s.models, key.modelId)) return false;
    auto* v = store::findVariable(*m, key.variableId);
    return v && holdsVariable(s, *v, key.modelId);
}

std::vector<Id> ScenarioImpl::getVariableIds(Id modelId)
{
    auto g = core_->lock();
    auto& s = st();
    std::vector<Id> out;
    auto* m = core_->working.model(modelId);
    if (!m || !contains(s.models, modelId)) return out;
    for (auto& v : m->variables)
        if (holdsVariable(s, v, modelId)) out.push_back(v.id);
    return out;
}

bool ScenarioImpl::hasSurface(const ModelSurfaceKey& key)
{
    auto g = core_->lock();
    auto& s = st();
    auto* m = core_->working.model(key.modelId);
    if (!m || !contains(s.models, key.modelId)) return false;
    auto* v = store::findSurface(*m, key.surfaceId);
    return v && holdsSurface(s, *v, key.modelId);
}

std::vector<Id> ScenarioImpl::getSurfaceIds(Id modelId)
{
    auto g = core_->lock();
    auto& s = st();
    std::vector<Id> out;
    auto* m = core_->working.model(modelId);
    if (!m || !contains(s.models, modelId)) return out;
    for (auto& v : m->surfaces)
        if (holdsSurface(s, v, modelId)) out.push_back(v.id);
    return out;
}

Id ScenarioImpl::createGroup(const GroupSettings& settings)
{
    auto g = core_->lock();
    auto& s = st();
    Id id = core_->allocateId();
    s.groups.push_back({id, settings, {}});
    return id;
}

// An unknown group throws, unlike the detach methods for destinations and models, which ignore an
// unknown id. The group's limits are dropped with it; its destinations stay attached to the
// scenario.
void ScenarioImpl::eraseGroup(Id groupId)
{
    auto g = core_->lock();
    auto& s = st();
    requireGroup(s, groupId);
    s.groups.erase(std::remove_if(s.groups.begin(), s.groups.end(), [&](auto& x) { return x.id == groupId; }), s.groups.end());
    dropRoute(s, RouteType::GROUP, groupId);
}

bool ScenarioImpl::hasGroup(Id groupId)
{
    auto g = core_->lock();
    return group(st(), groupId) != nullptr;
}

std::vector<Id> ScenarioImpl::getGroupIds()
{
    auto g = core_->lock();
    std::vector<Id> out;
    for (auto& x : st().groups) out.push_back(x.id);
    return out;
}

GroupSettings ScenarioImpl::getGroupSettings(Id groupId)
{
    auto g = core_->lock();
    return requireGroup(st(), groupId).settings;
}

void ScenarioImpl::setGroupSettings(Id groupId, const GroupSettings& settings)
{
    auto g = core_->lock();
    requireGroup(st(), groupId).settings = settings;
}

void ScenarioImpl::attachGroupDestination(const GroupDestinationKey& key)
{
    auto g = core_->lock();
    auto& s = st();
    auto& gr = requireGroup(s, key.groupId);
    // A group bundles destinations of its scenario (detaching one drops it from the groups).
    if (!contains(s.destinations, key.destinationId))
        throw IException(ErrorCode::UNKNOWN_ID, "Scenario '" + s.settings.name + "' does not use a destination of the id " +
                                                    std::to_string(key.destinationId));
    if (!contains(gr.destinations, key.destinationId)) gr.destinations.push_back(key.destinationId);
}

void ScenarioImpl::detachGroupDestination(const GroupDestinationKey& key)
{
    auto g = core_->lock();
    auto& gr = requireGroup(st(), key.groupId);
    // A destination that is not in the group leaves the list as it was; only an unknown group
    // throws.
    gr.destinations.erase(std::remove(gr.destinations.begin(), gr.destinations.end(), key.destinationId), gr.destinations.end());
}

bool ScenarioImpl::hasGroupDestination(const GroupDestinationKey& key)
{
    auto g = core_->lock();
    auto* gr = group(st(), key.groupId);
    return gr && contains(gr->destinations, key.destinationId);
}

std::vector<Id> ScenarioImpl::getGroupDestinationIds(Id groupId)
{
    auto g = core_->lock();
    return requireGroup(st(), groupId).destinations;
}

bool ScenarioImpl::hasPredefinedDestinations(Id modelId) { return getPredefinedDestinationsId(modelId) != UNDEFINED_ID; }

Id ScenarioImpl::getPredefinedDestinationsId(Id modelId)
{
    auto g = core_->lock();
    auto& p = st().predefined;
    auto it = p.find(modelId);
    return it == p.end() ? UNDEFINED_ID : it->second;
}

// UNDEFINED_ID clears the entry instead of being stored, so hasPredefinedDestinations turns false
// again.
void ScenarioImpl::setPredefinedDestinationsId(Id modelId, Id variableId)
{
    auto g = core_->lock();
    if (variableId == UNDEFINED_ID) st().predefined.erase(modelId);
    else st().predefined[modelId] = variableId;
}

// A destination without an entry answers with default settings, and nothing is stored by asking.
// Recovery settings work the same way.
StockPileSettings ScenarioImpl::getStockPileSettings(Id destinationId)
{
    auto g = core_->lock();
    auto& m = st().stockpiles;
    auto it = m.find(destinationId);
    return it == m.end() ? StockPileSettings() : it->second;
}

void ScenarioImpl::setStockPileSettings(Id destinationId, const StockPileSettings& settings)
{
    auto g = core_->lock();
    st().stockpiles[destinationId] = settings;
}

RecoverySettings ScenarioImpl::getRecoverySettings(const RecoveryKey& key)
{
    auto g = core_->lock();
    auto& m = st().recoveries;
    auto it = m.find(key);
    return it == m.end() ? RecoverySettings() : it->second;
}

void ScenarioImpl::setRecoverySettings(const RecoveryKey& key, const RecoverySettings& settings)
{
    auto g = core_->lock();
    st().recoveries[key] = settings;
}

ConfigurationSettings ScenarioImpl::getConfigurationSettings(Id modelId)
{
    auto g = core_->lock();
    auto& m = st().configurations;
    auto it = m.find(modelId);
    // The scenario's own entry wins. Without one, the model's set-up is read afresh on each call
    // and not stored here, so later changes to it show through.
    if (it != m.end()) return it->second;
    // Until edited, a scenario follows the project's set-up of the model.
    if (auto* model = core_->working.model(modelId)) return model->configuration;
    return ConfigurationSettings();
}

// The first write cuts the scenario loose from the model's set-up, even if the values are equal.
// detachModel removes the entry, and with it the override.
void ScenarioImpl::setConfigurationSettings(Id modelId, const ConfigurationSettings& settings)
{
    auto g = core_->lock();
    st().configurations[modelId] = settings;
}

EconomicSettings ScenarioImpl::getEconomicSettings()
{
    auto g = core_->lock();
    // An optional without a value stays unset in the state and only the answer is filled with
    // defaults. The reports settings below follow the same pattern.
    return st().economicSettings.value_or(EconomicSettings());
}

void ScenarioImpl::setEconomicSettings(const EconomicSettings& settings)
{
    auto g = core_->lock();
    st().economicSettings = settings;
}

ReportsSettings ScenarioImpl::getReportsSettings()
{
    auto g = core_->lock();
    return st().reportsSettings.value_or(ReportsSettings());
}

void ScenarioImpl::setReportsSettings(const ReportsSettings& settings)
{
    auto g = core_->lock();
    st().reportsSettings = settings;
}

std::vector<Period> ScenarioImpl::getPeriodFroms()
{
    auto g = core_->lock();
    return periodStarts(st());
}

// The new range goes to the end of the list and its start is derived from the ranges before it:
// after ranges ending at 5 and 10 this returns 11. That start can change later when an earlier
// range is edited or erased.
Period ScenarioImpl::createPeriod(const PeriodSettings& settings)
{
    checkPeriodEnd(settings);
    auto g = core_->lock();
    auto& s = st();
    // Keys count up instead of following the position, so a new range does not pick up the key,
    // and thereby the entries, of a range that was erased.
    s.ranges.push_back({s.nextRangeKey++, settings});
    return periodStarts(s).back();
}

// Any period inside the range selects it, not just its first. Later ranges move up: with the ends
// 5, 10 and open the starts are 1, 6 and 11, and erasing the second lets the last one start at 6.
void ScenarioImpl::erasePeriod(Period periodFrom)
{
    auto g = core_->lock();
    auto& s = st();
    auto i = rangeIndex(s, periodFrom);
    if (!i) throw IException(ErrorCode::NOT_FOUND, "No period range of scenario '" + s.settings.name + "' holds period " + std::to_string(periodFrom));
    // The entries go while the range still exists, because its key is read from it.
    dropRangeEntries(s, s.ranges[*i].key);
    s.ranges.erase(s.ranges.begin() + static_cast<std::ptrdiff_t>(*i));
}

PeriodSettings ScenarioImpl::getPeriodSettings(Period period)
{
    auto g = core_->lock();
    auto& s = st();
    auto i = rangeIndex(s, period);
    if (!i) throw IException(ErrorCode::NOT_FOUND, "No period range of scenario '" + s.settings.name + "' holds period " + std::to_string(period));
    return s.ranges[*i].settings;
}

// A new end shifts the ranges that follow: changing 5 to 8 moves the next start from 6 to 9.
// Limits and fields move along with their ranges since they hang on the key. If the next range
// ended at 7, that end now lies before its start and counts as open.
void ScenarioImpl::setPeriodSettings(Period periodFrom, const PeriodSettings& settings)
{
    checkPeriodEnd(settings);
    auto g = core_->lock();
    auto& s = st();
    auto i = rangeIndex(s, periodFrom);
    if (!i) throw IException(ErrorCode::NOT_FOUND, "No period range of scenario '" + s.settings.name + "' holds period " + std::to_string(periodFrom));
    s.ranges[*i].settings = settings;
}

// A period outside the ranges is answered like an unset limit instead of throwing, so a caller
// cannot tell the two apart from the value.
double ScenarioImpl::getProduction(const PeriodRouteKey& key)
{
    auto g = core_->lock();
    auto& s = st();
    if (auto k = rangeKeyOf(s, key.periodFrom)) {
        auto it = s.production.find({*k, key.routeType, key.routeId});
        if (it != s.production.end()) return it->second;
    }
    // Unset: a process must be given a capacity, every other route is unlimited.
    auto* d = core_->working.destination(key.routeId);
    // An id that names no destination leaves d null and so gives the unlimited value. Only an
    // existing destination of type PROCESS yields UNDEFINED_VALUE.
    return d && d->type == DestinationType::PROCESS ? UNDEFINED_VALUE : UNLIMITED_VALUE;
}

void ScenarioImpl::setProduction(const PeriodRouteKey& key, double value)
{
    auto g = core_->lock();
    auto& s = st();
    // The range is looked up while the key is being built, so a period outside the ranges throws
    // before the map gains an entry. The other setters for a period do the same.
    s.production[{requireRange(s, key.periodFrom), key.routeType, key.routeId}] = value;
}

bool ScenarioImpl::hasEconomic(const PeriodEconomicKey& key) { return getEconomicId(key) != UNDEFINED_ID; }

// Both a period outside the ranges and a missing entry give UNDEFINED_ID; hasEconomic builds on
// that.
Id ScenarioImpl::getEconomicId(const PeriodEconomicKey& key)
{
    auto g = core_->lock();
    auto& s = st();
    auto k = rangeKeyOf(s, key.periodFrom);
    if (!k) return UNDEFINED_ID;
    auto it = s.economic.find({*k, key.destinationId, key.modelId});
    return it == s.economic.end() ? UNDEFINED_ID : it->second;
}

void ScenarioImpl::setEconomicId(const PeriodEconomicKey& key, Id variableId)
{
    auto g = core_->lock();
    auto& s = st();
    // The range is required even when the call only clears the field, so clearing outside the
    // ranges throws as well.
    auto k = std::make_tuple(requireRange(s, key.periodFrom), key.destinationId, key.modelId);
    if (variableId == UNDEFINED_ID) s.economic.erase(k);
    else s.economic[k] = variableId;
}

// There is no default for a constraint: a missing range and a missing entry both throw NOT_FOUND.
// getSumConstraintSettings does the same, while the operational settings fall back to defaults.
AverageConstraintSettings ScenarioImpl::getAverageConstraintSettings(const PeriodVariableConstraintKey& key)
{
    auto g = core_->lock();
    auto& s = st();
    if (auto k = rangeKeyOf(s, key.periodFrom)) {
        auto it = s.average.find({*k, key.routeType, key.routeId, key.modelId, key.variableId});
        if (it != s.average.end()) return it->second;
    }
    throw IException(ErrorCode::NOT_FOUND, "No average constraint is stored under this key");
}

void ScenarioImpl::setAverageConstraintSettings(const PeriodVariableConstraintKey& key, const AverageConstraintSettings& v)
{
    auto g = core_->lock();
    auto& s = st();
    s.average[{requireRange(s, key.periodFrom), key.routeType, key.routeId, key.modelId, key.variableId}] = v;
}

SumConstraintSettings ScenarioImpl::getSumConstraintSettings(const PeriodVariableConstraintKey& key)
{
    auto g = core_->lock();
    auto& s = st();
    if (auto k = rangeKeyOf(s, key.periodFrom)) {
        auto it = s.sum.find({*k, key.routeType, key.routeId, key.modelId, key.variableId});
        if (it != s.sum.end()) return it->second;
    }
    throw IException(ErrorCode::NOT_FOUND, "No sum constraint is stored under this key");
}

void ScenarioImpl::setSumConstraintSettings(const PeriodVariableConstraintKey& key, const SumConstraintSettings& v)
{
    auto g = core_->lock();
    auto& s = st();
    s.sum[{requireRange(s, key.periodFrom), key.routeType, key.routeId, key.modelId, key.variableId}] = v;
}

OperationalConstraintSettings ScenarioImpl::getOperationalConstraintSettings(const PeriodOperationalKey& key)
{
    auto g = core_->lock();
    auto& s = st();
    if (auto k = rangeKeyOf(s, key.periodFrom)) {
        auto it = s.operational.find({*k, key.modelId});
        if (it != s.operational.end()) return it->second;
    }
    return OperationalConstraintSettings();
}

void ScenarioImpl::setOperationalConstraintSettings(const PeriodOperationalKey& key,
                                                    const OperationalConstraintSettings& v)
{
    auto g = core_->lock();
    auto& s = st();
    s.operational[{requireRange(s, key.periodFrom), key.modelId}] = v;
}

// Makes the working state of the scenario the committed one, all except its result.
bool ScenarioImpl::push()
{
    auto g = core_->lock();
    ScenarioState copy = st();
    core_->storeEdits([&] {
        auto& c = core_->scenario(core_->committed, id_);
        // The committed result is moved into the copy first, because the next line overwrites the
        // whole record. In the other order the working result would take its place.
        copy.result = std::move(c.result);  // result metadata has its own push
        c = std::move(copy);
        core_->commit();
    });
    return true;
}

// Discards the unpushed edits of the scenario. The working result is taken out before the record
// is overwritten and put back afterwards, so edits to the result's settings survive;
// ResultImpl::fetch is the one that resets those.
bool ScenarioImpl::fetch()
{
    auto g = core_->lock();
    auto& w = st();
    std::optional<store::ResultState> result = std::move(w.result);
    w = core_->scenario(core_->committed, id_);
    w.result = std::move(result);
    return true;
}

Id ScenarioImpl::copy(Id treeId, bool copyResult)
{
    auto g = core_->lock();
    st();
    return copyScenarioNow(*core_, id_, treeId, copyResult);
}

// Null means that the working state has no result. The object holds only the scenario's id and
// looks the result up on each call, so it shows a newer result after createResult and throws once
// the result is erased.
std::shared_ptr<IResult> ScenarioImpl::getResult()
{
    auto g = core_->lock();
    if (!st().result) return nullptr;
    return std::make_shared<ResultImpl>(core_, id_);
}

// Replaces whatever result the scenario has by an empty one. The limit is checked before the lock
// and before anything is touched, so a refused call leaves the present result alone.
void ScenarioImpl::createResult(size_t nPeriods)
{
    // The engine's horizon: a result of more periods would only fill the disk.
    // An empty result (nothing scheduled) stays possible: stored files and the viewer know it.
    if (nPeriods > MAX_PERIODS)
        throw IException(ErrorCode::INVALID_ARGUMENT, "A result holds at most " + std::to_string(MAX_PERIODS) +
                                                          " periods, not " + std::to_string(nPeriods));
    auto g = core_->lock();
    st();
    // Made whole or not at all: a result that could not be made leaves no result being
    // written that a later push would publish.
    core_->storeEdits([&] { stageResult(nPeriods); }, true);
}

// Works in a fixed order: remember the stored result, erase the present one, build the new
// records, then add them in one edit. The caller must hold the lock and run it inside storeEdits.
void ScenarioImpl::stageResult(size_t nPeriods)
{
    // The file keeps the scenario's stored result until the new one is published (by the
    // result's push or the project's), so that a kill leaves the one or the other whole.
    if (!core_->staged.count(id_)) {
        // Taken only if nothing is staged yet. A second createResult before the push keeps the
        // first snapshot, which still describes the published result and not the unfinished one
        // now being replaced.
        StagedResult keep;
        const auto& c = core_->scenario(core_->committed, id_);
        keep.published = c.result;
        if (c.result) {
            // Whole records are kept, not just ids, because eraseResultNow below removes these
            // fields and surfaces from the models. The topography is not removed and needs no
            // copy.
            for (auto& [k, vid] : c.result->variables)
                if (auto* m = core_->committed.model(std::get<0>(k)))
                    if (auto* v = store::findVariable(*m, vid)) keep.publishedVariables.emplace_back(m->id, *v);
            for (auto& [k, sid] : c.result->surfaces)
                if (std::get<1>(k) == ResultSurfaceType::PERIOD)
                    if (auto* m = core_->committed.model(std::get<0>(k)))
                        if (auto* x = store::findSurface(*m, sid)) keep.publishedSurfaces.emplace_back(m->id, *x);
        }
        // Must happen before the erase: afterwards the committed state can no longer tell what was
        // published.
        core_->staged[id_] = std::move(keep);
    }
    // An earlier result that was not published yet goes for good.
    eraseResultNow(*core_, id_);
    auto& s = st();
    store::ResultState r;
    r.serial = core_->allocateId();
    r.nPeriods = nPeriods;
    std::vector<std::pair<Id, store::VariableState>> vars;
    std::vector<std::pair<Id, store::SurfaceState>> surfs;
    for (Id mid : s.models) {
        auto& m = core_->model(core_->working, mid);
        // One value per block for the fields and one per column of blocks for the surfaces: a grid
        // of 10 x 20 x 5 gives 1000 and 200.
        uint64_t cells = m.grid.sizes.x * m.grid.sizes.y * m.grid.sizes.z;
        uint64_t cells2 = m.grid.sizes.x * m.grid.sizes.y;
        for (auto t : {ResultVariableType::MINED_BLOCK, ResultVariableType::PERIOD_MINED,
                       ResultVariableType::PERIOD_PROCESSED, ResultVariableType::DESTINATION}) {
            // Each attached model gets four whole-number fields, filled with 0 until the real
            // values are written.
            store::VariableState v;
            v.id = core_->allocateId();
            // Names must also differ from those in vars, as the fields made in this loop join the
            // model only at the end.
            v.settings.name = uniqueIn(s.settings.name + " " + resultWord(t), [&](const std::string& n) {
                if (variableNameTaken(m, n)) return true;
                for (auto& [mm, x] : vars)
                    if (mm == mid && x.settings.name == n) return true;
                return false;
            });
            v.type = VariableType::OTHER;
            v.source = VariableSource::RESULT;
            v.dataType = DataType::INT;
            v.nBlocks = cells;
            v.columns.push_back(makeFillRef(DataType::INT, cells, int32_t(0)));
            r.variables[{mid, t}] = v.id;
            vars.emplace_back(mid, v);
        }
        // The topography is found by its exact name, and the first match is taken. If there is
        // none, one is made with NaN everywhere and the source USER, so it survives the erasing of
        // this result and the next createResult finds it again.
        Id topo = UNDEFINED_ID;
        for (auto& x : m.surfaces)
            if (x.settings.name == "topography") {
                topo = x.id;
                break;
            }
        if (topo == UNDEFINED_ID) {
            store::SurfaceState t;
            t.id = topo = core_->allocateId();
            t.settings.name = "topography";
            t.source = SurfaceSource::USER;
            t.column = makeFillRef(DataType::DOUBLE, cells2, std::nan(""));
            surfs.emplace_back(mid, t);
        }
        // The topography has no period, so it is filed under UNDEFINED_PERIOD. getSurfaceId puts
        // the same value into its key and would miss the entry otherwise.
        r.surfaces[{mid, ResultSurfaceType::TOPOGRAPHY, UNDEFINED_PERIOD}] = topo;
        // Periods count from 1, matching periodStarts. Two models and three periods make six
        // surfaces, and with nPeriods at 0 the loop adds none.
        for (Period p = 1; p <= nPeriods; ++p) {
            store::SurfaceState x;
            x.id = core_->allocateId();
            x.settings.name = s.settings.name + ".Period" + std::to_string(p);
            x.source = SurfaceSource::RESULT;
            x.column = makeFillRef(DataType::DOUBLE, cells2, std::nan(""));
            r.surfaces[{mid, ResultSurfaceType::PERIOD, p}] = x.id;
            surfs.emplace_back(mid, x);
        }
    }
    // Lists the ids of all objects made for this staging, a newly made topography included.
    // Clearing comes first because an earlier staging of the same scenario may have left its ids
    // here.
    auto& made = core_->staged[id_].made;
    made.clear();
    for (auto& [m, v] : vars) made.insert(v.id);
    for (auto& [m, x] : surfs) made.insert(x.id);
    // Fields, surfaces and the result that names them enter in one edit, so no state shows a
    // result whose objects are missing.
    core_->structural([&](ProjectState& state) {
        for (auto& [m, v] : vars) core_->model(state, m).variables.push_back(v);
        for (auto& [m, x] : surfs) core_->model(state, m).surfaces.push_back(x);
        core_->scenario(state, id_).result = r;
    });
}

void ScenarioImpl::eraseResult()
{
    auto g = core_->lock();
    st();
    eraseBothResultsNow(*core_, id_);
}

// Judges the working state, so edits that are not pushed yet count. The lock taken here is the one
// checkScenario needs its caller to hold.
ScenarioValidation ScenarioImpl::validate()
{
    auto g = core_->lock();
    return checkScenario(*core_, st());
}

// ---------------------------------------------------------------- IResult

store::ResultState& ResultImpl::state(ProjectState& s)
{
    // Works on whichever state is passed in, and throws if the scenario has no result there. The
    // reference is good only while the lock is held and the result is not replaced.
    auto& sc = core_->scenario(s, scenarioId_);
    if (!sc.result) throw IException(ErrorCode::UNKNOWN_ID, "Scenario '" + sc.settings.name + "' has no result");
    return *sc.result;
}

ResultInfo ResultImpl::getInfo()
{
    auto g = core_->lock();
    auto& r = state(core_->working);
    return {r.settings.processingTime, r.nPeriods, r.settings.warnings};
}

ResultSettings ResultImpl::getSettings()
{
    auto g = core_->lock();
    return state(core_->working).settings;
}

// Stays in the working state until the result's own push; the scenario's push does not carry it
// over.
void ResultImpl::setSettings(const ResultSettings& settings)
{
    auto g = core_->lock();
    state(core_->working).settings = settings;
}

Id ResultImpl::getVariableId(const ResultVariableKey& key)
{
    auto g = core_->lock();
    auto& m = state(core_->working).variables;
    auto it = m.find({key.modelId, key.type});
    return it == m.end() ? UNDEFINED_ID : it->second;
}

Id ResultImpl::getSurfaceId(const ResultSurfaceKey& key)
{
    auto g = core_->lock();
    auto& m = state(core_->working).surfaces;
    // The period given for a topography is ignored in favour of the one it was filed under, so
    // callers need not set it.
    Period p = key.type == ResultSurfaceType::TOPOGRAPHY ? UNDEFINED_PERIOD : key.periodId;
    auto it = m.find({key.modelId, key.type, p});
    return it == m.end() ? UNDEFINED_ID : it->second;
}

std::vector<Id> ResultImpl::getSurfaceIds(Id modelId)
{
    auto g = core_->lock();
    std::vector<Id> out;
    for (auto& [k, id] : state(core_->working).surfaces)  // map order: by period
        if (std::get<0>(k) == modelId && std::get<1>(k) == ResultSurfaceType::PERIOD) out.push_back(id);
    return out;
}

std::shared_ptr<IColumn> ResultImpl::readIndicator(const ResultIndicatorKey& key)
{
    auto g = core_->lock();
    auto& m = state(core_->working).indicators;
    auto it = m.find(key);
    if (it == m.end()) throw IException(ErrorCode::NOT_FOUND, "No indicator is stored under this key");
    // The values are copied into a new column, so changing that column does not alter the stored
    // indicator.
    return std::make_shared<Column>(Column::Store(DoubleVector(it->second.begin(), it->second.end())));
}

// Indicators do not wait for push: the values go into the working and the committed state at once.
// The column is checked and converted before the lock is taken, which keeps the lock short.
void ResultImpl::pushIndicator(const ResultIndicatorKey& key, std::shared_ptr<IColumn> column)
{
    if (!column) throw IException(ErrorCode::INVALID_ARGUMENT, "No column given");
    // After the conversion the store holds a DoubleVector, which the std::get on the next line
    // depends on; it throws for another type.
    auto c = Column::convert(*column, DataType::DOUBLE);
    auto& stored = std::get<DoubleVector>(c->store());
    std::vector<double> values(stored.begin(), stored.end());
    auto g = core_->lock();
    // Also serves as the check that there is a result, since state throws before anything has been
    // written. The serial tells the storage which result of the scenario the values belong to.
    uint64_t serial = state(core_->working).serial;
    // A result being written takes its indicators along when it is published.
    if (!core_->staged.count(scenarioId_)) core_->storage->commitIndicator(scenarioId_, serial, key, values);
    // Memory follows only after the storage call, so a write that throws leaves both states as
    // they were. The first assignment copies and the second moves, so their order must stay.
    state(core_->working).indicators[key] = values;
    state(core_->committed).indicators[key] = std::move(values);
    core_->foldIfDue();
}

std::vector<ResultIndicatorKey> ResultImpl::getIndicatorKeys()
{
    auto g = core_->lock();
    std::vector<ResultIndicatorKey> out;
    for (auto& [k, v] : state(core_->working).indicators) out.push_back(k);
    return out;
}

// Resets the settings alone. Indicators need no fetch because pushIndicator keeps both states
// equal.
bool ResultImpl::fetch()
{
    auto g = core_->lock();
    state(core_->working).settings = state(core_->committed).settings;
    return true;
}

bool ResultImpl::push()
{
    auto g = core_->lock();
    core_->storeEdits([&] {
        state(core_->committed).settings = state(core_->working).settings;
        // With a staged result, this push is what publishes it in place of the stored one. Without
        // one only the settings changed, and a plain commit is enough. The settings are copied
        // first so that either way includes them.
        if (core_->staged.count(scenarioId_)) core_->publishResult(scenarioId_);
        else core_->commit();
    });
    return true;
}

}  // namespace oldb::impl
