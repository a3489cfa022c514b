// The store's own chunk coding: what it writes must read back through HDF5's filters.
#include "TempProject.h"
#include "oldb/impl/Column.h"
#include "oldb/store/Chunks.h"

#include <hdf5.h>

#include <cstring>
#include <functional>

using namespace oldb;
using namespace oldb::store;
using oldb::testing::TempDir;

namespace {

uint64_t xorshift(uint64_t& x)
{
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

/// `bytes` read back through HDF5's own deflate filter from a one-chunk dataset whose
/// chunk is `stream`.
std::vector<unsigned char> inflatedByHdf5(const std::string& path, const std::vector<unsigned char>& stream, size_t bytes)
{
    hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    hsize_t n = bytes;
    hid_t space = H5Screate_simple(1, &n, nullptr);
    hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(dcpl, 1, &n);
    H5Pset_deflate(dcpl, 1);
    hid_t ds = H5Dcreate2(f, "bytes", H5T_NATIVE_UCHAR, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    hsize_t offset = 0;
    std::vector<unsigned char> back(bytes, 0xAB);
    const bool written = H5Dwrite_chunk(ds, H5P_DEFAULT, 0, &offset, stream.size(), stream.data()) >= 0;
    H5Dclose(ds);
    H5Fclose(f);
    f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ds = H5Dopen2(f, "bytes", H5P_DEFAULT);
    const bool read = written && H5Dread(ds, H5T_NATIVE_UCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, back.data()) >= 0;
    H5Dclose(ds);
    H5Fclose(f);
    H5Pclose(dcpl);
    H5Sclose(space);
    if (!read) back.clear();
    return back;
}

TEST(ChunksTest, RunCoderStreamsInflateToTheirInputEverywhere)
{
    uint64_t x = 88172645463325252ull;
    auto mix = [](size_t i) { return static_cast<unsigned char>(uint32_t(i) * 2654435761u >> 13); };
    struct Case {
        const char* name;
        size_t n;
        std::function<unsigned char(size_t)> byte;
    };
    const std::vector<Case> cases = {
        {"empty", 0, [](size_t) { return 0; }},
        {"one byte", 1, [](size_t) { return 200; }},
        {"two bytes", 2, [](size_t i) { return i ? 7 : 0; }},
        {"a run longer than a match", 100000, [](size_t) { return 0; }},
        {"high bytes (9-bit codes)", 70000, [](size_t i) { return 144 + (i / 1000) % 112; }},
        {"period 250 (coordinates)", 300000, [](size_t i) { return (i % 250) * 3 / 4; }},
        {"steps of 250 (the next axis)", 300000, [](size_t i) { return (i / 250) % 200; }},
        // Repeats 32768 bytes back may be matched, 32769 back must not be.
        {"period at the window's end", 100000, [&](size_t i) { return mix(i % 32768); }},
        {"period past the window", 100000, [&](size_t i) { return mix(i % 32769); }},
        {"noise", 50000, [&](size_t) { return static_cast<unsigned char>(xorshift(x)); }},
        {"noise in runs", 200000, [&](size_t i) { return (i / 4096) % 2 ? static_cast<unsigned char>(xorshift(x)) : 5; }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<unsigned char> in(c.n);
        for (size_t i = 0; i < c.n; ++i) in[i] = c.byte(i);
        std::vector<unsigned char> out(c.n + c.n / 4 + 64);
        const size_t size = chunks::deflateRuns(in.data(), in.size(), out.data(), out.size());
        ASSERT_GT(size, 0u) << c.name;
        out.resize(size);
        std::vector<unsigned char> back(c.n + 1, 0xAB);
        EXPECT_TRUE(chunks::inflate(out.data(), out.size(), back.data(), c.n)) << c.name;
        back.resize(c.n);
        EXPECT_EQ(back, in) << c.name;
        if (c.n > 0) EXPECT_EQ(inflatedByHdf5(dir.file("chunk.h5"), out, c.n), in) << c.name;
    }
}

TEST(ChunksTest, RunCoderGivesUpWhenTheStreamWouldNotFit)
{
    uint64_t x = 2463534242ull;
    std::vector<unsigned char> noise(65536);
    for (auto& b : noise) b = static_cast<unsigned char>(xorshift(x));
    std::vector<unsigned char> runs(65536, 3);
    std::vector<unsigned char> out(65536 * 2, 0);
    struct Case {
        const char* name;
        const std::vector<unsigned char>* in;
        size_t cap;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"noise into a twentieth", &noise, noise.size() / 20, false},
        {"noise into less than itself", &noise, noise.size(), false},
        {"runs into a twentieth", &runs, runs.size() / 20, true},
        {"runs into too small a room", &runs, 20, false},
    };
    for (const Case& c : cases) {
        std::fill(out.begin(), out.end(), 0xEE);
        const size_t size = chunks::deflateRuns(c.in->data(), c.in->size(), out.data(), c.cap);
        EXPECT_EQ(size > 0, c.fits) << c.name;
        EXPECT_LE(size, c.cap) << c.name;
        // Nothing beyond the room given is touched.
        for (size_t i = c.cap; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.name << " wrote byte " << i;
    }
}

TEST(ChunksTest, ChecksumIsTheOneHdf5sFilterWrites)
{
    // HDF5 writes each chunk through its own Fletcher-32 filter; the raw chunk ends in
    // the checksum, little-endian.
    uint64_t x = 977ull;
    std::vector<unsigned char> noise(70001);
    for (auto& b : noise) b = static_cast<unsigned char>(xorshift(x));
    struct Case {
        const char* name;
        std::function<unsigned char(size_t)> byte;
    };
    const std::vector<Case> cases = {
        {"zeros", [](size_t) { return 0; }},
        {"all ones (words of 65535)", [](size_t) { return 0xFF; }},
        {"one word of 65535 among zeros", [](size_t i) { return i == 5000 || i == 5001 ? 0xFF : 0; }},
        {"small words", [](size_t i) { return i % 2; }},
        {"noise", [&](size_t i) { return noise[i]; }},
    };
    TempDir dir;
    const std::string path = dir.file("sums.h5");
    for (const Case& c : cases)
        for (size_t n : {1, 2, 3, 15, 16, 17, 33, 719, 720, 721, 1025, 4096, 70001}) {
            std::vector<unsigned char> data(n);
            for (size_t i = 0; i < n; ++i) data[i] = c.byte(i);
            hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
            hsize_t dims = n;
            hid_t space = H5Screate_simple(1, &dims, nullptr);
            hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
            H5Pset_chunk(dcpl, 1, &dims);
            H5Pset_fletcher32(dcpl);
            hid_t ds = H5Dcreate2(f, "bytes", H5T_NATIVE_UCHAR, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
            ASSERT_GE(H5Dwrite(ds, H5T_NATIVE_UCHAR, H5S_ALL, H5S_ALL, H5P_DEFAULT, data.data()), 0);
            hsize_t offset = 0;
            uint32_t mask = 0;
            std::vector<unsigned char> raw(n + 4);
            ASSERT_GE(H5Dread_chunk(ds, H5P_DEFAULT, &offset, &mask, raw.data()), 0);
            H5Dclose(ds);
            H5Pclose(dcpl);
            H5Sclose(space);
            H5Fclose(f);
            const uint32_t stored = uint32_t(raw[n]) | uint32_t(raw[n + 1]) << 8 | uint32_t(raw[n + 2]) << 16 |
                                    uint32_t(raw[n + 3]) << 24;
            EXPECT_EQ(chunks::fletcher32(data.data(), n), stored) << c.name << ", " << n << " bytes";
        }
}

TEST(ChunksTest, FewerCoresPackOnlyColumnsThatShrinkALot)
{
    // A grade of one decimal with zeros in the waste shrinks to about a quarter: worth
    // deflate's time on many cores, not on two. Coordinates shrink to almost nothing.
    const size_t n = 3 * chunks::kChunk + 1000;
    uint64_t x = 5551212ull;
    std::vector<double> grade(n), coordinate(n);
    for (size_t i = 0; i < n; ++i) {
        grade[i] = (i / 3000) % 5 < 2 ? 0.0 : double(xorshift(x) % 1000) / 10;
        coordinate[i] = 5.0 + 10.0 * double(i % 250);
    }
    auto filters = [](hid_t f, const char* path) {
        hid_t d = H5Dopen2(f, path, H5P_DEFAULT);
        hid_t dcpl = H5Dget_create_plist(d);
        const int count = H5Pget_nfilters(dcpl);
        H5Pclose(dcpl);
        H5Dclose(d);
        return count;
    };
    struct Case {
        unsigned cores;
        int gradeFilters;  // 3: shuffle, deflate, Fletcher-32; 1: Fletcher-32
    };
    TempDir dir;
    for (const Case& c : {Case{2, 1}, Case{3, 1}, Case{4, 3}, Case{8, 3}}) {
        const std::string path = dir.file("stream" + std::to_string(c.cores) + ".h5");
        hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        {
            chunks::ColumnStream stream(f, c.cores);
            for (auto* values : {&grade, &coordinate})
                stream.add(values == &grade ? "/grade" : "/coordinate", DataType::DOUBLE, n, [values] {
                    return std::make_shared<const impl::Column>(
                        impl::Column::Store(impl::DoubleVector(values->begin(), values->end())));
                });
            stream.run({});
        }
        EXPECT_EQ(filters(f, "/grade"), c.gradeFilters) << c.cores << " cores";
        EXPECT_EQ(filters(f, "/coordinate"), 3) << c.cores << " cores";
        for (auto* name : {"/grade", "/coordinate"}) {
            hid_t d = H5Dopen2(f, name, H5P_DEFAULT);
            std::vector<double> back(n, -1.0);
            EXPECT_GE(H5Dread(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, back.data()), 0);
            EXPECT_EQ(back, std::string(name) == "/grade" ? grade : coordinate) << name << ", " << c.cores << " cores";
            H5Dclose(d);
        }
        H5Fclose(f);
    }
}

TEST(ChunksTest, ShuffleSplitsValuesIntoBytePlanesPaddedWithZeros)
{
    uint64_t x = 1234567ull;
    for (size_t width : {size_t(4), size_t(8)}) {
        for (size_t count : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(33), size_t(1000)}) {
            const size_t chunkValues = count + 21;
            std::vector<unsigned char> in(count * width);
            for (auto& b : in) b = static_cast<unsigned char>(xorshift(x));
            std::vector<unsigned char> out(chunkValues * width, 0xAB);
            chunks::shuffle(in.data(), out.data(), count, chunkValues, width);
            for (size_t b = 0; b < width; ++b)
                for (size_t k = 0; k < chunkValues; ++k)
                    ASSERT_EQ(out[b * chunkValues + k], k < count ? in[k * width + b] : 0)
                        << "width " << width << ", count " << count << ", byte " << b << " of value " << k;
            std::vector<unsigned char> back(count * width);
            chunks::unshuffle(out.data(), back.data(), chunkValues, width, 0, count);
            EXPECT_EQ(back, in);
        }
    }
}

}  // namespace
