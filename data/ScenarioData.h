#pragma once
// The in-memory state of one opened scenario: its access object, the back-ends of its
// parameter tables, its run state with the validation chain that keeps it current,
// its results and reports, and the driver of its optimisation runs.

#include "data/FailureText.h"
#include "data/KavrikHandle.h"
#include "data/RemainingTime.h"
#include "oldb/oldb.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class ConstraintsAverage;
class ConstraintsEconomic;
class ConstraintsGeneral;
class ConstraintsOperational;
class ConstraintsProduction;
class ConstraintsRanges;
class ConstraintsSum;
class KavrikWorker;
class ModelFileWrapper;
class ProjectData;
class QMessageBox;
class QThread;
class QTimer;
class ScenarioWrapper;
class SurfaceView;
class VtkObject;
class oldbWrapper;
struct BlockSource;
struct BlockValues;

/// Lives on the GUI thread. The only value shared with another thread is the cancel
/// flag of a run, which the worker reads under its own mutex.
class ScenarioData : public QObject {
    Q_OBJECT
public:
    /// The run state. 0 to 7 name the first invalid section in the fixed order below.
    enum Status {
        InvalidGeneral = 0,
        InvalidDestinations = 1,
        InvalidEconomics = 2,
        InvalidProduction = 3,
        InvalidAverage = 4,
        InvalidSum = 5,
        InvalidGeometric = 6,
        InvalidSurfaceLimits = 7,
        Ready = 8,
        Queued = 9,
        Running = 10,
        Optimized = 11,
    };
    Q_ENUM(Status)
    enum RunResult { NoRun = 0, RunCompleted = 1, RunFailed = 2, RunCanceled = 3 };
    enum RunMode { ModeUnset = -1, ModeSuperBestCase = 0, ModePushbacks = 1, ModePlainRun = 2 };

    /// `parent` is the project state that keeps this scenario; the constructor asks it
    /// for the scenario's model.
    ScenarioData(QObject* parent, QSharedPointer<oldbWrapper> database, oldb::Id treeId, oldb::Id scenarioId);
    ~ScenarioData() override;

    // ---- identity and settings
    oldb::Id getTreeId() const;
    oldb::Id getScenarioId() const;
    QSharedPointer<ScenarioWrapper> getScenarioWrapper() const;
    /// The project's database wrapper, shared with the project state.
    QSharedPointer<oldbWrapper> getDatabase() const;
    QString getName() const;
    void rename(const QString& name);
    QString getDescription() const;
    void setDescription(const QString& description);
    /// The limit in seconds as text, "-1" for none.
    QString getTimeLimit() const;
    /// Stores the number, or -1 (no limit) for anything that is no unsigned number.
    void setTimeLimit(const QString& text);
    QString getProjectPath() const;

    // ---- run state
    int getStatus() const;
    QVariant statusDisplay() const;
    QVariant statusText() const;
    QVariant statusIcon() const;
    int getRunResult() const;
    bool isRunAllowed() const;
    bool isCanceled() const;
    /// True once the back-ends are built.
    bool isLoaded() const;
    /// The scenario left the project (detached, or erased from the database).
    bool isRemoved() const;
    /// Cuts every connection and cancels a run; the project calls it when it drops
    /// the scenario.
    void detach();

    // ---- persistence
    /// Persists pending changes; false when the database refused them.
    bool commit();
    /// As commit: a failed push is reported as failed.
    bool save();
    void reloadXml();
    bool isModified() const;

    // ---- models
    oldb::Id getModelId() const;
    /// A set id: that model (attached on demand when the scenario has no result);
    /// 0 or all ones: the scenario's first model.
    QSharedPointer<ModelFileWrapper> getModel(oldb::Id modelId);
    QString getModelName() const;
    void addModel(QSharedPointer<ModelFileWrapper> model);

