#pragma once
// Storage of one project: the HDF5 file, only ever read in place and replaced whole
// (new file, fsync, rename), and the write-ahead journal beside it ("<file>.journal"),
// to which every commit appends. See oldb/FORMAT.md.

#include "oldb/store/State.h"

#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace oldb::impl {
class Column;
}

namespace oldb::store {

struct H5File;
struct JournalFile;

/// Which file a path names: a hard link to a project is the same project.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    /// Size and modification time: the library never writes the file in place, so a
    /// change of either says another program wrote into it.
    uint64_t size = 0;
    int64_t modified = 0;  ///< nanoseconds
    bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
    bool sameContent(const FileIdentity& o) const { return *this == o && size == o.size && modified == o.modified; }
};
/// False when the path names no file.
bool fileIdentity(const std::string& path, FileIdentity& out);

/// What makes a grid unfit to be stored ("has a spacing that is not positive", ...), or
/// an empty text. Creating a model and opening a file apply the same rule, so nothing
/// is stored that the file could not be opened with again.
std::string gridFault(const GridInfo& grid);

class WriterLock;

/// Where a journal ended before a change: the change's values appended after it are cut
/// again when the change is taken back (Storage::cutJournal).
struct JournalMark {
    uint64_t generation = 0;  ///< of the journal; 0: none
    uint64_t end = 0;
};

/// The files a read needs, captured under the project lock so that a fold running
/// later cannot pull them away.
struct StorageSnapshot {
    std::shared_ptr<H5File> file;
    std::shared_ptr<JournalFile> journal;
};

class Storage {
public:
    /// Opens an existing project and returns its committed state (file plus journal).
    /// IException 2 for a missing, unreadable (or, with requireWritable, read-only)
    /// path; 6 for a file that is not a project, is damaged or is of a newer layout.
    static std::shared_ptr<Storage> open(const std::string& path, ProjectState& state, bool requireWritable,
                                         const std::function<void(double)>& progress = {});

    /// Writes a complete project file at `path`, replacing any file there only once the
    /// new one is complete. Columns are read through `source` (null: the state holds
    /// fill columns only). The refs of `state` are changed to the new file's datasets.
    /// Where no file is at `path`, the new one gets the permissions of `like` (a project
    /// kept elsewhere), or else a new file's.
    static void writeProject(const std::string& path, ProjectState& state, const StorageSnapshot* source,
                             const std::function<void(double)>& progress = {},
                             const struct stat* like = nullptr);

    ~Storage();

    StorageSnapshot snapshot();
    /// Values [first, first + count) of the column; count = UINT64_MAX reads to the end.
    static std::shared_ptr<impl::Column> read(const StorageSnapshot& snap, const ColumnRef& ref, uint64_t first = 0,
                                              uint64_t count = UINT64_MAX);
    /// Appends the column's values to the journal; durable with the next commit.
    ColumnRef write(const impl::Column& column);
    /// Appends the committed record state (without indicators) to the journal and syncs
    /// it to disk; nothing when it has not changed since the last commit.
    void commit(const ProjectState& committed);
    /// Appends, as one record, the committed state and the indicator records (indicatorJson)
    /// of the results it makes visible, and syncs it: a kill leaves either all of it or
    /// none.
    void commitResult(const ProjectState& committed, const std::vector<std::string>& indicators);
    /// Appends one indicator column of a result and syncs it to disk.
    void commitIndicator(Id scenarioId, uint64_t serial, const ResultIndicatorKey& key, const std::vector<double>& values);
    /// Where the journal ends now.
    JournalMark journalMark();
    /// Cuts what was appended to the journal since `mark` (the values of a change that did
    /// not commit), when it is still the same journal.
    void cutJournal(const JournalMark& mark);
    /// True when the journal has grown enough to fold it into the file.
    bool wantsFold();
    /// True when values of `bytes` would make the journal due for a fold: a commit then
    /// writes them once, straight into a new file (fold), rather than twice.
    bool foldPays(uint64_t bytes);
    /// Writes the values of the pending refs of both states to the journal and points
    /// the refs there (durable with the next commit).
    void storePending(ProjectState& committed, ProjectState& working);
    /// Rewrites the file from `committed`, moves the refs of both states onto it and
    /// drops the journal. IException 2 when the disk lacks the space for the new file
    /// (checked before anything is written): the file and the journal stay as they are.
    void fold(ProjectState& committed, ProjectState& working, const std::function<void(double)>& progress = {});
    bool hasJournal();
    const std::string& path() const { return path_; }
    /// The project file's identity (it changes with every fold).
    FileIdentity identity();
    /// What the last fold has to tell beyond success: the file at the path was replaced
    /// by another program while open, and this program's project went beside it under a
    /// new name (and is there from then on). Empty otherwise; taken once.
    std::string takeNotice();
    std::string version() const;

private:
    Storage() = default;
    /// Reads the file and replays the journal into `state`, then checks the result.
    void openFiles(ProjectState& state, bool requireWritable, const std::function<void(double)>& progress);
    static std::shared_ptr<impl::Column> readChecked(const StorageSnapshot& snap, const ColumnRef& ref, uint64_t first,
                                                     uint64_t count);
    void openJournalForAppend();
    /// Journal bytes below which no fold is due (OLDB_FOLD_BYTES in tests).
    static uint64_t foldThreshold();
    void append(uint32_t type, const std::string& payload);
    /// Truncates the journal file to the end of its valid records (after a failed write).
    void dropTornTail();

    std::mutex mutex_;
    std::string path_;
    std::string uid_;
    std::string writerVersion_;
    std::shared_ptr<H5File> file_;
    std::shared_ptr<JournalFile> journal_;  ///< null until the first write
    uint64_t journalEnd_ = 0;    ///< end of the valid records
    uint64_t fileBytes_ = 0;
    bool blobsUnsynced_ = false;
    std::string lastState_;      ///< the state record last appended (or folded)
    bool staleJournal_ = false;  ///< a journal of an older file lies beside it
    uint64_t journalGeneration_ = 0;  ///< counts the journals this storage appended to
    std::string notice_;              ///< see takeNotice
    std::unique_ptr<WriterLock> lock_;  ///< "<file>.lock", held while open for writing
    int identityFd_ = -1;        ///< the project file itself, locked by its identity
    FileIdentity identity_;
};

/// Exclusive hold on "<file>.lock" between processes: one writer per project.
/// IException 8 when another process holds it. The lock file is removed when the hold
/// ends; a holder that died leaves it behind, and the next one takes it over.
class WriterLock {
public:
    explicit WriterLock(const std::string& projectPath);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    std::string path_;
    int fd_ = -1;
};

/// Locks the file at `path` itself by its identity (an open-file-description lock on
/// one byte far past its end, which neither HDF5's own locks nor readers notice), so
/// that a second name of the same file is refused too. Returns the descriptor that
/// holds the lock; IException 8 when another process holds it.
int lockFileIdentity(const std::string& path);

/// Free bytes for this user in the folder of `path`. The environment variable
/// OLDB_TEST_FREE_BYTES, when set, stands in for the disk (tests of a full disk).
uint64_t freeBytes(const std::string& path);

/// Library version text written into new files.
const char* libraryVersion();

}  // namespace oldb::store
