#include "oldb/store/Chunks.h"

#include "oldb/impl/Column.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <deque>

namespace oldb::store::chunks {

namespace {

hid_t fileType(DataType t) { return t == DataType::INT ? H5T_STD_I32LE : H5T_IEEE_F64LE; }

// libdeflate writes and reads the same zlib streams as HDF5's deflate filter, several
// times faster than zlib; compressors and a decompressor per thread.
struct Codecs {
    libdeflate_compressor* compressor[2] = {nullptr, nullptr};
    libdeflate_decompressor* decompressor = nullptr;
    ~Codecs()
    {
        for (auto* c : compressor) libdeflate_free_compressor(c);
        libdeflate_free_decompressor(decompressor);
    }
};
Codecs& codecs()
{
    thread_local Codecs c;
    return c;
}

/// How a packed chunk is deflated. Level 1 is the fastest of libdeflate on noisy values;
/// on long runs (coordinates, flags) level 3 is faster and smaller still, and the run
/// coder (deflateRuns) many times faster again, for a slightly larger stream.
enum class Effort { Level1, Level3, Runs };

/// Deflates (zlib stream) into at most `cap` bytes; 0 when it does not fit.
size_t deflate(const unsigned char* in, size_t n, unsigned char* out, size_t cap, Effort effort = Effort::Level1)
{
    if (effort == Effort::Runs) {
        // A chunk the run coder cannot make tiny goes to libdeflate.
        if (const size_t size = deflateRuns(in, n, out, std::min(cap, n / 16 + 64))) return size;
        effort = Effort::Level1;
    }
    Codecs& c = codecs();
    const int k = effort == Effort::Level1 ? 0 : 1;
    if (!c.compressor[k] && !(c.compressor[k] = libdeflate_alloc_compressor(k ? 3 : 1))) throw std::bad_alloc();
    return libdeflate_zlib_compress(c.compressor[k], in, n, out, cap);
}

#if defined(__SSE2__)
/// Sixteen values of `width` (4 or 8) bytes at `in` to sixteen bytes in each of `width`
/// planes `plane` bytes apart: four rounds of byte interleaving transpose the block.
template <int width>
inline void shuffle16(const unsigned char* in, unsigned char* out, size_t plane)
{
    __m128i v[width];
    for (int i = 0; i < width; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
    for (int round = 0; round < 4; ++round) {
        __m128i t[width];
        for (int i = 0; i < width / 2; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(v[i], v[i + width / 2]);
            t[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + width / 2]);
        }
        for (int i = 0; i < width; ++i) v[i] = t[i];
    }
    for (int i = 0; i < width; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + plane * size_t(i)), v[i]);
}
#endif

/// Scratch of a worker, kept between chunks (large enough to come mapped in one go).
impl::ByteVector& scratch(size_t bytes)
{
    thread_local impl::ByteVector s;
    if (s.size() < bytes) {
        impl::ByteVector().swap(s);
        s.resize(std::max(bytes, impl::kLargeBlock));
    }
    return s;
}

void putLittle(unsigned char* p, uint32_t v)
{
    for (int b = 0; b < 4; ++b) p[b] = static_cast<unsigned char>(v >> (8 * b));
}

/// Chunk c of a column as stored: its values (the last chunk padded with zeros to a
/// whole chunk), for Packed shuffled and deflated (deflate left out where it saves less
/// than a tenth: filter mask bit 1, as HDF5 does with an optional filter), then the
/// checksum. `out` holds chunk bytes + 4.
size_t encodeChunk(const unsigned char* column, size_t n, size_t width, size_t c, Pipeline pipeline, Effort effort,
                   unsigned char* out, unsigned& mask)
{
    const size_t chunkValues = std::min(n, kChunk);
    const size_t count = std::min(kChunk, n - c * kChunk);
    const size_t bytes = chunkValues * width;
    const unsigned char* values = column + c * kChunk * width;
    mask = 0;
    size_t size = bytes;
    if (pipeline == Pipeline::Plain) {
        std::memcpy(out, values, count * width);
        std::memset(out + count * width, 0, bytes - count * width);
    } else {
        unsigned char* shuffled = scratch(bytes).data();
        shuffle(values, shuffled, count, chunkValues, width);
        size = deflate(shuffled, bytes, out, bytes * 9 / 10, effort);
        if (size == 0) {
            std::memcpy(out, shuffled, bytes);
            size = bytes;
            mask = 2u;
        }
    }
    putLittle(out + size, fletcher32(out, size));
    return size + 4;
}

/// Bytes of `count` values once packed, for the choice of a column's pipeline: the run
/// coder's stream where it shrinks them to a twentieth (`runs`; it gives up early on
/// values that do not repeat), else libdeflate's at level 1 where that is half or
/// less, else the raw bytes.
size_t sampleSize(const unsigned char* values, size_t count, size_t width, bool& runs)
{
    const size_t bytes = count * width;
    unsigned char* shuffled = scratch(bytes).data();
    // Only the size counts: the stream goes into a buffer of the worker's own.
    thread_local std::vector<unsigned char> stream;
    stream.resize(std::max(stream.size(), bytes));
    unsigned char* out = stream.data();
    shuffle(values, shuffled, count, count, width);
    size_t size = deflateRuns(shuffled, bytes, out, bytes / 20);
    runs = size != 0;
    // Beyond half the column stays plain whatever the size: libdeflate stops there (it
    // gives up a little short of the room it is given, hence not at a third).
    if (!runs && !(size = deflate(shuffled, bytes, out, bytes / 2))) size = bytes;
    return size;
}

}  // namespace

