/*
 * Presents the scenario's destinations as a table and turns cell edits, additions and removals
 * into calls on the shared scenario. buildColumns lays out the columns and records the kind of
 * each, and reading, validating, flagging and writing a cell then branch on that kind. Rows are
 * looked up again on each access, so there is no row cache to keep in step, but the column maps
 * must be rebuilt when the average fields change. Edits, additions and removals pass
 * ensureScenarioEditable before they touch the scenario, and views are told afterwards through
 * layout signals.
 */
#include "scenario/DestinationModel.h"

#include "common/CustomStandardItem.h"
#include "common/MessageBar.h"
#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "common/WindowHelpers.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include <QDebug>
#include <QLocale>

#include <cmath>
#include <limits>

using oldb::Id;

const QString DestinationModel::PROCESS_TEXT = QStringLiteral("process");
const QString DestinationModel::DUMP_TEXT = QStringLiteral("dump");
const QString DestinationModel::NOT_APPLICABLE = QString(QChar(0x2014));

namespace {

constexpr int kProcess = int(oldb::DestinationType::PROCESS);
constexpr int kDump = int(oldb::DestinationType::DUMP);
// Infinity stands for a stockpile without a limit; it compares equal to itself, so the exact
// comparison in displayText is reliable.
constexpr double kUnlimited = std::numeric_limits<double>::infinity();
const QString kHelpKey = QStringLiteral("destinations");

QString richToolTip(const QString& key, const QString& field)
{
    return QStringLiteral("<html><body>") + MessageBar::instance()->showHelp(key, field) +
           QStringLiteral("</body></html>");
}

/// A number typed or pasted into a cell, in the plain editing form; nullopt otherwise.
std::optional<double> cellNumber(const QString& text)
{
    bool ok = false;
    // Parsing in the C locale keeps the result independent of the system's language settings.
    const double value = QLocale::c().toDouble(normalizeNumberText(text.trimmed()), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

DestinationModel::DestinationModel(QObject* parent, SharedScenario scenario, bool showGroups)
    : QAbstractTableModel(parent), scenario_(std::move(scenario)), header_(new CustomStandardItem(this)),
      showGroups_(showGroups)
{
    buildColumns();
    // The connection is made once, here. If getModel(0) gives nothing at this point, the columns
    // follow later field changes only when updateModel or updateDestinations is called.
    if (const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(0))
        connect(model.data(), &ModelFileWrapper::updatedColumn, this, &DestinationModel::updateModel);
}

DestinationModel::~DestinationModel() = default;

// ---------------------------------------------------------------- layout

Id DestinationModel::firstModelId() const
{
    const std::vector<Id> models = scenario_->getScenarioWrapper()->getModelIds();
    return models.empty() ? 0 : models.front();
}

// Keys of columnKinds_ run from 0 without gaps, so its size is the column count, and header items
// must be added in the same order. With groups and two average fields the columns are 0 name, 1
// type, 2 groups, 3 and 4 recoveries, 5 stockpile limit. Without a block model the table ends
// after the type or the groups.
void DestinationModel::buildColumns()
{
    recoveryFieldNames_.clear();
    columnKinds_.clear();
    recoveryFields_.clear();
    header_->clearItems();

    int column = 0;
    columnKinds_.insert(column++, NameColumn);
    header_->addItem(QStringLiteral("Name"), QString());
    columnKinds_.insert(column++, TypeColumn);
    header_->addItem(QStringLiteral("Type"), QString());
    if (showGroups_) {
        columnKinds_.insert(column++, GroupsColumn);
        header_->addItem(QStringLiteral("Groups"), QString());
    }
    const Id modelId = firstModelId();
    if (modelId != 0) {
        if (const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId)) {
            for (Id field : scenario_->averageVariables(modelId)) {
                const QString name = model->getVariableName(field);
                recoveryFieldNames_ << name;
                header_->addItem(QStringLiteral("Recovery"), name);
                // Must come before the next insert, whose column++ moves on to the following
                // column.
                recoveryFields_.insert(column, field);
                columnKinds_.insert(column++, RecoveryColumn);
            }
            columnKinds_.insert(column++, StockpileColumn);
            header_->addItem(QStringLiteral("Stockpile limit (t)"), QString());
        }
    }
    header_->buildModel();
}

// Call this after the change, since views read the new counts when layoutChanged arrives. Unlike a
// model reset, it leaves persistent indexes valid and does not remap them: they keep their row and
// column even if another destination now stands there.
void DestinationModel::announceReset()
{
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    // An empty table has no last cell, so there is no valid range to report.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DestinationModel::updateDestinations()
{
    buildColumns();
    scenario_->updatedDestination(true);
    announceReset();
}

void DestinationModel::updateModel()
{
    buildColumns();
    announceReset();
}

void DestinationModel::setStockpileColumnHidden(bool hidden)
{
    stockpileHidden_ = hidden;
    announceReset();
}

void DestinationModel::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    announceReset();
}

int DestinationModel::columnKind(int column) const
{
    return columnKinds_.value(column, -1);
}

Id DestinationModel::destinationAt(int row) const
{
    const std::vector<Id> ids = scenario_->getScenarioWrapper()->getDestinationIds();
    // The sign is tested before the cast, because a negative row would turn into a huge unsigned
    // number. Callers pass the resulting id to hasDestination before they read or offer the cell.
    return row >= 0 && size_t(row) < ids.size() ? ids[size_t(row)] : 0;
}

Id DestinationModel::recoveryFieldAt(int column) const
{
    return recoveryFields_.value(column, 0);
}

// ---------------------------------------------------------------- reading

int DestinationModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(scenario_->destinationCount());
}

int DestinationModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Only an existing stockpile column can be hidden: without a block model the last
    // column is the type or the groups.
    const bool hideLast = stockpileHidden_ && columnKind(columnKinds_.size() - 1) == StockpileColumn;
    // Hiding only lowers the count: with six kinds recorded the table reports five columns, while
    // columnKind(5) still answers StockpileColumn. data() rejects the hidden column through this
    // count.
    return columnKinds_.size() - (hideLast ? 1 : 0);
}

