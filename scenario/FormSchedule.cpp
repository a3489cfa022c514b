/*
 * Lets the user edit a scenario's general values, its destinations and its per-period table on one
 * page. The constructor loads the constraints when needed, builds the period table, fills the
 * general fields and then sets up the destinations, and each of these steps reads what the loading
 * provided. Typed values and field choices go through writeGeneral, which checks the edit lock
 * before it touches ConstraintsGeneral. Button clicks run guarded private methods that ask for the
 * lock, change a model or the ranges and emit formStatusChanged. Changed ranges also make the
 * scenario run updatedGeneral.
 */
#include "scenario/FormSchedule.h"

#include "ui_FormSchedule.h"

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
#include "scenario/DestinationDelegate.h"
#include "scenario/DestinationModel.h"
#include "scenario/PeriodDelegate.h"
#include "scenario/PeriodModel.h"
#include "scenario/PeriodTableKit.h"

#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

namespace {

const QString kFill = QStringLiteral("<fill>");
const QString kNone = QStringLiteral("<none>");
const QString kOverviewTitle = QStringLiteral("Overview");
const QString kRangesTitle = QStringLiteral("Period ranges");
const QString kEmptyTableStyle = QStringLiteral("QTableView{border : 1px solid red}");
constexpr int kMinimumSectionSize = 80;
// Counted from zero, so this is the third column of the destinations table.
constexpr int kGroupsColumn = 2;

// Shared by both tables. The new header replaces the view's former one together with its settings,
// so it is returned for the caller to set the resize mode on: Interactive for the periods, Stretch
// for the destinations.
HierarchicalHeaderView* makeHeader(QTableView* table)
{
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, table);
    header->setHighlightSections(true);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(kMinimumSectionSize);
    header->setStretchLastSection(true);
    table->setHorizontalHeader(header);
    return header;
}

}  // namespace

