/*
 * Shows one scenario as a tab: a single parameter or result page at a time, plus the ribbon groups
 * whose buttons switch pages or start commands. A button press goes through triggeredFormAction to
 * setFocusForm, which sends page indexes to showForm and runs the rest as commands. Both paths
 * first take over values still being edited, since the page that holds them may be deleted or the
 * scenario saved. Status signals from the scenario enable and disable the buttons and the open
 * page. Once the scenario is removed, the entry points take the groups off the ribbon instead of
 * acting.
 */
#include "app/ScenarioTab.h"

#include "app/DialogRunOptions.h"
#include "common/CallFormButton.h"
#include "common/MessageBar.h"
#include "common/PythonBridge.h"
#include "common/WindowHelpers.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"

#include <QAction>
#include <QDebug>
#include <QFont>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QTimer>

#include <utility>

namespace {

// One ribbon button. The index is the FormsType value and the key for icon, title, name and live
// action alike; its order matters too, because ranges of indexes decide what is a page and what is
// a command.
struct ActionSpec {
    int index;
    const char* title;
    const char* objectName;
    const char* icon;
};

// Button titles end in a line break where one word leaves the second line empty.
const ActionSpec kActions[] = {
    {DestinationsForm, "Destinations\n", "callFormDestinations", ":/res/destinations.svg"},
    {EconomicsForm, "Economics\n", "callFormEconomics", ":/res/economics.svg"},
    {ProductionForm, "Material\nFlow", "callFormProduction", ":/res/materialflow.svg"},
    {AverageForm, "Average\n", "callFormBlending", ":/res/average.svg"},
    {SumForm, "Sum\n", "callFormSum", ":/res/sum.svg"},
    {GeometricForm, "Geometric\n", "callFormGeometric", ":/res/geometrics.svg"},
    {SurfaceLimitsForm, "Surface\nLimits", "callFormSurfaceLimits", ":/res/surfaceLimits.svg"},
    {ScheduleForm, "Overview\n", "callFormSchedule", "://res/overview.svg"},
    {SaveAction, "Save\n", "callSaveScn", "://res/saveas.svg"},
    {SuperBestCaseAction, "Run Super\nBest Case", "callSBC", "://res/runSbc.svg"},
    {PushbacksAction, "Pushbacks\n", "callPushbacks", ":/res/run.svg"},
    {RunScenarioAction, "Run\nScenario", "callKavrik", "://res/run.svg"},
    {BatchAction, "Run\nBatch", "callBatch", "://res/runBatch.svg"},
    {DashboardAction, "Dashboard", "callOLAI", "://res/olAi.svg"},
    {ReportForm, "Results\n", "callFormReport", "://res/report.svg"},
};

bool isFormIndex(int index)
{
    // The commands lie between ScheduleForm and ReportForm, so the report page is tested on its
    // own.
    return (index >= DestinationsForm && index <= ScheduleForm) || index == ReportForm;
}

}  // namespace

ScenarioTab::ScenarioTab(QWidget* parent, SharedScenario scenario, Qtitan::RibbonPage* page)
    : QWidget(parent), scenario_(std::move(scenario)), ribbonPage_(page)
{
    // A tab without a scenario is allowed; its name then ends after the dash.
    setObjectName(QStringLiteral("ScenarioTab-") + (scenario_ ? scenario_->getName() : QString()));
    if (scenario_) {
        ScenarioData* s = scenario_.data();
        connect(s, &ScenarioData::updatedGeneralStatus, this, &ScenarioTab::updatedGeneralStatus);
        // Slots run in the order they are connected, and here it counts: setLastFormEnabled must
        // still see ReportForm to lock that page when a run is queued, before checkResultStatus
        // changes lastForm_ to ScheduleForm.
        connect(s, &ScenarioData::updatedStatus, this, &ScenarioTab::setLastFormEnabled);
        connect(s, &ScenarioData::updatedStatus, this, &ScenarioTab::changeActionEnabled);
        connect(s, &ScenarioData::updatedStatus, this, &ScenarioTab::checkResultStatus);
        connect(s, &ScenarioData::callWarning, this, &ScenarioTab::showWarning);
        // Raised by the scenario ahead of a commit, so that a value still being typed into the
        // open page is taken over in time.
        connect(s, &ScenarioData::aboutToCommit, this, &ScenarioTab::takeOverEdits);
    }
    formLayout_ = new QHBoxLayout(this);
    formLayout_->setContentsMargins(0, 0, 0, 0);
    // Filled before the groups are built, which look up each button's icon, title and name here.
    for (const ActionSpec& spec : kActions) {
        actionIcons_.insert(spec.index, QIcon(QString::fromLatin1(spec.icon)));
        actionTitles_.insert(spec.index, QString::fromLatin1(spec.title));
        actionNames_.insert(spec.index, QString::fromLatin1(spec.objectName));
    }
    buildRibbonGroups();
}

