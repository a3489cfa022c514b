/*
 * Shows a project's decision trees as top rows with their scenarios below, and turns the check
 * marks into counts and a selection. Filling reads the project tree by tree; a read that throws is
 * logged and costs a row or a cell, not the whole list. Afterwards the rows are the data: ids and
 * the scenario mark sit in the name column's item data, the choice in its check boxes. Bulk
 * changes block the widget's signals, while a single click is followed under a flag that stops
 * re-entry.
 */
#include "project/ScenarioCheckTree.h"

#include "data/FailureText.h"
#include "oldb/IProject.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QFont>
#include <QSignalBlocker>
#include <QStringList>

#include <type_traits>
#include <variant>

namespace {

const char* const kStyleSheet =
    "QTreeWidget::branch { margin: 0px; padding: 0px; }QTreeWidget::item { padding-left: 0px; padding-bottom: 2px;}";
// Right and vertically centred: 130.
constexpr Qt::Alignment kNpvAlignment = Qt::AlignRight | Qt::AlignVCenter;

/// Runs a read of the project; a failure gives false after its debug line.
template <class F>
bool readLogged(const char* what, F&& read)
{
    // Values the callable assigned before it threw stay assigned, so callers test the return value
    // or set a fallback first.
    try {
        read();
        return true;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error %1: ").arg(QLatin1String(what)) + failure::currentText();
        return false;
    }
}

// Missing item data reads as false, so a row without the mark counts as a tree row.
bool isScenarioRow(const QTreeWidgetItem* item)
{
    return item->data(ScenarioCheckTree::NameColumn, ScenarioCheckTree::ScenarioMarkRole).toBool();
}

double asDouble(const oldb::Data& value)
{
    // Text that is no number counts as 0. The branch must be chosen at compile time, because a
    // string has no cast to double.
    return std::visit(
        [](const auto& v) -> double {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                return QString::fromStdString(v).toDouble();
            else
                return double(v);
        },
        value);
}

}  // namespace

ScenarioCheckTree::ScenarioCheckTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(4);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Status"), QStringLiteral("NPV")});
    setColumnWidth(NameColumn, 350);
    setColumnWidth(TypeColumn, 120);
    setColumnWidth(StatusColumn, 120);
    setColumnWidth(NpvColumn, 120);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIndentation(12);
    setStyleSheet(QString::fromLatin1(kStyleSheet));
}

QString ScenarioCheckTree::statusText(oldb::ScenarioStatus status, bool hasResult)
{
    // A result matters for a runnable scenario alone: an incomplete one stays "incomplete" even
    // when it has a result.
    switch (status) {
    case oldb::ScenarioStatus::CAN_RUN:
        return hasResult ? QStringLiteral("with result") : QStringLiteral("ready to run");
    case oldb::ScenarioStatus::INVALID_INPUT_DATA:
    case oldb::ScenarioStatus::INVALID_DESTINATIONS:
    case oldb::ScenarioStatus::INVALID_ECONOMICS:
        return QStringLiteral("incomplete");
    }
    return QStringLiteral("unknown");
}

QString ScenarioCheckTree::npvText(const std::shared_ptr<oldb::IScenario>& scenario)
{
    double sum = 0.0;
    // A null scenario skips the read without a log line. A throw halfway leaves a partial sum,
    // which is dropped because the read then counts as failed. Values 1500000 and 250000 give
    // "1.75"; a column of size 0 gives "0.00".
    const bool read = scenario && readLogged("read NPV", [&] {
        std::shared_ptr<oldb::IResult> result = scenario->getResult();
        if (!result)
            throw std::runtime_error("the scenario has no result");
        std::shared_ptr<oldb::IColumn> column = result->readIndicator(oldb::indicatorKey(oldb::ResultIndicatorType::NPV));
        const uint64_t size = column->getInfo().size;
        for (uint64_t i = 0; i < size; ++i)
            sum += asDouble(column->getData(size_t(i)));
    });
    // The C locale's 'f' format: point as separator, no grouping, as the other NPV cells.
    return read ? QString::number(sum / 1000000.0, 'f', 2) : QString();
}

