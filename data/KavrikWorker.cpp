/*
 * Carries one optimisation from creating the engine's run to reporting its end. runOptimization()
 * creates the instance, createKavrikCompleted() runs it and runMineOptimizationCompleted() sorts
 * the result, each calling the next directly on the same thread. Meanwhile the engine reports,
 * asks and checks for a cancel through the static callbacks, which get the worker back from their
 * context pointer. The mutex guards what other threads touch: the cancel flag, the question's
 * state and the stored texts.
 */
#include "data/KavrikWorker.h"

#include "data/oldbWrapper.h"
#include "optcore/Kavrik.h"

#include <QDebug>
#include <QMutexLocker>

#include <vector>

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

/// A text of the engine's two-call protocol: size first, then the filled buffer.
template <class Fetch>
QString twoCallText(Fetch fetch)
{
    const uint64_t size = fetch(nullptr, 0);
    if (size == 0)
        return QString();
    std::vector<char> buffer(size, '\0');
    fetch(buffer.data(), size);
    // Reads up to the first zero byte, so a terminator counted in size does not become part of the
    // text.
    return QString::fromUtf8(buffer.data());
}

}  // namespace

// Both helper bases are wired to the same five static functions; the engine calls below are given
// the callbacks of the Kavrik* one.
KavrikWorker::KavrikWorker(bool* cancelFlag, QObject* parent, QSharedPointer<oldbWrapper> database,
                           oldb::Id treeId, oldb::Id scenarioId, std::shared_ptr<oldb::IProgress> queueProgress)
    : QObject(parent),
      ProgressHelper<Kavrik*>(this, &KavrikWorker::reportProgress, &KavrikWorker::reportInfo,
                              &KavrikWorker::isCancelled, &KavrikWorker::requestRefresh, &KavrikWorker::askQuestion),
      ProgressHelper<int>(this, &KavrikWorker::reportProgress, &KavrikWorker::reportInfo, &KavrikWorker::isCancelled,
                          &KavrikWorker::requestRefresh, &KavrikWorker::askQuestion),
      database_(std::move(database)),
      treeId_(treeId),
      scenarioId_(scenarioId),
      cancelFlag_(cancelFlag),
      queueProgress_(std::move(queueProgress))
{
}

KavrikWorker::~KavrikWorker()
{
    {
        // The flag belongs to someone else, so the worker lets go of its pointer under the same
        // lock that requestCancel() takes to write through it.
        QMutexLocker lock(&mutex_);
        cancelFlag_ = nullptr;
    }
    if (instance_) {
        destroyKavrik(instance_);
        instance_ = nullptr;
    }
}

// ---------------------------------------------------------------- called from other threads

void KavrikWorker::requestCancel()
{
    QMutexLocker lock(&mutex_);
    if (cancelFlag_)
        *cancelFlag_ = true;
    // Clearing questionPending_ is what ends the wait loop in askQuestion(); the wake alone would
    // only send it back to waiting.
    if (questionPending_) {
        questionReply_ = NoReply;
        questionPending_ = false;
        answered_.wakeAll();
    }
}

bool KavrikWorker::isQuestionPending() const
{
    QMutexLocker lock(&mutex_);
    return questionPending_;
}

QString KavrikWorker::lastErrorText() const
{
    QMutexLocker lock(&mutex_);
    return lastErrorText_;
}

QString KavrikWorker::warningsText() const
{
    QMutexLocker lock(&mutex_);
    return warningsText_;
}

// Reply and pending state change under one lock, so the waiting thread cannot see the question
// closed without its answer.
void KavrikWorker::resolveQuestion(int reply)
{
    QMutexLocker lock(&mutex_);
    questionReply_ = reply;
    questionPending_ = false;
    answered_.wakeAll();
}

// ---------------------------------------------------------------- callbacks (worker thread)

