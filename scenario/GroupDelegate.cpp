/*
 * Edits and paints the cells of the groups table. A name edit runs from createEditor, which
 * registers the line edit with its cell in editors_, through setEditorData and validateName to
 * setModelData, which hands the text to the model. The registration lets validateName, which knows
 * just its sender, report the right cell. Painting reads validity and membership back through the
 * model's roles.
 */
#include "scenario/GroupDelegate.h"

#include "common/RegExpValidation.h"
#include "common/TableRoles.h"
#include "data/ScenarioEditLock.h"
#include "scenario/EditorMarks.h"
#include "scenario/GroupModel.h"

#include <QLineEdit>
#include <QPainter>

GroupDelegate::GroupDelegate(GroupModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

GroupDelegate::~GroupDelegate() = default;

QWidget* GroupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    if (!ensureWidgetScenarioEditable(parent))
        return nullptr;
    if (index.column() != 0)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* edit = new QLineEdit(parent);
    // The validator lives as long as its editor.
    auto* validation = new RegExpValidation(edit);
    edit->setValidator(validation->validator(RegExpValidation::ShortName));
    // Stored before textChanged is connected, so the first validation, set off when setEditorData
    // fills in a name, already finds its cell.
    editors_.insert(edit, QPersistentModelIndex(index));
    // The pointer serves as a map key here: once destroyed is emitted the QLineEdit part is gone,
    // so it must not be dereferenced.
    connect(edit, &QObject::destroyed, this, [this, edit] { editors_.remove(edit); });
    connect(edit, &QLineEdit::textChanged, this, &GroupDelegate::validateName);
    return edit;
}

void GroupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setText(index.data(Qt::DisplayRole).toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void GroupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

void GroupDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

void GroupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() == 0) {
        if (!index.data(TableRoles::Valid).toBool()) {
            painter->save();
            painter->setPen(QPen(Qt::red, 2));
            // The 2-pixel pen straddles the outline, so the rectangle is pulled in by one pixel
            // per side to keep the frame inside the cell.
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
            painter->restore();
        }
        return;
    }
    if (option.showDecorationSelected && (option.state & QStyle::State_MouseOver)) {
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->save();
        // The text must match GroupModel's word exactly; anything other than "in" gets the red
        // tint.
        painter->fillRect(option.rect, text == QLatin1String("in") ? QColor(211, 255, 211) : QColor(255, 211, 211));
        // The tint covers the whole cell; the state stays readable on it.
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignCenter, text);
        painter->restore();
    }
}

void GroupDelegate::validateName(QString arg)
{
    // sender() is null when the slot is called directly and not by a signal; nothing is marked
    // then.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    const bool valid = !arg.isEmpty() && editormarks::isAccepted(edit, arg);
    if (editormarks::mark(edit, valid))
        emit isValidData(editors_.value(edit), valid);
}

void GroupDelegate::setDataActived(QString arg, QModelIndex index)
{
    if (!arg.isEmpty() && index.isValid())
        model_->setData(index, arg, Qt::EditRole);
}
