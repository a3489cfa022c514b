#pragma once
// What the tests of the average, sum and geometric pages share: the onboarding wizards
// switched off, columns found by their header, the stored records of a route, and the
// pixels a delegate paints for a cell.

#include "scenario/tests/PeriodTablesTest.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

namespace constrainttest {

inline void hideConstraintWizards()
{
    for (const char* wizard : {"onboarding_average", "onboarding_sum", "onboarding_geometrics"})
        StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + "/" + wizard, true);
}

/// The column whose header reads "group/leaf"; -1 when none does.
inline int columnOf(const QAbstractItemModel& model, const QString& leaf)
{
    return periodtest::headerLeaves(&model).indexOf(leaf);
}

/// How the delegate paints the cell on white, 160 x 24 pixels.
inline QImage paintCell(const QStyledItemDelegate& delegate, const QModelIndex& index, bool selected = false)
{
    QImage image(160, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 160, 24);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.palette.setBrush(QPalette::Base, Qt::white);
    delegate.paint(&painter, option, index);
    painter.end();
    return image;
}

/// The cell's border is red (the invalid frame).
inline bool hasRedFrame(const QImage& cell)
{
    return cell.pixelColor(0, cell.height() / 2) == QColor(Qt::red) &&
           cell.pixelColor(cell.width() / 2, 0) == QColor(Qt::red);
}

/// The darkest grey level of the pixels inside the frame (255 when nothing is drawn).
inline int darkestInside(const QImage& cell)
{
    int darkest = 255;
    for (int y = 3; y < cell.height() - 3; ++y)
        for (int x = 3; x < cell.width() - 3; ++x)
            darkest = std::min(darkest, qGray(cell.pixel(x, y)));
    return darkest;
}

}  // namespace constrainttest
