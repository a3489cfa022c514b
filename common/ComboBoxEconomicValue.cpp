/*
 * Fills a combo box with the fields and two trailing entries, and turns each change of the current
 * item into signals that carry the cell's index.
 */
#include "common/ComboBoxEconomicValue.h"

#include "common/ComboBoxBorder.h"
#include "common/StaticValues.h"

ComboBoxEconomicValue::ComboBoxEconomicValue(QWidget* parent, const QModelIndex& index,
                                             const QList<QPair<oldb::Id, QString>>& fields)
    : QComboBox(parent), index_(index), fields_(fields)
{
    setObjectName(QStringLiteral("ComboBoxRecovery"));
    setInsertPolicy(QComboBox::InsertAtCurrent);
    setDuplicatesEnabled(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Connected before the items are added, so the slot already runs during filling, and the
    // border is set before the creator can connect to any signal.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ComboBoxEconomicValue::validation);
    // The first item added becomes current and is validated: an empty list leaves
    // "<none>" current, which turns the border red.
    for (const auto& field : fields_)
        addItem(field.second, QVariant::fromValue<uint>(field.first));
    addItem(StaticValues::NONE, QVariant::fromValue<uint>(0));
    addItem(tr("Add New"), QVariant::fromValue<uint>(0));
}

ComboBoxEconomicValue::~ComboBoxEconomicValue() = default;

void ComboBoxEconomicValue::validation(int actived)
{
    // Returns before the border is touched, so the cell keeps the validity of the previous choice.
    if (itemText(actived) == tr("Add New")) {
        emit addNewRequested(index_);
        return;
    }
    const bool none = actived == fields_.size() && itemText(actived) == StaticValues::NONE;
    if (setComboBoxInvalid(this, none))
        emit changeStatus(index_, !none);
    emit sendTextActived(currentText(), index_);
}
