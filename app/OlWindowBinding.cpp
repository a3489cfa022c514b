// Binding an opened project to the main window's ribbon pages, releasing it, and the
// window's navigation between the pages.

#include "app/OlWindow.h"

#include "app/ModelTab.h"
#include "app/QueueTab.h"
#include "app/ScenarioTabMain.h"
#include "app/ViewerTab.h"
#include "data/ConstraintsModel.h"
#include "data/ModelFileWrapper.h"
#include "platform/RibbonBackstageView.h"
#include "platform/RibbonBar.h"
#include "project/FormProjects.h"

#include <QAction>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStackedWidget>

// Binds one project at a time to the window's pages and moves between them. The old project is let
// go first: its open edits are stored, its controllers dropped and the project closed, and only
// then is the new one checked and bound. Binding builds the assistant and the four controllers,
// wires their signals together and picks a page by how far the model is complete. Setting the
// bound project again just refreshes its field lists and chooses a page, while null leaves the
// window empty. The navigation slots test for a missing controller, since they can be called with
// nothing bound.
void OlWindow::setProject(SharedProject project)
{
    if (!project) {
        // releasePages drops the window's own reference, so this copy keeps the project alive
        // until it can be closed, after its edits have been stored.
        const SharedProject bound = project_;
        releasePages();
        if (bound)
            bound->closeProject();
        return;
    }
    // The same project must not take the path below, which would close it and then bind it closed.
    if (project == project_) {
        backstage_->close();
        if (QSharedPointer<ModelFileWrapper> model = project_->getModel(0))
            model->refreshFieldLists();
        choosePageAfterBinding();
        return;
    }

    const SharedProject previous = project_;
    releasePages();
    if (previous && previous != project)
        previous->closeProject();

    // The old pages are already released here, so a project refused by this test leaves the window
    // with nothing bound.
    QSharedPointer<ModelFileWrapper> model = project->getModel(0);
    if (!model || !model->getConstraintsModel()) {
        QMessageBox::critical(this, QStringLiteral("Project Error"),
                              QStringLiteral("Unable to open project: model data is missing or invalid."),
                              QMessageBox::Ok);
        return;
    }
    bindProject(project);
}

