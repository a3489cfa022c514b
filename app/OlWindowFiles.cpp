// The main window's file commands (new project from CSV, open a file), the finished
// runs with their completion dialog and reports, the about box and the help wizard.

#include "app/OlWindow.h"

#include "app/CompletionDialog.h"
#include "app/ScenarioTabMain.h"
#include "app/ViewerTab.h"
#include "common/BlockedWindowClose.h"
#include "common/DesktopFiles.h"
#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonBackstageView.h"
#include "project/FormProjects.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {

const QString kPeriodMined = QStringLiteral("Period Mined");

}  // namespace

QRect OlWindow::fileDialogGeometry(const QRect& window)
{
    const bool wide = window.width() > 1280;
    return QRect(window.x() + 200, window.y() + 100, wide ? window.width() - 400 : window.width(),
                 wide ? window.height() - 200 : window.height());
}

bool OlWindow::isQueueBusy()
{
    if (!project_ || !project_->isRunning())
        return false;
    projectPage_->warningDialog(
        QStringLiteral("Action Unavailable"),
        QStringLiteral("An operation is currently active. Please wait or cancel the execution queue to continue."));
    return true;
}

void OlWindow::newProject()
{
    // A question about a leave the queue refuses would be for nothing.
    if (isQueueBusy())
        return;
    const LeavePermit permit = mayLeaveProject();
    if (permit)
        importCsv();
}

void OlWindow::importCsv()
{
    if (isQueueBusy())
        return;
    projectPage_->resetProjectPanel(true, QString());
    setScnInWindowTitle(QString());

    pages::ImportCsv wizard(this);
    wizard.setGeometry(fileDialogGeometry(geometry()));
    int result = 0;
    {
        // The wizard blocks the window, and Qt drops a blocked window's title bar close
        // without a word: the close reaches the window, which asks or ends as it does
        // unblocked, and the program's end cancels the wizard and its import. Only while
        // the wizard is up: the boxes that follow have no work the end would cut short.
        const BlockedWindowClose closeRequests(this);
        importWizard_ = &wizard;
        result = wizard.exec();
        importWizard_.clear();
    }
    if (result == 0) {
        // A project finished before the Cancel stays on disk: listed, it can be found.
        const QString finished = wizard.finishedProjectPath();
        if (!finished.isEmpty())
            projectPage_->openProjectFile(finished, false, wizard.getProject());
        backstage_->setActivePage(projectPage_);
        return;
    }
    const QString path = wizard.getProjectPath();
    std::shared_ptr<oldb::IProject> created = wizard.getProject();
    QCoreApplication::processEvents();
    if (result == 1) {
        qDebug() << "New project:" << path;
        projectPage_->openProjectFile(path, true, created);
        return;
    }
    const bool opened = projectPage_->openProjectFile(path, true, created);
    QCoreApplication::processEvents();
    if (opened) {
        projectPage_->openCurrentProject();
        if (viewerTab_)
            viewerTab_->viewerActiveScenario(true);
    } else {
        backstage_->open();
    }
}

