/*
 * Runs the central page on which the open scenarios and the decision trees take turns:
 * showScenarioPane and setFocusFormDecisionTree swap the tab pane and the tree page in one layout,
 * and centralMode_ records which is in. currentTabIndex_ names the tab that receives the forwarded
 * form calls and whose buttons are on the shared ribbon page, so a move to another tab takes the
 * old tab's groups off, sets the index, then builds the new groups. Requests from the tree page
 * and the tabs arrive as signals; opening, saving, closing and queueing work on the shared
 * scenario objects behind the tabs.
 */
#include "app/ScenarioTabMain.h"

#include "common/CallFormButton.h"
#include "common/PythonBridge.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "data/QueueManager.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"
#include "project/DialogExportData.h"
#include "project/DialogImportData.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"

#include <QAction>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>

#include <exception>

ScenarioTabMain::ScenarioTabMain(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack)
    : PageController(parent, bar, centralStack)
{
    // The tab pane is made hidden and is not put into this layout here; it enters when
    // showScenarioPane first runs.
    QHBoxLayout* centralLayout = addCentralPage(QStringLiteral("scenarioTabMain"));
    centralLayout->setContentsMargins(0, 0, 0, 0);

    scenarioPane_ = new QWidget(centralPage_);
    scenarioPane_->setObjectName(QStringLiteral("scenarioPane"));
    scenarioPane_->hide();
    auto* paneLayout = new QHBoxLayout(scenarioPane_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(scenarioPane_);
    tabs_->setObjectName(QStringLiteral("scenarioTabs"));
    tabs_->setTabsClosable(true);
    paneLayout->addWidget(tabs_);

    // The signal comes from mouse clicks, not from setCurrentIndex, so code that switches tabs
    // itself must also set currentTabIndex_ and the ribbon groups. A click beside the tabs gives
    // -1, which onTabBarClicked answers with the decision trees.
    connect(tabs_, &QTabWidget::tabBarClicked, this, &ScenarioTabMain::onTabBarClicked);
    // A tab hidden behind another keeps no value in an open cell: it goes to its scenario.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        ScenarioTab* now = tabAt(tabs_->currentIndex());
        // Inserting or removing a tab can change the index while the same page stays in front;
        // comparing the pages, not the indexes, leaves an open editor alone then.
        if (shownTab_ && shownTab_ != now)
            shownTab_->takeOverEdits();
        shownTab_ = now;
    });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, &ScenarioTabMain::onTabBarClose);
    if (centralStack_)
        connect(centralStack_, &QStackedWidget::currentChanged, this, &ScenarioTabMain::centralTabChanged);

    addRibbonPage(tr("&SCENARIOS"), QStringLiteral("scenarioTab"));
}

ScenarioTabMain::~ScenarioTabMain()
{
    // Both signal sources are cut off before anything is deleted, because taking the tabs down can
    // change the current index and would call back into an object that is being destroyed.
    if (centralStack_)
        centralStack_->disconnect(this);
    if (tabs_)
        tabs_->disconnect(this);
    // The tabs first: their pages take their ribbon groups along.
    delete tabs_;
    // The tree page was built on the project, so it goes before this object lets go of its
    // reference.
    delete decisionTreePage_;
    project_.reset();
}

// ---------------------------------------------------------------- project and decision trees

void ScenarioTabMain::setProject(SharedProject project)
{
    // The old project's connections are dropped while project_ still points to it; afterwards a
    // scenario removed there could close a tab that belongs to the new project.
    for (const QMetaObject::Connection& connection : projectConnections_)
        disconnect(connection);
    projectConnections_.clear();
    if (project_)
        project_->disconnect(this);
    project_ = std::move(project);
    // removeScnTabBar is overloaded, and the signal delivers tree and scenario id, so the
    // two-argument version has to be named.
    if (project_)
        projectConnections_ << connect(project_.data(), &ProjectData::scenarioRemoved, this,
                                       qOverload<oldb::Id, oldb::Id>(&ScenarioTabMain::removeScnTabBar));
    // The tree page receives its project in the constructor, so a change of project needs a new
    // page. With a null project the page is still created.
    createPageDecision();
}

