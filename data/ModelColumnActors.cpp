// The 3-D volumes of a model's columns: one coloured block per grid cell, built from
// the project database and handed to VtkVolume.

#include "data/ModelFileWrapper.h"

#include "common/vtk/VtkVolume.h"
#include "data/FailureText.h"
#include "data/oldbWrapper.h"

#include <QDebug>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkUniformGrid.h>

#include <algorithm>
#include <cmath>
#include <limits>

using oldb::Id;

namespace {

const QString kBuildTitle = QStringLiteral("Error read model: ");
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Reports the share of rows of x done, as fractions of 1, each time the whole percent
/// changes (a large model does not flood the receiver), and asks whether to go on.
class RowProgress {
public:
    // Announces 0 at once. rows may be 0, because the division by it happens only in rowDone(),
    // which is called once for each row.
    RowProgress(const oldb::ProgressCallbacks* callbacks, uint64_t rows) : callbacks_(callbacks), rows_(rows)
    {
        report(0.0);
    }
    /// False once the read is to stop.
    bool rowDone()
    {
        ++done_;
        // Whole-number division: with 200 rows the first gives 0 and reports nothing, the second
        // gives 1 and reports 0.01. The last row reports exactly 1.0.
        const int percent = int(done_ * 100 / rows_);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            report(done_ == rows_ ? 1.0 : double(done_) / double(rows_));
        }
        // Asked after every row, not just when the percent changes, so a stop takes effect within
        // one row. Without an aborted callback the read goes on.
        return !(callbacks_ && callbacks_->aborted && callbacks_->aborted(callbacks_->context));
    }

private:
    void report(double share)
    {
        if (callbacks_ && callbacks_->progress)
            callbacks_->progress(callbacks_->context, share);
    }

    const oldb::ProgressCallbacks* callbacks_;
    uint64_t rows_;
    uint64_t done_ = 0;
    int lastPercent_ = 0;
};

void reportInfo(const oldb::ProgressCallbacks* callbacks, const QString& name)
{
    if (callbacks && callbacks->info)
        callbacks->info(callbacks->context, ("Creating 3D object from column " + name).toStdString());
}

/// A model cell as a number: integers and doubles as they are, anything else (text,
/// a failed read) 0 and not counted.
bool readNumber(oldb::IColumn& column, size_t index, double& value)
{
    try {
        const oldb::Data cell = column.getData(index);
        if (const auto* i = std::get_if<int32_t>(&cell)) {
            value = double(*i);
            return true;
        }
        if (const auto* d = std::get_if<double>(&cell)) {
            value = *d;
            return true;
        }
    } catch (...) {
    }
    value = 0.0;
    return false;
}

/// A result cell as an integer; false when it cannot be read or holds no integer.
bool readInteger(oldb::IColumn& column, size_t index, int32_t& value)
{
    try {
        const oldb::Data cell = column.getData(index);
        if (const auto* i = std::get_if<int32_t>(&cell)) {
            value = *i;
            return true;
        }
    } catch (...) {
    }
    // value keeps what the caller put there, and a double cell also ends here: there is no
    // conversion.
    return false;
}

/// The grid's index of block (x, y, z); false when the grid refuses it.
bool blockIndex(oldb::IGrid& grid, uint64_t x, uint64_t y, uint64_t z, size_t& index)
{
    try {
        index = grid.getIndex(oldb::Vector3s{x, y, z});
        return true;
    } catch (...) {
        return false;
    }
}

