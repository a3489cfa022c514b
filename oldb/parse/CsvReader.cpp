#include "oldb/parse/CsvReader.h"

#include "oldb/parse/FieldTypes.h"
#include "oldb/parse/ParallelRun.h"
#include "oldb/parse/ProgressGate.h"
#include "oldb/parse/RegularFile.h"
#include "oldb/parse/TextChecks.h"
#include "oldb/impl/ColumnAllocator.h"

#include <fast_float/fast_float.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oldb {

namespace {

constexpr size_t kRowsBetweenChecks = 4096;
constexpr size_t kKindScanRows = 1000;
// Pieces of text counted and parsed in one go while they stay in a core's cache.
constexpr size_t kFusedChunkBytes = size_t(512) << 10;
constexpr size_t kFusedMinBytes = size_t(8) << 20;
// Pieces of the other passes, and the first read, which holds the header and the rows
// that decide the columns' kinds.
constexpr size_t kPieceBytes = size_t(1) << 20;
// Read past a piece's end for the rest of its last line; more when the line is longer.
constexpr size_t kLineSlackBytes = size_t(64) << 10;

[[noreturn]] void fail(const std::string& message)
{
    throw IException(ErrorCode::PARSE, message);
}

[[noreturn]] void fileChanged()
{
    throw IException(ErrorCode::FILE_IO, "The file changed while it was read.");
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameFileState(const struct stat& a, const struct stat& b)
{
    // A rewrite that keeps the size and sets the modification time back still moves the
    // change time. Another file renamed over this one, or its removal, moves it too, but
    // leaves the text of the open file as it was: the link count tells.
    return a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) && a.st_ino == b.st_ino &&
           a.st_dev == b.st_dev && (sameTime(a.st_ctim, b.st_ctim) || a.st_nlink != b.st_nlink);
}

/// Text read from a file, kept from piece to piece; it grows for long lines only.
class TextBuffer {
public:
    /// Room for `bytes`, keeping the first `keep` bytes.
    char* reserve(size_t bytes, size_t keep = 0)
    {
        if (bytes > capacity_) {
            const size_t capacity = std::max(bytes, capacity_ + capacity_ / 2);
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (keep) std::memcpy(grown.get(), data_.get(), keep);
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        return data_.get();
    }

private:
    std::unique_ptr<char[]> data_;
    size_t capacity_ = 0;
};

/// Buffers of the tasks that run at one time, so that only a few pieces of text are held.
class BufferPool {
public:
    class Lease {
    public:
        explicit Lease(BufferPool& pool) : pool_(pool)
        {
            std::lock_guard<std::mutex> lock(pool_.mutex_);
            if (!pool_.free_.empty()) {
                buffer_ = std::move(pool_.free_.back());
                pool_.free_.pop_back();
            }
            if (!buffer_) buffer_ = std::make_unique<TextBuffer>();
        }
        ~Lease()
        {
            std::lock_guard<std::mutex> lock(pool_.mutex_);
            pool_.free_.push_back(std::move(buffer_));
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        TextBuffer& operator*() { return *buffer_; }

    private:
        BufferPool& pool_;
        std::unique_ptr<TextBuffer> buffer_;
    };

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<TextBuffer>> free_;
};

/// The text being read: in memory, or an open file read piece by piece where a task
/// needs it (pread, so that tasks read at once). The file is not read whole, nor mapped:
/// another program that shortens a mapped file kills the reader with SIGBUS at the next
/// page past the new end. A read that comes up short, or a file whose state differs
/// after the last read, was changed meanwhile.
class TextSource {
public:
    explicit TextSource(std::string_view text) : text_(text), size_(text.size()) {}

    /// Opens the file; anything but a regular file is refused at once (openRegularFile).
    explicit TextSource(const std::string& path)
        : path_(path), fd_(openRegularFile(path, O_RDONLY, "Cannot open the CSV file", opened_))
    {
        size_ = static_cast<size_t>(opened_.st_size);
    }
    ~TextSource()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    size_t size() const { return size_; }

    /// Bytes [from, to): in place for text in memory, else read into `buffer`.
    std::string_view read(size_t from, size_t to, TextBuffer& buffer) const
    {
        if (fd_ < 0) return text_.substr(from, to - from);
        char* p = buffer.reserve(to - from);
        readFile(p, from, to);
        return {p, to - from};
    }

    /// From `from` through the first line end ("\n") at or after `at`, or to the end of
    /// the text. A file is read `slack` bytes past `at` first, then further as needed.
    std::string_view readThroughLineEnd(size_t from, size_t at, size_t slack, TextBuffer& buffer) const
    {
        if (fd_ < 0) {
            const void* nl = at < size_ ? std::memchr(text_.data() + at, '\n', size_ - at) : nullptr;
            const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text_.data()) + 1 : size_;
            return text_.substr(from, end - from);
        }
        size_t end = std::min(size_, at + slack);
        char* p = buffer.reserve(end - from);
        readFile(p, from, end);
        for (size_t searched = at;;) {
            if (end > searched)
                if (const void* nl = std::memchr(p + (searched - from), '\n', end - searched))
                    return {p, static_cast<size_t>(static_cast<const char*>(nl) - p) + 1};
            if (end == size_) return {p, end - from};
            searched = end;
            const size_t more = std::min(size_, end + std::max(slack, end - from));
            p = buffer.reserve(more - from, end - from);
            readFile(p + (end - from), end, more);
            end = more;
        }
    }

    /// True when the file is no longer as it was opened.
    bool changed() const
    {
        if (fd_ < 0) return false;
        struct stat now {};
        return ::fstat(fd_, &now) != 0 || !sameFileState(opened_, now);
    }

private:
    void readFile(char* into, size_t from, size_t to) const
    {
        while (from < to) {
            const ssize_t r = ::pread(fd_, into, to - from, static_cast<off_t>(from));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0)
                throw IException(ErrorCode::FILE_IO,
                                 "Cannot read the CSV file '" + path_ + "': " + std::strerror(errno));
            if (r == 0) fileChanged();  // shortened since it was opened
            into += r;
            from += static_cast<size_t>(r);
        }
    }