hid_t stringType()
{
    hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, H5T_VARIABLE);
    H5Tset_cset(t, H5T_CSET_UTF8);
    return t;
}

int fileDescriptor(hid_t file)
{
    void* handle = nullptr;
    if (H5Fget_vfd_handle(file, H5P_DEFAULT, &handle) < 0 || !handle) return -1;
    return *static_cast<int*>(handle);
}

void ioError(const std::string& what)
{
    if (errno == ENOSPC || errno == EDQUOT)
        throw IException(ErrorCode::FILE_IO, what + ": there is not enough free space on the disk (" +
                                                 std::strerror(errno) + ")");
    throw IException(ErrorCode::FILE_IO, what + (errno ? std::string(": ") + std::strerror(errno) : std::string()));
}

uint32_t fletcher32(const unsigned char* data, size_t bytes)
{
    const size_t words = bytes / 2;
    uint64_t s1 = 0, s2 = 0;  // sums mod 65535, s2 of the running s1
    bool nonzero = false;
    size_t w = 0;
#if defined(__SSE2__)
    // Blocks of 8 words: s2 gains 8 * s1 before the block plus sum (8 - k) * word k.
    // Words split into their bytes keep every product within signed 16 x 16 bits.
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    const __m128i hiWeight = _mm_set1_epi16(256);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i loWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i hiWeights = _mm_slli_epi16(loWeights, 8);
    constexpr size_t kSegment = 64;  // blocks before 32-bit lanes are folded
    while (words - w >= 8) {
        const size_t blocks = std::min(kSegment, (words - w) / 8);
        __m128i v1 = _mm_setzero_si128(), v2 = _mm_setzero_si128();
        for (size_t b = 0; b < blocks; ++b, w += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * w));
            const __m128i hi = _mm_and_si128(x, lowBytes);   // first byte of each word
            const __m128i lo = _mm_srli_epi16(x, 8);         // second byte
            v2 = _mm_add_epi32(v2, _mm_slli_epi32(v1, 3));
            v1 = _mm_add_epi32(v1, _mm_add_epi32(_mm_madd_epi16(hi, hiWeight), _mm_madd_epi16(lo, one)));
            v2 = _mm_add_epi32(v2, _mm_add_epi32(_mm_madd_epi16(hi, hiWeights), _mm_madd_epi16(lo, loWeights)));
        }
        uint32_t a[4], c[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a), v1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), v2);
        const uint64_t seg1 = uint64_t(a[0]) + a[1] + a[2] + a[3];
        const uint64_t seg2 = uint64_t(c[0]) + c[1] + c[2] + c[3];
        nonzero = nonzero || seg1 != 0;
        s2 = (s2 + (blocks * 8 % 65535) * s1 + seg2) % 65535;
        s1 = (s1 + seg1) % 65535;
    }
