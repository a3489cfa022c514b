/*
 * Presents the constraints of a scenario as one table with a row for each period range. A column
 * is a descriptor of kind, sub-column, route, field and simulation flag, and reading, validity,
 * tooltips, flags and writing dispatch on it, not on the column's position. buildLayout derives
 * descriptors and header texts from the scenario, and applyColumns turns the difference from the
 * present columns into remove and insert signals. Cell values are not cached here: data and
 * setData go through to the scenario. Exceptions raised under data, flags, setData and buildLayout
 * are caught and reported there, so the per-cell helpers may throw.
 */
#include "scenario/PeriodModel.h"

#include "common/CustomStandardItem.h"
#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "data/ConstraintsOperational.h"
#include "data/ConstraintsRanges.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"
#include "scenario/PeriodTableKit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

using oldb::Id;

using periodtable::shownNumberOr;

namespace {

// Stands for "no bound": negative at a lower bound, positive at an upper one. Reading and writing
// must agree on the sign.
constexpr double kInf = std::numeric_limits<double>::infinity();
const QString kCapacityGroup = QStringLiteral("Production capacities");
const QString kEconomicGroup = QStringLiteral("Economic Value");
const QString kEmptyName = QStringLiteral("<empty>");
const QString kReadFailure = QStringLiteral("Error read period table");
const QString kWriteFailure = QStringLiteral("Error update period table");

// The kind tests compare ranges of enum values, so the order of the kinds in the enum matters: a
// kind inserted between two of one family would be taken for a member of it.
bool isRangeKind(int kind)
{
    return kind >= PeriodModel::RangeFrom && kind <= PeriodModel::RangeTimeframe;
}

// Covers the four numeric limits and the two surface kinds. Within this family, a test for
// ForceMining or above separates surfaces, which hold an id, from numbers.
bool isGeometricKind(int kind)
{
    return kind >= PeriodModel::MiningWidth && kind <= PeriodModel::RestrictMining;
}

bool isAverageKind(int kind)
{
    return kind == PeriodModel::DestinationAverage || kind == PeriodModel::GroupAverage;
}

bool isSumKind(int kind)
{
    return kind == PeriodModel::DestinationSum || kind == PeriodModel::GroupSum;
}

// Keeps the header cell of a nameless destination or group from being blank.
QString orEmptyWord(const QString& name)
{
    return name.isEmpty() ? kEmptyName : name;
}

/// The period a written From or To stands for, as its editor writes it: a whole number
/// up to the last period a range may end at; 0, the unset end, for a text that is no
/// number ("<end>", "<none>"); nothing for any other number, which no period is.
std::optional<oldb::Period> periodOf(const QVariant& value)
{
    double number = 0.0;
    if (value.userType() == QMetaType::QString) {
        const std::optional<double> typed = readNumber(value.toString().trimmed());
        if (!typed)
            return oldb::Period(0);
        number = *typed;
    } else {
        bool ok = false;
        number = value.toDouble(&ok);
        if (!ok)
            return oldb::Period(0);
    }
    // The range test is written negated so that NaN, which fails both comparisons, is rejected
    // too. It comes before the cast, which is undefined for a double the target type cannot hold.
    // For example 2.5 differs from its floor 2 and gives nothing, as does -1.
    if (!(number >= 0.0 && number <= double(oldb::MAX_PERIOD_END)) || number != std::floor(number))
        return std::nullopt;
    return oldb::Period(number);
}

// Gives 0 for a value that does not convert or exceeds 32 bits. An int of -1 turns into a huge
// unsigned number and so ends as 0 as well, not as a truncated id.
Id idOf(const QVariant& value)
{
    bool ok = false;
    const qulonglong id = value.toULongLong(&ok);
    return ok && id <= 0xFFFFFFFFull ? Id(id) : 0;
}

}  // namespace

PeriodModel::PeriodModel(QObject* parent, SharedScenario scenario)
    : QAbstractTableModel(parent), scenario_(std::move(scenario)), header_(new CustomStandardItem(this))
{
    // No view can be attached yet, so the row count is simply assigned below, without insert
    // signals. Later changes must go through syncRows.
    updateHeaders();
    rows_ = periodtable::rangeRowCount(scenario_.data(), readFailures_, kReadFailure);
    if (scenario_)
        if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
            connect(ranges.data(), &ConstraintsRanges::dataChanged, this, &PeriodModel::callDataChanged);
}