    std::string_view text_;
    std::string path_;
    struct stat opened_ {};  // before fd_: the open fills it
    int fd_ = -1;
    size_t size_ = 0;
};

/// Which character ends a line: "\n" (with an optional "\r" before it) or a lone "\r".
enum class LineMode { LF, CR };

enum class CellEnd { Separator, LineEnd, FileEnd };
enum class CellStatus { Ok, UnexpectedQuote, TextAfterQuote, Unterminated };

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

/// The common cell of a block model, [-]digits[.digits] of at most 15 significant digits
/// and 22 decimals, read as mantissa / 10^decimals: both are exact doubles, so the one
/// division rounds correctly. The end of the number, or nullptr for anything else (an
/// exponent, more digits), which the general conversion reads.
inline const char* shortDecimal(const char* p, const char* end, double& value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = p < end && *p == '-';
    p += negative;
    uint64_t m = 0;
    int digits = 0, decimals = 0;
    const char* start = p;
    while (p < end && unsigned(*p - '0') < 10) {
        m = m * 10 + unsigned(*p - '0');
        digits += m != 0;
        ++p;
    }
    bool any = p > start;
    if (p < end && *p == '.') {
        const char* f = ++p;
        while (p < end && unsigned(*p - '0') < 10) {
            m = m * 10 + unsigned(*p - '0');
            digits += m != 0;
            ++p;
        }
        decimals = int(p - f);
        any = any || p > f;
    }
    if (!any || digits > 15 || decimals > 22) return nullptr;
    if (p < end && (*p == 'e' || *p == 'E')) return nullptr;
    const double v = double(m) / kPowers[decimals];
    value = negative ? -v : v;
    return p;
}

/// Walks RFC 4180 records cell by cell.
class Scanner {
public:
    Scanner(const char* begin, const char* end, size_t line, LineMode mode)
        : p_(begin), end_(end), line_(line), mode_(mode)
    {
    }

    size_t line() const { return line_; }
    const char* pos() const { return p_; }
    /// Line of the opening quote of an unterminated quoted cell.
    size_t problemLine() const { return problemLine_; }

    /// Skips empty lines; false at the end of the text.
    bool skipBlankLines()
    {
        while (p_ < end_) {
            if (mode_ == LineMode::LF) {
                if (*p_ == '\n') {
                    ++p_;
                    ++line_;
                } else if (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n') {
                    p_ += 2;
                    ++line_;
                } else if (*p_ == '\r' && p_ + 1 == end_) {
                    ++p_;
                } else {
                    return true;
                }
            } else {
                if (*p_ == '\r' || *p_ == '\n') {
                    if (*p_ == '\r') ++line_;
                    ++p_;
                } else {
                    return true;
                }
            }
        }
        return false;
    }

    /// Fast path for the common cell: an unquoted finite number directly followed by
    /// "," or a line end. Anything else leaves the scanner untouched and returns false,
    /// so the general path reads (and judges) the cell.
    bool tryPlainNumber(double& value, CellEnd& end)
    {
        if (p_ >= end_) return false;
        const char c = *p_;
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
        const char* e = shortDecimal(p_, end_, value);
        if (!e) {
            auto r = fast_float::from_chars(p_, end_, value);
            if (r.ec != std::errc() || !std::isfinite(value)) return false;
            e = r.ptr;
        }
        if (e == end_) {
            end = CellEnd::FileEnd;
        } else if (*e == ',') {
            end = CellEnd::Separator;
            ++e;
        } else if (mode_ == LineMode::LF && *e == '\n') {
            end = CellEnd::LineEnd;
            ++e;
            ++line_;
        } else if (mode_ == LineMode::LF && *e == '\r' && e + 1 < end_ && e[1] == '\n') {
            end = CellEnd::LineEnd;
            e += 2;
            ++line_;
        } else {
            return false;
        }
        p_ = e;
        return true;
    }

    /// Reads one cell; `text` stays valid until the next call.
    CellStatus readCell(std::string_view& text, bool& quoted, CellEnd& end)
    {
        const char* q = p_;
        while (q < end_ && isBlank(*q)) ++q;
        quoted = q < end_ && *q == '"';
        if (quoted) {
            problemLine_ = line_;
            p_ = q + 1;
            const char* start = p_;
            bool escaped = false;
            for (;;) {
                const char* close = static_cast<const char*>(
                    std::memchr(p_, '"', static_cast<size_t>(end_ - p_)));
                countLines(p_, close ? close : end_);
                if (!close) {
                    p_ = end_;
                    return CellStatus::Unterminated;
                }
                if (close + 1 < end_ && close[1] == '"') {
                    escaped = true;
                    p_ = close + 2;
                    continue;
                }
                text = std::string_view(start, static_cast<size_t>(close - start));
                p_ = close + 1;
                break;
            }
            if (escaped) {
                scratch_.clear();
                for (size_t i = 0; i < text.size(); ++i) {
                    scratch_.push_back(text[i]);
                    if (text[i] == '"') ++i;
                }
                text = scratch_;
            }
            while (p_ < end_ && isBlank(*p_)) ++p_;
            if (!terminate(end)) return CellStatus::TextAfterQuote;
            return CellStatus::Ok;
        }
        const char* start = p_;
        const char stopChar = mode_ == LineMode::LF ? '\n' : '\r';
        while (p_ < end_) {
            char c = *p_;
            if (c == ',' || c == stopChar) break;
            if (c == '"') return CellStatus::UnexpectedQuote;
            ++p_;
        }
        const char* stop = p_;
        if (mode_ == LineMode::LF && stop > start && stop[-1] == '\r' &&
            (stop == end_ || *stop == '\n'))
            --stop;
        text = std::string_view(start, static_cast<size_t>(stop - start));
        terminate(end);
        return CellStatus::Ok;
    }

private:
    bool terminate(CellEnd& end)
    {
        if (p_ >= end_) {
            end = CellEnd::FileEnd;
            return true;
        }
        char c = *p_;
        if (c == ',') {
            ++p_;
            end = CellEnd::Separator;
            return true;
        }
        if (mode_ == LineMode::LF) {
            if (c == '\r' && p_ + 1 < end_ && p_[1] == '\n') ++p_;
            else if (c == '\r' && p_ + 1 == end_) {
                ++p_;
                end = CellEnd::FileEnd;
                return true;
            }
            if (*p_ == '\n') {
                ++p_;
                ++line_;
                end = CellEnd::LineEnd;
                return true;
            }
            return false;
        }
        if (c == '\r') {
            ++p_;
            ++line_;
            end = CellEnd::LineEnd;
            return true;
        }
        return false;
    }

    void countLines(const char* from, const char* to)
    {
        const char nl = mode_ == LineMode::LF ? '\n' : '\r';
        for (const char* c = from; c < to; ++c)
            if (*c == nl) ++line_;
    }

