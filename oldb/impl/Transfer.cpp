// Partial export and import of projects.
#include "oldb/impl/Objects.h"
#include "oldb/NumberText.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unistd.h>

namespace oldb::impl {

using store::ProjectState;

namespace {

/// Grids read from one CSV by two projects agree far better than this (metres,
/// degrees); a smaller difference is a rounding, not another grid.
bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= 1e-6;
}

bool sameGrid(const GridInfo& a, const GridInfo& b)
{
    return nearlyEqual(a.azimuth, b.azimuth) && nearlyEqual(a.spacings.x, b.spacings.x) &&
           nearlyEqual(a.spacings.y, b.spacings.y) && nearlyEqual(a.spacings.z, b.spacings.z) &&
           nearlyEqual(a.origins.x, b.origins.x) && nearlyEqual(a.origins.y, b.origins.y) &&
           nearlyEqual(a.origins.z, b.origins.z) && a.sizes.x == b.sizes.x && a.sizes.y == b.sizes.y &&
           a.sizes.z == b.sizes.z;
}

/// The state restricted to the selection: chosen scenarios with their trees, the models
/// and destinations they use, and only their own result objects.
ProjectState selected(const ProjectState& all, const Selection& selection)
{
    ProjectState out;
    out.settings = all.settings;
    out.nextId = all.nextId;
    std::set<Id> models, destinations, resultVars, resultSurfs;
    if (selection.empty()) {
        for (auto& m : all.models) models.insert(m.id);
        for (auto& d : all.destinations) destinations.insert(d.id);
    }
    for (auto& t : all.trees) {
        auto it = selection.find(t.id);
        if (it == selection.end() || it->second.empty()) continue;
        store::TreeState tree = t;
        tree.scenarios.clear();
        for (Id sid : t.scenarios) {
            if (!it->second.count(sid)) continue;
            const store::ScenarioState* s = all.scenario(sid);
            if (!s) continue;
            tree.scenarios.push_back(sid);
            out.scenarios.push_back(*s);
            models.insert(s->models.begin(), s->models.end());
            destinations.insert(s->destinations.begin(), s->destinations.end());
            if (s->result) {
                for (auto& [k, v] : s->result->variables) resultVars.insert(v);
                for (auto& [k, v] : s->result->surfaces) resultSurfs.insert(v);
            }
        }
        out.trees.push_back(std::move(tree));
    }
    for (auto& [tid, ids] : selection)
        for (Id sid : ids) {
            bool found = false;
            for (auto& s : out.scenarios) found = found || (s.id == sid && s.treeId == tid);
            if (!found) unknownId("scenario of tree " + std::to_string(tid), sid);
        }
    for (auto& m : all.models) {
        if (!models.count(m.id)) continue;
        store::ModelState copy = m;
        copy.variables.erase(std::remove_if(copy.variables.begin(), copy.variables.end(),
                                            [&](auto& v) { return v.source == VariableSource::RESULT && !resultVars.count(v.id); }),
                             copy.variables.end());
        copy.surfaces.erase(std::remove_if(copy.surfaces.begin(), copy.surfaces.end(),
                                           [&](auto& v) { return v.source == SurfaceSource::RESULT && !resultSurfs.count(v.id); }),
                            copy.surfaces.end());
        out.models.push_back(std::move(copy));
    }
    for (auto& d : all.destinations)
        if (destinations.count(d.id)) out.destinations.push_back(d);
    return out;
}

}  // namespace

void ProjectImpl::exportTo(const std::string& filePath, const Selection& selection)
{
    std::string target = canonicalPath(filePath);
    if (target == core_->path) throw IException(ErrorCode::INVALID_ARGUMENT, "A project cannot be exported onto its own file");
    {
        std::lock_guard<std::mutex> g(Core::registryMutex());
        auto it = Core::registry().find(target);
        if (it != Core::registry().end() && !it->second.expired())
            throw IException(ErrorCode::IN_USE, "The project '" + target + "' is open and cannot be replaced");
    }
    ProjectState part;
    store::StorageSnapshot snap;
    {
        auto g = core_->lock();
        part = selected(core_->working, selection);
        snap = core_->storage->snapshot();
    }
    part.queue.clear();
    store::WriterLock lock(target);
    store::Storage::writeProject(target, part, &snap);
    ::unlink((target + ".journal").c_str());
}