PeriodModel::~PeriodModel() = default;

// Tells the scenario calls how to read a routeId: 1 for a group, 0 for a destination. Kinds
// without a route also give 0, and their branches do not use it.
int PeriodModel::routeType(int kind)
{
    return kind == GroupCapacity || kind == GroupAverage || kind == GroupSum ? 1 : 0;
}

int PeriodModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat. Qt expects zero rows and columns under a valid parent, otherwise a cell
    // would appear to have children.
    return parent.isValid() ? 0 : rows_;
}

int PeriodModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_.size();
}

// ---------------------------------------------------------------- columns

void PeriodModel::Layout::add(const QString& group, const QString& leaf, const Column& column)
{
    // Both lists grow together, so a header leaf and its column descriptor share one index. Adding
    // to just one of them would shift the titles against the cells.
    columns.append(column);
    leaves.append({group, leaf});
}

// Appends the columns of each field for one route. A sum field takes two columns, or four with
// simulations; an average field takes one more for its weight, so three or five. The caller must
// have checked scenario_, which is dereferenced here without a test.
void PeriodModel::addBoundColumns(Layout& layout, int kind, Id routeId, const QString& routeName, Id modelId,
                                  const std::vector<Id>& fields, bool average, bool group) const
{
    QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId);
    QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
    if (!model || !wrapper)
        return;
    for (Id field : fields) {
        // A field gets columns when both the model and the scenario's wrapper know it; a variable
        // missing from either one is skipped.
        if (!model->hasVariable(field) || !wrapper->hasVariable(modelId, field))
            continue;
        const QString title = (average ? QStringLiteral("Average ") : QStringLiteral("Sum ")) + routeName +
                              QStringLiteral(" - ") + model->getVariableName(field);
        // One weight serves both the average and the simulation bounds, so it is added once, with
        // the simulation flag off.
        if (average)
            layout.add(title, QStringLiteral("Weight"), {kind, Weight, routeId, field, false});
        const bool simulated = average ? scenario_->isAverageVariableValid(modelId, field)
                                       : scenario_->isSumVariableValid(modelId, field);
        // Both pairs of bounds share kind, sub-column, route and field. The last flag alone tells
        // them apart, and applyColumns needs that to match old columns with new ones.
        if (simulated) {
            layout.add(title, group ? QStringLiteral("Average min") : QStringLiteral("Average Min"),
                       {kind, LowerBound, routeId, field, false});
            layout.add(title, group ? QStringLiteral("Average max") : QStringLiteral("Average Max"),
                       {kind, UpperBound, routeId, field, false});
            layout.add(title, QStringLiteral("Simulation min"), {kind, LowerBound, routeId, field, true});
            layout.add(title, QStringLiteral("Simulation max"), {kind, UpperBound, routeId, field, true});
        } else {
            layout.add(title, QStringLiteral("Minimum"), {kind, LowerBound, routeId, field, false});
            layout.add(title, QStringLiteral("Maximum"), {kind, UpperBound, routeId, field, false});
        }
    }
}

