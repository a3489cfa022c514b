#pragma once
#include "oldb/IColumn.h"

#include <atomic>
#include <sys/mman.h>
#include <variant>

namespace oldb::impl {

/// Allocates large columns straight from the kernel in huge pages and leaves
/// default-constructed numbers unset, so that a column read touches each page once, on
/// the thread that fills it.
template <class T>
struct ColumnAllocator {
    using value_type = T;
    ColumnAllocator() = default;
    template <class U>
    ColumnAllocator(const ColumnAllocator<U>&) noexcept {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n) noexcept;
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
        else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ColumnAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const ColumnAllocator<U>&) const noexcept { return false; }
};

using IntVector = std::vector<int32_t, ColumnAllocator<int32_t>>;
using DoubleVector = std::vector<double, ColumnAllocator<double>>;
using TextVector = std::vector<std::string>;

/// The library's one column class: contiguous typed values held in memory.
class Column final : public IColumn {
public:
    using Store = std::variant<IntVector, DoubleVector, TextVector>;

    /// `size` values, each 0, 0.0 or "".
    Column(DataType type, size_t size);
    /// `size` values left unset (numbers) for a reader that fills every one.
    static std::shared_ptr<Column> unfilled(DataType type, size_t size);
    explicit Column(Store values);

    ColumnInfo getInfo() override;
    Data getData(size_t index) override;
    void setData(size_t index, const Data& data) override;
    const void* getRawData() override;
    std::shared_ptr<IColumn> getRange(size_t first, size_t count) override;
    Data getMinData(std::shared_ptr<IColumn> isValidColumn) override;
    Data getMinData() override;
    Data getMaxData(std::shared_ptr<IColumn> isValidColumn) override;
    Data getMaxData() override;

    DataType dataType() const { return static_cast<DataType>(store_.index()); }
    size_t size() const;
    Store& store() { return store_; }
    const Store& store() const { return store_; }
    /// Set by every write (also by handing out the raw address).
    bool modified() const { return modified_; }
    void setModified(bool m) { modified_ = m; }

    /// A copy of any column converted to `type`.
    static std::shared_ptr<Column> convert(IColumn& source, DataType type);
    static Data convertValue(const Data& value, DataType type);

private:
    Data extreme(IColumn* isValid, bool wantMin);

    Store store_;
    std::atomic<bool> modified_{false};
};

}  // namespace oldb::impl
