// Runs the real kavrik binary against project files made with the database.
#include "oldb/report/ReportChoices.h"
#include "optcore/bridge/tests/TinyProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace oldb;
using optcore::bridge::testing::TempDir;
using optcore::bridge::testing::TINY_BEST_NPV;
using optcore::bridge::testing::TinyProject;

// What one run of the binary left behind. The exit code stays -1 unless the command ended
// normally, so it cannot be mistaken for one of the runner's own codes 0, 1 and 2.
struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Binary mode keeps the bytes exact for the backup comparisons. A file that cannot be opened reads
// as an empty text, the same as an empty file.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Arguments are the test's own and never hold a quote.
Outcome kavrik(const TempDir& dir, const std::string& args, const std::string& environment = "")
{
    // Each run in the same folder overwrites these two files, so their texts are copied into the
    // Outcome before the next run starts.
    const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
    // The shell sees `environment` unquoted in front of the program, so it can be an assignment
    // such as NAME=1 for this run alone, or a whole command ending in a semicolon, such as a
    // umask. Neither reaches the test process itself.
    const std::string command =
        environment + " '" KAVRIK_PATH "' " + args + " > '" + out + "' 2> '" + err + "' < /dev/null";
    const int status = std::system(command.c_str());
    Outcome r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// Has to match printUsage() in the runner letter for letter, line ends included.
const std::string kUsage =
    "Usage 1: kavrik -h PROJECT.h5 -s SCENARIO_ID -t TREE_ID [-v][-d][-u]\n"
    "Usage 2: kavrik -h PROJECT.h5 -l [ -l list tree and scenarios ]\n";
// What ProgressBar::restart() prints, with its leading line end; a run's output begins with it
// because the bar is built before the project is read.
const std::string kBars =
    "\n0%   10   20   30   40   50   60   70   80   90   100%\n"
    "|----|----|----|----|----|----|----|----|----|----|\n";

// Gives each test a fresh small project in its own folder, closed again before the binary runs,
// and the ids of its tree and scenario.
class KavrikEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("Tiny.h5");
        TinyProject tiny(path);
        tree = tiny.tree;
        scenario = tiny.scenarioId;
        // The project closes here, so the runner can open it.
    }
    // Takes 64-bit numbers rather than Id, so that a test can type an id too large for the
    // database.
    std::string ids(uint64_t t, uint64_t s) const
    {
        return "-t " + std::to_string(t) + " -s " + std::to_string(s);
    }

    TempDir dir;
    std::string path;
    Id tree = 0, scenario = 0;
};

}  // namespace