// Column order on screen is the order of the add calls here. If a scenario call throws, the
// failure is reported and the columns gathered so far are returned; applyColumns then removes the
// later ones from the table.
PeriodModel::Layout PeriodModel::buildLayout() const
{
    Layout layout;
    if (!scenario_)
        return layout;
    try {
        QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
        const QString rangesTitle = ranges ? ranges->title() : QStringLiteral("Periods ranges");
        // The number serves as both kind and sub-column, which ties the three range kinds to the
        // values 0, 1 and 2.
        for (int sub = 0; sub <= 2; ++sub)
            layout.add(rangesTitle, ranges ? ranges->headerText(sub) : QString(), {sub, sub, 0, 0, false});

        QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
        const std::vector<Id> destinations = wrapper ? wrapper->getDestinationIds() : std::vector<Id>{};
        const std::vector<Id> groups = wrapper ? wrapper->getGroupIds() : std::vector<Id>{};
        for (Id d : destinations)
            layout.add(kCapacityGroup, orEmptyWord(scenario_->getDestinationName(d)),
                       {DestinationCapacity, -1, d, 0, false});
        for (Id g : groups)
            layout.add(kCapacityGroup, orEmptyWord(scenario_->getGroupName(g)), {GroupCapacity, -1, g, 0, false});
        for (Id d : destinations)
            layout.add(kEconomicGroup, orEmptyWord(scenario_->getDestinationName(d)),
                       {EconomicValue, -1, d, 0, false});

        const Id modelId = scenario_->getModelId();
        QSharedPointer<ConstraintsOperational> operational = scenario_->getOperational(modelId);
        static const QString groupsOf[] = {QStringLiteral("Geometric constraint (m)"),
                                           QStringLiteral("Surface mining limits")};
        static const QString leaves[] = {QStringLiteral("MW"), QStringLiteral("ML"), QStringLiteral("BW"),
                                         QStringLiteral("VR"), QStringLiteral("Force mining"),
                                         QStringLiteral("Restrict mining")};
        // The static titles stand in when there is no operational back-end. Dividing by 4 puts
        // sub-columns 0 to 3 under the first title and 4 and 5 under the second. The kind is
        // computed from MiningWidth, so the six kinds must stay consecutive and in this order.
        for (int j = 0; j <= 5; ++j)
            layout.add(operational ? operational->headerGroup(j) : groupsOf[j / 4],
                       operational ? operational->headerText(j) : leaves[j], {MiningWidth + j, j, 0, 0, false});

        const std::vector<Id> averages = scenario_->averageVariables(modelId);
        const std::vector<Id> sums = scenario_->sumVariables(modelId);
        for (Id d : destinations)
            addBoundColumns(layout, DestinationAverage, d, scenario_->getDestinationName(d), modelId, averages, true,
                            false);
        for (Id g : groups)
            addBoundColumns(layout, GroupAverage, g, scenario_->getGroupName(g), modelId, averages, true, true);
        for (Id d : destinations)
            addBoundColumns(layout, DestinationSum, d, scenario_->getDestinationName(d), modelId, sums, false, false);
        for (Id g : groups)
            addBoundColumns(layout, GroupSum, g, scenario_->getGroupName(g), modelId, sums, false, true);
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
    }
    return layout;
}

