/*
 * Keeps one open project in memory and moves its changes to disk. Edits live in the working state,
 * and what is to be stored lives in the committed state, which commit writes to the journal or
 * straight into a new file. Columns are read on demand and shared through weak caches, so that
 * holders of one column see the same values. A result being written stays in the staged map until
 * publishResult or discardResult settles it. The methods that change the states take no lock
 * themselves, so their callers must hold it.
 */
#include "oldb/impl/Core.h"

#include "oldb/NumberText.h"
#include "oldb/impl/Objects.h"
#include "oldb/impl/Progress.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace oldb::impl {

void Reporter::progress(double share) const
{
    if (cb_ && cb_->progress) cb_->progress(cb_->context, share);
}
void Reporter::info(const std::string& text) const
{
    if (cb_ && cb_->info) cb_->info(cb_->context, text);
}
void Reporter::checkAbort() const
{
    if (cb_ && cb_->aborted && cb_->aborted(cb_->context))
        throw IException(ErrorCode::ABORTED, "The operation was cancelled");
}
// Maps a step's own share from 0 to 1 onto a part of the whole: with from 0.2 and to 0.6, a share
// of 0.5 is reported as 0.4. The returned function captures this reporter by pointer, so the
// reporter must outlive it, and it throws when a stop is asked for. It is empty when there is
// nobody to report to or to ask.
std::function<void(double)> Reporter::scaled(double from, double to) const
{
    if (!cb_ || (!cb_->progress && !cb_->aborted)) return {};
    return [this, from, to](double s) {
        progress(from + (to - from) * s);
        checkAbort();
    };
}

void unknownId(const std::string& what, Id id)
{
    throw IException(ErrorCode::UNKNOWN_ID, "No " + what + " has the id " + std::to_string(id));
}

std::string canonicalPath(const std::string& path)
{
    if (path.empty()) throw IException(ErrorCode::INVALID_ARGUMENT, "The project path is empty");
    // Every system call would stop at the NUL and name another file.
    if (path.find('\0') != std::string::npos)
        throw IException(ErrorCode::INVALID_ARGUMENT, "The project path holds a NUL character");
    char buf[PATH_MAX];
    // realpath fails for a file that does not exist yet, so the directory is then resolved alone
    // and the last part put back. A missing /data/new.db becomes the resolved /data plus /new.db;
    // for a missing /new.db the directory is / itself and no second slash is added.
    if (::realpath(path.c_str(), buf)) return buf;
    std::string dir = ".", base = path;
    auto pos = path.rfind('/');
    if (pos != std::string::npos) {
        dir = pos == 0 ? "/" : path.substr(0, pos);
        base = path.substr(pos + 1);
    }
    if (::realpath(dir.c_str(), buf)) return std::string(buf) + (std::string(buf) == "/" ? "" : "/") + base;
    // When the directory cannot be resolved either, the path goes back as given, so it may still
    // be relative.
    return path;
}

// The state is copied into working before it is moved into committed. This relies on working being
// declared first in the class, because members are initialised in declaration order.
Core::Core(std::string p, std::shared_ptr<store::Storage> s, store::ProjectState state)
    : working(state), committed(std::move(state)), storage(std::move(s)), path(std::move(p))
{
    project_ = std::make_unique<ProjectImpl>(this);
    queue_ = std::make_unique<QueueImpl>(this);
}

// Discarding comes before the fold, so that the fold sees the states with the earlier results back
// in place. The loop ends because discardResult removes its entry from the map before it commits.
// Both steps catch everything, since an exception that leaves a destructor ends the program.
Core::~Core()
{
    // A result no push has published is not kept: the file keeps the one it holds.
    try {
        while (!staged.empty()) discardResult(staged.begin()->first);
    } catch (...) {
        staged.clear();
    }
    // Fold the journal into the file so that the closed project is one plain file.
    try {
        if (storage && storage->hasJournal()) storage->fold(committed, working);
        // No caller is left to tell that the project went beside a file that replaced it.
        if (std::string notice = storage ? storage->takeNotice() : std::string(); !notice.empty())
            std::fprintf(stderr, "%s\n", notice.c_str());
    } catch (...) {
        // The journal stays beside the file and is replayed on the next open.
    }
}