#endif
    for (; w < words; ++w) {
        const uint32_t word = (uint32_t(data[2 * w]) << 8) | data[2 * w + 1];
        nonzero = nonzero || word != 0;
        s1 = (s1 + word) % 65535;
        s2 = (s2 + s1) % 65535;
    }
    if (bytes % 2) {
        const uint32_t word = uint32_t(data[bytes - 1]) << 8;
        nonzero = nonzero || word != 0;
        s1 = (s1 + word) % 65535;
        s2 = (s2 + s1) % 65535;
    }
    // HDF5 folds a positive sum to 1..65535, and only an all-zero one to 0.
    if (!nonzero) return 0;
    if (s1 == 0) s1 = 65535;
    if (s2 == 0) s2 = 65535;
    return uint32_t(s2 << 16 | s1);
}

void unshuffle(const unsigned char* in, unsigned char* out, size_t n, size_t width, size_t from, size_t count)
{
    for (size_t b = 0; b < width; ++b) {
        const unsigned char* i = in + b * n + from;
        unsigned char* o = out + b;
        for (size_t k = 0; k < count; ++k) o[k * width] = i[k];
    }
}

void shuffle(const unsigned char* in, unsigned char* out, size_t count, size_t chunkValues, size_t width)
{
    size_t k = 0;
#if defined(__SSE2__)
    if (width == 8)
        for (; k + 16 <= count; k += 16) shuffle16<8>(in + k * 8, out + k, chunkValues);
    else if (width == 4)
        for (; k + 16 <= count; k += 16) shuffle16<4>(in + k * 4, out + k, chunkValues);
#endif
    for (size_t b = 0; b < width; ++b) {
        unsigned char* o = out + b * chunkValues;
        const unsigned char* i = in + b;
        for (size_t j = k; j < count; ++j) o[j] = i[j * width];
        std::memset(o + count, 0, chunkValues - count);
    }
}

