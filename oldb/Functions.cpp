// The free functions over projects and the factories.
#include "oldb/oldb.h"

#include "oldb/impl/ColumnDataCache.h"
#include "oldb/impl/Detached.h"
#include "oldb/impl/Grid.h"
#include "oldb/impl/Objects.h"
#include "oldb/impl/Progress.h"
#include "oldb/report/ReportChoices.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace oldb {

using impl::Core;

namespace {

// Function-local statics come into being at first use, so logging also works from code that runs
// before main. This one mutex covers both the path below and the append to the file, so lines from
// several threads do not mix and the path cannot change halfway through a line.
std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
std::string& logPath()
{
    static std::string p;
    return p;
}

// An empty path means logging is off. The file is opened and closed for each line, so a path set
// by initLogger counts from the next line on. If it cannot be opened the line is dropped without
// an error, because the caller is already handling one.
void logLine(const std::string& line)
{
    std::lock_guard<std::mutex> g(logMutex());
    if (logPath().empty()) return;
    if (FILE* f = std::fopen(logPath().c_str(), "a")) {
        std::time_t t = std::time(nullptr);
        char stamp[32];
        // The stamp is in UTC, not local time.
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
        std::fprintf(f, "%s %s\n", stamp, line.c_str());
        std::fclose(f);
    }
}

// Runs f and hands its result back. An IException is written to the log under the name in `what`
// and then thrown on unchanged, while exceptions of other types pass through unlogged. The return
// type is taken from f, so lambdas that return nothing work too. Where one logged call runs inside
// another, as readProject does inside copyProject, one failure leaves a line for both.
template <class F>
auto logged(const char* what, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const IException& e) {
        logLine(std::string(what) + ": " + e.message() + " Code[" + std::to_string(e.code()) + "]");
        throw;
    }
}

// Gives the handle back so that a check and a call fit in one expression, as in
// need(project)->hasModel(id). Functions that use `project` again in the same expression rely on
// this check having run first.
P need(P p)
{
    if (!p) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    return p;
}

// The cast fails for a null handle and equally for an IProject that is not impl::ProjectImpl, and
// both get the same error. The reference returned owns nothing: the caller must keep its project
// handle for as long as it uses the Core.
Core& coreOf(const P& project)
{
    auto* p = dynamic_cast<impl::ProjectImpl*>(project.get());
    if (!p) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    return *p->core();
}

// Builds the shared Core whose deleter is the closing sequence: mark the path as closing, destroy
// the Core without the registry locked, then drop the registry entry and wake the waiters. Since
// the deleter locks the registry mutex, a last handle must not be let go by a thread that holds
// it.
std::shared_ptr<Core> makeCore(const std::string& path, std::shared_ptr<store::Storage> storage, store::ProjectState state)
{
    // A run that was going when the process ended is waiting again.
    for (auto& q : state.queue)
        if (q.outcome == QueueOutcome::RUNNING) q.outcome = QueueOutcome::WAITING;
    return std::shared_ptr<Core>(new Core(path, std::move(storage), std::move(state)), [](Core* c) {
        // Copied first, because the steps after the delete still need the path when the Core is
        // gone.
        std::string path = c->path;
        {
            std::lock_guard<std::mutex> g(Core::registryMutex());
            // From here until the erase below, waitForSettled holds back whoever asks for this
            // path, so nobody reads the file while the journal is being folded into it.
            Core::closing().insert(path);
        }
        delete c;  // folds the journal into the file; other paths open meanwhile
        std::lock_guard<std::mutex> g(Core::registryMutex());
        auto& r = Core::registry();
        auto it = r.find(path);
        // Only an expired entry is removed. An entry that leads to a living Core belongs to a
        // project still open and has to stay. There may also be no entry, when opening failed
        // before the Core was registered.
        if (it != r.end() && it->second.expired()) r.erase(it);
        Core::closing().erase(path);
        // Waiters for different paths share this one condition, and each checks its own path
        // again. Waking just one could wake a thread that waits for another path and leave the
        // right one asleep.
        Core::closed().notify_all();
    });
}

