// Models, their fields and surfaces.
#include "oldb/impl/Detached.h"
#include "oldb/impl/Grid.h"
#include "oldb/impl/Objects.h"
#include "oldb/parse/Binding.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace oldb::impl {

using store::ColumnRef;
using store::ModelState;
using store::ProjectState;

// Tries "Pit - copy", then "Pit - copy (2)", "Pit - copy (3)" and so on until taken returns false.
// The base is not stripped first, so a copy of "Pit - copy" starts at "Pit - copy - copy".
std::string uniqueName(const std::string& base, const std::function<bool(const std::string&)>& taken)
{
    std::string name = base + " - copy";
    for (int n = 2; taken(name); ++n) name = base + " - copy (" + std::to_string(n) + ")";
    return name;
}

void reorderIds(std::vector<Id>& ids, const std::vector<Id>& orderedIds)
{
    // Comparing sorted copies catches missing, unknown and repeated ids at once: for ids 1, 2, 3
    // the order 2, 2, 1 sorts to 1, 2, 2 and is refused. ids is assigned after the check, so a
    // refusal leaves it as it was.
    std::vector<Id> a = ids, b = orderedIds;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) throw IException(ErrorCode::INVALID_ARGUMENT, "The new order must list every id exactly once");
    ids = orderedIds;
}

static ColumnRef fillRef(DataType type, uint64_t size, Data value)
{
    // Describes a column by a single value and a length, without building a Column of that many
    // values.
    ColumnRef r;
    r.kind = ColumnRef::Kind::Fill;
    r.dataType = type;
    r.size = size;
    r.fill = std::move(value);
    return r;
}

// Checks a new field against the model and builds its state without adding it to the project, so
// several fields can be staged and a refusal of one comes before any is committed. vsource is used
// in place of info.source, and the id is left for commitVariables to set. The columns must already
// have info.dataType.
store::VariableState stageVariable(Core& core, Id modelId, const VariableInfo& info, std::vector<ColumnRef> columns,
                                   VariableSource vsource)
{
    // A nameless field could not be told apart on any page nor written as CSV.
    if (info.name.find_first_not_of(" \t") == std::string::npos)
        throw IException(ErrorCode::INVALID_ARGUMENT, "A field needs a name");
    if (columns.empty()) throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + info.name + "' has no column");
    // Nothing is stored that the file could not be opened with again.
    if (!store::knownValue(info.type) || !store::knownValue(info.unit) || !store::knownValue(info.dataType))
        throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + info.name + "' has an unknown type, unit or data type");
    auto& m = core.model(core.working, modelId);
    GridInfo g = m.grid;
    // A field needs one value per cell in each column: sizes 4, 3 and 2 make 24.
    uint64_t cells = g.sizes.x * g.sizes.y * g.sizes.z;
    for (auto& c : columns)
        if (c.size != cells)
            throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + info.name + "' has " + std::to_string(c.size) +
                                                              " values, but the model has " + std::to_string(cells) + " cells");
    store::VariableState v;
    v.settings = VariableSettings(info.name, info.unit);
    v.type = info.type;
    v.source = vsource;
    v.dataType = info.dataType;
    v.nBlocks = cells;
    v.expression = info.expression;
    v.columns = std::move(columns);
    return v;
}

store::VariableState stageVariable(Core& core, Id modelId, const VariableInfo& info,
                                   const std::vector<std::shared_ptr<Column>>& columns, VariableSource vsource)
{
    // Turns in-memory columns into refs, so that both overloads go through the same checks.
    std::vector<ColumnRef> refs;
    for (auto& c : columns) refs.push_back(store::pendingRef(c));
    return stageVariable(core, modelId, info, std::move(refs), vsource);
}