// Moves from the present columns to the new list with the fewest removals, so that views keep
// selection and persistent indexes on columns that stay. Example: present A B C D, new A C B E.
// The new positions are 0, 2, 1 and none; A and C form the run that stays, B and D are removed,
// then B and E are inserted after C. A column that changes its relative order is thus removed and
// inserted again, not moved.
void PeriodModel::applyColumns(const QVector<Column>& next)
{
    // Where each present column stands in the new layout; a descriptor names one column.
    std::map<std::tuple<int, int, Id, Id, bool>, int> nextAt;
    // emplace keeps the first position if a descriptor should occur twice.
    for (int j = 0; j < next.size(); ++j)
        nextAt.emplace(std::make_tuple(next[j].kind, next[j].subColumn, next[j].routeId, next[j].fieldId,
                                       next[j].simulations),
                       j);
    // -1 marks a column that is absent from the new layout and has to go.
    QVector<int> target(columns_.size(), -1);
    for (int i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        const auto it = nextAt.find(std::make_tuple(c.kind, c.subColumn, c.routeId, c.fieldId, c.simulations));
        if (it != nextAt.end())
            target[i] = it->second;
    }

    // The columns that stay: the longest run of present columns already in their new order.
    QVector<int> tails;    // index into columns_ of the last column of the best run of each length
    // Links each column to its predecessor in the best run ending there. tails alone cannot give
    // the run, because its entries are overwritten as the scan goes on.
    QVector<int> before(columns_.size(), -1);
    for (int i = 0; i < columns_.size(); ++i) {
        if (target[i] < 0)
            continue;
        // tails stays sorted by target position, which the binary search requires. In the example
        // C, with target 1, lands on the slot of B, with target 2, and replaces it: a run of the
        // same length with a smaller end is easier to extend.
        const auto at = std::lower_bound(tails.begin(), tails.end(), target[i],
                                         [&](int column, int value) { return target[column] < value; });
        const int length = int(at - tails.begin());
        before[i] = length > 0 ? tails[length - 1] : -1;
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    // The chain is followed backwards from the end of the longest run; what it does not reach is
    // removed below.
    QVector<bool> stays(columns_.size(), false);
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = before[i])
        stays[i] = true;

    // Removal runs from right to left, so that the positions still to be visited match both
    // columns_ and stays. Neighbouring columns that leave are joined into one signal.
    for (int last = columns_.size() - 1; last >= 0;) {
        if (stays[last]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !stays[first - 1])
            --first;
        // Qt requires the list to change between the begin and end calls, with the range given in
        // the numbering before the removal.
        beginRemoveColumns(QModelIndex(), first, last);
        columns_.remove(first, last - first + 1);
        endRemoveColumns();
        last = first - 1;
    }

    // What stays is in the new order: insert the columns between.
    for (int j = 0; j < next.size();) {
        // Before each pass the first j columns already equal the new list. As the remaining
        // present columns are in the new order, each gap can be filled in one insertion and both
        // lists end up equal.
        if (j < columns_.size() && columns_[j] == next[j]) {
            ++j;
            continue;
        }
        int end = j;
        // Extends the insertion up to the next column that stayed, or to the end of the new list
        // when none is left.
        while (end < next.size() && !(j < columns_.size() && next[end] == columns_[j]))
            ++end;
        beginInsertColumns(QModelIndex(), j, end - 1);
        for (int k = j; k < end; ++k)
            columns_.insert(k, next[k]);
        endInsertColumns();
        j = end;
    }
}

// The columns are applied first, so that the rebuilt header matches them index by index. The
// header is rebuilt even if no column came or went, because a destination, group or variable may
// have been renamed.
void PeriodModel::updateHeaders()
{
    const Layout layout = buildLayout();
    applyColumns(layout.columns);
    header_->clearItems();
    for (const auto& leaf : layout.leaves)
        header_->addItem(leaf.first, leaf.second);
    header_->buildModel();
    if (!columns_.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, columns_.size() - 1);
}

// Adjusts the number of rows at the bottom of the table: going from 5 to 3 removes rows 3 and 4,
// whichever ranges were really deleted. The contents of the remaining rows may therefore have
// shifted, and callers must follow with signalAllCells.
void PeriodModel::syncRows()
{
    const int next = periodtable::rangeRowCount(scenario_.data(), readFailures_, kReadFailure);
    if (next > rows_) {
        beginInsertRows(QModelIndex(), rows_, next - 1);
        rows_ = next;
        endInsertRows();
    } else if (next < rows_) {
        beginRemoveRows(QModelIndex(), next, rows_ - 1);
        rows_ = next;
        endRemoveRows();
    }
}

void PeriodModel::signalAllCells()
{
    // No index is remapped between these two signals, since no cell moves; they make attached
    // views lay themselves out again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    // An empty table has no valid corner indexes to announce.
    if (rows_ > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_ - 1, columns_.size() - 1));
}

// Full refresh, connected to the ranges' change signal. Columns and rows must be settled before
// the cells are announced, since the announcement spans the current corners.
void PeriodModel::callDataChanged()
{
    updateHeaders();
    syncRows();
    signalAllCells();
}

// Lighter refresh for a change of ranges that leaves columns and header titles as they are.
void PeriodModel::rangeChanged()
{
    syncRows();
    signalAllCells();
}

// ---------------------------------------------------------------- reading

QVariant PeriodModel::data(const QModelIndex& index, int role) const
{
    // The header model and the alignment do not depend on a cell, so they are answered before the
    // index check, and also without a scenario.
    if (role == TableRoles::HorizontalHeaderModel)
        return QVariant::fromValue<QObject*>(header_);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (!index.isValid() || !scenario_)
        return QVariant();
    try {
        // value() returns a default-built column for a position out of range, where operator[]
        // would be undefined in a release build.
        return cellData(index.row(), columns_.value(index.column()), role);
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        return QVariant();
    }
}

