// The decision-tree page itself: construction, the tree tabs and what is done on them,
// sort persistence, the periodic repaint, the event filter, and export and import.

#include "results/FormDecisionTree.h"

#include "ui_FormDecisionTree.h"

#include "common/MessageBar.h"
#include "common/WindowHelpers.h"
#include "data/oldbWrapper.h"
#include "platform/ToolTip.h"
#include "results/DecisionTreeChartGenerator.h"
#include "results/GuardedSlot.h"
#include "results/ScenarioDelegate.h"
#include "results/ScenarioTable.h"

#include <QChildEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using oldb::Id;
using results::guarded;

namespace {

// Ties a tab's page to its tree. A page without this property is the "+" tab, so each page that
// shows a tree must carry it.
const char* const kTreeIdProperty = "treeId";
const QString kAddTabText = QStringLiteral("+");
constexpr int kRefreshMs = 1000;
constexpr int kAbandonedAddDelayMs = 10;

}  // namespace

// The order matters: the tabs are filled before the project's signals are connected, "+" is added
// after the trees, and the generator exists before the first chart is drawn.
FormDecisionTree::FormDecisionTree(QWidget* parent, QSharedPointer<ProjectData> project)
    : QWidget(parent), ui_(new Ui::FormDecisionTree), project_(std::move(project))
{
    ui_->setupUi(this);
    // A long scenario name is elided to the label's width instead of widening the page.
    ui_->scenarioPath->setMinimumWidth(1);
    createChartView();
    connect(ui_->pbOptChart, &QPushButton::clicked, this, &FormDecisionTree::onSelectParamClicked);

    QTabBar* bar = ui_->tabScenario->tabBar();
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QTabBar::customContextMenuRequested, this,
            &FormDecisionTree::onTabScenarioCustomContextMenuRequested);
    // Queued: the pending click is carried out after the events that came before it.
    connect(this, &FormDecisionTree::itemScenarioClicked, this, &FormDecisionTree::itemScenarioClickedEvent,
            Qt::QueuedConnection);
    ui_->scenarioPath->installEventFilter(this);
    connect(bar, &QTabBar::tabMoved, this, &FormDecisionTree::onTabScenarioTabMoved);
    connect(this, &FormDecisionTree::showLastTabScenarioIndex, this, &FormDecisionTree::focusLastTabScenarioIndex);
    bar->installEventFilter(this);
    ui_->tabScenario->installEventFilter(this);

    setScenarioButtons(false, false);
    ui_->scenarioPath->clear();
    // removeTab only takes a page out of the tab widget without deleting it, so the pages from the
    // designer file are deleted by hand.
    while (ui_->tabScenario->count() > 0) {
        QWidget* designed = ui_->tabScenario->widget(0);
        ui_->tabScenario->removeTab(0);
        delete designed;
    }
    treeTabs_.clear();

    // The tree to draw at the end: the first one, unless the project has a current scenario, whose
    // tree then takes its place. Still 0 means there is none, and an empty chart is built.
    Id chartTree = 0;
    guarded("Error building the decision trees", [&] {
        const QList<Id> trees = project_ ? project_->getTreeIds() : QList<Id>();
        for (Id id : trees)
            addTable(id);
        if (!trees.isEmpty() && !isInvalidId(trees.first())) {
            const int first = tabIndexOfTree(trees.first());
            if (first >= 0)
                ui_->tabScenario->setCurrentIndex(first);
            chartTree = trees.first();
        }
    });
    // addTable puts a "+" back only where it found one at the end, so the first one has to be
    // added here.
    ensureAddTab();
    bar->setObjectName(QStringLiteral("TreeBar"));

    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, &FormDecisionTree::updateProgress);
    refreshTimer_->start(kRefreshMs);

    guarded("Error selecting the current scenario", [&] {
        if (!project_ || isInvalidId(project_->currentScenarioId())) {
            setScenarioButtons(false, false);
        } else {
            // Follows the creation of the tabs, because the row to select lives in one of their
            // tables.
            selectScenarioRow(project_->currentTreeId(), project_->currentScenarioId());
            chartTree = project_->currentTreeId();
        }
    });

    if (project_) {
        connect(project_.data(), &ProjectData::insertTree, this, &FormDecisionTree::addTable);
        connect(project_.data(), &ProjectData::projectUpdated, this, &FormDecisionTree::refreshTable);
        connect(project_.data(), &ProjectData::forwardEnqueue, this, &FormDecisionTree::refreshChart);
        connect(project_.data(), &ProjectData::scenarioRemoved, this, &FormDecisionTree::onScenarioRemoved);
    }
    installEventFilter(this);

    generator_ = new DecisionTreeChartGenerator(this, project_);
    connect(generator_, &DecisionTreeChartGenerator::chartGenerated, this, &FormDecisionTree::onAttributeSelected);

    if (!isInvalidId(chartTree))
        guarded("Error drawing the decision tree chart", [&] { showTreeChart(chartTree); });
    else
        buildChartTable(DecisionTreeChartData());

    ui_->splitter->setStretchFactor(0, 1);
    ui_->splitter->setStretchFactor(1, 2);
    if (chartShown)
        ui_->splitter->setSizes({200, 200});
    MessageBar::instance()->hideHelperLink();
}

