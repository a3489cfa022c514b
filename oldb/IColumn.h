#pragma once
#include "oldb/Records.h"

namespace oldb {

/// One typed column of values: a column of a field, the elevations of a surface or an
/// indicator of a result. Storage is contiguous (int32_t[], double[] or std::string[])
/// and never moves for the object's life. A column is a plain value store: it is not
/// locked, so one column object must not be written from two threads at once.
class IColumn {
public:
    virtual ~IColumn() = default;
    virtual ColumnInfo getInfo() = 0;
    /// The value at index; IException 3 when index >= size.
    virtual Data getData(size_t index) = 0;
    /// Stores the value, converting another alternative (int <-> double by rounding,
    /// text by parsing, anything to text by printing); IException 3 on a bad index
    /// or text that is not a number.
    virtual void setData(size_t index, const Data& data) = 0;
    /// Address of the first value; writes through it count as changes of the column.
    virtual const void* getRawData() = 0;
    /// Copies values [first, first + count) into a new detached column (slot 5).
    virtual std::shared_ptr<IColumn> getRange(size_t first, size_t count) = 0;
    /// Smallest value over the cells whose validity value is non-zero; NaN ignored.
    /// Without countable value: the type's DATA_TYPES_MAX_VALUES entry.
    virtual Data getMinData(std::shared_ptr<IColumn> isValidColumn) = 0;
    virtual Data getMinData() = 0;
    /// Largest value, likewise; without countable value the DATA_TYPES_MIN_VALUES entry.
    virtual Data getMaxData(std::shared_ptr<IColumn> isValidColumn) = 0;
    virtual Data getMaxData() = 0;
};

}  // namespace oldb
