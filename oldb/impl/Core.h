#pragma once
// The in-memory heart of one open project: its lock, its storage, the committed and
// working record states, and the columns handed out. Every object of the project is a
// small handle (core + id) onto it, so all holders see one state.

#include "oldb/IProject.h"
#include "oldb/impl/Column.h"
#include "oldb/store/State.h"
#include "oldb/store/Storage.h"

#include <condition_variable>
#include <map>
#include <optional>
#include <set>
#include <mutex>

namespace oldb::impl {

class Progress;
class ProjectImpl;
class QueueImpl;

/// Reports to optional callbacks; checkAbort throws IException 9 when asked to stop.
class Reporter {
public:
    explicit Reporter(ProgressCallbacks* callbacks) : cb_(callbacks) {}
    void progress(double share) const;
    void info(const std::string& text) const;
    void checkAbort() const;
    std::function<void(double)> scaled(double from, double to) const;

private:
    ProgressCallbacks* cb_;
};

/// What a run reads of one column of a field over its model's valid blocks (those whose
/// "isValid" is 1); cells are the blocks' ids.
/// Blocks of one kind: how many, and the first of them with its value.
struct BlockTally {
    uint64_t count = 0;
    int64_t first = -1;
    double firstValue = 0.0;
    void note(size_t block, double value)
    {
        if (count++ == 0) {
            first = int64_t(block);
            firstValue = value;
        }
    }
};

struct BlockStats {
    uint64_t blocks = 0;  ///< valid blocks
    /// Finite values of MAX_BLOCK_VALUE or more in magnitude.
    BlockTally huge;
    /// Of those, the positive ones (a density uses them; it falls back on its default for
    /// the others).
    BlockTally hugePositive;
    /// Values that are no positive number (densities).
    BlockTally notPositive;
    /// Values outside (0, 90] (slope angles).
    BlockTally notSlope;
    double sumOfMagnitudes = 0.0;  ///< of the finite values
};

/// A result that createResult made and no push has published yet: until then the file
/// and the journal go on holding the scenario's earlier result (or none), so that a kill
/// at any moment leaves the one or the other, whole.
struct StagedResult {
    std::optional<store::ResultState> published;                        ///< what the file holds
    std::vector<std::pair<Id, store::VariableState>> publishedVariables;  ///< its fields, by model
    std::vector<std::pair<Id, store::SurfaceState>> publishedSurfaces;    ///< its period surfaces
    std::set<Id> made;  ///< the new result's fields and surfaces, and a topography it made
};

class Core : public std::enable_shared_from_this<Core> {
public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    Core(std::string path, std::shared_ptr<store::Storage> storage, store::ProjectState state);
    ~Core();

    Lock lock() { return Lock(mutex_); }
    std::shared_ptr<IProject> projectHandle();
    std::shared_ptr<IQueue> queueHandle();

    store::ProjectState working;
    store::ProjectState committed;
    std::shared_ptr<store::Storage> storage;
    const std::string path;

    /// Next project-wide id, never 0, 1 or all-ones, never reused.
    Id allocateId();
    /// Writes the committed state to the journal (and folds it into the file when the
    /// journal has grown). Callers hold the lock. `progress` (which may throw to stop
    /// it, IException 9) follows the writing of pending values straight into a new file.
    /// `indicators` (indicatorJson records of results the state makes visible) go in one
    /// record with the state, so that a kill leaves both or neither.
    void commit(const std::function<void(double)>& progress = {}, const std::vector<std::string>& indicators = {});
    /// Folds the journal into the file when it has grown; a failed fold loses nothing.
    void foldIfDue();

    /// Results being written, by scenario (see StagedResult). While any is, commits write
    /// the published state and no fold runs (the new results' values live in the journal).
    std::map<Id, StagedResult> staged;
    /// The state as the file is to hold it: every staged result replaced by the one it
    /// replaces.
    store::ProjectState published(const store::ProjectState& state) const;
    /// Makes the scenario's staged result the stored one: one journal record holds the
    /// state and every indicator of the result. Nothing when none is staged.
    void publishResult(Id scenarioId);
    /// Drops the scenario's staged result; the published one (or none) is its result again.
    /// False when none is staged.
    bool discardResult(Id scenarioId);
    /// Applies a structural change to both states and commits it.
    /// A change whose commit fails (a full disk) is taken back from both states, so
    /// that it does not reach the file later with another commit.
    template <class F>
    void structural(F&& f, const std::function<void(double)>& progress = {})
    {
        structural(std::vector<std::string>{}, std::forward<F>(f), progress);
    }
    /// The same for a change whose new results' `indicators` go in one record with it.
    template <class F>
    void structural(const std::vector<std::string>& indicators, F&& f, const std::function<void(double)>& progress = {})
    {
        const store::JournalMark mark = storage->journalMark();
        store::ProjectState workingBefore = working, committedBefore = committed;
        try {
            f(working);
            f(committed);
            commit(progress, indicators);
        } catch (...) {
            working = std::move(workingBefore);
            committed = std::move(committedBefore);
            // The values it wrote into the journal are dead: their disk space goes back
            // at once.
            storage->cutJournal(mark);
            throw;
        }
    }

