#pragma once
// Column chunks as HDF5's filter pipeline stores them (shuffle, deflate, Fletcher-32),
// encoded and decoded by the library itself on all cores around HDF5's direct chunk
// reads and writes (HDF5 runs its own filters one chunk at a time behind one lock).
// Internal to the store.

#include "oldb/Types.h"
#include "oldb/impl/ColumnAllocator.h"

#include <hdf5.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oldb::impl {
class Column;
}

namespace oldb::store::chunks {

/// Values a chunk; a column shorter than this has one chunk of its own length.
constexpr size_t kChunk = 262144;

/// How a numeric column's chunks are stored. Every form keeps HDF5's Fletcher-32 per
/// chunk, so a damaged chunk is found by any reader.
enum class Pipeline {
    Packed,  ///< shuffle + deflate (level 1) + Fletcher-32: columns that shrink a lot
    Plain,   ///< Fletcher-32 only: columns deflate barely shrinks; they read at memory speed
};

/// IException 2 with the text and the reason errno gives (a full disk said as such).
[[noreturn]] void ioError(const std::string& what);

/// Guards an HDF5 id.
struct Hid {
    hid_t id = -1;
    herr_t (*close)(hid_t) = nullptr;
    Hid(hid_t i, herr_t (*c)(hid_t)) : id(i), close(c) {}
    ~Hid()
    {
        if (id >= 0 && close) close(id);
    }
    Hid(const Hid&) = delete;
    Hid& operator=(const Hid&) = delete;
    operator hid_t() const { return id; }
    bool ok() const { return id >= 0; }
};

/// Variable-length UTF-8 text (the caller closes it).
hid_t stringType();

/// The descriptor of an open file's POSIX driver; -1 when it has none.
int fileDescriptor(hid_t file);

/// Runs f(i) for i in [0, n) on the usable cores; the first exception is rethrown.
template <class F>
void parallelFor(size_t n, F f)
{
    const unsigned workers = impl::usableCores();
    if (n < 2 || workers < 2) {
        for (size_t i = 0; i < n; ++i) f(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto run = [&] {
        for (size_t i; (i = next++) < n;) {
            try {
                f(i);
            } catch (...) {
                std::lock_guard<std::mutex> g(errorMutex);
                if (!error) error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < std::min<size_t>(workers, n); ++t) threads.emplace_back(run);
    run();
    for (auto& t : threads) t.join();
    if (error) std::rethrow_exception(error);
}

/// HDF5's Fletcher-32 of a filtered chunk (its filter appends it, little-endian).
uint32_t fletcher32(const unsigned char* data, size_t bytes);
/// Values [from, from + count) of a shuffled chunk of n values.
void unshuffle(const unsigned char* in, unsigned char* out, size_t n, size_t width, size_t from, size_t count);
/// Shuffles `count` values of `width` bytes into a chunk of `chunkValues` (byte b of
/// value k at b * chunkValues + k; the rest of each plane zeros), as HDF5's filter does.
void shuffle(const unsigned char* in, unsigned char* out, size_t count, size_t chunkValues, size_t width);
/// A zlib stream of in[0, n) made of matches at the distance of the last one, at 1, or
/// of a four-byte hash, in one block of deflate's fixed codes: many times faster than
/// libdeflate on long runs and repeats, and read by any inflater. 0 when the stream
/// would take more than `cap` bytes (it gives up as soon as it knows).
size_t deflateRuns(const unsigned char* in, size_t n, unsigned char* out, size_t cap);
/// Inflates a zlib stream that must give exactly outBytes; false when it is damaged.
bool inflate(const unsigned char* in, size_t inBytes, unsigned char* out, size_t outBytes);

/// Creates a chunked, checksummed dataset for a column; without data the cells read as
/// `fill`. Text columns are deflated.
hid_t createColumnDataset(hid_t file, const std::string& path, DataType type, hsize_t n, const Data* fill,
                          Pipeline pipeline = Pipeline::Packed);

/// Writes whole columns into new datasets of a file being made. Workers encode chunks
/// (a column's pipeline chosen on a sample of its chunks first) while the calling
/// thread writes them in order and has the disk start on them at once, so that the
/// file's final sync finds little left to do. At most two columns' values are held at
/// a time: each is asked for when its turn nears and let go once written.
class ColumnStream {
public:
    using Values = std::function<std::shared_ptr<const impl::Column>()>;
    /// `cores`: the cores to encode on (0: all this process may use). With fewer than
    /// four, deflate costs more time than the disk saves on all but the columns it
    /// shrinks a lot, so fewer columns are packed.
    explicit ColumnStream(hid_t file, unsigned cores = 0);
    ~ColumnStream();
    ColumnStream(const ColumnStream&) = delete;
    ColumnStream& operator=(const ColumnStream&) = delete;

    void add(const std::string& path, DataType type, uint64_t size, Values values);
    /// Writes every column added, calling `written` after each one.
    void run(const std::function<void()>& written);

private:
    struct Job;
    struct Pool;
    void prepare(Job& job);
    void writeText(Job& job);

    hid_t file_;
    int fd_ = -1;
    unsigned cores_;
    std::vector<std::unique_ptr<Job>> jobs_;
};

}  // namespace oldb::store::chunks
