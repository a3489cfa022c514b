/*
 * Builds the wizard's six pages and joins them by signals, so that the CSV path and then the list
 * of fields travel from page to page until the import page has both fields and grid. The wizard
 * itself keeps only the project path and the page pointers. It changes the buttons with the page,
 * and on a rejected run it waits for the import before it decides which folders to take away.
 */
#include "wizards/WizardImportCsv.h"

#include "wizards/DataCsv.h"
#include "wizards/WizardCsvInfo.h"
#include "wizards/WizardHeadersPicker.h"
#include "wizards/WizardImportingData.h"
#include "wizards/WizardModel.h"
#include "wizards/WizardModelInfo.h"
#include "wizards/WizardNewProject.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

WizardImportCsv::WizardImportCsv(QWidget* parent) : WaitingWizard(parent)
{
    setObjectName(QStringLiteral("wizardImportCsv"));
    button(QWizard::NextButton)->setObjectName(QStringLiteral("wizardNext"));
    button(QWizard::CancelButton)->setObjectName(QStringLiteral("wizardCancel"));
    button(QWizard::BackButton)->setObjectName(QStringLiteral("wizardBack"));
    setWindowTitle(tr("New Project from CSV File"));
    setWizardStyle(QWizard::ClassicStyle);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        setGeometry(available.width() / 2 - 400, available.height() / 2 - 300, 800, 600);
    } else {
        resize(800, 600);
    }

    // The pages have no parent here; setPage() below hands each one to the wizard, which then
    // deletes it.
    filePage_ = new WizardNewProject;
    statisticsPage_ = new WizardCsvInfo;
    typesPage_ = new WizardHeadersPicker;
    gridPage_ = new WizardModelInfo;
    importPage_ = new WizardImportingData;
    finalPage_ = new WizardModel;
    finalPage_->setFinalPage(true);
    setPage(FilePage, filePage_);
    setPage(StatisticsPage, statisticsPage_);
    setPage(TypesPage, typesPage_);
    setPage(GridPage, gridPage_);
    setPage(ImportPage, importPage_);
    setPage(UnitsPage, finalPage_);
    setStartId(FilePage);

    connect(this, &QWizard::currentIdChanged, this, &WizardImportCsv::wizardChangeLayout);
    connect(filePage_, &WizardNewProject::sendCsvPath, statisticsPage_, &WizardCsvInfo::setCsvPath);
    connect(filePage_, &WizardNewProject::createProject, this, &WizardImportCsv::saveProject);
    connect(statisticsPage_, &WizardCsvInfo::sendParserCsv, typesPage_, &WizardHeadersPicker::setParserCsv);
    connect(typesPage_, &WizardHeadersPicker::sendParserCsv, gridPage_, &WizardModelInfo::setParserCsv);
    connect(gridPage_, &WizardModelInfo::sendParserCsv, importPage_, &WizardImportingData::setParserCsv);
    connect(gridPage_, &WizardModelInfo::sendModelInfo, importPage_, &WizardImportingData::setModelInfo);
    connect(finalPage_, &WizardModel::runViewModel, this, &WizardImportCsv::prepareToRunViewModel);
    // Gives the first page its buttons now, before any page change has been signalled.
    wizardChangeLayout(FilePage);
}

std::shared_ptr<oldb::IProject> WizardImportCsv::getProject() const
{
    return finalPage_ ? finalPage_->getProject() : nullptr;
}

QString WizardImportCsv::finishedProjectPath() const
{
    const QString path = importPage_ ? importPage_->importedPath() : QString();
    // The import page remembers its path even if the file is removed later, so the disk is asked
    // on each call.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

void WizardImportCsv::done(int result)
{
    // Results 1 and 2 skip the cleanup. awaitImport() has to come first because it records the
    // path of an import that just finished, which finishedProjectPath() reads.
    if (result == QDialog::Rejected) {
        // Cancel has waited for the import already. At the program's end no event loop
        // runs any more, so the wait is here, before its outcome is read: the import,
        // told to stop, takes its temporary file away, or it had finished its project.
        if (importPage_)
            importPage_->awaitImport();
        // Only empty folders go: the parse and the import leave nothing of their own.
        if (finishedProjectPath().isEmpty())
            for (const QString& folder : filePage_->createdFolders())
                if (!QDir().rmdir(folder))
                    break;
    }
    WaitingWizard::done(result);
}

void WizardImportCsv::stopForTheEnd()
{
    // Cancel before waiting: the other way round, the wait would last for the whole import.
    cancelJobs();
    if (importPage_)
        importPage_->awaitImport();
}

// Folder "/data" and name "pit" give "/data/pit.h5", built as in
// WizardImportingData::initializePage() so that the two paths compare equal there. Without a
// confirmation an empty path is passed, which withdraws an agreement given earlier.
void WizardImportCsv::saveProject()
{
    projectPath_ = QFileInfo(field(QStringLiteral("projectFolder")).toString() + QDir::separator() +
                             field(QStringLiteral("projectName")).toString() + QStringLiteral(".h5"))
                       .absoluteFilePath();
    // The older project the user agreed to replace goes only once the new one is complete.
    if (importPage_)
        importPage_->setReplaceableProject(filePage_->overwriteConfirmed() ? projectPath_ : QString());
}

void WizardImportCsv::prepareToRunViewModel()
{
    QWizardPage* page = currentPage();
    // This way out does not pass through the Finish button, so the page's own check is called by
    // hand; a refusal leaves the wizard open.
    if (page && !page->validatePage())
        return;
    done(2);
}

void WizardImportCsv::keepOnScreen()
{
    // A page wider than the wizard widens it to the right; the whole of it stays visible.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen || !isVisible())
        return;
    const QRect available = screen->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1 below. On a screen spanning 0 to 1919, a
    // frame 900 wide at x = 1100 ends at 1999 and moves to 1919 - 900 + 1 = 1020, so it ends at
    // 1919. For a frame larger than the screen, qMax keeps the top left corner visible.
    const QRect frame = frameGeometry();
    QPoint to = frame.topLeft();
    if (frame.right() > available.right())
        to.setX(qMax(available.left(), available.right() - frame.width() + 1));
    if (frame.bottom() > available.bottom())
        to.setY(qMax(available.top(), available.bottom() - frame.height() + 1));
    if (to != frame.topLeft())
        move(to);
}

void WizardImportCsv::wizardChangeLayout(int pageId)
{
    // Deferred to the event loop, so that the frame is measured after the page change has been
    // handled.
    QTimer::singleShot(0, this, &WizardImportCsv::keepOnScreen);
    if (pageId == UnitsPage) {
        setButtonText(QWizard::CustomButton1, tr("View &Model"));
        button(QWizard::CustomButton1)->setObjectName(QStringLiteral("wizardViewModel"));
        setButtonText(QWizard::FinishButton, tr("&Setup"));
        button(QWizard::FinishButton)->setObjectName(QStringLiteral("wizardScheduling"));
        setOption(QWizard::HaveCustomButton1, true);
        setButtonLayout({QWizard::CancelButton, QWizard::Stretch, QWizard::BackButton, QWizard::CustomButton1,
                         QWizard::FinishButton});
    } else {
        setOption(QWizard::HaveCustomButton1, false);
        // QWizard shows Commit in place of Next on a commit page; the same text and object name
        // make the two look alike.
        setButtonText(QWizard::CommitButton, tr("&Next >"));
        button(QWizard::CommitButton)->setObjectName(QStringLiteral("wizardNext"));
        setButtonLayout({QWizard::CancelButton, QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                         QWizard::CommitButton});
    }
}