// Adds the staged fields, and new validity flags if given, in one structural edit, and returns the
// ids in the order of staged. The shared isValid column is updated after the edit, so an edit that
// throws leaves its holders with the old flags.
std::vector<Id> commitVariables(Core& core, Id modelId, std::vector<store::VariableState> staged,
                                std::shared_ptr<const Column> validity, const std::function<void(double)>& progress)
{
    std::vector<Id> ids;
    // Ids are drawn before the edit, so whichever state the edit runs on receives the same ones.
    for (auto& v : staged) ids.push_back(v.id = core.allocateId());
    // The new flags join with the fields, in the same commit.
    const ColumnRef flags = validity ? store::pendingRef(validity) : ColumnRef();
    core.structural([&](ProjectState& s) {
        auto& m = core.model(s, modelId);
        for (auto& v : staged) m.variables.push_back(v);
        if (validity)
            if (auto* valid = store::findVariable(m, IModel::IS_VALID_ID); valid && !valid->columns.empty())
                valid->columns[0] = flags;
    }, progress);
    // Holders of the shared "isValid" column see them too.
    if (validity) core.updateSharedColumn(modelId, IModel::IS_VALID_ID, 0, *validity);
    return ids;
}

Id addVariable(Core& core, Id modelId, IVariable& source, const std::vector<std::shared_ptr<Column>>& columns,
               VariableSource vsource)
{
    // One staged field gives one id, so front has something to return.
    return commitVariables(core, modelId, {stageVariable(core, modelId, source.getInfo(), columns, vsource)}).front();
}

// ---------------------------------------------------------------- refusals

namespace {

// A scenario is locked while it has a committed result or an entry in the committed queue. Both
// are looked up by id in the committed state, so s may come from the working one.
bool locked(Core& core, const store::ScenarioState& s)
{
    if (auto* c = core.committed.scenario(s.id); c && c->result) return true;
    for (auto& q : core.committed.queue)
        if (q.item.scenarioId == s.id) return true;
    return false;
}

// Searches the scenario's settings for references to the field. The model is compared along with
// the field id, because the id alone does not tell fields apart: copyModelNow leaves the ids of
// the copied fields unchanged.
bool scenarioUsesVariable(const store::ScenarioState& s, Id m, Id v)
{
    for (auto& [k, id] : s.economic)
        if (std::get<2>(k) == m && id == v) return true;
    // An average can refer to the field in two places: in its key and as the weight in its value.
    for (auto& [k, a] : s.average)
        if (std::get<3>(k) == m && (std::get<4>(k) == v || a.weightId == v)) return true;
    for (auto& [k, a] : s.sum)
        if (std::get<3>(k) == m && std::get<4>(k) == v) return true;
    // Here too the field may stand in the key or in the value, and either one counts.
    for (auto& [k, r] : s.recoveries)
        if (k.modelId == m && (k.variableId == v || r.variableId == v)) return true;
    if (auto it = s.configurations.find(m); it != s.configurations.end())
        if (it->second.densityVariableId == v || it->second.slopeVariableId == v) return true;
    if (auto it = s.predefined.find(m); it != s.predefined.end() && it->second == v) return true;
    return false;
}

}  // namespace

// Returns the reason why a field must stay, or an empty string when it may go. Fixed fields are
// tested first, then committed results, then use by locked scenarios. A scenario that uses the
// field but is not locked does not hold it back.
std::string variableEraseRefusal(Core& core, Id modelId, Id variableId)
{
    auto& v = core.variable(core.working, modelId, variableId);
    if (variableId == IModel::IS_VALID_ID) return "the block-validity field cannot be removed";
    if (v.type == VariableType::X || v.type == VariableType::Y || v.type == VariableType::Z)
        return "the coordinate fields cannot be removed";
    for (auto& s : core.working.scenarios) {
        if (auto* c = core.committed.scenario(s.id); c && c->result)
            for (auto& [k, id] : c->result->variables)
                if (std::get<0>(k) == modelId && id == variableId) return "it is part of the result of scenario '" + s.settings.name + "'";
        if (locked(core, s) && scenarioUsesVariable(s, modelId, variableId))
            return "it is required by a scenario in the execution queue or by a scenario with results";
    }
    return {};
}