QVariant PeriodModel::cellData(int row, const Column& column, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return displayText(row, column);
    case Qt::ToolTipRole: return toolTipText(row, column);
    case TableRoles::Valid: return isValidCell(row, column);
    default: return QVariant();
    }
}

QString PeriodModel::displayText(int row, const Column& c) const
{
    if (row >= rowCount())
        return QString();
    const Id modelId = scenario_->getModelId();
    const int route = routeType(c.kind);
    if (isRangeKind(c.kind)) {
        QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
        if (!ranges)
            return QString();
        const QString text = ranges->getText(c.subColumn, row);
        if (c.kind != RangeTimeframe)
            return text;
        // A negative timeframe is shown as an empty cell. Text that is not a number skips this
        // test and goes on to timeframeText.
        bool ok = false;
        const double years = text.toDouble(&ok);
        if (ok && years < 0.0)
            return QString();
        return periodtable::timeframeText(text);
    }
    if (isGeometricKind(c.kind)) {
        QSharedPointer<ConstraintsOperational> operational = scenario_->getOperational(modelId);
        if (!operational)
            return QString();
        if (c.kind >= ForceMining)
            return operational->getSurfaceName(c.subColumn, row);
        const double value = operational->getValue(c.subColumn, row);
        // The vertical advance has plus infinity for no limit, while the other three have minus
        // infinity, so each is compared with its own sign and gets its own word.
        if (c.kind == VerticalAdvance)
            return value == kInf ? StaticValues::UNLIMITED : doubleToText(value);
        return value == -kInf ? StaticValues::NONE : doubleToText(value);
    }
    switch (c.kind) {
    case DestinationCapacity:
    case GroupCapacity: return doubleToText(scenario_->productionCapacity(row, route, c.routeId));
    case EconomicValue: return scenario_->economicValueName(row, c.routeId, modelId);
    default: break;
    }
    if (isAverageKind(c.kind) && c.subColumn == Weight)
        return scenario_->averageWeightVariableName(row, route, c.routeId, modelId, c.fieldId);
    if (isAverageKind(c.kind) || isSumKind(c.kind)) {
        const bool average = isAverageKind(c.kind);
        // An infinite bound is shown as a word, not as a number. writeCell uses the same
        // infinities as fallbacks, minus for a minimum and plus for a maximum.
        if (c.subColumn == LowerBound) {
            const double value = average ? scenario_->averageMinimum(row, route, c.routeId, modelId, c.fieldId, c.simulations)
                                         : scenario_->sumMinimum(row, route, c.routeId, modelId, c.fieldId, c.simulations);
            return value == -kInf ? StaticValues::UNCONSTRAINED : doubleToText(value);
        }
        const double value = average ? scenario_->averageMaximum(row, route, c.routeId, modelId, c.fieldId, c.simulations)
                                     : scenario_->sumMaximum(row, route, c.routeId, modelId, c.fieldId, c.simulations);
        return value == kInf ? StaticValues::UNCONSTRAINED : doubleToText(value);
    }
    return QString();
}

// Without ranges a range cell counts as invalid, whereas a missing operational back-end counts as
// valid.
bool PeriodModel::isValidCell(int row, const Column& c) const
{
    const Id modelId = scenario_->getModelId();
    const int route = routeType(c.kind);
    if (isRangeKind(c.kind)) {
        QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
        return ranges && ranges->isValid(c.subColumn, row);
    }
    if (isGeometricKind(c.kind)) {
        QSharedPointer<ConstraintsOperational> operational = scenario_->getOperational(modelId);
        // Nothing to judge without the back-end: no frame on empty cells.
        return !operational || operational->isValid(c.subColumn, row);
    }
    switch (c.kind) {
    // Readiness is asked for the production as a whole, so all capacity cells give the same
    // answer.
    case DestinationCapacity:
    case GroupCapacity: return scenario_->isProductionReady();
    case EconomicValue: return scenario_->isEconomicValueValid(row, c.routeId, modelId);
    // A weight cell counts as valid in itself. Minimum and maximum share one check of the pair, so
    // both cells turn invalid together.
    case DestinationAverage:
    case GroupAverage:
        return c.subColumn == Weight ||
               scenario_->isAverageRangeValid(row, route, c.routeId, modelId, c.fieldId, c.simulations);
    case DestinationSum:
    case GroupSum: return scenario_->isSumRangeValid(row, route, c.routeId, modelId, c.fieldId, c.simulations);
    default: return true;
    }
}

