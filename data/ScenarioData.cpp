/*
 * Keeps the working state of one scenario: its models, constraint back-ends, export options, edit
 * stamps and a single status that tells how far its data is valid. Edits reach the stored scenario
 * through scenarioWrapper_, are stamped by editedValues() and are saved by commit(). Back-end
 * signals enter a validation chain that runs from general through destinations, economics,
 * production, average, sum and geometrics to surface limits. Each step judges the data again and
 * either calls the next one or settles status_ at a faulty section and emits updatedStatus.
 * setupConstraints() has to run before the back-ends can be used, and detach() cuts the object off
 * from its signals.
 */
#include "data/ScenarioData.h"

#include "data/ConstraintsAverage.h"
#include "data/ConstraintsEconomic.h"
#include "data/ConstraintsGeneral.h"
#include "data/ConstraintsModel.h"
#include "data/ConstraintsOperational.h"
#include "data/ConstraintsProduction.h"
#include "data/ConstraintsRanges.h"
#include "data/ConstraintsSum.h"
#include "data/KavrikWorker.h"
#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"
#include "oldb/report/ReportChoices.h"

#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

using oldb::Id;

// At global scope: the registration function the resource compiler made lives there.
static void initIconsResource()
{
    // Registers the compiled-in icons explicitly, which Qt needs when resources are linked from a
    // static library, where the linker may otherwise drop them.
    Q_INIT_RESOURCE(icons);
}

namespace {

// Two values mean "no id": 0 and the largest Id. getModelId() and getModel() fall back to the
// first held model for both.
bool isSetId(Id id)
{
    return id != 0 && id != std::numeric_limits<Id>::max();
}

}  // namespace

ScenarioData::ScenarioData(QObject* parent, QSharedPointer<oldbWrapper> database, Id treeId, Id scenarioId)
    : QObject(parent),
      database_(std::move(database)),
      treeId_(treeId),
      scenarioId_(scenarioId),
      reportTime_(-std::numeric_limits<double>::infinity()),
      reportNpv_(-std::numeric_limits<double>::infinity())
{
    // The wrapper gets no parent, so its lifetime depends on the shared pointers alone.
    scenarioWrapper_ = QSharedPointer<ScenarioWrapper>::create(nullptr, database_, treeId_, scenarioId_);
    connect(scenarioWrapper_.data(), &ScenarioWrapper::warning, this, &ScenarioData::callWarning);
    loadExportChoices();
    // The edit stamp is taken before the save stamp, so a newly built scenario does not count as
    // modified: isModified() needs an edit strictly later than the save.
    lastEdit_ = QDateTime::currentDateTime();
    savedTime_ = QDateTime::currentDateTime();

    if (ProjectData* owner = project()) {
        QSharedPointer<ModelFileWrapper> model = owner->getModel(0);
        if (model) {
            modelId_ = model->getModelId();
            models_.insert(modelId_, model);
            connectModel(model.data());
        } else {
            qDebug() << "WARNING: Scenario without model!";
        }
    }
}

// The order follows the dependencies: the run is stopped and waited for first, then the back-ends
// go before scenarioWrapper_, which some of them were built on, and the wrapper goes before the
// database it was given.
ScenarioData::~ScenarioData()
{
    stopRunAndWait();
    closeQueueProgress();
    models_.clear();
    releaseConstraints();
    scenarioWrapper_.reset();
    database_.reset();
}

// Null when the parent is not a ProjectData or there is no parent, so callers test the result
// before use.
ProjectData* ScenarioData::project() const
{
    return qobject_cast<ProjectData*>(parent());
}

// A removed surface makes the operational tables apply their surfaces again; the reading signals
// are only passed on through the forward slots.
void ScenarioData::connectModel(ModelFileWrapper* model)
{
    connect(model, &ModelFileWrapper::surfaceRemoved, this, &ScenarioData::updatedSurfaceLimis);
    connect(model, &ModelFileWrapper::startReading, this, &ScenarioData::forwardStartReading);
    connect(model, &ModelFileWrapper::setInfo, this, &ScenarioData::forwardSetInfo);
    connect(model, &ModelFileWrapper::setProgress, this, &ScenarioData::forwardSetProgress);
    connect(model, &ModelFileWrapper::finishReading, this, &ScenarioData::forwardFinishReading);
}