/// Fills `read` with `valueAt` of each block's index in the database (NaN where the
/// grid refuses the block), in VTK's cell order: x fastest, then y, then z. Progress
/// goes out once per row of x; false when the read was stopped.
template <class ValueAt>
bool readCells(oldb::IGrid& grid, const oldb::ProgressCallbacks* callbacks, BlockValues& read, ValueAt valueAt)
{
    const oldb::GridInfo& g = read.grid;
    // Prefilled with NaN, so the loop simply skips a block the grid refuses.
    read.values.assign(size_t(g.sizes.x * g.sizes.y * g.sizes.z), kNaN);
    double* out = read.values.data();
    RowProgress progress(callbacks, g.sizes.z * g.sizes.y);
    // i is the place in VTK's order, while index is the place in the database; the two need not
    // agree. With sizes 4, 3, 2 block (1, 2, 1) lands at i = 1 + 2*4 + 1*12 = 21, of 24 cells in 6
    // rows.
    size_t i = 0;
    for (uint64_t z = 0; z < g.sizes.z; ++z) {
        for (uint64_t y = 0; y < g.sizes.y; ++y) {
            for (uint64_t x = 0; x < g.sizes.x; ++x, ++i) {
                size_t index = 0;
                if (blockIndex(grid, x, y, z, index))
                    out[i] = valueAt(index);
            }
            if (!progress.rowDone()) {
                // A half-filled array is dropped, and the outcome tells buildVolume() to build
                // nothing from it.
                read.values.clear();
                read.outcome = BlockValues::Outcome::Cancelled;
                return false;
            }
        }
    }
    read.outcome = BlockValues::Outcome::Read;
    return true;
}

/// Column 0 of a model field; throws what the database throws.
BlockValues readField(oldb::IModel& model, oldb::Id variableId, const oldb::ProgressCallbacks* callbacks)
{
    std::shared_ptr<oldb::IVariable> variable = model.getVariable(variableId);
    const oldb::VariableInfo info = variable->getInfo();
    std::shared_ptr<oldb::IColumn> column = variable->readColumn(0);
    reportInfo(callbacks, QString::fromStdString(info.name));

    std::shared_ptr<oldb::IGrid> grid = model.getGrid();
    BlockValues read;
    read.grid = grid->getInfo();
    read.isInteger = info.dataType == oldb::DataType::INT;
    read.startAboveMinimum = true;
    // The limits start the wrong way round, so the first finite number replaces both, and minimum
    // > maximum afterwards means that none was found.
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    if (!readCells(*grid, callbacks, read, [&](size_t index) {
            double value = 0.0;
            // Cells 3, text and 5.5 are stored as 3, 0 and 5.5 with the range 3 to 5.5: the
            // substitute 0 does not widen it. An infinite or NaN double is stored as it is, but
            // not counted either.
            if (readNumber(*column, index, value) && std::isfinite(value)) {
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
            }
            return value;
        }))
        return read;
    // Without any finite number the range is NaN at both ends instead of the reversed infinities.
    if (minimum > maximum)
        minimum = maximum = kNaN;
    read.minimum = minimum;
    read.maximum = maximum;
    return read;
}

/// An integer result column counted where `mined` is not 0; throws what the database
/// throws.
BlockValues readResult(oldb::IModel& model, oldb::IColumn& values, oldb::IColumn& mined,
                       const oldb::ProgressCallbacks* callbacks)
{
    std::shared_ptr<oldb::IGrid> grid = model.getGrid();
    BlockValues read;
    read.grid = grid->getInfo();
    read.isInteger = true;
    // The ends of the integer range mark "no value" in result columns.
    constexpr int32_t kLowest = -2147483646, kHighest = 2147483646;
    // Both start just outside the counted range and reversed, so any counted value replaces them
    // and an untouched pair is recognised below.
    int32_t minimum = 2147483647, maximum = -2147483647;
    if (!readCells(*grid, callbacks, read, [&](size_t index) {
            int32_t isMined = 0, value = 0;
            // Blocks that are not mined, or cannot be read, become NaN. With mined 1, 0, 1 and
            // values 4, 9, 7 the cells are 4, NaN, 7 and the range is 4 to 7.
            if (!readInteger(mined, index, isMined) || isMined == 0 || !readInteger(values, index, value))
                return kNaN;
            // A marker value such as 2147483647 still goes into the cell but stays out of the
            // range, which it would otherwise stretch beyond use.
            if (value >= kLowest && value <= kHighest) {
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
            }
            return double(value);
        }))
        return read;
    // With nothing counted the range is 0 to 0, unlike readField(), which gives NaN.
    const bool counted = minimum <= maximum;
    read.minimum = counted ? double(minimum) : 0.0;
    read.maximum = counted ? double(maximum) : 0.0;
    return read;
}

