// The scene's bounds and the volume and surface pipelines, updated without a window.
#include "common/vtk/Vtk.h"
#include "common/vtk/FramingCubeAxes.h"
#include "common/vtk/VtkSurface.h"
#include "common/vtk/VtkVolume.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCubeAxesActor.h>
#include <vtkCutter.h>
#include <vtkDataSetMapper.h>
#include <vtkDoubleArray.h>
#include <vtkLookupTable.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkThreshold.h>
#include <vtkTransform.h>
#include <vtkUniformGrid.h>
#include <vtkUnstructuredGrid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Stands for a block without a value. NaN compares unequal even to itself, so the tests must not
// pass it to EXPECT_EQ as an expected number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// nx x ny x nz blocks of the given size at the origin, cell values in VTK's order.
vtkSmartPointer<vtkUniformGrid> blockGrid(int nx, int ny, int nz, const double size[3], const double origin[3],
                                          const std::vector<double>& values = {})
{
    // The extent counts points, not blocks: 0 to nx gives nx + 1 points and nx cells along x. A 2
    // x 2 x 1 grid therefore has 18 points and 4 cells.
    auto grid = vtkSmartPointer<vtkUniformGrid>::New();
    grid->SetExtent(0, nx, 0, ny, 0, nz);
    grid->SetSpacing(size[0], size[1], size[2]);
    grid->SetOrigin(origin[0], origin[1], origin[2]);
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetNumberOfComponents(1);
    // The cast comes first so that the whole product is computed in vtkIdType instead of int.
    array->SetNumberOfTuples(vtkIdType(nx) * ny * nz);
    // Blocks past the end of values become NaN, so an empty list gives a grid with no valued
    // block. x runs fastest, then y, then z.
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i)
        array->SetValue(i, size_t(i) < values.size() ? values[size_t(i)] : kNaN);
    // The values must be the active cell scalars, since VtkVolume::build filters and colours by
    // those.
    grid->GetCellData()->SetScalars(array);
    return grid;
}

// One row of unit blocks along x, one per value, so a test can count kept cells directly against
// its list.
vtkSmartPointer<vtkUniformGrid> unitGrid(const std::vector<double>& values)
{
    const double size[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
    return blockGrid(int(values.size()), 1, 1, size, origin, values);
}

// Two blocks, holding just the two ends of the range. With NaN for both ends the grid has no
// valued block at all.
QSharedPointer<VtkVolume> volumeOf(double minimum, double maximum, bool startAboveMinimum = false)
{
    return VtkVolume::build(unitGrid({minimum, maximum}), 0.0, minimum, maximum, false, startAboveMinimum);
}

/// A flat square mesh of 10 x 10 unit quads, two triangles each, at height z.
vtkSmartPointer<vtkPolyData> flatMesh(double z)
{
    // Gives 11 x 11 = 121 points and 200 triangles, with vertices at whole coordinates from 0 to
    // 10.
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i)
            points->InsertNextPoint(i, j, z);
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            // Lower left corner of the quad; a row holds 11 points, so k + 11 lies directly above
            // k. For i = 2, j = 1, k is 13 and the triangles are 13, 14, 24 and 14, 25, 24, both
            // counterclockwise seen from above.
            const vtkIdType k = j * 11 + i;
            const vtkIdType a[3] = {k, k + 1, k + 11}, b[3] = {k + 1, k + 12, k + 11};
            cells->InsertNextCell(3, a);
            cells->InsertNextCell(3, b);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

// A surface together with the mapper and actor it works on, kept reachable so that a test can see
// which mesh the surface has put on display.
struct SurfaceParts {
    vtkSmartPointer<vtkDataSetMapper> mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    vtkSmartPointer<vtkActor> actor = vtkSmartPointer<vtkActor>::New();
    vtkSmartPointer<vtkPolyData> mesh;
    // Has to stay the last member: members are initialised in declaration order, and this one is
    // built from the actor and mapper above.
    VtkSurface surface;

    explicit SurfaceParts(vtkSmartPointer<vtkPolyData> m)
        : mesh(m), surface(actor, mapper, unitGrid({1.0}))
    {
        // The actor, mapper and mesh are connected before setData, so the surface starts with the
        // whole mesh on display.
        actor->SetMapper(mapper);
        mapper->SetInputData(mesh);
        surface.setData(mesh);
    }
    // Counts what the mapper is fed at the moment, which is the slab while a cut shows and the
    // full mesh otherwise.
    vtkIdType shownCells() const { return mapper->GetInput()->GetNumberOfCells(); }
};

}  // namespace

