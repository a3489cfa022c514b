// Page 0 of the new-project wizard: the CSV check, the proposed names and folder, the
// field checks, the folder button, Next with the default folder and the overwrite question.

#include "wizards/WizardNewProject.h"

#include "WizardTestSupport.h"
#include "common/StaticValues.h"
#include "oldb/oldb.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using fixtures::ModalAnswers;

namespace {

const QString kCsvWarning =
    QStringLiteral("The CSV file must have, at least, the following fields: X, Y, Z and ONE DATA COLUMN.");

// Hosts the page as the wizard's first one and drives it through its named child widgets, as a
// user would. Files the page may build folders beside are copied into the temporary folder;
// fixtures that are only read can be used in place.
class WizardNewProjectTest : public ::testing::Test {
protected:
    WizardNewProject* page = new WizardNewProject;
    wiztest::HostWizard host{page};
    QTemporaryDir dir;

    // Finds the field by its object name. An unknown name gives null, which the tests dereference
    // directly, so renaming a widget in the page means changing the names here too.
    QLineEdit* edit(const char* name) { return page->findChild<QLineEdit*>(QLatin1String(name)); }
    QGroupBox* group(const char* name) { return page->findChild<QGroupBox*>(QLatin1String(name)); }
    QLabel* warning() { return page->findChild<QLabel*>(QStringLiteral("warningLabel")); }

    /// The fixture copied into the test's folder, so that its folder is writable.
    QString copied(const QString& fixture, const QString& as = QString())
    {
        // An empty second argument keeps the fixture's own name, which matters because the page
        // derives its proposed names from it.
        const QString target = dir.filePath(as.isEmpty() ? fixture : as);
        QFile::copy(wiztest::dataFile(fixture), target);
        return target;
    }

    void SetUp() override
    {
        // A widget's isVisible() is true only if its window is shown as well, so the visibility
        // checks need the wizard on screen.
        host.wizard.show();
        host.settle();
    }
};

}  // namespace

TEST_F(WizardNewProjectTest, StartsWithTheCsvWarningAndHiddenGroups)
{
    EXPECT_TRUE(warning()->isVisible());
    EXPECT_EQ(warning()->text(), kCsvWarning);
    EXPECT_FALSE(group("modelGroup")->isVisible());
    EXPECT_FALSE(group("projectGroup")->isVisible());
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(host.wizard.button(QWizard::NextButton)->isEnabled());
    // QWizard does not let the user go back to a commit page once it has been left with Next.
    EXPECT_TRUE(page->isCommitPage());
    EXPECT_EQ(page->objectName(), "wizardNewProject");
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "start").isEmpty());
}

TEST_F(WizardNewProjectTest, FirstLineNeedsFourCommaParts)
{
    struct Case {
        const char* fixture;
        bool passes;
    };
    const Case cases[] = {{"three_parts.csv", false},
                          {"trailing_comma.csv", true},
                          {"basic.csv", true},
                          {"missing.csv", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        edit("csvFileEdit")->setText(wiztest::dataFile(c.fixture));
        host.settle();
        // The warning and the project group exclude each other: a passing file hides the first and
        // shows the second, a failing one does the reverse.
        EXPECT_EQ(warning()->isVisible(), !c.passes);
        EXPECT_EQ(group("projectGroup")->isVisible(), c.passes);
        EXPECT_EQ(page->isComplete(), c.passes);
        EXPECT_EQ(page->csvPath().isEmpty(), !c.passes) << "a failing file never stays adopted";
        // A file that is not there is named as such.
        const QString expected = c.passes ? QString()
                                 : QFileInfo::exists(wiztest::dataFile(c.fixture))
                                     ? kCsvWarning
                                     : QString("The file '%1' does not exist.")
                                           .arg(QDir::toNativeSeparators(wiztest::dataFile(c.fixture)));
        // The field's tooltip carries the same text as the warning and is emptied when the file
        // passes, so no old message stays behind.
        EXPECT_EQ(edit("csvFileEdit")->toolTip(), expected);
    }
}

TEST_F(WizardNewProjectTest, FileNameUpToItsFirstFullStopProposesTheNamesAndFolder)
{
    const QString csv = copied("block.model.csv");
    edit("csvFileEdit")->setText(csv);
    // Cutting at the last full stop would give "block.model"; the first one gives "block" for both
    // names.
    EXPECT_EQ(edit("modelName")->text(), "block");
    EXPECT_EQ(edit("projectName")->text(), "block");
    // The proposal is a new folder named after the project, next to the CSV file.
    EXPECT_EQ(edit("projectFolder")->text(), QDir(dir.path()).filePath("block"));
    EXPECT_EQ(page->csvPath(), QDir::toNativeSeparators(csv));
    EXPECT_TRUE(page->isComplete());
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "proposed").isEmpty());
}