FormDecisionTree::~FormDecisionTree()
{
    // The tabs' widgets first, then the chart's widget while its VTK objects still live.
    for (const TreeTab& tab : qAsConst(treeTabs_))
        delete tab.page;
    // Emptied at once, so that nothing called during the rest of the destruction finds an entry
    // for a deleted page.
    treeTabs_.clear();
    releaseChartView();
    project_.reset();
}

// ---------------------------------------------------------------- tabs

bool FormDecisionTree::isAddTab(int index) const
{
    // The tab is known by its page, which carries no tree: a tree may be named "+".
    QWidget* page = ui_->tabScenario->widget(index);
    return page && !page->property(kTreeIdProperty).isValid();
}

Id FormDecisionTree::treeIdOfTab(int index) const
{
    // 0 stands for "no tree" and is returned for an index out of range and for "+". Callers can
    // therefore pass a remembered index without checking it first.
    if (index < 0 || index >= ui_->tabScenario->count() || isAddTab(index))
        return 0;
    bool ok = false;
    const uint id = ui_->tabScenario->widget(index)->property(kTreeIdProperty).toUInt(&ok);
    return ok ? Id(id) : 0;
}

Id FormDecisionTree::currentTabTreeId() const
{
    return treeIdOfTab(ui_->tabScenario->currentIndex());
}

int FormDecisionTree::tabIndexOfTree(Id treeId) const
{
    if (isInvalidId(treeId))
        return -1;
    // The position is searched for on each call, since the user can drag tabs; "+" reports 0 and
    // cannot match a valid id.
    for (int i = 0; i < ui_->tabScenario->count(); ++i)
        if (treeIdOfTab(i) == treeId)
            return i;
    return -1;
}

const FormDecisionTree::TreeTab* FormDecisionTree::treeTab(Id treeId) const
{
    // An entry whose view has already been deleted counts as missing, so callers need to test only
    // for null.
    auto it = treeTabs_.constFind(treeId);
    return it == treeTabs_.cend() || !it->view ? nullptr : &*it;
}

QTableView* FormDecisionTree::viewOfTree(Id treeId) const
{
    const TreeTab* tab = treeTab(treeId);
    return tab ? tab->view.data() : nullptr;
}

ScenarioTable* FormDecisionTree::tableOfTree(Id treeId) const
{
    const TreeTab* tab = treeTab(treeId);
    return tab ? tab->table.data() : nullptr;
}

