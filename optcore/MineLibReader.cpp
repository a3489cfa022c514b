/*
 * Turns MineLib text files into the core's Problem, ExplicitPrecedence and Schedule objects, and
 * writes pit and schedule solutions back as text. Problem, coordinate and solution files go
 * through LineReader, which hands over one line's words at a time and puts the file name and line
 * number into its errors. Arc files take another path: MappedFile maps the bytes, parseArcs fills
 * one ArcChunk per stretch on several threads, and readPrecedence joins the chunks in file order.
 * The precedence and solution readers need the block count first, which readBlockCount or
 * readProblem supplies. The readers are static and share no state between calls.
 */
#include "optcore/MineLibReader.h"

#include "optcore/RunControl.h"

#include "oldb/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace optcore {

namespace {

/// Line-by-line reader that skips blank and '%' comment lines and knows where it is.
class LineReader {
public:
  explicit LineReader(const std::string& path) : path_(path), in_(path) {
    if (!in_)
      throw MineLibError(path + ": cannot open file");
    // Messages about a line carry only the file's base name, while a failure to open reports the
    // full path.
    auto slash = path.find_last_of('/');
    file_ = slash == std::string::npos ? path : path.substr(slash + 1);
  }

  /// Next meaningful line split into words; false at the end of the file.
  bool next(std::vector<std::string>& words) {
    std::string line;
    while (std::getline(in_, line)) {
      // Skipped lines are counted too, so the number in a message matches what a text editor
      // shows.
      ++lineNumber_;
      // Files with CRLF endings leave a '\r' here. Unless it is dropped, a blank line would pass
      // the test below and come back with no words, and callers use the first word without
      // checking that it exists.
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '%')
        continue;
      words.clear();
      std::istringstream s(line);
      std::string w;
      while (s >> w)
        words.push_back(w);
      return true;
    }
    return false;
  }

  [[noreturn]] void fail(const std::string& text) const {
    throw MineLibError(file_ + ":" + std::to_string(lineNumber_) + ": " + text);
  }

  // Converts a whole word or fails. strtoll reports overflow only through errno, which it does not
  // reset on success, hence the zeroing first. Requiring the end pointer to reach the terminator
  // rejects words such as "12x" and "1.5".
  long long integer(const std::string& word, const char* what) const {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno != 0)
      fail(std::string(what) + " '" + word + "' is not an integer");
    return v;
  }

  // The finite test also turns away infinities and NaN, which would otherwise spread into the
  // values and limits.
  double real(const std::string& word, const char* what) const {
    const std::optional<double> v = oldb::readNumber(word);
    if (!v || !std::isfinite(*v))
      fail(std::string(what) + " '" + word + "' is not a number");
    return *v;
  }

  // The range is checked in long long before the cast, so an oversized id fails instead of
  // wrapping into a valid one. With count 5 the accepted ids are 0 to 4.
  BlockIndex block(const std::string& word, BlockIndex count) const {
    long long b = integer(word, "block");
    if (b < 0 || b >= count)
      fail("block " + word + " is outside 0.." + std::to_string(count - 1));
    return static_cast<BlockIndex>(b);
  }

private:
  std::string path_;
  std::string file_;
  std::ifstream in_;
  long long lineNumber_ = 0;
};

// The cast to unsigned char is required because toupper is undefined for negative char values,
// which non-ASCII bytes can give.
std::string upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

} // namespace

// Case does not matter. An unknown name throws std::invalid_argument, not MineLibError, since no
// file position is known here.
MineLibType MineLibReader::parseType(const std::string& text) {
  std::string t = upper(text);
  if (t == "UPIT")
    return MineLibType::Upit;
  if (t == "CPIT")
    return MineLibType::Cpit;
  if (t == "PCPSP")
    return MineLibType::Pcpsp;
  throw std::invalid_argument("unknown problem type '" + text + "' (upit, cpit or pcpsp)");
}

