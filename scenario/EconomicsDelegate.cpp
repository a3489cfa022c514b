/*
 * Opens, fills and reads back the editors of the economic values table. Creation, filling and
 * reading each switch on the model's rangeColumnAt() and not on the raw column number, so the
 * three must agree on the widget used for each kind of column. Edits reach the model through
 * setModelData(), and a chosen timeframe also goes there directly through setDataActived().
 */
#include "scenario/EconomicsDelegate.h"

#include "common/ComboBoxEconomicValue.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "data/ComboBoxTimeframe.h"
#include "data/ScenarioEditLock.h"
#include "scenario/EconomicsModel.h"
#include "scenario/PeriodTableKit.h"

#include <QLineEdit>

namespace {

// Only the range columns treated specially here; From and Description fall to the default
// branches. The values must equal those of the enum in EconomicsModel.cpp, because rangeColumnAt()
// returns them.
enum RangeColumn { To = 1, Timeframe = 2 };

}  // namespace

EconomicsDelegate::EconomicsDelegate(EconomicsModel* model, QObject* parent)
    : PeriodTableDelegate(parent), model_(model)
{
}

EconomicsDelegate::~EconomicsDelegate() = default;

void EconomicsDelegate::setMarkerTexts(const QString& unlimitedText, const QString& endText)
{
    unlimitedText_ = unlimitedText;
    endText_ = endText;
}

QWidget* EconomicsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // model_ becomes null by itself when the model is destroyed. Returning null makes the view
    // open no editor, and the lock is checked before any widget is created.
    if (!model_ || !ensureWidgetScenarioEditable(parent))
        return nullptr;
    auto* self = const_cast<EconomicsDelegate*>(this);
    switch (model_->rangeColumnAt(index.column())) {
    case EconomicsModel::kEconomicColumn: {
        auto* box = new ComboBoxEconomicValue(parent, index, model_->economicVariableNames());
        connect(box, &ComboBoxEconomicValue::addNewRequested, self, &EconomicsDelegate::onAddNewRequested);
        return box;
    }
    case To: {
        QLineEdit* edit = periodtable::createValidatedEditor(parent, RegExpValidation::IntegerTo999);
        connect(edit, &QLineEdit::textChanged, self, &EconomicsDelegate::validatePeriodsTo);
        return edit;
    }
    case Timeframe: {
        ComboBoxTimeframe* box = createComboBoxTimeframe(parent, index);
        connect(box, &ComboBoxTimeframe::sendTextActived, self, &EconomicsDelegate::setDataActived);
        return box;
    }
    default: return new QLineEdit(parent);
    }
}

void EconomicsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (!model_)
        return;
    // Editors are filled from the displayed text, because the model's cellData() returns nothing
    // for EditRole.
    const QString shown = index.data(Qt::DisplayRole).toString();
    switch (model_->rangeColumnAt(index.column())) {
    case EconomicsModel::kEconomicColumn:
        if (auto* box = qobject_cast<ComboBoxEconomicValue*>(editor))
            box->setCurrentIndex(periodtable::fieldItemOf(box, shown));
        return;
    case To:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(periodtable::toEditorText(shown, endText_));
        return;
    case Timeframe: periodtable::setTimeframeEditorText(qobject_cast<ComboBoxTimeframe*>(editor), shown); return;
    default:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(shown);
        return;
    }
}

void EconomicsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!model_ || !model)
        return;
    switch (model_->rangeColumnAt(index.column())) {
    case EconomicsModel::kEconomicColumn:
        // The field's id is written, not its name. An item without a numeric id gives 0, which the
        // model stores as no field.
        if (auto* box = qobject_cast<ComboBoxEconomicValue*>(editor))
            model->setData(index, QVariant::fromValue<uint>(box->currentData(Qt::UserRole).toUInt()), Qt::EditRole);
        return;
    case Timeframe:
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, periodtable::timeframeEditorValue(box), Qt::EditRole);
        return;
    // To is handled here as well: its editor is a line edit, and the text is handed over as typed.
    default:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
}

void EconomicsDelegate::onAddNewRequested()
{
    emit addNewRequest();
}

void EconomicsDelegate::setDataActived(const QString& text, const QModelIndex& index)
{
    // sender() is the box whose signal is being handled, so this works only when run as a slot,
    // not when called directly.
    periodtable::writeTimeframeChoice(sender(), model_, text, index);
}
