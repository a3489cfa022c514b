#include "scenario/TreeComboBox.h"

#include <QAbstractItemModel>
#include <QLineEdit>

const QString TreeComboBox::NEW_TREE = QStringLiteral("New decision tree");

TreeComboBox::TreeComboBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("TreeComboBox"));
    setInsertPolicy(QComboBox::InsertAtCurrent);
    setDuplicatesEnabled(false);
    connect(this, &QComboBox::editTextChanged, this, &TreeComboBox::OnEditTextChanged);
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TreeComboBox::OnCurrentIndexChanged);
}

void TreeComboBox::setItems(const QStringList& items)
{
    clear();
    addItems(items);
    setLineEdit(new QLineEdit(this));
    // A new tree's name is typed in full: completing it to an existing tree's name
    // would choose that tree instead.
    setCompleter(nullptr);
    OnCurrentIndexChanged(0);
}

void TreeComboBox::OnEditTextChanged(const QString& text)
{
    QAbstractItemModel* items = model();
    const int row = currentIndex();
    if (!items || row < 0 || row >= count() || itemText(row) == text)
        return;
    // The combo puts the item's text back into the field, which would move the cursor
    // to the end while the user types in the middle of the name.
    QLineEdit* edit = lineEdit();
    const int cursor = edit ? edit->cursorPosition() : -1;
    items->setData(items->index(row, modelColumn(), rootModelIndex()), text, Qt::EditRole);
    if (edit && edit->text() == text && cursor >= 0)
        edit->setCursorPosition(cursor);
}

void TreeComboBox::OnCurrentIndexChanged(int index)
{
    QLineEdit* edit = lineEdit();
    if (!model() || !edit)
        return;
    const int last = count() - 1;
    if (index < 0 || index > last)
        return;
    if (index == last) {
        if (itemText(last) == NEW_TREE)
            setEditText(QString());
        edit->setReadOnly(false);
    } else {
        if (itemText(last).isEmpty())
            setItemText(last, NEW_TREE);
        edit->setReadOnly(true);
    }
}
