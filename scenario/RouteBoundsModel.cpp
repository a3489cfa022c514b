/*
 * Serves the cells of a bounds table from the scenario without caching any value. buildColumns
 * records one descriptor per column; data, flags and setData look it up to decide which virtual
 * hook of the derived table to call. A derived class has to call buildColumns before the table has
 * columns, and again when its fields change. Exceptions thrown by the hooks are caught in these
 * entry points and passed to reportFailure, so they do not travel through Qt's view code.
 */
#include "scenario/RouteBoundsModel.h"

#include "common/CustomStandardItem.h"
#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "data/ConstraintsRanges.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodTableKit.h"

#include <cmath>
#include <limits>

using oldb::Id;

namespace {

// Marks an unset bound. Infinity compares equal to itself exactly, so displayText can test for it
// with == where a rounded number could not be tested that way.
constexpr double kInf = std::numeric_limits<double>::infinity();
const QString kRangesGroup = QStringLiteral("Period ranges");
const QString kEnd = QStringLiteral("<end>");

}  // namespace

// The columns are not built here: buildColumns calls pure virtual hooks, which cannot be
// dispatched to the derived class while this base constructor runs. The model id stays 0 without a
// scenario or after a failed read.
RouteBoundsModel::RouteBoundsModel(QObject* parent, SharedScenario scenario, Id routeId, int routeType,
                                   QString helpKey, QString failureTitle)
    : QAbstractTableModel(parent),
      scenario_(std::move(scenario)),
      routeId_(routeId),
      routeType_(routeType),
      helpKey_(std::move(helpKey)),
      failureTitle_(std::move(failureTitle)),
      header_(new CustomStandardItem(this))
{
    try {
        if (scenario_)
            modelId_ = scenario_->getModelId();
    } catch (...) {
        reportFailure();
    }
}

RouteBoundsModel::~RouteBoundsModel() = default;

// Called from catch blocks only. readFailures_ is mutable so that const readers such as data and
// flags share the one repeat filter.
void RouteBoundsModel::reportFailure() const
{
    periodtable::reportReadFailure(scenario_.data(), readFailures_, failureTitle_);
}

// ---------------------------------------------------------------- columns

void RouteBoundsModel::addColumn(const QString& group, const QString& leaf, const Column& column)
{
    // Header leaf and descriptor are added together, so header section n and columns_[n] describe
    // the same column.
    header_->addItem(group, leaf);
    columns_.append(column);
}

void RouteBoundsModel::buildColumns(const std::vector<Id>& fields)
{
    // Views are told before columns_ is emptied. The matching layoutChanged at the end is reached
    // after a failure too, since the catch block does not return.
    emit layoutAboutToBeChanged();
    header_->clearItems();
    columns_.clear();
    const QStringList rangeLeaves{QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Timeframe")};
    // These take columns 0, 1 and 2, equal to From, To and Timeframe. Other methods rely on that
    // and pass the column number straight to the ranges object.
    for (const QString& leaf : rangeLeaves)
        addColumn(kRangesGroup, leaf, Column());
    try {
        QSharedPointer<ModelFileWrapper> model = scenario_ ? scenario_->getModel(modelId_) : nullptr;
        for (Id field : fields) {
            const QString name = model ? model->getVariableName(field) : QString();
            if (hasWeightColumn())
                addColumn(name, QStringLiteral("Weight"), {name, field, WeightColumn, false});
            // Two fields without weights, the first with simulations and the second without, give
            // columns 3 to 6 and 7 to 8, nine in all with the range columns.
            if (hasSimulations(field)) {
                addColumn(name, QStringLiteral("Average min"), {name, field, LowerBound, false});
                addColumn(name, QStringLiteral("Average max"), {name, field, UpperBound, false});
                addColumn(name, QStringLiteral("Simulation min"), {name, field, LowerBound, true});
                addColumn(name, QStringLiteral("Simulation max"), {name, field, UpperBound, true});
            } else {
                addColumn(name, QStringLiteral("Minimum"), {name, field, LowerBound, false});
                addColumn(name, QStringLiteral("Maximum"), {name, field, UpperBound, false});
            }
        }
    } catch (...) {
        // Columns added before the failure stay and are still shown; the remaining fields are left
        // out.
        reportFailure();
    }
    header_->buildModel();
    emit layoutChanged();
}

// The pointer goes into columns_ and is valid only until the next buildColumns. Null means that
// the column number is out of range.
const RouteBoundsModel::Column* RouteBoundsModel::columnAt(int column) const
{
    return column >= 0 && column < columns_.size() ? &columns_[column] : nullptr;
}

// The 0 for an unknown column is also the value of LowerBound, so the result alone does not prove
// that the column exists.
int RouteBoundsModel::columnKind(int column) const
{
    const Column* descriptor = columnAt(column);
    return descriptor ? descriptor->kind : 0;
}

bool RouteBoundsModel::isSimulationColumn(int column) const
{
    const Column* descriptor = columnAt(column);
    return descriptor && descriptor->simulations;
}

Id RouteBoundsModel::fieldAt(int column) const
{
    const Column* descriptor = columnAt(column);
    return descriptor && descriptor->kind != RangeColumn ? descriptor->fieldId : 0;
}

int RouteBoundsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has no children because the table is flat. The count is asked of the scenario
    // on each call, so it follows the ranges without being stored here.
    return parent.isValid() ? 0 : periodtable::rangeRowCount(scenario_.data(), readFailures_, failureTitle_);
}

int RouteBoundsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_.size();
}

// ---------------------------------------------------------------- reading

