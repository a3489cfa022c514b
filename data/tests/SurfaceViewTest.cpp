// Surface meshes, their colours and the model wrapper's cache of surface views.
#include "data/SurfaceView.h"

#include "common/vtk/VtkSurface.h"
#include "data/ModelFileWrapper.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ViewFixture.h"

#include <QSignalSpy>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <gtest/gtest.h>

#include <cmath>

using fixtures::ViewFixture;
using oldb::Id;

namespace {

// Blocks measure 10 x 20 x 5 and the origin corner is (100, 200, 300), so a 1 x 1 x 1 grid spans x
// 100 to 110, y 200 to 220 and z 300 to 305. The expected corners and bounds below come from these
// numbers. The azimuth is in degrees.
std::shared_ptr<oldb::IGrid> grid(oldb::Vector3s sizes, double azimuth = 0.0)
{
    return oldb::createGrid(oldb::GridInfo(azimuth, {10, 20, 5}, {100, 200, 300}, sizes));
}

// One elevation per grid column, x fastest, so the length must be the product of the first two
// sizes of the grid used with it.
std::shared_ptr<oldb::ISurface> surface(const std::string& name, std::vector<double> elevations)
{
    return oldb::createDetachedSurface(name, oldb::createColumn(std::move(elevations)));
}

/// A surface whose column holds integers, which no real surface does.
class IntegerSurface : public oldb::ISurface {
public:
    oldb::SurfaceInfo getInfo() override { return {7, "Odd", oldb::SurfaceSource::USER, 1}; }
    oldb::SurfaceSettings getSettings() override { return {}; }
    void setSettings(const oldb::SurfaceSettings&) override {}
    // One value is the right length for a 1 x 1 grid, which leaves the int32 type as the only
    // thing wrong with this column.
    std::shared_ptr<oldb::IColumn> readColumn() override { return oldb::createColumn(std::vector<int32_t>{3}); }
    void pushColumn(std::shared_ptr<oldb::IColumn>) override {}
    bool push() override { return true; }
    bool fetch() override { return true; }
    Id copy() override { return 0; }
};

// Returns a copy so that corners compare with ==. GetPoint does not check the id, so a test must
// know that the mesh has that many points.
std::array<double, 3> point(vtkPolyData* mesh, vtkIdType id)
{
    std::array<double, 3> p;
    mesh->GetPoint(id, p.data());
    return p;
}

}  // namespace

