#pragma once
// Page 4 of the new-project wizard: creates the project file with its block model and
// fields in the background.

#include "data/ProgressHelper.h"
#include "oldb/IGrid.h"
#include "oldb/IVariable.h"
#include "wizards/WaitingWizard.h"

#include <QString>
#include <QWizardPage>

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;

/// How one import ended; the job never throws.
struct ImportOutcome {
    bool ok = false;
    bool cancelled = false;
    QString error;  ///< the library's message, or why the project could not be placed
};

/// Builds the project under a temporary name beside the target, closes it and only then
/// moves it onto the project path, so that a failed or cancelled import leaves nothing
/// of its own and any older project untouched. A file already at the path is replaced
/// only when the user agreed to it on the first page (`setReplaceableProject`).
class WizardImportingData : public QWizardPage, public ProgressHelper<ImportOutcome> {
    Q_OBJECT
public:
    explicit WizardImportingData(QWidget* parent = nullptr);
    /// Waits for a running job: its callbacks point into this page.
    ~WizardImportingData() override;

    void initializePage() override;
    bool isComplete() const override;

    /// The project file the user agreed to replace; empty for none.
    void setReplaceableProject(const QString& path);
    /// From the start of an import until its outcome is shown: the job's end alone comes
    /// before the page has heard of it.
    bool isImporting() const { return importing_; }
    /// The project path of the last entry (folder + name + ".h5").
    QString projectPath() const { return projectPath_; }
    /// The project file the last successful import made; empty before one.
    QString importedPath() const { return importedPath_; }
    /// Waits, without an event loop, until a running import has stopped, and takes its
    /// outcome at once: at the program's end no loop delivers the job's end any more.
    /// Shows nothing and moves to no page.
    void awaitImport();

    /// The import itself, blocking, for a pool thread. `mayReplace` allows replacing a
    /// file at `projectPath`; the temporary file is removed whatever happens to it. With
    /// `cancel`, the new project takes the path only while it is not set, looked at under
    /// its lock: a cancel that returned before leaves any older file where it is.
    static ImportOutcome runImport(const QString& projectPath, const QString& modelName,
                                   const std::vector<std::shared_ptr<oldb::IVariable>>& variables,
                                   const std::shared_ptr<oldb::IGrid>& grid, bool mayReplace,
                                   oldb::ProgressCallbacks* callbacks,
                                   const std::shared_ptr<JobCancel>& cancel = nullptr);

public slots:
    void setParserCsv(std::vector<std::shared_ptr<oldb::IVariable>> variables);
    void setModelInfo(std::shared_ptr<oldb::IGrid> grid);
    void setProgressBar(double value);
    void setInfoLabel(const QString& text);
    void importingComplete();

signals:
    void setProgress(double value);
    void setInfo(QString text);

private:
    bool wizardCancelled() const;

    QLabel* statusLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    std::vector<std::shared_ptr<oldb::IVariable>> variables_;
    std::shared_ptr<oldb::IGrid> grid_;
    bool complete_ = false;
    bool importing_ = false;
    QString projectPath_;
    QString importedPath_;
    QString replaceable_;  ///< agreed on the first page; used up by a successful import
    std::shared_ptr<JobCancel> cancel_;
};