QVariant RouteBoundsModel::data(const QModelIndex& index, int role) const
{
    // Answered before the index is checked, so a header view gets its model even from an invalid
    // index or a table without rows.
    if (role == TableRoles::HorizontalHeaderModel)
        return QVariant::fromValue<QObject*>(header_);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (!index.isValid() || !scenario_ || index.row() >= rowCount())
        return QVariant();
    try {
        return cellData(index.row(), index.column(), role);
    } catch (...) {
        reportFailure();
        return QVariant();
    }
}

QVariant RouteBoundsModel::cellData(int row, int column, int role) const
{
    const Column* descriptor = columnAt(column);
    if (!descriptor)
        return QVariant();
    // The read hooks are non-const while Qt's data() is const, hence the cast here and in the
    // other readers.
    auto* self = const_cast<RouteBoundsModel*>(this);
    switch (role) {
    case Qt::DisplayRole: return displayText(row, column, *descriptor);
    case Qt::ToolTipRole: return toolTipText(row, column, *descriptor);
    case TableRoles::Valid:
        switch (descriptor->kind) {
        case RangeColumn: {
            QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
            // Without a ranges object the range cells count as invalid.
            return ranges && ranges->isValid(column, row);
        }
        case WeightColumn: return true;
        default: return self->isRangeValid(row, descriptor->fieldId, descriptor->simulations);
        }
    default: return QVariant();
    }
}

QString RouteBoundsModel::displayText(int row, int index, const Column& column) const
{
    auto* self = const_cast<RouteBoundsModel*>(this);
    switch (column.kind) {
    case RangeColumn: {
        QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
        if (!ranges)
            return QString();
        // For a range column the table column number doubles as the column of the ranges object.
        const QString text = ranges->getText(index, row);
        return index == Timeframe ? periodtable::timeframeText(text) : text;
    }
    case LowerBound: {
        const double value = self->minimum(row, column.fieldId, column.simulations);
        // Only minus infinity means unset for a minimum, as only plus infinity does for a maximum;
        // any other value is formatted as a number.
        return value == -kInf ? StaticValues::UNCONSTRAINED : doubleToText(value);
    }
    case UpperBound: {
        const double value = self->maximum(row, column.fieldId, column.simulations);
        return value == kInf ? StaticValues::UNCONSTRAINED : doubleToText(value);
    }
    case WeightColumn: {
        const QString name = self->weightText(row, column.fieldId);
        return name.isEmpty() ? StaticValues::UNCONSTRAINED : name;
    }
    default: return QString();
    }
}

QString RouteBoundsModel::toolTipText(int row, int column, const Column& descriptor) const
{
    QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
    if (!ranges)
        return QString();
    QString text;
    if (descriptor.kind == RangeColumn) {
        text = ranges->getToolTip(column, row);
    } else {
        auto* self = const_cast<RouteBoundsModel*>(this);
        // Kind and simulations flag together tell the hook which of a field's bounds the help is
        // for; the row's From and To texts are then joined to it.
        const QString help = self->cellHelp(row, descriptor.fieldId, descriptor.kind, descriptor.simulations);
        text = periodtable::rangePhrase(help, ranges->getText(From, row), ranges->getText(To, row));
    }
    return periodtable::richToolTip(helpKey_, text);
}

Qt::ItemFlags RouteBoundsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !scenario_)
        return Qt::NoItemFlags;
    const Column* descriptor = columnAt(index.column());
    if (!descriptor)
        return Qt::NoItemFlags;
    // Range cells stay read-only whatever the state of the edit guard, which is asked for
    // constraint cells only.
    if (descriptor->kind == RangeColumn)
        return TableFlags::ReadOnly;
    try {
        return constraintFlags(index.row(), hasEditGuard(const_cast<RouteBoundsModel*>(this)));
    } catch (...) {
        reportFailure();
        return Qt::NoItemFlags;
    }
}

// ---------------------------------------------------------------- writing

double RouteBoundsModel::boundOf(const QVariant& value, int kind)
{
    // The fallback depends on the side: the text "12.5" gives 12.5 for either kind, while an empty
    // text gives plus infinity for UpperBound and minus infinity for LowerBound.
    return periodtable::numberOr(value, kind == UpperBound ? kInf : -kInf);
}

bool RouteBoundsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Another role writes nothing: the cell is only announced as changed, and false is returned.
    if (role != Qt::EditRole) {
        periodtable::announceCellChange(this, index);
        return false;
    }
    if (!index.isValid() || !scenario_ || !columnAt(index.column()))
        return false;
    if (!ensureScenarioEditable(scenario_, this, true))
        return false;
    // Copied rather than kept as a pointer, so the descriptor stays usable even if a write leads
    // to columns_ being rebuilt.
    const Column column = *columnAt(index.column());
    try {
        switch (column.kind) {
        case LowerBound: setMinimum(index.row(), column.fieldId, column.simulations, boundOf(value, LowerBound)); break;
        case UpperBound: setMaximum(index.row(), column.fieldId, column.simulations, boundOf(value, UpperBound)); break;
        case WeightColumn: setWeight(index.row(), column.fieldId, value); break;
        default: break;  // the period ranges are edited on other pages
        }
    } catch (...) {
        reportFailure();
        return false;
    }
    // Announced after the write so that views read back the stored value; a write that throws has
    // already returned false.
    periodtable::announceCellChange(this, index);
    return true;
}

// The empty text makes displayText show the unconstrained word.
QString RouteBoundsModel::weightText(int, Id)
{
    return QString();
}

void RouteBoundsModel::setWeight(int, Id, const QVariant&) {}

void RouteBoundsModel::rangeChanged()
{
    // Nothing changes between the two signals because no rows are held here; they make the views
    // ask for the row count again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    const int rows = rowCount();
    const int columns = columnCount();
    // An empty table has no valid corner indexes, so the signal is skipped. With 4 rows and 9
    // columns it spans (0, 0) to (3, 8).
    if (rows > 0 && columns > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
}
