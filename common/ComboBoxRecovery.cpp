/*
 * Offers the fields plus a last entry whose text the user replaces by typing a constant. A choice
 * sets the entry mode and is then validated and reported; typed text is first written into the
 * current item, where validation reads it by index. The two free functions hold the entry mode and
 * work on any QComboBox.
 */
#include "common/ComboBoxRecovery.h"

#include "common/ComboBoxBorder.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"

#include <QRegExpValidator>
#include <QTableView>

namespace {

const QString kConstantTip = QStringLiteral("Valid values: 0.00 to 1.00.");

bool isEmptyConstant(const QString& text)
{
    return text.isEmpty() || text == StaticValues::ADD_CONSTANT;
}

}  // namespace

ComboBoxRecovery::ComboBoxRecovery(QWidget* parent, const QModelIndex& index,
                                   const QList<QPair<oldb::Id, QString>>& fields)
    : QComboBox(parent), index_(index)
{
    setObjectName(QStringLiteral("ComboBoxRecovery"));
    setInsertPolicy(QComboBox::InsertAtCurrent);
    setDuplicatesEnabled(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (const auto& field : fields)
        addItem(field.second, QVariant::fromValue<uint>(field.first));
    addItem(StaticValues::ADD_CONSTANT, QVariant::fromValue<uint>(0));
    setCurrentIndex(0);
    // Without fields, index 0 is already the constant entry, so the editor opens ready for typing
    // and the validation below turns it red.
    setConstantEntryMode(this, 0);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &ComboBoxRecovery::setComboBoxEditable);
    connect(this, &QComboBox::editTextChanged, this, &ComboBoxRecovery::setTextPosition);
    recoveryValidation(0);
}

ComboBoxRecovery::~ComboBoxRecovery() = default;

void ComboBoxRecovery::setComboBoxEditable(int actived)
{
    setConstantEntryMode(this, actived);
    recoveryValidation(actived);
    emit sendTextActived(currentText(), index_);
}

void ComboBoxRecovery::setTextPosition(QString text)
{
    if (text == StaticValues::ADD_CONSTANT) {
        // With no item current, clearing the text cannot overwrite the entry's label in the list.
        setCurrentIndex(-1);
        setEditText(QString());
    } else {
        setItemText(currentIndex(), text);
    }
    recoveryValidation(currentIndex());
}

void ComboBoxRecovery::recoveryValidation(int actived)
{
    const bool emptyConstant = actived == count() - 1 && isEmptyConstant(itemText(actived));
    if (setComboBoxInvalid(this, emptyConstant))
        emit changeStatus(index_, !emptyConstant);
    if (actived != currentIndex())
        return;
    const QString text = currentText();
    // Clearing runs setTextPosition, which empties the item and validates again before this call
    // goes on to report the label it read first.
    if (text == StaticValues::ADD_CONSTANT)
        setEditText(QString());
    emit sendTextActived(text, index_);
}

void setConstantEntryMode(QComboBox* comboBox, int index)
{
    if (!comboBox)
        return;
    // The constant entry is known by its last position, because typing replaces its label: with
    // three fields, index 3 stays the constant even when it reads "0.35".
    if (index == comboBox->count() - 1) {
        comboBox->setEditable(true);
        comboBox->setToolTip(kConstantTip);
        // Owned by the box, made once however often the constant entry is chosen.
        auto* validation = comboBox->findChild<RegExpValidation*>(QString(), Qt::FindDirectChildrenOnly);
        if (!validation)
            validation = new RegExpValidation(comboBox);
        comboBox->setValidator(validation->validator(RegExpValidation::ZeroToOne));
    } else if (comboBox->isEditable()) {
        comboBox->setToolTip(QString());
        // The editor's parent is the view's viewport.
        QWidget* viewport = comboBox->parentWidget();
        // Focus moves to the table before setEditable(false) deletes the line edit that may hold
        // it.
        if (auto* view = qobject_cast<QTableView*>(viewport ? viewport->parentWidget() : nullptr))
            view->setFocus(Qt::OtherFocusReason);
        comboBox->setEditable(false);
    }
}

// setCurrentIndex does not emit activated(), so the entry mode is set here explicitly. The bare
// label becomes an empty text, while "0.5" is stored as it is.
void setConstantItemText(QComboBox* comboBox, const QString& text)
{
    if (!comboBox)
        return;
    const int constant = comboBox->count() - 1;
    comboBox->setCurrentIndex(constant);
    setConstantEntryMode(comboBox, constant);
    comboBox->setItemText(constant, text == StaticValues::ADD_CONSTANT ? QString() : text);
}
