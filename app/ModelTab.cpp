/*
 * Adds a ribbon page with export, parameters and function actions, and shows one of two forms in a
 * page of the central stack. Binding a project through setProject deletes both forms and makes new
 * ones; the focus slots and changeTab then go through switchToKind, which swaps the forms in the
 * shared container. Queue signals of the project and every completed switch end in
 * checkRunningScenario, which sets the export action and passes the update on to both forms.
 * Export stands apart: it checks the project, then runs a modal wizard and reports exceptions in a
 * message box.
 */
#include "app/ModelTab.h"

#include "common/CallFormButton.h"
#include "common/MessageBar.h"
#include "common/WindowHelpers.h"
#include "data/ConstraintsModel.h"
#include "data/ModelFileWrapper.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"

#include <QAbstractButton>
#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>

#include <exception>
#include <memory>

ModelTab::ModelTab(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack)
    : PageController(parent, bar, centralStack)
{
    buildRibbonPage();
    // The stack is connected only after this page is in it, so adding the page cannot call
    // changeTab on a half-built object.
    containerLayout_ = addCentralPage(QStringLiteral("WidgetTabMain"));
    if (centralStack_)
        connect(centralStack_, &QStackedWidget::currentChanged, this, &ModelTab::changeTab);
}

ModelTab::~ModelTab()
{
    // No form is to follow the stack while the forms go.
    if (centralStack_)
        centralStack_->disconnect(this);
    // Deleted by hand instead of being left to the parent's child cleanup, so both forms are gone
    // before the project is released. A form that has already gone reads as null here, and
    // deleting null does nothing.
    delete formEditModel_;
    delete formModels_;
    project_.reset();
}

void ModelTab::buildRibbonPage()
{
    // Returning here leaves the three action pointers null, which is why later code tests them
    // before use.
    if (!addRibbonPage(tr("&PROJECT"), QStringLiteral("modelTab")))
        return;
    if (QAction* tabAction = ribbonPage_->defaultAction()) {
        tabAction->setObjectName(QStringLiteral("actionInputData"));
        MessageBar::instance()->setLabelToolTip(tabAction, this);
    }

    Qtitan::RibbonGroup* blockModel = ribbonPage_->addGroup(tr("Block Model"));
    blockModel->setControlsCentering(true);
    auto* exportButton = new CallFormButton(blockModel, QIcon(QStringLiteral(":/res/export.svg")), tr("&Export"),
                                            QStringLiteral("callExportBlock"), this);
    exportButton->setCheckable(false);
    exportAction_ = exportButton->action();
    auto* parametersButton = new CallFormButton(blockModel, QIcon(QStringLiteral(":/res/parameters.svg")),
                                                tr("&Parameters"), QStringLiteral("callFormModels"), this);
    parametersAction_ = parametersButton->action();

    Qtitan::RibbonGroup* insert = ribbonPage_->addGroup(tr("&Insert"));
    insert->setControlsCentering(true);
    auto* functionButton = new CallFormButton(insert, QIcon(QStringLiteral(":/res/function.svg")), tr("&Function"),
                                              QStringLiteral("callFormEditModel"), this);
    functionAction_ = functionButton->action();

    connect(exportAction_, &QAction::triggered, this, &ModelTab::exportCsv);
    connect(parametersAction_, &QAction::triggered, this, &ModelTab::setFocusFormModels);
    connect(functionAction_, &QAction::triggered, this, &ModelTab::setFocusFormEditModel);
}

// ---------------------------------------------------------------- project

