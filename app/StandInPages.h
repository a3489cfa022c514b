#pragma once
// Stand-ins for the pages the scenario tabs host before those pages exist: each has the
// constructor, signals and slots that the tabs use, shows the page's title and says that
// the page is not available yet. The scenario stand-ins put themselves under the edit
// lock, as every scenario page does. PageClasses.h says which class serves each page.

#include "data/ProjectData.h"
#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QList>
#include <QString>
#include <QWidget>

/// The common body of the stand-ins: a title and a line saying the page is to come.
class StandInPage : public QWidget {
    Q_OBJECT
public:
    StandInPage(QWidget* parent, const QString& title);
    QString title() const { return title_; }

private:
    QString title_;
};

/// A scenario page stand-in: keeps the scenario and guards its widgets with the edit lock.
class StandInScenarioPage : public StandInPage {
    Q_OBJECT
public:
    StandInScenarioPage(QWidget* parent, SharedScenario scenario, const QString& title);
    SharedScenario scenario() const { return scenario_; }

private:
    SharedScenario scenario_;
};

class StandInFormAverage : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormAverage(QWidget* parent, SharedScenario scenario);
signals:
    void openCalculator();
};

class StandInFormSum : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormSum(QWidget* parent, SharedScenario scenario);
};

class StandInFormGeometric : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormGeometric(QWidget* parent, SharedScenario scenario);
};

class StandInFormSurfaceLimits : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormSurfaceLimits(QWidget* parent, SharedScenario scenario);
    /// Every setVtkVisible call, in order.
    QList<bool> vtkVisibleCalls;
public slots:
    void setVtkVisible(bool visible) { vtkVisibleCalls << visible; }
};

class StandInFormSchedule : public StandInScenarioPage {
    Q_OBJECT
public:
    StandInFormSchedule(QWidget* parent, SharedScenario scenario);
signals:
    void showDestination(bool hideGroup);
    void showSurfaceLimits();
};

// ---------------------------------------------------------------- project, queue and viewer pages
// The pages the project, queue and viewer ribbon pages host, and the wizards, dialogs and
// assistant the main window opens, until they exist.

#include <QDialog>
#include <QWizard>
#include <QWizardPage>

#include <memory>

class QLabel;
class QLineEdit;

namespace Qtitan {
class RibbonGroup;
}

/// The 3-D viewer. Every call is logged in `calls` by its name (expandItem with its
/// text in parentheses), so tests see the order; the arguments are kept beside.
class StandInFormVisualization : public StandInPage {
    Q_OBJECT
public:
    explicit StandInFormVisualization(QWidget* parent);
    void setProject(SharedProject project);
    void buildViewerTree();
    void expandItem(const QString& item);

    QStringList calls;
    QList<SharedProject> projects;
    QStringList expandedItems;
    int refreshCount = 0;
    QList<Qtitan::RibbonGroup*> filterGroups;
    QList<Qtitan::RibbonGroup*> surfaceGroups;
    QList<bool> vtkVisibleCalls;

public slots:
    void refreshProject();
    void createGroupFilter(Qtitan::RibbonGroup* group);
    void createGroupSurface(Qtitan::RibbonGroup* group);
    void setVtkWidgetVisible(bool visible);
};

/// The frame of the export wizard.
class StandInWaitingWizard : public QWizard {
    Q_OBJECT
public:
    explicit StandInWaitingWizard(QWidget* parent);
    bool cancelled = false;
};

/// The export wizard's first page: block model, target folder and file name.
class StandInWizardExportCsv : public QWizardPage {
    Q_OBJECT
public:
    explicit StandInWizardExportCsv(QWidget* parent);
    /// Kept only when the folder exists: its absolute path in native separators.
    void setFolder(const QString& path);
    /// Shown, and proposed as the CSV file's name.
    void setModelName(const QString& name);
    QString folder() const { return folder_; }
    QString modelName() const { return modelName_; }
    QString fileName() const;
    bool validatePage() override;
signals:
    void sendCsvFullFileName(QString fileName);

private:
    QString folder_;
    QString modelName_;
    QLabel* modelLabel_ = nullptr;
    QLineEdit* folderEdit_ = nullptr;
    QLineEdit* fileEdit_ = nullptr;
};

/// The export wizard's last page, which would write the file.
class StandInWizardExportRun : public QWizardPage {
    Q_OBJECT
public:
    StandInWizardExportRun(std::shared_ptr<oldb::IProject> project, unsigned modelId, QWidget* parent);
    std::shared_ptr<oldb::IProject> project() const { return project_; }
    unsigned modelId() const { return modelId_; }
    /// Every file name received, in order.
    QStringList csvFullFileNames;
public slots:
    void setCsvFullFileName(const QString& fileName) { csvFullFileNames << fileName; }

private:
    std::shared_ptr<oldb::IProject> project_;
    unsigned modelId_;
};

/// The main window's scenario assistant; never shown.
class StandInScenarioAssist : public QWidget {
    Q_OBJECT
public:
    StandInScenarioAssist(QWidget* parent, SharedProject project);
    SharedProject project() const { return project_; }
    int startWizardsCalls = 0;
public slots:
    void startWizards() { ++startWizardsCalls; }
signals:
    void sendToQueue();
    void validationAccepted(oldb::Id treeId, oldb::Id scenarioId);

private:
    SharedProject project_;
};

/// The wizard that makes a project from a CSV block model: says it is not there yet and
/// ends as a cancelled wizard (0), without a project.
class StandInWizardImportCsv : public QDialog {
    Q_OBJECT
public:
    explicit StandInWizardImportCsv(QWidget* parent);
    QString getProjectPath() const { return QString(); }
    std::shared_ptr<oldb::IProject> getProject() { return nullptr; }
};

/// The about box: product and version; shown non-modally.
class StandInDialogHelp : public QDialog {
    Q_OBJECT
public:
    explicit StandInDialogHelp(QWidget* parent);
};
