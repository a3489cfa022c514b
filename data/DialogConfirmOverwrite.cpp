/*
 * Shows what an overwrite would delete and, once confirmed, deletes it. The mode picks the target:
 * 0 a scenario's result, 1 the scenario itself, 2 a single path, 3 a project file with its result
 * folders and legacy files. The constructor fills `items_` once, and `accept` works from that same
 * list: first the step in `beforeDeleting_`, then the database, then files, then folders that have
 * become empty. `items_` also holds lines that are no paths, namely database entries and error
 * texts, and `accept` filters these out. The "Only .h5" button takes a path of its own through
 * `clickedButton`.
 */
#include "data/DialogConfirmOverwrite.h"

#include "data/DialogRetryOverwrite.h"
#include "data/FailureText.h"
#include "data/oldbWrapper.h"
#include "oldb/oldb.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// Marks a line for something stored in the database, such as "[.h5] Base". The user sees it, but
// `accept` drops it by this prefix, because `removeFromDatabase` erases the stored data.
const QString kH5Marker = QStringLiteral("[.h5] ");

/// The name the report export gives a scenario's folder and spreadsheet.
QString safeComponent(const std::string& name)
{
    return QString::fromStdString(oldb::safePathComponent(name));
}

QString resultFolderOf(const oldb::P& project, const oldb::ScenarioKey& key)
{
    // Cleaned because `ownResultFolderItems` compares this path as text with the scenario's own
    // folder; a doubled separator would make equal folders look different.
    return QDir::cleanPath(QString::fromStdString(oldb::resultFolder(project, key)));
}

/// Stem of a numbered legacy result folder: "12_Base" gives "Base"; other names stay.
QString legacyStem(const QString& folderName)
{
    // Without a match `captured` is empty and the name comes back unchanged. That also covers
    // "12_", where nothing follows the underscore.
    static const QRegularExpression numbered(QStringLiteral("^\\d+_(.*)$"));
    const QString captured = numbered.match(folderName).captured(1);
    return captured.isEmpty() ? folderName : captured;
}

/// The report files lying directly in the folder, then the folder itself. `stem` is the
/// name the scenario's own report files start with; it is matched literally.
QStringList listResultFolderFiles(const QString& folder, const QString& stem)
{
    // `QDir` takes an empty path for the current directory, so without the test for an empty
    // `folder` the working directory would be listed for deletion.
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    // Escaped so that a dot in the name stays a dot: unescaped, the stem "A.B" would also match
    // files of "AxB". The pattern is anchored to the whole file name, so for "Base" it takes
    // "Base.kvscn" and "Base_flow-1.csv" but not "Base2.csv".
    const QString s = QRegularExpression::escape(stem);
    // What legacy runs wrote beside the export's files.
    const QRegularExpression legacy(QRegularExpression::anchoredPattern(
        QStringLiteral("%1\\.kvscn|%1\\.kvscn\\.backup|%1_[\\w -]*\\.csv").arg(s)));
    const std::string exportStem = stem.toStdString();
    QStringList out;
    // Files that match neither test are left out of the list. They stay on disk and keep the
    // folder from being removed, since `removeDirectories` takes only empty ones.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        // A temporary file of an export that was killed before it could rename it goes
        // with the file it stands for.
        const std::string name = entry.fileName().toStdString();
        const std::string file = oldb::reportFileOfTemporary(name).value_or(name);
        if (oldb::isReportFileName(file, exportStem) || legacy.match(QString::fromStdString(file)).hasMatch())
            out << entry.absoluteFilePath();
    }
    // The folder is listed even when no file matched, and after its files.
    out << dir.absolutePath();
    return out;
}

