// The project page's work on files: upgrading and converting legacy projects, copying
// read-only projects, opening legacy scenario files, and the list's commands.

#include "HeldCopy.h"
#include "LegacyProjectFiles.h"
#include "ProjectFiles.h"
#include "common/WindowHelpers.h"
#include "data/oldbWrapper.h"
#include "optcore/Kavrik.h"
#include "project/AbstractRecentsProjects.h"
#include "project/DialogConversionProgress.h"
#include "project/DialogGif.h"
#include "project/FormProjects.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/HeldPool.h"
#include "testsupport/fixtures/Umask.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDomDocument>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>

#include <sys/stat.h>

using namespace projecttest;
using fixtures::HeldPool;
using fixtures::ModalAnswers;
using fixtures::waitFor;

namespace {

// The page at a fixed size, with shortcuts that find rows by project path, so tests do not depend
// on row numbers.
class Page : public FormProjects {
public:
    Page() { resize(1216, 647); }
    QTableView* list() const { return findChild<QTableView*>(QStringLiteral("recentsViewers")); }
    // The row comes from the path's place in the model's list; an unlisted path gives row -1. The
    // index is in column 1.
    QModelIndex rowOf(const QString& path) const
    {
        return recentsModel()->index(recentsModel()->projectPaths().indexOf(path), 1);
    }
    // Makes the row current without a click; open() below calls the double-click slot directly, so
    // it returns when that slot does, with no mouse events or click interval in between.
    void selectRow(const QString& path) { list()->setCurrentIndex(rowOf(path)); }
    void open(const QString& path) { on_recentsViewers_doubleClicked(rowOf(path)); }
};

// Waits for the pool's jobs first, then delivers what they posted to this thread. The second round
// takes events that handlers of the first one posted in turn.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

/// Answers every modal widget that `answer` returns true for, until the test ends.
class ModalWatch : public QObject {
public:
    // Polls with a timer because a modal dialog blocks the test's own code in a nested event loop,
    // where timers still fire. A widget that the answer returns false for is left alone and looked
    // at again in the next round.
    explicit ModalWatch(std::function<bool(QWidget*)> answer) : answer_(std::move(answer))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            // The title is read after the answer, so an answer must not delete the widget on the
            // spot; closing or rejecting it is fine. Only answered widgets are recorded, in the
            // order of their answers.
            if (QWidget* modal = QApplication::activeModalWidget())
                if (answer_(modal))
                    seen << modal->windowTitle();
        });
        timer_.start(20);
    }
    QStringList seen;

private:
    std::function<bool(QWidget*)> answer_;
    QTimer timer_;
};

/// Any modal widget at all: recorded with its text and closed, so a test fails instead
/// of waiting for ever.
bool refuseAny(QWidget* modal, QStringList* log)
{
    // Null for anything but a message box; then the log gets the title with an empty text.
    auto* box = qobject_cast<QMessageBox*>(modal);
    *log << modal->windowTitle() + ": " + (box ? box->text() : QString());
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
    // Always counts as answered, so a watch using this also records the title in its seen list.
    return true;
}

/// Chooses `folder` in the next folder dialog.
bool chooseFolder(QWidget* modal, const QString& folder)
{
    // Returns false for any other widget, which lets callers chain further answers with ||.
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog)
        return false;
    // With nothing typed a folder dialog gives its directory; a selected entry would
    // depend on when the dialog's file list has loaded.
    dialog->setDirectory(folder);
    // Queued, so the dialog closes only after the watch's round has read its title. It is called
    // by name because accept() is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
}

/// The read-only copy's answers: its folder dialog given `folder`, any other box recorded in
/// `unexpected` and closed; the copy's own progress box is left to run.
std::function<bool(QWidget*)> copyInto(const QString& folder, QStringList* unexpected)
{
    // The folder is copied into the function, but the log is held by pointer and must outlive the
    // watch that uses it.
    return [folder, unexpected](QWidget* modal) {
        if (qobject_cast<QProgressDialog*>(modal))
            return false;
        // The refusal runs only if the widget was not a folder dialog, so the log stays empty in a
        // run without surprises.
        return chooseFolder(modal, folder) || refuseAny(modal, unexpected);
    };
}

// Gives each test its own temporary folder and the same starting settings. Settings outlive a
// single test, so what a test changes in them is put back here for the next one.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearRecentLists();
        // False means that the read-only notice is shown; tests that want to go straight to the
        // folder dialog set it to true.
        StaticValues::settings->setValue(StaticValues::READ_ONLY_PROJECT, false);
        StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, false);
        // A short interval keeps clicks quick to settle; the damaged-row test waits 50 ms after a
        // click, which is longer than this.
        QApplication::setDoubleClickInterval(40);
    }
    QString folder() const { return QString::fromStdString(dir.path()); }
    QString file(const QString& name) const { return folder() + '/' + name; }

    oldb::testing::TempDir dir;
};

// Gives a null element when the file cannot be opened or parsed. Its attributes read as empty
// strings, so a comparison in a test fails instead of crashing.
QDomElement rootOf(const QString& path)
{
    QDomDocument document;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        document.setContent(&file);
    return document.documentElement();
}

// Collects scenario elements at any depth below the given element, in document order. Pass the
// tree element to see just what was moved into it, or the root to see every entry.
QStringList scenarioDirectories(const QDomElement& root)
{
    QStringList names;
    const QDomNodeList all = root.elementsByTagName(QStringLiteral("scenario"));
    for (int i = 0; i < all.size(); ++i)
        names << all.at(i).toElement().attribute(QStringLiteral("directory"));
    return names;
}

// Adds up the scenarios of all trees, so imports are counted whichever tree they land in.
int scenarioCount(const std::shared_ptr<oldb::IProject>& project)
{
    int n = 0;
    for (oldb::Id tree : project->getTreeIds())
        n += int(project->getTree(tree)->getScenarioIds().size());
    return n;
}

}  // namespace

// ---------------------------------------------------------------- upgrade of the legacy files

