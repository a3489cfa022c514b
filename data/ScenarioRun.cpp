// The run driver of a scenario: from ready to queued, running and back, with the
// worker on its own thread, the remaining-time estimate and a cooperative cancel.

#include "data/ScenarioData.h"

#include "common/NumberTexts.h"
#include "data/ConstraintsGeneral.h"
#include "data/ConstraintsOperational.h"
#include "data/ConstraintsRanges.h"
#include "data/KavrikWorker.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

using oldb::Id;

namespace {

// Takes a scenario from a request to a settled outcome while the engine works on a second thread.
// prepareRun and enqueuePreparedRun store the settings and mark the scenario queued;
// startFromQueue then builds worker and thread and emits the signal that starts the run. The
// worker reports back through the forward methods: forwardRunFinished settles the outcome, and
// forwardFinishWorker ends the thread. Status, run mode, run result and the cancel flag carry the
// state between these steps, and the flag is shared with the worker by address. stopRunAndWait is
// the blocking way out.
constexpr double kInf = std::numeric_limits<double>::infinity();
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

// An unset id may be 0 or the largest Id, so both are tested. 0 is also what averageWeightVariable
// answers without a back-end.
bool isSetId(Id id)
{
    return id != 0 && id != std::numeric_limits<Id>::max();
}

// Text that does not parse counts as not zero, so an unreadable cost makes a scenario constrained.
// A value of 0.00005 passes as zero, 0.001 does not.
bool nearZero(const QString& text)
{
    bool ok = false;
    const double value = normalizeNumberText(text).toDouble(&ok);
    return ok && std::abs(value) <= 0.0001;
}

}  // namespace

// ---------------------------------------------------------------- run mode

bool ScenarioData::isUnconstrained()
{
    try {
        // Answers whether prepareRun may choose the super best case by itself. The scenario must
        // have one open range from 1 with timeframe 1, no costs and no limits; the first thing
        // that differs ends the check with false.
        if (!ranges_ || ranges_->rowCount() != 1)
            return false;
        const QString to = ranges_->getText(1, 0);
        bool ok = false;
        // An open end appears either as the text "<end>" or as 2147483647, the largest signed
        // 32-bit integer. `ok` may be read in the same expression because && evaluates its left
        // side first, and that is where toLongLong sets it.
        if (to != QLatin1String("<end>") && !(to.toLongLong(&ok, 10) == 2147483647 && ok))
            return false;
        if (ranges_->getText(0, 0).toLongLong(&ok, 10) != 1 || !ok)
            return false;
        const double timeframe = ranges_->getText(2, 0).toDouble(&ok);
        // The tolerance absorbs rounding in the text: 1.00005 passes, 1.001 does not.
        if (!ok || std::abs(timeframe - 1.0) > 0.0001)
            return false;
        if (!general_ || !nearZero(general_->getMiningCost()) || !nearZero(general_->getRehandlingCost()))
            return false;

        // Geometric, average and sum limits, through the back-ends.
        const int rows = ranges_->rowCount();
        // The first number is the route type the average and sum forwarders expect: 0 for a
        // destination, 1 for a group. Both kinds can carry limits, so both have to be checked.
        std::vector<std::pair<int, Id>> routes;
        for (Id d : scenarioWrapper_->getDestinationIds())
            routes.emplace_back(0, d);
        for (Id g : scenarioWrapper_->getGroupIds())
            routes.emplace_back(1, g);
        for (Id modelId : scenarioWrapper_->getModelIds()) {
            QSharedPointer<ModelFileWrapper> model = getModel(modelId);
            // A model that is not available cannot be shown to be free of limits, so it counts as
            // constrained.
            if (!model)
                return false;
            // A model the scenario uses without a back-end of its own is read all the same.
            QSharedPointer<ConstraintsOperational> operational = getOperational(modelId);
            if (!operational)
                operational = QSharedPointer<ConstraintsOperational>::create(nullptr, model, scenarioWrapper_);
            for (int row = 0; row < rows; ++row) {
                // The widths and the length limit something once they are above 0, whereas the
                // vertical advance is unlimited only at plus infinity. A force or restrict surface
                // is a constraint as soon as one is set.
                if (operational->getValue(ConstraintsOperational::MiningWidth, row) > 0 ||
                    operational->getValue(ConstraintsOperational::MiningLength, row) > 0 ||
                    operational->getValue(ConstraintsOperational::BottomWidth, row) > 0 ||
                    operational->getValue(ConstraintsOperational::VerticalAdvance, row) != kInf ||
                    isSetId(operational->getSurfaceId(ConstraintsOperational::ForceMining, row)) ||
                    isSetId(operational->getSurfaceId(ConstraintsOperational::RestrictMining, row)))
                    return false;
            }
            for (int row = 0; row < rows; ++row) {
                // The nesting is deep but the row loop runs once, since anything but a single
                // range was turned away at the top. The work is the number of routes times
                // variables times two.
                for (const auto& [type, route] : routes) {
                    for (Id variableId : averageVariables(modelId)) {
                        // Bounds are addressed separately with and without simulations, so a limit
                        // set for just one of them must be found too.
                        for (bool simulations : {false, true})
                            if (averageMaximum(row, type, route, modelId, variableId, simulations) != kInf ||
                                averageMinimum(row, type, route, modelId, variableId, simulations) != -kInf)
                                return false;
                        if (isSetId(averageWeightVariable(row, type, route, modelId, variableId)))
                            return false;
                    }
                    for (Id variableId : sumVariables(modelId))
                        for (bool simulations : {false, true})
                            if (sumMaximum(row, type, route, modelId, variableId, simulations) != kInf ||
                                sumMinimum(row, type, route, modelId, variableId, simulations) != -kInf)
                                return false;
                }
            }
        }
        return true;
    } catch (...) {
        return false;  // what cannot be read counts as constrained
    }
}