// Each case ends with exit code 1, the listing included. A lone -l is a mistake because the option
// wants an argument, which the second -l supplies in the listing case. The missing file comes
// before -v and wins, since -h checks its path as soon as it is read.
TEST_F(KavrikEndToEnd, CommandLineMistakesAndListings)
{
    struct Case {
        const char* name;
        std::string args;
        int exitCode;
        std::string outContains, errContains;
    } cases[] = {
        {"no project", "-d", 1, "", kUsage},
        {"-l as last word prints usage", "-h '" + path + "' -l", 1, "", kUsage},
        {"unknown option", "-h '" + path + "' -x", 1, "", kUsage},
        {"missing file reported before -v", "-h '" + dir.file("missing.h5") + "' -v", 1, "",
         "File \"" + dir.file("missing.h5") + "\" does not exists\n"},
        {"listing", "-h '" + path + "' -l -l", 1,
         "- Id, Name  (1)\n- " + std::to_string(tree) + ", Base\n---- " +
             std::to_string(scenario) + ", S1\n",
         ""},
        {"tree id 0", "-h '" + path + "' -t 0 -s 1", 1,
         "Invalid tree id: 0\nTree list:\n[" + std::to_string(tree) + "]Base\n\n", ""},
        {"tree id above 32 bits is not cut to its low bits",
         "-h '" + path + "' " + ids((uint64_t(1) << 32) + tree, scenario), 1,
         "Invalid tree id: " + std::to_string((uint64_t(1) << 32) + tree), ""},
        {"scenario id that is not a number", "-h '" + path + "' -t " + std::to_string(tree) + " -s abc",
         1, "Scenario list for tree:" + std::to_string(tree) + "\n[" + std::to_string(scenario) + "]S1\n",
         "Invalid scenario name: 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = kavrik(dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // An empty expected text is found at position 0 of any output, so "" in the table means
        // that the stream is not checked.
        EXPECT_NE(r.out.find(c.outContains), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
    }
}

// The unknown -x after -v would give the usage text and exit code 1 if it were read. Comparing the
// whole output also shows that no progress bar was drawn.
TEST_F(KavrikEndToEnd, VersionEndsAtOnceWithEachTextOnce)
{
    const Outcome r = kavrik(dir, "-v -x");
    EXPECT_EQ(r.exitCode, 0);
    // Each module's text already starts with the module's name.
    EXPECT_EQ(r.out, "oldb 1.0\noptcore 1.0.0\n");
}

TEST_F(KavrikEndToEnd, NotAProjectIsAnInvalidModel)
{
    const std::string bogus = dir.file("bogus.h5");
    std::ofstream(bogus) << "not a project";
    // The x only serves as the argument that -l demands; its value is not used.
    const Outcome r = kavrik(dir, "-h '" + bogus + "' -l x");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Invalid project model: " + bogus), std::string::npos) << r.err;
}

TEST_F(KavrikEndToEnd, ProjectWithoutTreesHasAnInvalidTreeList)
{
    const std::string empty = dir.file("Empty.h5");
    createProject(empty, "Empty");
    // The empty tree list is tested before the tree id, so the unusable id 0 is not what gets
    // reported.
    const Outcome r = kavrik(dir, "-h '" + empty + "' -t 0 -s 0");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Invalid tree list\n"), std::string::npos) << r.out;
}

TEST_F(KavrikEndToEnd, RunStoresTheScheduleTheEngineReported)
{
    const Outcome r = kavrik(dir, "-h '" + path + "' " + ids(tree, scenario) + " -d");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind(kBars, 0), 0u) << r.out;  // the bar is drawn before the project opens
    // The 51 stars must stand in one unbroken row, which is a bar filled to its end: an info text
    // in between would have started a new bar and a new row.
    EXPECT_NE(r.out.find(std::string(51, '*')), std::string::npos) << r.out;

    auto project = readProject(path);
    auto s = project->getTree(tree)->getScenario(scenario);
    ASSERT_TRUE(s->getInfo().hasResult);
    auto result = s->getResult();
    // The indicator is stored as a column of values, so its entries are added up before the sum is
    // compared with the known best value.
    double npv = 0;
    auto column = result->readIndicator(ResultIndicatorKey{ResultIndicatorType::NPV});
    for (size_t t = 0; t < column->getInfo().size; ++t)
        npv += std::get<double>(column->getData(t));
    EXPECT_NEAR(npv, TINY_BEST_NPV, 1e-6);
}

// Two failures at different moments: first the result is stored and only the final
// compactProject() fails, then the result itself cannot be written. Both end with 1, the code for
// file errors.
TEST_F(KavrikEndToEnd, AFullDiskEndsWithOneAndLosesNothing)
{
    // The disk has no room for the project's new file when the run closes it.
    const Outcome r = kavrik(dir, "-h '" + path + "' " + ids(tree, scenario), "OLDB_TEST_FREE_BYTES=0");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("could not be saved: There is not enough free space on the disk"), std::string::npos) << r.err;
    // The result waits in the journal and is there at the next open.
    EXPECT_TRUE(readProject(path)->getTree(tree)->getScenario(scenario)->getInfo().hasResult);

    // A disk that fills while the result is written: the engine's write fails.
    const Outcome full = kavrik(dir, "-h '" + path + "' " + ids(tree, scenario), "OLDB_TEST_JOURNAL_LIMIT=100");
    // Not 2, the code of other failed runs: the runner treats a result that could not be written
    // as a file error.
    EXPECT_EQ(full.exitCode, 1) << full.out << full.err;
    EXPECT_NE(full.err.find("not enough free space on the disk"), std::string::npos) << full.err;
}

