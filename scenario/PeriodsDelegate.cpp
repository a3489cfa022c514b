/*
 * Opens, fills and stores the cell editors of the period list. A view calls createEditor, then
 * setEditorData with the model's display text, and setModelData when the edit is committed. A
 * choice in the timeframe box does not wait for that commit: its signal reaches setDataActived,
 * which passes it on to the model held here. The three methods pick their case by column
 * separately, so they must agree on the editor type of a column.
 */
#include "scenario/PeriodsDelegate.h"

#include "common/RegExpValidation.h"
#include "data/ComboBoxTimeframe.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/PeriodsModel.h"

#include <QLineEdit>

namespace {

// From and Description, columns 0 and 3 of the model, have no name here and take the fallback
// branches.
enum RangeColumn { To = 1, Timeframe = 2 };

/// What the To cell of the open last range shows.
const QString kEndText = QStringLiteral("<end>");

}  // namespace

PeriodsDelegate::PeriodsDelegate(PeriodsModel* model, QObject* parent) : PeriodTableDelegate(parent), model_(model)
{
}

PeriodsDelegate::~PeriodsDelegate() = default;

QWidget* PeriodsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The QPointer turns null when the model is destroyed. Returning nullptr makes the view open
    // no editor.
    if (!model_ || !ensureWidgetScenarioEditable(parent))
        return nullptr;
    // Qt declares createEditor const, while connect needs a non-const receiver for these slots.
    auto* self = const_cast<PeriodsDelegate*>(this);
    switch (index.column()) {
    case To: {
        QLineEdit* edit = periodtable::createValidatedEditor(parent, RegExpValidation::IntegerTo999);
        // Connected before setEditorData fills the line, so a non-empty opening text passes
        // through validatePeriodsTo too.
        connect(edit, &QLineEdit::textChanged, self, &PeriodsDelegate::validatePeriodsTo);
        return edit;
    }
    case Timeframe: {
        ComboBoxTimeframe* box = createComboBoxTimeframe(parent, index);
        connect(box, &ComboBoxTimeframe::sendTextActived, self, &PeriodsDelegate::setDataActived);
        return box;
    }
    default: return new QLineEdit(parent);
    }
}

void PeriodsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString shown = index.data(Qt::DisplayRole).toString();
    switch (index.column()) {
    case To:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(periodtable::toEditorText(shown, kEndText));
        return;
    case Timeframe: periodtable::setTimeframeEditorText(qobject_cast<ComboBoxTimeframe*>(editor), shown); return;
    default:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(shown);
        return;
    }
}

void PeriodsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!model)
        return;
    if (index.column() == Timeframe) {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, periodtable::timeframeEditorValue(box), Qt::EditRole);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

void PeriodsDelegate::setDataActived(const QString& text, const QModelIndex& index)
{
    // sender() is the box only while its signal runs this slot; in a direct call it is null.
    periodtable::writeTimeframeChoice(sender(), model_, text, index);
}