// Follows the same contract as variableEraseRefusal: an empty string permits the removal. A
// surface of a committed result is refused whatever its type, PERIOD ones in the first loop with
// the scenario's name, the others in the last loop with a general reason.
std::string surfaceEraseRefusal(Core& core, Id modelId, Id surfaceId)
{
    core.surface(core.working, modelId, surfaceId);
    for (auto& s : core.working.scenarios) {
        if (auto* c = core.committed.scenario(s.id); c && c->result)
            for (auto& [k, id] : c->result->surfaces)
                if (std::get<0>(k) == modelId && id == surfaceId &&
                    std::get<1>(k) == ResultSurfaceType::PERIOD)
                    return "it is part of the result of scenario '" + s.settings.name + "'";
        if (!locked(core, s)) continue;
        // Operational settings can name a surface in two roles, and either one holds it.
        for (auto& [k, o] : s.operational)
            if (std::get<1>(k) == modelId && (o.restrictMiningId == surfaceId || o.forceMiningId == surfaceId))
                return "it is required by a scenario in the execution queue or by a scenario with results";
        // A scenario with a committed result counts as locked, so the continue above has not
        // skipped it.
        if (auto* c = core.committed.scenario(s.id); c && c->result)
            for (auto& [k, id] : c->result->surfaces)
                if (std::get<0>(k) == modelId && id == surfaceId) return "it is required by a scenario with results";
    }
    return {};
}

// Removes the field without asking variableEraseRefusal, so the caller must do that first and keep
// the lock in between. An id that is not in the list leaves the list as it is.
void eraseVariableNow(Core& core, Id modelId, Id variableId)
{
    core.structural([&](ProjectState& s) {
        auto& vars = core.model(s, modelId).variables;
        vars.erase(std::remove_if(vars.begin(), vars.end(), [&](auto& v) { return v.id == variableId; }), vars.end());
    });
    // Follows the edit, so an edit that throws does not cost the field its held columns.
    core.dropColumns(modelId, variableId);
}

// The surface counterpart of eraseVariableNow, with the same duty on the caller to ask
// surfaceEraseRefusal first.
void eraseSurfaceNow(Core& core, Id modelId, Id surfaceId)
{
    core.structural([&](ProjectState& s) {
        auto& v = core.model(s, modelId).surfaces;
        v.erase(std::remove_if(v.begin(), v.end(), [&](auto& x) { return x.id == surfaceId; }), v.end());
    });
    // The 0 fills the position of the field id; the third argument names the surface.
    core.dropColumns(modelId, 0, surfaceId);
}

Id copyModelNow(Core& core, Id modelId)
{
    // A copy by value, changed freely before it joins the project. Only the model id is new:
    // fields and surfaces keep theirs, so fixed ids such as IS_VALID_ID work in the copy too.
    // Column refs are taken over as they stand, which is why ModelImpl::copy writes changed
    // columns first.
    ModelState m = core.model(core.working, modelId);
    m.id = core.allocateId();
    // Compared with the working models, so a name that was set but not yet pushed counts as taken.
    m.settings.name = uniqueName(m.settings.name, [&](const std::string& n) {
        for (auto& x : core.working.models)
            if (x.settings.name == n) return true;
        return false;
    });
    // Result fields and surfaces stay with the scenario that made them.
    m.variables.erase(std::remove_if(m.variables.begin(), m.variables.end(),
                                     [](auto& v) { return v.source == VariableSource::RESULT; }),
                      m.variables.end());
    m.surfaces.erase(std::remove_if(m.surfaces.begin(), m.surfaces.end(),
                                    [](auto& v) { return v.source == SurfaceSource::RESULT; }),
                     m.surfaces.end());
    core.structural([&](ProjectState& s) { s.models.push_back(m); });
    return m.id;
}

// ---------------------------------------------------------------- IVariable

VariableInfo VariableImpl::getInfo()
{
    // The handle keeps ids rather than a pointer into the state. The field is looked up again
    // under the lock on each call, since adding, erasing or reordering fields can move it within
    // its vector.
    auto g = core_->lock();
    auto& v = core_->variable(core_->working, modelId_, id_);
    return {v.id, v.settings.name, v.settings.unit, v.type, v.source, v.dataType, v.columns.size(), v.nBlocks, v.expression};
}

VariableSettings VariableImpl::getSettings()
{
    auto g = core_->lock();
    return core_->variable(core_->working, modelId_, id_).settings;
}

