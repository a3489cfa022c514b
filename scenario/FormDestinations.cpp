/*
 * Edits a scenario's destinations and their groups in two tables, and lets the user choose the
 * field of predefined destinations, whose distinct values are then listed as text. Button and
 * click handlers ask the edit lock first, write to the scenario directly or through a table model,
 * and then refresh what depends on the change. Scenario signals bring back the warnings and the
 * page's validity. The value listing runs on a worker thread and returns through watcher_, with
 * listedField_ tying the result to the chosen field. The destinations model must exist before the
 * page's state is first checked, because checkStatus counts its rows.
 */
#include "scenario/FormDestinations.h"

#include "ui_FormDestinations.h"

#include "common/HierarchicalHeaderView.h"
#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"
#include "platform/ToolTip.h"
#include "scenario/DestinationDelegate.h"
#include "scenario/DestinationModel.h"
#include "scenario/DialogAddDestination.h"
#include "scenario/GroupDelegate.h"
#include "scenario/GroupModel.h"

#include <QChildEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

using oldb::Id;

namespace {

const QString kOnboarding = QStringLiteral("onboarding_destinations");
const QString kTableWarningStyle = QStringLiteral("QTableView{border : 1px solid red}");
const QString kInvalidCell = QStringLiteral("invalid cell");
constexpr int kGroupsTab = 1;
constexpr int kOnboardingDelayMs = 300;

/// The groups table's warning arrives while the table is painted: a style sheet set
/// again would repaint it, and so on.
void setStyleIfChanged(QWidget* widget, const QString& style)
{
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

void setUpHeader(QTableView* table)
{
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, table);
    header->setHighlightSections(true);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(80);
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setStretchLastSection(true);
    table->setHorizontalHeader(header);
    table->verticalHeader()->hide();
}

}  // namespace

