// CSV block models into projects and back: parseCsvVariables, parseVariableType,
// createVariables and exportModelToCsv over the reader, writer and cell placement.
#include "oldb/parse/Binding.h"
#include "oldb/ImportChecks.h"
#include "oldb/impl/Objects.h"
#include "oldb/parse/CsvReader.h"
#include "oldb/parse/CsvWriter.h"
#include "oldb/parse/FieldTypes.h"
#include "oldb/parse/ProgressGate.h"

#include <cmath>
#include <set>

namespace oldb {

namespace {

using impl::Column;

/// Moves a parsed column into library storage (numbers without a copy).
std::shared_ptr<IColumn> takeColumn(CsvColumn& c)
{
    std::shared_ptr<IColumn> out;
    switch (c.dataType) {
    case DataType::INT:
        out = std::make_shared<Column>(Column::Store(std::move(c.ints)));
        // The move leaves the parsed vector in an unspecified state, so swapping with a fresh one
        // makes it certainly empty and frees any memory it still holds before the next column is
        // taken. A parsed column can therefore be taken once only: its values are gone afterwards,
        // while its data type still reads the same.
        impl::IntVector().swap(c.ints);
        break;
    case DataType::DOUBLE:
        out = std::make_shared<Column>(Column::Store(std::move(c.doubles)));
        impl::DoubleVector().swap(c.doubles);
        break;
    case DataType::STRING:
        out = std::make_shared<Column>(Column::Store(std::move(c.strings)));
        std::vector<std::string>().swap(c.strings);
        break;
    }
    return out;
}

// The way back from takeColumn, but by copying: the library column keeps its values, so
// parseVariableType can convert the result without changing the caller's field.
CsvColumn toCsvColumn(IColumn& column)
{
    CsvColumn c;
    ColumnInfo info = column.getInfo();
    c.dataType = info.dataType;
    // The pointer is borrowed from the column and carries no type. The casts below rely on getInfo
    // and getRawData agreeing on data type and number of values.
    const void* raw = column.getRawData();
    switch (info.dataType) {
    case DataType::INT: {
        auto* p = static_cast<const int32_t*>(raw);
        c.ints.assign(p, p + info.size);
        break;
    }
    case DataType::DOUBLE: {
        auto* p = static_cast<const double*>(raw);
        c.doubles.assign(p, p + info.size);
        break;
    }
    case DataType::STRING: {
        auto* p = static_cast<const std::string*>(raw);
        c.strings.assign(p, p + info.size);
        break;
    }
    }
    // Copying the values leaves min and max at their defaults, so they are computed from the
    // values here.
    updateMinMax(c);
    return c;
}

/// A copy of a parsed column spread over the grid's cells; cells without a row hold
/// NaN, 0 or "".
std::shared_ptr<Column> placeColumn(const std::shared_ptr<IColumn>& source, DataType dataType,
                                    const RowCells& cellOfRow, size_t cells)
{
    // The column is used directly when it already has the wanted type. Otherwise it is converted
    // first, because std::get below throws when the store holds another type.
    auto src = std::dynamic_pointer_cast<Column>(source);
    if (!src || src->dataType() != dataType) src = Column::convert(*source, dataType);
    std::shared_ptr<Column> out;
    switch (dataType) {
    case DataType::INT: {
        // INT has no NaN, so a cell without a row holds the same 0 that a real row may hold; the
        // values alone do not tell the two apart.
        out = std::make_shared<Column>(Column::Store(impl::IntVector(cells, 0)));
        auto& s = std::get<impl::IntVector>(src->store());
        auto& d = std::get<impl::IntVector>(out->store());
        // The list maps row to cell: with cells 4, rows {5, 7} and cellOfRow {2, 0} the result is
        // {7, 0, 5, 0}. Neither index is checked here, so the cell numbers must be below `cells`
        // and the source must have a value for each row.
        for (size_t r = 0; r < cellOfRow.size(); ++r) d[cellOfRow[r]] = s[r];
        break;
    }
    case DataType::DOUBLE: {
        out = std::make_shared<Column>(Column::Store(impl::DoubleVector(cells, std::nan(""))));
        auto& s = std::get<impl::DoubleVector>(src->store());
        auto& d = std::get<impl::DoubleVector>(out->store());
        for (size_t r = 0; r < cellOfRow.size(); ++r) d[cellOfRow[r]] = s[r];
        break;
    }
    case DataType::STRING: {
        out = std::make_shared<Column>(Column::Store(impl::TextVector(cells)));
        auto& s = std::get<impl::TextVector>(src->store());
        auto& d = std::get<impl::TextVector>(out->store());
        for (size_t r = 0; r < cellOfRow.size(); ++r) d[cellOfRow[r]] = s[r];
        break;
    }
    }
    return out;
}

/// A parsed field's column placed into the grid's cells when it is stored.
class PlacedValues final : public store::PendingValues {
public:
    // Building this does no placement. It only holds on to the source column and the row list,
    // both shared, so they outlive placeVariables' own references if the store asks for the values
    // later.
    PlacedValues(std::shared_ptr<IColumn> source, DataType type, std::shared_ptr<const RowCells> cellOfRow,
                 size_t cells, bool inCellOrder)
        : source_(std::move(source)), type_(type), cellOfRow_(std::move(cellOfRow)), cells_(cells), inCellOrder_(inCellOrder)
    {
    }
    // The result is not kept here: a second call places the values again. That way this object
    // never holds a placed copy of its own.
    std::shared_ptr<const impl::Column> values() const override
    {
        // With rows in cell order, placing would reproduce the source, so the source itself is
        // handed out. A column of another class or data type still goes through placeColumn, which
        // converts it.
        if (inCellOrder_)
            if (auto same = std::dynamic_pointer_cast<Column>(source_); same && same->dataType() == type_) return same;
        return placeColumn(source_, type_, *cellOfRow_, cells_);
    }

private:
    std::shared_ptr<IColumn> source_;
    DataType type_;
    // One list serves the columns of all fields in a placement, so it must not change once it is
    // shared.
    std::shared_ptr<const RowCells> cellOfRow_;
    size_t cells_;
    // May be true only when row r lies in cell r for every cell of the grid; otherwise values()
    // would return unplaced rows.
    bool inCellOrder_;
};

/// Callbacks that report a share of `from`..`to` of the caller's progress.
ProgressCallbacks scaled(ProgressCallbacks* outer, double from, double to)
{
    ProgressCallbacks cb;
    if (!outer) return cb;
    cb.context = outer->context;
    // The lambda keeps the `outer` pointer, so the caller's callbacks must outlive the result.
    // With 0.0 to 0.3, an inner value of 0.5 is reported as 0.15. Without an outer progress
    // function this one stays unset as well.
    if (outer->progress)
        cb.progress = [outer, from, to](void* ctx, double v) { outer->progress(ctx, from + (to - from) * v); };
    cb.info = outer->info;
    cb.aborted = outer->aborted;
    cb.refresh = outer->refresh;
    cb.question = outer->question;
    return cb;
}

}  // namespace

// For callers that don't need the list of warnings; the notes still reach them through the info
// callback.
std::vector<std::shared_ptr<IVariable>> parseCsvVariables(const std::string& path, ProgressCallbacks* callbacks)
{
    std::vector<std::string> warnings;
    return parseCsvVariables(path, callbacks, warnings);
}

std::vector<std::shared_ptr<IVariable>> parseCsvVariables(const std::string& path, ProgressCallbacks* callbacks,
                                                          std::vector<std::string>& warnings)
{
    // Reading takes the first nine tenths of the progress, and wrapping the columns into variables
    // the rest.
    ProgressCallbacks reading = scaled(callbacks, 0.0, 0.9);
    CsvModel model = readCsvModel(path, callbacks ? &reading : nullptr);
    ProgressGate gate(callbacks, "Reading the CSV file");
    for (auto& w : model.warnings) gate.info(w);
    // Replaces whatever the caller's list held. If reading throws, this line is not reached and
    // the list stays as it was.
    warnings = model.warnings;
    std::vector<std::shared_ptr<IVariable>> out;
    for (size_t f = 0; f < model.fields.size(); ++f) {
        gate.checkAbort();
        CsvField& field = model.fields[f];
        VariableInfo info;
        info.name = field.name;
        info.unit = field.unit;
        info.type = field.type;
        info.dataType = field.dataType;
        std::vector<std::shared_ptr<IColumn>> columns;
        // Empties the model's columns one by one, so the values are not held twice while the
        // variables are built.
        for (auto& c : field.columns) columns.push_back(takeColumn(c));
        out.push_back(createDetachedVariable(info, std::move(columns)));
        // With four fields, the second one reports 0.9 + 0.1 * 2 / 4 = 0.95.
        gate.progress(0.9 + 0.1 * double(f + 1) / double(model.fields.size()));
    }
    if (out.empty()) throw IException(ErrorCode::PARSE, "The CSV file '" + path + "' holds no field");
    return out;
}

// Builds a CsvField from copies of the columns, so that the conversion is the same
// convertFieldType the reader applies. The result is a new detached variable and the given one
// keeps its type and values.
std::shared_ptr<IVariable> parseVariableType(std::shared_ptr<IVariable> variable, VariableType type)
{
    if (!variable) throw IException(ErrorCode::INVALID_ARGUMENT, "No field given");
    VariableInfo info = variable->getInfo();
    CsvField field;
    field.name = info.name;
    field.type = info.type;
    field.unit = info.unit;
    field.dataType = info.dataType;
    for (size_t k = 0; k < info.nColumns; ++k) field.columns.push_back(toCsvColumn(*variable->readColumn(k)));
    // The reader catches a failed conversion and falls back to Skip with a warning; here the
    // exception goes to the caller.
    convertFieldType(field, type);
    // Taken from the field rather than from the `type` argument, because the conversion may also
    // settle the unit and data type. Name and column count stay as they were.
    info.type = field.type;
    info.unit = field.unit;
    info.dataType = field.dataType;
    std::vector<std::shared_ptr<IColumn>> columns;
    for (auto& c : field.columns) columns.push_back(takeColumn(c));
    return createDetachedVariable(info, std::move(columns));
}

std::vector<Id> createVariables(P project, Id modelId, const Vector3v& coords,
                                const std::vector<std::shared_ptr<IVariable>>& variables, ProgressCallbacks* callbacks)
{
    auto model = binding::modelOf(project, modelId);
    // Placement needs the core behind the project, which the interface does not offer, so another
    // implementation of the interface is refused.
    auto* projectImpl = dynamic_cast<impl::ProjectImpl*>(project.get());
    if (!projectImpl) throw IException(ErrorCode::INVALID_ARGUMENT, "The project is not one of this library");
    try {
        return binding::placeVariables(*model, modelId, *projectImpl->core(), coords, variables, callbacks);
    } catch (const std::bad_alloc&) {
        // The model is left as it was (placeVariables takes back what it added).
        const size_t cells = model->getGrid()->get3DSize();
        // The size assumes 8 bytes a value, as in a DOUBLE column: 12500000 cells give 100 MB. The
        // division drops the remainder, so a grid below 125000 cells reads as 0 MB.
        throw IException(ErrorCode::INTERNAL, "Not enough memory to place the fields into the grid of " +
                                                  std::to_string(cells) + " cells (" +
                                                  std::to_string(cells * 8 / 1000000) + " MB a field)");
    }
}

std::vector<Id> binding::placeVariables(IModel& model, Id modelId, impl::Core& core, const Vector3v& coords,
                                        const std::vector<std::shared_ptr<IVariable>>& variables,
                                        ProgressCallbacks* callbacks)
{
    ProgressGate gate(callbacks, "Creating the fields");
    gate.checkAbort();
    gate.info("Placing the blocks into the grid");
    for (auto& v : variables)
        if (!v) throw IException(ErrorCode::INVALID_ARGUMENT, "No field given");
    // Must stay a named object: columns() lends arrays that it keeps alive while the rows are
    // placed.
    binding::CoordinateData xyz(coords);
    auto grid = model.getGrid();
    size_t cells = grid->get3DSize();
    ProgressCallbacks placing = scaled(callbacks, 0.0, 0.3);
    RowCells cellOfRow =
        placeRowsInGrid(xyz.columns(), binding::geometryOf(*grid), callbacks ? &placing : nullptr);
    for (auto& v : variables) {
        VariableInfo info = v->getInfo();
        // placeColumn reads one value for each entry of cellOfRow without a bounds check. A
        // shorter field would be read past its end, and the surplus rows of a longer one would be
        // dropped silently.
        if (info.nBlocks != cellOfRow.size())
            throw IException(ErrorCode::INVALID_ARGUMENT, "Field '" + info.name + "' has " + std::to_string(info.nBlocks) +
                                                              " rows, the coordinates have " +
                                                              std::to_string(cellOfRow.size()));
    }

    // Each field is placed when the commit stores it (one placed copy at a time), and
    // all join the model together with the new "isValid" in that one commit. Rows that
    // already fill the grid in cell order are stored as they are, without a copy.
    bool inCellOrder = cellOfRow.size() == cells;
    // Equal counts are not enough: rows in cells {0, 2, 1} fill a grid of three but still need
    // reordering. The loop ends at the first row out of place.
    for (size_t r = 0; inCellOrder && r < cellOfRow.size(); ++r) inCellOrder = cellOfRow[r] == r;
    // The list is moved, so cellOfRow must not be used below this line; the order test above has
    // to come first.
    auto rows = std::make_shared<const RowCells>(std::move(cellOfRow));
    std::vector<Id> ids;
    gate.info("Creating the fields");
    std::vector<store::VariableState> staged;
    for (size_t i = 0; i < variables.size(); ++i) {
        gate.checkAbort();
        IVariable& v = *variables[i];
        VariableInfo info = v.getInfo();
        std::vector<store::ColumnRef> refs;
        for (size_t k = 0; k < info.nColumns; ++k)
            refs.push_back(store::pendingRef(
                info.dataType, cells, std::make_shared<PlacedValues>(v.readColumn(k), info.dataType, rows, cells, inCellOrder)));
        // Taken after the columns are read and released at the end of each pass, so reading does
        // not hold up other users of the core.
        auto lock = core.lock();
        staged.push_back(impl::stageVariable(core, modelId, info, std::move(refs)));
    }
    gate.checkAbort();
    std::shared_ptr<Column> flags;
    if (inCellOrder) {
        // A row for every cell: every cell is valid, whatever it was before.
        flags = std::make_shared<Column>(Column::Store(impl::IntVector(cells, 1)));
    } else {
        // Starts from the present flags so that cells filled earlier stay valid: {1, 0, 0, 0} with
        // a row in cell 2 becomes {1, 0, 1, 0}.
        auto isValid = model.getVariable(IModel::IS_VALID_ID);
        flags = Column::convert(*isValid->readColumn(0), DataType::INT);
        auto& f = std::get<impl::IntVector>(flags->store());
        for (size_t c : *rows) f[c] = 1;
    }
    gate.progress(0.35);
    {
        auto lock = core.lock();
        // Maps the commit's share onto what remains after 0.35, so a share of 0.5 shows as 0.675.
        // The caller's callbacks run while the core lock is held here; `ids` is declared outside
        // the block so that the lock ends before the final progress call.
        ids = impl::commitVariables(core, modelId, std::move(staged), flags, [&](double share) {
            gate.progress(0.35 + 0.65 * share);
            gate.checkAbort();
        });
    }
    gate.progress(1.0);
    return ids;
}

bool csvExportWritesInPlace(const std::string& csvFilePath)
{
    return writesInPlace(csvFilePath);
}

// Gathers views that point into the model's columns instead of copying them, then hands them to
// the writer with the list of cells to write. The columns, centroids and row list must therefore
// live until writeCsvModel returns.
void exportModelToCsv(P project, Id modelId, const std::string& csvFilePath, const ModelCsvExportSettings& settings,
                      ProgressCallbacks* callbacks)
{
    auto model = binding::modelOf(project, modelId);
    ProgressGate gate(callbacks, "Exporting the model");
    gate.checkAbort();
    gate.info("Collecting the fields");
    auto grid = model->getGrid();
    size_t cells = grid->get3DSize();

    auto validColumn = model->getVariable(IModel::IS_VALID_ID)->readColumn(0);
    auto flags = Column::convert(*validColumn, DataType::INT);
    auto& f = std::get<impl::IntVector>(flags->store());
    std::vector<size_t> rows;
    // Takes exactly the cells flagged 1, in ascending order: flags {1, 0, 1} give rows {0, 2}. The
    // second bound ignores flags beyond the grid.
    for (size_t c = 0; c < f.size() && c < cells; ++c)
        if (f[c] == 1) rows.push_back(c);

    // Owns the columns behind the raw pointers in `fields`; without it a column could be freed at
    // the end of the pass that read it.
    std::vector<std::shared_ptr<IColumn>> keep;
    std::vector<CsvFieldView> fields;
    bool hasAxis[3] = {false, false, false};
    std::set<std::string> names;
    // A separate pass first, over skipped fields too, so that a generated name cannot clash with a
    // field that comes later.
    for (Id id : model->getVariableIds()) {
        auto v = model->getVariable(id);
        names.insert(v->getSettings().name);
    }
    for (Id id : model->getVariableIds()) {
        // The flags get no column of their own: they decide which cells are written.
        if (id == IModel::IS_VALID_ID) continue;
        auto v = model->getVariable(id);
        VariableInfo info = v->getInfo();
        if (info.source != VariableSource::USER || info.nColumns == 0) continue;
        CsvFieldView view;
        view.name = info.name;
        if (view.name.find_first_not_of(" \t") == std::string::npos) {
            // Older projects may hold a nameless field: it goes out under a name of its own.
            view.name = "Field " + std::to_string(id);
            // For id 7 this tries "Field 7", then "Field 7 (2)", "Field 7 (3)" and so on until a
            // name is free. It is then recorded, so later nameless fields avoid it too.
            for (int k = 2; names.count(view.name); ++k) view.name = "Field " + std::to_string(id) + " (" + std::to_string(k) + ")";
            names.insert(view.name);
        }
        view.type = info.type;
        for (size_t k = 0; k < info.nColumns; ++k) {
            auto c = v->readColumn(k);
            keep.push_back(c);
            ColumnInfo ci = c->getInfo();
            view.columns.push_back({ci.dataType, c->getRawData(), ci.size});
        }
        if (info.type == VariableType::X) hasAxis[0] = true;
        if (info.type == VariableType::Y) hasAxis[1] = true;
        if (info.type == VariableType::Z) hasAxis[2] = true;
        fields.push_back(std::move(view));
    }

    // A model made without coordinate fields still exports its block centroids, so the
    // file can be imported again.
    std::vector<double> centroid[3];
    if (!hasAxis[0] || !hasAxis[1] || !hasAxis[2]) {
        // Sized by cell and not by exported row, because `rows` holds cell numbers and the model's
        // own columns are indexed the same way. With 4 cells and rows {0, 2}, entries 1 and 3 stay
        // NaN.
        for (int a = 0; a < 3; ++a)
            if (!hasAxis[a]) centroid[a].assign(cells, std::nan(""));
        for (size_t c : rows) {
            Vector3d p = grid->get3DCoords(c);
            if (!hasAxis[0]) centroid[0][c] = p.x;
            if (!hasAxis[1]) centroid[1][c] = p.y;
            if (!hasAxis[2]) centroid[2][c] = p.z;
        }
        const char* names[3] = {"X", "Y", "Z"};
        const VariableType types[3] = {VariableType::X, VariableType::Y, VariableType::Z};
        // Inserting at the front from Z down to X leaves the added columns in the order X, Y, Z
        // ahead of the model's fields. If only Y exists, the file starts with X, Z. The centroid
        // arrays are not resized after this, so the pointers stay valid.
        for (int a = 2; a >= 0; --a)
            if (!hasAxis[a])
                fields.insert(fields.begin(),
                              CsvFieldView{names[a], types[a], {{DataType::DOUBLE, centroid[a].data(), cells}}});
    }

    CsvWriteOptions options;
    options.includeTypePrefixes = settings.includeTypePrefixes;
    // Points at the local list, so `options` must not be kept beyond this function.
    options.rows = &rows;
    options.mayWriteInPlace = settings.mayWriteInPlace;
    gate.info("Writing the CSV file");
    // The callbacks are passed on unscaled, since this function reports no progress values of its
    // own.
    writeCsvModel(csvFilePath, fields, options, callbacks);
}

}  // namespace oldb