    const char* p_;
    const char* end_;
    size_t line_;
    LineMode mode_;
    size_t problemLine_ = 0;
    std::string scratch_;
};

enum class NumberStatus { Ok, Missing, NotNumber, Infinite };

NumberStatus parseNumber(std::string_view s, double& value)
{
    s = trim(s);
    if (s.empty()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return NumberStatus::Missing;
    }
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+' && e - b > 1 && b[1] != '-' && b[1] != '+') ++b;
    auto r = fast_float::from_chars(b, e, value);
    if (r.ptr != e) return NumberStatus::NotNumber;
    if (r.ec == std::errc::result_out_of_range) return NumberStatus::Infinite;
    if (r.ec != std::errc()) return NumberStatus::NotNumber;
    if (std::isnan(value)) return NumberStatus::Missing;
    if (std::isinf(value)) return NumberStatus::Infinite;
    return NumberStatus::Ok;
}

std::string quoteForMessage(std::string_view s)
{
    constexpr size_t kMax = 40;
    std::string out = "'";
    out.append(s.substr(0, kMax));
    if (s.size() > kMax) out += "...";
    out += "'";
    return out;
}

struct HeaderColumn {
    std::string text;  ///< the header cell as written
    HeaderName name;
    bool isText = false;  ///< holds text rather than numbers
};

std::string where(size_t line, size_t column, const std::vector<HeaderColumn>& header)
{
    std::string s = "Line " + std::to_string(line) + ", column " + std::to_string(column + 1);
    if (column < header.size()) s += " (" + header[column].text + ")";
    return s + ": ";
}

std::string cellProblem(CellStatus status, size_t problemLine)
{
    switch (status) {
    case CellStatus::UnexpectedQuote:
        return "a double quote inside a value that does not start with one; enclose the "
               "value in double quotes and write each quote in it twice.";
    case CellStatus::TextAfterQuote:
        return "text follows the closing double quote; a quoted value must end at a comma "
               "or at the end of the line.";
    case CellStatus::Unterminated:
        return "the double quote opened on line " + std::to_string(problemLine) +
               " is never closed.";
    case CellStatus::Ok: break;
    }
    return {};
}

/// A range of data rows handled by one worker: bytes [from, to) of the text, starting at
/// a row.
struct Chunk {
    size_t from = 0;
    size_t to = 0;
    size_t firstLine = 0;
    size_t lines = 0;  ///< line ends inside the chunk
    size_t firstRow = 0;
    size_t rows = 0;
};

/// Bit i set where p[i] == ch, for the 64 bytes at p.
inline uint64_t byteMask(const char* p, char ch)
{
#if defined(__SSE2__)
    const __m128i k = _mm_set1_epi8(ch);
    uint64_t m = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        m |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k))) & 0xffffu) << (16 * i);
    }
    return m;
#else
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= uint64_t(p[i] == ch) << i;
    return m;
#endif
}

/// Counts the data rows (non-empty lines) of a chunk of LF text in blocks of 64 bytes,
/// as bit masks; false when the chunk holds a double quote (a quoted cell may hold line
/// ends).
bool countPlainChunk(std::string_view text, Chunk& c)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    size_t lines = 0;
    bool empty = false;
    // A chunk starts after a line end: an empty first line is an empty line too.
    auto at = [&](const char* q) { return q >= begin ? *q : '\n'; };
    auto scalar = [&](const char* q) {
        if (*q == '"') return false;
        if (*q == '\n') {
            ++lines;
            empty = empty || at(q - 1) == '\n' || (at(q - 1) == '\r' && at(q - 2) == '\n');
        }
        return true;
    };
    const char* p = begin;
    for (; p < end && p < begin + 2; ++p)
        if (!scalar(p)) return false;
    // p[-1] and p[-2] lie inside the chunk from here on.
    for (; end - p >= 64; p += 64) {
        if (byteMask(p, '"')) return false;
        const uint64_t nl = byteMask(p, '\n');
        if (!nl) continue;
        const uint64_t cr = byteMask(p, '\r');
        // A line end right after another, or after "\n\r": an empty line.
        const uint64_t nlBefore = (nl << 1) | uint64_t(p[-1] == '\n');
        const uint64_t crBefore = (cr << 1) | uint64_t(p[-1] == '\r');
        const uint64_t nlTwoBefore = (nl << 2) | (uint64_t(p[-1] == '\n') << 1) | uint64_t(p[-2] == '\n');
        lines += size_t(__builtin_popcountll(nl));
        empty = empty || (nl & (nlBefore | (crBefore & nlTwoBefore)));
    }
    for (; p < end; ++p)
        if (!scalar(p)) return false;
    c.lines = lines;
    if (!empty) {
        // Every line end ends a row, and so does the text after the last one.
        const size_t bytes = static_cast<size_t>(end - begin);
        const char* tail = lines ? static_cast<const char*>(memrchr(begin, '\n', bytes)) + 1 : begin;
        const size_t rest = static_cast<size_t>(end - tail);
        c.rows = lines + (rest > 0 && !(rest == 1 && *tail == '\r'));
        return true;
    }
    size_t rows = 0;
    for (const char* q = begin; q < end;) {
        const char* nl = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q)));
        const char* lineEnd = nl ? nl : end;
        const size_t len = static_cast<size_t>(lineEnd - q);
        if (!(len == 0 || (len == 1 && *q == '\r'))) ++rows;
        if (!nl) break;
        q = nl + 1;
    }
    c.rows = rows;
    return true;
}

/// Counts the data rows of text that may hold quoted line ends (or ends lines with CR),
/// reading it piece by piece in order: only this pass knows where a row ends. It cuts the
/// text into chunks of about `piece` bytes at row ends, for the parse on all workers.
std::vector<Chunk> countQuotedChunks(const TextSource& source, size_t dataBegin, LineMode mode, size_t piece,
                                     TextBuffer& buffer, std::atomic<size_t>& bytesDone, const std::atomic<bool>& stop)
{
    const char nl = mode == LineMode::LF ? '\n' : '\r';
    const size_t size = source.size();
    std::vector<Chunk> chunks;
    Chunk c;
    c.from = dataBegin;
    bool lineStart = true, inQuote = false;
    for (size_t at = dataBegin; at < size && !stop.load(std::memory_order_relaxed);) {
        const size_t to = std::min(size, at + piece);
        // One byte more: whether a "\r" ends a line depends on the byte after it.
        const std::string_view text = source.read(at, std::min(size, to + 1), buffer);
        for (size_t k = 0; k < to - at; ++k) {
            const char ch = text[k];
            if (ch == nl) ++c.lines;
            if (inQuote) {
                if (ch == '"') inQuote = false;
                continue;
            }
            if (ch == nl || (mode == LineMode::LF && ch == '\r' && (at + k + 1 == size || text[k + 1] == '\n'))) {
                lineStart = lineStart || ch == nl;
                if (ch == nl && at + k + 1 - c.from >= piece) {
                    c.to = at + k + 1;
                    chunks.push_back(c);
                    c = Chunk();
                    c.from = at + k + 1;
                }
                continue;
            }
            if (mode == LineMode::CR && ch == '\n' && lineStart) continue;
            if (lineStart) {
                ++c.rows;
                lineStart = false;
            }
            if (ch == '"') inQuote = true;
        }
        bytesDone += to - at;
        at = to;
    }
    c.to = size;
    chunks.push_back(c);
    return chunks;
}

