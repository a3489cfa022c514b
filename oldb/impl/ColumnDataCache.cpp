/*
 * Remembers columns that were read for fields, surfaces and result indicators, so that a repeated
 * request gets the same column back without another read. Each read method builds a key from the
 * owner's identity, looks it up under the lock, reads with the lock released on a miss, and locks
 * again to store what it read. The three maps share one mutex and hold strong references, so a
 * column stays in memory at least until its map is cleared.
 */
#include "oldb/impl/ColumnDataCache.h"

#include "oldb/impl/Objects.h"

namespace oldb::impl {

namespace {
/// Identity of a field or surface: its project and ids, or the detached object itself.
std::tuple<uintptr_t, Id, Id> owner(IVariable& v)
{
    // Handles are compared by project core, model id and field id rather than by their own
    // address, so two handles onto the same field share one cache entry.
    if (auto* a = dynamic_cast<VariableImpl*>(&v)) return {reinterpret_cast<uintptr_t>(a->core()), a->modelId(), a->getInfo().id};
    return {reinterpret_cast<uintptr_t>(&v), 0, 0};
}
std::tuple<uintptr_t, Id, Id> owner(ISurface& s)
{
    if (auto* a = dynamic_cast<SurfaceImpl*>(&s)) return {reinterpret_cast<uintptr_t>(a->core()), a->modelId(), a->getInfo().id};
    return {reinterpret_cast<uintptr_t>(&s), 0, 0};
}
}  // namespace

std::shared_ptr<IColumn> ColumnDataCache::readVariable(std::shared_ptr<IVariable> variable, size_t columnIndex)
{
    if (!variable) throw IException(ErrorCode::INVALID_ARGUMENT, "No field given");
    auto [o, m, v] = owner(*variable);
    auto key = std::make_tuple(o, m, v, columnIndex);
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = variables_.find(key);
        if (it != variables_.end()) return it->second;
    }
    auto c = variable->readColumn(columnIndex);
    std::lock_guard<std::mutex> g(mutex_);
    // If another thread stored the same key during the unlocked read, emplace leaves that entry in
    // place and returns it; both callers then hold one column and the second copy is dropped.
    return variables_.emplace(key, c).first->second;
}

std::shared_ptr<IColumn> ColumnDataCache::readSurface(std::shared_ptr<ISurface> surface)
{
    if (!surface) throw IException(ErrorCode::INVALID_ARGUMENT, "No surface given");
    auto key = owner(*surface);
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = surfaces_.find(key);
        if (it != surfaces_.end()) return it->second;
    }
    auto c = surface->readColumn();
    std::lock_guard<std::mutex> g(mutex_);
    return surfaces_.emplace(key, c).first->second;
}

std::shared_ptr<IColumn> ColumnDataCache::readIndicator(std::shared_ptr<IResult> result, const ResultIndicatorKey& key)
{
    if (!result) throw IException(ErrorCode::INVALID_ARGUMENT, "No result given");
    uintptr_t o = reinterpret_cast<uintptr_t>(result.get());
    // A result that is no ResultImpl is known by its own address, with 0 in the scenario's place.
    Id sid = 0;
    if (auto* r = dynamic_cast<ResultImpl*>(result.get())) {
        o = reinterpret_cast<uintptr_t>(r->core());
        sid = r->scenarioId();
    }
    auto k = std::make_tuple(o, sid, key);
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = indicators_.find(k);
        if (it != indicators_.end()) return it->second;
    }
    auto c = result->readIndicator(key);
    std::lock_guard<std::mutex> g(mutex_);
    return indicators_.emplace(k, c).first->second;
}

// Clearing drops only the cache's references: a column that a caller still holds lives on, and the
// next read fetches a new one.
void ColumnDataCache::clear()
{
    std::lock_guard<std::mutex> g(mutex_);
    variables_.clear();
    surfaces_.clear();
    indicators_.clear();
}
void ColumnDataCache::clearVariables()
{
    std::lock_guard<std::mutex> g(mutex_);
    variables_.clear();
}
void ColumnDataCache::clearSurfaces()
{
    std::lock_guard<std::mutex> g(mutex_);
    surfaces_.clear();
}
void ColumnDataCache::clearIndicators()
{
    std::lock_guard<std::mutex> g(mutex_);
    indicators_.clear();
}

}  // namespace oldb::impl
