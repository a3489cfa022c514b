/*
 * Paints two columns of the run queue itself and leaves the rest to the base delegate. paint()
 * chooses by column; paintProgress() and paintOrder() fetch the project, scenario and priority
 * from the table on each call and return false when they have nothing of their own to draw. A
 * false result or an exception leads to the base class's painting, so the cell still gets its
 * plain look. The arrow images are held in a cache that all delegates share.
 */
#include "results/AbstractQueueDelegate.h"

#include "common/SavedPainter.h"
#include "results/AbstractProgressDelegate.h"
#include "results/AbstractQueueTable.h"

#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// An image that fails to load is cached as a null image too, so it is not tried again. The cache
// has no lock and relies on the GUI thread being its one user.
QImage arrowImage(const QString& path)
{
    static QHash<QString, QImage> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QImage(path));
    return *it;
}

/// A square as large as the half allows less 4 pixels, centred in it.
QRect arrowRect(const QRect& half)
{
    // A half of 60 by 30 gives a square of 26. A half only 4 pixels wide or high gives an empty
    // rectangle, which the callers test for before drawing.
    const int side = std::min(half.width(), half.height()) - 4;
    if (side <= 0)
        return {};
    QRect square(0, 0, side, side);
    square.moveCenter(half.center());
    return square;
}

}  // namespace

AbstractQueueDelegate::AbstractQueueDelegate(AbstractQueueTable* table, QObject* parent)
    : QStyledItemDelegate(parent), table_(table)
{
}

QString AbstractQueueDelegate::priorityName(int priority)
{
    switch (priority) {
    case 1:
        return QStringLiteral("Low Priority");
    case 3:
        return QStringLiteral("Medium Priority");
    case 4:
        return QStringLiteral("High Priority");
    case 5:
        return QStringLiteral("Critical Priority");
    // Priority 2, and every number outside 1 to 5, ends here.
    default:
        return QStringLiteral("Normal Priority");
    }
}

void AbstractQueueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    bool painted = false;
    try {
        if (index.column() == AbstractQueueTable::ProgressColumn)
            painted = paintProgress(painter, option, index);
        else if (index.column() == AbstractQueueTable::OrderColumn)
            painted = paintOrder(painter, option, index);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Run queue table: painting row" << index.row() << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Run queue table: painting row" << index.row() << "failed: unknown error.";
    }
    if (painted)
        return;
    try {
        QStyledItemDelegate::paint(painter, option, index);
    } catch (...) {
        qWarning().noquote() << "Run queue table: painting row" << index.row() << "failed.";
    }
}