// A mode set here survives prepareRun, which chooses one only while the mode is unset.
void ScenarioData::setRunMode(int mode)
{
    runMode_ = mode;
}

int ScenarioData::getRunMode() const
{
    return runMode_;
}

void ScenarioData::restoreRunOutcome(RunResult result, int runMode)
{
    // Rebuilds the state a run would have left behind, from its recorded result and mode, without
    // starting anything.
    runResult_ = result;
    canceled_ = result == RunCanceled;
    // A failed run keeps its mode for a retry, as it does in a running program.
    runMode_ = result == RunFailed ? runMode : int(ModeUnset);
    runMessage_ = result == RunFailed     ? QStringLiteral("Optimization failed")
                  : result == RunCanceled ? QStringLiteral("Optimization canceled")
                                          : QString();
    updatedGeneral(true);
    // The row shows the run as finished, as it did when the run ended.
    infoText_ = result == RunCompleted ? QStringLiteral("Optimization completed") : runMessage_;
    startTimeText_.clear();
    if (result != RunCompleted)
        return;
    // No start time is stored: the report is written as the run ends, and the
    // result keeps how long the engine took.
    const QString report = reportFile();
    // Must follow reportFile, which loads the time this returns.
    const double seconds = reportTime();
    // An unreadable time is minus infinity. It has to be rejected before the cast below, because
    // converting an infinite value to an integer is undefined.
    if (!report.isEmpty() && std::isfinite(seconds) && seconds >= 0.0) {
        // The start is the report's modification time less the run time: a file written at
        // 10:30:00 after 90 seconds gives 10:28:30.
        const QDateTime started = QFileInfo(report).lastModified().addMSecs(-qint64(seconds * 1000.0));
        startTimeText_ = QStringLiteral("Started in: ") + started.time().toString(kTimeFormat);
    }
}

// ---------------------------------------------------------------- requests

void ScenarioData::on_run_clicked()
{
    if (prepareRun(true))
        enqueuePreparedRun();
}

void ScenarioData::runWithOverwrite()
{
    if (prepareOverwriteRun())
        enqueuePreparedRun();
}

