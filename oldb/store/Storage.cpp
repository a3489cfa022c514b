#include "oldb/store/Storage.h"

#include "oldb/NumberText.h"
#include "oldb/impl/Column.h"
#include "oldb/files/FileModes.h"
#include "oldb/files/NameTag.h"
#include "oldb/files/NewFiles.h"
#include "oldb/store/Chunks.h"

#include <hdf5.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <atomic>
#include <random>
#include <thread>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace oldb::store {

using impl::Column;

const char* libraryVersion() { return "oldb 1.0"; }

namespace {

constexpr int kFormatVersion = 1;
constexpr char kJournalMagic[8] = {'O', 'L', 'D', 'B', 'J', 'N', 'L', '1'};
constexpr size_t kJournalHeader = 64;
constexpr uint32_t kRecordMagic = 0x314A524Fu;  // "ORJ1"
constexpr size_t kRecordHeader = 24;
constexpr uint32_t kBlob = 1;
constexpr uint32_t kMeta = 2;
constexpr uint32_t kIndicator = 3;
constexpr uint32_t kResult = 4;  // a state and the indicators of the results it publishes
using chunks::fletcher32;
using chunks::Hid;
using chunks::stringType;
using chunks::ioError;
using chunks::kChunk;
using chunks::parallelFor;
using chunks::unshuffle;

void quiet()
{
    thread_local bool done = false;
    if (!done) {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        done = true;
    }
}

/// Test stand-in for a disk that fills: OLDB_TEST_JOURNAL_LIMIT bytes of journal at most.
bool journalHasRoom(uint64_t end)
{
    const char* e = std::getenv("OLDB_TEST_JOURNAL_LIMIT");
    if (!e || end <= std::strtoull(e, nullptr, 10)) return true;
    errno = ENOSPC;
    return false;
}
[[noreturn]] void damaged(const std::string& path, const std::string& what)
{
    throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The project file '" + path + "' is damaged: " + what);
}

// zlib's CRC-32, several times faster (journal blobs and states are checked whole).
uint32_t crc(const void* data, size_t n) { return libdeflate_crc32(0, data, n); }

std::string newUid()
{
    std::random_device rd;
    std::mt19937_64 g((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(getpid()));
    char buf[33];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(g()),
                  static_cast<unsigned long long>(g()));
    return buf;
}

std::string dirOf(const std::string& path)
{
    auto pos = path.rfind('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

/// The start of the names of a project's new files: its file name, or where that is too
/// long to carry a temporary's ".tmp-<pid>-XXXXXX", its start and a hash of the whole.
std::string temporaryStem(const std::string& base)
{
    constexpr size_t kRoom = 5 + 10 + 1 + 6;
    if (base.size() + kRoom <= NAME_MAX) return base;
    const std::string mark = "~" + hashTag(base);
    return base.substr(0, characterCut(base, NAME_MAX - kRoom - mark.size())) + mark;
}

void syncDir(const std::string& path)
{
    int fd = ::open(dirOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Test hook: kills at chosen writes. OLDB_TEST_KILL_AT=N ends the process with SIGKILL at
// its Nth write point (a write then half done); OLDB_TEST_WRITE_LOG=FILE lists every point
// with its number, so that a test can spread its kills over them.
bool atKillPoint(const char* what)
{
    static const long long killAt = [] {
        const char* e = std::getenv("OLDB_TEST_KILL_AT");
        return e ? std::atoll(e) : 0LL;
    }();
    static const char* const log = std::getenv("OLDB_TEST_WRITE_LOG");
    if (killAt <= 0 && !log) return false;
    static std::atomic<long long> count{0};
    const long long n = ++count;
    if (log)
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%lld %s\n", n, what);
            std::fclose(f);
        }
    return n == killAt;
}

void killPoint(const char* what)
{
    if (atKillPoint(what)) ::raise(SIGKILL);
}

bool writeAll(int fd, const void* data, size_t n, uint64_t offset)
{
    if (atKillPoint("write")) {
        [[maybe_unused]] ssize_t half = ::pwrite(fd, data, n / 2, static_cast<off_t>(offset));
        ::raise(SIGKILL);
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return true;
}

bool readAll(int fd, void* data, size_t n, uint64_t offset)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        offset += static_cast<uint64_t>(r);
    }
    return true;
}

hid_t memType(DataType t)
{
    switch (t) {
    case DataType::INT: return H5T_NATIVE_INT32;
    case DataType::DOUBLE: return H5T_NATIVE_DOUBLE;
    default: return -1;
    }
}
void writeStringAttr(hid_t obj, const char* name, const std::string& value)
{
    Hid type(stringType(), H5Tclose);
    Hid space(H5Screate(H5S_SCALAR), H5Sclose);
    H5Adelete(obj, name);
    Hid attr(H5Acreate2(obj, name, type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    const char* p = value.c_str();
    if (!attr.ok() || H5Awrite(attr, type, &p) < 0) ioError("Could not write the attribute " + std::string(name));
}

bool readStringAttr(hid_t obj, const char* name, std::string& out)
{
    if (H5Aexists(obj, name) <= 0) return false;
    Hid attr(H5Aopen(obj, name, H5P_DEFAULT), H5Aclose);
    if (!attr.ok()) return false;
    Hid ftype(H5Aget_type(attr), H5Tclose);
    if (H5Tget_class(ftype) != H5T_STRING) return false;
    Hid type(stringType(), H5Tclose);
    if (H5Tis_variable_str(ftype) <= 0) {
        size_t n = H5Tget_size(ftype);
        std::string buf(n, '\0');
        Hid fixed(H5Tcopy(H5T_C_S1), H5Tclose);
        H5Tset_size(fixed, n);
        if (H5Aread(attr, fixed, buf.data()) < 0) return false;
        out = buf.c_str();
        return true;
    }
    char* p = nullptr;
    if (H5Aread(attr, type, &p) < 0) return false;
    out = p ? p : "";
    H5free_memory(p);
    return true;
}

void writeIntAttr(hid_t obj, const char* name, int64_t value)
{
    Hid space(H5Screate(H5S_SCALAR), H5Sclose);
    Hid attr(H5Acreate2(obj, name, H5T_STD_I64LE, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    if (!attr.ok() || H5Awrite(attr, H5T_NATIVE_INT64, &value) < 0) ioError("Could not write the attribute " + std::string(name));
}

bool readIntAttr(hid_t obj, const char* name, int64_t& out)
{
    if (H5Aexists(obj, name) <= 0) return false;
    Hid attr(H5Aopen(obj, name, H5P_DEFAULT), H5Aclose);
    return attr.ok() && H5Aread(attr, H5T_NATIVE_INT64, &out) >= 0;
}

/// 0 when the dataset's chunks are not in a form this library writes; 1 for
/// [fletcher32]; 2 for [shuffle, deflate]; 3 for [shuffle, deflate, fletcher32]. Other
/// files go through HDF5's own pipeline.
int directChunks(hid_t ds)
{
    Hid dcpl(H5Dget_create_plist(ds), H5Pclose);
    if (!dcpl.ok() || H5Pget_layout(dcpl) != H5D_CHUNKED) return 0;
    int n = H5Pget_nfilters(dcpl);
    if (n < 1 || n > 3) return 0;
    hsize_t chunk = 0;
    if (H5Pget_chunk(dcpl, 1, &chunk) != 1 || chunk != kChunk) return 0;
    const H5Z_filter_t packed[3] = {H5Z_FILTER_SHUFFLE, H5Z_FILTER_DEFLATE, H5Z_FILTER_FLETCHER32};
    const H5Z_filter_t plain[1] = {H5Z_FILTER_FLETCHER32};
    const H5Z_filter_t* expected = n == 1 ? plain : packed;
    for (int i = 0; i < n; ++i) {
        unsigned flags, config, vals[8];
        size_t nvals = 8;
        if (H5Pget_filter2(dcpl, static_cast<unsigned>(i), &flags, &nvals, vals, 0, nullptr, &config) != expected[i]) return 0;
    }
    return n;
}

/// Whether `bytes` of a chunk match the Fletcher-32 stored after them (little-endian).
bool fletcherMatches(const unsigned char* data, size_t bytes, const unsigned char* sum)
{
    const uint32_t stored = static_cast<uint32_t>(sum[0]) | static_cast<uint32_t>(sum[1]) << 8 |
                            static_cast<uint32_t>(sum[2]) << 16 | static_cast<uint32_t>(sum[3]) << 24;
    return stored == fletcher32(data, bytes);
}

/// Reads values [first, first + count) through direct chunk reads; false when the
/// dataset is not in the form this library writes. Each worker reads its chunks itself
/// (HDF5 serialises the reads, which are cheap) into buffers it keeps, so that page
/// faults and inflating run on every core.
bool readNumericChunks(hid_t ds, const std::string& file, const ColumnRef& ref, uint64_t first, uint64_t count, void* out)
{
    int form = directChunks(ds);
    if (!form) return false;
    size_t width = ref.dataType == DataType::INT ? 4 : 8;
    size_t c0 = first / kChunk, c1 = (first + count - 1) / kChunk;
    unsigned char fill[8] = {};
    {
        Hid dcpl(H5Dget_create_plist(ds), H5Pclose);
        H5Pget_fill_value(dcpl, ref.dataType == DataType::INT ? H5T_NATIVE_INT32 : H5T_NATIVE_DOUBLE, fill);
    }
    // Plain chunks are read by the workers themselves, straight from the file into the
    // column: no copy, no lock of HDF5's, only the checksum to compute.
    int fd = -1;
    haddr_t base = 0;
    if (form == 1) {
        Hid fileId(H5Iget_file_id(ds), H5Fclose);
        if (fileId.ok()) fd = chunks::fileDescriptor(fileId);
        Hid fcpl(H5Fget_create_plist(fileId), H5Pclose);
        hsize_t userblock = 0;
        if (fcpl.ok() && H5Pget_userblock(fcpl, &userblock) >= 0) base = userblock;
    }
    parallelFor(c1 - c0 + 1, [&](size_t k) {
        quiet();
        thread_local std::vector<unsigned char> raw, plain;
        size_t c = c0 + k;
        size_t from = c == c0 ? first - c * kChunk : 0;
        size_t until = std::min<uint64_t>(kChunk, first + count - c * kChunk);
        unsigned char* dst = static_cast<unsigned char*>(out) + (c * kChunk + from - first) * width;

        hsize_t offset = c * kChunk, bytes = 0;
        unsigned mask = 0;
        haddr_t addr;
        if (H5Dget_chunk_info_by_coord(ds, &offset, &mask, &addr, &bytes) < 0) damaged(file, "chunk index of " + ref.path);
        if (addr == HADDR_UNDEF || bytes == 0) {  // never written: the fill value
            for (size_t i = from; i < until; ++i) std::memcpy(dst + (i - from) * width, fill, width);
            return;
        }
        if (form == 1 && fd >= 0) {
            const size_t chunkBytes = kChunk * width;
            if (bytes != chunkBytes + 4 || mask != 0) damaged(file, "dataset " + ref.path + " has a chunk of a wrong size");
            const bool whole = from == 0 && until == kChunk;
            unsigned char* target = dst;
            if (!whole) {
                if (raw.size() < chunkBytes) raw.resize(chunkBytes);
                target = raw.data();
            }
            unsigned char sum[4];
            if (!readAll(fd, target, chunkBytes, base + addr) || !readAll(fd, sum, 4, base + addr + chunkBytes))
                damaged(file, "dataset " + ref.path + " is cut short");
            if (!fletcherMatches(target, chunkBytes, sum)) damaged(file, "dataset " + ref.path + " fails its checksum");
            if (!whole) std::memcpy(dst, target + from * width, (until - from) * width);
            return;
        }
        if (raw.size() < bytes) raw.resize(bytes);
        uint32_t filters = 0;
        if (H5Dread_chunk(ds, H5P_DEFAULT, &offset, &filters, raw.data()) < 0)
            damaged(file, "dataset " + ref.path + " cannot be read");
        if (form == 1) {  // no descriptor of the file: the same through HDF5
            if (filters & 1u) filters = 2u | 1u;  // checksum left out: nothing else to undo
            else {
                if (bytes != kChunk * width + 4) damaged(file, "dataset " + ref.path + " has a chunk of a wrong size");
                bytes -= 4;
                if (!fletcherMatches(raw.data(), bytes, raw.data() + bytes)) damaged(file, "dataset " + ref.path + " fails its checksum");
                filters = 2u | 1u;
            }
        }
        if (form == 3 && !(filters & 4u)) {  // checksummed: verify and strip
            if (bytes < 4) damaged(file, "dataset " + ref.path + " has a short chunk");
            bytes -= 4;
            if (!fletcherMatches(raw.data(), bytes, raw.data() + bytes)) damaged(file, "dataset " + ref.path + " fails its checksum");
        }
        const unsigned char* shuffled = raw.data();
        if (!(filters & 2u)) {  // deflated
            if (plain.size() < kChunk * width) plain.resize(kChunk * width);
            if (!chunks::inflate(raw.data(), bytes, plain.data(), kChunk * width))
                damaged(file, "dataset " + ref.path + " fails its checksum");
            shuffled = plain.data();
        } else if (bytes < kChunk * width) {
            damaged(file, "dataset " + ref.path + " has a short chunk");
        }
        if (!(filters & 1u)) unshuffle(shuffled, dst, kChunk, width, from, until - from);
        else std::memcpy(dst, shuffled + from * width, (until - from) * width);
    });
    return true;
}

void setNameAttr(hid_t file, const std::string& path, const std::string& name)
{
    Hid obj(H5Oopen(file, path.c_str(), H5P_DEFAULT), H5Oclose);
    if (obj.ok()) writeStringAttr(obj, "name", name);
}

}  // namespace

std::string gridFault(const GridInfo& g)
{
    // Far beyond any block model, and small enough that counts times 8 bytes never wrap.
    constexpr uint64_t kMaxCells = uint64_t(1) << 40;
    for (double v : {g.azimuth, g.origins.x, g.origins.y, g.origins.z})
        if (!std::isfinite(v)) return "has a value that is not a number";
    for (double v : {g.spacings.x, g.spacings.y, g.spacings.z})
        if (!(v > 0) || !std::isfinite(v)) return "has a spacing that is not positive";
    const uint64_t nx = g.sizes.x, ny = g.sizes.y, nz = g.sizes.z;
    if (nx == 0 || ny == 0 || nz == 0 || nx > kMaxCells || ny > kMaxCells / nx || nz > kMaxCells / (nx * ny))
        return "has the sizes " + std::to_string(nx) + " x " + std::to_string(ny) + " x " + std::to_string(nz);
    return std::string();
}

// ---------------------------------------------------------------- file handles

struct H5File {
    hid_t id = -1;
    std::string path;
    ~H5File()
    {
        if (id >= 0) H5Fclose(id);
    }
};

struct JournalFile {
    int fd = -1;
    std::string path;
    ~JournalFile()
    {
        if (fd >= 0) ::close(fd);
    }
};

// ---------------------------------------------------------------- reading columns

std::shared_ptr<Column> Storage::read(const StorageSnapshot& snap, const ColumnRef& ref, uint64_t first, uint64_t count)
{
    try {
        return readChecked(snap, ref, first, count);
    } catch (const std::bad_alloc&) {
        throw IException(ErrorCode::INTERNAL, "Not enough memory to read a column of " + std::to_string(ref.size) + " values");
    }
}

std::shared_ptr<Column> Storage::readChecked(const StorageSnapshot& snap, const ColumnRef& ref, uint64_t first, uint64_t count)
{
    quiet();
    if (first > ref.size)
        throw IException(ErrorCode::INVALID_ARGUMENT, "Block " + std::to_string(first) + " is outside the column");
    if (count > ref.size - first) count = ref.size - first;

    if (ref.kind == ColumnRef::Kind::Fill) {
        auto c = std::make_shared<Column>(ref.dataType, count);
        std::visit(
            [&](auto& v) {
                using T = std::decay_t<decltype(v[0])>;
                std::fill(v.begin(), v.end(), std::get<T>(Column::convertValue(ref.fill, ref.dataType)));
            },
            c->store());
        return c;
    }

    if (ref.kind == ColumnRef::Kind::Pending) {
        // A copy: the caller may change the column it gets.
        auto values = ref.pending->values();
        return std::visit(
            [&](auto& v) {
                using V = std::decay_t<decltype(v)>;
                return std::make_shared<Column>(Column::Store(V(v.begin() + first, v.begin() + first + count)));
            },
            values->store());
    }

    if (ref.kind == ColumnRef::Kind::Journal) {
        if (!snap.journal || snap.journal->fd < 0)
            throw IException(ErrorCode::INTERNAL, "The journal holding a column is no longer open");
        int fd = snap.journal->fd;
        if (ref.dataType == DataType::STRING) {
            std::string buf(ref.bytes, '\0');
            if (!readAll(fd, buf.data(), buf.size(), ref.offset) || crc(buf.data(), buf.size()) != ref.crc)
                damaged(snap.journal->path, "a column in the journal cannot be read");
            std::vector<std::string> all;
            all.reserve(ref.size);
            size_t pos = 0;
            for (uint64_t i = 0; i < ref.size; ++i) {
                uint32_t len;
                if (pos + 4 > buf.size()) damaged(snap.journal->path, "short text column");
                std::memcpy(&len, buf.data() + pos, 4);
                pos += 4;
                if (pos + len > buf.size()) damaged(snap.journal->path, "short text column");
                if (i >= first && i < first + count) all.emplace_back(buf.data() + pos, len);
                pos += len;
            }
            return std::make_shared<Column>(Column::Store(std::move(all)));
        }
        size_t width = ref.dataType == DataType::INT ? 4 : 8;
        auto c = Column::unfilled(ref.dataType, count);
        void* p = std::visit([](auto& v) -> void* { return v.data(); }, c->store());
        if (!readAll(fd, p, count * width, ref.offset + first * width))
            damaged(snap.journal->path, "a column in the journal is cut short");
        if (first == 0 && count == ref.size && crc(p, count * width) != ref.crc)
            damaged(snap.journal->path, "a column in the journal fails its checksum");
        c->setModified(false);
        return c;
    }

    if (!snap.file) throw IException(ErrorCode::INTERNAL, "The project file is not open");
    Hid ds(H5Dopen2(snap.file->id, ref.path.c_str(), H5P_DEFAULT), H5Dclose);
    if (!ds.ok()) damaged(snap.file->path, "missing dataset " + ref.path);
    Hid fspace(H5Dget_space(ds), H5Sclose);
    hssize_t n = H5Sget_simple_extent_npoints(fspace);
    if (n < 0 || static_cast<uint64_t>(n) != ref.size) damaged(snap.file->path, "dataset " + ref.path + " has a wrong size");
    auto c = Column::unfilled(ref.dataType, count);
    if (count == 0) return c;
    hsize_t start = first, cnt = count;
    H5Sselect_hyperslab(fspace, H5S_SELECT_SET, &start, nullptr, &cnt, nullptr);
    Hid mspace(H5Screate_simple(1, &cnt, nullptr), H5Sclose);
    if (ref.dataType == DataType::STRING) {
        Hid st(stringType(), H5Tclose);
        std::vector<char*> ptrs(count, nullptr);
        if (H5Dread(ds, st, mspace, fspace, H5P_DEFAULT, ptrs.data()) < 0)
            damaged(snap.file->path, "dataset " + ref.path + " cannot be read");
        auto& v = std::get<std::vector<std::string>>(c->store());
        for (size_t i = 0; i < count; ++i) v[i] = ptrs[i] ? ptrs[i] : "";
        H5Dvlen_reclaim(st, mspace, H5P_DEFAULT, ptrs.data());
    } else {
        void* p = std::visit([](auto& v) -> void* { return v.data(); }, c->store());
        if (readNumericChunks(ds, snap.file->path, ref, first, count, p)) {
            c->setModified(false);
            return c;
        }
        if (H5Dread(ds, memType(ref.dataType), mspace, fspace, H5P_DEFAULT, p) < 0)
            damaged(snap.file->path, "dataset " + ref.path + " cannot be read (checksum or compression failure)");
    }
    c->setModified(false);
    return c;
}

// ---------------------------------------------------------------- opening

namespace {

/// Opens the file as HDF5 and checks that it is a project of a layout this library
/// reads; IException 6 otherwise. Reads nothing else.
std::shared_ptr<H5File> openH5File(const std::string& path)
{
    quiet();
    htri_t is = H5Fis_hdf5(path.c_str());
    if (is <= 0)
        throw IException(ErrorCode::UNSUPPORTED_FORMAT, "'" + path + "' is not a project file (not an HDF5 file)");
    auto f = std::make_shared<H5File>();
    f->path = path;
    f->id = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (f->id < 0) damaged(path, "it cannot be opened (truncated or corrupted)");
    int64_t format = 0;
    if (!readIntAttr(f->id, "oldb_format", format))
        throw IException(ErrorCode::UNSUPPORTED_FORMAT, "'" + path + "' is an HDF5 file but not a project file");
    if (format > kFormatVersion)
        throw IException(ErrorCode::UNSUPPORTED_FORMAT,
                         "The project file '" + path + "' was written by a newer version (layout " +
                             std::to_string(format) + "; this library reads up to " + std::to_string(kFormatVersion) + ")");
    if (format < 1) damaged(path, "bad layout version");
    return f;
}

std::shared_ptr<H5File> openH5(const std::string& path, std::string& uid, std::string& version, ProjectState& state)
{
    auto f = openH5File(path);
    if (!readStringAttr(f->id, "oldb_uid", uid)) damaged(path, "no file identity");
    readStringAttr(f->id, "oldb_version", version);
    Hid ds(H5Dopen2(f->id, "/oldb/state", H5P_DEFAULT), H5Dclose);
    if (!ds.ok()) damaged(path, "no record state");
    Hid st(stringType(), H5Tclose);
    char* text = nullptr;
    if (H5Dread(ds, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, &text) < 0 || !text) damaged(path, "the record state cannot be read");
    std::string json(text);
    H5free_memory(text);
    int64_t storedCrc = -1;
    if (!readIntAttr(ds, "crc32", storedCrc) || static_cast<uint32_t>(storedCrc) != crc(json.data(), json.size()))
        damaged(path, "the record state fails its checksum");
    state = fromJson(json);
    return f;
}


/// Checks every size, id and link of the state against each other and against the
/// stored datasets, so that no later read trusts a size nobody checked. IException 6
/// naming the first fault.
void checkState(const std::string& path, const ProjectState& state, hid_t file, uint64_t journalEnd)
{
    auto fault = [&](const std::string& what) { damaged(path, what); };
    auto idOk = [&](Id id) { return id != UNDEFINED_ID && id != 0xFFFFFFFFu && id < state.nextId; };
    std::set<Id> seen;
    auto unique = [&](Id id, const std::string& what) {
        if (!idOk(id)) fault(what + " has the id " + std::to_string(id) + ", which is not a valid id of this project");
        if (!seen.insert(id).second) fault("two objects have the id " + std::to_string(id) + " (" + what + ")");
    };
    auto checkColumn = [&](const ColumnRef& c, DataType type, uint64_t size, const std::string& what) {
        if (c.dataType != type) fault(what + " has a column of another data type");
        if (c.size != size)
            fault(what + " has a column of " + std::to_string(c.size) + " values where " + std::to_string(size) + " belong");
        if (c.kind == ColumnRef::Kind::Journal) {
            uint64_t width = type == DataType::INT ? 4 : 8;
            if ((type != DataType::STRING && c.bytes != c.size * width) || c.offset > journalEnd ||
                c.bytes > journalEnd - c.offset)
                fault(what + " names values outside the journal");
        } else if (c.kind == ColumnRef::Kind::H5) {
            Hid ds(H5Dopen2(file, c.path.c_str(), H5P_DEFAULT), H5Dclose);
            if (!ds.ok()) fault(what + " names the missing dataset " + c.path);
            Hid space(H5Dget_space(ds), H5Sclose);
            Hid dtype(H5Dget_type(ds), H5Tclose);
            H5T_class_t cls = H5Tget_class(dtype);
            H5T_class_t want = type == DataType::INT ? H5T_INTEGER : type == DataType::DOUBLE ? H5T_FLOAT : H5T_STRING;
            if (H5Sget_simple_extent_ndims(space) != 1 || H5Sget_simple_extent_npoints(space) != static_cast<hssize_t>(c.size) ||
                cls != want)
                fault("the dataset " + c.path + " does not hold the " + std::to_string(c.size) + " values of " + what);
        }
    };
    std::set<Id> models, destinations, trees;
    for (auto& m : state.models) {
        unique(m.id, "model '" + m.settings.name + "'");
        models.insert(m.id);
        const GridInfo& g = m.grid;
        if (const std::string wrong = gridFault(g); !wrong.empty())
            fault("the grid of model '" + m.settings.name + "' " + wrong);
        const uint64_t cells = uint64_t(g.sizes.x) * g.sizes.y * g.sizes.z;
        std::set<Id> fields;
        bool hasValid = false;
        for (auto& v : m.variables) {
            const std::string what = "field '" + v.settings.name + "' of model '" + m.settings.name + "'";
            if (v.id == 1) hasValid = true;
            else if (!idOk(v.id)) fault(what + " has the id " + std::to_string(v.id) + ", which is not valid");
            if (!fields.insert(v.id).second) fault("two fields of model '" + m.settings.name + "' have the id " + std::to_string(v.id));
            if (v.dataType != DataType::INT && v.dataType != DataType::DOUBLE && v.dataType != DataType::STRING)
                fault(what + " has an unknown data type");
            if (v.nBlocks != cells)
                fault(what + " has " + std::to_string(v.nBlocks) + " blocks; the grid has " + std::to_string(cells));
            if (v.columns.empty()) fault(what + " has no column");
            if (v.columns.size() > 100000) fault(what + " has " + std::to_string(v.columns.size()) + " columns");
            for (auto& c : v.columns) checkColumn(c, v.dataType, cells, what);
        }
        if (!hasValid) fault("model '" + m.settings.name + "' has no block-validity field");
        for (auto& sf : m.surfaces) {
            const std::string what = "surface '" + sf.settings.name + "' of model '" + m.settings.name + "'";
            if (!idOk(sf.id)) fault(what + " has the id " + std::to_string(sf.id) + ", which is not valid");
            if (fields.count(sf.id) || !fields.insert(sf.id).second)
                fault("two objects of model '" + m.settings.name + "' have the id " + std::to_string(sf.id));
            checkColumn(sf.column, DataType::DOUBLE, uint64_t(g.sizes.x) * g.sizes.y, what);
        }
    }
    for (auto& d : state.destinations) {
        unique(d.id, "destination '" + d.settings.name + "'");
        destinations.insert(d.id);
    }
    std::map<Id, Id> treeOf;
    for (auto& t : state.trees) {
        unique(t.id, "decision tree '" + t.settings.name + "'");
        trees.insert(t.id);
        for (Id s : t.scenarios)
            if (!treeOf.emplace(s, t.id).second)
                fault("the scenario " + std::to_string(s) + " is listed twice in the decision trees");
    }
    std::set<Id> scenarios;
    for (auto& sc : state.scenarios) {
        const std::string what = "scenario '" + sc.settings.name + "'";
        unique(sc.id, what);
        scenarios.insert(sc.id);
        auto it = treeOf.find(sc.id);
        if (it == treeOf.end() || it->second != sc.treeId) fault(what + " is not listed by its decision tree");
        for (Id m : sc.models)
            if (!models.count(m)) fault(what + " uses the missing model " + std::to_string(m));
        for (Id d : sc.destinations)
            if (!destinations.count(d)) fault(what + " uses the missing destination " + std::to_string(d));
        if (sc.result) {
            const ResultState& r = *sc.result;
            if (r.nPeriods > 100000) fault(what + " has a result of " + std::to_string(r.nPeriods) + " periods");
            for (auto& [key, id] : r.variables) {
                const ModelState* m = nullptr;
                for (auto& x : state.models)
                    if (x.id == std::get<0>(key)) m = &x;
                bool found = false;
                if (m)
                    for (auto& v : m->variables) found = found || v.id == id;
                if (!found) fault("the result of " + what + " names the missing field " + std::to_string(id));
            }
            for (auto& [key, id] : r.surfaces) {
                const ModelState* m = nullptr;
                for (auto& x : state.models)
                    if (x.id == std::get<0>(key)) m = &x;
                bool found = false;
                if (m)
                    for (auto& sf : m->surfaces) found = found || sf.id == id;
                if (!found) fault("the result of " + what + " names the missing surface " + std::to_string(id));
                const Period p = std::get<2>(key);
                if (std::get<1>(key) == ResultSurfaceType::PERIOD && (p < 1 || p > r.nPeriods))
                    fault("the result of " + what + " has a surface of period " + std::to_string(p) + " of " +
                          std::to_string(r.nPeriods));
            }
        }
        std::set<Id> groups;
        for (auto& g : sc.groups) {
            if (!groups.insert(g.id).second) fault(what + " has two groups of the id " + std::to_string(g.id));
            for (Id d : g.destinations)
                if (std::find(sc.destinations.begin(), sc.destinations.end(), d) == sc.destinations.end())
                    fault("the group '" + g.settings.name + "' of " + what + " names the destination " + std::to_string(d) +
                          ", which the scenario does not use");
        }
    }
    for (auto& [s, t] : treeOf)
        if (!scenarios.count(s)) fault("decision tree " + std::to_string(t) + " lists the missing scenario " + std::to_string(s));
    for (auto& q : state.queue)
        if (!scenarios.count(q.item.scenarioId) || !trees.count(q.item.treeId))
            fault("the run queue names the missing scenario " + std::to_string(q.item.scenarioId));
    for (auto& q : state.queue)
        if (q.runMode < RUN_MODE_UNSET || q.runMode > 2)
            fault("the run queue holds the unknown run mode " + std::to_string(q.runMode));
}

/// Removes what a killed process left behind: the folders of the new files of folds (with
/// the disk space they reserved), such files of earlier versions, and a journal that never
/// got its header. Called with the project's writer lock held: every writer of these
/// names holds it while it writes them (folds, createProject, copyProject, exports), so
/// any still there is a leftover, even one whose process id lives on (a dead child not yet
/// waited for, a reused id). Only what the program makes goes: a link or anything else
/// put under such a name stays, and the next write there says so.
void removeLeftovers(const std::string& path)
{
    std::string dir = dirOf(path);
    std::string base = path.substr(path.rfind('/') + 1);
    const std::string prefixes[] = {base + ".tmp-", temporaryStem(base) + ".tmp-"};
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        const bool temporary = std::any_of(std::begin(prefixes), std::end(prefixes), [&](const std::string& prefix) {
            return name.compare(0, prefix.size(), prefix) == 0;
        });
        if (!temporary && name != base + ".journal.new") continue;
        struct stat sb {};
        const std::string entry = dir + "/" + name;
        if (::lstat(entry.c_str(), &sb) != 0) continue;
        if (S_ISREG(sb.st_mode)) ::unlink(entry.c_str());
        else if (temporary && S_ISDIR(sb.st_mode)) removePrivateFolder(entry);
    }
    ::closedir(d);
    errno = 0;
}

}  // namespace

namespace {

// A result record: the state's length (u64) and JSON, then each indicator's length (u64)
// and JSON. False when the lengths do not hold.
bool splitResultRecord(const std::string& payload, std::string& state, std::vector<std::string>& indicators)
{
    auto length = [&](size_t at, uint64_t& n) {
        if (payload.size() - at < 8) return false;
        std::memcpy(&n, payload.data() + at, 8);
        return n <= payload.size() - at - 8;
    };
    uint64_t n = 0;
    if (payload.size() < 8 || !length(0, n)) return false;
    std::vector<std::string> found;
    size_t at = 8 + n;
    while (at < payload.size()) {
        uint64_t m = 0;
        if (!length(at, m)) return false;
        found.push_back(payload.substr(at + 8, m));
        at += 8 + m;
    }
    state = payload.substr(8, n);
    for (auto& f : found) indicators.push_back(std::move(f));
    return true;
}

}  // namespace

std::shared_ptr<Storage> Storage::open(const std::string& path, ProjectState& state, bool requireWritable,
                                       const std::function<void(double)>& progress)
{
    struct stat sb {};
    errno = 0;
    if (::stat(path.c_str(), &sb) != 0) {
        if (errno == ENOENT) {
            errno = 0;
            throw IException(ErrorCode::FILE_IO, "The project file '" + path + "' does not exist");
        }
        ioError("The project file '" + path + "' cannot be read");
    }
    if (S_ISDIR(sb.st_mode)) {
        errno = 0;
        throw IException(ErrorCode::FILE_IO, "'" + path + "' is a folder, not a project file");
    }
    {
        // A FIFO or device would block the first read for ever: only regular files
        // are opened (checked on the opened file, so a swap after stat() is caught too).
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat fs {};
        bool regular = fd >= 0 && ::fstat(fd, &fs) == 0 && S_ISREG(fs.st_mode);
        if (fd >= 0) ::close(fd);
        if ((fd >= 0 && !regular) || !S_ISREG(sb.st_mode)) {
            errno = 0;
            throw IException(ErrorCode::FILE_IO, "'" + path + "' is not a regular file, so not a project file");
        }
    }
    if (::access(path.c_str(), R_OK) != 0) ioError("The project file '" + path + "' cannot be read");
    struct stat db {};
    bool dirOk = ::stat(dirOf(path).c_str(), &db) == 0 && (db.st_mode & 0222) != 0;
    // Mode bits too: a file marked read-only stays so even for the superuser.
    if (requireWritable && ((sb.st_mode & 0222) == 0 || !dirOk || ::access(path.c_str(), W_OK) != 0 ||
                            ::access(dirOf(path).c_str(), W_OK) != 0)) {
        errno = 0;
        throw IException(ErrorCode::FILE_IO, "The project file '" + path + "' or its folder is read-only");
    }
    errno = 0;
    // Only a file recognised as a project gets a lock file beside it: a foreign or
    // damaged file is refused before anything is written.
    openH5File(path).reset();

    std::shared_ptr<Storage> s(new Storage());
    s->path_ = path;
    if (requireWritable) {
        s->lock_ = std::make_unique<WriterLock>(path);
        s->identityFd_ = lockFileIdentity(path);
        removeLeftovers(path);
    }
    try {
        s->openFiles(state, requireWritable, progress);
    } catch (...) {
        s.reset();  // lets go of the locks and removes the lock file
        throw;
    }
    return s;
}

void Storage::openFiles(ProjectState& state, bool requireWritable, const std::function<void(double)>& progress)
{
    const std::string& path = path_;
    Storage* s = this;
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0) ioError("The project file '" + path + "' cannot be read");
    s->file_ = openH5(path, s->uid_, s->writerVersion_, state);
    s->fileBytes_ = static_cast<uint64_t>(sb.st_size);
    if (progress) progress(0.5);

    // Replay the journal: every complete record whose base is this file.
    std::string jpath = path + ".journal";
    // Never through a link, nor anything but a file: the journal is written into.
    int fd = ::open(jpath.c_str(), (requireWritable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat js {};
    if ((fd < 0 && errno == ELOOP) || (fd >= 0 && (::fstat(fd, &js) != 0 || !S_ISREG(js.st_mode)))) {
        if (fd >= 0) ::close(fd);
        errno = 0;
        throw IException(ErrorCode::FILE_IO, "'" + jpath +
                                                 "' is not a journal this program made (it is a link or no file); "
                                                 "the project was not opened");
    }
    if (fd >= 0) {
        // One an earlier version made shows nobody more than the project does.
        if (requireWritable && (js.st_mode & 0666 & ~sb.st_mode) != 0)
            (void)::fchmod(fd, (js.st_mode & sb.st_mode & 0666) | (js.st_mode & 0600));
        auto j = std::make_shared<JournalFile>();
        j->fd = fd;
        j->path = jpath;
        uint64_t size = static_cast<uint64_t>(js.st_size);
        char header[kJournalHeader];
        if (size < kJournalHeader || !readAll(fd, header, kJournalHeader, 0) ||
            std::memcmp(header, kJournalMagic, 8) != 0 || std::string(header + 8, 32) != s->uid_) {
            s->staleJournal_ = true;  // torn header or a journal of an older file
        } else {
            uint64_t pos = kJournalHeader;
            uint64_t valid = pos;
            std::vector<std::string> indicators;
            while (pos + kRecordHeader <= size) {
                unsigned char h[kRecordHeader];
                if (!readAll(fd, h, kRecordHeader, pos)) break;
                uint32_t magic, type, pcrc, hcrc;
                uint64_t len;
                std::memcpy(&magic, h, 4);
                std::memcpy(&type, h + 4, 4);
                std::memcpy(&len, h + 8, 8);
                std::memcpy(&pcrc, h + 16, 4);
                std::memcpy(&hcrc, h + 20, 4);
                if (magic != kRecordMagic || hcrc != crc(h, 20) ||
                    (type != kBlob && type != kMeta && type != kIndicator && type != kResult))
                    break;
                if (len > size - pos - kRecordHeader) break;
                if (type != kBlob) {
                    std::string payload(len, '\0');
                    if (!readAll(fd, payload.data(), len, pos + kRecordHeader)) break;
                    if (crc(payload.data(), len) != pcrc) break;
                    if (type == kMeta) s->lastState_ = std::move(payload);
                    else if (type == kIndicator) indicators.push_back(std::move(payload));
                    else if (!splitResultRecord(payload, s->lastState_, indicators)) break;
                }
                pos += kRecordHeader + len;
                valid = pos;
            }
            // Only the last state record counts; result serials never repeat, so the
            // indicators of a result are those the file held plus every indicator
            // record naming its serial, in journal order.
            if (!s->lastState_.empty()) {
                ProjectState next = fromJson(s->lastState_);
                carryIndicators(state, next);
                state = std::move(next);
            }
            for (auto& i : indicators) applyIndicatorJson(state, i);
            s->journalEnd_ = valid;
            s->journal_ = j;
            ++s->journalGeneration_;
        }
    }
    if (s->lastState_.empty()) s->lastState_ = toJson(state, false);
    checkState(path, state, s->file_->id, s->journal_ ? s->journalEnd_ : 0);
    fileIdentity(path, s->identity_);
    if (progress) progress(1.0);
}

Storage::~Storage()
{
    file_.reset();
    journal_.reset();
    if (identityFd_ >= 0) ::close(identityFd_);
    lock_.reset();
}

FileIdentity Storage::identity()
{
    std::lock_guard<std::mutex> g(mutex_);
    return identity_;
}

bool fileIdentity(const std::string& path, FileIdentity& out)
{
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0) return false;
    out.device = static_cast<uint64_t>(sb.st_dev);
    out.inode = static_cast<uint64_t>(sb.st_ino);
    out.size = static_cast<uint64_t>(sb.st_size);
    out.modified = int64_t(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
    return true;
}

std::string Storage::takeNotice()
{
    std::lock_guard<std::mutex> g(mutex_);
    return std::exchange(notice_, std::string());
}

namespace {

// A free name beside the project for the file of a program whose project was replaced
// under it: "Pit.h5" -> "Pit (kept 1).h5", "Pit (kept 2).h5", ...
std::string keptName(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = ext ? path.substr(0, dot) : path, suffix = ext ? path.substr(dot) : std::string();
    for (int n = 1;; ++n) {
        std::string name = stem + " (kept " + std::to_string(n) + ")" + suffix;
        struct stat sb {};
        if (::lstat(name.c_str(), &sb) != 0 && ::lstat((name + ".journal").c_str(), &sb) != 0) return name;
    }
}

}  // namespace

static bool sameFile(int fd, const std::string& path)
{
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

WriterLock::WriterLock(const std::string& projectPath) : path_(projectPath + ".lock")
{
    // Whoever may open the project may take its lock, and nobody else may open the file;
    // one that is not there yet gets a new file's permissions, as the project will.
    struct stat project {};
    const bool exists = ::stat(projectPath.c_str(), &project) == 0;
    // The last holder removes the file when it lets go; a lock won on a file removed
    // meanwhile is worth nothing, so it is taken again on the file now at the path.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = createNewFile(path_, 0600, O_RDWR);
        if (fd >= 0) {
            if (exists)
                likeProject(fd, project);
            else
                (void)::fchmod(fd, newFileMode());
        } else if (errno == EEXIST) {
            // Another holder's, or one a killed holder left: taken as it is, if it is a file.
            fd = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;
            struct stat sb {};
            if ((fd < 0 && errno == ELOOP) || (fd >= 0 && (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)))) {
                if (fd >= 0) ::close(fd);
                errno = 0;
                throw nameTaken(path_);
            }
        }
        if (fd < 0) ioError("Could not lock the project '" + projectPath + "'");
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            errno = 0;
            throw IException(ErrorCode::IN_USE, "The project '" + projectPath + "' is open in another program");
        }
        if (sameFile(fd, path_)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
    errno = 0;
    throw IException(ErrorCode::IN_USE, "The project '" + projectPath + "' is being opened and closed by another program");
}

WriterLock::~WriterLock()
{
    if (fd_ < 0) return;
    if (sameFile(fd_, path_)) ::unlink(path_.c_str());
    ::close(fd_);
}

int lockFileIdentity(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ioError("Could not lock the project '" + path + "'");
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(1) << 62;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        int e = errno;
        if (e == EAGAIN || e == EACCES) {
            ::close(fd);
            errno = 0;
            throw IException(ErrorCode::IN_USE, "The project '" + path + "' is open in another program (under another name)");
        }
        // A file system without such locks: the lock file alone guards the project.
    }
    errno = 0;
    return fd;
}

uint64_t freeBytes(const std::string& path)
{
    if (const char* e = std::getenv("OLDB_TEST_FREE_BYTES")) return std::strtoull(e, nullptr, 10);
    struct statvfs v {};
    if (::statvfs(dirOf(path).c_str(), &v) != 0) return UINT64_MAX;  // unknown: let the write tell
    return static_cast<uint64_t>(v.f_bavail) * static_cast<uint64_t>(v.f_frsize);
}

StorageSnapshot Storage::snapshot()
{
    std::lock_guard<std::mutex> g(mutex_);
    return {file_, journal_};
}

std::string Storage::version() const { return writerVersion_.empty() ? libraryVersion() : writerVersion_; }

bool Storage::hasJournal()
{
    std::lock_guard<std::mutex> g(mutex_);
    return journal_ && journalEnd_ > kJournalHeader;
}

// ---------------------------------------------------------------- journal writes

void Storage::openJournalForAppend()
{
    if (journal_ && !staleJournal_) {
        // Drop a torn tail before appending after it.
        struct stat js {};
        if (::fstat(journal_->fd, &js) == 0 && static_cast<uint64_t>(js.st_size) != journalEnd_) {
            if (::ftruncate(journal_->fd, static_cast<off_t>(journalEnd_)) != 0) ioError("Could not repair the journal");
        }
        return;
    }
    std::string jpath = path_ + ".journal";
    // A fresh journal: written under a temporary name and renamed, so that a torn
    // header never sits beside the file. It holds the project's state: nobody may read it
    // who may not read the project.
    std::string tmp = jpath + ".new";
    struct stat project {};
    if (::stat(path_.c_str(), &project) != 0) ioError("Could not create the journal '" + jpath + "'");
    int fd = createNewFile(tmp, 0600, O_RDWR);
    if (fd < 0) {
        if (errno == EEXIST) throw nameTaken(tmp);
        ioError("Could not create the journal '" + jpath + "'");
    }
    likeProject(fd, project);
    char header[kJournalHeader] = {};
    std::memcpy(header, kJournalMagic, 8);
    std::memcpy(header + 8, uid_.data(), std::min<size_t>(32, uid_.size()));
    // A journal that could not be made leaves nothing behind (a full disk keeps no empty file).
    auto giveUp = [&](const char* what) {
        const int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = e;
        ioError(what + std::string(" the journal '") + jpath + "'");
    };
    if (!journalHasRoom(kJournalHeader) || !writeAll(fd, header, kJournalHeader, 0) || ::fdatasync(fd) != 0)
        giveUp("Could not write");
    if (::rename(tmp.c_str(), jpath.c_str()) != 0) giveUp("Could not create");
    syncDir(jpath);
    auto j = std::make_shared<JournalFile>();
    j->fd = fd;
    j->path = jpath;
    journal_ = j;
    journalEnd_ = kJournalHeader;
    staleJournal_ = false;
    ++journalGeneration_;
}

static std::vector<char> recordHeader(uint32_t type, uint64_t len, uint32_t payloadCrc)
{
    std::vector<char> h(kRecordHeader);
    std::memcpy(h.data(), &kRecordMagic, 4);
    std::memcpy(h.data() + 4, &type, 4);
    std::memcpy(h.data() + 8, &len, 8);
    std::memcpy(h.data() + 16, &payloadCrc, 4);
    uint32_t hcrc = crc(h.data(), 20);
    std::memcpy(h.data() + 20, &hcrc, 4);
    return h;
}

ColumnRef Storage::write(const Column& column)
{
    std::lock_guard<std::mutex> g(mutex_);
    openJournalForAppend();
    ColumnRef ref;
    ref.kind = ColumnRef::Kind::Journal;
    ref.dataType = column.dataType();
    ref.size = column.size();

    std::string values;
    const void* data;
    size_t bytes;
    if (column.dataType() == DataType::STRING) {
        for (auto& s : std::get<std::vector<std::string>>(column.store())) {
            uint32_t len = static_cast<uint32_t>(s.size());
            values.append(reinterpret_cast<const char*>(&len), 4);
            values.append(s);
        }
        data = values.data();
        bytes = values.size();
    } else {
        data = std::visit([](auto& v) -> const void* { return v.data(); }, column.store());
        bytes = column.size() * (column.dataType() == DataType::INT ? 4 : 8);
    }
    ref.bytes = bytes;
    ref.crc = crc(data, bytes);
    unsigned char prefix[16] = {};
    uint32_t type = static_cast<uint32_t>(column.dataType());
    uint64_t count = column.size();
    std::memcpy(prefix, &type, 4);
    std::memcpy(prefix + 8, &count, 8);
    uLong pc = crc32(0L, prefix, 16);
    pc = crc32_combine(pc, ref.crc, static_cast<z_off_t>(bytes));
    auto header = recordHeader(kBlob, 16 + bytes, static_cast<uint32_t>(pc));
    uint64_t pos = journalEnd_;
    if (!journalHasRoom(pos + kRecordHeader + 16 + bytes) ||
        !writeAll(journal_->fd, header.data(), header.size(), pos) ||
        !writeAll(journal_->fd, prefix, 16, pos + kRecordHeader) ||
        !writeAll(journal_->fd, data, bytes, pos + kRecordHeader + 16)) {
        dropTornTail();
        ioError("Could not write to the journal '" + journal_->path + "'");
    }
    ref.offset = pos + kRecordHeader + 16;
    journalEnd_ = pos + kRecordHeader + 16 + bytes;
    blobsUnsynced_ = true;
    return ref;
}

void Storage::append(uint32_t type, const std::string& payload)
{
    openJournalForAppend();
    // Column values first on disk, so that no record can name values a power cut lost.
    killPoint("sync");
    if (blobsUnsynced_ && ::fdatasync(journal_->fd) != 0) ioError("Could not sync the journal");
    blobsUnsynced_ = false;
    auto header = recordHeader(type, payload.size(), crc(payload.data(), payload.size()));
    uint64_t pos = journalEnd_;
    if (!journalHasRoom(pos + kRecordHeader + payload.size()) ||
        !writeAll(journal_->fd, header.data(), header.size(), pos) ||
        !writeAll(journal_->fd, payload.data(), payload.size(), pos + kRecordHeader) || ::fdatasync(journal_->fd) != 0) {
        dropTornTail();
        ioError("Could not write to the journal '" + journal_->path + "'");
    }
    journalEnd_ = pos + kRecordHeader + payload.size();
}

void Storage::dropTornTail()
{
    // What a failed write put past the end of the valid records gives its disk space back
    // at once (a full disk stays full otherwise until the next append or open).
    const int e = errno;
    if (journal_ && ::ftruncate(journal_->fd, static_cast<off_t>(journalEnd_)) != 0) {
        // The next append overwrites it.
    }
    errno = e;
}

JournalMark Storage::journalMark()
{
    std::lock_guard<std::mutex> g(mutex_);
    return {journal_ && !staleJournal_ ? journalGeneration_ : 0, journal_ && !staleJournal_ ? journalEnd_ : 0};
}

void Storage::cutJournal(const JournalMark& mark)
{
    std::lock_guard<std::mutex> g(mutex_);
    // Only what was appended since the mark, to the journal it was taken in or to one the
    // change made: no state names it once the change that wrote it is taken back.
    if (!journal_ || staleJournal_) return;
    uint64_t to = 0;
    if (mark.generation == journalGeneration_) to = mark.end;
    else if (mark.generation == 0) to = kJournalHeader;
    else return;
    if (journalEnd_ <= to || to < kJournalHeader) return;
    if (::ftruncate(journal_->fd, static_cast<off_t>(to)) != 0) {
        errno = 0;
        return;
    }
    journalEnd_ = to;
    lastState_.clear();  // a state record may have gone too: the next commit writes one
}

bool Storage::foldPays(uint64_t bytes)
{
    std::lock_guard<std::mutex> g(mutex_);
    const uint64_t end = journal_ && !staleJournal_ ? journalEnd_ : kJournalHeader;
    return end + bytes > std::max(foldThreshold(), fileBytes_);
}

void Storage::storePending(ProjectState& committed, ProjectState& working)
{
    std::map<const PendingValues*, ColumnRef> stored;
    for (ProjectState* s : {&committed, &working})
        for (ColumnRef* r : allColumnRefs(*s)) {
            if (r->kind != ColumnRef::Kind::Pending) continue;
            auto it = stored.find(r->pending.get());
            if (it == stored.end()) it = stored.emplace(r->pending.get(), write(*r->pending->values())).first;
            *r = it->second;
        }
}

void Storage::commit(const ProjectState& committed)
{
    if (hasPending(committed))
        throw IException(ErrorCode::INTERNAL, "A column was committed before its values were stored");
    std::string json = toJson(committed, false);
    std::lock_guard<std::mutex> g(mutex_);
    // Values no state names yet (those of a result still being written) need no record:
    // the record that names them syncs them first.
    if (json == lastState_) return;
    append(kMeta, json);
    lastState_ = std::move(json);
}

void Storage::commitResult(const ProjectState& committed, const std::vector<std::string>& indicators)
{
    if (hasPending(committed))
        throw IException(ErrorCode::INTERNAL, "A column was committed before its values were stored");
    std::string json = toJson(committed, false);
    std::string payload(8, '\0');
    uint64_t n = json.size();
    std::memcpy(payload.data(), &n, 8);
    payload += json;
    for (auto& i : indicators) {
        uint64_t m = i.size();
        payload.append(reinterpret_cast<const char*>(&m), 8);
        payload += i;
    }
    std::lock_guard<std::mutex> g(mutex_);
    append(kResult, payload);
    lastState_ = std::move(json);
}

void Storage::commitIndicator(Id scenarioId, uint64_t serial, const ResultIndicatorKey& key, const std::vector<double>& values)
{
    std::string json = indicatorJson(scenarioId, serial, key, values);
    std::lock_guard<std::mutex> g(mutex_);
    append(kIndicator, json);
}

uint64_t Storage::foldThreshold()
{
    const char* e = std::getenv("OLDB_FOLD_BYTES");
    return e ? std::strtoull(e, nullptr, 10) : (64ull << 20);
}

bool Storage::wantsFold()
{
    std::lock_guard<std::mutex> g(mutex_);
    return journal_ && journalEnd_ > kJournalHeader && journalEnd_ > std::max(foldThreshold(), fileBytes_);
}

// ---------------------------------------------------------------- whole-file writes

namespace {

std::string refKey(const ColumnRef& r)
{
    switch (r.kind) {
    case ColumnRef::Kind::H5: return "h:" + r.path;
    case ColumnRef::Kind::Journal: return "j:" + std::to_string(r.offset);
    case ColumnRef::Kind::Pending: return "p:" + std::to_string(reinterpret_cast<uintptr_t>(r.pending.get()));
    case ColumnRef::Kind::Fill: {
        std::string v = std::visit(
            [](auto& x) -> std::string {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::string>) return "s" + x;
                else if constexpr (std::is_same_v<T, double>) return numberText(x);
                else return std::to_string(x);
            },
            r.fill);
        return "f:" + std::to_string(static_cast<int>(r.dataType)) + ":" + std::to_string(r.size) + ":" + v;
    }
    }
    return {};
}

std::string megabytes(uint64_t bytes)
{
    return numberText(static_cast<double>(bytes) / 1e6, std::chars_format::fixed, 1) + " MB";
}

/// An upper bound of the new file's size: stored datasets as they are stored, journal
/// values uncompressed, the record state and room for HDF5's own structures.
uint64_t bytesToWrite(ProjectState& state, const StorageSnapshot* source)
{
    uint64_t total = (1u << 20) + 2 * toJson(state).size();
    for (ColumnRef* r : allColumnRefs(state)) {
        total += 4096;
        if (r->kind == ColumnRef::Kind::Journal) {
            total += r->bytes + r->bytes / 64;
        } else if (r->kind == ColumnRef::Kind::Pending) {
            const uint64_t bytes = r->size * (r->dataType == DataType::INT ? 4 : 8);
            total += bytes + bytes / 64;
        } else if (r->kind == ColumnRef::Kind::H5 && source && source->file) {
            Hid ds(H5Dopen2(source->file->id, r->path.c_str(), H5P_DEFAULT), H5Dclose);
            total += ds.ok() ? H5Dget_storage_size(ds) : r->size * 8;
        }
    }
    return total;
}

/// Takes the disk space of the new file before HDF5 writes into it, without moving its
/// end; where the file system cannot, the check of the free space has to do.
void reserve(hid_t file, uint64_t bytes, const std::string& path)
{
    const int fd = chunks::fileDescriptor(file);
    if (fd < 0) return;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) != 0 && (errno == ENOSPC || errno == EDQUOT))
        ioError("Could not write the project file '" + path + "'");
    errno = 0;
}

}  // namespace

void Storage::writeProject(const std::string& path, ProjectState& state, const StorageSnapshot* source,
                           const std::function<void(double)>& progress, const struct stat* like)
{
    quiet();
    struct stat db {};
    if (::stat(dirOf(path).c_str(), &db) != 0 || !S_ISDIR(db.st_mode)) {
        errno = 0;
        throw IException(ErrorCode::FILE_IO, "The folder of '" + path + "' does not exist");
    }
    if ((db.st_mode & 0222) == 0 || ::access(dirOf(path).c_str(), W_OK) != 0) {
        errno = 0;
        throw IException(ErrorCode::FILE_IO, "The folder of '" + path + "' is read-only");
    }
    // HDF5 does not survive a disk that fills under it (its object copy crashed):
    // the space the new file needs is checked, and reserved, before it is written.
    const uint64_t needed = bytesToWrite(state, source);
    const uint64_t free = freeBytes(path);
    if (free < needed) {
        errno = 0;
        throw IException(ErrorCode::FILE_IO, "There is not enough free space on the disk to write the project file '" +
                                                 path + "' (" + megabytes(needed) + " needed, " + megabytes(free) +
                                                 " free)");
    }
    errno = 0;
    killPoint("new file");
    // HDF5 opens its files only by name: the new file is made in a folder beside the
    // project that only this user may enter, where nobody can put a name for it to
    // follow, and renamed into place once whole. It is private until then: the file it
    // replaces may be for its owner only; it gets that file's permissions (or a new
    // file's) at the end.
    const PrivateFolder folder(dirOf(path) + "/" + temporaryStem(path.substr(path.rfind('/') + 1)) + ".tmp-" +
                               std::to_string(::getpid()) + "-");
    if (!folder.made()) ioError("Could not create the project file '" + path + "'");
    const std::string tmp = folder.file("new.h5");
    H5File out;
    out.path = tmp;
    {
        const int fd = createNewFile(tmp, 0600);
        if (fd < 0) ioError("Could not create the project file '" + path + "'");
        ::close(fd);
    }
    out.id = H5Fcreate(tmp.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (out.id < 0) ioError("Could not create the project file '" + path + "'");
    try {
        reserve(out.id, needed, path);
        std::string uid = newUid();
        writeIntAttr(out.id, "oldb_format", kFormatVersion);
        writeStringAttr(out.id, "oldb_uid", uid);
        writeStringAttr(out.id, "oldb_version", libraryVersion());

        size_t total = 0, done = 0;
        for (auto& m : state.models) {
            for (auto& v : m.variables) total += v.columns.size();
            total += m.surfaces.size();
        }
        // Columns that are values (journal blobs, pending ones) are encoded and written
        // by the stream, after the cheap ones; a name goes onto its group once all is written.
        chunks::ColumnStream stream(out.id);
        auto step = [&] {
            ++done;
            if (progress && total) progress(static_cast<double>(done) / total);
        };
        auto place = [&](ColumnRef& ref, const std::string& dst) {
            if (ref.kind == ColumnRef::Kind::Fill && ref.dataType != DataType::STRING) {
                Data fill = Column::convertValue(ref.fill, ref.dataType);
                Hid ds(chunks::createColumnDataset(out.id, dst, ref.dataType, ref.size, &fill), H5Dclose);
                step();
            } else if (ref.kind == ColumnRef::Kind::H5 && source && source->file) {
                Hid lcpl(H5Pcreate(H5P_LINK_CREATE), H5Pclose);
                H5Pset_create_intermediate_group(lcpl, 1);
                if (H5Ocopy(source->file->id, ref.path.c_str(), out.id, dst.c_str(), H5P_DEFAULT, lcpl) < 0)
                    ioError("Could not copy the dataset " + ref.path);
                step();
            } else {
                if (ref.kind != ColumnRef::Kind::Fill && ref.kind != ColumnRef::Kind::Pending && !source)
                    throw IException(ErrorCode::INTERNAL, "No source for the column " + dst);
                StorageSnapshot from = source ? *source : StorageSnapshot{};
                stream.add(dst, ref.dataType, ref.size, [from, ref]() -> std::shared_ptr<const Column> {
                    if (ref.kind == ColumnRef::Kind::Pending) return ref.pending->values();
                    return read(from, ref);
                });
            }
            ColumnRef n;
            n.kind = ColumnRef::Kind::H5;
            n.dataType = ref.dataType;
            n.size = ref.size;
            n.path = dst;
            ref = n;
        };
        for (auto& m : state.models) {
            std::string mp = "/models/" + std::to_string(m.id);
            for (auto& v : m.variables) {
                std::string vp = mp + "/variables/" + std::to_string(v.id);
                for (size_t k = 0; k < v.columns.size(); ++k) place(v.columns[k], vp + "/" + std::to_string(k));
            }
            for (auto& s : m.surfaces) place(s.column, mp + "/surfaces/" + std::to_string(s.id));
            Hid lcpl(H5Pcreate(H5P_LINK_CREATE), H5Pclose);
            H5Pset_create_intermediate_group(lcpl, 1);
            if (H5Lexists(out.id, "/models", H5P_DEFAULT) <= 0 ||
                H5Lexists(out.id, mp.c_str(), H5P_DEFAULT) <= 0) {
                Hid g(H5Gcreate2(out.id, mp.c_str(), lcpl, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
            }
        }
        stream.run(step);
        for (auto& m : state.models) {
            std::string mp = "/models/" + std::to_string(m.id);
            for (auto& v : m.variables)
                if (!v.columns.empty()) setNameAttr(out.id, mp + "/variables/" + std::to_string(v.id), v.settings.name);
            for (auto& s : m.surfaces) setNameAttr(out.id, mp + "/surfaces/" + std::to_string(s.id), s.settings.name);
            setNameAttr(out.id, mp, m.settings.name);
        }

        std::string json = toJson(state);
        {
            Hid lcpl(H5Pcreate(H5P_LINK_CREATE), H5Pclose);
            H5Pset_create_intermediate_group(lcpl, 1);
            Hid st(stringType(), H5Tclose);
            Hid space(H5Screate(H5S_SCALAR), H5Sclose);
            Hid ds(H5Dcreate2(out.id, "/oldb/state", st, space, lcpl, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
            const char* p = json.c_str();
            if (!ds.ok() || H5Dwrite(ds, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, &p) < 0) ioError("Could not write the record state");
            writeIntAttr(ds, "crc32", crc(json.data(), json.size()));
        }
        if (H5Fclose(out.id) < 0) {
            out.id = -1;
            ioError("Could not write the project file '" + path + "'");
        }
        out.id = -1;
        int fd = ::open(tmp.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        struct stat ts {};
        // The truncation to its own size gives back what reserve() took beyond the end.
        if (fd >= 0) {
            struct stat replaced {};
            if (::stat(path.c_str(), &replaced) == 0)
                keepAttributes(fd, replaced);
            else if (like)
                keepAttributes(fd, *like);
            else
                (void)::fchmod(fd, newFileMode());
        }
        if (fd < 0 || ::fstat(fd, &ts) != 0 || ::ftruncate(fd, ts.st_size) != 0 || ::fsync(fd) != 0) {
            if (fd >= 0) ::close(fd);
            ioError("Could not write the project file '" + path + "'");
        }
        ::close(fd);
        // The last look before the file is replaced: a progress that stops here leaves it.
        if (progress) progress(1.0);
        killPoint("rename");
        if (::rename(tmp.c_str(), path.c_str()) != 0) ioError("Could not replace the project file '" + path + "'");
        syncDir(path);
    } catch (...) {
        if (out.id >= 0) {
            H5Fclose(out.id);
            out.id = -1;
        }
        throw;
    }
}

void Storage::fold(ProjectState& committed, ProjectState& working, const std::function<void(double)>& progress)
{
    StorageSnapshot snap = snapshot();
    // The file at the path must still be the one this program opened (or last wrote)
    // before it is replaced: another program may have put its own there meanwhile.
    FileIdentity now;
    const bool present = fileIdentity(path_, now);
    if (present && now == identity_ && !now.sameContent(identity_)) {
        errno = 0;
        throw IException(ErrorCode::IN_USE, "The project file '" + path_ +
                                                "' was written into by another program while this one had it open; "
                                                "this program's changes are not written over it");
    }
    const std::string original = path_;
    const std::string target = present && now == identity_ ? path_ : keptName(path_);
    // Old ref -> new ref, so that working refs follow too.
    std::vector<ColumnRef> before;
    for (ColumnRef* r : allColumnRefs(committed)) before.push_back(*r);
    ProjectState next = committed;
    // Kept beside its replacement, the project shows nobody more than it did.
    struct stat opened {};
    const bool known = target != original && identityFd_ >= 0 && ::fstat(identityFd_, &opened) == 0;
    writeProject(target, next, &snap, progress, known ? &opened : nullptr);
    std::map<std::string, ColumnRef> moved;
    auto after = allColumnRefs(next);
    for (size_t i = 0; i < before.size(); ++i) moved[refKey(before[i])] = *after[i];
    committed = std::move(next);
    for (ColumnRef* r : allColumnRefs(working)) {
        auto it = moved.find(refKey(*r));
        if (it != moved.end()) *r = it->second;
    }

    std::lock_guard<std::mutex> g(mutex_);
    if (target != original) {
        // Ours went beside the file that replaced it, and this program goes on with it
        // there: its lock, its journal and its next folds follow.
        notice_ = "The project file '" + original + "' was replaced by another program while this one had it open; "
                  "this program's project is kept beside it as '" + target + "'";
        path_ = target;
        try {
            auto lock = std::make_unique<WriterLock>(target);
            lock_ = std::move(lock);
        } catch (const IException&) {
        }
        // The journal beside the replaced file is this program's: its changes are in the new file.
        if (journal_ && sameFile(journal_->fd, original + ".journal")) ::unlink((original + ".journal").c_str());
        errno = 0;
    }
    ProjectState dummy;
    std::string version;
    file_ = openH5(path_, uid_, version, dummy);
    writerVersion_ = libraryVersion();
    struct stat sb {};
    if (::stat(path_.c_str(), &sb) == 0) fileBytes_ = static_cast<uint64_t>(sb.st_size);
    fileIdentity(path_, identity_);
    if (identityFd_ >= 0) {
        // The old file is gone from the path; the lock follows the new one.
        ::close(identityFd_);
        identityFd_ = -1;
        try {
            identityFd_ = lockFileIdentity(path_);
        } catch (const IException&) {
        }
    }
    // The journal now belongs to the old file (its identity no longer matches).
    killPoint("journal removal");
    ::unlink((path_ + ".journal").c_str());
    syncDir(path_);
    journal_.reset();
    journalEnd_ = 0;
    blobsUnsynced_ = false;
    staleJournal_ = false;
    lastState_ = toJson(committed, false);
}

}  // namespace oldb::store
