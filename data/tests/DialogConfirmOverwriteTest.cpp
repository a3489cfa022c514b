/*
 * Drives the delete and overwrite dialog over real project files in temporary folders. A typical
 * test stores results through runScenario, builds the dialog, compares the items it lists with the
 * expected database lines and paths, then executes it with scripted clicks and checks what is left
 * in the database and on disk. The mode number selects the target: 0 a scenario's result, 1 a
 * scenario, 2 a single file, 3 a whole project. Modes 0 and 1 need an open wrapper, while 2 and 3
 * work from a path. The last tests drive the retry dialog by itself.
 */
#include "data/DialogConfirmOverwrite.h"
#include "data/DialogRetryOverwrite.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ProjectFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <unistd.h>

using fixtures::Answered;
using oltest::currentTestName;
using fixtures::MessageLog;
using fixtures::ModalAnswers;
using fixtures::ProjectFixture;

namespace {

QString qstr(const std::string& s)
{
    return QString::fromStdString(s);
}

/// The fixture's project open through the wrapper the dialogs are given.
struct OpenProject {
    explicit OpenProject(const ProjectFixture& fx) : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)) {}
    oldb::P project() const { return database->project; }
    // Keep this ahead of `database`: members are initialised in declaration order and destroyed in
    // reverse, so the flag whose address the wrapper receives is set before the wrapper is built
    // and outlives this handle to it.
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
};

/// Stores a result for the scenario over the fixture's model and writes its report as a
/// run does; returns the result folder.
QString runScenario(const oldb::P& project, oldb::Id tree, oldb::Id scenario, oldb::Id model)
{
    auto s = project->getTree(tree)->getScenario(scenario);
    // A scenario that already has a model keeps it. Otherwise the change is pushed before the
    // result is created, because createResult is given only ids and not this object.
    if (s->getModelIds().empty()) {
        s->attachModel(model);
        s->push();
    }
    // The 2 is the number of periods. It is why reportFiles names Surface-1.csv and Surface-2.csv,
    // and why two surfaces are listed among the database items.
    oldb::createResult(project, {tree, scenario}, 2);
    oldb::exportResult(project, {tree, scenario});
    return qstr(oldb::resultFolder(project, {tree, scenario}));
}

// Creates a one-byte file along with any missing parent folders, so nested names can be passed
// directly; an existing file is overwritten. The ASSERT needs the void return type and leaves only
// this function, so the calling test carries on after a failure here.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

/// Every file below the folder, relative to it.
QSet<QString> filesBelow(const QString& folder)
{
    QSet<QString> out;
    // Hidden files are included so that a leftover dot file shows up in the comparisons. Linked
    // folders are not entered, and a folder that does not exist gives an empty set.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    return out;
}

/// The listed items below the folder, relative to it ("." for the folder itself).
QSet<QString> listedBelow(const DialogConfirmOverwrite& dialog, const QString& folder)
{
    QSet<QString> out;
    // The slash in the prefix keeps siblings out: for a folder ending in S1, an item below S10
    // does not count.
    for (const QString& item : dialog.listedItems())
        if (item == folder || item.startsWith(folder + QLatin1Char('/')))
            out << QDir(folder).relativeFilePath(item);
    return out;
}

// Database content and file paths share one item list; the "[.h5] " prefix is what tells them
// apart.
QStringList databaseItems(const DialogConfirmOverwrite& dialog)
{
    return dialog.listedItems().filter(QRegularExpression(QStringLiteral("^\\[\\.h5\\] ")));
}

/// What export writes for the fixture's scenarios, the spreadsheet named after `stem`.
QSet<QString> reportFiles(const QString& stem)
{
    return {stem + ".xlsx", stem + "_ReportFiles.csv", "MinedBlocks.csv", "TopographySurface.csv",
            "Surface-1.csv", "Surface-2.csv", "UltimatePitSurface.csv"};
}

// Outcome of one modal run. `answered` follows the order of the scripted answers, so entry 0
// belongs to the dialog under test and later entries to the dialogs it opened.
struct ModalRun {
    int result = -1;
    std::vector<Answered> answered;
    QStringList unexpected;
    bool allAnswered = false;
};

/// Runs the dialog modally, answering it and the dialogs it opens in turn.
ModalRun run(QDialog& dialog, const QStringList& answers, ModalAnswers::BeforeClick beforeClick = {})
{
    // The driver has to exist before exec(), which blocks until the dialog closes. Its records are
    // copied out afterwards because it ends with this function.
    ModalAnswers driver(answers, &dialog, std::move(beforeClick));
    ModalRun r;
    r.result = dialog.exec();
    r.answered = driver.answered;
    r.unexpected = driver.unexpected;
    r.allAnswered = driver.done();
    return r;
}

