/*
 * Turns a surface's elevation column into a triangle mesh draped over the grid columns. The
 * constructor keeps a failure as text, and buildSurfaceActor later turns it into a warning and a
 * null mesh. Single elevations and the mesh both go through readElevation, which loads the column
 * on first need and keeps it. The mesh is coloured once, when first built, so the colour count has
 * to be set before that.
 */
#include "data/SurfaceView.h"

#include "common/vtk/VtkSurface.h"
#include "data/FailureText.h"

#include <QRegularExpression>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDataSetMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkUniformGrid.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const QString kReadTitle = QStringLiteral("Error read model: ");

/// Index named by the last piece of a surface name, or `fallback`.
int indexFromName(const QString& name, int fallback)
{
    const QString last = name.split(QLatin1Char('.')).last();
    if (last.contains(QLatin1String("TopographySurface")))
        return 0;
    // Takes the first run of digits in the piece: "Phase2Pit10" gives 2.
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(last);
    if (!match.hasMatch())
        return fallback;
    // A run of digits too long for an int fails to convert and gives the fallback too.
    bool ok = false;
    const int number = match.captured(0).toInt(&ok);
    return ok ? number : fallback;
}

}  // namespace

SurfaceView::SurfaceView(QObject* parent, std::shared_ptr<oldb::ISurface> surface, std::shared_ptr<oldb::IGrid> grid,
                         int viewKind, int index)
    : QObject(parent), surface_(std::move(surface)), grid_(std::move(grid)), viewKind_(viewKind), index_(index)
{
    for (const QColor& c : {QColor(0, 0, 255), QColor(0, 255, 255), QColor(0, 255, 0), QColor(255, 255, 0),
                            QColor(255, 0, 0)})
        colors_.addColor(c);
    // Nothing can be connected to `warning` while the object is being constructed, so a failure is
    // stored instead of emitted.
    try {
        if (!grid_)
            throw std::runtime_error("The model has no grid.");
        gridInfo_ = grid_->getInfo();
        if (viewKind_ == 0) {
            if (!surface_)
                throw std::runtime_error("The surface cannot be read.");
            const std::string name = surface_->getInfo().name;
            index_ = indexFromName(QString::fromUtf8(name.data(), int(name.size())), index_);
        }
    } catch (...) {
        failureText_ = failure::currentText();
    }
}

SurfaceView::~SurfaceView() = default;

void SurfaceView::setColorCount(int count)
{
    colorCount_ = count;
}

double SurfaceView::colorPosition() const
{
    // With 5 colours, index 3 gives 2 / 4 = 0.5. A count of 1 would divide by zero, and the
    // initial -1 means no count was set; both take the other formula, where index 1 gives 0.9.
    if (colorCount_ >= 2)
        return double(index_ - 1) / double(colorCount_ - 1);
    return double(index_) - 0.1;
}

void SurfaceView::setCutValue(double value)
{
    if (std::isnan(value))
        return;
    // Clamped first because casting a double outside the int range is undefined. 49.9 becomes 49
    // and -0.5 becomes 0; the value is not held to 0..100.
    cutValue_ = int(std::trunc(std::clamp(value, double(std::numeric_limits<int>::min()),
                                          double(std::numeric_limits<int>::max()))));
}

double SurfaceView::readElevation(uint64_t i, uint64_t j)
{
    if (!column_) {
        if (!surface_ || !grid_)
            throw std::runtime_error("The surface cannot be read.");
        // After a failed read the pointer stays null, so the next call tries again.
        column_ = surface_->readColumn();
        if (!column_)
            throw std::runtime_error("The surface has no elevations.");
    }
    const oldb::Data value = column_->getData(grid_->getIndex(oldb::Vector2s{i, j}));
    if (const double* elevation = std::get_if<double>(&value))
        return *elevation;
    throw std::runtime_error("The elevations of the surface are not decimal numbers.");
}

double SurfaceView::elevationAt(uint64_t i, uint64_t j)
{
    try {
        return readElevation(i, j);
    } catch (...) {
        emit warning(kReadTitle, failure::currentText());
        return std::numeric_limits<double>::quiet_NaN();
    }
}

