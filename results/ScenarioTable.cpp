/*
 * Presents the scenarios of one tree as table rows. The model keeps only an ordered list of
 * scenario ids; names, figures and states are fetched from the project whenever a view asks. A
 * project update compares that list with the tree's current ids, removes and appends rows, and
 * then repeats the last sort. Deletion goes through the project first, and the row follows once
 * the database no longer has the scenario. Failures are caught and reported, so a view gets an
 * empty cell or an unchanged list instead of an exception.
 */
#include "results/ScenarioTable.h"

#include "common/TableRoles.h"
#include "common/WindowHelpers.h"
#include "data/FailureText.h"
#include "data/oldbWrapper.h"

#include <QDebug>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using oldb::Id;

namespace {

// Indexed by section number in headerData, so the order must match the column constants.
const char* const kHeaders[ScenarioTable::kColumnCount] = {"Scenario Name", "Description", "NPV (M$)", "Time",
                                                           "Status"};

// The leading html tag makes Qt render the text as rich text with its line breaks.
const QString kLockedToolTip = QStringLiteral(
    "<html>This scenario has results. <br/>Parameters are locked to keep the results consistent with the setup "
    "used to generate them.<br/>You can duplicate and edit it or remove results to edit it.</html>");

constexpr int kRightCentred = Qt::AlignRight | Qt::AlignVCenter;  // 130
constexpr int kCentredVertically = Qt::AlignVCenter;              // 128

/// One row's sort key, computed once before the sort.
struct SortKey {
    // False marks a cell without a value, or a NaN, which keyLess places apart from real values.
    bool valid = false;
    double number = 0.0;
    QString text;
};

// These columns compare the raw figures, since as text "10.000" would sort before "9.000".
bool isNumericColumn(int column)
{
    return column == ScenarioTable::NpvColumn || column == ScenarioTable::TimeColumn;
}

/// Invalid keys are smaller than every valid one in ascending order and larger in
/// descending order; two invalid keys are equal. A strict weak order.
bool keyLess(const SortKey& a, const SortKey& b, bool numeric, bool descending)
{
    if (a.valid != b.valid)
        return descending ? a.valid : b.valid;
    if (!a.valid)
        return false;
    // Descending swaps the operands instead of negating the result. Negation would make equal keys
    // each less than the other, which std::stable_sort does not allow.
    if (numeric)
        return descending ? b.number < a.number : a.number < b.number;
    return descending ? QString::compare(b.text, a.text, Qt::CaseSensitive) < 0
                      : QString::compare(a.text, b.text, Qt::CaseSensitive) < 0;
}

}  // namespace

// The signals are connected last, so nothing the project emits while scenarios are being set up
// reaches a half-built model. The connections lie outside the try block and are made even when
// reading fails part way.
ScenarioTable::ScenarioTable(QObject* parent, QSharedPointer<ProjectData> project, Id treeId)
    : QAbstractTableModel(parent), project_(std::move(project)), treeId_(treeId)
{
    try {
        readScenarioIds(scenarioIds_);
        if (project_) {
            for (Id id : scenarioIds_) {
                SharedScenario scenario = project_->getScenario(treeId_, id);
                if (!scenario)
                    continue;
                if (!scenario->isLoaded())
                    scenario->setupConstraints();
                // A scenario nobody validated yet shows state 0 until the chain has run.
                if (scenario->getStatus() == ScenarioData::InvalidGeneral) {
                    scenario->updatedGeneral(true);
                    scenario->reportFile();
                }
            }
        }
    } catch (...) {
        reportFailure(QStringLiteral("Error read scenarios: "));
    }
    if (project_) {
        connect(project_.data(), &ProjectData::projectUpdated, this, &ScenarioTable::emitLayoutChanged);
        connect(project_.data(), &ProjectData::scenarioRemoved, this, &ScenarioTable::onScenarioRemoved);
    }
}

ScenarioTable::~ScenarioTable() = default;

// ---------------------------------------------------------------- texts

