#pragma once
// Regular block grids from block centroids: inference of azimuth, spacings, origins
// and sizes, the fit test, and the placement of rows into cells.
//
// Conventions: cell (ix, iy, iz) has linear index ix + nx * (iy + ny * iz) (x
// fastest); the origin is the grid's minimum corner; the centroid of a cell is
// origin + (i + 0.5) * spacing in the grid's own frame, turned clockwise (seen from
// above) by the azimuth in degrees about (ox, oy):
//   x' = ox + (x - ox) cos a - (y - oy) sin a,  y' = oy + (x - ox) sin a + (y - oy) cos a,
//   a = -azimuth * pi / 180.
// A point lies in the cell floor((p - origin) / spacing) of the unrotated offset. A row
// fits a grid when it lies inside it and within 1 % of the spacing of its cell's
// centroid along each axis (CSV coordinates of turned grids are usually rounded to
// millimetres, far more than a relative 1e-6 allows). Coordinates that agree within
// 5 mm are taken as one grid line when spacings are inferred.

#include "oldb/Types.h"
#include "oldb/impl/ColumnAllocator.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace oldb {

/// Borrowed block centroids, one value per row in each array.
struct CoordinateColumns {
    const double* x = nullptr;
    const double* y = nullptr;
    const double* z = nullptr;
    size_t count = 0;
};

/// Geometry of a regular grid, fields in the order of GridInfo.
struct GridGeometry {
    double azimuth = 0.0;  ///< degrees, clockwise seen from above
    Vector3d spacings;     ///< block sizes, metres
    Vector3d origins;      ///< minimum corner, metres
    Vector3s sizes;        ///< block counts

    size_t size2D() const { return sizes.x * sizes.y; }
    size_t size3D() const { return sizes.x * sizes.y * sizes.z; }
    size_t index(const Vector3s& cell) const { return cell.x + sizes.x * (cell.y + sizes.y * cell.z); }
    /// Cell containing the point; false when it lies outside the grid.
    bool cellOf(const Vector3d& point, Vector3s& cell) const;
    /// Centroid of a cell in world coordinates.
    Vector3d centroid(const Vector3s& cell) const;
};

/// Block sizes at azimuth 0; 0 along an axis whose coordinates take one value.
Vector3d parseSpacingsFromCoordinates(const CoordinateColumns& coords);
/// Minimum corner at azimuth 0 for the given spacings.
Vector3d parseOriginsFromCoordinates(const CoordinateColumns& coords, const Vector3d& spacing);
/// Block counts at azimuth 0 that reach the largest coordinates. IException code 3
/// for a spacing that is not positive.
Vector3s parseSizesFromCoordinates(const CoordinateColumns& coords, const Vector3d& spacing,
                                   const Vector3d& origin);
/// Block sizes in the frame turned by `azimuth` about `origins`.
Vector3d parseSpacingsFromCoordinates(const CoordinateColumns& coords, double azimuth,
                                      const Vector3d& origins);
/// Block counts in the turned frame. IException code 3 for a spacing that is not positive.
Vector3s parseSizesFromCoordinates(const CoordinateColumns& coords, double azimuth,
                                   const Vector3d& spacing, const Vector3d& origin);
/// True when there are rows and every row fits a cell of the grid.
bool isValidGridFromCoordinates(const CoordinateColumns& coords, const GridGeometry& grid);
/// The same with progress; IException code 9 when aborted.
bool isValidImportGridFromCoordinates(const CoordinateColumns& coords, const GridGeometry& grid,
                                      ProgressCallbacks* callbacks);
/// parseSpacings with rotation, with progress; IException code 9 when aborted.
Vector3d parseImportSpacingsFromCoordinates(const CoordinateColumns& coords, double azimuth,
                                            const Vector3d& origins,
                                            ProgressCallbacks* callbacks);
/// A grid of more cells per row than this, and whose one field of doubles would take
/// more than kMaxSparseBytes, is not inferred: the rows are too scattered for it.
inline constexpr double kMaxCellsPerRow = 1000.0;
inline constexpr double kMaxSparseBytes = 1e9;

/// Infers the whole grid, the azimuth included; empty when no grid fits the rows. An
/// axis along which all rows share one coordinate gets one block, as large as the
/// largest spacing inferred along the other axes. IException code 3, giving the grid's
/// size and the memory a field of it takes, when it has more than kMaxCellsPerRow cells
/// per row and a field of it takes more than kMaxSparseBytes.
std::optional<GridGeometry> parseGridFromCoordinates(const CoordinateColumns& coords);
/// The same without the size rule.
std::optional<GridGeometry> inferGrid(const CoordinateColumns& coords);

/// The first row (counted from 0) that lacks a coordinate or fits no cell of `grid`;
/// SIZE_MAX when every row fits. Without a grid only missing coordinates count.
/// IException code 9 when aborted.
size_t firstRowOffGrid(const CoordinateColumns& coords, const GridGeometry* grid,
                       ProgressCallbacks* callbacks = nullptr);

/// A block size coarser than a grid's that most rows follow along one axis of its frame.
struct CoarserSpacing {
    int axis = 0;           ///< 0, 1, 2: the grid's x, y, z
    double spacing = 0.0;   ///< a whole multiple of the grid's spacing along that axis
    double share = 0.0;     ///< share of the rows on its grid lines
    size_t firstRowOff = 0; ///< first row (from 0) off those lines
};
/// Rows that lie on a few lines off an otherwise coarse pattern make the inferred spacing
/// the common step of all: one row 1 m off a 30 m pattern gives 1 m blocks. Per axis,
/// the coarsest multiple of the grid's spacing whose lines hold at least
/// kCoarserSpacingShare of the rows, when some rows lie off it.
std::vector<CoarserSpacing> coarserSpacings(const CoordinateColumns& coords, const GridGeometry& grid);
inline constexpr double kCoarserSpacingShare = 0.9;

/// Cell index of each row, in memory mapped in one go and not zeroed (8 bytes a row;
/// taken one page fault at a time, it costs more than placing the rows).
using RowCells = std::vector<size_t, impl::ColumnAllocator<size_t>>;

/// Linear cell index of every row, for placing rows into a model. IException code 7
/// naming the first row (counted from 1) that lacks a coordinate, lies off the grid,
/// or shares a cell with an earlier row; code 3 for a grid without blocks or of more
/// than 2^32 blocks; code 9 when aborted.
RowCells placeRowsInGrid(const CoordinateColumns& coords, const GridGeometry& grid,
                         ProgressCallbacks* callbacks = nullptr);

}  // namespace oldb
