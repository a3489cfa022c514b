#pragma once
// What every period-range table of the scenario pages shares: the Timeframe cell's texts
// and written values, the rich tool tips with their period-range phrase, the red frame
// of invalid cells and the grey unset words, the number checks of the line-edit
// editors, the To and Timeframe editors, and the pages' onboarding link and cell tips.
// GUI thread only.

#include "data/FailureText.h"
#include "data/ScenarioData.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class AsynchronousToolTip;
class ComboBoxEconomicValue;
class ComboBoxTimeframe;
class QAbstractItemModel;
class QAbstractItemView;
class QEvent;
class QComboBox;
class QLineEdit;
class QModelIndex;
class QObject;
class QPainter;
class QPersistentModelIndex;
class QStyleOptionViewItem;
class QTableView;
class QWidget;
class ScenarioData;

namespace periodtable {

/// The catalog key whose fields phrase a value's period range.
inline const QString kRangeHelpKey = QStringLiteral("tableProduction");

// ---------------------------------------------------------------- Timeframe cells

/// The shown text of a stored timeframe text (years with 6 decimals): the preset's label
/// ("Quarters (1/4)", "Custom" for -1) when it is a preset, else the text itself.
QString timeframeText(const QString& stored);

/// The years a Timeframe cell writes for an edited value: the value as a number; -1, the
/// custom marker, for 0, a text that is no number, NaN or an infinity, so that no
/// non-finite timeframe ever reaches the scenario.
double timeframeValue(const QVariant& value);

// ---------------------------------------------------------------- tool tips

/// `help` followed by the range it holds for, from the catalog key "tableProduction":
/// "allowedFrom2From" when `to` equals `from`, "allowedFrom2End" when `to` is "<end>",
/// else "allowedFrom2To".
QString rangePhrase(const QString& help, const QString& from, const QString& to);

/// Makes `text` the current tool tip of the table's catalog key, shows it in the status
/// bar and returns it as the cell's rich text (the closing tag as the catalog's tables
/// have always written it).
QString richToolTip(const QString& catalogKey, const QString& text);

// ---------------------------------------------------------------- painting

/// Draws the red frame (2 pixels) around a cell whose validity role is false; call it
/// after the cell was painted.
void paintInvalidFrame(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);

/// Paints an unset value's word ("<unconstrained>", "<none>") in grey on the cell's
/// background (highlight when selected), centred; replaces the cell's own painting.
void paintUnsetWord(QPainter* painter, const QStyleOptionViewItem& option, const QString& text);

/// The grey of unset words.
QColor unsetWordColor();

// ---------------------------------------------------------------- line-edit editors

/// What a line-edit editor's number must be.
enum class NumberRule {
    PeriodsTo,    ///< a whole number above 0
    DoubleValue,  ///< a number of 0 or more
    LongDouble,   ///< a number above 0
};

/// Whether the text (group separators allowed) satisfies the rule; an empty text never does.
bool isAcceptedNumber(NumberRule rule, const QString& text);

/// Marks the line edit red with "Invalid value!" while its text breaks the rule or its
/// validator refuses it, and clears the mark once it is fine. Styles of its own are kept:
/// the mark is set only on an unstyled edit and cleared only from a styled one.
void validateLineEdit(QObject* sender, NumberRule rule, const QString& text);

/// A line edit with the validator of that key, which lives as long as the editor.
QLineEdit* createValidatedEditor(QWidget* parent, int validatorKey);

/// The To editor's text for a shown To: empty for the open end, else the plain number.
QString toEditorText(const QString& shown, const QString& endText);

/// The plain number of a shown number, the shown text when it is no number.
QString plainNumberText(const QString& shown);

/// A written number: a text as the table shows numbers (group separators allowed), any
/// other value as a double; `fallback` when it is no number or NaN.
double numberOr(const QVariant& value, double fallback);

/// `numberOr`, with "<unlimited>" and "<none>" read as the infinities they stand for.
double shownNumberOr(const QVariant& value, double fallback);

/// Selects the Timeframe editor's item for the shown text; a custom value (or the
/// custom entry itself) goes into the editable custom entry.
void setTimeframeEditorText(ComboBoxTimeframe* editor, const QString& shown);

/// The field choice's item of the shown field; for any other text the item after the
/// fields ("<none>"), so "Add New" is never chosen on opening.
int fieldItemOf(const ComboBoxEconomicValue* box, const QString& shown);

/// What a Timeframe editor writes: the custom entry's text, else the preset's value.
QString timeframeEditorValue(const QComboBox* editor);

/// A timeframe choice taking effect at once: the choosing editor's value goes into the
/// cell; nothing for an empty text, an invalid index, a sender that is no choice or a
/// gone model.
void writeTimeframeChoice(QObject* sender, QAbstractItemModel* model, const QString& text,
                          const QModelIndex& index);

// ---------------------------------------------------------------- pages

/// 300 ms from now: the status bar's link to the page's onboarding wizard, and the
/// wizard itself unless the user switched it off. Nothing when `context` is gone by then.
void scheduleOnboarding(QObject* context, const QString& wizardType);

/// Shows `text` at the table's current cell (below the header) for two seconds.
void showCellToolTip(AsynchronousToolTip* tip, QTableView* table, const QString& text);

/// Loads the scenario's constraints when they are not yet, and stores the first range
/// that a scenario made elsewhere may lack (the table shows one, and the scenario must
/// validate with it). A locked scenario is never written.
void prepareRanges(const SharedScenario& scenario);

/// Refusals of the scenario's ranges reach the user as its other warnings do: through
/// its warning under `title`, for as long as `page` lives.
void forwardRangeWarnings(QObject* page, const SharedScenario& scenario, const QString& title);

/// Removes the table's current period range once the user confirms it; without a current
/// range an information box titled `noRowTitle` asks for one. False when it ended before
/// the question or the page went while the question was open; else the caller announces
/// the change.
bool removeCurrentRange(QWidget* page, const SharedScenario& scenario, const QTableView* table, int rowCount,
                        const QString& noRowTitle);

/// The range table's context menu at `position`: "Add Range" and "Delete", each enabled
/// as its page button is and running the page's handler.
void execRangeMenu(QTableView* table, const QString& objectName, const QWidget* addButton,
                   const std::function<void()>& onAdd, const QWidget* removeButton,
                   const std::function<void()>& onRemove, const QPoint& position);

/// Moves the current cell from the read-only From column to the To column.
void leaveFromColumn(QTableView* table);

/// A ribbon tool tip polished on a watched widget shows that widget's help in the status bar.
void showPolishedToolTipHelp(QObject* watched, QEvent* event);

/// The pages' share of their event filter: a ribbon tool tip polished on a watched widget
/// shows that widget's help in the status bar, and the first show of the scroll area
/// schedules the onboarding. True for that first show.
bool followPageEvent(QObject* page, QObject* watched, QEvent* event, const QObject* scrollArea,
                     bool& onboardingStarted, const QString& wizardType);

/// The view's selected cells, kept valid across writes that rebuild the columns.
QList<QPersistentModelIndex> selectedCells(const QAbstractItemView* view);

/// Delete on a table: every selected cell receives an empty text through the view's model.
void clearSelectedCells(QAbstractItemView* view);

// ---------------------------------------------------------------- models

/// The number of period ranges of the scenario; 0, reported once, when they cannot be read.
int rangeRowCount(ScenarioData* scenario, failure::RepeatFilter& filter, const QString& title);

/// Writes one cell of the scenario's ranges (From 0, To 1, Timeframe 2, Description 3);
/// a Timeframe cell takes years as `timeframeValue` reads them. Nothing without ranges.
void writeRangeCell(ScenarioData* scenario, int column, int row, const QVariant& value);

/// A table model's write of one cell once the edit lock allowed it: false when locked,
/// when `write` fails (reported once per distinct failure under `failureTitle`) or
/// answers false; after a write the model announces a layout change.
bool writeUnderLock(QAbstractItemModel* model, const SharedScenario& scenario, failure::RepeatFilter& filter,
                    const QString& failureTitle, const std::function<bool()>& write);

/// Whether every cell of the model answers true for the validity role.
bool isTableValid(const QAbstractItemModel* model);

/// What a table model announces after writing one cell: a layout change, then the cell.
void announceCellChange(QAbstractItemModel* model, const QModelIndex& index);

/// Reports a failed read of a table model once per distinct failure through the
/// scenario's warning; call inside a catch block only.
void reportReadFailure(ScenarioData* scenario, failure::RepeatFilter& filter, const QString& title);

/// Runs a page's action; a failure goes out through the scenario's warning instead of
/// reaching the event loop.
void runGuarded(ScenarioData* scenario, const QString& title, const std::function<void()>& action);

}  // namespace periodtable
