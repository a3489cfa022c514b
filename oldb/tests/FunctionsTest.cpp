// The free functions of every object family behave alike: has, list, create, read,
// update, erase and copy.
#include "TempProject.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

// A table of lambdas gives the free functions of six object families one common shape, so a single
// loop can put each family through the same steps. The lambdas for variables, surfaces and
// scenarios capture the model or tree that SetUp() makes, because those objects live inside a
// parent; the others need only the project. The remaining tests call the functions for results,
// abort and progress callbacks and the last stored change directly. Each test starts from a fresh
// project in f.h5, which stays open while it runs.
struct Family {
    const char* name;
    std::function<Id(P)> create;
    std::function<bool(P, Id)> has;
    std::function<IdNameList(P)> list;
    std::function<void(P, Id)> read;
    std::function<void(P, Id)> update;
    std::function<Id(P, Id)> copy;
    std::function<bool(P, Id)> erase;
};

class FunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = createProject(dir.file("f.h5"), "F");
        tree = createTree(p, "Base");
        model = createModel(p, "BM", createGrid(oldb::testing::smallGrid()));
    }
    // Members are destroyed in reverse order, so declaring dir before p lets go of the project
    // while the directory object still exists.
    TempDir dir;
    P p;
    Id tree, model;
};

TEST_F(FunctionsTest, EveryFamilyCreatesListsCopiesAndErases)
{
    std::vector<Family> families{
        {"model", [](P p) { return createModel(p, "M2", createGrid(oldb::testing::smallGrid())); },
         [](P p, Id id) { return hasModel(p, id); }, [](P p) { return listModels(p); },
         [](P p, Id id) { readModel(p, id); }, [](P p, Id id) { updateModel(p, id); },
         [](P p, Id id) { return copyModel(p, id); }, [](P p, Id id) { return eraseModel(p, id); }},
        {"variable",
         [&](P p) {
             return createVariable(p, model, oldb::testing::doubleField("V", VariableType::OTHER, std::vector<double>(24, 1)));
         },
         [&](P p, Id id) { return hasVariable(p, {model, id}); }, [&](P p) { return listVariables(p, model); },
         [&](P p, Id id) { readVariable(p, {model, id}); }, [&](P p, Id id) { updateVariable(p, {model, id}); },
         [&](P p, Id id) { return copyVariable(p, {model, id}); }, [&](P p, Id id) { return eraseVariable(p, {model, id}); }},
        {"surface", [&](P p) { return createSurface(p, model, createTemporarySurface("S", 12, 1.0)); },
         [&](P p, Id id) { return hasSurface(p, {model, id}); }, [&](P p) { return listSurfaces(p, model); },
         [&](P p, Id id) { readSurface(p, {model, id}); }, [&](P p, Id id) { updateSurface(p, {model, id}); },
         [&](P p, Id id) { return copySurface(p, {model, id}); }, [&](P p, Id id) { return eraseSurface(p, {model, id}); }},
        {"destination", [](P p) { return createDestination(p, "D", DestinationType::DUMP); },
         [](P p, Id id) { return hasDestination(p, id); }, [](P p) { return listDestinations(p); },
         [](P p, Id id) { readDestination(p, id); }, [](P p, Id id) { updateDestination(p, id); },
         [](P p, Id id) { return copyDestination(p, id); }, [](P p, Id id) { return eraseDestination(p, id); }},
        {"tree", [](P p) { return createTree(p, "T"); }, [](P p, Id id) { return hasTree(p, id); },
         [](P p) { return listTrees(p); }, [](P p, Id id) { readTree(p, id); }, [](P p, Id id) { updateTree(p, id); },
         [](P p, Id id) { return copyTree(p, id); }, [](P p, Id id) { return eraseTree(p, id); }},
        {"scenario", [&](P p) { return createScenario(p, tree, "S"); },
         [&](P p, Id id) { return hasScenario(p, {tree, id}); }, [&](P p) { return listScenarios(p, tree); },
         [&](P p, Id id) { readScenario(p, {tree, id}); }, [&](P p, Id id) { updateScenario(p, {tree, id}); },
         [&](P p, Id id) { return copyScenario(p, {tree, id}, tree, true); },
         [&](P p, Id id) { return eraseScenario(p, {tree, id}); }},
    };
    for (auto& f : families) {
        SCOPED_TRACE(f.name);
        // Counts are relative because the project already holds the model and tree from SetUp()
        // and whatever earlier families left behind, such as their copies.
        size_t before = f.list(p).size();
        Id id = f.create(p);
        EXPECT_TRUE(f.has(p, id));
        EXPECT_EQ(f.list(p).size(), before + 1);
        EXPECT_EQ(f.list(p).back().first, id);
        EXPECT_NO_THROW(f.read(p, id));
        EXPECT_NO_THROW(f.update(p, id));
        Id copy = f.copy(p, id);
        EXPECT_NE(copy, id);
        EXPECT_TRUE(f.has(p, copy));
        // The original goes first and the copy is looked up afterwards: a copy must not depend on
        // the object it was made from.
        EXPECT_TRUE(f.erase(p, id));
        EXPECT_FALSE(f.has(p, id));
        EXPECT_TRUE(f.has(p, copy));
        // An id that no object here has: has answers false, while read must throw.
        EXPECT_FALSE(f.has(p, 0xFFFFFFFEu));
        EXPECT_THROW(f.read(p, 0xFFFFFFFEu), IException);
    }
}

