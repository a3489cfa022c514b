/*
 * Declares the grid that maps cells to flat positions and coordinates and back. Its values are set
 * in the constructor and no method changes them, so one instance can serve many callers.
 */
#pragma once
#include "oldb/IGrid.h"

namespace oldb::impl {

/// Immutable grid; see IGrid for the conventions.
class Grid final : public IGrid {
public:
    explicit Grid(const GridInfo& info);
    GridInfo getInfo() override { return info_; }
    size_t get2DSize() override { return nx_ * ny_; }
    size_t get3DSize() override { return nx_ * ny_ * nz_; }
    size_t getIndex(const Vector3s& indexes) override;
    size_t getIndex(const Vector2s& indexes) override;
    size_t getIndex(const Vector3d& coords) override;
    size_t getIndex(const Vector2d& coords) override;
    Vector2s get2DIndex(const Vector2d& coords) override;
    // Takes a position in the whole grid and drops the layer, whereas get3DIndex takes a position
    // within one layer.
    Vector2s get2DIndex(size_t index3d) override;
    Vector3s get3DIndex(const Vector3d& coords) override;
    Vector3s get3DIndex(size_t index2d) override;
    Vector2d get2DCoords(const Vector2s& indexes) override;
    Vector2d get2DCoords(size_t index2d) override;
    Vector3d get3DCoords(const Vector3s& indexes) override;
    Vector3d get3DCoords(size_t index3d) override;

private:
    /// Cell of a point along each axis; false when outside.
    bool cellOf(double x, double y, double z, bool useZ, Vector3s& out) const;
    Vector2d rotate(double x, double y) const;

    GridInfo info_;
    size_t nx_, ny_, nz_;
    // Cosine and sine of the negated azimuth, computed once. rotate uses them as they are, cellOf
    // with the sign of the sine swapped.
    double cos_, sin_;
};

}  // namespace oldb::impl
