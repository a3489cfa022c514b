/*
 * Tests importing single legacy scenario files into a project that is already converted, and
 * finding the imported scenario again by its file. Each test starts from a fresh folder, a
 * converted project without scenarios and one empty tree. The cases cover a full import,
 * destinations created on the way, refusals that must leave the project unchanged, and the lookup
 * by path. Where storage matters, the project is closed and read again, so that the answer comes
 * from the file.
 */
#include "oldb/legacy/Legacy.h"

#include "LegacyFixture.h"

#include <gtest/gtest.h>

using namespace oldb;
using namespace oldb::testing;

namespace {

// A converted fixture project to import scenario files into.
class ReadOldScenarioTest : public ::testing::Test {
protected:
    // The blank scenario list keeps the conversion from bringing in S1 and S2, though both files
    // are on disk for the tests to import. Scenario counts therefore start at 0.
    void SetUp() override
    {
        std::string path = writeLegacyProject(dir.path(), projectXml(" "));
        p = convertOldToNewProject(path);
        tree = p->createTree("Decision tree");
    }
    // Sums over all trees, so a scenario that landed outside `tree` is counted too.
    size_t scenarioCount()
    {
        size_t n = 0;
        for (Id t : p->getTreeIds()) n += p->getTree(t)->getScenarioIds().size();
        return n;
    }

    // Declared before `p` and so destroyed after it: the project is let go before its folder
    // object.
    TempDir dir;
    P p;
    Id tree = 0;
};

}  // namespace

TEST_F(ReadOldScenarioTest, ImportsTheFileAsANewScenarioNamedAfterIt)
{
    Id first = readOldScenario(p, tree, dir.file("S1/S1.kvscn"));
    ASSERT_TRUE(p->getTree(tree)->hasScenario(first));
    auto s = p->getTree(tree)->getScenario(first);
    EXPECT_EQ(s->getInfo().name, "S1");
    // The file's periods end at 3 and at "end", so the ranges start at 1 and 4.
    EXPECT_EQ(s->getPeriodFroms().size(), 2u);
    // Imported whole, with the file's mining width and length, which exceed the model's
    // 40 x 30 m: a run cannot take them, and the check says so as the engine would.
    EXPECT_EQ(s->validate().status, ScenarioStatus::INVALID_ECONOMICS);
    // The grid gives the extent: 4 x 10 m by 3 x 10 m. The width of 40 m fails against the 30 m
    // side, as it only equals the other; the length of 60 m exceeds both.
    EXPECT_EQ(s->validate().errors,
              (std::vector<std::string>{"The mining width of 40 m in period range 1 is wider than model 'BM' (40 x 30 m).",
                                        "The mining length of 60 m in period range 1 is longer than model 'BM' (40 x 30 m)."}));

    // Importing the same file again adds a scenario under a numbered name instead of replacing the
    // first.
    Id second = readOldScenario(p, tree, dir.file("S1/S1.kvscn"));
    Id third = readOldScenario(p, tree, dir.file("S1/S1.kvscn"));
    EXPECT_EQ(p->getTree(tree)->getScenario(second)->getInfo().name, "S1 (2)");
    EXPECT_EQ(p->getTree(tree)->getScenario(third)->getInfo().name, "S1 (3)");
    EXPECT_EQ(p->getTree(tree)->getScenarioIds(), (std::vector<Id>{first, second, third}));

    // Stored at once: a reopened project holds them.
    std::string path = p->getInfo().filePath;
    // Released first because readProject returns the open project for a path already open in this
    // process, which would prove nothing about the file.
    p.reset();
    p = readProject(path);
    EXPECT_EQ(scenarioCount(), 3u);
}

TEST_F(ReadOldScenarioTest, CreatesDestinationsTheProjectLacks)
{
    writeFile(dir.file("S3/S3.kvscn"), "<config version=\"3\"><destination name=\"Heap leach\" type=\"process\"/>"
                                       "<destination name=\"Dump\"/><period to=\"end\"/></config>");
    // The file names two destinations, but the project already has Dump, so only one is added.
    size_t before = p->getDestinationIds().size();
    Id id = readOldScenario(p, tree, dir.file("S3/S3.kvscn"));
    EXPECT_EQ(p->getDestinationIds().size(), before + 1);
    auto s = p->getTree(tree)->getScenario(id);
    ASSERT_EQ(s->getDestinationIds().size(), 2u);
    EXPECT_EQ(p->getDestination(s->getDestinationIds()[0])->getInfo().name, "Heap leach");
    EXPECT_EQ(s->getModelIds().size(), 1u);  // no model listed: every model of the project
}