// May be called repeatedly: the ribbon button is added once, guarded by decisionTreesAction_,
// while the page is deleted and rebuilt on each call. The new page stays hidden until
// setFocusFormDecisionTree puts it into the layout.
void ScenarioTabMain::createPageDecision()
{
    if (ribbonPage_ && !decisionTreesAction_) {
        Qtitan::RibbonGroup* group = ribbonPage_->addGroup(QString());
        group->setContentAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        auto* button = new CallFormButton(group, QIcon(QStringLiteral(":/res/decisionTree.svg")),
                                          tr("&Decision Trees"), QStringLiteral("callFormDecisionTrees"), this);
        decisionTreesAction_ = button->action();
        if (decisionTreesAction_)
            connect(decisionTreesAction_, &QAction::triggered, this, &ScenarioTabMain::setFocusFormDecisionTree);
    }
    if (decisionTreePage_) {
        // The page about to be deleted is the one on display. If the mode stayed,
        // setFocusFormDecisionTree would take the swap as already done and the new page would
        // remain hidden.
        if (centralMode_ == DecisionTreeMode)
            centralMode_ = NoMode;
        delete decisionTreePage_;
    }
    decisionTreePage_ = new pages::DecisionTree(this, project_);
    decisionTreePage_->hide();
    pages::DecisionTree* page = decisionTreePage_;
    connect(page, &pages::DecisionTree::showScenarioSended, this, &ScenarioTabMain::showScenario);
    connect(page, &pages::DecisionTree::editScenarioSended, this, &ScenarioTabMain::editScenario);
    connect(page, &pages::DecisionTree::sendScenario, this, &ScenarioTabMain::setScenario);
    connect(page, &pages::DecisionTree::removeScnTabBar, this, qOverload<oldb::Id>(&ScenarioTabMain::removeScnTabBar));
    connect(page, &pages::DecisionTree::viewerItem, this, &ScenarioTabMain::forwardCallViewerItem);
    connect(page, &pages::DecisionTree::startWizardValidation, this,
            &ScenarioTabMain::forwardstartWizardValidation);
    connect(page, &pages::DecisionTree::exportRequested, this, &ScenarioTabMain::exportFromDecisionTree);
    connect(page, &pages::DecisionTree::importRequested, this, &ScenarioTabMain::importIntoDecisionTree);
}

void ScenarioTabMain::exportFromDecisionTree(oldb::Id treeId, const QList<oldb::Id>& scenarioIds)
{
    // The dialog runs its own event loop, in which the page can be replaced, for example by
    // setProject. The guarded pointer turns null then, and the second test below ends the export.
    QPointer<pages::DecisionTree> page = decisionTreePage_;
    QSharedPointer<oldbWrapper> database = project_ ? project_->getDatabase() : nullptr;
    if (!page || !database || !database->project)
        return;
    QMap<oldb::Id, QList<oldb::Id>> preselection;
    preselection.insert(treeId, scenarioIds);
    QString chosen;
    oldb::Selection selection;
    // The result is copied out of the dialog inside the block, so the dialog is already destroyed
    // when the export itself starts. Cancelling leaves without a message; an exception is shown as
    // a warning.
    try {
        DialogExportData dialog(database->project, preselection, true, true, page);
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.exportFile();
        selection = dialog.selection();
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Export Failed"), QString::fromUtf8(e.what()));
        return;
    }
    if (!page)
        return;
    QString written;
    const bool ok = page->exportSelection(chosen, selection, &written);
    DialogExportData::showExportResult(page, ok, written);
}

void ScenarioTabMain::importIntoDecisionTree()
{
    // Guarded for the same reason as in the export: the page may be gone once the dialog has
    // closed.
    QPointer<pages::DecisionTree> page = decisionTreePage_;
    QSharedPointer<oldbWrapper> database = project_ ? project_->getDatabase() : nullptr;
    if (!page || !database || !database->project)
        return;
    std::shared_ptr<oldb::IProject> source;
    oldb::Selection selection;
    try {
        DialogImportData dialog(database->project, page);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The shared pointer keeps the chosen source project alive after the dialog is destroyed,
        // until the import has taken it over.
        source = dialog.sourceProject();
        selection = dialog.selection();
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Import Failed"), QString::fromUtf8(e.what()));
        return;
    }
    if (!page)
        return;
    QString refusal;
    const bool ok = page->importSelection(std::move(source), selection, &refusal);
    DialogImportData::showImportResult(page, ok, refusal);
}

void ScenarioTabMain::setFocusFormDecisionTree()
{
    // Makes up for a page that does not exist yet, so the lines below can use the pointer without
    // testing it.
    if (!decisionTreePage_)
        createPageDecision();
    if (ScenarioTab* tab = currentScenarioTab())
        tab->setFormChecked(decisionTreesAction_);
    else if (decisionTreesAction_)
        decisionTreesAction_->setChecked(true);
    // The swap is done once; a repeated call only checks the button, selects the ribbon page and
    // sets the focus. An open cell editor is ended before the pane is hidden, so that a value
    // still being typed reaches its scenario.
    if (centralMode_ != DecisionTreeMode && centralPage_) {
        if (ScenarioTab* tab = currentScenarioTab())
            tab->takeOverEdits();
        centralPage_->layout()->removeWidget(scenarioPane_);
        scenarioPane_->hide();
        decisionTreePage_->show();
        centralPage_->layout()->addWidget(decisionTreePage_);
        centralMode_ = DecisionTreeMode;
    }
    selectRibbonPage();
    decisionTreePage_->setFocus(Qt::OtherFocusReason);
}