// Paths being read by an opener, which works without the registry locked: its progress
// callbacks may wait for a thread (a Python caller holding the interpreter lock) that
// needs the registry itself. Guarded by the registry mutex; changes notify Core::closed().
// The thread that opens each path is kept, so that a progress callback of that very
// opening which asks for the same file (directly or by another name) is refused rather
// than left waiting for itself.
std::map<std::string, std::thread::id>& opening()
{
    static std::map<std::string, std::thread::id> paths;
    return paths;
}

/// Every open project a registry lookup took hold of. Declared before the registry lock
/// and so let go after it: the last handle of a project may go elsewhere meanwhile, and
/// the close that these then run takes the registry mutex itself.
using Held = std::vector<std::shared_ptr<Core>>;

// Waits until no thread closes or opens the path, and holds the project open at it (if
// any), so that it cannot begin to close before the caller looks it up. A project whose
// last handle has just gone is closing before its deleter can mark it so: its registry
// entry has expired but stays until the close is done (and the file's lock let go).
// Called with the registry mutex held.
void waitForSettled(std::unique_lock<std::mutex>& g, const std::string& canon, Held& held)
{
    // One check before the wait is enough: an entry with this thread's id can only be made by this
    // thread, so it cannot appear while the thread waits.
    auto mine = opening().find(canon);
    if (mine != opening().end() && mine->second == std::this_thread::get_id())
        throw IException(ErrorCode::IN_USE, "The project '" + canon +
                                                "' is being opened by this very call: a callback of its opening cannot "
                                                "open or read it");
    // The test runs with the mutex held, at the start and after each wake-up, while the wait
    // itself releases the mutex. It may run several times and then put the same Core into `held`
    // more than once, which merely adds handles that go together.
    Core::closed().wait(g, [&] {
        auto it = Core::registry().find(canon);
        if (it != Core::registry().end()) {
            auto core = it->second.lock();
            if (!core) return false;
            held.push_back(std::move(core));
        }
        return !Core::closing().count(canon) && !opening().count(canon);
    });
}

/// The open project at this path, or at another name of the same file. Callers hold
/// the registry mutex; `held` keeps each project looked at (the found one too).
std::shared_ptr<Core> findOpen(const std::string& canon, Held& held)
{
    // The quick way is by canonical path. Failing that, each open project is compared by file
    // identity, because two hard links to one file have different canonical paths and would
    // otherwise be opened twice.
    auto& r = Core::registry();
    auto it = r.find(canon);
    if (it != r.end())
        if (auto core = it->second.lock()) return held.emplace_back(std::move(core));
    store::FileIdentity id;
    // Without an identity, for example when no file is there yet, there is nothing to compare, so
    // the answer is that no project is open.
    if (!store::fileIdentity(canon, id)) return nullptr;
    for (auto& [path, weak] : r)
        if (auto core = weak.lock()) {
            // A project that does not match is kept as well. Its other handles may have gone since
            // lock(), which makes this one the last, and dropping it in the loop would run the
            // deleter from makeCore on the mutex this thread already holds.
            held.push_back(core);
            if (core->storage->identity() == id) return core;
        }
    return nullptr;
}

// Returns the one Core shared by all users of a file. It looks up the path with the registry
// locked, reads the storage without that lock, and then publishes the result. A second thread that
// asks for the path meanwhile waits in waitForSettled and then finds the first thread's Core
// instead of reading the file again.
std::shared_ptr<Core> openCore(const std::string& canon, ProgressCallbacks* callbacks)
{
    impl::Reporter rep(callbacks);
    std::shared_ptr<Core> core;
    {
        Held held;
        std::unique_lock<std::mutex> g(Core::registryMutex());
        waitForSettled(g, canon, held);
        core = findOpen(canon, held);
        // Set under the same lock as the failed lookup. If the mutex were released between the
        // two, two threads could both find nothing and both open the file.
        if (!core) opening()[canon] = std::this_thread::get_id();
    }
    if (!core) {
        // Registers the Core and removes the opening mark in one locked step, so a waiter cannot
        // see the path as neither opening nor open. Called with null after a failure, it only
        // removes the mark, and the next waiter may try for itself.
        auto settle = [&](std::shared_ptr<Core> opened) {
            {
                std::lock_guard<std::mutex> g(Core::registryMutex());
                if (opened) Core::registry()[canon] = opened;
                opening().erase(canon);
            }
            Core::closed().notify_all();
        };
        // The abort check belongs inside the try too: the path is already marked as opening, and
        // if any exception left without settle, later callers for this path would wait forever.
        try {
            rep.checkAbort();
            rep.info("Opening project");
            store::ProjectState state;
            auto storage = store::Storage::open(canon, state, true, rep.scaled(0.0, 1.0));
            core = makeCore(canon, storage, std::move(state));
        } catch (...) {
            settle(nullptr);
            throw;
        }
        settle(core);
    }
    // Also reached when the project was already open, where nothing was read and this is the only
    // progress reported here.
    rep.progress(1.0);
    return core;
}