QString ScenarioTable::npvText(double millions)
{
    // Zero, negative and NaN all give an empty text; 12.3456 gives "12.346".
    return millions > 0.0 ? QString::number(millions, 'f', 3) : QString();
}

QString ScenarioTable::runTimeText(double seconds)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative times.
    if (!(seconds > 0.0))
        return QString();
    // The thresholds use the whole seconds; below a minute the text rounds.
    const long long s = seconds < 9.2e18 ? static_cast<long long>(seconds) : std::numeric_limits<long long>::max();
    if (s < 60)
        return QStringLiteral("%1s").arg(QString::number(seconds, 'f', 0));
    if (s < 3600)
        return QStringLiteral("%1min").arg(s / 60);
    // 3725 seconds give "1h 2min": 3725 / 3600 is 1, and the remaining 125 / 60 is 2.
    if (s < 86400)
        return QStringLiteral("%1h %2min").arg(s / 3600).arg((s % 3600) / 60);
    // 90061 seconds give "1d 1h"; the minutes are dropped.
    return QStringLiteral("%1d %2h").arg(s / 86400).arg((s % 86400) / 3600);
}

int ScenarioTable::queueDisplayPosition(int queueIndex, int completedCount)
{
    // With 3 completed, index 5 becomes 2, while index 1 lies below the count and stays 1, so a
    // non-negative index never turns negative.
    return queueIndex >= completedCount ? queueIndex - completedCount : queueIndex;
}

// ---------------------------------------------------------------- rows

bool ScenarioTable::readScenarioIds(std::vector<Id>& ids) const
{
    // The return value separates an unreadable tree (false, empty list) from a tree without
    // scenarios (true, empty list). emitLayoutChanged relies on it: treating a failure as an empty
    // tree would remove every row.
    ids.clear();
    if (!project_)
        return false;
    QSharedPointer<oldbWrapper> database = project_->getDatabase();
    if (!database || !database->project)
        return false;
    try {
        std::shared_ptr<oldb::ITree> tree = database->getTree(treeId_);
        if (!tree)
            return false;
        ids = tree->getScenarioIds();
        return true;
    } catch (...) {
        reportFailure(QStringLiteral("Error read scenarios: "));
        ids.clear();
        return false;
    }
}

int ScenarioTable::rowCount(const QModelIndex& parent) const
{
    // A flat table must report no children under a valid index, or views would treat cells as
    // parents.
    return parent.isValid() ? 0 : int(scenarioIds_.size());
}

int ScenarioTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

Id ScenarioTable::scenarioIdAt(int row) const
{
    // An out-of-range row gives 0 instead of reading past the vector; callers pass the result
    // through isInvalidId.
    return row >= 0 && row < int(scenarioIds_.size()) ? scenarioIds_[size_t(row)] : 0;
}

QSharedPointer<ScenarioData> ScenarioTable::scenarioAt(const QModelIndex& index) const
{
    return index.isValid() ? scenarioAt(index.row()) : nullptr;
}

// Null covers a bad row, an absent project and a failed lookup alike, so callers test the result
// before use.
QSharedPointer<ScenarioData> ScenarioTable::scenarioAt(int row) const
{
    const Id id = scenarioIdAt(row);
    if (!project_ || isInvalidId(id))
        return nullptr;
    try {
        return project_->getScenario(treeId_, id);
    } catch (...) {
        reportFailure(QStringLiteral("Error get scenario: "));
        return nullptr;
    }
}

QString ScenarioTable::treeName() const
{
    try {
        return project_ ? project_->getTreeName(treeId_) : QString();
    } catch (...) {
        reportFailure(QStringLiteral("Error get tree: "));
        return QString();
    }
}

Id ScenarioTable::treeId() const
{
    return treeId_;
}

// ---------------------------------------------------------------- cells

QVariant ScenarioTable::data(const QModelIndex& index, int role) const
{
    if (!project_ || !index.isValid() || index.column() < 0 || index.column() >= kColumnCount)
        return QVariant();
    try {
        return cellData(index.row(), index.column(), role);
    } catch (...) {
        reportFailure(QStringLiteral("Error read scenario: "));
        return QVariant();
    }
}