// Call only inside a catch block: the text comes from rethrowing the exception being handled.
BlockValues failedRead()
{
    BlockValues read;
    read.outcome = BlockValues::Outcome::Failed;
    read.failure = failure::currentText();
    return read;
}

/// The wrapper's own signals as the callbacks of a read on the GUI thread.
oldb::ProgressCallbacks signalling(ModelFileWrapper* wrapper)
{
    oldb::ProgressCallbacks callbacks;
    // The wrapper travels as the bare context pointer, so it has to outlive the read that uses
    // these callbacks.
    callbacks.context = wrapper;
    callbacks.progress = [](void* context, double share) {
        emit static_cast<ModelFileWrapper*>(context)->setProgress(share);
    };
    callbacks.info = [](void* context, const std::string& text) {
        emit static_cast<ModelFileWrapper*>(context)->setInfo(QString::fromStdString(text));
    };
    return callbacks;
}

}  // namespace

void ModelFileWrapper::reportReadFailure(const QString& text)
{
    // Without a database to pass the report on to, it goes to the log.
    if (database_)
        database_->reportReadFailure(kBuildTitle, text);
    else
        qWarning().noquote() << kBuildTitle + text;
}

BlockSource ModelFileWrapper::fieldSource(Id variableId) const
{
    BlockSource source;
    source.model = model_;
    source.valuesId = variableId;
    return source;
}

// Works from its arguments alone and turns what the read throws into an outcome, so the caller has
// to look at outcome and report a failure itself, as keepColumnActor() does.
BlockValues ModelFileWrapper::readBlocks(const BlockSource& source, const oldb::ProgressCallbacks* callbacks)
{
    try {
        // Thrown inside the function's own try, so a missing model ends as a failed read with a
        // text, like any database error.
        if (!source.model)
            throw oldb::IException(oldb::ErrorCode::UNKNOWN_ID, "The model cannot be read.");
        // minedId decides the kind of read: 0 means a plain model field, anything else a result
        // column that counts only where that second column is not 0.
        if (source.minedId == 0)
            return readField(*source.model, source.valuesId, callbacks);
        reportInfo(callbacks, source.name);
        std::shared_ptr<oldb::IColumn> values = source.model->getVariable(source.valuesId)->readColumn(0);
        std::shared_ptr<oldb::IColumn> mined = source.model->getVariable(source.minedId)->readColumn(0);
        return readResult(*source.model, *values, *mined, callbacks);
    } catch (const oldb::IException& e) {
        // An abort raised by the database is treated like a stop between two rows: cancelled, with
        // no failure text to show.
        if (e.code() == oldb::ErrorCode::ABORTED) {
            BlockValues cancelled;
            cancelled.outcome = BlockValues::Outcome::Cancelled;
            return cancelled;
        }
        return failedRead();
    } catch (...) {
        return failedRead();
    }
}

// Gives null for a cancelled or failed read, so callers can pass on any outcome unchecked.
QSharedPointer<VtkVolume> ModelFileWrapper::buildVolume(const BlockValues& read)
{
    if (read.outcome != BlockValues::Outcome::Read)
        return nullptr;
    const oldb::GridInfo& g = read.grid;
    auto cells = vtkSmartPointer<vtkUniformGrid>::New();
    // The extent counts points, not cells: 0 to 4, 0 to 3 and 0 to 2 make 5 x 4 x 3 points but 4 x
    // 3 x 2 = 24 cells, which matches the 24 values that readCells() wrote.
    cells->SetExtent(0, int(g.sizes.x), 0, int(g.sizes.y), 0, int(g.sizes.z));
    cells->SetSpacing(g.spacings.x, g.spacings.y, g.spacings.z);
    cells->SetOrigin(g.origins.x, g.origins.y, g.origins.z);
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetNumberOfComponents(1);
    // Sizes the array before the copy below writes straight into its memory.
    array->SetNumberOfTuples(vtkIdType(read.values.size()));
    std::copy(read.values.begin(), read.values.end(), array->GetPointer(0));
    cells->GetCellData()->SetScalars(array);
    // The grid above is laid out unrotated; the azimuth is handed over separately.
    return VtkVolume::build(cells, g.azimuth, read.minimum, read.maximum, read.isInteger, read.startAboveMinimum);
}