/// Takes write permission from a folder for as long as it lives, so that nothing in it
/// can be removed; permissions do not bind the superuser.
class WriteProtected {
public:
    explicit WriteProtected(const QString& folder) : folder_(folder)
    {
        // Read and execute permission stay, so the files can still be listed and found. Removing
        // an entry needs write permission on its folder, and that is what fails.
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Gives the permission back even when an ASSERT leaves the test early. Calling release()
    // beforehand does no harm, since it sets the same permissions again.
    ~WriteProtected() { release(); }
    void release() { QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    static bool binds() { return ::geteuid() != 0; }

private:
    QString folder_;
};

}  // namespace

// ---------------------------------------------------------------- mode 0: a scenario's result

TEST(DialogConfirmOverwrite, ScenarioResultListsTheStoredResultAndItsReport)
{
    ProjectFixture fx;
    OpenProject open(fx);
    const QString folder = runScenario(open.project(), fx.tree, fx.scenario, fx.model);
    // None of these belongs to the report: three have foreign names, and old/S1.xlsx has the
    // spreadsheet's name but lies one folder too deep.
    for (const char* extra : {"/run.log", "/engine.LOG", "/notes.txt", "/old/S1.xlsx"})
        touch(folder + extra);
    // The spy is attached before the dialog exists, so the single signal expected at the end
    // covers building, showing and running it.
    QSignalSpy erased(open.database.data(), &oldbWrapper::updateDataBase);

    DialogConfirmOverwrite dialog(nullptr, 0, open.database, fx.tree, fx.scenario, open.database->getProjectPath());
    EXPECT_TRUE(dialog.hasItemsToDelete());
    // Four result fields and a surface per period of the one model, all named.
    const QStringList inDatabase = databaseItems(dialog);
    // Four fields plus one model times two periods makes 6 lines.
    EXPECT_EQ(inDatabase.size(), 6) << inDatabase.join('\n').toStdString();
    // A nameless item would have nothing after the prefix. The pattern asks for a visible
    // character there, so reaching 6 again means that each line carries a name.
    EXPECT_EQ(inDatabase.filter(QRegularExpression("^\\[\\.h5\\] \\S")).size(), 6);
    QSet<QString> expected = reportFiles("S1");
    // The folder itself is listed too, although the extra files will keep it from being removed.
    expected << ".";
    EXPECT_EQ(listedBelow(dialog, folder), expected);
    // Rules out items of a third kind: 6 database lines plus 7 report files and the folder make
    // 14.
    EXPECT_EQ(dialog.listedItems().size(), inDatabase.size() + expected.size());
    for (const QString& item : dialog.listedItems())
        EXPECT_TRUE(dialog.findChild<QTextEdit*>()->toPlainText().contains(item)) << item.toStdString();
    EXPECT_EQ(dialog.windowTitle(), "The Folder Is Not Empty");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("confirmOverwriteYes")->isDefault());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("onlyhifive"));

    // Shown without blocking just for the picture, then hidden again, because run() executes the
    // same dialog object below.
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(oltest::saveScreenshot(&dialog, currentTestName(), "confirm").isEmpty());
    dialog.hide();

    const ModalRun r = run(dialog, {"confirmOverwriteYes"});
    EXPECT_TRUE(r.allAnswered);
    EXPECT_TRUE(r.unexpected.isEmpty()) << r.unexpected.join('\n').toStdString();
    EXPECT_EQ(r.result, QDialog::Accepted);
    EXPECT_FALSE(oldb::hasResult(open.project(), {fx.tree, fx.scenario}));
    EXPECT_EQ(erased.count(), 1);
    // The folder stays for what was never the report's.
    EXPECT_EQ(filesBelow(folder), (QSet<QString>{"run.log", "engine.LOG", "notes.txt", "old/S1.xlsx"}));
}

// Temporary files of a killed export, of any host, go with the report's files; a
// planner's own ".part" file is no report's, even in the form earlier versions wrote.
TEST(DialogConfirmOverwrite, ScenarioResultListsTheTemporaryFilesOfItsReport)
{
    ProjectFixture fx;
    OpenProject open(fx);
    const QString folder = runScenario(open.project(), fx.tree, fx.scenario, fx.model);
    // Each name is a report file's name followed by two numbers, a host part with eight hex
    // digits, and ".part". The last one is built on the legacy S1_Report.csv, whose temporary
    // files count as well.
    const QStringList temporary{"MinedBlocks.csv.123-0.host-0a1b2c3d.part", "S1.xlsx.77-2.host-0a1b2c3d.part",
                                "Surface-2.csv.5-1.host-ffffffff.part", "S1_Report.csv.9-0.host-0a1b2c3d.part"};
    // Each name misses in its own way: survey and notes.csv are no report names, S2.xlsx is not
    // this scenario's spreadsheet, and the last two start with a report name but have no host part
    // after the numbers.
    const QStringList others{"survey.2024-03.part", "notes.csv.5-1.host-ffffffff.part", "S2.xlsx.77-2.host-0a1b2c3d.part",
                             "MinedBlocks.csv.2024-03.part", "S1.xlsx.2023-12.part"};
    for (const QString& name : temporary + others)
        touch(folder + "/" + name);

    DialogConfirmOverwrite dialog(nullptr, 0, open.database, fx.tree, fx.scenario, open.database->getProjectPath());
    QSet<QString> expected = reportFiles("S1");
    expected << ".";
    for (const QString& name : temporary)
        expected << name;
    EXPECT_EQ(listedBelow(dialog, folder), expected);
}