ScenarioTab::~ScenarioTab()
{
    // A page deleted while its buttons stand on the ribbon takes them along.
    if (groupsShown())
        removeRibbonGroups();
    // Left to the base class, the page would be deleted after this class's members, with the
    // scenario reference already gone.
    delete currentForm_;
}

bool ScenarioTab::groupsShown() const
{
    // An entry can outlive its action as a null pointer when the ribbon deletes the group, so a
    // map that is not empty does not prove that buttons are shown.
    for (const QPointer<QAction>& action : actions_)
        if (action)
            return true;
    return false;
}

void ScenarioTab::emitScenarioEditReady(SharedScenario scenario, ScenarioEditLocation location)
{
    emit scenarioEditReady(std::move(scenario), std::move(location));
}

oldb::Id ScenarioTab::scenarioId() const
{
    return scenario_ ? scenario_->getScenarioId() : oldb::Id(0);
}

pages::Report* ScenarioTab::reportForm() const
{
    // lastForm_ is asked as well as the type: once the result is no longer valid,
    // checkResultStatus changes it and this returns null, even if the report page is still on
    // screen.
    return lastForm_ == ReportForm ? qobject_cast<pages::Report*>(currentForm_.data()) : nullptr;
}

pages::SurfaceLimits* ScenarioTab::surfaceLimitsForm() const
{
    return lastForm_ == SurfaceLimitsForm ? qobject_cast<pages::SurfaceLimits*>(currentForm_.data()) : nullptr;
}

bool ScenarioTab::isScenarioGone() const
{
    // A removed scenario can still be held by the shared pointer, so a non-null pointer alone is
    // not enough.
    return !scenario_ || scenario_->isRemoved();
}

bool ScenarioTab::hasLiveAction(int index) const
{
    return !actions_.value(index).isNull();
}

void ScenarioTab::takeOverEdits()
{
    // A value taken over may itself lead to a save.
    if (takingOver_ || isScenarioGone())
        return;
    // Reset on leaving the function, also by an exception; a flag left true would stop all later
    // takeovers.
    const QScopedValueRollback<bool> once(takingOver_, true);
    commitOpenEditors(this);
}

// ---------------------------------------------------------------- ribbon groups

void ScenarioTab::buildRibbonGroups()
{
    // Does nothing while at least one button is alive, so callers may ask for the groups without
    // checking for duplicates.
    if (!ribbonPage_ || groupsShown())
        return;

    Qtitan::RibbonGroup* parameters = ribbonPage_->addGroup(tr("Parameters"));
    parameters->setControlsCentering(true);
    for (int index : {DestinationsForm, EconomicsForm})
        addFormAction(parameters, index);

    Qtitan::RibbonGroup* constraints = ribbonPage_->addGroup(tr("Constraints"));
    for (int index : {ProductionForm, AverageForm, SumForm, GeometricForm, SurfaceLimitsForm})
        addFormAction(constraints, index);

    Qtitan::RibbonGroup* full = ribbonPage_->addGroup(tr("Orelane Full"));
    for (int index : {ScheduleForm, SaveAction, SuperBestCaseAction, RunScenarioAction})
        addFormAction(full, index);
    full->setOptionButtonVisible(true);
    QAction* options = full->optionButtonAction();
    options->setObjectName(QStringLiteral("callRunOptions"));
    MessageBar::instance()->setLabelToolTip(options, this);
    connect(options, &QAction::triggered, this, &ScenarioTab::runOptions);

    Qtitan::RibbonGroup* ai = ribbonPage_->addGroup(tr("Orelane AI"));
    for (int index : {BatchAction, DashboardAction})
        addFormAction(ai, index);
    QFont bold = ai->titleFont();
    bold.setWeight(QFont::Bold);
    ai->setTitleFont(bold);

    Qtitan::RibbonGroup* reports = ribbonPage_->addGroup(tr("Reports"));
    reports->setContentAlignment(Qt::AlignHCenter);
    addFormAction(reports, ReportForm);

    // New buttons know nothing of the scenario's status, so it is applied once here instead of
    // waiting for the next status signal.
    if (scenario_) {
        scenario_->updatedGeneral(true);
        changeActionEnabled(scenario_->getStatus());
    }
}