const char* MineLibReader::typeName(MineLibType type) {
  switch (type) {
  case MineLibType::Upit: return "upit";
  case MineLibType::Cpit: return "cpit";
  case MineLibType::Pcpsp: return "pcpsp";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

namespace {

// A whole file mapped read-only; arc files of millions of blocks run to gigabytes, and
// parsing straight from the page cache avoids a copy.
class MappedFile {
public:
  // A destructor does not run for an object whose constructor throws, so each failure after the
  // open closes the descriptor itself.
  explicit MappedFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY);
    if (fd_ < 0)
      throw MineLibError(path + ": cannot open file");
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      ::close(fd_);
      throw MineLibError(path + ": cannot open file");
    }
    size_ = static_cast<size_t>(st.st_size);
    // mmap refuses a length of zero. An empty file therefore keeps data_ null, and begin() equals
    // end(), which parses as no lines.
    if (size_ > 0) {
      void* m = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
      if (m == MAP_FAILED) {
        ::close(fd_);
        throw MineLibError(path + ": cannot read file");
      }
      ::madvise(m, size_, MADV_SEQUENTIAL);
      data_ = static_cast<const char*>(m);
    }
  }
  ~MappedFile() {
    if (data_)
      ::munmap(const_cast<char*>(data_), size_);
    ::close(fd_);
  }
  // The object owns the descriptor and the mapping, so a copy would release both twice. Pointers
  // from begin() and end() are valid only while it lives.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }

private:
  int fd_ = -1;
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// What one stretch of an arc file holds: its rows in file order, their predecessors one
// after the other, and the first fault met (offset of its line, text).
struct ArcChunk {
  // start indexes this chunk's own flat, not the joined array, while offset counts bytes from the
  // beginning of the file.
  struct Row {
    BlockIndex block;
    std::int32_t count;
    std::int64_t start;
    std::int64_t offset; // of the line, for a message
  };
  std::vector<Row> rows;
  std::vector<BlockIndex> flat;
  // A negative offset means the stretch was parsed without a fault.
  std::int64_t faultOffset = -1;
  std::string fault;
};

// Parses whole lines from p to end (p at a line's start, end after a newline or at the
// file's end); stops at the first fault.
void parseArcs(const char* base, const char* p, const char* const end, BlockIndex blockCount,
               ArcChunk& out) {
  std::vector<long long> words;
  // An arc takes at least two characters: reserving for all avoids copies as it grows.
  out.flat.reserve(size_t(end - p) / 2);
  while (p < end) {
    const char* lineStart = p;
    // Faults are recorded rather than thrown, because an exception leaving a worker thread would
    // end the program. This only stores the fault, so the caller must return straight after it.
    auto fail = [&](const std::string& text) {
      out.faultOffset = lineStart - base;
      out.fault = text;
    };
    auto blockOk = [&](long long b) {
      if (b >= 0 && b < blockCount)
        return true;
      fail("block " + std::to_string(b) + " is outside 0.." + std::to_string(blockCount - 1));
      return false;
    };
    words.clear();
    // Words of one line: integers, separated by blanks; '%' starts a comment line.
    while (p < end && (*p == ' ' || *p == '\t'))
      ++p;
    // A comment line is skipped up to its newline and leaves words empty, so it is then treated
    // like a blank line.
    if (p < end && *p == '%') {
      while (p < end && *p != '\n')
        ++p;
    }
    while (p < end && *p != '\n') {
      if (*p == ' ' || *p == '\t' || *p == '\r') {
        ++p;
        continue;
      }
      const char* wordStart = p;
      bool negative = false;
      if (*p == '-' || *p == '+')
        negative = *p++ == '-';
      long long v = 0;
      const char* digits = p;
      // At most 18 digits are taken, so v stays below 10^18 and cannot overflow a long long. A
      // 19th digit is left unread and makes the next test reject the word.
      while (p < end && *p >= '0' && *p <= '9' && p - digits < 18)
        v = v * 10 + (*p++ - '0');
      // The first condition catches a lone sign or a word starting with a letter, the second a
      // tail such as in "12x". The rest of the word is consumed so that the message can quote it
      // whole.
      if (p == digits || (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')) {
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
          ++p;
        return fail("'" + std::string(wordStart, p) + "' is not an integer");
      }
      words.push_back(negative ? -v : v);
    }
    // The file's last line may end without a newline, so p can already be at end.
    if (p < end)
      ++p; // the newline
    if (words.empty())
      continue;
    if (words.size() < 2)
      return fail("expected 'block count predecessors...'");
    if (!blockOk(words[0]))
      return;
    const BlockIndex b = static_cast<BlockIndex>(words[0]);
    const long long n = words[1];
    // The sign is tested before the cast to an unsigned type. For "7 2 3 4" there are four words
    // and n is 2, which equals 4 - 2, so the line is accepted; "7 3 3 4" fails.
    if (n < 0 || static_cast<size_t>(n) != words.size() - 2)
      return fail("count " + std::to_string(n) + " disagrees with the " +
                  std::to_string(words.size() - 2) + " predecessors on the line");
    // start is taken before the predecessors are appended, so it points at the first of them. If
    // one of them proves faulty the row stays behind incomplete, but the join throws on the
    // recorded fault before it copies anything.
    out.rows.push_back({b, static_cast<std::int32_t>(n), static_cast<std::int64_t>(out.flat.size()),
                        lineStart - base});
    for (size_t k = 2; k < words.size(); ++k) {
      if (!blockOk(words[k]))
        return;
      const BlockIndex q = static_cast<BlockIndex>(words[k]);
      if (q == b)
        return fail("block " + std::to_string(b) + " is its own predecessor");
      out.flat.push_back(q);
    }
  }
}

} // namespace

std::shared_ptr<ExplicitPrecedence> MineLibReader::readPrecedence(const std::string& path,
                                                                  BlockIndex blockCount,
                                                                  int threads) {
  MappedFile file(path);
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const char* const base = file.begin();
  const size_t size = size_t(file.end() - base);
  auto fail = [&](std::int64_t offset, const std::string& text) {
    const long long line = 1 + std::count(base, base + offset, '\n');
    throw MineLibError(name + ":" + std::to_string(line) + ": " + text);
  };
  // Stretches of whole lines parsed side by side (a few megabytes each at least: threads
  // cost more than they save on small files), then joined in file order.
  const size_t minChunk = threads > 0 ? 1 : size_t(4) << 20;
  // An explicit thread count has already set the minimum stretch to one byte above, so even a tiny
  // file is split as asked. That choice has to come before threads is overwritten here.
  if (threads <= 0)
    threads = std::min(8, TaskPool::hardwareThreads());
  // With the automatic setting and 8 threads, a 10 MiB file gives 10 / 4 = 2 stretches. A file
  // below the minimum, or an empty one, still gets one.
  const int chunks = static_cast<int>(std::max<size_t>(1, std::min<size_t>(threads, size / minChunk)));
  // There is one more cut than there are chunks; the last one keeps the file's end.
  std::vector<const char*> cut(chunks + 1, file.end());
  cut[0] = base;
  for (int c = 1; c < chunks; ++c) {
    // Each even split point moves forward to the start of the next line, so no line is shared by
    // two stretches. Taking the previous cut as a lower bound keeps the cuts in order when one
    // line spans several split points; the stretches in between are then empty.
    const char* q = std::max(cut[c - 1], base + size * c / chunks);
    while (q < file.end() && q > base && q[-1] != '\n')
      ++q;
    cut[c] = q;
  }
  // Sized before the threads start and never resized, so the references they hold stay valid. Each
  // worker writes only its own element, so no lock is needed.
  std::vector<ArcChunk> parts(chunks);
  {
    std::vector<std::thread> workers;
    for (int c = 1; c < chunks; ++c)
      workers.emplace_back(parseArcs, base, cut[c], cut[c + 1], blockCount, std::ref(parts[c]));
    // The calling thread parses the first stretch itself, so one chunk starts no extra thread.
    parseArcs(base, cut[0], cut[1], blockCount, parts[0]);
    for (std::thread& w : workers)
      w.join();
  }
  // The first fault in file order wins; a block listed twice is found while joining.
  std::vector<std::uint8_t> seen(blockCount, 0);
  // Entry b + 1 first holds the predecessor count of block b, and a running sum then turns the
  // counts into start positions. Counts 2, 0, 1 become 0, 2, 2, 3, so block b owns the range from
  // rowStart[b] up to rowStart[b + 1].
  std::vector<std::int64_t> rowStart(size_t(blockCount) + 1, 0);
  bool ordered = true;
  BlockIndex last = -1;
  size_t arcs = 0;
  for (const ArcChunk& part : parts) {
    for (const ArcChunk::Row& r : part.rows) {
      if (seen[r.block])
        fail(r.offset, "block " + std::to_string(r.block) + " is listed twice");
      seen[r.block] = 1;
      // Stays true only while block ids strictly increase over the whole file.
      ordered = ordered && r.block > last;
      last = r.block;
      rowStart[size_t(r.block) + 1] = r.count;
    }
    // parseArcs stops at its first fault, so the rows of this chunk come no later than that line.
    // Checking them for repeats first keeps the report in file order.
    if (part.faultOffset >= 0)
      fail(part.faultOffset, part.fault);
    arcs += part.flat.size();
  }
  // Blocks missing from the file simply have no predecessors.
  for (BlockIndex b = 0; b < blockCount; ++b)
    rowStart[size_t(b) + 1] += rowStart[b];
  std::vector<BlockIndex> flat;
  // One chunk with ascending blocks already has its predecessors in the order rowStart describes,
  // so the array is moved. Otherwise each row is copied to its block's place.
  if (ordered && chunks == 1) {
    flat = std::move(parts[0].flat);
  } else {
    flat.resize(arcs);
    for (const ArcChunk& part : parts)
      for (const ArcChunk::Row& r : part.rows)
        std::copy_n(part.flat.begin() + r.start, r.count, flat.begin() + rowStart[r.block]);
  }
  return std::make_shared<ExplicitPrecedence>(blockCount, std::move(rowStart), std::move(flat));
}

std::vector<std::array<int, 3>> MineLibReader::readBlockCoordinates(const std::string& path) {
  LineReader in(path);
  std::vector<std::array<int, 3>> xyz;
  std::vector<std::string> w;
  while (in.next(w)) {
    if (w.size() < 4)
      in.fail("expected 'id x y z ...'");
    long long id = in.integer(w[0], "block id");
    // Demanding consecutive ids makes the position in the result equal to the block id. Words
    // after the fourth are ignored.
    if (id != static_cast<long long>(xyz.size()))
      in.fail("block ids must run 0, 1, 2, ... (found " + w[0] + ")");
    xyz.push_back({static_cast<int>(in.integer(w[1], "x")), static_cast<int>(in.integer(w[2], "y")),
                   static_cast<int>(in.integer(w[3], "z"))});
  }
  return xyz;
}

// Stops at the NBLOCKS line, or gives up where the objective section begins, so the large data
// sections are not read.
BlockIndex MineLibReader::readBlockCount(const std::string& path) {
  LineReader in(path);
  std::vector<std::string> w;
  while (in.next(w)) {
    if (upper(w[0]) == "NBLOCKS:") {
      if (w.size() != 2)
        in.fail("NBLOCKS needs one value");
      long long n = in.integer(w[1], "NBLOCKS");
      if (n < 0 || n > 2000000000)
        in.fail("NBLOCKS out of range");
      return static_cast<BlockIndex>(n);
    }
    if (upper(w[0]) == "OBJECTIVE_FUNCTION:")
      break;
  }
  throw MineLibError(path + ": no NBLOCKS header");
}

Problem MineLibReader::readProblem(const std::string& path, MineLibType expected) {
  LineReader in(path);
  Problem p;
  // -1 marks a header value that has not been seen, which keeps it apart from a given 0.
  long long nblocks = -1, nperiods = -1, ndest = -1, nres = -1;
  double rate = 0.0;
  std::string type;
  enum class Section { Header, Objective, Coefficients, Limits } section = Section::Header;
  std::vector<std::uint8_t> valueSeen;
  std::vector<std::string> w;
  bool sawEof = false, sawObjective = false;

  // Checks the header and allocates the arrays when the first data section starts. Later sections
  // call it again and return early, because valueRanges then has its one entry. For UPIT the
  // period, destination and resource counts are overridden, and for CPIT the destination count, so
  // those files may omit them.
  auto ensureSized = [&]() {
    if (nblocks < 0)
      in.fail("NBLOCKS must come before the data sections");
    if (!p.valueRanges.empty())
      return;
    if (expected == MineLibType::Upit) {
      nperiods = 1;
      ndest = 1;
      nres = 0;
    }
    if (expected == MineLibType::Cpit)
      ndest = 1;
    if (nperiods < 1)
      in.fail("NPERIODS is missing or not positive");
    if (ndest < 1)
      in.fail("NDESTINATIONS is missing or not positive");
    if (nres < 0)
      in.fail("NRESOURCE_SIDE_CONSTRAINTS is missing");
    p.blockCount = static_cast<BlockIndex>(nblocks);
    p.periodCount = static_cast<int>(nperiods);
    p.destinationCount = static_cast<int>(ndest);
    // Values lie block by block: destination d of block b is at b * ndest + d. With 3
    // destinations, block 2 and destination 1 are at index 7.
    p.valueRanges.assign(1, std::vector<double>(static_cast<size_t>(nblocks) * ndest, 0.0));
    valueSeen.assign(nblocks, 0);
    p.resources.resize(nres);
    for (long long r = 0; r < nres; ++r) {
      p.resources[r].name = "resource " + std::to_string(r);
      p.resources[r].perPeriod.assign(nperiods, Bounds{});
    }
  };

  while (in.next(w)) {
    const std::string key = upper(w[0]);
    if (key == "EOF") {
      sawEof = true;
      break;
    }
    if (key.back() == ':') {
      if (key == "NAME:") {
        p.name = w.size() > 1 ? w[1] : "";
      } else if (key == "TYPE:") {
        if (w.size() != 2)
          in.fail("TYPE needs one value");
        type = upper(w[1]);
        if (parseType(type) != expected)
          in.fail("file is of type " + w[1] + ", not " + typeName(expected));
      } else if (key == "NBLOCKS:" || key == "NPERIODS:" || key == "NDESTINATIONS:" ||
                 key == "NRESOURCE_SIDE_CONSTRAINTS:" || key == "NGENERAL_SIDE_CONSTRAINTS:") {
        // The arrays are sized from these counts when the first section starts, so a later change
        // would leave indexes and sizes in disagreement.
        if (section != Section::Header)
          in.fail(w[0] + " after the data sections began");
        if (w.size() != 2)
          in.fail(w[0] + " needs one value");
        long long v = in.integer(w[1], w[0].c_str());
        if (v < 0 || v > 2000000000)
          in.fail(w[0] + " out of range");
        if (key == "NBLOCKS:")
          nblocks = v;
        else if (key == "NPERIODS:")
          nperiods = v;
        else if (key == "NDESTINATIONS:")
          ndest = v;
        else if (key == "NRESOURCE_SIDE_CONSTRAINTS:")
          nres = v;
        else if (v != 0)
          in.fail("general side constraints are not supported");
      } else if (key == "DISCOUNT_RATE:") {
        if (w.size() != 2)
          in.fail("DISCOUNT_RATE needs one value");
        rate = in.real(w[1], "DISCOUNT_RATE");
        // The discount divides by powers of 1 + rate, which must therefore stay positive.
        if (rate <= -1.0)
          in.fail("DISCOUNT_RATE must exceed -1");
      } else if (key == "OBJECTIVE_FUNCTION:") {
        ensureSized();
        section = Section::Objective;
        sawObjective = true;
      } else if (key == "RESOURCE_CONSTRAINT_COEFFICIENTS:") {
        ensureSized();
        section = Section::Coefficients;
      } else if (key == "RESOURCE_CONSTRAINT_LIMITS:") {
        ensureSized();
        section = Section::Limits;
      } else {
        in.fail("unknown keyword " + w[0]);
      }
      continue;
    }
    switch (section) {
    case Section::Header:
      // fail never returns, so this case does not run on into the next.
      in.fail("data before any section keyword");
    case Section::Objective: {
      if (w.size() != static_cast<size_t>(1 + ndest))
        in.fail("expected 'block' and " + std::to_string(ndest) + " value(s)");
      BlockIndex b = in.block(w[0], p.blockCount);
      if (valueSeen[b])
        in.fail("block " + w[0] + " has a second objective line");
      valueSeen[b] = 1;
      for (long long d = 0; d < ndest; ++d)
        p.valueRanges[0][static_cast<size_t>(b) * ndest + d] = in.real(w[1 + d], "value");
      break;
    }
    // PCPSP lines carry a destination column that the other types lack, so the resource and
    // coefficient move one word to the left without it and the destination is 0. For UPIT there
    // are no resources, so a coefficient line fails the resource check.
    case Section::Coefficients: {
      const bool perDestination = expected == MineLibType::Pcpsp;
      if (w.size() != (perDestination ? 4u : 3u))
        in.fail(perDestination ? "expected 'block destination resource coefficient'"
                               : "expected 'block resource coefficient'");
      BlockIndex b = in.block(w[0], p.blockCount);
      long long d = perDestination ? in.integer(w[1], "destination") : 0;
      if (d < 0 || d >= ndest)
        in.fail("destination " + std::to_string(d) + " does not exist");
      long long r = in.integer(w[perDestination ? 2 : 1], "resource");
      if (r < 0 || r >= nres)
        in.fail("resource " + std::to_string(r) + " does not exist");
      double a = in.real(w[perDestination ? 3 : 2], "coefficient");
      p.resources[r].uses.push_back({b, static_cast<DestinationIndex>(d), a});
      break;
    }
    case Section::Limits: {
      if (w.size() != 4 && w.size() != 5)
        in.fail("expected 'resource period L|G|I value [value2]'");
      long long r = in.integer(w[0], "resource");
      if (r < 0 || r >= nres)
        in.fail("resource " + w[0] + " does not exist");
      long long t = in.integer(w[1], "period");
      if (t < 0 || t >= nperiods)
        in.fail("period " + w[1] + " is outside 0.." + std::to_string(nperiods - 1));
      // L sets only the upper bound and G only the lower, so one line of each for the same
      // resource and period combine. A period without a line keeps the default Bounds.
      Bounds& bounds = p.resources[r].perPeriod[t];
      const std::string kind = upper(w[2]);
      double v = in.real(w[3], "limit");
      if (kind == "L" && w.size() == 4) {
        bounds.upper = v;
      } else if (kind == "G" && w.size() == 4) {
        bounds.lower = v;
      } else if (kind == "I" && w.size() == 5) {
        bounds.lower = v;
        bounds.upper = in.real(w[4], "upper limit");
        if (bounds.lower > bounds.upper)
          in.fail("interval lower limit exceeds its upper limit");
      } else {
        in.fail("limit type must be L or G with one value, or I with two");
      }
      break;
    }
    }
  }
  if (!sawObjective)
    throw MineLibError(path + ": no OBJECTIVE_FUNCTION section");
  (void)sawEof; // optional: the UPIT files of the library end without it
  // valueSeen tells a block given the value 0 from one that was left out, since both hold 0.0 in
  // the array.
  for (BlockIndex b = 0; b < p.blockCount; ++b)
    if (!valueSeen[b])
      throw MineLibError(path + ": block " + std::to_string(b) + " has no objective value");
  // UPIT has a single period and is set up with rate 0, while discountRate still records what the
  // file said.
  p.setDiscountByPeriodIndex(expected == MineLibType::Upit ? 0.0 : rate);
  p.discountRate = rate;
  return p;
}

// Returns the ids in file order, neither sorted nor merged.
std::vector<BlockIndex> MineLibReader::readPitSolution(const std::string& path,
                                                       BlockIndex blockCount) {
  LineReader in(path);
  std::vector<BlockIndex> blocks;
  std::vector<std::string> w;
  while (in.next(w)) {
    if (w.size() != 1)
      in.fail("expected one block id per line");
    blocks.push_back(in.block(w[0], blockCount));
  }
  return blocks;
}

Schedule MineLibReader::readScheduleSolution(const std::string& path, BlockIndex blockCount) {
  LineReader in(path);
  Schedule s = Schedule::empty(blockCount);
  std::vector<std::string> w;
  while (in.next(w)) {
    if (w.size() != 4)
      in.fail("expected 'block destination period fraction'");
    BlockIndex b = in.block(w[0], blockCount);
    long long d = in.integer(w[1], "destination");
    long long t = in.integer(w[2], "period");
    double f = in.real(w[3], "fraction");
    // Tested before zero fractions are skipped, so those lines must also name a valid destination
    // and period.
    if (d < 0 || d > 32767 || t < 0 || t > 1000000)
      in.fail("destination or period out of range");
    // A zero line schedules nothing, so a block may have several of them beside its single line
    // with fraction 1.
    if (f == 0.0)
      continue;
    // The tolerance allows for rounded output: 0.9999995 counts as whole, 0.5 is refused.
    if (std::fabs(f - 1.0) > 1e-6)
      in.fail("fractional schedules are not supported (fraction " + w[3] + ")");
    // A period of 0 or more marks a block as already placed; an unscheduled one has a negative
    // period.
    if (s.period[b] >= 0)
      in.fail("block " + w[0] + " is scheduled twice");
    s.period[b] = static_cast<std::int32_t>(t);
    s.destination[b] = static_cast<DestinationIndex>(d);
  }
  return s;
}

std::optional<MineLibPublished> MineLibReader::readPublished(const std::string& readmePath,
                                                             const std::string& name) {
  auto lower = [](std::string s) {
    for (char& ch : s)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  // A file that cannot be opened yields no lines, so the result is simply empty rather than an
  // error.
  std::ifstream in(readmePath);
  std::string line;
  bool published = false; // inside the table whose header names the LP bounds
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    // A line that does not start with a bar ends the current table, so rows of other tables in the
    // file are not taken for published values.
    if (line.empty() || line[0] != '|') {
      published = false;
      continue;
    }
    if (lower(line).find("lp bound") != std::string::npos)
      published = true;
    if (!published)
      continue;
    // The text before the first bar is empty and is dropped, which makes cells[0] the instance
    // name.
    std::getline(s, cell, '|'); // before the first bar
    while (std::getline(s, cell, '|')) {
      // Thousands separators and padding go before the conversion, so " 1,234,567 " becomes
      // "1234567".
      cell.erase(std::remove_if(cell.begin(), cell.end(),
                                [](char ch) { return ch == ',' || std::isspace(ch); }),
                 cell.end());
      cells.push_back(cell);
    }
    if (cells.size() < 6 || lower(cells[0]) != lower(name))
      continue;
    double v[5];
    bool numbers = true;
    for (int k = 0; k < 5 && numbers; ++k) {
      const std::optional<double> n = oldb::readNumber(cells[k + 1]);
      numbers = n.has_value();
      v[k] = n.value_or(0.0);
    }
    // The five numbers follow the column order, which is also the field order of MineLibPublished.
    // A matching row with a cell that is not a number is passed over and the search goes on.
    if (numbers)
      return MineLibPublished{v[0], v[1], v[2], v[3], v[4]};
  }
  return std::nullopt;
}

// pit holds one flag per block; the index of each nonzero flag is written on its own line, the
// form readPitSolution accepts.
void MineLibReader::writePitSolution(const std::string& path, const std::vector<std::uint8_t>& pit) {
  std::ofstream out(path);
  if (!out)
    throw MineLibError(path + ": cannot write file");
  for (size_t b = 0; b < pit.size(); ++b)
    if (pit[b])
      out << b << '\n';
  if (!out)
    throw MineLibError(path + ": write failed");
}

// Blocks with a negative period are left out. Block 12 sent to destination 0 in period 3 gives "12
// 0 3 1.000000", which readScheduleSolution reads back as a whole block.
void MineLibReader::writeScheduleSolution(const std::string& path, const Schedule& schedule) {
  std::ofstream out(path);
  if (!out)
    throw MineLibError(path + ": cannot write file");
  for (size_t b = 0; b < schedule.period.size(); ++b)
    if (schedule.period[b] >= 0)
      out << b << ' ' << schedule.destination[b] << ' ' << schedule.period[b] << " 1.000000\n";
  if (!out)
    throw MineLibError(path + ": write failed");
}

} // namespace optcore