bool existsOrLink(const QString& path)
{
    // `exists` follows links and is false for a link whose target is gone; `isSymLink` catches
    // that case, so a dangling link is still listed and deleted.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

/// The project file with the journal and lock the database keeps beside it.
QStringList projectFileSet(const QString& projectFile)
{
    // For "/p/a.h5" the candidates are "a.h5", "a.h5.journal" and "a.h5.lock"; only those present
    // are returned.
    QStringList out;
    for (const QString& name : {projectFile, projectFile + QStringLiteral(".journal"), projectFile + QStringLiteral(".lock")})
        if (existsOrLink(name))
            out << name;
    return out;
}

/// A legacy path names the ".h5" of its base name beside it, as the project opens it.
QString projectFileOf(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // `baseName` ends at the first dot and `suffix` starts after the last one: "/p/mine.kvprj"
    // becomes "/p/mine.h5", while "/p/mine.h5" is only made absolute.
    if (info.suffix().contains(QLatin1String("kvprj")))
        return info.absolutePath() + QLatin1Char('/') + info.baseName() + QStringLiteral(".h5");
    return info.absoluteFilePath();
}

QStringList existingUnique(QStringList items)
{
    // The first occurrence of a path keeps its place, so the listing order survives.
    items.removeDuplicates();
    items.removeAll(QString());
    QStringList out;
    for (const QString& item : items)
        if (existsOrLink(item))
            out << item;
    return out;
}

// Throws instead of returning null, so callers can use the project unchecked. They run below a
// `catch` that turns the exception into a list line or a failed removal.
oldb::P openProjectOf(const QSharedPointer<oldbWrapper>& database)
{
    if (!database || !database->project)
        throw std::runtime_error("No project is open.");
    return database->project;
}

}  // namespace

DialogConfirmOverwrite::DialogConfirmOverwrite(QWidget* parent, int mode, QSharedPointer<oldbWrapper> database,
                                               oldb::Id treeId, oldb::Id scenarioId, const QString& path)
    : QDialog(parent),
      path_(path),
      treeId_(treeId),
      scenarioId_(scenarioId),
      database_(std::move(database)),
      fileInfo_(path),
      mode_(mode)
{
    // Modes 0 and 1 need the database and both ids, modes 2 and 3 a path. A mismatch is logged and
    // construction goes on.
    const bool valid = ((mode_ == 0 || mode_ == 1) && database_ && treeId_ != 0 && scenarioId_ != 0) ||
                       ((mode_ == 2 || mode_ == 3) && !path_.isEmpty());
    if (!valid)
        qWarning() << "Invalid parameters provided to DialogConfirmOverwrite";
    // Modes 0 and 1 can come without a path; the project's own path then stands in, and
    // `fileInfo_` is moved along with it so that the two agree.
    if (path_.isEmpty() && database_) {
        fileInfo_.setFile(database_->getProjectPath());
        path_ = fileInfo_.absoluteFilePath();
    }
    // Must be set before `populateFileList`, which reads it for mode 3. The calls below depend on
    // their order too: `setupUI` creates the button box that `setupConnections` connects and the
    // view that `populateFileList` fills.
    if (mode_ == 3)
        projectFile_ = projectFileOf(path_);
    setupUI();
    setupConnections();
    populateFileList();
}

// ---------------------------------------------------------------- window

