// The commands of the project page's list: its context menu, showing, removing and
// deleting projects, partial export and import, and legacy conversion.
#include "project/FormProjects.h"

#include "common/DesktopFiles.h"
#include "common/WindowHelpers.h"
#include "data/DialogConfirmOverwrite.h"
#include "data/ProjectData.h"
#include "data/oldbWrapper.h"
#include "oldb/legacy/Legacy.h"
#include "project/AbstractRecentsProjects.h"
#include "project/DialogConversionProgress.h"
#include "project/DialogExportData.h"
#include "project/DialogImportData.h"
#include "ui_PageModel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

// ---------------------------------------------------------------- the menu

void FormProjects::on_recentsViewers_customContextMenuRequested(const QPoint& position)
{
    if (busy_)
        return;
    // A right click cancels a pending single click.
    clickPending_ = false;
    QTableView* list = ui_->recentsViewers;
    QModelIndex index = list->indexAt(position);
    if (!index.isValid())
        index = list->currentIndex();
    else
        list->setCurrentIndex(index);

    QMenu menu;
    menu.setObjectName(QStringLiteral("recentsMenu"));
    if (index.isValid() && recents_->rowCount() > 0) {
        menu.addAction(QStringLiteral("Open project"), this, &FormProjects::openRowProject);
        menu.addAction(QStringLiteral("Show in explorer"), this, &FormProjects::openItemFolder);
        menu.addAction(QStringLiteral("Remove from list"), this, &FormProjects::removeProject);
        menu.addAction(QStringLiteral("Delete project"), this, &FormProjects::deleteItemFilesTypeProject);
        menu.addAction(QStringLiteral("Export project"), this, &FormProjects::callShareProject);
        menu.addAction(QStringLiteral("Import Scenario"), this, [this] { callImportScenario(); });
    } else {
        menu.addAction(QStringLiteral("Import model"), this, &FormProjects::callImportCsv);
        menu.addAction(QStringLiteral("Open new project"), this, &FormProjects::callImportCsv);
    }
    menu.exec(list->viewport()->mapToGlobal(position));
}

void FormProjects::openMenuAtCurrentRow()
{
    QTableView* list = ui_->recentsViewers;
    const QModelIndex current = list->currentIndex();
    if (!current.isValid()) {
        // No row: the menu of an empty place, in the list's corner.
        on_recentsViewers_customContextMenuRequested(QPoint(-1, -1));
        return;
    }
    list->scrollTo(current);
    on_recentsViewers_customContextMenuRequested(list->visualRect(current).center());
}

