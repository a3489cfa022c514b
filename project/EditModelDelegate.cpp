/*
 * Paints an outline over the cells that the table marks through OutlineRole and gives the Unit
 * column a combo box, leaving the editors of other columns to the base class. An edit passes
 * through createEditor, setEditorData and setModelData, and the last hands the chosen text to the
 * model's setData. isUnitColumn asks the table for the column's key, since a column's position
 * depends on which columns are shown.
 */
#include "project/EditModelDelegate.h"

#include "project/EditModelTable.h"

#include <QComboBox>
#include <QPainter>
#include <QPen>

EditModelDelegate::EditModelDelegate(QObject* parent, EditModelTable* table)
    : QStyledItemDelegate(parent), table_(table)
{
}

bool EditModelDelegate::isUnitColumn(const QModelIndex& index) const
{
    return table_ && table_->keyOfColumn(index.column()) == EditModelTable::Unit;
}

void EditModelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base paints first so that the outline ends up on top of the cell's background.
    QStyledItemDelegate::paint(painter, option, index);
    if (!table_ || !table_->data(index, EditModelTable::OutlineRole).toBool())
        return;
    // Saved and restored because the view uses the same painter for the next cells.
    painter->save();
    painter->setPen(QPen(Qt::green, 2));
    painter->drawRect(option.rect);
    painter->restore();
}

QWidget* EditModelDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    if (!isUnitColumn(index))
        return QStyledItemDelegate::createEditor(parent, option, index);
    // The table offers no edit data, so the base would make a line edit: the unit is
    // a choice of two.
    auto* editor = new QComboBox(parent);
    editor->addItems({QStringLiteral("%"), QStringLiteral("ppm")});
    return editor;
}

void EditModelDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!isUnitColumn(index) || !editor) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    if (!box)
        return;
    // Read as display text, since the table returns nothing for the edit role. A unit that is not
    // in the list gives index -1, which leaves the box without a choice.
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        return;
    }
    // The box from createEditor has no empty entry, so a field without a unit text starts at "ppm"
    // (index 1): MatchFixedString ignores case.
    const int empty = box->findText(QString(), Qt::MatchExactly);
    box->setCurrentIndex(empty >= 0 ? empty : box->findText(QStringLiteral("PPM"), Qt::MatchFixedString));
}

void EditModelDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!isUnitColumn(index) || !editor) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (!box || !model)
        return;
    const QString text = box->currentText();
    model->setData(index, text.isEmpty() ? QStringLiteral("%") : text, Qt::EditRole);
}

void EditModelDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const
{
    if (editor)
        editor->setGeometry(option.rect);
}
