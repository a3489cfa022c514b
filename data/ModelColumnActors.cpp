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

#include <cmath>
#include <limits>

using oldb::Id;

namespace {

const QString kBuildTitle = QStringLiteral("Error read model: ");
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// A grid of one cell per block whose cell scalars start as NaN (no block).
vtkSmartPointer<vtkUniformGrid> cellGrid(const oldb::GridInfo& info, vtkDoubleArray*& values)
{
    auto grid = vtkSmartPointer<vtkUniformGrid>::New();
    grid->SetExtent(0, int(info.sizes.x), 0, int(info.sizes.y), 0, int(info.sizes.z));
    grid->SetSpacing(info.spacings.x, info.spacings.y, info.spacings.z);
    grid->SetOrigin(info.origins.x, info.origins.y, info.origins.z);
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(vtkIdType(info.sizes.x * info.sizes.y * info.sizes.z));
    array->Fill(kNaN);
    grid->GetCellData()->SetScalars(array);
    values = array;
    return grid;
}

/// Reports the share of rows of x done, as fractions of 1, each time the whole
/// percent changes: a large model does not flood the status bar.
class RowProgress {
public:
    RowProgress(ModelFileWrapper* wrapper, uint64_t rows) : wrapper_(wrapper), rows_(rows)
    {
        emit wrapper_->setProgress(0.0);
    }
    void rowDone()
    {
        ++done_;
        const int percent = int(done_ * 100 / rows_);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            emit wrapper_->setProgress(done_ == rows_ ? 1.0 : double(done_) / double(rows_));
        }
    }

private:
    ModelFileWrapper* wrapper_;
    uint64_t rows_;
    uint64_t done_ = 0;
    int lastPercent_ = 0;
};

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

/// The grid of one cell per block, each holding `valueAt` of the block's index in the
/// database (NaN where the grid refuses the block), read in VTK's cell order: x
/// fastest, then y, then z. Progress goes out once per row of x.
template <class ValueAt>
vtkSmartPointer<vtkUniformGrid> readBlocks(ModelFileWrapper* wrapper, oldb::IGrid& grid, const oldb::GridInfo& g,
                                           ValueAt valueAt)
{
    vtkDoubleArray* values = nullptr;
    vtkSmartPointer<vtkUniformGrid> cells = cellGrid(g, values);
    double* out = values->GetPointer(0);
    RowProgress progress(wrapper, g.sizes.z * g.sizes.y);
    size_t i = 0;
    for (uint64_t z = 0; z < g.sizes.z; ++z) {
        for (uint64_t y = 0; y < g.sizes.y; ++y) {
            for (uint64_t x = 0; x < g.sizes.x; ++x, ++i) {
                size_t index = 0;
                if (blockIndex(grid, x, y, z, index))
                    out[i] = valueAt(index);
            }
            progress.rowDone();
        }
    }
    return cells;
}

}  // namespace

void ModelFileWrapper::reportReadFailure(const QString& text)
{
    if (database_)
        database_->reportReadFailure(kBuildTitle, text);
    else
        qWarning().noquote() << kBuildTitle + text;
}

QSharedPointer<VtkVolume> ModelFileWrapper::getColumnActor(Id variableId)
{
    if (QSharedPointer<VtkVolume> cached = columnActors_.value(variableId))
        return cached;
    QSharedPointer<VtkVolume> volume = createColumnActor(variableId);
    // A failed build is not kept: the next request tries again.
    if (volume)
        columnActors_.insert(variableId, volume);
    return volume;
}

void ModelFileWrapper::clearColumnActors()
{
    columnActors_.clear();
}

QSharedPointer<VtkVolume> ModelFileWrapper::createColumnActor(Id variableId)
{
    emit startReading();
    QSharedPointer<VtkVolume> volume;
    try {
        if (!model_)
            throw oldb::IException(oldb::ErrorCode::UNKNOWN_ID, "The model cannot be read.");
        std::shared_ptr<oldb::IVariable> variable = model_->getVariable(variableId);
        const oldb::VariableInfo info = variable->getInfo();
        std::shared_ptr<oldb::IColumn> column = variable->readColumn(0);
        emit setInfo(QStringLiteral("Creating 3D object from column ") + QString::fromStdString(info.name));

        std::shared_ptr<oldb::IGrid> grid = model_->getGrid();
        const oldb::GridInfo g = grid->getInfo();
        double minimum = std::numeric_limits<double>::infinity();
        double maximum = -std::numeric_limits<double>::infinity();
        vtkSmartPointer<vtkUniformGrid> cells = readBlocks(this, *grid, g, [&](size_t index) {
            double value = 0.0;
            if (readNumber(*column, index, value) && std::isfinite(value)) {
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
            }
            return value;
        });
        if (minimum > maximum)
            minimum = maximum = kNaN;
        volume = VtkVolume::build(cells, g.azimuth, minimum, maximum, info.dataType == oldb::DataType::INT, true);
    } catch (...) {
        reportReadFailure(failure::currentText());
        volume.reset();
    }
    emit finishReading();
    return volume;
}

QSharedPointer<VtkVolume> ModelFileWrapper::createColumnActor(const QString& name,
                                                              std::shared_ptr<oldb::IColumn> valuesColumn,
                                                              std::shared_ptr<oldb::IColumn> mined)
{
    emit startReading();
    emit setInfo(QStringLiteral("Creating 3D object from column ") + name);
    QSharedPointer<VtkVolume> volume;
    try {
        if (!model_)
            throw oldb::IException(oldb::ErrorCode::UNKNOWN_ID, "The model cannot be read.");
        if (!valuesColumn || !mined)
            throw oldb::IException(oldb::ErrorCode::INVALID_ARGUMENT,
                                   "The result column " + name.toStdString() + " cannot be read.");
        std::shared_ptr<oldb::IGrid> grid = model_->getGrid();
        const oldb::GridInfo g = grid->getInfo();
        // The ends of the integer range mark "no value" in result columns.
        constexpr int32_t kLowest = -2147483646, kHighest = 2147483646;
        int32_t minimum = 2147483647, maximum = -2147483647;
        vtkSmartPointer<vtkUniformGrid> cells = readBlocks(this, *grid, g, [&](size_t index) {
            int32_t isMined = 0, value = 0;
            if (!readInteger(*mined, index, isMined) || isMined == 0 || !readInteger(*valuesColumn, index, value))
                return kNaN;
            if (value >= kLowest && value <= kHighest) {
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
            }
            return double(value);
        });
        const bool counted = minimum <= maximum;
        volume = VtkVolume::build(cells, g.azimuth, counted ? double(minimum) : 0.0,
                                  counted ? double(maximum) : 0.0, true, false);
    } catch (...) {
        reportReadFailure(failure::currentText());
        volume.reset();
    }
    emit finishReading();
    return volume;
}