TEST_F(FunctionsTest, ResultFunctionsFollowTheStoredResult)
{
    Id s = createScenario(p, tree, "S");
    p->getTree(tree)->getScenario(s)->attachModel(model);
    EXPECT_FALSE(hasResult(p, {tree, s}));
    EXPECT_THROW(readResult(p, {tree, s}), IException);
    createResult(p, {tree, s}, 4);
    EXPECT_NO_THROW(readResult(p, {tree, s}));
    auto r = p->getTree(tree)->getScenario(s)->getResult();
    r->setSettings(ResultSettings(3.0));
    // Stands between the edit and fetch(), and the 3.0 is then looked for in getInfo(), not in the
    // settings object that was passed in.
    updateResult(p, {tree, s});
    r->fetch();
    EXPECT_EQ(r->getInfo().processingTime, 3.0);
    eraseResult(p, {tree, s});
    EXPECT_FALSE(hasResult(p, {tree, s}));
}

TEST_F(FunctionsTest, AbortedCallbacksStopLongOperations)
{
    ProgressCallbacks cb;
    // Asks to stop at the first query. ADD_FAILURE() is reached only if the call returns normally,
    // and the check of the code rejects an exception thrown for another reason.
    cb.aborted = [](void*) { return true; };
    try {
        copyModel(p, model, &cb);
        ADD_FAILURE();
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::ABORTED);
    }
    try {
        // Nothing here creates other.h5, yet ABORTED is expected: the abort has to win over
        // whatever the absent file would lead to.
        readProject(dir.file("other.h5"), &cb);
        ADD_FAILURE();
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::ABORTED);
    }
}

TEST_F(FunctionsTest, ProgressOfOpeningEndsAtOne)
{
    // Stays negative if the callback is never called, which fails the check; otherwise it holds
    // the latest value reported.
    double last = -1;
    ProgressCallbacks cb;
    cb.progress = [&](void*, double v) { last = v; };
    // The source project is still open in p, so the copy has to contain the model made in SetUp()
    // although f.h5 was not closed first.
    copyProject(dir.file("f.h5"), dir.file("g.h5"), &cb);
    P g = readProject(dir.file("g.h5"), &cb);
    EXPECT_EQ(last, 1.0);
    EXPECT_TRUE(g->hasModel(model));
}

TEST_F(FunctionsTest, LastStoredChangeReadsTheJournalBesideTheFileALinkNames)
{
    const auto setTime = [](const std::string& path, time_t seconds) {
        // The first entry is the access time, the second the modification time. With flags 0 the
        // call follows symbolic links.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    };
    const std::string file = dir.file("f.h5"), journal = file + ".journal";
    // The journal is there because p is still open; without it the next setTime() on the journal
    // would fail.
    ASSERT_TRUE(std::filesystem::exists(journal));
    ASSERT_TRUE(setTime(file, 1700000000));
    ASSERT_TRUE(setTime(journal, 1700000600));
    // The target is relative to the link's own directory. No link.h5.journal exists, so the
    // journal is found only if the link is resolved to f.h5 before the suffix is added;
    // folder/link.h5 needs two links resolved. The journal is 600 seconds newer than the file, and
    // the result is in milliseconds: 1700000600 becomes 1700000600000.
    std::filesystem::create_symlink("f.h5", dir.file("link.h5"));
    std::filesystem::create_directory_symlink(dir.path(), dir.file("folder"));
    for (const std::string& path : {file, dir.file("link.h5"), dir.file("folder/f.h5"), dir.file("folder/link.h5")})
        EXPECT_EQ(lastStoredChange(path), 1700000600000) << path;
    // A journal older than its file does not count; a missing file has no time.
    ASSERT_TRUE(setTime(journal, 1699999000));
    // The journal is now 1000 seconds older than f.h5, so the time of the file itself is returned.
    EXPECT_EQ(lastStoredChange(dir.file("link.h5")), 1700000000000);
    EXPECT_EQ(lastStoredChange(dir.file("none.h5")), -1);
}

}  // namespace