namespace {

/// A Huffman code (bits in the order deflate writes them) with its extra bits appended.
struct Code {
    uint32_t bits = 0;
    uint32_t count = 0;
};

/// The fixed codes of deflate (RFC 1951, 3.2.6) for literals, match lengths 3..258 and
/// distances 1..32768, each with its extra bits.
struct FixedCodes {
    Code literal[256];
    Code length[259];
    Code distance[32769];
    Code endOfBlock;
    FixedCodes()
    {
        auto reverse = [](uint32_t code, unsigned n) {
            uint32_t r = 0;
            for (unsigned i = 0; i < n; ++i) r |= ((code >> i) & 1u) << (n - 1 - i);
            return r;
        };
        auto symbol = [&](unsigned s) -> Code {
            if (s < 144) return {reverse(0x30 + s, 8), 8};
            if (s < 256) return {reverse(0x190 + s - 144, 9), 9};
            if (s < 280) return {reverse(s - 256, 7), 7};
            return {reverse(0xC0 + s - 280, 8), 8};
        };
        for (unsigned s = 0; s < 256; ++s) literal[s] = symbol(s);
        endOfBlock = symbol(256);
        static const uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (unsigned len = 3; len <= 258; ++len) {
            unsigned k = 28;
            while (lengthBase[k] > len) --k;
            const Code c = symbol(257 + k);
            length[len] = {c.bits | ((len - lengthBase[k]) << c.count), c.count + lengthExtra[k]};
        }
        static const uint16_t distanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                  33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (unsigned d = 1; d <= 32768; ++d) {
            unsigned k = 29;
            while (distanceBase[k] > d) --k;
            distance[d] = {reverse(k, 5) | ((d - distanceBase[k]) << 5), 5u + distanceExtra[k]};
        }
    }
};

const FixedCodes& fixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

/// How many of the first `max` bytes at a and b agree.
inline size_t matchLength(const unsigned char* a, const unsigned char* b, size_t max)
{
    size_t n = 0;
    while (n + 8 <= max) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + size_t(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < max && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

size_t deflateRuns(const unsigned char* in, size_t n, unsigned char* out, size_t cap)
{
    constexpr size_t kMaxMatch = 258, kWindow = 32768;
    constexpr unsigned kHashBits = 13;
    // zlib header, adler-32 trailer, and room for one symbol and the flush of the bit
    // buffer; positions are kept in 32 bits.
    if (cap < 32 || n >= UINT32_MAX) return 0;
    const FixedCodes& codes = fixedCodes();
    size_t o = 0;
    out[o++] = 0x78;  // deflate, 32 KiB window
    out[o++] = 0x01;  // no dictionary, check bits
    uint64_t bits = 3;  // the last block, fixed codes
    unsigned used = 3;
    auto put = [&](const Code& c) {
        bits |= uint64_t(c.bits) << used;
        used += c.count;
    };
    auto flush = [&] {
        for (; used >= 8; used -= 8) {
            out[o++] = static_cast<unsigned char>(bits);
            bits >>= 8;
        }
    };
    uint32_t head[1u << kHashBits];
    std::fill(std::begin(head), std::end(head), UINT32_MAX);
    const size_t limit = cap - 16;
    size_t last = 1;  // distance of the last match: periodic values repeat it
    for (size_t i = 0; i < n;) {
        if (o > limit) return 0;
        size_t best = 0, distance = 0;
        const size_t max = std::min(kMaxMatch, n - i);
        if (max >= 3) {
            if (i >= last) {
                best = matchLength(in + i, in + i - last, max);
                distance = last;
            }
            if (best < max && last != 1 && i >= 1) {
                const size_t len = matchLength(in + i, in + i - 1, max);
                if (len > best) {
                    best = len;
                    distance = 1;
                }
            }
            if (best < 16 && max >= 4) {
                uint32_t word;
                std::memcpy(&word, in + i, 4);
                const uint32_t h = (word * 2654435761u) >> (32 - kHashBits);
                const uint32_t before = head[h];
                head[h] = static_cast<uint32_t>(i);
                if (before != UINT32_MAX && i - before <= kWindow) {
                    const size_t len = matchLength(in + i, in + before, max);
                    if (len > best) {
                        best = len;
                        distance = i - before;
                    }
                }
            }
        }
        if (best >= 3) {
            put(codes.length[best]);
            put(codes.distance[distance]);
            last = distance;
            i += best;
        } else {
            put(codes.literal[in[i]]);
            ++i;
        }
        flush();
    }
    put(codes.endOfBlock);
    flush();
    if (used) out[o++] = static_cast<unsigned char>(bits);
    if (o + 4 > cap) return 0;
    const uint32_t adler = libdeflate_adler32(1, in, n);
    for (int s = 24; s >= 0; s -= 8) out[o++] = static_cast<unsigned char>(adler >> s);
    return o;
}

bool inflate(const unsigned char* in, size_t inBytes, unsigned char* out, size_t outBytes)
{
    Codecs& c = codecs();
    if (!c.decompressor && !(c.decompressor = libdeflate_alloc_decompressor())) throw std::bad_alloc();
    return libdeflate_zlib_decompress(c.decompressor, in, inBytes, out, outBytes, nullptr) == LIBDEFLATE_SUCCESS;
}

hid_t createColumnDataset(hid_t file, const std::string& path, DataType type, hsize_t n, const Data* fill,
                          Pipeline pipeline)
{
    Hid lcpl(H5Pcreate(H5P_LINK_CREATE), H5Pclose);
    H5Pset_create_intermediate_group(lcpl, 1);
    Hid space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    Hid dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    if (n > 0) {
        hsize_t chunk = std::min<hsize_t>(n, kChunk);
        H5Pset_chunk(dcpl, 1, &chunk);
        if (type == DataType::STRING) {
            H5Pset_deflate(dcpl, 1);
        } else {
            if (pipeline == Pipeline::Packed) {
                H5Pset_shuffle(dcpl);
                H5Pset_deflate(dcpl, 1);
            }
            H5Pset_fletcher32(dcpl);
        }
    }
    if (fill && type == DataType::INT) {
        int32_t v = std::get<int32_t>(*fill);
        H5Pset_fill_value(dcpl, H5T_NATIVE_INT32, &v);
    } else if (fill && type == DataType::DOUBLE) {
        double v = std::get<double>(*fill);
        H5Pset_fill_value(dcpl, H5T_NATIVE_DOUBLE, &v);
    }
    hid_t ds;
    if (type == DataType::STRING) {
        Hid st(stringType(), H5Tclose);
        ds = H5Dcreate2(file, path.c_str(), st, space, lcpl, dcpl, H5P_DEFAULT);
    } else {
        ds = H5Dcreate2(file, path.c_str(), fileType(type), space, lcpl, dcpl, H5P_DEFAULT);
    }
    if (ds < 0) ioError("Could not create the dataset " + path);
    return ds;
}

// ---------------------------------------------------------------- the stream

namespace {
/// Samples that judge a column, and the values of each.
constexpr size_t kSamples = 8;
constexpr size_t kSampleValues = kChunk / 16;
}  // namespace

/// Workers taking tasks in order; a task's exception stops the stream.
struct ColumnStream::Pool {
    std::mutex mutex;
    std::condition_variable work;     ///< a task arrived, or the end
    std::condition_variable changed;  ///< a task finished
    std::deque<std::function<void()>> tasks;
    std::vector<std::thread> threads;
    bool closing = false;
    std::exception_ptr error;

    explicit Pool(unsigned n)
    {
        try {
            for (unsigned i = 0; i < n; ++i) threads.emplace_back([this] { loop(); });
        } catch (...) {
            close();
            throw;
        }
    }
    ~Pool() { close(); }
    void close()
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            closing = true;
            tasks.clear();
        }
        work.notify_all();
        for (auto& t : threads) t.join();
        threads.clear();
    }
    void submit(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            tasks.push_back(std::move(task));
        }
        work.notify_one();
    }
    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return closing || !tasks.empty(); });
            if (closing) return;
            auto task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                lock.lock();
                if (!error) error = std::current_exception();
                lock.unlock();
            }
            lock.lock();
            changed.notify_all();
        }
    }
};