QVariant ScenarioTable::cellData(int row, int column, int role) const
{
    // Alignment depends on the column alone and is answered before any scenario is looked up.
    if (role == Qt::TextAlignmentRole) {
        if (column == NpvColumn || column == TimeColumn)
            return kRightCentred;
        if (column == StatusColumn)
            return kCentredVertically;
        return QVariant();
    }
    // Views also ask for fonts, colours and other roles on every paint; those leave here without
    // touching the project.
    const bool resolving = role == Qt::DisplayRole || role == Qt::ToolTipRole || role == ScenarioIdRole ||
                           role == StatusImageRole || role == RunAllowedRole;
    if (!resolving)
        return QVariant();
    SharedScenario scenario = scenarioAt(row);
    if (!scenario)
        return QVariant();

    // Applies to every column and comes before the switch, so a scenario with results shows this
    // text even on its status cell.
    if (role == Qt::ToolTipRole && scenario->hasResult())
        return kLockedToolTip;

    switch (column) {
    case NameColumn:
        if (role == Qt::DisplayRole)
            return scenario->getName();
        if (role == ScenarioIdRole)
            return QVariant::fromValue<uint>(scenario->getScenarioId());
        return QVariant();
    case DescriptionColumn:
        return role == Qt::DisplayRole ? QVariant(scenario->getDescription()) : QVariant();
    case NpvColumn: {
        if (role != Qt::DisplayRole)
            return QVariant();
        const QString text = npvText(scenario->reportNpv());
        // An empty text becomes an invalid variant, which means "no value" to views.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case TimeColumn: {
        if (role != Qt::DisplayRole)
            return QVariant();
        const QString text = runTimeText(scenario->reportTime());
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case StatusColumn:
        // State, icon and run permission are read only after the scenario is loaded; the other
        // columns do without this step.
        if (!scenario->isLoaded())
            scenario->setupConstraints();
        switch (role) {
        case Qt::DisplayRole:
            return statusDisplay(*scenario);
        case Qt::ToolTipRole:
            // Reached only for scenarios without results, because the locked text has already
            // returned for the rest.
            return scenario->statusText();
        case ScenarioIdRole:
            return QVariant::fromValue<uint>(scenario->getScenarioId());
        case StatusImageRole:
            return scenario->statusIcon();
        case RunAllowedRole:
            return scenario->isRunAllowed();
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

// The type of the value steers ScenarioDelegate: a running scenario returns its progress, where
// 0.5 is drawn as a 50% bar, and a queued one returns text. project_ is used unchecked, because
// callers arrive with a scenario that could only be found through it.
QVariant ScenarioTable::statusDisplay(ScenarioData& scenario) const
{
    switch (scenario.getStatus()) {
    case ScenarioData::Running:
        return scenario.progress();
    case ScenarioData::Queued: {
        const int index = project_->queuePosition(treeId_, scenario.getScenarioId());
        return QStringLiteral("#%1 in queue").arg(queueDisplayPosition(index, project_->completedCount()));
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags ScenarioTable::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() < 0 || index.column() >= kColumnCount)
        return TableFlags::NotApplicable;
    try {
        SharedScenario scenario = scenarioAt(index.row());
        if (!scenario)
            return TableFlags::NotApplicable;
        // The description stays editable whether or not the scenario has results; the status cell
        // follows the run permission.
        switch (index.column()) {
        case DescriptionColumn:
            return TableFlags::Editable;
        case StatusColumn:
            return scenario->isRunAllowed() ? TableFlags::ReadOnly : TableFlags::NotApplicable;
        default:
            return TableFlags::ReadOnly;
        }
    } catch (...) {
        reportFailure(QStringLiteral("Error read scenario: "));
        return TableFlags::NotApplicable;
    }
}

QVariant ScenarioTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < kColumnCount ? QVariant(QString::fromLatin1(kHeaders[section])) : QVariant();
    // The vertical header shows the scenario id, not the row number, so the label moves with its
    // scenario when rows are sorted.
    const Id id = scenarioIdAt(section);
    return isInvalidId(id) ? QVariant() : QVariant(QStringLiteral("%1").arg(id));
}

bool ScenarioTable::setHeaderData(int, Qt::Orientation, const QVariant&, int)
{
    return false;
}

bool ScenarioTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != DescriptionColumn)
        return false;
    try {
        SharedScenario scenario = scenarioAt(index.row());
        if (!scenario)
            return false;
        const QString text = value.toString();
        // Unchanged text counts as success but skips both saves, so closing an editor without a
        // change writes nothing.
        if (text == scenario->getDescription())
            return true;
        if (!scenario->isLoaded())
            scenario->setupConstraints();
        scenario->setDescription(text);
        scenario->save();
        project_->saveProject();
        // Announced only after both saves have returned; an exception in either skips the signal
        // and returns false.
        emit dataChanged(index, index, {Qt::DisplayRole});
        return true;
    } catch (...) {
        reportFailure(QStringLiteral("Error update description: "));
        return false;
    }
}

// ---------------------------------------------------------------- order and reloads

void ScenarioTable::sort(int column, Qt::SortOrder order)
{
    // Remembered even if sorting fails, because emitLayoutChanged sorts again by the same column
    // and direction.
    sortColumn_ = column;
    sortOrder_ = order;
    try {
        sortRows();
    } catch (...) {
        reportFailure(QStringLiteral("Error sort scenarios: "));
    }
}

// Works in two phases. Keys and the new order are computed first, while the rows are untouched, so
// an exception there leaves the table as it was. Only then is the layout change opened, the ids
// replaced and the persistent indexes moved.
void ScenarioTable::sortRows()
{
    const int column = sortColumn_;
    const bool numeric = isNumericColumn(column);
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    const size_t count = scenarioIds_.size();
    const int n = int(count);

    std::vector<SortKey> keys(count);
    for (int row = 0; row < n; ++row) {
        SortKey& key = keys[size_t(row)];
        SharedScenario scenario = scenarioAt(row);
        if (!scenario) {
            // A row whose scenario cannot be fetched gets a valid key of 0 and empty text. It
            // therefore sorts among the real values, not with the cells that have none.
            key.valid = true;
            key.number = 0.0;
            continue;
        }
        if (numeric) {
            key.number = column == NpvColumn ? scenario->reportNpv() : scenario->reportTime();
            // NaN compares with nothing; as an invalid key it keeps the order strict.
            key.valid = !std::isnan(key.number);
        } else {
            // Text columns sort by what is displayed. A status cell with only an icon has no
            // display value, so its key is invalid.
            const QVariant value = cellData(row, column, Qt::DisplayRole);
            key.valid = value.isValid();
            key.text = value.toString();
        }
    }

    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Row numbers are sorted instead of ids, so the keys stay in place. Stability keeps rows with
    // equal keys in their present order, so repeated reloads do not shuffle them.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return keyLess(keys[size_t(a)], keys[size_t(b)], numeric, descending);
    });

    // Must come before the ids change: views save selection and current cell as persistent indexes
    // on this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Id> sorted(count);
    std::vector<int> newRowOf(count);
    for (int i = 0; i < n; ++i) {
        // order maps new to old rows and newRowOf is its inverse. For ids 7, 3, 5 and order 1, 2,
        // 0 the result is 3, 5, 7, and newRowOf is 2, 0, 1: old row 0 is now row 2.
        sorted[size_t(i)] = scenarioIds_[size_t(order[size_t(i)])];
        newRowOf[size_t(order[size_t(i)])] = i;
    }
    scenarioIds_ = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << (index.row() < n ? this->index(newRowOf[size_t(index.row())], index.column()) : QModelIndex());
    // Without this remapping, selections and open editors would stay on the old row numbers and so
    // belong to other scenarios.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ScenarioTable::emitLayoutChanged()
{
    try {
        if (!project_)
            return;
        QSharedPointer<oldbWrapper> database = project_->getDatabase();
        // With the database closed or the tree gone there is nothing to compare with, so the rows
        // stay as they are.
        if (!database || !database->project || !database->hasTree(treeId_))
            return;
        std::vector<Id> current;
        // A failed read keeps the rows shown.
        if (!readScenarioIds(current))
            return;
        // Vanished scenarios leave row by row, new ones are appended, then one sort.
        for (int row = int(scenarioIds_.size()) - 1; row >= 0; --row) {
            // Going from the last row down keeps the row numbers still to be visited valid after
            // each removal. With 4, 7, 9 shown and 7, 9, 12 current, 4 leaves here and 12 is
            // appended below.
            if (std::find(current.begin(), current.end(), scenarioIds_[size_t(row)]) == current.end()) {
                removeRowAt(row);
            }
        }
        std::vector<Id> added;
        for (Id id : current)
            if (std::find(scenarioIds_.begin(), scenarioIds_.end(), id) == scenarioIds_.end())
                added.push_back(id);
        if (!added.empty()) {
            const int first = int(scenarioIds_.size());
            // The last row is inclusive: two ids added to three rows announce rows 3 to 4. An
            // empty range is not allowed, hence the check above.
            beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
            scenarioIds_.insert(scenarioIds_.end(), added.begin(), added.end());
            endInsertRows();
        }
        // Runs even when no row came or went, since names, figures or states may have changed; its
        // layout signals also make views read the cells again.
        sortRows();
    } catch (...) {
        reportFailure(QStringLiteral("Error read scenarios: "));
    }
}

// ---------------------------------------------------------------- removal

void ScenarioTable::removeRowAt(int row)
{
    // The erase must stay between the two calls, which let Qt adjust persistent indexes. The row
    // is not checked here, so callers pass one that exists.
    beginRemoveRows(QModelIndex(), row, row);
    scenarioIds_.erase(scenarioIds_.begin() + row);
    endRemoveRows();
}

void ScenarioTable::removeRowOf(Id scenarioId)
{
    // An id no longer listed is ignored, so a second request for the same scenario does nothing.
    const auto found = std::find(scenarioIds_.begin(), scenarioIds_.end(), scenarioId);
    if (found != scenarioIds_.end())
        removeRowAt(int(found - scenarioIds_.begin()));
}

void ScenarioTable::onScenarioRemoved(Id treeId, Id scenarioId)
{
    // While removing_ is set, removeScenarioAt is waiting for the project and drops the row itself
    // afterwards.
    if (removing_ || treeId != treeId_ || isInvalidId(scenarioId))
        return;
    removeRowOf(scenarioId);
}

void ScenarioTable::removeScenarioAt(int row, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row >= int(scenarioIds_.size()))
        return;
    const Id id = scenarioIds_[size_t(row)];
    // Without a project or a valid id there is nothing to delete in the database; only the row
    // goes.
    if (!project_ || isInvalidId(id)) {
        removeRowAt(row);
        return;
    }
    // The project is asked first: it may refuse (a running scenario), and its warning
    // may open a box whose event loop repaints the view while no row removal is open.
    bool gone = false;
    removing_ = true;
    try {
        project_->removeScenario(id, treeId_);
        QSharedPointer<oldbWrapper> database = project_->getDatabase();
        // The database decides whether the scenario is gone. A refusal or an exception leaves this
        // false and the row in place.
        gone = database && database->project && !database->hasScenario(treeId_, id);
    } catch (...) {
        reportFailure(QStringLiteral("Error erase scenario: "));
    }
    // Reset after the catch block, so a failed deletion does not leave onScenarioRemoved ignoring
    // later signals.
    removing_ = false;
    // Searched by id, not by the row passed in, because a project update during the call may have
    // moved or already removed that row.
    if (gone)
        removeRowOf(id);
}

// ---------------------------------------------------------------- failures

void ScenarioTable::reportFailure(const QString& what) const
{
    // Callers are catch blocks, so the exception is still the current one here. Its text is taken
    // before the database is asked for.
    const QString text = failure::currentText();
    QSharedPointer<oldbWrapper> database = project_ ? project_->getDatabase() : nullptr;
    if (database)
        database->reportReadFailure(what, text);
    else
        qWarning().noquote() << what << text;
}