FormDestinations::FormDestinations(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui(new Ui::FormDestinations), scenario_(std::move(scenario)), watcher_(this)
{
    ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FormDestinations"));
    ui->destinations->setSelectionMode(QAbstractItemView::SingleSelection);

    MessageBar* bar = MessageBar::instance();
    for (QWidget* widget : {static_cast<QWidget*>(ui->addDump), static_cast<QWidget*>(ui->addProcess),
                            static_cast<QWidget*>(ui->removeDestination), static_cast<QWidget*>(ui->destinations)})
        bar->setLabelToolTip(widget, this);

    setUpHeader(ui->destinations);
    destinationModel_ = new DestinationModel(ui->destinations, scenario_, false);
    destinationModel_->setObjectName(QStringLiteral("DestinationModel"));
    ui->destinations->setModel(destinationModel_);
    connect(scenario_.data(), &ScenarioData::destinationChanged, destinationModel_,
            &DestinationModel::updateDestinations);
    destinationDelegate_ = new DestinationDelegate(destinationModel_, this);
    destinationDelegate_->setObjectName(QStringLiteral("DestinationDelegate"));
    ui->destinations->setItemDelegate(destinationDelegate_);

    setUpHeader(ui->groups);
    groupModel_ = new GroupModel(ui->groups, scenario_);
    groupModel_->setObjectName(QStringLiteral("GroupModel"));
    ui->groups->setModel(groupModel_);
    groupDelegate_ = new GroupDelegate(groupModel_, this);
    groupDelegate_->setObjectName(QStringLiteral("GroupDelegate"));
    ui->groups->setItemDelegate(groupDelegate_);
    ui->groups->setMouseTracking(true);  // the hover tint of membership cells

    connect(scenario_.data(), &ScenarioData::warningGroups, this, &FormDestinations::setWarningGroups);
    connect(scenario_.data(), &ScenarioData::warningDestinations, this, &FormDestinations::setWarningDestinations);
    if (const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(0))
        connect(model.data(), &ModelFileWrapper::updatedColumn, this, &FormDestinations::updatedModel);
    // The group table has columns for the destinations, so a destination renamed in the first
    // table has to refresh the second.
    connect(destinationModel_, &DestinationModel::updateDestinationName, groupModel_, &GroupModel::updateGroups);
    // The page's own state follows the run state: the destinations are valid once the
    // chain has passed them.
    connect(scenario_.data(), &ScenarioData::updatedStatus, this,
            [this](int status) { changeValidForm(status > ScenarioData::InvalidDestinations); });

    ui->destinations->installEventFilter(this);
    ui->groups->installEventFilter(this);
    ui->scrollArea->installEventFilter(this);

    scenario_->updatedDestination(true);
    updatedModel();
    ui->predefinedDestination->installEventFilter(this);
    scenario_->validateDestinations();
    // Reads the status directly, so the page's first state does not depend on whether the
    // validation sent a status signal.
    changeValidForm(scenario_->getStatus() > ScenarioData::InvalidDestinations);

    watcher_.setObjectName(QStringLiteral("valueListing"));
    // Connected before any listing starts; startValueListing hands over the futures later, so no
    // finish can be missed.
    connect(&watcher_, &QFutureWatcher<QString>::finished, this, &FormDestinations::handleFutureResult);
    new ScenarioEditGuard(this, scenario_);
}

FormDestinations::~FormDestinations()
{
    // A listing still running finishes unobserved.
    watcher_.disconnect(this);
    delete ui;
}

// ---------------------------------------------------------------- wizard page

void FormDestinations::showGroupsTab()
{
    ui->tabWidget->setCurrentIndex(kGroupsTab);
}

void FormDestinations::hideTabBar()
{
    ui->tabWidget->tabBar()->hide();
}

void FormDestinations::hidePredefinedDestinations()
{
    ui->predefinedDestination->hide();
    ui->predefinedDestinationLabel->hide();
}

void FormDestinations::hideStockpileColumn()
{
    destinationModel_->setStockpileColumnHidden(true);
}

// ---------------------------------------------------------------- destinations

QString FormDestinations::boxTitle() const
{
    return StaticValues::APPLICATION_NAME + QLatin1Char(' ') + StaticValues::VERSION;
}

Id FormDestinations::firstModelId() const
{
    const std::vector<Id> models = scenario_->getScenarioWrapper()->getModelIds();
    // 0 stands for a scenario without models; the callers pass it on as the model id.
    return models.empty() ? 0 : models.front();
}

int FormDestinations::addLimit() const
{
    // Each destination needs an economic field of its own, so the number of field names caps the
    // number of rows.
    return scenario_->economicVariableNames(0).size();
}

void FormDestinations::on_addProcess_clicked()
{
    addDestination(false);
}

void FormDestinations::on_addDump_clicked()
{
    addDestination(true);
}

// Both add buttons end here. The order is lock, free field, dialog, lock again, attach, refresh;
// the refresh at the end also runs after a cancelled dialog.
void FormDestinations::addDestination(bool dump)
{
    if (!ensureScenarioEditable(scenario_, this, true))
        return;
    ui->destinations->closePersistentEditor(ui->destinations->currentIndex());
    ui->destinations->clearSelection();
    // With three economic fields, a third destination is still let through at two rows, and a
    // fourth is refused at three.
    if (destinationModel_->rowCount() >= addLimit()) {
        QMessageBox::warning(this, boxTitle(),
                             QStringLiteral("Insert model columns of type economic value for unlock this button."),
                             QMessageBox::Ok);
        // Only the process button leads on to the calculator; for a dump the message is all that
        // happens.
        if (!dump)
            emit openCalculator();
        return;
    }

    // The dialog runs a nested event loop in which it may be deleted, for example along with its
    // parent. The QPointer then turns null, which is why it is tested before any field is read;
    // deleting a null pointer at the end is harmless.
    QPointer<DialogAddDestination> dialog = new DialogAddDestination(scenario_, this);
    if (dump)
        dialog->selectType(true);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The lock is asked a second time because the answer from before the dialog may be outdated by
    // the time the user accepts.
    if (dialog && accepted && ensureScenarioEditable(scenario_, this, true)) {
        const QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
        if (dialog->isNew()) {
            qDebug() << "create new" << dialog->destinationName() << dialog->destinationType();
            const QSharedPointer<oldbWrapper> database = scenario_->getDatabase();
            const Id created = database ? database->createDestination(
                                              dialog->destinationName(),
                                              oldb::DestinationType(dialog->destinationType()))
                                        : 0;
            // An id of 0, as after a missing database, must not be attached.
            if (created != 0)
                wrapper->addDestination(created);
        } else {
            qDebug() << "get old" << dialog->destinationId();
            wrapper->addDestination(dialog->destinationId());
        }
        // The attachment bypasses the scenario state: stamp the edit so it is saved.
        scenario_->editedValues();
    }
    delete dialog;
    destinationModel_->updateModel();
    groupModel_->updateGroups();
    scenario_->updatedDestination(true);
}

void FormDestinations::on_removeDestination_clicked()
{
    if (!ensureScenarioEditable(scenario_, this, true))
        return;
    // Without a current cell the row is -1 and ends in the message below. The number is taken
    // before the selection is cleared and the question is asked, so the removal uses the row the
    // user had chosen.
    const int row = ui->destinations->currentIndex().row();
    if (row < 0 || row >= destinationModel_->rowCount()) {
        QMessageBox::information(this, boxTitle(), tr("Please select the row to be removed."), QMessageBox::Ok);
        return;
    }
    ui->destinations->closePersistentEditor(ui->destinations->currentIndex());
    ui->destinations->clearSelection();
    const auto answer = QMessageBox::information(this, boxTitle(), tr("Are you sure to remove the selected row?"),
                                                 QMessageBox::Yes | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        // The table selects single cells: the row above becomes the current one.
        ui->destinations->setCurrentIndex(destinationModel_->index(std::max(row - 1, 0), 0));
        // After removing row 2 the current cell is in row 1; for row 0 the lower bound of 0 keeps
        // the index from going to -1.
        destinationModel_->removeRowAt(row);
    }
    // Runs after a cancelled question as well, so the buttons and tool tips match the rows in
    // either case.
    checkStatus();
    emit formStatusChanged();
    groupModel_->updateGroups();
}

// Brings outline, tool tips and buttons in line with the row count and returns whether there is at
// least one destination. It says nothing about the validity of the rows themselves; that comes
// from the run state through changeValidForm.
bool FormDestinations::checkStatus()
{
    MessageBar* bar = MessageBar::instance();
    const int rows = destinationModel_->rowCount();
    const bool passed = rows > 0;
    if (passed) {
        // The outline of a destinations warning stays as long as the warning.
        setStyleIfChanged(ui->destinations, ui->warningDestination->text().isEmpty() ? QString() : kTableWarningStyle);
        bar->setTooltipText(QStringLiteral("destinations"), QString());
        const int limit = addLimit();
        // With a limit of 3, two rows give the add buttons their default tips, while three rows
        // give them the text for used-up fields, with %1 replaced by 3.
        if (rows < limit) {
            bar->setTooltipVariant(QStringLiteral("addProcess"), QStringLiteral("default"));
            bar->setTooltipVariant(QStringLiteral("addDump"), QStringLiteral("default"));
        } else {
            const QString text = bar->textFor(QStringLiteral("destinations"), QStringLiteral("economincExhausted"))
                                     .replace(QStringLiteral("%1"), QLocale().toString(limit));
            bar->setTooltipText(QStringLiteral("addProcess"), text);
            bar->setTooltipText(QStringLiteral("addDump"), text);
        }
    } else {
        // An empty table is outlined only while it is on screen. During the constructor the page
        // is not shown yet, so that first check leaves the style alone.
        if (ui->destinations->isVisible())
            setStyleIfChanged(ui->destinations, kTableWarningStyle);
        for (const char* key : {"destinations", "addProcess", "addDump"})
            bar->setTooltipVariant(QString::fromLatin1(key), QStringLiteral("emptyTable"));
    }
    ui->removeDestination->setEnabled(passed);
    // Groups need two destinations; once there are, adding one is possible again.
    if (scenario_->destinationCount() >= 2)
        ui->addGroup->setEnabled(true);
    for (QWidget* widget : {static_cast<QWidget*>(ui->addProcess), static_cast<QWidget*>(ui->addDump),
                            static_cast<QWidget*>(ui->destinations)})
        bar->setLabelToolTip(widget, this);
    return passed;
}

void FormDestinations::changeValidForm(bool isValid)
{
    // Runs on every call, since the number of rows can change while the validity stays the same;
    // the signal below goes out only when the validity flips.
    checkStatus();
    if (isValid != valid_) {
        valid_ = isValid;
        emit formStatusChanged();
    }
}

void FormDestinations::setWarningDestinations(const QString& warning)
{
    // The label also serves as state: checkStatus reads its text to decide whether a filled table
    // keeps the red outline. The text therefore has to be set even when the style does not change.
    ui->warningDestination->setText(warning);
    setStyleIfChanged(ui->destinations, warning.isEmpty() ? QString() : kTableWarningStyle);
}

void FormDestinations::setWarningGroups(const QString& warning)
{
    ui->warningGroup->setText(warning);
    setStyleIfChanged(ui->groups, warning.isEmpty() ? QString() : kTableWarningStyle);
}

// ---------------------------------------------------------------- groups

void FormDestinations::on_addGroup_clicked()
{
    if (!ensureScenarioEditable(scenario_, this, true))
        return;
    ui->destinations->closePersistentEditor(ui->destinations->currentIndex());
    ui->destinations->clearSelection();
    if (scenario_->destinationCount() >= 2) {
        groupModel_->insertNewGroup();
        emit formStatusChanged();
    } else {
        // The button switches itself off here, and checkStatus switches it on again once two
        // destinations exist.
        ui->addGroup->setEnabled(false);
    }
}

void FormDestinations::on_removeGroup_clicked()
{
    if (!ensureScenarioEditable(scenario_, this, true))
        return;
    const QModelIndex current = ui->groups->currentIndex();
    // The row is checked against the model's count before it is used to look up a group.
    if (!current.isValid() || current.row() >= groupModel_->rowCount()) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Select name group to remove this"), QMessageBox::Ok);
        return;
    }
    // The total group is refused here, before the model is asked to remove anything.
    if (groupModel_->isTotalGroup(groupModel_->groupAt(current.row())))
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Can't remove Total group"), QMessageBox::Ok);
    else
        groupModel_->removeRowAt(current.row());
}

