// The project page's work that starts from a file: relocating a read-only project into
// a writable folder, and opening a legacy scenario file in its project.
#include "project/FormProjects.h"

#include "common/BlockedWindowClose.h"
#include "common/Folders.h"
#include "common/WindowHelpers.h"
#include "data/ProjectData.h"
#include "data/ScenarioData.h"
#include "data/oldbWrapper.h"
#include "project/AbstractRecentsProjects.h"
#include "project/DialogGif.h"
#include "ui_PageModel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <optional>

namespace {

/// Whether `inner` is `outer` or lies below it, by the paths' resolved forms (a target
/// that does not exist yet is taken by its cleaned absolute path).
bool isSameOrInside(const QString& outer, const QString& inner)
{
    const auto resolved = [](const QString& path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString a = resolved(outer);
    const QString b = resolved(inner);
    return b == a || b.startsWith(a + QLatin1Char('/'));
}

int countFiles(const QString& folder)
{
    int n = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

std::function<void(qint64, const std::atomic<bool>&)>& copyProbe()
{
    static std::function<void(qint64, const std::atomic<bool>&)> probe;
    return probe;
}

/// A stop is heard within this many bytes of a file: a project's model files run to
/// gigabytes.
constexpr qint64 kCopyPiece = 1 << 20;

enum class FileCopy { Copied, Failed, Stopped };

/// The mode bits of an entry; Qt's "User" flags say what this process may do, and would
/// give the superuser's copy every right.
QFileDevice::Permissions modeOf(const QFileInfo& entry)
{
    constexpr QFileDevice::Permissions bits =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    return entry.permissions() & bits;
}

/// Copies one file piece by piece, asking `goOn` between the pieces. Never overwrites;
/// a file not copied whole is removed again. The mode comes along, with the owner's
/// write: a copy from a read-only share is the planner's own, to work on.
FileCopy copyFile(const QString& from, const QString& to, const std::function<bool(qint64)>& goOn)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return FileCopy::Failed;
    QFile out(to);
    // O_EXCL: a file that is there, or that appears meanwhile, is not taken. Made for its
    // owner only: nobody else may open it while it fills.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return FileCopy::Failed;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(to);
        return FileCopy::Failed;
    }
    QByteArray piece(int(std::min(kCopyPiece, std::max<qint64>(in.size(), 1))), Qt::Uninitialized);
    qint64 copied = 0;
    FileCopy result = FileCopy::Copied;
    for (;;) {
        if (copied > 0 && !in.atEnd() && goOn && !goOn(copied)) {
            result = FileCopy::Stopped;
            break;
        }
        const qint64 n = in.read(piece.data(), piece.size());
        if (n == 0)
            break;
        if (n < 0 || out.write(piece.constData(), n) != n) {
            result = FileCopy::Failed;
            break;
        }
        copied += n;
    }
    if (result == FileCopy::Copied && !out.flush())
        result = FileCopy::Failed;
    // Whole, it takes the original's mode: it never shows others more than the original does.
    if (result == FileCopy::Copied && !out.setPermissions(modeOf(QFileInfo(from)) | QFileDevice::WriteOwner))
        result = FileCopy::Failed;
    out.close();
    if (result == FileCopy::Copied && out.error() != QFileDevice::NoError)
        result = FileCopy::Failed;
    if (result != FileCopy::Copied)
        QFile::remove(to);
    return result;
}

/// Creates the folder with its missing parents; the ones created go to `made`, outer
/// first. Each folder made may be entered and written by its owner; the one copied from
/// `like` has the group's and others' rights of that folder, its parents keep what they
/// were made with. A folder that was there is left as it is.
bool makeFolder(const QString& path, QStringList* made, const QString& like)
{
    const QStringList missing = missingFolders(path);  // the folder itself first
    constexpr QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Outer first. The folder of the copy is its owner's alone until it has the rights it
    // copies, even while empty; its parents are made as any new folder is. A folder that
    // appears meanwhile is left as it is, and taken only when it is one, never a link.
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        const QByteArray name = QFile::encodeName(*it);
        const bool itself = *it == missing.first();
        if (::mkdir(name.constData(), itself ? 0700 : 0777) != 0) {
            struct stat there {};
            if (errno != EEXIST || ::lstat(name.constData(), &there) != 0 || !S_ISDIR(there.st_mode))
                return false;
            continue;
        }
        if (made)
            *made << *it;
        const QFileInfo origin(itself && !like.isEmpty() ? like : *it);
        if (!QFile::setPermissions(*it, modeOf(origin) | owner))
            return false;
    }
    return true;
}