// The counterpart of the swap in setFocusFormDecisionTree. It returns at once when the pane is
// already in, so the form slots can call it after each switch.
void ScenarioTabMain::showScenarioPane()
{
    if (centralMode_ == ScenarioMode || !centralPage_)
        return;
    if (decisionTreePage_) {
        centralPage_->layout()->removeWidget(decisionTreePage_);
        decisionTreePage_->hide();
    }
    scenarioPane_->show();
    centralPage_->layout()->addWidget(scenarioPane_);
    centralMode_ = ScenarioMode;
}

void ScenarioTabMain::updateCentralWidget()
{
    showScenarioPane();
}

void ScenarioTabMain::setCentralWidget(QWidget* widget)
{
    if (widget)
        tabs_->setCurrentWidget(widget);
}

// ---------------------------------------------------------------- tabs

ScenarioTab* ScenarioTabMain::tabAt(int index) const
{
    // Gives null for a negative index, for one past the end and for a page that is not a
    // ScenarioTab. Callers rely on this: currentTabIndex_ is -1 when no tab is left.
    return tabs_ && index >= 0 ? qobject_cast<ScenarioTab*>(tabs_->widget(index)) : nullptr;
}

ScenarioTab* ScenarioTabMain::currentScenarioTab() const
{
    // Goes by currentTabIndex_, not by the widget's own index. While a click is handled the two
    // can differ, and the recorded one still names the tab whose groups must leave the ribbon.
    return tabAt(currentTabIndex_);
}

SharedScenario ScenarioTabMain::currentScenario() const
{
    ScenarioTab* tab = currentScenarioTab();
    return tab ? tab->scenario() : SharedScenario();
}

pages::Report* ScenarioTabMain::currentReportForm() const
{
    ScenarioTab* tab = currentScenarioTab();
    return tab ? tab->reportForm() : nullptr;
}

pages::SurfaceLimits* ScenarioTabMain::currentSurfaceLimitsForm() const
{
    ScenarioTab* tab = currentScenarioTab();
    return tab ? tab->surfaceLimitsForm() : nullptr;
}

// Two different objects count as the same scenario when tree id and scenario id both agree: an
// object for tree 3, scenario 7 finds the tab opened with another object for 3 and 7, but not one
// for tree 4, scenario 7. Returns -1 for a null scenario or when there is no match.
int ScenarioTabMain::tabIndexOf(const SharedScenario& scenario) const
{
    if (!scenario || !tabs_)
        return -1;
    const oldb::Id tree = scenario->getTreeId(), id = scenario->getScenarioId();
    for (int i = 0; i < tabs_->count(); ++i) {
        ScenarioTab* tab = tabAt(i);
        SharedScenario shown = tab ? tab->scenario() : SharedScenario();
        if (shown && (shown == scenario || (shown->getTreeId() == tree && shown->getScenarioId() == id)))
            return i;
    }
    return -1;
}

bool ScenarioTabMain::hasScenarioTab(SharedScenario scenario) const
{
    return tabIndexOf(scenario) >= 0;
}

void ScenarioTabMain::selectScenarioTab(SharedScenario scenario)
{
    const int index = tabIndexOf(scenario);
    if (index < 0)
        return;
    // The groups are taken off only when the tab really changes. When it is already current,
    // buildRibbonGroups below does nothing if they are still there, and puts them back if
    // setScenario has removed them.
    if (index != currentTabIndex_)
        if (ScenarioTab* current = currentScenarioTab())
            current->removeRibbonGroups();
    currentTabIndex_ = index;
    tabs_->setCurrentIndex(index);
    // A tab shown without a form still shows its buttons.
    tabAt(index)->buildRibbonGroups();
    if (project_)
        project_->setCurrentScenario(scenario->getTreeId(), scenario->getScenarioId());
}

