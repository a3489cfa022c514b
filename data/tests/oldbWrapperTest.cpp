/*
 * Runs the database wrapper on real project files in temporary folders and checks what its callers
 * see: return values, signals, log lines and files on disk. One rule runs through the tests: a
 * failed change or read of a project warns by signal and returns 0 or false, while a failed query
 * only logs and returns something empty. Signal spies are attached after the wrapper is built, so
 * opening is not counted, and their counts add up within a test, which makes the order of the
 * calls matter. Opened supplies a wrapper that opens its project at once; tests concerned with
 * opening itself build their own.
 */
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ProjectFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>

using fixtures::MessageLog;
using fixtures::ProjectFixture;

namespace {

QString qstr(const std::string& s)
{
    return QString::fromStdString(s);
}

// The flag is declared before the wrapper because the wrapper is given its address and must be
// destroyed first. The `true` opens the project in the constructor, where no result can be
// returned, so tests look at `wrapper.project` instead.
struct Opened {
    explicit Opened(const QString& path) : wrapper(nullptr, path, &cancel, true) {}
    bool cancel = false;
    oldbWrapper wrapper;
};

}  // namespace

TEST(oldbWrapper, OpenProjectChoosesByTheSuffix)
{
    ProjectFixture fx;
    // This copy is what "a.b.kvprj" resolves to. "other.kvprj" gets no such partner, so its case
    // fails.
    std::filesystem::copy_file(fx.path, fx.dir.file("a.h5"));
    std::filesystem::copy_file(fx.path, fx.dir.file("caps.H5"));
    fx.dir.write("a.b.kvprj", "<project/>");
    fx.dir.write("other.kvprj", "<project/>");
    fx.dir.write("notes.txt", "x");

    struct Case {
        const char* file;
        bool opened;
        const char* pathAfter;  // file name the wrapper holds afterwards
    };
    const Case cases[] = {
        {"pit.h5", true, "pit.h5"},
        {"caps.H5", false, "caps.H5"},       // the suffix test keeps its case
        {"a.b.kvprj", true, "a.h5"},         // base name up to the first dot
        {"other.kvprj", false, "other.kvprj"},  // never created
        {"notes.txt", false, "notes.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        bool cancel = false;
        // With `false` nothing is opened yet, so that the return value of openProject can be
        // checked.
        oldbWrapper w(nullptr, qstr(fx.dir.file(c.file)), &cancel, false);
        EXPECT_EQ(w.openProject(), c.opened);
        EXPECT_EQ(bool(w.project), c.opened);
        // The path changes only when another file was really opened; after a failure the wrapper
        // still holds the name it was given.
        EXPECT_EQ(QFileInfo(w.getProjectPath()).fileName(), QString(c.pathAfter));
    }
    // A missing .h5 that is named directly gets created, but one derived from a .kvprj must not
    // be, or a lost project would come back empty.
    EXPECT_FALSE(QFile::exists(qstr(fx.dir.file("other.h5"))));
}

TEST(oldbWrapper, OpenProjectCreatesAMissingProjectNamedAfterItsFile)
{
    ProjectFixture fx;
    Opened opened(qstr(fx.dir.file("new.plan.h5")));
    ASSERT_TRUE(opened.wrapper.project);
    // The base name ends at the first dot, so "new.plan.h5" gives "new" and not "new.plan".
    EXPECT_EQ(opened.wrapper.getName(), "new");
    EXPECT_TRUE(opened.wrapper.getTrees().empty());
}

TEST(oldbWrapper, ReadProjectReusesOnlyTheSameFile)
{
    ProjectFixture lower("lower");
    // A second project whose name differs only in case: another file on Linux.
    const std::string upperPath = lower.dir.file("PIT.h5");
    oldb::createProject(upperPath, "upper");

    Opened opened(lower.qpath());
    oldbWrapper& w = opened.wrapper;
    // Holding the first project keeps its address in use, so the later comparison cannot be fooled
    // by a new object at the same place.
    const auto first = w.project;
    ASSERT_TRUE(first);

    // The extra "/./" makes the path differ as text, so comparing strings alone would open the
    // file a second time.
    EXPECT_TRUE(w.readProject(qstr(lower.dir.path() + "/./pit.h5")));
    EXPECT_EQ(w.project, first) << "the same file through another spelling is the open project";

    EXPECT_TRUE(w.readProject(qstr(upperPath)));
    EXPECT_NE(w.project, first);
    EXPECT_EQ(w.getName(), "upper");
    EXPECT_EQ(w.getProjectPath(), qstr(upperPath));
}

TEST(oldbWrapper, FailuresFollowTheErrorProtocol)
{
    ProjectFixture fx;
    const std::string junk = fx.dir.write("junk.h5", "not a project");
    // A good project is open from the start, so the failed read below has something it must not
    // lose.
    Opened opened(fx.qpath());
    oldbWrapper& w = opened.wrapper;
    QSignalSpy warnings(&w, &oldbWrapper::warning);
    QSignalSpy erased(&w, &oldbWrapper::updateDataBase);
    MessageLog log;

    // Mutating operations warn and return their neutral value.
    EXPECT_EQ(w.createScenario("S2", 999), 0u);
    // Asserted and not merely expected, because the next lines index into the list of warnings.
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Error create scenario: ");
    // The pattern demands that the code follow the message without a space, whereas reading a
    // project puts a space before it. Both forms are fixed here and end the text.
    EXPECT_TRUE(warnings[0][1].toString().contains(QRegularExpression("[^ ]Code\\[4\\]$")))
        << warnings[0][1].toString().toStdString();

    // Reading a project uses "message Code[n]" and keeps the open project.
    const auto before = w.project;
    EXPECT_FALSE(w.readProject(qstr(junk)));
    EXPECT_EQ(w.project, before);
    ASSERT_EQ(warnings.count(), 2);
    EXPECT_EQ(warnings[1][0].toString(), "Error read project: ");
    EXPECT_TRUE(warnings[1][1].toString().contains(QRegularExpression(" Code\\[6\\]$")));

    // The name of an unreadable file is its base name.
    EXPECT_EQ(w.readProjectName(qstr(junk)), "junk");
    // The fallback name is still accompanied by a warning, the third so far.
    EXPECT_EQ(warnings.count(), 3);
    // A file that does not exist gives an empty name, unlike one that exists but cannot be read.
    EXPECT_EQ(w.readProjectName(qstr(fx.dir.file("absent.h5"))), "");

    // Queries log and return empty.
    warnings.clear();
    EXPECT_FALSE(w.getTree(999));
    EXPECT_TRUE(log.contains("Error get tree: tree not found!"));
    EXPECT_TRUE(warnings.isEmpty());

    // No result: nothing reported, nothing erased.
    EXPECT_FALSE(w.eraseResult(fx.tree, fx.scenario));
    EXPECT_FALSE(w.exportResult(fx.tree, fx.scenario));
    // An unknown scenario is treated like one without a result: false and no warning.
    EXPECT_FALSE(w.exportResult(fx.tree, 999));
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(erased.isEmpty());
}

TEST(oldbWrapper, ListsAndErasesObjects)
{
    ProjectFixture fx;
    Opened opened(fx.qpath());
    oldbWrapper& w = opened.wrapper;
    QSignalSpy erased(&w, &oldbWrapper::updateDataBase);

    // The argument filters by kind: 0 gives the plant, 1 the dump and 2 both.
    EXPECT_EQ(w.getDestinations(2), (std::vector<oldb::Id>{fx.plant, fx.dump}));
    EXPECT_EQ(w.getDestinations(0), (std::vector<oldb::Id>{fx.plant}));
    EXPECT_EQ(w.getDestinations(1), (std::vector<oldb::Id>{fx.dump}));
    EXPECT_EQ(w.getTrees(), (std::vector<oldb::Id>{fx.tree}));
    EXPECT_TRUE(w.hasScenario(fx.tree, fx.scenario));
    EXPECT_FALSE(w.hasScenario(999, fx.scenario));

    // The database refuses to erase "isValid": false, nothing announced.
    EXPECT_FALSE(w.eraseVariable(fx.model, oldb::IModel::IS_VALID_ID));
    EXPECT_TRUE(erased.isEmpty());
    // Exactly one signal per successful erasure; the refused one above has sent none.
    EXPECT_TRUE(w.eraseVariable(fx.model, fx.grade));
    EXPECT_EQ(erased.count(), 1);
    EXPECT_FALSE(w.getModel(fx.model)->hasVariable(fx.grade));

    const oldb::Id created = w.createScenario("S2", fx.tree);
    ASSERT_NE(created, 0u);
    // Takes the scenario first and the tree second, the reverse of hasScenario. Both are plain
    // ids, so the compiler does not notice a swap.
    w.eraseScenario(created, fx.tree);
    // The count rises from 1 to 2 through the erasure alone: creating the scenario did not send
    // this signal.
    EXPECT_EQ(erased.count(), 2);
    EXPECT_FALSE(w.hasScenario(fx.tree, created));
}

TEST(oldbWrapper, SortsByNameIgnoringCase)
{
    ProjectFixture fx;
    Opened opened(fx.qpath());
    oldbWrapper& w = opened.wrapper;
    const oldb::Id b = w.createScenario("beta", fx.tree);
    const oldb::Id a = w.createScenario("Alpha", fx.tree);
    // Ignoring case the order is Alpha, beta, S1. A plain comparison of characters puts capitals
    // first and would give Alpha, S1, beta.
    const auto sorted = oldbWrapper::sortScenarioIdsByName({fx.scenario, b, a}, w.getTree(fx.tree));
    EXPECT_EQ(sorted, (std::vector<oldb::Id>{a, b, fx.scenario}));
}

TEST(oldbWrapper, ResultsAreReadCopiedExportedAndErased)
{
    ProjectFixture fx;
    Opened opened(fx.qpath());
    oldbWrapper& w = opened.wrapper;
    // Goes to the database directly, past the wrapper, and comes before the spies are attached.
    oldb::createResult(w.project, oldb::ScenarioKey{fx.tree, fx.scenario}, 2);
    QSignalSpy warnings(&w, &oldbWrapper::warning);
    QSignalSpy erased(&w, &oldbWrapper::updateDataBase);

    EXPECT_TRUE(w.hasResult(fx.tree, fx.scenario));
    EXPECT_TRUE(w.readResult(fx.tree, fx.scenario));

    // The two trees are source and target, here the same one. The last argument decides whether
    // the result is copied too, as the `bare` copy shows.
    const oldb::Id copy = w.copyScenario(fx.scenario, fx.tree, fx.tree, true);
    ASSERT_NE(copy, 0u);
    EXPECT_TRUE(w.hasResult(fx.tree, copy));
    const oldb::Id bare = w.copyScenario(fx.scenario, fx.tree, fx.tree, false);
    EXPECT_FALSE(w.hasResult(fx.tree, bare));

    ASSERT_TRUE(w.exportResult(fx.tree, fx.scenario));
    const QString folder = w.makeResultPath(fx.tree, fx.scenario);
    // The folder lies beside the project file and is built from the names of project, tree and
    // scenario; the workbook in it carries the scenario's name.
    EXPECT_EQ(folder, QFileInfo(fx.qpath()).absolutePath() + "/Pit/Base/S1");
    EXPECT_TRUE(QFile::exists(folder + "/S1.xlsx"));

    EXPECT_TRUE(w.eraseResult(fx.tree, fx.scenario));
    // Still one: neither copying nor exporting sends this signal, only the erasure does.
    EXPECT_EQ(erased.count(), 1);
    EXPECT_FALSE(w.hasResult(fx.tree, fx.scenario));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST(oldbWrapper, ResultPathsNeverLeaveTheProjectFolder)
{
    // The project's name is also a folder in the path, so it too tries to climb out.
    ProjectFixture fx("../../outside");
    Opened opened(fx.qpath());
    oldbWrapper& w = opened.wrapper;
    // Ends in a slash, so that a neighbouring folder whose name merely begins alike does not pass
    // the startsWith test.
    const QString root = QFileInfo(fx.qpath()).absolutePath() + "/";

    const char* hostile[] = {"..", "a/b", "..\\..\\win", "C:\\evil", "tab\there", "/abs", "."};
    QStringList folders;
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        const oldb::Id tree = w.createTree(name);
        const oldb::Id scenario = w.createScenario(name, tree);
        const QString folder = w.makeResultPath(tree, scenario);
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.startsWith(root)) << folder.toStdString();
        // cleanPath leaves the path as it is only if it holds no "." or ".." component and no
        // double slash.
        EXPECT_EQ(QDir::cleanPath(folder), folder);
        const QString below = folder.mid(root.size());
        // The slash in "a/b" must not add a level, nor may "." or ".." remove one.
        EXPECT_EQ(below.count('/'), 2) << "three components below the project folder: " << below.toStdString();
        folders << folder;
    }
    folders.removeDuplicates();
    // The cleaned names must also stay distinct: were two of the seven names to share a folder,
    // one export would land among the files of the other.
    EXPECT_EQ(folders.size(), int(std::size(hostile)));
    EXPECT_TRUE(w.makeResultPath(fx.tree, 999).isEmpty());
}

