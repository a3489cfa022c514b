#pragma once
// One node of the dashboard's tree: the project, a decision tree or a scenario.

#include <QList>
#include <QString>
#include <QStringList>

/// Owns its children; the parent is not owned (null for the root). GUI thread only.
class DashboardItem {
public:
    enum Type { ProjectItem = 1001, TreeItem = 1002, ScenarioItem = 1003 };

    DashboardItem(const QStringList& texts, int type, DashboardItem* parent = nullptr);
    ~DashboardItem();
    DashboardItem(const DashboardItem&) = delete;
    DashboardItem& operator=(const DashboardItem&) = delete;

    /// Takes ownership and makes this item the child's parent.
    void appendChild(DashboardItem* child);
    /// Null outside 0..childCount()-1.
    DashboardItem* child(int row) const;
    int childCount() const { return children_.size(); }
    int columnCount() const { return texts_.size(); }
    /// Empty outside the item's columns.
    QString text(int column) const { return texts_.value(column); }
    /// The item's position among its parent's children; 0 for the root.
    int row() const;
    DashboardItem* parentItem() const { return parent_; }
    bool isChecked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }
    int type() const { return type_; }

private:
    QList<DashboardItem*> children_;
    QStringList texts_;
    DashboardItem* parent_ = nullptr;
    bool checked_ = false;
    int type_ = ProjectItem;
};