void FormDestinations::on_groups_clicked(const QModelIndex& index)
{
    // Column 0 belongs to no destination, so a click there toggles nothing.
    if (!index.isValid() || index.column() == 0)
        return;
    const Id group = groupModel_->groupAt(index.row());
    // A click in the total group's row changes no membership and needs no lock; it only reaches
    // the refresh at the end.
    if (!groupModel_->isTotalGroup(group)) {
        if (!ensureScenarioEditable(scenario_, ui->groups, true))
            return;
        const Id destination = groupModel_->destinationAt(index.column());
        // One click toggles: a member leaves the group, a destination outside it joins.
        if (scenario_->isDestinationInGroup(group, destination))
            scenario_->removeGroupDestination(group, destination);
        else
            scenario_->addGroupDestination(group, destination);
        groupModel_->updateGroups();
    }
    scenario_->updatedDestination(true);
}

void FormDestinations::on_tabWidget_currentChanged(int index)
{
    if (index == kGroupsTab)
        scenario_->updatedDestination(true);
}

// ---------------------------------------------------------------- predefined destinations

void FormDestinations::updatedModel()
{
    QComboBox* combo = ui->predefinedDestination;
    // Clearing and refilling the combo would otherwise signal a text change and enter
    // on_predefinedDestination_currentTextChanged, which writes to the scenario and calls this
    // method again.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(StaticValues::NONE);
    if (const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(0))
        combo->addItems(model->getVariableNames(oldb::VariableType::PREDEFINED_DESTINATIONS));
    // The combo always shows what the scenario stores.
    const QString stored = scenario_->getPredefinedDestinationVariable(firstModelId());
    // findText gives -1 for a stored name the model no longer offers; the lower bound turns that
    // into 0, the NONE entry.
    combo->setCurrentIndex(std::max(0, stored.isEmpty() ? 0 : combo->findText(stored)));
}