FormSchedule::FormSchedule(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(std::make_unique<Ui::FormSchedule>()), scenario_(std::move(scenario))
{
    // setupUi also connects slots named on_object_signal to the widget of that name. Renaming such
    // a widget or slot breaks the link without a compile error. These slots are live from here on,
    // before loadGeneral fills the fields.
    ui_->setupUi(this);
    // The name from the form file wins; this one is only a fallback.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FormSchedule"));

    // Comes before the models and loadGeneral, which read the constraints. A scenario that is
    // already loaded is not set up a second time.
    periodtable::runGuarded(scenario_.data(), kOverviewTitle, [this] {
        if (scenario_ && !scenario_->isLoaded())
            scenario_->setupConstraints();
    });

    HierarchicalHeaderView* header = makeHeader(ui_->tableConstraint);
    header->setSectionResizeMode(QHeaderView::Interactive);
    MessageBar* bar = MessageBar::instance();
    bar->setLabelToolTip(ui_->addPeriods, this);
    bar->setLabelToolTip(ui_->removePeriods, this);
    ui_->scrollArea->installEventFilter(this);

    // periodModel_ is assigned inside the guarded call and may still be null after it, which is
    // why the later uses in this class test it first.
    periodtable::runGuarded(scenario_.data(), kOverviewTitle, [&] {
        periodModel_ = new PeriodModel(ui_->tableConstraint, scenario_);
        periodModel_->setObjectName(QStringLiteral("PeriodModel"));
        if (scenario_)
            connect(scenario_.data(), &ScenarioData::destinationChanged, periodModel_, &PeriodModel::callDataChanged);
        // The delegate takes the model, so the model has to exist by now.
        periodDelegate_ = new PeriodDelegate(ui_->tableConstraint, periodModel_, scenario_);
        periodDelegate_->setObjectName(QStringLiteral("PeriodDelegate"));
        ui_->tableConstraint->setModel(periodModel_);
        ui_->tableConstraint->setItemDelegate(periodDelegate_);
    });
    if (periodModel_) {
        // New columns take the width of their texts once their header leaves are built.
        QTableView* table = ui_->tableConstraint;
        // The table is the context object, so the connection ends with it and the lambda never
        // runs on a deleted view.
        connect(periodModel_, &QAbstractItemModel::columnsInserted, table,
                [table](const QModelIndex&, int first, int last) {
                    // The call is queued, so columns may have gone by the time it runs. With first
                    // 4, last 6 and five columns left, only column 4 is resized and the loop stops
                    // at 5.
                    for (int column = first; column <= last && column < table->model()->columnCount(); ++column)
                        table->resizeColumnToContents(column);
                },
                Qt::QueuedConnection);
        // A value written into a column made for an empty cell would be cut: the column
        // grows to it, and never shrinks by itself.
        connect(periodModel_, &QAbstractItemModel::dataChanged, table,
                [table](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    // Only a change of exactly one cell adjusts a width; a change reported for a
                    // larger area leaves the columns as they are.
                    if (topLeft != bottomRight || !topLeft.isValid())
                        return;
                    const int column = topLeft.column();
                    const int width = table->columnWidth(column);
                    table->resizeColumnToContents(column);
                    // For a column 120 wide, contents that need 90 bring it back to 120, while
                    // contents that need 150 leave it at 150.
                    if (table->columnWidth(column) < width)
                        table->setColumnWidth(column, width);
                });
        table->resizeColumnsToContents();
    }
    ui_->tableConstraint->setWordWrap(false);
    // A text that is too long loses its beginning and keeps its end readable.
    ui_->tableConstraint->setTextElideMode(Qt::ElideLeft);
    ui_->tableConstraint->verticalHeader()->hide();
    ui_->destinations->verticalHeader()->hide();

    loadGeneral();
    setupDestinationsTable();

    if (scenario_) {
        // Called once by hand because the signal connected below reports only later changes.
        updateStatus(scenario_->getStatus());
        connect(scenario_.data(), &ScenarioData::updatedStatus, this, &FormSchedule::updateStatus);
        periodtable::forwardRangeWarnings(this, scenario_, kRangesTitle);
        // ConstraintsGeneral sends a bare text; it is passed on as the scenario's own warning
        // under this page's title. Without a general object there is nothing to connect.
        if (QSharedPointer<ConstraintsGeneral> general = scenario_->getGeneral())
            connect(general.data(), &ConstraintsGeneral::warningText, this,
                    [this](const QString& text) { emit scenario_->callWarning(kOverviewTitle, text); });
    }
    bar->hideHelperLink();
    new ScenarioEditGuard(this, scenario_);
}

FormSchedule::~FormSchedule()
{
    // The child widgets are deleted by the QWidget destructor, after this class's members are
    // gone. Cutting these connections now keeps a late signal from an edit or combo box from
    // reaching a slot that would use them.
    for (const QMetaObject::Connection& connection : {densityDefault_, densityField_, slopeDefault_, slopeField_})
        disconnect(connection);
}

QTableView* FormSchedule::periodTable() const
{
    return ui_->tableConstraint;
}

QTableView* FormSchedule::destinationTable() const
{
    return ui_->destinations;
}

// ---------------------------------------------------------------- general parameters

void FormSchedule::setLineStyle(QLineEdit* edit, bool valid)
{
    // An empty style sheet removes the error look and lets the edit inherit its style again.
    edit->setStyleSheet(valid ? QString() : StaticValues::LINE_EDIT_ERROR_STYLE);
}

// Sets validators and tooltips, then copies the stored values into the widgets without letting the
// widgets write them back. The density and slope slots are connected only after their fields are
// filled.
void FormSchedule::loadGeneral()
{
    validation_ = new RegExpValidation(this);
    ui_->slopeDefault->setValidator(validation_->validator(RegExpValidation::AngleBelowNinety));
    ui_->densityDefault->setValidator(validation_->validator(RegExpValidation::ZeroToTen));
    ui_->discountRate->setValidator(validation_->validator(RegExpValidation::ZeroToThousand));
    ui_->miningCost->setValidator(validation_->validator(RegExpValidation::PositiveNumber));
    ui_->rehandlingStock->setValidator(validation_->validator(RegExpValidation::PositiveNumber));

    MessageBar* bar = MessageBar::instance();
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* widget :
         {static_cast<QWidget*>(ui_->slopeDefault), static_cast<QWidget*>(ui_->slopeDefaultLabel),
          static_cast<QWidget*>(ui_->slopeField), static_cast<QWidget*>(ui_->slopeFieldLabel),
          static_cast<QWidget*>(ui_->densityDefault), static_cast<QWidget*>(ui_->densityDefaultLabel),
          static_cast<QWidget*>(ui_->densityField), static_cast<QWidget*>(ui_->densityFieldLabel),
          static_cast<QWidget*>(ui_->discountRate), static_cast<QWidget*>(ui_->discountRateLabel),
          static_cast<QWidget*>(ui_->stockPileGroup), static_cast<QWidget*>(ui_->miningCost),
          static_cast<QWidget*>(ui_->miningCostLabel), static_cast<QWidget*>(ui_->rehandlingStock),
          static_cast<QWidget*>(ui_->rehandlingStockLabel)})
        bar->setLabelToolTip(widget, this);

    periodtable::runGuarded(scenario_.data(), kOverviewTitle, [this] {
        QSharedPointer<ConstraintsGeneral> general = scenario_ ? scenario_->getGeneral() : nullptr;
        if (!general)
            return;
        // Filling the fields would otherwise call these slots and write to the scenario. On the
        // first call the handles are still empty and disconnecting them does nothing; on a later
        // call it also prevents double connections.
        for (const QMetaObject::Connection& connection : {densityDefault_, densityField_, slopeDefault_, slopeField_})
            disconnect(connection);
        // These fields are connected by name in setupUi, so there is no handle to disconnect.
        // Their signals are blocked instead, until the blockers go out of scope at the end of the
        // lambda.
        const QSignalBlocker rate(ui_->discountRate);
        const QSignalBlocker mining(ui_->miningCost);
        const QSignalBlocker rehandling(ui_->rehandlingStock);
        const QSignalBlocker stockpile(ui_->stockPileGroup);
        ui_->discountRate->setText(general->getDiscountRate());
        ui_->rehandlingStock->setText(general->getRehandlingCost());
        ui_->miningCost->setText(general->getMiningCost());

        ui_->densityDefault->setText(general->getDensityDefault());
        // A validator limits typing but does not check text set by code, so the validity of the
        // stored value is shown here.
        setLineStyle(ui_->densityDefault, general->isDensityDefaultValid());
        ui_->densityField->clear();
        ui_->densityField->addItems(general->getDensityFields());
        // findText gives -1 for a name that is not in the list, and max turns that into 0, the
        // first entry; a name found at 3 stays 3. The slot is not connected yet, so the stored
        // name is left as it was.
        ui_->densityField->setCurrentIndex(
            std::max(0, ui_->densityField->findText(general->getDensityField(), Qt::MatchExactly | Qt::MatchCaseSensitive)));

        ui_->slopeDefault->setText(general->getSlopeDefault());
        setLineStyle(ui_->slopeDefault, general->isSlopeDefaultValid());
        ui_->slopeField->clear();
        ui_->slopeField->addItems(general->getSlopeFields());
        ui_->slopeField->setCurrentIndex(
            std::max(0, ui_->slopeField->findText(general->getSlopeField(), Qt::MatchExactly | Qt::MatchCaseSensitive)));

        densityDefault_ = connect(ui_->densityDefault, &QLineEdit::textChanged, this, &FormSchedule::densityDefault_textChanged);
        // currentIndexChanged is overloaded; the text form is picked because the slot passes on
        // the field's name and not its position.
        densityField_ = connect(ui_->densityField, qOverload<const QString&>(&QComboBox::currentIndexChanged), this,
                                &FormSchedule::densityField_currentIndexChanged);
        slopeDefault_ = connect(ui_->slopeDefault, &QLineEdit::textChanged, this, &FormSchedule::slopeDefault_textChanged);
        slopeField_ = connect(ui_->slopeField, qOverload<const QString&>(&QComboBox::currentIndexChanged), this,
                              &FormSchedule::slopeField_currentIndexChanged);
    });
}

