// What the decision-tree page does with scenarios: clicks and double clicks in a tree's
// table, its context menus, new scenarios, copies, renames, reloads, moves, deletions
// and "Run all".

#include "results/FormDecisionTree.h"

#include "common/DesktopFiles.h"
#include "ui_FormDecisionTree.h"

#include "common/WindowHelpers.h"
#include "data/DialogConfirmOverwrite.h"
#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "results/GuardedSlot.h"
#include "results/ScenarioTable.h"
#include "scenario/DialogScenario.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>

using oldb::Id;
using results::guarded;

namespace {

// Carries out what the user asks of scenarios in the tree tables, from clicks and context menus to
// dialogs, moves, deletions and batch runs. The project's current tree and scenario ids are the
// shared state: a click sets them through activeScenario(), a context menu sets them before it
// opens, and the single-scenario slots read them back through currentScenario(). Actions on
// several rows take the table's selection instead. Work that adds or moves a scenario makes sure
// the target tree has a tab before showing the result there. Ids and rows are collected before a
// step that can reorder the table, and scenarios are looked up again after it.
const QString kDefaultTreeName = QStringLiteral("Decision tree");
const QString kRunTitle = QStringLiteral("Run Selected Scenarios");
// Links buildMoveMenu(), which writes the target id on the action, with the two move slots, which
// read it.
const char* const kTargetTreeProperty = "targetTreeId";

/// The first "<prefix>NN" (two digits at least, from 1) that no name takes.
QString firstFreeNumbered(const QString& prefix, const QStringList& taken)
{
    // Gaps are filled: with scenario-01 and scenario-03 taken the result is scenario-02. The
    // comparison is case-sensitive, numbers above 99 simply grow to three digits, and the loop
    // ends because the list of names is finite.
    for (int number = 1;; ++number) {
        const QString name = prefix + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
        if (!taken.contains(name))
            return name;
    }
}

}  // namespace

QString FormDecisionTree::proposedScenarioName(const QStringList& takenNames)
{
    return firstFreeNumbered(QStringLiteral("scenario-"), takenNames);
}

// The number is added to the whole name, so a copy of "pit-01" is proposed as "pit-01-01" and not
// as "pit-02".
QString FormDecisionTree::proposedCopyName(const QString& name, const QStringList& takenNames)
{
    return firstFreeNumbered(name + QLatin1Char('-'), takenNames);
}

// ---------------------------------------------------------------- the current scenario

bool FormDecisionTree::currentScenarioExists()
{
    // Valid ids are not enough, since the scenario they name may have been deleted or moved; the
    // project has to return it as well.
    return project_ && !isInvalidId(project_->currentTreeId()) && !isInvalidId(project_->currentScenarioId()) &&
           project_->getScenario(project_->currentTreeId(), project_->currentScenarioId());
}

// A null pointer stands for no current scenario, so callers need one test for a missing project,
// ids and scenario.
SharedScenario FormDecisionTree::currentScenario()
{
    return currentScenarioExists() ? project_->getScenario(project_->currentTreeId(), project_->currentScenarioId())
                                   : SharedScenario();
}

// Duplicating needs both flags, as a queued or running scenario may be opened but not copied.
void FormDecisionTree::setScenarioButtons(bool enabled, bool duplicateAllowed)
{
    ui_->pb_viewScenario->setEnabled(enabled);
    ui_->pb_openScenario->setEnabled(enabled);
    ui_->duplicate->setEnabled(enabled && duplicateAllowed);
}

// Brings the tab, project, path text, buttons and chart mark into line with one scenario. Invalid
// ids are a valid request to clear them.
void FormDecisionTree::activeScenario(Id treeId, Id scnId)
{
    guarded("Error activating a scenario", [&] {
        if (!project_ || isInvalidId(treeId) || isInvalidId(scnId)) {
            setScenarioButtons(false, false);
            ui_->scenarioPath->clear();
            // The branch is also taken without a project, so the pointer is tested again here.
            if (project_)
                project_->setCurrentScenario(0, 0);
            setChartSelection(0, 0);
            return;
        }
        if (!treeTabs_.contains(treeId)) {
            // A tab is built only for a tree that has a name and really holds the scenario;
            // otherwise a stale id would leave an empty tab behind.
            if (project_->getTreeName(treeId).isEmpty() || !project_->getScenario(treeId, scnId)) {
                setChartSelection(0, 0);
                return;
            }
            addTable(treeId);
            ensureAddTab();
        }
        // The chart follows the tab: a tree shown by this call draws its own chart.
        const bool otherTree = currentTabTreeId() != treeId;
        // otherTree has to be read before this call changes the current tab, or the comparison
        // would no longer show that the chart needs redrawing.
        showTab(tabIndexOfTree(treeId));
        if (otherTree)
            showTreeChart(treeId);

        // The check above covers only trees without a tab. A tree that already has one can still
        // lack the scenario, and then the page is cleared.
        SharedScenario scenario = project_->getScenario(treeId, scnId);
        if (!scenario) {
            setScenarioButtons(false, false);
            ui_->scenarioPath->clear();
            project_->setCurrentScenario(0, 0);
            setChartSelection(0, 0);
            return;
        }
        project_->setCurrentScenario(treeId, scnId);
        ui_->scenarioPath->setText(scenario->getName());
        showScenarioPathElided();
        const int status = scenario->getStatus();
        // The same rule as in duplicateScenario(), so the button is not offered where the slot
        // would return at once.
        setScenarioButtons(true, status != ScenarioData::Queued && status != ScenarioData::Running);
        // Comes after showTreeChart(), which drops the selection when the tree changes.
        setChartSelection(treeId, scnId);
    });
}

