#pragma once
#include "oldb/IResult.h"
#include "oldb/ISurface.h"
#include "oldb/IVariable.h"

namespace oldb {

/// Keeps columns read from fields (by model, field and column), surfaces (by model and
/// surface) and indicators (by result object and key) until cleared; columns handed
/// out stay valid after a clear. Thread-safe.
class IColumnDataCache {
public:
    virtual ~IColumnDataCache() = default;
    virtual std::shared_ptr<IColumn> readVariable(std::shared_ptr<IVariable> variable, size_t columnIndex = 0) = 0;
    virtual std::shared_ptr<IColumn> readSurface(std::shared_ptr<ISurface> surface) = 0;
    virtual std::shared_ptr<IColumn> readIndicator(std::shared_ptr<IResult> result, const ResultIndicatorKey& key) = 0;
    virtual void clear() = 0;
    virtual void clearVariables() = 0;
    virtual void clearSurfaces() = 0;
    virtual void clearIndicators() = 0;
};

}  // namespace oldb
