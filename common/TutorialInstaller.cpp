/*
 * Copies two tutorial files between folders, then adds the project to the recent list under a
 * stored flag that keeps this from happening twice. Each copy reports its own failure as a
 * warning, and registration depends on the project file's presence, not on the copy results.
 */
#include "common/TutorialInstaller.h"

#include "common/StaticValues.h"
#include "common/WindowHelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

const QString TUTORIAL_PROJECT_FILE = QStringLiteral("Rivazu_Strategy_Optimization.h5");
const QString TUTORIAL_MODEL_FILE = QStringLiteral("Rivazu_Strategy_Optimization.csv");
const QString TUTORIAL_VERSION_FOLDER = QStringLiteral("v3.1");
const QString TUTORIAL_INSTALLED_KEY = QStringLiteral("duzazoV5A31Rozovevadov");

bool copyTutorialFile(const QFileInfo& source, const QFileInfo& target)
{
    // An existing target wins, so a project the user has changed survives later starts, even if
    // the source is gone.
    if (target.exists())
        return true;
    if (!source.exists() || !source.isFile()) {
        qWarning() << "Tutorial source file not found:" << source.absoluteFilePath();
        return false;
    }
    // QFile::copy creates no folders, so the whole parent path is made first; mkpath also succeeds
    // when it already exists.
    if (!QDir().mkpath(target.absolutePath())) {
        qWarning() << "Could not create tutorial directory:" << target.absolutePath();
        return false;
    }
    if (!QFile::copy(source.absoluteFilePath(), target.absoluteFilePath())) {
        qWarning() << "Could not copy tutorial file from" << source.absoluteFilePath() << "to"
                   << target.absoluteFilePath();
        return false;
    }
    return true;
}

QString tutorialTargetDir()
{
    return QDir(documentsLocationPath())
        .filePath(StaticValues::ORGANIZATION_NAME + "/" + TUTORIAL_VERSION_FOLDER + "/Tutorial");
}

void installTutorial(const QString& sourceDir, const QString& targetDir)
{
    const QDir source(sourceDir);
    const QDir target(targetDir);
    const QFileInfo targetProject(target.filePath(TUTORIAL_PROJECT_FILE));
    copyTutorialFile(QFileInfo(source.filePath(TUTORIAL_PROJECT_FILE)), targetProject);
    copyTutorialFile(QFileInfo(source.filePath(TUTORIAL_MODEL_FILE)),
                     QFileInfo(target.filePath(TUTORIAL_MODEL_FILE)));

    QSettings* settings = StaticValues::settings;
    // Without the project file the flag stays unset, so a later start tries again. Once set, an
    // entry the user has removed from the list is not put back.
    if (!targetProject.exists() || settings->value(TUTORIAL_INSTALLED_KEY, false).toBool())
        return;
    QStringList recent = settings->value(StaticValues::RECENT_FILE_LIST_H5).toStringList();
    const QString path = targetProject.absoluteFilePath();
    if (!recent.contains(path, Qt::CaseSensitive)) {
        recent.append(path);
        recent.removeDuplicates();
        settings->setValue(StaticValues::RECENT_FILE_LIST_H5, recent);
    }
    // Set even when the path was already listed, since the project then counts as registered.
    settings->setValue(TUTORIAL_INSTALLED_KEY, true);
    settings->sync();
}

void installTutorial()
{
    // applicationDirPath needs the application object, so call this only after that has been
    // built.
    installTutorial(QDir(QCoreApplication::applicationDirPath()).filePath("doc/Orelane/Tutorial"),
                    tutorialTargetDir());
}
