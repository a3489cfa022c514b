/*
 * Serves a scenario's groups as a table through two lookup lists: rowGroups_ maps a row to its
 * group id, columnDestinations_ a column to its destination id. Cell contents are not cached; data
 * and setData turn an index into the two ids and ask the scenario. The lists are snapshots, so a
 * change to the groups or their names needs buildRows, and a change to the destinations needs
 * buildHeader, before the table matches the scenario again. insertNewGroup and removeRowAt get
 * both through updateGroups.
 */
#include "scenario/GroupModel.h"

#include "common/CustomStandardItem.h"
#include "common/MessageBar.h"
#include "common/TableRoles.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"

#include <QColor>

#include <algorithm>

using oldb::Id;

namespace {

const QString kHelpKey = QStringLiteral("groups");
const QString kIn = QStringLiteral("in");
const QString kOut = QStringLiteral("out");

QString richToolTip(const QString& field)
{
    return QStringLiteral("<html><body>") + MessageBar::instance()->showHelp(kHelpKey, field) +
           QStringLiteral("</body></html>");
}

}  // namespace

GroupModel::GroupModel(QObject* parent, SharedScenario scenario)
    : QAbstractTableModel(parent), scenario_(std::move(scenario)), header_(new CustomStandardItem(this))
{
    buildHeader();
    // Has to run before buildRows, or an editable scenario without groups would open as a table
    // without rows.
    ensureTotalGroup();
    buildRows();
}

GroupModel::~GroupModel() = default;

bool GroupModel::isTotalGroup(Id groupId) const
{
    // The leading :: picks the free function that takes a name; without it the call would find
    // this member, which takes an id.
    return ::isTotalGroup(scenario_->getGroupName(groupId));
}

void GroupModel::ensureTotalGroup()
{
    // Written here, never while the table is read, and only into an editable scenario.
    if (scenario_->groupCount() != 0 || !isScenarioEditable(scenario_))
        return;
    const std::vector<Id> destinations = scenario_->getScenarioWrapper()->getDestinationIds();
    scenario_->createGroup(kTotalGroupName, QList<Id>(destinations.begin(), destinations.end()));
}

void GroupModel::buildHeader()
{
    // Header items and columnDestinations_ are filled in step, one entry per column, so that
    // columnCount, which counts the items, agrees with destinationAt. With destinations 4 and 9
    // the list is 0, 4, 9, the leading 0 being the name column.
    header_->clearItems();
    columnDestinations_.clear();
    header_->addItem(QStringLiteral("Name"), QString());
    columnDestinations_.push_back(0);
    for (Id destination : scenario_->getScenarioWrapper()->getDestinationIds()) {
        QString name = scenario_->getDestinationName(destination);
        if (name.isEmpty())
            name = QStringLiteral("Destination Id: %1").arg(destination);
        header_->addItem(QStringLiteral("Destination"), name);
        columnDestinations_.push_back(destination);
    }
    header_->buildModel();
}

void GroupModel::buildRows()
{
    rowGroups_.clear();
    Id total = 0;
    std::vector<std::pair<QString, Id>> others;
    for (Id group : scenario_->getScenarioWrapper()->getGroupIds()) {
        if (isTotalGroup(group))
            total = group;  // of several, the last one
        else
            others.emplace_back(scenario_->getGroupName(group).toLower(), group);
    }
    // The lowered name is the key, and the stable sort leaves names that differ just in letter
    // case in the order getGroupIds gave them. Groups "beta", "Total" and "Alpha" end up as Total,
    // Alpha, beta.
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (total != 0)
        rowGroups_.push_back(total);
    for (const auto& other : others)
        rowGroups_.push_back(other.second);
}

void GroupModel::updateGroups()
{
    ensureTotalGroup();
    buildRows();
    buildHeader();
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    // Without rows there is no bottom-right cell to name: index(-1, ...) would be invalid.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int GroupModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rowGroups_.size());
}

int GroupModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : header_->itemCount();
}

Id GroupModel::groupAt(int row) const
{
    return row >= 0 && size_t(row) < rowGroups_.size() ? rowGroups_[size_t(row)] : 0;
}

Id GroupModel::destinationAt(int column) const
{
    return column >= 0 && size_t(column) < columnDestinations_.size() ? columnDestinations_[size_t(column)] : 0;
}