    /// What a store may change, kept until it has succeeded (see storeEdits).
    struct StoreUndo {
        store::JournalMark mark;
        store::ProjectState committed;
        /// The working state's column refs, by (model, field, column); surfaces by
        /// (model, surface, SIZE_MAX).
        std::map<std::tuple<Id, Id, size_t>, store::ColumnRef> workingColumns;
        /// Held columns whose changes no store had written yet.
        std::vector<std::shared_ptr<Column>> unsaved;
        /// For stores that change the working state and the results being written too.
        std::optional<store::ProjectState> working;
        std::optional<std::map<Id, StagedResult>> staged;
    };
    /// Runs a store: `f` moves edits into the committed state and commits. One that
    /// fails is taken back from the committed state, the working state's column refs and
    /// the journal, so that no later commit or fold writes what it did not store; the
    /// working state keeps its edits (and held columns their unsaved changes) for the
    /// same store to be tried again. `whole`: the working state and the results being
    /// written are taken back too (stores that change them, such as the queue's).
    template <class F>
    void storeEdits(F&& f, bool whole = false)
    {
        StoreUndo undo = beginStore(whole);
        try {
            f();
        } catch (...) {
            takeBack(undo);
            throw;
        }
    }

    // Lookups that throw IException 4 (unknown id).
    store::ModelState& model(store::ProjectState& s, Id id);
    store::VariableState& variable(store::ProjectState& s, Id modelId, Id id);
    store::SurfaceState& surface(store::ProjectState& s, Id modelId, Id id);
    store::DestinationState& destination(store::ProjectState& s, Id id);
    store::TreeState& tree(store::ProjectState& s, Id id);
    store::ScenarioState& scenario(store::ProjectState& s, Id id);

    /// The shared column of a field (loaded once, shared while anyone holds it).
    std::shared_ptr<Column> variableColumn(Id modelId, Id variableId, size_t index);
    std::shared_ptr<Column> surfaceColumn(Id modelId, Id surfaceId);
    /// A private read of part of a column.
    std::shared_ptr<Column> readRef(const store::ColumnRef& ref, uint64_t first = 0, uint64_t count = UINT64_MAX);
    /// Writes changed shared columns of a model's fields and surfaces (both states).
    bool writeModifiedColumns(Id modelId, Id onlyVariable = 0, Id onlySurface = 0);
    /// Stores a new version of a column and points both states at it; holders of the
    /// shared column are told once the store has committed (updateShared...).
    void replaceVariableColumn(Id modelId, Id variableId, size_t index, const Column& values);
    /// Copies new values into the field's shared column, where anyone holds it.
    void updateSharedColumn(Id modelId, Id variableId, size_t index, const Column& values);
    void replaceSurfaceColumn(Id modelId, Id surfaceId, const Column& values);
    void updateSharedSurface(Id modelId, Id surfaceId, const Column& values);
    /// Drops cached columns of a model (all, or one field / surface).
    void dropColumns(Id modelId, Id variableId = 0, Id surfaceId = 0);
    /// The block statistics of a numeric column of a field. A column someone holds is
    /// judged as it stands (edits not pushed yet included); any other by its stored
    /// version, remembered so that judging it again reads nothing.
    BlockStats blockStats(Id modelId, Id variableId, size_t index);

    // Run trackers of started runs, by scenario id (not persisted).
    std::map<Id, std::shared_ptr<Progress>> trackers;

    /// Registry of open projects by canonical path.
    static std::mutex& registryMutex();
    static std::map<std::string, std::weak_ptr<Core>>& registry();
    /// Paths whose project is being closed (folded); opening them waits.
    static std::set<std::string>& closing();
    static std::condition_variable& closed();

private:
    StoreUndo beginStore(bool whole);
    void takeBack(StoreUndo& undo);

    std::recursive_mutex mutex_;
    std::map<std::tuple<Id, Id, size_t>, std::weak_ptr<Column>> variableColumns_;
    std::map<std::tuple<Id, Id>, std::weak_ptr<Column>> surfaceColumns_;
    std::map<std::string, BlockStats> blockStats_;  ///< by the stored versions of field and validity
    std::unique_ptr<ProjectImpl> project_;
    std::unique_ptr<QueueImpl> queue_;
};

[[noreturn]] void unknownId(const std::string& what, Id id);
/// Canonical absolute form of a path (the file itself need not exist).
std::string canonicalPath(const std::string& path);

}  // namespace oldb::impl