// The kind decides what is read, and the column is needed only to find the average field of a
// recovery. An unknown kind falls through to the name.
QVariant DestinationModel::displayText(Id destination, int kind, int column) const
{
    const int type = scenario_->getDestinationType(destination);
    switch (kind) {
    case TypeColumn:
        return type == kProcess ? PROCESS_TEXT : type == kDump ? DUMP_TEXT : QString();
    case GroupsColumn: {
        QStringList names;
        // Names appear in the order of the scenario's groups; a destination in no group gives an
        // empty text.
        for (Id group : scenario_->getScenarioWrapper()->getGroupIds())
            if (scenario_->isDestinationInGroup(group, destination))
                names << scenario_->getGroupName(group);
        return names.join(QStringLiteral(", "));
    }
    case RecoveryColumn: {
        if (type == kDump)
            return NOT_APPLICABLE;
        const Id field = recoveryFieldAt(column);
        if (isInvalidId(field))
            return StaticValues::NONE;
        const Id modelId = firstModelId();
        // A linked field takes precedence over a constant, so the constant is read only when no
        // field is linked.
        if (scenario_->hasRecovery(destination, modelId, field)) {
            const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId);
            return model ? model->getVariableName(scenario_->getRecoveryVariable(destination, modelId, field))
                         : QString();
        }
        const double value = scenario_->getRecovery(destination, modelId, field);
        // No recovery (negative, minus infinity) shows empty; a NaN as well.
        if (!(value >= 0.0))
            return QString();
        // Six significant digits are shown, so 0.85 stays 0.85 but 0.1234567 appears as 0.123457.
        // The stored value is not rounded.
        return formatLocaleNumber(QString::number(value, 'g', 6));
    }
    case StockpileColumn: {
        if (type == kDump)
            return NOT_APPLICABLE;
        const double limit = scenario_->getStockpileLimit(destination);
        return limit == kUnlimited ? StaticValues::UNLIMITED : doubleToText(limit);
    }
    default:
        return scenario_->getDestinationName(destination);
    }
}

bool DestinationModel::isCellValid(Id destination, int kind, int column) const
{
    // An unknown column is judged like the name, matching the fallback in displayText. This test
    // precedes the one for dumps because a dump's name must be unique too.
    if (kind == NameColumn || kind < 0)
        return scenario_->isDestinationNameUnique(destination);
    // The remaining cells of a dump count as valid whatever is stored for them, since recoveries
    // and limits do not apply to it.
    if (scenario_->getDestinationType(destination) == kDump)
        return true;
    switch (kind) {
    case GroupsColumn:
        // The check covers the scenario's groups as a whole, so the group cells of all processes
        // turn invalid together, not just the one at fault.
        return !showGroups_ || scenario_->validateGroups();
    case RecoveryColumn: {
        const Id field = recoveryFieldAt(column);
        if (isInvalidId(field))
            return false;
        return scenario_->isAverageRecoveryValid(false, destination, firstModelId(), field);
    }
    default:
        return true;
    }
}

