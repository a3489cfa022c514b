/*
 * Shows the stored recent project files as a three-column table and keeps the two settings lists
 * in step with it. The row order lives in files_, while projects_ maps the same absolute paths to
 * their ProjectData, so code that changes one must change the other. Edits to the list write the
 * settings first and then either rebuild everything through reload or patch the rows in place;
 * both ways end in sort with the remembered column and order. Cell text is worked out on request
 * from the project, the file's last stored change and the clock. StaticValues::settings must be
 * set before the model is built, because the constructor already reads it.
 */
#include "project/AbstractRecentsProjects.h"

#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "oldb/oldb.h"
#include "project/ProjectResources.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString kH5 = QStringLiteral("h5");
const QString kLegacy = QStringLiteral("kvprj");

// Relative paths resolve against the current directory, and symbolic links are not followed. The
// file need not exist. Map keys, rows and newly stored entries all go through this, so that exact
// comparison works.
QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// Takes the text after the last dot in lower case, so "A.KVPRJ" yields "kvprj" and matches
// kLegacy.
QString suffixOf(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// A key that was never written gives an empty list, so callers need no first-run case.
QStringList storedList(const QString& key)
{
    return StaticValues::settings->value(key).toStringList();
}

/// Whole seconds written as "%.2f" less its trailing zeros and point: a plain integer.
QString count(qint64 n)
{
    return stripTrailingZeros(QString::number(double(n), 'f', 2));
}

}  // namespace

AbstractRecentsProjects::AbstractRecentsProjects(QObject* parent)
    : QAbstractTableModel(parent), clock_([] { return QDateTime::currentDateTime(); })
{
    initProjectResources();
    reload();
}

// A ProjectData handed out by project() can outlive the model through its shared pointer, so its
// signals are cut here. The projects are not closed.
AbstractRecentsProjects::~AbstractRecentsProjects()
{
    for (const auto& project : qAsConst(projects_))
        disconnectProject(project);
}

// ---------------------------------------------------------------- Qt model

int AbstractRecentsProjects::rowCount(const QModelIndex& parent) const
{
    // A table has no children: a valid parent must give 0, or views would treat cells as tree
    // nodes.
    return parent.isValid() ? 0 : int(files_.size());
}

int AbstractRecentsProjects::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant AbstractRecentsProjects::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= files_.size() || index.column() < 0 ||
        index.column() > 2)
        return QVariant();
    const QString& path = files_.at(index.row());
    // Answered before the column switch, so a click on any cell of the row leads to the file.
    if (role == PathRole)
        return path;
    switch (index.column()) {
    case 0:
        if (role == Qt::DecorationRole)
            return QIcon(QStringLiteral(":/res/openproject.png"));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignHCenter);
        break;
    case 1:
        if (role == Qt::DisplayRole)
            return nameText(path);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft);
        break;
    case 2:
        // The time and the clock are read at each request, so a shown age grows only when a view
        // asks again.
        if (role == Qt::DisplayRole)
            return ageText(lastChange(path), clock_());
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignHCenter);
        break;
    }
    return QVariant();
}

QVariant AbstractRecentsProjects::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 2)
        return QVariant();
    if (role == Qt::DisplayRole) {
        static const QString texts[] = {QString(""), QStringLiteral("Name"), QStringLiteral("Data modified")};
        return texts[section];
    }
    if (role == Qt::DecorationRole && section == 0)
        return QIcon(QStringLiteral(":/res/openfile.png"));
    if (role == Qt::TextAlignmentRole)
        return section == 1 ? int(Qt::AlignLeft) : int(Qt::AlignHCenter | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags AbstractRecentsProjects::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= files_.size())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QDateTime AbstractRecentsProjects::lastChange(const QString& path)
{
    const qint64 ms = oldb::lastStoredChange(QFile::encodeName(path).toStdString());
    return ms < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
}