// The common way for the general fields to write. It uses the silent lock check, so typing in a
// locked scenario raises no question, unlike the buttons. True means only that editing was
// allowed: it is also returned when there is no general object and write was not called.
bool FormSchedule::writeGeneral(const std::function<void(ConstraintsGeneral&)>& write)
{
    if (!isScenarioEditable(scenario_))
        return false;
    periodtable::runGuarded(scenario_.data(), kOverviewTitle, [&] {
        if (QSharedPointer<ConstraintsGeneral> general = scenario_->getGeneral())
            write(*general);
    });
    return true;
}

void FormSchedule::on_discountRate_textChanged(const QString& text)
{
    // Besides typed text this also receives the empty text and the fill marker that eventFilter
    // puts into the edit as focus comes and goes.
    writeGeneral([&](ConstraintsGeneral& general) { general.discountRate_textChanged(text); });
}

void FormSchedule::on_miningCost_textChanged(const QString& /*text*/)
{
    writeGeneral([&](ConstraintsGeneral& general) {
        // The signal's text is left unused because eventFilter has the edit reformatted;
        // numberEditUserText gets the value from the edit itself.
        general.miningCost_textChanged(numberEditUserText(ui_->miningCost));
        // Asked after the write, because the validity is that of the value ConstraintsGeneral now
        // holds.
        setLineStyle(ui_->miningCost, general.isMiningCostValid());
    });
}