TEST_F(WizardNewProjectTest, NamesNeedThreeCharactersAndNoFolderSeparator)
{
    // Completeness also depends on the CSV, so a good file goes in first and leaves the name as
    // the one thing that can fail.
    edit("csvFileEdit")->setText(copied("basic.csv"));
    struct Case {
        const char* field;
        const char* text;
        bool valid;
        const char* tip;
    };
    // "..." and "a/b/c" are long enough for the three-character rule, so they can fail only by the
    // second rule, whose tip differs.
    const Case cases[] = {
        {"modelName", "ab", false, "Please, insert at least 3 characters."},
        {"modelName", "abc", true, ""},
        {"projectName", "pi", false, "Please, insert at least 3 characters."},
        {"projectName", "pit", true, ""},
        {"projectName", "...", false, "The project name cannot contain a folder separator or be only dots."},
        {"projectName", "a/b/c", false, "The project name cannot contain a folder separator or be only dots."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        edit(c.field)->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(edit(c.field)->toolTip(), QString::fromLatin1(c.tip));
        EXPECT_EQ(edit(c.field)->styleSheet().isEmpty(), c.valid);
        EXPECT_EQ(page->isComplete(), c.valid);
        // Restores a good value, so that the next case, perhaps on the other field, is judged by
        // its own text alone.
        edit(c.field)->setText(QStringLiteral("valid"));
    }
}

TEST_F(WizardNewProjectTest, AFailingCsvAfterAGoodOneMakesThePageIncomplete)
{
    edit("csvFileEdit")->setText(copied("basic.csv"));
    ASSERT_TRUE(page->isComplete());
    edit("csvFileEdit")->setText(wiztest::dataFile("three_parts.csv"));
    EXPECT_FALSE(page->isComplete());
    EXPECT_TRUE(page->csvPath().isEmpty());
    // Created after the edits, so it counts only what validatePage() itself sends.
    QSignalSpy sent(page, &WizardNewProject::sendCsvPath);
    // Called directly because an incomplete page has its Next button disabled, and the refusal
    // must hold without that guard.
    EXPECT_FALSE(page->validatePage());
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(WizardNewProjectTest, FolderButtonThenANameEditReturnsToTheCsvFolder)
{
    edit("csvFileEdit")->setText(copied("basic.csv"));
    edit("projectName")->setText(QStringLiteral("mine"));
    QDir(dir.path()).mkdir(QStringLiteral("chosen"));
    const QString chosen = QDir(dir.path()).filePath(QStringLiteral("chosen"));
    // The click below does not return until the dialog closes, so the answer is queued first and
    // runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Open folder");
        dialog->selectFile(chosen);
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("openProjectFolder")), Qt::LeftButton);
    // The chosen folder is taken as the parent: the project name is appended to it, giving
    // "chosen/mine".
    EXPECT_EQ(edit("projectFolder")->text(), QDir(chosen).filePath("mine"));

    edit("projectName")->setText(QStringLiteral("pit"));
    // A name edit builds the path afresh from the CSV's folder, so the earlier choice of "chosen"
    // is dropped and the result is "pit" beside the file.
    EXPECT_EQ(edit("projectFolder")->text(), QDir(dir.path()).filePath("pit"));
}

