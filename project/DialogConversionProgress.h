#pragma once
// Converts one legacy project (".kvprj" with its ".kvscn" scenario files) into a project
// file beside it: the legacy files are first brought up to date in place, then the
// project database converts them on the global thread pool.

#include "data/ProjectData.h"
#include "data/oldbWrapper.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QString>

#include <memory>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;

/// Modal; created by the project page and run with exec(). GUI thread only; no
/// exception leaves a slot.
class DialogConversionProgress : public QDialog {
    Q_OBJECT
public:
    DialogConversionProgress(const QString& legacyProjectPath, QSharedPointer<ProjectData> project,
                             QWidget* parent = nullptr);
    ~DialogConversionProgress() override;

    /// Brings the project file to version 2 (after a ".old" copy of it) and older
    /// scenario files to the engine's version (after ".old" copies of them); a ".old"
    /// already there is an older original and stays. False when a file could not be
    /// written or upgraded; that scenario file is then as before.
    static bool upgradeLegacyConfig(const QString& legacyProjectPath);

    void showError(const QString& title, const QString& text);

    /// The absolute path of the new project; empty until a conversion succeeded.
    QString newProjectPath() const { return newPath_; }
    bool succeeded() const { return success_; }
    bool isJobRunning() const { return watcher_ && watcher_->isRunning(); }
    QLabel* titleLabel() const { return title_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* progressBar() const { return bar_; }
    QDialogButtonBox* buttonBox() const { return buttons_; }

signals:
    void conversionCompleted(bool success, QString h5Path);
    void conversionFailed(QString errorMsg);

public slots:
    void onConversionFinished();
    void onProgressUpdate(const QString& message);
    void onCancelRequested();
    void onWatcherFinishedCleanup();

protected:
    void closeEvent(QCloseEvent* event) override;
    /// The database's conversion; runs on a pool thread.
    virtual std::shared_ptr<oldb::IProject> convert(const std::string& path, oldb::ProgressCallbacks* callbacks);

private:
    void startConversion();
    void setBusy();
    void setStatus(const QString& text);

    QString legacyPath_;
    QString newPath_;
    QSharedPointer<ProjectData> project_;
    /// Held while the job runs: its callbacks live in this object.
    QSharedPointer<oldbWrapper> database_;
    bool success_ = false;
    bool cancelled_ = false;
    QFutureWatcher<std::shared_ptr<oldb::IProject>>* watcher_ = nullptr;
    QMetaObject::Connection progressConnection_;
    QMetaObject::Connection messageConnection_;

    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