void FormSchedule::on_rehandlingStock_textChanged(const QString& /*text*/)
{
    writeGeneral([&](ConstraintsGeneral& general) {
        general.rehandlingStock_textChanged(numberEditUserText(ui_->rehandlingStock));
        setLineStyle(ui_->rehandlingStock, general.isRehandlingCostValid());
    });
}

// Has no on_ prefix, so setupUi does not connect it; loadGeneral does, once the field is filled.
void FormSchedule::densityDefault_textChanged(const QString& text)
{
    writeGeneral([&](ConstraintsGeneral& general) {
        general.densityDefault_textChanged(text);
        setLineStyle(ui_->densityDefault, general.isDensityDefaultValid());
    });
}

void FormSchedule::slopeDefault_textChanged(const QString& text)
{
    writeGeneral([&](ConstraintsGeneral& general) {
        general.slopeDefault_textChanged(text);
        setLineStyle(ui_->slopeDefault, general.isSlopeDefaultValid());
    });
}

void FormSchedule::densityField_currentIndexChanged(const QString& text)
{
    // A newly chosen field is announced to listeners, whereas the text edits above only write
    // their value. A refused write announces nothing.
    if (writeGeneral([&](ConstraintsGeneral& general) { general.densityField_currentIndexChanged(text); }))
        emit formStatusChanged();
}

void FormSchedule::slopeField_currentIndexChanged(const QString& text)
{
    if (writeGeneral([&](ConstraintsGeneral& general) { general.slopeField_currentIndexChanged(text); }))
        emit formStatusChanged();
}

// ---------------------------------------------------------------- destinations