void ScenarioTab::addFormAction(Qtitan::RibbonGroup* group, int index)
{
    auto* button = new CallFormButton(group, actionIcons_.value(index), actionTitles_.value(index),
                                      actionNames_.value(index), this);
    QAction* action = button->action();
    if (!action)
        return;
    connect(action, &QAction::triggered, this, &ScenarioTab::triggeredFormAction);
    // The map's guarded pointer empties itself when the group takes the action along.
    if (index >= SaveAction && index <= DashboardAction)
        button->setCheckable(false);
    // A key that is already present, for instance with a pointer gone null, is overwritten, so
    // each index has one entry.
    actions_.insert(index, action);
    ribbonHelpers_ << button;
}

void ScenarioTab::removeRibbonGroups()
{
    // The helpers keep buttons sized that go with their groups; each switch of the tab
    // would otherwise leave a set of them behind until the tab closes.
    const QList<QPointer<CallFormButton>> helpers = std::exchange(ribbonHelpers_, {});
    // The pointers are guarded: a helper that has already gone reads as null, and deleting null
    // does nothing.
    for (const QPointer<CallFormButton>& helper : helpers)
        delete helper.data();
    if (!ribbonPage_)
        return;
    // The buttons may still be referred to elsewhere until their group is gone; from here on they
    // no longer reach this tab.
    for (const QPointer<QAction>& action : actions_)
        if (action)
            action->disconnect(this);
    // The first group of the page is left standing. With six groups, those at 5, 4, 3, 2 and 1 go
    // in that order; working from the end keeps the remaining indexes valid.
    while (ribbonPage_->groupCount() > 1)
        ribbonPage_->removeGroup(ribbonPage_->groupCount() - 1);
    actions_.clear();
}

// ---------------------------------------------------------------- enabling

void ScenarioTab::updatedGeneralStatus()
{
    if (scenario_)
        changeActionEnabled(scenario_->getStatus());
}

void ScenarioTab::changeActionEnabled(int status)
{
    // A status signal can arrive after the scenario was removed; its buttons would then act on
    // nothing, so they are taken away.
    if (isScenarioGone()) {
        removeRibbonGroups();
        return;
    }
    // No groups are on the ribbon now. buildRibbonGroups applies the status again when it makes
    // new ones.
    if (actions_.isEmpty())
        return;
    const bool hasResult = scenario_->hasResult();
    const bool queuedOrRunning = status == ScenarioData::Queued || status == ScenarioData::Running;
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
        QAction* action = it.value();
        if (!action)
            continue;
        const int index = it.key();
        bool enabled = false;
        // Status numbers are compared directly with page indexes: a page with index 2 opens at
        // status 3 but not at 2. Renumbering either enum changes which parameter pages are
        // reachable.
        if (index <= SurfaceLimitsForm)
            enabled = status > index;
        else if (index == ScheduleForm)
            enabled = true;
        else if (index == SaveAction)
            enabled = !queuedOrRunning && !hasResult;
        else if (index == SuperBestCaseAction || index == PushbacksAction || index == BatchAction)
            enabled = status >= ScenarioData::Ready;
        else if (index == RunScenarioAction)
            enabled = scenario_->isRunAllowed();
        else if (index == DashboardAction)
            enabled = status >= ScenarioData::Ready && !queuedOrRunning;
        else if (index == ReportForm)
            enabled = status == ScenarioData::Optimized;
        action->setEnabled(enabled);
    }
}