void FormDecisionTree::showTab(int index)
{
    if (index < 0 || index >= ui_->tabScenario->count())
        return;
    ui_->tabScenario->setCurrentIndex(index);
    // The page showing a tree is the user's choice as much as a click: window
    // activation and the tab menu come back to it.
    if (!isInvalidId(treeIdOfTab(index)))
        lastTabIndex = index;
}

void FormDecisionTree::addTable(Id treeId)
{
    guarded("Error adding a decision tree tab", [&] {
        // A tree that already has its tab is skipped, so the slot may be called again for the same
        // id without making a second one.
        if (!project_ || isInvalidId(treeId) || treeTabs_.contains(treeId))
            return;
        const QString name = project_->getTreeName(treeId);
        if (name.isEmpty())
            return;
        QTabWidget* tabs = ui_->tabScenario;

        auto* page = new QWidget(tabs);
        page->setObjectName(QStringLiteral("widget_") + name);
        // Set before the page joins the tab widget: without it, isAddTab would take the page for
        // "+".
        page->setProperty(kTreeIdProperty, uint(treeId));
        auto* layout = new QVBoxLayout(page);
        auto* view = new QTableView(page);
        view->setObjectName(QStringLiteral("table_") + name);
        view->setStyleSheet(QStringLiteral(
            "QTableView::item:selected {background-color: #d7f3e4};QTableView::item {background-color: white};"));
        // The selection's pale green wants dark text: the default white is unreadable on it.
        QPalette palette = view->palette();
        palette.setColor(QPalette::HighlightedText, Qt::black);
        view->setPalette(palette);
        layout->addWidget(view);

        // A view takes ownership of neither its model nor its delegate, which is why both are
        // recorded in treeTabs_ and deleted by removeTreeTab.
        auto* table = new ScenarioTable(this, project_, treeId);
        auto* delegate = new ScenarioDelegate(table, this);
        view->setModel(table);
        view->setItemDelegate(delegate);

        view->verticalHeader()->hide();
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The header has sections only once the model is set, so these calls cannot move above
        // setModel.
        QHeaderView* header = view->horizontalHeader();
        for (int section : {0, 2, 3, 4})
            header->setSectionResizeMode(section, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(1, QHeaderView::Stretch);
        header->setMinimumSectionSize(100);
        view->setSortingEnabled(true);
        // The stored column is limited to those that exist: a negative one becomes 0 and one that
        // is too large becomes the last.
        const int column = int(qBound<int64_t>(0, project_->getTreeSortColumn(treeId), ScenarioTable::kColumnCount - 1));
        // Any order other than 0 means descending, the counterpart of the 1 and 0 that
        // orderTreeChange stores.
        view->sortByColumn(column, project_->getTreeSortOrder(treeId) != 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
        view->setContextMenuPolicy(Qt::CustomContextMenu);

        // After the sort above: building a tab stores nothing.
        connect(header, &QHeaderView::sortIndicatorChanged, this, &FormDecisionTree::orderTreeChange);
        connect(view, &QTableView::customContextMenuRequested, this,
                &FormDecisionTree::onTableScenarioCustomContextMenuRequested);
        connect(view, &QTableView::clicked, this, &FormDecisionTree::onTableScenarioClicked);
        connect(view, &QTableView::doubleClicked, this, &FormDecisionTree::onTableScenarioDoubleClicked);

        treeTabs_.insert(treeId, TreeTab{page, view, table, delegate});

        // A trailing "+" is removed and added again behind the new page: "A, +" becomes "A, B, +".
        // The new tree thus takes the index that "+" had, which on_tabScenario_tabBarClicked
        // relies on.
        const int last = tabs->count() - 1;
        const bool addTabLast = last >= 0 && isAddTab(last);
        if (addTabLast) {
            QWidget* addPage = tabs->widget(last);
            tabs->removeTab(last);
            delete addPage;
        }
        tabs->addTab(page, table->treeName());
        if (addTabLast)
            tabs->addTab(new QWidget(tabs), kAddTabText);
    });
}

void FormDecisionTree::ensureAddTab()
{
    QTabWidget* tabs = ui_->tabScenario;
    bool lastIsAdd = false;
    // Runs from the end, so removing a tab does not shift those still to be visited. A "+" in the
    // last place is kept, any other is deleted, and a new one is added below if none was kept.
    for (int i = tabs->count() - 1; i >= 0; --i) {
        if (!isAddTab(i))
            continue;
        if (i == tabs->count() - 1 && !lastIsAdd) {
            lastIsAdd = true;
            continue;
        }
        QWidget* page = tabs->widget(i);
        tabs->removeTab(i);
        delete page;
    }
    if (!lastIsAdd)
        tabs->addTab(new QWidget(tabs), kAddTabText);
}

void FormDecisionTree::ensureTreeTabExists(Id treeId)
{
    guarded("Error adding a decision tree tab", [&] {
        if (!project_ || isInvalidId(treeId) || treeTabs_.contains(treeId))
            return;
        if (project_->getTreeName(treeId).isEmpty())
            return;
        // addTable handles only a "+" in the last place; ensureAddTab afterwards also clears one
        // left further forward by a drag.
        addTable(treeId);
        ensureAddTab();
    });
}

void FormDecisionTree::setFocusTree(Id treeId)
{
    if (isInvalidId(treeId))
        return;
    const int index = tabIndexOfTree(treeId);
    if (index < 0)
        return;
    // The tab comes first and the chart second, so the tree being drawn is already the one shown.
    showTab(index);
    guarded("Error drawing the decision tree chart", [&] { showTreeChart(treeId); });
}

void FormDecisionTree::refreshTable()
{
    guarded("Error refreshing the decision trees", [&] {
        if (!project_)
            return;
        // Adds the tabs that are missing and asks the others to repaint; tabs of trees that are
        // gone are not removed here.
        for (Id id : project_->getTreeIds()) {
            ensureTreeTabExists(id);
            if (QTableView* view = viewOfTree(id))
                view->viewport()->update();
        }
    });
}

void FormDecisionTree::updateProgress()
{
    // Called by the timer once a second. It does work only while something is queued and the tabs
    // are visible, so an idle or hidden page is not repainted.
    if (project_ && project_->queueCount() > 0 && ui_->tabScenario->isVisible())
        refreshTable();
}

// ---------------------------------------------------------------- tab bar

void FormDecisionTree::on_tabScenario_tabBarClicked(int index)
{
    // The bar reports presses of every button; only the left one selects or adds.
    if (lastBarPressButton_ != Qt::LeftButton)
        return;
    if (index < 0 || index >= ui_->tabScenario->count())
        return;
    // A press on a tree's tab is remembered as the last one, to which the page returns after "+"
    // or a window change. A press on "+" continues below with the question for a name.
    if (!isAddTab(index)) {
        lastTabIndex = index;
        const Id tree = treeIdOfTab(index);
        if (!isInvalidId(tree))
            guarded("Error drawing the decision tree chart", [&] { showTreeChart(tree); });
        return;
    }
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("Add decision tree"), tr("Decision tree name:          "),
                                               QLineEdit::Normal, QString(), &ok);
    Id created = 0;
    // Trimming serves only to refuse a blank name; the project gets the name as it was typed.
    if (ok && !name.trimmed().isEmpty() && project_) {
        guarded("Error adding a decision tree", [&] {
            // The project's signal adds the tab in front of "+" (addTable).
            created = project_->createTree(name);
            project_->saveProject();
        });
    }
    // With tabs "A, B, +" the press was on index 2. The new tree now has that index and "+" has
    // moved to 3.
    if (!isInvalidId(created)) {
        // The tab bar selects the tab under the press once this returns: the new one.
        lastTabIndex = index;
        return;
    }
    // The tab bar first finishes its own press, which selects "+"; then the last tab
    // comes back. A timer of the page: it cannot fire once the page is gone.
    QTimer::singleShot(kAbandonedAddDelayMs, this, [this] { emit showLastTabScenarioIndex(); });
}

void FormDecisionTree::focusLastTabScenarioIndex()
{
    // The remembered index may be -1 or lie past the end after tabs were removed; the current tab
    // then stays.
    if (lastTabIndex >= 0 && lastTabIndex < ui_->tabScenario->count())
        ui_->tabScenario->setCurrentIndex(lastTabIndex);
}

void FormDecisionTree::on_tabScenario_tabBarDoubleClicked(int index)
{
    // A negative index means the remembered tab. The context menu's Rename passes -1 for this
    // purpose.
    const int tab = index < 0 ? lastTabIndex : index;
    const Id tree = treeIdOfTab(tab);
    if (!project_ || isInvalidId(tree))
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("Rename decision tree"), tr("Decision tree name:"),
                                               QLineEdit::Normal, ui_->tabScenario->tabText(tab), &ok);
    if (!ok || name.trimmed().isEmpty())
        return;
    guarded("Error renaming a decision tree", [&] {
        // By id: names need not be unique. The tab shows what the project holds, so a
        // refused name leaves the old one.
        const bool renamed = project_->renameTree(tree, name);
        project_->saveProject();
        // Looked up again by id, because the tabs may have changed while the dialog was open.
        const int now = tabIndexOfTree(tree);
        if (now < 0)
            return;
        if (renamed)
            ui_->tabScenario->setTabText(now, project_->getTreeName(tree));
        showTab(now);
    });
}