TEST(SurfaceView, OneColumnGivesFourCornersAtItsElevationAndTwoTriangles)
{
    SurfaceView view(nullptr, surface("Flat", {42.0}), grid({1, 1, 1}), 3, 0);
    const auto mesh = view.buildSurfaceActor();
    ASSERT_TRUE(mesh);
    vtkPolyData* data = mesh->data();
    ASSERT_EQ(data->GetNumberOfPoints(), 4);
    ASSERT_EQ(data->GetNumberOfCells(), 2);
    // Corners run x first, then y: origin, +x, +y, diagonal. Their z is the surface's 42, which
    // lies outside the grid's own 300 to 305.
    const std::array<double, 3> corners[] = {{100, 200, 42}, {110, 200, 42}, {100, 220, 42}, {110, 220, 42}};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(point(data, k), corners[k]) << k;
    // Both triangles share the edge 1-2 and run counter-clockwise seen from above, so their
    // normals both point up. The comparison keeps the order of the ids, so a flipped triangle
    // fails although its corners are the same.
    const vtkIdType expected[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (vtkIdType c = 0; c < 2; ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        data->GetPolys()->GetCellAtId(c, n, ids);
        ASSERT_EQ(n, 3);
        EXPECT_EQ(std::vector<vtkIdType>(ids, ids + 3), std::vector<vtkIdType>(expected[c], expected[c] + 3));
    }
    EXPECT_EQ(view.buildSurfaceActor(), mesh) << "built once";
    EXPECT_TRUE(mesh->actor()->GetPickable());
    EXPECT_DOUBLE_EQ(mesh->opacity(), 0.5);
    double b[6];
    mesh->bounds(b);
    // The bounds are those of the grid's box and not of the mesh: z is 300 to 305 while every
    // point lies at 42.
    EXPECT_EQ(std::vector<double>(b, b + 6), (std::vector<double>{100, 110, 200, 220, 300, 305}));
}

TEST(SurfaceView, CornersTakeTheirNeighboursElevations)
{
    // 2 x 2 columns, x fastest: (0,0)=1, (1,0)=2, (0,1)=3, (1,1)=4.
    SurfaceView view(nullptr, surface("Steps", {1, 2, 3, 4}), grid({2, 2, 1}), 3, 0);
    EXPECT_EQ(view.elevationAt(1, 0), 2.0);
    const auto mesh = view.buildSurfaceActor();
    ASSERT_TRUE(mesh);
    vtkPolyData* data = mesh->data();
    // Four columns with four points each. Corners are not shared between columns; a shared lattice
    // would have only 9 points.
    ASSERT_EQ(data->GetNumberOfPoints(), 16);
    // Column (0, 0) reaches its +x, +y and diagonal neighbours.
    EXPECT_EQ(point(data, 0)[2], 1.0);
    EXPECT_EQ(point(data, 1)[2], 2.0);
    EXPECT_EQ(point(data, 2)[2], 3.0);
    EXPECT_EQ(point(data, 3)[2], 4.0);
    // Column (1, 1), the last, clamps every neighbour to itself; columns run j fastest.
    for (vtkIdType k = 12; k < 16; ++k)
        EXPECT_EQ(point(data, k)[2], 4.0) << k;
    // Column (i, j) starts at point 4 * (i * 2 + j), so point 4 is the origin corner of (0, 1): x
    // = 100, y = 200 + 20. The elevations run the other way, x fastest, and mixing up the two
    // orders would swap columns (1, 0) and (0, 1).
    EXPECT_EQ(point(data, 4)[0], 100.0) << "second quadrilateral: i = 0, j = 1";
    EXPECT_EQ(point(data, 4)[1], 220.0);
}

TEST(SurfaceView, AzimuthTurnsTheMeshClockwiseAboutTheGridOrigin)
{
    SurfaceView still(nullptr, surface("S", {0.0}), grid({1, 1, 1}), 3, 0);
    SurfaceView turned(nullptr, surface("S", {0.0}), grid({1, 1, 1}, 30.0), 3, 0);
    const auto a = point(still.buildSurfaceActor()->data(), 1);
    const auto b = point(turned.buildSurfaceActor()->data(), 1);
    EXPECT_EQ(a, (std::array<double, 3>{110, 200, 0}));
    // Point 1 is the +x corner, 10 from the origin. Turned 30 degrees clockwise it lands at about
    // (108.66, 195); a counter-clockwise turn would give y = 205.
    EXPECT_NEAR(b[0], 100 + 10 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(b[1], 200 - 10 * std::sin(M_PI / 6), 1e-9);
    EXPECT_NEAR(b[2], 0.0, 1e-9);
}

TEST(SurfaceView, IndexFromTheNameForExplicitColourCounts)
{
    struct Case {
        const char* name;
        int viewKind;
        int expected;
    };
    // With kind 0 the number is read after the dot and ends at the first character that is no
    // digit, so "Phase 3b7" gives 3. The 4 of "Period4.Plain" stands before the dot, so the index
    // passed in, 6, is used. Kind 3 takes the passed index whatever the name says.
    const Case cases[] = {
        {"Topo.TopographySurface", 0, 0},
        {"Pit.Period12", 0, 12},
        {"Pit.Phase 3b7", 0, 3},
        {"Period4.Plain", 0, 6},
        {"Pit.Period12", 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceView view(nullptr, surface(c.name, {0.0}), grid({1, 1, 1}), c.viewKind, 6);
        EXPECT_EQ(view.index(), c.expected);
        EXPECT_EQ(view.viewKind(), c.viewKind);
    }
}

TEST(SurfaceView, ColourFollowsThePlaceAmongTheSiblings)
{
    struct Case {
        const char* name;
        int index, count;
        double position;
        std::array<double, 3> rgb;
    };
    // The position is (index - 1) / (count - 1): index 3 of 5 gives 2 / 4 = 0.5. A count of 1
    // would divide by zero, and that count and the unset -1 both give the fixed 0.9.
    const Case cases[] = {
        {"first of five", 1, 5, 0.0, {0, 0, 1}},
        {"middle of five", 3, 5, 0.5, {0, 1, 0}},
        {"last of five", 5, 5, 1.0, {1, 0, 0}},
        {"one colour", 1, 1, 0.9, {1, 0.4, 0}},
        {"count unset", 1, -1, 0.9, {1, 0.4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceView view(nullptr, surface("S", {0.0}), grid({1, 1, 1}), 3, c.index);
        // Set before the mesh is built, because the view builds its mesh once and the colour is
        // read from that build.
        view.setColorCount(c.count);
        EXPECT_DOUBLE_EQ(view.colorPosition(), c.position);
        const auto rgb = view.buildSurfaceActor()->color();
        // 0.9 lies between yellow and red: green 255 * 0.4 = 102.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], c.rgb[k], 1.5 / 255) << k;
    }
    // The topography (index 0) of an explicit count lies before the ramp's start; the
    // ramp's remainder rule colours it, as surfaces always were.
    SurfaceView topography(nullptr, surface("Topo.TopographySurface", {0.0}), grid({1, 1, 1}), 0, 4);
    // The name makes the index 0 although 4 was passed, so the position is (0 - 1) / (5 - 1) =
    // -0.25. Nothing clamps it to the ramp's start.
    topography.setColorCount(5);
    EXPECT_DOUBLE_EQ(topography.colorPosition(), -0.25);
    const auto rgb = topography.buildSurfaceActor()->color();
    // Green in the ramp's first quarter is 4 * position * 255, here -255, and -255 + 256 = 1.
    EXPECT_NEAR(rgb[1], 1 / 255.0, 1e-9) << "green -255 wraps to 1";
    EXPECT_EQ(rgb[2], 1.0);
}

TEST(SurfaceView, CutSettingsAreOnlyStored)
{
    SurfaceView view(nullptr, surface("S", {0.0}), grid({1, 1, 1}), 3, 0);
    EXPECT_FALSE(view.isCutEnabled());
    EXPECT_EQ(view.cutAxis(), 0);
    EXPECT_EQ(view.cutValue(), 50);
    // The value is cut towards zero when stored: 49.9 becomes 49, where rounding would give 50,
    // and -0.5 becomes 0, where rounding down would give -1.
    view.setCutValue(49.9);
    EXPECT_EQ(view.cutValue(), 49);
    view.setCutValue(-0.5);
    EXPECT_EQ(view.cutValue(), 0);
    view.setCutAxis(2);
    view.setCutEnabled(true);
    EXPECT_EQ(view.cutAxis(), 2);
    EXPECT_TRUE(view.isCutEnabled());
    // The mesh has a cut flag of its own, and the view does not pass its setting on to it.
    EXPECT_FALSE(view.buildSurfaceActor()->isCutEnabled()) << "the viewer applies the cut itself";
}

TEST(SurfaceView, UnreadableElevationsGiveNoMeshAndAWarning)
{
    SurfaceView odd(nullptr, std::make_shared<IntegerSurface>(), grid({1, 1, 1}), 3, 0);
    QSignalSpy warnings(&odd, &SurfaceView::warning);
    EXPECT_FALSE(odd.buildSurfaceActor());
    EXPECT_TRUE(std::isnan(odd.elevationAt(0, 0)));
    // One warning from the build and one from elevationAt: a failed read is reported again by the
    // next call that needs the elevations.
    EXPECT_EQ(warnings.count(), 2);

    SurfaceView outside(nullptr, surface("S", {1.0}), grid({1, 1, 1}), 3, 0);
    QSignalSpy outsideWarnings(&outside, &SurfaceView::warning);
    // A column outside the grid gives NaN and a warning. It is not clamped to the last column, as
    // the mesh corners are.
    EXPECT_TRUE(std::isnan(outside.elevationAt(5, 0)));
    EXPECT_EQ(outsideWarnings.count(), 1);

    // A signal sent while the constructor runs finds no listener connected yet, so the missing
    // grid is reported through failureText instead.
    SurfaceView noGrid(nullptr, surface("S", {1.0}), nullptr, 0, 0);
    EXPECT_FALSE(noGrid.failureText().isEmpty());
    EXPECT_FALSE(noGrid.buildSurfaceActor());
}

namespace {

class SurfaceViewCacheTest : public ::testing::Test {
protected:
    SurfaceViewCacheTest()
        : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)),
          model(new ModelFileWrapper(nullptr, database, fx.model))
    {
    }

    ViewFixture fx;
    // The database wrapper receives the address of this flag, and the model wrapper receives the
    // database. Members are built in the order of declaration and destroyed in reverse, so keep
    // this order: each must outlive what points to it.
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
    QSharedPointer<ModelFileWrapper> model;
};

}  // namespace

TEST_F(SurfaceViewCacheTest, ViewsNumberThemselvesAndAreKeptPerSurface)
{
    // getSurfaceView makes a missing view with kind 3, the number of views already cached as its
    // index, and that number plus one as its colour count: 0 and 1 here, 1 and 2 for the next
    // surface.
    const auto first = model->getSurfaceView(fx.plain);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->viewKind(), 3);
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(first->colorCount(), 1);
    EXPECT_EQ(model->makeSurfaceView(fx.plain, 5, 2), first) << "a cached view ignores the numbers";

    const auto second = model->getSurfaceView(fx.topography);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->viewKind(), 3);
    EXPECT_EQ(second->index(), 1);
    EXPECT_EQ(second->colorCount(), 2);

    // The arguments after the id are the colour count, then the index. The count of 5 is kept,
    // while the index 2 gives way to the 12 in the name.
    const auto placed = model->makeSurfaceView(fx.period12, 5, 2);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->viewKind(), 0);
    EXPECT_EQ(placed->index(), 12) << "the name's number wins";
    EXPECT_EQ(placed->colorCount(), 5);

    const auto mesh = first->buildSurfaceActor();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->data()->GetNumberOfPoints(), 4 * ViewFixture::NX * ViewFixture::NY);
    // "Plain" starts at 300 and falls 1 m per column eastward, so column 3 lies at 297 in every
    // row.
    EXPECT_EQ(first->elevationAt(3, 2), 297.0);

    model->clearSurfaceViews();
    // The old view is still held by `first`, so the new one cannot have been given its address and
    // comparing the pointers is meaningful.
    EXPECT_NE(model->getSurfaceView(fx.plain), first);
    EXPECT_EQ(first->buildSurfaceActor(), mesh) << "a view held elsewhere lives on";
}

