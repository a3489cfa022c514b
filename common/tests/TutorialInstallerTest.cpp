/*
 * Runs the tutorial installation against a temporary source and target folder and then looks at
 * the copied files and at two settings: the installed key and the recent project list. The fixture
 * writes both source files and clears both settings before each test, so each starts as a first
 * start. Later starts are simulated by calling installTutorial again with the same folders.
 */
#include "common/TutorialInstaller.h"

#include "common/StaticValues.h"
#include "common/WindowHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates missing parent folders and replaces existing content. A failed ASSERT leaves only this
// helper, not the calling test, which would go on without the file.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened reads as empty, so comparing with non-empty text also proves that
// the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TutorialInstaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder is new for each test but the settings store is shared by the
        // process, so both keys have to be cleared by hand. A leftover installed key would make
        // the installer skip its work.
        settings()->remove(TUTORIAL_INSTALLED_KEY);
        settings()->remove(StaticValues::RECENT_FILE_LIST_H5);
        source = dir.filePath("install/doc/Orelane/Tutorial");
        // Only the path is set: neither this folder nor its parents exist yet, so the installer
        // has to create the whole chain.
        target = dir.filePath("Documents/Orelane/v3.1/Tutorial");
        writeFile(QDir(source).filePath(TUTORIAL_PROJECT_FILE), "project");
        writeFile(QDir(source).filePath(TUTORIAL_MODEL_FILE), "x,y,z\n");
    }
    static QSettings* settings() { return StaticValues::settings; }
    QString targetProject() const { return QDir(target).filePath(TUTORIAL_PROJECT_FILE); }

    QTemporaryDir dir;
    QString source, target;
};

}  // namespace

TEST_F(TutorialInstaller, FirstStartCopiesBothFilesAndRegistersTheProject)
{
    installTutorial(source, target);
    EXPECT_EQ(readFile(targetProject()), "project");
    EXPECT_EQ(readFile(QDir(target).filePath(TUTORIAL_MODEL_FILE)), "x,y,z\n");
    // The list holds the absolute path of the copy in the target folder, not that of the source.
    EXPECT_EQ(settings()->value(StaticValues::RECENT_FILE_LIST_H5).toStringList(),
              QStringList{QFileInfo(targetProject()).absoluteFilePath()});
    EXPECT_TRUE(settings()->value("duzazoV5A31Rozovevadov", false).toBool());
}

TEST_F(TutorialInstaller, SecondStartTouchesNeitherFilesNorSettings)
{
    installTutorial(source, target);
    // Both the list and the project file are changed after the first run, so that a second
    // registration or a second copy would show up as a difference.
    settings()->setValue(StaticValues::RECENT_FILE_LIST_H5, QStringList{"/other.h5"});
    writeFile(targetProject(), "edited by the user");
    installTutorial(source, target);
    EXPECT_EQ(readFile(targetProject()), "edited by the user");
    EXPECT_EQ(settings()->value(StaticValues::RECENT_FILE_LIST_H5).toStringList(),
              QStringList{"/other.h5"});
}

TEST_F(TutorialInstaller, ProjectAlreadyListedIsNotAddedTwiceButTheKeyIsSet)
{
    // The path is listed but the installed key is not set, so the installer does its full work and
    // meets its own entry. The list must keep both length and order.
    const QString path = QFileInfo(targetProject()).absoluteFilePath();
    settings()->setValue(StaticValues::RECENT_FILE_LIST_H5, QStringList{"/a.h5", path});
    installTutorial(source, target);
    EXPECT_EQ(settings()->value(StaticValues::RECENT_FILE_LIST_H5).toStringList(),
              (QStringList{"/a.h5", path}));
    EXPECT_TRUE(settings()->value(TUTORIAL_INSTALLED_KEY).toBool());
}

// The model file is optional: without it the project is still copied and the key is set, so the
// installation counts as done and is not repeated.
TEST_F(TutorialInstaller, MissingModelStillInstallsTheProject)
{
    QFile::remove(QDir(source).filePath(TUTORIAL_MODEL_FILE));
    installTutorial(source, target);
    EXPECT_TRUE(QFileInfo::exists(targetProject()));
    EXPECT_FALSE(QFileInfo::exists(QDir(target).filePath(TUTORIAL_MODEL_FILE)));
    EXPECT_TRUE(settings()->value(TUTORIAL_INSTALLED_KEY).toBool());
}

// The project file is required. Neither setting may be written without it, because a set key would
// stop the next start from trying again.
TEST_F(TutorialInstaller, MissingProjectLeavesSettingsForALaterStart)
{
    QFile::remove(QDir(source).filePath(TUTORIAL_PROJECT_FILE));
    installTutorial(source, target);
    EXPECT_FALSE(settings()->contains(TUTORIAL_INSTALLED_KEY));
    EXPECT_FALSE(settings()->contains(StaticValues::RECENT_FILE_LIST_H5));
}

TEST_F(TutorialInstaller, CopyFailsWhenTheFolderCannotBeMade)
{
    // A plain file stands where the path needs a folder, so blocker/sub cannot be created and the
    // copy has to report false.
    writeFile(dir.filePath("blocker"), "a file where a folder should be");
    EXPECT_FALSE(copyTutorialFile(QFileInfo(QDir(source).filePath(TUTORIAL_PROJECT_FILE)),
                                  QFileInfo(dir.filePath("blocker/sub/file.h5"))));
    // Here the target could be created but the source does not exist, which must give false as
    // well.
    EXPECT_FALSE(copyTutorialFile(QFileInfo(dir.filePath("nope.h5")),
                                  QFileInfo(dir.filePath("out/nope.h5"))));
}

TEST_F(TutorialInstaller, DefaultTargetIsUnderTheUsersDocuments)
{
    EXPECT_EQ(tutorialTargetDir(),
              QDir(documentsLocationPath()).filePath("Orelane/v3.1/Tutorial"));
    EXPECT_TRUE(tutorialTargetDir().startsWith(QDir::homePath()));
}
