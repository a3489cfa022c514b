#pragma once
// Stand-ins for the pages and dialogs the main window opens before they exist: each has
// the constructor, signals and slots that the window uses, shows the page's title and
// says that it is not available yet. PageClasses.h says which class serves each page.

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

// ---------------------------------------------------------------- wizards and dialogs
// The wizards, dialogs and assistant the main window opens, until they exist.

#include <QDialog>
#include <QWizard>
#include <QWizardPage>

#include <memory>

class QLabel;
class QLineEdit;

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

