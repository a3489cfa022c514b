// The file reads with plain HDF5 calls, the way a data scientist's h5py would.
#include "TempProject.h"
#include "oldb/impl/ColumnAllocator.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

// Projects are written through the library, closed, and opened again with the HDF5 C API, so the
// library's own reader cannot hide a mistake in what it wrote. Both tests leave the scope that
// holds the project before H5Fopen, and keep the written values in memory to compare with what
// H5Dread returns. The first also checks the format attribute, a chunk's filter mask and the JSON
// state; the second compares the filter pipelines that filtersOf() lists.
std::vector<H5Z_filter_t> filtersOf(hid_t file, const std::string& path);

TEST(FormatTest, ColumnsAndRecordsReadWithPlainHdf5)
{
    TempDir dir;
    std::string path = dir.file("plain.h5");
    const size_t n = 100 * 100 * 120;  // several chunks, the last one partial
    std::vector<double> values(n);
    // Integer division gives runs of 50 equal values: cells 0 to 49 hold 0.0, cells 50 to 99 hold
    // 0.25.
    for (size_t i = 0; i < n; ++i) values[i] = double(i / 50) * 0.25;
    // The column shrinks a lot, but its second chunk barely compresses: that one is
    // stored without deflate.
    uint64_t x = 88172645463325252ull;
    for (size_t i = 262144; i < 2 * 262144; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double d;
        std::memcpy(&d, &x, sizeof d);
        // Random bits can form a NaN, which is unequal even to itself and would fail the
        // comparison of whole vectors below; infinities are replaced along with it.
        values[i] = std::isfinite(d) ? d : 1.0;
    }
    Id m, v;
    {
        P p = createProject(path, "Pit");
        m = p->createModel("BM", createGrid(GridInfo(0, {1, 1, 1}, {0, 0, 0}, {100, 100, 120})));
        v = p->getModel(m)->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, values));
        // Ranges across chunk edges through the library, before and after the fold.
        auto part = p->getModel(m)->getVariable(v)->readColumnRange(0, 262140, 10);
        // Cells 262140 to 262143 end the first chunk and the next six start the second, so offset
        // 9 is cell 262149.
        EXPECT_EQ(std::get<double>(part->getData(9)), values[262149]);
        auto mid = p->getModel(m)->getVariable(v)->readColumnRange(0, 524280, 10);
        EXPECT_EQ(std::get<double>(mid->getData(7)), values[524287]);
        EXPECT_EQ(std::get<double>(mid->getData(9)), values[524289]);
    }
    {
        P p = readProject(path);
        auto part = p->getModel(m)->getVariable(v)->readColumnRange(0, 262130, 20);
        EXPECT_EQ(std::get<double>(part->getData(19)), values[262149]);
        auto whole = p->getModel(m)->getVariable(v)->readColumn(0);
        EXPECT_EQ(std::get<double>(whole->getData(n - 1)), values[n - 1]);
        EXPECT_EQ(std::get<double>(whole->getData(300000)), values[300000]);
        auto valid = p->getModel(m)->getVariable(IModel::IS_VALID_ID)->readColumnRange(0, n - 3, 3);
        EXPECT_EQ(std::get<int32_t>(valid->getData(2)), 0);
    }

    hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    // The result of H5Aread is not looked at: if the read fails, the 0 stays and the check against
    // 1 fails.
    int64_t format = 0;
    hid_t a = H5Aopen(f, "oldb_format", H5P_DEFAULT);
    H5Aread(a, H5T_NATIVE_INT64, &format);
    H5Aclose(a);
    EXPECT_EQ(format, 1);

    std::string dset = "/models/" + std::to_string(m) + "/variables/" + std::to_string(v) + "/0";
    hid_t d = H5Dopen2(f, dset.c_str(), H5P_DEFAULT);
    ASSERT_GE(d, 0);
    // HDF5 finds a chunk by the coordinate of its first element, not by its number: the second one
    // starts at element 262144.
    hsize_t second = 262144;
    unsigned mask = 0;
    haddr_t addr;
    hsize_t bytes = 0;
    H5Dget_chunk_info_by_coord(d, &second, &mask, &addr, &bytes);
    // Deflate pays for this column only where four cores and more share it; where it
    // is chosen, the random chunk skips it (filter mask bit 1).
    const std::vector<H5Z_filter_t> filters = filtersOf(f, dset);
    const bool deflated = std::count(filters.begin(), filters.end(), H5Z_FILTER_DEFLATE) > 0;
    EXPECT_EQ(deflated, impl::usableCores() >= 4) << impl::usableCores() << " cores";
    // Bit i of the mask marks filter i of the pipeline as skipped for this chunk. Shuffle is
    // filter 0 and deflate filter 1, hence 1 << 1 = 2; without deflate in the pipeline nothing is
    // skipped and the mask is 0.
    EXPECT_EQ(mask, deflated ? 2u : 0u) << "the random chunk should skip deflate";
    std::vector<double> back(n);
    ASSERT_GE(H5Dread(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, back.data()), 0);
    EXPECT_EQ(back, values);
    H5Dclose(d);

    std::string valid = "/models/" + std::to_string(m) + "/variables/1/0";
    d = H5Dopen2(f, valid.c_str(), H5P_DEFAULT);
    std::vector<int32_t> flags(n, 7);
    ASSERT_GE(H5Dread(d, H5T_NATIVE_INT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, flags.data()), 0);
    EXPECT_EQ(flags, std::vector<int32_t>(n, 0));
    H5Dclose(d);

    d = H5Dopen2(f, "/oldb/state", H5P_DEFAULT);
    hid_t t = H5Tcopy(H5T_C_S1);
    // For a variable-length string HDF5 allocates the text itself and hands back a pointer, so the
    // text is copied into json and then released with H5free_memory.
    H5Tset_size(t, H5T_VARIABLE);
    char* text = nullptr;
    ASSERT_GE(H5Dread(d, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, &text), 0);
    std::string json(text);
    H5free_memory(text);
    H5Tclose(t);
    H5Dclose(d);
    H5Fclose(f);
    EXPECT_NE(json.find("\"name\":\"Cu\""), std::string::npos);
    EXPECT_NE(json.find("\"dataset\":\"" + dset + "\""), std::string::npos);
}