void KavrikWorker::reportProgress(void* context, double value)
{
    auto* self = static_cast<KavrikWorker*>(context);
    if (self->queueProgress_)
        self->queueProgress_->setValue(value);
    emit self->progressSignal(value);
}

void KavrikWorker::reportInfo(void* context, const std::string& text)
{
    auto* self = static_cast<KavrikWorker*>(context);
    if (self->queueProgress_)
        self->queueProgress_->setInfo(text);
    emit self->progressInfoSignal(fromUtf8(text));
}

bool KavrikWorker::isCancelled(void* context)
{
    auto* self = static_cast<KavrikWorker*>(context);
    // cancelRequested() has released the mutex again before the queue's progress object is asked,
    // so that foreign call never runs under the lock.
    if (self->cancelRequested())
        return true;
    return self->queueProgress_ && self->queueProgress_->isAbortRequested();
}

void KavrikWorker::requestRefresh(void* context)
{
    emit static_cast<KavrikWorker*>(context)->refreshSignal();
}

int KavrikWorker::askQuestion(void* context, const std::string& text)
{
    auto* self = static_cast<KavrikWorker*>(context);
    QMutexLocker lock(&self->mutex_);
    // A run being cancelled answers "No" at once instead of waiting for a person.
    if (self->cancelFlag_ && *self->cancelFlag_)
        return 1;
    self->questionReply_ = 0;
    // Set before the signal goes out and with the mutex held until wait() releases it, so even a
    // very quick answer from another thread cannot be missed. A receiver answering directly on
    // this thread would block on the mutex.
    self->questionPending_ = true;
    emit self->questionSignal(fromUtf8(text));
    // A wait may return without an answer, hence the loop on the flag.
    while (self->questionPending_)
        self->answered_.wait(&self->mutex_);
    // The engine gets 1 for "No" and 0 for any other reply; a cancel during the wait arrives here
    // as NoReply and so gives 1.
    return self->questionReply_ == NoReply ? 1 : 0;
}

bool KavrikWorker::cancelRequested()
{
    QMutexLocker lock(&mutex_);
    return cancelFlag_ && *cancelFlag_;
}

// ---------------------------------------------------------------- the run

QString KavrikWorker::engineError(const QString& prefix)
{
    const QString text = twoCallText([](char* buffer, uint64_t size) { return getKavrikErrorMessage(buffer, size); });
    return prefix + (text.isEmpty() ? QStringLiteral("Unknown error") : text);
}

// Can be called repeatedly: the pointer is cleared with the instance, so a second call does
// nothing.
void KavrikWorker::destroyInstance()
{
    QMutexLocker lock(&mutex_);
    if (instance_) {
        destroyKavrik(instance_);
        instance_ = nullptr;
    }
}

void KavrikWorker::cancelledEnding()
{
    emit abortedSignal();
    destroyInstance();
    emit runFinished(false, true, QStringLiteral("Optimization canceled"));
    emit finishWorker();
}

void KavrikWorker::failedEnding(const QString& text)
{
    {
        // The text is stored before runFinished goes out, so a receiver can already read it with
        // lastErrorText(). The lock ends with this block because that getter takes the same mutex.
        QMutexLocker lock(&mutex_);
        lastErrorText_ = text;
    }
    qDebug().noquote() << text;
    emit runFinished(false, false, text);
    emit finishWorker();
}

void KavrikWorker::runOptimization()
{
    runOptimization(-1);
}

void KavrikWorker::runOptimization(int mode)
{
    // A cancel requested since the run was prepared is honoured, never cleared: the
    // scenario state clears the flag when it prepares a run.
    if (cancelRequested()) {
        cancelledEnding();
        return;
    }
    destroyInstance();

    QString error;
    Kavrik* created = nullptr;
    try {
        std::shared_ptr<oldb::IProject> project = database_ ? database_->project : nullptr;
        created = createKavrikH5(project, treeId_, scenarioId_, &(this->ProgressHelper<Kavrik*>::callbacks), mode);
        if (!created)
            error = engineError(QStringLiteral("Error: "));
    } catch (const std::exception& e) {
        error = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Error: unknown");
    }
    {
        // Stored before the cancel check below, so that cancelledEnding() also destroys an
        // instance created while the cancel came in.
        QMutexLocker lock(&mutex_);
        instance_ = created;
    }
    // A cancel during creation wins over both outcomes: a finished instance is not run and a
    // creation error is not reported.
    if (cancelRequested()) {
        cancelledEnding();
        return;
    }
    if (created) {
        createKavrikCompleted();
        return;
    }
    failedEnding(error);
}