QVariant GroupModel::data(const QModelIndex& index, int role) const
{
    // Answered before the index check, so the header model can be fetched with an invalid index or
    // from a table without rows.
    if (role == TableRoles::HorizontalHeaderModel)
        return QVariant::fromValue<QObject*>(header_);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const Id group = groupAt(index.row());
    const bool nameColumn = index.column() == 0;
    const Id destination = destinationAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
        if (nameColumn)
            return scenario_->getGroupName(group);
        // GroupDelegate compares this text with "in" to choose its tint, so changing the words
        // changes the painting too.
        return scenario_->isDestinationInGroup(group, destination) ? kIn : kOut;
    case Qt::ToolTipRole:
        if (nameColumn)
            return richToolTip(scenario_->isGroupValid(group) ? QStringLiteral("noName") : QStringLiteral("invalidName"));
        return richToolTip(QStringLiteral("insideGroup"));
    case Qt::BackgroundRole:
        if (nameColumn)
            return QVariant();
        return scenario_->isDestinationInGroup(group, destination) ? QColor(181, 255, 181) : QColor(255, 181, 181);
    case TableRoles::RowId:
        return QVariant::fromValue<uint>(group);
    // GroupDelegate asks for this role whenever it paints a name cell, so validateGroups runs with
    // each of those repaints.
    case TableRoles::Valid:
        if (!nameColumn)
            return true;
        // Refreshes the scenario's groups warning on the way.
        scenario_->validateGroups();
        return scenario_->isGroupValid(group);
    default:
        return QVariant();
    }
}

Qt::ItemFlags GroupModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return Qt::NoItemFlags;
    // Membership is toggled by a click on the form, never through an editor.
    if (index.column() == 0 && !isTotalGroup(groupAt(index.row())))
        return TableFlags::Editable;
    return Qt::ItemIsEnabled;
}

bool GroupModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    bool written = false;
    if (role == Qt::EditRole) {
        if (!ensureScenarioEditable(scenario_, this, true))
            return false;
        const Id group = groupAt(index.row());
        // flags already keeps the total group's name from being edited in a view, but setData can
        // also be called from code, and this test covers the group's membership cells as well.
        if (isTotalGroup(group))
            return false;
        if (index.column() == 0) {
            scenario_->renameGroup(group, value.toString());
            // The new name may sort elsewhere: with rows Total, a, b, renaming a to c gives Total,
            // b, c. The row list is therefore rebuilt before the signals below make views read it.
            buildRows();
        } else {
            const Id destination = destinationAt(index.column());
            // Only a variant that holds the bool true adds the destination. Every other type or
            // value removes it, the number 1 and any text included.
            if (value.userType() == QMetaType::Bool && value.toBool())
                scenario_->addGroupDestination(group, destination);
            else
                scenario_->removeGroupDestination(group, destination);
            scenario_->refreshProduction();
        }
        written = true;
    }
    // Reached for roles other than EditRole too: nothing is stored then, but the signals still
    // refresh the views and the result is false.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    emit dataChanged(index, index);
    return written;
}

void GroupModel::insertNewGroup()
{
    const QStringList names = scenario_->getGroupNames();
    // The count includes the total group, so with Total alone the first new name is "Group 1".
    // With Total, "Group 2" and "Group 3" the count of 3 is already taken as a name, and the loop
    // moves on to "Group 4".
    unsigned number = scenario_->groupCount();
    while (names.contains(QStringLiteral("Group ") + QString::number(number)))
        ++number;
    const QString name = QStringLiteral("Group ") + QString::number(number);
    Id created = 0;
    if (ensureScenarioEditable(scenario_, this, true) && !::isTotalGroup(name)) {
        scenario_->createGroup(name, {});
        updateGroups();
        // The new id is looked up by name, which works because the loop above chose a name no
        // group had.
        for (Id group : scenario_->getScenarioWrapper()->getGroupIds())
            if (scenario_->getGroupName(group) == name)
                created = group;
    }
    scenario_->refreshGroupValidity(created, true);
    // A new group holds no destination yet, which the run state must show even when its
    // name is fine.
    if (created != 0)
        scenario_->updatedDestination(true);
    // The rows were first rebuilt before refreshGroupValidity and updatedDestination ran; this
    // second pass makes views repaint with their outcome.
    updateGroups();
}

void GroupModel::removeRowAt(int row)
{
    if (!ensureScenarioEditable(scenario_, this, true) || row < 0 || row >= rowCount())
        return;
    const Id group = groupAt(row);
    if (isTotalGroup(group))
        return;
    scenario_->eraseGroup(group);
    // If this was the last group of a scenario that had no total group, updateGroups finds none
    // left and creates the total group.
    updateGroups();
}
