/*
 * Draws a header label that has an icon as a small pixmap without its text, and hands other
 * elements and labels to the base style.
 */
#include "project/HeaderProxyStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionHeader>

HeaderProxyStyle::HeaderProxyStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->objectName())) {}

void HeaderProxyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element == CE_HeaderLabel) {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (header && !header->icon.isNull()) {
            const QPixmap pixmap = header->icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
            const QRect& rect = header->rect;
            // The pixmap's width counts device pixels but the rectangle logical ones: 32 pixels at
            // ratio 2 take up 16.
            const int width = int(pixmap.width() / pixmap.devicePixelRatioF());
            painter->drawPixmap((rect.width() - width) / 2 - 2, rect.top(), pixmap);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