// Picks the help entry that data() wraps into the tooltip. It depends on the state of the cell, so
// the hint can change after an edit without any column being rebuilt.
QString DestinationModel::toolTipField(Id destination, int kind) const
{
    switch (kind) {
    case TypeColumn:
        return scenario_->getDestinationType(destination) == kDump ? QStringLiteral("wasteType")
                                                                    : QStringLiteral("metalType");
    case GroupsColumn:
        return QStringLiteral("insideGroup");
    case RecoveryColumn:
        return QStringLiteral("recovery");
    case StockpileColumn:
        return scenario_->hasStockpile() ? QStringLiteral("stocking") : QStringLiteral("enableStockpiling");
    default:
        return scenario_->isDestinationNameUnique(destination) ? QStringLiteral("noName")
                                                               : QStringLiteral("invalidName");
    }
}

QVariant DestinationModel::data(const QModelIndex& index, int role) const
{
    // Answered before the index is checked, so that a header can fetch its model from a table
    // without rows, where no valid index exists.
    if (role == TableRoles::HorizontalHeaderModel)
        return QVariant::fromValue<QObject*>(header_);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const Id destination = destinationAt(index.row());
    if (!scenario_->getScenarioWrapper()->hasDestination(destination))
        return QVariant();
    const int kind = columnKind(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(destination, kind, index.column());
    case TableRoles::RowId:
        return QVariant::fromValue<uint>(destination);
    case TableRoles::Valid:
        return isCellValid(destination, kind, index.column());
    case Qt::ToolTipRole:
        // A dump shows only a dash here, so help on stockpiling would mislead.
        if (kind == StockpileColumn && scenario_->getDestinationType(destination) == kDump)
            return QString();
        return richToolTip(kind == GroupsColumn ? QStringLiteral("groups") : kHelpKey,
                           toolTipField(destination, kind));
    default:
        return QVariant();
    }
}

QVariant DestinationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers show the destination's id instead of the row number, so they do not renumber
    // when a row above is removed.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
        const Id destination = destinationAt(section);
        if (scenario_->getScenarioWrapper()->hasDestination(destination))
            return QVariant::fromValue<uint>(destination);
        return QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DestinationModel::flags(const QModelIndex& index) const
{
    // Having no flags at all also takes away selection, which is why read-only mode blocks more
    // than editing.
    if (readOnly_ || !index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    const Id destination = destinationAt(index.row());
    if (!scenario_->getScenarioWrapper()->hasDestination(destination))
        return Qt::NoItemFlags;
    switch (columnKind(index.column())) {
    case NameColumn:
        return TableFlags::Editable;
    case TypeColumn:
    case GroupsColumn:
        return TableFlags::ReadOnly;
    case RecoveryColumn:
    case StockpileColumn:
        // Tests for a process rather than against a dump, so a destination of any other type stays
        // read-only as well.
        return scenario_->getDestinationType(destination) == kProcess ? TableFlags::Editable : TableFlags::ReadOnly;
    default:
        return Qt::NoItemFlags;
    }
}

// ---------------------------------------------------------------- writing

void DestinationModel::writeRecovery(Id destination, Id modelId, Id field, const QVariant& value)
{
    // 0 and 1 are recovery constants, never the ids of fields (1 is "isValid"); and only
    // a RECOVERY field can give a recovery, so a pasted id of any other field is a
    // number like any other.
    bool isWhole = false;
    const uint candidate = value.toString().trimmed().toUInt(&isWhole);
    // "0.85" is not whole and goes on as a constant. "57" links field 57 if that is a recovery
    // field of this model; otherwise it is read as the number 57, which is out of range and leaves
    // the recovery undefined.
    if (isWhole && candidate >= 2) {
        const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId);
        bool isRecoveryField = false;
        for (const auto& entry : scenario_->getRecoveryVariableNames(modelId))
            isRecoveryField = isRecoveryField || entry.first == candidate;
        if (model && isRecoveryField && model->hasVariable(candidate) &&
            scenario_->getScenarioWrapper()->hasVariable(modelId, candidate)) {
            scenario_->setRecoveryVariable(destination, modelId, field, candidate);
            return;
        }
    }
    // The link is reset first, because displayText prefers a linked field and would otherwise go
    // on showing it instead of the constant.
    scenario_->setRecoveryVariable(destination, modelId, field, 0);
    const std::optional<double> constant = cellNumber(value.toString());
    // Both limits are included. A NaN fails the comparisons, and an unreadable text has no value
    // to compare, so either ends as undefined.
    const bool inRange = constant && *constant >= 0.0 && *constant <= 1.0;
    scenario_->setRecovery(destination, modelId, field, inRange ? *constant : oldb::UNDEFINED_VALUE);
}

