#include "oldb/store/Chunks.h"

#include "oldb/impl/Column.h"

#include <libdeflate.h>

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

/// How hard deflate looks for matches. Level 1 is the fastest on noisy values; on long
/// runs (coordinates, flags) level 3 is twice as fast and smaller still.
enum class Effort { Level1, Level3 };

/// Deflates (zlib stream) into at most `cap` bytes; 0 when it does not fit.
size_t deflate(const unsigned char* in, size_t n, unsigned char* out, size_t cap, Effort effort = Effort::Level1)
{
    Codecs& c = codecs();
    const int k = effort == Effort::Level1 ? 0 : 1;
    if (!c.compressor[k] && !(c.compressor[k] = libdeflate_alloc_compressor(k ? 3 : 1))) throw std::bad_alloc();
    return libdeflate_zlib_compress(c.compressor[k], in, n, out, cap);
}

/// Shuffles `count` values into a chunk of `chunkValues` (the rest zeros).
void shuffle(const unsigned char* in, unsigned char* out, size_t count, size_t chunkValues, size_t width)
{
    for (size_t b = 0; b < width; ++b) {
        unsigned char* o = out + b * chunkValues;
        const unsigned char* i = in + b;
        for (size_t k = 0; k < count; ++k) o[k] = i[k * width];
        std::memset(o + count, 0, chunkValues - count);
    }
}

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
    size_t len = bytes / 2;
    uint32_t sum1 = 0, sum2 = 0;
    while (len) {
        size_t tlen = len > 360 ? 360 : len;
        len -= tlen;
        do {
            sum1 += static_cast<uint32_t>((static_cast<uint16_t>(data[0]) << 8) | static_cast<uint16_t>(data[1]));
            data += 2;
            sum2 += sum1;
        } while (--tlen);
        sum1 = (sum1 & 0xffff) + (sum1 >> 16);
        sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
    if (bytes % 2) {
        sum1 += static_cast<uint32_t>(static_cast<uint16_t>(*data) << 8);
        sum2 += sum1;
        sum1 = (sum1 & 0xffff) + (sum1 >> 16);
        sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    }
    sum1 = (sum1 & 0xffff) + (sum1 >> 16);
    sum2 = (sum2 & 0xffff) + (sum2 >> 16);
    return (sum2 << 16) | sum1;
}

void unshuffle(const unsigned char* in, unsigned char* out, size_t n, size_t width, size_t from, size_t count)
{
    for (size_t b = 0; b < width; ++b) {
        const unsigned char* i = in + b * n + from;
        unsigned char* o = out + b;
        for (size_t k = 0; k < count; ++k) o[k * width] = i[k];
    }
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
constexpr size_t kSampleValues = kChunk / 8;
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
    std::vector<size_t> sampled;   ///< slots of the samples
    std::vector<int> slot;          ///< slot of each submitted chunk
    std::vector<size_t> encoded;    ///< bytes of each encoded chunk, 0 until done
    std::vector<unsigned> mask;

    ~Job()
    {
        if (ds >= 0) H5Dclose(ds);
    }
};

ColumnStream::ColumnStream(hid_t file) : file_(file), fd_(fileDescriptor(file)) {}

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
    const unsigned workers = unsigned(std::clamp<uint64_t>(chunks, 1, std::max(1u, impl::usableCores())));
    const size_t slots = 4 * size_t(workers) + 16;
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
    constexpr uint64_t kFlushBytes = uint64_t(32) << 20;

    std::unique_lock<std::mutex> lock(pool.mutex);
    while (writeJob < n) {
        if (pool.error) std::rethrow_exception(pool.error);
        bool progressed = false;

        // The next columns' values are made while the workers encode this one's; their
        // samples go first, so that their pipeline is chosen when this one ends.
        // Shuffle + deflate is worth its cost (a tenfold slower read, several times the
        // work of writing) only where it shrinks a column to a third or less: judged on
        // the start of up to eight chunks spread over it (an eighth of a chunk each), so
        // that judging a column that stays plain costs little.
        while (prepared < n && prepared < writeJob + 3 && free.size() >= kSamples) {
            Job& job = *jobs_[prepared++];
            lock.unlock();
            prepare(job);
            lock.lock();
            if (job.finished) continue;
            const size_t samples = std::min<size_t>(kSamples, job.chunks);
            job.samplesLeft = samples;
            for (size_t k = 0; k < samples; ++k) {
                const size_t c = k * job.chunks / samples;
                const int slot = free.back();
                free.pop_back();
                job.sampled.push_back(size_t(slot));
                unsigned char* out = memory.data() + size_t(slot) * slotBytes;
                pool.tasks.push_front([&pool, &job, c, out] {
                    unsigned mask = 0;
                    const size_t from = c * kChunk;
                    const size_t count = std::min(kSampleValues, job.size - from);
                    const size_t size = encodeChunk(job.data + from * job.width, count, job.width, 0, Pipeline::Packed,
                                                    Effort::Level1, out, mask);
                    std::lock_guard<std::mutex> g(pool.mutex);
                    job.sampleRaw += count * job.width;
                    job.samplePacked += size - 4;
                    --job.samplesLeft;
                });
            }
            pool.work.notify_all();
            progressed = true;
        }
        for (size_t j = writeJob; j < prepared; ++j) {
            Job& job = *jobs_[j];
            if (job.ready || job.samplesLeft) continue;
            job.pipeline = job.samplePacked * 3 <= job.sampleRaw ? Pipeline::Packed : Pipeline::Plain;
            job.effort = job.samplePacked * 20 <= job.sampleRaw ? Effort::Level3 : Effort::Level1;
            for (size_t slot : job.sampled) free.push_back(int(slot));
            job.sampled.clear();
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
