/*
 * Edits and paints the cells of a bounds table, picking the behaviour from the column kind that
 * the model reports. A bound goes round as text: createEditor opens a line edit, setEditorData
 * fills it from the shown text, and setModelData compares the result with that same text before it
 * sends a number or an infinity to the model. Weight columns go to three virtual hooks that do
 * nothing here.
 */
#include "scenario/RouteBoundsDelegate.h"

#include "common/NumberTexts.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "data/ScenarioEditLock.h"
#include "scenario/EditorMarks.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/RouteBoundsModel.h"

#include <QLineEdit>

#include <limits>

RouteBoundsDelegate::RouteBoundsDelegate(RouteBoundsModel* model, QObject* parent)
    : PeriodTableDelegate(parent), model_(model)
{
}

RouteBoundsDelegate::~RouteBoundsDelegate() = default;

// Used both to fill the editor and to detect an unchanged one in setModelData, so both sides must
// keep using this one conversion.
QString RouteBoundsDelegate::boundEditorText(const QString& shown)
{
    if (shown == StaticValues::UNCONSTRAINED)
        return QString();
    return periodtable::plainNumberText(shown);
}

QWidget* RouteBoundsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    // model_ is a QPointer and turns null once the model is destroyed. The edit lock is asked
    // before a widget exists, and a null return makes the view open no editor.
    if (!model_ || !ensureWidgetScenarioEditable(parent))
        return nullptr;
    switch (model_->columnKind(index.column())) {
    case RouteBoundsModel::RangeColumn: return QStyledItemDelegate::createEditor(parent, option, index);
    case RouteBoundsModel::WeightColumn: return createWeightEditor(parent, index);
    default: {
        QLineEdit* edit = periodtable::createValidatedEditor(parent, RegExpValidation::SignedNumber);
        connect(edit, &QLineEdit::textChanged, this, &RouteBoundsDelegate::validateDouble);
        return edit;
    }
    }
}

void RouteBoundsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (!model_)
        return;
    switch (model_->columnKind(index.column())) {
    case RouteBoundsModel::RangeColumn: return;
    case RouteBoundsModel::WeightColumn: setWeightEditorData(editor, index); return;
    default:
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(boundEditorText(index.data(Qt::DisplayRole).toString()));
        return;
    }
}

void RouteBoundsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!model_ || !model)
        return;
    const int kind = model_->columnKind(index.column());
    if (kind == RouteBoundsModel::RangeColumn)
        return;
    if (kind == RouteBoundsModel::WeightColumn) {
        setWeightModelData(editor, model, index);
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    const QString text = edit->text().trimmed();
    // The shown text is rounded: writing it back unchanged would alter the stored value.
    if (text == boundEditorText(index.data(Qt::DisplayRole).toString()) && !text.isEmpty())
        return;
    // An empty text gets this far even if the cell was already unconstrained; having no number, it
    // goes on to the infinity below.
    if (const std::optional<double> value = readPlainNumber(text)) {
        model->setData(index, *value, Qt::EditRole);
        return;
    }
    const double inf = std::numeric_limits<double>::infinity();
    // Emptying a maximum of 12 stores plus infinity, emptying a minimum of 12 stores minus
    // infinity; the model shows either one as unconstrained.
    model->setData(index, kind == RouteBoundsModel::UpperBound ? inf : -inf, Qt::EditRole);
}

void RouteBoundsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString shown = index.data(Qt::DisplayRole).toString();
    if (shown == StaticValues::UNCONSTRAINED)
        periodtable::paintUnsetWord(painter, option, shown);
    else
        QStyledItemDelegate::paint(painter, option, index);
    // Drawn last so that the frame lies over the cell's content.
    periodtable::paintInvalidFrame(painter, option, index);
}

void RouteBoundsDelegate::validateDouble(const QString& text)
{
    // sender() is only set when a signal of the line edit calls this slot; a direct call finds no
    // sender and marks nothing.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    editormarks::mark(edit, !text.isEmpty() && edit->hasAcceptableInput());
}

// A table whose model has a weight column must override this and the two methods below together,
// because the base versions open no editor and move no data.
QWidget* RouteBoundsDelegate::createWeightEditor(QWidget*, const QModelIndex&) const
{
    return nullptr;
}

void RouteBoundsDelegate::setWeightEditorData(QWidget*, const QModelIndex&) const {}

void RouteBoundsDelegate::setWeightModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}
