/*
 * Shows a project as a tree beside a chart and rebuilds both on each reload. reloadModel is where
 * the tree model and the chart object are made; the constructor and refreshProject go through it,
 * while the chart view is created once and handed each new chart. selectItem walks down the
 * finished tree by name, from decision tree to scenario to item, calling find for each step and
 * stopping at the first level that is not there.
 */
#include "results/FormDashboard.h"

#include "ui_FormDashboard.h"

#include "data/ScenarioData.h"
#include "results/AbstractDashboardTree.h"
#include "results/ChartPage.h"
#include "results/DashboardChart.h"
#include "results/DashboardItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMenu>
#include <QQuickWidget>

#include <exception>

FormDashboard::FormDashboard(QWidget* parent, SharedProject project)
    : QWidget(parent), ui_(std::make_unique<Ui::FormDashboard>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Dashboard"));
    // Has to exist before the reload at the end of the constructor, which publishes the chart to
    // it.
    chartView_ = chartpage::createView(ui_->chartArea);
    chartView_->setObjectName(QStringLiteral("dashboardChartView"));
    ui_->chartLayout->addWidget(chartView_);
    ui_->dashboardSplitter->setStretchFactor(0, 1);
    ui_->dashboardSplitter->setStretchFactor(1, 3);
    ui_->dashboardSplitter->setSizes({260, 740});
    reloadModel(std::move(project));
}

FormDashboard::~FormDashboard()
{
    // The view goes before the chart it reads.
    delete chartView_;
    chartView_ = nullptr;
}

QTreeView* FormDashboard::treeView() const
{
    return ui_->treeView;
}

void FormDashboard::reloadModel(SharedProject project)
{
    project_ = std::move(project);
    QTreeView* view = ui_->treeView;
    // Detached first, so that the view holds no indexes into the model deleted next. The QPointer
    // turns null with that deletion, so model() returns null if building the new one throws.
    view->setModel(nullptr);
    delete model_;
    QCoreApplication::processEvents();

    // The project is read in both constructors; a failure must not reach the caller's
    // slot, and leaves the form empty.
    try {
        model_ = new AbstractDashboardTree(view, project_);
        view->setModel(model_);
        view->viewport()->update();

        DashboardChart* previous = chart_;
        chart_ = new DashboardChart(this, project_);
        // Published before the old chart goes, so the page never reads a deleted one.
        chartpage::publish(chartView_, chart_);
        delete previous;
    } catch (const std::exception& e) {
        qWarning() << "Error reload dashboard:" << e.what();
    } catch (...) {
        qWarning() << "Error reload dashboard: unknown error.";
    }
}

void FormDashboard::refreshProject(bool)
{
    // Passed by value: the parameter holds its own reference while project_ is being replaced.
    reloadModel(project_);
}

void FormDashboard::repaintDownTo(const QModelIndex& index)
{
    if (!index.isValid() || !project_ || !project_->getModel(0))
        return;
    QTreeView* view = ui_->treeView;
    const QRect top = view->visualRect(view->model()->index(0, 0));
    // The area reaches one row further than the index, or ends at the index itself when it is the
    // last among its siblings.
    const QModelIndex below = index.sibling(index.row() + 1, 0);
    const QRect bottom = view->visualRect(below.isValid() ? below : index);
    // QRect::bottom() lies inside the rectangle, hence the + 1: a top of 0 and a bottom of 59 make
    // a height of 60.
    view->viewport()->update(QRect(0, top.top(), view->viewport()->width(), bottom.bottom() - top.top() + 1));
}

void FormDashboard::on_treeView_clicked(const QModelIndex& index)
{
    repaintDownTo(index);
}

void FormDashboard::itemSelectionChanged(const QModelIndex& index, DashboardItem* item)
{
    QTreeView* view = ui_->treeView;
    view->clearSelection();
    if (item && item->isChecked() && view->selectionModel())
        view->selectionModel()->select(index, QItemSelectionModel::Select);
}

void FormDashboard::expandChildren(const QModelIndex& index)
{
    if (index.isValid())
        ui_->treeView->expandRecursively(index);
}

void FormDashboard::expandChildrenDeprecated(const QModelIndex& index, QTreeView* view)
{
    if (!index.isValid() || !view || !view->model())
        return;
    QAbstractItemModel* model = view->model();
    // Depth first: the descendants are expanded before their parent.
    for (int row = 0; row < model->rowCount(index); ++row)
        expandChildrenDeprecated(model->index(row, 0, index), view);
    if (!view->isExpanded(index))
        view->expand(index);
}

QModelIndex FormDashboard::find(const QModelIndex& start, const QString& name) const
{
    if (!model_ || !start.isValid() || name.isEmpty())
        return QModelIndex();
    // The full name (the tool tip): the display shows a name only up to its first dot.
    const QModelIndexList hits =
        model_->match(start, Qt::ToolTipRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap);
    // An empty list gives an invalid index, which callers take as "not found".
    return hits.value(0);
}

void FormDashboard::selectItem(const QString& itemName)
{
    if (!project_ || !model_)
        return;
    QTreeView* view = ui_->treeView;
    const oldb::Id treeId = project_->currentTreeId();
    const oldb::Id scenarioId = project_->currentScenarioId();
    const QString treeName = project_->getTreeName(treeId);
    SharedScenario scenario = treeId && scenarioId ? project_->getScenario(treeId, scenarioId) : nullptr;

    const QModelIndex first = model_->index(0, 0);
    if (!first.isValid())
        return;
    view->expand(first);
    const QModelIndex tree = find(first, treeName);
    if (!tree.isValid())
        return;
    view->expand(tree);
    // Starts at this tree's first child, so a scenario of the same name under another tree is not
    // hit.
    const QModelIndex scenarioIndex = scenario ? find(model_->index(0, 0, tree), scenario->getName()) : QModelIndex();
    if (!scenarioIndex.isValid())
        return;
    view->expandRecursively(scenarioIndex);
    if (itemName.isEmpty())
        return;
    const QModelIndex item = find(scenarioIndex, itemName);
    if (!item.isValid())
        return;
    // Goes through the model's setData, the way a click on the check box does, so both have the
    // same effect.
    model_->setData(item, int(Qt::Checked), Qt::CheckStateRole);
    repaintDownTo(item);
}

void FormDashboard::on_treeView_customContextMenuRequested(const QPoint& pos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("dashboardMenu"));
    QAction* refresh = menu.addAction(tr("Refresh"));
    connect(refresh, &QAction::triggered, this, &FormDashboard::refreshProject);
    menu.exec(ui_->treeView->viewport()->mapToGlobal(pos));
}