TEST_F(WizardNewProjectTest, NextPreparesTheFolderAndRemembersIt)
{
    edit("csvFileEdit")->setText(copied("basic.csv"));
    QSignalSpy sent(page, &WizardNewProject::sendCsvPath);
    QSignalSpy created(page, &WizardNewProject::createProject);
    QSignalSpy asked(page, &WizardNewProject::confirmedDialog);
    // With no answers queued, any box that opens is recorded as unexpected and fails the last
    // check.
    ModalAnswers answers({});
    QTest::mouseClick(host.wizard.button(QWizard::NextButton), Qt::LeftButton);
    const QString folder = QDir(dir.path()).filePath("basic");
    EXPECT_EQ(host.wizard.currentPage(), host.last);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The remembered default is the project's own folder, not the parent that holds it.
    EXPECT_EQ(StaticValues::settings->value(StaticValues::DEFAULT_DIR).toString(), folder);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toString(), QDir(dir.path()).filePath("basic.csv"));
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(asked.count(), 0) << "an existing folder without the project file is reused without a question";
    EXPECT_FALSE(page->overwriteConfirmed());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
}

TEST_F(WizardNewProjectTest, AnExistingProjectIsKeptWhateverTheAnswer)
{
    edit("csvFileEdit")->setText(copied("block.model.csv"));
    const QString folder = QDir(dir.path()).filePath("block");
    QDir().mkpath(folder);
    // The question depends on this file, named after the project inside its folder; the folder by
    // itself would be reused silently.
    const QString projectFile = QDir(folder).filePath("block.h5");
    {
        // The inner scope drops the test's handle on the project before the page looks at the
        // file. The title "Old pit" and the tree "Kept" are markers to look for at the end.
        oldb::P old = oldb::createProject(projectFile.toStdString(), "Old pit");
        old->createTree("Kept");
        oldb::updateProject(old);
    }

    // Cancel in the question: the warning box, an empty name, the page stays.
    {
        // The answers are used in order: Cancel in the overwrite question, then OK in the warning
        // that follows it.
        ModalAnswers answers({QStringLiteral("confirmOverwriteCancel"), ModalAnswers::kMessageBoxOk});
        EXPECT_FALSE(page->validatePage());
        // Has to be fatal, since the next lines index the second answer.
        ASSERT_EQ(answers.answered.size(), 2u);
        EXPECT_EQ(answers.answered[1].title, "Warning");
        EXPECT_EQ(answers.answered[1].text, "There is a directory with this name. Please, choose another one");
        // Emptying the name makes the page incomplete, so the user must type another before Next
        // works again.
        EXPECT_TRUE(edit("projectName")->text().isEmpty());
        EXPECT_FALSE(page->isComplete());
        EXPECT_FALSE(page->overwriteConfirmed());
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
    }

    // Yes: consent is recorded and the wizard moves on; the old project is untouched.
    edit("projectName")->setText(QStringLiteral("block"));
    QString shot;
    // The callback runs while the question is open, the only time it can be captured.
    ModalAnswers answers({QStringLiteral("confirmOverwriteYes")}, nullptr, [&](int, QWidget* modal) {
        shot = oltest::saveScreenshot(modal, oltest::currentTestName(), "question");
    });
    QTest::mouseClick(host.wizard.button(QWizard::NextButton), Qt::LeftButton);
    EXPECT_EQ(host.wizard.currentPage(), host.last);
    EXPECT_TRUE(page->overwriteConfirmed());
    EXPECT_EQ(page->projectFilePath(), projectFile);
    EXPECT_FALSE(shot.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(projectFile));
    // Consent is only recorded on this page. The file must still hold its old title and its single
    // tree after the wizard has moved on.
    oldb::P reopened = oldb::readProject(projectFile.toStdString());
    EXPECT_EQ(oldb::readProjectName(projectFile.toStdString()), "Old pit");
    const auto trees = reopened->getTreeIds();
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(reopened->getTree(trees[0])->getInfo().name, "Kept");
}

namespace {

class WizardNewProjectRegression : public WizardNewProjectTest {
protected:
    // Writes the bytes as given, replacing any file of that name. The local QFile closes on
    // return, so the content is on disk before the page reads it.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }
};

}  // namespace

