/*
 * Turns calls from the Qt side into oldb calls: text goes in and comes back as UTF-8, and
 * exceptions end as return values with a debug line or a `warning` signal, apart from the two
 * methods that rethrow. The open, create and `setProject` operations fill the shared state,
 * `project` and `path_`, and must succeed before the rest can do useful work. Methods that go
 * through `opened` treat a closed project like any other failure. Long database operations get
 * `callbacks`, which lead back into the static functions at the end; these emit signals and poll
 * the cancel flag under the mutex.
 */
#include "data/oldbWrapper.h"

#include "data/FailureText.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <stdexcept>

using failure::CodeSpacing;
using oldb::Id;

namespace {

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString fromUtf8(const std::string& text)
{
    // The size is passed along so that text holding a zero byte is not cut short there.
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Anchors a relative path at the current directory, whether or not the file exists. Links stay as
// they are, so compare two files with `fileIdentity`, not with this.
QString absolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

/// The file as this file system names it: links and "." or ".." resolved where the
/// file exists, so two spellings of one file compare equal and different files never
/// do (names are compared with their case, as Linux does).
QString fileIdentity(const QString& path)
{
    const QFileInfo info(path);
    // Qt gives an empty canonical path for a file that does not exist; the absolute path then
    // stands in, so a missing file still has a name to compare.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

void logFailure(const QString& title, const QString& text)
{
    qDebug().noquote() << title + text;
}

/// A query: its result, or the neutral value after the debug line title + error text.
template <class T, class F>
T logged(const QString& title, T fallback, F&& query)
{
    // T is deduced from the fallback, so the query's result must convert to the fallback's type.
    // The text is fetched inside the handler because `currentText` is given no exception and
    // depends on the one being handled.
    try {
        return query();
    } catch (...) {
        logFailure(title, failure::currentText());
        return fallback;
    }
}

}  // namespace

oldbWrapper::oldbWrapper(QObject* parent, const QString& path, bool* cancelFlag, bool openNow)
    : QObject(parent),
      ProgressHelper(this, &oldbWrapper::onProgress, &oldbWrapper::onInfo, &oldbWrapper::isAborted, {}, {}),
      path_(path),
      cancelFlag_(cancelFlag)
{
    // Opening waits for the constructor body because the callbacks use the cancel flag and the
    // mutex, which exist only after the initializers. A warning emitted here comes before the
    // creator can connect to this object; to receive it, pass false, connect, then call
    // `openProject`. Otherwise a null `project` tells of the failure.
    if (openNow)
        openProject();
}

oldbWrapper::~oldbWrapper() = default;

oldb::IProject& oldbWrapper::opened() const
{
    // The exception lands in the calling operation's own handler and so appears under that
    // operation's title. The returned reference is borrowed from `project`: do not keep it across
    // an open, a create or `setProject`.
    if (!project)
        throw std::runtime_error("no project is open");
    return *project;
}

// ---------------------------------------------------------------- project

bool oldbWrapper::openProject()
{
    const QFileInfo info(path_);
    const QString suffix = info.suffix();
    // The suffix is the part after the last dot, and the match is by content and case. The empty
    // name passed on makes `createProject` take the file's base name.
    if (suffix.contains(QLatin1String("h5"))) {
        const QString absolute = info.absoluteFilePath();
        return info.exists() ? readProject(absolute) : createProject(absolute, QString());
    }
    if (suffix.contains(QLatin1String("kvprj"))) {
        // For "/data/pit.kvprj" the candidate is "/data/pit.h5". If that is missing, the result is
        // false without a warning and `path_` still names the legacy file.
        const QString candidate =
            QDir::toNativeSeparators(info.absolutePath() + QDir::separator() + info.baseName() + ".h5");
        const QFileInfo h5(candidate);
        if (!h5.exists())
            return false;
        path_ = h5.absoluteFilePath();
        return readProject(path_);
    }
    return false;
}

bool oldbWrapper::createProject(const QString& path, const QString& name)
{
    try {
        // An empty `path_` is filled before the attempt, so it names the requested file even when
        // creation fails. A `path_` already set is replaced only after success.
        if (!path.isEmpty() && path_.isEmpty())
            path_ = path;
        // Without a name, "/data/pit.h5" yields the project name "pit".
        const QString projectName = name.isEmpty() ? QFileInfo(path).baseName() : name;
        // The assignment happens only if creation returns; when it throws, the project that was
        // open stays open.
        project = oldb::createProject(utf8(absolutePath(path)), utf8(projectName), &callbacks);
        if (!path.isEmpty() && path != path_)
            path_ = path;
        return true;
    } catch (...) {
        emit warning(QStringLiteral("Error create project: "), failure::currentText());
        return false;
    }
}

bool oldbWrapper::readProject(const QString& path)
{
    try {
        // An empty argument means the path already remembered. When both are empty the result is
        // false with no warning, since no read was tried.
        const QString given = path.isEmpty() ? path_ : path;
        if (given.isEmpty())
            return false;
        const QString absolute = absolutePath(given);
        // Keeping the object matters: others may hold the same shared pointer, and a second read
        // would leave them working on a different object than this wrapper. The open project's own
        // path goes into `path_`, not the spelling the caller used.
        if (project) {
            const QString openPath = fromUtf8(project->getInfo().filePath);
            if (fileIdentity(openPath) == fileIdentity(absolute)) {
                path_ = absolutePath(openPath);
                return true;
            }
        }
        // If the read throws, both `project` and `path_` keep their former values, as each is
        // assigned only afterwards.
        project = oldb::readProject(utf8(absolute), &callbacks);
        path_ = absolutePath(fromUtf8(project->getInfo().filePath));
        return true;
    } catch (...) {
        emit warning(QStringLiteral("Error read project: "), failure::currentText(CodeSpacing::Spaced));
        return false;
    }
}

QString oldbWrapper::readProjectName(const QString& path)
{
    // The path is remembered before the read and without opening anything, so a later
    // `readProject` with an empty path goes to this file, even if reading its name failed.
    if (!path.isEmpty())
        path_ = path;
    try {
        return fromUtf8(oldb::readProjectName(utf8(absolutePath(path))));
    } catch (...) {
        emit warning(QStringLiteral("Error read project: "), failure::currentText(CodeSpacing::Spaced));
        // A file that exists but whose name cannot be read is shown by its base name, "pit" for
        // "/data/pit.h5"; a missing file gives an empty string. The warning has been emitted
        // either way.
        const QFileInfo info(path_);
        return info.exists() ? info.baseName() : QString();
    }
}

void oldbWrapper::setProject(std::shared_ptr<oldb::IProject> newProject)
{
    // Null closes the project here but leaves `path_`, so `readProject` with an empty path can
    // open the same file again.
    project = std::move(newProject);
    if (project)
        path_ = absolutePath(fromUtf8(project->getInfo().filePath));
}

QString oldbWrapper::getProjectPath() const
{
    return path_;
}

QString oldbWrapper::getName()
{
    // Having no project is an ordinary state for this query, so it is answered before `opened`
    // could throw and leave a debug line.
    if (!project)
        return QString();
    return logged(QStringLiteral("Error get name: "), QString(), [&] { return fromUtf8(opened().getInfo().name); });
}

void oldbWrapper::updateProject()
{
    try {
        opened().push();
    } catch (...) {
        emit warning(QStringLiteral("Error update project: "), failure::currentText());
    }
}

bool oldbWrapper::exportPartialProject(const QString& filePath, const Selection& selection)
{
    // Each handler emits one warning and then falls through to the common `return false`; they
    // differ in what they write to the debug output.
    const QString title = QStringLiteral("Error export partial project: ");
    try {
        opened().exportTo(utf8(filePath), selection);
        return true;
    } catch (const oldb::IException& e) {
        qDebug().noquote() << QString::fromStdString(e.message());
        emit warning(title, failure::currentText());
    } catch (const std::exception& e) {
        emit warning(title, QString::fromUtf8(e.what()));
        logFailure(title, QString::fromUtf8(e.what()));
    } catch (...) {
        qDebug() << "unknown error.";
        emit warning(title, failure::currentText());
    }
    return false;
}

bool oldbWrapper::importPartialProject(std::shared_ptr<oldb::IProject> source, const Selection& selection,
                                       QString* refusal)
{
    try {
        opened().importFrom(std::move(source), selection);
        return true;
    } catch (const oldb::IException& e) {
        // Refused before anything was written: the caller says so in its result box.
        const bool refused = e.code() == oldb::ErrorCode::INVALID_ARGUMENT || e.code() == oldb::ErrorCode::UNKNOWN_ID;
        // Both conditions are needed: with a null `refusal` even a refused import ends in the
        // warning. The string is written only here, so a caller that tells a refusal from a warned
        // failure by its text must pass it in empty.
        if (refusal && refused) {
            *refusal = fromUtf8(e.message());
            return false;
        }
        emit warning(QStringLiteral("Error export partial project: "), failure::currentText());
        return false;
    } catch (...) {
        // The import reports under the export's title: one dialog serves both.
        emit warning(QStringLiteral("Error export partial project: "), failure::currentText());
        return false;
    }
}

// ---------------------------------------------------------------- trees and scenarios

std::vector<Id> oldbWrapper::getTrees()
{
    return logged(QStringLiteral("Error get trees: "), std::vector<Id>{}, [&] { return opened().getTreeIds(); });
}

bool oldbWrapper::hasTree(Id treeId)
{
    return logged(QStringLiteral("Error get tree: "), false, [&] { return opened().hasTree(treeId); });
}

std::shared_ptr<oldb::ITree> oldbWrapper::getTree(Id treeId)
{
    try {
        // Asking first gives an unknown id its own debug line instead of an exception. Both
        // failures return null, so callers must check the pointer.
        if (opened().hasTree(treeId))
            return opened().getTree(treeId);
        qDebug() << "Error get tree: tree not found!";
        return {};
    } catch (...) {
        logFailure(QStringLiteral("Error get tree: "), failure::currentText());
        return {};
    }
}

Id oldbWrapper::createTree(const QString& name)
{
    try {
        // Creating emits no `updateDataBase`; within this class only the erase operations do.
        return oldb::createTree(project, utf8(name));
    } catch (...) {
        emit warning(QStringLiteral("Error create tree: "), failure::currentText());
        return 0;
    }
}

void oldbWrapper::eraseTree(Id treeId)
{
    try {
        oldb::eraseTree(project, treeId);
    } catch (...) {
        emit warning(QStringLiteral("Error erase tree: "), failure::currentText());
        return;
    }
    // Sent after the try block, so listeners query a database that no longer has the tree, and an
    // exception from a slot is not reported as a failed erase.
    emit updateDataBase();
}

bool oldbWrapper::hasScenario(Id treeId, Id scenarioId)
{
    try {
        // The tree is tested first so that an unknown tree is a plain false with no debug line.
        if (!opened().hasTree(treeId))
            return false;
        return opened().getTree(treeId)->hasScenario(scenarioId);
    } catch (...) {
        logFailure(QStringLiteral("Error get tree: "), failure::currentText());
        return false;
    }
}

Id oldbWrapper::createScenario(const QString& name, Id treeId)
{
    try {
        return oldb::createScenario(project, treeId, utf8(name));
    } catch (...) {
        emit warning(QStringLiteral("Error create scenario: "), failure::currentText());
        return 0;
    }
}

// The scenario id comes first here and in `eraseScenario`, while `hasScenario` and the result
// methods take the tree first. Both are plain `Id` values, so the compiler does not notice a swap.
Id oldbWrapper::copyScenario(Id scenarioId, Id treeId, Id targetTreeId, bool copyResult)
{
    const QString title = QStringLiteral("Error copy scenario: ");
    try {
        const oldb::ScenarioKey key{treeId, scenarioId};
        // A source without a result passes and is copied; one that has a result which cannot be
        // loaded stops the copy before anything is created. `readResult` has already logged the
        // reason, so the warning only names the consequence.
        if (copyResult && oldb::hasResult(project, key) && !readResult(treeId, scenarioId)) {
            emit warning(title, QStringLiteral("Unable to load source scenario result."));
            return 0;
        }
        return oldb::copyScenario(project, key, targetTreeId, copyResult);
    } catch (...) {
        emit warning(title, failure::currentText());
        return 0;
    }
}

void oldbWrapper::eraseScenario(Id scenarioId, Id treeId)
{
    try {
        oldb::eraseScenario(project, oldb::ScenarioKey{treeId, scenarioId});
    } catch (...) {
        emit warning(QStringLiteral("Error erase scenario: "), failure::currentText());
        return;
    }
    emit updateDataBase();
}

Id oldbWrapper::readOldScenario(const QString& filePath)
{
    try {
        const std::vector<Id> trees = opened().getTreeIds();
        // Trees 4 and 7 give 4. With no tree the undefined id is handed on, and oldb decides what
        // to do with it.
        const Id firstTree = trees.empty() ? oldb::UNDEFINED_ID : trees.front();
        return oldb::readOldScenario(project, firstTree, utf8(absolutePath(filePath)));
    } catch (...) {
        emit warning(QStringLiteral("Error create scenario: "), failure::currentText());
        return 0;
    }
}

oldb::ScenarioKey oldbWrapper::findOldScenario(const QString& filePath)
{
    const oldb::ScenarioKey none{oldb::UNDEFINED_ID, oldb::UNDEFINED_ID};
    // Without a project nothing can have been imported, so the answer comes without a debug line.
    if (!project)
        return none;
    return logged(QStringLiteral("Error find scenario: "), none,
                  [&] { return oldb::findOldScenario(project, utf8(absolutePath(filePath))); });
}

// ---------------------------------------------------------------- models and destinations

std::vector<Id> oldbWrapper::getModels()
{
    if (!project)
        return {};
    return logged(QStringLiteral("Error get models: "), std::vector<Id>{}, [&] { return opened().getModelIds(); });
}

bool oldbWrapper::hasModel(Id modelId)
{
    return logged(QStringLiteral("Error get model: "), false, [&] { return opened().hasModel(modelId); });
}

std::shared_ptr<oldb::IModel> oldbWrapper::getModel(Id modelId)
{
    return logged(QStringLiteral("Error get model: "), std::shared_ptr<oldb::IModel>{}, [&] { return opened().getModel(modelId); });
}

void oldbWrapper::updateModel(Id modelId)
{
    try {
        // Goes to the project directly, not through this class's `getModel`, which turns an
        // exception into a null pointer that would be followed here.
        opened().getModel(modelId)->push();
    } catch (...) {
        emit warning(QStringLiteral("Error update model: "), failure::currentText());
    }
}

// Three outcomes: true from `erase` sends `updateDataBase`; false means nothing was erased and
// stays silent; an exception becomes the warning. Callers therefore cannot tell the last two apart
// by the return value.
bool oldbWrapper::eraseModelObject(const std::function<bool()>& erase)
{
    try {
        if (!erase())
            return false;
    } catch (...) {
        emit warning(QStringLiteral("Error update model: "), failure::currentText());
        return false;
    }
    emit updateDataBase();
    return true;
}

bool oldbWrapper::eraseVariable(Id modelId, Id variableId)
{
    return eraseModelObject([&] { return oldb::eraseVariable(project, oldb::ModelVariableKey{modelId, variableId}); });
}

bool oldbWrapper::eraseSurface(Id modelId, Id surfaceId)
{
    return eraseModelObject([&] { return oldb::eraseSurface(project, oldb::ModelSurfaceKey{modelId, surfaceId}); });
}

std::vector<Id> oldbWrapper::getDestinations(int type)
{
    try {
        // Tested before the cast, so only the two known values become a `DestinationType`. Any
        // other number, such as 2, selects all destinations.
        if (type != int(oldb::DestinationType::PROCESS) && type != int(oldb::DestinationType::DUMP))
            return opened().getDestinationIds();
        const auto wanted = oldb::DestinationType(type);
        return opened().getDestinationIds(
            [wanted](std::shared_ptr<oldb::IDestination> d) { return d->getInfo().type == wanted; });
    } catch (...) {
        logFailure(QStringLiteral("Error get destinations: "), failure::currentText());
        return {};
    }
}

bool oldbWrapper::hasDestination(Id destinationId)
{
    return logged(QStringLiteral("Error get model: "), false,
                  [&] { return opened().hasDestination(destinationId); });
}

std::shared_ptr<oldb::IDestination> oldbWrapper::getDestination(Id destinationId)
{
    return logged(QStringLiteral("Error get destination: "), std::shared_ptr<oldb::IDestination>{},
                  [&] { return opened().getDestination(destinationId); });
}

Id oldbWrapper::createDestination(const QString& name, oldb::DestinationType type)
{
    try {
        return oldb::createDestination(project, utf8(name), type);
    } catch (...) {
        emit warning(QStringLiteral("Error create destination: "), failure::currentText());
        return 0;
    }
}

// ---------------------------------------------------------------- results

bool oldbWrapper::hasResult(Id treeId, Id scenarioId)
{
    try {
        return oldb::hasResult(project, oldb::ScenarioKey{treeId, scenarioId});
    } catch (...) {
        logFailure(QStringLiteral("Error result check: "), failure::currentText());
        // Rethrows the same exception, so a caller with its own handler logs it again under its
        // own title: a failed check inside `readResult` leaves two debug lines.
        throw;
    }
}

bool oldbWrapper::readResult(Id treeId, Id scenarioId)
{
    try {
        // False covers no result, a failed check and a failed read; only the debug output tells
        // them apart.
        if (!hasResult(treeId, scenarioId))
            return false;
        oldb::readResult(project, oldb::ScenarioKey{treeId, scenarioId}, &callbacks);
        return true;
    } catch (...) {
        logFailure(QStringLiteral("Error read result: "), failure::currentText());
        return false;
    }
}

bool oldbWrapper::eraseResult(Id treeId, Id scenarioId)
{
    const QString title = QStringLiteral("Error erase result: ");
    try {
        // Nothing to erase returns false silently, without a warning or `updateDataBase`.
        if (!hasResult(treeId, scenarioId))
            return false;
        oldb::eraseResult(project, oldb::ScenarioKey{treeId, scenarioId}, &callbacks);
    } catch (...) {
        logFailure(title, failure::currentText());
        emit warning(title, failure::currentText(CodeSpacing::Spaced));
        return false;
    }
    emit updateDataBase();
    return true;
}

bool oldbWrapper::exportResult(Id treeId, Id scenarioId)
{
    const QString title = QStringLiteral("Error export result: ");
    try {
        // `hasScenario` swallows its failures, so a failed lookup ends here as a silent false,
        // whereas a failing `hasResult` throws into the handler below and warns.
        if (!hasScenario(treeId, scenarioId) || !hasResult(treeId, scenarioId))
            return false;
        oldb::exportResult(project, oldb::ScenarioKey{treeId, scenarioId}, &callbacks);
        return true;
    } catch (...) {
        const QString text = failure::currentText();
        logFailure(title, text);
        emit warning(title, text);
        return false;
    }
}

QString oldbWrapper::makeResultPath(Id treeId, Id scenarioId)
{
    try {
        if (!hasScenario(treeId, scenarioId))
            return QString();
        // The database's own rule, so the desktop opens exactly the folder the
        // report went to; it keeps every name inside the project's folder.
        const QString folder = fromUtf8(oldb::resultFolder(project, oldb::ScenarioKey{treeId, scenarioId}));
        // Gives one spelling with forward slashes: "/data//pit/./r" becomes "/data/pit/r".
        return QDir::fromNativeSeparators(QDir::cleanPath(folder));
    } catch (...) {
        logFailure(QStringLiteral("Error make result path: "), failure::currentText());
        return QString();
    }
}

bool oldbWrapper::makeResultFolder(const QString& folder, QStringList& made)
{
    made.clear();
    try {
        // Prepending reverses the order in which oldb lists the folders: "a", "a/b" arrives in
        // `made` as "a/b", "a", so a caller can remove them one by one, each before its parent. If
        // oldb throws, the list stays empty.
        for (const std::string& one : oldb::makeResultFolder(utf8(folder), opened().getInfo().filePath))
            made.prepend(fromUtf8(one));
        return true;
    } catch (...) {
        logFailure(QStringLiteral("Error make result folder: "), failure::currentText());
        return false;
    }
}

// ---------------------------------------------------------------- static

std::vector<std::shared_ptr<oldb::IVariable>> oldbWrapper::parseCsv(const QString& path,
                                                                     oldb::ProgressCallbacks* callbacks)
{
    // Being static, this has no signal to emit and no `callbacks` member to use; the parameter of
    // that name is the caller's own.
    try {
        return oldb::parseCsvVariables(utf8(path), callbacks);
    } catch (...) {
        logFailure(QStringLiteral("Error parser csv: "), failure::currentText());
        throw;
    }
}

namespace {

// Reads each name once before sorting, so the comparison neither queries the database nor throws;
// a name that fails to read ends the whole sort. Equal names keep their given order: ids 3 "b", 1
// "A", 2 "a" come back as 1, 2, 3.
template <class NameOf>
std::vector<Id> sortedByName(std::vector<Id> ids, NameOf nameOf)
{
    std::vector<std::pair<QString, Id>> named;
    named.reserve(ids.size());
    for (Id id : ids)
        named.emplace_back(fromUtf8(nameOf(id)), id);
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    for (size_t i = 0; i < named.size(); ++i)
        ids[i] = named[i].second;
    return ids;
}

}  // namespace

// The tree is followed for each id, so a null from `getTree` must be caught before the call.
// Capturing it by reference is enough, as the sort finishes before the parameter goes away.
std::vector<Id> oldbWrapper::sortScenarioIdsByName(std::vector<Id> ids, std::shared_ptr<oldb::ITree> tree)
{
    return sortedByName(std::move(ids), [&tree](Id id) { return tree->getScenario(id)->getInfo().name; });
}

std::vector<Id> oldbWrapper::sortSurfaceIdsByName(std::vector<Id> ids, std::shared_ptr<oldb::IModel> model)
{
    return sortedByName(std::move(ids), [&model](Id id) { return model->getSurface(id)->getInfo().name; });
}

// ---------------------------------------------------------------- reporting and callbacks

void oldbWrapper::reportReadFailure(const QString& title, const QString& text)
{
    logFailure(title, text);
    if (readFailures_.shouldShow(title, text))
        emit warning(title, text);
}

void oldbWrapper::setCancelRequested(bool cancel)
{
    // The flag belongs to someone else and must outlive this object. Work in progress may poll it
    // from another thread, so writes that go around this method would race with `isAborted`. With
    // a null flag the request is dropped.
    QMutexLocker lock(&mutex_);
    if (cancelFlag_)
        *cancelFlag_ = cancel;
}

void oldbWrapper::onProgress(void* context, double value)
{
    // The context is the `this` the constructor handed to `ProgressHelper`. The class has two
    // bases, so the cast is right only while that pointer is passed as an `oldbWrapper*`. This may
    // run on a worker thread; Qt's automatic connections then queue the signal to receivers living
    // on another thread.
    emit static_cast<oldbWrapper*>(context)->sendProgress(value);
}

void oldbWrapper::onInfo(void* context, const std::string& text)
{
    emit static_cast<oldbWrapper*>(context)->sendInfo(fromUtf8(text));
}

bool oldbWrapper::isAborted(void* context)
{
    auto* self = static_cast<oldbWrapper*>(context);
    // Held just long enough to read the flag, so frequent polling hardly delays
    // `setCancelRequested`. Without a flag the answer is false and the work runs to its end.
    QMutexLocker lock(&self->mutex_);
    return self->cancelFlag_ && *self->cancelFlag_;
}