bool DestinationModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Another role writes nothing: it only makes the views lay themselves out again, and false
    // tells the caller that no data changed.
    if (role != Qt::EditRole) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
        return false;
    }
    // The lock is asked before the destination is looked up, so a refused edit leaves the scenario
    // untouched.
    if (!index.isValid() || !ensureScenarioEditable(scenario_, this, true))
        return false;
    const Id destination = destinationAt(index.row());
    if (!scenario_->getDatabase() || !scenario_->getDatabase()->hasDestination(destination))
        return false;
    const Id modelId = firstModelId();
    const int type = scenario_->getDestinationType(destination);

    switch (columnKind(index.column())) {
    case NameColumn:
        // The text is passed on as typed, without a check for duplicates here; isCellValid marks a
        // name that is not unique afterwards.
        scenario_->renameDestination(destination, value.toString());
        emit updateDestinationName();
        break;
    case RecoveryColumn:
        // For a dump the value is dropped without a message, and the call still returns true.
        if (type == kProcess)
            writeRecovery(destination, modelId, recoveryFieldAt(index.column()), value);
        break;
    case StockpileColumn: {
        if (type != kProcess) {
            // Whatever was typed, a destination that is not a process gets a limit of 0.
            scenario_->setStockpileSetting(destination, 0.0);
            break;
        }
        const QString text = value.toString();
        // An empty or unreadable text reads as 0; a negative one as no limit.
        const double limit = text == StaticValues::UNLIMITED ? kUnlimited : cellNumber(text).value_or(0.0);
        // "1500" gives 1500, "abc" gives 0 and "-5" gives no limit. A NaN fails the comparison and
        // therefore also means no limit.
        scenario_->setStockpileSetting(destination, limit >= 0.0 ? limit : kUnlimited);
        break;
    }
    default:
        break;
    }
    // The whole table is refreshed, not just the edited cell, because a new name can make another
    // row's name valid or invalid.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    return true;
}

// ---------------------------------------------------------------- rows

void DestinationModel::insertNewProcess()
{
    insertDestination(oldb::DestinationType::PROCESS);
}

void DestinationModel::insertNewDump()
{
    insertDestination(oldb::DestinationType::DUMP);
}

void DestinationModel::insertDestination(oldb::DestinationType type)
{
    const QString prefix = type == oldb::DestinationType::PROCESS ? QStringLiteral("Process ") : QStringLiteral("Dump ");
    const QStringList names = scenario_->getDestinationNames();
    // Counting starts after the number of destinations of this type and rises until the name is
    // free. With "Process 1" and "Process 3" the count of 2 gives 3, which is taken, so the new
    // one is "Process 4"; the gap at 2 is not filled.
    unsigned number = 1 + scenario_->countDestinationsOfType(int(type));
    while (names.contains(prefix + QString::number(number)))
        ++number;
    if (!ensureScenarioEditable(scenario_, this, true))
        return;
    // Each destination needs an economic-value field of its own.
    if (rowCount() >= scenario_->economicVariableNames(modelIndex_).size())
        return;

    const Id destination = scenario_->addDestination(prefix + QString::number(number), type);
    // An id of 0 means that nothing was added, so there is nothing to initialise. Dumps need no
    // recoveries or limit.
    if (destination != 0 && type == oldb::DestinationType::PROCESS) {
        // Goes through all block models, although the table shows recoveries of the first one
        // only.
        for (Id modelId : scenario_->getScenarioWrapper()->getModelIds()) {
            const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId);
            // If the model has recovery fields, the new process starts with no field linked;
            // otherwise it gets the constant -1, which displayText shows as an empty cell.
            const bool hasRecoveryFields = model && model->countVariablesOfType(oldb::VariableType::RECOVERY) > 0;
            for (Id field : scenario_->averageVariables(modelId)) {
                if (hasRecoveryFields)
                    scenario_->setRecoveryVariable(destination, modelId, field, 0);
                else
                    scenario_->setRecovery(destination, modelId, field, -1.0);
            }
        }
        scenario_->setStockpileLimit(destination, kUnlimited);
    }
    announceReset();
    qDebug().noquote() << "averages (" + recoveryFieldNames_.join(QStringLiteral(", ")) + ")";
}

void DestinationModel::removeRowAt(int row)
{
    if (!ensureScenarioEditable(scenario_, this, true))
        return;
    // Later rows move up by one, so a caller that removes several should start from the bottom.
    scenario_->removeDestination(destinationAt(row));
    announceReset();
}