void FormSchedule::setupDestinationsTable()
{
    QTableView* table = ui_->destinations;
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    MessageBar* bar = MessageBar::instance();
    for (QWidget* widget : {static_cast<QWidget*>(ui_->addDump), static_cast<QWidget*>(ui_->addProcess),
                            static_cast<QWidget*>(ui_->removeDestination), static_cast<QWidget*>(table)})
        bar->setLabelToolTip(widget, this);
    HierarchicalHeaderView* header = makeHeader(table);
    // The model is built first, since the delegate takes it, and both are set on the view
    // afterwards.
    periodtable::runGuarded(scenario_.data(), kOverviewTitle, [&] {
        destinationModel_ = new DestinationModel(table, scenario_, true);
        destinationModel_->setObjectName(QStringLiteral("DestinationModel"));
        if (scenario_)
            connect(scenario_.data(), &ScenarioData::destinationChanged, destinationModel_,
                    &DestinationModel::updateDestinations);
        destinationDelegate_ = new DestinationDelegate(destinationModel_, table);
        destinationDelegate_->setObjectName(QStringLiteral("DestinationDelegate"));
        table->setModel(destinationModel_);
        table->setItemDelegate(destinationDelegate_);
    });
    // The resize mode belongs to the header object, so it is set on the one that makeHeader
    // installed.
    header->setSectionResizeMode(QHeaderView::Stretch);
}

// The number of economic variable names caps the number of destinations. Without a scenario the
// cap is 0.
int FormSchedule::economicFieldCount() const
{
    return scenario_ ? scenario_->economicVariableNames(0).size() : 0;
}

// Brings the buttons, their tooltips and the table's outline in line with the row count. It has to
// run after each change of the rows, and it does nothing until the destination model exists.
void FormSchedule::updateDestinationButtons()
{
    if (!destinationModel_)
        return;
    periodtable::runGuarded(scenario_.data(), kOverviewTitle, [this] {
        MessageBar* bar = MessageBar::instance();
        const int rows = destinationModel_->rowCount();
        const int limit = economicFieldCount();
        if (rows > 0) {
            ui_->destinations->setStyleSheet(QString());
            bar->setTooltipText(QStringLiteral("destinations"), QString());
            // With a limit of 3, two rows leave both add buttons enabled; the third row disables
            // them and their tooltips then name the limit.
            const bool room = rows < limit;
            ui_->addProcess->setEnabled(room);
            ui_->addDump->setEnabled(room);
            if (room) {
                bar->setTooltipVariant(QStringLiteral("addProcess"), QStringLiteral("default"));
                bar->setTooltipVariant(QStringLiteral("addDump"), QStringLiteral("default"));
            } else {
                // The stored text has a placeholder that receives the limit, written in the
                // default locale's number format.
                const QString text = bar->textFor(QStringLiteral("destinations"), QStringLiteral("economincExhausted"))
                                         .arg(QLocale().toString(limit));
                bar->setTooltipText(QStringLiteral("addProcess"), text);
                bar->setTooltipText(QStringLiteral("addDump"), text);
            }
        } else {
            // A table still hidden gets no outline here; eventFilter calls this method again when
            // the scroll area is shown.
            if (ui_->destinations->isVisible())
                ui_->destinations->setStyleSheet(kEmptyTableStyle);
            bar->setTooltipVariant(QStringLiteral("destinations"), QStringLiteral("emptyTable"));
            ui_->addProcess->setEnabled(true);
            ui_->addDump->setEnabled(true);
            bar->setTooltipVariant(QStringLiteral("addProcess"), QStringLiteral("default"));
            bar->setTooltipVariant(QStringLiteral("addDump"), QStringLiteral("default"));
        }
        // Removing needs at least one row, whatever the limit is.
        ui_->removeDestination->setEnabled(rows > 0);
        for (QWidget* widget : {static_cast<QWidget*>(ui_->addProcess), static_cast<QWidget*>(ui_->addDump),
                                static_cast<QWidget*>(ui_->destinations)})
            bar->setLabelToolTip(widget, this);
    });
}

void FormSchedule::updateStatus(int)
{
    updateDestinationButtons();
    if (destinationModel_)
        destinationModel_->setReadOnly(false);
    if (periodModel_)
        periodModel_->setReadOnly(false);
}

