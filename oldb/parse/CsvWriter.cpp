#include "oldb/parse/CsvWriter.h"

#include "oldb/NumberText.h"
#include "oldb/parse/FieldTypes.h"
#include "oldb/parse/ParallelRun.h"
#include "oldb/parse/ProgressGate.h"
#include "oldb/parse/RegularFile.h"
#include "oldb/report/ReportFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <exception>

namespace oldb {

namespace {

constexpr size_t kRowsPerTask = 16384;

bool needsQuotes(const std::string& s)
{
    if (s.empty()) return false;
    if (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t')
        return true;
    // A leading byte order mark would be taken for the file's own.
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) return true;
    return s.find_first_of(",\"\r\n") != std::string::npos;
}

/// Growable output written through raw pointers: appending to a std::string cell by
/// cell costs more than formatting the numbers.
class CharBuffer {
public:
    /// Room for `n` more characters; write them, then pass the new end to setEnd.
    char* room(size_t n)
    {
        if (size_ + n > cap_) grow(size_ + n);
        return data_.get() + size_;
    }
    void setEnd(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    void grow(size_t need)
    {
        const size_t cap = std::max(need, cap_ * 2 + 4096);
        std::unique_ptr<char[]> d(new char[cap]);
        if (size_) std::memcpy(d.get(), data_.get(), size_);
        data_ = std::move(d);
        cap_ = cap;
    }
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t cap_ = 0;
};

constexpr size_t kNumberRoom = 48;  ///< a number plus the slack of copySmall

char* writeText(char* p, const std::string& s)
{
    if (!needsQuotes(s)) {
        std::memcpy(p, s.data(), s.size());
        return p + s.size();
    }
    *p++ = '"';
    for (char c : s) {
        if (c == '"') *p++ = '"';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

size_t textRoom(const std::string& s) { return 2 * s.size() + 2; }

/// Copies n <= N characters by copying N: a fixed-size copy compiles to a few moves,
/// while a call to memcpy costs more than the copy. `from` must hold N readable bytes
/// and `p` have room for them.
template <size_t N>
inline char* copySmall(char* p, const char* from, size_t n)
{
    std::memcpy(p, from, N);
    return p + n;
}

/// Writes a finite double as its stored number text (storedNumberChars), the same text a
/// text field and the report hold. Values with at most six decimals (block models nearly
/// always) take a quicker way to that very text: m / 10^k for the least k at which dividing
/// back gives the same double, which are the shortest digits that read back. Below 0.001
/// the exponent form is the shorter ("1e-04"), so those values take the stored text's own way.
char* writeDouble(char* p, double v)
{
    static const double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    if (v == 0) {
        if (std::signbit(v)) *p++ = '-';
        *p++ = '0';
        return p;
    }
    if (std::fabs(v) < 1e15 && std::fabs(v) >= 1e-3) {
        for (size_t k = 0; k <= 6; ++k) {
            const double r = std::nearbyint(v * kPow10[k]);
            if (!(std::fabs(r) < 9e15) || r / kPow10[k] != v) continue;
            long long m = static_cast<long long>(r);
            if (m < 0) {
                *p++ = '-';
                m = -m;
            }
            char digits[24] = {};
            size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, m).ptr - digits);
            size_t decimals = k;
            while (decimals > 0 && digits[n - 1] == '0') {
                --n;
                --decimals;
            }
            if (decimals == 0) return copySmall<16>(p, digits, n);
            if (n <= decimals) {
                *p++ = '0';
                *p++ = '.';
                for (size_t i = n; i < decimals; ++i) *p++ = '0';
                return copySmall<8>(p, digits, n);
            }
            p = copySmall<16>(p, digits, n - decimals);
            *p++ = '.';
            return copySmall<8>(p, digits + n - decimals, decimals);
        }
    }
    return storedNumberChars(p, p + kNumberRoom, v);
}

void appendCell(CharBuffer& out, const CsvColumnView& c, size_t row)
{
    switch (c.dataType) {
    case DataType::INT: {
        char* p = out.room(kNumberRoom);
        out.setEnd(std::to_chars(p, p + kNumberRoom, static_cast<const int32_t*>(c.data)[row]).ptr);
        return;
    }
    case DataType::DOUBLE: {
        const double v = static_cast<const double*>(c.data)[row];
        if (!std::isfinite(v)) return;  // missing: an empty cell
        out.setEnd(writeDouble(out.room(kNumberRoom), v));
        return;
    }
    case DataType::STRING: {
        const std::string& s = static_cast<const std::string*>(c.data)[row];
        out.setEnd(writeText(out.room(textRoom(s)), s));
        return;
    }
    }
}

void appendChar(CharBuffer& out, char c)
{
    char* p = out.room(1);
    *p = c;
    out.setEnd(p + 1);
}

/// Header text of a field's first column.
std::string firstName(const CsvFieldView& f, const CsvWriteOptions& options)
{
    std::string name = f.name;
    const char prefix = typePrefix(f.type);
    const bool startsLikePrefix = !name.empty() && typeOfPrefix(name.front()).has_value();
    if (prefix && (options.includeTypePrefixes || startsLikePrefix)) name.insert(name.begin(), prefix);
    return name;
}

/// Fields in written order: X, Y, Z, then the rest as given; but a field named like
/// "<other field> {k}" goes before that field, or it would read back as its column.
std::vector<const CsvFieldView*> writtenOrder(const std::vector<CsvFieldView>& fields,
                                              const CsvWriteOptions& options)
{
    std::vector<const CsvFieldView*> out;
    for (VariableType t : {VariableType::X, VariableType::Y, VariableType::Z})
        for (const auto& f : fields)
            if (f.type == t) out.push_back(&f);
    for (const auto& f : fields)
        if (f.type != VariableType::X && f.type != VariableType::Y && f.type != VariableType::Z)
            out.push_back(&f);
    for (size_t i = 0; i < out.size(); ++i) {
        const HeaderName n = splitHeaderName(firstName(*out[i], options));
        if (!n.index) continue;
        for (size_t j = 0; j < i; ++j) {
            if (splitHeaderName(firstName(*out[j], options)).full != n.base) continue;
            const CsvFieldView* f = out[i];
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(j), f);
            break;
        }
    }
    return out;
}

struct Plan {
    std::vector<const CsvColumnView*> columns;  ///< in written order
    std::string header;                         ///< first line, with its line end
    size_t rowCount = 0;
};

Plan makePlan(const std::vector<CsvFieldView>& fields, const CsvWriteOptions& options)
{
    Plan plan;
    std::vector<std::string> names = csvHeader(fields, options);
    const std::vector<const CsvFieldView*> order = writtenOrder(fields, options);
    for (const CsvFieldView* f : order)
        for (const CsvColumnView& c : f->columns) plan.columns.push_back(&c);
    // The header must read back to the same fields.
    try {
        HeaderGrouping g = groupHeaderColumns(names);
        bool same = g.fieldNames.size() == order.size();
        for (size_t i = 0; same && i < order.size(); ++i)
            same = static_cast<size_t>(std::count(g.fieldOfColumn.begin(), g.fieldOfColumn.end(), i)) ==
                   order[i]->columns.size();
        if (!same)
            throw IException(ErrorCode::PARSE, "Their names would group differently on import.");
    } catch (const IException& e) {
        throw IException(ErrorCode::INVALID_ARGUMENT,
                         "The fields cannot be written as CSV that reads back: " + e.message());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) plan.header += ',';
        std::string cell(textRoom(names[i]), '\0');
        cell.resize(static_cast<size_t>(writeText(cell.data(), names[i]) - cell.data()));
        plan.header += cell;
    }
    plan.header += '\n';
    size_t size = plan.columns.empty() ? 0 : plan.columns.front()->size;
    for (const CsvColumnView* c : plan.columns) {
        if (c->size != size)
            throw IException(ErrorCode::INVALID_ARGUMENT,
                             "The columns to export have different numbers of values.");
        if (c->size && !c->data)
            throw IException(ErrorCode::INVALID_ARGUMENT, "A column to export has no values.");
    }
    if (options.rows) {
        for (size_t r : *options.rows)
            if (r >= size)
                throw IException(ErrorCode::INVALID_ARGUMENT,
                                 "A row to export lies outside the columns.");
        plan.rowCount = options.rows->size();
    } else {
        plan.rowCount = size;
    }
    return plan;
}

void formatRows(const Plan& plan, const CsvWriteOptions& options, size_t first, size_t last,
                CharBuffer& out)
{
    out.clear();
    for (size_t i = first; i < last; ++i) {
        size_t row = options.rows ? (*options.rows)[i] : i;
        const size_t lineStart = out.size();
        for (size_t c = 0; c < plan.columns.size(); ++c) {
            if (c) appendChar(out, ',');
            appendCell(out, *plan.columns[c], row);
        }
        // An empty line would read back as no row at all.
        if (out.size() == lineStart) {
            appendChar(out, '"');
            appendChar(out, '"');
        }
        appendChar(out, '\n');
    }
}

/// Formats rows in parallel batches and hands each formatted piece to `sink` in order.
/// With several threads, one batch is handed over on a helper thread while the next
/// is formatted; `sink` is only ever called by one thread at a time.
void produce(const Plan& plan, const CsvWriteOptions& options, ProgressGate& gate,
             const std::function<void(std::string_view)>& sink)
{
    sink(plan.header);
    // One batch is quicker to format here than to hand to a thread.
    const unsigned threads = plan.rowCount <= kRowsPerTask ? 1u : workerCount(options.threads);
    const size_t rowsPerBuffer = std::min(plan.rowCount, kRowsPerTask);
    std::vector<CharBuffer> current(threads), previous(threads);
    for (auto* set : {&current, &previous})
        for (CharBuffer& b : *set) b.room(rowsPerBuffer * (plan.columns.size() * 12 + 1));
    size_t pending = 0;  // filled buffers of `previous` still to hand over
    std::thread handing;
    std::exception_ptr handError;
    auto finishHanding = [&] {
        if (handing.joinable()) handing.join();
        if (handError) std::rethrow_exception(handError);
    };
    try {
        size_t done = 0;
        while (done < plan.rowCount) {
            gate.progress(static_cast<double>(done) / static_cast<double>(plan.rowCount));
            gate.checkAbort();
            const size_t batch = std::min(plan.rowCount - done, kRowsPerTask * threads);
            const size_t tasks = (batch + kRowsPerTask - 1) / kRowsPerTask;
            runParallel(tasks, threads, gate, nullptr, [&](size_t t, const std::atomic<bool>&) {
                size_t first = done + t * kRowsPerTask;
                formatRows(plan, options, first, std::min(first + kRowsPerTask, done + batch),
                           current[t]);
            });
            done += batch;
            finishHanding();
            std::swap(current, previous);
            pending = tasks;
            if (threads == 1) {
                for (size_t t = 0; t < pending; ++t) sink(previous[t].view());
            } else {
                handing = std::thread([&previous, &handError, &sink, pending] {
                    try {
                        for (size_t t = 0; t < pending; ++t) sink(previous[t].view());
                    } catch (...) {
                        handError = std::current_exception();
                    }
                });
            }
        }
        finishHanding();
    } catch (...) {
        if (handing.joinable()) handing.join();
        throw;
    }
    gate.progress(1.0);
}

constexpr const char* kCannotWrite = "Cannot write the CSV file";

[[noreturn]] void cannotWrite(const std::string& path, int error)
{
    throw IException(ErrorCode::FILE_IO, std::string(kCannotWrite) + " '" + path + "': " + std::strerror(error));
}

/// The file `path` names once links to it are followed; it need not exist yet, nor need
/// the file a link names: the link stays, and that file is written. A loop of links is
/// the open's to report.
std::string linkedFile(const std::string& path)
{
    // weakly_canonical gives a link whose target is missing as itself.
    std::filesystem::path file(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec)) || ec) break;
        const std::filesystem::path to = std::filesystem::read_symlink(file, ec);
        if (ec || to.empty()) break;
        file = to.is_absolute() ? to : file.parent_path() / to;
    }
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, ec);
    return ec || resolved.empty() ? file.string() : resolved.string();
}