void DialogConfirmOverwrite::setupUI()
{
    setWindowTitle(QStringLiteral("The Folder Is Not Empty"));
    setMinimumHeight(200);
    setMinimumWidth(500);
    resize(840, 480);

    const QString first = mode_ == 3 ? QStringLiteral("The previously generated scenario file, results and model will be deleted.")
                                     : QStringLiteral("The previously generated scenario file and results will be deleted.");
    headerLabel_ = new QLabel(this);
    headerLabel_->setTextFormat(Qt::RichText);
    headerLabel_->setText(QStringLiteral("<p align=\"center\"><b>%1</b></p><p align=\"center\"><b>%2</b></p>")
                              .arg(first, QStringLiteral("Would you like to proceed anyway?")));
    listLabel_ = new QLabel(QStringLiteral("List of files and directories that will be deleted"), this);
    listView_ = new QTextEdit(this);
    listView_->setReadOnly(true);

    buttonBox_ = new QDialogButtonBox(Qt::Horizontal, this);
    QPushButton* yes = buttonBox_->addButton(tr("Yes"), QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("confirmOverwriteYes"));
    yes->setDefault(true);
    QPushButton* cancel = buttonBox_->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("confirmOverwriteCancel"));
    // Offered only beside a legacy project, for example "/p/mine.h5" with "/p/mine.kvprj" next to
    // it. A button with `ActionRole` triggers neither `accepted` nor `rejected`, so the dialog
    // stays open until `clickedButton` closes it.
    if (mode_ == 3) {
        const QString legacy = fileInfo_.absolutePath() + QDir::separator() + fileInfo_.baseName() + QStringLiteral(".kvprj");
        if (QFileInfo(legacy).isFile()) {
            onlyH5Button_ = buttonBox_->addButton(tr("Only .h5"), QDialogButtonBox::ActionRole);
            onlyH5Button_->setObjectName(QStringLiteral("onlyhifive"));
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headerLabel_);
    layout->addWidget(listLabel_);
    layout->addWidget(listView_);
    layout->addWidget(buttonBox_);
}

void DialogConfirmOverwrite::setupConnections()
{
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &DialogConfirmOverwrite::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // `clicked` also fires for Yes and Cancel; `clickedButton` ignores them, so each button has
    // one handler that acts.
    connect(buttonBox_, &QDialogButtonBox::clicked, this, &DialogConfirmOverwrite::clickedButton);
}

// ---------------------------------------------------------------- listing

void DialogConfirmOverwrite::populateFileList()
{
    items_.clear();
    try {
        if (mode_ == 0)
            items_ = listScenarioResultItems();
        else if (mode_ == 1)
            items_ = listScenarioItems();
        else if (mode_ == 2 || mode_ == 3)
            items_ = listProjectItems();
    } catch (...) {
        const QString text = failure::currentText();
        qWarning() << "Error populating file list:" << text;
        // A listing that throws leaves this text as the only item. It is shown to the user, and
        // `accept` skips it because it is not an absolute path.
        items_ << tr("Error loading file list: ") + text;
    }
    items_.removeDuplicates();
    // Logs tell what happened; they are never part of what gets deleted.
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [](const QString& item) {
                                    // Only a file is dropped here, in any letter case such as
                                    // "run.LOG"; a folder whose name ends in ".log" stays listed.
                                    const QFileInfo info(item);
                                    return info.isFile() && info.suffix().compare(QLatin1String("log"), Qt::CaseInsensitive) == 0;
                                }),
                 items_.end());

    QStringList shown;
    // The view is filled as HTML, so a name containing "<" or "&" has to be escaped to show as it
    // is. `items_` itself keeps the raw paths for deletion.
    for (const QString& item : items_)
        shown << item.toHtmlEscaped();
    listView_->setHtml(shown.join(QStringLiteral("<br/>")));
}

