/*
 * Keeps one project's state for the user interface: the database wrapper, the model wrappers, a
 * cached state object per scenario and the run queue. Signals from these objects are collected
 * here and passed on as the project's own, so progress, warnings and changes reach listeners
 * through one object. Opening makes the database wrapper, reads the project and then wraps its
 * models; closing takes them down with the database last. Structural edits mostly go to the
 * database first, then set modified_ and call saveIfModified(). Database exceptions are largely
 * turned into showWarning or an empty result.
 */
#include "data/ProjectData.h"

#include "common/WindowHelpers.h"
#include "data/FailureText.h"
#include "data/ConstraintsRanges.h"
#include "data/ModelFileWrapper.h"
#include "data/QueueManager.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

using failure::CodeSpacing;
using oldb::Id;

namespace {

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The byte count is passed along, so the text is not cut at an embedded zero byte as it would be
// with a bare char pointer.
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

}  // namespace

void registerDataMetaTypes()
{
    // The static's initialiser runs once per process, however many projects are constructed.
    // Queued connections need these types registered under the names used in the signal
    // signatures, or their arguments cannot be stored for later delivery.
    static const bool registered = [] {
        qRegisterMetaType<oldb::Id>("oldb::Id");
        qRegisterMetaType<QList<oldb::Id>>("QList<oldb::Id>");
        qRegisterMetaType<SharedScenario>("SharedScenario");
        qRegisterMetaType<SharedProject>("SharedProject");
        qRegisterMetaType<SharedModel>("SharedModel");
        qRegisterMetaType<ErrorCalculator>("ErrorCalculator");
        return true;
    }();
    (void)registered;
}

// Makes a wrapper and finds a name without loading models. A project handed in is adopted and
// names itself; a path ending in "kvprj", compared case-sensitively, gives its base name, so
// "north.kvprj" becomes "north"; for another path the wrapper reads the name from the file.
// Reading the project is left to loadProject() or openProject().
ProjectData::ProjectData(QObject* parent, const QString& path, std::shared_ptr<oldb::IProject> openProject)
    : QObject(parent), path_(path)
{
    registerDataMetaTypes();
    database_ = makeDatabase(false);
    if (openProject) {
        database_->setProject(std::move(openProject));
        name_ = database_->getName();
    } else if (QFileInfo(path_).suffix() == QLatin1String("kvprj")) {
        name_ = QFileInfo(path_).baseName();
    } else {
        name_ = database_->readProjectName(path_);
    }
}

ProjectData::~ProjectData()
{
    // Closing here, while the members still exist, lets the queue stop and the scenario states
    // detach before the base class deletes remaining child objects.
    closeProject();
}

QSharedPointer<oldbWrapper> ProjectData::makeDatabase(bool openNow)
{
    // Connected before it opens, so the opening's own progress and warnings arrive.
    QSharedPointer<oldbWrapper> database(new oldbWrapper(nullptr, path_, &cancel_, false));
    connect(database.data(), &oldbWrapper::sendProgress, this, &ProjectData::setProgressBar);
    connect(database.data(), &oldbWrapper::sendInfo, this, &ProjectData::setInfoProgress);
    connect(database.data(), &oldbWrapper::warning, this, &ProjectData::forwardWarning);
    if (openNow) {
        // The update signal is connected just for a wrapper opened at once. One made with openNow
        // false gets this connection later, in loadProject().
        connect(database.data(), &oldbWrapper::updateDataBase, this, &ProjectData::modelUpdated);
        database->openProject();
    }
    return database;
}

// ---------------------------------------------------------------- project

void ProjectData::setPath(const QString& path)
{
    // Stored as an absolute path because loadProject() compares absolute paths to decide whether
    // the file has changed.
    path_ = QFileInfo(path).absoluteFilePath();
    // The remembered answer belongs to the previous path, so acquireLock() has to probe the new
    // folder.
    writeAccess_ = false;
    name_ = database_ && database_->project ? database_->getName() : QFileInfo(path_).baseName();
}

QString ProjectData::getPath() const
{
    return path_;
}

QString ProjectData::getName() const
{
    return name_;
}

QSharedPointer<oldbWrapper> ProjectData::getDatabase() const
{
    return database_;
}

bool ProjectData::isOpen() const
{
    // A wrapper alone does not mean an open project: the constructor makes one with no project in
    // it unless the caller supplied one.
    return database_ && database_->project;
}

bool ProjectData::openProject()
{
    // Replaces the wrapper instead of reusing it. closeProject() also drops the models, scenario
    // states and queue, which were built on the old wrapper.
    if (database_)
        closeProject();
    database_ = makeDatabase(true);
    const QString opened = database_->getProjectPath();
    // The wrapper may report a different file from the one asked for. If that file exists, path_
    // must follow it before loadModels() runs, since that tests and reads path_.
    if (opened != path_ && QFileInfo::exists(opened))
        path_ = QFileInfo(opened).absoluteFilePath();
    return loadModels();
}

