#pragma once
// The dashboard: the open project as a tree of decision trees and scenarios beside a
// chart of every scenario's NPV, one line per decision tree.

#include "data/ProjectData.h"

#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "results/AbstractDashboardTree.h"
#include "results/DashboardChart.h"

class DashboardItem;
class QQuickWidget;
class QTreeView;

namespace Ui {
class FormDashboard;
}

/// Every reload replaces both the tree model and the chart object; nothing else is
/// kept between reloads. GUI thread only.
class FormDashboard : public QWidget {
    Q_OBJECT
public:
    FormDashboard(QWidget* parent, SharedProject project);
    ~FormDashboard() override;

    /// A new tree and a new chart for the project, which becomes the form's.
    void reloadModel(SharedProject project);
    /// Expands the project's current tree and scenario; checks the item named
    /// `itemName` near the scenario when it is given.
    void selectItem(const QString& itemName);

    SharedProject project() const { return project_; }
    QTreeView* treeView() const;
    AbstractDashboardTree* model() const { return model_; }
    DashboardChart* chart() const { return chart_; }
    QQuickWidget* chartView() const { return chartView_; }

public slots:
    void refreshProject(bool checked = false);
    void on_treeView_clicked(const QModelIndex& index);
    /// Selects the index only while its item is checked.
    void itemSelectionChanged(const QModelIndex& index, DashboardItem* item);
    void expandChildren(const QModelIndex& index);
    void expandChildrenDeprecated(const QModelIndex& index, QTreeView* view);
    void on_treeView_customContextMenuRequested(const QPoint& pos);

private:
    /// The first item from `start` on (its later siblings and their children) whose full
    /// name is `name`; invalid when there is none.
    QModelIndex find(const QModelIndex& start, const QString& name) const;
    /// Repaints the tree from its root to the row below `index`, when the project has a
    /// block model.
    void repaintDownTo(const QModelIndex& index);

    std::unique_ptr<Ui::FormDashboard> ui_;
    SharedProject project_;
    QPointer<AbstractDashboardTree> model_;
    QPointer<DashboardChart> chart_;
    QQuickWidget* chartView_ = nullptr;
};