QStringList DialogConfirmOverwrite::listScenarioResultItems()
{
    if (!database_ || !database_->project)
        return {};
    QStringList out;
    try {
        auto tree = database_->getTree(treeId_);
        if (!tree || !tree->hasScenario(scenarioId_))
            return {};
        auto scenario = tree->getScenario(scenarioId_);
        // Without a stored result nothing is listed, not even report files that may lie in the
        // folder.
        if (!scenario->getInfo().hasResult)
            return {};
        auto result = scenario->getResult();
        if (result) {
            using Type = oldb::ResultVariableType;
            for (oldb::Id modelId : scenario->getModelIds()) {
                auto model = database_->getModel(modelId);
                if (!model)
                    continue;
                // Names the fields the result holds for each model; an undefined id means that the
                // result has no field of this type.
                for (Type type : {Type::DESTINATION, Type::MINED_BLOCK, Type::PERIOD_MINED, Type::PERIOD_PROCESSED}) {
                    const oldb::Id variableId = result->getVariableId({modelId, type});
                    if (variableId != oldb::UNDEFINED_ID)
                        out << kH5Marker + QString::fromStdString(model->getVariable(variableId)->getInfo().name);
                }
                for (oldb::Id surfaceId : result->getSurfaceIds(modelId))
                    out << kH5Marker + QString::fromStdString(model->getSurface(surfaceId)->getInfo().name);
            }
        }
        out << ownResultFolderItems();
        // Fields of two models can share a name and would give the same line twice.
        out.removeDuplicates();
    } catch (...) {
        const QString text = failure::currentText();
        qWarning() << "Error populating result scenario files:" << text;
        // Entries gathered before the failure stay in the list, followed by this line.
        out << QStringLiteral("Scenario result error: ") + text;
    }
    return out;
}

QStringList DialogConfirmOverwrite::listScenarioItems()
{
    if (!database_ || !database_->project)
        return {};
    // The name serves only the database line at the end. If it cannot be read, that line is
    // missing but the folder's files are still listed.
    QString name;
    try {
        if (treeId_ != 0 && database_->hasTree(treeId_) && scenarioId_ != 0) {
            auto tree = database_->project->getTree(treeId_);
            if (tree->hasScenario(scenarioId_))
                name = QString::fromStdString(tree->getScenario(scenarioId_)->getInfo().name);
        }
    } catch (...) {
        qWarning() << "Error getting scenario name:" << failure::currentText();
        name.clear();
    }
    // Runs outside the `try` above: a failure here goes up to `populateFileList`, and its error
    // text becomes the whole list.
    QStringList out = ownResultFolderItems();
    if (!name.isEmpty())
        out << kH5Marker + name;
    return out;
}

QStringList DialogConfirmOverwrite::ownResultFolderItems()
{
    // Gives the scenario's report files and folder, or nothing when the folder is absent or
    // shared.
    const QString folder = database_->makeResultPath(treeId_, scenarioId_);
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return {};
    const oldb::P project = openProjectOf(database_);
    // Two trees or scenarios of one name share a folder; then its report files may be
    // the other scenario's, and they stay.
    for (oldb::Id treeId : project->getTreeIds()) {
        auto tree = project->getTree(treeId);
        for (oldb::Id scenarioId : tree->getScenarioIds()) {
            if (treeId == treeId_ && scenarioId == scenarioId_)
                continue;
            // Another scenario counts only if it has a result of its own; one without a result
            // does not keep the folder from being listed.
            if (tree->getScenario(scenarioId)->getInfo().hasResult &&
                resultFolderOf(project, {treeId, scenarioId}) == folder) {
                qDebug() << "Result folder shared with another scenario's result, keeping:" << folder;
                return {};
            }
        }
    }
    const std::string name = project->getTree(treeId_)->getScenario(scenarioId_)->getInfo().name;
    // The stem is the scenario's name as the export writes it. The result is narrowed twice: to
    // paths that exist, then to those inside the project folder.
    return keepInsideProjectFolder(existingUnique(listResultFolderFiles(folder, safeComponent(name))));
}

QStringList DialogConfirmOverwrite::listProjectItems()
{
    if (path_.isEmpty())
        return {};
    // Mode 2 lists the path itself and does not look for a journal, lock or result folder.
    if (mode_ == 2)
        return existsOrLink(path_) ? QStringList{fileInfo_.absoluteFilePath()} : QStringList{};

    // Reading the project first: opening it may leave its lock file beside it.
    QStringList folders;
    if (QFileInfo(projectFile_).isFile())
        folders = listProjectResultFolders(projectFile_);
    // Read after the folders but placed before them in the list, so a lock file left by reading
    // the project is included.
    QStringList out = projectFileSet(projectFile_);
    out << folders << listLegacyProjectFiles(projectFile_);
    return out;
}