void ScenarioData::on_runPushbacks_clicked()
{
    // Records the mode and tells the listeners; nothing is saved or queued at this point.
    runMode_ = ModePushbacks;
    emit callRunPushbacks();
}

void ScenarioData::on_runSBC_clicked()
{
    runMode_ = ModeSuperBestCase;
    emit callRunSBC(treeId_, scenarioId_);
}

// Brings the scenario into a state that can be queued, but does not queue it. `saveFirst` is false
// when the caller has already stored the settings, which avoids a second save and its question.
bool ScenarioData::prepareRun(bool saveFirst)
{
    if (status_ == Queued || status_ == Running) {
        emit callWarning(QStringLiteral("Scenario in queue"), QStringLiteral("This scenario is already in the queue"));
        return false;
    }
    // Shown as one open range, a scenario without stored ranges gets it before it runs.
    if (ranges_)
        ranges_->ensureFirstRange();
    if (saveFirst && !saveScenario())
        return false;
    // A mode the user picked by button stays. What is still unset after this test becomes a plain
    // run in enqueuePreparedRun.
    if (runMode_ == ModeUnset && isUnconstrained())
        runMode_ = ModeSuperBestCase;
    // The outcome of the previous run is forgotten, so errorMessage does not show its failure for
    // the new one.
    runResult_ = NoRun;
    runMessage_.clear();
    setCanceledFlag(false);
    return true;
}

bool ScenarioData::prepareOverwriteRun()
{
    if (status_ == Queued || status_ == Running) {
        emit callWarning(QStringLiteral("Scenario in queue"), QStringLiteral("This scenario is already in the queue"));
        return false;
    }
    if (runMode_ == ModeUnset && isUnconstrained())
        runMode_ = ModeSuperBestCase;
    // deleteResults returns before its own clearing when no result is stored, so volumes and
    // figures still in memory are dropped here.
    clearResultState();
    if (!deleteResults())
        return false;
    if (!commit()) {
        // A store the database refused was said already, with its reason.
        if (!scenarioWrapper_ || scenarioWrapper_->lastPushFailure().isEmpty())
            emit callWarning(QStringLiteral("Save Scenario"), QStringLiteral("Unable to save the scenario."));
        return false;
    }
    updatedGeneral(true);
    overwriteChoice_ = false;
    // Passes false because the commit above has stored the settings. The status test runs again
    // and the former outcome is reset.
    return prepareRun(false);
}

void ScenarioData::enqueuePreparedRun()
{
    // Guards the step that emits sendToQueue, so a second call while the scenario is queued does
    // not send it again.
    if (status_ == Queued || status_ == Running)
        return;
    if (runMode_ == ModeUnset)
        runMode_ = ModePlainRun;
    infoText_ = QStringLiteral("Waiting in queue");
    // -1 means that no run is in progress, the same value progress() answers outside Running.
    progressValue_ = -1.0;
    emit sendStartTime(QString());
    emit sendRemaingTime(QString());
    // Status and texts are set before sendToQueue, so a slot connected to it already finds the
    // scenario queued.
    status_ = Queued;
    emit updatedStatus(status_);
    emit sendToQueue();
}

bool ScenarioData::retryFromQueue()
{
    // Stored first, as a run is, with a value still being typed in the tab: the result
    // must stand beside the settings it was computed from. A failed run left no result:
    // nothing to ask.
    if (status_ != Ready || runResult_ != RunFailed || !prepareRun(true))
        return false;
    // The same steps as in enqueuePreparedRun but without sendToQueue, so no second request goes
    // out; the return value tells the caller to go on. A mode that is still unset is settled in
    // prepareForQueue.
    infoText_ = QStringLiteral("Waiting in queue");
    progressValue_ = -1.0;
    emit sendStartTime(QString());
    emit sendRemaingTime(QString());
    status_ = Queued;
    emit updatedStatus(status_);
    return true;
}

// ---------------------------------------------------------------- start