void FormSchedule::on_addProcess_clicked()
{
    // Both add buttons share addDestination and differ only in the flag, true for a process and
    // false for a dump.
    periodtable::runGuarded(scenario_.data(), kOverviewTitle, [this] { addDestination(true); });
}

void FormSchedule::on_addDump_clicked()
{
    periodtable::runGuarded(scenario_.data(), kOverviewTitle, [this] { addDestination(false); });
}

void FormSchedule::addDestination(bool process)
{
    // The lock's question is asked before anything is touched, so a refusal leaves the editor, the
    // selection and the rows alone.
    if (!destinationModel_ || !ensureScenarioEditable(scenario_, this, true))
        return;
    // An open editor belongs to a cell, so it is closed before the rows change.
    ui_->destinations->closePersistentEditor(ui_->destinations->currentIndex());
    ui_->destinations->clearSelection();
    // The limit is checked again here because the button may have been enabled before the count
    // changed. At the limit nothing is inserted and only the clicked button is disabled.
    if (destinationModel_->rowCount() < economicFieldCount()) {
        if (process)
            destinationModel_->insertNewProcess();
        else
            destinationModel_->insertNewDump();
        // Called after the insertion, so that the row just added counts towards the limit.
        updateDestinationButtons();
        emit formStatusChanged();
    } else {
        (process ? ui_->addProcess : ui_->addDump)->setEnabled(false);
    }
}

void FormSchedule::on_removeDestination_clicked()
{
    periodtable::runGuarded(scenario_.data(), kOverviewTitle, [this] { removeDestination(); });
}

void FormSchedule::removeDestination()
{
    if (!destinationModel_ || !ensureScenarioEditable(scenario_, this, true))
        return;
    // Taken before the selection is cleared and the question is asked. Without a current cell the
    // index is invalid and its row is -1, which the check below turns into a message.
    const int row = ui_->destinations->currentIndex().row();
    ui_->destinations->closePersistentEditor(ui_->destinations->currentIndex());
    ui_->destinations->clearSelection();
    if (row < 0 || row >= destinationModel_->rowCount()) {
        QMessageBox::information(this, StaticValues::APPLICATION_NAME + QLatin1Char(' ') + StaticValues::VERSION,
                                 tr("Please select the row to be removed."), QMessageBox::Ok);
        return;
    }
    // The question box runs its own event loop, in which this form can be deleted. The pointer is
    // then null, and the method returns without touching a member.
    QPointer<FormSchedule> self(this);
    const bool confirmed = askInformationBox(this, tr("Are you sure to remove the selected row?"));
    if (!self)
        return;
    if (confirmed) {
        // The selection moves to the row above before the row goes: removing row 3 selects row 2.
        // For row 0 the result is held at 0.
        ui_->destinations->selectRow(std::max(0, row - 1));
        destinationModel_->removeRowAt(row);
    }
    updateDestinationButtons();
    emit formStatusChanged();
}

void FormSchedule::on_destinations_doubleClicked(const QModelIndex& index)
{
    // The signal is sent from the event loop, after the table has finished its double click, so a
    // listener may switch pages freely. With this as context, the call is dropped if the form is
    // deleted first.
    if (index.column() == kGroupsColumn)
        QTimer::singleShot(0, this, [this] { emit showDestination(false); });
}

// ---------------------------------------------------------------- period ranges

void FormSchedule::on_addPeriods_clicked()
{
    periodtable::runGuarded(scenario_.data(), kRangesTitle, [this] { addRange(); });
}

