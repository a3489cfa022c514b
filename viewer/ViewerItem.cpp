/*
 * Keeps a tree node linked both ways: the parent's list owns the child, and the child points back.
 * The constructor sets only the back pointer, while appendChild sets both. Until a node is
 * appended, row answers 0 for it, as it does for the root.
 */
#include "viewer/ViewerItem.h"

#include <algorithm>

ViewerItem::ViewerItem(QObject* model, const std::vector<QString>& texts, int type, ViewerItem* parentItem)
    : QObject(model), texts(texts), parentItem(parentItem), type(type)
{
}

ViewerItem::~ViewerItem()
{
    // Children are QObjects of the tree model too; deleting them here keeps the
    // subtree's lifetime that of its root item.
    std::vector<ViewerItem*> owned;
    // Emptied first, so the list holds no dangling pointers while the children are deleted.
    owned.swap(children);
    for (ViewerItem* child : owned)
        delete child;
}

void ViewerItem::appendChild(ViewerItem* child)
{
    if (!child)
        return;
    child->parentItem = this;
    children.push_back(child);
}

QVariant ViewerItem::data(int column) const
{
    if (column < 0 || size_t(column) >= texts.size())
        return QVariant();
    return texts[size_t(column)];
}

void ViewerItem::setChecked(bool value)
{
    if (checked != value)
        checked = value;
}

int ViewerItem::row() const
{
    if (!parentItem)
        return 0;
    const auto& siblings = parentItem->children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? 0 : int(it - siblings.begin());
}

bool ViewerItem::isCheckable() const
{
    return type == ModelFieldItem || type == ResultBlocksItem || type == SurfaceItem;
}