void KavrikWorker::createKavrikCompleted()
{
    if (cancelRequested()) {
        qDebug() << "Optimization process cancelled";
        cancelledEnding();
        return;
    }
    // runOptimization() comes here only with an instance; the check covers this slot being called
    // by itself.
    if (!instance_) {
        const QString text = engineError(QStringLiteral("Error: "));
        emit progressInfoSignal(text);
        failedEnding(text);
        return;
    }
    int result = 0;
    try {
        result = runMineOptimization(instance_, &(this->ProgressHelper<Kavrik*>::callbacks));
    } catch (const std::exception& e) {
        // After a cancel request, a standard exception out of the engine counts as the cancelled
        // end and not as an error.
        if (cancelRequested()) {
            qDebug() << "Optimization process cancelled";
            cancelledEnding();
            return;
        }
        destroyInstance();
        failedEnding(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        destroyInstance();
        failedEnding(QStringLiteral("Error: unknown"));
        return;
    }
    runMineOptimizationCompleted(result);
}

void KavrikWorker::runMineOptimizationCompleted(int result)
{
    // Success is tested before the cancel flag, so a cancel that comes too late to stop the engine
    // does not turn a finished run into a cancelled one.
    if (result == KavrikResult::Success || result == KavrikResult::SuccessWithViolations) {
        const uint64_t count = instance_ ? getKavrikNWarnings(instance_) : 0;
        QString warnings;
        for (uint64_t i = 0; i < count; ++i) {
            warnings += QStringLiteral("- ") + twoCallText([this, i](char* buffer, uint64_t size) {
                            return getKavrikWarning(instance_, i, buffer, size);
                        });
            // The separator goes between warnings only: three warnings get two of them, and a
            // single one gets none.
            if (i + 1 < count)
                warnings += QStringLiteral("<br/><br/>");
        }
        if (count > 0) {
            warnings.replace(QStringLiteral("Correction applied:"),
                             QStringLiteral("<strong>Correction applied:</strong>"));
            qDebug().noquote() << warnings;
            // The lock ends with this block; destroyInstance() below takes the same non-recursive
            // mutex and would otherwise block forever.
            QMutexLocker lock(&mutex_);
            warningsText_ = warnings;
        }
        destroyInstance();
        // The instance is already destroyed, so receivers get a null handle and must not expect a
        // run to query.
        emit kavrikComplete(nullptr);
        if (queueProgress_)
            queueProgress_->finish();
        emit runFinished(true, false, QString());
        qDebug() << "Optimization process successfully executed";
        emit finishWorker();
        return;
    }
    // Reported as cancelled with its own message, though nobody asked for a cancel; abortedSignal
    // is not sent here.
    if (result == KavrikResult::TooManyPeriods) {
        destroyInstance();
        emit runFinished(false, true,
                         QStringLiteral("Optimization canceled because the estimated number of periods is too high"));
        emit finishWorker();
        return;
    }
    if (cancelRequested()) {
        emit abortedSignal();
        qDebug() << "Optimization process cancelled";
        destroyInstance();
        emit runFinished(false, true, QStringLiteral("Optimization canceled"));
        emit finishWorker();
        return;
    }
    // The engine's message is copied before the instance goes, so it does not depend on what
    // destroying does to it.
    const QString text = engineError(QStringLiteral("Optimination error: "));
    destroyInstance();
    failedEnding(text);
}