void ScenarioTab::setLastFormEnabled(int status)
{
    if (!currentForm_)
        return;
    // Of the pages, the report alone lies beyond SaveAction, so it is the one locked during a run.
    // Parameter pages and the schedule stay enabled as widgets.
    const bool locked = lastForm_ > SaveAction && (status == ScenarioData::Queued || status == ScenarioData::Running);
    currentForm_->setEnabled(!locked);
}

void ScenarioTab::checkResultStatus(int status)
{
    // This changes the remembered index and not the page on screen, so that reportForm stops
    // handing out a page whose result no longer holds.
    if (lastForm_ == ReportForm && status != ScenarioData::Optimized)
        lastForm_ = ScheduleForm;
}

void ScenarioTab::changeEnabled(QObject* sender, QAction* callForm, bool enabled)
{
    // A sender that is not a scenario leaves the action as it was.
    auto* scenario = qobject_cast<ScenarioData*>(sender);
    if (!scenario || !callForm)
        return;
    const int status = scenario->getStatus();
    // The argument can only narrow the outcome: true still gives a disabled action while the
    // scenario is queued or running, or once it has a result.
    callForm->setEnabled(enabled && status != ScenarioData::Queued && status != ScenarioData::Running &&
                         !scenario->hasResult());
}

void ScenarioTab::setFormChecked(QAction* actionChecked)
{
    // Walks the groups on the page rather than actions_, so check marks on buttons that this tab
    // did not make are cleared as well.
    if (ribbonPage_)
        for (int g = 0; g < ribbonPage_->groupCount(); ++g)
            if (Qtitan::RibbonGroup* group = ribbonPage_->group(g))
                for (QAction* action : group->findChildren<QAction*>())
                    action->setChecked(false);
    if (actionChecked)
        actionChecked->setChecked(true);
}

// ---------------------------------------------------------------- forms and actions

void ScenarioTab::setFocusForm(FormsType idForm)
{
    if (isScenarioGone()) {
        removeRibbonGroups();
        return;
    }
    const int index = int(idForm);
    // Any index outside the known range ends at the destinations page, so a stray value cannot
    // reach a command.
    if (index == DestinationsForm || index < DestinationsForm || index > ReportForm) {
        setFocusFormDestinations(true);
        return;
    }
    if (isFormIndex(index)) {
        showForm(index, true);
        return;
    }
    // Pages get this from showForm; commands need it here, because a run or a save has to work
    // with the values now on screen.
    takeOverEdits();
    // The value taken over may have made the scenario unfit for the command.
    if (isScenarioGone())
        return;
    // Asked after the takeover, since its status signals may just have disabled the button. A
    // command without a live button is not held back by this test.
    if (const QPointer<QAction> command = actions_.value(index); command && !command->isEnabled())
        return;
    switch (index) {
    case SaveAction: emit callSaveAs(); break;
    case SuperBestCaseAction: emit runScnSBC(scenario_->getTreeId(), scenario_->getScenarioId()); break;
    case PushbacksAction: scenario_->on_runPushbacks_clicked(); break;
    case RunScenarioAction:
        scenario_->on_run_clicked();
        // A run that did not start (its save declined or failed) leaves the tab with its edits.
        if (scenario_ && scenario_->isQueuedOrRunning())
            emit removeMyTab();
        break;
    case BatchAction: runBatchWizard(); break;
    case DashboardAction:
        showInformationBox(this, QStringLiteral("Feature Coming Soon"),
                           QStringLiteral("We're currently working on this feature.\nIt will be available in "
                                          "a future update."));
        break;
    default: break;
    }
}

