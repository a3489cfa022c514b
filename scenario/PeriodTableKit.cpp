/*
 * Converts between shown cell texts and stored values, paints and checks cells, and carries edits
 * into the scenario's ranges. A model's write passes through writeUnderLock, which asks the edit
 * lock, runs the caller's write and announces the change only after success. Validity travels
 * through the model's TableRoles::Valid role, which both the red frame and isTableValid read. No
 * function keeps state between calls: the failure filter and the onboarding flag belong to the
 * caller and come in by reference.
 */
#include "scenario/PeriodTableKit.h"

#include "common/AsynchronousToolTip.h"
#include "common/ComboBoxEconomicValue.h"
#include "common/MessageBar.h"
#include "common/NumberTexts.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "common/WindowHelpers.h"
#include "data/ComboBoxTimeframe.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioData.h"
#include "data/ScenarioEditLock.h"
#include "platform/ToolTip.h"

#include <QAbstractItemView>
#include <QChildEvent>
#include <QDebug>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>

#include <cmath>
#include <limits>

namespace periodtable {

namespace {

const QString kEnd = QStringLiteral("<end>");
const QString kInvalidValue = QStringLiteral("Invalid value!");
// The custom entry of the timeframe editor carries this text as its data.
const QString kCustomData = QStringLiteral("-1");
constexpr int kOnboardingDelayMs = 300;
constexpr int kCentred = Qt::AlignCenter;  // 132
// The one range column whose value is converted before it is stored; writeRangeCell compares
// against it.
constexpr int kTimeframeColumn = 2;

}  // namespace

// ---------------------------------------------------------------- Timeframe cells

QString timeframeText(const QString& stored)
{
    return ComboBoxTimeframe::timeframeTexts().value(stored, stored);
}

double timeframeValue(const QVariant& value)
{
    bool ok = false;
    const double years = value.toDouble(&ok);
    // Zero years cannot be a period length, so it falls back to the custom marker like unreadable
    // text: "0.25" gives 0.25, while "0", "abc" and an empty text give -1.
    if (!ok || years == 0.0 || !std::isfinite(years))
        return -1.0;
    return years;
}

// ---------------------------------------------------------------- tool tips

QString rangePhrase(const QString& help, const QString& from, const QString& to)
{
    // Equal ends are tested first, so a range from 3 to 3 names the period once. The arguments go
    // into one arg() call because chained calls would also replace a %1 or %2 that stands inside
    // the help text.
    const MessageBar* bar = MessageBar::instance();
    if (to == from)
        return bar->textFor(kRangeHelpKey, QStringLiteral("allowedFrom2From")).arg(help, from);
    if (to == kEnd)
        return bar->textFor(kRangeHelpKey, QStringLiteral("allowedFrom2End")).arg(help, from);
    return bar->textFor(kRangeHelpKey, QStringLiteral("allowedFrom2To")).arg(help, from, to);
}

QString richToolTip(const QString& catalogKey, const QString& text)
{
    MessageBar* bar = MessageBar::instance();
    // The text must be set before showHelp, which is asked for the same catalog key and supplies
    // the paragraph returned here.
    bar->setTooltipText(catalogKey, text);
    return QStringLiteral("<html><body><p>") + bar->showHelp(catalogKey, QString()) +
           QStringLiteral("</p></body><html>");
}

// ---------------------------------------------------------------- painting

void paintInvalidFrame(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // A model that does not answer the validity role returns an empty variant, which reads as
    // false, so its cells get the frame too.
    if (index.data(TableRoles::Valid).toBool())
        return;
    painter->save();
    painter->setPen(QPen(Qt::red, 2));
    painter->drawRect(option.rect);
    painter->restore();
}

QColor unsetWordColor()
{
    return QColor(160, 160, 160);
}

void paintUnsetWord(QPainter* painter, const QStyleOptionViewItem& option, const QString& text)
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // The base painting does not run for this cell, so the background has to be filled here, in
    // the colour matching the selected and enabled state.
    painter->fillRect(option.rect, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(unsetWordColor());
    painter->setFont(option.font);
    painter->drawText(option.rect, kCentred, text);
    painter->restore();
}

// ---------------------------------------------------------------- line-edit editors

bool isAcceptedNumber(NumberRule rule, const QString& text)
{
    // An editor opens on the plain form.
    const QString trimmed = text.trimmed();
    // Zero is where the rules part: DoubleValue accepts "0", PeriodsTo and LongDouble refuse it.
    switch (rule) {
    case NumberRule::PeriodsTo: {
        bool ok = false;
        // The conversion also fails for a fraction or a number beyond 64 bits, so neither counts
        // as a period.
        const qlonglong periods = normalizeNumberText(trimmed).toLongLong(&ok, 10);
        return ok && periods > 0;
    }
    case NumberRule::DoubleValue: {
        const std::optional<double> value = readPlainNumber(trimmed);
        return value && *value >= 0.0;
    }
    case NumberRule::LongDouble: {
        const std::optional<double> value = readPlainNumber(trimmed);
        return value && *value > 0.0;
    }
    }
    return false;
}

void validateLineEdit(QObject* sender, NumberRule rule, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (!edit)
        return;
    // Both checks are needed: the validator judges the form of what the edit holds, the rule
    // judges the number's range.
    const bool valid = edit->hasAcceptableInput() && isAcceptedNumber(rule, text);
    if (!valid) {
        // The style sheet doubles as the record of whether the mark is set, so typing further
        // invalid characters does not restyle the edit each time.
        if (edit->styleSheet().isEmpty()) {
            edit->setStyleSheet(StaticValues::LINE_EDIT_ERROR_STYLE);
            edit->setToolTip(kInvalidValue);
        }
    } else if (!edit->styleSheet().isEmpty()) {
        edit->setStyleSheet(QString());
        edit->setToolTip(QString());
    }
}

QLineEdit* createValidatedEditor(QWidget* parent, int validatorKey)
{
    auto* edit = new QLineEdit(parent);
    // Owned by the editor: the validator goes when the editor closes.
    auto* validation = new RegExpValidation(edit);
    edit->setValidator(validation->validator(validatorKey));
    return edit;
}

QString plainNumberText(const QString& shown)
{
    const QString plain = normalizeNumberText(shown);
    return plain.isEmpty() ? shown : plain;
}

double numberOr(const QVariant& value, double fallback)
{
    bool ok = false;
    double number = 0.0;
    if (value.userType() == QMetaType::QString) {
        const std::optional<double> typed = readNumber(value.toString().trimmed());
        ok = typed.has_value();
        number = typed.value_or(0.0);
    } else {
        number = value.toDouble(&ok);
    }
    // Only NaN is filtered out here; an infinity passes through as a number, unlike in
    // timeframeValue.
    return ok && !std::isnan(number) ? number : fallback;
}

double shownNumberOr(const QVariant& value, double fallback)
{
    if (value.userType() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // The two words are no numbers, so they must be caught before numberOr, which would answer
        // the fallback for them.
        if (text == StaticValues::UNLIMITED)
            return std::numeric_limits<double>::infinity();
        if (text == StaticValues::NONE)
            return -std::numeric_limits<double>::infinity();
    }
    return numberOr(value, fallback);
}

QString toEditorText(const QString& shown, const QString& endText)
{
    // The open end becomes an empty text, so that the user can type a number without first
    // deleting the word.
    return shown == endText ? QString() : plainNumberText(shown);
}

void setTimeframeEditorText(ComboBoxTimeframe* editor, const QString& shown)
{
    if (!editor)
        return;
    const int item = editor->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The custom entry is opened editable, so that the user can type the years at once.
    if (item < 0 || item == editor->count() - 1 || shown == kCustomData) {
        ComboBoxTimeframe::setCustomText(editor, shown);
        return;
    }
    editor->setCurrentIndex(item);
}

int fieldItemOf(const ComboBoxEconomicValue* box, const QString& shown)
{
    // The fields fill the first items, so the count doubles as the index of the item behind them:
    // with 3 fields the items 0 to 2 are compared and 3 is the answer for no match.
    const int fields = box->fields().size();
    for (int i = 0; i < fields; ++i)
        if (box->itemText(i) == shown)
            return i;
    return fields;
}

QString timeframeEditorValue(const QComboBox* editor)
{
    if (!editor)
        return QString();
    // A preset's data holds the value to store, while its label is only for display. The custom
    // entry's data is just the marker, so what the user typed is taken from the text instead.
    const QVariant data = editor->currentData(Qt::UserRole);
    return data.toString() == kCustomData ? editor->currentText() : data.toString();
}

void writeTimeframeChoice(QObject* sender, QAbstractItemModel* model, const QString& text,
                          const QModelIndex& index)
{
    auto* box = qobject_cast<QComboBox*>(sender);
    if (text.isEmpty() || !index.isValid() || !box || !model)
        return;
    // The text argument only tells whether something was chosen; the value written comes from the
    // box, because a preset's label is not its value.
    model->setData(index, timeframeEditorValue(box), Qt::EditRole);
}

// ---------------------------------------------------------------- pages

void scheduleOnboarding(QObject* context, const QString& wizardType)
{
    // The lambda runs after this function has returned, so it holds its own copy of the wizard
    // type. Passing the context lets Qt drop the call when that object is destroyed first.
    QTimer::singleShot(kOnboardingDelayMs, context, [wizardType] {
        MessageBar* bar = MessageBar::instance();
        bar->showHelperLinkOnly(wizardType, QString());
        if (bar->shouldShowWizard(wizardType))
            bar->runPythonWizard(wizardType);
    });
}

void showCellToolTip(AsynchronousToolTip* tip, QTableView* table, const QString& text)
{
    if (!tip || !table)
        return;
    const QModelIndex current = table->currentIndex();
    // Row positions count from the viewport, which begins below the header, while the global point
    // is the table's own corner; the header's height makes up the difference. Without a current
    // cell the tip appears at the left edge, just below the header.
    const QPoint offset(current.isValid() ? table->columnViewportPosition(current.column()) : 0,
                        (current.isValid() ? table->rowViewportPosition(current.row()) : 0) +
                            table->horizontalHeader()->height());
    tip->showToolTip(table->mapToGlobal(QPoint(0, 0)) + offset, text);
}

void leaveFromColumn(QTableView* table)
{
    if (!table || !table->model())
        return;
    const QModelIndex current = table->currentIndex();
    if (current.isValid() && current.column() == 0 && table->model()->columnCount() > 1)
        table->setCurrentIndex(table->model()->index(current.row(), 1));
}

void prepareRanges(const SharedScenario& scenario)
{
    if (!scenario)
        return;
    // Loading comes first, because the ranges are looked up only afterwards and may be missing
    // until then.
    if (!scenario->isLoaded())
        scenario->setupConstraints();
    if (scenario->getRanges() && isScenarioEditable(scenario))
        scenario->getRanges()->ensureFirstRange();
}

void forwardRangeWarnings(QObject* page, const SharedScenario& scenario, const QString& title)
{
    QSharedPointer<ConstraintsRanges> ranges = scenario ? scenario->getRanges() : nullptr;
    if (!ranges)
        return;
    // The page holds the scenario, so it outlives the connection.
    ScenarioData* data = scenario.data();
    QObject::connect(ranges.data(), &ConstraintsRanges::warningText, page,
                     [data, title](const QString& text) { emit data->callWarning(title, text); });
}

bool removeCurrentRange(QWidget* page, const SharedScenario& scenario, const QTableView* table, int rowCount,
                        const QString& noRowTitle)
{
    if (!ensureScenarioEditable(scenario, page, true))
        return false;
    // Without a current cell the row is -1, which the range check below turns into the request to
    // select one.
    const int row = table->currentIndex().row();
    if (row < 0 || row >= rowCount) {
        QMessageBox::information(page, noRowTitle, QObject::tr("Please select the row to be removed."),
                                 QMessageBox::Ok);
        return false;
    }
    // The page may be closed while the question is open.
    QPointer<QWidget> self(page);
    // The lock is asked again after the answer, as the check made before the question may no
    // longer hold.
    const bool confirmed = askInformationBox(page, QObject::tr("Are you sure to remove the selected row?"));
    if (!self)
        return false;
    // The scenario may have been queued while the question was open.
    if (confirmed && ensureScenarioEditable(scenario, page, true))
        if (QSharedPointer<ConstraintsRanges> ranges = scenario->getRanges())
            ranges->removeRow(row);
    // Also reached when the user declined or the lock refused the removal, so true does not prove
    // that a range is gone.
    return true;
}

void showPolishedToolTipHelp(QObject* watched, QEvent* event)
{
    // The type test has to come first: only for child events may the event be cast to QChildEvent.
    if (event->type() == QEvent::ChildPolished &&
        qobject_cast<Qtitan::ToolTip*>(static_cast<QChildEvent*>(event)->child()))
        MessageBar::instance()->showHelp(watched->objectName(), QString());
}

bool followPageEvent(QObject* page, QObject* watched, QEvent* event, const QObject* scrollArea,
                     bool& onboardingStarted, const QString& wizardType)
{
    // Runs for every event, before the early return, so that tool tip help keeps working after the
    // onboarding has started.
    showPolishedToolTipHelp(watched, event);
    if (watched != scrollArea || event->type() != QEvent::Show || onboardingStarted)
        return false;
    // Set before scheduling, so that hiding and showing the page again within the delay does not
    // start a second timer.
    onboardingStarted = true;
    scheduleOnboarding(page, wizardType);
    return true;
}

QList<QPersistentModelIndex> selectedCells(const QAbstractItemView* view)
{
    QList<QPersistentModelIndex> cells;
    if (!view || !view->selectionModel())
        return cells;
    // Plain indexes may go stale as soon as the model changes; persistent ones are updated by the
    // model or become invalid.
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        cells << index;
    return cells;
}

void clearSelectedCells(QAbstractItemView* view)
{
    if (!view || !view->model())
        return;
    // The loop runs over a copy of the selection, so a write that alters the selection does not
    // disturb it. Cells whose row or column has vanished meanwhile are skipped, and a refused
    // write does not stop the rest.
    for (const QPersistentModelIndex& cell : selectedCells(view))
        if (cell.isValid())
            view->model()->setData(cell, QString(), Qt::EditRole);
}

// ---------------------------------------------------------------- models

int rangeRowCount(ScenarioData* scenario, failure::RepeatFilter& filter, const QString& title)
{
    if (!scenario)
        return 0;
    // An exception must not leave this function, as Qt's views ask for row counts from within
    // event handling, where Qt does not support exceptions passing through.
    try {
        QSharedPointer<ConstraintsRanges> ranges = scenario->getRanges();
        return ranges ? ranges->rowCount() : 0;
    } catch (...) {
        reportReadFailure(scenario, filter, title);
        return 0;
    }
}

void writeRangeCell(ScenarioData* scenario, int column, int row, const QVariant& value)
{
    QSharedPointer<ConstraintsRanges> ranges = scenario ? scenario->getRanges() : nullptr;
    if (!ranges)
        return;
    // The ranges take the column before the row, the reverse of a model index. Only the timeframe
    // is converted; other columns receive the value as it came.
    if (column == kTimeframeColumn)
        ranges->setData(kTimeframeColumn, row, timeframeValue(value));
    else
        ranges->setData(column, row, value);
}

bool writeUnderLock(QAbstractItemModel* model, const SharedScenario& scenario, failure::RepeatFilter& filter,
                    const QString& failureTitle, const std::function<bool()>& write)
{
    // The lock is asked before the write runs, so a refusal leaves the scenario untouched.
    if (!ensureScenarioEditable(scenario, model, true))
        return false;
    try {
        if (!write())
            return false;
    } catch (...) {
        reportReadFailure(scenario.data(), filter, failureTitle);
        return false;
    }
    // The invalid index limits the announcement to the layout signals, which make views refresh as
    // a whole rather than one cell.
    announceCellChange(model, QModelIndex());
    return true;
}

bool isTableValid(const QAbstractItemModel* model)
{
    if (!model)
        return true;
    // Stops at the first cell that is not valid. A table without rows counts as valid, and a cell
    // that gives no answer for the role counts as invalid.
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (!model->index(row, column).data(TableRoles::Valid).toBool())
                return false;
    return true;
}

void announceCellChange(QAbstractItemModel* model, const QModelIndex& index)
{
    // The two signals must stay paired and in this order, since views prepare on the first and
    // refresh on the second.
    emit model->layoutAboutToBeChanged();
    emit model->layoutChanged();
    // An index of another model, such as a proxy, would mean nothing to this model's listeners, so
    // it is not passed on.
    if (index.isValid() && index.model() == model)
        emit model->dataChanged(index, index);
}

void reportReadFailure(ScenarioData* scenario, failure::RepeatFilter& filter, const QString& title)
{
    // Reads the exception being handled, hence the need for a catch block. The log receives every
    // failure; the filter holds back only repeated warnings to the user.
    const QString text = failure::currentText(failure::CodeSpacing::Spaced);
    qWarning().noquote() << title << text;
    if (scenario && filter.shouldShow(title, text))
        emit scenario->callWarning(title, text);
}

void runGuarded(ScenarioData* scenario, const QString& title, const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        // No repeat filter here: an action that fails twice warns twice, unlike the reads that
        // views repeat while painting.
        const QString text = failure::currentText(failure::CodeSpacing::Spaced);
        qWarning().noquote() << title << text;
        if (scenario)
            emit scenario->callWarning(title, text);
    }
}

void execRangeMenu(QTableView* table, const QString& objectName, const QWidget* addButton,
                   const std::function<void()>& onAdd, const QWidget* removeButton,
                   const std::function<void()>& onRemove, const QPoint& position)
{
    QMenu menu(table);
    menu.setObjectName(objectName);
    QAction* add = menu.addAction(QObject::tr("Add Range"));
    // The enabled state is copied once, as the menu opens, so the buttons must be up to date by
    // then.
    add->setEnabled(addButton->isEnabled());
    QObject::connect(add, &QAction::triggered, table, onAdd);
    QAction* remove = menu.addAction(QObject::tr("Delete"));
    remove->setEnabled(removeButton->isEnabled());
    QObject::connect(remove, &QAction::triggered, table, onRemove);
    // The position is relative to the viewport, not to the table with its headers. exec() blocks
    // until the menu closes, which keeps the local menu alive while it is open.
    menu.exec(table->viewport()->mapToGlobal(position));
}

}  // namespace periodtable
