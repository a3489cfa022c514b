/*
 * Draws the value column of a progress list as a percentage bar and leaves the other cells to the
 * base delegate. paint() reads the step's value through ValueRole, turns it into whole percent and
 * hands it to barOption(), whose result the widget's style then draws. barOption() keeps no state,
 * so the run-queue delegate uses it too. sizeHint() reserves the room that the insets in paint()
 * take away.
 */
#include "results/AbstractProgressDelegate.h"

#include "common/SavedPainter.h"
#include "results/AbstractProgressTable.h"

#include <QApplication>
#include <QDebug>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

AbstractProgressDelegate::AbstractProgressDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void AbstractProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    try {
        if (index.column() != AbstractProgressTable::ValueColumn) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        SavedPainter saved(painter);
        // The cell's own background first, then the bar over it.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);

        const QVariant stored = index.data(AbstractProgressTable::ValueRole);
        const double value = stored.isValid() ? stored.toDouble() : 0.0;
        // NaN is tested first because std::clamp would pass it on and lround() has no defined
        // result for it. A value of 0.456 gives 45.6 and so 46; 1.7 is cut to 1 and gives 100.
        const int percent = std::isnan(value) ? 0 : int(std::lround(std::clamp(value, 0.0, 1.0) * 100.0));
        const QStyleOptionProgressBar bar = barOption(opt.rect.adjusted(4, 3, -4, -3), opt, opt.palette, percent,
                                                      QString::number(percent) + QLatin1Char('%'));
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, opt.widget);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Progress list: painting row" << index.row() << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Progress list: painting row" << index.row() << "failed: unknown error.";
    }
}

QStyleOptionProgressBar AbstractProgressDelegate::barOption(const QRect& rect, const QStyleOptionViewItem& item,
                                                            const QPalette& palette, int progress, const QString& text)
{
    QStyleOptionProgressBar bar;
    bar.rect = rect;
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.direction = item.direction;
    bar.palette = palette;
    bar.fontMetrics = item.fontMetrics;
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = progress;
    bar.textAlignment = Qt::AlignCenter;
    bar.textVisible = !text.isEmpty();
    bar.text = text;
    return bar;
}

QSize AbstractProgressDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() != AbstractProgressTable::ValueColumn)
        return base;
    // With a font 16 pixels high the cell asks for at least 26; paint() takes 3 off the top and
    // bottom, which leaves 20 for the bar.
    return QSize(std::max(base.width(), 120), std::max(base.height(), option.fontMetrics.height() + 10));
}