// Expects a project that is not null and a window emptied by releasePages, as setProject arranges.
void OlWindow::bindProject(const SharedProject& project)
{
    project_ = project;
    setScnInWindowTitle(project_->getPath());
    // Starting with no connections to the window makes the slots connected below, such as
    // keepOpenEdits, run once per signal even if this project object was connected earlier.
    // Connections to other receivers stay.
    disconnect(project_.data(), nullptr, this, nullptr);
    connect(project_.data(), &ProjectData::scenarioCompleted, this, &OlWindow::completedScenario,
            Qt::UniqueConnection);
    connect(project_.data(), &ProjectData::updatedModel, projectPage_, &FormProjects::reloadModelFile);
    // The project page may close the project itself, before it tells the window.
    connect(project_.data(), &ProjectData::aboutToClose, this, &OlWindow::keepOpenEdits);
    if (QSharedPointer<ModelFileWrapper> model = project_->getModel(project_->currentModelId()))
        model->refreshFieldLists();

    // Needs project_ to be set, and must come before the scenario and queue controllers, whose
    // connections use the assistant.
    createScenarioAssist();

    modelTab_ = QSharedPointer<ModelTab>(new ModelTab(this, ribbonBar(), centralStack_));
    modelTab_->setProject(project_);

    scenarioTabs_ = QSharedPointer<ScenarioTabMain>(new ScenarioTabMain(this, ribbonBar(), centralStack_));
    // A round trip: the tabs ask the assistant to validate, and its acceptance comes back to the
    // tabs as the start of the SBC wizard.
    connect(scenarioTabs_.data(), &ScenarioTabMain::startWizardValidation, scenarioAssist_.data(),
            &pages::ScenarioAssist::startWizards);
    connect(scenarioAssist_.data(), &pages::ScenarioAssist::validationAccepted, scenarioTabs_.data(),
            &ScenarioTabMain::runSBCWizard);
    connect(project_.data(), &ProjectData::openActiveScenario, this, &OlWindow::showActiveScenario);
    connect(project_.data(), &ProjectData::updatedModel, scenarioTabs_.data(), &ScenarioTabMain::updatedModel);
    scenarioTabs_->setProject(project_);

    queueTab_ = QSharedPointer<QueueTab>(new QueueTab(this, ribbonBar(), centralStack_));
    queueTab_->setProject(project_);
    connect(scenarioTabs_.data(), &ScenarioTabMain::callQueue, queueTab_.data(), &QueueTab::setFocusFormQueueMain);

    viewerTab_ = QSharedPointer<ViewerTab>(new ViewerTab(this, ribbonBar(), centralStack_));
    viewerTab_->setProject(project_);
    connect(scenarioTabs_.data(), &ScenarioTabMain::callViewerItem, viewerTab_.data(), &ViewerTab::viewerItem);

    // Has to be in place before startWizards at the end of this method, because the assistant may
    // queue its validation scenario there and bring the queue page forward through this
    // connection.
    connect(scenarioAssist_.data(), &pages::ScenarioAssist::sendToQueue, queueTab_.data(),
            &QueueTab::setFocusFormQueueMain);
    backstage_->close();

    QSharedPointer<ModelFileWrapper> model = project_->getModel(0);
    if (!model || model->getVariableNames(oldb::VariableType::ECONOMIC).isEmpty()) {
        modelTab_->setFocusFormModels();
        // The ribbon stays on the first page: the models are what is missing.
        return;
    }
    // Reached only when the model has economic variables. Constraints that are absent or fail
    // validation send the planner to the models; otherwise the decision trees open.
    QSharedPointer<ConstraintsModel> constraints = model->getConstraintsModel();
    if (!constraints || !constraints->validate()) {
        ribbonBar()->setCurrentPageIndex(modelTab_->pageIndex());
        modelTab_->setFocusFormModels();
        return;
    }
    ribbonBar()->setCurrentPageIndex(scenarioTabs_->pageIndex());
    scenarioTabs_->setFocusFormDecisionTree();
    if (project_->getScenarioNames().isEmpty()) {
        // Takes one override cursor off, so that a busy cursor set for the opening does not stay
        // over the assistant. Without an override cursor the call does nothing.
        QGuiApplication::restoreOverrideCursor();
        scenarioAssist_->startWizards();
    }
}

// Serves a project that is already bound. Unlike bindProject it asks isValid() rather than
// validate(), does not look at the economic variables and does not start the assistant. It
// requires project_ to be set.
void OlWindow::choosePageAfterBinding()
{
    QSharedPointer<ModelFileWrapper> model = project_->getModel(0);
    QSharedPointer<ConstraintsModel> constraints = model ? model->getConstraintsModel() : nullptr;
    if (constraints && constraints->isValid() && scenarioTabs_) {
        ribbonBar()->setCurrentPageIndex(scenarioTabs_->pageIndex());
        scenarioTabs_->setFocusFormDecisionTree();
    } else if (modelTab_) {
        ribbonBar()->setCurrentPageIndex(modelTab_->pageIndex());
        modelTab_->setFocusFormModels();
    }
}

// Leaves the window without a project but does not close that project; setProject does so
// afterwards through its own reference. With nothing bound it still ends with a fresh stack, no
// ribbon pages and the base title.
void OlWindow::releasePages()
{
    // Another project opened, or none: the one let go keeps what the planner changed.
    const UnstoredEdits unstored = keepOpenEdits();
    // Let go by a way that could not ask first: the loss is said at least.
    if (!unstored.isEmpty() && !editsGivenUp_ && !sessionEnded_ && isVisible())
        QMessageBox::warning(this, tr("Edits Not Saved"),
                             tr("The edits of these scenarios could not be saved and are lost:\n\n%1\n\n%2")
                                 .arg(unstored.scenarios.join(QLatin1Char('\n')), unstored.reason));
    // The controllers go at once, while the stack and the ribbon that hold their pages
    // still stand.
    modelTab_.reset();
    scenarioTabs_.reset();
    viewerTab_.reset();
    queueTab_.reset();
    // Cut before the caller closes the project, so that signals sent while closing, such as
    // aboutToClose, no longer reach the window and the edits are not stored a second time.
    if (project_)
        disconnect(project_.data(), nullptr, this, nullptr);
    project_.reset();
    // The guarded pointer becomes null by itself, and deleting a null one is harmless when no
    // assistant was made.
    delete scenarioAssist_;
    // A fresh stack: the old one goes with every page still in it.
    delete centralStack_;
    centralStack_ = new QStackedWidget(this);
    setCentralWidget(centralStack_);
    // Stack and ribbon are emptied together because their pages share indices; the next binding
    // fills both from 0.
    ribbonBar()->clearPages();
    setScnInWindowTitle(QString());
}

