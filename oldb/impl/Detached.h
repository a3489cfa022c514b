/*
 * Holds a field or a surface as settings plus columns behind the IVariable and ISurface
 * interfaces, so code written for those can work with it. Setters act on the members directly and
 * there is no second state behind them: push and fetch have nothing to move and return true. Ids
 * are reported as UNDEFINED_ID.
 */
#pragma once
// Memory-only fields and surfaces, before they join a model: made by parsers and the
// createTemporary... functions. Not shared between threads.

#include "oldb/IModel.h"
#include "oldb/impl/Column.h"

namespace oldb::impl {

class DetachedVariable final : public IVariable {
public:
    DetachedVariable(VariableInfo info, std::vector<std::shared_ptr<Column>> columns);
    VariableInfo getInfo() override;
    VariableSettings getSettings() override { return {info_.name, info_.unit}; }
    void setSettings(const VariableSettings& s) override
    {
        info_.name = s.name;
        info_.unit = s.unit;
    }
    std::shared_ptr<IColumn> readColumn(size_t index) override;
    std::shared_ptr<IColumn> readColumnRange(size_t index, size_t first, size_t count) override;
    void pushColumn(size_t index, std::shared_ptr<IColumn> column) override;
    bool push() override { return true; }
    bool fetch() override { return true; }
    /// A detached field belongs to no model.
    Id copy() override;
    const std::vector<std::shared_ptr<Column>>& columns() const { return columns_; }

private:
    VariableInfo info_;
    // One length and one data type throughout: the constructor checks this, and pushColumn
    // converts a replacement to it.
    std::vector<std::shared_ptr<Column>> columns_;
};

class DetachedSurface final : public ISurface {
public:
    DetachedSurface(std::string name, std::shared_ptr<Column> column) : name_(std::move(name)), column_(std::move(column)) {}
    SurfaceInfo getInfo() override { return {UNDEFINED_ID, name_, SurfaceSource::USER, column_->size()}; }
    SurfaceSettings getSettings() override { return SurfaceSettings(name_); }
    void setSettings(const SurfaceSettings& s) override { name_ = s.name; }
    // Returns the held column itself, not a copy. After pushColumn an earlier caller still has the
    // previous one.
    std::shared_ptr<IColumn> readColumn() override { return column_; }
    void pushColumn(std::shared_ptr<IColumn> column) override;
    bool push() override { return true; }
    bool fetch() override { return true; }
    Id copy() override;

private:
    std::string name_;
    std::shared_ptr<Column> column_;
};

}  // namespace oldb::impl
