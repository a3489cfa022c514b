#pragma once
// A read-only view of a numeric column as doubles, for code that walks result fields.

#include "oldb/IColumn.h"

#include <cmath>
#include <memory>

namespace oldb::impl {

/// Reads an INT or DOUBLE column through its raw data; a text column, an absent column
/// or an index past the end reads as `missing`.
struct ColumnView {
    std::shared_ptr<IColumn> column;
    const void* data = nullptr;
    DataType type = DataType::DOUBLE;
    size_t size = 0;
    double missing = std::nan("");

    explicit ColumnView(std::shared_ptr<IColumn> c = nullptr, double missingValue = std::nan(""))
        : column(std::move(c)), missing(missingValue)
    {
        if (!column)
            return;
        const ColumnInfo info = column->getInfo();
        type = info.dataType;
        size = info.size;
        if (type != DataType::STRING)
            data = column->getRawData();
    }
    double at(size_t i) const
    {
        if (!data || i >= size)
            return missing;
        if (type == DataType::INT)
            return static_cast<const int32_t*>(data)[i];
        return static_cast<const double*>(data)[i];
    }
};

}  // namespace oldb::impl