void ScenarioTabMain::connectTab(ScenarioTab* tab)
{
    connect(tab, &ScenarioTab::callFormDestinations, this, &ScenarioTabMain::setFocusFormDestinations);
    connect(tab, &ScenarioTab::callFormDecisionTree, this, &ScenarioTabMain::setFocusFormDecisionTree);
    connect(tab, &ScenarioTab::callSurfaceLimits, this, &ScenarioTabMain::setFocusFormSurfaceLimits);
    connect(tab, &ScenarioTab::callViewerItem, this, &ScenarioTabMain::forwardCallViewerItem);
    connect(tab, &ScenarioTab::callQueue, this, &ScenarioTabMain::forwardCallQueue);
    connect(tab, &ScenarioTab::callSaveAs, this, &ScenarioTabMain::saveAsScenario);
    connect(tab, &ScenarioTab::updateCentral, this, &ScenarioTabMain::updateCentralWidget);
    connect(tab, &ScenarioTab::scenarioEditReady, this, &ScenarioTabMain::openEditedScenario);
    connect(tab, &ScenarioTab::openCalculator, this, &ScenarioTabMain::calculator);
    connect(tab, &ScenarioTab::runScnFromBatch, this, &ScenarioTabMain::runScenariosFromBatch);
    connect(tab, &ScenarioTab::runScnSBC, this, &ScenarioTabMain::runSBCWizard);
    // The request is queued, so the tab's own slot has returned before the tab is removed. By then
    // the tab may be gone or moved, hence the guarded pointer and the fresh index lookup. The
    // decision trees come forward in either case.
    QPointer<ScenarioTab> guarded(tab);
    connect(
        tab, &ScenarioTab::removeMyTab, this,
        [this, guarded] {
            if (guarded) {
                const int index = tabs_->indexOf(guarded);
                if (index >= 0)
                    onTabBarRemove(index);
            }
            setFocusFormDecisionTree();
        },
        Qt::QueuedConnection);
}

void ScenarioTabMain::followName(ScenarioTab* tab)
{
    const SharedScenario scenario = tab->scenario();
    const QSharedPointer<ScenarioWrapper> wrapper = scenario ? scenario->getScenarioWrapper() : nullptr;
    if (!wrapper)
        return;
    QPointer<ScenarioTab> guarded(tab);
    // The tab is the context object, so the connection ends with it even if the wrapper lives on.
    // The index is looked up at each renaming because closing other tabs shifts it.
    connect(wrapper.data(), &ScenarioWrapper::renamed, tab, [this, guarded](const QString& name) {
        const int index = guarded && tabs_ ? tabs_->indexOf(guarded) : -1;
        if (index >= 0)
            tabs_->setTabText(index, name);
    });
}

void ScenarioTabMain::addScenarioTab(SharedScenario scenario)
{
    if (!scenario)
        return;
    // The constructor of the new tab puts its own groups on the ribbon page, so the old tab's have
    // to be off before it runs.
    if (ScenarioTab* current = currentScenarioTab())
        current->removeRibbonGroups();
    // The new tab goes to the end: with three tabs at 0 to 2 it gets index 3. The old index was
    // needed until here to find the tab losing its groups.
    currentTabIndex_ = tabs_->count();
    auto* tab = new ScenarioTab(tabs_, scenario, ribbonPage_);
    tabs_->insertTab(currentTabIndex_, tab, scenario->getName());
    tabs_->setCurrentIndex(currentTabIndex_);
    connectTab(tab);
    followName(tab);
    // The shown tab's scenario is the project's current one, whose run requests the
    // project takes.
    if (project_)
        project_->setCurrentScenario(scenario->getTreeId(), scenario->getScenarioId());
    scenario->updatedGeneral(true);
}

void ScenarioTabMain::setScenario(SharedScenario scnData)
{
    if (!scnData)
        return;
    if (hasScenarioTab(scnData)) {
        // The caller goes on with showScenario or editScenario, which select the tab.
        if (ScenarioTab* current = currentScenarioTab())
            current->removeRibbonGroups();
        return;
    }
    // A scenario not loaded yet gets its constraints before a tab is built on it; one that is
    // loaded keeps what it has.
    if (!scnData->isLoaded())
        scnData->setupConstraints();
    scnData->updatedGeneral(true);
    addScenarioTab(scnData);
}

// Expects setScenario to have opened the tab. A tab that has shown a form returns to it; otherwise
// the status decides, and a Ready scenario is started at once rather than just displayed.
void ScenarioTabMain::showScenario(SharedScenario scnData)
{
    if (!scnData)
        return;
    selectScenarioTab(scnData);
    selectRibbonPage();
    ScenarioTab* tab = tabAt(tabIndexOf(scnData));
    if (tab && tab->getLastForm() != NoForm) {
        setFocusLastForm(tab->getLastForm());
        return;
    }
    const int status = scnData->getStatus();
    switch (status) {
    case ScenarioData::Ready: scnData->on_run_clicked(); break;
    case ScenarioData::Queued:
    case ScenarioData::Running: emit callQueue(); break;
    case ScenarioData::Optimized:
        setFocusFormReport();
        emit callViewerItem(QString());
        scnData->openReportXlsx();
        break;
    default:
        setFocusStatus(status);
        break;
    }
}