void ModelTab::setProject(SharedProject project)
{
    // Other holders can keep the old project alive; without this its queue signals would go on
    // reaching this object.
    if (project_)
        project_->disconnect(this);
    // The sender here is the constraints model, not the project, so the disconnect above does not
    // cover it. Before the first binding the handle is empty and this does nothing.
    disconnect(statusConnection_);
    project_ = std::move(project);
    if (project_) {
        connect(project_.data(), &ProjectData::forwardEnqueue, this, &ModelTab::checkRunningScenario);
        connect(project_.data(), &ProjectData::forwardDequeue, this, &ModelTab::checkRunningScenario);
    }

    // New forms are placed on their first show.
    delete formEditModel_;
    delete formModels_;
    currentForm_ = nullptr;
    // With NoKind the next switch always sees a different kind and places the new form. Keeping
    // the old kind would leave the container empty when the same form is asked for again.
    currentFormKind_ = NoKind;
    // The pages read the project from their constructors on.
    if (!project_)
        return;
    formEditModel_ = new pages::EditModel(this, project_, 0);
    formEditModel_->hide();
    // Both forms stay connected whether placed or not, so the hidden one follows the queue too.
    // The connection ends when the form is deleted.
    connect(this, &ModelTab::sendUpdateQueue, formEditModel_.data(), &pages::EditModel::updateQueue);
    formModels_ = new pages::Models(this, project_);
    formModels_->hide();
    connect(this, &ModelTab::sendUpdateQueue, formModels_.data(), &pages::Models::updateQueue);

    QSharedPointer<ModelFileWrapper> model = project_->getModel(0);
    QSharedPointer<ConstraintsModel> constraints = model ? model->getConstraintsModel() : nullptr;
    if (constraints)
        statusConnection_ =
            connect(constraints.data(), &ConstraintsModel::statusChanged, this, &ModelTab::updatedStatus);
}

// Falls back to model 0 while the project has no valid current id; callers must still test for
// null.
QSharedPointer<ModelFileWrapper> ModelTab::currentModel() const
{
    if (!project_)
        return nullptr;
    const int id = project_->currentModelId();
    return project_->getModel(isInvalidId(id) ? 0 : id);
}

// ---------------------------------------------------------------- forms

void ModelTab::setFormChecked(QAction* action)
{
    for (QAction* formAction : {parametersAction_.data(), functionAction_.data()})
        if (formAction)
            formAction->setChecked(false);
    // A click toggles a checkable action before triggered is emitted, so a second click on the
    // shown form's button would uncheck it; this restores the mark. setChecked does not emit
    // triggered, so the focus slots are not entered again.
    if (action)
        action->setChecked(true);
}

void ModelTab::setFocusFormModels()
{
    selectRibbonPage();
    setFormChecked(parametersAction_);
    // Placed before the focus: a widget that changes parent loses it.
    switchToKind(ModelsKind);
    if (formModels_) {
        formModels_->setFocus(Qt::OtherFocusReason);
        currentForm_ = formModels_.data();
    }
}

void ModelTab::setFocusFormEditModel()
{
    setFormChecked(functionAction_);
    // Without a project there are no forms: the switch returns early and only the check mark has
    // changed.
    switchToKind(EditModelKind);
    if (formEditModel_) {
        formEditModel_->setFocus(Qt::OtherFocusReason);
        currentForm_ = formEditModel_.data();
    }
}

void ModelTab::changeTab(int index)
{
    // The signal also reports moves to the stack's other pages, which are not handled here.
    if (index != pageIndex_ || !project_)
        return;
    // Before any form was shown the page opens on the editor.
    if (currentFormKind_ == ModelsKind)
        setFocusFormModels();
    else
        setFocusFormEditModel();
}

void ModelTab::switchToKind(int kind)
{
    if (!formModels_ || !formEditModel_)
        return;
    if (kind != currentFormKind_) {
        // On the first switch the leaving form was never placed. Going from NoKind (2) to
        // EditModelKind (1) picks the models form, for which removal and hiding change nothing; a
        // second call with 1 skips this block.
        QWidget* leaving = kind == ModelsKind ? static_cast<QWidget*>(formEditModel_) : formModels_;
        // Removal from a layout neither hides a widget nor changes its parent, so without the hide
        // below it would stay visible in the container.
        containerLayout_->removeWidget(leaving);
        leaving->hide();
        if (kind == ModelsKind) {
            formModels_->show();
            containerLayout_->addWidget(formModels_);
            formModels_->updateQueue();
        } else {
            formEditModel_->show();
            containerLayout_->addWidget(formEditModel_);
            formEditModel_->updateQueue();
        }
        currentFormKind_ = kind;
    }
    updatedQueue();
}

// ---------------------------------------------------------------- actions and context title

void ModelTab::checkRunningScenario()
{
    // No export while a run writes to the project.
    if (exportAction_)
        exportAction_->setEnabled(!project_ || !project_->isRunning());
    for (QAction* formAction : {parametersAction_.data(), functionAction_.data()})
        if (formAction)
            formAction->setEnabled(true);
    emit sendUpdateQueue();
}

