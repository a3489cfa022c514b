#include "oldb/parse/GridInference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace oldb;

namespace {

/// Centroids of the cells of `g` that `keep` accepts, rounded to `decimals`.
struct Blocks {
    std::vector<double> x, y, z;
    CoordinateColumns columns() const { return {x.data(), y.data(), z.data(), x.size()}; }
};

Blocks blocksOf(const GridGeometry& g, int decimals = -1,
                const std::function<bool(size_t, size_t, size_t)>& keep = nullptr)
{
    Blocks b;
    const double f = decimals >= 0 ? std::pow(10.0, decimals) : 0;
    for (size_t k = 0; k < g.sizes.z; ++k)
        for (size_t j = 0; j < g.sizes.y; ++j)
            for (size_t i = 0; i < g.sizes.x; ++i) {
                if (keep && !keep(i, j, k)) continue;
                Vector3d c = g.centroid({i, j, k});
                if (decimals >= 0) {
                    c.x = std::round(c.x * f) / f;
                    c.y = std::round(c.y * f) / f;
                    c.z = std::round(c.z * f) / f;
                }
                b.x.push_back(c.x);
                b.y.push_back(c.y);
                b.z.push_back(c.z);
            }
    return b;
}

GridGeometry grid(double az, Vector3d s, Vector3d o, Vector3s n) { return {az, s, o, n}; }

void expectSameGrid(const GridGeometry& a, const GridGeometry& b)
{
    EXPECT_NEAR(a.azimuth, b.azimuth, 1e-9);
    EXPECT_NEAR(a.spacings.x, b.spacings.x, 1e-9);
    EXPECT_NEAR(a.spacings.y, b.spacings.y, 1e-9);
    EXPECT_NEAR(a.spacings.z, b.spacings.z, 1e-9);
    EXPECT_NEAR(a.origins.x, b.origins.x, 2e-3);
    EXPECT_NEAR(a.origins.y, b.origins.y, 2e-3);
    EXPECT_NEAR(a.origins.z, b.origins.z, 1e-9);
    EXPECT_EQ(a.sizes.x, b.sizes.x);
    EXPECT_EQ(a.sizes.y, b.sizes.y);
    EXPECT_EQ(a.sizes.z, b.sizes.z);
}

std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const IException& e) {
        return std::to_string(e.code()) + ": " + e.message();
    }
    return "(no error)";
}

}  // namespace

TEST(GridGeometry, IndexesXFastestAndPlacesCentroidsInTheirCells)
{
    GridGeometry g = grid(30, {10, 5, 2}, {100, 200, 50}, {10, 20, 5});
    EXPECT_EQ(g.size2D(), 200u);
    EXPECT_EQ(g.size3D(), 1000u);
    EXPECT_EQ(g.index({1, 0, 0}), 1u);
    EXPECT_EQ(g.index({0, 1, 0}), 10u);
    EXPECT_EQ(g.index({0, 0, 1}), 200u);
    for (Vector3s c : {Vector3s{0, 0, 0}, Vector3s{9, 19, 4}, Vector3s{3, 7, 1}}) {
        Vector3s back;
        ASSERT_TRUE(g.cellOf(g.centroid(c), back));
        EXPECT_EQ(g.index(back), g.index(c));
    }
    // Turned clockwise: the first block centroid of a grid at 90 degrees lies south-east.
    Vector3d c = grid(90, {10, 10, 10}, {0, 0, 0}, {1, 1, 1}).centroid({0, 0, 0});
    EXPECT_NEAR(c.x, 5, 1e-12);
    EXPECT_NEAR(c.y, -5, 1e-12);
    Vector3s out;
    EXPECT_FALSE(g.cellOf({0, 0, 0}, out));
}