QString PeriodModel::toolTipText(int row, const Column& c) const
{
    // The ranges are needed for the other kinds too, because the phrase at the end quotes the From
    // and To of the row.
    QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
    if (!ranges || c.kind == None)
        return QString();
    const Id modelId = scenario_->getModelId();
    const int route = routeType(c.kind);
    if (isRangeKind(c.kind))
        return ranges->getToolTip(c.subColumn, row);
    QSharedPointer<ConstraintsOperational> operational = scenario_->getOperational(modelId);
    if (isGeometricKind(c.kind) && !operational)
        return QString();
    // The numeric limits return here with their own text and no range phrase. The two surface
    // kinds go on to the switch, where operational is known to be set.
    if (c.kind >= MiningWidth && c.kind <= VerticalAdvance)
        return periodtable::richToolTip(periodtable::kRangeHelpKey, operational->getToolTip(c.subColumn, row));
    QString help;
    switch (c.kind) {
    case DestinationCapacity:
    case GroupCapacity: help = scenario_->productionToolTip(row, route == 1, c.routeId); break;
    case EconomicValue: help = scenario_->economicToolTip(row, c.routeId, modelId); break;
    case ForceMining:
    case RestrictMining: help = operational->getToolTip(c.subColumn, row); break;
    case DestinationAverage:
    case GroupAverage:
        help = scenario_->averageToolTip(row, route, c.routeId, modelId, c.fieldId, c.subColumn, c.simulations);
        break;
    default:
        help = scenario_->sumToolTip(row, route, c.routeId, modelId, c.fieldId, c.subColumn, c.simulations);
        break;
    }
    const QString phrase = periodtable::rangePhrase(help, ranges->getText(0, row), ranges->getText(1, row));
    return periodtable::richToolTip(periodtable::kRangeHelpKey, phrase);
}

Qt::ItemFlags PeriodModel::flags(const QModelIndex& index) const
{
    // Read-only mode clears the flags altogether, so cells are then neither selectable nor
    // enabled, not merely closed to editing.
    if (!index.isValid() || !scenario_ || readOnly_)
        return Qt::NoItemFlags;
    try {
        return cellFlags(index.row(), columns_.value(index.column()));
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kReadFailure);
        return Qt::NoItemFlags;
    }
}

Qt::ItemFlags PeriodModel::cellFlags(int row, const Column& c) const
{
    // The cast is needed because this method is const while the guard check is handed a non-const
    // object. The result is passed on, and the back-ends decide what it does to the flags.
    const bool guarded = hasEditGuard(const_cast<PeriodModel*>(this));
    const Id modelId = scenario_->getModelId();
    const int route = routeType(c.kind);
    if (isRangeKind(c.kind) || c.kind == None) {
        QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
        return ranges ? ranges->flags(isRangeKind(c.kind) ? c.subColumn : 0, row, guarded) : Qt::ItemFlags();
    }
    if (isGeometricKind(c.kind)) {
        QSharedPointer<ConstraintsOperational> operational = scenario_->getOperational(modelId);
        if (!operational)
            return Qt::NoItemFlags;
        // Surfaces are chosen on the surface-limits page, which a double click opens.
        if (c.kind >= ForceMining)
            return Qt::ItemIsEnabled;
        // The row comes first in this call, unlike the other operational calls here, which take
        // the sub-column first. Both are integers, so the compiler would not catch a swap.
        return operational->flags(row, c.subColumn, guarded);
    }
    switch (c.kind) {
    case DestinationCapacity:
    case GroupCapacity: return scenario_->productionFlags(row, route, c.routeId, guarded);
    case EconomicValue: return scenario_->economicFlags(row, c.routeId, modelId, guarded);
    // These flags depend on the row, not on the sub-column, so weight and bounds of one row are
    // alike.
    case DestinationAverage:
    case GroupAverage: return scenario_->averageFlags(row, guarded);
    default: return scenario_->sumFlags(row, guarded);
    }
}

