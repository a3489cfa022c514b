/*
 * Paints checkable cells of the first column by hand and toggles them when the left button is
 * released inside the box. checkRect() alone fixes where the box lies, and both painting and mouse
 * handling use it, so the clickable area matches what is drawn. Other cells and events go to the
 * base delegate.
 */
#include "viewer/CheckboxViewerDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

CheckboxViewerDelegate::CheckboxViewerDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CheckboxViewerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (index.column() != 0 || !(index.flags() & Qt::ItemIsUserCheckable)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    painter->save();
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());

    QStyleOptionButton box;
    box.rect = checkRect(option.rect);
    box.state = QStyle::State_Enabled;
    box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    if (selected)
        box.state |= QStyle::State_Selected;
    style->drawControl(QStyle::CE_CheckBox, &box, painter, option.widget);

    // The box reaches 4 pixels into the cell, so text starting at 8 leaves a gap of 4.
    const QRect textRect = option.rect.adjusted(8, 0, 0, 0);
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter), index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QRect CheckboxViewerDelegate::checkRect(const QRect& cell)
{
    // The box begins 12 pixels left of the cell, inside the tree's indentation, and is centred in
    // height. A cell at left 40, top 100 and height 20 gets its box at 28, 102.
    return QRect(cell.left() - 12, cell.top() + (cell.height() - 16) / 2, 16, 16);
}

bool CheckboxViewerDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                         const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The box is drawn where the base delegate would not look for it.
    if (index.column() == 0 && (index.flags() & Qt::ItemIsUserCheckable) && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && checkRect(option.rect).contains(mouse->pos())) {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // The model decides whether the change is taken; returning here keeps the base
            // delegate from handling the same release.
            return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