void FormDecisionTree::onTabScenarioCustomContextMenuRequested(const QPoint& pos)
{
    QTabBar* bar = ui_->tabScenario->tabBar();
    const int index = bar->tabAt(pos);
    // "+" has no tree to act on, so the page goes back to the last tab and no menu opens.
    if (index >= 0 && isAddTab(index)) {
        focusLastTabScenarioIndex();
        return;
    }
    // Set before the menu runs, because Rename, Delete and Export Tree take their tab from it. Off
    // the tabs it is -1, for which treeIdOfTab gives 0 and these three do nothing.
    lastTabIndex = index;
    QMenu menu(this);
    connect(menu.addAction(tr("Add Scenario")), &QAction::triggered, this, &FormDecisionTree::on_addNew_clicked);
    connect(menu.addAction(tr("Rename")), &QAction::triggered, this,
            [this] { on_tabScenario_tabBarDoubleClicked(-1); });
    connect(menu.addAction(tr("Delete")), &QAction::triggered, this, &FormDecisionTree::onTabScenarioDelete);
    connect(menu.addAction(tr("Export Tree")), &QAction::triggered, this, &FormDecisionTree::callShareTree);
    menu.exec(bar->mapToGlobal(pos));
}

bool FormDecisionTree::isTreeBusy(Id treeId)
{
    // One queued or running scenario is enough. project_ is not tested here, so callers must have
    // done so.
    for (Id id : project_->getScenarioIds(treeId))
        if (project_->isScenarioQueuedOrRunning(treeId, id))
            return true;
    return false;
}