void FormDestinations::on_predefinedDestination_currentTextChanged(const QString& text)
{
    // The combo already shows the new text at this point, so refusing the edit means filling it
    // again from the stored value.
    if (!isScenarioEditable(scenario_)) {
        updatedModel();
        return;
    }
    const Id modelId = firstModelId();
    QString stored = scenario_->getPredefinedDestinationVariable(modelId);
    // An empty stored name and the NONE entry mean the same, so choosing NONE with nothing stored
    // counts as no change.
    if (stored.isEmpty())
        stored = StaticValues::NONE;
    if (text == stored)
        return;
    // Emptying the name makes handleFutureResult drop the result of a listing still running for
    // the previous field.
    listedField_.clear();
    // The old assignment is cleared before the new one is made. If the scenario refuses even that,
    // the combo goes back to the stored field and the listed values stay as they are.
    if (!scenario_->setPredefinedDestinations(0, modelId)) {
        updatedModel();
        return;
    }
    ui->infoPredefined->clear();
    ui->infoPredefined->setToolTip(QString());
    if (text != StaticValues::NONE) {
        const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(0);
        const Id fieldId = model ? model->getVariableId(text) : 0;
        // A name without an id leaves the assignment cleared. The values are listed only after the
        // scenario has taken the field, because the result is later compared with the stored name.
        if (fieldId != 0 && scenario_->setPredefinedDestinations(fieldId, modelId))
            startValueListing(fieldId, text);
    }
    // Shows what the scenario really holds now, which differs from the chosen text when the
    // assignment failed.
    updatedModel();
}