void ScenarioTabMain::editScenario(SharedScenario scnData)
{
    if (!scnData)
        return;
    selectScenarioTab(scnData);
    selectRibbonPage();
    ScenarioTab* tab = tabAt(tabIndexOf(scnData));
    // The recorded forms are 0 to 7 or 14, so this holds once a form was shown: 6 reopens the
    // surface limits, while NoForm, 15, falls through to the status.
    if (tab && tab->getLastForm() <= ReportForm) {
        setFocusLastForm(tab->getLastForm());
        return;
    }
    // Unlike showScenario, this starts no run: a Ready, queued or running scenario opens its
    // schedule. The range tests depend on the order of the status values, so a status inserted
    // between them changes what is opened.
    const int status = scnData->getStatus();
    if (status >= ScenarioData::InvalidGeneral && status <= ScenarioData::InvalidSum)
        setFocusStatus(status);
    else if (status == ScenarioData::Optimized)
        setFocusFormReport();
    else if (status >= ScenarioData::Ready && status <= ScenarioData::Running)
        setFocusFormSchedule();
}

// Leads to the form where the invalid input is. For InvalidGeneral the tab's slot is empty, so
// only the scenario pane comes forward; a status not listed changes nothing.
void ScenarioTabMain::setFocusStatus(int status)
{
    switch (status) {
    case ScenarioData::InvalidGeneral: setFocusFormGeneral(); break;
    case ScenarioData::InvalidDestinations: setFocusFormDestinations(true); break;
    case ScenarioData::InvalidEconomics: setFocusFormEconomics(); break;
    case ScenarioData::InvalidProduction: setFocusFormProduction(); break;
    case ScenarioData::InvalidAverage: setFocusFormAverage(); break;
    case ScenarioData::InvalidSum: setFocusFormSum(); break;
    case ScenarioData::InvalidGeometric: setFocusFormGeometric(); break;
    case ScenarioData::InvalidSurfaceLimits: setFocusFormSurfaceLimits(); break;
    default: break;
    }
}

void ScenarioTabMain::onTabBarClicked(int index)
{
    // currentTabIndex_ still names the previous tab here. onTabBarRemove also calls this function
    // for the tab that moves up, after it has set the index; then the groups are taken off and
    // built again.
    if (ScenarioTab* current = currentScenarioTab())
        current->removeRibbonGroups();
    currentTabIndex_ = index;
    ScenarioTab* tab = tabAt(index);
    if (!tab || !tab->scenario()) {
        setFocusFormDecisionTree();
        return;
    }
    const int lastForm = tab->getLastForm();
    tab->buildRibbonGroups();
    SharedScenario scenario = tab->scenario();
    if (project_)
        project_->setCurrentScenario(scenario->getTreeId(), scenario->getScenarioId());
    // Takes precedence over the recorded form: a scenario with invalid general data goes to the
    // schedule even if its tab last showed, say, the report.
    if (scenario->getStatus() == ScenarioData::InvalidGeneral) {
        setFocusFormSchedule();
        return;
    }
    // The slots forward to the tab at currentTabIndex_, which is why that was set first. A tab
    // with NoForm gets its buttons but no form.
    switch (lastForm) {
    case DestinationsForm: setFocusFormDestinations(true); break;
    case EconomicsForm: setFocusFormEconomics(); break;
    case ProductionForm: setFocusFormProduction(); break;
    case AverageForm: setFocusFormAverage(); break;
    case SumForm: setFocusFormSum(); break;
    case GeometricForm: setFocusFormGeometric(); break;
    case SurfaceLimitsForm: setFocusFormSurfaceLimits(); break;
    case ScheduleForm: setFocusFormSchedule(); break;
    case ReportForm: setFocusFormReport(); break;
    default: break;
    }
}

void ScenarioTabMain::onTabBarClose(int index)
{
    onTabBarRemove(index);
}

// Stores the tabs' scenarios without closing a tab and returns those that could not be stored. If
// the first and third of three fail, both names are listed, with the first non-empty reason found.
UnstoredEdits ScenarioTabMain::saveOpenScenarios()
{
    UnstoredEdits unstored;
    for (int index = 0; tabs_ && index < tabs_->count(); ++index) {
        ScenarioTab* tab = tabAt(index);
        const SharedScenario scenario = tab ? tab->scenario() : SharedScenario();
        const QSharedPointer<ScenarioWrapper> wrapper = scenario ? scenario->getScenarioWrapper() : nullptr;
        // Silences the wrapper for this round of the loop, so a failed save is collected in the
        // result and not announced by its signals. A null wrapper is accepted.
        const QSignalBlocker quiet(wrapper.data());
        if (saveBeforeClosing(tab) || !scenario)
            continue;
        unstored.scenarios << scenario->getName();
        if (unstored.reason.isEmpty() && wrapper)
            unstored.reason = wrapper->lastPushFailure();
    }
    return unstored;
}

