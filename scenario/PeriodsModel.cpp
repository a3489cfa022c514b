/*
 * Presents the period ranges of one scenario as a flat table of four columns and passes edits back
 * to them. Reads fetch the ConstraintsRanges object anew on each call; an exception there is
 * reported and turned into an empty answer. Writes go from setData through writeUnderLock. When
 * the ranges emit dataChanged, the model repaints its cells, but the header is rebuilt only by
 * updatePeriodsTable.
 */
#include "scenario/PeriodsModel.h"

#include "common/CustomStandardItem.h"
#include "common/TableRoles.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodTableKit.h"

namespace {

// These values go to ConstraintsRanges unchanged as its column numbers, so their order must match
// its columns.
enum RangeColumn { From = 0, To = 1, Timeframe = 2, Description = 3 };
// Bounds the columns in data, flags and setData. The header takes its number of columns from the
// ranges instead, so the two must agree.
constexpr int kColumns = 4;

const QString kReadFailure = QStringLiteral("Error read period ranges");
const QString kWriteFailure = QStringLiteral("Error update period ranges");

}  // namespace

PeriodsModel::PeriodsModel(QObject* parent, SharedScenario scenario)
    : QAbstractTableModel(parent), scenario_(std::move(scenario)), header_(new CustomStandardItem(this))
{
    // Runs before the scenario check, so the header is built, though without items, even when
    // there is no scenario.
    updatePeriodsTable();
    if (!scenario_)
        return;
    // Rows come and go with the ranges; the signal's validity is of no use here.
    if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
        connect(ranges.data(), &ConstraintsRanges::dataChanged, this, [this] { updateDataProduction(); });
}

PeriodsModel::~PeriodsModel() = default;

int PeriodsModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so below a valid parent there are 0 rows.
    return parent.isValid() ? 0 : periodtable::rangeRowCount(scenario_.data(), readFailures_, kReadFailure);
}

int PeriodsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

bool PeriodsModel::isTableValid() const
{
    if (!scenario_)
        return false;
    try {
        QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
        // Without ranges the table counts as invalid, the same answer as after an exception.
        return ranges && ranges->isTableValid();
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        return false;
    }
}

// ---------------------------------------------------------------- reading

QVariant PeriodsModel::data(const QModelIndex& index, int role) const
{
    // Answered before the index check, so an invalid index or a missing scenario still gets the
    // header.
    if (role == TableRoles::HorizontalHeaderModel)
        return QVariant::fromValue<QObject*>(header_);
    if (!index.isValid() || !scenario_ || index.column() >= kColumns)
        return QVariant();
    try {
        // cellData has no catch of its own. Exceptions must end here, because Qt does not support
        // them passing through its event handling.
        return cellData(index.row(), index.column(), role);
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        return QVariant();
    }
}

QVariant PeriodsModel::cellData(int row, int column, int role) const
{
    QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
    if (!ranges)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        // The ranges take the column before the row, the reverse of Qt's order. Both are int, so a
        // swap would compile and read another cell: row 5 of To is getText(1, 5).
        const QString text = ranges->getText(column, row);
        return column == Timeframe ? periodtable::timeframeText(text) : text;
    }
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::ToolTipRole:
        return periodtable::richToolTip(periodtable::kRangeHelpKey, ranges->getToolTip(column, row));
    case TableRoles::Valid: return ranges->isValid(column, row);
    default: return QVariant();
    }
}

Qt::ItemFlags PeriodsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !scenario_ || index.column() >= kColumns)
        return Qt::NoItemFlags;
    try {
        // A guard above the table turns edits of a locked scenario into its choice.
        const bool guarded = hasEditGuard(const_cast<PeriodsModel*>(this));
        QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
        // Without ranges the flags are empty, so the cell can be neither selected nor edited.
        return ranges ? ranges->flags(index.column(), index.row(), guarded) : Qt::ItemFlags();
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        return Qt::NoItemFlags;
    }
}

// ---------------------------------------------------------------- writing

bool PeriodsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // A write with another role stores nothing; it only makes the views lay themselves out again,
    // and false says that no data changed.
    if (role != Qt::EditRole) {
        signalLayoutChange();
        return false;
    }
    if (!index.isValid() || !scenario_ || index.column() >= kColumns)
        return false;
    // The lambda captures index and value by reference, so it has to run before setData returns.
    return periodtable::writeUnderLock(this, scenario_, readFailures_, kWriteFailure, [&] {
        if (!scenario_->getRanges())
            return false;
        periodtable::writeRangeCell(scenario_.data(), index.column(), index.row(), value);
        return true;
    });
}

// ---------------------------------------------------------------- header and refreshes

void PeriodsModel::changeToolTipTable(const QString& toolTip)
{
    toolTip_ = toolTip;
}

void PeriodsModel::signalLayoutChange()
{
    // The signals belong together in this order. Nothing moves between them; the pair is there to
    // make the views query the model anew.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void PeriodsModel::repaintCells(int lastColumn)
{
    const int rows = rowCount();
    // With no rows, index(-1, lastColumn) would be invalid, hence the check. For 3 rows and To as
    // last column, the range is (0, 0) to (2, 1).
    if (rows > 0 && lastColumn >= 0)
        emit dataChanged(index(0, 0), index(rows - 1, lastColumn));
}

void PeriodsModel::updatePeriodsTable()
{
    // Emptied first, or a second call would append the same columns again.
    header_->clearItems();
    try {
        QSharedPointer<ConstraintsRanges> ranges = scenario_ ? scenario_->getRanges() : nullptr;
        if (ranges)
            for (int column = 0; column < ranges->columnCount(); ++column)
                header_->addItem(ranges->title(), ranges->headerText(column));
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
    }
    // Stands outside the try, so after a failure the header is still built from the columns added
    // up to then.
    header_->buildModel();
    signalLayoutChange();
}

void PeriodsModel::updateDataProduction()
{
    // The last column is 4 - 1 = 3, so Description is included.
    repaintCells(kColumns - 1);
    signalLayoutChange();
}

void PeriodsModel::rangeChanged()
{
    // The dataChanged that follows names columns 0 and 1 only; Timeframe and Description rely on
    // this layout signal to be queried again.
    signalLayoutChange();
    repaintCells(To);
}
