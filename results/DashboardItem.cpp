/*
 * A tree node that owns its children through raw pointers, so deleting an item deletes its whole
 * subtree.
 */
#include "results/DashboardItem.h"

// Passing a parent only sets the back link; appendChild() is what puts the item among the parent's
// children.
DashboardItem::DashboardItem(const QStringList& texts, int type, DashboardItem* parent)
    : texts_(texts), parent_(parent), type_(type)
{
}

DashboardItem::~DashboardItem()
{
    qDeleteAll(children_);
}

void DashboardItem::appendChild(DashboardItem* child)
{
    if (!child)
        return;
    child->parent_ = this;
    children_.append(child);
}

DashboardItem* DashboardItem::child(int row) const
{
    return row >= 0 && row < children_.size() ? children_.at(row) : nullptr;
}

int DashboardItem::row() const
{
    return parent_ ? parent_->children_.indexOf(const_cast<DashboardItem*>(this)) : 0;
}