// Changes the working state alone. push carries the settings over to the committed state, and
// fetch puts the committed ones back.
void VariableImpl::setSettings(const VariableSettings& settings)
{
    if (!store::knownValue(settings.unit))
        throw IException(ErrorCode::INVALID_ARGUMENT, "Unknown unit " + std::to_string(int64_t(settings.unit)));
    auto g = core_->lock();
    core_->variable(core_->working, modelId_, id_).settings = settings;
}

std::shared_ptr<IColumn> VariableImpl::readColumn(size_t index) { return core_->variableColumn(modelId_, id_, index); }

// The ref is copied under the lock and read after its release, so a long read does not hold up
// other callers.
std::shared_ptr<IColumn> VariableImpl::readColumnRange(size_t index, size_t first, size_t count)
{
    ColumnRef ref;
    {
        auto g = core_->lock();
        auto& v = core_->variable(core_->working, modelId_, id_);
        if (index >= v.columns.size())
            throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + v.settings.name + "' has no column " + std::to_string(index));
        ref = v.columns[index];
    }
    return core_->readRef(ref, first, count);
}

// Stores new values at once, without waiting for push. The column is converted to the field's data
// type and measured before the edit starts, so a column of the wrong length changes nothing.
void VariableImpl::pushColumn(size_t index, std::shared_ptr<IColumn> column)
{
    if (!column) throw IException(ErrorCode::INVALID_ARGUMENT, "No column given");
    auto g = core_->lock();
    auto& v = core_->variable(core_->working, modelId_, id_);
    if (index >= v.columns.size())
        throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + v.settings.name + "' has no column " + std::to_string(index));
    auto c = Column::convert(*column, v.dataType);
    if (c->size() != v.nBlocks)
        throw IException(ErrorCode::INVALID_ARGUMENT, "The column has " + std::to_string(c->size()) +
                                                          " values; field '" + v.settings.name + "' has " +
                                                          std::to_string(v.nBlocks));
    core_->storeEdits([&] {
        core_->replaceVariableColumn(modelId_, id_, index, *c);
        core_->commit();
    });
    // Comes after the commit, so that holders of the shared column are not shown values that
    // failed to be stored.
    core_->updateSharedColumn(modelId_, id_, index, *c);
}

// Writes the changed columns, then copies the settings to the committed state, and commits last so
// that the one commit covers both.
bool VariableImpl::push()
{
    auto g = core_->lock();
    // The result is unused: the lookup is made here so that a field that is gone is met before
    // storeEdits begins.
    core_->variable(core_->working, modelId_, id_);
    core_->storeEdits([&] {
        core_->writeModifiedColumns(modelId_, id_);
        core_->variable(core_->committed, modelId_, id_).settings = core_->variable(core_->working, modelId_, id_).settings;
        core_->commit();
    });
    return true;
}

bool VariableImpl::fetch()
{
    auto g = core_->lock();
    // Replaces the whole working state of the field, so settings that were not pushed are lost.
    // The held columns are dropped next, as changed values would otherwise outlive the state they
    // belonged to.
    core_->variable(core_->working, modelId_, id_) = core_->variable(core_->committed, modelId_, id_);
    core_->dropColumns(modelId_, id_);
    return true;
}

Id VariableImpl::copy()
{
    auto g = core_->lock();
    store::VariableState v = core_->variable(core_->working, modelId_, id_);
    // The copy takes the field's values as they are changed: they are stored with it.
    core_->storeEdits([&] {
        core_->writeModifiedColumns(modelId_, id_);
        // Read again after the write, because the state taken above may still refer to the columns
        // as they were before it.
        v = core_->variable(core_->working, modelId_, id_);
        auto& m = core_->model(core_->working, modelId_);
        // The name has to be free among the fields of this model; other models and surfaces are
        // not looked at.
        v.settings.name = uniqueName(v.settings.name, [&](const std::string& n) {
            for (auto& x : m.variables)
                if (x.settings.name == n) return true;
            return false;
        });
        // Marks the copy as the user's own even when the original is a result field. copyModelNow
        // therefore carries it along, while it leaves the original out.
        v.source = VariableSource::USER;
        v.id = core_->allocateId();
        core_->structural([&](ProjectState& s) { core_->model(s, modelId_).variables.push_back(v); });
    });
    return v.id;
}

