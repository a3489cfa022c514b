/*
 * Climbs from the folder to the first existing parent: with only "/a" present, "/a/b/c" gives
 * "/a/b/c", then "/a/b".
 */
#include "common/Folders.h"

#include <QDir>
#include <QFileInfo>

QStringList missingFolders(const QString& folder)
{
    QStringList missing;
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(path)) {
        missing << path;
        const QString parent = QFileInfo(path).absolutePath();
        // A root is its own parent, so a missing drive ends the climb here.
        if (parent == path)
            break;
        path = parent;
    }
    return missing;
}