// ---------------------------------------------------------------- identity and settings

Id ScenarioData::getTreeId() const
{
    return scenarioWrapper_ ? scenarioWrapper_->getTreeId() : 0;
}

Id ScenarioData::getScenarioId() const
{
    return scenarioWrapper_ ? scenarioWrapper_->getScenarioId() : 0;
}

QSharedPointer<ScenarioWrapper> ScenarioData::getScenarioWrapper() const
{
    return scenarioWrapper_;
}

QSharedPointer<oldbWrapper> ScenarioData::getDatabase() const
{
    return database_;
}

QString ScenarioData::getName() const
{
    return scenarioWrapper_ ? scenarioWrapper_->getName() : QString();
}

void ScenarioData::rename(const QString& name)
{
    if (scenarioWrapper_)
        scenarioWrapper_->rename(name);
}

QString ScenarioData::getDescription() const
{
    return scenarioWrapper_ ? scenarioWrapper_->getDescription() : QString();
}

void ScenarioData::setDescription(const QString& description)
{
    if (!scenarioWrapper_)
        return;
    scenarioWrapper_->updateDescription(description);
    editedValues();
}

// Gives "-1" when there is no wrapper. That text also survives the way back: setTimeLimit("-1")
// finds a character that is no digit, arrives at -1 again and records no edit if -1 is what is
// stored.
QString ScenarioData::getTimeLimit() const
{
    return QString::number(scenarioWrapper_ ? scenarioWrapper_->getTimeLimit() : -1);
}

void ScenarioData::setTimeLimit(const QString& text)
{
    if (!scenarioWrapper_)
        return;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    // Only plain digits count: toULongLong would also take "+5" or " 5".
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    // Whatever is not a plain number within int64_t becomes -1. "3600" gives 3600 and "0" gives 0,
    // while "", "12a" and "9223372036854775808", one above the largest int64_t, all give -1.
    const int64_t limit = ok && digits && value <= qulonglong(std::numeric_limits<int64_t>::max()) ? int64_t(value) : -1;
    // The run options give it back unchanged every time they close: only a change is an edit.
    if (limit == scenarioWrapper_->getTimeLimit())
        return;
    scenarioWrapper_->updateTimeLimit(limit);
    editedValues();
}

QString ScenarioData::getProjectPath() const
{
    return database_ ? database_->getProjectPath() : QString();
}

// ---------------------------------------------------------------- run state

int ScenarioData::getStatus() const
{
    return status_;
}