namespace {

/// The first user field or surface of `items` with that name.
template <class T>
const T* findUserNamed(const std::vector<T>& items, const std::string& name)
{
    for (auto& item : items)
        if (item.source == decltype(item.source)::USER && item.settings.name == name) return &item;
    return nullptr;
}

std::string number(double v) { return numberText(v, std::chars_format::general, 10); }

/// "61 x 60 x 17 blocks of 30 m", or "... of 20 x 20 x 15 m"; where `other` has the same
/// counts and block sizes, its corner, or else its azimuth, so that the text shows the
/// first thing that differs.
std::string describeGrid(const GridInfo& g, const GridInfo& other)
{
    std::string text = std::to_string(g.sizes.x) + " x " + std::to_string(g.sizes.y) + " x " +
                       std::to_string(g.sizes.z) + " blocks of ";
    const Vector3d& d = g.spacings;
    text += nearlyEqual(d.x, d.y) && nearlyEqual(d.y, d.z) ? number(d.x)
                                                           : number(d.x) + " x " + number(d.y) + " x " + number(d.z);
    text += " m";
    const Vector3d& od = other.spacings;
    const bool sameShape = g.sizes.x == other.sizes.x && g.sizes.y == other.sizes.y && g.sizes.z == other.sizes.z &&
                           nearlyEqual(d.x, od.x) && nearlyEqual(d.y, od.y) && nearlyEqual(d.z, od.z);
    if (!sameShape) return text;
    const Vector3d& o = g.origins;
    if (!nearlyEqual(o.x, other.origins.x) || !nearlyEqual(o.y, other.origins.y) || !nearlyEqual(o.z, other.origins.z))
        return text + " with its corner at (" + number(o.x) + ", " + number(o.y) + ", " + number(o.z) + ")";
    return text + " at azimuth " + number(g.azimuth) + " degrees";
}

std::string columnCount(size_t n)
{
    return std::to_string(n) + (n == 1 ? " column" : " columns");
}

std::string unitText(VariableUnit unit)
{
    if (unit == VariableUnit::UNDEFINED) return "without a unit";
    auto name = VARIABLES_UNITS_NAMES.find(unit);
    return name != VARIABLES_UNITS_NAMES.end() ? "in " + name->second : std::string("in an unknown unit");
}

std::string fieldKind(const store::VariableState& v)
{
    auto type = VARIABLES_TYPES_NAMES.find(v.type);
    auto data = DATA_TYPES_NAMES.find(v.dataType);
    return (type != VARIABLES_TYPES_NAMES.end() ? type->second : std::string("unknown")) + " (" +
           (data != DATA_TYPES_NAMES.end() ? data->second : std::string("unknown")) + ")";
}

/// Finds, in the target project, what the selected scenarios refer to in their own: each
/// block model the model of the same name (or, when the selection uses one model and the
/// target holds one, that one) with the same grid; each user field the field of the same
/// name and type in that model; each user surface the surface of the same name. A
/// scenario's own result fields and surfaces need nothing: they come along with it. The
/// first reference without its counterpart refuses the import (IException 3 naming the
/// scenario and what differs).
class Resolver {
public:
    Resolver(const ProjectState& source, const ProjectState& target) : source_(source), target_(target) {}

