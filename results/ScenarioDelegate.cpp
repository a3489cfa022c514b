/*
 * Draws the status cell of a scenario row in one of three ways and leaves other cells to the base
 * class. The cell's image wins when the index has one. Without one, a numeric display value is
 * turned into a percentage and drawn as a bar, and whatever fits neither is painted as ordinary
 * text. Editing is limited to the description, which travels between the index and a line edit.
 */
#include "results/ScenarioDelegate.h"

#include "results/ScenarioTable.h"

#include <QApplication>
#include <QDebug>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <cmath>
#include <exception>

namespace {

/// The cell's status image; a pixmap is converted, anything else gives a null image.
QImage statusImage(const QModelIndex& index)
{
    const QVariant value = index.data(ScenarioTable::StatusImageRole);
    if (value.canConvert<QImage>())
        return value.value<QImage>();
    if (value.canConvert<QPixmap>())
        return value.value<QPixmap>().toImage();
    return QImage();
}

/// The display value in percent, truncated; 0 for anything that is no number.
int progressPercent(const QModelIndex& index)
{
    // A queue text such as "#3 in queue" fails the conversion and yields 0, which sends the cell
    // to the plain text branch.
    bool ok = false;
    const double value = index.data(Qt::DisplayRole).toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e6)
        return 0;
    // The 1e6 bound above keeps the product within int. The cast truncates: 0.257 gives 25 and
    // 0.004 gives 0.
    return int(value * 100.0);
}

// Call it only from inside a catch block: the bare throw rethrows the exception being handled, and
// without one the program terminates.
void warnPaintFailure()
{
    try {
        throw;
    } catch (const std::exception& e) {
        qWarning() << "Scenario status paint failed:" << e.what();
    } catch (...) {
        qWarning() << "Scenario status paint failed.";
    }
}

}  // namespace

ScenarioDelegate::ScenarioDelegate(ScenarioTable* table, QObject* parent) : QStyledItemDelegate(parent), table_(table)
{
}

void ScenarioDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Painting is called from Qt's event handling, which exceptions must not cross, so a failed
    // cell is logged and skipped.
    try {
        if (index.column() == ScenarioTable::StatusColumn)
            paintStatus(painter, option, index);
        else
            QStyledItemDelegate::paint(painter, option, index);
    } catch (...) {
        warnPaintFailure();
    }
}

void ScenarioDelegate::paintStatus(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const QImage image = statusImage(index);
    const QRect cell = option.rect;
    if (!image.isNull()) {
        // The base class goes first so that background and selection lie under the image.
        QStyledItemDelegate::paint(painter, option, index);
        const QImage scaled = image.scaled(cell.height(), cell.height(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centres the image: a 64x32 image in a 100x20 cell scales to 20x10 and is drawn 40 right
        // of and 5 below the cell's corner.
        const QPoint topLeft(cell.x() + (cell.width() - scaled.width()) / 2,
                             cell.y() + (cell.height() - scaled.height()) / 2);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(topLeft, scaled);
        painter->restore();
        return;
    }
    const int percent = progressPercent(index);
    // Outside 1 to 100 the base class draws the display text; queued rows take this path.
    if (percent < 1 || percent > 100) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionProgressBar bar;
    bar.rect = QRect(cell.x(), cell.y() + 1, cell.width() - 1, cell.height() - 2);
    bar.palette = option.palette;
    bar.fontMetrics = option.fontMetrics;
    // The running row's status cell is disabled; its bar still shows in full colour.
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.palette.setCurrentColorGroup(QPalette::Active);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = percent;
    bar.text = QStringLiteral("%1%").arg(percent);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;  // 132
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
}

void ScenarioDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The base class would read the edit role, for which ScenarioTable returns no value, so the
    // display text fills the editor.
    if (index.column() != ScenarioTable::DescriptionColumn)
        return;
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.data(Qt::DisplayRole).toString());
}

void ScenarioDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!model || index.column() != ScenarioTable::DescriptionColumn)
        return;
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void ScenarioDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    // The editor covers the whole cell instead of the text area the base class would choose.
    if (editor)
        editor->setGeometry(option.rect);
}