void ScenarioTab::setFocusFormDestinations(bool hideGroup) { showForm(DestinationsForm, hideGroup); }
void ScenarioTab::setFocusFormEconomics() { showForm(EconomicsForm, true); }
void ScenarioTab::setFocusFormProduction() { showForm(ProductionForm, true); }
void ScenarioTab::setFocusFormAverage() { showForm(AverageForm, true); }
void ScenarioTab::setFocusFormSum() { showForm(SumForm, true); }
void ScenarioTab::setFocusFormAdditiveContraint() { showForm(SumForm, true); }
void ScenarioTab::setFocusFormGeometric() { showForm(GeometricForm, true); }
void ScenarioTab::setFocusFormSurfaceLimits() { showForm(SurfaceLimitsForm, true); }
void ScenarioTab::setFocusFormSchedule() { showForm(ScheduleForm, true); }
void ScenarioTab::setFocusFormReport() { showForm(ReportForm, true); }

QWidget* ScenarioTab::createForm(int index, bool hideGroup)
{
    // The new page is a child of this tab. hideGroup matters to the destinations page alone, and a
    // command index yields null.
    switch (index) {
    case DestinationsForm: {
        auto* form = new pages::Destinations(this, scenario_);
        form->setObjectName(QStringLiteral("Destinations Parameters"));
        connect(form, &pages::Destinations::openCalculator, this, &ScenarioTab::forwardOpenCalculator);
        if (!hideGroup)
            form->showGroupsTab();
        return form;
    }
    case EconomicsForm: {
        auto* form = new pages::Economics(this, scenario_);
        connect(form, &pages::Economics::openCalculator, this, &ScenarioTab::forwardOpenCalculator);
        return form;
    }
    case ProductionForm: return new pages::Production(this, scenario_);
    case AverageForm: {
        auto* form = new pages::Average(this, scenario_);
        connect(form, &pages::Average::openCalculator, this, &ScenarioTab::forwardOpenCalculator);
        return form;
    }
    case SumForm: return new pages::Sum(this, scenario_);
    case GeometricForm: return new pages::Geometric(this, scenario_);
    case SurfaceLimitsForm: return new pages::SurfaceLimits(this, scenario_);
    case ScheduleForm: {
        auto* form = new pages::Schedule(this, scenario_);
        connect(form, &pages::Schedule::showDestination, this, &ScenarioTab::forwardCallFormDestinations);
        connect(form, &pages::Schedule::showSurfaceLimits, this, &ScenarioTab::forwardSurfaceLimits);
        return form;
    }
    case ReportForm: {
        auto* form = new pages::Report(this, scenario_);
        connect(form, &pages::Report::viewerItem, this, &ScenarioTab::viewerItem);
        return form;
    }
    default: return nullptr;
    }
}

void ScenarioTab::showForm(int index, bool hideGroup)
{
    if (isScenarioGone()) {
        removeRibbonGroups();
        return;
    }
    // Must come before the deletion below: the open editors and their unsaved text go with the old
    // page.
    takeOverEdits();
    // The page is built anew even when the same index is asked for again. The guarded pointer
    // turns null here, so nothing refers to the old page if creation stops.
    delete currentForm_;
    QWidget* form = createForm(index, hideGroup);
    if (!form)
        return;
    formLayout_->addWidget(form);
    currentForm_ = form;
    lastForm_ = index;
    form->setFocus(Qt::OtherFocusReason);
    // The groups may have left the ribbon since the last page was shown. They are rebuilt before
    // the check mark is set, which needs the live action.
    if (!hasLiveAction(index))
        buildRibbonGroups();
    setFormChecked(actions_.value(index));
    // Emitted last, when page, index and check mark already agree, so a receiver that looks at
    // this tab finds the new state.
    emit updateCentral();
}

void ScenarioTab::setFocusLastForm()
{
    if (!currentForm_)
        return;
    // Adding the page again does not duplicate it; the layout first drops its earlier place.
    formLayout_->addWidget(currentForm_);
    currentForm_->setFocus(Qt::OtherFocusReason);
}

void ScenarioTab::setFocusSaveAs()
{
    emit callSaveAs();
}

void ScenarioTab::triggeredFormAction()
{
    if (isScenarioGone()) {
        removeRibbonGroups();
        return;
    }
    // Null when this slot is called directly and not by a signal, in which case there is no button
    // to look up.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it)
        if (it.value() == action) {
            // Return straight after this call: it can clear or refill actions_, which would leave
            // the iterator invalid. The key is read before that happens.
            setFocusForm(FormsType(it.key()));
            return;
        }
}