TEST(DialogConfirmOverwrite, ScenarioResultStemIsTheNameTheReportWasWrittenUnder)
{
    struct Case {
        const char* scenario;
        const char* decoy;   // a file of that folder that is not the scenario's report
        const char* legacy;  // a legacy report of the scenario, listed too (or "")
    };
    // Each decoy is a name that a loosely built pattern would accept. Read as a regular
    // expression, "a[b]+" matches "abb", and "S.1" matches "SX1". In the last row the name goes on
    // after a full legacy name, so a pattern not anchored at its end would take the ".bak" file.
    const Case cases[] = {
        {"12_Base", "Base.xlsx", "12_Base_Report.csv"},  // no number is stripped: export kept it
        {"S.1", "SX1.xlsx", "S.1_Report.csv"},           // the dot matches only a dot
        {"a[b]+", "abb.xlsx", ""},                       // brackets and plus match themselves
        {"x/y", "x_y.xlsx", ""},                         // export's safe name, with its hash
        {"Base", "Base_Report.csv.bak", "Base_Report.csv"},
    };
    ProjectFixture fx;
    OpenProject open(fx);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const oldb::Id scenario = open.database->createScenario(c.scenario, fx.tree);
        const QString folder = runScenario(open.project(), fx.tree, scenario, fx.model);
        // The stem is taken from the folder and not from the scenario's name, because export may
        // have to change the name: "x/y" cannot be a file name.
        const QString stem = QFileInfo(folder).fileName();
        // The expected names rest on the folder and the spreadsheet sharing one stem, so the case
        // stops here if they do not.
        ASSERT_TRUE(QFile::exists(folder + "/" + stem + ".xlsx"));
        touch(folder + "/" + c.decoy);
        QSet<QString> expected = reportFiles(stem);
        expected << ".";
        if (*c.legacy) {
            touch(folder + "/" + c.legacy);
            expected << c.legacy;
        }

        DialogConfirmOverwrite dialog(nullptr, 0, open.database, fx.tree, scenario, QString());
        EXPECT_EQ(listedBelow(dialog, folder), expected);
        EXPECT_EQ(run(dialog, {"confirmOverwriteYes"}).result, QDialog::Accepted);
        // The legacy report went with the current files, and the decoy alone keeps the folder in
        // place.
        EXPECT_EQ(filesBelow(folder), QSet<QString>{c.decoy});
    }
}

TEST(DialogConfirmOverwrite, ScenarioResultLeavesTheReportsOfANamesake)
{
    ProjectFixture fx;
    OpenProject open(fx);
    // A second tree of the same name with a scenario of the same name: its reports go to
    // a folder of its own, which deleting the first one's results never touches.
    const oldb::Id otherTree = open.database->createTree("Base");
    const oldb::Id other = open.database->createScenario("S1", otherTree);
    const QString folder = runScenario(open.project(), fx.tree, fx.scenario, fx.model);
    const QString otherFolder = runScenario(open.project(), otherTree, other, fx.model);
    ASSERT_NE(otherFolder, folder);

    DialogConfirmOverwrite first(nullptr, 0, open.database, fx.tree, fx.scenario, QString());
    QSet<QString> expected = reportFiles("S1");
    expected << ".";
    EXPECT_EQ(listedBelow(first, folder), expected);
    EXPECT_TRUE(listedBelow(first, otherFolder).isEmpty());
    EXPECT_EQ(run(first, {"confirmOverwriteYes"}).result, QDialog::Accepted);
    EXPECT_FALSE(oldb::hasResult(open.project(), {fx.tree, fx.scenario}));
    // Nothing foreign was put in this folder, so it goes together with its last report file.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(filesBelow(otherFolder), reportFiles("S1"));
}

TEST(DialogConfirmOverwrite, ScenarioResultThatCannotBeErasedRejectsAndDeletesNothing)
{
    ProjectFixture fx;
    OpenProject open(fx);
    const QString folder = runScenario(open.project(), fx.tree, fx.scenario, fx.model);
    QSignalSpy warnings(open.database.data(), &oldbWrapper::warning);
    DialogConfirmOverwrite dialog(nullptr, 0, open.database, fx.tree, fx.scenario, QString());
    ASSERT_TRUE(dialog.hasItemsToDelete());

    // Set after the dialog has built its list, so only the erase that follows Yes is affected.
    open.database->setCancelRequested(true);  // the erase is cancelled: it fails
    const ModalRun r = run(dialog, {"confirmOverwriteYes"});
    open.database->setCancelRequested(false);

    EXPECT_EQ(r.result, QDialog::Rejected);
    EXPECT_TRUE(oldb::hasResult(open.project(), {fx.tree, fx.scenario}));
    // The database is erased before any file is touched, so a failed erase leaves the report
    // complete.
    EXPECT_EQ(filesBelow(folder), reportFiles("S1"));
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Error erase result: ");
}