bool AbstractQueueDelegate::paintProgress(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (!table_ || !table_->project())
        return false;
    const SharedProject project = table_->project();
    const SharedScenario scenario = table_->scenarioAt(index.row());
    if (!scenario)
        return false;

    // The progress may be NaN or far out of range. Clamping it to a million either way keeps the
    // product, at most 1e8, inside an int. 0.456 becomes 45, since the conversion cuts off the
    // fraction.
    const double progress = scenario->progress();
    const QString info = scenario->progressInfo();
    // A finished run no longer reports progress; its text says it is complete.
    const int value = info == QLatin1String("Optimization completed")
                          ? 100
                          : int(std::clamp(std::isnan(progress) ? 0.0 : progress, -1e6, 1e6) * 100.0);

    const QRect cell = option.rect;
    QString text;
    // An entry that is not running reports -1. That makes the value -100, outside 0 to 100, so the
    // text stands without a percentage; a value of 45 adds a colon and 45%.
    if (!info.isEmpty())
        text = value < 0 || value > 100 ? info : info + QStringLiteral(": ") + QString::number(value) + QLatin1Char('%');
    // In a cell 300 wide and 80 high at the origin, the bar starts at 30, 17 and measures 240 by
    // 45. The space above and below it is for the text lines.
    const QRect bounds(int(cell.left() + cell.width() * 0.1), int(cell.top() + 17.5), int(cell.width() * 0.8),
                       int(cell.height() - 35));
    // The queue page's view has a transparent background; with its palette the bar's
    // groove vanishes and a short run shows no end to reach.
    const QStyleOptionProgressBar bar =
        AbstractProgressDelegate::barOption(bounds, option, QApplication::palette(), value, text);

    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    {
        SavedPainter saved(painter);
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, opt.widget);
    }

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QRect area = opt.rect.adjusted(margin, margin, -margin, -margin);
    const QPalette palette = QApplication::palette();
    const QPalette::ColorRole role = opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    const bool enabled = opt.state & QStyle::State_Enabled;

    const QFont plain = painter->font();
    QFont bold = plain;
    bold.setWeight(QFont::Bold);
    auto drawLine = [&](int alignment, const QString& text, const QFont& font) {
        SavedPainter saved(painter);
        painter->setFont(font);
        // The box is as wide as the area and one text line high, so the alignment moves it only to
        // the top or bottom; left or right then applies to the text inside it.
        const QSize box(area.width(), QFontMetrics(font).lineSpacing());
        const QRect place = QStyle::alignedRect(opt.direction, Qt::Alignment(alignment), box, area);
        style->drawItemText(painter, place, alignment, palette, enabled, text, role);
    };

    const QString remaining = scenario->remainingTimeText();
    const bool queued = scenario->getStatus() == ScenarioData::Queued;
    // The priority stands in for the remaining time while the entry is queued or when there is no
    // time to show.
    drawLine(Qt::AlignRight | Qt::AlignBottom,
             !remaining.isEmpty() && !queued ? remaining : priorityName(table_->priorityAt(index.row())), plain);
    drawLine(Qt::AlignRight | Qt::AlignTop, scenario->startTimeText(), plain);
    // The names leave room for the times on the right.
    const int nameWidth = std::max(0, area.width() - 200);
    drawLine(Qt::AlignTop, opt.fontMetrics.elidedText(project->getTreeName(scenario->getTreeId()), Qt::ElideLeft, nameWidth),
             plain);
    drawLine(Qt::AlignBottom, opt.fontMetrics.elidedText(scenario->getName(), Qt::ElideLeft, nameWidth), bold);
    return true;
}

bool AbstractQueueDelegate::paintOrder(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    if (!table_ || !table_->project())
        return false;
    const int row = index.row();
    const SharedScenario scenario = table_->scenarioAt(row);
    if (!scenario || scenario->getStatus() != ScenarioData::Queued)
        return false;

    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    SavedPainter saved(painter);
    if (opt.state & QStyle::State_Selected)
        painter->fillRect(opt.rect, opt.palette.highlight());

    const QRect cell = opt.rect;
    const int half = cell.height() / 2;
    const QRect top(cell.left(), cell.top(), cell.width(), half);
    const QRect bottom(cell.left(), cell.top() + half, cell.width(), cell.height() - half);
    const int priority = table_->priorityAt(row);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // An entry moves up only past a waiting entry that does not rank below it.
    if (row > 0) {
        const SharedScenario above = table_->scenarioAt(row - 1);
        // With priority 2 above 4, neither row gets an arrow towards the other; with 4 above 2,
        // both priority tests hold. The status test relies on the order of the ScenarioData
        // values, so reordering them changes which entries count as waiting.
        if (above && table_->priorityAt(row - 1) >= priority && above->getStatus() < ScenarioData::Running) {
            const QRect square = arrowRect(top);
            if (!square.isEmpty())
                painter->drawImage(square, arrowImage(QStringLiteral(":/res/ribbonMinimize.png")));
        }
    }
    // The last row has nothing below it, so the row count is tested before row + 1 is read.
    if (row < table_->rowCount() - 1 && priority >= table_->priorityAt(row + 1)) {
        const QRect square = arrowRect(bottom);
        if (!square.isEmpty())
            painter->drawImage(square, arrowImage(QStringLiteral(":/res/ribbonMaximize.png")));
    }

    painter->setPen(QPen(QColor(200, 200, 200, 255), 1, Qt::SolidLine));
    const int middle = cell.top() + half;
    painter->drawLine(cell.left(), middle, cell.right(), middle);
    return true;
}