void FormDecisionTree::onTabScenarioDelete()
{
    // Kept in a local, since the dialogs below run event loops in which lastTabIndex can change.
    const int index = lastTabIndex;
    const Id tree = treeIdOfTab(index);
    if (!project_ || isInvalidId(tree))
        return;
    const QString text = ui_->tabScenario->tabText(index);
    // Returns true when the deletion must not go on, after telling the user why. It is asked both
    // before and after the confirmation.
    auto refuseWhileBusy = [&] {
        if (!isTreeBusy(tree))
            return false;
        QMessageBox::information(this, tr("Action Unavailable"),
                                 tr("An operation is currently active. Please wait or cancel the execution queue "
                                    "to continue."));
        return true;
    };
    if (refuseWhileBusy())
        return;
    bool ok = false;
    // A list with a single, fixed entry serves as the confirmation; cancelling it leaves the tree
    // alone.
    const QString confirmed = QInputDialog::getItem(this, tr("Delete decision tree"), tr("Confirm delete: "),
                                                    QStringList{text}, 0, false, &ok);
    if (!ok || confirmed != text)
        return;
    // A run may have been queued while the question was open.
    if (refuseWhileBusy())
        return;
    guarded("Error deleting a decision tree", [&] {
        const TreeTab* tab = treeTab(tree);
        if (tab && tab->table) {
            QPointer<ScenarioTable> table = tab->table;
            // From the last row up, so that a removal does not shift the rows still to come. The
            // table is tested on each round, because handlers of the removal could delete it.
            for (int row = table->rowCount() - 1; row >= 0 && table; --row) {
                // The id is read and announced while the row still exists; after the removal the
                // row number would point elsewhere or nowhere.
                emit removeScnTabBar(table->scenarioIdAt(row));
                table->removeScenarioAt(row);
            }
        }
        // A scenario the project refused to remove keeps its tree; the project has
        // said why.
        if (!project_->getScenarioIds(tree).isEmpty()) {
            project_->saveProject();
            return;
        }
        // Reached only once the tree has no scenarios left. The tree leaves the project before its
        // tab goes, and the tab's index is looked up afresh.
        project_->eraseTree(tree);
        project_->saveProject();
        removeTreeTab(tabIndexOfTree(tree), tree);
        // Deleting tab 2 shows tab 1, and deleting tab 0 shows whatever is now first. If that is
        // "+", no tree is left, currentTabTreeId gives 0 and the chart is emptied.
        const int left = qMax(0, index - 1);
        showTab(treeIdOfTab(left) ? left : 0);
        lastTabIndex = left;
        const Id shown = currentTabTreeId();
        if (!isInvalidId(shown))
            showTreeChart(shown);
        else
            showChart(DecisionTreeChartData());
    });
}