// May block while another thread closes or opens the path. A project whose last handle has just
// gone therefore counts as closed only once its journal is folded. `held` is declared before the
// lock so that it is released after it.
bool isOpen(const std::string& canon)
{
    Held held;
    std::unique_lock<std::mutex> g(Core::registryMutex());
    waitForSettled(g, canon, held);
    return findOpen(canon, held) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- factories

std::shared_ptr<IProgress> createProgress(const ProgressCallbacks& callbacks)
{
    return std::make_shared<impl::Progress>(callbacks);
}

std::shared_ptr<IColumn> createColumn(DataType dataType, size_t size) { return std::make_shared<impl::Column>(dataType, size); }
// The numbers are copied one by one into the column's own vector type. The overload for strings
// moves the given vector in as it is.
std::shared_ptr<IColumn> createColumn(std::vector<int32_t> values)
{
    return std::make_shared<impl::Column>(impl::Column::Store(impl::IntVector(values.begin(), values.end())));
}
std::shared_ptr<IColumn> createColumn(std::vector<double> values)
{
    return std::make_shared<impl::Column>(impl::Column::Store(impl::DoubleVector(values.begin(), values.end())));
}
std::shared_ptr<IColumn> createColumn(std::vector<std::string> values)
{
    return std::make_shared<impl::Column>(impl::Column::Store(std::move(values)));
}

std::shared_ptr<IColumnDataCache> createColumnDataCache() { return std::make_shared<impl::ColumnDataCache>(); }

// `size` is the number of columns and `columnSize` the length of each: size 3 with columnSize 10
// makes three separate columns of 10 entries.
std::shared_ptr<IVariable> createTemporaryVariable(const std::string& name, VariableType type, size_t size,
                                                   DataType dataType, size_t columnSize)
{
    VariableInfo info;
    info.name = name;
    info.type = type;
    info.dataType = dataType;
    auto units = VARIABLES_VALID_UNITS.find(type);
    // Takes the first unit listed as valid for the type, or UNDEFINED when the type has no entry
    // or an empty list.
    info.unit = units != VARIABLES_VALID_UNITS.end() && !units->second.empty() ? units->second.front() : VariableUnit::UNDEFINED;
    std::vector<std::shared_ptr<impl::Column>> columns;
    for (size_t k = 0; k < size; ++k) columns.push_back(std::make_shared<impl::Column>(dataType, columnSize));
    return std::make_shared<impl::DetachedVariable>(info, std::move(columns));
}

// Wraps the caller's columns in a variable of its own, with each column brought to info.dataType.
// A single null column refuses the whole call.
std::shared_ptr<IVariable> createDetachedVariable(const VariableInfo& info, std::vector<std::shared_ptr<IColumn>> columns)
{
    std::vector<std::shared_ptr<impl::Column>> own;
    for (auto& c : columns) {
        if (!c) throw IException(ErrorCode::INVALID_ARGUMENT, "A column of field '" + info.name + "' is missing");
        auto mine = std::dynamic_pointer_cast<impl::Column>(c);
        // A column that is already an impl::Column of the right type is passed on as the same
        // object, without a copy at this point. Others, including those of a foreign IColumn
        // class, go through convert.
        own.push_back(mine && mine->dataType() == info.dataType ? mine : impl::Column::convert(*c, info.dataType));
    }
    return std::make_shared<impl::DetachedVariable>(info, std::move(own));
}

// Fills the surface with one elevation: size 4 and origin 100.0 give 100, 100, 100, 100.
std::shared_ptr<ISurface> createTemporarySurface(const std::string& name, size_t size, double origin)
{
    return std::make_shared<impl::DetachedSurface>(name, std::make_shared<impl::Column>(
                                                             impl::Column::Store(impl::DoubleVector(size, origin))));
}

std::shared_ptr<ISurface> createDetachedSurface(const std::string& name, std::shared_ptr<IColumn> elevations)
{
    if (!elevations) throw IException(ErrorCode::INVALID_ARGUMENT, "No elevations given");
    // Unlike the columns of a variable, the elevations go through convert whatever their type,
    // since a surface is held in DOUBLE.
    return std::make_shared<impl::DetachedSurface>(name, impl::Column::convert(*elevations, DataType::DOUBLE));
}

std::shared_ptr<IGrid> createGrid(const GridInfo& settings) { return std::make_shared<impl::Grid>(settings); }

// Only stores the path, under the lock that logLine takes. The file is not opened or tested here,
// and an empty path turns logging off.
void initLogger(const std::string& filePath)
{
    std::lock_guard<std::mutex> g(logMutex());
    logPath() = filePath;
}

// ---------------------------------------------------------------- projects

std::string readProjectName(const std::string& projectFilePath)
{
    return logged("readProjectName", [&] {
        // Every lookup uses the canonical path, because the registry and the closing and opening
        // marks are keyed by it.
        std::string canon = impl::canonicalPath(projectFilePath);
        std::shared_ptr<Core> core;
        {
            // The block releases the registry mutex before the project's own lock is taken, so a
            // long operation on this project does not hold up lookups of others. `core` lives
            // outside the block and keeps the project open for the read.
            Held held;
            std::unique_lock<std::mutex> g(Core::registryMutex());
            waitForSettled(g, canon, held);
            core = findOpen(canon, held);
        }
        if (core) {
            auto l = core->lock();
            // Reads the committed state, not the working one, so edits that are still pending do
            // not show in the name.
            return core->committed.settings.name;
        }
        // For a project that is not open, the file is read into a state that is dropped again, and
        // nothing is entered in the registry.
        store::ProjectState state;
        store::Storage::open(canon, state, false);
        return state.settings.name;
    });
}

// Gives the later of two times, that of the project file and that of its journal, or -1 when the
// project file cannot be found. The journal counts because changes can sit there before they are
// folded into the file.
int64_t lastStoredChange(const std::string& projectFilePath)
{
    const auto modified = [](const std::string& path) -> int64_t {
        store::FileIdentity identity;
        // The division drops the remainder, so 2500000 becomes 2. A missing journal gives -1,
        // which loses against the file's time in the max below: file 50 and no journal give 50.
        return store::fileIdentity(path, identity) ? identity.modified / 1000000 : -1;
    };
    const int64_t file = modified(projectFilePath);
    if (file < 0) return -1;
    // The journal lies beside the file's resolved path, which differs from the given one
    // only where its last name is a link. canonicalPath refuses a path holding a NUL,
    // which the system calls read only up to the NUL.
    struct stat sb;
    // lstat looks at the link itself where stat would follow it. The NUL test comes first, so such
    // a path is never handed to canonicalPath here and is used as given. For a link a.db to
    // data/b.db, the journal looked for is data/b.db.journal.
    const bool link = projectFilePath.find('\0') == std::string::npos && ::lstat(projectFilePath.c_str(), &sb) == 0 &&
                      S_ISLNK(sb.st_mode);
    const std::string resolved = link ? impl::canonicalPath(projectFilePath) : projectFilePath;
    return std::max(file, modified(resolved + ".journal"));
}

// Writes a project that holds nothing but its name, replacing a file already at the path, and then
// opens it the same way as an existing one.
P createProject(const std::string& projectFilePath, const std::string& projectName, ProgressCallbacks* callbacks)
{
    return logged("createProject", [&] {
        impl::Reporter rep(callbacks);
        rep.checkAbort();
        std::string canon = impl::canonicalPath(projectFilePath);
        if (isOpen(canon))
            throw IException(ErrorCode::IN_USE, "The project '" + canon + "' is open and cannot be replaced");
        rep.info("Creating project");
        store::ProjectState state;
        state.settings.name = projectName;
        {
            // The block ends this lock before openCore runs, because an open project holds the
            // lock on its file itself.
            store::WriterLock lock(canon);
            // A journal left at this path belongs to the replaced project and must not be read
            // together with the new file. The result of the unlink is ignored, since usually there
            // is no journal.
            store::Storage::writeProject(canon, state, nullptr);
            ::unlink((canon + ".journal").c_str());
        }
        rep.progress(0.5);
        return openCore(canon, nullptr)->projectHandle();
    });
}

// Reading a path that is already open does not read the file again: the handle leads to the same
// Core, so its users share one working state.
P readProject(const std::string& projectFilePath, ProgressCallbacks* callbacks)
{
    return logged("readProject", [&] {
        return openCore(impl::canonicalPath(projectFilePath), callbacks)->projectHandle();
    });
}

void updateProject(P project)
{
    if (!project) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    project->push();
}

void eraseProject(const std::string& projectFilePath)
{
    logged("eraseProject", [&] {
        std::string canon = impl::canonicalPath(projectFilePath);
        if (isOpen(canon)) throw IException(ErrorCode::IN_USE, "The project '" + canon + "' is open and cannot be erased");
        struct stat sb {};
        // Tested before the writer lock is taken, so a wrong path ends here with FILE_IO.
        if (::stat(canon.c_str(), &sb) != 0)
            throw IException(ErrorCode::FILE_IO, "The project file '" + canon + "' does not exist");
        store::WriterLock lock(canon);
        {
            // The state read is thrown away. What counts is that open throws for a file it cannot
            // read as a project, which stops the call before anything is unlinked.
            store::ProjectState state;
            store::Storage::open(canon, state, false);  // only project files are erased
        }
        // The project file goes first, and its failure stops the call with the journal untouched.
        // The journal's own unlink is not checked, as there may be none.
        if (::unlink(canon.c_str()) != 0)
            throw IException(ErrorCode::FILE_IO, "The project file '" + canon + "' cannot be erased");
        ::unlink((canon + ".journal").c_str());
    });  // the lock file goes with the lock
}

void compactProject(P project, ProgressCallbacks* callbacks)
{
    logged("compactProject", [&] {
        impl::Reporter rep(callbacks);
        rep.checkAbort();
        Core& core = coreOf(need(project));
        // Held to the end, so the committed and working states cannot change while fold writes
        // them.
        auto g = core.lock();
        // The loop never reaches a second turn: one staged result is enough to refuse, and the
        // first entry supplies the scenario name for the message.
        for (auto& [scenarioId, keep] : core.staged)
            throw IException(ErrorCode::IN_USE, "The result of scenario '" + core.scenario(core.working, scenarioId).settings.name +
                                                    "' is being written; push it (or erase it) before the project is compacted");
        // Without a journal there is nothing to fold in, and the file is left as it is.
        if (core.storage->hasJournal()) {
            rep.info("Writing the project file");
            core.storage->fold(core.committed, core.working, rep.scaled(0.0, 1.0));
        }
        // Written, but not where the caller thinks: another program replaced the file.
        if (std::string notice = core.storage->takeNotice(); !notice.empty()) throw IException(ErrorCode::IN_USE, notice);
    });
}

P copyProject(const std::string& projectFilePath, const std::string& copyProjectFilePath, ProgressCallbacks* callbacks)
{
    return logged("copyProject", [&] {
        impl::Reporter rep(callbacks);
        // Opens the source or joins it if it is open already. This handle must live to the end of
        // the lambda, because `core` is just a reference into it.
        P source = readProject(projectFilePath, nullptr);
        Core& core = coreOf(source);
        std::string dst = impl::canonicalPath(copyProjectFilePath);
        if (dst == core.path) throw IException(ErrorCode::INVALID_ARGUMENT, "A project cannot be copied onto itself");
        // This also refuses the source under a second name, such as a hard link. Its path differs
        // from core.path, but the source is open by now and findOpen recognises the file by its
        // identity.
        if (isOpen(dst)) throw IException(ErrorCode::IN_USE, "The project '" + dst + "' is open and cannot be replaced");
        store::ProjectState state;
        store::StorageSnapshot snap;
        {
            // State and snapshot are taken under one lock so that they describe the same moment.
            // The long write then runs without it, and the source stays usable. Only committed
            // changes reach the copy.
            auto g = core.lock();
            state = core.committed;
            snap = core.storage->snapshot();
        }
        rep.info("Copying project");
        {
            store::WriterLock lock(dst);
            store::Storage::writeProject(dst, state, &snap, rep.scaled(0.0, 0.95));
            ::unlink((dst + ".journal").c_str());
        }
        return openCore(dst, nullptr)->projectHandle();
    });
}

// ---------------------------------------------------------------- models

template <class GetIds, class GetName>
static IdNameList listOf(GetIds ids, GetName name)
{
    // Keeps the order in which ids() gives them and asks for each name separately: ids 3 and 7
    // named "a" and "b" give (3, "a"), (7, "b").
    IdNameList out;
    for (Id id : ids()) out.emplace_back(id, name(id));
    return out;
}

bool hasModel(P project, Id modelId) { return need(project)->hasModel(modelId); }
IdNameList listModels(P project)
{
    // Checked here because the lambdas below use `project` directly.
    need(project);
    return listOf([&] { return project->getModelIds(); }, [&](Id id) { return project->getModel(id)->getInfo().name; });
}
Id createModel(P project, const std::string& name, std::shared_ptr<IGrid> grid, ProgressCallbacks* callbacks)
{
    // The abort check comes first, so a cancelled call ends before the project is touched. The
    // other functions with callbacks follow the same order.
    impl::Reporter(callbacks).checkAbort();
    return need(project)->createModel(name, grid);
}
void readModel(P project, Id modelId, ProgressCallbacks* callbacks)
{
    impl::Reporter(callbacks).checkAbort();
    // The grid is fetched and dropped. The caller learns from this call whether the fetch threw.
    need(project)->getModel(modelId)->getGrid();
    impl::Reporter(callbacks).progress(1.0);
}
void updateModel(P project, Id modelId) { need(project)->getModel(modelId)->push(); }
bool eraseModel(P project, Id modelId) { return need(project)->eraseModel(modelId); }
Id copyModel(P project, Id modelId, ProgressCallbacks* callbacks)
{
    impl::Reporter(callbacks).checkAbort();
    return need(project)->getModel(modelId)->copy();
}

// ---------------------------------------------------------------- variables

bool hasVariable(P project, const ModelVariableKey& key)
{
    // hasModel is asked first, so an unknown model answers false and getModel is not called for
    // it.
    return need(project)->hasModel(key.modelId) && project->getModel(key.modelId)->hasVariable(key.variableId);
}
IdNameList listVariables(P project, Id modelId)
{
    auto m = need(project)->getModel(modelId);
    return listOf([&] { return m->getVariableIds(); }, [&](Id id) { return m->getVariable(id)->getSettings().name; });
}
Id createVariable(P project, Id modelId, std::shared_ptr<IVariable> variable, ProgressCallbacks* callbacks)
{
    impl::Reporter(callbacks).checkAbort();
    return need(project)->getModel(modelId)->createVariable(variable);
}
// Goes through createVariables with a list of one and returns the first id of its answer.
Id createVariable(P project, Id modelId, const Vector3v& coords, std::shared_ptr<IVariable> variable,
                  ProgressCallbacks* callbacks)
{
    // The same placement as an import: rows into cells, and "isValid" set where they land.
    return createVariables(need(project), modelId, coords, {variable}, callbacks).front();
}
void readVariable(P project, const ModelVariableKey& key, ProgressCallbacks* callbacks)
{
    impl::Reporter(callbacks).checkAbort();
    need(project)->getModel(key.modelId)->getVariable(key.variableId)->getInfo();
    impl::Reporter(callbacks).progress(1.0);
}
void updateVariable(P project, const ModelVariableKey& key, ProgressCallbacks*)
{
    need(project)->getModel(key.modelId)->getVariable(key.variableId)->push();
}
bool eraseVariable(P project, const ModelVariableKey& key)
{
    return need(project)->getModel(key.modelId)->eraseVariable(key.variableId);
}
Id copyVariable(P project, const ModelVariableKey& key, ProgressCallbacks* callbacks)
{
    impl::Reporter(callbacks).checkAbort();
    return need(project)->getModel(key.modelId)->getVariable(key.variableId)->copy();
}

// ---------------------------------------------------------------- surfaces

bool hasSurface(P project, const ModelSurfaceKey& key)
{
    return need(project)->hasModel(key.modelId) && project->getModel(key.modelId)->hasSurface(key.surfaceId);
}
IdNameList listSurfaces(P project, Id modelId)
{
    auto m = need(project)->getModel(modelId);
    return listOf([&] { return m->getSurfaceIds(); }, [&](Id id) { return m->getSurface(id)->getSettings().name; });
}
Id createSurface(P project, Id modelId, std::shared_ptr<ISurface> surface)
{
    return need(project)->getModel(modelId)->createSurface(surface);
}
void readSurface(P project, const ModelSurfaceKey& key) { need(project)->getModel(key.modelId)->getSurface(key.surfaceId)->getInfo(); }
void updateSurface(P project, const ModelSurfaceKey& key) { need(project)->getModel(key.modelId)->getSurface(key.surfaceId)->push(); }
bool eraseSurface(P project, const ModelSurfaceKey& key) { return need(project)->getModel(key.modelId)->eraseSurface(key.surfaceId); }
Id copySurface(P project, const ModelSurfaceKey& key) { return need(project)->getModel(key.modelId)->getSurface(key.surfaceId)->copy(); }

// ---------------------------------------------------------------- destinations

bool hasDestination(P project, Id destinationId) { return need(project)->hasDestination(destinationId); }
IdNameList listDestinations(P project)
{
    need(project);
    return listOf([&] { return project->getDestinationIds(); }, [&](Id id) { return project->getDestination(id)->getInfo().name; });
}
Id createDestination(P project, const std::string& name, DestinationType type) { return need(project)->createDestination(name, type); }
void readDestination(P project, Id destinationId) { need(project)->getDestination(destinationId)->getInfo(); }
void updateDestination(P project, Id destinationId) { need(project)->getDestination(destinationId)->push(); }
bool eraseDestination(P project, Id destinationId) { return need(project)->eraseDestination(destinationId); }
Id copyDestination(P project, Id destinationId) { return need(project)->getDestination(destinationId)->copy(); }

// ---------------------------------------------------------------- trees

bool hasTree(P project, Id treeId) { return need(project)->hasTree(treeId); }
IdNameList listTrees(P project)
{
    need(project);
    return listOf([&] { return project->getTreeIds(); }, [&](Id id) { return project->getTree(id)->getInfo().name; });
}
Id createTree(P project, const std::string& treeName) { return need(project)->createTree(treeName); }
void readTree(P project, Id treeId) { need(project)->getTree(treeId)->getInfo(); }
void updateTree(P project, Id treeId) { need(project)->getTree(treeId)->push(); }
bool eraseTree(P project, Id treeId) { return need(project)->eraseTree(treeId); }
Id copyTree(P project, Id treeId) { return need(project)->getTree(treeId)->copy(); }

// ---------------------------------------------------------------- scenarios

static std::shared_ptr<IScenario> scenarioOf(P project, const ScenarioKey& key)
{
    return need(project)->getTree(key.treeId)->getScenario(key.scenarioId);
}

bool hasScenario(P project, const ScenarioKey& key)
{
    return need(project)->hasTree(key.treeId) && project->getTree(key.treeId)->hasScenario(key.scenarioId);
}
IdNameList listScenarios(P project, Id treeId)
{
    auto t = need(project)->getTree(treeId);
    return listOf([&] { return t->getScenarioIds(); }, [&](Id id) { return t->getScenario(id)->getInfo().name; });
}
Id createScenario(P project, Id treeId, const std::string& scenarioName)
{
    return need(project)->getTree(treeId)->createScenario(scenarioName);
}
void readScenario(P project, const ScenarioKey& key) { scenarioOf(project, key)->getInfo(); }
void updateScenario(P project, const ScenarioKey& key) { scenarioOf(project, key)->push(); }
// An unknown tree gives false here, as if there were nothing to erase, instead of going through
// scenarioOf like the neighbouring calls.
bool eraseScenario(P project, const ScenarioKey& key)
{
    return need(project)->hasTree(key.treeId) && project->getTree(key.treeId)->eraseScenario(key.scenarioId);
}
Id copyScenario(P project, const ScenarioKey& key, Id copyTreeId, bool copyResult)
{
    return scenarioOf(project, key)->copy(copyTreeId, copyResult);
}

// ---------------------------------------------------------------- report file choices

ReportFileChoices getReportFileChoices(P project, const ScenarioKey& key)
{
    scenarioOf(project, key);  // checks tree and scenario
    Core& core = coreOf(project);
    auto g = core.lock();
    // The working state is read, so choices set a moment ago show up before the project is pushed.
    const auto& s = core.scenario(core.working, key.scenarioId);
    ReportFileChoices choices;
    // `chosen` is set only when choices are stored, which lets the caller tell stored but empty
    // choices from none at all.
    if (s.reportFiles) {
        choices.blockFile = s.reportFiles->blockFile;
        choices.indexColumns = s.reportFiles->indexColumns;
        choices.chosen = true;
    }
    return choices;
}

void setReportFileChoices(P project, const ScenarioKey& key, const ReportFileChoices& choices)
{
    scenarioOf(project, key);
    Core& core = coreOf(project);
    auto g = core.lock();
    auto& s = core.scenario(core.working, key.scenarioId);
    // Replaces both values together. The `chosen` flag of the argument is not looked at: once this
    // has run, getReportFileChoices reports the choices as chosen, even empty ones.
    s.reportFiles = store::ScenarioState::ReportFiles{choices.blockFile, choices.indexColumns};
}

// ---------------------------------------------------------------- results

bool hasResult(P project, const ScenarioKey& key)
{
    // Asks two states. The scenario must stand in the named tree of the working state, and its
    // result must be in the committed one. A scenario created but not yet committed gives false,
    // and so does one erased from the working tree whose result is still committed.
    Core& core = coreOf(need(project));
    auto g = core.lock();
    auto* t = core.working.tree(key.treeId);
    // An unknown tree, or a scenario that belongs to another tree, answers false without an
    // exception.
    if (!t || std::find(t->scenarios.begin(), t->scenarios.end(), key.scenarioId) == t->scenarios.end()) return false;
    auto* s = core.committed.scenario(key.scenarioId);
    return s && s->result.has_value();
}
void createResult(P project, const ScenarioKey& key, size_t nPeriods, ProgressCallbacks* callbacks)
{
    impl::Reporter(callbacks).checkAbort();
    scenarioOf(project, key)->createResult(nPeriods);
    impl::Reporter(callbacks).progress(1.0);
}
void readResult(P project, const ScenarioKey& key, ProgressCallbacks* callbacks)
{
    impl::Reporter(callbacks).checkAbort();
    auto s = scenarioOf(project, key);
    // A missing result is an error here, whereas updateResult takes it as nothing to push and
    // returns quietly.
    if (!s->getResult())
        throw IException(ErrorCode::NOT_FOUND, "Scenario '" + s->getInfo().name + "' has no stored result");
    impl::Reporter(callbacks).progress(1.0);
}
void updateResult(P project, const ScenarioKey& key, ProgressCallbacks*)
{
    auto r = scenarioOf(project, key)->getResult();
    if (r) r->push();
}
bool discardResult(P project, const ScenarioKey& key)
{
    // The lookup is done before the project's lock is taken. The removal then runs on the Core
    // under that lock, and its answer is passed on.
    auto s = scenarioOf(project, key);  // checks tree and scenario
    Core& core = coreOf(project);
    auto g = core.lock();
    return core.discardResult(key.scenarioId);
}
void eraseResult(P project, const ScenarioKey& key, ProgressCallbacks* callbacks)
{
    impl::Reporter(callbacks).checkAbort();
    scenarioOf(project, key)->eraseResult();
    impl::Reporter(callbacks).progress(1.0);
}

}  // namespace oldb
