/*
 * Joins two back ends into one table: the first three columns come from the period ranges, the
 * other four from the geometric constraints, and the ranges decide the number of rows. Reads pass
 * from data through cellData to displayValue; writes pass from setData through mayWrite to the
 * back end that owns the column. What a back end throws while a cell is read or written is caught
 * here and handed to reportFailure, because Qt does not expect exceptions out of model calls. A
 * change of the ranges comes in through rangeChanged.
 */
#include "scenario/OperationalModel.h"

#include "common/CustomStandardItem.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "data/ConstraintsOperational.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodTableKit.h"

#include <QDebug>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const QString kHelpKey = QStringLiteral("tableOperational");
const QString kFailureTitle = QStringLiteral("Error read geometric constraints");

}  // namespace

OperationalModel::OperationalModel(QObject* parent, QSharedPointer<ConstraintsOperational> operational,
                                   QSharedPointer<ConstraintsRanges> ranges, SharedScenario scenario)
    : QAbstractTableModel(parent),
      operational_(std::move(operational)),
      ranges_(std::move(ranges)),
      scenario_(std::move(scenario)),
      header_(new CustomStandardItem(this))
{
    // Items are added in the order of the Column enum, and their number has to stay equal to
    // kColumns, which columnCount returns without asking the header.
    const QString rangesGroup = QStringLiteral("Period ranges");
    const QString geometricGroup = QStringLiteral("Geometric constraint (m)");
    header_->addItem(rangesGroup, QStringLiteral("From"));
    header_->addItem(rangesGroup, QStringLiteral("To"));
    header_->addItem(rangesGroup, QStringLiteral("Timeframe"));
    header_->addItem(geometricGroup, QStringLiteral("Minimum mining width (MW)"));
    header_->addItem(geometricGroup, QStringLiteral("Minimum mining length (ML)"));
    header_->addItem(geometricGroup, QStringLiteral("Minimum bottom width (BW)"));
    header_->addItem(geometricGroup, QStringLiteral("Vertical rate of advance (VR)"));
    header_->buildModel();
    if (ranges_)
        connect(ranges_.data(), &ConstraintsRanges::dataChanged, this, &OperationalModel::rangeChanged);
    // Called directly and not through rangeChanged, as no view can be attached to a model that is
    // still being constructed.
    raiseMiningLengths();
}

OperationalModel::~OperationalModel() = default;

void OperationalModel::reportFailure() const
{
    // Called from catch blocks alone. readFailures_ is mutable because const readers such as
    // rowCount and data end up here.
    periodtable::reportReadFailure(scenario_.data(), readFailures_, kFailureTitle);
}

int OperationalModel::sourceColumn(int column)
{
    // MiningWidth is 3, so table column 5 (BottomWidth) is column 2 of the constraints, while
    // table column 2 stays column 2 of the ranges. The result does not tell which back end it
    // belongs to; callers decide that by comparing the table column with MiningWidth.
    return column < MiningWidth ? column : column - MiningWidth;
}

int OperationalModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !ranges_)
        return 0;
    try {
        return ranges_->rowCount();
    } catch (...) {
        reportFailure();
        return 0;
    }
}

int OperationalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

// ---------------------------------------------------------------- reading

QVariant OperationalModel::data(const QModelIndex& index, int role) const
{
    // Needs neither a cell nor the back ends, so it is answered before both are checked.
    if (role == TableRoles::HorizontalHeaderModel)
        return QVariant::fromValue<QObject*>(header_);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (!index.isValid() || !ranges_ || !operational_ || index.column() >= kColumns)
        return QVariant();
    try {
        return cellData(index.row(), index.column(), role);
    } catch (...) {
        reportFailure();
        return QVariant();
    }
}

QVariant OperationalModel::cellData(int row, int column, int role) const
{
    const int source = sourceColumn(column);
    switch (role) {
    case Qt::DisplayRole: return displayValue(row, column);
    case Qt::ToolTipRole: {
        const QString text = column < MiningWidth ? ranges_->getToolTip(source, row)
                                                   : operational_->getToolTip(source, row);
        return periodtable::richToolTip(kHelpKey, text);
    }
    case TableRoles::Valid:
        return column < MiningWidth ? ranges_->isValid(source, row) : operational_->isValid(source, row);
    default: return QVariant();
    }
}