TEST_F(KavrikEndToEnd, UpgradeKeepsABackupOfTheFormerBytes)
{
    // Read before the run, because the upgrade replaces the project file and the former bytes are
    // then only in the backup.
    const std::string before = slurp(path);
    const Outcome r = kavrik(dir, "-u -h '" + path + "' -l x");
    EXPECT_EQ(r.exitCode, 1);  // a listing ends with 1
    EXPECT_EQ(slurp(path + ".backup"), before);
    EXPECT_NE(r.out.find("- Id, Name  (1)"), std::string::npos) << r.out << r.err;
}

// Creating the backup fails with EEXIST on a folder just as on a file, so backupProject() goes on
// from ".backup" to ".backup.1".
TEST_F(KavrikEndToEnd, UpgradeNeverTouchesWhatStandsAtTheBackupPath)
{
    // A folder where the backup would go: it stays, and the backup takes the next name.
    std::filesystem::create_directory(path + ".backup");
    std::ofstream(path + ".backup/keep.txt") << "mine";
    const std::string before = slurp(path);
    const Outcome r = kavrik(dir, "-u -h '" + path + "' -l x");
    EXPECT_EQ(r.exitCode, 1);  // a listing ends with 1
    EXPECT_EQ(slurp(path + ".backup/keep.txt"), "mine");
    EXPECT_EQ(slurp(path + ".backup.1"), before);
    // The backup's path is printed only when it is not the plain ".backup" name, so that the user
    // can find it.
    EXPECT_NE(r.out.find("Backup of the project: " + path + ".backup.1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("- Id, Name  (1)"), std::string::npos) << r.out << r.err;
}

// The backup step succeeds here, as it copies any readable file; the conversion then refuses the
// copy. The runner has to remove that backup and stop before it opens or lists the project.
TEST_F(KavrikEndToEnd, RefusedUpgradeStopsAndLeavesNoTrace)
{
    const std::string bogus = dir.file("bogus.h5");
    std::ofstream(bogus) << "not a project";
    const Outcome r = kavrik(dir, "-u -h '" + bogus + "' -l x");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("could not be upgraded: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("- Id, Name"), std::string::npos) << r.out;  // the run stopped
    EXPECT_EQ(slurp(bogus), "not a project");
    // The lock files are checked as well as the backup, for both the project path and the backup
    // path.
    for (const char* left : {".backup", ".backup.lock", ".lock"})
        EXPECT_FALSE(std::filesystem::exists(bogus + left)) << left;
}

TEST_F(KavrikEndToEnd, FailedEngineCreationEndsWithOne)
{
    {
        // The inner block closes the project before the binary starts; while it is held open here,
        // the runner would stop with the "open in another program" message instead of reaching the
        // engine.
        auto project = readProject(path);
        auto s = project->getTree(tree)->getScenario(scenario);
        for (Id d : s->getDestinationIds())
            s->detachDestination(d);
        s->push();
    }
    const Outcome r = kavrik(dir, "-h '" + path + "' " + ids(tree, scenario));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Error initializing Kavrik: "), std::string::npos) << r.err;
}

// Exit code 2 means that the engine was created but its run returned a failure. A scenario that is
// refused at creation ends with 1, as in the test above.
TEST_F(KavrikEndToEnd, RunTheEngineRefusesEndsWithTwo)
{
    {
        auto project = readProject(path);
        auto s = project->getTree(tree)->getScenario(scenario);
        const Period first = s->getPeriodFroms().front();
        // An open horizon whose plant takes 10 t a period: far too many periods, found
        // only once the run has estimated them.
        s->setPeriodSettings(first, PeriodSettings(UNDEFINED_PERIOD, 1.0, ""));
        for (Id d : s->getDestinationIds())
            if (project->getDestination(d)->getInfo().type == DestinationType::PROCESS)
                s->setProduction({first, RouteType::DESTINATION, d}, 10.0);
        s->push();
    }
    const Outcome r = kavrik(dir, "-h '" + path + "' " + ids(tree, scenario));
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("Error running optimization: "), std::string::npos) << r.err;
    // A failed run must not leave the scenario marked as having a result.
    EXPECT_FALSE(readProject(path)->getTree(tree)->getScenario(scenario)->getInfo().hasResult);
}

// A report cut short (the disk fills while its files are written, or its folder cannot be
// made): the result is stored, the runner says so and exits 1, and a later export writes
// the report whole.
TEST_F(KavrikEndToEnd, AReportCutShortIsToldAndWrittenAgainLater)
{
    // Asked for before any run, since the second case has to put an obstacle at this very path.
    const std::string folder = [&] { return resultFolder(readProject(path), {tree, scenario}); }();
    const std::string workbook = folder + "/S1.xlsx";
    // `before` sets up the obstacle and `after` clears it, so that the later export can succeed.
    // The first case needs neither, because its limit is an environment variable seen only by the
    // child process.
    struct Case {
        const char* name;
        std::string environment;
        std::function<void()> before, after;
        const char* reason;
    } cases[] = {
        {"a disk that fills after the first file", "OLDB_TEST_REPORT_BYTES=200", [] {}, [] {},
         "Cannot write the report file "},
        {"a result folder that cannot be made", "",
         [&] {
             // A file cannot be created where a folder stands, so the folder goes first. Its
             // parents stay, and they are needed: std::ofstream makes no folders.
             std::filesystem::remove_all(folder);
             std::ofstream(folder) << "a file where the folder would go";
         },
         [&] { std::filesystem::remove(folder); }, "Cannot create the result folder "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const Outcome r = kavrik(dir, "-h '" + path + "' " + ids(tree, scenario), c.environment);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        // The runner searches the engine's message for the words "its report could not be written:
        // " to turn a successful result into exit code 1, so a change of that wording has to be
        // made in the runner too.
        const std::string text = "the result is stored; its report could not be written: " + std::string(c.reason);
        EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
        // Holds in the first case too, where writing had already begun: no partial workbook may
        // stand under the final name.
        EXPECT_FALSE(std::filesystem::exists(workbook));
        c.after();

        auto project = readProject(path);
        auto s = project->getTree(tree)->getScenario(scenario);
        ASSERT_TRUE(s->getInfo().hasResult);
        const auto warnings = s->getResult()->getInfo().warnings;
        // Any position will do, since the result may carry other warnings besides this one.
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
            return w.rfind("The report files could not be written: ", 0) == 0;
        }));
        // Works from the stored result alone, without a second optimisation.
        exportResult(project, {tree, scenario});
        EXPECT_TRUE(std::filesystem::exists(workbook));
        EXPECT_TRUE(std::filesystem::exists(folder + "/MinedBlocks.csv"));
        EXPECT_TRUE(std::filesystem::exists(folder + "/S1_ReportFiles.csv"));
        std::filesystem::remove_all(folder);
    }
}