TEST(GridInference, InfersGridsFromCentroids)
{
    struct Case {
        const char* name;
        GridGeometry grid;
        int decimals;
    } cases[] = {
        {"axis aligned", grid(0, {10, 12.5, 5}, {1000, 2000, 100}, {7, 5, 3}), -1},
        {"large coordinates", grid(0, {25, 25, 15}, {512000, 7450000, 1200}, {12, 9, 6}), 3},
        {"turned 30 degrees", grid(30, {10, 10, 5}, {500, 800, 0}, {12, 9, 4}), 3},
        {"turned 72.5 degrees", grid(72.5, {20, 15, 10}, {-300, 50, -40}, {8, 11, 3}), 3},
        {"single level", grid(0, {10, 10, 10}, {0, 0, 0}, {6, 4, 1}), -1},
        // Coordinates are counted apart per slice of rows, in tables that grow; past a
        // limit (rounded turned coordinates: nearly every one differs) they are sorted.
        {"many lines, many rows", grid(0, {5, 5, 5}, {100, 200, 0}, {600, 500, 2}), -1},
        {"turned, every coordinate its own", grid(30, {10, 10, 5}, {500, 800, 0}, {300, 300, 2}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blocks b = blocksOf(c.grid, c.decimals);
        auto g = parseGridFromCoordinates(b.columns());
        ASSERT_TRUE(g.has_value());
        expectSameGrid(*g, c.grid);
        EXPECT_TRUE(isValidGridFromCoordinates(b.columns(), *g));
        Vector3s n = parseSizesFromCoordinates(b.columns(), g->azimuth, g->spacings, g->origins);
        EXPECT_EQ(n.x, c.grid.sizes.x);
        EXPECT_EQ(n.z, c.grid.sizes.z);
    }
}

TEST(GridInference, DerivesEachPartAtAzimuthZero)
{
    GridGeometry truth = grid(0, {10, 12.5, 5}, {1000, 2000, 100}, {7, 5, 3});
    Blocks b = blocksOf(truth);
    Vector3d s = parseSpacingsFromCoordinates(b.columns());
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(s.y, 12.5);
    EXPECT_EQ(s.z, 5);
    Vector3d o = parseOriginsFromCoordinates(b.columns(), s);
    EXPECT_EQ(o.x, 1000);
    EXPECT_EQ(o.y, 2000);
    EXPECT_EQ(o.z, 100);
    Vector3s n = parseSizesFromCoordinates(b.columns(), s, o);
    EXPECT_EQ(n.x, 7u);
    EXPECT_EQ(n.y, 5u);
    EXPECT_EQ(n.z, 3u);
    // A different origin within the data extends the counts to reach the last block.
    n = parseSizesFromCoordinates(b.columns(), s, Vector3d{990, 2000, 100});
    EXPECT_EQ(n.x, 8u);
}

TEST(GridInference, HolesAndMissingLinesKeepTheSpacing)
{
    GridGeometry truth = grid(0, {5, 5, 5}, {0, 0, 0}, {20, 10, 4});
    // Every x line but multiples of 3 removed from the first level, and a scattered half.
    Blocks b = blocksOf(truth, -1, [](size_t i, size_t j, size_t k) {
        return (i % 3 == 0 || k > 0) && (i + j + k) % 2 == 0;
    });
    auto g = parseGridFromCoordinates(b.columns());
    ASSERT_TRUE(g.has_value());
    expectSameGrid(*g, grid(0, {5, 5, 5}, {0, 0, 0}, {20, 10, 4}));
}

TEST(GridInference, TurnedSpacingsFollowTheGivenFrame)
{
    GridGeometry truth = grid(30, {10, 10, 5}, {500, 800, 0}, {12, 9, 4});
    Blocks b = blocksOf(truth, 3);
    Vector3d s = parseSpacingsFromCoordinates(b.columns(), 30, truth.origins);
    EXPECT_NEAR(s.x, 10, 1e-9);
    EXPECT_NEAR(s.y, 10, 1e-9);
    Vector3d wrong = parseSpacingsFromCoordinates(b.columns());
    EXPECT_TRUE(wrong.x < 9 || wrong.x > 11 || wrong.x == 0);
    std::vector<double> shares;
    ProgressCallbacks cb;
    cb.progress = [&](void*, double v) { shares.push_back(v); };
    Vector3d again = parseImportSpacingsFromCoordinates(b.columns(), 30, truth.origins, &cb);
    EXPECT_EQ(again.x, s.x);
    EXPECT_EQ(shares.back(), 1.0);
}

TEST(GridInference, OneBlockInADirection)
{
    GridGeometry column = grid(0, {10, 10, 5}, {0, 0, 0}, {1, 1, 6});
    Blocks b = blocksOf(column);
    Vector3d s = parseSpacingsFromCoordinates(b.columns());
    EXPECT_EQ(s.x, 0);  // unknown along an axis with one block
    EXPECT_EQ(s.z, 5);
    auto g = parseGridFromCoordinates(b.columns());
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->spacings.x, 5);  // guessed from the other axes
    EXPECT_EQ(g->sizes.x, 1u);
    EXPECT_EQ(g->sizes.z, 6u);

    Blocks one = blocksOf(grid(0, {10, 10, 10}, {0, 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(parseGridFromCoordinates(one.columns()).has_value());
    EXPECT_FALSE(parseGridFromCoordinates(CoordinateColumns{}).has_value());
}

TEST(GridInference, RowsOffTheGridFailTheFitTest)
{
    GridGeometry truth = grid(0, {10, 10, 10}, {0, 0, 0}, {5, 5, 2});
    Blocks b = blocksOf(truth);
    EXPECT_TRUE(isValidGridFromCoordinates(b.columns(), truth));
    b.x[7] += 3;  // between centroids
    EXPECT_FALSE(isValidGridFromCoordinates(b.columns(), truth));
    b.x[7] -= 3;
    b.x.push_back(200);  // outside the counts
    b.y.push_back(5);
    b.z.push_back(5);
    EXPECT_FALSE(isValidGridFromCoordinates(b.columns(), truth));
    EXPECT_EQ(errorOf([&] { placeRowsInGrid(b.columns(), truth); }),
              "7: Row 51 at (200, 5, 5) does not lie at the centre of a block of the grid.");
    GridGeometry empty;
    EXPECT_FALSE(isValidGridFromCoordinates(b.columns(), empty));
}

TEST(GridInference, PlacesRowsAndRefusesDuplicatesAndMissingCoordinates)
{
    GridGeometry truth = grid(15, {10, 10, 10}, {0, 0, 0}, {4, 3, 2});
    Blocks b = blocksOf(truth, 4);
    RowCells cells = placeRowsInGrid(b.columns(), truth);
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i], i);  // generated in index order

    Blocks dup = b;
    dup.x.push_back(b.x[5]);
    dup.y.push_back(b.y[5]);
    dup.z.push_back(b.z[5]);
    EXPECT_EQ(errorOf([&] { placeRowsInGrid(dup.columns(), truth); }),
              "7: Rows 6 and 25 lie in the same block of the grid.");
    auto g = parseGridFromCoordinates(dup.columns());  // duplicates do not hide the grid
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->sizes.x, 4u);

    b.z[2] = std::nan("");
    EXPECT_EQ(errorOf([&] { placeRowsInGrid(b.columns(), truth); }),
              "7: Row 3 has no complete coordinates.");
}

TEST(GridInference, RefusesAGridFarLargerThanItsRows)
{
    // Three rows spanning 1,500 blocks along each axis: 3.4 billion cells, 27 GB a field.
    Blocks sparse{{0, 1, 1499}, {0, 1, 1499}, {0, 1, 1499}};
    try {
        parseGridFromCoordinates(sparse.columns());
        ADD_FAILURE() << "a grid of billions of cells for three rows";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::INVALID_ARGUMENT);
        EXPECT_NE(e.message().find("1500 x 1500 x 1500"), std::string::npos) << e.message();
        EXPECT_NE(e.message().find("27.0 GB"), std::string::npos) << e.message();
    }
    // Sparse but small, or large but dense, is fine.
    Blocks small{{0, 1, 99}, {0, 1, 99}, {0, 1, 99}};
    EXPECT_TRUE(parseGridFromCoordinates(small.columns()).has_value());
}