TEST(oldbWrapper, AbortPollReadsTheOwnersFlag)
{
    ProjectFixture fx;
    bool cancel = false;
    oldbWrapper w(nullptr, fx.qpath(), &cancel, false);
    const oldb::ProgressCallbacks& cb = w.callbacks;
    // The context is the wrapper's own address as void*, so a callback must cast it back to
    // exactly oldbWrapper; casting to a base class is not guaranteed to give the right address.
    EXPECT_EQ(cb.context, static_cast<void*>(&w));
    EXPECT_FALSE(cb.refresh);
    EXPECT_FALSE(cb.question);
    EXPECT_FALSE(cb.aborted(cb.context));
    // Writes through the pointer given to the constructor, so the owner's variable changes and the
    // poll reads that same variable.
    w.setCancelRequested(true);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(cb.aborted(cb.context));

    QSignalSpy progress(&w, &oldbWrapper::sendProgress);
    QSignalSpy info(&w, &oldbWrapper::sendInfo);
    cb.progress(cb.context, 0.25);
    // The text arrives as UTF-8 bytes. Read as Latin-1, these six bytes would become six
    // characters instead of four.
    cb.info(cb.context, "d\xc3\xa9j\xc3\xa0");
    ASSERT_EQ(progress.count(), 1);
    EXPECT_DOUBLE_EQ(progress[0][0].toDouble(), 0.25);
    EXPECT_EQ(info[0][0].toString(), QString::fromUtf8("déjà"));
}