// ---------------------------------------------------------------- ISurface

SurfaceInfo SurfaceImpl::getInfo()
{
    auto g = core_->lock();
    auto& s = core_->surface(core_->working, modelId_, id_);
    // The length is taken from the column ref, so no elevations are read for it.
    return {s.id, s.settings.name, s.source, s.column.size};
}

SurfaceSettings SurfaceImpl::getSettings()
{
    auto g = core_->lock();
    return core_->surface(core_->working, modelId_, id_).settings;
}

void SurfaceImpl::setSettings(const SurfaceSettings& settings)
{
    auto g = core_->lock();
    // As with fields, this stays in the working state until push.
    core_->surface(core_->working, modelId_, id_).settings = settings;
}

std::shared_ptr<IColumn> SurfaceImpl::readColumn() { return core_->surfaceColumn(modelId_, id_); }

// Works like VariableImpl::pushColumn and commits at once. Elevations are converted to DOUBLE
// whatever type comes in, and their number must equal that of the column being replaced.
void SurfaceImpl::pushColumn(std::shared_ptr<IColumn> column)
{
    if (!column) throw IException(ErrorCode::INVALID_ARGUMENT, "No column given");
    auto g = core_->lock();
    auto& s = core_->surface(core_->working, modelId_, id_);
    auto c = Column::convert(*column, DataType::DOUBLE);
    if (c->size() != s.column.size)
        throw IException(ErrorCode::INVALID_ARGUMENT, "The column has " + std::to_string(c->size()) +
                                                          " values; surface '" + s.settings.name + "' has " +
                                                          std::to_string(s.column.size));
    core_->storeEdits([&] {
        core_->replaceSurfaceColumn(modelId_, id_, *c);
        core_->commit();
    });
    // Holders of the shared elevations get the new values once these are committed.
    core_->updateSharedSurface(modelId_, id_, *c);
}

bool SurfaceImpl::push()
{
    auto g = core_->lock();
    core_->surface(core_->working, modelId_, id_);
    core_->storeEdits([&] {
        // Changed elevations go first and the name second, so the commit below takes in both. The
        // 0 again stands in the field id position.
        core_->writeModifiedColumns(modelId_, 0, id_);
        core_->surface(core_->committed, modelId_, id_).settings = core_->surface(core_->working, modelId_, id_).settings;
        core_->commit();
    });
    return true;
}

bool SurfaceImpl::fetch()
{
    auto g = core_->lock();
    // Unpushed changes to the name end here; dropping the held column afterwards does the same for
    // the elevations.
    core_->surface(core_->working, modelId_, id_) = core_->surface(core_->committed, modelId_, id_);
    core_->dropColumns(modelId_, 0, id_);
    return true;
}

Id SurfaceImpl::copy()
{
    auto g = core_->lock();
    store::SurfaceState s;
    core_->storeEdits([&] {
        core_->writeModifiedColumns(modelId_, 0, id_);
        // Taken after the write, so the copy refers to the elevations as they are now, including
        // changes that were not pushed.
        s = core_->surface(core_->working, modelId_, id_);
        auto& m = core_->model(core_->working, modelId_);
        s.settings.name = uniqueName(s.settings.name, [&](const std::string& n) {
            for (auto& x : m.surfaces)
                if (x.settings.name == n) return true;
            return false;
        });
        // Like a copied field, a copied result surface becomes the user's and is kept when the
        // model is copied.
        s.source = SurfaceSource::USER;
        s.id = core_->allocateId();
        core_->structural([&](ProjectState& st) { core_->model(st, modelId_).surfaces.push_back(s); });
    });
    return s.id;
}

// ---------------------------------------------------------------- IModel

ModelInfo ModelImpl::getInfo()
{
    auto g = core_->lock();
    auto& m = core_->model(core_->working, id_);
    return {m.id, m.settings.name};
}