QStringList DialogConfirmOverwrite::listProjectResultFolders(const QString& projectFile)
{
    QStringList out;
    try {
        const std::string file = projectFile.toStdString();
        // Read without a lock first: opening a file that is no project would leave one.
        oldb::readProjectName(file);
        const oldb::P project = oldb::readProject(file);
        const QString root = QFileInfo(projectFile).absolutePath() + QLatin1Char('/') +
                             safeComponent(project->getInfo().name);
        // Goes through each scenario of the project, with or without a result, because folders
        // that do not exist are filtered out at the end.
        for (oldb::Id treeId : project->getTreeIds()) {
            auto tree = project->getTree(treeId);
            for (oldb::Id scenarioId : tree->getScenarioIds())
                out << listResultFolderFiles(resultFolderOf(project, {treeId, scenarioId}),
                                             safeComponent(tree->getScenario(scenarioId)->getInfo().name));
            // Tree folders and the project's root folder are listed as folders only, without the
            // files lying in them. A foreign file there keeps them in place.
            out << root + QLatin1Char('/') + safeComponent(tree->getInfo().name);
        }
        out << root;
    } catch (...) {
        // The project file itself can still go; the line tells what stays behind.
        const QString text = failure::currentText();
        qWarning() << "Error populating file list:" << text;
        // The error line is added after the filters, which would drop it because it names no
        // existing path.
        return keepInsideProjectFolder(existingUnique(out)) << tr("Error loading file list: ") + text;
    }
    return keepInsideProjectFolder(existingUnique(out));
}