TEST(oldbWrapper, FindsTheScenarioImportedFromALegacyFile)
{
    ProjectFixture fx;
    std::filesystem::create_directory(fx.dir.file("S9"));
    const std::string file = fx.dir.write("S9/S9.kvscn", "<config version=\"3\"><period to=\"end\"/></config>");
    const oldb::ScenarioKey none{0, 0};
    Opened opened(fx.qpath());
    oldbWrapper& w = opened.wrapper;
    // Before the import the answer is the key {0, 0}, which means that nothing was found.
    EXPECT_EQ(w.findOldScenario(qstr(file)), none);
    const oldb::Id id = w.readOldScenario(qstr(file));
    ASSERT_NE(id, 0u);
    // readOldScenario returns only the scenario's id; the tree it was put into is the first one in
    // the list.
    const oldb::ScenarioKey found{w.getTrees().front(), id};
    EXPECT_EQ(w.findOldScenario(qstr(file)), found);
    // The detour through ".." names the same file, so the search must compare resolved paths and
    // not the text as given.
    EXPECT_EQ(w.findOldScenario(qstr(fx.dir.file("S9/../S9/S9.kvscn"))), found);

    // Without a project: nothing found, nothing thrown.
    bool cancel = false;
    oldbWrapper closed(nullptr, qstr(fx.dir.file("none.h5")), &cancel, false);
    EXPECT_EQ(closed.findOldScenario(qstr(file)), none);
}

