// The files the database makes beside a project (its lock, its journal and the journal's
// temporary, the new file of a fold, a copy or an export): they show nobody more than the
// project file does, from their first moment, and are never made through a name somebody
// else put there.
#include "TempProject.h"
#include "testsupport/fixtures/Umask.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

using namespace oldb;
using fixtures::Umask;
using oldb::testing::countLines;
using oldb::testing::slurp;
using oldb::testing::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* kNotes = "the planner's notes, which nothing of the program's may touch\n";
constexpr const char* kTaken = "already exists and was not made by this program";

class BesideProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("Pit.h5");
        P p = createProject(path, "Pit");
        tree = p->createTree("Base");
        const Id model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        std::vector<double> values(24);
        for (size_t i = 0; i < values.size(); ++i) values[i] = double(i);
        const Id value =
            p->getModel(model)->createVariable(oldb::testing::doubleField("Value", VariableType::ECONOMIC, values));
        const Id mill = p->createDestination("Mill", DestinationType::PROCESS);
        scenario = p->getTree(tree)->createScenario("Plant 10 Mtpa");
        auto s = p->getTree(tree)->getScenario(scenario);
        s->attachModel(model);
        s->attachDestination(mill);
        s->createPeriod();
        s->setEconomicId({1, mill, model}, value);
        s->push();
        createResult(p, {tree, scenario}, 2);
        p->getTree(tree)->getScenario(scenario)->getResult()->pushIndicator({ResultIndicatorType::NPV},
                                                                              createColumn(std::vector<double>{5, 6}));
        notes = dir.write("notes.txt", kNotes);
    }

    /// Changes the scenario's description and stores it: the journal takes the change.
    static void storeAChange(const P& p, Id tree, Id scenario, const std::string& text)
    {
        auto s = p->getTree(tree)->getScenario(scenario);
        ScenarioSettings settings = s->getSettings();
        settings.description = text;
        s->setSettings(settings);
        s->push();
    }

    TempDir dir;
    std::string path, notes;
    Id tree = 0, scenario = 0;
};

/// Every file and folder of the folder whose name starts with `base` (those in such
/// folders too), with its permission bits; links as links.
std::map<std::string, struct stat> entriesOf(const std::string& folder, const std::string& base)
{
    std::map<std::string, struct stat> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.compare(0, base.size(), base) != 0) continue;
        struct stat sb {};
        ::lstat(e.path().c_str(), &sb);
        out[name] = sb;
        if (S_ISDIR(sb.st_mode))
            for (const auto& inner : fs::directory_iterator(e.path())) {
                struct stat ib {};
                ::lstat(inner.path().c_str(), &ib);
                out[name + "/" + inner.path().filename().string()] = ib;
            }
    }
    return out;
}

/// The entries of `entries` that grant some right the project of mode `project` does not:
/// a file more than its read and write bits, a folder more than those and search.
std::vector<std::string> showingMore(const std::map<std::string, struct stat>& entries, mode_t project)
{
    const mode_t folder = project | ((project & 0444) >> 2) | S_IRWXU;
    std::vector<std::string> out;
    for (const auto& [name, sb] : entries) {
        const mode_t allowed = S_ISDIR(sb.st_mode) ? folder : project;
        if ((sb.st_mode & 0777 & ~allowed) != 0 || S_ISLNK(sb.st_mode)) out.push_back(name);
    }
    return out;
}