TEST_F(FilesTest, UpgradeOfTheLegacyFiles)
{
    // The cases write version 1 as the older scenario, which holds only if the engine supports
    // something above 1.
    const int supported = getKvscnSupportedVersion();
    ASSERT_GT(supported, 1);
    struct Case {
        const char* name;
        int version;
        QList<QPair<QString, int>> scenarios;  // version 0: named, not written
        bool scenariosElement;
        bool rewritten;  // with a ".old" copy of the original
        const char* versionAfter;
        QStringList inTree;  // the directories under "tree", in order
        QStringList upgraded;  // scenario files with ".old" copies
    };
    // Two decisions are tested apart: the project file is rewritten below version 2, and a
    // scenario file is upgraded below the supported version. In the case of three, the project
    // becomes version 2 with all three names in the tree, yet only Old gets a copy, since Current
    // needs no change and Missing has no file. Without scenarios the file is rewritten too, but
    // stays at version 1.
    const Case cases[] = {
        {"version 1, no scenarios element", 1, {}, false, true, "1", {}, {}},
        {"version 1, no scenarios", 1, {}, true, true, "1", {}, {}},
        {"version 1, one older scenario", 1, {{"A", 1}}, true, true, "2", {"A"}, {"A"}},
        {"version 1, three: older, current, missing",
         1,
         {{"Old", 1}, {"Current", supported}, {"Missing", 0}},
         true,
         true,
         "2",
         {"Old", "Current", "Missing"},
         {"Old"}},
        {"version 0 counts as 1", 0, {{"A", supported}}, true, true, "2", {"A"}, {}},
        {"version 2 is not rewritten", 2, {{"A", 1}, {"B", supported}}, true, false, "2", {"A", "B"}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so a ".old" file of one case cannot be mistaken for that of the
        // next.
        oldb::testing::TempDir here;
        const LegacyProject legacy(QString::fromStdString(here.path()), "Pit", c.version, c.scenarios,
                                   c.scenariosElement);
        // Kept to compare bytes, as the ".old" copy must be the original exactly and not a
        // reformatted one.
        const QByteArray before = readText(legacy.path);
        ASSERT_TRUE(DialogConversionProgress::upgradeLegacyConfig(legacy.path));

        // Either the original survives beside the rewritten file, or no copy exists and the file
        // itself is byte for byte the same.
        EXPECT_EQ(QFileInfo::exists(legacy.path + ".old"), c.rewritten);
        if (c.rewritten)
            EXPECT_EQ(readText(legacy.path + ".old"), before);
        else
            EXPECT_EQ(readText(legacy.path), before);
        const QDomElement root = rootOf(legacy.path);
        EXPECT_EQ(root.attribute("version"), c.versionAfter);
        const QDomElement tree = root.firstChildElement("scenarios").firstChildElement("tree");
        // Without entries no tree may be made, not even an empty one.
        if (c.inTree.isEmpty()) {
            EXPECT_TRUE(tree.isNull());
        } else {
            EXPECT_EQ(tree.attribute("name"), "Decision Tree");
            EXPECT_EQ(scenarioDirectories(tree), c.inTree);
            // Looks at direct children only, so it proves that the entries were moved into the
            // tree and not copied there.
            EXPECT_TRUE(root.firstChildElement("scenarios").firstChildElement("scenario").isNull());
        }
        for (const auto& [sub, version] : c.scenarios) {
            const QString scenario = legacy.scenarioFile(sub);
            const bool upgraded = c.upgraded.contains(sub);
            EXPECT_EQ(QFileInfo::exists(scenario + ".old"), upgraded) << sub.toStdString();
            // Version 0 marks a scenario that is named but has no file, so there is nothing to
            // parse. For the others the larger number is expected: version 1 rises to the
            // supported one, and the supported one stays.
            if (version > 0)
                EXPECT_EQ(rootOf(scenario).attribute("version").toInt(), std::max(version, supported));
            if (upgraded)
                EXPECT_EQ(readText(scenario + ".old"), legacyScenario(version));
        }
    }
}

TEST_F(FilesTest, UpgradeKeepsAnOlderOriginalAndLeavesFilesOutsideTheFolderAlone)
{
    // Scenario A lies inside the project's folder and is the counterpart to the two outside
    // entries: it must be upgraded in the same run.
    const LegacyProject legacy(file("pit"), "Pit", 1, {{"A", 1}});
    // Stands for the copy left by an earlier upgrade. The run rewrites the project file again, and
    // must not replace this text with the newer state.
    writeText(legacy.path + ".old", "the first original");
    // Outside the project's folder: reached by "..", and through a link inside it.
    writeText(file("outside/X/X.kvscn"), legacyScenario(1));
    // The link's path is inside the project's folder while its target is not, so comparing the
    // written paths alone would let it through.
    ASSERT_TRUE(QFile::link(file("outside/X"), file("pit/link")));
    QByteArray xml = readText(legacy.path);
    // The entries are put in before the closing tag, after A, which fixes the order expected at
    // the end.
    xml.replace("</scenarios>", scenarioEntry("../outside/X", "X.kvscn") + scenarioEntry("link", "X.kvscn") +
                                    "</scenarios>");
    writeText(legacy.path, xml);

    ASSERT_TRUE(DialogConversionProgress::upgradeLegacyConfig(legacy.path));
    EXPECT_EQ(readText(legacy.path + ".old"), "the first original");
    // Both entries lead to this one file, so unchanged text here covers the ".." path and the link
    // together.
    EXPECT_EQ(readText(file("outside/X/X.kvscn")), legacyScenario(1));
    EXPECT_FALSE(QFileInfo::exists(file("outside/X/X.kvscn.old")));
    EXPECT_TRUE(QFileInfo::exists(legacy.scenarioFile("A") + ".old"));
    // Entries that are not upgraded still keep their places in the list; leaving the files alone
    // does not drop them from the project.
    EXPECT_EQ(scenarioDirectories(rootOf(legacy.path)), (QStringList{"A", "../outside/X", "link"}));
}

TEST_F(FilesTest, UpgradeRegressionAnEarlierOriginalStaysAndARefusedFileIsLeftAsItWas)
{
    const int supported = getKvscnSupportedVersion();
    // An earlier original of the scenario file, or none; the engine upgrades the file or
    // refuses it.
    struct Case {
        const char* name;
        bool earlier;
        bool refused;
    };
    const Case cases[] = {
        {"upgraded beside an earlier original", true, false},
        {"refused beside an earlier original", true, true},
        {"refused without an earlier original", false, true},
    };
    // Well-formed XML with another root element, so the refusal comes from the content and not
    // from a parse error.
    const QByteArray notAScenario = "<notes>not a scenario</notes>";
    // A time far in the past, so that any write to the file, even of the same bytes, would show in
    // its modification time.
    const qint64 longAgo = 1500000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oldb::testing::TempDir here;
        const LegacyProject legacy(QString::fromStdString(here.path()), "Pit", 2, {{"A", 1}});
        // The project is version 2 here, so its own file needs no rewriting and the result depends
        // on the scenario alone.
        const QString scenario = legacy.scenarioFile("A");
        if (c.refused)
            writeText(scenario, notAScenario);
        const QByteArray before = readText(scenario);
        // Set after the last write to the scenario, since writing would move the time to the
        // present.
        ASSERT_TRUE(setFileTime(scenario, longAgo));
        if (c.earlier)
            writeText(scenario + ".old", "the first original");

        // One refused scenario makes the whole upgrade return false.
        EXPECT_EQ(DialogConversionProgress::upgradeLegacyConfig(legacy.path), !c.refused);
        // An earlier copy keeps its text whether the upgrade worked or not. Without one, the copy
        // holds the file as it was, and it stays even when the engine refuses the file.
        if (c.earlier)
            EXPECT_EQ(readText(scenario + ".old"), "the first original");
        else
            EXPECT_EQ(readText(scenario + ".old"), before);
        if (c.refused) {
            EXPECT_EQ(readText(scenario), before);
            EXPECT_EQ(QFileInfo(scenario).lastModified().toSecsSinceEpoch(), longAgo) << "never touched";
        } else {
            EXPECT_EQ(rootOf(scenario).attribute("version").toInt(), supported);
        }
        // Hidden files are listed too, so a temporary file left behind by the upgrade would show.
        // The list comes sorted by name, which makes the comparison exact.
        EXPECT_EQ(QDir(QFileInfo(scenario).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"A.kvscn", "A.kvscn.old"}))
            << "nothing else left beside it";
    }
}

TEST_F(FilesTest, EngineFailureRestoresTheScenarioFileAndReportsTheEnginesText)
{
    // A can be upgraded and B is overwritten with something the engine refuses, so the run has one
    // success before it fails.
    const LegacyProject legacy(folder(), "Pit", 2, {{"A", 1}, {"B", 1}});
    writeText(legacy.scenarioFile("B"), "<notes>not a scenario</notes>");
    Page page;
    // The button box appears only when the work has ended, so until then the watch leaves the
    // dialog alone. OK is then clicked to let exec() return.
    ModalWatch watch([](QWidget* modal) {
        auto* dialog = qobject_cast<DialogConversionProgress*>(modal);
        if (!dialog || !dialog->buttonBox()->isVisible())
            return false;
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        return true;
    });
    DialogConversionProgress dialog(legacy.path, SharedProject(new ProjectData(nullptr, legacy.path)), &page);
    QSignalSpy completed(&dialog, &DialogConversionProgress::conversionCompleted);
    // After a failure even OK ends the dialog as rejected, so a caller can go by the result of
    // exec() alone.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.titleLabel()->text(), "Conversion Failed");
    // The first line is the dialog's own; the text after it comes from the engine, and only one
    // word of that is checked.
    EXPECT_TRUE(dialog.statusLabel()->text().startsWith("Failed to update project files\n"))
        << dialog.statusLabel()->text().toStdString();
    EXPECT_TRUE(dialog.statusLabel()->text().contains("config")) << dialog.statusLabel()->text().toStdString();
    EXPECT_EQ(completed.count(), 0);
    // A is upgraded with its copy; B is as it was; no project was made.
    EXPECT_EQ(rootOf(legacy.scenarioFile("A")).attribute("version").toInt(), getKvscnSupportedVersion());
    EXPECT_EQ(readText(legacy.scenarioFile("B")), "<notes>not a scenario</notes>");
    // The upgrade comes before the conversion, so a failure in it must leave no new project file.
    EXPECT_FALSE(QFileInfo::exists(legacy.h5()));
}

// ---------------------------------------------------------------- the conversion dialog

namespace {

/// A conversion whose job the test holds and whose result it chooses.
class HeldConversion : public DialogConversionProgress {
public:
    using DialogConversionProgress::DialogConversionProgress;
    // Called on the job's thread once the hold ends, so set it before release. An empty function
    // stands for a conversion that gives a null project.
    std::function<std::shared_ptr<oldb::IProject>()> outcome;
    // Atomic because the test's thread writes it while the job's thread reads it. A test must set
    // it to true in the end, or the job never finishes.
    std::atomic<bool> release{false};

protected:
    std::shared_ptr<oldb::IProject> convert(const std::string&, oldb::ProgressCallbacks*) override
    {
        // Sleeps between looks instead of spinning. The loop does not look for a cancel, so a
        // cancelled job still runs until it is released.
        while (!release)
            QThread::msleep(5);
        return outcome ? outcome() : nullptr;
    }
};

}  // namespace