struct ColumnStream::Job {
    std::string path;
    DataType type = DataType::DOUBLE;
    uint64_t size = 0;
    Values values;

    std::shared_ptr<const impl::Column> column;
    const unsigned char* data = nullptr;
    size_t width = 8;
    size_t chunks = 0;
    hid_t ds = -1;
    bool ready = false;     ///< pipeline chosen, dataset made
    bool finished = false;  ///< every chunk written
    Pipeline pipeline = Pipeline::Plain;
    Effort effort = Effort::Level1;

    // Guarded by the pool's mutex. Samples are encoded packed first, to choose the
    // pipeline.
    size_t samplesLeft = 0;
    size_t sampleRaw = 0, samplePacked = 0;
    size_t sampleRuns = 0;         ///< samples the run coder made tiny
    size_t samples = 0;            ///< samples taken
    std::vector<int> slot;          ///< slot of each submitted chunk
    std::vector<size_t> encoded;    ///< bytes of each encoded chunk, 0 until done
    std::vector<unsigned> mask;

    ~Job()
    {
        if (ds >= 0) H5Dclose(ds);
    }
};

ColumnStream::ColumnStream(hid_t file, unsigned cores)
    : file_(file), fd_(fileDescriptor(file)), cores_(cores ? cores : std::max(1u, impl::usableCores()))
{
}

ColumnStream::~ColumnStream() = default;