bool ProjectData::loadModels()
{
    // Each way out after this signal, here or in finishWithModels(), sends sendProgressFinish, so
    // a progress display that was opened is also closed.
    emit sendProgressStart();
    if (!QFileInfo::exists(path_)) {
        qDebug().noquote() << "File not found! " + path_;
        emit sendProgressFinish();
        return false;
    }
    database_->readProject(QFileInfo(path_).absoluteFilePath());
    // Success is judged by whether the wrapper now holds a project, not by what readProject()
    // returned.
    if (!database_->project) {
        emit sendProgressFinish();
        return false;
    }
    name_ = database_->getName();
    return finishWithModels();
}

// The common last step of loading. It wraps the models if none are wrapped yet, so a second call
// after a successful load just ends the progress again. A project that lists no models counts as a
// failed load.
bool ProjectData::finishWithModels()
{
    if (models_.isEmpty()) {
        const std::vector<Id> ids = database_->getModels();
        if (ids.empty()) {
            // The progress ends before the warning goes out, so a message box shown by a listener
            // does not appear while progress is still running.
            emit sendProgressFinish();
            emit showWarning(QStringLiteral("Project Error"),
                             QStringLiteral("Unable to open project: model data is missing or invalid."));
            return false;
        }
        createModelWrappers(ids);
    }
    emit sendProgressFinish();
    return true;
}

void ProjectData::createModelWrappers(const std::vector<Id>& ids)
{
    for (Id id : ids) {
        // deleteLater as the deleter puts off destruction to the event loop, so a wrapper can lose
        // its last reference while one of its own signals is still being handled.
        QSharedPointer<ModelFileWrapper> model(new ModelFileWrapper(nullptr, database_, id), &QObject::deleteLater);
        connect(model.data(), &ModelFileWrapper::setProgress, this, &ProjectData::setProgressBar);
        connect(model.data(), &ModelFileWrapper::setInfo, this, &ProjectData::setInfoProgress);
        // Queued like the texts from a pool job, so the end arrives after them.
        connect(model.data(), &ModelFileWrapper::creationFinished, this, &ProjectData::sendInfoFinish);
        connect(model.data(), &ModelFileWrapper::finishReading, this, &ProjectData::sendInfoFinish);
        connect(model.data(), &ModelFileWrapper::updatedColumn, this, &ProjectData::modelUpdated);
        models_.insert(int(id), model);
        // After the loop the current model is the last id in the list; for ids 3, 5, 8 it is 8. A
        // later getModel() call without a valid id moves it to the first key.
        currentModelId_ = int(id);
    }
}

// Loads with the wrapper at hand, or makes one through openProject() if the project was closed. A
// path that is not an existing file leaves path_ as it was, and the project is then read from the
// earlier path.
bool ProjectData::loadProject(const QString& path)
{
    emit sendProgressStart();
    const QFileInfo given(path);
    if (given.isFile() && given.absoluteFilePath() != path_)
        path_ = given.absoluteFilePath();
    if (database_) {
        // A wrapper already holding a project reads again from path_; one that has none, as the
        // constructor leaves it, is opened first.
        const bool ok = database_->project ? database_->readProject(path_) : database_->openProject();
        if (!ok) {
            emit sendProgressFinish();
            return false;
        }
        // This can run repeatedly on one wrapper, and openProject() may have made the same
        // connection already. Without the unique flag modelUpdated() would run several times for
        // one change.
        connect(database_.data(), &oldbWrapper::updateDataBase, this, &ProjectData::modelUpdated,
                Qt::UniqueConnection);
        name_ = database_->getName();
    } else if (!openProject()) {
        emit sendProgressFinish();
        return false;
    }
    return finishWithModels();
}

// Callable at any time, also twice: with nothing open it sends no signal and clears containers
// that are already empty. The order matters, because scenario states and model wrappers were built
// on the database wrapper that is released last.
void ProjectData::closeProject()
{
    // Sent first, while listeners can still read the project and its scenarios.
    if (isOpen())
        emit aboutToClose();
    if (queueManager_) {
        // The queue is stopped and disconnected before the states go, so a late queue signal
        // cannot reach this object and look up a scenario that is being released. Pages may still
        // hold the queue, which is why dropping the pointer is not enough.
        queueManager_->stopMonitoring();
        disconnect(queueManager_.data(), nullptr, this, nullptr);
        queueManager_.reset();
    }
    // Runs are cancelled and waited for before the project goes.
    for (auto& byScenario : scenarios_)
        for (const SharedScenario& state : byScenario)
            releaseScenario(state);
    scenarios_.clear();
    models_.clear();
    database_.reset();
    currentTreeId_ = 0;
    currentScenarioId_ = 0;
    currentModelId_ = 0;
}

// Cuts a state loose from the project without destroying it. The caller takes it out of
// scenarios_, and the object lives on for as long as someone else holds the shared pointer.
void ProjectData::releaseScenario(const SharedScenario& state)
{
    if (!state)
        return;
    state->detach();
    // Both directions are cut: the state's requests to this project, and the model updates that
    // setCurrentScenario() sends to the state.
    disconnect(state.data(), nullptr, this, nullptr);
    disconnect(this, nullptr, state.data(), nullptr);
    // A page may still hold the state: it must not die with this object.
    state->setParent(nullptr);
}