// The type of the answer depends on the status: a fault or button text up to Ready, the progress
// while running, the report's absolute path once optimized. An optimized scenario whose report
// file no longer exists gives an invalid QVariant.
QVariant ScenarioData::statusDisplay() const
{
    static const char* const texts[] = {"Invalid General",    "Invalid Destinations", "Invalid Economic Values",
                                        "Invalid Production", "Invalid Average",      "Invalid Sum",
                                        "Invalid Geometric",  "Invalid Surface Limits", "Add to Queue"};
    if (status_ >= InvalidGeneral && status_ <= Ready)
        return QString::fromLatin1(texts[status_]);
    switch (status_) {
    case Queued:
        // The %1 is returned unfilled; whoever shows the text has to put the number in.
        return QStringLiteral("#%1 in queue");
    case Running:
        return progress();
    case Optimized: {
        const QFileInfo report(reportFile_);
        return !reportFile_.isEmpty() && report.exists() ? QVariant(report.absoluteFilePath()) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant ScenarioData::statusText() const
{
    // Indexed directly by status_, so the twelve texts must stay in the order of the Status values
    // from InvalidGeneral to Optimized; a new status between them needs its text at the same
    // place.
    static const char* const texts[] = {
        "Fix general parameters",     "Fix destination parameters", "Fix economic values",
        "Fix production constraints", "Fix average constraints",    "Fix sum constraints",
        "Fix geometric constraints",  "Fix surface limits",         "Scenario ready to run",
        "Scenario in queue waiting to run", "Scenario is running",  "Scenario optimized with report"};
    if (status_ < InvalidGeneral || status_ > Optimized)
        return QVariant();
    return QString::fromLatin1(texts[status_]);
}

QVariant ScenarioData::statusIcon() const
{
    // The static initializer runs once, on the first call, and must come before the first ":/res"
    // path is opened. Queued and running scenarios have no icon and get an invalid QVariant.
    static const bool registered = (initIconsResource(), true);
    (void)registered;
    if (status_ >= InvalidGeneral && status_ <= InvalidSurfaceLimits)
        return QImage(QStringLiteral(":/res/warning.svg"));
    if (status_ == Ready)
        return QImage(QStringLiteral(":/res/run.svg"));
    if (status_ == Optimized)
        return QImage(QStringLiteral(":/res/report.svg"));
    return QVariant();
}

int ScenarioData::getRunResult() const
{
    return runResult_;
}

// Queued and Running lie between Ready and Optimized, so this refuses a second start of a waiting
// or running scenario but lets an optimized one run again.
bool ScenarioData::isRunAllowed() const
{
    return status_ == Ready || status_ > Running;
}

bool ScenarioData::isCanceled() const
{
    return canceled_;
}

// general_ stands for all back-ends: setupConstraints() creates them together and
// releaseConstraints() drops them together.
bool ScenarioData::isLoaded() const
{
    return !general_.isNull();
}

// True after detach(), without a database, or once the database no longer has the scenario.
// updatedGeneral() asks this first, so that a removed scenario is not validated.
bool ScenarioData::isRemoved() const
{
    return removed_ || !database_ || !database_->hasScenario(treeId_, scenarioId_);
}

void ScenarioData::detach()
{
    // Set before anything else, so that isRemoved() already answers true for whatever still runs
    // during the steps below.
    removed_ = true;
    stopRunAndWait();
    if (cancelWatchdog_)
        cancelWatchdog_->stop();
    stopRemainingTimer();
    // Cuts the outgoing side, every connection from this object's signals; the loop at the end
    // cuts the incoming side. The lambdas of setupConstraints() go with it, because they were
    // connected with this object as their context.
    disconnect(this, nullptr, nullptr, nullptr);
    // Qt cannot cut every incoming connection at once: cut those of every sender this
    // state is connected to.
    QList<QObject*> senders{parent(), scenarioWrapper_.data(), ranges_.data(), general_.data()};
    for (const auto& model : models_)
        if (model)
            senders << model.data() << model->getConstraintsModel().data();
    for (const auto& operational : operationals_)
        senders << operational.data();
    for (QObject* sender : senders)
        if (sender)
            QObject::disconnect(sender, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- persistence

bool ScenarioData::commit()
{
    // Emitted before the push, so that directly connected slots can still put pending values into
    // the scenario and have them saved. If the push fails, savedTime_ stays as it was and the
    // scenario still counts as modified.
    emit aboutToCommit();
    if (!scenarioWrapper_ || !scenarioWrapper_->push())
        return false;
    // An edit in the same millisecond is stamped a millisecond later; the save covers it.
    savedTime_ = std::max(QDateTime::currentDateTime(), lastEdit_);
    return true;
}

bool ScenarioData::save()
{
    return commit();
}

void ScenarioData::reloadXml()
{
    if (!scenarioWrapper_)
        return;
    scenarioWrapper_->fetch();
    // The run options show what is stored again, not the choices the reload discarded.
    loadExportChoices();
    // What is held is what is stored: nothing left to save.
    savedTime_ = std::max(QDateTime::currentDateTime(), lastEdit_);
}

bool ScenarioData::isModified() const
{
    return lastEdit_ > savedTime_;
}

// Example: after a save at 10:00:00.500, an edit in the same millisecond is stamped .501 and so
// counts as unsaved. A commit still within that millisecond takes the later of .500 and .501, and
// the scenario is unmodified again.
void ScenarioData::editedValues()
{
    lastEdit_ = QDateTime::currentDateTime();
    // Two stamps in the same millisecond must still order an edit after a save.
    if (lastEdit_ <= savedTime_)
        lastEdit_ = savedTime_.addMSecs(1);
}

// ---------------------------------------------------------------- models

Id ScenarioData::getModelId() const
{
    if (isSetId(modelId_))
        return modelId_;
    return models_.isEmpty() ? modelId_ : models_.firstKey();
}

// An unset id asks for the first held model, a held id for that model. Everything else goes to
// loadModel(), whose result can be null.
QSharedPointer<ModelFileWrapper> ScenarioData::getModel(Id modelId)
{
    if (!isSetId(modelId)) {
        if (!models_.isEmpty())
            return models_.first();
    } else if (models_.contains(modelId)) {
        return models_.value(modelId);
    }
    return loadModel(modelId);
}

QSharedPointer<ModelFileWrapper> ScenarioData::loadModel(Id modelId)
{
    ProjectData* owner = project();
    if (!owner || !database_ || database_->getModels().empty() || !database_->hasModel(modelId))
        return nullptr;
    // This lookup can write: a model the scenario does not list yet is added and pushed at once,
    // without the stamps of commit(). A scenario with a result is left as it is, so its model list
    // is not changed after the run.
    if (!scenarioWrapper_->hasModel(modelId) && !hasResult()) {
        scenarioWrapper_->addModel(modelId);
        scenarioWrapper_->push();
    }
    return owner->getModel(int(modelId));
}

QString ScenarioData::getModelName() const
{
    return models_.isEmpty() || !models_.first() ? QString() : models_.first()->getName();
}

// Adding the same object again only counts as an edit. Another object with the same id takes the
// place of the held one.
void ScenarioData::addModel(QSharedPointer<ModelFileWrapper> model)
{
    if (!model)
        return;
    const Id id = model->getModelId();
    if (models_.value(id) == model) {
        editedValues();
        return;
    }
    models_.insert(id, model);
    scenarioWrapper_->addModel(id);
    editedValues();
}

// ---------------------------------------------------------------- back-ends

void ScenarioData::setupConstraints()
{
    // Each source enters the validation chain at its own point: general and ranges at the
    // economics, a model's defaults at the top, an operational table at the geometric section. The
    // steps after the entry point follow by themselves.
    ranges_ = QSharedPointer<ConstraintsRanges>::create(this, scenarioWrapper_);
    general_ = QSharedPointer<ConstraintsGeneral>::create(this, scenarioWrapper_);
    average_ = QSharedPointer<ConstraintsAverage>::create(this);
    economic_ = QSharedPointer<ConstraintsEconomic>::create(this);
    production_ = QSharedPointer<ConstraintsProduction>::create(this);
    sum_ = QSharedPointer<ConstraintsSum>::create(this);
    connect(general_.data(), &ConstraintsGeneral::statusChanged, this,
            [this](bool valid) { updatedEconomics(valid); });
    connect(general_.data(), &ConstraintsGeneral::hasEdited, this, &ScenarioData::editedValues);
    connect(ranges_.data(), &ConstraintsRanges::dataChanged, this, [this](bool valid) { updatedEconomics(valid); });
    connect(ranges_.data(), &ConstraintsRanges::hasEdited, this, &ScenarioData::editedValues);

    ProjectData* owner = project();
    // The models are taken from the project only when none is held yet; ids for which the project
    // gives no model are left out.
    if (models_.isEmpty() && owner && database_ && !database_->getModels().empty()) {
        for (Id id : scenarioWrapper_->getModelIds()) {
            if (QSharedPointer<ModelFileWrapper> model = owner->getModel(int(id)))
                models_.insert(id, model);
        }
    }
    for (auto it = models_.cbegin(); it != models_.cend(); ++it) {
        if (!it.value())
            continue;
        QSharedPointer<ConstraintsModel> defaults = it.value()->getConstraintsModel();
        if (defaults) {
            connect(defaults.data(), &ConstraintsModel::statusChanged, this, [this] { updatedGeneral(true); },
                    Qt::UniqueConnection);
            // The defaults come from the model and are not released by releaseConstraints(), yet
            // resetConstraints() runs this line again. The unique connection keeps one edit from
            // calling editedValues() twice.
            connect(defaults.data(), &ConstraintsModel::hasEdited, this, &ScenarioData::editedValues,
                    Qt::UniqueConnection);
        }
        auto operational = QSharedPointer<ConstraintsOperational>::create(this, it.value(), scenarioWrapper_);
        connect(operational.data(), &ConstraintsOperational::dataChanged, this,
                // The chain judges each section from the data: a foreign surface in the
                // table is the surface limits' fault, not the geometric section's.
                [this](bool) { updatedGeometrics(status_ != Running); });
        connect(operational.data(), &ConstraintsOperational::hasEdited, this, &ScenarioData::editedValues);
        // A period row duplicated in the ranges is duplicated in every model's operational table
        // too, which keeps their rows in step.
        connect(ranges_.data(), &ConstraintsRanges::duplicatedRow, operational.data(),
                &ConstraintsOperational::duplicateRow);
        operationals_.insert(it.value()->getModelId(), operational);
    }
}

void ScenarioData::releaseConstraints()
{
    // A page may hold a back-end a little longer: it must not die with this object.
    for (QObject* backend : {static_cast<QObject*>(ranges_.data()), static_cast<QObject*>(general_.data())})
        if (backend)
            backend->setParent(nullptr);
    for (const auto& operational : operationals_)
        if (operational)
            operational->setParent(nullptr);
    ranges_.reset();
    general_.reset();
    average_.reset();
    economic_.reset();
    production_.reset();
    sum_.reset();
    operationals_.clear();
}

// Whoever still holds a back-end from before keeps the old object, so pages have to fetch the new
// ones through getGeneral() and getRanges() afterwards.
void ScenarioData::resetConstraints()
{
    releaseConstraints();
    setupConstraints();
}

QSharedPointer<ConstraintsGeneral> ScenarioData::getGeneral() const
{
    return general_;
}

QSharedPointer<ConstraintsRanges> ScenarioData::getRanges() const
{
    return ranges_;
}

void ScenarioData::setOverwriteChoice(bool choice)
{
    overwriteChoice_ = choice;
}

void ScenarioData::addPeriodRange()
{
    if (!ranges_)
        return;
    const Id modelId = getModelId();
    const std::vector<Id> destinations = scenarioWrapper_->getDestinationIds();
    for (int row = 0; row < ranges_->rowCount(); ++row) {
        QMap<Id, Id> fields;
        for (Id destination : destinations) {
            // The id is noted before the recheck, so the second loop goes by what was there
            // beforehand. With ids 7 and 0 for two destinations, both are rechecked with true and
            // then only the second with false, after the whole row had its first pass.
            fields.insert(destination, economicValueVariable(row, destination, modelId));
            recheckEconomicValue(row, destination, modelId, true);
        }
        for (Id destination : destinations)
            if (fields.value(destination) == 0)
                recheckEconomicValue(row, destination, modelId, false);
    }
}

QString ScenarioData::exportSurface() const { return exportSurface_; }
QString ScenarioData::exportModelBlocks() const { return exportModelBlocks_; }
QString ScenarioData::exportModelCoordinates() const { return exportModelCoordinates_; }
QString ScenarioData::exportModelIndexes() const { return exportModelIndexes_; }
QString ScenarioData::exportModel() const { return exportModel_; }
// Held in memory only: this value does not go through storeExportChoices() and marks no edit.
void ScenarioData::setExportModelCoordinates(const QString& value) { exportModelCoordinates_ = value; }

// The four run options reach the report through the scenario's report settings, which
// the engine's export reads: the runs of the console runner follow them too. They are
// saved with the scenario, as the time limit is.
void ScenarioData::setExportModelBlocks(const QString& value)
{
    exportModelBlocks_ = value;
    storeExportChoices();
}

void ScenarioData::setExportChoices(const ExportChoices& choices)
{
    exportModel_ = choices.model;
    exportSurface_ = choices.surface;
    exportModelIndexes_ = choices.indexes;
    exportModelBlocks_ = choices.blocks;
    storeExportChoices();
}

// Turns the option texts into flags: anything but "false" counts as on, and only "all" selects all
// blocks. Starting from the stored settings keeps the report settings that are not among these
// options.
void ScenarioData::storeExportChoices()
{
    if (!scenarioWrapper_)
        return;
    const QString no = QStringLiteral("false");
    const oldb::ReportsSettings stored = scenarioWrapper_->getReportsSettings();
    const oldb::ReportFileChoices storedFiles = scenarioWrapper_->getReportFileChoices();
    oldb::ReportsSettings settings = stored;
    settings.fileSurfaces = exportSurface_ != no;
    settings.fileBlocks = exportModelBlocks_ == QLatin1String("all") ? oldb::FileType::ALL : oldb::FileType::MINED;
    oldb::ReportFileChoices choices;
    choices.blockFile = exportModel_ != no;
    choices.indexColumns = exportModelIndexes_ != no;
    // The options as they were shown change nothing: a scenario never given choices
    // stays so and follows the report's defaults, should they change.
    if (settings.fileSurfaces == stored.fileSurfaces && settings.fileBlocks == stored.fileBlocks &&
        choices.blockFile == storedFiles.blockFile && choices.indexColumns == storedFiles.indexColumns)
        return;
    scenarioWrapper_->updateReportsSettings(settings);
    scenarioWrapper_->updateReportFileChoices(choices);
    editedValues();
}

// Sets the members directly instead of through the setters, so loading records no edit. The texts
// written here are the ones storeExportChoices() reads back into the same flags.
void ScenarioData::loadExportChoices()
{
    // A scenario never given choices reads the report's defaults: the options show what
    // its next report writes.
    const oldb::ReportsSettings stored = scenarioWrapper_ ? scenarioWrapper_->getReportsSettings() : oldb::ReportsSettings();
    const oldb::ReportFileChoices files = scenarioWrapper_ ? scenarioWrapper_->getReportFileChoices() : oldb::ReportFileChoices();
    auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    exportSurface_ = text(stored.fileSurfaces);
    exportModelBlocks_ = stored.fileBlocks == oldb::FileType::ALL ? QStringLiteral("all") : QStringLiteral("mined");
    exportModel_ = text(files.blockFile);
    exportModelIndexes_ = text(files.indexColumns);
}

// ---------------------------------------------------------------- validation chain

void ScenarioData::raiseTo(int value)
{
    if (status_ < value)
        status_ = value;
}

// Never raises the status and spares queued and running scenarios: lowerTo(Ready) takes Optimized
// back to Ready but leaves Queued, although it is higher too.
void ScenarioData::lowerTo(int value)
{
    if (status_ > value && status_ != Queued && status_ != Running)
        status_ = value;
}

void ScenarioData::decreaseStatus(Status status)
{
    lowerTo(status);
}

void ScenarioData::increaseStatus(Status status)
{
    raiseTo(status);
}

oldb::ScenarioValidation ScenarioData::validate()
{
    return scenarioWrapper_->validate();
}

QString ScenarioData::joinedErrors(const oldb::ScenarioValidation& validation)
{
    QString joined;
    for (const std::string& error : validation.errors)
        joined += QString::fromStdString(error) + QLatin1Char(' ');
    return joined.trimmed();
}

// A production, average or sum back-end that does not exist counts as valid, so these sections
// block nothing before setupConstraints() has run.
bool ScenarioData::isSectionValid(int section) const
{
    switch (section) {
    case InvalidProduction: return !production_ || production_->isComplete();
    case InvalidAverage: return !average_ || average_->isTableValid();
    case InvalidSum: return !sum_ || sum_->isTableValid();
    // The geometric section judges the widths, lengths and rates; the surface limits
    // their own cells, so that a lost surface shows as a surface-limits fault.
    case InvalidGeometric: return areGeometricsValid();
    case InvalidSurfaceLimits: return areOperationalsValid();
    default: return true;
    }
}

int ScenarioData::firstInvalidSection(const oldb::ScenarioValidation& v) const
{
    // The database verdict comes first and is capped at InvalidEconomics, because the later
    // sections are judged from the tables. Ready means that neither found a fault.
    if (v.status != oldb::ScenarioStatus::CAN_RUN)
        return std::min(int(v.status), int(InvalidEconomics));
    for (int section = InvalidProduction; section <= InvalidSurfaceLimits; ++section)
        if (!isSectionValid(section))
            return section;
    return Ready;
}

// Unlike lowerTo() this moves the status both ways, for example from InvalidGeneral up to
// InvalidSum once the sections between are valid. Queued and Running stay until the run logic
// changes them.
void ScenarioData::settleAt(int section)
{
    if (status_ != Queued && status_ != Running)
        status_ = section;
}

void ScenarioData::updatedGeneral(bool enabled)
{
    if (isRemoved())
        return;
    const oldb::ScenarioValidation v = validate();
    if (v.status != oldb::ScenarioStatus::INVALID_INPUT_DATA && enabled) {
        // CAN_RUN is translated by name, while the other verdicts are used as Status numbers, so
        // the two enumerations must agree on the first sections. updatedGeneralStatus goes out
        // only when the general validity changes, not on every pass.
        raiseTo(v.status == oldb::ScenarioStatus::CAN_RUN ? int(Ready) : int(v.status));
        if (!generalValid_) {
            generalValid_ = true;
            emit updatedGeneralStatus();
        }
        // Passing status_ != Running as the enabled flag stops the chain at the next step during a
        // run: that step settles nothing, as settleAt() spares Running, and just emits the status.
        updatedDestination(status_ != Running);
        return;
    }
    // Queued and Running are left out of this range, so a fault in the general data does not take
    // a scenario out of the queue or its run.
    if ((status_ >= InvalidDestinations && status_ <= Ready) || status_ >= Optimized)
        status_ = InvalidGeneral;
    if (generalValid_) {
        emit updatedGeneralStatus();
        emit updatedStatus(status_);
        generalValid_ = false;
    }
}

void ScenarioData::updatedDestination(bool enabled, bool)
{
    const oldb::ScenarioValidation v = validate();
    if (int(v.status) > int(oldb::ScenarioStatus::INVALID_DESTINATIONS) && enabled) {
        // The empty text clears an earlier destination warning; the failing branch below sends the
        // joined errors instead.
        emit warningDestinations(QString());
        raiseTo(v.status == oldb::ScenarioStatus::CAN_RUN ? int(Ready) : int(v.status));
        updatedEconomics(status_ != Running);
        return;
    }
    emit warningDestinations(joinedErrors(v));
    settleAt(std::min(firstInvalidSection(v), int(InvalidDestinations)));
    emit updatedStatus(status_);
}

void ScenarioData::updatedEconomics(bool enabled, bool)
{
    const oldb::ScenarioValidation v = validate();
    if (int(v.status) > int(oldb::ScenarioStatus::INVALID_ECONOMICS) && enabled) {
        raiseTo(Ready);
        updatedProduction(status_ != Running);
        return;
    }
    qDebug().noquote() << joinedErrors(v);
    settleAt(std::min(firstInvalidSection(v), int(InvalidEconomics)));
    emit updatedStatus(status_);
}

// Shared step for production, average, sum and geometrics. With a faulty sum (5), production (3)
// and average (4) see 5 > their own number and pass on; the sum step sees 5 > 5 fail and settles
// at 5. The Ready raised on the way is only temporary, as updatedStatus is emitted where the chain
// ends.
void ScenarioData::runSection(int section, bool enabled)
{
    const oldb::ScenarioValidation v = validate();
    // Each step judges its section again from the data (the database for the first
    // three, the back-ends' tables for the others), so a scenario never shows ready
    // with an invalid table, nor an earlier section's fault as a later one.
    const int firstInvalid = firstInvalidSection(v);
    if (enabled && firstInvalid > section) {
        raiseTo(Ready);
        switch (section) {
        case InvalidProduction: updatedAverage(status_ != Running); break;
        case InvalidAverage: updatedSum(status_ != Running); break;
        case InvalidSum: updatedGeometrics(status_ != Running); break;
        default: updatedSurfacelimits(status_ != Running); break;
        }
        return;
    }
    qDebug().noquote() << joinedErrors(v);
    settleAt(std::min(firstInvalid, section));
    emit updatedStatus(status_);
}

void ScenarioData::updatedProduction(bool enabled, bool) { runSection(InvalidProduction, enabled); }
void ScenarioData::updatedAverage(bool enabled, bool) { runSection(InvalidAverage, enabled); }
void ScenarioData::updatedSum(bool enabled, bool) { runSection(InvalidSum, enabled); }
void ScenarioData::updatedGeometrics(bool enabled, bool) { runSection(InvalidGeometric, enabled); }

// End of the chain. Past the first test no section is invalid, so only the result decides: without
// one, an optimized status drops to Ready, and with one the scenario shows Optimized. During a run
// an older result is ignored and the status stays Running.
void ScenarioData::updatedSurfacelimits(bool enabled, bool)
{
    const oldb::ScenarioValidation v = validate();
    const int firstInvalid = firstInvalidSection(v);
    if (!enabled || firstInvalid <= InvalidSurfaceLimits) {
        qDebug().noquote() << joinedErrors(v);
        settleAt(std::min(firstInvalid, int(InvalidSurfaceLimits)));
        emit updatedStatus(status_);
        return;
    }
    int before = status_;
    if (int(v.status) >= int(InvalidProduction)) {
        raiseTo(Ready);
        before = status_;
    } else if (before < InvalidSurfaceLimits) {
        status_ = InvalidSurfaceLimits;
    }
    reportFile();
    if (before == Running || !hasResult()) {
        lowerTo(Ready);
        emit updatedStatus(status_);
        return;
    }
    if (status_ < Optimized)
        status_ = Optimized;
    emit updatedStatus(status_);
}

void ScenarioData::updatedReport(bool enabled, bool)
{
    reportFile();
    if (enabled && hasResult())
        raiseTo(Optimized);
    else
        lowerTo(Ready);
    emit updatedStatus(status_);
}

// A change of the model can affect every section, so the chain starts again from the top.
void ScenarioData::updatedModel()
{
    updatedGeneral(true);
}

// The slot is not told which model lost a surface, so it goes through the tables of all of them.
// qAsConst keeps the loop from detaching the shared map.
void ScenarioData::updatedSurfaceLimis()
{
    // Each row applies its own surfaces again: one that left the model becomes none.
    for (const QSharedPointer<ConstraintsOperational>& operational : qAsConst(operationals_)) {
        if (!operational)
            continue;
        for (int row = 0; row < operational->rowCount(); ++row) {
            operational->setForceMining(operational->getSurfaceId(ConstraintsOperational::ForceMining, row), row);
            operational->setRestrictMining(operational->getSurfaceId(ConstraintsOperational::RestrictMining, row),
                                           row);
        }
    }
}