QSharedPointer<VtkVolume> ModelFileWrapper::cachedColumnActor(Id variableId) const
{
    return columnActors_.value(variableId);
}

QSharedPointer<VtkVolume> ModelFileWrapper::keepColumnActor(Id variableId, const BlockValues& read)
{
    // The first volume kept for a variable wins: a second read of it is dropped, and its failure,
    // if any, is not reported.
    if (QSharedPointer<VtkVolume> cached = columnActors_.value(variableId))
        return cached;
    if (read.outcome == BlockValues::Outcome::Failed)
        reportReadFailure(read.failure);
    QSharedPointer<VtkVolume> volume = buildVolume(read);
    // A failed build is not kept: the next request tries again.
    if (volume)
        columnActors_.insert(variableId, volume);
    return volume;
}

QSharedPointer<VtkVolume> ModelFileWrapper::getColumnActor(Id variableId)
{
    // A cached volume returns before startReading, so receivers see the start and finish signals
    // only around a real read.
    if (QSharedPointer<VtkVolume> cached = columnActors_.value(variableId))
        return cached;
    emit startReading();
    const oldb::ProgressCallbacks callbacks = signalling(this);
    QSharedPointer<VtkVolume> volume = keepColumnActor(variableId, readBlocks(fieldSource(variableId), &callbacks));
    emit finishReading();
    return volume;
}

void ModelFileWrapper::clearColumnActors()
{
    // Drops only the cache's own references; a volume still held elsewhere lives on, and the next
    // getColumnActor() reads the field again.
    columnActors_.clear();
}

// Neither looks in the cache nor adds to it: each call reads the field anew and returns a volume
// of its own.
QSharedPointer<VtkVolume> ModelFileWrapper::createColumnActor(Id variableId)
{
    emit startReading();
    const oldb::ProgressCallbacks callbacks = signalling(this);
    const BlockValues read = readBlocks(fieldSource(variableId), &callbacks);
    if (read.outcome == BlockValues::Outcome::Failed)
        reportReadFailure(read.failure);
    emit finishReading();
    return buildVolume(read);
}

// Takes the two columns ready-made instead of looking them up by id, and the result is not cached.
QSharedPointer<VtkVolume> ModelFileWrapper::createColumnActor(const QString& name,
                                                              std::shared_ptr<oldb::IColumn> valuesColumn,
                                                              std::shared_ptr<oldb::IColumn> mined)
{
    emit startReading();
    const oldb::ProgressCallbacks callbacks = signalling(this);
    reportInfo(&callbacks, name);
    BlockValues read;
    try {
        if (!model_)
            throw oldb::IException(oldb::ErrorCode::UNKNOWN_ID, "The model cannot be read.");
        // Missing columns are thrown here so that they take the same path as a failing read, with
        // the column's name in the text.
        if (!valuesColumn || !mined)
            throw oldb::IException(oldb::ErrorCode::INVALID_ARGUMENT,
                                   "The result column " + name.toStdString() + " cannot be read.");
        read = readResult(*model_, *valuesColumn, *mined, &callbacks);
    } catch (...) {
        // Has to stay inside the handler, since failedRead() needs the exception still being
        // handled.
        read = failedRead();
        reportReadFailure(read.failure);
    }
    // Placed after the handler, so a failed read also closes what startReading opened;
    // buildVolume() then returns null for it.
    emit finishReading();
    return buildVolume(read);
}
