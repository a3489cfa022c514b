/*
 * Turns the last entry of a combo box into a name field: choosing it makes the box editable and
 * the typed text is written back into that entry, while another choice ends editing. The new-name
 * entry is known by its row, so it must stay last. An empty style sheet stands for a valid row,
 * and a change of it is reported through changeStatus.
 */
#include "scenario/DestinationListCombobox.h"

#include "common/RegExpValidation.h"
#include "common/StaticValues.h"

#include <QEvent>
#include <QLineEdit>

namespace {

const QString kNameTip = QStringLiteral("Valid values: 3 or more caracteres, without repeating previous names");
constexpr int kShortestName = 3;

}  // namespace

QString DestinationListCombobox::addNewName()
{
    return tr("<add new name>");
}

DestinationListCombobox::DestinationListCombobox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("ComboBoxAddDestination"));
    // Enter then overwrites the current entry; the default policy would append one and push the
    // new-name entry off the last row.
    setInsertPolicy(QComboBox::InsertAtCurrent);
    setDuplicatesEnabled(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    installEventFilter(this);
}

DestinationListCombobox::~DestinationListCombobox() = default;

void DestinationListCombobox::setComboBoxEditable(int index)
{
    if (index >= 0 && index == count() - 1) {
        setEditable(true);
        setCompleter(nullptr);
        setToolTip(kNameTip);
        // Owned by the list, made once however often the last entry is chosen.
        auto* validation = findChild<RegExpValidation*>(QString(), Qt::FindDirectChildrenOnly);
        if (!validation)
            validation = new RegExpValidation(this);
        setValidator(validation->validator(RegExpValidation::ExpressionText));
        // Ending editing destroys the line edit, so completer, validator and filter have to be set
        // anew each time.
        lineEdit()->installEventFilter(this);
    } else if (isEditable()) {
        setToolTip(QString());
        emit focusOut();
        setEditable(false);
    }
    validation(index);
    emit sendTextActived(currentText(), lastValidatedRow_);
}

void DestinationListCombobox::validation(int index)
{
    lastValidatedRow_ = index;
    const QString text = itemText(index);
    const bool invalid = text.size() < kShortestName || text == addNewName();
    if (index >= 0 && index == count() - 1 && invalid) {
        if (styleSheet().isEmpty()) {
            setStyleSheet(StaticValues::COMBO_BOX_ERROR_STYLE);
            emit changeStatus(index, false);
        }
    } else if (!styleSheet().isEmpty()) {
        setStyleSheet(QString());
        emit changeStatus(index, true);
    }
    if (index != currentIndex())
        return;
    if (currentText() == addNewName()) {
        // With editTextChanged connected to setTextPosition, clearing the field empties the
        // entry's own text as well.
        setEditText(QString());
        emit changeStatus(index, false);
    }
    emit sendTextActived(currentText(), index);
}

void DestinationListCombobox::setTextPosition(QString text)
{
    if (text == addNewName()) {
        setCurrentIndex(-1);
        setEditText(QString());
    } else if (currentIndex() >= 0) {
        setItemText(currentIndex(), text);
    }
    validation(currentIndex());
}

bool DestinationListCombobox::eventFilter(QObject* watched, QEvent* event)
{
    // The box filters its own events too; the object name keeps its own focus from counting as
    // that of the line edit.
    if (event->type() == QEvent::FocusIn && !watched->objectName().contains(QLatin1String("ComboBoxAddDestination")))
        setComboBoxEditable(currentIndex());
    return QComboBox::eventFilter(watched, event);
}
