/*
 * Builds and edits fields and surfaces whose values live in shared in-memory columns. The field
 * constructor requires columns of one data type and one length, and pushColumn keeps to that by
 * converting and measuring a new column before swapping it in. Reads hand out the held column
 * itself or a clamped range of it. Copying is refused with an exception, as there is no model to
 * put the copy in.
 */
#include "oldb/impl/Detached.h"

namespace oldb::impl {

DetachedVariable::DetachedVariable(VariableInfo info, std::vector<std::shared_ptr<Column>> columns)
    : info_(std::move(info)), columns_(std::move(columns))
{
    size_t n = columns_.empty() ? 0 : columns_[0]->size();
    for (auto& c : columns_) {
        if (!c) throw IException(ErrorCode::INVALID_ARGUMENT, "A column of field '" + info_.name + "' is missing");
        if (c->dataType() != info_.dataType)
            throw IException(ErrorCode::INVALID_ARGUMENT, "The columns of field '" + info_.name + "' differ from its data type");
        if (c->size() != n)
            throw IException(ErrorCode::INVALID_ARGUMENT, "The columns of field '" + info_.name + "' differ in length");
    }
    // The id that came with the info is discarded, so a field described by a stored field's info
    // is not taken for that one.
    info_.id = UNDEFINED_ID;
}

VariableInfo DetachedVariable::getInfo()
{
    VariableInfo i = info_;
    // The counts follow the columns held, whatever the info given at construction said.
    i.nColumns = columns_.size();
    i.nBlocks = columns_.empty() ? 0 : columns_[0]->size();
    return i;
}

std::shared_ptr<IColumn> DetachedVariable::readColumn(size_t index)
{
    if (index >= columns_.size())
        throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + info_.name + "' has no column " + std::to_string(index));
    return columns_[index];
}

std::shared_ptr<IColumn> DetachedVariable::readColumnRange(size_t index, size_t first, size_t count)
{
    auto c = readColumn(index);
    size_t n = c->getInfo().size;
    // Clamping first before the subtraction keeps n - first from wrapping. With 10 values, first 8
    // and count 5 ask for 2 values, and first 12 asks for none.
    if (first > n) first = n;
    return c->getRange(first, std::min(count, n - first));
}

void DetachedVariable::pushColumn(size_t index, std::shared_ptr<IColumn> column)
{
    if (index >= columns_.size() || !column)
        throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + info_.name + "' has no column " + std::to_string(index));
    auto c = Column::convert(*column, info_.dataType);
    if (c->size() != columns_[index]->size())
        throw IException(ErrorCode::INVALID_ARGUMENT, "The column does not have the field's number of values");
    columns_[index] = c;
}

Id DetachedVariable::copy()
{
    throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + info_.name + "' belongs to no model and cannot be copied");
}

void DetachedSurface::pushColumn(std::shared_ptr<IColumn> column)
{
    if (!column) throw IException(ErrorCode::INVALID_ARGUMENT, "No column given");
    column_ = Column::convert(*column, DataType::DOUBLE);
}

Id DetachedSurface::copy()
{
    throw IException(ErrorCode::INVALID_ARGUMENT, "Surface '" + name_ + "' belongs to no model and cannot be copied");
}

}  // namespace oldb::impl