/// Whether uid 65534 can open the file for reading; runs as that user in a child.
bool anotherUserReads(const std::string& file)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become another user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// A folder every user may reach, as a group's project folder or a home is (the test's own
/// temporary folder is its owner's alone).
class ReachableFolder {
public:
    ReachableFolder()
    {
        std::string name = "/tmp/oldb-reachable-XXXXXX";
        if (::mkdtemp(name.data())) path = name;
        ::chmod(path.c_str(), 0755);
    }
    ~ReachableFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

// A 600 project's journal was 644 while the project was open, its lock too, and another
// user read the whole project state from the journal.
TEST_F(BesideProject, FilesRegressionTheJournalAndLockShowNobodyMoreThanTheProject)
{
    const Umask umask(022);
    const ReachableFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string project = folder.path + "/Pit.h5";
    fs::copy_file(path, project);
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0660), mode_t(0644), mode_t(0664)}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        ASSERT_EQ(::chmod(project.c_str(), mode), 0);
        P p = readProject(project);
        storeAChange(p, tree, scenario, "a change of " + std::to_string(mode));
        const auto beside = entriesOf(folder.path, "Pit.h5");
        ASSERT_TRUE(beside.count("Pit.h5.journal") && beside.count("Pit.h5.lock"));
        for (const char* name : {"Pit.h5.journal", "Pit.h5.lock"})
            EXPECT_EQ(beside.at(name).st_mode & 0777, mode) << name;
        if (::geteuid() == 0)
            EXPECT_EQ(anotherUserReads(project + ".journal"), (mode & S_IROTH) != 0);
        p.reset();
        EXPECT_EQ(fixtures::permissionsOf(project.c_str()), mode) << "the fold at the close keeps the project's";
    }
}

// Kills at every write point of a scenario copy with its result and of exports of a
// scenario (new, and over a private project file): whatever is left beside the project or
// the target, a journal's temporary or a new file in the making among it, shows nobody
// more than the project.
TEST_F(BesideProject, FilesRegressionAtEveryWritePointNothingBesideAPrivateProjectShowsMore)
{
    const Umask umask(022);
    const std::string log = dir.file("process.log"), target = dir.file("Part.h5");
    struct Operation {
        const char* name;
        bool overATarget;
        std::function<std::vector<std::string>(const std::string&)> args;
    };
    const std::vector<Operation> operations{
        {"copy with its result", false,
         [&](const std::string& project) {
             return std::vector<std::string>{"--copy", project, std::to_string(tree), std::to_string(scenario)};
         }},
        {"export to a new file", false,
         [&](const std::string& project) {
             return std::vector<std::string>{"--export", project, target, std::to_string(tree), std::to_string(scenario)};
         }},
        {"export over a private file", true,
         [&](const std::string& project) {
             return std::vector<std::string>{"--export", project, target, std::to_string(tree), std::to_string(scenario)};
         }},
    };
    size_t journalTemporaries = 0, newFiles = 0;
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        const std::string base = dir.file("base.h5"), points = dir.file("points.txt");
        fs::remove(points);
        const auto fresh = [&](const std::string& copy) {
            fs::remove(copy);
            fs::remove(target);
            fs::copy_file(path, copy);
            ASSERT_EQ(::chmod(copy.c_str(), 0600), 0);
            if (operation.overATarget) {
                fs::copy_file(path, target);
                ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            }
        };
        fresh(base);
        ASSERT_EQ(oldb::testing::runProcess(OLDB_IMPORT_PROCESS, operation.args(base), {{"OLDB_TEST_WRITE_LOG", points}}, log),
                  0)
            << slurp(log);
        const size_t total = countLines(points);
        ASSERT_GE(total, 1u);
        for (size_t at = 1; at <= total; ++at) {
            SCOPED_TRACE("killed at write point " + std::to_string(at) + " of " + std::to_string(total));
            const std::string project = dir.file("kill.h5");
            fresh(project);
            const int status =
                oldb::testing::runProcess(OLDB_IMPORT_PROCESS, operation.args(project), {{"OLDB_TEST_KILL_AT", std::to_string(at)}}, log);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << slurp(log);
            // A new export target is a file the planner names: it and its lock get a new
            // file's permissions; what is made while it is written is private still.
            const mode_t newTarget = operation.overATarget ? 0600 : 0644;
            for (const std::string& name : {std::string("kill.h5"), std::string("Part.h5")}) {
                const auto left = entriesOf(dir.path(), name);
                EXPECT_EQ(showingMore(left, name == "kill.h5" ? 0600 : newTarget), std::vector<std::string>()) << name;
                for (const auto& [entry, sb] : left) {
                    journalTemporaries += entry == name + ".journal.new";
                    newFiles += entry.find(".tmp-") != std::string::npos && S_ISREG(sb.st_mode);
                }
            }
            fs::remove(dir.file("kill.h5.journal"));
            fs::remove(dir.file("kill.h5.journal.new"));
            fs::remove(dir.file("kill.h5.lock"));
            fs::remove(target + ".lock");
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (e.path().filename().string().find(".tmp-") != std::string::npos) fs::remove_all(e.path());
        }
    }
    // The kills met both kinds of file in the making.
    EXPECT_GT(journalTemporaries, 0u);
    EXPECT_GT(newFiles, 0u);
}