std::mutex& Core::registryMutex()
{
    static std::mutex m;
    return m;
}
// The weak pointers let a project be found by path without keeping it open; an entry whose project
// is gone yields null when locked.
std::map<std::string, std::weak_ptr<Core>>& Core::registry()
{
    static std::map<std::string, std::weak_ptr<Core>> r;
    return r;
}

std::set<std::string>& Core::closing()
{
    static std::set<std::string> c;
    return c;
}
std::condition_variable& Core::closed()
{
    static std::condition_variable c;
    return c;
}

// The handle points at the project object but shares ownership of the whole core, so the core
// lives as long as any handle does. shared_from_this needs the core to be owned by a shared_ptr
// already, so no handle can be made in the constructor.
std::shared_ptr<IProject> Core::projectHandle() { return std::shared_ptr<IProject>(shared_from_this(), project_.get()); }
std::shared_ptr<IQueue> Core::queueHandle() { return std::shared_ptr<IQueue>(shared_from_this(), queue_.get()); }

Id Core::allocateId()
{
    // Takes the higher counter of the two states and moves both past it, so an id used in one
    // state alone is not given out again. With working at 7 and committed at 9, the call returns 9
    // and leaves both at 10.
    Id next = std::max(working.nextId, committed.nextId);
    if (next < 2) next = 2;
    if (next == 0xFFFFFFFFu) throw IException(ErrorCode::INTERNAL, "The project has used up its ids");
    working.nextId = committed.nextId = next + 1;
    return next;
}

void Core::commit(const std::function<void(double)>& progress, const std::vector<std::string>& indicators)
{
    auto record = [&](const store::ProjectState& state) {
        if (indicators.empty()) storage->commit(state);
        else storage->commitResult(state, indicators);
    };
    if (!staged.empty()) {
        // A result is being written: its values stay in the journal, named by no record
        // until it is published, and the file is not rewritten meanwhile.
        if (store::hasPending(committed)) storage->storePending(committed, working);
        // Other changes are still recorded while a result is staged, but in a state that shows the
        // earlier result in its place.
        record(published(committed));
        return;
    }
    // Pending values are written once: straight into a new file when the journal would
    // be due for a fold with them anyway, else into the journal. The new file holds the
    // indicators too.
    if (store::hasPending(committed)) {
        if (storage->foldPays(store::pendingBytes(committed))) {
            try {
                storage->fold(committed, working, progress);
                return;
            } catch (const IException& e) {
                // No room for a new file: the file and journal are as they were, and the
                // journal takes the values. A stop asked for stops.
                if (e.code() == ErrorCode::ABORTED) throw;
            }
        }
        storage->storePending(committed, working);
    }
    // The pending values went into the journal above, ahead of the record that refers to them.
    record(committed);
    foldIfDue();
}

void Core::foldIfDue()
{
    // A fold writes the committed state, which already contains any staged result, so it has to
    // wait until none is left.
    if (!staged.empty() || !storage->wantsFold()) return;
    try {
        storage->fold(committed, working);
    } catch (const IException&) {
        // The change is safe in the journal already; the fold is tried again later.
    }
}

// The lookups take the state as an argument, so that the same code serves working and committed.
// unknownId does not return, which is why no return follows it.
store::ModelState& Core::model(store::ProjectState& s, Id id)
{
    if (auto* m = s.model(id)) return *m;
    unknownId("model", id);
}
store::VariableState& Core::variable(store::ProjectState& s, Id modelId, Id id)
{
    if (auto* v = store::findVariable(model(s, modelId), id)) return *v;
    unknownId("field of model " + std::to_string(modelId), id);
}
store::SurfaceState& Core::surface(store::ProjectState& s, Id modelId, Id id)
{
    if (auto* v = store::findSurface(model(s, modelId), id)) return *v;
    unknownId("surface of model " + std::to_string(modelId), id);
}
store::DestinationState& Core::destination(store::ProjectState& s, Id id)
{
    if (auto* d = s.destination(id)) return *d;
    unknownId("destination", id);
}
store::TreeState& Core::tree(store::ProjectState& s, Id id)
{
    if (auto* t = s.tree(id)) return *t;
    unknownId("decision tree", id);
}
store::ScenarioState& Core::scenario(store::ProjectState& s, Id id)
{
    if (auto* t = s.scenario(id)) return *t;
    unknownId("scenario", id);
}