TEST_F(FilesTest, ConversionOutcomesAsTheDialogShowsThem)
{
    // Version 2 without scenarios has nothing to upgrade, so each outcome comes from the
    // conversion step.
    const LegacyProject legacy(folder(), "Pit", 2, {});
    const std::string upper = file("Other.H5").toStdString();
    // The handle is dropped at once, so the file is closed before a case reads it.
    oldb::createProject(upper, "Upper").reset();
    struct Case {
        const char* name;
        bool withProject;
        std::function<std::shared_ptr<oldb::IProject>()> result;
        const char* status;
        bool signalled;  // conversionCompleted (false) or conversionFailed
    };
    const Case cases[] = {
        {"no project", false, nullptr, "Invalid project data", false},
        {"a null project", true, [] { return std::shared_ptr<oldb::IProject>(); },
         "Conversion process returned null project", true},
        {"an H5 suffix", true, [upper] { return oldb::readProject(upper); }, "Failed to create the .h5 file", true},
        {"the database refuses", true,
         []() -> std::shared_ptr<oldb::IProject> { throw oldb::IException(7, "bad model line 3"); },
         "OLDB Error: bad model line 3 [Code: 7]", true},
        {"another error", true, []() -> std::shared_ptr<oldb::IProject> { throw std::runtime_error("disk"); },
         "Error: disk", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldConversion dialog(legacy.path,
                              c.withProject ? SharedProject(new ProjectData(nullptr, legacy.path)) : SharedProject());
        dialog.outcome = c.result;
        // Released before the dialog is shown, so the job does not wait; outcome has to be in
        // place by then.
        dialog.release = true;
        QSignalSpy completed(&dialog, &DialogConversionProgress::conversionCompleted);
        QSignalSpy failed(&dialog, &DialogConversionProgress::conversionFailed);
        dialog.show();
        // The button box becoming visible marks the end of the work, after which title, status and
        // bar are final.
        ASSERT_TRUE(waitFor([&] { return dialog.buttonBox()->isVisible(); }, 10000));
        EXPECT_EQ(dialog.titleLabel()->text(), "Conversion Failed");
        EXPECT_EQ(dialog.statusLabel()->text(), c.status);
        // The bar has to end with a range of 100 and at 0, so a failed run does not look partly
        // done or still busy.
        EXPECT_EQ(dialog.progressBar()->maximum(), 100);
        EXPECT_EQ(dialog.progressBar()->value(), 0);
        // The sum allows one of the two signals but not both, so a listener hears of a failure
        // once. The checks below then look at whichever came.
        EXPECT_EQ(completed.count() + failed.count(), c.signalled ? 1 : 0);
        if (completed.count())
            EXPECT_EQ(completed[0], (QVariantList{false, QString()}));
        if (failed.count())
            EXPECT_EQ(failed[0][0].toString(), c.status);
        EXPECT_FALSE(QFileInfo::exists(legacy.h5()));
    }
}

TEST_F(FilesTest, ClosingWhileTheJobRunsCancelsAndWaitsForItsEnd)
{
    const LegacyProject legacy(folder(), "Pit", 2, {});
    const SharedProject project(new ProjectData(nullptr, legacy.path));
    HeldConversion dialog(legacy.path, project);
    QSignalSpy completed(&dialog, &DialogConversionProgress::conversionCompleted);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    // Closing has to meet a running job; before that the dialog would close in the ordinary way.
    ASSERT_TRUE(waitFor([&] { return dialog.isJobRunning(); }, 5000));

    // The close is refused, not lost: it turns into a cancel request, and the dialog ends itself
    // when the job has returned. Closing at once would leave the job running without its dialog.
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.statusLabel()->text(), "Cancelling conversion...");
    EXPECT_EQ(completed.count(), 0);

    // The job returns a null project here, but the cancel takes precedence: the status names the
    // cancel and not the missing project.
    dialog.release = true;
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 5000));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.statusLabel()->text(), "Conversion cancelled by user.");
    ASSERT_EQ(completed.count(), 1);
    // A cancelled run reports itself as completed with false and an empty path, where an error in
    // the job may use the failure signal instead.
    EXPECT_EQ(completed[0], (QVariantList{false, QString()}));
    EXPECT_FALSE(dialog.succeeded());
}

TEST_F(FilesTest, ALegacyRowConvertsReplacesItsRowAndOpensAfterwards)
{
    // One scenario needs an upgrade and one does not, and both must arrive in the converted
    // project.
    const LegacyProject legacy(file("legacy"), "Pit", 1, {{"Old", 1}, {"Current", getKvscnSupportedVersion()}});
    const QString other = file("other.h5");
    ProjectFile(other.toStdString());
    storeRecentLists({other}, {legacy.path});
    Page page;
    page.show();
    // Loading another project first closes the legacy row's project.
    ASSERT_TRUE(page.selectProjectPath(other));
    // Watched only from here on, after the other project was loaded, so the count belongs to the
    // conversion.
    QSignalSpy opened(&page, &FormProjects::sendProject);
    QString shot;
    ModalWatch watch([&](QWidget* modal) {
        auto* dialog = qobject_cast<DialogConversionProgress*>(modal);
        // Waits for success and nothing else. A failed conversion would therefore leave the dialog
        // unanswered here.
        if (!dialog || !dialog->succeeded())
            return false;
        shot = oltest::saveScreenshot(dialog, "ProjectFiles", "conversion_succeeded");
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        return true;
    });
    // Returns only when the dialog has been closed, so the checks after it see the list already
    // changed.
    page.open(legacy.path);
    ASSERT_EQ(watch.seen, QStringList{"Converting Project"});
    EXPECT_FALSE(shot.isEmpty());

    const QString h5 = QFileInfo(legacy.h5()).absoluteFilePath();
    // The new file takes the legacy row's place ahead of the other project, and the legacy list is
    // emptied, so the old path does not come back on the next start.
    EXPECT_EQ(page.recentsModel()->projectPaths(), (QStringList{h5, other}));
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST), QStringList());
    EXPECT_EQ(page.currentPath(), h5);
    // The row is already current while the opening still waits on a timer, which is why the signal
    // is first checked as absent and then waited for.
    EXPECT_EQ(opened.count(), 0) << "opened 300 ms later";
    ASSERT_TRUE(waitFor([&] { return opened.count() == 1; }, 3000));
    EXPECT_EQ(opened[0][0].value<SharedProject>()->getPath(), h5);
    EXPECT_TRUE(page.isProjectOpen());

    auto converted = opened[0][0].value<SharedProject>()->getDatabase()->project;
    ASSERT_TRUE(converted);
    EXPECT_EQ(scenarioCount(converted), 2);
}

TEST_F(FilesTest, ConversionRefusals)
{
    const LegacyProject legacy(folder(), "Pit", 2, {});
    // The target exists before the conversion begins, which is what the third case needs.
    ProjectFile(legacy.h5().toStdString());
    const QString unlisted = file("unlisted/Free.kvprj");
    // A proper legacy file that is kept out of the stored lists, so it passes the check of the
    // file and fails at the project data.
    writeText(unlisted, legacyProjectXml(2, ""));
    writeText(file("notes.txt"), "x");
    storeRecentLists({}, {legacy.path});
    struct Case {
        const char* name;
        QString path;
        const char* title;
        QString text;
    };
    // The order of the checks shows in the texts: suffix and existence come first with the same
    // message, then the target file, then the data. The third case uses a listed file so that only
    // the existing target can stop it.
    const Case cases[] = {
        {"not a legacy file", file("notes.txt"), "Conversion Error", "Invalid .kvprj file: " + file("notes.txt")},
        {"a missing file", file("gone.kvprj"), "Conversion Error", "Invalid .kvprj file: " + file("gone.kvprj")},
        {"the new file exists", legacy.path, "Conversion Failed",
         "Failed to convert legacy project:\n" + legacy.path + "\n\nError: New project file " + legacy.h5() +
             " already exists!"},
        {"a file the list does not hold", unlisted, "Conversion Error", "Failed to load project data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case reads the stored lists again, so a row changed by one refusal
        // does not carry over.
        Page page;
        ModalAnswers answers({ModalAnswers::kMessageBoxOk});
        page.convertKvPrjToH5(c.path);
        // Exactly one box per refusal; a second one would be counted here or appear among the
        // unexpected.
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].title, c.title);
        EXPECT_EQ(answers.answered[0].text, c.text);
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
    }
    // The existing project file is listed instead.
    Page page;
    EXPECT_TRUE(page.recentsModel()->projectPaths().contains(legacy.h5()));
}

TEST_F(FilesTest, ConversionRegressionADottedNameBesideItsProjectIsRefusedByThePage)
{
    // "Pit.v2.kvprj" converts into "Pit.h5" (the name up to the first dot), which exists.
    const LegacyProject legacy(folder(), "Pit.v2", 2, {});
    const QString existing = file("Pit.h5");
    ProjectFile(existing.toStdString());
    storeRecentLists({}, {legacy.path});
    Page page;
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    // The name checked for existence must be the name that the conversion writes. Checking
    // "Pit.v2.h5" would find nothing and let the conversion go on to the existing "Pit.h5".
    page.convertKvPrjToH5(legacy.path);
    ASSERT_EQ(answers.answered.size(), 1u) << answers.unexpected.join('\n').toStdString();
    EXPECT_EQ(answers.answered[0].title, "Conversion Failed");
    EXPECT_EQ(answers.answered[0].text, "Failed to convert legacy project:\n" + legacy.path + "\n\nError: New project file " +
                                            existing + " already exists!");
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
    EXPECT_TRUE(page.recentsModel()->projectPaths().contains(existing));
    // The dotted name must not come into being as a second target either.
    EXPECT_FALSE(QFileInfo::exists(file("Pit.v2.h5")));
}

