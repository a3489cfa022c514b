#pragma once
// Runs one optimisation of one scenario through the engine, on a thread of its own.

#include "data/KavrikHandle.h"
#include "data/ProgressHelper.h"
#include "oldb/oldb.h"

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QWaitCondition>

#include <memory>

class oldbWrapper;

/// One worker carries exactly one run: every path through runOptimization ends with
/// runFinished and then finishWorker. Its signals reach the GUI thread queued. The
/// cancel flag belongs to the scenario state and is touched only under `mutex`.
class KavrikWorker : public QObject, public ProgressHelper<Kavrik*>, public ProgressHelper<int> {
    Q_OBJECT
public:
    /// The answer of a question box that means "No" (QMessageBox::No).
    static constexpr int NoReply = 0x10000;

    KavrikWorker(bool* cancelFlag, QObject* parent, QSharedPointer<oldbWrapper> database, oldb::Id treeId,
                 oldb::Id scenarioId, std::shared_ptr<oldb::IProgress> queueProgress);
    ~KavrikWorker() override;

    /// Sets the scenario's cancel flag under the worker's lock and wakes a pending
    /// question (answered "No"), so a cancel always reaches a waiting engine.
    void requestCancel();
    /// Whether the engine waits for an answer.
    bool isQuestionPending() const;
    QString lastErrorText() const;
    QString warningsText() const;

public slots:
    /// Stores the answer and wakes the waiting engine; called from another thread.
    void resolveQuestion(int reply);
    void createKavrikCompleted();
    void runMineOptimizationCompleted(int result);
    void runOptimization(int mode);
    void runOptimization();

signals:
    void progressSignal(double value);
    void questionSignal(QString text);
    void refreshSignal();
    void abortedSignal();
    void progressInfoSignal(QString text);
    void progressClose();
    void kavrikComplete(Kavrik* kavrik);
    void runFinished(bool succeeded, bool canceled, QString message);
    void finishWorker();

private:
    static void reportProgress(void* context, double value);
    static void reportInfo(void* context, const std::string& text);
    static bool isCancelled(void* context);
    static void requestRefresh(void* context);
    static int askQuestion(void* context, const std::string& text);

    bool cancelRequested();
    void destroyInstance();
    void cancelledEnding();
    void failedEnding(const QString& text);
    static QString engineError(const QString& prefix);

    QSharedPointer<oldbWrapper> database_;
    oldb::Id treeId_;
    oldb::Id scenarioId_;
    Kavrik* instance_ = nullptr;
    QWaitCondition answered_;
    mutable QMutex mutex_;
    int questionReply_ = 0;
    bool questionPending_ = false;
    QString lastErrorText_;
    QString warningsText_;
    bool* cancelFlag_;
    std::shared_ptr<oldb::IProgress> queueProgress_;
};
