/*
 * Chooses, fills and reads the editors of the period table, led by the kind and sub-column the
 * model gives for a column. An edit runs from createEditor through setEditorData, which notes the
 * opening state of line edits and timeframe boxes in the kOpenedWith property, to setModelData,
 * which skips the write when nothing changed. Timeframe and weight boxes can also write earlier,
 * through setDataActived. unsetWord and setModelData must agree for each kind: the word that opens
 * as an empty editor and the infinity written for an emptied one stand for the same unset value.
 */
#include "scenario/PeriodDelegate.h"

#include "common/ComboBoxEconomicValue.h"
#include "common/NumberTexts.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "data/ComboBoxTimeframe.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodModel.h"
#include "scenario/PeriodTableKit.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// What a line edit showed, or the years a timeframe editor stood for, when it opened:
// closed unchanged, it writes nothing.
const char* const kOpenedWith = "openedWith";

bool isBoundKind(int kind, int subColumn)
{
    // For the average kinds the Weight sub-column is left to isWeightKind; a sum column counts as
    // a bound whatever its sub-column is.
    const bool average = kind == PeriodModel::DestinationAverage || kind == PeriodModel::GroupAverage;
    const bool sum = kind == PeriodModel::DestinationSum || kind == PeriodModel::GroupSum;
    return (average && subColumn != PeriodModel::Weight) || sum;
}

bool isWeightKind(int kind, int subColumn)
{
    return (kind == PeriodModel::DestinationAverage || kind == PeriodModel::GroupAverage) &&
           subColumn == PeriodModel::Weight;
}

/// The years a timeframe editor stands for, read as the model reads a written value.
double timeframeYears(const QComboBox* box)
{
    // An entry that yields no number counts as 0 before timeframeValue is applied, so the
    // comparison with the opening state has a number on both sides.
    return periodtable::timeframeValue(periodtable::shownNumberOr(periodtable::timeframeEditorValue(box), 0.0));
}

}  // namespace

PeriodDelegate::PeriodDelegate(QObject* parent, PeriodModel* model, SharedScenario scenario)
    : PeriodTableDelegate(parent), model_(model), scenario_(std::move(scenario))
{
    if (scenario_) {
        try {
            // Read once, for all weight boxes opened later. A failure leaves them an empty list
            // and does not stop the delegate from being built.
            weights_ = scenario_->averageVariableNames(scenario_->getModelId());
        } catch (...) {
            weights_.clear();
        }
    }
}

PeriodDelegate::~PeriodDelegate() = default;

QWidget* PeriodDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const
{
    if (!model_ || !scenario_ || !ensureWidgetScenarioEditable(parent))
        return nullptr;
    auto* self = const_cast<PeriodDelegate*>(this);
    const int kind = model_->kindAt(index.column());
    const int sub = model_->subColumnAt(index.column());
    switch (kind) {
    case PeriodModel::RangeTo: {
        QLineEdit* edit = periodtable::createValidatedEditor(parent, RegExpValidation::IntegerTo999);
        connect(edit, &QLineEdit::textChanged, self, &PeriodDelegate::validatePeriodsTo);
        return edit;
    }
    case PeriodModel::RangeTimeframe: {
        ComboBoxTimeframe* box = createComboBoxTimeframe(parent, index);
        connect(box, &ComboBoxTimeframe::sendTextActived, self, &PeriodDelegate::setDataActived);
        return box;
    }
    case PeriodModel::DestinationCapacity:
    case PeriodModel::GroupCapacity: {
        QLineEdit* edit = periodtable::createValidatedEditor(parent, RegExpValidation::PositiveNumber);
        connect(edit, &QLineEdit::textChanged, self, &PeriodDelegate::validateLongDouble);
        return edit;
    }
    case PeriodModel::EconomicValue:
        // These names are fetched at each opening, unlike the weight names. No signal is connected
        // to setDataActived, so the choice is written when the view commits the editor through
        // setModelData.
        return new ComboBoxEconomicValue(parent, index, scenario_->economicVariableNames(scenario_->getModelId()));
    case PeriodModel::MiningWidth:
    case PeriodModel::MiningLength:
    case PeriodModel::BottomWidth:
    // These have no validator, so any text can reach setModelData, which must cope with one that
    // is no number.
    case PeriodModel::VerticalAdvance: return new QLineEdit(parent);
    default: break;
    }
    if (isWeightKind(kind, sub)) {
        auto* box = new ComboBoxEconomicValue(parent, index, weights_);
        connect(box, &ComboBoxEconomicValue::sendTextActived, self, &PeriodDelegate::setDataActived);
        return box;
    }
    if (isBoundKind(kind, sub)) {
        QLineEdit* edit = periodtable::createValidatedEditor(parent, RegExpValidation::SignedNumber);
        connect(edit, &QLineEdit::textChanged, self, &PeriodDelegate::validateDoubleValues);
        return edit;
    }
    // From and the surfaces are not edited here.
    return nullptr;
}