/// Destination of the cells of one CSV column.
struct ColumnSink {
    enum Kind { Number, Text, Ignore } kind = Number;
    bool strict = false;  ///< text in this numeric column is an error, not a reason to keep text
    double* numbers = nullptr;
    std::string* texts = nullptr;
};

/// First cell of a numeric column that turned out not to be a number.
struct TextCell {
    bool found = false;
    size_t line = 0;
    std::string text;
};

/// Limits of the numbers of a column in a chunk, and whether all are integers within 32
/// bits, found while they are parsed rather than by reading the columns again.
struct ColumnStats {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool integral = true;

    void add(double v)
    {
        // NaN fails every comparison: not integral, and no limit.
        const bool inRange = v >= -2147483648.0 && v <= 2147483647.0;
        integral = integral && inRange && double(int32_t(inRange ? v : 0.0)) == v;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    void add(const ColumnStats& o)
    {
        integral = integral && o.integral;
        lo = o.lo < lo ? o.lo : lo;
        hi = o.hi > hi ? o.hi : hi;
    }
};

/// Parses the rows of a chunk, whose text is `chunkText`.
void parseChunk(std::string_view chunkText, const Chunk& chunk, LineMode mode, const std::vector<HeaderColumn>& header,
                const std::vector<ColumnSink>& sinks, std::vector<TextCell>& textCells, ColumnStats* statsOut,
                std::atomic<size_t>& bytesDone, const std::atomic<bool>& stop)
{
    // Kept here while parsing: the chunks' results share cache lines.
    std::vector<ColumnStats> stats(header.size());
    Scanner sc(chunkText.data(), chunkText.data() + chunkText.size(), chunk.firstLine, mode);
    const size_t nCols = header.size();
    size_t row = chunk.firstRow;
    const size_t rowEnd = chunk.firstRow + chunk.rows;
    const char* lastReport = chunkText.data();
    size_t sinceCheck = 0;
    std::string_view text;
    bool quoted = false;
    CellEnd end = CellEnd::FileEnd;
    while (sc.skipBlankLines()) {
        if (++sinceCheck == kRowsBetweenChecks) {
            sinceCheck = 0;
            bytesDone += static_cast<size_t>(sc.pos() - lastReport);
            lastReport = sc.pos();
            if (stop.load(std::memory_order_relaxed)) return;
        }
        const size_t line = sc.line();
        if (row >= rowEnd) fail(where(line, 0, header) + "unexpected data after the last row.");
        for (size_t col = 0; col < nCols; ++col) {
            const ColumnSink& sink = sinks[col];
            if (sink.kind == ColumnSink::Number && sc.tryPlainNumber(sink.numbers[row], end)) {
                stats[col].add(sink.numbers[row]);
                if (col + 1 < nCols && end != CellEnd::Separator)
                    fail("Line " + std::to_string(line) + " has " + std::to_string(col + 1) +
                         (col == 0 ? " value" : " values") + ", but the header has " +
                         std::to_string(nCols) + " columns.");
                continue;
            }
            CellStatus st = sc.readCell(text, quoted, end);
            if (st != CellStatus::Ok)
                fail(where(st == CellStatus::Unterminated ? sc.problemLine() : line, col,
                           header) +
                     cellProblem(st, sc.problemLine()));
            if (sink.kind == ColumnSink::Ignore) {
            } else if (sink.kind == ColumnSink::Text) {
                bool ascii = true;
                for (char ch : text)
                    if (static_cast<unsigned char>(ch) >= 0x80) {
                        ascii = false;
                        break;
                    }
                if (!ascii && !isValidUtf8(text))
                    fail(where(line, col, header) +
                         "the text is not valid UTF-8; save the file with UTF-8 encoding.");
                sink.texts[row].assign(text.data(), text.size());
            } else {
                double v;
                switch (parseNumber(text, v)) {
                case NumberStatus::Ok:
                case NumberStatus::Missing: break;
                case NumberStatus::Infinite:
                    fail(where(line, col, header) + quoteForMessage(trim(text)) +
                         " is not a finite number; leave the cell empty for a missing value.");
                case NumberStatus::NotNumber: {
                    if (!sink.strict) {
                        TextCell& t = textCells[col];
                        if (!t.found) {
                            t.found = true;
                            t.line = line;
                            t.text = std::string(trim(text));
                        }
                        v = std::numeric_limits<double>::quiet_NaN();
                        break;
                    }
                    std::string hint;
                    if (quoted && text.find(',') != std::string_view::npos)
                        hint = " The decimal point must be '.'.";
                    else if (text.find(';') != std::string_view::npos ||
                             text.find('\t') != std::string_view::npos)
                        hint = " The values must be separated by ','.";
                    fail(where(line, col, header) + quoteForMessage(text) +
                         " is not a number, but the field type of the column needs numbers." +
                         hint);
                }
                }
                sink.numbers[row] = v;
                stats[col].add(v);
            }
            if (col + 1 < nCols && end != CellEnd::Separator)
                fail("Line " + std::to_string(line) + " has " + std::to_string(col + 1) +
                     (col == 0 ? " value" : " values") + ", but the header has " +
                     std::to_string(nCols) + " columns.");
        }
        if (end == CellEnd::Separator) {
            size_t count = nCols;
            while (end == CellEnd::Separator) {
                if (sc.readCell(text, quoted, end) != CellStatus::Ok) break;
                ++count;
            }
            fail("Line " + std::to_string(line) + " has " + std::to_string(count) +
                 " values, but the header has " + std::to_string(nCols) + " columns.");
        }
        ++row;
    }
    // The rows counted before are not the rows parsed now.
    if (row != rowEnd) fileChanged();
    std::copy(stats.begin(), stats.end(), statsOut);
    bytesDone += static_cast<size_t>(chunkText.data() + chunkText.size() - lastReport);
}

/// The data cut into `count` chunks that start at rows, each found from its own text so
/// that a task reads and counts its chunk alone: chunk i runs from the first line end at
/// or after its target (the start of the data for the first) through the first line end
/// at or after the next target (the end of the text for the last). LF text only.
struct Pieces {
    const TextSource& source;
    size_t dataBegin = 0;
    size_t count = 1;
    size_t slack = kLineSlackBytes;