TEST(GridInference, RefusesNonPositiveSpacingsAndStopsWhenAborted)
{
    Blocks b = blocksOf(grid(0, {10, 10, 10}, {0, 0, 0}, {2, 2, 2}));
    EXPECT_EQ(errorOf([&] { parseSizesFromCoordinates(b.columns(), {0, 10, 10}, {0, 0, 0}); }),
              "3: The block dimensions must be positive.");
    GridGeometry huge = grid(0, {10, 10, 10}, {0, 0, 0}, {1000000, 1000000, 1000});
    EXPECT_EQ(errorOf([&] { placeRowsInGrid(b.columns(), huge); }),
              "3: The grid has too many blocks.");
    ProgressCallbacks cb;
    cb.aborted = [](void*) { return true; };
    GridGeometry g = grid(0, {10, 10, 10}, {0, 0, 0}, {2, 2, 2});
    EXPECT_EQ(errorOf([&] { isValidImportGridFromCoordinates(b.columns(), g, &cb); }),
              "9: The grid check was cancelled.");
    EXPECT_EQ(errorOf([&] { parseImportSpacingsFromCoordinates(b.columns(), 0, {}, &cb); }),
              "9: The block size inference was cancelled.");
}

TEST(GridInferenceRegression, AFewStrayRowsShowTheCoarserSpacingMostRowsFollow)
{
    const GridGeometry model = grid(0, {30, 20, 15}, {0, 0, 0}, {10, 4, 3});
    struct Case {
        const char* name;
        int axis;      ///< the axis a row is moved along; -1 none
        double by;     ///< metres
        bool holes;    ///< every other line along X missing
        size_t row;    ///< the row moved
        double expected;  ///< the coarser spacing shown; 0 none
    };
    const Case cases[] = {
        {"one row 1 m off in X", 0, 1.0, false, 3, 30},
        {"one row 1 m off in Z", 2, 1.0, false, 50, 15},
        {"one row 5 m off in Y", 1, 5.0, false, 7, 20},
        {"a clean grid", -1, 0, false, 0, 0},
        {"a grid with missing lines", -1, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blocks b = blocksOf(model, -1, [&](size_t i, size_t, size_t) { return !c.holes || i % 3 != 1; });
        if (c.axis >= 0) (c.axis == 0 ? b.x : c.axis == 1 ? b.y : b.z)[c.row] += c.by;
        const std::optional<GridGeometry> inferred = inferGrid(b.columns());
        ASSERT_TRUE(inferred);
        const std::vector<CoarserSpacing> hints = coarserSpacings(b.columns(), *inferred);
        if (c.expected == 0) {
            EXPECT_TRUE(hints.empty());
            continue;
        }
        // The stray row made the inferred blocks the common step of all, far finer.
        const double inferredStep = c.axis == 0 ? inferred->spacings.x : c.axis == 1 ? inferred->spacings.y : inferred->spacings.z;
        EXPECT_LT(inferredStep, c.expected);
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_EQ(hints[0].axis, c.axis);
        EXPECT_DOUBLE_EQ(hints[0].spacing, c.expected);
        EXPECT_EQ(hints[0].firstRowOff, c.row);
        EXPECT_NEAR(hints[0].share, double(b.x.size() - 1) / double(b.x.size()), 1e-12);
    }
}

TEST(GridInferenceRegression, TheFirstRowOffAGridIsNamed)
{
    const GridGeometry model = grid(0, {10, 10, 5}, {0, 0, 0}, {4, 3, 2});
    const double nan = std::nan("");
    struct Case {
        const char* name;
        size_t row;
        double dx, dz;   ///< moved by
        bool missing;    ///< the row's X is empty instead
        bool withGrid;
        size_t expected;
    };
    const Case cases[] = {
        {"every row fits", 0, 0, 0, false, true, SIZE_MAX},
        {"a row off its centre", 9, 1, 0, false, true, 9},
        {"a row below the grid", 4, 0, -10, false, true, 4},
        {"an empty X", 17, 0, 0, true, true, 17},
        {"an empty X, no grid", 17, 0, 0, true, false, 17},
        {"a row off its centre, no grid", 9, 1, 0, false, false, SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blocks b = blocksOf(model);
        b.x[c.row] = c.missing ? nan : b.x[c.row] + c.dx;
        b.z[c.row] += c.dz;
        EXPECT_EQ(firstRowOffGrid(b.columns(), c.withGrid ? &model : nullptr), c.expected);
    }
}
