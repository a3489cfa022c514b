/*
 * Presents the capacities of a scenario's destinations and groups per period range and writes
 * edits back. updateProductionTable lays out the columns, range first, then destinations, then
 * groups, and fills the header and two maps from column to id in step. Reads and writes use these
 * maps to find which capacity a cell stands for, while columnCount asks the scenario afresh, so
 * the layout must be rebuilt when destinations or groups change. A dataChanged from the ranges
 * triggers such a rebuild. Exceptions while reading are reported and replaced by an empty or
 * fallback answer.
 */
#include "scenario/ProductionModel.h"

#include "common/CustomStandardItem.h"
#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"
#include "scenario/PeriodTableKit.h"


using oldb::Id;

namespace {

// These double as the column numbers of ConstraintsRanges; columns from 3 on are looked up in the
// id maps instead.
enum RangeColumn { From = 0, To = 1, Timeframe = 2 };
// Tells the scenario's capacity calls whether the id passed with it is a destination or a group,
// so type and id must be chosen together.
enum RouteType { DestinationRoute = 0, GroupRoute = 1 };

const QString kCapacityGroup = QStringLiteral("Production capacities (t)");
const QString kReadFailure = QStringLiteral("Error read production");
const QString kWriteFailure = QStringLiteral("Error update production");
// A column past the built ones: editable and enabled, never selected.
constexpr Qt::ItemFlags kUnknownColumnFlags = Qt::ItemIsEditable | Qt::ItemIsEnabled;

}  // namespace

ProductionModel::ProductionModel(QObject* parent, SharedScenario scenario)
    : QAbstractTableModel(parent), scenario_(std::move(scenario)), header_(new CustomStandardItem(this))
{
    // Runs before the scenario check, so the header is built even without a scenario.
    updateProductionTable();
    if (!scenario_)
        return;
    // A change of the ranges rebuilds header and id maps, not just the cells. With this as
    // context, the connection ends when the model is destroyed.
    if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
        connect(ranges.data(), &ConstraintsRanges::dataChanged, this, [this] { updateProductionTable(); });
}

ProductionModel::~ProductionModel() = default;

int ProductionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : periodtable::rangeRowCount(scenario_.data(), readFailures_, kReadFailure);
}

int ProductionModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !scenario_)
        return 0;
    try {
        // With 2 destinations and 1 group this is 3 + 2 + 1 = 6, columns 0 to 5. The sum must
        // match the columns updateProductionTable adds, or some cells find no id.
        return kRangeColumns + int(scenario_->destinationCount()) + int(scenario_->groupCount());
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        // When the counts cannot be read, the table falls back to its range columns.
        return kRangeColumns;
    }
}

Id ProductionModel::destinationAt(int column) const
{
    // 0 means no destination, both for a column missing from the map and for range and group
    // columns, which addColumn enters with 0. A real id therefore must not be 0.
    return destinationOf_.value(column, 0);
}

Id ProductionModel::groupAt(int column) const
{
    // A column has a non-zero id in at most one of the two maps, so callers may test them in
    // either order.
    return groupOf_.value(column, 0);
}

std::optional<double> ProductionModel::capacityOf(const QVariant& value)
{
    // No value is kept apart from 0: writeCell then leaves the capacity as it is, whereas a text
    // that is neither number nor marker becomes 0.
    if (!value.isValid())
        return std::nullopt;
    // A copied unset capacity ("<none>") stays unset.
    return periodtable::shownNumberOr(value, 0.0);
}

// ---------------------------------------------------------------- reading

QVariant ProductionModel::data(const QModelIndex& index, int role) const
{
    // Answered first, so the header is available for an invalid index and without a scenario.
    if (role == TableRoles::HorizontalHeaderModel)
        return QVariant::fromValue<QObject*>(header_);
    if (!index.isValid() || !scenario_)
        return QVariant();
    try {
        return cellData(index.row(), index.column(), role);
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        return QVariant();
    }
}

QVariant ProductionModel::cellData(int row, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return displayText(row, column);
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::ToolTipRole: return toolTipText(row, column);
    case TableRoles::Valid: {
        if (column < kRangeColumns) {
            QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
            // Without ranges a range cell counts as invalid.
            return ranges && ranges->isValid(column, row);
        }
        // The capacity rules show in the tool tips and the run state, never as a frame.
        return isCapacityColumn(column) ? scenario_->isProductionReady() : true;
    }
    default: return QVariant();
    }
}

QString ProductionModel::displayText(int row, int column) const
{
    if (column < kRangeColumns) {
        QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
        if (!ranges)
            return QString();
        // The ranges take the column before the row, while the capacity calls below take the row
        // first.
        const QString text = ranges->getText(column, row);
        return column == Timeframe ? periodtable::timeframeText(text) : text;
    }
    // The maps decide, not the position, so no offset for the number of destinations has to be
    // worked out here.
    if (const Id destination = destinationAt(column))
        return doubleToText(scenario_->productionCapacity(row, DestinationRoute, destination));
    if (const Id group = groupAt(column))
        return doubleToText(scenario_->productionCapacity(row, GroupRoute, group));
    // A column that the scenario already counts but the layout does not yet hold has neither id
    // and shows empty.
    return QString();
}

