/*
 * Shows a scenario's period ranges, and the economic field chosen for each destination, as one
 * table. updateProductionTable() builds two maps that give each column its range column and its
 * destination; data(), flags() and setData() translate through them and then turn to the ranges or
 * the scenario, so no cell value is kept here. Signals of the ranges and the scenario trigger a
 * rebuild. Failures while reading are reported and answered with an empty result, and writes run
 * through writeUnderLock().
 */
#include "scenario/EconomicsModel.h"

#include "common/CustomStandardItem.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "common/WindowHelpers.h"
#include "data/ConstraintsRanges.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"
#include "scenario/PeriodTableKit.h"

using oldb::Id;

namespace {

// The column numbers that ConstraintsRanges is asked with, which are not always the table's own:
// Description is table column 2 when Timeframe is hidden. EconomicsDelegate.cpp repeats two of
// them, so change both together.
enum RangeColumn { From = 0, To = 1, Timeframe = 2, Description = 3 };

const QString kEconomicGroup = QStringLiteral("Economic Values");
const QString kReadFailure = QStringLiteral("Error read economic values");
const QString kWriteFailure = QStringLiteral("Error update economic values");
// The From and To cells, which the range-only refresh repaints.
constexpr int kRangeColumnsRepainted = 2;
// The first column the economics refresh repaints.
constexpr int kFirstRefreshedColumn = 4;

}  // namespace

EconomicsModel::EconomicsModel(QObject* parent, SharedScenario scenario)
    : QAbstractTableModel(parent), scenario_(std::move(scenario)), header_(new CustomStandardItem(this))
{
    // Runs without a scenario too: the table then has no columns and an empty header.
    updateProductionTable(true, true);
    if (!scenario_)
        return;
    // The ranges' signal carries a validity, which must not reach the column switches.
    if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
        connect(ranges.data(), &ConstraintsRanges::dataChanged, this, [this] { updateProductionTable(); });
    // Passing the model as context ends the connection when the model is destroyed, so the lambda
    // cannot run on a dead object.
    connect(scenario_.data(), &ScenarioData::destinationChanged, this, [this] { updateProductionTable(); });
}

EconomicsModel::~EconomicsModel() = default;

int EconomicsModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent, which is a cell, has no rows beneath it.
    return parent.isValid() ? 0 : periodtable::rangeRowCount(scenario_.data(), readFailures_, kReadFailure);
}

int EconomicsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rangeColumnOf_.size();
}

int EconomicsModel::rangeColumnAt(int column) const
{
    // An unknown column also gives From, so data(), flags() and setData() first check that the map
    // contains the column.
    return rangeColumnOf_.value(column, From);
}

Id EconomicsModel::destinationAt(int column) const
{
    // 0 stands for no destination: range columns are stored with it, and unknown columns fall back
    // to it.
    return destinationOf_.value(column, 0);
}

QList<QPair<Id, QString>> EconomicsModel::economicVariableNames() const
{
    if (!scenario_)
        return {};
    try {
        return scenario_->economicVariableNames(scenario_->getModelId());
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        return {};
    }
}

// ---------------------------------------------------------------- reading

QVariant EconomicsModel::data(const QModelIndex& index, int role) const
{
    // Answered before the index and the scenario are checked, so the header can be fetched with an
    // invalid index or from an empty table.
    if (role == TableRoles::HorizontalHeaderModel)
        return QVariant::fromValue<QObject*>(header_);
    if (!index.isValid() || !scenario_ || !rangeColumnOf_.contains(index.column()))
        return QVariant();
    try {
        return cellData(index.row(), index.column(), role);
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        return QVariant();
    }
}

QVariant EconomicsModel::cellData(int row, int column, int role) const
{
    const int rangeColumn = rangeColumnAt(column);
    QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
    // Each of the tooltip and validity roles splits by kind of column: an economic cell is looked
    // up by row, destination and model id, a range cell by its range column and row. Without
    // ranges, a range cell has no tooltip and counts as not valid.
    switch (role) {
    case Qt::DisplayRole: return displayText(row, column);
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::ToolTipRole:
        if (rangeColumn == kEconomicColumn)
            return scenario_->economicToolTip(row, destinationAt(column), scenario_->getModelId());
        return ranges ? periodtable::richToolTip(periodtable::kRangeHelpKey, ranges->getToolTip(rangeColumn, row))
                      : QVariant();
    case TableRoles::Valid:
        if (rangeColumn == kEconomicColumn)
            return scenario_->isEconomicValueValid(row, destinationAt(column), scenario_->getModelId());
        return ranges && ranges->isValid(rangeColumn, row);
    default: return QVariant();
    }
}

QString EconomicsModel::displayText(int row, int column) const
{
    const int rangeColumn = rangeColumnAt(column);
    if (rangeColumn == kEconomicColumn) {
        // Empty when the stored field is gone from the model or the scenario.
        const QString name = scenario_->economicValueName(row, destinationAt(column), scenario_->getModelId());
        return name.isEmpty() ? StaticValues::NONE : name;
    }
    QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
    if (!ranges)
        return QString();
    const QString text = ranges->getText(rangeColumn, row);
    return rangeColumn == Timeframe ? periodtable::timeframeText(text) : text;
}

