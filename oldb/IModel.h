#pragma once
#include "oldb/IGrid.h"
#include "oldb/ISurface.h"
#include "oldb/IVariable.h"

namespace oldb {

/// A block model: its grid, fields and surfaces. Every field holds one value per
/// grid cell; field 1 is "isValid" (INT, 1 where a block exists).
class IModel {
public:
    static constexpr uint32_t IS_VALID_ID = 1;

    virtual ~IModel() = default;
    virtual ModelInfo getInfo() = 0;
    virtual std::shared_ptr<IGrid> getGrid() = 0;
    virtual ModelSettings getSettings() = 0;
    virtual void setSettings(const ModelSettings& settings) = 0;
    virtual bool hasVariable(Id id) = 0;
    /// IException 4 when the id names no field of the model.
    virtual std::shared_ptr<IVariable> getVariable(Id id) = 0;
    /// Every field in database order; the filter runs on the calling thread, without
    /// the project lock held.
    virtual std::vector<Id> getVariableIds(Filter<IVariable> filter = {}) = 0;
    virtual bool hasSurface(Id id) = 0;
    virtual std::shared_ptr<ISurface> getSurface(Id id) = 0;
    virtual std::vector<Id> getSurfaceIds(Filter<ISurface> filter = {}) = 0;
    /// Persists the model's settings and configuration and the pending changes of its
    /// fields and surfaces.
    virtual bool push() = 0;
    virtual bool fetch() = 0;
    virtual Id copy() = 0;
    /// Adds a detached field whose rows are placed into the cells given by the
    /// coordinate fields of the same rows; IException 7 for a row outside the grid or
    /// two rows in one cell.
    virtual Id createVariable(const Vector3v& coords, std::shared_ptr<IVariable> variable) = 0;
    /// Adds a detached field whose values already follow the grid's cell order.
    virtual Id createVariable(std::shared_ptr<IVariable> variable) = 0;
    /// False when refused ("isValid", a coordinate, or needed by a queued scenario or
    /// a scenario with a result).
    virtual bool eraseVariable(Id id) = 0;
    virtual Id createSurface(std::shared_ptr<ISurface> surface) = 0;
    virtual bool eraseSurface(Id id) = 0;
    /// IException 3 unless orderedIds is a permutation of the current ids.
    virtual void reorderVariables(const std::vector<Id>& orderedIds) = 0;
    virtual void reorderSurfaces(const std::vector<Id>& orderedIds) = 0;
};

}  // namespace oldb