void FormDestinations::startValueListing(Id fieldId, const QString& name)
{
    const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(0);
    if (!model || !model->model())
        return;
    // Remembered before the job starts, so the finished handler can tell which field the result
    // belongs to.
    listedField_ = name;
    // The job holds the database's model itself (thread-safe), not the GUI-side wrapper.
    watcher_.setFuture(QtConcurrent::run(&FormDestinations::listFieldValues, model->model(), fieldId));
}

// Runs on a worker thread and touches no widget or member of the page. Exceptions end here, so a
// missing model, a missing field or a failed read still yields a text, the one with the
// invalid-cell entry.
QString FormDestinations::listFieldValues(std::shared_ptr<oldb::IModel> model, Id fieldId)
{
    try {
        const std::shared_ptr<oldb::IVariable> variable = model ? model->getVariable(fieldId) : nullptr;
        if (variable)
            return describeColumnValues(variable->readColumn(0), model->getGrid());
    } catch (...) {
    }
    return QStringLiteral("Values in column: { ") + kInvalidCell + QStringLiteral(" }");
}

QString FormDestinations::describeColumnValues(const std::shared_ptr<oldb::IColumn>& column,
                                               const std::shared_ptr<oldb::IGrid>& grid)
{
    // The set keeps each text once, however many cells hold it. Cells reading 2, 1, 2 and one that
    // cannot be read end as "{ 1, 2, invalid cell }".
    QSet<QString> texts;
    // If any axis has size 0, no cell is visited and the braces stay empty.
    const oldb::Vector3s sizes = grid->getInfo().sizes;
    for (size_t x = 0; x < sizes.x; ++x) {
        for (size_t y = 0; y < sizes.y; ++y) {
            for (size_t z = 0; z < sizes.z; ++z) {
                // Caught per cell, so one unreadable cell adds a single entry and the scan goes on
                // with the next.
                try {
                    const QVariant value = columnDataToVariant(column, grid->getIndex(oldb::Vector3s{x, y, z}));
                    texts.insert(value.isValid() ? value.toString() : kInvalidCell);
                } catch (...) {
                    texts.insert(kInvalidCell);
                }
            }
        }
    }
    // Cells that are valid but have no text are left out of the list; invalid ones are already in
    // it under their own entry.
    texts.remove(QString());
    // Sorted as text, not as numbers: 10 comes before 2, and B before a.
    QStringList sorted(texts.begin(), texts.end());
    std::sort(sorted.begin(), sorted.end());  // UTF-16 code units, case-sensitive
    return QStringLiteral("Values in column: { ") + sorted.join(QStringLiteral(", ")) + QStringLiteral(" }");
}