    void scenario(const store::ScenarioState& s)
    {
        scenario_ = &s;
        for (Id m : s.models) model(m);
        for (auto& [k, v] : s.economic) field(std::get<2>(k), v);
        for (auto& [m, c] : s.configurations) {
            model(m);
            field(m, c.densityVariableId);
            field(m, c.slopeVariableId);
        }
        for (auto& [k, v] : s.recoveries) {
            field(k.modelId, k.variableId);
            field(k.modelId, v.variableId);
        }
        for (auto& [k, v] : s.average) {
            field(std::get<3>(k), std::get<4>(k));
            field(std::get<3>(k), v.weightId);
        }
        for (auto& [k, v] : s.sum) field(std::get<3>(k), std::get<4>(k));
        for (auto& [m, v] : s.predefined) field(m, v);
        for (auto& [k, v] : s.operational) {
            model(std::get<1>(k));
            surface(std::get<1>(k), v.restrictMiningId);
            surface(std::get<1>(k), v.forceMiningId);
        }
        if (s.result) {
            for (auto& [k, v] : s.result->variables) resultObject(std::get<0>(k), v, false);
            for (auto& [k, v] : s.result->surfaces) resultObject(std::get<0>(k), v, true);
            for (auto& [k, v] : s.result->indicators)
                if (k.variableId != UNDEFINED_ID) field(k.modelId, k.variableId);
        }
    }

    std::map<Id, Id> models;                   ///< source model -> target model
    std::map<std::pair<Id, Id>, Id> fields;    ///< (source model, source field) -> target field
    std::map<std::pair<Id, Id>, Id> surfaces;  ///< (source model, source surface) -> target surface
    /// User surfaces a result shares with its model (the topography a result makes when
    /// the model has none) that the target's model lacks: they come along as results do.
    std::set<std::pair<Id, Id>> carried;
    /// References the scenario cannot use in its own project either (another scenario's
    /// result object, or nothing): it is incomplete there, and stays so here by naming an
    /// id no object of this project has or will have.
    std::set<std::pair<Id, Id>> unheldFields, unheldSurfaces;

private:
    [[noreturn]] void refuse(const std::string& text) const { throw IException(ErrorCode::INVALID_ARGUMENT, text); }
    std::string quoted() const { return "'" + scenario_->settings.name + "'"; }

    /// The first user field or surface among `objects` of the target model `to` named as
    /// the source's `from`; refuses the import when there is none.
    template <class State>
    const State& userNamed(const store::ModelState& to, const std::vector<State>& objects, const State& from,
                           const char* kind) const
    {
        if (const State* x = findUserNamed(objects, from.settings.name)) return *x;
        refuse("The " + std::string(kind) + " '" + from.settings.name + "' of " + quoted() +
               " is not in this project's block model '" + to.settings.name + "'");
    }

    const store::ModelState& model(Id id)
    {
        const store::ModelState* from = source_.model(id);
        if (!from) refuse("The scenario " + quoted() + " names a block model its project does not hold");
        if (auto it = models.find(id); it != models.end()) return *target_.model(it->second);
        const store::ModelState* to = nullptr;
        for (auto& t : target_.models)
            if (!to && t.settings.name == from->settings.name) to = &t;
        if (!to && source_.models.size() == 1 && target_.models.size() == 1) to = &target_.models.front();
        if (!to)
            refuse("The block model '" + from->settings.name + "' of " + quoted() + " is not in this project");
        if (!sameGrid(from->grid, to->grid))
            refuse("The block model of " + quoted() + " is " + describeGrid(from->grid, to->grid) + "; this project's is " +
                   describeGrid(to->grid, from->grid));
        models[id] = to->id;
        return *to;
    }

    /// A field or surface the result names: its own ones come along; a user surface it
    /// shares with the model (the topography) is the target's of that name, or comes too.
    void resultObject(Id m, Id id, bool surface)
    {
        const store::ModelState& to = model(m);
        const store::ModelState& from = *source_.model(m);
        if (!surface) {
            const store::VariableState* v = store::findVariable(from, id);
            if (!v) refuse("The result of " + quoted() + " names a field its project does not hold");
            if (v->source != VariableSource::RESULT) field(m, id);
            return;
        }
        const store::SurfaceState* sf = store::findSurface(from, id);
        if (!sf) refuse("The result of " + quoted() + " names a surface its project does not hold");
        if (sf->source == SurfaceSource::RESULT || surfaces.count({m, id}) || carried.count({m, id})) return;
        if (const store::SurfaceState* x = findUserNamed(to.surfaces, sf->settings.name))
            surfaces[{m, id}] = x->id;
        else
            carried.insert({m, id});
    }