void ModelTab::updatedQueue()
{
    checkRunningScenario();
}

void ModelTab::updatedStatus()
{
    if (!ribbonPage_)
        return;
    QSharedPointer<ModelFileWrapper> model = currentModel();
    QSharedPointer<ConstraintsModel> constraints = model ? model->getConstraintsModel() : nullptr;
    // With no constraints to judge, the title and colour stay as they were.
    if (!constraints)
        return;
    if (constraints->isValid()) {
        ribbonPage_->setContextColor(Qtitan::ContextColorNone);
        ribbonPage_->setContextTitle(QString());
    } else {
        ribbonPage_->setContextColor(Qtitan::ContextColorRed);
        ribbonPage_->setContextTitle(tr("Check values"));
    }
}

// ---------------------------------------------------------------- export

void ModelTab::exportCsv()
{
    qDebug() << "Start Wizard export";
    // The export action stays enabled without a project, so that case is answered here. Unlike
    // currentModel, there is no fallback to model 0.
    if (!project_ || !project_->isOpen() || isInvalidId(project_->currentModelId())) {
        QMessageBox::warning(this, tr("Export model"), tr("No active model is available for export."),
                             QMessageBox::Ok);
        return;
    }
    // The wizard's pages reach the project database; nothing of it may leave a slot.
    try {
        // When an exception gets out of this call, unwinding has already destroyed the wizard
        // before the message appears.
        runExportWizard();
    } catch (const std::exception& e) {
        QMessageBox::warning(this, tr("Export model"), QString::fromUtf8(e.what()), QMessageBox::Ok);
    } catch (...) {
        QMessageBox::warning(this, tr("Export model"), tr("The export failed."), QMessageBox::Ok);
    }
}

// Relies on exportCsv having checked the project and the model id; it reads project_ without a
// test of its own.
void ModelTab::runExportWizard()
{
    // Deleted whatever the outcome.
    std::unique_ptr<pages::WaitingWizard> wizard(new pages::WaitingWizard(this));
    wizard->setButtonLayout({QWizard::CancelButton, QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                             QWizard::FinishButton});
    wizard->setWindowTitle(tr("Export data to CSV"));
    wizard->button(QWizard::NextButton)->setObjectName(QStringLiteral("wizardNext"));
    wizard->button(QWizard::CancelButton)->setObjectName(QStringLiteral("wizardCancel"));
    wizard->button(QWizard::BackButton)->setObjectName(QStringLiteral("wizardBack"));
    wizard->button(QWizard::FinishButton)->setObjectName(QStringLiteral("wizardFinish"));
    wizard->setWizardStyle(QWizard::ClassicStyle);

    // Centred on the primary screen's work area as if it started at the origin.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // 400 and 300 are half the 800 by 600 size. A work area of 1920 by 1040 gives x = 960 -
        // 400 = 560 and y = 520 - 300 = 220; one narrower than 800 gives a negative x.
        const QRect available = screen->availableGeometry();
        wizard->setGeometry(available.width() / 2 - 400, available.height() / 2 - 300, 800, 600);
    } else {
        wizard->resize(800, 600);
    }

    const int modelId = project_->currentModelId();
    // The local pointer holds the wrapper until exec has returned, even if the project is replaced
    // meanwhile.
    QSharedPointer<oldbWrapper> database = project_->getDatabase();
    auto* exportPage = new pages::ExportCsv(wizard.get());
    auto* runPage = new pages::ExportRun(database ? database->project : nullptr, unsigned(modelId), wizard.get());
    // The order of adding is the order of the steps. The wizard is parent to both pages and
    // deletes them with itself.
    wizard->addPage(exportPage);
    wizard->addPage(runPage);
    // Connected before the name and folder are set, so a file name sent during those calls would
    // reach the run page.
    connect(exportPage, &pages::ExportCsv::sendCsvFullFileName, runPage, &pages::ExportRun::setCsvFullFileName);
    exportPage->setModelName(project_->getModelName(modelId));
    // Drops the last path component: a project at /data/mine/a.db gives /data/mine.
    exportPage->setFolder(QFileInfo(project_->getPath()).absolutePath());

    // Runs a nested event loop, so other slots can run before it returns; nothing after it reads
    // project_.
    wizard->exec();
}