void FormDestinations::handleFutureResult()
{
    const QFuture<QString> future = watcher_.future();
    // The result counts only while its field is still the stored one. The test for an empty name
    // is needed beside the comparison: after a switch to NONE both names can be empty and would
    // compare as equal.
    if (future.resultCount() == 0 || listedField_.isEmpty() ||
        listedField_ != scenario_->getPredefinedDestinationVariable(firstModelId()))
        return;
    const QString text = future.result();
    // The room left for the text is the table's width less the five widgets and a margin of 50. A
    // table 1000 wide with widgets of 120 each leaves 350; a negative rest is raised to 0 below,
    // and the tool tip carries the full text.
    const int width = ui->destinations->width() - ui->removeDestination->width() - ui->addDump->width() -
                      ui->addProcess->width() - ui->predefinedDestination->width() -
                      ui->predefinedDestinationLabel->width() - 50;
    ui->infoPredefined->setText(fontMetrics().elidedText(text, Qt::ElideRight, std::max(width, 0)));
    ui->infoPredefined->setToolTip(text);
}

// ---------------------------------------------------------------- events

void FormDestinations::runOnboarding()
{
    MessageBar* bar = MessageBar::instance();
    // The helper link is set whenever this runs, the wizard only if the message bar still wants it
    // shown.
    bar->showHelperLinkOnly(kOnboarding);
    if (bar->shouldShowWizard(kOnboarding))
        bar->runPythonWizard(kOnboarding);
}

// Watches both tables, the scroll area and the combo without consuming anything: every case ends
// in the base class, so a Delete key still reaches the table after its cells were emptied.
bool FormDestinations::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Qt sends this event once the child is fully constructed; when a child is merely added, the
    // cast could not yet recognise its derived class.
    case QEvent::ChildPolished:
        if (qobject_cast<Qtitan::ToolTip*>(static_cast<QChildEvent*>(event)->child()))
            MessageBar::instance()->showHelp(watched->objectName(), QString());
        break;
    case QEvent::Show:
        // Only the first show counts, since later ones find the flag set. The timer is bound to
        // the page and does not fire once the page is gone.
        if (watched == ui->scrollArea && !onboardingStarted_) {
            onboardingStarted_ = true;
            QTimer::singleShot(kOnboardingDelayMs, this, &FormDestinations::runOnboarding);
        }
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
            (watched == ui->destinations || watched == ui->groups)) {
            auto* table = static_cast<QTableView*>(watched);
            // Emptying one cell may make the model insert, remove or move rows. Persistent indexes
            // follow such changes, and the validity test skips cells whose row has gone, where
            // plain indexes would be stale.
            QList<QPersistentModelIndex> cells;
            for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
                cells << index;
            for (const QPersistentModelIndex& cell : cells)
                if (cell.isValid())
                    table->model()->setData(cell, QString(), Qt::EditRole);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
