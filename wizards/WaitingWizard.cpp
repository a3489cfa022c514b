#include "wizards/WaitingWizard.h"

#include <QFutureWatcher>
#include <QPointer>

WaitingWizard::WaitingWizard(QWidget* parent) : QWizard(parent) {}

WaitingWizard::~WaitingWizard()
{
    // Jobs of pages that are about to go stop at their next poll.
    cancelled_->set(true);
}

void WaitingWizard::setCancelCallback(std::function<void()> callback)
{
    cancelCallback_ = std::move(callback);
}

void WaitingWizard::waitForJob(QFutureWatcherBase& watcher, QEventLoop::ProcessEventsFlags flags)
{
    // isFinished() turns true only once finished() has been delivered here, so the page
    // has read its job's result when this returns.
    if (watcher.isFinished())
        return;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec(flags);
}

int WaitingWizard::exec()
{
    ended_ = false;
    QPointer<WaitingWizard> self(this);
    const int result = QWizard::exec();
    if (!self || ended_)
        return result;
    reject();
    return self ? this->result() : result;
}

void WaitingWizard::done(int result)
{
    ended_ = true;
    QWizard::done(result);
}

void WaitingWizard::reject()
{
    // A second Cancel while the first one waits changes nothing.
    if (rejecting_)
        return;
    rejecting_ = true;
    cancelled_->set(true);
    QPointer<WaitingWizard> self(this);
    try {
        if (cancelCallback_)
            cancelCallback_();
    } catch (...) {
        // The dialog closes whatever the page's wait ran into.
    }
    if (!self)
        return;
    rejecting_ = false;
    QWizard::reject();
}

void WaitingWizard::back()
{
    cancelled_->set(false);
    QWizard::back();
}

void WaitingWizard::next()
{
    cancelled_->set(false);
    QWizard::next();
}