std::shared_ptr<Column> Core::readRef(const store::ColumnRef& ref, uint64_t first, uint64_t count)
{
    // Caller may or may not hold the lock; the read itself needs only the snapshot.
    store::StorageSnapshot snap = storage->snapshot();
    return store::Storage::read(snap, ref, first, count);
}

// Looks in the cache under the lock, reads without it, then looks again before storing. The cache
// holds weak pointers: a column stays shared while somebody holds it and is read anew after the
// last holder lets go.
std::shared_ptr<Column> Core::variableColumn(Id modelId, Id variableId, size_t index)
{
    store::ColumnRef ref;
    store::StorageSnapshot snap;
    {
        auto g = lock();
        auto& v = variable(working, modelId, variableId);
        if (index >= v.columns.size())
            throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + v.settings.name + "' has no column " +
                                                              std::to_string(index) + " (it has " +
                                                              std::to_string(v.columns.size()) + ")");
        auto key = std::make_tuple(modelId, variableId, index);
        auto it = variableColumns_.find(key);
        if (it != variableColumns_.end())
            if (auto c = it->second.lock()) return c;
        // The ref and the snapshot are taken under the same lock, so the snapshot matches the
        // state that the ref came from.
        ref = v.columns[index];
        snap = storage->snapshot();
    }
    // The read runs without the project lock: other calls go on meanwhile.
    auto c = store::Storage::read(snap, ref);
    // The mutex is recursive, so a caller that already holds it, such as blockStats, keeps it
    // through the read as well.
    auto g = lock();
    auto key = std::make_tuple(modelId, variableId, index);
    auto it = variableColumns_.find(key);
    // Another thread may have loaded the column during the read. Its object wins, since two live
    // copies would let an edit in one go unseen by holders of the other.
    if (it != variableColumns_.end())
        if (auto other = it->second.lock()) return other;
    variableColumns_[key] = c;
    return c;
}

std::shared_ptr<Column> Core::surfaceColumn(Id modelId, Id surfaceId)
{
    store::ColumnRef ref;
    store::StorageSnapshot snap;
    {
        auto g = lock();
        auto& s = surface(working, modelId, surfaceId);
        auto it = surfaceColumns_.find({modelId, surfaceId});
        if (it != surfaceColumns_.end())
            if (auto c = it->second.lock()) return c;
        ref = s.column;
        snap = storage->snapshot();
    }
    auto c = store::Storage::read(snap, ref);
    auto g = lock();
    auto it = surfaceColumns_.find({modelId, surfaceId});
    if (it != surfaceColumns_.end())
        if (auto other = it->second.lock()) return other;
    surfaceColumns_[{modelId, surfaceId}] = c;
    return c;
}

// Callers must have checked that size and type agree: std::get throws on another type, and a
// longer source would write past the target's end. The column counts as unmodified afterwards,
// because its values are the ones just stored.
static void copyInto(Column& target, const Column& values)
{
    // Same size and type: overwrite in place so that the address never moves.
    std::visit(
        [&](auto& dst) {
            using V = std::decay_t<decltype(dst)>;
            auto& src = std::get<V>(values.store());
            std::copy(src.begin(), src.end(), dst.begin());
        },
        target.store());
    target.setModified(false);
}

// The values are written once and both states share the new ref. An unknown field throws, while a
// state whose field has too few columns for the index is left as it is.
void Core::replaceVariableColumn(Id modelId, Id variableId, size_t index, const Column& values)
{
    store::ColumnRef ref = storage->write(values);
    for (auto* s : {&working, &committed}) {
        auto& v = variable(*s, modelId, variableId);
        if (index < v.columns.size()) v.columns[index] = ref;
    }
}

void Core::updateSharedColumn(Id modelId, Id variableId, size_t index, const Column& values)
{
    auto it = variableColumns_.find({modelId, variableId, index});
    // Nothing is copied when nobody holds the column, when the values are that very column, or
    // when size or type differ; in the last case holders keep their old values.
    if (it != variableColumns_.end())
        if (auto c = it->second.lock())
            if (c.get() != &values && c->size() == values.size() && c->dataType() == values.dataType()) copyInto(*c, values);
}

void Core::replaceSurfaceColumn(Id modelId, Id surfaceId, const Column& values)
{
    store::ColumnRef ref = storage->write(values);
    for (auto* s : {&working, &committed}) surface(*s, modelId, surfaceId).column = ref;
}