// Returns the name cell of the scenario's row, or an invalid index when the tree, its tab or the
// row is missing.
QModelIndex FormDecisionTree::selectScenarioRow(Id treeId, Id scnId)
{
    if (isInvalidId(treeId))
        return QModelIndex();
    const int tab = tabIndexOfTree(treeId);
    QTableView* view = viewOfTree(treeId);
    if (tab < 0 || !view)
        return QModelIndex();
    // The tab is switched before the search, so it stays in front even if the row is not found.
    showTab(tab);
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, ScenarioTable::NameColumn);
        if (index.data(ScenarioTable::ScenarioIdRole).toUInt() != scnId)
            continue;
        // Sets the current cell as well as the selection: itemScenarioClickedEvent() and
        // deleteItemFilesTypeScenario() look at the view's current index.
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollTo(index);
        return index;
    }
    return QModelIndex();
}

// Goes the way of a double click on the name cell, which activates the scenario and asks for its
// editor.
bool FormDecisionTree::openScenarioRow(Id treeId, Id scnId)
{
    const QModelIndex index = selectScenarioRow(treeId, scnId);
    if (!index.isValid())
        return false;
    onTableScenarioDoubleClicked(index);
    return true;
}

// ---------------------------------------------------------------- clicks

void FormDecisionTree::onTableScenarioClicked(const QModelIndex& index)
{
    // Starts a click that takes effect only after the double-click interval, so that a double
    // click is not handled as a single one as well.
    if (!index.isValid())
        return;
    // Two separate flags: a double click clears singleClickArmed, while a context menu request
    // sets clickInterrupted. A new click resets both.
    singleClickArmed = true;
    clickInterrupted = false;
    QTableView* view = viewOfTree(currentTabTreeId());
    if (!view || !view->isVisible())
        return;
    // Extended selection: a Ctrl click has already chosen what is selected.
    if (!view->selectionModel()->isRowSelected(index.row(), QModelIndex()))
        view->selectRow(index.row());
    waitForDoubleClick();
}

// The timer checks only clickInterrupted. A double click in the meantime is caught later, by the
// singleClickArmed test in itemScenarioClickedEvent().
void FormDecisionTree::waitForDoubleClick()
{
    // A timer of the page on the GUI thread: it cannot fire once the page is gone, and a
    // press on the page meanwhile (clickInterrupted) drops the pending click.
    QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] {
        if (!clickInterrupted)
            emit itemScenarioClicked();
    });
}

// Sends the same signal at once, without waiting for the double-click interval.
void FormDecisionTree::singleScenarioClicked()
{
    if (!clickInterrupted)
        emit itemScenarioClicked();
}

void FormDecisionTree::itemScenarioClickedEvent()
{
    // A double click has already dealt with this scenario.
    if (!singleClickArmed)
        return;
    guarded("Error activating a scenario", [&] {
        const Id tree = currentTabTreeId();
        QTableView* view = viewOfTree(tree);
        ScenarioTable* table = tableOfTree(tree);
        // With several rows selected the user is building a selection, so no single scenario
        // becomes active.
        if (!view || !table || selectedRows(view).size() > 1)
            return;
        // Takes the view's current cell at this moment, not the cell first clicked, since the
        // interval has passed in between.
        SharedScenario scenario = table->scenarioAt(view->currentIndex());
        if (!scenario)
            return;
        // A scenario that is not loaded yet is set up before it becomes the active one.
        if (!scenario->isLoaded())
            scenario->setupConstraints();
        if (!scenario->getName().isEmpty())
            activeScenario(scenario->getTreeId(), scenario->getScenarioId());
    });
}