bool ScenarioData::prepareForQueue()
{
    const QString folder = getResultPath();
    // Emptied first, so that a later cleanup covers only the folders created for this run.
    madeResultFolders_.clear();
    if (folder.isEmpty() || !database_ || !database_->makeResultFolder(folder, madeResultFolders_)) {
        qWarning() << "Result path error:" << folder;
        removeMadeResultFolders();
        return false;
    }
    qDebug() << "Result path created:" << folder;
    // Checked before anything is replaced: the worker holds the address of canceled_, and two runs
    // of one scenario would share that flag and the queue entry.
    if (worker_ || (workerThread_ && workerThread_->isRunning())) {
        qWarning() << "Cannot prepare worker while another worker is active for scenario" << treeId_ << scenarioId_;
        return false;
    }
    try {
        std::shared_ptr<oldb::IQueue> queue = database_ && database_->project ? database_->project->getQueue() : nullptr;
        if (!queue) {
            qWarning() << "Cannot start queue progress without a valid OLDB queue";
            return false;
        }
        // The handle is obtained before worker and thread exist, so a refusal by the queue leaves
        // no thread to end. startFromQueue removes the folders in that case.
        queueProgress_ = queue->start(treeId_, scenarioId_);
        queueProgress_->reset();
    } catch (const std::exception& e) {
        qWarning() << "Cannot start queue progress:" << e.what();
        queueProgress_.reset();
        return false;
    }

    // The flag is cleared here, before the worker exists: a cancel from now on ends
    // the run, even one that arrives before the worker's first step.
    canceled_ = false;
    // The worker keeps a pointer to a member of this object, so this object must outlive it. That
    // is why stopRunAndWait blocks until the thread has ended.
    auto* worker = new KavrikWorker(&canceled_, nullptr, database_, treeId_, scenarioId_, queueProgress_);
    // Removes the thread object left from an earlier run before the pointer to it is overwritten.
    if (workerThread_ && workerThread_->isFinished())
        delete workerThread_.data();
    auto* thread = new QThread();
    worker_ = worker;
    workerThread_ = thread;

    // stopRemainingTimer discards the timer after a run, so this block is entered again for the
    // next one. The two connections from this object to itself outlive the timer, and
    // Qt::UniqueConnection keeps them from being made twice.
    if (!remainingTimer_) {
        remainingTimer_ = new QTimer(this);
        connect(remainingTimer_, &QTimer::timeout, this, &ScenarioData::remaingTime);
        connect(this, &ScenarioData::sendRemaingTime, this, &ScenarioData::setRemaingTime, Qt::UniqueConnection);
        connect(this, &ScenarioData::sendStartTime, this, &ScenarioData::setStartTime, Qt::UniqueConnection);
    }
    remainingTimer_->start(1000);

    // From here on, signals between the worker and this object cross threads and Qt queues them.
    // The worker's slots run on the new thread, and the forward methods run on the thread of this
    // object, where they may touch widgets.
    worker->moveToThread(thread);
    connect(worker, &KavrikWorker::progressSignal, this, &ScenarioData::forwardProgressSignal);
    connect(worker, &KavrikWorker::progressInfoSignal, this, &ScenarioData::forwardProgressInfoSignal);
    connect(worker, &KavrikWorker::refreshSignal, this, &ScenarioData::forwardRefreshSignal);
    connect(worker, &KavrikWorker::questionSignal, this, &ScenarioData::forwardQuestionSignal);
    connect(worker, &KavrikWorker::abortedSignal, this, &ScenarioData::forwardAbortedSignal);
    // Starting the thread only starts its event loop. The engine begins when startFromQueue emits
    // this signal, after the status has changed to Running.
    connect(this, &ScenarioData::runMineOptimization, worker, qOverload<int>(&KavrikWorker::runOptimization));
    connect(worker, &KavrikWorker::kavrikComplete, this, &ScenarioData::forwardKavrikComplete);
    connect(worker, &KavrikWorker::runFinished, this, &ScenarioData::forwardRunFinished);
    // The worker is deleted here, on this thread, once its thread has ended (see
    // endWorkerThread): this thread calls it until then, to cancel or to answer.
    connect(worker, &KavrikWorker::finishWorker, this, &ScenarioData::forwardFinishWorker);
    thread->start(QThread::HighPriority);

    if (runMode_ == ModeUnset)
        runMode_ = ModePlainRun;
    infoText_ = status_ == Optimized ? QStringLiteral("Optimization Completed: 100%") : QStringLiteral("Waiting in queue");
    progressValue_ = -1.0;
    emit sendStartTime(QString());
    emit sendRemaingTime(QString());
    return true;
}

