#pragma once
// The wizard base of every wizard whose pages run background jobs.

#include <QEventLoop>
#include <QWizard>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QFutureWatcherBase;

/// A wizard's cancelled flag as its jobs share it. A job's step that cannot be taken
/// back (a new file put in an older one's place) runs through unlessCancelled, which
/// holds the flag meanwhile: a cancel either came first, and the step is not taken, or
/// it waits until the step is done, so that whoever cancelled knows which it was.
class JobCancel {
public:
    bool isSet() const { return set_.load(); }
    const std::atomic<bool>& flag() const { return set_; }
    void set(bool value)
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        set_.store(value);
    }
    /// Runs `step` unless the flag is set; false when it did not run.
    bool unlessCancelled(const std::function<void()>& step)
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (set_.load())
            return false;
        step();
        return true;
    }

private:
    std::atomic<bool> set_{false};
    std::mutex mutex_;
};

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
    bool isCancelled() const { return cancelled_->isSet(); }
    /// The flag itself, for a job that may outlive the wizard: it turns true when the
    /// wizard goes.
    std::shared_ptr<const std::atomic<bool>> cancelToken() const
    {
        return std::shared_ptr<const std::atomic<bool>>(cancelled_, &cancelled_->flag());
    }
    /// The same flag, for a job whose last step must not come after a cancel.
    std::shared_ptr<JobCancel> jobCancel() const { return cancelled_; }
    /// Tells the pages' jobs to stop, as Cancel does, while the wizard stays up: the
    /// program's end stops them before anything of the end runs. Once it returns, no
    /// job takes a step through JobCancel::unlessCancelled any more.
    void cancelJobs() { cancelled_->set(true); }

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
    std::shared_ptr<JobCancel> cancelled_ = std::make_shared<JobCancel>();
    std::function<void()> cancelCallback_;
    bool rejecting_ = false;
    bool ended_ = false;  ///< done() since the last exec() started
};