TEST(VtkScene, GridBoundsFrameTheGridTurnedClockwise)
{
    struct Case {
        const char* name;
        double azimuth;
        Vtk::Bounds expected;
    };
    // The grid measures 10 * 10 = 100 by 20 * 10 = 200 by 5 * 15 = 75. Turned a quarter clockwise
    // about its origin, its x side points to -y and its y side to +x, so x spans 1000 to 1200 and
    // y 1900 to 2000.
    const Case cases[] = {
        {"unturned", 0.0, {1000, 1100, 2000, 2200, 300, 375}},
        {"quarter turn clockwise", 90.0, {1000, 1200, 1900, 2000, 300, 375}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vtk::Bounds b = Vtk::gridBounds({10, 20, 5}, {10, 10, 15}, {1000, 2000, 300}, c.azimuth);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(b[k], c.expected[k], 1e-9) << "bound " << k;
    }
}

TEST(VtkScene, WithoutWidgetTheSceneKeepsItsLogicAndDrawsNothing)
{
    // Without a widget there is no window to draw in, yet the geometry call still has to reach the
    // cube axes.
    Vtk scene(nullptr);
    scene.setGridGeometry({10, 20, 5}, {10, 10, 15}, {1000, 2000, 300}, 0.0);
    double b[6];
    scene.cubeAxes()->GetBounds(b);
    // Copied into vectors so that EXPECT_EQ compares six values instead of two array addresses.
    EXPECT_EQ(std::vector<double>(b, b + 6), (std::vector<double>{1000, 1100, 2000, 2200, 300, 375}));
}

TEST(VtkVolume, ColoursOnlyAUsableValueRange)
{
    struct Case {
        const char* name;
        double minimum, maximum;
        bool hasTable;
    };
    // Equal ends still count as a usable range; only a reversed or NaN range goes without a table.
    const Case cases[] = {
        {"one value", 10, 10, true},
        {"ordinary range", 0, 200, true},
        {"reversed range", 10, 5, false},
        {"no value at all", kNaN, kNaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto volume = volumeOf(c.minimum, c.maximum);
        EXPECT_EQ(bool(volume->lookupTable()), c.hasTable);
        // A vtkMapper with no table set makes a default one when asked, so in the cases without a
        // table this compares a non-null pointer with null and yields false.
        EXPECT_EQ(volume->mapper()->GetLookupTable() == volume->lookupTable().Get(), c.hasTable);
        EXPECT_EQ(volume->mapper()->GetScalarMode(), VTK_SCALAR_MODE_USE_CELL_DATA);
        if (c.hasTable) {
            const double* range = volume->lookupTable()->GetTableRange();
            EXPECT_EQ(range[0], c.minimum);
            EXPECT_EQ(range[1], c.maximum);
        }
    }
}

TEST(VtkVolume, StartAboveMinimumMovesOnlyTheStoredFilterLow)
{
    const auto above = volumeOf(0, 200, true);
    // 5 % of the range 0 to 200 is 10, added to the minimum of 0.
    EXPECT_DOUBLE_EQ(above->filterLow(), 10.0);
    EXPECT_EQ(above->filterHigh(), 200.0);
    EXPECT_EQ(above->minimum(), 0.0);
    EXPECT_EQ(volumeOf(0, 200, false)->filterLow(), 0.0);
}

TEST(VtkVolume, RangeKeepsCellsInsideInclusiveAndNeverMissingOnes)
{
    // The NaN block sits between valued ones. Any comparison with NaN is false, so no range can
    // keep it, and five of the six blocks are the most that can remain.
    const auto volume =
        VtkVolume::build(unitGrid({1, 2, 3, 4, kNaN, 5}), 0.0, 1, 5, false, false);
    struct Case {
        double low, high;
        vtkIdType cells;
    };
    // Both ends belong to the range: 2 to 4 keeps 2, 3 and 4, and 4 to 4 still keeps one block. A
    // range beyond the values gives an empty output, not an error.
    const Case cases[] = {{2, 4, 3}, {4, 4, 1}, {0, 100, 5}, {6, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
        volume->setRange(c.low, c.high);
        // The output is read without calling Update here, so setRange itself has to bring the
        // threshold up to date.
        EXPECT_EQ(volume->threshold()->GetOutput()->GetNumberOfCells(), c.cells);
        EXPECT_EQ(volume->filterLow(), c.low);
        EXPECT_EQ(volume->filterHigh(), c.high);
        // Colours stay those of the whole range while the filter changes.
        EXPECT_EQ(volume->mapper()->GetScalarRange()[0], 1.0);
        EXPECT_EQ(volume->mapper()->GetScalarRange()[1], 5.0);
    }
    // The last case left the filter at 6 to 9. The slice's mapper follows the filter's low end,
    // while the blocks' mapper stays at 1 to 5.
    EXPECT_EQ(volume->cutMapper()->GetScalarRange()[0], 6.0);
}

TEST(VtkVolume, TurnsTheBlocksClockwiseAboutTheGridOrigin)
{
    const double size[3] = {10, 10, 10}, origin[3] = {100, 200, 300};
    // No values are passed, so the blocks are all NaN; only the transform matters here, and it
    // doesn't depend on them.
    const auto still = VtkVolume::build(blockGrid(2, 2, 1, size, origin), 0.0, 0, 1, false, false);
    const auto turned = VtkVolume::build(blockGrid(2, 2, 1, size, origin), 30.0, 0, 1, false, false);
    // A point 10 along x from the grid origin, so the turn's direction and its centre both show in
    // the result.
    double p[3] = {110, 200, 305};
    still->transform()->TransformPoint(p, p);
    EXPECT_NEAR(p[0], 110, 1e-9);
    EXPECT_NEAR(p[1], 200, 1e-9);
    double q[3] = {110, 200, 305};
    turned->transform()->TransformPoint(q, q);
    // Clockwise by 30 degrees moves the point to about (108.66, 195): y falls, where a
    // counterclockwise turn would raise it to 205. The height stays, as the turn is about the
    // vertical.
    EXPECT_NEAR(q[0], 100 + 10 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(q[1], 200 - 10 * std::sin(M_PI / 6), 1e-9);
    EXPECT_NEAR(q[2], 305, 1e-9);
}

TEST(VtkVolume, CutPositionUsesWholePercentsOfTheGrid)
{
    const double size[3] = {1, 1, 20}, origin[3] = {0, 0, 100};
    const auto volume = VtkVolume::build(blockGrid(1, 1, 10, size, origin), 0.0, 0, 1, false, false);
    EXPECT_EQ(volume->cutAxis(), 2);
    volume->setCut(2, 37.9);
    // Ten blocks of 20 span 200 from z = 100. 37.9 is cut down to 37, giving 100 + 74 = 174;
    // rounding to 38 would give 176.
    EXPECT_DOUBLE_EQ(volume->cutPosition(), 174.0);
    // Placing the slice must not switch it on; that is left to setCutEnabled.
    EXPECT_FALSE(volume->isCutEnabled());
}

TEST(VtkVolume, CutSlicesTheFilteredBlocksAndSwitchesTheActorsMapper)
{
    const double size[3] = {10, 10, 10}, origin[3] = {0, 0, 0};
    std::vector<double> values(4 * 4 * 4, 1.0);
    const auto volume = VtkVolume::build(blockGrid(4, 4, 4, size, origin, values), 0.0, 1, 1, false, false);
    // The threshold has no range until setRange is called, and the slice is taken from its output.
    // 0 to 2 lets all 64 blocks of value 1 through.
    volume->setRange(0, 2);

    volume->setCut(0, 50);
    volume->setCutEnabled(true);
    EXPECT_TRUE(volume->cutActor()->GetVisibility());
    // The volume's main actor is handed the slice's mapper, so the blocks give way to the slice in
    // the same actor.
    EXPECT_EQ(volume->actor()->GetMapper(), volume->cutMapper().Get());
    double o[3], n[3];
    volume->plane()->GetOrigin(o);
    volume->plane()->GetNormal(n);
    // 50 % of the 40 along x is 20. On the other two axes the plane's origin lies at the grid's
    // centre, also 20.
    EXPECT_DOUBLE_EQ(o[0], 20.0);
    EXPECT_DOUBLE_EQ(o[1], 20.0);
    EXPECT_DOUBLE_EQ(o[2], 20.0);
    EXPECT_EQ(n[0], 1.0);
    EXPECT_GT(volume->cutter()->GetOutput()->GetNumberOfCells(), 0);

    // Storing a value alone does not move the slice.
    volume->setCutValue(10);
    // Had the stored 10 % been applied, the origin would now be at x = 4.
    volume->plane()->GetOrigin(o);
    EXPECT_DOUBLE_EQ(o[0], 20.0);

    volume->setCutEnabled(false);
    EXPECT_FALSE(volume->cutActor()->GetVisibility());
    EXPECT_EQ(volume->actor()->GetMapper(), volume->mapper().Get());
}

TEST(VtkSurface, OffsetFollowsTheNormalsMainAxis)
{
    // A mesh 10 wide in x and y and 2 high in z.
    auto mesh = flatMesh(0.0);
    // Lifting one corner is enough to give the bounds a height of 2. It happens before anything
    // has asked the mesh for its bounds.
    mesh->GetPoints()->SetPoint(0, 0, 0, 2.0);
    struct Case {
        const char* name;
        std::array<double, 3> normal;
        double extent;
    };
    // The normal's largest component picks the axis whose extent scales the offset: 0.002 * 2 =
    // 0.004 for z, 0.002 * 10 = 0.02 for the other two.
    const Case cases[] = {
        {"mostly z", {0, 0.6, 0.8}, 2.0},
        {"y before x", {0.7, 0.7, 0}, 10.0},
        {"x", {1, 0, 0}, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no plane or offset carries over; only the mesh is shared.
        SurfaceParts parts(mesh);
        parts.surface.setCutPlane({5, 5, 1}, c.normal, 0.002);
        EXPECT_DOUBLE_EQ(parts.surface.cutOffset(), 0.002 * c.extent);
    }
}

TEST(VtkSurface, SlabShowsTheMeshNearThePlaneOrAllOfIt)
{
    SurfaceParts parts(flatMesh(0.0));
    const vtkIdType all = parts.mesh->GetNumberOfCells();
    EXPECT_DOUBLE_EQ(parts.surface.cutOffset(), 0.01);
    // The offset is 0.1 * 10 = 1 to each side, hence the bounds 4 and 6 checked below.
    parts.surface.setCutPlane({5, 5, 0}, {1, 0, 0}, 0.1);  // a slab 2 wide about x = 5
    parts.surface.setCutEnabled(true);
    const vtkIdType slab = parts.shownCells();
    EXPECT_GT(slab, 0);
    EXPECT_LT(slab, all);
    double b[6];
    parts.mapper->GetInput()->GetBounds(b);
    EXPECT_NEAR(b[0], 4.0, 1e-9);
    EXPECT_NEAR(b[1], 6.0, 1e-9);

    // The slab from 49 to 51 lies outside the mesh's 0 to 10. The whole mesh is then shown instead
    // of nothing, though the cut is still on.
    parts.surface.setCutPlane({50, 5, 0}, {1, 0, 0}, 0.1);  // misses the mesh
    EXPECT_EQ(parts.shownCells(), all);

    // Brings a real slab back first, so that disableCut has something to undo.
    parts.surface.setCutPlane({5, 5, 0}, {1, 0, 0}, 0.1);
    EXPECT_LT(parts.shownCells(), all);
    parts.surface.disableCut();
    EXPECT_FALSE(parts.surface.isCutEnabled());
    EXPECT_EQ(parts.shownCells(), all);
}

TEST(VtkSurface, WithoutMeshTheCutStaysOff)
{
    auto actor = vtkSmartPointer<vtkActor>::New();
    VtkSurface surface(actor, vtkSmartPointer<vtkDataSetMapper>::New(), nullptr);
    surface.setData(nullptr);
    EXPECT_EQ(surface.data(), nullptr);
    // The request is ignored without a mesh, and the flag stays off rather than waiting for one.
    surface.setCutEnabled(true);
    EXPECT_FALSE(surface.isCutEnabled());
    // The sevens are markers: any write by bounds() would replace them.
    double b[6] = {7, 7, 7, 7, 7, 7};
    surface.bounds(b);
    EXPECT_EQ(b[0], 7.0) << "no grid leaves the bounds as they were";
}

TEST(VtkObject, DisplayPropertiesAndTheirDefaultsWithoutActor)
{
    SurfaceParts parts(flatMesh(0.0));
    parts.surface.setColor({0.2, 0.4, 0.6});
    parts.surface.setOpacity(0.3);
    parts.surface.setEdgeVisibility(false);
    EXPECT_EQ(parts.surface.color(), (std::array<double, 3>{0.2, 0.4, 0.6}));
    EXPECT_DOUBLE_EQ(parts.surface.opacity(), 0.3);
    EXPECT_FALSE(parts.surface.edgeVisibility());

    // With no actor to ask, the getters fall back to 0.5 and true, and setters must do nothing.
    VtkSurface bare(nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.opacity(), 0.5);
    EXPECT_TRUE(bare.edgeVisibility());
    bare.setOpacity(0.1);  // nothing to change, nothing breaks
}

TEST(FramingCubeAxes, OutlinesOverlapWhenTheyComeCloserThanTheMargin)
{
    using Outline = FramingCubeAxes::Outline;
    // Corners go round the outline in order, so that consecutive ones form its edges.
    const auto box = [](double x0, double y0, double x1, double y1) {
        return Outline{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    };
    // A label turned by 45 degrees: a diamond around (cx, cy) reaching r on each side.
    const auto diamond = [](double cx, double cy, double r) {
        return Outline{{{cx - r, cy}, {cx, cy - r}, {cx + r, cy}, {cx, cy + r}}};
    };
    // Margins are gaps: 30 to 40 leaves 10, more than 2, while 30 to 31 leaves 1 and counts as
    // overlap. The diamonds reach 10 / sqrt(2), about 7.1, along the diagonal, so two need 14.1
    // between centres; (14, 14) is 19.8 away and clear, (8, 8) only 11.3 and crossing.
    const struct Case {
        const char* name;
        Outline a, b;
        double margin;
        bool overlap;
    } cases[] = {
        {"side by side with room", box(0, 0, 30, 12), box(40, 0, 70, 12), 2.0, false},
        {"side by side within the margin", box(0, 0, 30, 12), box(31, 0, 61, 12), 2.0, true},
        {"running into each other", box(0, 0, 30, 12), box(20, 0, 50, 12), 0.0, true},
        {"one above the other", box(0, 0, 30, 12), box(0, 20, 30, 32), 2.0, false},
        {"one inside the other", box(0, 0, 30, 12), box(5, 2, 10, 6), 0.0, true},
        // Their boxes overlap, the turned labels themselves do not.
        {"turned labels clear of each other", diamond(0, 0, 10), diamond(14, 14, 10), 0.0, false},
        {"turned labels crossing", diamond(0, 0, 10), diamond(8, 8, 10), 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FramingCubeAxes::overlap(c.a, c.b, c.margin), c.overlap);
        // Swapping the outlines must not change the answer.
        EXPECT_EQ(FramingCubeAxes::overlap(c.b, c.a, c.margin), c.overlap);
    }
}