TEST_F(ReadOldScenarioTest, RefusedFilesAddNothing)
{
    // Mill is new to the project and the unknown field is refused after it, so this case shows
    // that a failed import leaves no destination behind.
    writeFile(dir.file("bad/new.kvscn"), "<config version=\"3\"><destination name=\"Mill\"/>"
                                         "<economic destination=\"Mill\" model=\"BM\" field=\"nope\"/></config>");
    writeFile(dir.file("bad/broken.kvscn"), "<config version=\"3\"><period to=\"end\">");
    // The project has Plant as a process, so this type contradicts it.
    writeFile(dir.file("bad/dump.kvscn"), "<config><destination name=\"Plant\" type=\"dump\"/></config>");
    writeFile(dir.file("bad/rock.kvscn"), "<config><destination name=\"Rock\" type=\"stockpile\"/></config>");
    const std::vector<std::tuple<Id, std::string, int>> cases = {
        {tree, dir.file("bad/new.kvscn"), ErrorCode::PARSE},
        {tree, dir.file("bad/broken.kvscn"), ErrorCode::PARSE},
        {tree, dir.file("bad/dump.kvscn"), ErrorCode::PARSE},
        {tree, dir.file("bad/rock.kvscn"), ErrorCode::PARSE},
        {tree, dir.file("bad/missing.kvscn"), ErrorCode::FILE_IO},
        {424242, dir.file("S1/S1.kvscn"), ErrorCode::UNKNOWN_ID}};
    size_t destinations = p->getDestinationIds().size();
    // Both counts are checked after every case, so a leftover is reported under the file that
    // caused it. In the last case the file is good and only the tree id is unknown.
    for (const auto& [t, file, code] : cases) {
        SCOPED_TRACE(file);
        try {
            readOldScenario(p, t, file);
            // Reached only when the import did not throw. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), code) << e.what();
        }
        EXPECT_EQ(scenarioCount(), 0u);
        EXPECT_EQ(p->getDestinationIds().size(), destinations);
    }
}

TEST_F(ReadOldScenarioTest, FindsTheScenarioImportedFromAFileByItsCanonicalPath)
{
    // The answer for a file without an imported scenario; the lookup does not throw.
    const ScenarioKey none{UNDEFINED_ID, UNDEFINED_ID};
    const std::string file = dir.file("S1/S1.kvscn");
    EXPECT_EQ(findOldScenario(p, file), none);
    Id first = readOldScenario(p, tree, file);
    const ScenarioKey found{tree, first};

    // Any name of the same file finds it: ".." and a link to its folder.
    std::filesystem::create_directory_symlink(dir.file("S1"), dir.file("link"));
    // S2 exists because the fixture writes a file into it, so ".." has a real folder to step out
    // of.
    for (const std::string& name : {file, dir.file("S2/../S1/S1.kvscn"), dir.file("link/S1.kvscn")})
        EXPECT_EQ(findOldScenario(p, name), found) << name;
    // S2.kvscn has the same text as S1.kvscn here, so a match by content would wrongly find the
    // import.
    EXPECT_EQ(findOldScenario(p, dir.file("S2/S2.kvscn")), none);

    // A copy is not the imported scenario; the mark survives a reopening.
    Id copy = p->getTree(tree)->getScenario(first)->copy(tree, false);
    ASSERT_NE(copy, first);
    std::string path = p->getInfo().filePath;
    p->push();
    p.reset();
    p = readProject(path);
    EXPECT_EQ(findOldScenario(p, file), found);

    // Deleted since: nothing is found, and a new import is found instead.
    ASSERT_TRUE(p->getTree(tree)->eraseScenario(first));
    // The copy is still in the tree, yet it is not found in place of the deleted scenario.
    EXPECT_EQ(findOldScenario(p, file), none);
    Id again = readOldScenario(p, tree, file);
    EXPECT_EQ(findOldScenario(p, file), (ScenarioKey{tree, again}));
}