// Goes through setProject, so it also closes the bound project and does not merely clear the
// pages.
void OlWindow::cleanAllForms()
{
    setProject(SharedProject());
}

// Indices outside the stack are ignored: -1 changes nothing, and neither does any index while the
// stack is still empty after a release.
void OlWindow::changeTab(int index)
{
    if (centralStack_ && index >= 0 && index < centralStack_->count())
        centralStack_->setCurrentIndex(index);
}

// Works on the project's current tree and scenario ids, which is why completedScenario and
// completionFinished set them before calling it.
void OlWindow::showActiveScenario()
{
    if (!scenarioTabs_ || !project_)
        return;
    SharedScenario scenario = project_->getScenario(project_->currentTreeId(), project_->currentScenarioId());
    scenarioTabs_->setScenario(scenario);
    scenarioTabs_->editScenario(scenario);
}

void OlWindow::showDecisionTree()
{
    if (!scenarioTabs_)
        return;
    // Closed before the early returns below, so the backstage goes away even when the page
    // underneath stays as it is.
    backstage_->close();
    // The project page asks for the decision trees right after every binding: a model
    // that cannot serve scenarios yet keeps the models page the binding chose.
    if (modelTab_ && modelTab_->currentFormKind() == 0 &&
        ribbonBar()->currentPageIndex() == modelTab_->pageIndex())
        return;
    // The scenario assistant queued its validation scenario inside the binding and
    // brought the queue forward: the planner watches that run.
    if (queueTab_ && ribbonBar()->currentPageIndex() == queueTab_->pageIndex())
        return;
    scenarioTabs_->setFocusFormDecisionTree();
}

void OlWindow::showEditModel()
{
    backstage_->close();
    if (!modelTab_)
        return;
    ribbonBar()->setCurrentPageIndex(modelTab_->pageIndex());
    modelTab_->setFocusFormEditModel();
}

void OlWindow::runViewModel()
{
    if (viewerTab_)
        viewerTab_->viewerActiveScenario(true);
}

void OlWindow::reloadTabBackStage()
{
    backstage_->setActivePage(projectPage_);
}

void OlWindow::closeTabBackStage()
{
    backstage_->close();
}

// Drops the controller alone. Until the next binding showActiveScenario and showDecisionTree
// return at once, and choosePageAfterBinding falls back to the models page.
void OlWindow::closeTabScenario()
{
    scenarioTabs_.reset();
}

// Replaces any earlier assistant, whose connections vanish with it. bindProject makes the new ones
// after this call.
void OlWindow::createScenarioAssist()
{
    delete scenarioAssist_;
    scenarioAssist_ = new pages::ScenarioAssist(this, project_);
}

// The status passed in is not used; the queue's count decides. One queued run disables the four
// entries, while an empty queue or no project enables them.
void OlWindow::setRunningScenario(int)
{
    const bool idle = !project_ || project_->queueCount() < 1;
    for (QAction* entry : {newAction_, openAction_, aboutAction_, closeAction_})
        if (entry)
            entry->setEnabled(idle);
}

// Each page may be absent, so each is tested. The viewer comes first because it does not depend on
// the scenario tabs, whose absence ends the method. For surface limits and reports only the
// current form is reached.
void OlWindow::setVtkViewsVisible(bool visible)
{
    if (viewerTab_)
        if (pages::Visualization* viewer = viewerTab_->formVisualization())
            viewer->setVtkWidgetVisible(visible);
    if (!scenarioTabs_)
        return;
    if (pages::SurfaceLimits* limits = scenarioTabs_->currentSurfaceLimitsForm())
        limits->setVtkVisible(visible);
    if (pages::Report* report = scenarioTabs_->currentReportForm())
        report->setVtkWidgetVisible(visible);
    if (pages::DecisionTree* trees = scenarioTabs_->decisionTreePage())
        trees->setVtkWidgetVisible(visible);
}