namespace {

/// Whether the project file may be opened for writing, by the database's own rule: a file
/// without write bits is read-only even for the superuser. A file not there yet may be.
bool fileTakesWrites(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // A failed stat, as for a file not created yet, counts as writable here; the folder probe in
    // acquireLock() then decides.
    if (::stat(name.constData(), &status) != 0)
        return true;
    // The mask 0222 picks the write bits of owner, group and others. Mode 0444 gives 0 and is
    // refused even for the superuser, for whom access() would succeed; mode 0644 gives 0200, and
    // access() then decides for the current user.
    return (status.st_mode & 0222) != 0 && ::access(name.constData(), W_OK) == 0;
}

}  // namespace

// Answers whether the project may be written. A positive answer from the folder probe is
// remembered until setPath(), while a negative one is probed again on the next call.
bool ProjectData::acquireLock()
{
    const QFileInfo file(path_);
    // A project file that cannot be written is read-only however writable its folder is.
    // Asked every time: it costs no file. A legacy file is only read; its project is new.
    if (file.suffix().compare(QLatin1String("h5"), Qt::CaseInsensitive) == 0 && !fileTakesWrites(path_))
        return false;
    if (writeAccess_)
        return true;
    writeAccess_ = false;
    // For /data/pit.h5 the probe name is /data/~pit. If a file of exactly that name exists, access
    // is refused without trying the folder.
    const QString probe =
        QDir::toNativeSeparators(file.absolutePath() + QDir::separator() + QStringLiteral("~") + file.baseName());
    if (!QFileInfo::exists(probe)) {
        // Qt adds a random ending to the template and deletes the file when the object leaves this
        // block. What remains is the knowledge that the folder accepts new files.
        QTemporaryFile temporary(probe);
        if (temporary.open())
            writeAccess_ = true;
    }
    return writeAccess_;
}

// Writes the project and its first model if something was marked as changed. False means there was
// nothing to do; true means the updates were requested, not that their outcome was checked.
bool ProjectData::saveIfModified()
{
    if (!database_ || !modified_)
        return false;
    modified_ = false;
    // Asking without a particular id may wrap the models if none are yet, and it makes the first
    // model the current one.
    QSharedPointer<ModelFileWrapper> model = getModel(0);
    database_->updateProject();
    if (model)
        database_->updateModel(model->getModelId());
    return true;
}

bool ProjectData::saveProject()
{
    modified_ = true;
    return saveIfModified();
}

bool ProjectData::importPartialProject(std::shared_ptr<oldb::IProject> source, const oldb::Selection& selection,
                                       QString* refusal)
{
    // The wrapper writes the reason for a refusal into the caller's string. Listeners are told to
    // refresh whether or not the import succeeded.
    const bool imported = database_ && database_->importPartialProject(std::move(source), selection, refusal);
    emit projectUpdated();
    return imported;
}

// ---------------------------------------------------------------- models

QSharedPointer<ModelFileWrapper> ProjectData::getModel(int modelId)
{
    // A valid id is just looked up and gives null if it is not wrapped. Without one the call does
    // more: it opens a closed project, wraps the models if needed and selects the first.
    if (!isInvalidId(modelId))
        return models_.value(modelId);
    if (!database_ && !openProject())
        return nullptr;
    if (models_.isEmpty() && database_)
        createModelWrappers(database_->getModels());
    if (models_.isEmpty())
        return nullptr;
    currentModelId_ = models_.firstKey();
    return models_.first();
}

QString ProjectData::getModelName(int modelId)
{
    int id = modelId;
    // Unlike getModel(), asking for a name loads nothing and leaves the selection alone. It falls
    // back to the current model, then to the first one, then to an empty name.
    if (isInvalidId(id))
        id = !isInvalidId(currentModelId_) ? currentModelId_ : (models_.isEmpty() ? 0 : models_.firstKey());
    QSharedPointer<ModelFileWrapper> model = models_.value(id);
    return model ? model->getName() : QString();
}

int ProjectData::currentModelId() const
{
    return currentModelId_;
}

void ProjectData::setCurrentModelId(int modelId)
{
    currentModelId_ = modelId;
}

void ProjectData::modelUpdated()
{
    emit updatedModel();
}

// ---------------------------------------------------------------- trees

std::shared_ptr<oldb::ITree> ProjectData::tree(Id treeId) const
{
    // The existence test comes first, so an unknown id or a closed project gives null rather than
    // a call to getTree().
    return database_ && database_->hasTree(treeId) ? database_->getTree(treeId) : nullptr;
}

Id ProjectData::createTree(const QString& name)
{
    if (!database_)
        return 0;
    const Id id = database_->createTree(name);
    emit insertTree(id);
    return id;
}

