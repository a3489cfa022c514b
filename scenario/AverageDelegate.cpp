/*
 * Gives weight cells a combo box filled from the AverageModel: createWeightEditor makes it,
 * setWeightEditorData selects the stored weight and setWeightModelData writes the chosen id back.
 * The box's request for a new field is passed on as addNewRequest.
 */
#include "scenario/AverageDelegate.h"

#include "common/ComboBoxEconomicValue.h"
#include "scenario/AverageModel.h"
#include "scenario/PeriodTableKit.h"

AverageDelegate::AverageDelegate(AverageModel* model, QObject* parent) : RouteBoundsDelegate(model, parent) {}

AverageDelegate::~AverageDelegate() = default;

// Gives null when there is no model or it is of another class; createWeightEditor then opens no
// editor.
AverageModel* AverageDelegate::averageModel() const
{
    return qobject_cast<AverageModel*>(model_.data());
}

QWidget* AverageDelegate::createWeightEditor(QWidget* parent, const QModelIndex& index) const
{
    AverageModel* model = averageModel();
    if (!model)
        return nullptr;
    auto* box = new ComboBoxEconomicValue(parent, index, model->weightChoices());
    connect(box, &ComboBoxEconomicValue::addNewRequested, this, &AverageDelegate::onAddNewRequested);
    return box;
}

void AverageDelegate::setWeightEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<ComboBoxEconomicValue*>(editor);
    if (!box)
        return;
    const int item = periodtable::fieldItemOf(box, index.data(Qt::DisplayRole).toString());
    // The editor opens on the stored weight without asking for a new field.
    const bool blocked = box->blockSignals(true);
    box->setCurrentIndex(item);
    // Restores the earlier state instead of forcing false, so a block set by a caller survives.
    box->blockSignals(blocked);
}

void AverageDelegate::setWeightModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // An item whose data is not a number gives 0, the value for no weight.
    if (auto* box = qobject_cast<ComboBoxEconomicValue*>(editor))
        model->setData(index, QVariant::fromValue<uint>(box->currentData(Qt::UserRole).toUInt()), Qt::EditRole);
}

void AverageDelegate::onAddNewRequested()
{
    emit addNewRequest();
}