    // ---- back-ends
    void setupConstraints();
    void resetConstraints();
    QSharedPointer<ConstraintsGeneral> getGeneral() const;
    QSharedPointer<ConstraintsRanges> getRanges() const;
    void setOverwriteChoice(bool choice);
    /// Called after a period range was added: re-checks the new range's economics.
    void addPeriodRange();

    /// Queued or running: status 9 or 10, or a waiting or running entry in the
    /// project's queue. A removed scenario counts as running: a failure locks.
    bool isQueuedOrRunning() const;

    // ---- results and reports
    bool hasResult() const;
    std::shared_ptr<oldb::IResult> getResult();
    QString getResultPath() const;
    bool exportResult();
    /// Removes the stored result after the checks; false when locked or failed.
    bool deleteResults();
    void openReportXlsx();
    /// Where the scenario's spreadsheet report is, named as the result writer names it
    /// on disk; empty without a result folder.
    QString reportXlsxPath() const;

    // ---- 3-D views of the scenario's surfaces and results (ScenarioResultViews.cpp)
    /// The view of that surface of the scenario's first model; null when it has none.
    QSharedPointer<SurfaceView> getSurfaceView(oldb::Id surfaceId);
    /// The cached 3-D object of a result column named by "Destination", "Period Mined"
    /// or "Period Processed"; built on first request, null for another name or when
    /// the scenario has no result.
    QSharedPointer<VtkObject> getResultView(const QString& name);
    QSharedPointer<VtkObject> getResultTable(const QString& name);
    /// Builds the three result objects from the stored result.
    void buildResultTables();
    void clearResultCache();
    /// The cached object of the result column the name chooses; null when none is built.
    QSharedPointer<VtkObject> cachedResultTable(const QString& name) const;
    /// Where the object of the result column the name chooses is read from (with
    /// ModelFileWrapper::readBlocks, on any thread); not valid without such a column.
    BlockSource resultSource(const QString& name);
    /// The cached object of that column, or one built from `read` and cached; a failed
    /// read warns and gives null, a cancelled one gives null.
    QSharedPointer<VtkObject> keepResultTable(const QString& name, const BlockValues& read);
    // ---- end of 3-D views

    // ---- runs
    /// True when nothing limits the schedule but slopes and values: such a run is
    /// a super best case.
    bool isUnconstrained();
    bool prepareRun(bool save = true);
    bool prepareOverwriteRun();
    void enqueuePreparedRun();
    bool retryFromQueue();
    bool prepareForQueue();
    bool startFromQueue();
    void forceCancel();
    void setRunMode(int mode);
    int getRunMode() const;
    /// Brings back how the last run ended, for a reopened project's queue: its result,
    /// mode and progress text, and for a completed run the start time its report and
    /// processing time give.
    void restoreRunOutcome(RunResult result, int runMode);
    double progress() const;
    QString progressInfo() const;
    QString remainingTimeText() const;
    QString startTimeText() const;
    QString errorMessage() const;
    /// Closes the run's tracker in the project's queue.
    void closeQueueProgress();

    // ---- parameter tables: operational, economic, production, average and sum back-ends.
    // The forwarders pass their arguments on unchanged; before the back-ends are built
    // they answer the neutral value (0 flags, false, empty, minus or plus infinity).
    // `row` is the period-range row, `routeType` 0 a destination and 1 a group,
    // `guarded` that the table sits under an edit guard, `simulations` the simulation
    // bounds instead of the plain ones.
    /// Null when the scenario has no back-end for the model.
    QSharedPointer<ConstraintsOperational> getOperational(oldb::Id modelId) const;
    bool isProductionReady() const;