void ColumnStream::add(const std::string& path, DataType type, uint64_t size, Values values)
{
    auto job = std::make_unique<Job>();
    job->path = path;
    job->type = type;
    job->size = size;
    job->values = std::move(values);
    jobs_.push_back(std::move(job));
}

void ColumnStream::writeText(Job& job)
{
    auto& v = std::get<impl::TextVector>(job.column->store());
    Hid ds(createColumnDataset(file_, job.path, DataType::STRING, v.size(), nullptr), H5Dclose);
    if (v.empty()) return;
    std::vector<const char*> ptrs(v.size());
    for (size_t i = 0; i < v.size(); ++i) ptrs[i] = v[i].c_str();
    Hid st(stringType(), H5Tclose);
    if (H5Dwrite(ds, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, ptrs.data()) < 0) ioError("Could not write the dataset " + job.path);
}

void ColumnStream::prepare(Job& job)
{
    job.column = job.values();
    job.values = nullptr;
    if (!job.column || job.column->dataType() != job.type || job.column->size() != job.size)
        throw IException(ErrorCode::INTERNAL, "The values of " + job.path + " are not those of the column");
    if (job.type == DataType::STRING || job.size == 0) {
        if (job.type == DataType::STRING) writeText(job);
        else Hid ds(createColumnDataset(file_, job.path, job.type, 0, nullptr), H5Dclose);
        job.column.reset();
        job.ready = job.finished = true;
        return;
    }
    job.width = job.type == DataType::INT ? 4 : 8;
    job.data = static_cast<const unsigned char*>(
        std::visit([](auto& v) -> const void* { return v.data(); }, job.column->store()));
    job.chunks = (job.size + kChunk - 1) / kChunk;
    job.slot.assign(job.chunks, -1);
    job.encoded.assign(job.chunks, 0);
    job.mask.assign(job.chunks, 0);
}

