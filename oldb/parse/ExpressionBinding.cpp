// Computed fields: expressions over "[id]" references evaluated over a model's cells.
#include "oldb/parse/Binding.h"
#include "oldb/parse/Expression.h"
#include "oldb/parse/FieldTypes.h"

#include <cmath>

namespace oldb {

namespace {

using impl::Column;

void checkDataType(DataType dataType)
{
    if (dataType == DataType::STRING)
        throw IException(ErrorCode::INVALID_ARGUMENT, "A computed field holds numbers, not text");
}

/// Column `column` of a referenced field (column 0 for one-column fields), or the
/// expression's error naming the reference when it holds text.
std::shared_ptr<IVariable> referenced(const Expression& e, const ExpressionReference& ref, IModel& model)
{
    auto v = model.getVariable(ref.id);
    if (v->getInfo().dataType == DataType::STRING)
        e.failAt(ref, "the field [" + std::to_string(ref.id) + "] holds text");
    return v;
}

}  // namespace

std::shared_ptr<IVariable> parseExpression(const std::string& name, VariableType type, DataType dataType,
                                           const std::string& expression, std::shared_ptr<IModel> model,
                                           ProgressCallbacks* callbacks)
{
    if (!model) throw IException(ErrorCode::INVALID_ARGUMENT, "No model given");
    checkDataType(dataType);
    Expression e(expression);
    e.checkReferences([&](Id id) { return id != UNDEFINED_ID && model->hasVariable(id); });
    size_t cells = model->getGrid()->get3DSize();

    std::vector<std::shared_ptr<IColumn>> keep;
    ExpressionContext ctx;
    ctx.blockCount = cells;
    for (auto& ref : e.references()) {
        auto v = referenced(e, ref, *model);
        auto c = v->readColumn(0);
        keep.push_back(c);
        ctx.inputs.push_back({c->getInfo().dataType, c->getRawData()});
    }
    auto valid = Column::convert(*model->getVariable(IModel::IS_VALID_ID)->readColumn(0), DataType::INT);
    ctx.isValid = std::get<impl::IntVector>(valid->store()).data();

    auto values = Column::unfilled(DataType::DOUBLE, cells);
    auto& d = std::get<impl::DoubleVector>(values->store());
    e.evaluateAllInto(ctx, d.data(), callbacks);
    std::shared_ptr<Column> out = values;
    if (dataType == DataType::INT) {
        out = Column::unfilled(DataType::INT, cells);
        auto& n = std::get<impl::IntVector>(out->store());
        for (size_t i = 0; i < cells; ++i) n[i] = roundToInt(d[i]);
    }

    VariableInfo info;
    info.name = name;
    info.type = type;
    info.unit = defaultUnit(type);
    info.dataType = dataType;
    info.expression = expression;
    return createDetachedVariable(info, {out});
}

Data parseExpressionPreview(const Vector3d& coords, size_t columnIndex, DataType dataType, const std::string& expression,
                            std::shared_ptr<IModel> model)
{
    if (!model) throw IException(ErrorCode::INVALID_ARGUMENT, "No model given");
    checkDataType(dataType);
    Expression e(expression);
    e.checkReferences([&](Id id) { return id != UNDEFINED_ID && model->hasVariable(id); });
    auto grid = model->getGrid();
    size_t cell = grid->getIndex(coords);
    double value = std::nan("");
    if (cell < grid->get3DSize()) {
        // One value per field: the preview runs after every keystroke.
        std::vector<std::shared_ptr<IColumn>> keep;
        ExpressionContext ctx;
        ctx.blockCount = 1;
        for (auto& ref : e.references()) {
            auto v = referenced(e, ref, *model);
            size_t k = columnIndex < v->getInfo().nColumns ? columnIndex : 0;
            auto c = v->readColumnRange(k, cell, 1);
            keep.push_back(c);
            ctx.inputs.push_back({c->getInfo().dataType, c->getRawData()});
        }
        auto flag = model->getVariable(IModel::IS_VALID_ID)->readColumnRange(0, cell, 1);
        int32_t valid = std::get<int32_t>(Column::convertValue(flag->getData(0), DataType::INT));
        ctx.isValid = &valid;
        value = e.evaluateAt(ctx, 0);
    }
    if (dataType == DataType::INT) return Data(roundToInt(value));
    return Data(value);
}

}  // namespace oldb