// True means the tab may go, also when there is nothing to store. The cell editor is ended first,
// because a value still being typed would otherwise be missing from the isModified test.
bool ScenarioTabMain::saveBeforeClosing(ScenarioTab* tab)
{
    if (tab)
        tab->takeOverEdits();
    SharedScenario scenario = tab ? tab->scenario() : SharedScenario();
    // A deleted scenario has nothing left to keep.
    if (!scenario || scenario->isRemoved())
        return true;
    // Stored as they are, without the question a run asks: a result stays (of a scenario
    // with one only the run options can change), and a queued or running run goes on.
    return !scenario->isModified() || scenario->commit();
}

void ScenarioTabMain::onTabBarRemove(int index)
{
    if (!tabs_ || index < 0 || index >= tabs_->count())
        return;
    QPointer<QWidget> widget = tabs_->widget(index);
    auto* tab = qobject_cast<ScenarioTab*>(widget.data());
    // Whatever takes the tab away, its edits are stored first; a failed save leaves the
    // tab with them.
    if (tab && !saveBeforeClosing(tab))
        return;
    // Taking over an editor may have run other work: the tab is looked up again.
    index = tabs_ && widget ? tabs_->indexOf(widget) : -1;
    if (index < 0)
        return;
    tab = qobject_cast<ScenarioTab*>(widget.data());
    bool removedCurrent = false;
    // Must be tested before removeTab, which shifts the indexes. If another tab is removed, the
    // current one keeps its groups and only its index is corrected below.
    if (tab && index == currentTabIndex_) {
        tab->removeRibbonGroups();
        removedCurrent = true;
    }
    tabs_->removeTab(index);
    // removeTab leaves the page alive. Deleting it later matters because the removal can be
    // running inside a signal of that very tab, as with callQueue, whose slot still has to return.
    widget->deleteLater();
    if (tabs_->count() == 0) {
        // Set before the decision trees are brought forward, so that currentScenarioTab finds no
        // tab there.
        currentTabIndex_ = -1;
        setFocusFormDecisionTree();
        return;
    }
    // Read back from the widget, since the tabs have moved: with tab 2 current and tab 0 removed,
    // the current one is now 1.
    currentTabIndex_ = tabs_->currentIndex();
    if (removedCurrent)
        onTabBarClicked(currentTabIndex_);
}

void ScenarioTabMain::removeScnTabBar(oldb::Id scnId)
{
    removeScnTabBar(0, scnId);
}

void ScenarioTabMain::removeScnTabBar(oldb::Id treeId, oldb::Id scnId)
{
    // Chosen first: a tab whose save failed stays, and the others move around it.
    QList<QPointer<ScenarioTab>> leaving;
    for (int index = 0; index < tabs_->count(); ++index) {
        ScenarioTab* tab = tabAt(index);
        if (!tab)
            continue;
        SharedScenario scenario = tab->scenario();
        const oldb::Id id = tab->scenarioId();
        // Tabs whose scenario has left the project are swept out along with the one asked for,
        // whatever id was passed.
        const bool gone = isInvalidId(id) || !scenario || scenario->isRemoved();
        // An invalid tree id leaves the tree out of the comparison, so the scenario id alone
        // decides.
        const bool match = id == scnId && (isInvalidId(treeId) || treeId == scenario->getTreeId());
        if (gone || match)
            leaving << tab;
    }
    // Each index is looked up just before its removal because the previous one shifted the rest. A
    // tab already destroyed is skipped.
    for (const QPointer<ScenarioTab>& tab : leaving)
        if (tab && tabs_)
            onTabBarRemove(tabs_->indexOf(tab));
    if (tabs_ && tabs_->count() == 0) {
        currentTabIndex_ = -1;
        setFocusFormDecisionTree();
    }
}

// Continues an edit in the scenario handed over by a tab, in its existing tab or a new one. The
// tab is made current and the pane brought forward before the recorded form is restored, so that
// the editor opens in a visible form.
void ScenarioTabMain::openEditedScenario(SharedScenario scenario, ScenarioEditLocation location)
{
    if (!scenario || scenario->isRemoved() || !isScenarioEditable(scenario))
        return;
    int index = tabIndexOf(scenario);
    if (index >= 0) {
        if (index != currentTabIndex_) {
            if (ScenarioTab* current = currentScenarioTab())
                current->removeRibbonGroups();
            currentTabIndex_ = index;
            tabAt(index)->buildRibbonGroups();
        }
        tabs_->setCurrentIndex(index);
    } else {
        addScenarioTab(scenario);
        index = currentTabIndex_;
    }
    if (project_)
        project_->setCurrentScenario(scenario->getTreeId(), scenario->getScenarioId());
    selectRibbonPage();
    showScenarioPane();
    if (ScenarioTab* tab = tabAt(index))
        tab->restoreEditLocation(location);
    if (project_)
        emit project_->projectUpdated();
}