    Qt::ItemFlags averageFlags(int row, bool guarded) const;
    std::vector<oldb::Id> averageVariables(oldb::Id modelId);
    bool isAverageVariableValid(oldb::Id modelId, oldb::Id variableId);
    bool isAverageRangeValid(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                             bool simulations);
    double averageMaximum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                          bool simulations);
    double averageMinimum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                          bool simulations);
    bool isAverageRecoveryValid(bool excluded, oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);
    QString averageToolTip(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId, int kind,
                           bool simulations);
    oldb::Id averageWeightVariable(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId);
    QList<QPair<oldb::Id, QString>> averageVariableNames(oldb::Id modelId);
    QString averageWeightVariableName(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId);
    void setAverageMaximum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                           bool simulations, double value);
    void setAverageMinimum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                           bool simulations, double value);
    void setAverageWeightVariable(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                                  oldb::Id weightVariableId);

    oldb::Id economicValueVariable(int row, oldb::Id destinationId, oldb::Id modelId);
    Qt::ItemFlags economicFlags(int row, oldb::Id destinationId, oldb::Id modelId, bool guarded) const;
    bool isEconomicValueValid(int row, oldb::Id destinationId, oldb::Id modelId);
    QList<QPair<oldb::Id, QString>> economicVariableNames(oldb::Id modelId);
    QString economicValueName(int row, oldb::Id destinationId, oldb::Id modelId);
    QString economicToolTip(int row, oldb::Id destinationId, oldb::Id modelId);
    void setEconomicValue(int row, oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);
    void recheckEconomicValue(int row, oldb::Id destinationId, oldb::Id modelId, bool expected);

    bool isProductionValid() const;
    Qt::ItemFlags productionFlags(int row, int routeType, oldb::Id routeId, bool guarded) const;
    QString productionToolTip(int row, bool total, oldb::Id destinationId);
    double productionCapacity(int row, int routeType, oldb::Id routeId);
    void refreshProduction();
    bool isProductionComplete();
    void setProductionCapacity(int row, int routeType, oldb::Id routeId, double value);

    Qt::ItemFlags sumFlags(int row, bool guarded) const;
    std::vector<oldb::Id> sumVariables(oldb::Id modelId);
    bool isSumVariableValid(oldb::Id modelId, oldb::Id variableId);
    bool isSumRangeValid(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                         bool simulations);
    double sumMaximum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                      bool simulations);
    double sumMinimum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                      bool simulations);
    QStringList sumVariableNames(oldb::Id modelId);
    QString sumToolTip(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId, int kind,
                       bool simulations);
    void setSumMaximum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                       bool simulations, double value);
    void setSumMinimum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                       bool simulations, double value);
    // ---- end of the parameter tables

public:
    /// The four run options that go into the scenario's report settings, as the Run
    /// Options dialog gives them.
    struct ExportChoices {
        QString model, surface, indexes, blocks;
    };

public slots:
    // The validation chain; each step decides its section and passes on or stops.
    void updatedGeneral(bool enabled = true);
    void updatedDestination(bool enabled = false, bool preValidated = false);
    void updatedEconomics(bool enabled = false, bool preValidated = false);
    void updatedProduction(bool enabled = false, bool preValidated = false);
    void updatedAverage(bool enabled = false, bool preValidated = false);
    void updatedSum(bool enabled = false, bool preValidated = false);
    void updatedGeometrics(bool enabled = false, bool preValidated = false);
    void updatedSurfacelimits(bool enabled = false, bool preValidated = false);
    void updatedReport(bool enabled = false, bool preValidated = false);
    void updatedModel();
    void updatedSurfaceLimis();
    void decreaseStatus(ScenarioData::Status status);
    void increaseStatus(ScenarioData::Status status);
    void editedValues();

    bool saveScenario();
    QString reportFile();
    void setReportFile(const QString& path);
    double reportNpv() const;
    double reportTime() const;

    QString exportSurface() const;
    QString exportModelBlocks() const;
    QString exportModelCoordinates() const;
    QString exportModelIndexes() const;
    QString exportModel() const;
    void setExportModelBlocks(const QString& value);
    void setExportModelCoordinates(const QString& value);
    /// Sets the four run options of the report settings together and stores them once,
    /// only when they differ from what the scenario holds.
    void setExportChoices(const ExportChoices& choices);

    void on_run_clicked();
    void runWithOverwrite();
    void on_runPushbacks_clicked();
    void on_runSBC_clicked();
    void on_cancelRun_clicked();

    void forwardProgressSignal(double value);
    void forwardProgressInfoSignal(const QString& text);
    void forwardRefreshSignal();
    void forwardQuestionSignal(const QString& text);
    void forwardAbortedSignal();
    void forwardKavrikComplete(Kavrik* kavrik);
    /// Hands the answer of a pending engine question to the worker.
    void forwardResolveQuestion(int reply);
    void forwardRunFinished(bool succeeded, bool canceled, const QString& message);
    void forwardFinishWorker();
    void forwardProgressClose();
    void forwardStartReading();
    void forwardFinishReading();
    void forwardSetProgress(double value);
    void forwardSetInfo(const QString& text);
    void setRemaingTime(const QString& text);
    void setStartTime(const QString& text);
    void remaingTime();
    void onCancelWatchdogTick();