QStringList DialogConfirmOverwrite::listLegacyProjectFiles(const QString& projectFile)
{
    const QFileInfo info(projectFile);
    const QDir folder = info.absoluteDir();
    const QString base = info.baseName();
    const QString legacyProject = folder.filePath(base + QStringLiteral(".kvprj"));
    QStringList out;
    // The legacy files share the project file's base name: for "mine.h5" they are "mine.kvprj",
    // "mine.kvmod" and "mine.kvconf".
    for (const QString& suffix : {QStringLiteral(".kvprj"), QStringLiteral(".kvmod"), QStringLiteral(".kvconf")}) {
        const QString file = folder.filePath(base + suffix);
        if (QFileInfo(file).isFile())
            out << file;
    }
    // Numbered result folders are a legacy project's; beside a project without one they
    // are the user's own.
    if (QFileInfo(legacyProject).isFile()) {
        static const QRegularExpression numbered(QStringLiteral("^\\d+_"));
        for (const QFileInfo& dir : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
            // The underscore is required: "3_Tree" is taken, a folder named "2024" is not.
            if (!numbered.match(dir.fileName()).hasMatch())
                continue;
            // Result folders lie one level below the numbered folder. In "3_Tree/12_Base" the
            // report files are looked up with the stem "Base", and "3_Tree" itself follows after
            // its subfolders.
            for (const QFileInfo& sub :
                 QDir(dir.absoluteFilePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
                out << listResultFolderFiles(sub.absoluteFilePath(), legacyStem(sub.fileName()));
            out << dir.absoluteFilePath();
        }
    }
    return keepInsideProjectFolder(existingUnique(out));
}

// Last filter before a path may be listed, and so deleted. It keeps what lies in or below the
// folder of the project file.
QStringList DialogConfirmOverwrite::keepInsideProjectFolder(const QStringList& items) const
{
    const QString projectFile = mode_ == 3 ? projectFile_ : (database_ ? database_->getProjectPath() : QString());
    // The canonical path resolves links, so both sides compare as real locations. It is empty when
    // the folder does not exist, and then no item passes.
    const QString root = QFileInfo(QFileInfo(projectFile).absolutePath()).canonicalFilePath();
    QStringList out;
    for (const QString& item : items) {
        // A folder counts where it leads; a file (or link) where it lies.
        const QFileInfo info(item);
        const QString place = info.isDir() ? info.canonicalFilePath()
                                           : QFileInfo(info.absolutePath()).canonicalFilePath();
        // The added slash keeps a neighbour out: with the root "/p/a", "/p/a/x" passes and "/p/ab"
        // does not.
        if (!root.isEmpty() && (place == root || place.startsWith(root + QLatin1Char('/'))))
            out << item;
        else
            qDebug() << "Outside the project folder, not listed:" << item;
    }
    return out;
}

// Tells whether there is anything to confirm. Modes 0 and 1 ask the database at the time of the
// call, so the answer can differ from the list built in the constructor.
bool DialogConfirmOverwrite::hasItemsToDelete()
{
    switch (mode_) {
    case 0:
        if (!database_ || !database_->project)
            return false;
        try {
            auto tree = database_->getTree(treeId_);
            // A stored result counts even when the list is empty, because the database still has
            // something to erase. If the check throws, the list alone decides.
            if (tree && tree->hasScenario(scenarioId_))
                return tree->getScenario(scenarioId_)->getInfo().hasResult || !items_.isEmpty();
        } catch (...) {
            qDebug() << "Error checking the scenario's result:" << failure::currentText();
        }
        return !items_.isEmpty();
    case 1:
        return database_ && database_->project && database_->hasScenario(treeId_, scenarioId_);
    case 2:
        return !path_.isEmpty() && existsOrLink(path_);
    case 3:
        // `path_` is tested as well because it can be the legacy file, while the list is built
        // around `projectFile_`.
        return !items_.isEmpty() || (!path_.isEmpty() && existsOrLink(path_));
    default:
        return false;
    }
}

// ---------------------------------------------------------------- deleting

void DialogConfirmOverwrite::accept()
{
    // With deletion switched off the dialog only asks, and nothing listed is touched.
    if (!deleteOnAccept_) {
        QDialog::accept();
        return;
    }
    try {
        runBeforeDeleting();
        // Database lines go before the paths are sorted out; the erase below works from the ids,
        // not from these lines.
        items_.erase(std::remove_if(items_.begin(), items_.end(),
                                    [](const QString& item) { return item.startsWith(kH5Marker); }),
                     items_.end());
        // The database goes first: files of a result that is still stored would be
        // written again, while a result without its files is only a missing report.
        if (!removeFromDatabase()) {
            QDialog::reject();
            return;
        }
        QStringList files, folders;
        for (const QString& item : items_) {
            if (!QDir::isAbsolutePath(item) || !existsOrLink(item))
                continue;  // the lines that report a listing failure
            const QFileInfo info(item);
            if (info.isDir() && info.isSymLink())
                continue;  // a link to a folder is not a folder a run made
            (info.isDir() ? folders : files) << item;
        }
        if (!deleteFiles(files)) {
            // Rejected does not mean that nothing changed: the database part is done by now, and
            // files earlier in the list may be gone.
            QDialog::reject();
            return;
        }
        // Deepest folders first, by the number of slashes: "/p/r/t" (3) comes before "/p/r" (2). A
        // parent can be removed only once its subfolders are gone.
        std::stable_sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
            return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
        });
        // A folder that stays is logged and does not fail the dialog, since it may hold files that
        // were not listed.
        if (!removeDirectories(folders))
            qDebug() << "Some directories could not be removed (may contain other files)";
        QDialog::accept();
    } catch (...) {
        qWarning() << "Error deleting the listed items:" << failure::currentText();
        QDialog::reject();
    }
}

void DialogConfirmOverwrite::runBeforeDeleting()
{
    // The step is taken out of the member before it runs, so it runs at most once, even if it
    // throws. An exception reaches the caller's `catch` and ends in a rejected dialog before
    // anything listed is deleted.
    if (std::function<void()> step = std::exchange(beforeDeleting_, {}))
        step();
}