void Core::updateSharedSurface(Id modelId, Id surfaceId, const Column& values)
{
    auto it = surfaceColumns_.find({modelId, surfaceId});
    if (it != surfaceColumns_.end())
        if (auto c = it->second.lock())
            if (c.get() != &values && c->size() == values.size() && c->dataType() == values.dataType()) copyInto(*c, values);
}

// An id of 0 sets no limit, and naming a field leaves out all surfaces and the other way round.
// The result tells whether anything was written; committing is left to the caller.
bool Core::writeModifiedColumns(Id modelId, Id onlyVariable, Id onlySurface)
{
    bool any = false;
    for (auto& [key, weak] : variableColumns_) {
        if (std::get<0>(key) != modelId) continue;
        if (onlySurface || (onlyVariable && std::get<1>(key) != onlyVariable)) continue;
        auto c = weak.lock();
        if (!c || !c->modified()) continue;
        // The flag is cleared before the write. If the store fails under storeEdits, takeBack sets
        // it again from the list made by beginStore, so the edit is not lost to the next try.
        c->setModified(false);
        replaceVariableColumn(modelId, std::get<1>(key), std::get<2>(key), *c);
        any = true;
    }
    for (auto& [key, weak] : surfaceColumns_) {
        if (std::get<0>(key) != modelId) continue;
        if (onlyVariable || (onlySurface && std::get<1>(key) != onlySurface)) continue;
        auto c = weak.lock();
        if (!c || !c->modified()) continue;
        c->setModified(false);
        replaceSurfaceColumn(modelId, std::get<1>(key), *c);
        any = true;
    }
    return any;
}

// With both ids 0 the whole model is dropped; with a field id only that field's columns are, and
// with a surface id only that surface. Holders keep their column, but a later request reads a new
// one.
void Core::dropColumns(Id modelId, Id variableId, Id surfaceId)
{
    for (auto it = variableColumns_.begin(); it != variableColumns_.end();) {
        bool match = std::get<0>(it->first) == modelId && !surfaceId &&
                     (!variableId || std::get<1>(it->first) == variableId);
        // Entries whose column nobody holds any more are swept out too, whatever model they belong
        // to.
        it = match || it->second.expired() ? variableColumns_.erase(it) : std::next(it);
    }
    for (auto it = surfaceColumns_.begin(); it != surfaceColumns_.end();) {
        bool match = std::get<0>(it->first) == modelId && !variableId &&
                     (!surfaceId || std::get<1>(it->first) == surfaceId);
        it = match || it->second.expired() ? surfaceColumns_.erase(it) : std::next(it);
    }
}

}  // namespace oldb::impl