signals:
    /// Before the scenario's edits are written: pages hand over a value still being typed,
    /// so that a save or a run stores what the planner sees.
    void aboutToCommit();
    void scenarioUpdated(QString path);
    void updatedGeneralStatus();
    void updatedStatus(int status);
    void destinationChanged();
    void warningGroups(QString text);
    void warningDestinations(QString text);
    void progressSignal(double value);
    void questionSignal(QString text);
    void refreshSignal();
    void abortedSignal();
    void progressInfoSignal(QString text);
    void progressClose();
    void kavrikComplete(Kavrik* kavrik);
    void finishWorker();
    void sendRemaingTime(QString text);
    void sendStartTime(QString text);
    void sendToQueue();
    void runMineOptimization(int mode);
    void callWarning(QString title, QString text);
    void forwardAbort();
    void startReading();
    void finishReading();
    void setProgress(double progress);
    void setInfo(QString info);
    void callRunSBC(oldb::Id treeId, oldb::Id scenarioId);
    void callRunPushbacks();
    /// A cancelled run did not stop within the grace time; it is still waited for.
    void runStuck(QString reason);

private:
    ProjectData* project() const;
    /// Raise: set when lower. Lower: set when higher, never leaving Queued or Running.
    void raiseTo(int value);
    void lowerTo(int value);
    oldb::ScenarioValidation validate();
    static QString joinedErrors(const oldb::ScenarioValidation& validation);
    /// A section the database does not judge, judged from its back-end's table;
    /// a section without a back-end is valid.
    bool isSectionValid(int section) const;
    /// The first invalid section as the data says now; Ready when none.
    int firstInvalidSection(const oldb::ScenarioValidation& validation) const;
    /// Shows that section, never leaving Queued or Running.
    void settleAt(int section);
    void runSection(int section, bool enabled);
    void clearResultState();
    /// The project's queue holds the scenario as waiting or running.
    bool isQueuedInProject() const;
    QString reportPathIn(const QString& folder, const QString& suffix) const;
    /// Removes the result folders this run's preparation made while they are empty.
    void removeMadeResultFolders();
    /// Writes the four export options into the scenario's report settings when they
    /// differ from what it holds.
    void storeExportChoices();
    /// The export options the scenario's report follows: its choices, or the report's
    /// defaults for a scenario never given any.
    void loadExportChoices();
    void connectModel(ModelFileWrapper* model);
    QSharedPointer<ModelFileWrapper> loadModel(oldb::Id modelId);
    void stopRemainingTimer();
    /// Cancels a run cooperatively (flag, tracker, pending question) and waits for its
    /// thread; closing a project or the program never hangs on a run.
    void stopRunAndWait();
    /// Ends the run's thread and deletes it with its worker, here on the GUI thread.
    static void endWorkerThread(KavrikWorker* worker, QThread* thread);
    void closeQuestion(int reply);
    void setCanceledFlag(bool value);
    void recordQueueOutcome(oldb::QueueOutcome outcome);

    QSharedPointer<oldbWrapper> database_;
    QSharedPointer<ScenarioWrapper> scenarioWrapper_;
    bool overwriteChoice_ = false;
    QStringList madeResultFolders_;
    QSharedPointer<ConstraintsRanges> ranges_;
    QSharedPointer<ConstraintsGeneral> general_;
    // The export options as texts; loadExportChoices fills them.
    QString exportSurface_;
    QString exportModelBlocks_;
    QString exportModelCoordinates_ = QStringLiteral("true");
    QString exportModelIndexes_;
    QString exportModel_;
    bool generalValid_ = false;
    oldb::Id treeId_;
    oldb::Id scenarioId_;
    QString reportFile_;
    double reportTime_;
    double reportNpv_;
    QMap<oldb::Id, QSharedPointer<ModelFileWrapper>> models_;
    oldb::Id modelId_ = 0;
    QDateTime lastEdit_;
    QDateTime savedTime_;

    // The current or last run.
    QPointer<QThread> workerThread_;
    QPointer<KavrikWorker> worker_;
    std::shared_ptr<oldb::IProgress> queueProgress_;
    bool canceled_ = false;
    QString remainingTimeText_;
    QString startTimeText_;
    int runMode_ = ModeUnset;
    int runResult_ = NoRun;
    QString runMessage_;
    QTimer* remainingTimer_ = nullptr;
    QDateTime runStart_;
    RemainingTimeEstimate remaining_;
    double progressValue_ = -1.0;
    QString infoText_;
    bool removed_ = false;
    QTimer* cancelWatchdog_ = nullptr;
    int watchdogElapsed_ = 0;
    bool stuckReported_ = false;
    QPointer<QMessageBox> questionBox_;

    // ---- 3-D result objects, built on demand (ScenarioResultViews.cpp); GUI thread only
    /// The member keeping the object of the result column a name chooses, with the
    /// column's type and the name its object is built under; null for another name.
    QSharedPointer<VtkObject>* resultView(const QString& name, oldb::ResultVariableType* type = nullptr,
                                          QString* columnName = nullptr);
    QSharedPointer<VtkObject> destinationView_;
    QSharedPointer<VtkObject> periodMinedView_;
    QSharedPointer<VtkObject> periodProcessedView_;
    // ---- end of 3-D result objects

    int status_ = InvalidGeneral;

    // ==== destinations, groups, recoveries and stockpiles (ScenarioDestinations.cpp) ====
    // Nothing is cached: every call reads the scenario anew. Database failures are
    // reported through callWarning and give the neutral value.
