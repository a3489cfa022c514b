// The waiting wizard: Cancel closes at once without a job, and only after the job has
// returned while one runs.

#include "wizards/WaitingWizard.h"

#include "testsupport/fixtures/Waiting.h"

#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QWizardPage>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>

// Drives a waiting wizard through cancels, with jobs run by QtConcurrent on the thread pool. A
// cancel reaches the job through the shared token, and the callback is the place where the wizard
// waits for that job, so the cases differ in whether a job exists and what the callback does.
// Because exec() blocks, the cancel is posted with a zero timer beforehand.
TEST(WaitingWizard, CancelWithoutARunningJobClosesAtOnceWithZero)
{
    struct Case {
        const char* name;
        bool finishedJob;
    };
    const Case cases[] = {{"no callback", false}, {"callback of a finished job", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitingWizard wizard;
        wizard.addPage(new QWizardPage);
        QFutureWatcher<void> watcher;
        if (c.finishedJob) {
            watcher.setFuture(QtConcurrent::run([] {}));
            // The watcher turns finished when its event is delivered in this thread, not when the
            // lambda returns.
            ASSERT_TRUE(fixtures::waitFor([&] { return watcher.isFinished(); }, 10000));
            wizard.setCancelCallback([&watcher] { WaitingWizard::waitForJob(watcher); });
        }
        EXPECT_FALSE(wizard.isCancelled());
        QTimer::singleShot(0, &wizard, [&wizard] { wizard.reject(); });
        EXPECT_EQ(wizard.exec(), 0);
        EXPECT_TRUE(wizard.isCancelled());
    }
}

TEST(WaitingWizard, CancelDuringAJobClosesOnlyAfterTheJobReturned)
{
    WaitingWizard wizard;
    wizard.addPage(new QWizardPage);
    std::atomic<bool> returned{false};
    std::atomic<bool> started{false};
    auto token = wizard.cancelToken();
    QFutureWatcher<void> watcher;
    // The job sees the flag, then takes a while to stop, as a parse between polls does.
    watcher.setFuture(QtConcurrent::run([&returned, &started, token] {
        started = true;
        // The token is polled every 5 ms; the 300 ms that follow give a wizard that closes too
        // early time to emit finished while `returned` is still false.
        while (!token->load())
            QThread::msleep(5);
        QThread::msleep(300);
        returned = true;
    }));
    wizard.setCancelCallback([&watcher] { WaitingWizard::waitForJob(watcher); });
    bool returnedBeforeClose = false;
    // Read inside the signal: after exec() the job might have ended anyway, and the order would be
    // lost.
    QObject::connect(&wizard, &QDialog::finished, [&] { returnedBeforeClose = returned.load(); });
    QTimer::singleShot(0, &wizard, [&] {
        ASSERT_TRUE(fixtures::waitFor([&] { return started.load(); }, 10000));
        wizard.reject();
    });
    EXPECT_EQ(wizard.exec(), 0);
    EXPECT_TRUE(returnedBeforeClose);
    EXPECT_TRUE(watcher.isFinished());
}

TEST(WaitingWizard, BackAndNextClearTheFlagAndASecondCancelWaitsForTheFirst)
{
    WaitingWizard wizard;
    wizard.addPage(new QWizardPage);
    wizard.addPage(new QWizardPage);
    int callbacks = 0;
    wizard.setCancelCallback([&] {
        ++callbacks;
        // Cancel pressed again while the first one waits.
        wizard.reject();
    });
    wizard.show();
    wizard.reject();
    // The nested reject() did not enter the callback again, or the count would exceed 1.
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(wizard.isCancelled());
    EXPECT_EQ(wizard.result(), 0);

    // With an empty callback the cancel has nothing to wait for and just sets the flag.
    wizard.setCancelCallback({});
    wizard.show();
    wizard.next();
    EXPECT_FALSE(wizard.isCancelled());
    wizard.reject();
    EXPECT_TRUE(wizard.isCancelled());
    wizard.back();
    EXPECT_FALSE(wizard.isCancelled());
}
