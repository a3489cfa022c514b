/*
 * Builds the economics page and passes the user's edits on to the scenario's back-ends, which hold
 * the values. The constructor prepares the ranges, fills the general fields with their signals
 * blocked, then puts model and delegate on the table. Afterwards a text change goes to
 * ConstraintsGeneral and an added range to ConstraintsRanges, both only after the edit lock was
 * asked. A range added or removed is followed by formStatusChanged for the host and updatedGeneral
 * on the scenario. Focus and key events of the fields and the table are handled in eventFilter.
 */
#include "scenario/FormEconomics.h"

#include "ui_FormEconomics.h"

#include "common/AsynchronousToolTip.h"
#include "common/HierarchicalHeaderView.h"
#include "common/MessageBar.h"
#include "common/NumberTexts.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "data/ConstraintsGeneral.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "scenario/EconomicsDelegate.h"
#include "scenario/EconomicsModel.h"
#include "scenario/PeriodTableKit.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

const QString kWizard = QStringLiteral("onboarding_economics");
const QString kEndText = QStringLiteral("<end>");
const QString kDialogTitle = QStringLiteral("Kavrik - Dialog Box");
// Warnings from the ranges back-end carry this title, those from the general one the next, so the
// user can tell which part refused.
const QString kRangesTitle = QStringLiteral("Period ranges");
const QString kEconomicsTitle = QStringLiteral("Economics");
constexpr int kMinimumSectionSize = 80;

}  // namespace

FormEconomics::FormEconomics(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(std::make_unique<Ui::FormEconomics>()), scenario_(std::move(scenario))
{
    // Comes first because everything below reaches into the widgets it creates. It also connects
    // the on_... slots by object name, so a widget renamed in the form loses its slot without a
    // compile error.
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Production Parameters"));
    MessageBar* bar = MessageBar::instance();
    // The casts give the braced list a single element type; with mixed widget classes the loop
    // could not deduce one.
    for (QWidget* widget : {static_cast<QWidget*>(ui_->tableEconomics), static_cast<QWidget*>(ui_->discountRate),
                            static_cast<QWidget*>(ui_->stockPileGroup), static_cast<QWidget*>(ui_->miningCost),
                            static_cast<QWidget*>(ui_->miningCostLabel), static_cast<QWidget*>(ui_->rehandlingStock),
                            static_cast<QWidget*>(ui_->rehandlingStockLabel)})
        bar->setLabelToolTip(widget, this);

    validation_ = new RegExpValidation(this);
    ui_->discountRate->setValidator(validation_->validator(RegExpValidation::ZeroToThousand));
    ui_->miningCost->setValidator(validation_->validator(RegExpValidation::PositiveNumber));
    ui_->rehandlingStock->setValidator(validation_->validator(RegExpValidation::PositiveNumber));

    // Runs before the model is created, so that the table starts over ranges that are already
    // prepared.
    periodtable::runGuarded(scenario_.data(), kEconomicsTitle, [this] {
        periodtable::prepareRanges(scenario_);
        loadGeneralFields();
    });

    QTableView* view = ui_->tableEconomics;
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, view);
    header->setHighlightSections(true);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(kMinimumSectionSize);
    view->setHorizontalHeader(header);

    toolTip_ = new AsynchronousToolTip(this);
    model_ = new EconomicsModel(view, scenario_);
    model_->setObjectName(QStringLiteral("ProductionModel"));
    connect(this, &FormEconomics::changeToolTipsTable, model_, &EconomicsModel::changeToolTipTable);
    view->setModel(model_);
    delegate_ = new EconomicsDelegate(model_, view);
    delegate_->setObjectName(QStringLiteral("PeriodDelegate"));
    connect(delegate_, &EconomicsDelegate::addNewRequest, this, &FormEconomics::forwardOpenCalculator);
    view->setItemDelegate(delegate_);
    view->verticalHeader()->hide();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Stretch);

    delegate_->setMarkerTexts(QString(), kEndText);
    if (scenario_) {
        // This update comes before the connections below, so a warning raised during it is not
        // forwarded by this page.
        periodtable::runGuarded(scenario_.data(), kEconomicsTitle, [this] { scenario_->updatedGeneral(true); });
        // Refusals of the back-ends reach the user as the scenario's other warnings do.
        periodtable::forwardRangeWarnings(this, scenario_, kRangesTitle);
        // With this page as the context object the connection ends when the page is destroyed, and
        // the lambda cannot run on a dead object.
        if (QSharedPointer<ConstraintsGeneral> general = scenario_->getGeneral())
            connect(general.data(), &ConstraintsGeneral::warningText, this,
                    [this](const QString& text) { emit scenario_->callWarning(kEconomicsTitle, text); });
    }

    ui_->scrollArea->installEventFilter(this);
    new ScenarioEditGuard(this, scenario_);
}