public:
    /// Attaches the project destination of that name and type (creating a process or
    /// dump when none matches) and adds it to the TOTAL group; its id, 0 when none.
    /// A destination the scenario already has is returned without any signal.
    oldb::Id addDestination(const QString& name, oldb::DestinationType type);
    void removeDestination(oldb::Id destinationId);
    /// Renames the project destination, which every scenario using it shares.
    void renameDestination(oldb::Id destinationId, const QString& name);
    /// Empty for a destination the scenario does not have.
    QString getDestinationName(oldb::Id destinationId);
    QStringList getDestinationNames();
    /// 0 process, 1 dump, 2 for a destination the scenario does not have.
    int getDestinationType(oldb::Id destinationId);
    unsigned countDestinationsOfType(int type);
    unsigned destinationCount() const;
    /// False when another destination of the scenario has exactly this name.
    bool isDestinationNameUnique(oldb::Id destinationId);
    /// The destinations page's check; its first failure goes out as warningDestinations,
    /// success as an empty text.
    bool validateDestinations();

    /// Makes the group of that name (created when missing) hold exactly these
    /// destinations. Neither revalidates nor signals.
    void createGroup(const QString& name, const QList<oldb::Id>& destinationIds);
    void eraseGroup(oldb::Id groupId);
    void renameGroup(oldb::Id groupId, const QString& name);
    void addGroupDestination(oldb::Id groupId, oldb::Id destinationId);
    void removeGroupDestination(oldb::Id groupId, oldb::Id destinationId);
    bool isDestinationInGroup(oldb::Id groupId, oldb::Id destinationId) const;
    QString getGroupName(oldb::Id groupId) const;
    QStringList getGroupNames() const;
    unsigned groupCount() const;
    /// False for a group the scenario lacks or whose name another group has exactly.
    bool isGroupValid(oldb::Id groupId) const;
    /// Revalidates when the page's idea of the group's validity is out of date.
    void refreshGroupValidity(oldb::Id groupId, bool valid);
    /// The groups page's check; its first failure goes out as warningGroups, success
    /// as an empty text.
    bool validateGroups();

    /// Recovery of an AVERAGE field at a process, a fraction; -1 when there is none.
    double getRecovery(oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);
    /// The RECOVERY field that gives the recovery; 0 when none.
    oldb::Id getRecoveryVariable(oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);
    /// True when a RECOVERY field gives the recovery.
    bool hasRecovery(oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);
    void setRecovery(oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId, double value);
    /// A field the model lacks or the scenario has not attached is stored as 0 (none).
    void setRecoveryVariable(oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId,
                             oldb::Id recoveryVariableId);
    /// (id, name) of the model's RECOVERY fields in the scenario; model 0 is the
    /// scenario's model.
    QList<QPair<oldb::Id, QString>> getRecoveryVariableNames(oldb::Id modelId);
    /// Tonnes; plus infinity for no limit.
    double getStockpileLimit(oldb::Id destinationId) const;
    /// Writes even while the scenario has results: new destinations are set up with it.
    void setStockpileLimit(oldb::Id destinationId, double limit);
    /// The destinations table's edit: refused while the scenario has results.
    void setStockpileSetting(oldb::Id destinationId, double limit);
    /// True when the economics carry a mining or a rehandling cost.
    bool hasStockpile() const;
    QString getPredefinedDestinationVariable(oldb::Id modelId) const;
    bool setPredefinedDestinations(oldb::Id variableId, oldb::Id modelId);
    /// Whether a process gives the AVERAGE field a usable recovery: a RECOVERY field the
    /// scenario has, or a constant of 0 or more.
    bool isAverageRecoveryUsable(oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId);