void ScenarioTabMain::centralTabChanged(int index)
{
    // Sent by the central stack for its other pages too; then an open editor is ended and nothing
    // else changes.
    if (index != pageIndex_) {
        // Another ribbon page hides the scenario's form.
        if (ScenarioTab* tab = currentScenarioTab())
            tab->takeOverEdits();
        return;
    }
    SharedScenario scenario = currentScenario();
    if (!scenario) {
        setFocusFormDecisionTree();
        return;
    }
    if (scenario->getStatus() == ScenarioData::InvalidGeneral && currentScenarioTab()->getLastForm() != ScheduleForm)
        setFocusFormSchedule();
}

void ScenarioTabMain::updatedModel()
{
    ScenarioTab* tab = currentScenarioTab();
    // Refreshes only while the scenario ribbon page is in front. setFocusFormDecisionTree selects
    // that page, so without this test a model update could pull the user away from another one.
    if (!tab || !ribbonBar_ || ribbonBar_->currentPageIndex() != ribbonBar_->pageIndex(ribbonPage_))
        return;
    if (centralMode_ == ScenarioMode) {
        tab->setFocusLastForm();
        showScenarioPane();
    } else if (centralMode_ == DecisionTreeMode) {
        setFocusFormDecisionTree();
    }
}

// ---------------------------------------------------------------- forwarding to the current tab

#define OL_FORWARD_TO_TAB(slot)               \
    void ScenarioTabMain::slot()              \
    {                                         \
        if (ScenarioTab* tab = currentScenarioTab()) { \
            tab->slot();                      \
            showScenarioPane();               \
        }                                     \
    }

// Each generated slot calls the tab's slot of the same name, so the names must match on both
// classes. The form is switched before the pane comes forward; without a current tab nothing
// happens.
OL_FORWARD_TO_TAB(setFocusFormEconomics)
OL_FORWARD_TO_TAB(setFocusFormProduction)
OL_FORWARD_TO_TAB(setFocusFormAverage)
OL_FORWARD_TO_TAB(setFocusFormSum)
OL_FORWARD_TO_TAB(setFocusFormAdditiveContraint)
OL_FORWARD_TO_TAB(setFocusFormGeometric)
OL_FORWARD_TO_TAB(setFocusFormSurfaceLimits)
OL_FORWARD_TO_TAB(setFocusFormSchedule)
OL_FORWARD_TO_TAB(setFocusFormReport)
OL_FORWARD_TO_TAB(setFocusFormGeneral)
#undef OL_FORWARD_TO_TAB

void ScenarioTabMain::setFocusFormDestinations(bool hideGroup)
{
    // Written out because the macro makes slots without arguments only.
    if (ScenarioTab* tab = currentScenarioTab()) {
        tab->setFocusFormDestinations(hideGroup);
        showScenarioPane();
    }
}

void ScenarioTabMain::setFocusLastForm(int currentForm)
{
    if (ScenarioTab* tab = currentScenarioTab()) {
        tab->setFocusForm(FormsType(currentForm));
        showScenarioPane();
    }
}

void ScenarioTabMain::setFocusLastForm()
{
    // Follows what the central page shows: the current tab's form or the decision trees. Before
    // either has been shown it does nothing.
    if (centralMode_ == ScenarioMode) {
        if (ScenarioTab* tab = currentScenarioTab()) {
            tab->setFocusLastForm();
            showScenarioPane();
        }
    } else if (centralMode_ == DecisionTreeMode) {
        setFocusFormDecisionTree();
    }
}

// ---------------------------------------------------------------- save, run, forwarding outward

bool ScenarioTabMain::saveAsScenario()
{
    SharedScenario scenario = currentScenario();
    // A failed store is said by the scenario's warning; the edits stay for another Save.
    return scenario && scenario->commit();
}

void ScenarioTabMain::setFocusSaveAs()
{
    if (SharedScenario scenario = currentScenario())
        scenario->saveScenario();
}

void ScenarioTabMain::setFocusQueueRun()
{
    SharedScenario scenario = currentScenario();
    if (!scenario)
        return;
    scenario->on_run_clicked();
    emit callQueue();
    // A run that did not start (its save declined or failed) leaves the tab with its edits.
    if (scenario->isQueuedOrRunning())
        onTabBarRemove(currentTabIndex_);
}

void ScenarioTabMain::forwardCallQueue()
{
    // Closing comes first, as closing the last tab brings the decision trees forward and would
    // cover the queue. If the save fails the tab stays, but the queue is still called.
    onTabBarRemove(currentTabIndex_);
    emit callQueue();
}

