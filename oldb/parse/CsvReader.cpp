#include "oldb/parse/CsvReader.h"

#include "oldb/parse/FieldTypes.h"
#include "oldb/parse/ParallelRun.h"
#include "oldb/parse/ProgressGate.h"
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
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oldb {

namespace {

constexpr size_t kMinChunkBytes = size_t(1) << 20;
constexpr size_t kRowsBetweenChecks = 4096;
constexpr size_t kKindScanRows = 1000;
// Pieces of text counted and parsed in one go while they stay in a core's cache.
constexpr size_t kFusedChunkBytes = size_t(512) << 10;
constexpr size_t kFusedMinBytes = size_t(8) << 20;

[[noreturn]] void fail(const std::string& message)
{
    throw IException(ErrorCode::PARSE, message);
}

constexpr size_t kReadPieceBytes = size_t(8) << 20;

[[noreturn]] void fileChanged()
{
    throw IException(ErrorCode::FILE_IO, "The file changed while it was read.");
}

bool sameFileState(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino;
}

/// A whole file read into memory, in pieces on several threads. It is not mapped: another
/// program that shortens a mapped file kills the reader with SIGBUS at the next page past
/// the new end. A file whose size or time changes while it is read is refused.
class FileText {
public:
    FileText(const std::string& path, ProgressGate& gate, unsigned threads)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw IException(ErrorCode::FILE_IO,
                             "Cannot open the CSV file '" + path + "': " + std::strerror(errno));
        struct stat before {};
        if (::fstat(fd_, &before) != 0 || !S_ISREG(before.st_mode)) {
            ::close(fd_);
            throw IException(ErrorCode::FILE_IO, "'" + path + "' is not a readable file.");
        }
        size_ = static_cast<size_t>(before.st_size);
        try {
            gate.info("Reading the file");
            gate.progress(0.0);
            gate.checkAbort();
            if (size_ == 0) return;
            large_ = size_ >= impl::kLargeBlock;
            try {
                data_ = large_ ? static_cast<char*>(impl::allocateLarge(size_)) : new char[size_];
            } catch (const std::bad_alloc&) {
                data_ = nullptr;
                throw IException(ErrorCode::INTERNAL, "Not enough memory to read the CSV file of " +
                                                          std::to_string(size_ / 1000000) + " MB.");
            }
            std::atomic<size_t> done{0};
            const size_t pieces = (size_ + kReadPieceBytes - 1) / kReadPieceBytes;
            runParallel(
                pieces, pieces > 1 ? workerCount(threads) : 1, gate,
                [&] { return static_cast<double>(done.load()) / static_cast<double>(size_); },
                [&](size_t i, const std::atomic<bool>&) {
                    const size_t from = i * kReadPieceBytes, to = std::min(size_, from + kReadPieceBytes);
                    for (size_t at = from; at < to;) {
                        const ssize_t r = ::pread(fd_, data_ + at, to - at, static_cast<off_t>(at));
                        if (r < 0 && errno == EINTR) continue;
                        if (r < 0)
                            throw IException(ErrorCode::FILE_IO,
                                             "Cannot read the CSV file '" + path + "': " + std::strerror(errno));
                        if (r == 0) fileChanged();  // shortened since it was opened
                        at += static_cast<size_t>(r);
                        done += static_cast<size_t>(r);
                    }
                });
            struct stat after {};
            if (::fstat(fd_, &after) != 0 || !sameFileState(before, after)) fileChanged();
            gate.progress(1.0);
        } catch (...) {
            release();
            throw;
        }
    }
    ~FileText() { release(); }
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    std::string_view text() const { return {data_ ? data_ : "", data_ ? size_ : 0}; }

private:
    void release() noexcept
    {
        if (data_) {
            if (large_) impl::releaseLarge(data_, size_);
            else delete[] data_;
            data_ = nullptr;
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    char* data_ = nullptr;
    size_t size_ = 0;
    bool large_ = false;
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

/// A range of data rows handled by one worker.
struct Chunk {
    const char* begin = nullptr;
    const char* end = nullptr;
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
bool countPlainChunk(Chunk& c)
{
    size_t lines = 0;
    bool empty = false;
    // A chunk starts after a line end: an empty first line is an empty line too.
    auto at = [&](const char* q) { return q >= c.begin ? *q : '\n'; };
    auto scalar = [&](const char* q) {
        if (*q == '"') return false;
        if (*q == '\n') {
            ++lines;
            empty = empty || at(q - 1) == '\n' || (at(q - 1) == '\r' && at(q - 2) == '\n');
        }
        return true;
    };
    const char* p = c.begin;
    for (; p < c.end && p < c.begin + 2; ++p)
        if (!scalar(p)) return false;
    // p[-1] and p[-2] lie inside the chunk from here on.
    for (; c.end - p >= 64; p += 64) {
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
    for (; p < c.end; ++p)
        if (!scalar(p)) return false;
    c.lines = lines;
    if (!empty) {
        // Every line end ends a row, and so does the text after the last one.
        const size_t bytes = static_cast<size_t>(c.end - c.begin);
        const char* tail = lines ? static_cast<const char*>(memrchr(c.begin, '\n', bytes)) + 1 : c.begin;
        const size_t rest = static_cast<size_t>(c.end - tail);
        c.rows = lines + (rest > 0 && !(rest == 1 && *tail == '\r'));
        return true;
    }
    size_t rows = 0;
    for (const char* q = c.begin; q < c.end;) {
        const char* nl = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(c.end - q)));
        const char* lineEnd = nl ? nl : c.end;
        const size_t len = static_cast<size_t>(lineEnd - q);
        if (!(len == 0 || (len == 1 && *q == '\r'))) ++rows;
        if (!nl) break;
        q = nl + 1;
    }
    c.rows = rows;
    return true;
}

/// Counts data rows of text that may hold quoted line ends.
void countQuotedChunk(Chunk& c, LineMode mode)
{
    const char nl = mode == LineMode::LF ? '\n' : '\r';
    size_t rows = 0, lines = 0;
    bool lineStart = true, inQuote = false;
    for (const char* p = c.begin; p < c.end; ++p) {
        char ch = *p;
        if (ch == nl) ++lines;
        if (inQuote) {
            if (ch == '"') inQuote = false;
            continue;
        }
        if (ch == nl || (mode == LineMode::LF && ch == '\r' &&
                         (p + 1 == c.end || p[1] == '\n'))) {
            lineStart = lineStart || ch == nl;
            continue;
        }
        if (mode == LineMode::CR && ch == '\n' && lineStart) continue;
        if (lineStart) {
            ++rows;
            lineStart = false;
        }
        if (ch == '"') inQuote = true;
    }
    c.rows = rows;
    c.lines = lines;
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

void parseChunk(const Chunk& chunk, LineMode mode, const std::vector<HeaderColumn>& header,
                const std::vector<ColumnSink>& sinks, std::vector<TextCell>& textCells, ColumnStats* statsOut,
                std::atomic<size_t>& bytesDone, const std::atomic<bool>& stop)
{
    // Kept here while parsing: the chunks' results share cache lines.
    std::vector<ColumnStats> stats(header.size());
    Scanner sc(chunk.begin, chunk.end, chunk.firstLine, mode);
    const size_t nCols = header.size();
    size_t row = chunk.firstRow;
    const size_t rowEnd = chunk.firstRow + chunk.rows;
    const char* lastReport = chunk.begin;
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
    if (row != rowEnd) fail("The file changed while it was read.");
    std::copy(stats.begin(), stats.end(), statsOut);
    bytesDone += static_cast<size_t>(chunk.end - lastReport);
}

/// Counts and parses LF text of numbers in one pass over each chunk, while it is in the
/// cache: a chunk's first row follows from the counts of the chunks before it, which are
/// taken in order. The columns are written into address space for the most rows the text
/// can hold and keep what was used. False (nothing kept) when the text holds a double
/// quote, has more rows than cells allow, or the address space is refused.
bool countAndParse(std::vector<Chunk>& chunks, size_t firstDataLine, size_t dataBytes,
                   const std::vector<HeaderColumn>& header, std::vector<ColumnSink>& sinks,
                   std::vector<CsvColumn>& columns, std::vector<std::vector<TextCell>>& textCells,
                   std::vector<std::vector<ColumnStats>>& stats, unsigned threads, ProgressGate& gate, const std::function<double()>& share,
                   std::atomic<size_t>& bytesDone, size_t& rows)
{
    const size_t nCols = header.size();
    const size_t n = chunks.size();
    if (n == 0) return false;
    // Every row but the last ends in a line end and separates its cells.
    const size_t most = dataBytes / std::max<size_t>(1, nCols - 1) + 1;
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
    textCells.assign(n, std::vector<TextCell>(nCols));
    stats.assign(n, std::vector<ColumnStats>(nCols));
    runParallel(n, threads, gate, share, [&](size_t i, const std::atomic<bool>& stop) {
        Chunk& c = chunks[i];
        if (!countPlainChunk(c)) {
            giveUp = true;
            return;
        }
        counts[i].rows = c.rows;
        counts[i].lines = c.lines;
        counts[i].state.store(1, std::memory_order_release);
        // The rows before: back to the nearest chunk that knows where it ends. A chunk
        // not counted yet (its worker waits for a core) is counted here, never waited for.
        size_t before = 0, linesBefore = 0, base = 0, baseLine = firstDataLine;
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
            Chunk other;
            other.begin = chunks[j].begin;
            other.end = chunks[j].end;
            if (!countPlainChunk(other)) {
                giveUp = true;
                return;
            }
            before += other.rows;
            linesBefore += other.lines;
        }
        c.firstRow = base + before;
        c.firstLine = baseLine + linesBefore;
        counts[i].endRow = c.firstRow + c.rows;
        counts[i].endLine = c.firstLine + c.lines;
        counts[i].state.store(2, std::memory_order_release);
        // Rows with too few cells: the general path reports them.
        if (c.firstRow + c.rows > most) giveUp = true;
        if (giveUp) return;
        parseChunk(c, LineMode::LF, header, sinks, textCells[i], stats[i].data(), bytesDone, stop);
    });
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

CsvModel readText(std::string_view text, ProgressGate& gate, const CsvReadOptions& options)
{
    gate.info("Reading the header");
    gate.progress(0.0);
    gate.checkAbort();

    if (text.empty()) fail("The file is empty.");
    if (text.size() >= 2 && ((static_cast<unsigned char>(text[0]) == 0xFF &&
                              static_cast<unsigned char>(text[1]) == 0xFE) ||
                             (static_cast<unsigned char>(text[0]) == 0xFE &&
                              static_cast<unsigned char>(text[1]) == 0xFF)))
        fail("The file is encoded as UTF-16; save it as UTF-8 CSV.");
    // Tools that re-save a file sometimes add a second mark.
    while (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.empty()) fail("The file is empty.");

    // The header's line end decides how every line ends.
    LineMode mode = LineMode::LF;
    {
        bool inQuote = false;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"') inQuote = !inQuote;
            if (inQuote) continue;
            if (c == '\n') break;
            if (c == '\r') {
                if (i + 1 < text.size() && text[i + 1] != '\n') mode = LineMode::CR;
                break;
            }
        }
    }

    const char* const begin = text.data();
    const char* const endOfText = begin + text.size();
    Scanner hs(begin, endOfText, 1, mode);
    std::vector<HeaderColumn> header;
    {
        std::string_view cell;
        bool quoted = false;
        CellEnd end = CellEnd::Separator;
        while (end == CellEnd::Separator) {
            CellStatus st = hs.readCell(cell, quoted, end);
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
    const HeaderGrouping grouping = groupHeaderColumns(headerCells);
    for (HeaderColumn& h : header) h.text = std::string(trim(h.text));
    const size_t nCols = header.size();
    const char* const dataBegin = hs.pos();
    const size_t firstDataLine = hs.line();

    // A column holds text when its first non-empty value is not a number.
    {
        std::vector<bool> decided(nCols, false);
        size_t undecided = nCols;
        Scanner sc(dataBegin, endOfText, firstDataLine, mode);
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
    }

    // Split the rows among workers. Without quotes a line end always ends a row, so
    // chunks can start after any line end; with quotes one sequential pass decides.
    gate.info("Counting blocks");
    const size_t dataBytes = static_cast<size_t>(endOfText - dataBegin);
    const unsigned threads = workerCount(options.threads);
    auto split = [&](size_t n) {
        std::vector<Chunk> chunks;
        const char* p = dataBegin;
        for (size_t i = 0; i < n && p < endOfText; ++i) {
            const char* e = endOfText;
            if (i + 1 < n) {
                const char* target = dataBegin + dataBytes / n * (i + 1);
                if (target < p) target = p;
                const char* nl = static_cast<const char*>(
                    std::memchr(target, '\n', static_cast<size_t>(endOfText - target)));
                e = nl ? nl + 1 : endOfText;
            }
            Chunk c;
            c.begin = p;
            c.end = e;
            chunks.push_back(c);
            p = e;
        }
        return chunks;
    };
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

    // Large LF number files: each piece is counted and parsed while it is in the cache.
    bool parsed = false;
    const size_t pieceBytes = options.pieceBytes ? options.pieceBytes : kFusedChunkBytes;
    if (mode == LineMode::LF && !anyText && (options.pieceBytes || dataBytes >= kFusedMinBytes)) {
        gate.info("Reading blocks");
        chunks = split(std::max<size_t>(1, dataBytes / pieceBytes));
        parsed = countAndParse(chunks, firstDataLine, dataBytes, header, sinks, columns, textCells, stats, threads, gate,
                               progressOfBytes, bytesDone, rows);
        if (!parsed) bytesDone = 0;
    }
    if (!parsed) {
        // LF text is counted in chunks on all workers; a quote anywhere (or CR line ends)
        // takes the one sequential pass.
        bool plain = mode == LineMode::LF;
        chunks = split(plain ? std::max<size_t>(1, std::min<size_t>(threads, dataBytes / kMinChunkBytes)) : 1);
        if (plain) {
            std::vector<char> unquoted(chunks.size(), 0);
            runParallel(chunks.size(), threads, gate, nullptr,
                        [&](size_t i, const std::atomic<bool>&) { unquoted[i] = countPlainChunk(chunks[i]); });
            plain = std::all_of(unquoted.begin(), unquoted.end(), [](char u) { return u; });
        }
        if (!plain) {
            chunks = split(1);
            runParallel(1, threads, gate, nullptr, [&](size_t, const std::atomic<bool>&) { countQuotedChunk(chunks[0], mode); });
        }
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
            parseChunk(chunks[i], mode, header, sinks, textCells[i], stats[i].data(), bytesDone, stop);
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
                parseChunk(chunks[i], mode, header, textSinks, unused[i], unusedStats[i].data(), bytesDone, stop);
            });
    }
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
    return readText(text, gate, options);
}

CsvModel readCsvModel(const std::string& path, ProgressCallbacks* callbacks,
                      const CsvReadOptions& options)
{
    ProgressGate gate(callbacks, "Reading the CSV file");
    // Reading the file takes the first tenth of the progress; a slow disk shows it.
    gate.setSpan(0.0, 0.1);
    const FileText file(path, gate, options.threads);
    gate.setSpan(0.1, 1.0);
    return readText(file.text(), gate, options);
}

}  // namespace oldb
