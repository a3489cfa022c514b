/*
 * Gives the cells of period tables their shared look and input checks by forwarding to the
 * periodtable functions; the delegate itself keeps no state.
 */
#include "scenario/PeriodTableDelegate.h"

#include "scenario/PeriodTableKit.h"

PeriodTableDelegate::PeriodTableDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

PeriodTableDelegate::~PeriodTableDelegate() = default;

void PeriodTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    // The frame goes on after the base painting, which would otherwise cover it.
    QStyledItemDelegate::paint(painter, option, index);
    periodtable::paintInvalidFrame(painter, option, index);
}

void PeriodTableDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

void PeriodTableDelegate::validatePeriodsTo(const QString& text)
{
    // Outside a signal's delivery sender() is null, and the check then does nothing.
    periodtable::validateLineEdit(sender(), periodtable::NumberRule::PeriodsTo, text);
}

void PeriodTableDelegate::validateDoubleValues(const QString& text)
{
    periodtable::validateLineEdit(sender(), periodtable::NumberRule::DoubleValue, text);
}

void PeriodTableDelegate::validateLongDouble(const QString& text)
{
    periodtable::validateLineEdit(sender(), periodtable::NumberRule::LongDouble, text);
}