// Gives the display text that setEditorData turns into an empty editor. It has to equal the
// model's wording exactly, or the word itself would be passed to plainNumberText as if it were a
// number.
QString PeriodDelegate::unsetWord(const QModelIndex& index) const
{
    const int kind = model_->kindAt(index.column());
    switch (kind) {
    case PeriodModel::RangeTo: return QStringLiteral("<end>");
    case PeriodModel::DestinationCapacity:
        // Pairs with the empty case in setModelData: type 0 is unset at minus infinity, every
        // other type at plus infinity.
        return scenario_->getDestinationType(model_->routeAt(index.column())) == 0 ? StaticValues::NONE
                                                                                   : StaticValues::UNLIMITED;
    case PeriodModel::GroupCapacity: return StaticValues::UNLIMITED;
    case PeriodModel::MiningWidth:
    case PeriodModel::MiningLength:
    case PeriodModel::BottomWidth: return StaticValues::NONE;
    case PeriodModel::VerticalAdvance: return StaticValues::UNLIMITED;
    default: return StaticValues::UNCONSTRAINED;
    }
}

void PeriodDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (!model_ || !scenario_)
        return;
    const QString shown = index.data(Qt::DisplayRole).toString();
    const int kind = model_->kindAt(index.column());
    if (auto* box = qobject_cast<ComboBoxTimeframe*>(editor)) {
        // Filling the box must not count as a choice: without the blocker, a signal sent here
        // could reach setDataActived and write the cell merely because it was opened.
        const QSignalBlocker quiet(box);
        periodtable::setTimeframeEditorText(box, shown);
        // Noted after the text is set, because the years are read from the box itself.
        box->setProperty(kOpenedWith, timeframeYears(box));
        return;
    }
    if (auto* box = qobject_cast<ComboBoxEconomicValue*>(editor)) {
        const QSignalBlocker quiet(box);
        const int item = box->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // findText gives -1 for a text that is not in the list; the box then keeps its current
        // entry, as it does for entry 0.
        if (item > 0)
            box->setCurrentIndex(item);
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    QString text;
    // From is never blanked, whatever it shows, since it has no unset word of its own.
    if (kind == PeriodModel::RangeFrom || shown != unsetWord(index))
        text = periodtable::plainNumberText(shown);
    edit->setText(text);
    // An empty text still makes a valid property, so setModelData recognises an unset cell that is
    // closed empty and leaves it unset.
    edit->setProperty(kOpenedWith, text);
}

void PeriodDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!model || !model_ || !scenario_)
        return;
    const int kind = model_->kindAt(index.column());
    const int sub = model_->subColumnAt(index.column());
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // The value decides, not the entry: an unset cell opens on the first entry, and a
        // custom timeframe is typed without changing the entry.
        if (kind == PeriodModel::RangeTimeframe) {
            if (timeframeYears(box) != box->property(kOpenedWith).toDouble())
                model->setData(index, periodtable::timeframeEditorValue(box), Qt::EditRole);
            return;
        }
        const QVariant chosen = box->currentData(Qt::UserRole);
        // With field 7 stored and still chosen nothing is written. This also avoids a second write
        // on closing when setDataActived has already stored the weight.
        if (storedFieldId(index) != std::optional<oldb::Id>(chosen.toUInt()))
            model->setData(index, chosen, Qt::EditRole);
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    const QString text = edit->text().trimmed();
    if (edit->property(kOpenedWith).isValid() && text == edit->property(kOpenedWith).toString())
        return;
    // Period numbers go on as text, an emptied To included; reading them is left to the model.
    if (kind == PeriodModel::RangeTo || kind == PeriodModel::RangeFrom) {
        model->setData(index, text, Qt::EditRole);
        return;
    }
    double value = 0.0;
    if (text.isEmpty()) {
        // An emptied cell becomes unset, not 0. An upper bound goes to plus infinity and any other
        // bound to minus infinity; a destination capacity goes to minus infinity for type 0 and to
        // plus infinity otherwise, and the mining widths and lengths go to minus infinity.
        const bool unlimited =
            (kind == PeriodModel::DestinationCapacity &&
             scenario_->getDestinationType(model_->routeAt(index.column())) != 0) ||
            kind == PeriodModel::GroupCapacity || kind == PeriodModel::VerticalAdvance ||
            (isBoundKind(kind, sub) && sub == PeriodModel::UpperBound);
        value = unlimited ? kInf : -kInf;
    } else {
        // A text that cannot be read, such as "abc", is stored as 0 and not as unset.
        value = readPlainNumber(text).value_or(0.0);
    }
    model->setData(index, value, Qt::EditRole);
}

void PeriodDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // Just these two words replace the base painting; "<unlimited>" and "<end>" are drawn like
    // ordinary values.
    if (text == StaticValues::UNCONSTRAINED || text == StaticValues::NONE)
        periodtable::paintUnsetWord(painter, option, text);
    else
        QStyledItemDelegate::paint(painter, option, index);
    // Comes after either way of painting, so the frame lies on top of the cell.
    periodtable::paintInvalidFrame(painter, option, index);
}

void PeriodDelegate::setDataActived(const QString& text, const QModelIndex& index)
{
    // The box is known only as the signal's sender, so a direct call finds none and writes
    // nothing.
    auto* box = qobject_cast<QComboBox*>(sender());
    if (text.isEmpty() || !index.isValid() || !box || !model_)
        return;
    const int kind = model_->kindAt(index.column());
    if (kind == PeriodModel::RangeTimeframe) {
        model_->setData(index, periodtable::timeframeEditorValue(box), Qt::EditRole);
        // The written choice is the editor's new starting point.
        box->setProperty(kOpenedWith, timeframeYears(box));
    } else if (isWeightKind(kind, model_->subColumnAt(index.column()))) {
        model_->setData(index, box->currentData(Qt::UserRole), Qt::EditRole);
    }
}

std::optional<oldb::Id> PeriodDelegate::storedFieldId(const QModelIndex& index) const
{
    // The caller must have checked model_ and scenario_, as setModelData does; neither is tested
    // again here.
    const PeriodModel::Column column = model_->column(index.column());
    try {
        const oldb::Id modelId = scenario_->getModelId();
        // An economic value is looked up by period row and route, a weight also by route type and
        // field.
        if (column.kind == PeriodModel::EconomicValue)
            return scenario_->economicValueVariable(index.row(), column.routeId, modelId);
        return scenario_->averageWeightVariable(index.row(), PeriodModel::routeType(column.kind), column.routeId,
                                                modelId, column.fieldId);
    } catch (...) {
        // Unknown: the write goes ahead, and the model reports its own failure.
        return std::nullopt;
    }
}