// ---------------------------------------------------------------- read-only projects

TEST_F(FilesTest, FolderCopies)
{
    writeText(file("src/P.h5"), "project");
    writeText(file("src/S1/S1.kvscn"), "scenario");
    writeText(file("src/.hidden"), "hidden");
    writeText(file("elsewhere/secret.txt"), "secret");
    // A link to a folder outside the source; following it would bring foreign files into the copy.
    ASSERT_TRUE(QFile::link(file("elsewhere"), file("src/linked")));

    // The result lists the source paths that could not be copied, so an empty list means success.
    // The target folder does not exist yet and is made by the call.
    EXPECT_EQ(FormProjects::copyFolderFiles(file("src"), file("copy")), QStringList());
    EXPECT_EQ(readText(file("copy/P.h5")), "project");
    EXPECT_EQ(readText(file("copy/S1/S1.kvscn")), "scenario");
    EXPECT_FALSE(QFileInfo::exists(file("copy/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(file("copy/linked"))) << "links are not followed";

    // A second copy never overwrites: every file is reported.
    writeText(file("src/P.h5"), "changed");
    // Both files exist in the copy by now, so both are reported, those of the subfolder before
    // those of the folder itself. The changed source text shows that the older copy was kept.
    EXPECT_EQ(FormProjects::copyFolderFiles(file("src"), file("copy")),
              (QStringList{file("src/S1/S1.kvscn"), file("src/P.h5")}));
    EXPECT_EQ(readText(file("copy/P.h5")), "project");

    // Into itself, or into a folder of its own: refused before anything is made.
    for (const QString& target : {file("src"), file("src/inner"), file("src/S1/deeper")}) {
        // The three targets are the source itself, a new folder in it and one below an existing
        // subfolder. Copying into any of them could meet its own output, so the source's path is
        // reported as the one failure.
        EXPECT_EQ(FormProjects::copyFolderFiles(file("src"), target), QStringList{file("src")}) << target.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file("src/inner")));
    }
    // A missing source is reported in the same way as a refused one, by its own path.
    EXPECT_EQ(FormProjects::copyFolderFiles(file("absent"), file("copy2")), QStringList{file("absent")});
}

TEST_F(FilesTest, TheReadOnlyNoticeItsSizePlaceAndSwitch)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        DialogGif notice(nullptr, "Title", "Text", ":/res/readOnly-projects.gif");
        EXPECT_EQ(notice.windowTitle(), "Title");
        EXPECT_EQ(notice.findChild<QLabel*>("message")->text(), "Text");
        // Centred by half its own size: on an area of 1920 x 1080 the notice with a picture is 600
        // x 500 at (660, 290).
        EXPECT_EQ(notice.geometry(), QRect(area.width() / 2 - 300, area.height() / 2 - 250, 600, 500));
        ASSERT_TRUE(notice.findChild<QLabel*>("showGif")->movie());
        // More than one frame shows that the resource was found and is an animation.
        EXPECT_GT(notice.findChild<QLabel*>("showGif")->movie()->frameCount(), 1);
        EXPECT_TRUE(notice.shouldShow());
        notice.show();
        oltest::saveScreenshot(&notice, "ProjectFiles", "readonly_notice");
        // Ticked and unticked again before OK: still shown next time.
        notice.findChild<QCheckBox*>("dontShow")->setChecked(true);
        notice.findChild<QCheckBox*>("dontShow")->setChecked(false);
        notice.findChild<QPushButton*>("close")->click();
        // Looks at the stored value, because the switch must come back to false and not just be
        // cleared in the box.
        EXPECT_FALSE(StaticValues::settings->value(StaticValues::READ_ONLY_PROJECT).toBool());
    }
    DialogGif plain(nullptr, "Title", "Text", file("missing.gif"));
    // Without a picture the height falls to 200, and the top moves with it: 440 on an area 1080
    // high.
    EXPECT_EQ(plain.geometry(), QRect(area.width() / 2 - 300, area.height() / 2 - 100, 600, 200));
    plain.findChild<QCheckBox*>("dontShow")->setChecked(true);
    // The tick counts at once, without OK, and for a notice with another title too, as there is
    // one stored switch for all.
    EXPECT_FALSE(DialogGif(nullptr, "Other", "Text", file("missing.gif")).shouldShow());
}

namespace {

/// A project in a folder that takes no new file (its probe file is taken), listed.
struct ReadOnlyProject {
    QString path;
    explicit ReadOnlyProject(const QString& folder, const QString& name = "P.h5")
    {
        // The probe's name is "~" and the base name up to the first dot, so both "P.h5" and
        // "P.v2.h5" use "~P". With that file already there, making it anew fails, and the folder
        // counts as read-only without any change of permissions. This works for the superuser as
        // well.
        path = folder + '/' + name;
        QDir().mkpath(folder);
        ProjectFile(path.toStdString());
        writeText(folder + "/~" + QFileInfo(name).baseName(), "");
        writeText(folder + "/S1/S1.kvscn", "<config version=\"3\"><period to=\"end\"/></config>");
    }
};

}  // namespace

TEST_F(FilesTest, ReadOnlyProjectIsCopiedAndTheCopyListed)
{
    const ReadOnlyProject readOnly(file("ro"));
    storeRecentLists({readOnly.path});
    QDir().mkpath(file("writable"));
    Page page;
    page.show();
    // Two dialogs come one after the other, the notice and then the folder choice; any other modal
    // is left unanswered.
    ModalWatch watch([&](QWidget* modal) {
        if (auto* notice = qobject_cast<DialogGif*>(modal)) {
            notice->findChild<QPushButton*>("close")->click();
            return true;
        }
        return chooseFolder(modal, file("writable"));
    });
    QSignalSpy opened(&page, &FormProjects::sendProject);
    page.open(readOnly.path);
    // The copy goes into a new folder named after the project inside the chosen one, not straight
    // into the chosen folder.
    const QString copy = file("writable/P/P.h5");
    EXPECT_EQ(watch.seen, (QStringList{"Move \"Read Only\" Project", "Select writable folder to save project"}));
    // The copy replaces the original's row; keeping both would offer the read-only file again.
    EXPECT_EQ(page.recentsModel()->projectPaths(), QStringList{copy});
    EXPECT_EQ(page.currentPath(), copy);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].value<SharedProject>()->getPath(), copy);
    // The scenario folder beside the project belongs to it, so it must come along.
    EXPECT_TRUE(QFileInfo::exists(file("writable/P/S1/S1.kvscn")));
}

TEST_F(FilesTest, ReadOnlyRegressionADottedProjectIsCopiedIntoTheFolderOfItsBaseName)
{
    const ReadOnlyProject readOnly(file("ro"), "P.v2.h5");
    storeRecentLists({readOnly.path});
    StaticValues::settings->setValue(StaticValues::READ_ONLY_PROJECT, true);
    QDir().mkpath(file("writable"));
    Page page;
    page.show();
    ModalWatch watch([&](QWidget* modal) { return chooseFolder(modal, file("writable")); });
    // Called directly and not through a double click, so this looks only at the copying and the
    // list; a valid index is the row of the copy.
    EXPECT_TRUE(page.relocateReadOnlyProject(readOnly.path).isValid());
    // The base name is the name up to the first dot, as for the probe file.
    const QString copy = file("writable/P/P.v2.h5");
    // The folder drops everything after the first dot while the file keeps its full name.
    EXPECT_EQ(page.recentsModel()->projectPaths(), QStringList{copy});
    EXPECT_FALSE(QFileInfo::exists(file("writable/P.v2")));
}

TEST_F(FilesTest, ReadOnlyProjectWithTheNoticeSwitchedOffAndACopyThatExists)
{
    const ReadOnlyProject readOnly(file("ro"));
    storeRecentLists({readOnly.path});
    StaticValues::settings->setValue(StaticValues::READ_ONLY_PROJECT, true);
    QDir().mkpath(file("writable/P"));
    // A file of the same name in the target folder, which the copy may not overwrite.
    writeText(file("writable/P/P.h5"), "an earlier copy");
    Page page;
    page.show();
    QString boxText;
    ModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxText = box->text();
            // Answers the box with its first button; the text is saved before that, while the box
            // is still there.
            box->buttons().first()->click();
            return true;
        }
        return chooseFolder(modal, file("writable"));
    });
    // An invalid index tells the caller that there is no project to open. The list then still
    // holds the original, so the user can try again with another folder.
    EXPECT_FALSE(page.relocateReadOnlyProject(readOnly.path).isValid());
    EXPECT_EQ(watch.seen, (QStringList{"Select writable folder to save project", "Error copying file(s)"}))
        << "no notice";
    EXPECT_EQ(boxText, "Failed to copy the following file(s):\n\n" + readOnly.path);
    EXPECT_EQ(page.recentsModel()->projectPaths(), QStringList{readOnly.path});
    EXPECT_EQ(readText(file("writable/P/P.h5")), "an earlier copy");
}