void FormDecisionTree::removeTreeTab(int index, Id treeId)
{
    // Taken out of the map first, so lookups no longer find the tree while its widgets are being
    // deleted.
    const TreeTab tab = treeTabs_.take(treeId);
    if (index >= 0)
        ui_->tabScenario->removeTab(index);
    // The page goes first because its view uses the delegate and the table; the delegate goes
    // before the table it was built with.
    delete tab.page;
    delete tab.delegate;
    delete tab.table;
    ensureAddTab();
}

void FormDecisionTree::onTabScenarioTabMoved(int from, int to)
{
    Q_UNUSED(from)
    guarded("Error moving a decision tree", [&] {
        if (!project_)
            return;
        // Positions in the tree order leave the "+" tab out, wherever a drag put it.
        const Id moved = treeIdOfTab(to);
        if (isInvalidId(moved))
            return;
        // Counts the trees in front of the moved tab. With "A, +, B" and B just moved to index 2,
        // only A counts and the new position is 1.
        int newPosition = 0;
        for (int i = 0; i < to; ++i)
            if (!isInvalidId(treeIdOfTab(i)))
                ++newPosition;
        // The project still has the order from before the drag. When the position is unchanged, as
        // after a tab merely passed "+", nothing is moved or saved.
        const int oldPosition = project_->getTreeIds().indexOf(moved);
        if (oldPosition < 0 || oldPosition == newPosition)
            return;
        if (project_->moveTree(oldPosition, newPosition))
            project_->saveProject();
    });
}

void FormDecisionTree::handleTreeBarRelease()
{
    // Keeps "+" last after the user dragged tabs past it.
    QTabWidget* tabs = ui_->tabScenario;
    // A plain click ends here, as "+" is still last. Otherwise the stray "+" is deleted and a
    // fresh one added at the end.
    const int last = tabs->count() - 1;
    if (last < 0 || isAddTab(last))
        return;
    for (int i = last - 1; i >= 0; --i) {
        if (isAddTab(i)) {
            QWidget* page = tabs->widget(i);
            tabs->removeTab(i);
            delete page;
            break;
        }
    }
    tabs->addTab(new QWidget(tabs), kAddTabText);
}