    bool ownResult(Id m, Id id, bool surface) const
    {
        if (!scenario_->result) return false;
        if (surface) {
            for (auto& [k, v] : scenario_->result->surfaces)
                if (std::get<0>(k) == m && v == id) return true;
        } else {
            for (auto& [k, v] : scenario_->result->variables)
                if (std::get<0>(k) == m && v == id) return true;
        }
        return false;
    }

    void field(Id m, Id id)
    {
        if (id == UNDEFINED_ID) return;
        const store::ModelState& to = model(m);
        if (fields.count({m, id})) return;
        const store::VariableState* from = store::findVariable(*source_.model(m), id);
        if (from && from->source == VariableSource::RESULT && ownResult(m, id, false)) return;  // comes along
        if (!from || from->source != VariableSource::USER) {
            unheldFields.insert({m, id});
            return;
        }
        const store::VariableState& match = userNamed(to, to.variables, *from, "field");
        const std::string named = "The field '" + from->settings.name + "' of " + quoted();
        if (match.type != from->type || match.dataType != from->dataType)
            refuse(named + " is " + fieldKind(*from) + "; this project's is " + fieldKind(match));
        // Bounds over realisations need as many of them, and a grade its own unit.
        if (match.columns.size() != from->columns.size())
            refuse(named + " has " + columnCount(from->columns.size()) + "; this project's has " +
                   std::to_string(match.columns.size()));
        if (match.settings.unit != from->settings.unit)
            refuse(named + " is " + unitText(from->settings.unit) + "; this project's is " + unitText(match.settings.unit));
        fields[{m, id}] = match.id;
    }

    void surface(Id m, Id id)
    {
        // Its own result's surfaces, and the user surface its result shares with the model,
        // are settled by resultObject.
        if (id == UNDEFINED_ID || ownResult(m, id, true)) return;
        const store::ModelState& to = model(m);
        if (surfaces.count({m, id})) return;
        const store::SurfaceState* from = store::findSurface(*source_.model(m), id);
        if (!from || from->source != SurfaceSource::USER) {
            unheldSurfaces.insert({m, id});
            return;
        }
        const store::SurfaceState& match = userNamed(to, to.surfaces, *from, "surface");
        surfaces[{m, id}] = match.id;
    }

    const ProjectState& source_;
    const ProjectState& target_;
    const store::ScenarioState* scenario_ = nullptr;
};

}  // namespace