namespace {

/// The files' fixture again, for mends of faults once seen.
class FilesRegression : public FilesTest {};

}  // namespace

TEST_F(FilesRegression, TheReadOnlyCopyKeepsThePageBusyUntilItEnds)
{
    const ReadOnlyProject readOnly(file("ro"));
    const QString other = file("other/Q.h5");
    QDir().mkpath(file("other"));
    ProjectFile(other.toStdString());
    storeRecentLists({readOnly.path, other});
    QDir().mkpath(file("writable"));
    Page page;
    page.show();
    QSignalSpy opened(&page, &FormProjects::sendProject);

    // Holds the thread pool, so the copy cannot begin until it is released, and the clicks below
    // fall while the page is waiting for it.
    HeldPool held;
    bool progressShown = false;
    QStringList openedDuringCopy;
    bool copying = false;
    // Once the copy's box exists the copy waits for the pool: the planner clicks on.
    std::function<void()> clickDuringCopy = [&] {
        auto* box = page.findChild<QProgressDialog*>(QStringLiteral("copyProgress"));
        if (!box) {
            QTimer::singleShot(20, &page, clickDuringCopy);
            return;
        }
        progressShown = box->isVisible();
        // A click and a double click on another row, the two ways in which the page could change
        // projects under the running copy.
        page.on_recentsViewers_clicked(page.rowOf(other));
        page.open(other);
        // Collected before the pool is released, so only what was opened during the copy lands
        // here. The copy's own opening comes later and is counted at the end.
        for (const QList<QVariant>& args : opened)
            openedDuringCopy << args[0].value<SharedProject>()->getPath();
        // Without this the copy would wait for ever, and so would the call to open() below.
        held.release();
    };
    ModalWatch watch([&](QWidget* modal) {
        if (auto* notice = qobject_cast<DialogGif*>(modal)) {
            notice->findChild<QPushButton*>("close")->click();
            return true;
        }
        if (!chooseFolder(modal, file("writable")))
            return false;
        // The folder dialog is accepted through a queued call, so a later round might meet it
        // again; the flag starts the clicks only once.
        if (!copying) {
            copying = true;
            QTimer::singleShot(20, &page, clickDuringCopy);
        }
        return true;
    });
    page.open(readOnly.path);
    EXPECT_TRUE(copying);
    EXPECT_TRUE(progressShown) << "the copy's box shows from its start";
    EXPECT_TRUE(openedDuringCopy.isEmpty()) << openedDuringCopy.join(", ").toStdString();

    const QString copy = file("writable/P/P.h5");
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].value<SharedProject>()->getPath(), copy);
    EXPECT_EQ(page.currentPath(), copy);
    // The other project's row must survive the clicks, while the read-only row gives way to its
    // copy.
    const QStringList listed = page.recentsModel()->projectPaths();
    EXPECT_TRUE(listed.contains(copy) && listed.contains(other) && !listed.contains(readOnly.path))
        << listed.join(", ").toStdString();
}

TEST_F(FilesRegression, AStopWithinALargeFileStopsThereAndKeepsNoPartOfIt)
{
    writeText(file("src/A.h5"), "project");
    // A model file of several megabytes: many pieces of a copy.
    const QByteArray blocks(5 << 20, 'b');
    writeText(file("src/Blocks.bin"), blocks);
    QStringList heard;
    qint64 stoppedAt = 0;
    QStringList made;
    const QStringList result = FormProjects::copyFolderFiles(
        file("src"), file("copy"),
        [&](const QString& path, qint64 copied) {
            heard << QFileInfo(path).fileName();
            stoppedAt = copied;
            // Zero is reported when a file begins, so A.h5 and the start of Blocks.bin return
            // true. The next report has a count above zero, returns false and stops the copy
            // inside Blocks.bin, which gives the three names expected below.
            return copied == 0;  // stops at the first step within a file
        },
        &made);
    // One empty string marks a stopped copy. It differs from the empty list of a success and from
    // the paths of a failure, so callers must look for it before showing failed files.
    EXPECT_EQ(result, QStringList{QString()}) << "stopped, nothing failed";
    EXPECT_EQ(heard, (QStringList{"A.h5", "Blocks.bin", "Blocks.bin"}));
    EXPECT_TRUE(stoppedAt > 0 && stoppedAt < blocks.size()) << stoppedAt;
    EXPECT_EQ(readText(file("copy/A.h5")), "project") << "a file copied whole stays";
    EXPECT_FALSE(QFileInfo::exists(file("copy/Blocks.bin"))) << "no part of the file under way";
    // Names what the copy made and still has: the folder and the whole file. The partial file is
    // gone already and is not listed. A caller can use the list to take back exactly these.
    EXPECT_EQ(made, (QStringList{file("copy"), file("copy/A.h5")}));
    EXPECT_EQ(readText(file("src/Blocks.bin")), blocks);
}

TEST_F(FilesRegression, ACopyIsItsOwnersToWriteWithNothingWidenedForOthers)
{
    // As a read-only share or an unpacked archive gives them: file and folder modes, and
    // the copy's. The owner may write every file and enter and write every folder; group
    // and others keep what they had.
    struct Case {
        const char* name;
        mode_t file, folder, fileCopy, folderCopy;
    };
    // The owner's bits are added and nothing else changes: a file gains write, so 0440 becomes
    // 0640, and a folder gains read, write and enter, so 0550 becomes 0750. The last case already
    // has them and stays as it is.
    const Case cases[] = {
        {"read-only for all", 0444, 0555, 0644, 0755},
        {"the owner's alone", 0400, 0500, 0600, 0700},
        {"others shut out", 0440, 0550, 0640, 0750},
        {"already writable", 0664, 0775, 0664, 0775},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oldb::testing::TempDir here;
        const QString root = QString::fromStdString(here.path());
        writeText(root + "/src/P.h5", "project");
        writeText(root + "/src/S1/S1.kvscn", "scenario");
        Modes modes;
        // Modes are set only after all files are written, since a folder without write permission
        // takes no new ones.
        ASSERT_TRUE(modes.set(root + "/src/P.h5", c.file));
        ASSERT_TRUE(modes.set(root + "/src/S1/S1.kvscn", c.file));
        ASSERT_TRUE(modes.set(root + "/src/S1", c.folder));
        ASSERT_TRUE(modes.set(root + "/src", c.folder));

        EXPECT_EQ(FormProjects::copyFolderFiles(root + "/src", root + "/copy"), QStringList());
        for (const char* name : {"/copy/P.h5", "/copy/S1/S1.kvscn"})
            EXPECT_EQ(modeOf(root + name), c.fileCopy) << name;
        for (const char* name : {"/copy", "/copy/S1"})
            EXPECT_EQ(modeOf(root + name), c.folderCopy) << name;
        EXPECT_EQ(readText(root + "/copy/S1/S1.kvscn"), "scenario");
        // Only the copy may gain permissions; the source must keep its modes, folder included.
        EXPECT_EQ(modeOf(root + "/src/P.h5"), c.file) << "the original as it was";
        EXPECT_EQ(modeOf(root + "/src"), c.folder);
    }
}

// The copy's file was made with the umask's mode and narrowed afterwards: it is the
// owner's alone while it fills, and takes the original's mode when whole.
TEST_F(FilesRegression, AFileOfTheCopyIsItsOwnersAloneWhileItFills)
{
    writeText(file("src/Blocks.bin"), QByteArray(3 << 20, 'b'));
    Modes modes;
    ASSERT_TRUE(modes.set(file("src/Blocks.bin"), 0644));
    std::set<mode_t> whileFilling;
    const QStringList result =
        FormProjects::copyFolderFiles(file("src"), file("copy"), [&](const QString&, qint64 copied) {
            // At zero the file may not have been made yet, so its mode is read only from the first
            // written piece on.
            if (copied > 0)
                whileFilling.insert(modeOf(file("copy/Blocks.bin")));
            return true;
        });
    EXPECT_EQ(result, QStringList());
    // Comparing with a set of one value checks two things: the mode was 0600 at each look, and
    // there was at least one look while the file filled.
    EXPECT_EQ(whileFilling, std::set<mode_t>{0600});
    // The original's mode arrives when the file is whole, here one that lets others read.
    EXPECT_EQ(modeOf(file("copy/Blocks.bin")), mode_t(0644));
}

