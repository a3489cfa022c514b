#pragma once
// The dashboard's tree: the open project's decision trees and their scenarios, with
// check boxes, under a header that names the project.

#include "data/ProjectData.h"

#include <QAbstractItemModel>
#include <QSharedPointer>

#include <memory>

class DashboardItem;

/// Built once from the project; one column. The display role shows a name up to its
/// first dot (read as a file name), the tool tip the full name, role 257 the name made
/// an absolute path; the check state is the item's own. GUI thread only.
class AbstractDashboardTree : public QAbstractItemModel {
    Q_OBJECT
public:
    AbstractDashboardTree(QObject* parent, SharedProject project);
    ~AbstractDashboardTree() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The item of an index; null for an invalid one.
    DashboardItem* itemAt(const QModelIndex& index) const;

private:
    void build();

    SharedProject project_;
    std::unique_ptr<DashboardItem> root_;
};
