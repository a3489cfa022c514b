#pragma once
// The list of surfaces beside the surface-limits table: the block model's own surfaces,
// and per decision tree the scenarios with results and their result surfaces. Surface
// nodes carry a check box that shows the surface in the page's 3-D preview.

#include "oldb/Types.h"

#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class ModelFileWrapper;
class oldbWrapper;

/// One node; owns its children (deleted with it). Every node has one text, its name.
class SurfaceViewerItem : public QObject {
    Q_OBJECT
public:
    enum Type {
        Root = 1001,
        Model = 1002,
        DecisionTree = 1003,
        ScenarioWithResult = 1004,
        Folder = 1005,
        ModelSurface = 1006,
        ResultSurface = 1007,
    };

    SurfaceViewerItem(QVector<QString> texts, int type, SurfaceViewerItem* parent);
    ~SurfaceViewerItem() override;

    void appendChild(SurfaceViewerItem* item);
    /// Takes the child out without deleting it; false when it is not a child.
    bool takeChild(SurfaceViewerItem* item);
    SurfaceViewerItem* child(int row) const { return children_.value(row); }
    int childCount() const { return children_.size(); }
    /// The place among its parent's children; 0 for the root.
    int row() const;
    int columnCount() const { return texts_.size(); }
    QVariant data(int column) const;
    QString text() const { return texts_.value(0); }
    SurfaceViewerItem* parentItem() const { return parent_; }

    int type() const { return type_; }
    oldb::Id id() const { return id_; }
    void setId(oldb::Id id) { id_ = id; }
    bool isChecked() const { return checked_; }
    /// Sets the flag and emits changeChecked.
    void setChecked(bool checked);
    bool isSurface() const { return type_ == ModelSurface || type_ == ResultSurface; }

signals:
    void changeChecked(bool checked);

private:
    QList<SurfaceViewerItem*> children_;
    QVector<QString> texts_;
    SurfaceViewerItem* parent_;
    bool checked_ = false;
    int type_;
    oldb::Id id_ = 0;
};

/// Built once from the project; afterwards changed only by addSurfaceItem and
/// removeSurfaceItem. A tree or scenario that cannot be read is left out (logged), the
/// rest comes up. GUI thread only.
class AbstractSurfaceTree : public QAbstractItemModel {
    Q_OBJECT
public:
    AbstractSurfaceTree(QObject* parent, QSharedPointer<ModelFileWrapper> model,
                        QSharedPointer<oldbWrapper> database);
    ~AbstractSurfaceTree() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// Appends the node of a surface just created in the block model under "Surfaces".
    void addSurfaceItem(oldb::Id surfaceId);
    /// Erases the surface from the project and removes its node; false (and a debug
    /// line) when there is no such node or the database refuses.
    bool removeSurfaceItem(oldb::Id surfaceId);
    /// Checks or unchecks the node of a surface; an unknown id does nothing.
    void setSurfaceChecked(oldb::Id surfaceId, bool checked);

    /// The first node with that id in display order; null for an invalid id.
    SurfaceViewerItem* findItem(oldb::Id surfaceId) const;
    SurfaceViewerItem* itemAt(const QModelIndex& index) const;
    QModelIndex indexOf(SurfaceViewerItem* item) const;
    SurfaceViewerItem* rootItem() const { return root_; }
    SurfaceViewerItem* surfacesFolder() const { return surfaces_; }

public slots:
    void itemCheckedChange(bool checked);

signals:
    void itemStatusChange(bool checked, SurfaceViewerItem* item);

private:
    void build();
    void addTree(oldb::Id treeId, const std::vector<oldb::Id>& modelSurfaceIds, QList<oldb::Id>& shownResultIds);
    SurfaceViewerItem* surfaceNode(oldb::Id surfaceId, const QString& name, int type, SurfaceViewerItem* parent);
    QString surfaceName(oldb::Id surfaceId) const;

    SurfaceViewerItem* root_ = nullptr;
    SurfaceViewerItem* surfaces_ = nullptr;
    QSharedPointer<ModelFileWrapper> model_;
    QSharedPointer<oldbWrapper> database_;
};