void ColumnStream::run(const std::function<void()>& written)
{
    if (jobs_.empty()) return;
    // No more workers than chunks: a small project is written without a crowd of threads.
    uint64_t chunks = 0;
    for (auto& j : jobs_) chunks += (j->size + kChunk - 1) / kChunk;
    const unsigned workers = unsigned(std::clamp<uint64_t>(chunks, 1, cores_));
    // Packed pays where deflate's time, spread over the cores, stays below the disk time
    // it saves: a column shrunk to a third on four cores and more, to a fifth on fewer
    // (level 1 deflates some 150 MB/s a core, a disk writes 400 MB/s and more).
    const size_t packedShare = cores_ >= 4 ? 3 : 5;
    // A slot per chunk being encoded and a few encoded ones waiting for the disk: the
    // fewer, the less fresh memory the kernel has to map and zero.
    const size_t slots = 2 * size_t(workers) + 4;
    const size_t slotBytes = kChunk * 8 + 4;
    impl::ByteVector memory(slots * slotBytes);
    std::vector<int> free;
    for (size_t s = slots; s-- > 0;) free.push_back(static_cast<int>(s));

    Pool pool(workers);
    const size_t n = jobs_.size();
    size_t prepared = 0;            // jobs asked for their values
    size_t submitJob = 0, submitChunk = 0;
    size_t writeJob = 0, writeChunk = 0;
    uint64_t unflushed = 0;
    constexpr uint64_t kFlushBytes = uint64_t(16) << 20;  // the disk gets to work early and often

    std::unique_lock<std::mutex> lock(pool.mutex);
    while (writeJob < n) {
        if (pool.error) std::rethrow_exception(pool.error);
        bool progressed = false;

        // The next columns' values are made while the workers encode this one's; their
        // samples go first, so that their pipeline is chosen when this one ends.
        // Shuffle + deflate is worth its cost (a tenfold slower read, several times the
        // work of writing) only where it shrinks a column a lot (packedShare): judged on
        // the start of up to eight chunks spread over it (a sixteenth of a chunk each), so
        // that judging a column that stays plain costs little.
        while (prepared < n && prepared < writeJob + 3) {
            Job& job = *jobs_[prepared++];
            lock.unlock();
            prepare(job);
            lock.lock();
            if (job.finished) continue;
            const size_t samples = std::min<size_t>(kSamples, job.chunks);
            job.samplesLeft = job.samples = samples;
            for (size_t k = 0; k < samples; ++k) {
                const size_t c = k * job.chunks / samples;
                pool.tasks.push_front([&pool, &job, c] {
                    const size_t from = c * kChunk;
                    const size_t count = std::min(kSampleValues, job.size - from);
                    bool runs = false;
                    const size_t size = sampleSize(job.data + from * job.width, count, job.width, runs);
                    std::lock_guard<std::mutex> g(pool.mutex);
                    job.sampleRaw += count * job.width;
                    job.samplePacked += size;
                    job.sampleRuns += runs;
                    --job.samplesLeft;
                });
            }
            pool.work.notify_all();
            progressed = true;
        }
        for (size_t j = writeJob; j < prepared; ++j) {
            Job& job = *jobs_[j];
            if (job.ready || job.samplesLeft) continue;
            job.pipeline = job.samplePacked * packedShare <= job.sampleRaw ? Pipeline::Packed : Pipeline::Plain;
            // Runs wherever the run coder made every sample tiny; level 3 where only
            // libdeflate did.
            if (job.samplePacked * 20 > job.sampleRaw) job.effort = Effort::Level1;
            else job.effort = job.sampleRuns == job.samples ? Effort::Runs : Effort::Level3;
            job.ds = createColumnDataset(file_, job.path, job.type, job.size, nullptr, job.pipeline);
            job.ready = true;
            progressed = true;
        }
        // Chunks in file order, as far as free slots reach.
        while (submitJob < prepared && !free.empty()) {
            Job& job = *jobs_[submitJob];
            if (job.finished || submitChunk == job.chunks) {
                ++submitJob;
                submitChunk = 0;
                continue;
            }
            if (!job.ready) break;
            const size_t c = submitChunk++;
            const int s = free.back();
            free.pop_back();
            job.slot[c] = s;
            unsigned char* out = memory.data() + size_t(s) * slotBytes;
            pool.tasks.push_back([&pool, &job, c, out] {
                unsigned mask = 0;
                const size_t size = encodeChunk(job.data, job.size, job.width, c, job.pipeline, job.effort, out, mask);
                std::lock_guard<std::mutex> g(pool.mutex);
                job.mask[c] = mask;
                job.encoded[c] = size;
            });
            pool.work.notify_one();
            progressed = true;
        }
        // Encoded chunks go to the file in order.
        while (writeJob < n) {
            Job& job = *jobs_[writeJob];
            if (!job.ready) break;
            if (writeChunk == job.chunks) job.finished = true;
            if (job.finished) {
                if (job.ds >= 0) {
                    H5Dclose(job.ds);
                    job.ds = -1;
                }
                job.column.reset();
                job.data = nullptr;
                ++writeJob;
                writeChunk = 0;
                lock.unlock();
                if (written) written();
                lock.lock();
                progressed = true;
                continue;
            }
            const size_t c = writeChunk;
            if (!job.encoded[c]) break;
            const size_t size = job.encoded[c];
            const unsigned mask = job.mask[c];
            const unsigned char* out = memory.data() + size_t(job.slot[c]) * slotBytes;
            lock.unlock();
            hsize_t offset = c * kChunk;
            const bool ok = H5Dwrite_chunk(job.ds, H5P_DEFAULT, mask, &offset, size, out) >= 0;
            unflushed += size;
            if (unflushed >= kFlushBytes && fd_ >= 0) {
                // The disk starts on what is written while the rest is encoded.
                ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
                unflushed = 0;
            }
            lock.lock();
            if (!ok) ioError("Could not write the dataset " + job.path);
            free.push_back(job.slot[c]);
            ++writeChunk;
            progressed = true;
        }
        if (!progressed) pool.changed.wait(lock);
    }
    lock.unlock();
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace oldb::store::chunks
