#pragma once
// The "New Project from CSV File" wizard: six pages from a CSV block model to a new
// project file with one block model.

#include "oldb/IProject.h"
#include "wizards/WaitingWizard.h"

#include <QPointer>
#include <QString>

#include <memory>

class WizardCsvInfo;
class WizardHeadersPicker;
class WizardImportingData;
class WizardModel;
class WizardModelInfo;
class WizardNewProject;

/// Page ids 0 to 5: file and names, statistics, column types, grid, import, units.
/// exec() gives 0 when cancelled or closed (also after a failed import), 1 for "&Setup"
/// and 2 for "View &Model" on the last page.
class WizardImportCsv : public WaitingWizard {
    Q_OBJECT
public:
    enum PageId { FilePage = 0, StatisticsPage, TypesPage, GridPage, ImportPage, UnitsPage };

    explicit WizardImportCsv(QWidget* parent = nullptr);

    /// The new project file; empty while the first page was never left.
    QString getProjectPath() const { return projectPath_; }
    /// The project the last page opened; empty when it opened none.
    std::shared_ptr<oldb::IProject> getProject() const;
    /// The project file this run made, while it is on disk (it stays when the wizard is
    /// cancelled after the import); empty when none was made.
    QString finishedProjectPath() const;

    WizardNewProject* filePage() const { return filePage_; }
    WizardCsvInfo* statisticsPage() const { return statisticsPage_; }
    WizardHeadersPicker* typesPage() const { return typesPage_; }
    WizardModelInfo* gridPage() const { return gridPage_; }
    WizardImportingData* importPage() const { return importPage_; }
    WizardModel* unitsPage() const { return finalPage_; }

    /// The program's end is a cancel: the import is told to stop and waited for, and an
    /// import that finished first counts as finished (finishedProjectPath()).
    void stopForTheEnd();

    /// A run that ends without a project takes away the folders its first page made.
    void done(int result) override;

public slots:
    void saveProject();
    void prepareToRunViewModel();
    void wizardChangeLayout(int pageId);

private:
    void keepOnScreen();

    WizardNewProject* filePage_ = nullptr;
    WizardCsvInfo* statisticsPage_ = nullptr;
    WizardHeadersPicker* typesPage_ = nullptr;
    WizardModelInfo* gridPage_ = nullptr;
    WizardImportingData* importPage_ = nullptr;  ///< owned by the wizard, as every page
    WizardModel* finalPage_ = nullptr;
    QString projectPath_;
};
