#pragma once
#include "oldb/IColumn.h"

namespace oldb {

/// A field of a model (one or more columns of one value per grid cell), or a detached
/// field made by a parser or createTemporaryVariable. Thread-safe for model fields
/// (project lock); detached ones belong to one thread.
class IVariable {
public:
    virtual ~IVariable() = default;
    virtual VariableInfo getInfo() = 0;
    virtual VariableSettings getSettings() = 0;
    /// Pending until the model's (or this variable's) push.
    virtual void setSettings(const VariableSettings& settings) = 0;
    /// Column `index`, read from storage on first use and then shared between callers;
    /// changes made to it are persisted by push. IException 3 when index >= nColumns.
    virtual std::shared_ptr<IColumn> readColumn(size_t index) = 0;
    /// Values [first, first + count) of column `index`, read without the rest.
    virtual std::shared_ptr<IColumn> readColumnRange(size_t index, size_t first, size_t count) = 0;
    /// Persists a column at once (type converted to the field's data type).
    virtual void pushColumn(size_t index, std::shared_ptr<IColumn> column) = 0;
    virtual bool push() = 0;
    virtual bool fetch() = 0;
    /// Copy within the same model; returns the new id.
    virtual Id copy() = 0;
};

}  // namespace oldb
