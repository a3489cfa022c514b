#pragma once
// Page 1 of the block-model export: writes the model to the CSV file in the background
// and reports the outcome.

#include "data/ProgressHelper.h"
#include "oldb/Types.h"

#include <QString>
#include <QWizardPage>

#include <atomic>
#include <memory>

namespace oldb {
class IProject;
}
class QLabel;
class QProgressBar;

class WizardExportRun : public QWizardPage, public ProgressHelper<QString> {
    Q_OBJECT
public:
    WizardExportRun(std::shared_ptr<oldb::IProject> project, unsigned modelId, QWidget* parent = nullptr);
    /// Waits for a running export: its callbacks point into this page.
    ~WizardExportRun() override;

    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override;

    std::shared_ptr<oldb::IProject> project() const { return project_; }
    unsigned modelId() const { return modelId_; }
    QString csvFullFileName() const { return csvPath_; }
    bool isExporting() const { return watcher.isRunning(); }
    QString message() const;
    int progressValue() const;

    /// The job: empty on success, kAborted when stopped on request, else the error; also
    /// when stopped on request while writing in place (`mayWriteInPlace`, as the planner
    /// agreed), as the library then says what became of the file.
    static QString runExport(std::shared_ptr<oldb::IProject> project, unsigned modelId, const std::string& path,
                             bool includeTypePrefixes, bool mayWriteInPlace, oldb::ProgressCallbacks* callbacks);
    static const QString kAborted;
    /// A path as the library is handed it, for the question asked before the export and
    /// the export alike: the bytes by which Qt names that file on disk.
    static std::string libraryPath(const QString& path);

public slots:
    void setCsvFullFileName(const QString& path);
    void setProgressBar(double value);
    void exportComplete();

signals:
    void setProgress(double value);
    void setInfo(QString text);

private:
    bool wizardCancelled() const;

    std::shared_ptr<oldb::IProject> project_;
    unsigned modelId_ = 0;
    QString csvPath_;
    bool done_ = false;
    QLabel* label_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    /// The wizard's flag, held for the running job.
    std::shared_ptr<const std::atomic<bool>> cancelToken_;
};