TEST_F(FilesRegression, TheCopyOfAWriteProtectedProjectOpensForEditing)
{
    const ReadOnlyProject readOnly(file("ro"));
    Modes modes;
    // Here the files and folders really lack write permission, in addition to the probe file, so
    // the copy has to add it for the project to be of use.
    ASSERT_TRUE(modes.set(readOnly.path, 0444));
    ASSERT_TRUE(modes.set(file("ro/S1/S1.kvscn"), 0444));
    ASSERT_TRUE(modes.set(file("ro/S1"), 0555));
    ASSERT_TRUE(modes.set(file("ro"), 0555));
    storeRecentLists({readOnly.path});
    StaticValues::settings->setValue(StaticValues::READ_ONLY_PROJECT, true);  // no notice
    QDir().mkpath(file("writable"));
    Page page;
    page.show();
    QStringList unexpected;
    ModalWatch watch(copyInto(file("writable"), &unexpected));
    QSignalSpy opened(&page, &FormProjects::sendProject);
    page.open(readOnly.path);

    const QString copy = file("writable/P/P.h5");
    // The same rule as for a plain folder copy, seen through the page: 0444 becomes 0644 and 0555
    // becomes 0755.
    EXPECT_EQ(modeOf(copy), mode_t(0644));
    EXPECT_EQ(modeOf(file("writable/P/S1/S1.kvscn")), mode_t(0644));
    EXPECT_EQ(modeOf(file("writable/P")), mode_t(0755));
    EXPECT_EQ(modeOf(file("writable/P/S1")), mode_t(0755));
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('\n').toStdString();
    EXPECT_EQ(page.recentsModel()->projectPaths(), QStringList{copy});
    EXPECT_EQ(page.currentPath(), copy);
    ASSERT_EQ(opened.count(), 1);
    const SharedProject open = opened[0][0].value<SharedProject>();
    EXPECT_EQ(open->getPath(), copy);
    // The path alone would not show this; an open database project and a lock that can be taken
    // do.
    EXPECT_TRUE(open->getDatabase() && open->getDatabase()->project) << "opened for editing";
    EXPECT_TRUE(open->acquireLock());
    // The superuser may write whatever the modes say, so these checks would prove nothing then.
    if (WriteProtected::binds()) {
        // As the planner: the copy's files and folders take their writes.
        QFile scenario(file("writable/P/S1/S1.kvscn"));
        EXPECT_TRUE(scenario.open(QIODevice::ReadWrite));
        EXPECT_TRUE(writeText(file("writable/P/S1/results.txt"), "results"));
    }
}

namespace {

/// The ways a listed project is opened on the page.
enum class Opening { Click, DoubleClick, OpenFile, MenuOpenProject, ReturnKey };

// The names serve as the endings of the generated tests, where googletest allows letters and
// digits but no spaces.
std::string nameOf(Opening way)
{
    switch (way) {
    case Opening::Click: return "Click";
    case Opening::DoubleClick: return "DoubleClick";
    case Opening::OpenFile: return "OpenFile";
    case Opening::MenuOpenProject: return "MenuOpenProject";
    case Opening::ReturnKey: return "ReturnKey";
    }
    // Reached only by a value outside the enumeration; it keeps every path returning a name.
    return "Unknown";
}

// Googletest finds this through the argument's namespace, so it has to stay beside the
// enumeration. Failures then show the name and not raw bytes.
void PrintTo(Opening way, std::ostream* out)
{
    *out << nameOf(way);
}

// Joins the common fixture with a parameter, so the test body runs once for each way with a fresh
// folder and fresh lists.
class ReadOnlyFileRegression : public FilesTest, public ::testing::WithParamInterface<Opening> {};

}  // namespace

// A project file without write permission in a folder that has it cannot be opened for
// writing either: every way of opening offers its copy, as for a folder that takes no file,
// instead of saying that the file is read-only.
TEST_P(ReadOnlyFileRegression, IsOfferedItsCopyByEveryWayOfOpening)
{
    QDir().mkpath(file("shared"));
    const QString path = file("shared/P.h5");
    // No probe file is placed here: the folder takes new files, and only the mode of the project
    // file stands in the way.
    ProjectFile(path.toStdString());
    Modes modes;
    ASSERT_TRUE(modes.set(path, 0444));
    storeRecentLists({path});
    StaticValues::settings->setValue(StaticValues::READ_ONLY_PROJECT, true);  // no notice
    QDir().mkpath(file("writable"));
    Page page;
    page.show();
    QStringList unexpected;
    ModalWatch watch(copyInto(file("writable"), &unexpected));
    switch (GetParam()) {
    case Opening::Click:
        // A real mouse click at the middle of the row, so it passes through the view's own
        // handling.
        QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, page.list()->visualRect(page.rowOf(path)).center());
        break;
    case Opening::DoubleClick: page.open(path); break;
    case Opening::OpenFile: page.openProjectFile(path, true); break;
    case Opening::MenuOpenProject:
        // Opening from the menu takes no path and works on the current row, so the row is selected
        // first.
        page.selectRow(path);
        page.openRowProject();
        break;
    case Opening::ReturnKey:
        page.selectRow(path);
        // The key goes to the list, which should have the focus as it would for a user.
        page.list()->setFocus();
        QTest::keyClick(page.list(), Qt::Key_Return);
        break;
    }
    const QString copy = file("writable/P/P.h5");
    // Waits for the path because some ways may finish after their call has returned; a way that
    // finishes at once passes on the first look.
    EXPECT_TRUE(waitFor([&] { return page.currentPath() == copy; }, 30000)) << page.currentPath().toStdString();
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('\n').toStdString();
    // Exactly one dialog: no notice, as it is switched off, and no message that the file is
    // read-only.
    EXPECT_EQ(watch.seen, QStringList{"Select writable folder to save project"});
    EXPECT_EQ(page.recentsModel()->projectPaths(), QStringList{copy});
}

INSTANTIATE_TEST_SUITE_P(Ways, ReadOnlyFileRegression,
                         ::testing::Values(Opening::Click, Opening::DoubleClick, Opening::OpenFile,
                                           Opening::MenuOpenProject, Opening::ReturnKey),
                         [](const ::testing::TestParamInfo<Opening>& info) { return nameOf(info.param); });

namespace {

/// The program's quit while the read-only copy is in a file; into a new folder, or into
/// the copy's folder that the planner had made before, with a file of their own.
class QuitDuringCopyRegression : public FilesTest, public ::testing::WithParamInterface<bool> {};

}  // namespace

TEST_P(QuitDuringCopyRegression, StopsTheCopyTakesItBackAndListsNothing)
{
    const bool folderThere = GetParam();
    const ReadOnlyProject readOnly(file("ro"));
    // 3 << 20 is 3145728 bytes, which gives the copy several steps within one file, so it can be
    // held in the middle.
    writeText(file("ro/Blocks.bin"), QByteArray(3 << 20, 'b'));
    // Taken after the large file was added, to show at the end that the original lost nothing.
    const QStringList source = contentOf(file("ro"));
    storeRecentLists({readOnly.path});
    writeText(file("writable/notes.txt"), "the planner's own");
    // A file in the very folder that the copy uses. Removing the whole folder when the copy is
    // taken back would destroy it.
    if (folderThere)
        writeText(file("writable/P/mine.txt"), "the planner's own");
    // The state to return to. With the parameter false the folder P is not in it, so P must be
    // gone at the end; with true both P and its file must remain.
    const QStringList writable = contentOf(file("writable"));
    StaticValues::settings->setValue(StaticValues::READ_ONLY_PROJECT, true);  // no notice
    Page page;
    page.show();
    ModalWatch watch([&](QWidget* modal) { return chooseFolder(modal, file("writable")); });
    QSignalSpy opened(&page, &FormProjects::sendProject);
    bool progressShown = false;
    // Quits while the copy is held inside a file, the point at which stopping is hardest: part of
    // a file is on disk and the page is still waiting.
    const HeldCopy held(&page, [&] {
        auto* box = page.findChild<QProgressDialog*>(QStringLiteral("copyProgress"));
        progressShown = box && box->isVisible();
        QCoreApplication::quit();
    });
    bool returned = false;
    // The double click runs in the program's loop, which the quit ends (and the test, when
    // the copy never came to a hold).
    QTimer::singleShot(0, &page, [&] {
        // Started from a timer so that it runs within exec(); a quit has no effect before the
        // program's loop is running.
        page.open(readOnly.path);
        returned = true;
        // Ends the loop also when the copy was never held, so the test fails in the checks below
        // and does not hang.
        QCoreApplication::quit();
    });
    EXPECT_EQ(QApplication::exec(), 0);

    // The page's wait must end with the quit; otherwise the program could not leave its loop.
    EXPECT_TRUE(returned) << "the copy's wait came back";
    ASSERT_TRUE(held.held());
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(held.stopHeard()) << "the quit stopped the copy";
    // No step after the hold means that the copy gave up inside the file and did not finish it
    // first.
    EXPECT_EQ(held.stepsAfterHold(), 0) << "the copy stopped within its file";
    EXPECT_EQ(contentOf(file("writable")), writable) << "only the copy's own files and folder went";
    EXPECT_EQ(contentOf(file("ro")), source);
    EXPECT_EQ(page.recentsModel()->projectPaths(), QStringList{readOnly.path});
    // The stored list is checked besides the shown one, as it is what the next start would read.
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST_H5), QStringList{readOnly.path});
    EXPECT_TRUE(page.currentPath().isEmpty());
    EXPECT_EQ(opened.count(), 0);
}