std::shared_ptr<IGrid> ModelImpl::getGrid()
{
    auto g = core_->lock();
    // Built on the first call and shared from then on. Grid keeps its own GridInfo and does not
    // change, so callers may use it after the lock is released. fetch leaves the cached grid in
    // place, which relies on a model's grid staying as it was created.
    if (!grid_) grid_ = std::make_shared<Grid>(core_->model(core_->working, id_).grid);
    return grid_;
}

ModelSettings ModelImpl::getSettings()
{
    auto g = core_->lock();
    return core_->model(core_->working, id_).settings;
}

void ModelImpl::setSettings(const ModelSettings& settings)
{
    auto g = core_->lock();
    core_->model(core_->working, id_).settings = settings;
}

bool ModelImpl::hasVariable(Id id)
{
    auto g = core_->lock();
    // Uses the lookup that yields a pointer, so a model that is gone gives false, as a missing
    // field does.
    auto* m = core_->working.model(id_);
    return m && store::findVariable(*m, id);
}

std::shared_ptr<IVariable> ModelImpl::getVariable(Id id)
{
    auto g = core_->lock();
    // Looked up before the handle is made, because the handle receives the ids and not the state
    // found here.
    core_->variable(core_->working, id_, id);
    return std::make_shared<VariableImpl>(core_, id_, id);
}

// Ids come in the order of the working list, which reorderVariables sets. They are gathered under
// the lock, but the filter runs without it: it is the caller's code, and the handle it receives
// takes the lock when it is asked for something.
std::vector<Id> ModelImpl::getVariableIds(Filter<IVariable> filter)
{
    std::vector<Id> ids;
    {
        auto g = core_->lock();
        for (auto& v : core_->model(core_->working, id_).variables) ids.push_back(v.id);
    }
    if (!filter) return ids;
    std::vector<Id> out;
    for (Id id : ids)
        if (filter(std::make_shared<VariableImpl>(core_, id_, id))) out.push_back(id);
    return out;
}

bool ModelImpl::hasSurface(Id id)
{
    auto g = core_->lock();
    auto* m = core_->working.model(id_);
    return m && store::findSurface(*m, id);
}

std::shared_ptr<ISurface> ModelImpl::getSurface(Id id)
{
    auto g = core_->lock();
    core_->surface(core_->working, id_, id);
    return std::make_shared<SurfaceImpl>(core_, id_, id);
}

// Works as getVariableIds does: the ids are copied under the lock and the filter is called after
// its release.
std::vector<Id> ModelImpl::getSurfaceIds(Filter<ISurface> filter)
{
    std::vector<Id> ids;
    {
        auto g = core_->lock();
        for (auto& v : core_->model(core_->working, id_).surfaces) ids.push_back(v.id);
    }
    if (!filter) return ids;
    std::vector<Id> out;
    for (Id id : ids)
        if (filter(std::make_shared<SurfaceImpl>(core_, id_, id))) out.push_back(id);
    return out;
}

// Commits the whole model at once: its settings, the order of its lists and the settings of every
// field and surface in it, including those whose own push was not called.
bool ModelImpl::push()
{
    auto g = core_->lock();
    core_->model(core_->working, id_);
    core_->storeEdits([&] {
        // Comes before the assignment, so that the committed state receives the column refs as
        // they stand after the write.
        core_->writeModifiedColumns(id_);
        core_->model(core_->committed, id_) = core_->model(core_->working, id_);
        core_->commit();
    });
    return true;
}

bool ModelImpl::fetch()
{
    auto g = core_->lock();
    // Undoes unpushed settings and reordering for the model and all its fields and surfaces, not
    // just the model's own name.
    core_->model(core_->working, id_) = core_->model(core_->committed, id_);
    core_->dropColumns(id_);
    return true;
}

Id ModelImpl::copy()
{
    auto g = core_->lock();
    Id copy = UNDEFINED_ID;
    core_->storeEdits([&] {
        // copyModelNow takes over the column refs of the working state, so changed values have to
        // be written before it runs.
        core_->writeModifiedColumns(id_);
        copy = copyModelNow(*core_, id_);
    });
    return copy;
}

