#pragma once
#include "oldb/IColumn.h"

namespace oldb {

/// Elevations of a model, one DOUBLE per XY cell (index IGrid::getIndex(Vector2s)),
/// or a detached surface from a parser or createTemporarySurface.
class ISurface {
public:
    virtual ~ISurface() = default;
    virtual SurfaceInfo getInfo() = 0;
    virtual SurfaceSettings getSettings() = 0;
    virtual void setSettings(const SurfaceSettings& settings) = 0;
    virtual std::shared_ptr<IColumn> readColumn() = 0;
    virtual void pushColumn(std::shared_ptr<IColumn> column) = 0;
    virtual bool push() = 0;
    virtual bool fetch() = 0;
    virtual Id copy() = 0;
};

}  // namespace oldb
