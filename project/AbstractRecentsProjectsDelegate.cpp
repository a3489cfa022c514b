#include "project/AbstractRecentsProjectsDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

AbstractRecentsProjectsDelegate::AbstractRecentsProjectsDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void AbstractRecentsProjectsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    if (index.column() != 1) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    QTextDocument document;
    document.setDefaultFont(item.font);
    document.setHtml(item.text);
    // Laid out as sizeHint measured it; nothing spills into the next cells.
    document.setTextWidth(item.rect.width());
    item.text.clear();
    // Background, selection and focus without the text, which the document draws.
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &item, painter);
    painter->save();
    painter->translate(item.rect.topLeft());
    document.drawContents(painter, QRectF(0, 0, item.rect.width(), item.rect.height()));
    painter->restore();
}

QSize AbstractRecentsProjectsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 1)
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    QTextDocument document;
    document.setDefaultFont(item.font);
    document.setHtml(item.text);
    document.setTextWidth(item.rect.width());
    return QSize(int(document.idealWidth()), int(document.size().height()));
}
