/*
 * Converts between cell indexes, flat positions and world coordinates for a regular grid that may
 * be turned about its origin. Going to coordinates, a cell centre is computed in the unturned grid
 * and then rotated; going back, cellOf undoes the rotation and divides by the spacings. Bad
 * indexes throw, while points outside the grid give a value past the end: the cell count, or the
 * sizes per axis.
 */
#include "oldb/impl/Grid.h"

#include <cmath>

namespace oldb::impl {

namespace {
[[noreturn]] void badCell(const std::string& what)
{
    throw IException(ErrorCode::INVALID_ARGUMENT, "The cell " + what + " is outside the grid");
}
std::string str(size_t x, size_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
}  // namespace

Grid::Grid(const GridInfo& info)
    : info_(info), nx_(info.sizes.x), ny_(info.sizes.y), nz_(info.sizes.z)
{
    // The grid turns clockwise seen from above: a = -azimuth.
    double a = -info.azimuth * M_PI / 180.0;
    // For azimuth 90, cos_ is about 0 and sin_ is -1, so a point one unit along x from the origin
    // moves to one unit along -y.
    cos_ = std::cos(a);
    sin_ = std::sin(a);
}

Vector2d Grid::rotate(double x, double y) const
{
    double ox = info_.origins.x, oy = info_.origins.y;
    return {ox + (x - ox) * cos_ - (y - oy) * sin_, oy + (x - ox) * sin_ + (y - oy) * cos_};
}

bool Grid::cellOf(double x, double y, double z, bool useZ, Vector3s& out) const
{
    double ox = info_.origins.x, oy = info_.origins.y;
    // Undo the rotation: turn by -a.
    double dx = x - ox, dy = y - oy;
    double ux = dx * cos_ + dy * sin_;
    double uy = -dx * sin_ + dy * cos_;
    // Cells are half open: with spacing 10 and 3 cells, offset 25 gives cell 2 and offset 30 is
    // outside. The range is tested on the double, because casting a negative or too large value to
    // size_t is undefined.
    auto axis = [](double offset, double spacing, size_t n, size_t& i) {
        if (!(spacing > 0) || !std::isfinite(offset)) return false;
        double f = std::floor(offset / spacing);
        if (f < 0 || f >= static_cast<double>(n)) return false;
        i = static_cast<size_t>(f);
        return true;
    };
    if (!axis(ux, info_.spacings.x, nx_, out.x) || !axis(uy, info_.spacings.y, ny_, out.y)) return false;
    out.z = 0;
    if (useZ && !axis(z - info_.origins.z, info_.spacings.z, nz_, out.z)) return false;
    return true;
}

size_t Grid::getIndex(const Vector3s& i)
{
    if (i.x >= nx_ || i.y >= ny_ || i.z >= nz_) badCell("(" + std::to_string(i.x) + ", " + std::to_string(i.y) + ", " + std::to_string(i.z) + ")");
    // x runs fastest, then y, then z. With nx_ 4 and ny_ 3, cell (1, 2, 1) gives 1 + 4 * (2 + 3 *
    // 1) = 21.
    return i.x + nx_ * (i.y + ny_ * i.z);
}
size_t Grid::getIndex(const Vector2s& i)
{
    if (i.x >= nx_ || i.y >= ny_) badCell(str(i.x, i.y));
    return i.x + nx_ * i.y;
}
size_t Grid::getIndex(const Vector3d& c)
{
    Vector3s i;
    if (!cellOf(c.x, c.y, c.z, true, i)) return get3DSize();
    return i.x + nx_ * (i.y + ny_ * i.z);
}
size_t Grid::getIndex(const Vector2d& c)
{
    Vector3s i;
    if (!cellOf(c.x, c.y, 0, false, i)) return get2DSize();
    return i.x + nx_ * i.y;
}
Vector2s Grid::get2DIndex(const Vector2d& c)
{
    Vector3s i;
    if (!cellOf(c.x, c.y, 0, false, i)) return {nx_, ny_};
    return {i.x, i.y};
}
Vector2s Grid::get2DIndex(size_t index3d)
{
    // Also keeps the modulo below from dividing by zero, since a grid without cells rejects every
    // index.
    if (index3d >= get3DSize()) badCell(std::to_string(index3d));
    size_t xy = index3d % (nx_ * ny_);
    return {xy % nx_, xy / nx_};
}
Vector3s Grid::get3DIndex(const Vector3d& c)
{
    Vector3s i;
    if (!cellOf(c.x, c.y, c.z, true, i)) return {nx_, ny_, nz_};
    return i;
}
Vector3s Grid::get3DIndex(size_t index2d)
{
    if (index2d >= get2DSize()) badCell(std::to_string(index2d));
    return {index2d % nx_, index2d / nx_, 0};
}
Vector2d Grid::get2DCoords(const Vector2s& i)
{
    if (i.x >= nx_ || i.y >= ny_) badCell(str(i.x, i.y));
    // Adding 0.5 picks the centre: origin 100, spacing 10 and index 2 give 125 before the
    // rotation.
    return rotate(info_.origins.x + (i.x + 0.5) * info_.spacings.x, info_.origins.y + (i.y + 0.5) * info_.spacings.y);
}
Vector2d Grid::get2DCoords(size_t index2d) { auto i = get3DIndex(index2d); return get2DCoords(Vector2s{i.x, i.y}); }
Vector3d Grid::get3DCoords(const Vector3s& i)
{
    if (i.z >= nz_) badCell(std::to_string(i.z));
    Vector2d xy = get2DCoords(Vector2s{i.x, i.y});
    return {xy.x, xy.y, info_.origins.z + (i.z + 0.5) * info_.spacings.z};
}
Vector3d Grid::get3DCoords(size_t index3d)
{
    if (index3d >= get3DSize()) badCell(std::to_string(index3d));
    // Inverse of getIndex: with 4 by 3 cells per layer, 21 leaves 9, so x is 1, y is 2 and z is 21
    // / 12 = 1.
    size_t xy = index3d % (nx_ * ny_);
    return get3DCoords(Vector3s{xy % nx_, xy / nx_, index3d / (nx_ * ny_)});
}

}  // namespace oldb::impl