// Picks the form by age in seconds, each unit rounded down by integer division: 45 gives "45s
// ago", 3599 gives "59m ago", 7250 gives "2h ago". From one day up to seven days it is the weekday
// and day of the month, after that the full date. The tests run from small to large, so their
// order matters.
QString AbstractRecentsProjects::ageText(const QDateTime& modified, const QDateTime& now)
{
    // A missing file has no time: it counts as just modified.
    const qint64 age = modified.isValid() ? modified.secsTo(now) : 0;
    const QString longForm = QStringLiteral("MMMM d yyyy");
    // A time ahead of the clock by 999 seconds or more shows as a date; a smaller lead falls
    // through to the seconds form, for example "-5s ago".
    if (age <= -999)
        return modified.toString(longForm);
    if (age <= 59)
        return count(age) + QStringLiteral("s ago");
    if (age <= 3599)
        return count(age / 60) + QStringLiteral("m ago");
    if (age <= 86399)
        return count(age / 3600) + QStringLiteral("h ago");
    if (age <= 604799)
        return modified.toString(QStringLiteral("ddd d"));
    return modified.toString(longForm);
}

// Builds the rich text of the name column; a path without a project gives an empty string. The
// delegate searches this text for "color:gray" and "color:blue" to recolour a selected row, so
// those spellings must stay the same in both places.
QString AbstractRecentsProjects::nameText(const QString& path) const
{
    const QSharedPointer<ProjectData> project = projects_.value(path);
    if (!project)
        return QString();
    // Names and paths come from files: escaped, they show as written.
    const QString name = project->getName().toHtmlEscaped();
    // The lock is asked for whenever the text is requested, so even a repaint calls acquireLock. A
    // refusal only changes the look to the red read-only mark.
    QString text = project->acquireLock()
                       ? QStringLiteral("<strong>") + name + QStringLiteral("</strong><br><span style='color:gray'>")
                       : QStringLiteral("<strong><span style='color:red'>(read only) ") + name +
                             QStringLiteral("</span></strong><br><span style='color:gray'>");
    text += project->getPath().toHtmlEscaped();
    text += isLegacyProject(path) ? QStringLiteral("</span> -> <span style='color:blue; font-size:9px;'>"
                                                   "Double-click to convert to new format</span>")
                                  : QStringLiteral("</span>");
    return text;
}

// ---------------------------------------------------------------- list operations

QString AbstractRecentsProjects::keyFor(const QString& path)
{
    const QString suffix = suffixOf(path);
    if (suffix == kH5)
        return StaticValues::RECENT_FILE_LIST_H5;
    if (suffix == kLegacy)
        return StaticValues::RECENT_FILE_LIST;
    // Callers take the empty key as "not a project file" and leave the settings and rows alone.
    return QString();
}

void AbstractRecentsProjects::connectProject(const QSharedPointer<ProjectData>& project)
{
    // Unique connections let the same project be added again without each signal arriving twice.
    connect(project.data(), &ProjectData::showWarning, this, &AbstractRecentsProjects::warningDialog,
            Qt::UniqueConnection);
    connect(project.data(), &ProjectData::projectUpdated, this, &AbstractRecentsProjects::reorder,
            Qt::UniqueConnection);
}

void AbstractRecentsProjects::disconnectProject(const QSharedPointer<ProjectData>& project)
{
    if (!project)
        return;
    // The null signal and slot are wildcards: every connection between the two objects goes, in
    // both directions.
    disconnect(project.data(), nullptr, this, nullptr);
    disconnect(this, nullptr, project.data(), nullptr);
}

// Creates a new ProjectData for every file it lists, so a pointer fetched earlier through
// project() is no longer the one in the table and must be fetched again.
void AbstractRecentsProjects::reload()
{
    QStringList stored = storedList(StaticValues::RECENT_FILE_LIST_H5) + storedList(StaticValues::RECENT_FILE_LIST);
    // Removes equal texts only. A relative and an absolute spelling of one file pass here and are
    // caught by the projects_.contains test in the loop.
    stored.removeDuplicates();

    beginResetModel();
    for (const auto& project : qAsConst(projects_))
        disconnectProject(project);
    projects_.clear();
    files_.clear();
    for (const QString& entry : qAsConst(stored)) {
        const QString path = absolute(entry);
        const QFileInfo info(path);
        // Entries whose file is gone, or that name a directory, get no row and so also drop out of
        // the lists written back below.
        if (projects_.contains(path) || !info.exists() || !info.isFile())
            continue;
        QSharedPointer<ProjectData> project(new ProjectData(nullptr, path));
        connectProject(project);
        projects_.insert(path, project);
        files_.append(path);
    }
    endResetModel();

    QStringList h5, legacy;
    // The map iterates in key order, so the lists are stored sorted by path, not by last use. The
    // order of the rows comes from sort alone.
    for (auto it = projects_.cbegin(); it != projects_.cend(); ++it) {
        const QString suffix = suffixOf(it.key());
        if (suffix == kH5)
            h5 << it.key();
        else if (suffix == kLegacy)
            legacy << it.key();
    }
    StaticValues::settings->setValue(StaticValues::RECENT_FILE_LIST_H5, h5);
    StaticValues::settings->setValue(StaticValues::RECENT_FILE_LIST, legacy);

    // Must follow endResetModel, since sort sends its own layout signals and these may not be
    // nested in a reset.
    sort(sortColumn_, sortOrder_);
}