void ProjectData::renameTree(const QString& currentName, const QString& newName)
{
    if (!database_)
        return;
    // Names are compared exactly, and if two trees share the name the first in the database's
    // order is renamed.
    const Id id = findTreeByName(currentName);
    if (isInvalidId(id)) {
        emit showWarning(QStringLiteral("Erro rename tree"), QStringLiteral("Invalid name for tree"));
        return;
    }
    renameTree(id, newName);
}

bool ProjectData::renameTree(Id treeId, const QString& newName)
{
    const QString title = QStringLiteral("Error rename tree");
    if (!database_ || !treeInfo(treeId)) {
        emit showWarning(title, QStringLiteral("Decision tree not found"));
        return false;
    }
    // Trimming is for the test alone: a name of blanks is refused, but one with blanks around it
    // is stored as given.
    if (newName.trimmed().isEmpty()) {
        emit showWarning(title, QStringLiteral("Invalid name for tree"));
        return false;
    }
    try {
        std::shared_ptr<oldb::ITree> t = database_->project->getTree(treeId);
        // The current settings are read, one field is changed and the whole record is written
        // back, so the tree's sort settings survive the rename.
        oldb::TreeSettings settings = t->getSettings();
        settings.name = utf8(newName);
        t->setSettings(settings);
        t->push();
        return true;
    } catch (...) {
        emit showWarning(title, failure::currentText(CodeSpacing::Spaced));
        return false;
    }
}

void ProjectData::eraseTree(Id treeId)
{
    if (database_)
        database_->eraseTree(treeId);
}

bool ProjectData::moveTree(int from, int to)
{
    if (!database_)
        return false;
    std::vector<Id> ids = database_->getTrees();
    if (from < 0 || to < 0 || from >= int(ids.size()) || to >= int(ids.size()))
        return false;
    try {
        const Id moved = ids[size_t(from)];
        ids.erase(ids.begin() + from);
        // The target counts positions after the tree has been taken out. With ids 10, 20, 30, 40,
        // moving 0 to 2 first leaves 20, 30, 40 and then gives 20, 30, 10, 40, so the moved tree
        // ends up at index 2. Moving to the last index appends it.
        ids.insert(ids.begin() + to, moved);
        database_->project->reorderTrees(ids);
        modified_ = true;
        saveIfModified();
        return true;
    } catch (...) {
        emit showWarning(QStringLiteral("Error move tree"), failure::currentText(CodeSpacing::Spaced));
        return false;
    }
}

QList<Id> ProjectData::getTreeIds() const
{
    QList<Id> ids;
    if (database_)
        for (Id id : database_->getTrees())
            ids << id;
    return ids;
}

QStringList ProjectData::getTreeNames() const
{
    QStringList names;
    // A tree that cannot be read still adds an empty name, so positions here match those in
    // getTreeIds().
    for (Id id : getTreeIds())
        names << getTreeName(id);
    return names;
}

QString ProjectData::getTreeName(Id treeId) const
{
    const auto info = treeInfo(treeId);
    return info ? fromUtf8(info->name) : QString();
}

Id ProjectData::findTreeByName(const QString& name) const
{
    for (Id id : getTreeIds())
        if (getTreeName(id) == name)
            return id;
    return 0;
}

Id ProjectData::findTreeOfScenario(Id scenarioId) const
{
    for (Id id : getTreeIds()) {
        // The try block sits inside the loop so that one unreadable tree does not end the search
        // through the others.
        try {
            std::shared_ptr<oldb::ITree> t = tree(id);
            if (t && t->hasScenario(scenarioId))
                return id;
        } catch (...) {
        }
    }
    return 0;
}

