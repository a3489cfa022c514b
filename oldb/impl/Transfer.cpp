// Partial export and import of projects.
#include "oldb/impl/Objects.h"

#include <algorithm>
#include <set>
#include <unistd.h>

namespace oldb::impl {

using store::ProjectState;

namespace {

bool sameGrid(const GridInfo& a, const GridInfo& b)
{
    return a.azimuth == b.azimuth && a.spacings.x == b.spacings.x && a.spacings.y == b.spacings.y &&
           a.spacings.z == b.spacings.z && a.origins.x == b.origins.x && a.origins.y == b.origins.y &&
           a.origins.z == b.origins.z && a.sizes.x == b.sizes.x && a.sizes.y == b.sizes.y && a.sizes.z == b.sizes.z;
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
            auto* s = const_cast<ProjectState&>(all).scenario(sid);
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

    auto g = core_->lock();
    ProjectState next = core_->working;  // every change lands here first: all or nothing
    auto alloc = [&] { return core_->allocateId(); };

    // Check models first: a model of the same name must have the same grid.
    for (auto& m : in.models)
        for (auto& t : next.models)
            if (t.settings.name == m.settings.name && !sameGrid(t.grid, m.grid))
                throw IException(ErrorCode::INVALID_ARGUMENT, "Model '" + m.settings.name +
                                                                  "' exists in this project with another grid");

    std::map<Id, Id> destMap, modelMap, treeMap;
    std::map<std::pair<Id, Id>, Id> varMap, surfMap;
    std::vector<std::function<void(ProjectState&)>> additions;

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

    auto copyColumn = [&](const store::ColumnRef& ref) {
        auto c = store::Storage::read(srcSnap, ref);
        return core_->storage->write(*c);
    };
    for (auto& m : in.models) {
        store::ModelState* target = nullptr;
        for (auto& t : next.models)
            if (t.settings.name == m.settings.name) target = &t;
        if (!target) {
            store::ModelState nm;
            nm.id = alloc();
            nm.settings = m.settings;
            nm.grid = m.grid;
            nm.configuration = m.configuration;
            next.models.push_back(nm);
            target = &next.models.back();
        }
        modelMap[m.id] = target->id;
        for (auto& v : m.variables) {
            store::VariableState* tv = nullptr;
            if (v.source == VariableSource::USER)
                for (auto& x : target->variables)
                    if (x.settings.name == v.settings.name && x.dataType == v.dataType && x.columns.size() == v.columns.size())
                        tv = &x;
            if (!tv) {
                store::VariableState nv = v;
                nv.id = v.id == IModel::IS_VALID_ID && !store::findVariable(*target, IModel::IS_VALID_ID) ? v.id : alloc();
                for (auto& c : nv.columns) c = copyColumn(c);
                target->variables.push_back(nv);
                tv = &target->variables.back();
            }
            varMap[{m.id, v.id}] = tv->id;
        }
        for (auto& s : m.surfaces) {
            store::SurfaceState* ts = nullptr;
            if (s.source == SurfaceSource::USER)
                for (auto& x : target->surfaces)
                    if (x.settings.name == s.settings.name && x.column.size == s.column.size) ts = &x;
            if (!ts) {
                store::SurfaceState ns = s;
                ns.id = alloc();
                ns.column = copyColumn(s.column);
                target->surfaces.push_back(ns);
                ts = &target->surfaces.back();
            }
            surfMap[{m.id, s.id}] = ts->id;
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

    auto D = [&](Id id) { return destMap.count(id) ? destMap[id] : id; };
    auto M = [&](Id id) { return modelMap.count(id) ? modelMap[id] : id; };
    auto V = [&](Id m, Id v) { return v && varMap.count({m, v}) ? varMap[{m, v}] : v; };
    auto S = [&](Id m, Id s) { return s && surfMap.count({m, s}) ? surfMap[{m, s}] : s; };
    auto R = [&](RouteType t, Id id) { return t == RouteType::DESTINATION ? D(id) : id; };

    for (auto& t : in.trees)
        for (Id sid : t.scenarios) {
            store::ScenarioState s = *in.scenario(sid);
            store::ScenarioState n;
            n.id = alloc();
            n.treeId = treeMap[t.id];
            n.settings = s.settings;
            n.settings.name = s.settings.name;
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
            n.reportBlockFile = s.reportBlockFile;
            n.reportIndexColumns = s.reportIndexColumns;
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
            }
            next.scenarios.push_back(n);
            next.tree(n.treeId)->scenarios.push_back(n.id);
        }

    // Everything checked and built: apply to both states in one commit.
    next.nextId = core_->working.nextId;
    ProjectState nextCommitted = core_->committed;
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
            if (!t) {
                into.models.push_back(m);
                continue;
            }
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
    merge(nextCommitted);
    ProjectState nextWorking = core_->working;
    merge(nextWorking);
    core_->committed = std::move(nextCommitted);
    core_->working = std::move(nextWorking);
    core_->commit();
    // State records leave indicators out: the imported ones travel as records of their own.
    for (auto& t : in.trees)
        for (auto& sc : next.scenarios)
            if (sc.treeId == treeMap[t.id] && sc.result && !core_->working.scenario(sc.id)->result->indicators.empty())
                for (auto& [k, v] : sc.result->indicators) core_->storage->commitIndicator(sc.id, sc.result->serial, k, v);
}

}  // namespace oldb::impl