void FormDecisionTree::orderTreeChange(int logicalIndex, Qt::SortOrder order)
{
    // The slot serves the headers of all the tabs, so the sender tells which one was sorted;
    // called directly, it does nothing.
    auto* header = qobject_cast<QHeaderView*>(sender());
    if (!header || !header->parent() || !project_)
        return;
    // The current tab is only the starting assumption: the loop replaces it with the tree that
    // owns the header, which may be on another tab.
    Id tree = currentTabTreeId();
    for (auto it = treeTabs_.cbegin(); it != treeTabs_.cend(); ++it)
        if (it->view && it->view->horizontalHeader() == header)
            tree = it.key();
    if (isInvalidId(tree))
        return;
    guarded("Error storing the sort of a decision tree", [&] {
        project_->updateTreeSort(tree, logicalIndex, order == Qt::DescendingOrder ? 1 : 0);
        project_->saveProject();
    });
}

void FormDecisionTree::on_pb_validation_clicked()
{
    emit startWizardValidation();
}

void FormDecisionTree::onScenarioRemoved(Id treeId, Id scnId)
{
    guarded("Error following a removed scenario", [&] {
        // The footer shows the project's current scenario, which the removal may have
        // taken away: its buttons would act on nothing.
        if (!currentScenarioExists()) {
            setScenarioButtons(false, false);
            ui_->scenarioPath->clear();
        }
        // The chart's selection must not keep naming a scenario that has gone.
        if (selectedTreeId == treeId && selectedScenarioId == scnId)
            setChartSelection(0, 0);
        // Only the tree on show needs a new chart, and one pending redraw serves all the removals
        // before it: ten in a row lead to a single redraw.
        if (treeId != currentTabTreeId() || chartRefreshPending_)
            return;
        // Deferred: a tree's deletion removes its scenarios one by one.
        chartRefreshPending_ = true;
        // Runs when control is back in the event loop. The user may have changed tabs by then, so
        // the tree is compared again.
        QTimer::singleShot(0, this, [this, treeId] {
            chartRefreshPending_ = false;
            if (treeId == currentTabTreeId())
                refreshChart();
        });
    });
}

// ---------------------------------------------------------------- event filter

void FormDecisionTree::showScenarioPathElided()
{
    if (!project_ || isInvalidId(project_->currentTreeId()) || isInvalidId(project_->currentScenarioId()))
        return;
    SharedScenario scenario = project_->getScenario(project_->currentTreeId(), project_->currentScenarioId());
    if (!scenario)
        return;
    QLabel* label = ui_->scenarioPath;
    // Shortened from the scenario's full name, not from the label's present text, so a wider label
    // brings back the characters left out before.
    label->setText(label->fontMetrics().elidedText(scenario->getName(), Qt::ElideMiddle, label->width()));
}

bool FormDecisionTree::eventFilter(QObject* watched, QEvent* event)
{
    // Only the chart's mouse handling can set this; other events go on to the watched object.
    bool consumed = false;
    guarded("Error handling an event of the decision trees", [&] {
        const QEvent::Type type = event->type();
        QTabBar* bar = ui_->tabScenario->tabBar();
        // The cast to QChildEvent is valid only for the child event types, so the type has to be
        // tested first.
        if (type == QEvent::ChildPolished &&
            qobject_cast<Qtitan::ToolTip*>(static_cast<QChildEvent*>(event)->child()))
            MessageBar::instance()->showHelp(watched->objectName(), QString());
        if (watched == this && type == QEvent::Show)
            MessageBar::instance()->hideHelperLink();
        // Comes before the branches below, so that a press on any watched object counts, whichever
        // of them handles it.
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)
            clickInterrupted = true;
        // An event filter sees the press before the tab bar does, so the button is already stored
        // when the bar reports the click to on_tabScenario_tabBarClicked.
        if (watched == bar && type == QEvent::MouseButtonPress)
            lastBarPressButton_ = static_cast<QMouseEvent*>(event)->button();

        if (type == QEvent::Resize && watched == ui_->scenarioPath) {
            showScenarioPathElided();
        } else if (watched == bar) {
            if (type == QEvent::WindowActivate) {
                focusLastTabScenarioIndex();
            } else if (type == QEvent::MouseButtonRelease) {
                // After the bar has finished the drag this release ends.
                QTimer::singleShot(0, this, [this] { handleTreeBarRelease(); });
            }
        } else if (isChartWidgetObject(watched)) {
            consumed = handleChartMouse(event);
        }
    });
    return consumed || QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- export and import

