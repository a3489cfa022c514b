#pragma once
// Writers of the single report files: a file written under a temporary name and
// renamed when complete, and plain CSV output.

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace oldb::report {

/// What the name of a report file in the making tells.
struct TemporaryName {
    /// The name of the file it becomes.
    std::string finalName;
    /// The id of the process that writes it.
    long long writer = 0;
    /// The host that process runs on (PendingFile::thisHost of it).
    std::string host;
};

/// A file in the making (a report file, a model's CSV export): written to
/// "<final>.<pid>-<n>.host-<8 hex>.part", renamed over `final` by commit(); dropped
/// (removed) when destroyed uncommitted; a final name too long for that is shortened in it
/// (nameInTemporary). Earlier versions named it "<final>.<pid>-<n>.part". A file that
/// only a writer of its own can make by name (the spreadsheet) is made inside a private
/// folder of that name instead (createInFolder).
class PendingFile {
public:
    explicit PendingFile(std::string finalPath);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    /// The temporary name; the file written there, unless it is made in a folder.
    const std::string& tempPath() const { return temp_; }
    /// Makes the temporary file, new (never an existing name, never through a link), with
    /// `mode` less the umask, and opens it for writing. IException 2, nameTaken for a name
    /// taken meanwhile.
    int create(mode_t mode);
    /// Makes the temporary name a folder only this user may enter and returns the path
    /// of the file to write in it by name; commit() gives that file `mode`, moves it to
    /// the final name and removes the folder.
    std::string createInFolder(mode_t mode);
    /// The final name as a temporary name holds it: whole, or, where the temporary name
    /// would be longer than a file name may be, shortened to fit (its start, a hash of the
    /// whole name and its extension).
    static std::string nameInTemporary(const std::string& finalName);
    const std::string& finalPath() const { return final_; }
    /// IException 2 "Cannot write the report file ..." when the rename fails.
    void commit();
    /// Renames the temporary file over the final one; false, with `error` set, when that
    /// fails (the temporary file is then dropped as an uncommitted one).
    bool rename(std::error_code& error);
    /// The parts of a temporary file's name as this version writes it; nothing for any
    /// other name, those of earlier versions among them.
    static std::optional<TemporaryName> readName(const std::string& fileName);
    /// "host-" and 8 hex digits naming where this process's ids mean something: the host
    /// name, the machine id and the process id namespace. Fixed for the process.
    static const std::string& thisHost();
    /// Removes the temporary files in `folder` that writers of this host left when they
    /// were killed, of the final names `ours` accepts. A file of a process that still runs
    /// is a write in progress; of another host, whose processes this one cannot see, it
    /// stays too; names in the form of earlier versions are not taken for temporary files.
    static void removeLeft(const std::string& folder, const std::function<bool(const std::string&)>& ours);

private:
    std::string final_, temp_;
    /// What is renamed over the final file: the temporary file, or the file in its folder.
    std::string written_;
    bool inFolder_ = false;
    /// The temporary name was somebody else's: it stays.
    bool taken_ = false;
    mode_t mode_ = 0;
    bool committed_ = false;
};

/// Buffered CSV output to a PendingFile's temporary file, made with `mode` less the
/// umask. Cells are quoted when they hold a separator, a quote or a line end; texts are
/// cleaned to valid UTF-8.
class CsvOut {
public:
    CsvOut(PendingFile& pending, mode_t mode);
    ~CsvOut();
    CsvOut(const CsvOut&) = delete;
    CsvOut& operator=(const CsvOut&) = delete;
    void text(const std::string& value);
    /// As a stored number text (whole numbers up to 2^53 in full, else the shortest text
    /// that reads back to the same double); NaN and infinities as empty cells.
    void number(double value);
    void integer(long long value);
    void endRow();
    /// Flushes and closes; IException 2 on any write failure.
    void close();

private:
    void separator();
    std::FILE* file_ = nullptr;
    std::string path_;
    bool first_ = true;
};

}  // namespace oldb::report
