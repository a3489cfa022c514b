/*
 * Centres each cell's text, replacing whatever alignment the base class set.
 */
#include "data/CenterDelegate.h"

void CenterDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignCenter;
}