namespace oldb::impl {

namespace {

// Names one stored version of a column: refs are never rewritten in place.
std::string versionOf(const store::ColumnRef& r)
{
    // The leading letter keeps the kinds apart, so that a path and an offset cannot give the same
    // name. A fill is named by type, size and value: two fills of the same type with 100 fives
    // count as one version.
    switch (r.kind) {
    case store::ColumnRef::Kind::H5: return "h" + r.path;
    case store::ColumnRef::Kind::Journal: return "j" + std::to_string(r.offset) + ":" + std::to_string(r.crc);
    case store::ColumnRef::Kind::Pending: return "p" + std::to_string(reinterpret_cast<uintptr_t>(r.pending.get()));
    case store::ColumnRef::Kind::Fill:
        return "f" + std::to_string(int(r.dataType)) + ":" + std::to_string(r.size) + ":" +
               std::visit(
                   [](auto& x) -> std::string {
                       using T = std::decay_t<decltype(x)>;
                       if constexpr (std::is_same_v<T, std::string>) return x;
                       else if constexpr (std::is_same_v<T, double>) return numberText(x);
                       else return std::to_string(x);
                   },
                   r.fill);
    }
    return {};
}

// Tallies only the blocks whose validity is exactly 1, up to the shorter of the two columns. Valid
// values 0, 45 and 120 give three blocks, one in notPositive (0) and two in notSlope (0 and 120).
// A text column leaves the statistics at zero.
template <class V>
void collect(const std::vector<int32_t, V>& valid, const Column& field, BlockStats& out)
{
    auto scan = [&](const auto& values) {
        const size_t n = std::min(valid.size(), values.size());
        for (size_t i = 0; i < n; ++i) {
            if (valid[i] != 1) continue;
            const double v = double(values[i]);
            ++out.blocks;
            if (std::isfinite(v)) {
                out.sumOfMagnitudes += std::fabs(v);
                if (std::fabs(v) >= MAX_BLOCK_VALUE) out.huge.note(i, v);
                if (v >= MAX_BLOCK_VALUE) out.hugePositive.note(i, v);
            }
            // The comparisons are negated so that NaN, for which every comparison is false, lands
            // in both tallies. Positive infinity passes the first test and is caught by the
            // finiteness check.
            if (!(v > 0) || !std::isfinite(v)) out.notPositive.note(i, v);
            if (!(v > 0 && v <= 90)) out.notSlope.note(i, v);
        }
    };
    if (field.dataType() == DataType::INT) scan(std::get<IntVector>(field.store()));
    else if (field.dataType() == DataType::DOUBLE) scan(std::get<DoubleVector>(field.store()));
}

template <class F>
void eachColumnRef(store::ProjectState& state, F&& f)
{
    for (auto& m : state.models) {
        for (auto& v : m.variables)
            for (size_t k = 0; k < v.columns.size(); ++k) f(std::make_tuple(m.id, v.id, k), v.columns[k]);
        // SIZE_MAX stands in the column's place for a surface, so its key cannot meet that of a
        // field column.
        for (auto& x : m.surfaces) f(std::make_tuple(m.id, x.id, SIZE_MAX), x.column);
    }
}

}  // namespace

// Copies what a failed store has to restore. Without whole, only the column refs of the working
// state are kept, because its edits are meant to survive the failure.
Core::StoreUndo Core::beginStore(bool whole)
{
    StoreUndo undo;
    undo.mark = storage->journalMark();
    undo.committed = committed;
    if (whole) {
        undo.working = working;
        undo.staged = staged;
    } else {
        eachColumnRef(working, [&](const auto& key, store::ColumnRef& r) { undo.workingColumns.emplace(key, r); });
    }
    // The list holds strong pointers, so a changed column stays alive until the store has
    // succeeded or its flag has been set again.
    for (auto& entry : variableColumns_)
        if (auto c = entry.second.lock(); c && c->modified()) undo.unsaved.push_back(c);
    for (auto& entry : surfaceColumns_)
        if (auto c = entry.second.lock(); c && c->modified()) undo.unsaved.push_back(c);
    return undo;
}

// The states get their earlier refs back before the journal is cut to its mark, so that they no
// longer name values in the part cut off. After a whole store the map of refs is empty and the
// loop changes nothing, as the working state has been replaced entirely.
void Core::takeBack(StoreUndo& undo)
{
    committed = std::move(undo.committed);
    if (undo.working) working = std::move(*undo.working);
    if (undo.staged) staged = std::move(*undo.staged);
    // Values the store wrote go with it: the working state names the stored ones again.
    eachColumnRef(working, [&](const auto& key, store::ColumnRef& r) {
        if (auto it = undo.workingColumns.find(key); it != undo.workingColumns.end()) r = it->second;
    });
    for (auto& c : undo.unsaved) c->setModified(true);
    storage->cutJournal(undo.mark);
}

BlockStats Core::blockStats(Id modelId, Id variableId, size_t index)
{
    auto g = lock();
    auto held = [&](Id v, size_t k) {
        auto it = variableColumns_.find({modelId, v, k});
        return it != variableColumns_.end() && !it->second.expired();
    };
    // Only when neither the validity nor the field column is held do the stored versions describe
    // the values. A held column can be edited without its ref changing, so its statistics are
    // neither looked up nor remembered.
    const bool stored = !held(IModel::IS_VALID_ID, 0) && !held(variableId, index);
    std::string key;
    if (stored) {
        const auto& validity = variable(working, modelId, IModel::IS_VALID_ID).columns;
        const auto& field = variable(working, modelId, variableId).columns;
        if (validity.empty() || index >= field.size())
            throw IException(ErrorCode::INVALID_ARGUMENT, "No such column of field " + std::to_string(variableId));
        // The key names the stored versions of both columns, so a newly written version of either
        // misses the old entry and is judged afresh.
        key = std::to_string(modelId) + "/" + std::to_string(variableId) + "/" + std::to_string(index) + "|" +
              versionOf(validity[0]) + "|" + versionOf(field[index]);
        auto it = blockStats_.find(key);
        if (it != blockStats_.end()) return it->second;
    }
    auto valid = variableColumn(modelId, IModel::IS_VALID_ID, 0);
    auto values = variableColumn(modelId, variableId, index);
    BlockStats out;
    if (valid->dataType() == DataType::INT) collect(std::get<IntVector>(valid->store()), *values, out);
    if (stored) {
        // Entries of replaced versions are not removed one by one; the map is emptied as a whole
        // before an insertion once it holds more than 4096.
        if (blockStats_.size() > 4096) blockStats_.clear();
        blockStats_[key] = out;
    }
    return out;
}

// ---------------------------------------------------------------- results being written

store::ProjectState Core::published(const store::ProjectState& state) const
{
    // Works on a copy, so working and committed go on showing the new result. For each staged
    // entry, what the new result made is taken out, then the earlier fields and surfaces are put
    // back where their model still exists and no item has their id.
    store::ProjectState out = state;
    for (auto& entry : staged) {
        const StagedResult& keep = entry.second;  // a plain reference: lambdas below take it
        if (auto* sc = out.scenario(entry.first)) sc->result = keep.published;
        for (auto& m : out.models) {
            auto& v = m.variables;
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& x) { return keep.made.count(x.id) != 0; }), v.end());
            auto& f = m.surfaces;
            f.erase(std::remove_if(f.begin(), f.end(), [&](auto& x) { return keep.made.count(x.id) != 0; }), f.end());
        }
        for (auto& [modelId, v] : keep.publishedVariables)
            if (auto* m = out.model(modelId); m && !store::findVariable(*m, v.id)) m->variables.push_back(v);
        for (auto& [modelId, f] : keep.publishedSurfaces)
            if (auto* m = out.model(modelId); m && !store::findSurface(*m, f.id)) m->surfaces.push_back(f);
    }
    return out;
}