QString ProductionModel::toolTipText(int row, int column) const
{
    // Needed for capacity cells too, because their tip is built with the From and To texts of the
    // row.
    QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
    if (!ranges)
        return QString();
    if (column < kRangeColumns)
        return periodtable::richToolTip(periodtable::kRangeHelpKey, ranges->getToolTip(column, row));
    const Id destination = destinationAt(column);
    const Id group = groupAt(column);
    if (!destination && !group)
        return QString();
    // The second argument is true when the id is a group's.
    const QString help = group ? scenario_->productionToolTip(row, true, group)
                               : scenario_->productionToolTip(row, false, destination);
    const QString phrase =
        periodtable::rangePhrase(help, ranges->getText(From, row), ranges->getText(To, row));
    return periodtable::richToolTip(periodtable::kRangeHelpKey, phrase);
}

Qt::ItemFlags ProductionModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !scenario_)
        return Qt::NoItemFlags;
    try {
        // flags is const, but hasEditGuard is given a non-const model. The result goes to the
        // back-end for range and capacity cells alike, which uses it in choosing the flags.
        const bool guarded = hasEditGuard(const_cast<ProductionModel*>(this));
        const int column = index.column();
        if (column < kRangeColumns) {
            QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
            return ranges ? ranges->flags(column, index.row(), guarded) : Qt::ItemFlags();
        }
        if (const Id destination = destinationAt(column))
            return scenario_->productionFlags(index.row(), DestinationRoute, destination, guarded);
        if (const Id group = groupAt(column))
            return scenario_->productionFlags(index.row(), GroupRoute, group, guarded);
        return kUnknownColumnFlags;
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        return Qt::NoItemFlags;
    }
}

// ---------------------------------------------------------------- writing

bool ProductionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Another role stores nothing and only makes the views lay themselves out again.
    if (role != Qt::EditRole) {
        signalLayoutChange();
        return false;
    }
    if (!index.isValid() || !scenario_)
        return false;
    // The lambda answers true once writeCell returns, also when it had nothing to store, as for an
    // empty value in a capacity column. It captures by reference and so must run before setData
    // returns.
    return periodtable::writeUnderLock(this, scenario_, readFailures_, kWriteFailure, [&] {
        writeCell(index.row(), index.column(), value);
        return true;
    });
}

void ProductionModel::writeCell(int row, int column, const QVariant& value)
{
    if (column < kRangeColumns) {
        periodtable::writeRangeCell(scenario_.data(), column, row, value);
        return;
    }
    // Range cells have passed on their raw value above; only capacities are converted to a number
    // here.
    const std::optional<double> capacity = capacityOf(value);
    if (!capacity)
        return;
    // A column with neither id falls through both branches and writes nothing.
    if (const Id destination = destinationAt(column))
        scenario_->setProductionCapacity(row, DestinationRoute, destination, *capacity);
    else if (const Id group = groupAt(column))
        scenario_->setProductionCapacity(row, GroupRoute, group, *capacity);
}

// ---------------------------------------------------------------- columns and refreshes

void ProductionModel::changeToolTipTable(const QString& toolTip)
{
    toolTip_ = toolTip;
}

void ProductionModel::signalLayoutChange()
{
    // Nothing moves between the two signals; as a pair they make the views query the model again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void ProductionModel::addColumn(Id destinationId, Id groupId, const QString& group, const QString& leaf)
{
    // Read before addItem, so it is the index the new column will get. From an empty header the
    // range columns take 0 to 2 and the first destination takes 3.
    const int column = header_->itemCount();
    destinationOf_.insert(column, destinationId);
    groupOf_.insert(column, groupId);
    header_->addItem(group, leaf);
}

void ProductionModel::updateProductionTable()
{
    // Sent before the maps are emptied, so listeners are told while the old layout still stands.
    emit layoutAboutToBeChanged();
    destinationOf_.clear();
    groupOf_.clear();
    // Must be emptied together with the maps, since addColumn takes its keys from the header's
    // item count.
    header_->clearItems();
    try {
        if (scenario_) {
            QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
            // Added even without ranges, then with empty texts, so that the capacities still start
            // at column kRangeColumns.
            for (int column = From; column <= Timeframe; ++column)
                addColumn(0, 0, ranges ? ranges->title() : QString(), ranges ? ranges->headerText(column) : QString());
            if (QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper()) {
                // The order fixes the column numbers: destinations 7 and 9 and group 4 give
                // columns 3 and 4 in destinationOf_ and column 5 in groupOf_.
                for (Id destination : wrapper->getDestinationIds())
                    addColumn(destination, 0, kCapacityGroup, scenario_->getDestinationName(destination));
                for (Id group : wrapper->getGroupIds())
                    addColumn(0, group, kCapacityGroup, scenario_->getGroupName(group));
            }
        }
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
    }
    // Also reached after a failure; the header then holds the columns added before it.
    header_->buildModel();
    emit layoutChanged();
    // Either count can be 0, for example without a scenario, and index(rows - 1, columns - 1)
    // would then be invalid, so no dataChanged is sent.
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows > 0 && columns > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
}

void ProductionModel::updateDataProduction()
{
    const int rows = rowCount();
    const int columns = columnCount();
    // With exactly 3 columns there is no capacity and index(0, 3) would lie outside the table.
    // With 6 columns, 3 to 5 are repainted.
    if (rows > 0 && columns > kRangeColumns)
        emit dataChanged(index(0, kRangeColumns), index(rows - 1, columns - 1));
    signalLayoutChange();
}

void ProductionModel::rangeChanged()
{
    // The dataChanged below names columns 0 and 1 only; the other columns rely on this layout
    // signal to be queried again.
    signalLayoutChange();
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, From), index(rows - 1, To));
}