/// Takes back what a copy created, newest first. A folder goes only when it is empty:
/// whatever was there before, or came from elsewhere meanwhile, stays.
void removeMade(const QStringList& made)
{
    for (auto it = made.crbegin(); it != made.crend(); ++it) {
        const QFileInfo entry(*it);
        if (entry.isDir() && !entry.isSymLink())
            QDir().rmdir(*it);
        else
            QFile::remove(*it);
    }
}

}  // namespace

// ---------------------------------------------------------------- folder copy

QStringList FormProjects::copyFolderFiles(const QString& source, const QString& target)
{
    return copyFolderFiles(source, target, {});
}

QStringList FormProjects::copyFolderFiles(const QString& source, const QString& target,
                                          const CopyProgress& onProgress, QStringList* made)
{
    const QDir from(source);
    // A target inside the source would receive its own copy without end.
    if (!from.exists() || isSameOrInside(source, target) || !makeFolder(target, made, source))
        return {source};
    QStringList failed;
    const QDir to(target);
    // Links are not followed: a link to a folder could lead out of the project or round
    // in a circle.
    const QFileInfoList folders =
        from.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& folder : folders) {
        const QString sub = to.filePath(folder.fileName());
        if (!makeFolder(sub, made, folder.absoluteFilePath())) {
            failed << folder.absoluteFilePath();
            continue;
        }
        const QStringList inner = copyFolderFiles(folder.absoluteFilePath(), sub, onProgress, made);
        failed << inner;
        if (onProgress && !inner.isEmpty() && inner.last().isEmpty())
            return failed;  // stopped
    }
    const QFileInfoList files = from.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        const QString path = QDir::toNativeSeparators(source + QDir::separator() + file.fileName());
        if (onProgress && !onProgress(path, 0)) {
            failed << QString();  // the caller's stop, not a failure of a file
            return failed;
        }
        const QString copy = to.filePath(file.fileName());
        const FileCopy copied = copyFile(file.absoluteFilePath(), copy, [&](qint64 bytes) {
            return !onProgress || onProgress(path, bytes);
        });
        if (copied == FileCopy::Stopped) {
            failed << QString();
            return failed;
        }
        if (copied == FileCopy::Failed)
            failed << path;
        else if (made)
            *made << copy;
    }
    return failed;
}

void FormProjects::setCopyProbe(std::function<void(qint64, const std::atomic<bool>&)> probe)
{
    copyProbe() = std::move(probe);
}

// ---------------------------------------------------------------- read-only projects