bool FormDecisionTree::callShareTree()
{
    // Uses the remembered tab, not the current one, because the tab menu can be opened on a tab
    // that is not showing.
    const Id tree = treeIdOfTab(lastTabIndex);
    if (!project_ || isInvalidId(tree))
        return false;
    return requestExport(tree, project_->getScenarioIds(tree));
}

bool FormDecisionTree::callShareScenario()
{
    if (!project_)
        return false;
    // The scenario is exported only if it belongs to the tree on show and that tree's view has a
    // current row. Otherwise a scenario from a hidden tab could be written.
    const Id tree = currentTabTreeId();
    const Id currentTree = project_->currentTreeId();
    const Id scenario = project_->currentScenarioId();
    QTableView* view = viewOfTree(tree);
    if (isInvalidId(tree) || isInvalidId(currentTree) || isInvalidId(scenario) || tree != currentTree || !view ||
        !view->currentIndex().isValid())
        return false;
    return requestExport(currentTree, QList<Id>{scenario});
}

bool FormDecisionTree::requestExport(Id treeId, const QList<Id>& scenarioIds)
{
    // The host's dialog runs a loop of its own: the page may be gone when it returns.
    QPointer<FormDecisionTree> self(this);
    // Cleared before the signal, so an earlier export cannot pass for this one. exportSelection
    // sets it while the signal is being handled; if the user cancels, it stays false.
    lastExportWritten_ = false;
    emit exportRequested(treeId, scenarioIds);
    // The pointer is tested first: if the page is gone, its member must not be read.
    return self && lastExportWritten_;
}

void FormDecisionTree::on_exportTo_clicked()
{
    callShareTree();
}

void FormDecisionTree::on_importFrom_clicked()
{
    if (project_)
        emit importRequested();
}

QString FormDecisionTree::resolveExportPath(const QString& chosen, const SharedProject& project)
{
    // An empty folder is passed on when there is no project or it has no path yet.
    const QString projectPath = project ? project->getPath() : QString();
    return fileInFolder(chosen, projectPath.isEmpty() ? QString() : QFileInfo(projectPath).absolutePath());
}

bool FormDecisionTree::exportSelection(const QString& chosenPath, const oldb::Selection& selection,
                                       QString* writtenPath)
{
    const QString path = resolveExportPath(chosenPath, project_);
    // Filled before the checks, so the caller can name the file even when the export fails.
    if (writtenPath)
        *writtenPath = path;
    QSharedPointer<oldbWrapper> database = project_ ? project_->getDatabase() : nullptr;
    if (path.isEmpty() || !database || !database->project)
        return false;
    // Stays false unless the export itself reports success; the result also goes to requestExport
    // through lastExportWritten_.
    bool written = false;
    guarded("Error exporting decision trees", [&] { written = database->exportPartialProject(path, selection); });
    lastExportWritten_ = written;
    return written;
}

bool FormDecisionTree::importSelection(std::shared_ptr<oldb::IProject> source, const oldb::Selection& selection,
                                       QString* refusal)
{
    if (!project_ || !source)
        return false;
    bool imported = false;
    // The project receives this function's reference to the source, which must not be used after
    // the move.
    guarded("Error importing decision trees",
            [&] { imported = project_->importPartialProject(std::move(source), selection, refusal); });
    return imported;
}
