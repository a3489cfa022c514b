// Grid inference and the fit test over the coordinate fields of a parsed CSV.
#include "oldb/parse/Binding.h"
#include "oldb/ImportChecks.h"

namespace oldb {

namespace binding {

// Hands on what readColumn gave when it already holds doubles, so no second conversion is made.
// Text is refused before convert is reached, with the field's name in the message; other types are
// converted.
std::shared_ptr<impl::Column> doubleColumn(IVariable& variable, size_t index)
{
    auto c = variable.readColumn(index);
    auto mine = std::dynamic_pointer_cast<impl::Column>(c);
    if (mine && mine->dataType() == DataType::DOUBLE) return mine;
    if (c->getInfo().dataType == DataType::STRING)
        throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + variable.getInfo().name + "' holds text, not numbers");
    return impl::Column::convert(*c, DataType::DOUBLE);
}

// Checks run from cheap to costly: fields present, each with at least one column, then the values
// themselves. Only column 0 of each field is used, and the three must agree in row count, since a
// row is addressed by one index in all of them.
CoordinateData::CoordinateData(const Vector3v& coords)
{
    if (!coords.x || !coords.y || !coords.z)
        throw IException(ErrorCode::INVALID_ARGUMENT, "The X, Y and Z fields are needed");
    for (auto* v : {coords.x.get(), coords.y.get(), coords.z.get()})
        if (v->getInfo().nColumns == 0)
            throw IException(ErrorCode::INVALID_ARGUMENT, "Coordinate field '" + v->getInfo().name + "' has no values");
    x_ = doubleColumn(*coords.x, 0);
    y_ = doubleColumn(*coords.y, 0);
    z_ = doubleColumn(*coords.z, 0);
    if (x_->size() != y_->size() || x_->size() != z_->size())
        throw IException(ErrorCode::INVALID_ARGUMENT, "The X, Y and Z fields differ in their number of rows");
    // These are raw pointers into the stores of x_, y_ and z_, so columns_ may be used only while
    // this object lives and those columns keep their size.
    columns_.x = std::get<impl::DoubleVector>(x_->store()).data();
    columns_.y = std::get<impl::DoubleVector>(y_->store()).data();
    columns_.z = std::get<impl::DoubleVector>(z_->store()).data();
    columns_.count = x_->size();
}

GridGeometry geometryOf(IGrid& grid)
{
    GridInfo i = grid.getInfo();
    GridGeometry g;
    g.azimuth = i.azimuth;
    g.spacings = i.spacings;
    g.origins = i.origins;
    g.sizes = i.sizes;
    return g;
}

GridInfo infoOf(const GridGeometry& g) { return GridInfo(g.azimuth, g.spacings, g.origins, g.sizes); }

ProgressCallbacks callbacksOf(const std::shared_ptr<IProgress>& progress)
{
    // Without a progress object the callbacks stay as default-constructed. Otherwise each lambda
    // holds its own shared_ptr, which keeps the progress object alive as long as the callbacks.
    ProgressCallbacks cb;
    if (!progress) return cb;
    cb.progress = [progress](void*, double v) { progress->setValue(v); };
    cb.info = [progress](void*, const std::string& t) { progress->setInfo(t); };
    cb.aborted = [progress](void*) { return progress->aborted(); };
    return cb;
}

std::shared_ptr<IModel> modelOf(const P& project, Id modelId)
{
    if (!project) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    return project->getModel(modelId);
}

}  // namespace binding

using binding::CoordinateData;

std::shared_ptr<IGrid> parseGrid(const Vector3v& coords)
{
    std::unique_ptr<CoordinateData> c;
    try {
        // Only the reading of the fields is inside the try. An IException from the inference
        // below, such as the refusal of an oversized grid, reaches the caller. The pointer lets
        // the columns outlive the try block.
        c = std::make_unique<CoordinateData>(coords);
    } catch (const IException&) {
        // Nothing to infer from: the caller switches to entering the grid by hand.
        return nullptr;
    }
    // A grid far too large for the rows is refused with its size (not just "none").
    auto g = parseGridFromCoordinates(c->columns());
    if (!g) return nullptr;
    return createGrid(binding::infoOf(*g));
}