    size_t target(size_t i) const { return dataBegin + (source.size() - dataBegin) / count * i; }

    /// The text of chunk i; its place goes to `chunk`.
    std::string_view read(size_t i, Chunk& chunk, TextBuffer& buffer) const
    {
        const size_t from = target(i);
        const size_t through = i + 1 == count ? source.size() : target(i + 1);
        const std::string_view text = source.readThroughLineEnd(from, through, slack, buffer);
        size_t begin = 0;
        if (i > 0) {
            const void* nl = std::memchr(text.data(), '\n', text.size());
            begin = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1 : text.size();
        }
        chunk.from = from + begin;
        chunk.to = from + text.size();
        return text.substr(begin);
    }
};

/// Counts and parses LF text of numbers in one pass over each chunk, while it is in the
/// cache: a chunk's first row follows from the counts of the chunks before it, which are
/// taken in order. The columns are written into address space for the most rows the text
/// can hold and keep what was used. False (nothing kept) when the text holds a double
/// quote (then `quoted` is set), has more rows than cells allow, or the address space is
/// refused.
bool countAndParse(const Pieces& pieces, BufferPool& buffers, std::vector<Chunk>& chunks, size_t firstDataLine,
                   const std::vector<HeaderColumn>& header, std::vector<ColumnSink>& sinks,
                   std::vector<CsvColumn>& columns, std::vector<std::vector<TextCell>>& textCells,
                   std::vector<std::vector<ColumnStats>>& stats, unsigned threads, ProgressGate& gate,
                   const std::function<double()>& share, std::atomic<size_t>& bytesDone, size_t& rows, bool& quoted)
{
    const size_t nCols = header.size();
    const size_t n = pieces.count;
    // Every row but the last ends in a line end and separates its cells.
    const size_t most = (pieces.source.size() - pieces.dataBegin) / std::max<size_t>(1, nCols - 1) + 1;
    if (most > std::numeric_limits<size_t>::max() / sizeof(double) / 2) return false;
    const size_t reserved = most * sizeof(double);
    struct Reservations {
        std::vector<double*> blocks;
        size_t bytes;
        ~Reservations()
        {
            for (double* b : blocks)
                if (b) impl::releaseLarge(b, bytes);
        }
    } space{std::vector<double*>(nCols, nullptr), reserved};
    for (size_t c = 0; c < nCols; ++c) {
        space.blocks[c] = static_cast<double*>(impl::reserveLarge(reserved));
        if (!space.blocks[c]) return false;
        sinks[c].numbers = space.blocks[c];
    }

    // What each chunk published: 1 its own counts, 2 also where it ends in the text.
    struct Counts {
        std::atomic<int> state{0};
        size_t rows = 0, lines = 0, endRow = 0, endLine = 0;
    };
    std::unique_ptr<Counts[]> counts(new Counts[n]);
    std::atomic<bool> giveUp{false};
    std::atomic<bool> sawQuote{false};
    chunks.assign(n, Chunk());
    textCells.assign(n, std::vector<TextCell>(nCols));
    stats.assign(n, std::vector<ColumnStats>(nCols));
    runParallel(n, threads, gate, share, [&](size_t i, const std::atomic<bool>& stop) {
        if (giveUp) return;
        BufferPool::Lease buffer(buffers);
        Chunk& c = chunks[i];
        const std::string_view text = pieces.read(i, c, *buffer);
        if (!countPlainChunk(text, c)) {
            sawQuote = true;
            giveUp = true;
            return;
        }
        counts[i].rows = c.rows;
        counts[i].lines = c.lines;
        counts[i].state.store(1, std::memory_order_release);
        // The rows before: back to the nearest chunk that knows where it ends. A chunk
        // not counted yet (its worker waits for a core) is read and counted here, never
        // waited for.
        size_t before = 0, linesBefore = 0, base = 0, baseLine = firstDataLine;
        std::unique_ptr<BufferPool::Lease> other;
        for (size_t j = i; j-- > 0;) {
            const int state = counts[j].state.load(std::memory_order_acquire);
            if (state == 2) {
                base = counts[j].endRow;
                baseLine = counts[j].endLine;
                break;
            }
            if (state == 1) {
                before += counts[j].rows;
                linesBefore += counts[j].lines;
                continue;
            }
            if (!other) other = std::make_unique<BufferPool::Lease>(buffers);
            Chunk earlier;
            if (!countPlainChunk(pieces.read(j, earlier, **other), earlier)) {
                sawQuote = true;
                giveUp = true;
                return;
            }
            before += earlier.rows;
            linesBefore += earlier.lines;
        }
        c.firstRow = base + before;
        c.firstLine = baseLine + linesBefore;
        counts[i].endRow = c.firstRow + c.rows;
        counts[i].endLine = c.firstLine + c.lines;
        counts[i].state.store(2, std::memory_order_release);
        // Rows with too few cells: the general path reports them.
        if (c.firstRow + c.rows > most) giveUp = true;
        if (giveUp) return;
        parseChunk(text, c, LineMode::LF, header, sinks, textCells[i], stats[i].data(), bytesDone, stop);
    });
    quoted = sawQuote;
    if (giveUp) return false;
    rows = chunks.back().firstRow + chunks.back().rows;
    for (size_t c = 0; c < nCols; ++c) {
        columns[c].dataType = DataType::DOUBLE;
        double* block = std::exchange(space.blocks[c], nullptr);
        columns[c].doubles = impl::adoptLarge(block, reserved, rows);
        sinks[c].numbers = columns[c].doubles.data();
    }
    return true;
}

/// Turns a column of integral doubles into INT.
void makeIntColumn(CsvColumn& c)
{
    const double lo = std::get<double>(c.min), hi = std::get<double>(c.max);
    const size_t n = c.doubles.size();
    if (n * sizeof(int32_t) >= impl::kLargeBlock && c.doubles.capacity() == n) {
        // A large column becomes INT in its own block (the first half of it), so that no
        // fresh memory has to be mapped and zeroed for it. Value i moves from bytes
        // [8i, 8i + 8) to [4i, 4i + 4), which no later value is read from.
        auto* bytes = reinterpret_cast<unsigned char*>(c.doubles.data());
        for (size_t i = 0; i < n; ++i) {
            double d;
            std::memcpy(&d, bytes + i * sizeof(double), sizeof d);
            const int32_t v = static_cast<int32_t>(d);
            std::memcpy(bytes + i * sizeof(int32_t), &v, sizeof v);
        }
        // The block goes to the INT column: the vector that held it is never destroyed.
        alignas(impl::DoubleVector) unsigned char holder[sizeof(impl::DoubleVector)];
        new (holder) impl::DoubleVector(std::move(c.doubles));
        impl::DoubleVector().swap(c.doubles);
        impl::IntVector().swap(c.ints);
        c.ints = impl::adoptLarge(reinterpret_cast<int32_t*>(bytes), n * sizeof(double), n);
    } else {
        c.ints.resize(n);
        for (size_t i = 0; i < n; ++i) c.ints[i] = static_cast<int32_t>(c.doubles[i]);
        impl::DoubleVector().swap(c.doubles);
    }
    c.dataType = DataType::INT;
    c.min = static_cast<int32_t>(lo);
    c.max = static_cast<int32_t>(hi);
}

std::string separatorName(char c) { return c == '\t' ? "tabs" : "';'"; }

/// What the first rows tell: how lines end, the header, where the data begin and which
/// columns hold text.
struct Layout {
    LineMode mode = LineMode::LF;
    std::vector<HeaderColumn> header;
    HeaderGrouping grouping;
    size_t dataBegin = 0;  ///< offset of the first data row
    size_t firstDataLine = 0;
};

/// Thrown when the start of the text read so far ends before what it must show.
struct NeedMoreText {};

/// The layout from the start of the text; `whole` when `text` is all of it, else
/// NeedMoreText when the answer may depend on what follows.
Layout readLayout(std::string_view text, bool whole)
{
    const char* const start = text.data();
    auto more = [&] {
        if (!whole) throw NeedMoreText();
    };
    if (text.size() < 3) more();
    if (text.empty()) fail("The file is empty.");
    if (text.size() >= 2 && ((static_cast<unsigned char>(text[0]) == 0xFF &&
                              static_cast<unsigned char>(text[1]) == 0xFE) ||
                             (static_cast<unsigned char>(text[0]) == 0xFE &&
                              static_cast<unsigned char>(text[1]) == 0xFF)))
        fail("The file is encoded as UTF-16; save it as UTF-8 CSV.");
    // Tools that re-save a file sometimes add a second mark.
    while (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        if (text.size() < 3) more();
    }
    if (text.empty()) fail("The file is empty.");

    Layout layout;
    // The header's line end decides how every line ends.
    LineMode& mode = layout.mode;
    {
        bool inQuote = false, ended = false;
        for (size_t i = 0; i < text.size() && !ended; ++i) {
            char c = text[i];
            if (c == '"') inQuote = !inQuote;
            if (inQuote) continue;
            if (c == '\n') ended = true;
            if (c == '\r') {
                if (i + 1 == text.size()) more();
                if (i + 1 < text.size() && text[i + 1] != '\n') mode = LineMode::CR;
                ended = true;
            }
        }
        if (!ended) more();
    }

    const char* const begin = text.data();
    const char* const endOfText = begin + text.size();
    Scanner hs(begin, endOfText, 1, mode);
    std::vector<HeaderColumn>& header = layout.header;
    {
        std::string_view cell;
        bool quoted = false;
        CellEnd end = CellEnd::Separator;
        while (end == CellEnd::Separator) {
            CellStatus st = hs.readCell(cell, quoted, end);
            if (st == CellStatus::Unterminated || end == CellEnd::FileEnd) more();
            if (st != CellStatus::Ok)
                fail("Line 1, column " + std::to_string(header.size() + 1) +
                     " of the header: " + cellProblem(st, hs.problemLine()));
            HeaderColumn h;
            h.text = std::string(cell);
            header.push_back(std::move(h));
        }
    }
    if (header.size() == 1 && trim(header[0].text).empty())
        fail("The first line is empty; the file must start with a header line of field "
             "names.");
    for (size_t c = 0; c < header.size(); ++c) {
        const std::string& t = header[c].text;
        if (!isValidUtf8(t))
            fail("Column " + std::to_string(c + 1) +
                 " of the header is not valid UTF-8; save the file with UTF-8 encoding.");
        for (char ch : t)
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t')
                fail("Column " + std::to_string(c + 1) +
                     " of the header holds a control character.");
        header[c].name = splitHeaderName(t);
    }
    // A header with more semicolons (or tabs) than commas was written with another
    // separator; reading it with commas would only produce nonsense fields.
    for (char sep : {';', '\t'}) {
        size_t count = 0;
        for (const HeaderColumn& h : header) count += static_cast<size_t>(std::count(h.text.begin(), h.text.end(), sep));
        if (count > header.size() - 1)
            fail("The header is separated by " + separatorName(sep) +
                 "; the file must use ',' to separate values and '.' as decimal point.");
    }
    std::vector<std::string> headerCells;
    for (const HeaderColumn& h : header) headerCells.push_back(h.text);
    layout.grouping = groupHeaderColumns(headerCells);
    for (HeaderColumn& h : header) h.text = std::string(trim(h.text));
    const size_t nCols = header.size();
    const char* const dataBegin = hs.pos();
    layout.dataBegin = static_cast<size_t>(dataBegin - start);
    layout.firstDataLine = hs.line();

    // A column holds text when its first non-empty value is not a number. The rows that
    // tell must lie inside the text read: a cell that reaches its end may go on.
    {
        std::vector<bool> decided(nCols, false);
        size_t undecided = nCols;
        Scanner sc(dataBegin, endOfText, layout.firstDataLine, mode);
        std::string_view cell;
        bool quoted = false;
        CellEnd end = CellEnd::FileEnd;
        for (size_t r = 0; r < kKindScanRows && undecided && sc.skipBlankLines(); ++r) {
            bool broken = false;
            for (size_t c = 0; c < nCols; ++c) {
                if (sc.readCell(cell, quoted, end) != CellStatus::Ok) {
                    broken = true;
                    break;
                }
                if (sc.pos() == endOfText) more();
                if (!decided[c] && !trim(cell).empty()) {
                    double v;
                    header[c].isText = parseNumber(cell, v) == NumberStatus::NotNumber;
                    decided[c] = true;
                    --undecided;
                }
                if (end != CellEnd::Separator) break;
            }
            if (broken) break;
            while (end == CellEnd::Separator)
                if (sc.readCell(cell, quoted, end) != CellStatus::Ok) break;
        }
        if (sc.pos() == endOfText) more();
    }
    return layout;
}

CsvModel readText(const TextSource& source, ProgressGate& gate, const CsvReadOptions& options)
{
    gate.info("Reading the header");
    gate.progress(0.0);
    gate.checkAbort();

    // The start of the text, read again longer while the first rows run past it.
    Layout layout;
    {
        TextBuffer buffer;
        for (size_t bytes = options.pieceBytes ? options.pieceBytes : kPieceBytes;; bytes *= 2) {
            bytes = std::min(bytes, source.size());
            try {
                layout = readLayout(source.read(0, bytes, buffer), bytes == source.size());
                break;
            } catch (const NeedMoreText&) {
            }
        }
    }
    const LineMode mode = layout.mode;
    std::vector<HeaderColumn>& header = layout.header;
    const HeaderGrouping& grouping = layout.grouping;
    const size_t nCols = header.size();
    const size_t dataBegin = layout.dataBegin;
    const size_t firstDataLine = layout.firstDataLine;

    // Each task reads the piece of text it works on: only a few pieces are in memory at a
    // time, never the whole text. Without quotes a line end always ends a row, so every
    // worker finds its own chunk; with quotes (or CR line ends) one pass in order decides
    // where rows end.
    gate.info("Counting blocks");
    const size_t dataBytes = source.size() - dataBegin;
    const unsigned threads = workerCount(options.threads);
    BufferPool buffers;
    std::vector<ColumnSink> sinks(nCols);
    for (size_t c = 0; c < nCols; ++c) {
        const auto& prefix = header[c].name.prefixType;
        sinks[c].strict = prefix && *prefix != VariableType::SKIP && *prefix != VariableType::OTHER;
        if (header[c].isText && sinks[c].strict)
            fail("Column " + std::to_string(c + 1) + " (" + header[c].text +
                 ") holds text, but the field type of its prefix needs numbers.");
        if (header[c].isText) sinks[c].kind = ColumnSink::Text;
    }
    const bool anyText = std::any_of(sinks.begin(), sinks.end(), [](const ColumnSink& s) { return s.kind == ColumnSink::Text; });

    CsvModel model;
    std::vector<CsvColumn> columns(nCols);
    std::vector<Chunk> chunks;
    std::vector<std::vector<TextCell>> textCells;
    std::vector<std::vector<ColumnStats>> stats;
    std::atomic<size_t> bytesDone{0};
    size_t rows = 0;
    auto progressOfBytes = [&] { return 0.05 + 0.8 * static_cast<double>(bytesDone.load()) / std::max<size_t>(1, dataBytes); };
    auto readChunk = [&](size_t i, TextBuffer& buffer) { return source.read(chunks[i].from, chunks[i].to, buffer); };

    // Large LF number files: each piece is read, counted and parsed while it is in the cache.
    bool parsed = false, quoted = false;
    const size_t slack = options.pieceBytes ? options.pieceBytes : kLineSlackBytes;
    if (mode == LineMode::LF && !anyText && (options.pieceBytes || dataBytes >= kFusedMinBytes)) {
        gate.info("Reading blocks");
        const size_t pieceBytes = options.pieceBytes ? options.pieceBytes : kFusedChunkBytes;
        const Pieces pieces{source, dataBegin, std::max<size_t>(1, dataBytes / pieceBytes), slack};
        parsed = countAndParse(pieces, buffers, chunks, firstDataLine, header, sinks, columns, textCells, stats, threads,
                               gate, progressOfBytes, bytesDone, rows, quoted);
        if (!parsed) bytesDone = 0;
    }
    if (!parsed) {
        const size_t pieceBytes = options.pieceBytes ? options.pieceBytes : kPieceBytes;
        auto progressOfCount = [&] { return 0.05 * static_cast<double>(bytesDone.load()) / std::max<size_t>(1, dataBytes); };
        bool plain = mode == LineMode::LF && !quoted;
        if (plain) {
            const Pieces pieces{source, dataBegin, std::max<size_t>(1, dataBytes / pieceBytes), slack};
            chunks.assign(pieces.count, Chunk());
            std::atomic<bool> sawQuote{false};
            runParallel(pieces.count, threads, gate, progressOfCount, [&](size_t i, const std::atomic<bool>&) {
                if (sawQuote) return;
                BufferPool::Lease buffer(buffers);
                if (!countPlainChunk(pieces.read(i, chunks[i], *buffer), chunks[i])) sawQuote = true;
                bytesDone += chunks[i].to - chunks[i].from;
            });
            plain = !sawQuote;
        }
        if (!plain) {
            bytesDone = 0;
            runParallel(1, threads, gate, progressOfCount, [&](size_t, const std::atomic<bool>& stop) {
                BufferPool::Lease buffer(buffers);
                chunks = countQuotedChunks(source, dataBegin, mode, pieceBytes, *buffer, bytesDone, stop);
            });
        }
        bytesDone = 0;
        size_t line = firstDataLine;
        for (Chunk& c : chunks) {
            c.firstRow = rows;
            c.firstLine = line;
            rows += c.rows;
            line += c.lines;
        }
        if (rows == 0) fail("The file has a header line but no blocks.");
        gate.progress(0.05);
        gate.checkAbort();

        // Columns are allocated once at their final size. Numbers are not zeroed first:
        // the parser writes every cell. The kernel zeroes the pages of each column as it
        // is mapped: all columns at once, not one after the other.
        runParallel(nCols, threads, gate, nullptr, [&](size_t c, const std::atomic<bool>&) {
            if (sinks[c].kind == ColumnSink::Text) {
                columns[c].dataType = DataType::STRING;
                columns[c].strings.resize(rows);
                sinks[c].texts = columns[c].strings.data();
            } else {
                columns[c].dataType = DataType::DOUBLE;
                columns[c].doubles.resize(rows);
                sinks[c].numbers = columns[c].doubles.data();
            }
        });

        gate.info("Reading blocks");
        textCells.assign(chunks.size(), std::vector<TextCell>(nCols));
        stats.assign(chunks.size(), std::vector<ColumnStats>(nCols));
        runParallel(chunks.size(), threads, gate, progressOfBytes, [&](size_t i, const std::atomic<bool>& stop) {
            BufferPool::Lease buffer(buffers);
            parseChunk(readChunk(i, *buffer), chunks[i], mode, header, sinks, textCells[i], stats[i].data(), bytesDone,
                       stop);
        });
    }
    if (rows == 0) fail("The file has a header line but no blocks.");
    model.blockCount = rows;
    gate.progress(0.85);

    // Numeric columns that met text are read again as text, keeping every cell as written.
    std::vector<ColumnSink> textSinks(nCols);
    bool reread = false;
    for (size_t c = 0; c < nCols; ++c) {
        textSinks[c].kind = ColumnSink::Ignore;
        for (const auto& cells : textCells) {
            if (!cells[c].found) continue;
            model.warnings.push_back(where(cells[c].line, c, header) +
                                     quoteForMessage(cells[c].text) +
                                     " is not a number, so the column is read as text.");
            header[c].isText = true;
            impl::DoubleVector().swap(columns[c].doubles);
            columns[c].dataType = DataType::STRING;
            columns[c].strings.resize(rows);
            textSinks[c].kind = ColumnSink::Text;
            textSinks[c].texts = columns[c].strings.data();
            reread = true;
            break;
        }
    }
    if (reread) {
        gate.info("Reading text columns");
        std::vector<std::vector<TextCell>> unused(chunks.size(), std::vector<TextCell>(nCols));
        std::vector<std::vector<ColumnStats>> unusedStats(chunks.size(), std::vector<ColumnStats>(nCols));
        bytesDone = 0;
        runParallel(
            chunks.size(), threads, gate,
            [&] { return 0.85 + 0.05 * static_cast<double>(bytesDone.load()) / std::max<size_t>(1, dataBytes); },
            [&](size_t i, const std::atomic<bool>& stop) {
                BufferPool::Lease buffer(buffers);
                parseChunk(readChunk(i, *buffer), chunks[i], mode, header, textSinks, unused[i], unusedStats[i].data(),
                           bytesDone, stop);
            });
    }
    // Read for the last time: a file changed since it was opened is refused.
    if (source.changed()) fileChanged();
    gate.progress(0.9);

    gate.info("Checking values");
    std::atomic<size_t> finished{0};
    std::vector<char> integral(nCols, 0);
    runParallel(
        nCols, threads, gate,
        [&] { return 0.9 + 0.05 * static_cast<double>(finished.load()) / static_cast<double>(nCols); },
        [&](size_t c, const std::atomic<bool>&) {
            if (columns[c].dataType == DataType::STRING) {
                updateMinMax(columns[c]);
            } else {
                ColumnStats all;
                for (const auto& chunk : stats) all.add(chunk[c]);
                columns[c].min = all.lo;
                columns[c].max = all.hi;
                integral[c] = all.integral && rows > 0;
            }
            ++finished;
        });

    // Group the columns into fields, in the order of each field's first column.
    model.fields.resize(grouping.fieldNames.size());
    for (size_t i = 0; i < grouping.fieldNames.size(); ++i) {
        model.fields[i].name = grouping.fieldNames[i];
        if (grouping.fieldPrefixTypes[i]) {
            model.fields[i].type = *grouping.fieldPrefixTypes[i];
            model.fields[i].typeFromPrefix = true;
        }
    }
    std::vector<std::vector<char>> fieldIntegral(model.fields.size());
    for (size_t c = 0; c < nCols; ++c) {
        CsvField& f = model.fields[grouping.fieldOfColumn[c]];
        f.csvColumns.push_back(c);
        f.columns.push_back(std::move(columns[c]));
        fieldIntegral[grouping.fieldOfColumn[c]].push_back(integral[c]);
    }
    // A field is INT when all its columns are integral (its columns share a data type),
    // unless its type takes doubles only: then its columns stay as they are.
    std::vector<CsvColumn*> toInt;
    bool seenCoordinate[3] = {false, false, false};
    for (size_t i = 0; i < model.fields.size(); ++i) {
        CsvField& f = model.fields[i];
        bool anyText = false, anyNumber = false, anyDouble = false;
        for (size_t k = 0; k < f.columns.size(); ++k) {
            const bool text = f.columns[k].dataType == DataType::STRING;
            anyText |= text;
            anyNumber |= !text;
            anyDouble |= !text && !fieldIntegral[i][k];
        }
        if (anyText && anyNumber)
            fail("The columns of the field '" + f.name + "' mix text and numbers.");
        f.dataType = anyText ? DataType::STRING : anyDouble ? DataType::DOUBLE : DataType::INT;
        if (!f.typeFromPrefix) {
            f.type = anyText ? VariableType::SKIP : VariableType::OTHER;
            if (!anyText && f.columns.size() == 1) {
                if (auto t = coordinateTypeOfName(f.name)) {
                    size_t k = static_cast<size_t>(*t);
                    if (!seenCoordinate[k]) {
                        seenCoordinate[k] = true;
                        f.type = *t;
                    }
                }
            }
        } else if (f.type == VariableType::X || f.type == VariableType::Y ||
                   f.type == VariableType::Z) {
            seenCoordinate[static_cast<size_t>(f.type)] = true;
        }
        f.unit = defaultUnit(f.type);
        if (f.dataType == DataType::INT) {
            if (!isValidDataType(f.type, DataType::INT) && isValidDataType(f.type, DataType::DOUBLE))
                f.dataType = DataType::DOUBLE;
            else
                for (CsvColumn& c : f.columns) toInt.push_back(&c);
        }
    }
    runParallel(toInt.size(), threads, gate, nullptr,
                [&](size_t k, const std::atomic<bool>&) { makeIntColumn(*toInt[k]); });
    for (CsvField& f : model.fields) {
        try {
            convertFieldType(f, f.type);
        } catch (const IException& e) {
            model.warnings.push_back(e.message() + " It is read as Skip.");
            f.type = VariableType::SKIP;
            f.unit = defaultUnit(f.type);
        }
    }
    gate.progress(1.0);
    return model;
}

}  // namespace

CsvModel readCsvModelText(std::string_view text, ProgressCallbacks* callbacks, const CsvReadOptions& options)
{
    ProgressGate gate(callbacks, "Reading the CSV file");
    const TextSource source(text);
    return readText(source, gate, options);
}

CsvModel readCsvModel(const std::string& path, ProgressCallbacks* callbacks,
                      const CsvReadOptions& options)
{
    ProgressGate gate(callbacks, "Reading the CSV file");
    const TextSource source(path);
    try {
        return readText(source, gate, options);
    } catch (const IException& e) {
        // Text another program changes under the reader may look malformed: say why.
        if (e.code() == ErrorCode::PARSE && source.changed()) fileChanged();
        throw;
    }
}

}  // namespace oldb