std::string folderOf(const std::string& file)
{
    const std::string folder = std::filesystem::path(file).parent_path().string();
    return folder.empty() ? "." : folder;
}

/// Whether a temporary file of that final name is a CSV export's: one of the file written
/// now, or of any CSV file.
bool isCsvExportOf(const std::string& finalName, const std::string& fileName)
{
    if (finalName == fileName || finalName == report::PendingFile::nameInTemporary(fileName)) return true;
    if (finalName.size() < 4) return false;
    std::string suffix = finalName.substr(finalName.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return suffix == ".csv";
}

/// Whether a file made in `folder` may be renamed over one of that owner there: in a
/// folder with the sticky bit, only the owner of the file or of the folder may replace it.
bool renamesOver(const std::string& folder, uid_t owner)
{
    struct stat f {};
    if (::stat(folder.c_str(), &f) != 0 || !(f.st_mode & S_ISVTX)) return true;
    const uid_t me = ::geteuid();
    return me == 0 || me == owner || me == f.st_uid;
}

/// Creates the temporary file private: nobody else may open it while it fills, whatever
/// the file it replaces will let them read when whole.
int createTemporary(const report::PendingFile& pending)
{
    return ::open(pending.tempPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

/// Why no file made beside it can replace a file (errno of the temporary's creation).
bool meansNoFileBeside(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
}

/// Where a CSV export goes. Anything but a regular file is refused at once, before a byte
/// is written (openRegularFile: a FIFO no program reads would hold the project for ever),
/// and so is a file this process may not write. The export is written beside the file
/// under a temporary name of the program's own form and renamed over it when whole, so a
/// cancel, a failure or a kill leaves the earlier file as it was; through a link, beside
/// the file the link names, which is replaced while the link stays. Where no file made
/// beside it could replace it (a folder without write permission), the file is written in
/// place and emptied when the export stops, so it never reads as a shorter whole export.
class CsvTarget {
public:
    CsvTarget(const std::string& path, bool mayWriteInPlace)
        : path_(path), file_(linkedFile(path)), mayWriteInPlace_(mayWriteInPlace)
    {
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0 || errno != ENOENT) {
            fd_ = openRegularFile(path, O_WRONLY, kCannotWrite, opened_);
            existed_ = true;
        }
        const std::string folder = folderOf(file_);
        // What an export of this host that was killed while writing left behind.
        const std::string name = std::filesystem::path(file_).filename().string();
        report::PendingFile::removeLeft(folder, [&](const std::string& n) { return isCsvExportOf(n, name); });

        if (existed_ && !renamesOver(folder, opened_.st_uid)) {
            inPlace(EPERM);
            return;
        }
        for (int attempt = 0;; ++attempt) {
            pending_.emplace(file_);
            const int fd = createTemporary(*pending_);
            if (fd >= 0) {
                if (existed_) ::close(fd_);
                fd_ = fd;
                return;
            }
            const int error = errno;
            // A name of this very process's form that a killed process of the same id
            // left: it is dropped with the next.
            if (error == EEXIST && attempt < 3) continue;
            pending_.reset();
            if (meansNoFileBeside(error)) {
                if (existed_) {
                    inPlace(error);
                    return;
                }
                if (error == ENAMETOOLONG) {
                    // A new file whose name leaves no room for the temporary one's.
                    fd_ = openRegularFile(path, O_WRONLY | O_CREAT | O_EXCL, kCannotWrite, opened_);
                    created_ = true;
                    inPlaceError_ = error;
                    return;
                }
            }
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            cannotWrite(path_, error);
        }
    }
    ~CsvTarget()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    CsvTarget(const CsvTarget&) = delete;
    CsvTarget& operator=(const CsvTarget&) = delete;

    void write(std::string_view piece)
    {
        while (!piece.empty()) {
            const ssize_t n = ::write(fd_, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) cannotWrite(path_, n < 0 ? errno : EIO);
            piece.remove_prefix(static_cast<size_t>(n));
        }
    }

    /// Puts the whole export in the file's place.
    void finish()
    {
        if (pending_) {
            // Private while it filled; now the replaced file's permissions, or the umask's.
            if (existed_)
                keepAttributes(fd_, opened_);
            else
                (void)::fchmod(fd_, newFileMode());
            // On the disk before it replaces the earlier file: a crash after the rename
            // must not leave an empty one.
            if (::fsync(fd_) != 0) cannotWrite(path_, errno);
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw IException(ErrorCode::FILE_IO,
                             "Cannot finish the CSV file '" + path_ + "': " + std::strerror(errno));
        if (!pending_) return;
        std::error_code ec;
        if (!pending_->rename(ec)) cannotWrite(path_, ec.value());
        const int folder = ::open(folderOf(file_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

    /// Takes away what an export that stopped wrote. Returns what the planner must be
    /// told of a file that could not be kept; nothing when the earlier file is as it was.
    std::string discard() noexcept
    {
        if (pending_) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            pending_.reset();  // removes the temporary file
            return {};
        }
        if (created_) {
            // A new file: removed, unless the path names another file by now.
            struct stat now {};
            if (::lstat(file_.c_str(), &now) == 0 && now.st_dev == opened_.st_dev && now.st_ino == opened_.st_ino &&
                ::unlink(file_.c_str()) == 0)
                return {};
        }
        const bool emptied = fd_ >= 0 ? ::ftruncate(fd_, 0) == 0 : ::truncate(file_.c_str(), 0) == 0;
        return "'" + path_ + (emptied ? "' is now empty" : "' may hold only part of the export") +
               ": it was written in place, as no file made beside it could replace it (" + std::strerror(inPlaceError_) +
               ").";
    }

private:
    /// Writes over the file itself, emptied first; unless the caller did not allow that,
    /// and then the file is left as it is.
    void inPlace(int why)
    {
        inPlaceError_ = why;
        if (mayWriteInPlace_ && ::ftruncate(fd_, 0) == 0) return;
        const int error = mayWriteInPlace_ ? errno : why;
        ::close(fd_);
        fd_ = -1;
        if (!mayWriteInPlace_)
            throw IException(ErrorCode::FILE_IO, std::string(kCannotWrite) + " '" + path_ +
                                                     "': no file made beside it could replace it (" +
                                                     std::strerror(error) + "), and it was not to be written in place.");
        cannotWrite(path_, error);
    }

    std::string path_;  ///< as given, for messages
    std::string file_;  ///< the file written: `path_` with its links followed
    std::optional<report::PendingFile> pending_;  ///< the temporary file, unless written in place
    struct stat opened_ {};  ///< the file replaced (or made in place)
    bool existed_ = false;
    bool created_ = false;  ///< made in place, new
    bool mayWriteInPlace_ = true;
    int inPlaceError_ = 0;  ///< why no file could be made beside it
    int fd_ = -1;
};

}  // namespace

std::vector<std::string> csvHeader(const std::vector<CsvFieldView>& fields,
                                   const CsvWriteOptions& options)
{
    std::vector<std::string> out;
    for (const CsvFieldView* f : writtenOrder(fields, options)) {
        const std::string name = firstName(*f, options);
        for (size_t k = 0; k < f->columns.size(); ++k)
            out.push_back(k == 0 ? name : name + " {" + std::to_string(k + 1) + "}");
    }
    return out;
}

void writeCsvModel(const std::string& path, const std::vector<CsvFieldView>& fields,
                   const CsvWriteOptions& options, ProgressCallbacks* callbacks)
{
    ProgressGate gate(callbacks, "The CSV export");
    gate.info("Preparing the CSV file");
    gate.progress(0.0);
    const Plan plan = makePlan(fields, options);
    gate.checkAbort();

    CsvTarget target(path, options.mayWriteInPlace);
    try {
        gate.info("Writing blocks");
        produce(plan, options, gate, [&](std::string_view piece) { target.write(piece); });
        target.finish();
    } catch (const IException& e) {
        const std::string lost = target.discard();
        if (lost.empty()) throw;
        throw IException(e.code(), e.message() + " " + lost, true);
    } catch (...) {
        target.discard();
        throw;
    }
}

bool writesInPlace(const std::string& path)
{
    struct stat existing {};
    // A new file has nothing to lose; anything else but a regular file, or a file this
    // process may not write, is refused before a byte is written.
    if (::stat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) ||
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    const std::string file = linkedFile(path);
    if (!renamesOver(folderOf(file), existing.st_uid)) return true;
    // Tried as the export makes it: a folder's permissions, its access lists, a file
    // system mounted read-only and the length of the names all have their say.
    const report::PendingFile probe(file);  // removes what it made
    const int fd = createTemporary(probe);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return meansNoFileBeside(errno);
}

std::string writeCsvModelText(const std::vector<CsvFieldView>& fields,
                              const CsvWriteOptions& options)
{
    ProgressGate gate(nullptr, "The CSV export");
    const Plan plan = makePlan(fields, options);
    std::string out;
    produce(plan, options, gate, [&](std::string_view piece) { out += piece; });
    return out;
}

std::vector<CsvFieldView> viewsOf(const CsvModel& model)
{
    std::vector<CsvFieldView> out;
    for (const CsvField& f : model.fields) {
        CsvFieldView v;
        v.name = f.name;
        v.type = f.type;
        for (const CsvColumn& c : f.columns) v.columns.push_back({c.dataType, c.rawData(), c.size()});
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace oldb