void ScenarioTabMain::forwardCallViewerItem(const QString& item)
{
    emit callViewerItem(item);
}

void ScenarioTabMain::forwardstartWizardValidation()
{
    emit startWizardValidation();
}

void ScenarioTabMain::calculator()
{
    // The dialog's layout takes the form over as a child, so it is destroyed with the dialog at
    // the end of this function.
    auto* form = new pages::EditModel(this, project_, 1);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("calculatorDialog"));
    dialog.setWindowTitle(tr("Field Calculator"));
    auto* layout = new QGridLayout(&dialog);
    layout->addWidget(form);
    if (QWidget* window = parentWidget()) {
        // Keeps the right edge of the window, leaves 230 free at the left and 50 at top and
        // bottom: a window at 100, 100 of 1430 by 900 gives a dialog at 330, 150 of 1200 by 800.
        const QRect g = window->geometry();
        dialog.setGeometry(g.x() + 230, g.y() + 50, g.width() - 230, g.height() - 100);
    }
    dialog.exec();
}

void ScenarioTabMain::runSBCWizard(oldb::Id treeId, oldb::Id scnId)
{
    // The wizard's callback holds its own reference, so it keeps working on the project it was
    // started for even if setProject replaces project_ meanwhile.
    const SharedProject project = project_;
    pythonwizards::launch(
        pythonwizards::Kind::SuperBestCase, this, treeId, scnId,
        [project]() { return pythonwizards::projectOf(project ? project->getDatabase() : nullptr); },
        pythonwizards::finishingOn(&ScenarioTabMain::finishWizard));
}

void ScenarioTabMain::finishWizard(const WizardOutcome& outcome)
{
    // Scenarios are queued only after a success that names a tree and at least one scenario; the
    // end is reported in each case, after the queueing.
    if (outcome.success && outcome.tree != 0 && !outcome.scenarioIds.isEmpty())
        queueScenarios(outcome.scenarioIds, outcome.tree, ScenarioData::ModeSuperBestCase);
    pythonwizards::reportEnd(this, outcome);
}

void ScenarioTabMain::runScenariosFromBatch(const QList<oldb::Id>& scnList, oldb::Id treeId)
{
    queueScenarios(scnList, treeId, ScenarioData::ModePlainRun);
}

void ScenarioTabMain::queueScenarios(const QList<oldb::Id>& scnList, oldb::Id treeId, int runMode)
{
    if (!project_)
        return;
    // Kept from before the runs are prepared; it decides at the end whether the tab that was
    // current closes.
    SharedScenario current = currentScenario();
    QSharedPointer<QueueManager> queue = project_->queueManager();
    if (!queue)
        return;
    // Has to be matched by endBatch, so the normal path and both handlers below call it.
    queue->beginBatch();
    QList<SharedScenario> prepared;
    try {
        // Works in two passes: nothing is enqueued until the whole list is prepared, so an
        // exception while preparing queues none of them. Of ids 4, 5 and 6, with 5 unknown and 6
        // declined, only 4 is enqueued.
        for (oldb::Id id : scnList) {
            SharedScenario scenario = project_->getScenario(treeId, id);
            if (!scenario)
                continue;
            // Must precede prepareRun, as the project takes run requests from its current
            // scenario. Afterwards the last scenario found in the list is the project's current
            // one.
            project_->setCurrentScenario(treeId, id);
            scenario->setRunMode(runMode);
            if (scenario->prepareRun(true))
                prepared << scenario;
        }
        for (const SharedScenario& scenario : prepared)
            scenario->enqueuePreparedRun();
        queue->endBatch();
    } catch (const std::exception& e) {
        queue->endBatch();
        QMessageBox::warning(this, QStringLiteral("Run Batch"), QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        queue->endBatch();
        QMessageBox::warning(this, QStringLiteral("Run Batch"),
                             QStringLiteral("Unable to prepare scenarios for execution."));
        return;
    }
    emit project_->projectUpdated();
    if (decisionTreePage_)
        decisionTreePage_->ensureTreeTabExists(treeId);
    // Nothing queued (each question declined, or its save failed): the tab stays with its
    // edits, as after "Run Scenario".
    if (prepared.isEmpty())
        return;
    // A listed scenario's tab stays when its own run did not start.
    const bool listed = current && current->getTreeId() == treeId && scnList.contains(current->getScenarioId());
    // Closing the last tab brings the decision trees forward: it goes first, so that the
    // queue page is what the planner sees afterwards.
    if (current && (!listed || current->isQueuedOrRunning()))
        removeScnTabBar(0, current->getScenarioId());
    emit callQueue();
}