// A link put under the journal's temporary name by another user of a shared project
// folder was followed: the push wrote the journal into the file it named, the journal
// became the link, and the file stayed destroyed after the close.
TEST_F(BesideProject, FilesRegressionALinkPlantedUnderANameTheDatabaseMakesIsRefused)
{
    struct Case {
        const char* name;
        std::string planted;
        bool beforeOpening;
        /// The failure comes with the open rather than with the store.
        bool refusedAtOpen;
        const char* says;
    };
    const std::vector<Case> cases{
        {"journal's temporary while open", path + ".journal.new", false, false, kTaken},
        {"journal's temporary before the open", path + ".journal.new", true, false, kTaken},
        {"journal", path + ".journal", true, true, "is not a journal this program made"},
        {"lock", path + ".lock", true, true, kTaken},
    };
    for (const Case& c : cases) {
        for (const std::string& to : {notes, dir.file("missing.txt")}) {
            SCOPED_TRACE(std::string(c.name) + " -> " + to);
            P p;
            if (!c.beforeOpening) p = readProject(path);
            fs::create_symlink(to, c.planted);
            try {
                if (c.beforeOpening) p = readProject(path);
                storeAChange(p, tree, scenario, "not through the link");
                ADD_FAILURE() << "the link was taken";
            } catch (const IException& e) {
                EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message();
                EXPECT_NE(e.message().find(c.planted), std::string::npos) << e.message();
                EXPECT_EQ(!p, c.refusedAtOpen) << e.message();
            }
            EXPECT_EQ(slurp(notes), kNotes) << "the file the link names is as it was";
            EXPECT_FALSE(fs::exists(dir.file("missing.txt")));
            EXPECT_TRUE(fs::is_symlink(c.planted)) << "the link stays for the planner to see";
            EXPECT_FALSE(fs::is_symlink(path + ".journal") && c.planted != path + ".journal");
            fs::remove(c.planted);
            // Gone, the store goes through.
            if (!p) p = readProject(path);
            storeAChange(p, tree, scenario, std::string("stored after ") + c.name);
            p.reset();
            EXPECT_EQ(readProject(path)->getTree(tree)->getScenario(scenario)->getSettings().description,
                      std::string("stored after ") + c.name);
        }
    }
}

// A private project replaced under an open program by another file was folded at the close
// into "Pit (kept 1).h5" with a new file's permissions (644 under umask 022), showing its
// whole state to everybody. It keeps the permissions of the file the program opened.
TEST_F(BesideProject, FilesRegressionAProjectKeptBesideItsReplacementShowsNobodyMore)
{
    const Umask umask(022);
    const std::string saved = dir.file("saved");
    fs::copy_file(path, saved);
    for (const mode_t mode : {mode_t(0600), mode_t(0640)}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        fs::copy_file(saved, path, fs::copy_options::overwrite_existing);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        P p = readProject(path);
        storeAChange(p, tree, scenario, "kept beside");
        const std::string other = dir.file("Other.h5");
        createProject(other, "Other");
        ASSERT_EQ(::chmod(other.c_str(), mode), 0);
        ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        ::testing::internal::CaptureStderr();
        p.reset();
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("kept beside it"), std::string::npos);
        const std::string kept = dir.file("Pit (kept 1).h5");
        ASSERT_TRUE(fs::exists(kept));
        EXPECT_EQ(fixtures::permissionsOf(kept.c_str()), mode);
        EXPECT_EQ(readProject(kept)->getTree(tree)->getScenario(scenario)->getSettings().description, "kept beside");
        fs::remove(kept);
    }
}

}  // namespace
