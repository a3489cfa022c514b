#pragma once
// The wizard base of every wizard whose pages run background jobs.

#include <QEventLoop>
#include <QWizard>

#include <atomic>
#include <functional>
#include <memory>

class QFutureWatcherBase;

/// Carries the cancelled flag that the jobs poll from pool threads, and the callback
/// through which the page owning a running job makes Cancel wait for it.
class WaitingWizard : public QWizard {
    Q_OBJECT
public:
    explicit WaitingWizard(QWidget* parent = nullptr);
    ~WaitingWizard() override;

    /// A page installs one when it starts a job; it replaces the previous one.
    void setCancelCallback(std::function<void()> callback);
    /// Read by the jobs' aborted callbacks on pool threads.
    bool isCancelled() const { return cancelled_->load(); }
    /// The flag itself, for a job that may outlive the wizard: it turns true when the
    /// wizard goes.
    std::shared_ptr<const std::atomic<bool>> cancelToken() const { return cancelled_; }
    /// Tells the pages' jobs to stop, as Cancel does, while the wizard stays up: the
    /// program's end stops them before anything of the end runs.
    void cancelJobs() { cancelled_->store(true); }

    /// Waits until the watcher's job has finished and its finished() was delivered,
    /// while the window goes on painting; user input waits too unless `flags` let it
    /// through. Returns at once for a finished or unset job.
    static void waitForJob(QFutureWatcherBase& watcher,
                           QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents);

    /// The program's end leaves every event loop, this dialog's too, without ending the
    /// dialog: a wizard whose loop ends so ends here as its Cancel ends it.
    int exec() override;
    void done(int result) override;

public slots:
    /// Cancel, Escape, the close box and every programmatic close.
    void reject() override;
    void back();
    void next();

private:
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> cancelCallback_;
    bool rejecting_ = false;
    bool ended_ = false;  ///< done() since the last exec() started
};