// Bool() runs the test with false and with true, that is, without and with the folder already
// there.
INSTANTIATE_TEST_SUITE_P(Targets, QuitDuringCopyRegression, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "IntoTheFolderThatWasThere" : "IntoANewFolder");
                         });

// ---------------------------------------------------------------- scenario files

TEST_F(FilesTest, TheProjectOfAScenarioFile)
{
    // Both forms of the project stand beside each other, to show that the .h5 file is preferred to
    // the legacy one.
    writeText(file("P/P.kvprj"), "<project/>");
    ProjectFile(file("P/P.h5").toStdString());
    writeText(file("P/S/S.kvscn"), "<config/>");
    writeText(file("Q/S/S.kvscn"), "<config/>");
    EXPECT_EQ(FormProjects::findProjectOfScenarioFile(file("P/S/S.kvscn")), file("P/P.h5"));
    // Three outcomes: the project in the folder above the scenario's folder, nothing when that
    // folder holds no project, and nothing when the scenario file is missing, although P does have
    // a project.
    EXPECT_EQ(FormProjects::findProjectOfScenarioFile(file("Q/S/S.kvscn")), QString());
    EXPECT_EQ(FormProjects::findProjectOfScenarioFile(file("P/S/none.kvscn")), QString());

    Page page;
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    EXPECT_FALSE(page.openFromPath(file("Q/S/S.kvscn")));
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Error opening scenario");
    EXPECT_EQ(answers.answered[0].text, "Project not found!");
    // The id 0 stands for none, so the call must give up before it loads the project or adds a row
    // for it.
    EXPECT_FALSE(page.openScenarioInProject(0, 1, file("P/P.h5")));
    EXPECT_TRUE(page.recentsModel()->projectPaths().isEmpty()) << "nothing opened for an unset id";
}

TEST_F(FilesTest, AScenarioFileIsImportedOnceAndOpenedEveryTime)
{
    const QString project = file("P/P.h5");
    QDir().mkpath(file("P"));
    ProjectFile(project.toStdString());
    const QString scenario = file("P/S1/S1.kvscn");
    writeText(scenario, "<config version=\"3\"><period to=\"end\"/></config>");
    Page page;
    page.show();
    QSignalSpy active(&page, &FormProjects::openActiveScenario);

    // Reads the count and the current scenario together through the page's own project, so the
    // state is the one that the page works with.
    const auto countAndCurrent = [&]() {
        const SharedProject open = page.recentsModel()->project(project);
        return std::make_pair(scenarioCount(open->getDatabase()->project), open->currentScenarioId());
    };
    QStringList unexpected;
    ModalWatch none([&](QWidget* modal) { return refuseAny(modal, &unexpected); });
    ASSERT_TRUE(page.openFromPath(scenario)) << unexpected.join('\n').toStdString();
    const auto [afterImport, imported] = countAndCurrent();
    // The project file starts with one scenario, S1 in the tree Base. The imported file is also
    // called S1 and still counts as a second one.
    EXPECT_EQ(afterImport, 2) << "the project's own scenario and the file's";
    for (int again = 0; again < 2; ++again) {
        // The same file under another spelling. It must be recognised by its real place and not by
        // the text of its path, or each spelling would bring another import.
        ASSERT_TRUE(page.openFromPath(file("P/S1/../S1/S1.kvscn")));
        EXPECT_EQ(countAndCurrent(), std::make_pair(2, imported)) << "opening " << again + 2;
    }
    // One import and two repeats: the signal comes each time, though only the first added a
    // scenario.
    EXPECT_EQ(active.count(), 3);

    // Deleted since: imported anew.
    const SharedProject open = page.recentsModel()->project(project);
    // The remembered link from the file to its scenario now leads to one that is gone, so it must
    // not be used again.
    open->removeScenario(imported, open->findTreeOfScenario(imported));
    open->saveProject();
    ASSERT_TRUE(page.openFromPath(scenario));
    const auto [count, reimported] = countAndCurrent();
    // Removing left one scenario and the new import makes two again; the different id shows that
    // it is a new one.
    EXPECT_EQ(count, 2);
    EXPECT_NE(reimported, imported);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('\n').toStdString();
}

TEST_F(FilesTest, AScenarioOfAReadOnlyProjectIsTakenFromItsCopy)
{
    const ReadOnlyProject readOnly(file("ro"));
    StaticValues::settings->setValue(StaticValues::READ_ONLY_PROJECT, true);
    QDir().mkpath(file("writable"));
    Page page;
    page.show();
    QStringList unexpected;
    ModalWatch watch([&](QWidget* modal) {
        return chooseFolder(modal, file("writable")) || refuseAny(modal, &unexpected);
    });
    ASSERT_TRUE(page.openFromPath(file("ro/S1/S1.kvscn"))) << unexpected.join('\n').toStdString();
    const QString copy = file("writable/P/P.h5");
    EXPECT_EQ(page.currentPath(), copy);
    const SharedProject open = page.recentsModel()->project(copy);
    ASSERT_TRUE(open);
    // The link is looked up under the copy's scenario path, as the import must refer to the files
    // in the copy and not to those in the read-only folder.
    const oldb::ScenarioKey key = open->getDatabase()->findOldScenario(file("writable/P/S1/S1.kvscn"));
    EXPECT_FALSE(isInvalidId(key.scenarioId));
    EXPECT_EQ(key.scenarioId, open->currentScenarioId());
    open->closeProject();
    // Still only its own scenario, so the import went into the copy alone.
    EXPECT_EQ(scenarioCount(oldb::readProject(readOnly.path.toStdString())), 1) << "the original is unchanged";
}

// ---------------------------------------------------------------- list commands

namespace {

/// The texts of the list's menu at a point; the menu is closed again.
QStringList menuAt(Page& page, const QPoint& at, const QString& choose = QString())
{
    QStringList texts;
    // Set up before the menu is asked for, because the slot may not return until the menu closes;
    // the timer fires in the menu's own loop. It refers to local variables, and the events
    // processed before returning give it its turn while they still exist.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without an open menu the list of texts stays empty, so the caller's comparison fails and
        // nothing waits.
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            texts << action->text();
            if (action->text() == choose)
                chosen = action;
        }
        // The chosen entry is made active and triggered with Return, as from the keyboard. In the
        // other case the menu must be closed, or its loop would go on.
        if (chosen)
            menu->setActiveAction(chosen), QTest::keyClick(menu, Qt::Key_Return);
        else
            menu->close();
    });
    page.on_recentsViewers_customContextMenuRequested(at);
    QCoreApplication::processEvents();
    return texts;
}

// The middle of the row in the viewport's coordinates, which serves both the menu and mouse
// clicks.
QPoint pointOf(Page& page, const QString& path)
{
    return page.list()->visualRect(page.rowOf(path)).center();
}

class OpenedUrls : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls this by its name, so it must be a slot of a class with Q_OBJECT; that
    // is also why the test's moc output is included at the end.
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

}  // namespace

TEST_F(FilesTest, ListMenusOnRowsAndOnAnEmptyList)
{
    const QStringList projectEntries{"Open project",  "Show in explorer", "Remove from list",
                                     "Delete project", "Export project",   "Import Scenario"};
    {
        Page page;
        page.show();
        // Without rows there is nothing to act on, so only the two entries that bring something in
        // are offered.
        EXPECT_EQ(menuAt(page, QPoint(5, 5)), (QStringList{"Import model", "Open new project"}));
    }
    const QString a = file("a.h5"), b = file("b.h5");
    ProjectFile(a.toStdString());
    ProjectFile(b.toStdString());
    storeRecentLists({a, b});
    Page page;
    page.show();
    EXPECT_EQ(menuAt(page, pointOf(page, a)), projectEntries);
    // Asking for the menu also makes the row current, so the chosen command applies to the row
    // under the pointer.
    EXPECT_EQ(page.list()->currentIndex().row(), page.rowOf(a).row());
    // Empty space below the rows: the current row's entries.
    EXPECT_EQ(menuAt(page, QPoint(5, page.list()->viewport()->height() - 5)), projectEntries);
    EXPECT_FALSE(oltest::saveScreenshot(&page, "ProjectFiles", "list_with_rows").isEmpty());
}