// Defined here and not in the header, where Ui::FormEconomics is only declared: the unique_ptr
// needs the complete type to delete it.
FormEconomics::~FormEconomics() = default;

QTableView* FormEconomics::table() const
{
    return ui_->tableEconomics;
}

// ---------------------------------------------------------------- general fields

void FormEconomics::loadGeneralFields()
{
    QSharedPointer<ConstraintsGeneral> general = scenario_ ? scenario_->getGeneral() : nullptr;
    if (!general)
        return;
    // Has to run before the tool tip loop below, which would otherwise repeat the help set in the
    // constructor.
    general->changeSetupMode();
    {
        // Without the blockers each setText would emit textChanged, and the slots would write the
        // value just loaded back into the scenario. The inner braces end the blocking as soon as
        // the texts are in. As no slot runs, the error styles are applied by hand at the end.
        const QSignalBlocker rate(ui_->discountRate);
        const QSignalBlocker rehandling(ui_->rehandlingStock);
        const QSignalBlocker mining(ui_->miningCost);
        ui_->discountRate->setText(general->getDiscountRate());
        ui_->rehandlingStock->setText(general->getRehandlingCost());
        ui_->miningCost->setText(general->getMiningCost());
    }
    // The set-up mode has just made the fields' help current: their tool tips take it.
    MessageBar* bar = MessageBar::instance();
    for (QWidget* widget : {static_cast<QWidget*>(ui_->discountRate), static_cast<QWidget*>(ui_->stockPileGroup),
                            static_cast<QWidget*>(ui_->miningCost), static_cast<QWidget*>(ui_->rehandlingStock)})
        bar->setLabelToolTip(widget, this);
    applyCostStyles();
}

// Colours both cost fields from the back-end's verdict, whichever of them was edited. An empty
// style sheet takes the error look away again. Does nothing without general constraints.
void FormEconomics::applyCostStyles()
{
    QSharedPointer<ConstraintsGeneral> general = scenario_ ? scenario_->getGeneral() : nullptr;
    if (!general)
        return;
    ui_->miningCost->setStyleSheet(general->isMiningCostValid() ? QString() : StaticValues::LINE_EDIT_ERROR_STYLE);
    ui_->rehandlingStock->setStyleSheet(general->isRehandlingCostValid() ? QString()
                                                                         : StaticValues::LINE_EDIT_ERROR_STYLE);
}

void FormEconomics::on_discountRate_textChanged(const QString& text)
{
    // Typing into a locked scenario is stopped by the edit guard; set-ups never write.
    if (!isScenarioEditable(scenario_))
        return;
    periodtable::runGuarded(scenario_.data(), kEconomicsTitle, [&] {
        if (QSharedPointer<ConstraintsGeneral> general = scenario_->getGeneral())
            general->discountRate_textChanged(text);
    });
    // The discount rate has no validity query here: an edit simply clears whatever style the field
    // carried.
    ui_->discountRate->setStyleSheet(QString());
}

void FormEconomics::on_miningCost_textChanged(const QString& /*text*/)
{
    if (!isScenarioEditable(scenario_))
        return;
    periodtable::runGuarded(scenario_.data(), kEconomicsTitle, [&] {
        // The signal's text is ignored on purpose. Outside editing the field shows the grouped
        // form of the number, so the back-end is given the user's text taken from the edit itself.
        if (QSharedPointer<ConstraintsGeneral> general = scenario_->getGeneral())
            general->miningCost_textChanged(numberEditUserText(ui_->miningCost));
        // Must follow the write, since the validity it shows is that of the value just stored.
        applyCostStyles();
    });
}

void FormEconomics::on_rehandlingStock_textChanged(const QString& /*text*/)
{
    if (!isScenarioEditable(scenario_))
        return;
    periodtable::runGuarded(scenario_.data(), kEconomicsTitle, [&] {
        if (QSharedPointer<ConstraintsGeneral> general = scenario_->getGeneral())
            general->rehandlingStock_textChanged(numberEditUserText(ui_->rehandlingStock));
        applyCostStyles();
    });
}

// One way only: nothing in this class shows the two groups again.
void FormEconomics::hideGeneralGroups()
{
    ui_->stockPileGroup->hide();
    ui_->economicGroup->hide();
    model_->updateProductionTable(false, false);
}

// ---------------------------------------------------------------- period ranges

void FormEconomics::on_addPeriods_clicked()
{
    // The button and the table's context menu both come through this slot, so both get the same
    // guard and the same lock check.
    periodtable::runGuarded(scenario_.data(), kRangesTitle, [this] { addRange(); });
}

