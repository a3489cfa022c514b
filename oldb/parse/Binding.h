#pragma once
// Helpers shared by the files that bind the parsing core to projects, models and
// fields. Internal to the library.

#include "oldb/oldb.h"
#include "oldb/impl/Column.h"
#include "oldb/impl/Core.h"
#include "oldb/parse/GridInference.h"

#include <memory>
#include <vector>

namespace oldb::binding {

/// The three coordinate fields as borrowed double arrays; keeps the converted columns
/// alive as long as the object lives.
class CoordinateData {
public:
    /// IException 3 when a field is missing, has no column or the three differ in rows.
    explicit CoordinateData(const Vector3v& coords);
    const CoordinateColumns& columns() const { return columns_; }

private:
    std::shared_ptr<impl::Column> x_, y_, z_;
    CoordinateColumns columns_;
};

/// Column `index` of a field as DOUBLE values (shared when it already is one).
std::shared_ptr<impl::Column> doubleColumn(IVariable& variable, size_t index);

GridGeometry geometryOf(IGrid& grid);
GridInfo infoOf(const GridGeometry& geometry);

/// Callbacks that drive an IProgress tracker (which may be null: no callbacks).
ProgressCallbacks callbacksOf(const std::shared_ptr<IProgress>& progress);

/// The project's model, or IException 3/4 for no project or an unknown model.
std::shared_ptr<IModel> modelOf(const P& project, Id modelId);

/// Places the rows of every field into the cells of `model` their coordinates fall into
/// and sets "isValid" there; all or nothing (the fields already added are taken back
/// through `core`). The one placement behind createVariables and IModel::createVariable.
std::vector<Id> placeVariables(IModel& model, Id modelId, impl::Core& core, const Vector3v& coords,
                               const std::vector<std::shared_ptr<IVariable>>& variables,
                               ProgressCallbacks* callbacks);

}  // namespace oldb::binding