void FormDecisionTree::onTableScenarioDoubleClicked(const QModelIndex& index)
{
    // The description is edited in place; the pending single click still happens.
    if (!index.isValid() || index.column() == ScenarioTable::DescriptionColumn)
        return;
    // Cleared first, so that the single click still waiting on its timer finds nothing to do.
    singleClickArmed = false;
    guarded("Error opening a scenario", [&] {
        // The id is read from the name column, whichever cell of the row was hit.
        const Id scnId = index.sibling(index.row(), ScenarioTable::NameColumn).data(ScenarioTable::ScenarioIdRole).toUInt();
        const Id tree = currentTabTreeId();
        if (!project_ || isInvalidId(scnId) || isInvalidId(tree))
            return;
        // Activation comes before opening because the signals below are meant for the current
        // scenario. The lookup after it is needed since activation may have found no such
        // scenario.
        activeScenario(tree, scnId);
        SharedScenario scenario = project_->getScenario(tree, scnId);
        if (!scenario) {
            qDebug() << "Invalid scenario!" << "tree" << tree << "scenario" << scnId;
            return;
        }
        if (!scenario->isLoaded())
            scenario->setupConstraints();
        // activeScenario() can end with the current scenario cleared, in which case nothing is
        // opened.
        if (!currentScenarioExists())
            return;
        scenario->updatedGeneral(true);
        // The column chooses the action: the name opens the editor, the status runs or shows the
        // scenario, and any other column just activates it.
        switch (index.column()) {
        case ScenarioTable::NameColumn:
            emit sendScenario(scenario);
            emit editScenarioSended(scenario);
            break;
        case ScenarioTable::StatusColumn: {
            const bool mayRun = index.sibling(index.row(), ScenarioTable::StatusColumn)
                                    .data(ScenarioTable::RunAllowedRole)
                                    .toBool();
            // A run needs both the table's permission and the Ready status. In any other case a
            // double click on the status shows the scenario.
            if (mayRun && scenario->getStatus() == ScenarioData::Ready) {
                scenario->on_run_clicked();
            } else {
                emit sendScenario(scenario);
                emit showScenarioSended(scenario);
            }
            break;
        }
        default:
            break;
        }
    });
}

// ---------------------------------------------------------------- context menus