TEST_F(SurfaceViewCacheTest, UnknownSurfacesGiveNoView)
{
    QSignalSpy warnings(database.data(), &oldbWrapper::warning);
    EXPECT_FALSE(model->getSurfaceView(9999));
    EXPECT_TRUE(warnings.isEmpty()) << "asking is no failure";
    // Unlike the query above, this call demands a view, so the unknown id is reported, once,
    // through the database wrapper's signal.
    EXPECT_FALSE(model->makeSurfaceView(9999, 1, 0));
    EXPECT_EQ(warnings.count(), 1);
}

TEST_F(SurfaceViewCacheTest, ErasingASurfaceDropsItsView)
{
    const auto view = model->getSurfaceView(fx.plain);
    ASSERT_TRUE(view);
    QSignalSpy removed(model.data(), &ModelFileWrapper::surfaceRemoved);
    ASSERT_TRUE(model->eraseSurface(fx.plain));
    EXPECT_EQ(removed.count(), 1);
    // A view left in the cache would be returned here for a surface that no longer exists.
    EXPECT_FALSE(model->getSurfaceView(fx.plain));
    // The next view made counts one view fewer in the cache.
    EXPECT_EQ(model->getSurfaceView(fx.topography)->index(), 0);
}

TEST_F(SurfaceViewCacheTest, ViewOutlivesItsModelWrapper)
{
    QSharedPointer<SurfaceView> view = model->getSurfaceView(fx.topography);
    ASSERT_TRUE(view);
    model.reset();
    // Owned by its shared pointer alone: the wrapper's end does not delete it.
    const auto mesh = view->buildSurfaceActor();
    // The mesh is built only after the wrapper has gone, so the view must hold by itself all that
    // the build needs.
    ASSERT_TRUE(mesh);
    EXPECT_EQ(view->index(), 0);
    // Destroyed inside the test on purpose: had the model wrapper also been its QObject parent,
    // the view would have been deleted before this point.
    view.reset();
}