void ScenarioData::removeMadeResultFolders()
{
    // Deepest first; rmdir leaves a folder that holds anything.
    for (const QString& made : std::as_const(madeResultFolders_))
        QDir().rmdir(made);
    madeResultFolders_.clear();
}

bool ScenarioData::startFromQueue()
{
    // A failed preparation is settled like a failed run: the outcome is recorded, the status
    // returns to Ready and finishWorker is emitted, so listeners that wait for the end of a run
    // are told here too.
    if (!prepareForQueue()) {
        removeMadeResultFolders();
        runResult_ = RunFailed;
        runMessage_ = QStringLiteral("Unable to prepare optimization worker");
        status_ = Ready;
        updatedGeneral(true);
        recordQueueOutcome(oldb::QueueOutcome::FAILED);
        emit updatedStatus(status_);
        emit finishWorker();
        return false;
    }
    progressValue_ = 0.0;
    infoText_.clear();
    runStart_ = QDateTime::currentDateTime();
    emit sendStartTime(QStringLiteral("Started in: ") + runStart_.time().toString(kTimeFormat));
    remaining_.start();
    stuckReported_ = false;
    status_ = Running;
    emit updatedStatus(status_);
    // Delivered through the worker's event loop, so this method returns before the engine has done
    // its work. True means the run was handed over, not that it succeeded.
    emit runMineOptimization(runMode_);
    return true;
}

// ---------------------------------------------------------------- queries

double ScenarioData::progress() const
{
    if (status_ != Running)
        return -1.0;
    // The snapshot of the queue handle takes precedence over the last value that came by signal.
    // If it cannot be read, the signal's value is used.
    if (queueProgress_) {
        try {
            return queueProgress_->snapshot().value;
        } catch (...) {
        }
    }
    return progressValue_;
}

QString ScenarioData::progressInfo() const
{
    // Depends on the handle, not on the status: once closeQueueProgress has released it, the text
    // set by the finishing code is shown.
    if (queueProgress_) {
        try {
            return QString::fromStdString(queueProgress_->snapshot().info);
        } catch (...) {
        }
    }
    return infoText_;
}

QString ScenarioData::remainingTimeText() const
{
    return remainingTimeText_;
}

QString ScenarioData::startTimeText() const
{
    return startTimeText_;
}

QString ScenarioData::errorMessage() const
{
    if (worker_) {
        // The worker's own text comes first while it exists. Later the stored message is used, and
        // only for a failed run, so a canceled one shows no error.
        const QString text = worker_->lastErrorText();
        if (!text.isEmpty())
            return text;
    }
    return runResult_ == RunFailed ? runMessage_ : QString();
}

void ScenarioData::closeQueueProgress()
{
    if (!queueProgress_)
        return;
    try {
        if (database_ && database_->project)
            database_->project->getQueue()->stop(treeId_, scenarioId_);
    } catch (const std::exception& e) {
        qWarning() << "Cannot stop queue progress:" << e.what();
    }
    // Released even when the stop above failed with a standard exception, so that progressInfo
    // does not go on reading from a finished run.
    queueProgress_.reset();
}

void ScenarioData::recordQueueOutcome(oldb::QueueOutcome outcome)
{
    // The outcome stays with the queue entry, so a reopened project knows it.
    try {
        if (!database_ || !database_->project)
            return;
        std::shared_ptr<oldb::IQueue> queue = database_->project->getQueue();
        const int32_t index = queue->find(treeId_, scenarioId_);
        // A scenario that has no queue entry is passed over without an error.
        if (index >= 0)
            queue->setOutcome(size_t(index), outcome);
    } catch (const std::exception& e) {
        qWarning() << "Cannot record the run's outcome:" << e.what();
    }
}