Qt::ItemFlags EconomicsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !scenario_ || !rangeColumnOf_.contains(index.column()))
        return Qt::NoItemFlags;
    try {
        // A guard above the table turns edits of a locked scenario into its choice.
        const bool guarded = hasEditGuard(const_cast<EconomicsModel*>(this));
        const int rangeColumn = rangeColumnAt(index.column());
        if (rangeColumn == kEconomicColumn)
            return scenario_->economicFlags(index.row(), destinationAt(index.column()), scenario_->getModelId(),
                                            guarded);
        QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
        return ranges ? ranges->flags(rangeColumn, index.row(), guarded) : Qt::ItemFlags();
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        // After a failure the cell can be neither selected nor edited.
        return Qt::NoItemFlags;
    }
}

// ---------------------------------------------------------------- writing

bool EconomicsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Other roles store nothing. They only make the views lay out again, and false tells the
    // caller that no value was taken.
    if (role != Qt::EditRole) {
        signalLayoutChange();
        return false;
    }
    if (!index.isValid() || !scenario_ || !rangeColumnOf_.contains(index.column()))
        return false;
    // The lambda captures by reference, so it has to run before this call returns.
    return periodtable::writeUnderLock(this, scenario_, readFailures_, kWriteFailure, [&] {
        writeCell(index.row(), index.column(), value);
        return true;
    });
}

// Gives the id of a usable field, or 0 for none. Blank text, "abc" and "-1" fail the conversion
// and give 0. An id such as 7 passes only if both the model file and the scenario's wrapper have
// that variable; when either lacks it, the result is 0. scenario_ must not be null, which
// setData() has checked.
Id EconomicsModel::fieldIdOf(const QVariant& value) const
{
    bool ok = false;
    const uint id = value.toUInt(&ok);
    if (value.toString().trimmed().isEmpty() || !ok || isInvalidId(id))
        return 0;
    const Id modelId = scenario_->getModelId();
    QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId);
    QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
    const bool known = model && model->hasVariable(id) && wrapper && wrapper->hasVariable(modelId, id);
    return known ? Id(id) : Id(0);
}

void EconomicsModel::writeCell(int row, int column, const QVariant& value)
{
    const int rangeColumn = rangeColumnAt(column);
    if (rangeColumn == kEconomicColumn) {
        // A value that names no known field is not refused: 0 is written in its place.
        scenario_->setEconomicValue(row, destinationAt(column), scenario_->getModelId(), fieldIdOf(value));
        return;
    }
    periodtable::writeRangeCell(scenario_.data(), rangeColumn, row, value);
}

// ---------------------------------------------------------------- columns and refreshes

void EconomicsModel::changeToolTipTable(const QString& toolTip)
{
    toolTip_ = toolTip;
}

void EconomicsModel::signalLayoutChange()
{
    // Nothing moves between the two signals; the pair only makes attached views lay out and
    // repaint.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void EconomicsModel::addColumn(int rangeColumn, Id destinationId, const QString& group, const QString& leaf)
{
    // The size before the insertion is the new column's number, so the keys run from 0 without
    // gaps. Both maps and the header must grow together here, or cells would end up under the
    // wrong title.
    const int column = rangeColumnOf_.size();
    rangeColumnOf_.insert(column, rangeColumn);
    destinationOf_.insert(column, destinationId);
    header_->addItem(group, leaf);
}

// Rebuilds the columns from nothing: From and To, then Timeframe and Description if wanted, then
// one per destination. Three destinations give 7 columns with both flags set and 5 with neither.
// Without ranges the destinations start at column 0.
void EconomicsModel::updateProductionTable(bool showTimeFrame, bool showDescription)
{
    // Views must hear of the change before the maps are emptied, since every lookup by column
    // depends on them.
    emit layoutAboutToBeChanged();
    rangeColumnOf_.clear();
    destinationOf_.clear();
    header_->clearItems();
    try {
        if (scenario_) {
            if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges()) {
                QList<int> shown{From, To};
                if (showTimeFrame)
                    shown << Timeframe;
                if (showDescription)
                    shown << Description;
                for (int rangeColumn : shown)
                    addColumn(rangeColumn, 0, ranges->title(), ranges->headerText(rangeColumn));
            }
            if (QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper())
                for (Id destination : wrapper->getDestinationIds())
                    addColumn(kEconomicColumn, destination, kEconomicGroup, scenario_->getDestinationName(destination));
        }
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
    }
    // Outside the try, so that after a failure the header still matches the columns added so far
    // and the layout signal opened above gets its counterpart.
    header_->buildModel();
    emit layoutChanged();
    // The layout signals do not say that contents changed, so the whole table is reported too. The
    // check avoids building invalid corner indexes for an empty table.
    const int rows = rowCount();
    if (rows > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

void EconomicsModel::updateDataProduction()
{
    // Column 4 is the first destination column when From, To, Timeframe and Description are all
    // shown. A table of four columns or fewer reports no cells, but the layout signal goes out in
    // any case.
    const int rows = rowCount();
    if (rows > 0 && columnCount() > kFirstRefreshedColumn)
        emit dataChanged(index(0, kFirstRefreshedColumn), index(rows - 1, columnCount() - 1));
    signalLayoutChange();
}

void EconomicsModel::rangeChanged()
{
    signalLayoutChange();
    // When there are ranges, From and To are columns 0 and 1. The constant is a count, so the last
    // column reported is 2 - 1 = 1.
    const int rows = rowCount();
    if (rows > 0 && columnCount() >= kRangeColumnsRepainted)
        emit dataChanged(index(0, 0), index(rows - 1, kRangeColumnsRepainted - 1));
}