void FormEconomics::addRange()
{
    if (!ensureScenarioEditable(scenario_, this, true))
        return;
    QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
    if (!ranges)
        return;
    const QModelIndex current = ui_->tableEconomics->currentIndex();
    // With three ranges and the current cell in row 1, row 1 is duplicated and the current cell
    // then moves to row 2, same column. With no current cell a range is appended and the selection
    // is left alone.
    if (current.isValid() && current.row() < model_->rowCount())
        ranges->duplicateRow(current.row());
    else
        ranges->appendRow();
    if (current.isValid()) {
        const QModelIndex below = model_->index(current.row() + 1, current.column());
        // The index is invalid when the model has no row below, as when the last row was current
        // and no range was added; the current cell then stays where it is.
        if (below.isValid())
            ui_->tableEconomics->selectionModel()->setCurrentIndex(below, QItemSelectionModel::ClearAndSelect);
    }
    // The early returns above end before this point, so a locked scenario causes neither a signal
    // nor an update.
    emit formStatusChanged();
    model_->updateDataProduction();
    scenario_->updatedGeneral(true);
    scenario_->addPeriodRange();
}

void FormEconomics::on_removePeriods_clicked()
{
    periodtable::runGuarded(scenario_.data(), kRangesTitle, [this] { removeRange(); });
}

void FormEconomics::removeRange()
{
    // False means that no range was removed, for instance because the user did not confirm; the
    // host is then told nothing.
    if (!periodtable::removeCurrentRange(this, scenario_, ui_->tableEconomics, model_->rowCount(), kDialogTitle))
        return;
    emit formStatusChanged();
    scenario_->updatedGeneral(true);
}

void FormEconomics::on_tableEconomics_customContextMenuRequested(const QPoint& position)
{
    periodtable::execRangeMenu(
        ui_->tableEconomics, QStringLiteral("economicsMenu"), ui_->addPeriods, [this] { on_addPeriods_clicked(); },
        ui_->removePeriods, [this] { on_removePeriods_clicked(); }, position);
}

// ---------------------------------------------------------------- signals and events

void FormEconomics::forwardOpenCalculator()
{
    // Turns the delegate's request into the page's own signal, so the host can connect without
    // knowing the delegate.
    emit openCalculator();
}

void FormEconomics::showTooltip(const QString& text)
{
    // isVisible is also false when a parent is hidden, such as a tab page that is not current; the
    // text then goes to the overview.
    if (ui_->tableEconomics->isVisible())
        periodtable::showCellToolTip(toolTip_, ui_->tableEconomics, text);
    else
        emit showToolTipInOverview(text);
}

void FormEconomics::statusChange()
{
    emit formStatusChanged();
    ui_->tableEconomics->horizontalHeader()->reset();
}

void FormEconomics::handleLineEditFocus(QLineEdit* edit, QEvent* event)
{
    // The plain number to edit, the grouped one to read; a text that is no number
    // empties on entry and is 0 on exit.
    if (event->type() == QEvent::FocusIn) {
        // The two branches call the same helpers in opposite order. On entry the number is made
        // plain before a zero is dealt with; on exit an emptied field first gets its 0, and that
        // is then formatted.
        reformatNumberEdit(edit, event);
        fixZeroEditOnFocus(edit, event);
    } else if (event->type() == QEvent::FocusOut) {
        fixZeroEditOnFocus(edit, event);
        reformatNumberEdit(edit, event);
    }
}

void FormEconomics::handleTableEvent(QEvent* event)
{
    QTableView* view = ui_->tableEconomics;
    if (event->type() == QEvent::FocusIn) {
        periodtable::leaveFromColumn(view);
        return;
    }
    if (event->type() != QEvent::KeyPress)
        return;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete)
        periodtable::clearSelectedCells(view);
    // Reached for every key press, Delete included; the helper picks out the keys it handles.
    handleTableTabKey(view, key);
}

bool FormEconomics::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // In a scenario that may not be edited, entering or leaving a line edit must not reformat its
    // text, so these events skip all the page's own handling.
    if (edit && (type == QEvent::FocusIn || type == QEvent::FocusOut) && !isScenarioEditable(scenario_))
        return QWidget::eventFilter(watched, event);
    periodtable::followPageEvent(this, watched, event, ui_->scrollArea, onboardingShown_, kWizard);
    periodtable::runGuarded(scenario_.data(), kEconomicsTitle, [&] {
        if (watched == ui_->discountRate)
            fixZeroEditOnFocus(ui_->discountRate, event);
        else if (watched == ui_->miningCost || watched == ui_->rehandlingStock)
            handleLineEditFocus(edit, event);
        else if (watched == ui_->tableEconomics)
            handleTableEvent(event);
    });
    // The base class returns false, so the watched widget still receives the event after the
    // handling above.
    return QWidget::eventFilter(watched, event);
}