/// The filters of a dataset, in pipeline order.
std::vector<H5Z_filter_t> filtersOf(hid_t file, const std::string& path)
{
    hid_t d = H5Dopen2(file, path.c_str(), H5P_DEFAULT);
    hid_t dcpl = H5Dget_create_plist(d);
    std::vector<H5Z_filter_t> out;
    for (int i = 0; i < H5Pget_nfilters(dcpl); ++i) {
        unsigned flags, config, vals[8];
        // Goes in as the capacity of vals and comes back as the filter's own number of values, so
        // it has to be set again on each pass.
        size_t nvals = 8;
        out.push_back(H5Pget_filter2(dcpl, unsigned(i), &flags, &nvals, vals, 0, nullptr, &config));
    }
    H5Pclose(dcpl);
    H5Dclose(d);
    return out;
}

TEST(FormatTest, EveryColumnKeepsItsChecksumAndIsDeflatedOnlyWhereThatPays)
{
    const size_t n = 60 * 60 * 300;  // four chunks and more
    uint64_t x = 88172645463325252ull;
    // The state runs on from one random case to the next, so a value cannot be computed a second
    // time; the test keeps what it wrote in written instead.
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    // Compared as whole vectors, so the order counts: bytes are shuffled before deflate, and the
    // checksum is taken last, over the bytes as stored.
    const std::vector<H5Z_filter_t> packed{H5Z_FILTER_SHUFFLE, H5Z_FILTER_DEFLATE, H5Z_FILTER_FLETCHER32};
    const std::vector<H5Z_filter_t> plain{H5Z_FILTER_FLETCHER32};
    struct Case {
        const char* name;
        std::function<double(size_t)> value;
        std::vector<H5Z_filter_t> filters;
    };
    // The first two repeat: coordinates run from 5 to 595 every 60 cells, flags change every 1000.
    // The other two are random: grades from 0 to 0.9999, and 53 random bits scaled into [0, 1).
    // The expected filters do not depend on the number of cores.
    const std::vector<Case> cases = {
        {"coordinate", [](size_t i) { return 5.0 + 10.0 * double(i % 60); }, packed},
        {"flag", [](size_t i) { return double((i / 1000) % 2); }, packed},
        {"grade of four decimals", [&](size_t) { return double(next() % 10000) * 1e-4; }, plain},
        {"noise", [&](size_t) { return double(next() >> 11) * 0x1.0p-53; }, plain},
    };
    TempDir dir;
    const std::string path = dir.file("filters.h5");
    std::vector<std::string> datasets;
    std::vector<std::vector<double>> written;
    std::string flags;
    {
        P p = createProject(path, "Pit");
        Id m = p->createModel("BM", createGrid(GridInfo(0, {1, 1, 1}, {0, 0, 0}, {60, 60, 300})));
        for (auto& c : cases) {
            std::vector<double> values(n);
            for (size_t i = 0; i < n; ++i) values[i] = c.value(i);
            written.push_back(values);
            Id v = p->getModel(m)->createVariable(oldb::testing::doubleField(c.name, VariableType::AVERAGE, values));
            datasets.push_back("/models/" + std::to_string(m) + "/variables/" + std::to_string(v) + "/0");
        }
        flags = "/models/" + std::to_string(m) + "/variables/1/0";
    }
    hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(filtersOf(f, datasets[k]), cases[k].filters) << cases[k].name;
        // Whatever coder made the chunks, HDF5's own filters read them back.
        hid_t d = H5Dopen2(f, datasets[k].c_str(), H5P_DEFAULT);
        // No case produces a negative value, so an element the read left untouched shows up as a
        // difference.
        std::vector<double> back(n, -1.0);
        EXPECT_GE(H5Dread(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, back.data()), 0) << cases[k].name;
        EXPECT_EQ(back, written[k]) << cases[k].name;
        H5Dclose(d);
    }
    // "isValid": flags of a model just made, never written: a fill value, with its checksum.
    EXPECT_EQ(filtersOf(f, flags).back(), H5Z_FILTER_FLETCHER32);
    H5Fclose(f);
}

}  // namespace
