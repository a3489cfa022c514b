/*
 * Opens, fills and stores the cell editors of the production table, where capacities follow the
 * three range columns. A capacity can be a marker instead of a number: unlimited is edited as an
 * empty line, unset as the text shown. capacityEditorText maps the shown text to the editor's
 * text, and setModelData calls it again to tell an untouched editor from an edited one. A
 * timeframe choice goes to the model through setDataActived without waiting for the commit.
 */
#include "scenario/ProductionDelegate.h"

#include "common/NumberTexts.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "data/ComboBoxTimeframe.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/ProductionModel.h"

#include <QLineEdit>

#include <limits>

namespace {

// A column past Timeframe is treated as a capacity.
enum RangeColumn { From = 0, To = 1, Timeframe = 2 };

}  // namespace

ProductionDelegate::ProductionDelegate(ProductionModel* model, QObject* parent)
    : PeriodTableDelegate(parent), model_(model)
{
}

ProductionDelegate::~ProductionDelegate() = default;

void ProductionDelegate::setMarkerTexts(const QString& unlimitedText, const QString& endText)
{
    // Set the markers before editing starts. They are read when an editor is filled and again when
    // it commits, so a change in between could make an untouched capacity look edited.
    unlimitedText_ = unlimitedText;
    endText_ = endText;
}

QString ProductionDelegate::capacityEditorText(const QString& shown) const
{
    // Either spelling of unlimited opens as an empty line, which setModelData reads back as
    // unlimited.
    if (shown == StaticValues::UNLIMITED || shown == unlimitedText_)
        return QString();
    // "<none>" opens as it is shown.
    return periodtable::plainNumberText(shown);
}

QWidget* ProductionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (!model_ || !ensureWidgetScenarioEditable(parent))
        return nullptr;
    auto* self = const_cast<ProductionDelegate*>(this);
    switch (index.column()) {
    // From gets Qt's default editor, with no check connected to its text.
    case From: return QStyledItemDelegate::createEditor(parent, option, index);
    case To: {
        QLineEdit* edit = periodtable::createValidatedEditor(parent, RegExpValidation::IntegerTo999);
        connect(edit, &QLineEdit::textChanged, self, &ProductionDelegate::validatePeriodsTo);
        return edit;
    }
    case Timeframe: {
        ComboBoxTimeframe* box = createComboBoxTimeframe(parent, index);
        connect(box, &ComboBoxTimeframe::sendTextActived, self, &ProductionDelegate::setDataActived);
        return box;
    }
    default: {
        QLineEdit* edit = periodtable::createValidatedEditor(parent, RegExpValidation::PositiveNumber);
        connect(edit, &QLineEdit::textChanged, self, &ProductionDelegate::validateLongDouble);
        return edit;
    }
    }
}

void ProductionDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString shown = index.data(Qt::DisplayRole).toString();
    if (index.column() == Timeframe) {
        periodtable::setTimeframeEditorText(qobject_cast<ComboBoxTimeframe*>(editor), shown);
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    switch (index.column()) {
    case From: edit->setText(shown); return;
    case To: edit->setText(periodtable::toEditorText(shown, endText_)); return;
    default: edit->setText(capacityEditorText(shown)); return;
    }
}

void ProductionDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!model)
        return;
    if (index.column() == Timeframe) {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, periodtable::timeframeEditorValue(box), Qt::EditRole);
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    // Timeframe has already returned, so this branch serves From and To; their text goes to the
    // model as typed.
    if (index.column() < ProductionModel::kRangeColumns) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    const QString text = edit->text().trimmed();
    // Unchanged, the capacity stays as it is: an unset one must not turn into 0.
    if (text == capacityEditorText(index.data(Qt::DisplayRole).toString()) || text == StaticValues::NONE)
        return;
    if (text.isEmpty()) {
        model->setData(index, std::numeric_limits<double>::infinity(), Qt::EditRole);
        return;
    }
    // Text that readPlainNumber cannot read is stored as 0 rather than refused.
    model->setData(index, readPlainNumber(text).value_or(0.0), Qt::EditRole);
}

void ProductionDelegate::setDataActived(const QString& text, const QModelIndex& index)
{
    // Has to run from the box's signal, since sender() is null in a direct call.
    periodtable::writeTimeframeChoice(sender(), model_, text, index);
}