TEST_F(FilesTest, ListCommandsOnRows)
{
    const QString a = file("a.h5"), b = file("b.h5");
    ProjectSpec second;
    second.projectName = "Second";
    ProjectFile(a.toStdString());
    ProjectFile(b.toStdString(), second);
    storeRecentLists({a, b});
    Page page;
    page.show();
    // The first row is current, so the menu commands on the second show that they act on their own
    // row and not on the current one.
    ASSERT_TRUE(page.selectProjectPath(a));
    QSignalSpy opened(&page, &FormProjects::sendProject);

    // "Open project" opens the row it was chosen on, loaded first.
    menuAt(page, pointOf(page, b), "Open project");
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].value<SharedProject>()->getPath(), b);
    EXPECT_EQ(page.currentPath(), b);

    // "Show in explorer" asks the desktop to open the row's folder.
    OpenedUrls urls;
    // The handler takes file URLs in place of the desktop, so no file manager starts. It is
    // removed again right after the command, before the receiving object is destroyed.
    QDesktopServices::setUrlHandler("file", &urls, "open");
    menuAt(page, pointOf(page, a), "Show in explorer");
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(urls.urls, QList<QUrl>{QUrl::fromLocalFile(folder())});

    // "Remove from list" keeps the file.
    menuAt(page, pointOf(page, a), "Remove from list");
    EXPECT_EQ(page.recentsModel()->projectPaths(), QStringList{b});
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST_H5), QStringList{b});
    EXPECT_TRUE(QFileInfo::exists(a));

    // "Delete project": the confirmation lists the file; cancelled keeps it and the page as
    // it was, confirmed lets the project go, then deletes it and its row.
    QSignalSpy cleared(&page, &FormProjects::clearExternalData);
    {
        // The cancel comes first and the same row is used again afterwards, so it also shows that
        // a cancelled deletion leaves everything ready for another try.
        ModalAnswers answers({"confirmOverwriteCancel"});
        menuAt(page, pointOf(page, b), "Delete project");
        EXPECT_EQ(answers.answered.size(), 1u);
    }
    EXPECT_EQ(cleared.count(), 0) << "a cancelled deletion keeps the current project";
    EXPECT_EQ(page.currentPath(), b);
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_EQ(page.recentsModel()->projectPaths(), QStringList{b});
    {
        ModalAnswers answers({"confirmOverwriteYes"}, nullptr, [](int, QWidget* modal) {
            oltest::saveScreenshot(modal, "ProjectFiles", "delete_project_confirmation");
        });
        menuAt(page, pointOf(page, b), "Delete project");
        EXPECT_EQ(answers.answered.size(), 1u);
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
    }
    EXPECT_EQ(cleared.count(), 1) << "the current project is let go before its files";
    EXPECT_TRUE(page.currentPath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(b));
    // These side files belong to an open database. Their absence shows that the project was closed
    // before its file was removed.
    EXPECT_FALSE(QFileInfo::exists(b + ".lock")) << "closed, not deleted while open";
    EXPECT_FALSE(QFileInfo::exists(b + ".journal"));
    EXPECT_TRUE(page.recentsModel()->projectPaths().isEmpty());
}

TEST_F(FilesTest, ExportAndImportThroughTheListReadBackFromBothFiles)
{
    const QString a = file("a.h5"), b = file("b.h5");
    ProjectFile(a.toStdString());  // tree "Base" with "S1"
    ProjectSpec empty;
    // The target starts without any scenario, so each one found in it later came from the import.
    empty.result = false;
    empty.projectName = "Target";
    ProjectFile(b.toStdString(), empty);
    storeRecentLists({a, b});
    Page page;
    page.show();
    ASSERT_TRUE(page.selectProjectPath(b));

    // Export from a row that is not current: it is loaded first.
    const QString part = file("part.h5");
    {
        // This watch lives only in this block, so it cannot answer the dialogs of the import
        // below.
        ModalWatch exporting([&](QWidget* modal) {
            if (modal->objectName() == "exportData") {
                modal->findChild<QLineEdit*>("pathEdit")->setText(part);
                // Clicked directly: the target file does not exist yet, so no replace question is
                // expected inside the click.
                modal->findChild<QPushButton*>("exportButton")->click();
                return true;
            }
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->buttons().first()->click();
                return true;
            }
            return false;
        });
        menuAt(page, pointOf(page, a), "Export project");
        EXPECT_EQ(page.currentPath(), a);
        EXPECT_TRUE(exporting.seen.contains("Export Successful")) << exporting.seen.join(", ").toStdString();
    }
    {
        // Read from disk in a block of its own, so the handle is gone before the import opens the
        // same file.
        auto written = oldb::readProject(part.toStdString());
        EXPECT_EQ(scenarioCount(written), 1);
    }

    // Import the exported scenario into the other row.
    ModalWatch importing([&](QWidget* modal) {
        if (modal->objectName() == "importData") {
            // The browse button opens a file dialog and returns only when that is closed. The
            // answer is therefore queued before the click and runs in that dialog's loop.
            QTimer::singleShot(0, [part] {
                if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    files->selectFile(part);
                    QMetaObject::invokeMethod(files, "accept");
                }
            });
            // The order matters: the file must be chosen before its scenarios can be selected, and
            // they must be selected before the import.
            modal->findChild<QPushButton*>("browseButton")->click();
            modal->findChild<QPushButton*>("selectAllButton")->click();
            modal->findChild<QPushButton*>("importButton")->click();
            return true;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->buttons().first()->click();
            return true;
        }
        return false;
    });
    menuAt(page, pointOf(page, b), "Import Scenario");
    EXPECT_EQ(page.currentPath(), b);
    EXPECT_TRUE(importing.seen.contains("Import Successful")) << importing.seen.join(", ").toStdString();
    const SharedProject target = page.recentsModel()->project(b);
    ASSERT_TRUE(target && target->isOpen());
    EXPECT_EQ(scenarioCount(target->getDatabase()->project), 1);
    // Closed first, so the last count comes from the file and not from the project in memory.
    target->closeProject();
    EXPECT_EQ(scenarioCount(oldb::readProject(b.toStdString())), 1);
}

// An export over an existing project file of mode 600 came back 644, readable by all.
TEST_F(FilesRegression, AnExportOverAPrivateProjectFileKeepsItsMode)
{
    // With this umask a newly made file gets 0644, so a mode of 0600 or 0640 at the end can only
    // have been kept on purpose.
    const fixtures::Umask umask(022);
    const QString a = file("a.h5"), part = file("part.h5");
    ProjectFile(a.toStdString());
    ProjectSpec other;
    // The file to be replaced starts without scenarios, so the single scenario found after the
    // first round shows that the export really took its place.
    other.result = false;
    other.projectName = "Earlier";
    ProjectFile(part.toStdString(), other);
    storeRecentLists({a});
    Page page;
    page.show();
    ASSERT_TRUE(page.selectProjectPath(a));
    for (const mode_t mode : {mode_t(0600), mode_t(0640)}) {
        SCOPED_TRACE(mode);
        // Set anew in each round, as the export of the round before may have replaced the file.
        ASSERT_EQ(::chmod(QFile::encodeName(part).constData(), mode), 0);
        ModalWatch exporting([&](QWidget* modal) {
            if (modal->objectName() == "exportData") {
                modal->findChild<QLineEdit*>("pathEdit")->setText(part);
                // Queued: the replace question it asks is answered by this watch's next round.
                QMetaObject::invokeMethod(modal->findChild<QPushButton*>("exportButton"), "click",
                                          Qt::QueuedConnection);
                return true;
            }
            // Asked before the general case, so a question with this button gets it pressed, and
            // not simply its first button.
            if (auto* replace = modal->findChild<QPushButton*>("exportReplace")) {
                replace->click();
                return true;
            }
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->buttons().first()->click();
                return true;
            }
            return false;
        });
        menuAt(page, pointOf(page, a), "Export project");
        EXPECT_TRUE(exporting.seen.contains("Export Successful")) << exporting.seen.join(", ").toStdString();
        // Compared after the success message, when the exported file is in its final place.
        EXPECT_EQ(modeOf(part), mode);
        EXPECT_EQ(scenarioCount(oldb::readProject(part.toStdString())), 1) << "the export is in the file";
    }
}

TEST_F(FilesTest, ADamagedRowSaysSoOncePerClickAndLeavesThroughItsMenu)
{
    const QString good = file("good.h5");
    ProjectFile(good.toStdString());
    const QByteArray whole = readText(good);
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"truncated", whole.left(whole.size() / 2)},
        {"not a project", "just some text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = file(QString("damaged-%1.h5").arg(c.name));
        writeText(damaged, c.content);
        // The good project is listed as well, to show that removing the damaged row leaves its
        // neighbour alone.
        storeRecentLists({good, damaged});
        Page page;
        page.show();
        // The second click shows that the message comes again for the same row, once more, and is
        // neither lost nor doubled.
        for (int click = 0; click < 2; ++click) {
            ModalAnswers answers({ModalAnswers::kMessageBoxOk});
            QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, pointOf(page, damaged));
            settle();
            // 50 ms is longer than the 40 ms double-click interval, so work that waits for that
            // interval has come due before the boxes are counted.
            QTest::qWait(50);
            EXPECT_EQ(answers.answered.size(), 1u) << "click " << click + 1;
            EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join("\n").toStdString();
        }
        // Expects no dialog at all: removing the row must work without loading the damaged file
        // and complaining again.
        ModalAnswers none({});
        menuAt(page, pointOf(page, damaged), "Remove from list");
        EXPECT_EQ(page.recentsModel()->projectPaths(), QStringList{good});
        EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join("\n").toStdString();
    }
}

#include "ProjectFilesTest.moc"