TEST(DialogConfirmOverwrite, ScenarioResultFileThatStaysLockedIsRetriedThenReported)
{
    if (!WriteProtected::binds())
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    struct Case {
        const char* name;
        bool unlockBeforeSecondRetry;
        int result;
    };
    // Both cases start with a locked folder; they differ in whether it is unlocked before the
    // second retry.
    const Case cases[] = {{"given up", false, QDialog::Rejected}, {"let go", true, QDialog::Accepted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFixture fx;
        OpenProject open(fx);
        const QString folder = runScenario(open.project(), fx.tree, fx.scenario, fx.model);
        DialogConfirmOverwrite dialog(nullptr, 0, open.database, fx.tree, fx.scenario, QString());
        // Takes the first path inside the folder, which is the file the retry dialog is expected
        // to name. value(0) gives an empty string when there is none, and the assertion below
        // catches that.
        const QString firstFile = dialog.listedItems().filter(folder + "/").value(0);
        ASSERT_FALSE(firstFile.isEmpty());

        WriteProtected locked(folder);
        // Answers are numbered from 0: Yes, first retry, second retry. When the folder is let go
        // in time, the second retry succeeds and the remaining files raise no question. Otherwise
        // the retry dialog is cancelled at 3, and the message box that reports the failure is
        // closed at 4.
        const QStringList answers =
            c.unlockBeforeSecondRetry
                ? QStringList{"confirmOverwriteYes", "retryOverwriteYes", "retryOverwriteYes"}
                : QStringList{"confirmOverwriteYes", "retryOverwriteYes", "retryOverwriteYes", "retryOverwriteCancel",
                              ModalAnswers::kMessageBoxOk};
        // Runs before the click for the given answer. Unlocking at index 2 therefore comes after
        // the first retry has failed but before the second one tries, which makes the second
        // succeed.
        const ModalRun r = run(dialog, answers, [&](int index, QWidget* modal) {
            if (index == 2 && c.unlockBeforeSecondRetry)
                locked.release();
            if (index == 3)
                oltest::saveScreenshot(modal, currentTestName(), "retry");
        });
        locked.release();

        EXPECT_TRUE(r.allAnswered);
        EXPECT_TRUE(r.unexpected.isEmpty()) << r.unexpected.join('\n').toStdString();
        EXPECT_EQ(r.result, c.result);
        ASSERT_GE(r.answered.size(), 3u);
        EXPECT_EQ(r.answered[1].title, "Warning");
        EXPECT_EQ(r.answered[1].text, "The file " + firstFile + " can't be removed");
        // The button counts failed retries: the first click could not remove the file, so its text
        // changes from "Retry" to "Retry (1)".
        EXPECT_EQ(r.answered[1].buttonAfter, "Retry (1)");
        // The database part is done before any file: it stays done.
        EXPECT_FALSE(oldb::hasResult(open.project(), {fx.tree, fx.scenario}));
        // Once the file is let go, the rest of the report is deleted as well and the folder
        // disappears. After giving up, the named file is still there.
        if (c.unlockBeforeSecondRetry) {
            EXPECT_FALSE(QFileInfo::exists(folder));
        } else {
            EXPECT_EQ(r.answered[2].buttonAfter, "Retry (2)");
            // Yes, two retries, the cancel and the message box make five; the check also guards
            // the index 4 used below.
            ASSERT_EQ(r.answered.size(), 5u);
            EXPECT_EQ(r.answered[4].title, "Deletion Failed");
            EXPECT_EQ(r.answered[4].text, "Could not delete file:\n" + firstFile);
            EXPECT_TRUE(QFile::exists(firstFile));
        }
    }
}

TEST(DialogConfirmOverwrite, NothingListedMeansNothingToAskAndNothingTouched)
{
    ProjectFixture fx;
    OpenProject open(fx);
    QSignalSpy erased(open.database.data(), &oldbWrapper::updateDataBase);
    const QString missing = qstr(fx.dir.file("missing.h5"));

    struct Case {
        const char* name;
        int mode;
        oldb::Id scenario;
        QString path;
    };
    // One row per mode, each with a target that has nothing to delete: a scenario without a
    // result, an id that does not exist, and a path with no file behind it.
    const Case cases[] = {
        {"scenario without result", 0, fx.scenario, QString()},
        {"unknown scenario", 1, 999, QString()},
        {"missing file", 2, 0, missing},
        {"missing project", 3, 0, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogConfirmOverwrite dialog(nullptr, c.mode, open.database, fx.tree, c.scenario, c.path);
        EXPECT_TRUE(dialog.listedItems().isEmpty()) << dialog.listedItems().join('\n').toStdString();
        EXPECT_FALSE(dialog.hasItemsToDelete());
        // Yes is accepted even with an empty list, so a caller that runs the dialog regardless
        // still gets consent.
        EXPECT_EQ(run(dialog, {"confirmOverwriteYes"}).result, QDialog::Accepted);
    }
    // The spy spans the whole loop, so this covers all four runs.
    EXPECT_EQ(erased.count(), 0);
    EXPECT_TRUE(open.database->hasScenario(fx.tree, fx.scenario));
}

TEST(DialogConfirmOverwrite, WhatTheDatabaseStoresIsErasedEvenWithNothingToList)
{
    ProjectFixture fx;
    OpenProject open(fx);
    // A result over no model has no field or surface to name; a scenario without a name
    // has no line of its own.
    oldb::createResult(open.project(), {fx.tree, fx.scenario}, 1);
    const oldb::Id unnamed = open.database->createScenario(QString(), fx.tree);
    ASSERT_NE(unnamed, 0u);

    struct Case {
        int mode;
        oldb::Id scenario;
    };
    // Mode 0 has to come first here: its result belongs to a scenario that stays, while mode 1
    // removes the unnamed scenario altogether.
    for (const Case& c : {Case{0, fx.scenario}, Case{1, unnamed}}) {
        SCOPED_TRACE(c.mode);
        DialogConfirmOverwrite dialog(nullptr, c.mode, open.database, fx.tree, c.scenario, QString());
        EXPECT_TRUE(dialog.listedItems().isEmpty()) << dialog.listedItems().join('\n').toStdString();
        // The list is empty and yet there is something to delete. Whoever decides whether to ask
        // must use hasItemsToDelete() and not the length of the list.
        EXPECT_TRUE(dialog.hasItemsToDelete());
        EXPECT_EQ(run(dialog, {"confirmOverwriteYes"}).result, QDialog::Accepted);
    }
    EXPECT_FALSE(oldb::hasResult(open.project(), {fx.tree, fx.scenario}));
    EXPECT_FALSE(open.database->hasScenario(fx.tree, unnamed));
}

TEST(DialogConfirmOverwrite, InvalidParametersAreReported)
{
    ProjectFixture fx;
    OpenProject open(fx);
    struct Case {
        int mode;
        bool withDatabase;
        oldb::Id tree;
        QString path;
    };
    // Each row breaks one requirement: mode 0 without a database, mode 1 with tree 0, mode 2 with
    // an empty path, and a mode number that does not exist although the other arguments are
    // usable.
    const Case cases[] = {{0, false, fx.tree, QString()}, {1, true, 0, QString()}, {2, false, 0, QString()},
                          {7, true, fx.tree, fx.qpath()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The log must be in place before the dialog is built, because the complaint is made
        // during construction.
        MessageLog log;
        DialogConfirmOverwrite dialog(nullptr, c.mode, c.withDatabase ? open.database : nullptr, c.tree, fx.scenario,
                                      c.path);
        EXPECT_TRUE(log.contains("Invalid parameters provided to DialogConfirmOverwrite"));
        EXPECT_FALSE(dialog.hasItemsToDelete());
    }
}

// ---------------------------------------------------------------- mode 1: a scenario

TEST(DialogConfirmOverwrite, ScenarioDeletionErasesTheScenarioAndItsReport)
{
    ProjectFixture fx;
    OpenProject open(fx);
    const QString folder = runScenario(open.project(), fx.tree, fx.scenario, fx.model);
    touch(folder + "/run.log");

    DialogConfirmOverwrite dialog(nullptr, 1, open.database, fx.tree, fx.scenario, QString());
    EXPECT_TRUE(dialog.hasItemsToDelete());
    // One line with the scenario's name stands for all that the database holds for it, whereas
    // mode 0 names each field and surface.
    EXPECT_EQ(databaseItems(dialog), QStringList{"[.h5] S1"});
    QSet<QString> expected = reportFiles("S1");
    expected << ".";
    EXPECT_EQ(listedBelow(dialog, folder), expected);

    EXPECT_EQ(run(dialog, {"confirmOverwriteYes"}).result, QDialog::Accepted);
    EXPECT_FALSE(open.database->hasScenario(fx.tree, fx.scenario));
    EXPECT_EQ(filesBelow(folder), QSet<QString>{"run.log"});
}

TEST(DialogConfirmOverwrite, ScenarioDeletionThatTheDatabaseRefusesRejectsAndDeletesNothing)
{
    ProjectFixture fx;
    OpenProject open(fx);
    const QString folder = runScenario(open.project(), fx.tree, fx.scenario, fx.model);
    // The run is started before the dialog is built, yet the refusal shows only after Yes, when
    // the erase is tried.
    open.project()->getQueue()->start(fx.tree, fx.scenario);  // a started run is never erased

    DialogConfirmOverwrite dialog(nullptr, 1, open.database, fx.tree, fx.scenario, QString());
    MessageLog log;
    EXPECT_EQ(run(dialog, {"confirmOverwriteYes"}).result, QDialog::Rejected);
    EXPECT_TRUE(log.contains("Error removing from database:"));
    EXPECT_TRUE(open.database->hasScenario(fx.tree, fx.scenario));
    // As with a refused result, the files wait for the database step, so the report is still
    // whole.
    EXPECT_EQ(filesBelow(folder), reportFiles("S1"));
}

// ---------------------------------------------------------------- mode 2: a file

TEST(DialogConfirmOverwrite, FileOverwriteDeletesTheFileOnlyOnYes)
{
    struct Case {
        const char* answer;
        bool deleteOnAccept;
        int result;
        bool fileLeft;
    };
    // Without deletion on accept, Yes only records consent: the file stays.
    const Case cases[] = {{"confirmOverwriteYes", true, QDialog::Accepted, false},
                          {"confirmOverwriteCancel", true, QDialog::Rejected, true},
                          {"confirmOverwriteYes", false, QDialog::Accepted, true},
                          {"confirmOverwriteCancel", false, QDialog::Rejected, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.deleteOnAccept ? " deleting" : " consent only"));
        oldb::testing::TempDir dir;
        const QString file = qstr(dir.write("new.h5", "old"));
        // This mode needs neither a wrapper nor ids; the path is enough.
        DialogConfirmOverwrite dialog(nullptr, 2, nullptr, 0, 0, file);
        dialog.setDeleteOnAccept(c.deleteOnAccept);
        EXPECT_EQ(dialog.listedItems(), QStringList{file});
        EXPECT_TRUE(dialog.hasItemsToDelete());
        EXPECT_EQ(run(dialog, {c.answer}).result, c.result);
        EXPECT_EQ(QFile::exists(file), c.fileLeft);
    }
}

// ---------------------------------------------------------------- mode 3: a project

TEST(DialogConfirmOverwrite, ProjectDeletionRemovesOnlyWhatTheProjectMade)
{
    ProjectFixture fx;
    const QString dir = qstr(fx.dir.path());
    {
        // The block ends this handle on the project before the dialog is given the same file by
        // its path.
        const oldb::P project = oldb::readProject(fx.path);
        const oldb::Id dotted = project->getTree(fx.tree)->createScenario("S.1");
        const oldb::Id alt = oldb::createTree(project, "Alt");
        const oldb::Id s2 = oldb::createScenario(project, alt, "S2");
        runScenario(project, fx.tree, fx.scenario, fx.model);
        runScenario(project, fx.tree, dotted, fx.model);
        runScenario(project, alt, s2, fx.model);
        oldb::createProject(fx.dir.file("other.h5"), "Other");
    }
    // Block model sources, another project's files, names a pattern built without
    // escaping would take, and what lies in the project's folders without being a report.
    const QStringList notOurs = {"blocks.csv", "pit.csv", "notes.txt", "other.kvprj", "pitXkvprj", "pit_kvmod",
                                 "Pit/Base/S.1/SX1.xlsx", "Pit/Base/S.1/run.log", "13_Alt/loose.txt"};
    // The names added here are the project's own legacy files and must go: its side files, and
    // reports in numbered tree and scenario folders.
    for (const QString& name : notOurs + QStringList{"pit.kvprj", "pit.kvmod", "pit.kvconf", "12_Base/3_S1/S1.xlsx",
                                                    "12_Base/3_S1/S1_Report.csv", "13_Alt/4_S2/S2.xlsx"})
        touch(dir + "/" + name);

    DialogConfirmOverwrite dialog(nullptr, 3, nullptr, 0, 0, fx.qpath());
    EXPECT_TRUE(dialog.hasItemsToDelete());
    ASSERT_TRUE(dialog.findChild<QPushButton*>("onlyhifive"));
    for (const QString& item : dialog.listedItems()) {
        EXPECT_TRUE(item.startsWith(dir + "/")) << item.toStdString();
        EXPECT_FALSE(notOurs.contains(QDir(dir).relativeFilePath(item))) << item.toStdString();
    }
    // Being listed does not mean a folder will go. "Pit/Base/S.1" and "13_Alt" are listed like the
    // others but hold foreign files, so they are kept, which is what the log message below
    // reports.
    for (const char* folder : {"Pit", "Pit/Base", "Pit/Base/S1", "Pit/Base/S.1", "Pit/Alt/S2", "12_Base/3_S1", "13_Alt"})
        EXPECT_TRUE(dialog.listedItems().contains(dir + "/" + folder)) << folder;

    MessageLog log;
    const ModalRun r = run(dialog, {"confirmOverwriteYes"});
    EXPECT_EQ(r.result, QDialog::Accepted);
    EXPECT_TRUE(log.contains("Directory not empty, keeping:"));

    // The second project may have files beside other.h5 that start with its name. They are dropped
    // from the comparison, and other.h5 is checked separately.
    QSet<QString> left = filesBelow(dir);
    // Loops over a copy because names are removed from `left` on the way.
    for (const QString& name : QSet<QString>(left))
        if (name.startsWith("other.h5"))
            left.remove(name);
    // An exact match works both ways: no foreign file was lost, and nothing of the project's own
    // remains.
    EXPECT_EQ(left, (QSet<QString>(notOurs.begin(), notOurs.end())));
    EXPECT_TRUE(QFile::exists(dir + "/other.h5"));
    // These folders held only report files, so they vanish up to the tree level.
    for (const char* gone : {"Pit/Alt", "Pit/Base/S1", "12_Base"})
        EXPECT_FALSE(QFileInfo::exists(dir + "/" + gone)) << gone;
}

TEST(DialogConfirmOverwrite, OnlyH5DeletesTheProjectFileAlone)
{
    ProjectFixture fx;
    const QString dir = qstr(fx.dir.path());
    QString folder;
    {
        const oldb::P project = oldb::readProject(fx.path);
        folder = runScenario(project, fx.tree, fx.scenario, fx.model);
    }
    // With this side file beside the project, the second button is offered. It also has to survive
    // that button, which the checks below confirm.
    touch(dir + "/pit.kvprj");

    DialogConfirmOverwrite dialog(nullptr, 3, nullptr, 0, 0, fx.qpath());
    auto* onlyH5 = dialog.findChild<QPushButton*>("onlyhifive");
    ASSERT_TRUE(onlyH5);
    EXPECT_EQ(onlyH5->text(), "Only .h5");
    const ModalRun r = run(dialog, {"onlyhifive"});
    EXPECT_TRUE(r.unexpected.isEmpty()) << r.unexpected.join('\n').toStdString();
    EXPECT_EQ(r.result, QDialog::Accepted);
    EXPECT_FALSE(QFile::exists(fx.qpath()));
    // The lock and the journal go with the project file, even though the button speaks of the .h5
    // alone.
    EXPECT_FALSE(QFile::exists(fx.qpath() + ".lock"));
    EXPECT_FALSE(QFile::exists(fx.qpath() + ".journal"));
    EXPECT_TRUE(QFile::exists(dir + "/pit.kvprj"));
    EXPECT_EQ(filesBelow(folder), reportFiles("S1"));

    // The counterpart: for another project name, and with no .kvprj file left, the button is
    // missing.
    QFile::remove(dir + "/pit.kvprj");
    DialogConfirmOverwrite plain(nullptr, 3, nullptr, 0, 0, dir + "/other.h5");
    EXPECT_FALSE(plain.findChild<QPushButton*>("onlyhifive"));
}

TEST(DialogConfirmOverwrite, NumberedFoldersAreListedOnlyBesideALegacyProject)
{
    ProjectFixture fx;
    const QString dir = qstr(fx.dir.path());
    // This has the same shape as a legacy report: a folder starting with a number, a subfolder,
    // and a spreadsheet named after the subfolder. Nothing but the side file decides whether it
    // counts.
    touch(dir + "/2023_reports/Q1/Q1.xlsx");
    // The order matters: the side file made in the second pass is not removed, so the pass without
    // it has to run first.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy);
        if (legacy)
            touch(dir + "/pit.kvprj");
        DialogConfirmOverwrite dialog(nullptr, 3, nullptr, 0, 0, fx.qpath());
        const QSet<QString> expected =
            legacy ? QSet<QString>{"Q1/Q1.xlsx", "Q1", "."} : QSet<QString>{};
        EXPECT_EQ(listedBelow(dialog, dir + "/2023_reports"), expected);
    }
}

TEST(DialogConfirmOverwrite, UnreadableProjectIsStillListedWithTheReason)
{
    oldb::testing::TempDir tmp;
    const QString file = qstr(tmp.write("junk.h5", "not a project"));
    DialogConfirmOverwrite dialog(nullptr, 3, nullptr, 0, 0, file);
    // Exactly two items: the file, and a line with the reason in place of the list that could not
    // be read.
    ASSERT_EQ(dialog.listedItems().size(), 2);
    EXPECT_EQ(dialog.listedItems()[0], file);
    EXPECT_TRUE(dialog.listedItems()[1].startsWith("Error loading file list: "));
    EXPECT_EQ(run(dialog, {"confirmOverwriteYes"}).result, QDialog::Accepted);
    // Being unreadable does not protect the file: after Yes it is deleted like any other project.
    EXPECT_FALSE(QFile::exists(file));
}

TEST(DialogConfirmOverwrite, NeverListsWhatLiesOutsideTheProjectFolder)
{
    ProjectFixture fx;
    oldb::testing::TempDir outside;
    const QString dir = qstr(fx.dir.path());
    // The result root and a numbered legacy folder lead elsewhere through links.
    QDir().mkpath(qstr(outside.path()) + "/Pit");
    QDir().mkpath(qstr(outside.path()) + "/12_Base/3_S1");
    touch(qstr(outside.path()) + "/12_Base/3_S1/S1.xlsx");
    ASSERT_TRUE(QFile::link(qstr(outside.path()) + "/Pit", dir + "/Pit"));
    ASSERT_TRUE(QFile::link(qstr(outside.path()) + "/12_Base", dir + "/12_Base"));
    touch(dir + "/pit.kvprj");
    // The lambda closes the wrapper before the project dialog works on the same file, and hands
    // back what the outside folder holds once the result has been deleted.
    const QSet<QString> before = [&] {
        OpenProject open(fx);
        runScenario(open.project(), fx.tree, fx.scenario, fx.model);

        DialogConfirmOverwrite result(nullptr, 0, open.database, fx.tree, fx.scenario, QString());
        // The report was written through the link, so its files lie outside and are left out; only
        // database lines remain in the list.
        EXPECT_EQ(result.listedItems(), databaseItems(result));
        EXPECT_EQ(run(result, {"confirmOverwriteYes"}).result, QDialog::Accepted);
        return filesBelow(qstr(outside.path()));
    }();
    // Proves that the report really landed outside and outlived the first deletion. Without it,
    // the comparisons below could pass with nothing there to lose.
    ASSERT_TRUE(before.contains("Pit/Base/S1/S1.xlsx"));

    DialogConfirmOverwrite project(nullptr, 3, nullptr, 0, 0, fx.qpath());
    for (const QString& item : project.listedItems())
        EXPECT_FALSE(item.startsWith(dir + "/Pit") || item.startsWith(dir + "/12_Base")) << item.toStdString();
    EXPECT_EQ(run(project, {"confirmOverwriteYes"}).result, QDialog::Accepted);
    // Neither the report behind the Pit link nor the legacy one behind 12_Base was touched, while
    // the project file itself goes.
    EXPECT_EQ(filesBelow(qstr(outside.path())), before);
    EXPECT_FALSE(QFile::exists(fx.qpath()));
}

// ---------------------------------------------------------------- retry dialog

TEST(DialogRetryOverwrite, CountsFailedRetriesUntilTheFolderCanGo)
{
    oldb::testing::TempDir tmp;
    const QString folder = qstr(tmp.path()) + "/results";
    touch(folder + "/left.csv");  // only empty folders are removed

    DialogRetryOverwrite retry(nullptr, folder);
    EXPECT_EQ(retry.windowTitle(), "Warning");
    auto* yes = retry.findChild<QPushButton*>("retryOverwriteYes");
    ASSERT_TRUE(yes);
    EXPECT_EQ(yes->text(), "Retry");
    EXPECT_TRUE(yes->isDefault());
    // The file is removed just before the third click. The first two retries therefore fail and
    // raise the counter to 2, and the third finds an empty folder and succeeds.
    const ModalRun r = run(retry, {"retryOverwriteYes", "retryOverwriteYes", "retryOverwriteYes"},
                      [&](int index, QWidget* modal) {
                          if (index == 2) {
                              oltest::saveScreenshot(modal, currentTestName(), "retry");
                              QFile::remove(folder + "/left.csv");
                          }
                      });
    EXPECT_TRUE(r.allAnswered);
    EXPECT_EQ(r.result, QDialog::Accepted);
    ASSERT_EQ(r.answered.size(), 3u);
    // The wording follows the target: a folder is called "directory" here, where the locked report
    // above was called "file".
    EXPECT_EQ(r.answered[0].text, "The directory " + folder + " can't be removed");
    EXPECT_EQ(r.answered[0].buttonAfter, "Retry (1)");
    EXPECT_EQ(r.answered[1].buttonAfter, "Retry (2)");
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(DialogRetryOverwrite, CancelKeepsTheTargetAndAGoneTargetAcceptsAtOnce)
{
    oldb::testing::TempDir tmp;
    const QString folder = qstr(tmp.path()) + "/results";
    touch(folder + "/left.csv");
    DialogRetryOverwrite kept(nullptr, folder);
    // The folder is not empty, so it cannot be removed while the dialog is being built, and Cancel
    // then leaves it alone.
    EXPECT_EQ(run(kept, {"retryOverwriteCancel"}).result, QDialog::Rejected);
    EXPECT_TRUE(QFile::exists(folder + "/left.csv"));

    // Whatever held the file let go before the dialog asked: it closes by itself.
    const QString file = folder + "/left.csv";
    DialogRetryOverwrite gone(nullptr, file);
    // The file was still there after the first dialog and is gone before this one is executed, so
    // building the dialog already tries the removal.
    EXPECT_FALSE(QFile::exists(file));
    // No click is scripted, so exec() has to return on its own.
    const ModalRun r = run(gone, {});
    EXPECT_EQ(r.result, QDialog::Accepted);
    EXPECT_TRUE(r.answered.empty());
    // Removing a target that no longer exists counts as success.
    EXPECT_TRUE(gone.removeTarget());
}