TEST_F(WizardNewProjectRegression, EachFileProblemIsNamedWhereItIsFound)
{
    // An empty text marks the case without a file. Its expected message is built in the loop,
    // because it contains the temporary path.
    struct Case {
        const char* name;
        QByteArray text;  ///< empty: no file at all
        QString expected;
    };
    // The semicolon and tab headers also have fewer than four comma parts, so the separator has to
    // be recognised before the general warning is chosen. "X,Y,Z" uses the right separator and
    // gets the general one.
    const Case cases[] = {
        {"semicolons", "X;Y;Z;Cu\n1;2;3;4\n",
         "The header is separated by ';'; the file must use ',' to separate values and '.' as decimal point."},
        {"tabs", "X\tY\tZ\tCu\n1\t2\t3\t4\n",
         "The header is separated by tabs; the file must use ',' to separate values and '.' as decimal point."},
        {"three fields", "X,Y,Z\n1,2,3\n", kCsvWarning},
        {"missing", QByteArray(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.text.isEmpty() ? dir.filePath("gone.csv") : write(QString(c.name) + ".csv", c.text);
        const QString expected =
            c.text.isEmpty() ? QString("The file '%1' does not exist.").arg(QDir::toNativeSeparators(path)) : c.expected;
        edit("csvFileEdit")->setText(path);
        EXPECT_EQ(warning()->text(), expected);
        EXPECT_TRUE(warning()->isVisible());
        EXPECT_EQ(edit("csvFileEdit")->toolTip(), expected);
        EXPECT_FALSE(page->isComplete());
    }
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "separator").isEmpty());
}

TEST_F(WizardNewProjectRegression, ACsvGoneBeforeNextIsNamedAndTheFolderIsNotMade)
{
    const QString csv = copied("basic.csv");
    edit("csvFileEdit")->setText(csv);
    ASSERT_TRUE(page->isComplete());
    // The file goes after the page has accepted it, so the page is still complete and Next
    // enabled; only a second check on leaving can notice.
    ASSERT_TRUE(QFile::remove(csv));
    QTest::mouseClick(host.wizard.button(QWizard::NextButton), Qt::LeftButton);
    EXPECT_EQ(host.wizard.currentPage(), page);
    EXPECT_TRUE(warning()->isVisible());
    EXPECT_EQ(warning()->text(), QString("The file '%1' does not exist.").arg(QDir::toNativeSeparators(csv)));
    EXPECT_FALSE(page->isComplete());
    // The CSV check has to come before the folder is made, or a refused Next would leave an empty
    // "basic" behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("basic")));
}

TEST_F(WizardNewProjectRegression, AFolderThatCannotBeMadeIsNamedOnThisPage)
{
    edit("csvFileEdit")->setText(copied("basic.csv"));
    // A file where the folders should go: nobody, root included, makes folders in it.
    const QString file = write("plain-file", "x");
    // Two levels below a plain file, so the nearest existing part of the path is not a folder.
    const QString target = QDir(file).filePath("sub/basic");
    edit("projectFolder")->setText(target);
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(host.wizard.button(QWizard::NextButton)->isEnabled());
    EXPECT_FALSE(edit("projectFolder")->styleSheet().isEmpty());
    EXPECT_TRUE(edit("projectFolder")->toolTip().startsWith("Please, select folder writable."));
    EXPECT_TRUE(warning()->isVisible());
    // The target path begins with the plain file's path, so a message naming either of them
    // passes.
    EXPECT_TRUE(warning()->text().contains(QDir::toNativeSeparators(file))) << warning()->text().toStdString();
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "folder").isEmpty());

    // A folder the checks let through but that still cannot be made: Next says so.
    edit("projectFolder")->setText(QStringLiteral("/proc/no-such-folder/basic"));
    // Whether the field check already rejects this path can depend on the system and the user. If
    // it does not, validatePage() must refuse; in both cases the warning has to name the path.
    if (page->isComplete()) {
        EXPECT_FALSE(page->validatePage());
        EXPECT_EQ(host.wizard.currentPage(), page);
    }
    EXPECT_TRUE(warning()->isVisible());
    EXPECT_TRUE(warning()->text().contains("/proc")) << warning()->text().toStdString();
}