void AbstractRecentsProjects::addProject(const QString& path)
{
    addProject(path, nullptr);
}

// Stores the path and shows the given project in its row; with a null project the rows are rebuilt
// from the settings instead. Paths with another suffix are ignored.
void AbstractRecentsProjects::addProject(const QString& path, QSharedPointer<ProjectData> project)
{
    const QString key = keyFor(path);
    if (key.isEmpty())
        return;
    const QString file = absolute(path);
    QStringList list = storedList(key);
    // Removing before appending keeps a path that is added twice from being stored twice.
    list.removeAll(file);
    list.append(file);
    StaticValues::settings->setValue(key, list);
    StaticValues::settings->sync();

    if (!project) {
        reload();
        return;
    }
    project->setPath(file);
    const QSharedPointer<ProjectData> previous = projects_.value(file);
    // The comparison keeps a project that is added again from being closed by its own arrival. A
    // different one is disconnected first, so nothing it emits while closing reaches the model.
    if (previous && previous != project) {
        disconnectProject(previous);
        previous->closeProject();
    }
    connectProject(project);
    projects_.insert(file, project);

    const int row = files_.indexOf(file);
    // A listed file is taken out and appended again, so a selection on its old row is lost. Each
    // change is announced to the views on its own.
    if (row >= 0) {
        beginRemoveRows(QModelIndex(), row, row);
        files_.remove(row);
        endRemoveRows();
    }
    // The new row's number is the size before the append: with three rows it is 3. The sort below
    // then moves it to its place.
    beginInsertRows(QModelIndex(), files_.size(), files_.size());
    files_.append(file);
    endInsertRows();
    sort(sortColumn_, sortOrder_);
}

void AbstractRecentsProjects::removeProject(const QString& path)
{
    const QString key = keyFor(path);
    if (key.isEmpty())
        return;
    const QString file = absolute(path);
    QStringList list = storedList(key);
    // The match is on the absolute path as exact text. When nothing matches, settings and rows
    // stay as they are.
    if (!list.contains(file)) {
        qDebug() << "Project file not found in list to remove!";
        return;
    }
    list.removeAll(file);
    StaticValues::settings->setValue(key, list);
    StaticValues::settings->sync();
    reload();
}

void AbstractRecentsProjects::replaceConvertedProject(const QString& oldPath, const QString& newPath,
                                                      QSharedPointer<ProjectData> project)
{
    const QString oldFile = absolute(oldPath);
    const QString newFile = absolute(newPath);
    // Without a project or an h5 target there is nothing to put in the old row, so the new path is
    // only added and the legacy entry stays listed.
    if (suffixOf(newFile) != kH5 || !project) {
        addProject(newFile);
        return;
    }
    QStringList legacy = storedList(StaticValues::RECENT_FILE_LIST);
    legacy.removeAll(oldFile);
    StaticValues::settings->setValue(StaticValues::RECENT_FILE_LIST, legacy);
    QStringList h5 = storedList(StaticValues::RECENT_FILE_LIST_H5);
    h5.removeAll(newFile);
    h5.append(newFile);
    StaticValues::settings->setValue(StaticValues::RECENT_FILE_LIST_H5, h5);
    StaticValues::settings->sync();

    project->setPath(newFile);

    // Must be looked up before files_ changes, as it decides between a one-row update and a full
    // reset.
    const int oldRow = files_.indexOf(oldFile);
    const bool newListed = files_.contains(newFile);
    const bool inPlace = oldRow >= 0 && !newListed && files_.count(oldFile) == 1;
    if (inPlace) {
        // One row changes its path: it keeps its place and its selection.
        projects_.remove(oldFile);
        projects_.insert(newFile, project);
        files_[oldRow] = newFile;
        emit dataChanged(index(oldRow, 0), index(oldRow, columnCount() - 1));
    } else {
        beginResetModel();
        const QSharedPointer<ProjectData> previous = projects_.value(newFile);
        if (previous && previous != project) {
            disconnectProject(previous);
            previous->closeProject();
        }
        projects_.remove(oldFile);
        projects_.insert(newFile, project);
        if (oldRow >= 0) {
            // The new path was listed too: it keeps the old row only, or it would show twice.
            files_.removeAll(newFile);
            // The row is looked up again because removing the new path may have shifted it. With
            // rows b.h5, a.kvprj, c.h5 and a converted to b, oldRow is 1, but after the removal
            // a.kvprj is at 0, and the result is b.h5, c.h5.
            files_[files_.indexOf(oldFile)] = newFile;
        } else if (!newListed) {
            files_.append(newFile);
        }
        files_.removeAll(oldFile);
        endResetModel();
    }
    sort(sortColumn_, sortOrder_);
}