// A project that another program holds open is sound: the runner gives that reason
// alone, not the damaged-project message.
TEST_F(KavrikEndToEnd, RegressionAProjectOpenElsewhereIsNotCalledInvalid)
{
    // Held for the whole run on purpose; the runner's attempt to open the same project then fails
    // with IN_USE.
    auto held = readProject(path);
    const Outcome r = kavrik(dir, "-h '" + path + "' " + ids(tree, scenario));
    EXPECT_EQ(r.exitCode, 1);
    // rfind with position 0 matches only at the start, so nothing may come before the reason.
    EXPECT_EQ(r.err.rfind("The project '" + path + "' is open in another program", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("Invalid project model"), std::string::npos) << r.err;
    // Released only after the checks, as the handle is what keeps the project in use.
    held.reset();

    // A file that is no project still says so.
    const std::string bogus = dir.file("bogus.h5");
    std::ofstream(bogus) << "not a project";
    EXPECT_EQ(kavrik(dir, "-h '" + bogus + "' -l -l").err.rfind("Invalid project model: " + bogus, 0), 0u);
}

// The runner's report follows the export choices the scenario stores.
TEST_F(KavrikEndToEnd, RegressionARunWritesTheStoredExportChoices)
{
    {
        auto project = readProject(path);
        auto s = project->getTree(tree)->getScenario(scenario);
        s->setReportsSettings(ReportsSettings(false, FileType::ALL, true, true));
        ReportFileChoices choices;
        choices.indexColumns = true;
        setReportFileChoices(project, {tree, scenario}, choices);
        s->push();
    }
    const Outcome r = kavrik(dir, "-h '" + path + "' " + ids(tree, scenario));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string folder = resultFolder(readProject(path), {tree, scenario});
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.insert(e.path().filename().string());
    // The whole set is compared, so an extra file fails the test as well: MinedBlocks.csv, which
    // the default choices write, must be absent here.
    EXPECT_EQ(files, (std::set<std::string>{"S1.xlsx", "S1_ReportFiles.csv", "AllBlocks.csv"}));
    // Only the start of the header is fixed; the columns that follow may change freely.
    EXPECT_EQ(slurp(folder + "/AllBlocks.csv").rfind("Model,Index,I,J,K,X,Y,Z,", 0), 0u);
}

// A run of a 600 project left result folders of 755 and report files of 644, and its
// backup of 644: anybody read every block's period and destination, or the whole project.
TEST_F(KavrikEndToEnd, FilesRegressionWhatARunWritesShowsNobodyMoreThanTheProject)
{
    // The three modes are octal permissions. A folder also gets the execute bit wherever the
    // project is readable, because a folder cannot be entered without it: 0600 gives 0700 and 0644
    // gives 0755.
    struct Case {
        mode_t project, file, folder;
    };
    for (const Case& c : {Case{0600, 0600, 0700}, Case{0644, 0644, 0755}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.project);
        // Clears what the previous case left. Otherwise the second run would name its backup
        // ".backup.1", and the check below would look at the old ".backup" with mode 0600.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.is_directory() || e.path().filename().string().find(".backup") != std::string::npos)
                std::filesystem::remove_all(e.path());
        ASSERT_EQ(::chmod(path.c_str(), c.project), 0);
        // Under umask 022 a file created with the usual 0666 ends as 0644 and a folder as 0755, so
        // the 0600 case passes only if the modes are taken from the project.
        const Outcome r = kavrik(dir, "-u -h '" + path + "' " + ids(tree, scenario), "umask 022;");
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        struct stat sb {};
        ASSERT_EQ(::stat((path + ".backup").c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, c.file) << "the backup";
        size_t folders = 0, files = 0;
        for (const auto& top : std::filesystem::directory_iterator(dir.path())) {
            // Files directly in the test folder are skipped, as they include the captured outputs,
            // which the shell creates with its own mode.
            if (!top.is_directory()) continue;
            ASSERT_EQ(::stat(top.path().c_str(), &sb), 0);
            EXPECT_EQ(sb.st_mode & 0777, c.folder) << top.path();
            ++folders;
            for (const auto& e : std::filesystem::recursive_directory_iterator(top.path())) {
                // lstat judges an entry itself and does not follow a link to its target.
                ASSERT_EQ(::lstat(e.path().c_str(), &sb), 0);
                EXPECT_EQ(sb.st_mode & 0777, S_ISDIR(sb.st_mode) ? c.folder : c.file) << e.path();
                ++(S_ISDIR(sb.st_mode) ? folders : files);
            }
        }
        // One folder is counted at the top level and two inside it. The exact number also guards
        // against a loop that found nothing to check.
        EXPECT_EQ(folders, 3u) << "the project's, the tree's and the scenario's";
        EXPECT_GE(files, 3u) << "the spreadsheet, the schedule and the list of files at least";
        ASSERT_EQ(::stat(path.c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, c.project) << "the project keeps its own";
    }
}