QVariant OperationalModel::displayValue(int row, int column) const
{
    // An index can outlive its row when the ranges shrink; such a cell shows nothing.
    if (row >= ranges_->rowCount())
        return QVariant();
    switch (column) {
    case From:
    case To: return ranges_->getText(column, row);
    case Timeframe: return periodtable::timeframeText(ranges_->getText(Timeframe, row));
    case MiningLength: {
        // A length below the width is not a length the engine takes: the width is shown.
        const double width = operational_->getValue(sourceColumn(MiningWidth), row);
        const double length = std::max(width, operational_->getValue(sourceColumn(MiningLength), row));
        return length == -kInf ? QVariant(StaticValues::NONE) : QVariant(length);
    }
    case VerticalAdvance: {
        const double value = operational_->getValue(sourceColumn(column), row);
        return value == kInf ? QVariant(StaticValues::UNLIMITED) : QVariant(value);
    }
    default: {
        const double value = operational_->getValue(sourceColumn(column), row);
        return value == -kInf ? QVariant(StaticValues::NONE) : QVariant(value);
    }
    }
}

Qt::ItemFlags OperationalModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= kColumns)
        return Qt::NoItemFlags;
    // This keeps views from opening an editor; setData still takes To and Timeframe from code.
    if (index.column() < MiningWidth)
        return TableFlags::ReadOnly;
    if (!operational_)
        return Qt::NoItemFlags;
    try {
        auto* self = const_cast<OperationalModel*>(this);
        return operational_->flags(index.row(), sourceColumn(index.column()), hasEditGuard(self));
    } catch (...) {
        reportFailure();
        return Qt::NoItemFlags;
    }
}

bool OperationalModel::isTableValid() const
{
    return periodtable::isTableValid(this);
}

// ---------------------------------------------------------------- writing

double OperationalModel::lengthOf(const QVariant& value, int column)
{
    // The fallback is the column's unset value, the one displayValue turns into a word: "abc"
    // gives minus infinity for MW and plus infinity for VR.
    return periodtable::numberOr(value, column == VerticalAdvance ? kInf : -kInf);
}

bool OperationalModel::mayEdit() const
{
    if (scenario_)
        return isScenarioEditable(scenario_);
    // Without a scenario the constraints are asked instead, and the flags of the mining length in
    // row 0 answer for the whole table.
    return operational_ && operational_->flags(0, sourceColumn(MiningLength), false) == TableFlags::Editable;
}

bool OperationalModel::mayWrite()
{
    // The order decides whose lock counts: an edit guard found for this model first, then the
    // model's own scenario, then the lock of the parent widget. With none of the three, writing is
    // allowed.
    if (ScenarioEditGuard* guard = findScenarioEditGuard(this))
        return ensureScenarioEditable(guard->scenario(), this, true);
    if (scenario_)
        return ensureScenarioEditable(scenario_, this, true);
    // The QObject:: is required, since parent(index) of QAbstractItemModel hides the function of
    // the same name.
    if (auto* widget = qobject_cast<QWidget*>(QObject::parent()))
        return ensureWidgetScenarioEditable(widget);
    return true;
}

bool OperationalModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // With any other role the call acts as a request to refresh the cell: the change is announced,
    // nothing is stored and the result is false.
    if (role != Qt::EditRole) {
        periodtable::announceCellChange(this, index);
        return false;
    }
    if (!index.isValid() || index.column() >= kColumns || !operational_ || !ranges_)
        return false;
    if (!mayWrite())
        return false;
    const int column = index.column();
    try {
        if (column >= MiningWidth) {
            operational_->setValue(sourceColumn(column), index.row(), lengthOf(value, column));
        } else if (column != From) {
            bool ok = false;
            // A text that is no unsigned number fails here and is written as 0: "12" stores 12,
            // while "-3" and "abc" store 0.
            const uint number = value.toUInt(&ok);
            ranges_->setData(column, index.row(), ok ? number : 0u);
        }
    } catch (...) {
        reportFailure();
        return false;
    }
    periodtable::announceCellChange(this, index);
    return true;
}

void OperationalModel::raiseMiningLengths()
{
    if (!operational_ || !ranges_)
        return;
    try {
        // Raising is not a user's edit, so mayEdit is asked and not mayWrite. In a locked scenario
        // the stored lengths stay short, and displayValue shows the width in their place.
        if (!mayEdit())
            return;
        const int width = sourceColumn(MiningWidth);
        const int length = sourceColumn(MiningLength);
        for (int row = 0; row < ranges_->rowCount(); ++row) {
            const double mw = operational_->getValue(width, row);
            // A width of 20 replaces a length of 15 or an unset one, and leaves a length of 30
            // alone. An unset width is minus infinity, which is greater than nothing, so such a
            // row is not written.
            if (mw > operational_->getValue(length, row))
                operational_->setValue(length, row, mw);
        }
    } catch (...) {
        reportFailure();
    }
}

void OperationalModel::rangeChanged()
{
    raiseMiningLengths();
    // rowCount gives 0 without ranges and also when reading them fails; dataChanged would then
    // have no last row to name.
    const int rows = rowCount();
    if (rows <= 0)
        return;
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    emit dataChanged(index(0, 0), index(rows - 1, kColumns - 1));
}