// Adds a field from any IVariable, detached or stored. Its columns are read before the lock is
// taken and brought to info.dataType, which stageVariable expects of them. A source with no
// columns passes the loop and is refused there.
Id ModelImpl::createVariable(std::shared_ptr<IVariable> variable)
{
    if (!variable) throw IException(ErrorCode::INVALID_ARGUMENT, "No field given");
    VariableInfo info = variable->getInfo();
    std::vector<std::shared_ptr<Column>> cols;
    for (size_t k = 0; k < info.nColumns; ++k) {
        // Columns are only read from here on: no copy when the type already fits.
        auto c = variable->readColumn(k);
        auto mine = std::dynamic_pointer_cast<Column>(c);
        cols.push_back(mine && mine->dataType() == info.dataType ? mine : Column::convert(*c, info.dataType));
    }
    auto g = core_->lock();
    return addVariable(*core_, id_, *variable, cols);
}

// For values that come with coordinates instead of in cell order; placeVariables does the placing.
// One field goes in, so the first id returned is its id.
Id ModelImpl::createVariable(const Vector3v& coords, std::shared_ptr<IVariable> variable)
{
    return binding::placeVariables(*this, id_, *core_, coords, {variable}, nullptr).front();
}

// A refusal gives false and its reason is dropped; variableEraseRefusal has the text. The lock
// spans the check and the removal, so no other holder of it can queue a scenario that uses the
// field in between.
bool ModelImpl::eraseVariable(Id id)
{
    auto g = core_->lock();
    if (!variableEraseRefusal(*core_, id_, id).empty()) return false;
    eraseVariableNow(*core_, id_, id);
    return true;
}

// The elevations are read and converted to DOUBLE before the lock is taken, and the surface is
// always added as the user's, whatever source its info reports.
Id ModelImpl::createSurface(std::shared_ptr<ISurface> surface)
{
    if (!surface) throw IException(ErrorCode::INVALID_ARGUMENT, "No surface given");
    SurfaceInfo info = surface->getInfo();
    auto col = Column::convert(*surface->readColumn(), DataType::DOUBLE);
    auto g = core_->lock();
    // getGrid takes the lock again while it is held here, so the lock must allow re-entry by the
    // same thread. A surface has one elevation per XY cell: sizes 4, 3 and 5 need 12, not 60.
    size_t cells = getGrid()->get2DSize();
    if (col->size() != cells)
        throw IException(ErrorCode::INVALID_ARGUMENT, "Surface '" + info.name + "' has " + std::to_string(col->size()) +
                                                          " elevations, but the model has " + std::to_string(cells) + " XY cells");
    store::SurfaceState s;
    s.settings.name = info.name;
    s.source = SurfaceSource::USER;
    // The values are written before the edit, so the state that joins the project already refers
    // to a stored column.
    s.column = core_->storage->write(*col);
    s.id = core_->allocateId();
    core_->structural([&](ProjectState& st) { core_->model(st, id_).surfaces.push_back(s); });
    return s.id;
}

// Check and removal share one lock, and a refusal gives false without its reason, as in
// eraseVariable.
bool ModelImpl::eraseSurface(Id id)
{
    auto g = core_->lock();
    if (!surfaceEraseRefusal(*core_, id_, id).empty()) return false;
    eraseSurfaceNow(*core_, id_, id);
    return true;
}

// Changes the order in the working state alone. The model's push makes it permanent, and its fetch
// brings back the committed order.
void ModelImpl::reorderVariables(const std::vector<Id>& orderedIds)
{
    auto g = core_->lock();
    reorderItems(core_->model(core_->working, id_).variables, orderedIds);
}

// The same holds for surfaces: the new order waits for the model's push.
void ModelImpl::reorderSurfaces(const std::vector<Id>& orderedIds)
{
    auto g = core_->lock();
    reorderItems(core_->model(core_->working, id_).surfaces, orderedIds);
}

// Used by createModel and createResult.
ColumnRef makeFillRef(DataType type, uint64_t size, Data value) { return fillRef(type, size, std::move(value)); }

}  // namespace oldb::impl