private:
    std::optional<oldb::DestinationInfo> destinationInfo(oldb::Id destinationId);
    /// Stops the shared path of the recovery reads and writes at a destination, model
    /// or field the scenario cannot use.
    bool isRecoveryAddressable(oldb::Id destinationId, oldb::Id modelId, oldb::Id variableId, bool dumpAllowed);
    void checkDestinationNames();
    void checkGroupNames();
    /// The failure being handled (call only inside a catch block) goes to the debug
    /// output and, once until a different one comes, to callWarning: a table of
    /// failing cells raises one message box.
    void reportReadFailure(const QString& title);

    failure::RepeatFilter destinationReadFailures_;
    // ==== end of destinations, groups, recoveries and stockpiles ====
    // ---- parameter tables: operational (one per model), economic, production, average
    // and sum back-ends, built by setupConstraints.
    /// The MW, ML, BW and VR cells of every operational table.
    bool areGeometricsValid() const;
    /// The surface cells of every operational table.
    bool areOperationalsValid() const;
    void releaseConstraints();
    QMap<oldb::Id, QSharedPointer<ConstraintsOperational>> operationals_;
    QSharedPointer<ConstraintsAverage> average_;
    QSharedPointer<ConstraintsEconomic> economic_;
    QSharedPointer<ConstraintsProduction> production_;
    QSharedPointer<ConstraintsSum> sum_;
    // ---- end of the parameter tables
};

using SharedScenario = QSharedPointer<ScenarioData>;
Q_DECLARE_METATYPE(SharedScenario)