void ScenarioTab::restoreEditLocation(const ScenarioEditLocation& location)
{
    // Stops at ScheduleForm, so restoring a location can neither open the report nor set off a
    // command such as a run.
    if (location.lastForm < 0 || location.lastForm > ScheduleForm)
        return;
    setFocusForm(FormsType(location.lastForm));
    // Waits for the next turn of the event loop, after the page has been set up. With the page as
    // context, the call is dropped if the page is deleted first; the location is captured by copy.
    if (QWidget* form = currentForm_)
        QTimer::singleShot(0, form, [form, location] { ScenarioEditGuard::restoreEditorState(form, location); });
}

void ScenarioTab::runOptions()
{
    if (!scenario_)
        return;
    // The dialog is kept for later calls, so its fields are filled from the scenario each time and
    // do not show old choices.
    if (!runOptionsDialog_)
        runOptionsDialog_ = new DialogRunOptions(this);
    runOptionsDialog_->setExportModel(scenario_->exportModel());
    runOptionsDialog_->setExportSurface(scenario_->exportSurface());
    runOptionsDialog_->setExportModelIndexes(scenario_->exportModelIndexes());
    runOptionsDialog_->setExportModelBlocks(scenario_->exportModelBlocks());
    runOptionsDialog_->setTimeLimit(scenario_->getTimeLimit());
    // Only an OK button: any way out keeps the choices.
    runOptionsDialog_->exec();
    // The dialog ran its own event loop, in which other events could change this tab, so the
    // scenario is checked again.
    if (!scenario_)
        return;
    scenario_->setExportChoices({runOptionsDialog_->exportModel(), runOptionsDialog_->exportSurface(),
                                 runOptionsDialog_->exportModelIndexes(), runOptionsDialog_->exportModelBlocks()});
    scenario_->setTimeLimit(runOptionsDialog_->timeLimit());
}

void ScenarioTab::runBatchWizard()
{
    // The lambda below holds this copy, so the scenario stays alive while launch asks for the
    // project, even if the tab lets go of it. Without a scenario both ids are 0 and the project is
    // null.
    const SharedScenario scenario = scenario_;
    const oldb::Id treeId = scenario ? scenario->getTreeId() : 0;
    const oldb::Id scenarioId = scenario ? scenario->getScenarioId() : 0;
    pythonwizards::launch(
        pythonwizards::Kind::Batch, this, treeId, scenarioId,
        [scenario]() { return pythonwizards::projectOf(scenario ? scenario->getDatabase() : nullptr); },
        pythonwizards::finishingOn(&ScenarioTab::finishWizard));
}

void ScenarioTab::finishWizard(const WizardOutcome& outcome)
{
    // A success that names no tree or no scenarios starts nothing. An outcome with tree 12 and
    // scenarios 3 and 5 asks for runs of those two in tree 12.
    if (outcome.success && outcome.tree != 0 && !outcome.scenarioIds.isEmpty())
        emit runScnFromBatch(outcome.scenarioIds, outcome.tree);
    // Comes after the signal, so the input block is lifted, if the window has closed, when the
    // runs have been handed on.
    pythonwizards::reportEnd(this, outcome);
}

// ---------------------------------------------------------------- forwarding

void ScenarioTab::forwardOpenCalculator() { emit openCalculator(); }
void ScenarioTab::forwardSurfaceLimits() { emit callSurfaceLimits(); }
void ScenarioTab::forwardCallQueue() { emit callQueue(); }
void ScenarioTab::forwardCallFormDestinations(bool hideGroup) { emit callFormDestinations(hideGroup); }
void ScenarioTab::viewerItem(const QString& item) { emit callViewerItem(item); }

void ScenarioTab::showWarning(const QString& title, const QString& text)
{
    // The box is modal: with a direct connection, the scenario code that raised the warning goes
    // on after the user has closed it.
    QMessageBox::critical(this, title, text, QMessageBox::Ok);
}
