#include "project/AbstractRecentsProjectsDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace {

/// The cell's rich text laid out in the cell's width and font.
void layOut(QTextDocument& document, const QStyleOptionViewItem& item)
{
    document.setDefaultFont(item.font);
    document.setHtml(item.text);
    document.setTextWidth(item.rect.width());
}

}  // namespace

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
    // The grey path would vanish on the selection colour: a light tint reads there.
    // The blue conversion hint is read in the selection's own text colour there.
    if (item.state & QStyle::State_Selected) {
        item.text.replace(QStringLiteral("color:gray"), QStringLiteral("color:#dde6f3"));
        item.text.replace(QStringLiteral("color:blue"),
                          QStringLiteral("color:") + item.palette.color(QPalette::HighlightedText).name());
    }
    // Laid out as sizeHint measured it; nothing spills into the next cells.
    QTextDocument document;
    layOut(document, item);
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
    layOut(document, item);
    return QSize(int(document.idealWidth()), int(document.size().height()));
}