QSharedPointer<VtkSurface> SurfaceView::buildSurfaceActor()
{
    if (surfaceObject_)
        return surfaceObject_;

    const uint64_t nx = gridInfo_.sizes.x, ny = gridInfo_.sizes.y;
    // One read per grid column; each corner then takes its neighbour's value.
    std::vector<double> elevations(size_t(nx * ny));
    try {
        // Rethrown here so that a failed construction takes the same path as a failed read, before
        // the unread grid sizes matter.
        if (!failureText_.isEmpty())
            throw std::runtime_error(failureText_.toStdString());
        // Calls readElevation rather than elevationAt, so the first bad cell ends the build with
        // one warning instead of one per cell.
        for (uint64_t j = 0; j < ny; ++j)
            for (uint64_t i = 0; i < nx; ++i)
                elevations[size_t(i + nx * j)] = readElevation(i, j);
    } catch (...) {
        emit warning(kReadTitle, failure::currentText());
        return {};
    }
    // The far edge has no neighbour and repeats the last column: with nx = 4, i + 1 = 4 reads
    // column 3. The loops below call this only when nx and ny are at least 1, so nx - 1 cannot
    // wrap.
    const auto at = [&](uint64_t i, uint64_t j) {
        return elevations[size_t(std::min(i, nx - 1) + nx * std::min(j, ny - 1))];
    };

    const double sx = gridInfo_.spacings.x, sy = gridInfo_.spacings.y;
    const double ox = gridInfo_.origins.x, oy = gridInfo_.origins.y, oz = gridInfo_.origins.z;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    // Each column owns its four corners: a 3 x 2 grid takes 24 points, 12 triangles and 36
    // indices. Neighbours still meet without gaps, as a corner's height depends only on its (i,
    // j).
    points->SetNumberOfPoints(vtkIdType(4 * nx * ny));
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->AllocateExact(vtkIdType(2 * nx * ny), vtkIdType(6 * nx * ny));
    vtkIdType k = 0;
    for (uint64_t i = 0; i < nx; ++i) {
        for (uint64_t j = 0; j < ny; ++j) {
            const double x0 = ox + sx * double(i), x1 = x0 + sx;
            const double y0 = oy + sy * double(j), y1 = y0 + sy;
            points->SetPoint(k, x0, y0, at(i, j));
            points->SetPoint(k + 1, x1, y0, at(i + 1, j));
            points->SetPoint(k + 2, x0, y1, at(i, j + 1));
            points->SetPoint(k + 3, x1, y1, at(i + 1, j + 1));
            // Both triangles run counter-clockwise seen from above (for positive spacings), which
            // keeps their normals on one side.
            const vtkIdType first[3] = {k, k + 1, k + 2}, second[3] = {k + 1, k + 3, k + 2};
            cells->InsertNextCell(3, first);
            cells->InsertNextCell(3, second);
            k += 4;
        }
    }
    if (gridInfo_.azimuth != 0.0) {
        auto turn = vtkSmartPointer<vtkTransform>::New();
        // VTK applies the last call first: points move to the origin, turn, then move back. The
        // minus sign makes a positive azimuth turn clockwise from above, so at 90 an offset of (1,
        // 0) becomes (0, -1).
        turn->Translate(ox, oy, oz);
        turn->RotateWXYZ(-gridInfo_.azimuth, 0.0, 0.0, 1.0);
        turn->Translate(-ox, -oy, -oz);
        auto turned = vtkSmartPointer<vtkPoints>::New();
        turned->SetDataTypeToDouble();
        turn->TransformPoints(points, turned);
        points = turned;
    }

    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputData(mesh);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->PickableOn();
    const QColor color = colors_.colorAt(colorPosition());
    actor->GetProperty()->SetColor(color.redF(), color.greenF(), color.blueF());
    actor->GetProperty()->SetOpacity(0.5);

    auto grid = vtkSmartPointer<vtkUniformGrid>::New();
    // Extents count points, so 0..n spans n cells.
    grid->SetExtent(0, int(gridInfo_.sizes.x), 0, int(gridInfo_.sizes.y), 0, int(gridInfo_.sizes.z));
    grid->SetSpacing(sx, gridInfo_.spacings.y, gridInfo_.spacings.z);
    grid->SetOrigin(ox, oy, oz);

    surfaceObject_ = QSharedPointer<VtkSurface>::create(actor, mapper, grid);
    surfaceObject_->setData(mesh);
    return surfaceObject_;
}
