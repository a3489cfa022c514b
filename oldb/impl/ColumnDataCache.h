/*
 * Declares the column cache: three maps, one for each kind of owner, behind a single mutex that
 * every lookup, insertion and clear takes.
 */
#pragma once
#include "oldb/IColumnDataCache.h"

#include <map>
#include <mutex>
#include <tuple>

namespace oldb::impl {

/// Cache of columns by the identity of their owner; no eviction until a clear.
class ColumnDataCache final : public IColumnDataCache {
public:
    std::shared_ptr<IColumn> readVariable(std::shared_ptr<IVariable> variable, size_t columnIndex) override;
    std::shared_ptr<IColumn> readSurface(std::shared_ptr<ISurface> surface) override;
    std::shared_ptr<IColumn> readIndicator(std::shared_ptr<IResult> result, const ResultIndicatorKey& key) override;
    void clear() override;
    void clearVariables() override;
    void clearSurfaces() override;
    void clearIndicators() override;

private:
    std::mutex mutex_;
    // The key runs owner address, model id, field id, column index; the ids are 0 for a detached
    // object, which its address alone identifies.
    std::map<std::tuple<uintptr_t, Id, Id, size_t>, std::shared_ptr<IColumn>> variables_;
    std::map<std::tuple<uintptr_t, Id, Id>, std::shared_ptr<IColumn>> surfaces_;
    std::map<std::tuple<uintptr_t, Id, ResultIndicatorKey>, std::shared_ptr<IColumn>> indicators_;
};

}  // namespace oldb::impl
