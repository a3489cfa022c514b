#pragma once
#include "oldb/IColumn.h"
#include "oldb/impl/ColumnAllocator.h"

#include <atomic>
#include <variant>

namespace oldb::impl {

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