bool DialogConfirmOverwrite::removeFromDatabase()
{
    // Modes 2 and 3 work on files only; true lets `accept` go on to them.
    if (!database_ || (mode_ != 0 && mode_ != 1))
        return true;
    try {
        const oldb::P project = openProjectOf(database_);
        const oldb::ScenarioKey key{treeId_, scenarioId_};
        if (!project->hasTree(treeId_) || !project->getTree(treeId_)->hasScenario(scenarioId_))
            return true;  // gone already: nothing stored to erase
        if (mode_ == 0) {
            // A result that is already gone is no failure, and its report files can still be
            // deleted.
            if (!oldb::hasResult(project, key))
                return true;
            // The wrapper shows its own warning when the erase fails.
            if (database_->eraseResult(treeId_, scenarioId_))
                return true;
            throw std::runtime_error("The result of the scenario was not erased.");
        }
        // False becomes an exception so that it shares the logging below; `accept` then stops
        // before it deletes a file.
        if (oldb::eraseScenario(project, key))
            return true;
        throw std::runtime_error("The scenario was not erased: its run has started.");
    } catch (...) {
        qWarning() << "Error removing from database:" << failure::currentText();
        return false;
    }
}

// Stops at the first file that stays and returns false; the files after it are not tried.
bool DialogConfirmOverwrite::deleteFiles(const QStringList& files)
{
    for (const QString& file : files) {
        // A file that vanished since the listing counts as deleted.
        if (!existsOrLink(file) || QFile::remove(file))
            continue;
        DialogRetryOverwrite retry(this, QFileInfo(file).absoluteFilePath());
        // `removeTarget` is tried first, and the retry dialog appears only when that returns
        // false. The message box follows when the user gives up there.
        if (retry.removeTarget() || retry.exec() == QDialog::Accepted)
            continue;
        QMessageBox box(QMessageBox::Warning, tr("Deletion Failed"), tr("Could not delete file:\n%1").arg(file),
                        QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    return true;
}

// Expects subfolders before their parents, as `accept` sorts them. False means that at least one
// folder stayed, and the others are still tried.
bool DialogConfirmOverwrite::removeDirectories(const QStringList& folders)
{
    bool removedAll = true;
    for (const QString& folder : folders) {
        if (!QFileInfo::exists(folder))
            continue;
        const QDir dir(folder);
        // Hidden and system entries are counted too; without these flags a folder holding only
        // hidden files would look empty and `rmdir` would fail on it.
        if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty()) {
            qDebug() << "Directory not empty, keeping:" << folder;
            removedAll = false;
            continue;
        }
        if (QDir().rmdir(folder))
            continue;
        // Reached only for an empty folder that `rmdir` could not remove.
        DialogRetryOverwrite retry(this, folder);
        if (retry.removeTarget() || retry.exec() == QDialog::Accepted)
            continue;
        qDebug() << "Could not remove empty directory:" << folder;
        removedAll = false;
    }
    return removedAll;
}

void DialogConfirmOverwrite::clickedButton(QAbstractButton* button)
{
    if (!button || button != onlyH5Button_)
        return;
    try {
        runBeforeDeleting();
        qDebug() << "Deleting .h5 file:" << projectFile_;
        // The file set is read again here instead of taken from `items_`, so a lock or journal
        // that appeared since the listing goes too. Result folders and the legacy files stay.
        const bool deleted = deleteFiles(projectFileSet(projectFile_));
        qDebug() << (deleted ? "File deleted successfully." : "Failed to delete the file.");
        // `done` closes the dialog without passing through `accept`, which would delete the whole
        // list.
        done(deleted ? QDialog::Accepted : QDialog::Rejected);
    } catch (...) {
        qWarning() << "Error deleting the project file:" << failure::currentText();
        QDialog::reject();
    }
}