void Core::publishResult(Id scenarioId)
{
    auto it = staged.find(scenarioId);
    if (it == staged.end()) return;
    StagedResult keep = std::move(it->second);
    // With its entry gone, published leaves this scenario's new result in place but still hides
    // the others. If 5 and 8 are staged, publishing 5 records the new result of 5 and the earlier
    // one of 8.
    staged.erase(it);
    try {
        std::vector<std::string> indicators;
        if (const auto* sc = committed.scenario(scenarioId)) indicators = store::indicatorRecords(*sc);
        if (store::hasPending(committed)) storage->storePending(committed, working);
        storage->commitResult(published(committed), indicators);
    } catch (...) {
        staged[scenarioId] = std::move(keep);  // the file still holds the earlier result
        throw;
    }
    // Does nothing while another scenario's result is still staged.
    foldIfDue();
}

bool Core::discardResult(Id scenarioId)
{
    auto it = staged.find(scenarioId);
    if (it == staged.end()) return false;
    StagedResult keep = std::move(it->second);
    // The entry goes first, so that the commit below no longer treats this scenario as being
    // written.
    staged.erase(it);
    // Both states are turned back in the same way as published does it on its copy.
    for (auto* st : {&working, &committed}) {
        for (auto& m : st->models) {
            auto& v = m.variables;
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& x) { return keep.made.count(x.id) != 0; }), v.end());
            auto& f = m.surfaces;
            f.erase(std::remove_if(f.begin(), f.end(), [&](auto& x) { return keep.made.count(x.id) != 0; }), f.end());
        }
        for (auto& [modelId, v] : keep.publishedVariables)
            if (auto* m = st->model(modelId); m && !store::findVariable(*m, v.id)) m->variables.push_back(v);
        for (auto& [modelId, f] : keep.publishedSurfaces)
            if (auto* m = st->model(modelId); m && !store::findSurface(*m, f.id)) m->surfaces.push_back(f);
        if (auto* sc = st->scenario(scenarioId)) sc->result = keep.published;
    }
    for (auto& m : working.models)
        for (Id id : keep.made) dropColumns(m.id, id), dropColumns(m.id, 0, id);
    commit();
    return true;
}

}  // namespace oldb::impl