// ---------------------------------------------------------------- writing

bool PeriodModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The edit lock is asked before the value is looked at, so a refused edit reaches neither the
    // scenario nor the change signal.
    if (role == Qt::EditRole && !ensureScenarioEditable(scenario_, this, true))
        return false;
    if (role != Qt::EditRole || !value.isValid() || !index.isValid() || !scenario_) {
        periodtable::announceCellChange(this, index);
        return false;
    }
    bool written = false;
    try {
        written = writeCell(index.row(), columns_.value(index.column()), value);
    } catch (...) {
        periodtable::reportReadFailure(scenario_.data(), readFailures_, kWriteFailure);
        return false;
    }
    // Announced even when nothing was written: after a refused From such as 2.5, views read the
    // stored value again.
    periodtable::announceCellChange(this, index);
    return written;
}

// Returns false just for a From or To that is no period. The other branches return true, also
// where the back-end is absent and there is nothing to write to.
bool PeriodModel::writeCell(int row, const Column& c, const QVariant& value)
{
    const Id modelId = scenario_->getModelId();
    const int route = routeType(c.kind);
    if (c.kind == RangeFrom || c.kind == RangeTo) {
        const std::optional<oldb::Period> period = periodOf(value);
        if (!period)
            return false;
        if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
            ranges->setData(c.subColumn, row, QVariant::fromValue<uint>(*period));
        return true;
    }
    if (c.kind == RangeTimeframe) {
        // A value without a number falls back to 0 before timeframeValue converts it.
        if (QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges())
            ranges->setData(RangeTimeframe, row, periodtable::timeframeValue(shownNumberOr(value, 0.0)));
        return true;
    }
    if (isGeometricKind(c.kind)) {
        QSharedPointer<ConstraintsOperational> operational = scenario_->getOperational(modelId);
        if (!operational)
            return true;
        // Surfaces are stored by id, with 0 for a value that is no id. The numeric limits fall
        // back to 0, not to an infinity.
        if (c.kind >= ForceMining)
            operational->setSurface(c.subColumn, row, idOf(value));
        else
            operational->setValue(c.subColumn, row, shownNumberOr(value, 0.0));
        return true;
    }
    switch (c.kind) {
    case DestinationCapacity:
    case GroupCapacity: scenario_->setProductionCapacity(row, route, c.routeId, shownNumberOr(value, 0.0)); return true;
    case EconomicValue: scenario_->setEconomicValue(row, c.routeId, modelId, idOf(value)); return true;
    default: break;
    }
    const bool average = isAverageKind(c.kind);
    if (average && c.subColumn == Weight) {
        scenario_->setAverageWeightVariable(row, route, c.routeId, modelId, c.fieldId, idOf(value));
        return true;
    }
    // A kind that reaches this point without being an average or a sum has nothing to store.
    if (!average && !isSumKind(c.kind))
        return true;
    if (c.subColumn == LowerBound) {
        // Text without a number, such as the word for an unconstrained cell, lifts the bound by
        // storing minus infinity, which displayText shows as that word again.
        const double minimum = shownNumberOr(value, -kInf);
        if (average)
            scenario_->setAverageMinimum(row, route, c.routeId, modelId, c.fieldId, c.simulations, minimum);
        else
            scenario_->setSumMinimum(row, route, c.routeId, modelId, c.fieldId, c.simulations, minimum);
        return true;
    }
    // Weight and lower bound have returned by now, so this is the upper bound, lifted by plus
    // infinity.
    const double maximum = shownNumberOr(value, kInf);
    if (average)
        scenario_->setAverageMaximum(row, route, c.routeId, modelId, c.fieldId, c.simulations, maximum);
    else
        scenario_->setSumMaximum(row, route, c.routeId, modelId, c.fieldId, c.simulations, maximum);
    return true;
}