void ScenarioCheckTree::fill(const std::shared_ptr<oldb::IProject>& project, const Preselection& checked)
{
    // Setting texts and check states would otherwise emit itemChanged for row after row.
    const QSignalBlocker blocker(this);
    // Cleared before the first read, so a null project or a failed one leaves an empty tree, not
    // the previous project's rows.
    clear();
    std::vector<oldb::Id> treeIds;
    if (!project || !readLogged("get trees", [&] { treeIds = project->getTreeIds(); }))
        return;
    QFont bold = font();
    bold.setWeight(QFont::Bold);  // 75
    for (oldb::Id treeId : treeIds) {
        std::shared_ptr<oldb::ITree> tree;
        QString treeName;
        std::vector<oldb::Id> scenarioIds;
        // The reads finish before the row is created, so a failure leaves no half-filled tree row
        // behind.
        if (!readLogged("get tree", [&] {
                tree = project->getTree(treeId);
                treeName = QString::fromStdString(tree->getInfo().name);
                scenarioIds = tree->getScenarioIds();
            }))
            continue;
        auto* treeRow = new QTreeWidgetItem(this);
        treeRow->setText(NameColumn, treeName);
        treeRow->setFont(NameColumn, bold);
        treeRow->setText(TypeColumn, QStringLiteral("Decision Tree"));
        treeRow->setData(NameColumn, IdRole, uint(treeId));
        treeRow->setData(NameColumn, ScenarioMarkRole, false);
        treeRow->setFlags(treeRow->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        // A tree that is not in the map gives an empty list, and its scenarios start unchecked.
        const QList<oldb::Id> preselected = checked.value(treeId);
        for (oldb::Id scenarioId : scenarioIds) {
            std::shared_ptr<oldb::IScenario> scenario;
            oldb::ScenarioInfo info;
            if (!readLogged("get scenario", [&] {
                    scenario = tree->getScenario(scenarioId);
                    info = scenario->getInfo();
                }))
                continue;
            // Stays in place when validating throws: the row is still added, with this status and
            // no NPV.
            QString status = QStringLiteral("unknown");
            readLogged("validate scenario", [&] { status = statusText(scenario->validate().status, info.hasResult); });
            auto* row = new QTreeWidgetItem(treeRow);
            row->setText(NameColumn, QString::fromStdString(info.name));
            row->setText(TypeColumn, QStringLiteral("Scenario"));
            row->setText(StatusColumn, status);
            // Scenarios without a result would only add a failed read to the log, so their NPV is
            // not asked for.
            if (status == QLatin1String("with result")) {
                row->setText(NpvColumn, npvText(scenario));
                row->setTextAlignment(NpvColumn, int(kNpvAlignment));
            }
            row->setData(NameColumn, IdRole, uint(scenarioId));
            row->setData(NameColumn, TreeIdRole, uint(treeId));
            row->setData(NameColumn, ScenarioMarkRole, true);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(NameColumn, preselected.contains(scenarioId) ? Qt::Checked : Qt::Unchecked);
        }
        // Set after the scenario rows exist, since it is worked out from them. A tree without
        // scenarios needs it too: an item has no check box until a state is set.
        treeRow->setCheckState(NameColumn, childrenState(treeRow));
        treeRow->setExpanded(true);
    }
}

Qt::CheckState ScenarioCheckTree::childrenState(const QTreeWidgetItem* treeRow)
{
    int checked = 0;
    for (int i = 0; i < treeRow->childCount(); ++i)
        checked += treeRow->child(i)->checkState(NameColumn) == Qt::Checked ? 1 : 0;
    // Tested first because a tree without children would otherwise pass the next test, 0 == 0, as
    // checked. With three children, two checked give partly checked.
    if (checked == 0)
        return Qt::Unchecked;
    return checked == treeRow->childCount() ? Qt::Checked : Qt::PartiallyChecked;
}

void ScenarioCheckTree::applyFilter(const QString& text, bool onlySelected)
{
    const QString pattern = text.trimmed().toLower();
    for (int t = 0; t < topLevelItemCount(); ++t) {
        QTreeWidgetItem* treeRow = topLevelItem(t);
        bool anyShown = false;
        for (int s = 0; s < treeRow->childCount(); ++s) {
            QTreeWidgetItem* row = treeRow->child(s);
            const bool matches = (pattern.isEmpty() || row->text(NameColumn).toLower().contains(pattern)) &&
                                 (!onlySelected || row->checkState(NameColumn) == Qt::Checked);
            row->setHidden(!matches);
            anyShown = anyShown || matches;
        }
        // A match on the tree's name keeps the tree row but not its scenarios: "base" shows the
        // tree "Base Case" and still hides its scenario "High price". With an empty text, a tree
        // without shown scenarios is hidden.
        const bool byName = !pattern.isEmpty() && treeRow->text(NameColumn).toLower().contains(pattern);
        treeRow->setHidden(!anyShown && !byName);
    }
}

bool ScenarioCheckTree::followCheckChange(QTreeWidgetItem* item, int column)
{
    if (!item || column != NameColumn || updating_)
        return false;
    // The state changes below emit itemChanged at once; a slot that calls back in here then gets
    // false instead of starting another round.
    updating_ = true;
    if (isScenarioRow(item)) {
        if (QTreeWidgetItem* treeRow = item->parent())
            treeRow->setCheckState(NameColumn, childrenState(treeRow));
    } else {
        const Qt::CheckState state = item->checkState(NameColumn);
        // Partly checked is a summary of the children, not a choice to hand down; copying it would
        // overwrite their own states.
        if (state != Qt::PartiallyChecked)
            for (int i = 0; i < item->childCount(); ++i)
                item->child(i)->setCheckState(NameColumn, state);
    }
    updating_ = false;
    return true;
}

void ScenarioCheckTree::checkAllScenarios(BulkCheck how)
{
    const QSignalBlocker blocker(this);
    for (int t = 0; t < topLevelItemCount(); ++t) {
        QTreeWidgetItem* treeRow = topLevelItem(t);
        for (int s = 0; s < treeRow->childCount(); ++s) {
            QTreeWidgetItem* row = treeRow->child(s);
            // Inverting checked, unchecked, unchecked gives unchecked, checked, checked.
            const bool check = how == BulkCheck::All || (how == BulkCheck::Invert && row->checkState(NameColumn) != Qt::Checked);
            row->setCheckState(NameColumn, check ? Qt::Checked : Qt::Unchecked);
        }
        // With signals blocked no slot follows the row changes, so the tree row is brought up to
        // date here.
        treeRow->setCheckState(NameColumn, childrenState(treeRow));
    }
}

// Counts distinct ids within each tree, so it agrees with the size of that tree's selected set.
int ScenarioCheckTree::checkedScenarioCount() const
{
    int count = 0;
    for (int t = 0; t < topLevelItemCount(); ++t)
        count += int(selectedOf(topLevelItem(t)).size());
    return count;
}

int ScenarioCheckTree::scenarioCount() const
{
    int count = 0;
    for (int t = 0; t < topLevelItemCount(); ++t)
        count += topLevelItem(t)->childCount();
    return count;
}

oldb::Selection ScenarioCheckTree::selection() const
{
    oldb::Selection chosen;
    for (int t = 0; t < topLevelItemCount(); ++t) {
        const QTreeWidgetItem* treeRow = topLevelItem(t);
        bool ok = false;
        const oldb::Id treeId = treeRow->data(NameColumn, IdRole).toUInt(&ok);
        const std::set<oldb::Id> scenarios = selectedOf(treeRow);
        // Testing first keeps the map's index operator from creating an empty entry. Scenarios 3
        // and 5 checked in tree 7 and none in tree 8 give one entry, 7 with {3, 5}.
        if (!scenarios.empty())
            chosen[ok ? treeId : 0].insert(scenarios.begin(), scenarios.end());
    }
    return chosen;
}

// Goes by the check box, not by the highlighted rows or by what the filter shows.
std::set<oldb::Id> ScenarioCheckTree::selectedOf(const QTreeWidgetItem* treeRow)
{
    std::set<oldb::Id> ids;
    for (int s = 0; s < treeRow->childCount(); ++s) {
        const QTreeWidgetItem* row = treeRow->child(s);
        if (row->checkState(NameColumn) == Qt::Checked)
            ids.insert(row->data(NameColumn, IdRole).toUInt());
    }
    return ids;
}
