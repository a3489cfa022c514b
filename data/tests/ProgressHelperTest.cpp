/*
 * Tests the helper that lets a long operation report to a QObject through a plain record of
 * callables and a context pointer. Job passes its own address and static functions to the helper;
 * work() calls them through the record, and they cast the context back to Job to emit signals or
 * read the cancel flag. The operation runs directly on the test's thread or on a pool thread
 * followed by the watcher.
 */
#include "data/ProgressHelper.h"

#include <QObject>
#include <QSignalSpy>
#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// A small owner in the pattern the project objects follow: static callables that
// only emit the owner's signals or read a flag under a mutex.
class Job : public QObject, public ProgressHelper<int> {
    Q_OBJECT
public:
    // The callables use mutex_ and cancelled_, which are built after both bases, so none of them
    // may be called during this constructor. The two empty arguments leave refresh and question
    // unset.
    Job() : ProgressHelper<int>(this, &Job::onProgress, &Job::onInfo, &Job::onAborted, {}, {}) {}

    void cancel()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }

    // The long operation, as the database runs it: by value inputs, callbacks by address.
    static int work(int steps, const oldb::ProgressCallbacks* cb)
    {
        for (int i = 1; i <= steps; ++i) {
            // Cancelling is cooperative: the flag is read before each step, so a step under way is
            // completed. Each callable is tested first because the record may hold empty ones.
            if (cb->aborted && cb->aborted(cb->context))
                return -1;
            if (cb->progress)
                cb->progress(cb->context, double(i) / steps);
        }
        if (cb->info)
            cb->info(cb->context, "done");
        return steps;
    }

signals:
    void progressChanged(double value, QThread* thread);
    void infoChanged(QString text);

private:
    static void onProgress(void* ctx, double v)
    {
        auto* self = static_cast<Job*>(ctx);
        // The thread is read where the signal is emitted and travels as an argument, so a receiver
        // can tell which thread reported.
        emit self->progressChanged(v, QThread::currentThread());
    }
    static void onInfo(void* ctx, const std::string& text)
    {
        emit static_cast<Job*>(ctx)->infoChanged(QString::fromStdString(text));
    }
    static bool onAborted(void* ctx)
    {
        auto* self = static_cast<Job*>(ctx);
        std::lock_guard<std::mutex> lock(self->mutex_);
        return self->cancelled_;
    }

    std::mutex mutex_;
    bool cancelled_ = false;
};

}  // namespace

TEST(ProgressHelper, RecordCarriesOwnerAndAcceptsEmptyCallables)
{
    Job job;
    EXPECT_EQ(job.callbacks.context, static_cast<void*>(&job));
    EXPECT_TRUE(job.callbacks.progress);
    EXPECT_FALSE(job.callbacks.refresh);
    EXPECT_FALSE(job.callbacks.question);
    EXPECT_EQ(Job::work(3, &job.callbacks), 3);
}

TEST(ProgressHelper, PoolJobReportsThroughQueuedSignalsAndWatcher)
{
    Job job;
    QSignalSpy progress(&job, &Job::progressChanged);
    QSignalSpy info(&job, &Job::infoChanged);
    // Attached before setFuture, so that even a very quick job cannot finish unnoticed.
    QSignalSpy finished(&job.watcher, &QFutureWatcher<int>::finished);
    // The pool gets only the record's address, so job has to outlive the run.
    job.watcher.setFuture(QtConcurrent::run(&Job::work, 4, &job.callbacks));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(job.watcher.result(), 4);
    QCoreApplication::processEvents();
    // Four steps report 0.25, 0.5, 0.75 and 1.0.
    ASSERT_EQ(progress.count(), 4);
    EXPECT_DOUBLE_EQ(progress.last().at(0).toDouble(), 1.0);
    EXPECT_NE(progress.first().at(1).value<QThread*>(), QThread::currentThread());
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info.first().at(0).toString(), "done");
}

TEST(ProgressHelper, CancelFlagStopsTheJob)
{
    Job job;
    job.cancel();
    // The flag is already set at the first check, so work() returns -1 before any progress.
    EXPECT_EQ(Job::work(100, &job.callbacks), -1);
}

TEST(ProgressHelper, DestroyingAnIdleOwnerDoesNotBlock)
{
    auto job = std::make_unique<Job>();
    // A watcher that was never given a future counts as finished, so the destructor has nothing to
    // wait for.
    EXPECT_TRUE(job->watcher.isFinished());
    job.reset();
    SUCCEED();
}

#include "ProgressHelperTest.moc"