void OlWindow::openNewFile()
{
    if (isQueueBusy())
        return;
    const LeavePermit permit = mayLeaveProject();
    if (!permit)
        return;
    setScnInWindowTitle(QString());
    projectPage_->resetProjectPanel(true, QString());

    const QString start = StaticValues::settings->value(StaticValues::DEFAULT_DIR, QDir::currentPath()).toString();
    QFileDialog dialog(this, tr("Open Project or Scenario file"), start,
                       QStringLiteral("All Orelane formats (*.kvprj *.kvscn *.h5);;Orelane Project files (*.kvprj);;"
                                      "Orelane Project files (*.h5);;Orelane Scenario files (*.kvscn);;All files (*.*)"));
    dialog.setObjectName(QStringLiteral("openFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setGeometry(fileDialogGeometry(geometry()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        backstage_->setActivePage(projectPage_);
        return;
    }
    const QFileInfo file(dialog.selectedFiles().first());
    const QString suffix = file.suffix();
    if (suffix == QLatin1String("kvprj") || suffix == QLatin1String("h5"))
        projectPage_->openProjectFile(file.absoluteFilePath(), true);
    else if (suffix == QLatin1String("kvscn"))
        projectPage_->openFromPath(file.absoluteFilePath());
}

void OlWindow::completedScenario(oldb::Id treeId, oldb::Id scenarioId)
{
    if (isInvalidId(scenarioId) || !project_ || !project_->getDatabase() ||
        !project_->getDatabase()->hasScenario(treeId, scenarioId))
        return;
    QSettings* settings = StaticValues::settings;
    SharedScenario scenario = project_->getScenario(treeId, scenarioId);
    if (!scenario)
        return;
    if (settings->value(StaticValues::SKIP_COMPLETION_DIALOG, false).toBool()) {
        if (settings->value(StaticValues::SKIP_XLSX_AUTO_OPEN, false).toBool())
            return;
        project_->setCurrentScenario(treeId, scenarioId);
        openScenarioXlsx(scenario);
        showActiveScenario();
        if (viewerTab_)
            viewerTab_->viewerItem(kPeriodMined);
        return;
    }
    if (!completionDialog_) {
        completionDialog_ = new CompletionDialog(
            baseTitle_,
            QStringLiteral("The following scenarios have finished running. Select the results you want to view."),
            this);
        completionDialog_->setAttribute(Qt::WA_DeleteOnClose);
        // The guarded pointer clears itself: nothing may reach back into the window when
        // the dialog is destroyed, which can be after this window's members are gone.
        connect(completionDialog_, &QDialog::finished, this, &OlWindow::completionFinished);
    }
    QStringList warnings;
    if (std::shared_ptr<oldb::IResult> result = scenario->getResult()) {
        try {
            for (const std::string& warning : result->getInfo().warnings)
                warnings << QString::fromStdString(warning);
        } catch (...) {
            // A result whose information cannot be read lists no warnings.
        }
    }
    completionDialog_->addScenarioRow(treeId, scenarioId, project_->getTreeName(treeId), scenario->getName(),
                                      scenario->reportNpv(), warnings);
    completionDialog_->show();
    completionDialog_->raise();
    completionDialog_->activateWindow();
}

void OlWindow::completionFinished(int result)
{
    if (!completionDialog_)
        return;
    QSettings* settings = StaticValues::settings;
    const bool skipXlsx = completionDialog_->skipXlsxAutoOpenBox()->isChecked();
    if (completionDialog_->skipCompletionDialogBox()->isChecked())
        settings->setValue(StaticValues::SKIP_COMPLETION_DIALOG, true);
    if (skipXlsx)
        settings->setValue(StaticValues::SKIP_XLSX_AUTO_OPEN, true);
    settings->sync();
    if (result != QDialog::Accepted || !project_)
        return;
    const QList<QPair<oldb::Id, oldb::Id>> chosen = completionDialog_->selectedScenarios();
    for (const auto& [treeId, scenarioId] : chosen) {
        if (isInvalidId(scenarioId) || !project_->getDatabase() ||
            !project_->getDatabase()->hasScenario(treeId, scenarioId))
            continue;
        project_->setCurrentScenario(treeId, scenarioId);
        SharedScenario scenario = project_->getScenario(treeId, scenarioId);
        if (scenario && !skipXlsx)
            openScenarioXlsx(scenario);
    }
    if (!chosen.isEmpty()) {
        showActiveScenario();
        if (viewerTab_)
            viewerTab_->viewerItem(kPeriodMined);
    }
}

void OlWindow::openScenarioXlsx(SharedScenario scenario)
{
    if (!scenario)
        return;
    // The report carries the name the result writer gave it, never the raw scenario
    // name: "../x" must not reach a file outside the result folder.
    const QString report = scenario->reportXlsxPath();
    const QFileInfo file(report);
    if (!report.isEmpty() && file.exists())
        openOnDesktop(file.absoluteFilePath(), this);
}

void OlWindow::openAbout()
{
    delete aboutBox_;
    aboutBox_ = new pages::Help(this);
    aboutBox_->show();
}

void OlWindow::openHelp()
{
    MessageBar::instance()->runPythonWizard(QStringLiteral("onboarding_welcome"));
}