bool FormProjects::listKeyPressed(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = (key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                         (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (menuKey) {
        openMenuAtCurrentRow();
        return true;
    }
    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
    const QModelIndex current = ui_->recentsViewers->currentIndex();
    if (!enter || !current.isValid())
        return false;
    // As a double click on the row opens it.
    on_recentsViewers_doubleClicked(current);
    return true;
}

bool FormProjects::currentRow(QString* path, SharedProject* project) const
{
    const QModelIndex index = ui_->recentsViewers->currentIndex();
    const QStringList paths = recents_->projectPaths();
    if (!index.isValid() || index.row() >= paths.size())
        return false;
    *path = paths.at(index.row());
    *project = recents_->project(*path);
    return true;
}

SharedProject FormProjects::prepareCurrentRow()
{
    QString path;
    SharedProject project;
    if (!currentRow(&path, &project) || !project || AbstractRecentsProjects::isLegacyProject(path))
        return nullptr;
    if (path != currentPath_) {
        const QString before = currentPath_;
        loadRowNow(ui_->recentsViewers->currentIndex());
        // Not loaded: the planner stayed with the open project, which is not this row's.
        if (currentPath_ == before)
            return nullptr;
    }
    // A read-only row was replaced by its copy meanwhile: the copy is the project.
    if (!currentRow(&path, &project) || !project || path != currentPath_ || !project->isOpen())
        return nullptr;
    return project;
}

void FormProjects::openRowProject()
{
    QString path;
    SharedProject project;
    if (!currentRow(&path, &project))
        return;
    if (AbstractRecentsProjects::isLegacyProject(path)) {
        convertKvPrjToH5(path);
        return;
    }
    // The row the menu was opened on, not the project loaded last.
    if (prepareCurrentRow())
        openCurrentProject();
}

void FormProjects::openItemFolder()
{
    QString path;
    SharedProject project;
    if (!currentRow(&path, &project))
        return;
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    openOnDesktop(folder, this);
}

void FormProjects::removeProject()
{
    QString path;
    SharedProject project;
    if (currentRow(&path, &project))
        recents_->removeProject(path);
}

void FormProjects::deleteItemFilesTypeProject()
{
    QString path;
    SharedProject project;
    if (!currentRow(&path, &project))
        return;
    const QString file = QFileInfo(path).absoluteFilePath();
    // The planner's word about edits comes first, and the project is let go only once the
    // deletion is agreed to: Stay, and the deletion's Cancel, keep everything.
    const LeavePermit permit = mayLetGoFor(file == currentPath_ ? QString() : currentPath_);
    if (!permit) {
        showCurrentRow();
        return;
    }
    // Listed while the project may still be open; it holds no project itself.
    auto* dialog = new DialogConfirmOverwrite(this, 3, nullptr, 0, 0, file);
    dialog->setObjectName(QStringLiteral("confirmOverwrite"));
    dialog->setBeforeDeleting([this, file] {
        resetProjectPanel(false, file);
        // Loaded on the page without being opened, it stays open through the reset.
        if (const SharedProject listed = recents_->project(file); listed && listed->isOpen())
            listed->closeProject();
    });
    if (dialog->exec() == QDialog::Accepted && recents_->projectPaths().contains(file)) {
        removing_ = true;
        recents_->removeProject(file);
        removing_ = false;
    }
    delete dialog;
}

// ---------------------------------------------------------------- export and import

void FormProjects::callShareProject()
{
    const SharedProject project = prepareCurrentRow();
    if (!project || !project->getDatabase() || !project->getDatabase()->project)
        return;
    QMap<oldb::Id, QList<oldb::Id>> preselection;
    for (oldb::Id tree : project->getTreeIds()) {
        const QList<oldb::Id> scenarios = project->getScenarioIds(tree);
        if (!scenarios.isEmpty())
            preselection.insert(tree, scenarios);
    }
    DialogExportData dialog(project->getDatabase()->project, preselection, true, true, this);
    dialog.setObjectName(QStringLiteral("exportData"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The file the dialog asked about, not one relative to the program's working folder.
    const QString target = dialog.exportFile();
    const oldb::Selection selection = dialog.selection();
    qDebug().noquote() << target << dialog.exportScenariosWithResults() << dialog.exportModelData();
    const bool ok = project->getDatabase()->exportPartialProject(target, selection);
    DialogExportData::showExportResult(this, ok, target);
}

bool FormProjects::callImportScenario()
{
    const SharedProject project = prepareCurrentRow();
    if (!project || !project->getDatabase() || !project->getDatabase()->project)
        return false;
    DialogImportData dialog(project->getDatabase()->project, this);
    dialog.setObjectName(QStringLiteral("importData"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QString refusal;
    const bool ok = project->importPartialProject(dialog.sourceProject(), dialog.selection(), &refusal);
    DialogImportData::showImportResult(this, ok, refusal);
    return ok;
}

void FormProjects::callImportCsv()
{
    emit importCsv();
}

void FormProjects::callNewProject()
{
    emit openScenario();
}

// ---------------------------------------------------------------- legacy conversion

SharedProject FormProjects::legacyProject(const QString& path)
{
    SharedProject project = recents_->project(path);
    // Loading another project closed this one and took its database object: the
    // conversion needs one to report through and to adopt the new project.
    if (!project || !project->getDatabase()) {
        project.reset(new ProjectData(nullptr, path));
        recents_->addProject(path, project);
    }
    return project;
}

void FormProjects::convertKvPrjToH5(const QString& path)
{
    const QFileInfo legacy(path);
    if (!legacy.exists() || legacy.suffix().toLower() != QLatin1String("kvprj")) {
        QMessageBox::critical(this, QStringLiteral("Conversion Error"), QStringLiteral("Invalid .kvprj file: ") + path);
        return;
    }
    const QString legacyPath = legacy.absoluteFilePath();
    // The database's own rule for the new file's name, so that the file checked here is
    // the one the conversion would write.
    const QString newPath = QDir::toNativeSeparators(
        QFile::decodeName(oldb::convertedProjectPath(QFile::encodeName(legacyPath).toStdString()).c_str()));
    if (newPath.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Conversion Error"), QStringLiteral("Invalid .kvprj file: ") + path);
        return;
    }
    if (QFileInfo::exists(newPath)) {
        QMessageBox::critical(this, QStringLiteral("Conversion Failed"),
                              QStringLiteral("Failed to convert legacy project:\n%1\n\nError: New project file %2 "
                                             "already exists!")
                                  .arg(legacyPath, QFileInfo(newPath).absoluteFilePath()));
        recents_->addProject(newPath);
        return;
    }
    if (!recents_->project(legacyPath)) {
        warningDialog(QStringLiteral("Conversion Error"), QStringLiteral("Failed to load project data"));
        return;
    }
    const SharedProject project = legacyProject(legacyPath);
    if (!disabler_)
        disabler_.reset(new MainWindowDisabler);

    auto* dialog = new DialogConversionProgress(legacyPath, project, this);
    dialog->setObjectName(QStringLiteral("conversionProgress"));
    connect(dialog, &DialogConversionProgress::conversionCompleted, this,
            [this, legacyPath, project](bool success, const QString& converted) {
                if (success && !converted.isEmpty()) {
                    recents_->replaceConvertedProject(legacyPath, converted, project);
                    // Opened only once loaded: the planner may have stayed with the open project.
                    if (selectProjectPath(converted) && currentPath_ == project->getPath() &&
                        ui_->recentsViewers->currentIndex().isValid()) {
                        const QPersistentModelIndex index(ui_->recentsViewers->currentIndex());
                        QTimer::singleShot(300, this, [this, index] {
                            if (index.isValid() && !busy_)
                                openIndex(index);
                        });
                    }
                }
                disabler_.reset();
            });
    connect(dialog, &DialogConversionProgress::conversionFailed, this, [this](const QString&) { disabler_.reset(); });
    dialog->exec();
    disabler_.reset();
    // A job still running (Esc leaves it going) reports when it ends; then the dialog goes.
    if (dialog->isJobRunning()) {
        connect(dialog, &DialogConversionProgress::conversionCompleted, dialog, &QObject::deleteLater);
        connect(dialog, &DialogConversionProgress::conversionFailed, dialog, &QObject::deleteLater);
    } else
        dialog->deleteLater();
}
