#pragma once
#include "oldb/Records.h"

namespace oldb {

/// Immutable geometry of a block model; every call is O(1) and thread-safe.
/// Conventions: linear index x fastest, then y, then z; the origin is the minimum
/// corner; centroid = origin + (i + 0.5) * spacing, then turned clockwise (seen from
/// above) by the azimuth about (ox, oy). A point outside the grid gives the index
/// get3DSize() / get2DSize(); cell indices outside the sizes throw IException 3.
class IGrid {
public:
    virtual ~IGrid() = default;
    virtual GridInfo getInfo() = 0;
    virtual size_t get2DSize() = 0;
    virtual size_t get3DSize() = 0;
    virtual size_t getIndex(const Vector3s& indexes) = 0;
    virtual size_t getIndex(const Vector2s& indexes) = 0;
    virtual size_t getIndex(const Vector3d& coords) = 0;
    virtual size_t getIndex(const Vector2d& coords) = 0;
    virtual Vector2s get2DIndex(const Vector2d& coords) = 0;
    /// (ix, iy) of the column of the block with 3-D index index3d.
    virtual Vector2s get2DIndex(size_t index3d) = 0;
    virtual Vector3s get3DIndex(const Vector3d& coords) = 0;
    /// (ix, iy, 0) of the XY cell with 2-D index index2d.
    virtual Vector3s get3DIndex(size_t index2d) = 0;
    virtual Vector2d get2DCoords(const Vector2s& indexes) = 0;
    virtual Vector2d get2DCoords(size_t index2d) = 0;
    virtual Vector3d get3DCoords(const Vector3s& indexes) = 0;
    virtual Vector3d get3DCoords(size_t index3d) = 0;
};

}  // namespace oldb
