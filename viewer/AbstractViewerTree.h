#pragma once
// The checkable tree of everything the 3-D viewer can draw: every model's fields, and
// per decision tree and model the scenarios' result blocks, period surfaces and the
// force- and restrict-mining surfaces of their period ranges.

#include "data/ProjectData.h"
#include "viewer/ViewerItem.h"

#include <QAbstractItemModel>

/// Built once from the project; the viewer builds a new one when the project changes.
/// A read that fails leaves out what it would have listed and goes out through the
/// project's read-failure warning; nothing thrown leaves the model. GUI thread only.
class AbstractViewerTree : public QAbstractItemModel {
    Q_OBJECT
public:
    AbstractViewerTree(QObject* parent, SharedProject project);
    ~AbstractViewerTree() override;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Clears every check mark without announcing it through updateItemStatus.
    void uncheckAll();

    ViewerItem* rootItem() const { return root_; }
    /// The item of an index; null for an invalid one.
    static ViewerItem* itemOf(const QModelIndex& index);
    /// The column-0 index of an item of this model; invalid for the root or null.
    QModelIndex indexOf(ViewerItem* item) const;

signals:
    void updateItemStatus(QModelIndex index);

private:
    void build();
    void addModelNode(const SharedModel& model);
    void addTreeNode(oldb::Id treeId, const SharedModel& model);
    bool addScenarioNode(ViewerItem* treeItem, oldb::Id treeId, oldb::Id scenarioId, const SharedModel& model);
    void addMiningSurfaces(const SharedScenario& scenario, const SharedModel& model, ViewerItem* force,
                           ViewerItem* restrict);
    /// False when the result cannot be fetched: the scenario is not listed.
    bool addResultItems(const SharedScenario& scenario, const SharedModel& model, ViewerItem* blocks,
                        ViewerItem* periods);
    ViewerItem* surfaceItem(const SharedScenario& scenario, const SharedModel& model, oldb::Id surfaceId,
                            ViewerItem* parent);
    void uncheckBelow(const QModelIndex& parent);
    void reportFailure(const QString& what);

    ViewerItem* root_ = nullptr;
    SharedProject project_;
};