TEST(oldbWrapper, WithoutAProjectEveryCallTakesItsFailurePath)
{
    // A project whose file went away fails to open again; what the program asks of the
    // wrapper afterwards must fail like any database error, not follow a null project.
    ProjectFixture fx;
    bool cancel = false;
    // Neither gone.kvprj nor gone.h5 exists, so opening fails and creates nothing. The wrapper
    // lives on without a project, which is the state all calls below are made in.
    oldbWrapper w(nullptr, qstr(fx.dir.file("gone.kvprj")), &cancel, true);
    ASSERT_FALSE(w.project);
    QSignalSpy warnings(&w, &oldbWrapper::warning);
    MessageLog log;

    EXPECT_EQ(w.getName(), QString());
    EXPECT_TRUE(w.getTrees().empty());
    EXPECT_FALSE(w.hasTree(1));
    EXPECT_FALSE(w.getTree(1));
    EXPECT_TRUE(w.getModels().empty());
    EXPECT_FALSE(w.hasModel(1));
    EXPECT_FALSE(w.getModel(1));
    EXPECT_TRUE(w.getDestinations(0).empty());
    EXPECT_FALSE(w.hasDestination(1));
    EXPECT_FALSE(w.getDestination(1));
    EXPECT_TRUE(warnings.isEmpty()) << "queries only log";
    EXPECT_TRUE(log.contains("no project is open"));

    // This call and the next two would change or write something, so each adds one warning to the
    // three counted below, where the queries above added none.
    w.updateProject();
    EXPECT_EQ(w.readOldScenario(qstr(fx.dir.file("S9.kvscn"))), 0u);
    EXPECT_FALSE(w.exportPartialProject(qstr(fx.dir.file("part.h5")), {}));
    EXPECT_EQ(warnings.count(), 3) << "each change warns once";
}
