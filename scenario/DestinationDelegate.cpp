/*
 * Edits and paints the cells of the destinations table, choosing the editor by the model's column
 * kind. createEditor makes the widget, setEditorData fills it from the display text and
 * setModelData turns its content back into a value for the model. While a name or stockpile edit
 * is open, textChanged runs validateName or validateStockLimit, which mark the widget; name
 * results can also go out with the cell's index, kept in editors_. Painting adds a red frame or a
 * grey placeholder over the standard cell.
 */
#include "scenario/DestinationDelegate.h"

#include "common/ComboBoxRecovery.h"
#include "common/NumberTexts.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "data/ConstraintsGeneral.h"
#include "data/ScenarioEditLock.h"
#include "scenario/DestinationModel.h"
#include "scenario/EditorMarks.h"

#include <QLineEdit>
#include <QLocale>
#include <QPainter>

namespace {

const QColor kPlaceholderGrey(160, 160, 160);

}  // namespace

DestinationDelegate::DestinationDelegate(DestinationModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

DestinationDelegate::~DestinationDelegate() = default;

QLineEdit* DestinationDelegate::createLineEdit(QWidget* parent, const QModelIndex& index, int validatorKey) const
{
    auto* edit = new QLineEdit(parent);
    // The validator lives as long as its editor.
    auto* validation = new RegExpValidation(edit);
    edit->setValidator(validation->validator(validatorKey));
    // Ties the edit to its cell so that validateName can report the index. A persistent index
    // follows the cell when rows are inserted or removed.
    editors_.insert(edit, QPersistentModelIndex(index));
    // The pointer serves as a key alone, since the edit is already being destroyed. With this as
    // context, the connection ends with the delegate.
    connect(edit, &QObject::destroyed, this, [this, edit] { editors_.remove(edit); });
    return edit;
}

QWidget* DestinationDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    // Comes first because opening a stockpile editor can itself change the scenario.
    if (!ensureWidgetScenarioEditable(parent))
        return nullptr;
    const SharedScenario scenario = model_->scenario();
    switch (model_->columnKind(index.column())) {
    case DestinationModel::NameColumn: {
        QLineEdit* edit = createLineEdit(parent, index, RegExpValidation::ShortName);
        // Connected before setEditorData runs, so loading a stored name validates it too.
        connect(edit, &QLineEdit::textChanged, this, &DestinationDelegate::validateName);
        return edit;
    }
    case DestinationModel::RecoveryColumn:
        return new ComboBoxRecovery(parent, index, scenario->getRecoveryVariableNames(0));
    case DestinationModel::StockpileColumn: {
        // A stockpile limit only means something with stockpiling on: opening the
        // editor switches it on, even when the edit is then cancelled.
        const oldb::Id destination = model_->destinationAt(index.row());
        // Destinations of another type get the editor without this switch.
        if (scenario->getDestinationType(destination) == int(oldb::DestinationType::PROCESS)) {
            if (const QSharedPointer<ConstraintsGeneral> general = scenario->getGeneral())
                general->stockPileGroup_toggled(true);
            scenario->updatedEconomics(true);
        }
        QLineEdit* edit = createLineEdit(parent, index, RegExpValidation::PositiveNumber);
        connect(edit, &QLineEdit::textChanged, this, &DestinationDelegate::validateStockLimit);
        return edit;
    }
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void DestinationDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    switch (model_->columnKind(index.column())) {
    case DestinationModel::RecoveryColumn:
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const int found = combo->findText(text);
            // A text that is not among the items, such as a constant, is shown through
            // setConstantItemText. ADD_CONSTANT takes the same path even when the list contains
            // it.
            if (found < 0 || text == StaticValues::ADD_CONSTANT)
                setConstantItemText(combo, text);
            else
                combo->setCurrentIndex(found);
        }
        return;
    case DestinationModel::StockpileColumn:
        // An unlimited stockpile opens as an empty edit, and setModelData maps an empty edit back
        // to UNLIMITED; the two conversions must change together.
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(text == StaticValues::UNLIMITED ? QString() : normalizeNumberText(text));
        return;
    default:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(text);
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
}

void DestinationDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    switch (model_->columnKind(index.column())) {
    case DestinationModel::RecoveryColumn:
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QString text = combo->currentText();
            // A field is sent as its uint id and a constant as text: an item with id 7 gives uint
            // 7, while "0.85" on an item without an id yields 0 here and is sent as the string.
            const uint id = combo->itemData(combo->currentIndex(), Qt::UserRole).toUInt();
            if (text.isEmpty())
                model->setData(index, QString(), Qt::EditRole);
            else if (id != 0)
                model->setData(index, QVariant::fromValue<uint>(id), Qt::EditRole);
            else
                model->setData(index, text, Qt::EditRole);
        }
        return;
    case DestinationModel::StockpileColumn:
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            const QString text = edit->text();
            model->setData(index, text.isEmpty() ? StaticValues::UNLIMITED : formatLocaleNumber(text), Qt::EditRole);
        }
        return;
    default:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            model->setData(index, edit->text(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
}

void DestinationDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

void DestinationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // A model that returns nothing for this role counts as not valid. The pen is 2 wide and
    // straddles the outline, so the inset of 1 keeps the frame inside the cell: a line centred on
    // 1 covers 0 to 2.
    if (!index.data(TableRoles::Valid).toBool()) {
        painter->save();
        painter->setPen(QPen(Qt::red, 2));
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
    // Drawn last on a filled background, so it covers both the text of the base class and the red
    // frame.
    if (index.data(Qt::DisplayRole).toString() == DestinationModel::NOT_APPLICABLE) {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(kPlaceholderGrey);
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignCenter, DestinationModel::NOT_APPLICABLE);
        painter->restore();
    }
}

void DestinationDelegate::validateName(QString arg)
{
    // The slot learns which edit changed from sender(), so it has to be reached through that
    // edit's signal.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    const bool valid = !arg.isEmpty() && editormarks::isAccepted(edit, arg);
    if (editormarks::mark(edit, valid))
        emit isValidData(editors_.value(edit), valid);
}

void DestinationDelegate::validateStockLimit(QString arg)
{
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    const std::optional<double> limit = readPlainNumber(arg);
    // The parse is tested before *limit is read, which would be undefined on an empty optional.
    // "250" passes the number tests; "0" fails because the limit must be above zero.
    const bool valid = !arg.isEmpty() && limit && *limit > 0.0 && editormarks::isAccepted(edit, arg);
    editormarks::mark(edit, valid);
}

void DestinationDelegate::setDataActived(QString arg, QModelIndex index)
{
    // Writes to the model without an editor, so the validators do not see the text. Empty text is
    // ignored and does not clear the cell.
    if (!arg.isEmpty() && index.isValid())
        model_->setData(index, arg, Qt::EditRole);
}