QModelIndex FormProjects::relocateReadOnlyProject(const QString& path)
{
    const QFileInfo project(path);
    if (busy_ || !project.isFile())
        return QModelIndex();
    // Busy from the notice to the end of the copy: the dialogs and the copy run nested
    // event loops, in which a click on the list would start another load or copy.
    QPointer<FormProjects> self(this);
    busy_ = true;
    const auto ending = [&self](QModelIndex index) {
        if (self)
            self->busy_ = false;
        return index;
    };
    auto* notice = new DialogGif(
        this, QStringLiteral("Move \"Read Only\" Project"),
        QStringLiteral("This project is \"read only\"!\n\nIn the next window, select a folder with \"write "
                       "permission\" to create files with the results of the optimization.\n\nPress OK to continue!"),
        QStringLiteral(":/res/readOnly-projects.gif"));
    notice->setObjectName(QStringLiteral("readOnlyNotice"));
    if (notice->shouldShow())
        notice->exec();
    if (!self)
        return QModelIndex();

    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select writable folder to save project"),
                                          documentsLocationPath(),
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!self || chosen.isEmpty())
        return ending(QModelIndex());

    const QString source = project.absolutePath();
    // The folder is named after the base name up to the first dot, as the probe below.
    const QString target = QDir::toNativeSeparators(chosen + QDir::separator() + project.baseName());
    // The probe that marks the project as taken must not come along: the copy would be
    // taken as well.
    const QString probe = QDir(target).filePath(QStringLiteral("~") + project.baseName());
    const bool probeThere = QFileInfo::exists(probe);

    // The copy runs on the pool; the page waits with a progress box that can stop it.
    // The box is the page's child, so it may go with the page inside the loop.
    QPointer<QProgressDialog> progress = new QProgressDialog(
        QStringLiteral("Copying project files..."), QStringLiteral("Cancel"), 0, std::max(1, countFiles(source)), this);
    progress->setObjectName(QStringLiteral("copyProgress"));
    progress->setWindowTitle(QStringLiteral("Copying project"));
    progress->setWindowModality(Qt::WindowModal);
    // At once: the box is what shows the planner that the page is busy.
    progress->setMinimumDuration(0);
    progress->show();
    // The box blocks the window, and Qt drops a blocked window's title bar close without
    // a word: the close reaches the window, which asks or ends as it does unblocked, and
    // the program's end stops the copy below. Only while this box is up: the boxes after
    // it block the window as any modal box does.
    std::optional<BlockedWindowClose> closeRequests(std::in_place, window());
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    QStringList made;
    QFutureWatcher<QStringList> watcher;
    QEventLoop loop;
    // The copy's end leaves the loop with a code of its own. The program's end (its quit
    // ends every loop, with another code) may come before it or right after it: either
    // way the copy must not outlive the program.
    constexpr int copyEnded = 2;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, [&loop] {
        if (loop.isRunning())
            loop.exit(copyEnded);
    });
    QTimer tick;
    connect(&tick, &QTimer::timeout, progress, [&] {
        progress->setValue(std::min(done.load(), progress->maximum() - 1));
        if (progress->wasCanceled())
            stop = true;
    });
    tick.start(100);
    watcher.setFuture(QtConcurrent::run([source, target, &stop, &done, &made, step = copyProbe()] {
        return copyFolderFiles(
            source, target,
            [&](const QString&, qint64 copied) {
                if (copied == 0)
                    ++done;
                if (step)
                    step(copied, stop);
                return !stop.load();
            },
            &made);
    }));
    const bool quitting = loop.exec() != copyEnded;
    tick.stop();
    // Stopped between two pieces of a file at the latest: the wait below is short.
    if (quitting)
        stop = true;
    closeRequests.reset();
    delete progress.data();
    QStringList failed = watcher.result();
    if (!probeThere)
        QFile::remove(probe);
    if (quitting) {
        // Nothing of a copy cut short by the program's end is kept or listed.
        removeMade(made);
        return ending(QModelIndex());
    }
    if (!self)
        return QModelIndex();
    const bool stopped = failed.removeAll(QString()) > 0;
    if (stopped)
        return ending(QModelIndex());  // the user's choice; what was copied stays
    if (!failed.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Error copying file(s)"),
                             QStringLiteral("Failed to copy the following file(s):\n\n") +
                                 failed.join(QStringLiteral(";\n")));
        return ending(QModelIndex());
    }
    // The copy is loaded as any row is, with the page's own busy steps.
    ending(QModelIndex());

    const QFileInfo copy(QDir(target).filePath(project.fileName()));
    if (!copy.exists())
        return QModelIndex();
    const QString copied = copy.absoluteFilePath();
    recents_->addProject(copied);
    recents_->removeProject(project.absoluteFilePath());
    // Only a copy that became the page's project: the planner may have stayed with the
    // open one, and is not asked twice.
    if (selectProjectPath(copied) && currentPath_ == copied)
        return ui_->recentsViewers->currentIndex();
    return QModelIndex();
}

// ---------------------------------------------------------------- scenario files

QString FormProjects::findProjectOfScenarioFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return QString();
    QDir folder = file.absoluteDir();
    if (!folder.cdUp())
        return QString();
    const QFileInfoList found =
        folder.entryInfoList({QStringLiteral("*.kvprj"), QStringLiteral("*.h5")},
                             QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    return found.isEmpty() ? QString() : found.first().absoluteFilePath();
}