// ---------------------------------------------------------------- worker signals

void ScenarioData::forwardProgressSignal(double value)
{
    // Values that arrive after a cancel are dropped, so the display does not move forward again.
    if (canceled_ || isRemoved())
        return;
    progressValue_ = value;
    emit progressSignal(value);
}

void ScenarioData::forwardProgressInfoSignal(const QString& text)
{
    // Unlike progress values, texts pass after a cancel too, because forceCancel shows its waiting
    // message through this method.
    if (isRemoved())
        return;
    infoText_ = text;
    emit progressInfoSignal(text);
}

void ScenarioData::forwardRefreshSignal()
{
    if (!isRemoved())
        emit refreshSignal();
}

void ScenarioData::forwardQuestionSignal(const QString& text)
{
    if (isRemoved())
        return;
    emit questionSignal(text);
    // Ask the planner; the worker waits for the button, a cancel answers "No".
    closeQuestion(KavrikWorker::NoReply);
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Kavrik - Dialog Box"), text,
                                QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box->setObjectName(QStringLiteral("engineQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // No is both the default and the escape button, so closing the box without choosing never
    // counts as consent.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    // Window modality needs a parent window to block; without one the box blocks the whole
    // application instead.
    box->setWindowModality(box->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    connect(box, &QMessageBox::finished, this, [this](int reply) { forwardResolveQuestion(reply); });
    questionBox_ = box;
    // Shown without exec, so this method returns and a cancel or the end of the run can still be
    // handled while the box is open.
    box->show();
}

void ScenarioData::closeQuestion(int reply)
{
    if (!questionBox_)
        return;
    QMessageBox* box = questionBox_;
    questionBox_.clear();
    // The connection is cut before done(), whose finished signal would otherwise call
    // forwardResolveQuestion. The worker gets no answer from here; the cancel paths reach it
    // through requestCancel.
    box->disconnect(this);
    box->done(reply);
}

void ScenarioData::forwardResolveQuestion(int reply)
{
    questionBox_.clear();
    // The worker may be gone by the time the user answers, and then the reply has no receiver.
    if (worker_)
        worker_->resolveQuestion(reply);
}

void ScenarioData::forwardAbortedSignal()
{
    if (!isRemoved())
        emit abortedSignal();
}

void ScenarioData::forwardKavrikComplete(Kavrik* kavrik)
{
    if (!isRemoved())
        emit kavrikComplete(kavrik);
}

void ScenarioData::stopRemainingTimer()
{
    if (!remainingTimer_)
        return;
    remainingTimer_->stop();
    remainingTimer_->deleteLater();
    // Null makes prepareForQueue create and connect a new timer, and makes a second call harmless.
    // A failed run makes two: one in forwardProgressClose and one in forwardRunFinished.
    remainingTimer_ = nullptr;
}

void ScenarioData::forwardRunFinished(bool succeeded, bool canceled, const QString& message)
{
    if (isRemoved())
        return;
    closeQuestion(KavrikWorker::NoReply);
    if (cancelWatchdog_)
        cancelWatchdog_->stop();
    runMessage_ = message;
    canceled_ = canceled;
    // The worker's success counts only if the database has the result as well. For example,
    // succeeded with an empty message but no stored result ends as RunFailed with the message set
    // below.
    if (succeeded && hasResult()) {
        // The folders now belong to a stored result, so they are struck from the list that
        // removeMadeResultFolders works through.
        madeResultFolders_.clear();
        runResult_ = RunCompleted;
        status_ = Ready;
        updatedGeneral(true);
        forwardProgressInfoSignal(QStringLiteral("Optimization completed"));
        recordQueueOutcome(oldb::QueueOutcome::COMPLETED);
    } else {
        // A run that stored nothing leaves no empty result folder behind.
        removeMadeResultFolders();
        runResult_ = canceled ? RunCanceled : RunFailed;
        if (succeeded && message.isEmpty())
            runMessage_ = QStringLiteral("Optimization finished without a persisted result");
        status_ = Ready;
        updatedGeneral(true);
        recordQueueOutcome(canceled ? oldb::QueueOutcome::CANCELLED : oldb::QueueOutcome::FAILED);
        forwardProgressClose();
    }
    stopRemainingTimer();
    emit sendRemaingTime(QString());
    // Comes after the final texts are set, so progressInfo falls back to them once the handle is
    // gone.
    closeQueueProgress();
    // Emitted last, when result, message and status agree, so that a listener reads a settled
    // state.
    emit updatedStatus(status_);
}

void ScenarioData::forwardProgressClose()
{
    if (isRemoved())
        return;
    stopRemainingTimer();
    emit sendRemaingTime(QString());
    if (runResult_ == RunCanceled)
        forwardProgressInfoSignal(runMessage_.isEmpty() ? QStringLiteral("Optimization canceled") : runMessage_);
    else if (runResult_ == RunFailed)
        forwardProgressInfoSignal(runMessage_.isEmpty() ? QStringLiteral("Optimization failed") : runMessage_);
    if (!canceled_) {
        progressValue_ = 0.0;
        emit progressSignal(0.0);
    }
    emit refreshSignal();
    emit sendStartTime(QString());
    emit progressClose();
}

void ScenarioData::forwardFinishWorker()
{
    // The worker has sent its last signal: its thread ends at once. Both pointers
    // clear themselves as the two are deleted.
    endWorkerThread(worker_, workerThread_);
    if (isRemoved())
        return;
    if (runResult_ == RunCompleted) {
        // Tells the model's listeners that its columns changed; a failed or canceled run skips
        // this.
        if (QSharedPointer<ModelFileWrapper> model = getModel(getModelId()))
            emit model->updatedColumn();
    }
    emit updatedStatus(status_);
    // A failed run keeps its mode so that retryFromQueue repeats the same kind of run. After other
    // outcomes the next run chooses afresh.
    if (runResult_ != RunFailed)
        runMode_ = ModeUnset;
    emit finishWorker();
}

void ScenarioData::forwardStartReading() { emit startReading(); }
void ScenarioData::forwardFinishReading() { emit finishReading(); }
void ScenarioData::forwardSetProgress(double value) { emit setProgress(value); }
void ScenarioData::forwardSetInfo(const QString& text) { emit setInfo(text); }
// Called through this object's own sendRemaingTime signal once prepareForQueue has connected it,
// so the stored text follows what listeners receive. setStartTime works the same way.
void ScenarioData::setRemaingTime(const QString& text) { remainingTimeText_ = text; }
void ScenarioData::setStartTime(const QString& text) { startTimeText_ = text; }

// ---------------------------------------------------------------- cancel

void ScenarioData::setCanceledFlag(bool value)
{
    // A cancel goes through the worker while there is one; clearing the flag writes it directly.
    if (worker_ && value)
        worker_->requestCancel();
    else
        canceled_ = value;
}

void ScenarioData::on_cancelRun_clicked()
{
    // Only a running scenario has an engine to wait for. In other states there is nothing to stop,
    // and the cancel is settled at once below.
    if (status_ == Running) {
        forceCancel();
        return;
    }
    infoText_.clear();
    if (!isRemoved())
        emit progressInfoSignal(QString());
    canceled_ = true;
    runResult_ = RunCanceled;
    runMessage_ = QStringLiteral("Optimization canceled before execution");
    runMode_ = ModeUnset;
    status_ = Ready;
    recordQueueOutcome(oldb::QueueOutcome::CANCELLED);
    if (!isRemoved())
        emit refreshSignal();
    emit updatedStatus(status_);
    updatedGeneral(true);
}

void ScenarioData::forceCancel()
{
    // Requests a stop and returns without waiting. The status stays Running until the worker
    // reports back and forwardRunFinished settles the outcome.
    if (status_ != Running || !workerThread_)
        return;
    if (queueProgress_)
        queueProgress_->requestAbort();
    if (worker_)
        worker_->requestCancel();
    closeQuestion(KavrikWorker::NoReply);
    // Created on the first cancel and reused later, so the timeout is connected once.
    if (!cancelWatchdog_) {
        cancelWatchdog_ = new QTimer(this);
        cancelWatchdog_->setInterval(500);
        connect(cancelWatchdog_, &QTimer::timeout, this, &ScenarioData::onCancelWatchdogTick);
    }
    // A repeated cancel starts the count again and allows a new report.
    watchdogElapsed_ = 0;
    stuckReported_ = false;
    cancelWatchdog_->start();
    forwardProgressInfoSignal(QStringLiteral("Waiting stop subprocess"));
    if (!canceled_ && !isRemoved()) {
        progressValue_ = 0.0;
        emit progressSignal(0.0);
    }
    emit sendStartTime(QString());
    emit sendRemaingTime(QString());
}

void ScenarioData::onCancelWatchdogTick()
{
    // Adds up timer intervals instead of reading a clock. At 500 ms a tick, the tenth reaches 5000
    // and passes the 4999 limit below, so the report comes after about five seconds, and once per
    // cancel.
    watchdogElapsed_ += cancelWatchdog_ ? cancelWatchdog_->interval() : 500;
    // Once the thread has ended or the status has moved on, there is nothing left to watch.
    if (!workerThread_ || !workerThread_->isRunning() || status_ != Running) {
        if (cancelWatchdog_)
            cancelWatchdog_->stop();
        return;
    }
    // The run is never killed: a thread stopped inside the engine or the database
    // could leave the project locked or half written. It is reported and waited for.
    if (watchdogElapsed_ > 4999 && !stuckReported_) {
        stuckReported_ = true;
        // Progress is held as a fraction, so 0.42 is reported as 42%.
        const QString reason = QStringLiteral("The run did not stop %1 ms after it was canceled (%2%)")
                                   .arg(watchdogElapsed_)
                                   .arg(progressValue_ * 100.0);
        qWarning().noquote() << "Stuck cancel of scenario" << getName() << ":" << reason;
        emit runStuck(reason);
    }
}

void ScenarioData::endWorkerThread(KavrikWorker* worker, QThread* thread)
{
    // Deleted on this thread only after its own has ended: a worker that deleted itself
    // there could go while this thread is still calling it.
    if (thread) {
        thread->quit();
        // quit() takes effect only when the slot now running on that thread returns, so this call
        // blocks for as long as the engine needs to stop. Deleting either object earlier would
        // pull it from under a running thread.
        thread->wait();
    }
    delete worker;
    delete thread;
}

void ScenarioData::stopRunAndWait()
{
    KavrikWorker* worker = worker_.data();
    QThread* thread = workerThread_.data();
    // The members are emptied first and the work goes on with local copies, so methods that test
    // these pointers during the shutdown find no worker.
    worker_.clear();
    workerThread_.clear();
    closeQuestion(KavrikWorker::NoReply);
    if (queueProgress_)
        queueProgress_->requestAbort();
    if (worker) {
        worker->requestCancel();
        // Cuts both directions: first the worker's signals to this object, then this object's
        // signals to the worker, among them the one that starts a run.
        worker->disconnect(this);
        disconnect(worker);
    } else {
        canceled_ = true;
    }
    // The cancel ends a run in progress; a run not yet started never starts.
    endWorkerThread(worker, thread);
    // Only after the thread has ended, when the engine can no longer write into these folders.
    removeMadeResultFolders();
    if (cancelWatchdog_)
        cancelWatchdog_->stop();
    stopRemainingTimer();
}

// ---------------------------------------------------------------- remaining time

void ScenarioData::remaingTime()
{
    // Whole seconds since the start. Before any run has set runStart_, the elapsed time is 0.
    const qint64 elapsed = runStart_.isValid() ? runStart_.secsTo(QDateTime::currentDateTime()) : 0;
    // The estimator takes percent, so a progress of 0.25 is passed as 25. When it gives no text,
    // the one last shown stays.
    if (const std::optional<QString> text = remaining_.tick(progressValue_ * 100.0, elapsed))
        emit sendRemaingTime(*text);
}