void ProjectImpl::importFrom(std::shared_ptr<IProject> source, const Selection& selection)
{
    auto* src = dynamic_cast<ProjectImpl*>(source.get());
    if (!src) throw IException(ErrorCode::INVALID_ARGUMENT, "No source project given");
    if (src->core_ == core_) throw IException(ErrorCode::INVALID_ARGUMENT, "A project cannot import from itself");
    ProjectState in;
    store::StorageSnapshot srcSnap;
    {
        auto g = src->core_->lock();
        in = selected(src->core_->committed, selection);
        srcSnap = src->core_->storage->snapshot();
    }
    if (in.scenarios.empty()) return;  // models are never imported, so nothing comes

    auto g = core_->lock();
    ProjectState next = core_->working;  // every change lands here first: all or nothing

    // Every selected scenario must resolve before anything is added.
    Resolver resolved(in, next);
    for (auto& t : in.trees)
        for (Id sid : t.scenarios) resolved.scenario(*in.scenario(sid));

    auto alloc = [&] { return core_->allocateId(); };
    for (auto& key : resolved.unheldFields) resolved.fields[key] = alloc();
    for (auto& key : resolved.unheldSurfaces) resolved.surfaces[key] = alloc();

    std::map<Id, Id> destMap, treeMap;
    std::map<std::pair<Id, Id>, Id> resultVars, resultSurfs;
    std::vector<std::string> indicators;  // of the imported results: one record with the state

    // The results' values go into the journal as they are copied: whatever stops the
    // import before it has committed cuts them again.
    const store::JournalMark mark = core_->storage->journalMark();
    struct CutUnlessCommitted {
        store::Storage& storage;
        const store::JournalMark& mark;
        bool committed = false;
        ~CutUnlessCommitted()
        {
            if (!committed) storage.cutJournal(mark);
        }
    } cut{*core_->storage, mark};

    for (auto& d : in.destinations) {
        Id id = 0;
        for (auto& t : next.destinations)
            if (t.settings.name == d.settings.name && t.type == d.type) id = t.id;
        if (!id) {
            store::DestinationState nd = d;
            nd.id = id = alloc();
            next.destinations.push_back(nd);
        }
        destMap[d.id] = id;
    }

    // The scenarios' own result fields and surfaces come along into the matching model.
    auto copyColumn = [&](const store::ColumnRef& ref) {
        auto c = store::Storage::read(srcSnap, ref);
        return core_->storage->write(*c);
    };
    for (auto& m : in.models) {
        auto it = resolved.models.find(m.id);
        if (it == resolved.models.end()) continue;
        store::ModelState* target = next.model(it->second);
        for (auto& v : m.variables) {
            if (v.source != VariableSource::RESULT) continue;
            store::VariableState nv = v;
            nv.id = alloc();
            for (auto& c : nv.columns) c = copyColumn(c);
            target->variables.push_back(nv);
            resultVars[{m.id, v.id}] = nv.id;
        }
        for (auto& s : m.surfaces) {
            if (s.source != SurfaceSource::RESULT && !resolved.carried.count({m.id, s.id})) continue;
            store::SurfaceState ns = s;
            ns.id = alloc();
            ns.column = copyColumn(s.column);
            target->surfaces.push_back(ns);
            resultSurfs[{m.id, s.id}] = ns.id;
        }
    }

    for (auto& t : in.trees) {
        Id id = 0;
        for (auto& x : next.trees)
            if (x.settings.name == t.settings.name) {
                id = x.id;
                break;
            }
        if (!id) {
            store::TreeState nt = t;
            nt.id = id = alloc();
            nt.scenarios.clear();
            next.trees.push_back(nt);
        }
        treeMap[t.id] = id;
    }

    // Every reference was resolved above; anything else names nothing in this project.
    auto lookup = [](const auto& map, const auto& key) {
        auto it = map.find(key);
        return it == map.end() ? UNDEFINED_ID : it->second;
    };
    auto D = [&](Id id) { return destMap.count(id) ? destMap[id] : id; };
    auto M = [&](Id id) { return lookup(resolved.models, id); };
    // A result's object first: a scenario naming another imported scenario's result
    // object names its copy, as unheld here as it was there.
    auto V = [&](Id m, Id v) {
        Id id = lookup(resultVars, std::make_pair(m, v));
        return id != UNDEFINED_ID ? id : lookup(resolved.fields, std::make_pair(m, v));
    };
    auto S = [&](Id m, Id s) {
        Id id = lookup(resultSurfs, std::make_pair(m, s));
        return id != UNDEFINED_ID ? id : lookup(resolved.surfaces, std::make_pair(m, s));
    };
    auto R = [&](RouteType t, Id id) { return t == RouteType::DESTINATION ? D(id) : id; };

    for (auto& t : in.trees)
        for (Id sid : t.scenarios) {
            store::ScenarioState s = *in.scenario(sid);
            store::ScenarioState n;
            n.id = alloc();
            n.treeId = treeMap[t.id];
            n.settings = s.settings;
            bool taken = false;
            for (auto& x : next.scenarios) taken = taken || x.settings.name == n.settings.name;
            if (taken)
                n.settings.name = uniqueName(s.settings.name, [&](const std::string& name) {
                    for (auto& x : next.scenarios)
                        if (x.settings.name == name) return true;
                    return false;
                });
            for (Id d : s.destinations) n.destinations.push_back(D(d));
            for (Id m : s.models) n.models.push_back(M(m));
            for (auto gr : s.groups) {
                for (auto& d : gr.destinations) d = D(d);
                n.groups.push_back(gr);
            }
            n.ranges = s.ranges;
            n.nextRangeKey = s.nextRangeKey;
            for (auto& [k, v] : s.production) n.production[{std::get<0>(k), std::get<1>(k), R(std::get<1>(k), std::get<2>(k))}] = v;
            for (auto& [k, v] : s.economic)
                n.economic[{std::get<0>(k), D(std::get<1>(k)), M(std::get<2>(k))}] = V(std::get<2>(k), v);
            for (auto [k, v] : s.average) {
                Id m = std::get<3>(k);
                v.weightId = V(m, v.weightId);
                n.average[{std::get<0>(k), std::get<1>(k), R(std::get<1>(k), std::get<2>(k)), M(m), V(m, std::get<4>(k))}] = v;
            }
            for (auto& [k, v] : s.sum) {
                Id m = std::get<3>(k);
                n.sum[{std::get<0>(k), std::get<1>(k), R(std::get<1>(k), std::get<2>(k)), M(m), V(m, std::get<4>(k))}] = v;
            }
            for (auto [k, v] : s.operational) {
                Id m = std::get<1>(k);
                v.restrictMiningId = S(m, v.restrictMiningId);
                v.forceMiningId = S(m, v.forceMiningId);
                n.operational[{std::get<0>(k), M(m)}] = v;
            }
            n.economicSettings = s.economicSettings;
            n.reportsSettings = s.reportsSettings;
            n.reportFiles = s.reportFiles;
            for (auto& [k, v] : s.stockpiles) n.stockpiles[D(k)] = v;
            for (auto [k, v] : s.recoveries) {
                v.variableId = V(k.modelId, v.variableId);
                n.recoveries[{D(k.destinationId), M(k.modelId), V(k.modelId, k.variableId)}] = v;
            }
            for (auto [k, v] : s.configurations) {
                v.densityVariableId = V(k, v.densityVariableId);
                v.slopeVariableId = V(k, v.slopeVariableId);
                n.configurations[M(k)] = v;
            }
            for (auto& [k, v] : s.predefined) n.predefined[M(k)] = V(k, v);
            if (s.result) {
                store::ResultState r;
                r.serial = alloc();
                r.settings = s.result->settings;
                r.nPeriods = s.result->nPeriods;
                for (auto& [k, v] : s.result->variables) r.variables[{M(std::get<0>(k)), std::get<1>(k)}] = V(std::get<0>(k), v);
                for (auto& [k, v] : s.result->surfaces)
                    r.surfaces[{M(std::get<0>(k)), std::get<1>(k), std::get<2>(k)}] = S(std::get<0>(k), v);
                for (auto k : s.result->indicators) {
                    ResultIndicatorKey key = k.first;
                    key.routeId = R(key.routeType, key.routeId);
                    key.variableId = V(key.modelId, key.variableId);
                    key.modelId = M(key.modelId);
                    r.indicators[key] = k.second;
                }
                n.result = std::move(r);
                const std::vector<std::string> records = store::indicatorRecords(n);
                indicators.insert(indicators.end(), records.begin(), records.end());
            }
            next.scenarios.push_back(n);
            next.tree(n.treeId)->scenarios.push_back(n.id);
        }

    // Everything checked and built: apply to both states in one commit, taken back
    // whole when it fails.
    next.nextId = core_->working.nextId;
    auto merge = [&](ProjectState& into) {
        auto addMissing = [](auto& dst, const auto& src) {
            for (auto& x : src) {
                bool have = false;
                for (auto& y : dst) have = have || y.id == x.id;
                if (!have) dst.push_back(x);
            }
        };
        addMissing(into.destinations, next.destinations);
        addMissing(into.trees, next.trees);
        addMissing(into.scenarios, next.scenarios);
        for (auto& m : next.models) {
            auto* t = into.model(m.id);
            if (!t) continue;  // erased meanwhile in the committed state: the import adds no model
            addMissing(t->variables, m.variables);
            addMissing(t->surfaces, m.surfaces);
        }
        for (auto& t : next.trees)
            for (Id sid : t.scenarios) {
                auto& list = into.tree(t.id)->scenarios;
                if (std::find(list.begin(), list.end(), sid) == list.end()) list.push_back(sid);
            }
        into.nextId = std::max(into.nextId, next.nextId);
    };
    core_->structural(indicators, merge);
    cut.committed = true;
}

}  // namespace oldb::impl