bool FormProjects::openFromPath(const QString& path)
{
    if (busy_ || !QFileInfo::exists(path))
        return false;
    const QString projectFile = findProjectOfScenarioFile(path);
    if (projectFile.isEmpty()) {
        warningDialog(QStringLiteral("Error opening scenario"), QStringLiteral("Project not found!"));
        return false;
    }
    const QFileInfo found(projectFile);
    if (!found.isFile())
        return false;
    const QString absolute = found.absoluteFilePath();
    if (AbstractRecentsProjects::isLegacyProject(absolute)) {
        // Not converted yet: the conversion brings its scenarios along and opens it.
        recents_->addProject(absolute);
        convertKvPrjToH5(absolute);
        return false;
    }
    if (recents_->projectPaths().contains(absolute)) {
        selectProjectPath(absolute);
    } else if (!openProjectFile(absolute, true)) {
        warningDialog(QStringLiteral("Error opening scenario"), QStringLiteral("Project cannot be opened"));
        return false;
    }
    // Not loaded (a copy refused, a damaged file): nothing is imported into it.
    if (currentPath_.isEmpty())
        return false;

    // A read-only project was replaced by its copy: the scenario file is the copy's.
    QString projectPath = absolute;
    QString scenarioFile = QFileInfo(path).absoluteFilePath();
    const QString rowPath = ui_->recentsViewers->currentIndex().data(AbstractRecentsProjects::PathRole).toString();
    if (!rowPath.isEmpty()) {
        const QFileInfo row(rowPath);
        if (row.fileName() == found.fileName() && row.absolutePath() != found.absolutePath()) {
            projectPath = row.absoluteFilePath();
            const QString relative = found.absoluteDir().relativeFilePath(scenarioFile);
            scenarioFile = QDir(row.absolutePath()).filePath(relative);
        }
    }

    const SharedProject project = recents_->project(projectPath);
    if (!project || !project->getDatabase())
        return false;
    QSharedPointer<oldbWrapper> database = project->getDatabase();
    if (!database->project)
        return false;
    oldb::ScenarioKey key = database->findOldScenario(scenarioFile);
    if (isInvalidId(key.scenarioId)) {
        // First opening of this file (or its scenario was deleted since): import it.
        if (project->getTreeNames().isEmpty())
            project->createTree(QStringLiteral("Decision tree"));
        const QList<oldb::Id> trees = project->getTreeIds();
        if (trees.isEmpty())
            return false;
        const oldb::Id id = database->readOldScenario(scenarioFile);
        if (isInvalidId(id))
            return false;
        project->saveProject();
        key = oldb::ScenarioKey{trees.first(), id};
    }
    QCoreApplication::processEvents();
    return openScenarioInProject(key.treeId, key.scenarioId, project->getPath());
}

bool FormProjects::openScenarioInProject(unsigned treeId, unsigned scenarioId, const QString& projectPath)
{
    if (busy_ || isInvalidId(treeId) || isInvalidId(scenarioId))
        return false;
    openProjectFile(projectPath, true);
    const QModelIndex index = ui_->recentsViewers->currentIndex();
    const SharedProject project = recents_->project(QFileInfo(projectPath).absoluteFilePath());
    if (!project)
        return false;
    if (!project->acquireLock()) {
        relocateReadOnlyProject(project->getPath());
        return false;
    }
    const QString rowPath = index.data(AbstractRecentsProjects::PathRole).toString();
    if (!recents_->projectPaths().contains(rowPath)) {
        qDebug() << "Error: invalid project name";
        return false;
    }
    if (rowPath != currentPath_) {
        loadRowNow(index);
        // Not loaded: the planner stayed with the open project, whose ids these are not.
        if (rowPath != currentPath_)
            return false;
        loadModelFile();
    }
    const SharedProject current = currentProject();
    if (!current || !current->getDatabase())
        return false;
    QSharedPointer<oldbWrapper> database = current->getDatabase();
    if (!database->project || !database->hasTree(treeId) || !database->hasScenario(treeId, scenarioId))
        return false;
    const SharedScenario scenario = current->getScenario(treeId, scenarioId);
    if (!scenario)
        return false;
    current->setCurrentScenario(treeId, scenario->getScenarioId());
    openIndex(index);
    emit openActiveScenario();
    return true;
}