// Adds a copy of the current range, or a range at the end when no cell is current. The ranges are
// changed directly and the model is told afterwards, unlike the destinations, which are changed
// through their model.
void FormSchedule::addRange()
{
    if (!periodModel_ || !ensureScenarioEditable(scenario_, this, true))
        return;
    QSharedPointer<ConstraintsRanges> ranges = scenario_->getRanges();
    if (!ranges)
        return;
    // Rows and columns survive the table's rebuild; indexes do not.
    const QModelIndex current = ui_->tableConstraint->selectionModel()->currentIndex();
    // A missing current cell is kept as -1, which selects appending below and also leaves the
    // selection alone at the end.
    const int row = current.isValid() ? current.row() : -1;
    const int column = current.isValid() ? current.column() : 0;
    // With row 2 current, row 2 is duplicated and the cell in row 3 of the same column becomes
    // current.
    if (row >= 0 && row < periodModel_->rowCount())
        ranges->duplicateRow(row);
    else
        ranges->appendRow();
    emit formStatusChanged();
    // The model has to take in the new range before index is asked for the row below, which may
    // not exist until then.
    periodModel_->callDataChanged();
    const QModelIndex below = periodModel_->index(row + 1, column);
    if (row >= 0 && below.isValid())
        ui_->tableConstraint->selectionModel()->setCurrentIndex(below, QItemSelectionModel::ClearAndSelect);
    // As on the economics page: the new range has no economic values yet.
    scenario_->updatedGeneral(true);
    scenario_->addPeriodRange();
}

void FormSchedule::on_removePeriods_clicked()
{
    periodtable::runGuarded(scenario_.data(), kRangesTitle, [this] { removeRange(); });
}

void FormSchedule::removeRange()
{
    // removeCurrentRange does the checking and removing and is given the title for its messages.
    // When it returns false, neither listeners nor the scenario are told of a change.
    if (!periodModel_ ||
        !periodtable::removeCurrentRange(this, scenario_, ui_->tableConstraint, periodModel_->rowCount(),
                                         StaticValues::APPLICATION_NAME + QLatin1Char(' ') + StaticValues::VERSION))
        return;
    emit formStatusChanged();
    scenario_->updatedGeneral(true);
}

void FormSchedule::on_tableConstraint_doubleClicked(const QModelIndex& index)
{
    if (!periodModel_)
        return;
    // Columns of this table can be inserted while the page is open, so the model is asked what a
    // column holds; a fixed number, as used for the destinations, would not do.
    const int kind = periodModel_->kindAt(index.column());
    if (kind == PeriodModel::ForceMining || kind == PeriodModel::RestrictMining)
        QTimer::singleShot(0, this, [this] { emit showSurfaceLimits(); });
}

// ---------------------------------------------------------------- events

void FormSchedule::showToolTip(const QString& text)
{
    periodtable::showCellToolTip(new AsynchronousToolTip(this), ui_->tableConstraint, text);
}

bool FormSchedule::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // In a locked scenario a focus change must not clear, fill or reformat a line edit, so all
    // handling below is skipped. Returning false still lets the edit process its focus event.
    if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && qobject_cast<QLineEdit*>(watched) &&
        !isScenarioEditable(scenario_))
        return false;
    // The markers stand in the edit only while it is not being typed in: entering clears them, and
    // leaving an empty edit puts the fill marker back. Both changes emit textChanged and so pass
    // through on_discountRate_textChanged.
    if (watched == ui_->discountRate) {
        if (type == QEvent::FocusIn && (ui_->discountRate->text() == kFill || ui_->discountRate->text() == kNone))
            ui_->discountRate->clear();
        else if (type == QEvent::FocusOut && ui_->discountRate->text().isEmpty())
            ui_->discountRate->setText(kFill);
    } else if (watched == ui_->scrollArea && type == QEvent::Show) {
        // The empty table's outline needs the table on screen.
        updateDestinationButtons();
    } else if (watched == ui_->miningCost || watched == ui_->rehandlingStock) {
        // The cast is valid because watched was just compared with these two line edits.
        reformatNumberEdit(static_cast<QLineEdit*>(watched), event);
    }
    // Runs for each event that was not turned away by the lock check above, whichever widget it
    // came from.
    periodtable::showPolishedToolTipHelp(watched, event);
    return QWidget::eventFilter(watched, event);
}