QSharedPointer<ProjectData> AbstractRecentsProjects::project(const QString& path) const
{
    // No conversion to an absolute path here: a relative path finds nothing, so pass one from
    // projectPaths or PathRole.
    return projects_.value(path);
}

QStringList AbstractRecentsProjects::projectPaths() const
{
    return QStringList(files_.cbegin(), files_.cend());
}

bool AbstractRecentsProjects::isLegacyProject(const QString& path)
{
    return suffixOf(path) == kLegacy;
}

void AbstractRecentsProjects::closeOtherProjects(const QString& path)
{
    // Exact comparison: names that differ only in case are two files here.
    const QString keep = absolute(path);
    for (auto it = projects_.cbegin(); it != projects_.cend(); ++it) {
        const QSharedPointer<ProjectData>& project = it.value();
        if (!project)
            continue;
        // A project is spared if either its key or its own current path matches, as the two are
        // held separately.
        if (absolute(it.key()) != keep && absolute(project->getPath()) != keep)
            project->closeProject();
    }
}

void AbstractRecentsProjects::closeAllProjects()
{
    for (const auto& project : qAsConst(projects_))
        if (project)
            project->closeProject();
}

void AbstractRecentsProjects::warningDialog(const QString& title, const QString& text)
{
    emit sendWarning(title, text);
}

void AbstractRecentsProjects::reorder()
{
    // Runs on projectUpdated, since a new name or a later change can move a row.
    sort(sortColumn_, sortOrder_);
}

// ---------------------------------------------------------------- sorting

void AbstractRecentsProjects::sort(int column, Qt::SortOrder order)
{
    // An out-of-range column, such as the -1 a header uses for no sorting, leaves the remembered
    // sort untouched.
    if (column < 0 || column > 2)
        return;
    sortColumn_ = column;
    sortOrder_ = order;

    // Keys are collected once per row, so the file times are not read again for each comparison
    // and cannot change during the sort.
    std::vector<std::pair<int, QString>> keys;
    keys.reserve(size_t(files_.size()));
    for (int row = 0; row < files_.size(); ++row) {
        const QString& path = files_.at(row);
        QString key;
        if (column == 0) {
            key = path.toUpper();
        } else if (column == 1) {
            const QSharedPointer<ProjectData> project = projects_.value(path);
            key = project ? project->getName().toUpper() : QString();
        } else {
            // This format has fixed-width fields from year to millisecond, so text order is time
            // order. An invalid time gives an empty key, which comes first ascending and last
            // descending.
            key = lastChange(path).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        }
        keys.emplace_back(row, key);
    }
    const bool ascending = order == Qt::AscendingOrder;
    std::stable_sort(keys.begin(), keys.end(), [ascending](const auto& a, const auto& b) {
        // Descending swaps the operands instead of reversing the result, so rows with equal keys
        // keep their present order both ways.
        return ascending ? a.second < b.second : b.second < a.second;
    });

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QVector<QString> sorted;
    sorted.reserve(files_.size());
    QVector<int> newRowOf(files_.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        sorted.append(files_.at(keys[i].first));
        // Maps old row to new row: if the sorted keys hold rows 2, 0, 1, then newRowOf becomes 1,
        // 2, 0.
        newRowOf[keys[i].first] = int(i);
    }
    files_ = sorted;
    // Qt requires persistent indexes to be moved between the two layout signals. Selections and
    // current cells hold such indexes, and without this step they would stay on the row number
    // instead of the file.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after << (old.row() < newRowOf.size() ? index(newRowOf[old.row()], old.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
