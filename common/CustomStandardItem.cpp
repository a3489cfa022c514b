/*
 * Gathers group and leaf names in plain lists and turns them into header items in one later step;
 * the lists stay the source, so the items can be built again from them.
 */
#include "common/CustomStandardItem.h"

#include <QStandardItem>

CustomStandardItem::CustomStandardItem(QObject* parent) : QStandardItemModel(parent) {}

void CustomStandardItem::addItem(const QString& group, const QString& leaf)
{
    int position = groups_.indexOf(group);
    if (position < 0) {
        groups_ << group;
        position = groups_.size() - 1;
    }
    leaves_ << leaf;
    // Keyed by the leaf's index, so the build runs through the leaves in the order they were
    // added.
    groupOfLeaf_.insert(leaves_.size() - 1, position);
}

void CustomStandardItem::clearItems()
{
    groupOfLeaf_.clear();
    groups_.clear();
    leaves_.clear();
    clear();
}

void CustomStandardItem::buildModel()
{
    // A second build without clearItems starts over instead of stacking children.
    clear();
    QList<QStandardItem*> groupItems;
    for (const QString& group : qAsConst(groups_))
        groupItems << new QStandardItem(group);
    for (auto it = groupOfLeaf_.cbegin(); it != groupOfLeaf_.cend(); ++it) {
        const QString& leaf = leaves_.at(it.key());
        if (leaf.isEmpty())
            continue;
        QStandardItem* group = groupItems.at(it.value());
        // A new group has no columns, so its leaves land in 0, 1, 2 and so on; a skipped empty
        // leaf leaves no gap.
        group->setChild(0, group->columnCount(), new QStandardItem(leaf));
    }
    for (int column = 0; column < groupItems.size(); ++column)
        setItem(0, column, groupItems.at(column));
}

int CustomStandardItem::itemCount() const
{
    return leaves_.size();
}