QList<int> FormDecisionTree::selectedRows(QTableView* view) const
{
    // Holds one entry for each fully selected row, in the selection model's order and not sorted.
    // A missing view gives an empty list.
    QList<int> rows;
    if (!view || !view->selectionModel())
        return rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

// Lists each tree but exceptTree. The result is null when there is no other tree, which callers
// use to leave out the submenu.
QMenu* FormDecisionTree::buildMoveMenu(QMenu* parent, Id exceptTree, bool multi)
{
    auto* submenu = new QMenu(tr("Move to"), parent);
    submenu->setObjectName(project_->getTreeName(exceptTree));
    for (Id id : project_->getTreeIds()) {
        if (id == exceptTree)
            continue;
        const QString name = project_->getTreeName(id);
        QAction* action = submenu->addAction(name);
        action->setObjectName(name);
        // The target is the tree's id: two trees may share a name.
        action->setProperty(kTargetTreeProperty, uint(id));
        // Both slots find their target through sender(), so they have to be reached from one of
        // these actions.
        connect(action, &QAction::triggered, this,
                multi ? &FormDecisionTree::onMoveToTreeMulti : &FormDecisionTree::onMoveToTree);
    }
    if (submenu->isEmpty()) {
        // The submenu already belongs to its parent, so an unused one is deleted now rather than
        // kept until the parent goes.
        delete submenu;
        return nullptr;
    }
    return submenu;
}

void FormDecisionTree::showScenarioMenu(QTableView* view, const QPoint& pos, Id treeId)
{
    // Offers a new scenario below the rows and the scenario's own actions on its name cell; other
    // cells have no menu.
    const QModelIndex index = view->indexAt(pos);
    QMenu menu(this);
    if (!index.isValid()) {
        // Makes the tree current with no scenario, so currentScenario() is null until one is
        // chosen.
        project_->setCurrentScenario(treeId, 0);
        connect(menu.addAction(tr("New Scenario")), &QAction::triggered, this, &FormDecisionTree::on_addNew_clicked);
        menu.exec(view->viewport()->mapToGlobal(pos));
        return;
    }
    if (index.column() != ScenarioTable::NameColumn)
        return;
    const Id scnId = index.data(ScenarioTable::ScenarioIdRole).toUInt();
    // Must happen before the menu opens, because its slots take the scenario from the project and
    // not from the menu.
    project_->setCurrentScenario(treeId, scnId);
    SharedScenario scenario = project_->getScenario(treeId, scnId);
    if (!scenario)
        return;
    // A locked scenario can still be opened and viewed, and an existing result folder shown.
    // Entries that change, copy or export it are left out.
    const bool locked = scenario->isQueuedOrRunning();
    const bool hasResult = scenario->hasResult();
    // The slot parameter is generic because the slots differ in type:
    // deleteItemFilesTypeScenario() returns bool, on_pb_openScenario_clicked() returns void.
    auto add = [&](const QString& text, auto slot) {
        connect(menu.addAction(text), &QAction::triggered, this, slot);
    };
    add(tr("Open"), &FormDecisionTree::on_pb_openScenario_clicked);
    add(tr("View Model"), &FormDecisionTree::on_pb_viewScenario_clicked);
    if (!locked)
        add(tr("Reload"), &FormDecisionTree::onReloadXMLclicked);
    // Renaming is offered only without results, the same condition onRenameScenario() checks
    // again.
    if (!locked && !hasResult)
        add(tr("Rename"), &FormDecisionTree::onRenameScenario);
    if (!locked)
        add(tr("Duplicate"), &FormDecisionTree::duplicateScenario);
    const QString resultPath = scenario->getResultPath();
    // A path may be recorded although nothing is on disk any more, so both are checked.
    if (!resultPath.isEmpty() && QFileInfo::exists(resultPath))
        add(tr("Results in Explorer"), &FormDecisionTree::openScenarioFolder);
    if (!locked && hasResult)
        add(tr("Delete Results"), &FormDecisionTree::deleteScenarioResults);
    if (!locked) {
        add(tr("Delete"), &FormDecisionTree::deleteItemFilesTypeScenario);
        if (QMenu* move = buildMoveMenu(&menu, treeId, false))
            menu.addMenu(move);
        add(tr("Export Scenario"), &FormDecisionTree::callShareScenario);
    }
    // exec() blocks until the menu closes, which keeps the local menu and its submenu alive while
    // the user chooses.
    menu.exec(view->viewport()->mapToGlobal(pos));
}

void FormDecisionTree::showSelectionMenu(QTableView* view, const QPoint& pos, Id treeId, const QList<int>& rows)
{
    ScenarioTable* table = tableOfTree(treeId);
    if (!table)
        return;
    // Both start as true and a single unfit row turns them off. If one of three rows is running,
    // neither running nor deleting is offered; if one is merely not allowed to run, deleting and
    // moving remain.
    bool allRunnable = true, noneLocked = true;
    for (int row : rows) {
        SharedScenario scenario = table->scenarioAt(row);
        // A row without a scenario counts as locked, which blocks both kinds of action.
        const bool locked = !scenario || scenario->isQueuedOrRunning();
        noneLocked = noneLocked && !locked;
        allRunnable = allRunnable && scenario && !locked && scenario->isRunAllowed();
    }
    QMenu menu(this);
    if (allRunnable)
        connect(menu.addAction(tr("Run all")), &QAction::triggered, this, &FormDecisionTree::runSelectedScenarios);
    if (noneLocked) {
        connect(menu.addAction(tr("Delete all")), &QAction::triggered, this,
                &FormDecisionTree::deleteSelectedScenarios);
        if (QMenu* move = buildMoveMenu(&menu, treeId, true))
            menu.addMenu(move);
    }
    // With no entry to offer, no empty popup appears.
    if (!menu.isEmpty())
        menu.exec(view->viewport()->mapToGlobal(pos));
}

void FormDecisionTree::onTableScenarioCustomContextMenuRequested(const QPoint& pos)
{
    // The menu takes the place of a single click still waiting for its interval.
    clickInterrupted = true;
    guarded("Error showing the scenario menu", [&] {
        const Id tree = currentTabTreeId();
        // When the slot is called directly there is no sending view, and the current tab's view is
        // used.
        auto* view = qobject_cast<QTableView*>(sender());
        if (!view)
            view = viewOfTree(tree);
        if (!project_ || isInvalidId(tree) || !view)
            return;
        const QList<int> rows = selectedRows(view);
        // No selected row counts as the single case too, so the menu then goes by the cell under
        // the mouse.
        if (rows.size() <= 1)
            showScenarioMenu(view, pos, tree);
        else
            showSelectionMenu(view, pos, tree, rows);
    });
}

// ---------------------------------------------------------------- new, copy, rename, reload

Id FormDecisionTree::resolveDialogTree(const QString& treeName, Id treeId, const QString& fallbackName,
                                       Id fallbackId)
{
    // The name decides and the id only supports it. If the dialog returns "B" with the id of a
    // tree named "A", a tree called "B" is looked up and, failing that, created. If the name fits
    // the id, that id is kept, which tells apart trees that share a name.
    QString name = treeName;
    Id id = treeId;
    if (name.isEmpty()) {
        // Name and id are replaced together, so the fallback's id is never judged against another
        // tree's name.
        name = fallbackName;
        id = fallbackId;
    }
    if (name.isEmpty())
        return 0;
    if (name != project_->getTreeName(id)) {
        const Id found = project_->findTreeByName(name);
        id = !isInvalidId(found) ? found : project_->createTree(name);
    }
    // Callers get one value, 0, for every kind of invalid id.
    return isInvalidId(id) ? 0 : id;
}

// Returns true only when the scenario was created and shown. A cancelled dialog, a missing project
// or a failed creation gives false.
bool FormDecisionTree::addNewScenarioInProject()
{
    if (!project_)
        return false;
    bool created = false;
    guarded("Error creating a scenario", [&] {
        const Id tabTree = currentTabTreeId();
        // Without a tree in the current tab the dialog starts with the default name and an invalid
        // id, and resolveDialogTree() then finds or creates that tree.
        const QString tabTreeName = isInvalidId(tabTree) ? kDefaultTreeName : project_->getTreeName(tabTree);

        DialogScenario dialog(this, project_, SharedScenario());
        dialog.setObjectName(QStringLiteral("newScenarioDialog"));
        dialog.setDecisionTree(tabTreeName, tabTree);
        dialog.setProjectPath(project_->getModelName(0));
        // Names from the whole project are considered, not just those of this tree.
        dialog.setScenarioName(proposedScenarioName(project_->getScenarioNames()));
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QString name = dialog.scenarioName();
        const QString description = dialog.description();
        Id tree = resolveDialogTree(dialog.treeName(), dialog.treeId(), tabTreeName, tabTree);
        // The last resort when neither the dialog nor the tab gave a tree: the project's current
        // one, or else a new default tree.
        if (isInvalidId(tree))
            tree = !isInvalidId(project_->currentTreeId()) ? project_->currentTreeId()
                                                            : project_->createTree(kDefaultTreeName);

        SharedScenario scenario = project_->createScenario(tree, name);
        if (!scenario)
            return;
        // Model and description are set before saving so that they are part of what is stored.
        scenario->addModel(project_->getModel(0));
        scenario->setDescription(description);
        project_->saveScenario(scenario->getTreeId(), scenario->getScenarioId());
        // The tab must exist first, since openScenarioRow() looks for the row in the tree's view.
        // The tree id is taken from the new scenario itself.
        ensureTreeTabExists(scenario->getTreeId());
        openScenarioRow(scenario->getTreeId(), scenario->getScenarioId());
        created = true;
    });
    return created;
}

void FormDecisionTree::on_addNew_clicked()
{
    addNewScenarioInProject();
}

void FormDecisionTree::duplicateScenario()
{
    SharedScenario scenario = currentScenario();
    // Tested here again because the slot is reached from both the button and the menu.
    if (!scenario || scenario->isQueuedOrRunning())
        return;
    guarded("Error duplicating a scenario", [&] {
        // Read once before the dialog, so that the copy starts from the tree the user saw even if
        // the current one changes meanwhile.
        const Id sourceTree = project_->currentTreeId();
        const QString sourceTreeName = project_->getTreeName(sourceTree);
        const bool hasResult = scenario->hasResult();

        DialogScenario dialog(this, project_, scenario);
        dialog.setObjectName(QStringLiteral("duplicateScenarioDialog"));
        dialog.setDecisionTree(sourceTreeName, sourceTree);
        // The proposal is already free; for "pit" it is "pit-01" unless that name is taken.
        dialog.setScenarioName(proposedCopyName(scenario->getName(), project_->getScenarioNames()));
        dialog.setDescription(scenario->getDescription());
        dialog.setDuplicateMode(hasResult);
        dialog.setAllowCurrentName(false);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const bool copyResults = dialog.duplicateResults();
        // A copy with results is passed an empty name, so the name typed in the dialog counts only
        // for a copy without them.
        const QString name = copyResults ? QString() : dialog.scenarioName();
        const Id target = resolveDialogTree(dialog.treeName(), dialog.treeId(), sourceTreeName, sourceTree);
        if (isInvalidId(target))
            return;

        SharedScenario copy =
            project_->copyScenario(scenario->getScenarioId(), sourceTree, name, target, copyResults, false);
        if (!copy)
            return;
        // Without results the copy must not look finished: its status is lowered to InvalidGeneral
        // and its report file cleared before it is saved. A copy with results skips this step.
        if (!copyResults) {
            copy->setDescription(dialog.description());
            copy->decreaseStatus(ScenarioData::InvalidGeneral);
            copy->setReportFile(QString());
            copy->save();
        }
        // Opens the copy in its own tree, which may be one that resolveDialogTree() has just
        // created.
        ensureTreeTabExists(copy->getTreeId());
        openScenarioRow(copy->getTreeId(), copy->getScenarioId());
    });
}

void FormDecisionTree::on_duplicate_clicked()
{
    duplicateScenario();
}

void FormDecisionTree::onRenameScenario()
{
    SharedScenario scenario = currentScenario();
    // A scenario with results cannot be renamed, nor one that is queued or running.
    if (!scenario || scenario->isQueuedOrRunning() || scenario->hasResult())
        return;
    guarded("Error renaming a scenario", [&] {
        // Kept from before the dialog, because saving and moving below must address the scenario
        // where it was.
        const Id oldTree = scenario->getTreeId();
        const Id scnId = scenario->getScenarioId();
        const QString oldTreeName = project_->getTreeName(oldTree);

        DialogScenario dialog(this, project_, scenario);
        dialog.setObjectName(QStringLiteral("renameScenarioDialog"));
        dialog.setScenarioName(scenario->getName());
        dialog.setDecisionTree(oldTreeName, oldTree);
        dialog.setDescription(scenario->getDescription());
        if (dialog.exec() != QDialog::Accepted)
            return;
        scenario->setDescription(dialog.description());
        // An empty name keeps the old one; description and tree still change.
        if (!dialog.scenarioName().isEmpty())
            scenario->rename(dialog.scenarioName());
        const Id target = resolveDialogTree(dialog.treeName(), dialog.treeId(), oldTreeName, oldTree);

        // Saved in the old tree first, so the new name and description are stored before a move
        // takes the scenario away.
        project_->saveScenario(oldTree, scnId);
        // No move when the tree is unchanged or could not be resolved.
        if (!isInvalidId(target) && target != oldTree)
            project_->moveScenario(scnId, oldTree, target, true);
        // The table is null when the old tree has no tab, and then there is nothing to refresh.
        if (ScenarioTable* table = tableOfTree(oldTree))
            table->emitLayoutChanged();
        const Id shown = isInvalidId(target) ? oldTree : target;
        ensureTreeTabExists(shown);
        setFocusTree(shown);
    });
}

void FormDecisionTree::onReloadXMLclicked()
{
    // Acts on the project's current scenario, which the context menu sets before it opens; without
    // one nothing happens.
    SharedScenario scenario = currentScenario();
    if (!scenario)
        return;
    guarded("Error reloading a scenario", [&] {
        scenario->decreaseStatus(ScenarioData::InvalidGeneral);
        scenario->reloadXml();
        scenario->updatedGeneral(true);
    });
}

// ---------------------------------------------------------------- open and view

void FormDecisionTree::on_pb_openScenario_clicked()
{
    SharedScenario scenario = currentScenario();
    if (!scenario)
        return;
    // The scenario itself is sent first, then the request for a page: the results when there are
    // some, the editor otherwise. A double click uses the same order.
    emit sendScenario(scenario);
    if (scenario->hasResult())
        emit showScenarioSended(scenario);
    else
        emit editScenarioSended(scenario);
}

void FormDecisionTree::on_pb_viewScenario_clicked()
{
    // The signals below carry no scenario, so they make sense only while the project has a current
    // one.
    if (!currentScenarioExists())
        return;
    emit setFocusViewer();
    emit viewerItem(QStringLiteral("Period Mined"));
}

void FormDecisionTree::openScenarioFolder()
{
    guarded("Error opening the result folder", [&] {
        // A missing project gives a null database, so the test below returns before project_ is
        // used.
        QSharedPointer<oldbWrapper> database = project_ ? project_->getDatabase() : nullptr;
        if (!database || !database->hasScenario(project_->currentTreeId(), project_->currentScenarioId()))
            return;
        const QFileInfo folder(database->makeResultPath(project_->currentTreeId(), project_->currentScenarioId()));
        // A result path that names a file, or nothing at all, opens no window.
        if (folder.exists() && folder.isDir())
            openOnDesktop(folder.absoluteFilePath(), this);
    });
}

// ---------------------------------------------------------------- deletions

void FormDecisionTree::deleteScenarioResults()
{
    SharedScenario scenario = currentScenario();
    if (!scenario || !scenario->hasResult() || scenario->isQueuedOrRunning())
        return;
    QMessageBox box(QMessageBox::Question, tr("Delete Results"), tr("Delete this scenario's results?"),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    box.setInformativeText(tr("The scenario structure will be kept and can be edited again."));
    // Cancel is the default, so pressing Enter by habit deletes nothing.
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Yes)
        return;
    guarded("Error deleting scenario results", [&] {
        // If the deletion is refused, table and chart are left as they are.
        if (!scenario->deleteResults())
            return;
        refreshTable();
        // The chart may have been drawn from the deleted results, so it is asked for again.
        if (!isInvalidId(currentTabTreeId()))
            refreshChart();
    });
}

// Returns true only when the row was removed. A refused confirmation or a scenario that vanished
// meanwhile gives false.
bool FormDecisionTree::deleteItemFilesTypeScenario()
{
    bool deleted = false;
    guarded("Error deleting a scenario", [&] {
        const Id tree = currentTabTreeId();
        // The tree in the tab must be the project's current one, otherwise the id and the table
        // would belong to different trees.
        if (!project_ || isInvalidId(tree) || tree != project_->currentTreeId())
            return;
        const Id scnId = project_->currentScenarioId();
        QTableView* view = viewOfTree(tree);
        // A guarded pointer, because the confirmation runs an event loop in which the table may be
        // deleted.
        QPointer<ScenarioTable> table = tableOfTree(tree);
        if (isInvalidId(scnId) || !view || !table || !view->currentIndex().isValid())
            return;
        SharedScenario scenario = project_->getScenario(tree, scnId);
        if (!scenario || scenario->isQueuedOrRunning())
            return;
        // The row of the scenario that was confirmed, wherever the view's cursor is.
        auto rowOfScenario = [&] {
            for (int row = 0; table && row < table->rowCount(); ++row)
                if (table->scenarioIdAt(row) == scnId)
                    return row;
            return -1;
        };
        // Checked before asking, so the user is not asked about a scenario that the table does not
        // show.
        if (rowOfScenario() < 0)
            return;
        if (!scenario->getResultPath().isEmpty()) {
            DialogConfirmOverwrite confirm(this, 1, project_->getDatabase(), tree, scnId, scenario->getProjectPath());
            confirm.setObjectName(QStringLiteral("confirmOverwrite"));
            if (confirm.exec() != QDialog::Accepted)
                return;
        }
        // Looked up a second time: rows may have moved or gone while the dialog was open.
        const int row = rowOfScenario();
        if (row < 0)
            return;
        // Sent while the scenario still exists, so that listeners can close its tab before the row
        // goes.
        emit removeScnTabBar(scnId);
        table->removeScenarioAt(row);
        deleted = true;
    });
    return deleted;
}

void FormDecisionTree::deleteSelectedScenarios()
{
    const Id tree = currentTabTreeId();
    QTableView* view = viewOfTree(tree);
    // Watched like this because removals in the loop below could end with the table being deleted.
    QPointer<ScenarioTable> table = tableOfTree(tree);
    if (!project_ || isInvalidId(tree) || !view || !table)
        return;
    QList<int> rows = selectedRows(view);
    if (rows.isEmpty())
        return;
    if (QMessageBox::question(this, tr("Delete Scenarios"), tr("Are you sure you want to delete all selected scenarios?"),
                              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    guarded("Error deleting scenarios", [&] {
        // From the bottom up: a removal moves only the rows below it.
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        // Selected rows 2, 5 and 3 are removed as 5, 3, 2, so each remaining number still fits its
        // row.
        for (int row : rows) {
            if (!table)
                break;
            SharedScenario scenario = table->scenarioAt(row);
            // A scenario that is queued or running is passed over, and the rest of the selection
            // is still deleted.
            if (!scenario || scenario->isQueuedOrRunning())
                continue;
            emit removeScnTabBar(scenario->getScenarioId());
            table->removeScenarioAt(row);
        }
        // The project is saved once after the loop and not after each row.
        project_->saveProject();
    });
}

// ---------------------------------------------------------------- moves

void FormDecisionTree::moveScenarioToTree(Id scnId, Id treeOldId, Id treeNewId)
{
    if (!project_ || isInvalidId(scnId) || isInvalidId(treeOldId) || isInvalidId(treeNewId))
        return;
    guarded("Error moving a scenario", [&] {
        if (!project_->getScenario(treeOldId, scnId))
            return;
        // The move returns the id the scenario has in the new tree. The lookup below uses that one
        // and not scnId, which may no longer apply.
        const Id moved = project_->moveScenario(scnId, treeOldId, treeNewId, true);
        // Both trees have changed. A tree without a tab has no table and is skipped.
        for (Id tree : {treeOldId, treeNewId})
            if (ScenarioTable* table = tableOfTree(tree))
                table->emitLayoutChanged();
        if (!isInvalidId(moved))
            if (SharedScenario scenario = project_->getScenario(treeNewId, moved))
                scenario->updatedGeneral(true);
        ensureTreeTabExists(treeNewId);
        setFocusTree(treeNewId);
    });
}

void FormDecisionTree::onMoveToTree()
{
    auto* action = qobject_cast<QAction*>(sender());
    SharedScenario scenario = currentScenario();
    if (!action || !scenario)
        return;
    // The property was written as an unsigned number by buildMoveMenu(). A missing one reads as 0,
    // which moveScenarioToTree() turns away.
    const Id target = action->property(kTargetTreeProperty).toUInt();
    // Sent before the move, while the scenario is still known under this id.
    emit removeScnTabBar(scenario->getScenarioId());
    moveScenarioToTree(scenario->getScenarioId(), project_->currentTreeId(), target);
}

void FormDecisionTree::onMoveToTreeMulti()
{
    auto* action = qobject_cast<QAction*>(sender());
    // Kept in a local for the whole loop: each move brings the target tree's tab to the front, so
    // asking for the current tab again would give the wrong source.
    const Id tree = currentTabTreeId();
    const Id target = action ? Id(action->property(kTargetTreeProperty).toUInt()) : 0;
    QTableView* view = viewOfTree(tree);
    ScenarioTable* table = tableOfTree(tree);
    if (!project_ || isInvalidId(tree) || isInvalidId(target) || !view || !table)
        return;
    // Ids first: each move reloads the table's rows.
    QList<Id> scenarios;
    for (int row : selectedRows(view)) {
        const Id id = table->index(row, ScenarioTable::NameColumn).data(ScenarioTable::ScenarioIdRole).toUInt();
        // Rows whose id the project does not know are left out.
        if (project_->getScenario(tree, id))
            scenarios << id;
    }
    for (Id id : scenarios) {
        emit removeScnTabBar(id);
        moveScenarioToTree(id, tree, target);
    }
}

// ---------------------------------------------------------------- run all

void FormDecisionTree::runSelectedScenarios()
{
    // Works in three passes: confirm the loss of old results, prepare each scenario, then queue
    // the prepared ones.
    const Id tree = currentTabTreeId();
    QTableView* view = viewOfTree(tree);
    QPointer<ScenarioTable> table = tableOfTree(tree);
    if (!project_ || isInvalidId(tree) || !view || !table)
        return;
    // Read before anything changes: preparing a run may reorder the rows.
    struct Entry {
        Id id;
        // The table's permission at the time of the click; the scenario's status is read afresh in
        // the loop below.
        bool mayRun;
    };
    QList<Entry> entries;
    for (int row : selectedRows(view))
        entries << Entry{table->scenarioIdAt(row),
                         table->index(row, ScenarioTable::StatusColumn).data(ScenarioTable::RunAllowedRole).toBool()};

    // Looks for the first selected scenario with results and asks once for the whole selection.
    // Answering No ends the run before anything was changed.
    for (const Entry& entry : entries) {
        SharedScenario scenario = project_->getScenario(tree, entry.id);
        if (!scenario || !scenario->hasResult())
            continue;
        QMessageBox box(QMessageBox::Question, kRunTitle,
                        tr("Running the selected scenarios will delete existing results from previous executions. "
                           "Do you want to continue?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return;
        break;
    }

    QSharedPointer<QueueManager> queue = project_->queueManager();
    if (!queue)
        return;
    // Nothing starts before every selected scenario is queued, in selection order.
    queue->beginBatch();
    // Once the batch has begun, each way out has to reach endBatch(), or the queue would stay held
    // back. The normal path and both handlers therefore call it.
    try {
        QList<SharedScenario> prepared;
        for (const Entry& entry : entries) {
            SharedScenario scenario = project_->getScenario(tree, entry.id);
            if (!scenario)
                continue;
            const int status = scenario->getStatus();
            // Ready scenarios run for the first time and Optimized ones again. Others in the
            // selection are skipped without a message.
            if (!entry.mayRun || (status != ScenarioData::Ready && status != ScenarioData::Optimized))
                continue;
            emit removeScnTabBar(entry.id);
            activeScenario(tree, entry.id);
            // Activation switches tabs and may change the project's data, so the scenario is
            // fetched again and tested for null.
            scenario = project_->getScenario(tree, entry.id);
            if (scenario && scenario->prepareOverwriteRun())
                prepared << scenario;
        }
        // Queued only after all were prepared: if preparing one of them throws, none of this
        // selection has been queued.
        for (const SharedScenario& scenario : prepared)
            scenario->enqueuePreparedRun();
        queue->endBatch();
    } catch (const std::exception& e) {
        // The batch is ended before the message box, which blocks, so the queue does not wait for
        // the user to close it.
        queue->endBatch();
        QMessageBox::warning(this, kRunTitle, QString::fromUtf8(e.what()));
    } catch (...) {
        queue->endBatch();
        QMessageBox::warning(this, kRunTitle, tr("Unable to prepare scenarios for execution."));
    }
}