// Unlike parseGrid, this lets the exception for unusable fields through. An axis with a single
// grid line gets a spacing of 0.
Vector3d parseSpacings(const Vector3v& coords)
{
    CoordinateData c(coords);
    return parseSpacingsFromCoordinates(c.columns());
}

Vector3d parseOrigins(const Vector3v& coords, const Vector3d& spacing)
{
    CoordinateData c(coords);
    return parseOriginsFromCoordinates(c.columns(), spacing);
}

Vector3s parseSizes(const Vector3v& coords, const Vector3d& spacing, const Vector3d& origin)
{
    CoordinateData c(coords);
    return parseSizesFromCoordinates(c.columns(), spacing, origin);
}

Vector3d parseSpacings(const Vector3v& coords, double azimuth, const Vector3d& origins)
{
    CoordinateData c(coords);
    return parseSpacingsFromCoordinates(c.columns(), azimuth, origins);
}

Vector3s parseSizes(const Vector3v& coords, double azimuth, const Vector3d& spacing, const Vector3d& origin)
{
    CoordinateData c(coords);
    return parseSizesFromCoordinates(c.columns(), azimuth, spacing, origin);
}

// Unusable coordinate fields count as "does not fit" here, while isValidImportGrid passes their
// exception on and reports progress.
bool isValidGrid(const Vector3v& coords, std::shared_ptr<IGrid> grid)
{
    if (!grid) return false;
    try {
        CoordinateData c(coords);
        return isValidGridFromCoordinates(c.columns(), binding::geometryOf(*grid));
    } catch (const IException&) {
        return false;
    }
}

bool isValidImportGrid(const Vector3v& coords, std::shared_ptr<IGrid> grid, std::shared_ptr<IProgress> progress)
{
    if (!grid) return false;
    ProgressCallbacks cb = binding::callbacksOf(progress);
    CoordinateData c(coords);
    return isValidImportGridFromCoordinates(c.columns(), binding::geometryOf(*grid), &cb);
}

Vector3d parseImportSpacings(const Vector3v& coords, double azimuth, const Vector3d& origins,
                             std::shared_ptr<IProgress> progress)
{
    ProgressCallbacks cb = binding::callbacksOf(progress);
    CoordinateData c(coords);
    return parseImportSpacingsFromCoordinates(c.columns(), azimuth, origins, &cb);
}

// Rows count from 0, and -1 means that no row is off. Without a grid, only rows with a coordinate
// that is not finite are looked for.
int64_t firstRowOffGrid(const Vector3v& coords, std::shared_ptr<IGrid> grid, std::shared_ptr<IProgress> progress)
{
    ProgressCallbacks cb = binding::callbacksOf(progress);
    CoordinateData c(coords);
    GridGeometry g;
    // The geometry is copied to a local, and a null pointer, not an empty geometry, tells the
    // search that no grid was given.
    if (grid) g = binding::geometryOf(*grid);
    const size_t row = firstRowOffGrid(c.columns(), grid ? &g : nullptr, &cb);
    return row == SIZE_MAX ? -1 : static_cast<int64_t>(row);
}

std::vector<GridSpacingHint> parseCoarserSpacings(const Vector3v& coords, std::shared_ptr<IGrid> grid)
{
    std::vector<GridSpacingHint> out;
    if (!grid) return out;
    CoordinateData c(coords);
    for (const CoarserSpacing& s : coarserSpacings(c.columns(), binding::geometryOf(*grid))) {
        GridSpacingHint h;
        h.axis = s.axis;
        h.spacing = s.spacing;
        h.share = s.share;
        // The cast keeps a real row number, because coarserSpacings drops hints that have no row
        // off the coarser lines.
        h.firstRowOff = static_cast<int64_t>(s.firstRowOff);
        out.push_back(h);
    }
    return out;
}

}  // namespace oldb
