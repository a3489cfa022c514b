// A process killed at any moment leaves a project that opens with every change a
// completed push or queue call wrote.
#include "TempProject.h"

#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oldb;
using oldb::testing::ScopedEnv;
using oldb::testing::TempDir;

namespace {

struct Fixture {
    Id tree, scenario, model, field;
};

Fixture makeProject(const std::string& path)
{
    P p = createProject(path, "Pit");
    Fixture f;
    f.tree = p->createTree("Base");
    f.scenario = p->getTree(f.tree)->createScenario("S1");
    f.model = p->createModel("BM", createGrid(GridInfo(0, {1, 1, 1}, {0, 0, 0}, {50, 40, 10})));
    f.field = p->getModel(f.model)->createVariable(
        oldb::testing::doubleField("Cu", VariableType::AVERAGE, std::vector<double>(20000, 0.0)));
    return f;
}

/// The child's loop: each step k changes the queue (persisted at once), replaces the
/// field's values every fifth step, sets the description to k and pushes, then
/// reports k as completed through the pipe.
[[noreturn]] void pushLoop(const std::string& path, const Fixture& f, int ackFd)
{
    try {
        P p = readProject(path);
        auto q = p->getQueue();
        auto s = p->getTree(f.tree)->getScenario(f.scenario);
        auto v = p->getModel(f.model)->getVariable(f.field);
        int start = std::stoi(s->getInfo().description.empty() ? "0" : s->getInfo().description);
        for (int k = start + 1;; ++k) {
            q->enqueue(f.tree, f.scenario, k % 5 + 1);
            if (k % 5 == 0) v->pushColumn(0, createColumn(std::vector<double>(20000, double(k))));
            s->setSettings(ScenarioSettings("S1", std::to_string(k), 0));
            s->push();
            if (::write(ackFd, &k, sizeof k) != sizeof k) ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

/// OLDB_KILL_ROUNDS raises the number of kills for a long run.
int rounds(int fallback)
{
    const char* e = std::getenv("OLDB_KILL_ROUNDS");
    return e ? std::max(1, std::atoi(e)) : fallback;
}

/// Runs `loop` in a child process that reports each completed step k through the pipe,
/// kills it at a random moment (after a random number of steps, plus a random delay, so
/// kills land anywhere in a step and in folds) and returns the last step reported.
template <class Loop>
int runAndKill(std::mt19937& rng, int lastAck, Loop loop)
{
    int fds[2];
    if (::pipe(fds) != 0) ADD_FAILURE() << "no pipe";
    pid_t child = ::fork();
    if (child < 0) ADD_FAILURE() << "no child";
    if (child == 0) {
        ::close(fds[0]);
        loop(fds[1]);
    }
    ::close(fds[1]);
    int wantAcks = std::uniform_int_distribution<int>(0, 12)(rng);
    int k = 0, acked = lastAck;
    for (int i = 0; i < wantAcks && ::read(fds[0], &k, sizeof k) == sizeof k; ++i) acked = k;
    std::uniform_int_distribution<int> delay(0, 3000);
    struct timespec ts{0, delay(rng) * 1000L};
    ::nanosleep(&ts, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (::read(fds[0], &k, sizeof k) == sizeof k) acked = k;
    ::close(fds[0]);
    return acked;
}

void expectNoLeftovers(const std::string& path)
{
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << "left over: " << e.path();
}

void killAndCheck(const std::string& path, const Fixture& f, int rounds, unsigned seed)
{
    std::mt19937 rng(seed);
    int lastAck = 0;
    for (int round = 0; round < rounds; ++round) {
        const int acked = runAndKill(rng, lastAck, [&](int ackFd) { pushLoop(path, f, ackFd); });
        P p = readProject(path);
        expectNoLeftovers(path);
        auto s = p->getTree(f.tree)->getScenario(f.scenario);
        int stored = std::stoi(s->getInfo().description.empty() ? "0" : s->getInfo().description);
        EXPECT_GE(stored, acked) << "a completed push was lost in round " << round;
        EXPECT_LE(stored, acked + 1);
        auto q = p->getQueue();
        if (stored > 0) {
            ASSERT_EQ(q->size(), 1u);
            int prio = q->item(0).priority;
            EXPECT_TRUE(prio == stored % 5 + 1 || prio == (stored + 1) % 5 + 1) << prio << " after " << stored;
        }
        auto col = p->getModel(f.model)->getVariable(f.field)->readColumn(0);
        double first = std::get<double>(col->getData(0));
        EXPECT_EQ(std::get<double>(col->getData(19999)), first) << "a column was torn";
        EXPECT_EQ(static_cast<int>(first) % 5, 0);
        EXPECT_LE(first, stored + 5);
        lastAck = stored;
        // Closing folds the journal into the file: the next child starts from there,
        // and sometimes the parent reopens without a fold.
    }
}

TEST(DurabilityTest, KilledPushLoopsNeverLoseACompletedChange)
{
    TempDir dir;
    std::string path = dir.file("kill.h5");
    Fixture f = makeProject(path);
    killAndCheck(path, f, rounds(12), 20261214u);
}

TEST(DurabilityTest, KillsDuringFoldsKeepTheProject)
{
    // A tiny fold threshold makes most pushes rewrite the whole file.
    ::setenv("OLDB_FOLD_BYTES", "40000", 1);
    TempDir dir;
    std::string path = dir.file("fold.h5");
    Fixture f = makeProject(path);
    killAndCheck(path, f, rounds(12), 7u);
}

/// The child's loop of large commits: step k adds the field "F<k>" of 20000 values k.
[[noreturn]] void fieldLoop(const std::string& path, const Fixture& f, int ackFd)
{
    try {
        P p = readProject(path);
        auto m = p->getModel(f.model);
        for (int k = int(m->getVariableIds().size()) - 1;; ++k) {
            m->createVariable(oldb::testing::doubleField("F" + std::to_string(k), VariableType::OTHER,
                                                         std::vector<double>(20000, double(k))));
            if (::write(ackFd, &k, sizeof k) != sizeof k) ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

TEST(DurabilityTest, KillsDuringCommitsStraightIntoTheFileLeaveTheOldOrTheNewFields)
{
    // Below the fold threshold every new field goes straight into a new file.
    ScopedEnv tiny("OLDB_FOLD_BYTES", "40000");
    TempDir dir;
    std::string path = dir.file("direct.h5");
    Fixture f = makeProject(path);
    std::mt19937 rng(31u);
    int lastAck = 0;
    for (int round = 0; round < rounds(10); ++round) {
        const int acked = runAndKill(rng, lastAck, [&](int ackFd) { fieldLoop(path, f, ackFd); });
        P p = readProject(path);
        expectNoLeftovers(path);
        auto m = p->getModel(f.model);
        auto ids = m->getVariableIds();
        ASSERT_GE(ids.size(), 2u);
        const int fields = int(ids.size()) - 2;  // "isValid" and "Cu" come first
        EXPECT_GE(fields, acked) << "a completed field was lost in round " << round;
        EXPECT_LE(fields, acked + 1);
        for (int k = 1; k <= fields; ++k) {
            auto v = m->getVariable(ids[size_t(k) + 1]);
            EXPECT_EQ(v->getInfo().name, "F" + std::to_string(k));
            auto col = v->readColumn(0);
            EXPECT_EQ(std::get<double>(col->getData(0)), double(k)) << "field " << k << " torn";
            EXPECT_EQ(std::get<double>(col->getData(19999)), double(k)) << "field " << k << " torn";
        }
        lastAck = fields;
    }
}

TEST(DurabilityTest, ATornJournalTailIsIgnored)
{
    TempDir dir;
    std::string path = dir.file("torn.h5");
    Fixture f = makeProject(path);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        // Push, then die without closing: the journal stays beside the file.
        P p = readProject(path);
        auto s = p->getTree(f.tree)->getScenario(f.scenario);
        s->setSettings(ScenarioSettings("kept", "", 0));
        s->push();
        ::_exit(0);
    }
    int status;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(std::filesystem::exists(path + ".journal"));
    {
        std::ofstream j(path + ".journal", std::ios::app | std::ios::binary);
        j << "ORJ1 half a record";
    }
    P p = readProject(path);
    EXPECT_EQ(p->getTree(f.tree)->getScenario(f.scenario)->getInfo().name, "kept");
    auto s = p->getTree(f.tree)->getScenario(f.scenario);
    s->setSettings(ScenarioSettings("after", "", 0));
    s->push();  // appends after the good records, not after the junk
    s.reset();
    p.reset();
    EXPECT_FALSE(std::filesystem::exists(path + ".journal"));  // folded at close
    EXPECT_EQ(readProject(path)->getTree(f.tree)->getScenario(f.scenario)->getInfo().name, "after");
}

TEST(DurabilityTest, IndicatorsTravelOnTheirOwnAndSurviveAKill)
{
    TempDir dir;
    std::string path = dir.file("ind.h5");
    Fixture f = makeProject(path);
    pid_t child = ::fork();
    if (child == 0) {
        P p = readProject(path);
        auto s = p->getTree(f.tree)->getScenario(f.scenario);
        s->attachModel(f.model);
        s->push();
        s->createResult(12);
        auto r = s->getResult();
        for (Id d = 2; d < 502; ++d)
            r->pushIndicator({ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::DESTINATION, d},
                             createColumn(std::vector<double>(12, double(d))));
        r->push();  // the result reaches the file with its push, indicators and all
        s->push();
        s->copy(f.tree, true);  // the copy's indicators must survive the kill too
        // A later settings push must not carry the 500 indicators again.
        auto before = std::filesystem::file_size(path + ".journal");
        s->setSettings(ScenarioSettings("S1", "after indicators", 0));
        s->push();
        auto grown = std::filesystem::file_size(path + ".journal") - before;
        ::_exit(grown < 20000 ? 0 : 1);  // dies without closing: only the journal holds it all
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a push rewrote the indicators";
    P p = readProject(path);
    auto s = p->getTree(f.tree)->getScenario(f.scenario);
    EXPECT_EQ(s->getInfo().description, "after indicators");
    auto r = s->getResult();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getIndicatorKeys().size(), 500u);
    auto col = r->readIndicator({ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::DESTINATION, 77});
    EXPECT_EQ(std::get<double>(col->getData(11)), 77.0);
    auto ids = p->getTree(f.tree)->getScenarioIds();
    ASSERT_EQ(ids.size(), 2u);
    auto copyResult = p->getTree(f.tree)->getScenario(ids[1])->getResult();
    ASSERT_NE(copyResult, nullptr);
    EXPECT_EQ(copyResult->getIndicatorKeys().size(), 500u);
    copyResult.reset();
    // A new result drops the old one's indicators, also across a reopen.
    s->createResult(3);
    EXPECT_TRUE(s->getResult()->getIndicatorKeys().empty());
    s->getResult()->push();
    s.reset();
    p.reset();
    EXPECT_TRUE(readProject(path)->getTree(f.tree)->getScenario(f.scenario)->getResult()->getIndicatorKeys().empty());
}

TEST(DurabilityTest, AFoldThatCannotWriteLosesNothing)
{
    TempDir dir;
    std::string folder = dir.file("pit");
    std::filesystem::create_directory(folder);
    std::string path = folder + "/p.h5";
    Fixture f = makeProject(path);
    {
        P p = readProject(path);
        auto s = p->getTree(f.tree)->getScenario(f.scenario);
        s->setSettings(ScenarioSettings("S1", "journal only", 0));
        s->push();
        ::chmod(folder.c_str(), 0555);  // the fold at close cannot write its new file
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(std::filesystem::exists(path + ".journal"));
    P p = readProject(path);
    EXPECT_EQ(p->getTree(f.tree)->getScenario(f.scenario)->getInfo().description, "journal only");
}

TEST(DurabilityTest, AFullDiskKeepsTheFileAndTheJournalAsTheyAre)
{
    TempDir dir;
    std::string path = dir.file("p.h5");
    Fixture f = makeProject(path);
    const auto fileBefore = std::filesystem::file_size(path);
    {
        P p = readProject(path);
        p->getModel(f.model)->getVariable(f.field)->pushColumn(0, createColumn(std::vector<double>(20000, 7.0)));
        ScopedEnv full("OLDB_TEST_FREE_BYTES", "4096");
        try {
            compactProject(p);
            ADD_FAILURE() << "a fold without the space for its file";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
            EXPECT_NE(e.message().find("not enough free space"), std::string::npos) << e.message();
        }
        p.reset();  // closing cannot fold either, and must not crash
        EXPECT_TRUE(std::filesystem::exists(path + ".journal"));
        EXPECT_EQ(std::filesystem::file_size(path), fileBefore);
        P again = readProject(path);  // and so on for every later open and close
        EXPECT_EQ(std::get<double>(again->getModel(f.model)->getVariable(f.field)->readColumn(0)->getData(9)), 7.0);
    }
    P p = readProject(path);  // space again: the journal folds in at close
    EXPECT_EQ(std::get<double>(p->getModel(f.model)->getVariable(f.field)->readColumn(0)->getData(9)), 7.0);
    p.reset();
    EXPECT_FALSE(std::filesystem::exists(path + ".journal"));
}

TEST(DurabilityTest, AJournalWriteThatFailsForWantOfSpaceChangesNothing)
{
    TempDir dir;
    std::string path = dir.file("p.h5");
    Fixture f = makeProject(path);
    P p = readProject(path);
    auto v = p->getModel(f.model)->getVariable(f.field);
    {
        ScopedEnv full("OLDB_TEST_JOURNAL_LIMIT", "1000");
        try {
            v->pushColumn(0, createColumn(std::vector<double>(20000, 3.0)));
            ADD_FAILURE() << "a write past the full disk";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
            EXPECT_NE(e.message().find("not enough free space"), std::string::npos) << e.message();
        }
        EXPECT_THROW(p->createTree("T"), IException);
    }
    EXPECT_EQ(std::get<double>(p->getModel(f.model)->getVariable(f.field)->readColumnRange(0, 9, 1)->getData(0)), 0.0);
    v->pushColumn(0, createColumn(std::vector<double>(20000, 4.0)));  // room again: writes go on
    p.reset();
    P again = readProject(path);
    EXPECT_EQ(again->getTreeIds().size(), 1u);
    EXPECT_EQ(std::get<double>(again->getModel(f.model)->getVariable(f.field)->readColumn(0)->getData(9)), 4.0);
}

}  // namespace

namespace {

// A commit that fails for want of space gives back at once what it wrote: an import's
// columns are cut from the journal again, a journal that could not get its header leaves
// no file, and what a killed process left (fold files with their reserved space, a
// journal that never got its header) goes at the next open.
TEST(DurabilityTest, AFailedCommitOnAFullDiskGivesItsSpaceBackAtOnce)
{
    TempDir dir;
    std::string path = dir.file("p.h5");
    Fixture f = makeProject(path);
    P p = readProject(path);
    p->createTree("Journal");  // a journal with a record already
    const auto before = std::filesystem::file_size(path + ".journal");
    const uint64_t blob = 24 + 16 + 20000 * 8;
    struct Case {
        const char* name;
        uint64_t room;  // journal bytes the disk takes
    } cases[] = {
        {"the column fits, its state record not", before + blob + 10},
        {"the column does not fit", before + blob / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv noFold("OLDB_TEST_FREE_BYTES", "0");
        ScopedEnv full("OLDB_TEST_JOURNAL_LIMIT", std::to_string(c.room));
        EXPECT_THROW(p->getModel(f.model)->createVariable(
                         oldb::testing::doubleField("Au", VariableType::AVERAGE, std::vector<double>(20000, 2.0))),
                     IException);
        EXPECT_EQ(std::filesystem::file_size(path + ".journal"), before);
    }
    Id au = p->getModel(f.model)->createVariable(
        oldb::testing::doubleField("Au", VariableType::AVERAGE, std::vector<double>(20000, 2.0)));
    p.reset();
    p = readProject(path);
    EXPECT_EQ(std::get<double>(p->getModel(f.model)->getVariable(au)->readColumn(0)->getData(5)), 2.0);
    p.reset();

    // No room even for a journal's header.
    {
        P q = readProject(path);
        ScopedEnv full("OLDB_TEST_JOURNAL_LIMIT", "10");
        EXPECT_THROW(q->createTree("T"), IException);
        EXPECT_FALSE(std::filesystem::exists(path + ".journal"));
        EXPECT_FALSE(std::filesystem::exists(path + ".journal.new"));
    }

    // Leftovers of a killed process, whatever its id: every writer of these names holds
    // the project's lock while it writes them.
    const std::vector<std::string> leftovers{path + ".journal.new", path + ".tmp-" + std::to_string(::getppid()) + "-0badcafe",
                                             path + ".tmp-1-12345678"};
    for (auto& name : leftovers) std::ofstream(name) << "left over";
    p = readProject(path);
    for (auto& name : leftovers) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

}  // namespace

namespace {

// A project file another program replaces (or writes into) while this one holds it is not
// overwritten when this one writes its changes: they go beside it under a new name, and
// the caller learns it (compactProject: IException 8; a close: a line on stderr).
TEST(DurabilityTest, AProjectReplacedWhileOpenIsNotOverwritten)
{
    TempDir dir;
    const std::string path = dir.file("pit.h5");
    makeProject(path);
    auto replaceWith = [&](const std::string& name) {
        const std::string other = dir.file(name + ".h5");
        createProject(other, name);  // closed again at once
        ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    };
    auto treeNames = [](const std::string& file) {
        std::vector<std::string> names;
        P p = readProject(file);
        for (Id t : p->getTreeIds()) names.push_back(p->getTree(t)->getSettings().name);
        return names;
    };

    // Replaced, then closed.
    P p = readProject(path);
    p->createTree("Mine");
    replaceWith("Other");
    ::testing::internal::CaptureStderr();
    p.reset();
    const std::string told = ::testing::internal::GetCapturedStderr();
    const std::string kept1 = dir.file("pit (kept 1).h5");
    EXPECT_NE(told.find("was replaced by another program while this one had it open; this program's project is kept "
                        "beside it as '" + kept1 + "'"),
              std::string::npos)
        << told;
    EXPECT_EQ(readProjectName(path), "Other");
    EXPECT_EQ(treeNames(kept1), (std::vector<std::string>{"Base", "Mine"}));
    EXPECT_FALSE(std::filesystem::exists(path + ".journal"));

    // Replaced, then compacted: the caller gets the notice; the program goes on with its
    // project where it was kept.
    p = readProject(path);
    p->createTree("Second");
    replaceWith("Third");
    try {
        compactProject(p);
        ADD_FAILURE() << "replaced without a word";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::IN_USE);
        EXPECT_NE(e.message().find("kept beside it as '" + dir.file("pit (kept 2).h5") + "'"), std::string::npos)
            << e.message();
    }
    p->createTree("Later");
    p.reset();
    EXPECT_EQ(readProjectName(path), "Third");
    EXPECT_EQ(treeNames(dir.file("pit (kept 2).h5")), (std::vector<std::string>{"Second", "Later"}));

    // Written into in place (same file, other bytes): nothing is written over it.
    p = readProject(path);
    p->createTree("Fourth");
    {
        const std::string other = dir.file("Fifth.h5");
        createProject(other, "Fifth");
        std::ifstream in(other, std::ios::binary);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }
    try {
        compactProject(p);
        ADD_FAILURE() << "written over";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::IN_USE);
        EXPECT_NE(e.message().find("was written into by another program"), std::string::npos) << e.message();
    }
    p.reset();
    EXPECT_EQ(readProjectName(path), "Fifth");
}

}  // namespace