// The shared reader behind the name and sort getters. An invalid id, an absent tree and a failed
// read all give an empty optional, which those getters turn into an empty string or 0.
std::optional<oldb::TreeInfo> ProjectData::treeInfo(Id treeId) const
{
    if (isInvalidId(treeId))
        return std::nullopt;
    try {
        std::shared_ptr<oldb::ITree> t = tree(treeId);
        return t ? std::optional<oldb::TreeInfo>(t->getInfo()) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

int64_t ProjectData::getTreeSortOrder(Id treeId) const
{
    const auto info = treeInfo(treeId);
    return info ? int64_t(info->sortOrder) : 0;
}

int64_t ProjectData::getTreeSortColumn(Id treeId) const
{
    const auto info = treeInfo(treeId);
    return info ? int64_t(info->orderBy) : 0;
}

void ProjectData::updateTreeSort(Id treeId, int64_t column, int64_t sortOrder)
{
    if (isInvalidId(treeId) || !database_)
        return;
    try {
        std::shared_ptr<oldb::ITree> t = database_->project->getTree(treeId);
        // Reading the settings first keeps the tree's name, which shares the record with the sort
        // column and order.
        oldb::TreeSettings settings = t->getSettings();
        settings.orderBy = uint64_t(column);
        settings.sortOrder = oldb::SortOrder(sortOrder);
        t->setSettings(settings);
        t->push();
    } catch (...) {
        emit showWarning(QStringLiteral("Error update tree order"), failure::currentText(CodeSpacing::Spaced));
    }
}

// ---------------------------------------------------------------- scenarios

SharedScenario ProjectData::newScenarioState(Id treeId, Id scenarioId)
{
    // The project is the QObject parent and the shared pointer is an owner as well. That is why
    // releaseScenario() must clear the parent before the project dies. The new state is not cached
    // here; callers put it in scenarios_.
    SharedScenario state(new ScenarioData(this, database_, treeId, scenarioId), &QObject::deleteLater);
    state->setupConstraints();
    return state;
}

SharedScenario ProjectData::getScenario(Id treeId, Id scenarioId)
{
    // The database is asked before the cache, so a state left over from a scenario that no longer
    // exists is not handed out.
    if (!database_ || !database_->hasScenario(treeId, scenarioId))
        return nullptr;
    // Looking up with value() adds no empty entry for an unknown tree. Callers asking for the same
    // scenario share one state, so they see each other's changes.
    SharedScenario existing = scenarios_.value(treeId).value(scenarioId);
    if (existing)
        return existing;
    SharedScenario state = newScenarioState(treeId, scenarioId);
    scenarios_[treeId].insert(scenarioId, state);
    return state;
}

SharedScenario ProjectData::findScenarioByName(const QString& name)
{
    for (Id treeId : getTreeIds())
        for (Id scenarioId : getScenarioIds(treeId)) {
            // Goes through getScenario(), so a state is created and cached for the scenarios
            // visited up to the match. getScenarioNames() is the lighter way to test whether a
            // name is taken.
            SharedScenario state = getScenario(treeId, scenarioId);
            if (state && state->getName() == name)
                return state;
        }
    return nullptr;
}

QStringList ProjectData::getScenarioNames() const
{
    QStringList names;
    for (Id treeId : getTreeIds()) {
        // A scenario that throws ends the list for its own tree; names already gathered stay, and
        // the next tree is still read.
        try {
            std::shared_ptr<oldb::ITree> t = tree(treeId);
            if (!t)
                continue;
            for (Id scenarioId : t->getScenarioIds())
                names << fromUtf8(t->getScenario(scenarioId)->getInfo().name);
        } catch (...) {
        }
    }
    return names;
}

QList<Id> ProjectData::getScenarioIds(Id treeId) const
{
    QList<Id> ids;
    try {
        // Ids come from the tree's list without opening the scenarios, so one that cannot be read
        // is still included. removeScenario() depends on this.
        if (std::shared_ptr<oldb::ITree> t = tree(treeId))
            for (Id id : t->getScenarioIds())
                ids << id;
    } catch (...) {
    }
    return ids;
}

bool ProjectData::saveScenario(Id treeId, Id scenarioId)
{
    SharedScenario state = getScenario(treeId, scenarioId);
    return state && state->save();
}

void ProjectData::setCurrentScenario(Id treeId, Id scenarioId)
{
    // The ids are recorded even if no state can be obtained for them; in that case no connections
    // are made.
    currentTreeId_ = treeId;
    currentScenarioId_ = scenarioId;
    SharedScenario state = getScenario(treeId, scenarioId);
    if (!state)
        return;
    // Selecting the same scenario again must not double its connections, or one run request would
    // be queued twice. Scenarios selected earlier keep theirs, which lets a batch have several
    // connected at once.
    disconnect(state.data(), nullptr, this, nullptr);
    connect(state.data(), &ScenarioData::sendToQueue, this, &ProjectData::enqueue);
    connect(state.data(), &ScenarioData::callRunSBC, this, &ProjectData::runSBC);
    connect(state.data(), &ScenarioData::callRunPushbacks, this, &ProjectData::runPushbacks);
    disconnect(this, nullptr, state.data(), nullptr);
    connect(this, &ProjectData::updatedModel, state.data(), &ScenarioData::updatedModel);
}

Id ProjectData::currentScenarioId() const
{
    return currentScenarioId_;
}

Id ProjectData::currentTreeId() const
{
    return currentTreeId_;
}

SharedScenario ProjectData::createScenario(Id treeId, const QString& name)
{
    if (!database_)
        return nullptr;
    if (name.isEmpty()) {
        qDebug() << "Invalid scenario name";
        return nullptr;
    }
    if (isInvalidId(treeId) || !database_->hasTree(treeId))
        return nullptr;
    // Names must be unique across the whole project, not just within the tree.
    if (getScenarioNames().contains(name))
        return nullptr;
    const Id id = database_->createScenario(name, treeId);
    if (isInvalidId(id))
        return nullptr;
    SharedScenario state = newScenarioState(treeId, id);
    scenarios_[treeId].insert(id, state);
    // A new scenario starts with one open period range, so it can validate and run.
    if (state->getRanges())
        state->getRanges()->ensureFirstRange();
    // If the save fails the state is still cached and returned, but it does not become the current
    // scenario.
    if (state->save()) {
        modified_ = true;
        saveIfModified();
        setCurrentScenario(treeId, id);
    }
    emit projectUpdated();
    return state;
}

// Copies a scenario in one of three ways. A plain copy takes the given name and is saved; one with
// results keeps the name the database gave it; one for editing must get its name or the whole copy
// is undone. Null means that no copy was kept.
SharedScenario ProjectData::copyScenario(Id scenarioId, Id sourceTreeId, const QString& name, Id destinationTreeId,
                                         bool copyResult, bool forEditing)
{
    const QString failed = QStringLiteral("Copy Scenario Failed");
    if (!database_) {
        emit showWarning(failed, QStringLiteral("Project data could not be loaded"));
        return nullptr;
    }
    if (isInvalidId(destinationTreeId)) {
        emit showWarning(failed, QStringLiteral("Invalid destination tree"));
        return nullptr;
    }
    if (isInvalidId(sourceTreeId)) {
        emit showWarning(failed, QStringLiteral("Source decision tree not found"));
        return nullptr;
    }
    if (isInvalidId(scenarioId)) {
        emit showWarning(failed, QStringLiteral("Source scenario not found"));
        return nullptr;
    }
    if (!copyResult && name.isEmpty()) {
        emit showWarning(failed, QStringLiteral("Scenario name cannot be empty"));
        return nullptr;
    }
    // Remembers the copy for the catch block below: once it is nonzero, an exception means there
    // is a scenario in the database to erase.
    Id created = 0;
    try {
        if (!database_->hasScenario(sourceTreeId, scenarioId)) {
            emit showWarning(failed, QStringLiteral("Source scenario not found"));
            return nullptr;
        }
        if (!copyResult && findScenarioByName(name)) {
            emit showWarning(failed, QStringLiteral("Scenario '") + name + QStringLiteral("' already exists"));
            qDebug() << "Copy scenario failed: Scenario" << name << "already exists";
            return nullptr;
        }
        created = database_->copyScenario(scenarioId, sourceTreeId, destinationTreeId, copyResult);
        if (isInvalidId(created)) {
            created = 0;
            emit showWarning(failed, QStringLiteral("Unable to create scenario copy"));
            return nullptr;
        }
        if (!copyResult) {
            try {
                std::shared_ptr<oldb::IScenario> copy = database_->project->getTree(destinationTreeId)->getScenario(created);
                oldb::ScenarioSettings settings = copy->getSettings();
                settings.name = utf8(name);
                copy->setSettings(settings);
            } catch (...) {
                // Rethrowing reaches the outer handler, which erases the copy. A plain copy is
                // kept under the database's name, with a warning.
                if (forEditing)
                    throw;
                qDebug().noquote() << "Copy scenario rename failed: " + failure::currentText();
                emit showWarning(QStringLiteral("Copy Scenario Warning"),
                                 QStringLiteral("Scenario copied, but the selected name could not be applied."));
            }
        }
        SharedScenario state = newScenarioState(destinationTreeId, created);
        if (forEditing) {
            state->setReportFile(QString());
            state->getScenarioWrapper()->getScenario()->push();
        }
        scenarios_[destinationTreeId].insert(created, state);
        // The conditions are tested left to right, so save() runs just for a plain copy without
        // results. If it fails the copy stays, but it is not made current.
        if (forEditing || copyResult || state->save()) {
            modified_ = true;
            saveIfModified();
            setCurrentScenario(destinationTreeId, created);
        } else {
            emit showWarning(QStringLiteral("Copy Scenario Warning"), QStringLiteral("Scenario copied but file save failed"));
        }
        emit projectUpdated();
        return state;
    } catch (...) {
        emit showWarning(failed, failure::currentText(CodeSpacing::Spaced));
        if (created) {
            // Nothing of a failed copy stays: neither the scenario nor its state.
            if (SharedScenario state = scenarios_.value(destinationTreeId).value(created)) {
                scenarios_[destinationTreeId].remove(created);
                releaseScenario(state);
            }
            database_->eraseScenario(created, destinationTreeId);
        }
        return nullptr;
    }
}

// A move is a copy followed by removal of the source, so the scenario gets a new id, which is
// returned; 0 means it was not moved. Copying first means a failed copy leaves the source
// untouched.
Id ProjectData::moveScenario(Id scenarioId, Id sourceTreeId, Id destinationTreeId, bool copyResult)
{
    if (isInvalidId(sourceTreeId) || isInvalidId(destinationTreeId) || !database_)
        return 0;
    try {
        if (!database_->hasTree(sourceTreeId) || !database_->hasTree(destinationTreeId) ||
            !database_->hasScenario(sourceTreeId, scenarioId))
            return 0;
        const Id created = database_->copyScenario(scenarioId, sourceTreeId, destinationTreeId, copyResult);
        if (isInvalidId(created))
            return 0;
        // Read now, because the source is gone after the next step.
        const std::string name = database_->getTree(sourceTreeId)->getScenario(scenarioId)->getInfo().name;
        removeScenario(scenarioId, sourceTreeId);
        // removeScenario() returns nothing, so the database is asked whether the source went. If
        // it was refused, the copy is erased again to avoid leaving the scenario in both trees.
        if (database_->hasScenario(sourceTreeId, scenarioId)) {
            if (database_->hasScenario(destinationTreeId, created))
                database_->eraseScenario(created, destinationTreeId);
            return 0;
        }
        // The database gave the copy a name of its own while the source existed; a
        // moved scenario keeps its name.
        std::shared_ptr<oldb::IScenario> copy = database_->getTree(destinationTreeId)->getScenario(created);
        oldb::ScenarioSettings settings = copy->getSettings();
        settings.name = name;
        copy->setSettings(settings);
        copy->push();
        scenarios_[destinationTreeId].insert(created, newScenarioState(destinationTreeId, created));
        modified_ = true;
        saveIfModified();
        emit projectUpdated();
        return created;
    } catch (...) {
        emit showWarning(QStringLiteral("Error move scenario"), failure::currentText(CodeSpacing::Spaced));
        return 0;
    }
}

// Removes the scenario from the queue, the database and the cache, in that order. A refusal by the
// database stops it there, with the cached state still in use. A scenario that is no longer listed
// still has its state cleaned up and its removal announced.
void ProjectData::removeScenario(Id scenarioId, Id treeId)
{
    if (!database_)
        return;
    // Taken out of the queue first, since a queued scenario may be one the database declines to
    // erase.
    if (queueManager_) {
        const int index = queuePosition(treeId, scenarioId);
        if (index >= 0)
            queueManager_->removeAt(index);
    }
    // By the tree's own list: a scenario that cannot be read is listed all the same,
    // and the planner must be able to remove it.
    const auto listed = [&] {
        return database_->hasScenario(treeId, scenarioId) || getScenarioIds(treeId).contains(scenarioId);
    };
    if (listed()) {
        database_->eraseScenario(scenarioId, treeId);
        // Asked a second time because the erase call's result is not used here: still being listed
        // is what shows a refusal.
        if (listed()) {
            emit showWarning(QStringLiteral("Delete Scenario Failed"),
                             QStringLiteral("The scenario could not be removed. It may still be required by "
                                            "queued scenarios or scenarios with results."));
            return;
        }
    }
    if (currentScenarioId_ == scenarioId) {
        currentTreeId_ = 0;
        currentScenarioId_ = 0;
    }
    if (SharedScenario state = scenarios_.value(treeId).value(scenarioId)) {
        // The local shared pointer keeps the state alive between leaving the map and being
        // released.
        scenarios_[treeId].remove(scenarioId);
        releaseScenario(state);
    }
    modified_ = true;
    saveIfModified();
    emit scenarioRemoved(treeId, scenarioId);
}

// ---------------------------------------------------------------- destinations

bool ProjectData::removeUnusedDestination(Id destinationId)
{
    if (!isOpen())
        return false;
    try {
        // The database refuses a destination that any scenario holds.
        if (!database_->project->eraseDestination(destinationId))
            return false;
    } catch (...) {
        emit showWarning(QStringLiteral("Error remove destination"), failure::currentText(CodeSpacing::Spaced));
        return false;
    }
    modified_ = true;
    saveIfModified();
    return true;
}

// ---------------------------------------------------------------- run queue

QSharedPointer<QueueManager> ProjectData::queueManager()
{
    // The queue is made on first use. The query methods below test the pointer instead of calling
    // this, so merely asking for a count or position does not create one.
    if (!queueManager_) {
        // No QObject parent: pages may hold the queue a little longer than the project.
        queueManager_ = QSharedPointer<QueueManager>::create(nullptr, this, 1);
        disconnect(queueManager_.data(), nullptr, this, nullptr);
        connect(queueManager_.data(), &QueueManager::queueChanged, this, &ProjectData::forwardEnqueue);
        connect(queueManager_.data(), &QueueManager::itemRemoved, this, &ProjectData::forwardDequeue);
        connect(queueManager_.data(), &QueueManager::executionCompleted, this, &ProjectData::completedWithSucess,
                Qt::UniqueConnection);
    }
    return queueManager_;
}

int ProjectData::queueCount() const
{
    return queueManager_ ? queueManager_->count() : 0;
}

int ProjectData::completedCount() const
{
    return queueManager_ ? queueManager_->completedCount() : 0;
}

bool ProjectData::isRunning() const
{
    return queueManager_ && queueManager_->isRunning();
}

int ProjectData::queuePosition(Id treeId, Id scenarioId) const
{
    if (!queueManager_)
        return -1;
    // A scenario is identified by tree and id together. The result is an index for removeAt(),
    // valid until the queue next changes; -1 means not queued.
    for (int i = 0, n = queueManager_->count(); i < n; ++i) {
        const oldb::QueueItemData entry = queueManager_->entryAt(i);
        if (entry.treeId == treeId && entry.scenarioId == scenarioId)
            return i;
    }
    return -1;
}

int ProjectData::queuePriority(int index) const
{
    return queueManager_ ? queueManager_->priorityAt(index) : 1;
}

SharedScenario ProjectData::queuedScenarioAt(int index) const
{
    return queueManager_ ? queueManager_->scenarioAt(index) : nullptr;
}

void ProjectData::removeFromQueue(int index)
{
    if (queueManager_)
        queueManager_->removeAt(index);
}

bool ProjectData::isScenarioQueuedOrRunning(Id treeId, Id scenarioId)
{
    // A scenario without a state cannot be queued or run: it locks nothing, so its tree
    // can still be deleted.
    SharedScenario state = getScenario(treeId, scenarioId);
    return state && state->isQueuedOrRunning();
}

void ProjectData::enqueue()
{
    // Works just as a slot: the scenario to queue is whoever sent the signal. Called directly
    // there is no sender, and nothing happens.
    auto* state = qobject_cast<ScenarioData*>(sender());
    if (!state)
        return;
    queueManager()->enqueue(state->getTreeId(), state->getScenarioId(), 2);
    emit forwardEnqueue();
}

void ProjectData::completedWithSucess(Id treeId, Id scenarioId)
{
    SharedScenario state = getScenario(treeId, scenarioId);
    // The scenario may have been removed between the end of its run and this call, in which case
    // no listener is told of it.
    if (!state || state->isRemoved())
        return;
    emit scenarioCompleted(treeId, scenarioId);
    emit forwardEnqueue();
    emit projectUpdated();
}

void ProjectData::removeCompleted()
{
    if (queueManager_)
        queueManager_->cleanupCompletedScenarios();
}

// Checks the scenario in the database before creating a state for it, then starts the run through
// that state. Each refusal before that point has its own warning.
void ProjectData::runSBC(Id treeId, Id scenarioId)
{
    const QString title = QStringLiteral("Run Super Best Case");
    std::shared_ptr<oldb::ITree> t = tree(treeId);
    if (!t) {
        emit showWarning(title, QStringLiteral("Invalid tree ID, try again!"));
        return;
    }
    try {
        if (!t->hasScenario(scenarioId)) {
            emit showWarning(title, QStringLiteral("Invalid scenario ID, try again!"));
            return;
        }
        std::shared_ptr<oldb::IScenario> scenario = t->getScenario(scenarioId);
        for (oldb::Period from : scenario->getPeriodFroms()) {
            const double offset = scenario->getPeriodSettings(from).timeframe - 1.0;
            // The duration may differ from one year by rounding: 1.00005 gives an offset of
            // 0.00005 and passes, while 0.5 gives -0.5 and is refused. One unsuitable period is
            // enough to stop the run.
            if (offset < -0.0001 || offset >= 0.0001) {
                emit showWarning(title, QStringLiteral("Requirement: All timeframes must have a duration of 1 year."));
                return;
            }
        }
    } catch (...) {
        emit showWarning(title, failure::currentText(CodeSpacing::Spaced));
        return;
    }
    SharedScenario state = getScenario(treeId, scenarioId);
    if (!state)
        return;
    // on_run_clicked() takes no arguments, so the kind of run has to be set on the state
    // beforehand.
    state->setRunMode(ScenarioData::ModeSuperBestCase);
    if (state->getStatus() == ScenarioData::Ready)
        state->on_run_clicked();
    else
        emit showWarning(QStringLiteral("Run Super best case"),
                         QStringLiteral("Check status of the scenario on decision tree.\n"));
}

void ProjectData::runPushbacks()
{
    // Pushback runs are started from their own wizard, not from here.
}

void ProjectData::setProgressBar(double value)
{
    lastProgress_ = value;
    emit sendProgressBar(value);
}

void ProjectData::setInfoProgress(const QString& info)
{
    emit sendInfoProgress(info);
}

void ProjectData::forwardWarning(const QString& title, const QString& msg)
{
    emit showWarning(title, msg);
}

// Prepares the listed scenarios of one tree and then queues them. Both passes lie between
// beginBatch() and endBatch(), and each exit after the batch begins must call endBatch().
void ProjectData::runScenariosFromBatch(const QList<Id>& scnList, Id treeId)
{
    QSharedPointer<QueueManager> queue = queueManager();
    queue->beginBatch();
    try {
        QList<SharedScenario> prepared;
        // Preparing is a pass of its own, so an exception here leaves none of the batch queued.
        // For ids 4, 9, 7 with 9 not in the tree, 4 and 7 are prepared and 9 is skipped silently.
        for (Id scenarioId : scnList) {
            SharedScenario state = getScenario(treeId, scenarioId);
            if (!state)
                continue;
            // Makes the connections to this project that a run request travels through. As a side
            // effect, the last listed scenario that has a state stays current after the batch.
            setCurrentScenario(treeId, scenarioId);
            state->setRunMode(ScenarioData::ModePlainRun);
            if (state->prepareRun(true))
                prepared << state;
        }
        for (const SharedScenario& state : prepared)
            state->enqueuePreparedRun();
    } catch (const std::exception& e) {
        queue->endBatch();
        emit showWarning(QStringLiteral("Run Batch"), QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        queue->endBatch();
        emit showWarning(QStringLiteral("Run Batch"), QStringLiteral("Unable to prepare scenarios for execution."));
        return;
    }
    queue->endBatch();
    emit projectUpdated();
}
