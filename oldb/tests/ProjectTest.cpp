/*
 * Checks what a project keeps in memory and what its file holds, from creation through models,
 * fields, surfaces, settings, ids and ordering. A test typically changes a project through shared
 * handles, drops them to close it, and opens the same path again to see what was stored. Dropping
 * the handles matters, because reading a path that is still open gives back the same object with
 * its pending changes. Settings and edits made directly in a column reach the file through a push,
 * while fetch returns to the stored state. Refused calls throw IException, and several tests check
 * its code.
 */
#include "TempProject.h"

#include <cmath>
#include <set>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

// GoogleTest builds a new fixture for each test, so every test has its own empty directory. `dir`
// has to stay declared before `path`, whose initializer uses it.
class ProjectTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("mine.h5");
};

TEST_F(ProjectTest, NewProjectHasNameAbsolutePathAndNothingElse)
{
    P p = createProject(path, "Pit");
    ProjectInfo info = p->getInfo();
    // canonical() needs an existing file, so the expected path can only be worked out after the
    // project is created. It also resolves symbolic links, which the temporary directory may
    // contain.
    EXPECT_EQ(info.filePath, std::filesystem::canonical(path).string());
    EXPECT_EQ(info.name, "Pit");
    EXPECT_FALSE(info.version.empty());
    EXPECT_TRUE(p->getTreeIds().empty());
    EXPECT_TRUE(p->getModelIds().empty());
    EXPECT_EQ(p->getQueue()->size(), 0u);
    EXPECT_EQ(readProjectName(path), "Pit");
}

TEST_F(ProjectTest, ReadingAnOpenPathGivesTheOpenProject)
{
    P a = createProject(path, "Pit");
    P b = readProject(path);
    // Compares the pointers, not the contents: both handles must share one project and one queue,
    // or changes made through one would be missing in the other.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->getQueue().get(), b->getQueue().get());
}

TEST_F(ProjectTest, ModelGetsGridAndZeroValidityField)
{
    P p = createProject(path, "Pit");
    Id m = p->createModel("Block model", createGrid(oldb::testing::smallGrid()));
    auto model = p->getModel(m);
    EXPECT_EQ(model->getGrid()->get3DSize(), 24u);
    // The field is there although nothing here created it: a new model brings its own validity
    // field, one INT column with a 0 for each of the 4 x 3 x 2 = 24 blocks.
    ASSERT_TRUE(model->hasVariable(IModel::IS_VALID_ID));
    VariableInfo v = model->getVariable(IModel::IS_VALID_ID)->getInfo();
    EXPECT_EQ(v.name, "isValid");
    EXPECT_EQ(v.dataType, DataType::INT);
    EXPECT_EQ(v.nColumns, 1u);
    EXPECT_EQ(v.nBlocks, 24u);
    auto col = model->getVariable(IModel::IS_VALID_ID)->readColumn(0);
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(std::get<int32_t>(col->getData(i)), 0);
}

TEST_F(ProjectTest, AGridTheFileCouldNotBeOpenedWithIsRefused)
{
    // A model stored with such a grid would make the whole file unopenable.
    P p = createProject(path, "Pit");
    // In order: a default grid, a spacing of 0 in y, a count of 0 cells in y, and an azimuth that
    // is not a number.
    const GridInfo bad[] = {GridInfo(), GridInfo(0.0, {10, 0, 10}, {0, 0, 0}, {2, 2, 2}),
                            GridInfo(0.0, {10, 10, 10}, {0, 0, 0}, {2, 0, 2}),
                            GridInfo(NAN, {10, 10, 10}, {0, 0, 0}, {2, 2, 2})};
    for (const GridInfo& g : bad) {
        try {
            createModel(p, "Bad", createGrid(g));
            // Reached only when createModel returns, so a grid that is wrongly accepted fails
            // here.
            ADD_FAILURE() << "accepted";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::INVALID_ARGUMENT);
            EXPECT_NE(e.message().find("The grid of model 'Bad'"), std::string::npos) << e.message();
        }
    }
    EXPECT_TRUE(p->getModelIds().empty());
    // Closes the project so that the next line really opens the file. With `p` still held,
    // readProject would return the open object and prove nothing about what was stored.
    p.reset();
    EXPECT_NO_THROW(readProject(path));
}

TEST_F(ProjectTest, FieldsAndSurfacesSurviveReopen)
{
    std::vector<double> grade(24);
    for (size_t i = 0; i < 24; ++i) grade[i] = 0.5 * i;
    // Declared outside the block because the ids must outlive the handles, which are released at
    // its closing brace.
    Id m, v, s, t;
    {
        P p = createProject(path, "Pit");
        m = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        auto model = p->getModel(m);
        v = model->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, grade));
        // The text ends in a two-byte UTF-8 character, so each value has 4 bytes but 3 characters.
        // It must come back byte for byte.
        t = model->createVariable(createDetachedVariable(
            VariableInfo{0, "rock", VariableUnit::UNDEFINED, VariableType::SKIP, VariableSource::USER, DataType::STRING, 0, 0, ""},
            {createColumn(std::vector<std::string>(24, "ox\xC3\xA9"))}));
        s = model->createSurface(createTemporarySurface("topography", 12, 350.0));
        // Changes the unit of a field that already exists; the push of the model below carries
        // this pending setting to the file.
        model->getVariable(v)->setSettings(VariableSettings("Cu", VariableUnit::PPM));
        model->push();
    }
    P p = readProject(path);
    auto model = p->getModel(m);
    // The validity field comes first, then the fields in the order they were created.
    EXPECT_EQ(model->getVariableIds(), (std::vector<Id>{IModel::IS_VALID_ID, v, t}));
    auto cu = model->getVariable(v);
    EXPECT_EQ(cu->getInfo().unit, VariableUnit::PPM);
    EXPECT_EQ(cu->getInfo().type, VariableType::AVERAGE);
    auto col = cu->readColumn(0);
    for (size_t i = 0; i < 24; ++i) EXPECT_DOUBLE_EQ(std::get<double>(col->getData(i)), 0.5 * i);
    // Reads 4 values of column 0 starting at block 10, so the first one is 0.5 x 10 = 5.0.
    auto part = cu->readColumnRange(0, 10, 4);
    EXPECT_EQ(part->getInfo().size, 4u);
    EXPECT_DOUBLE_EQ(std::get<double>(part->getData(0)), 5.0);
    EXPECT_EQ(std::get<std::string>(model->getVariable(t)->readColumn(0)->getData(23)), "ox\xC3\xA9");
    auto surf = model->getSurface(s)->readColumn();
    EXPECT_EQ(surf->getInfo().size, 12u);
    EXPECT_DOUBLE_EQ(std::get<double>(surf->getData(11)), 350.0);
}

TEST_F(ProjectTest, SettingsArePendingUntilPushAndFetchDropsThem)
{
    P p = createProject(path, "Pit");
    Id d = p->createDestination("Mill", DestinationType::PROCESS);
    auto dest = p->getDestination(d);
    dest->setSettings(DestinationSettings("Plant"));
    EXPECT_EQ(p->getDestination(d)->getInfo().name, "Plant");  // one state for every handle
    // Replaces the pending name with the stored one, which is why "Plant" has to be set again
    // before the push.
    dest->fetch();
    EXPECT_EQ(dest->getInfo().name, "Mill");
    dest->setSettings(DestinationSettings("Plant"));
    dest->push();
    p->setSettings(ProjectSettings("Renamed"));  // never pushed
    p.reset();
    dest.reset();
    P again = readProject(path);
    EXPECT_EQ(again->getDestination(d)->getInfo().name, "Plant");
    EXPECT_EQ(again->getInfo().name, "Pit");
}

TEST_F(ProjectTest, IdsAreUniqueAndNeverReservedValues)
{
    P p = createProject(path, "Pit");
    // One set for all kinds of objects: a tree may not share its id with a model, destination,
    // scenario or group either.
    std::set<Id> seen;
    auto check = [&](Id id) {
        EXPECT_NE(id, UNDEFINED_ID);
        EXPECT_NE(id, 0xFFFFFFFFu);
        EXPECT_NE(id, IModel::IS_VALID_ID);
        EXPECT_TRUE(seen.insert(id).second) << id;
    };
    Id t = p->createTree("T");
    check(t);
    check(p->createModel("M", createGrid(oldb::testing::smallGrid())));
    check(p->createDestination("D", DestinationType::DUMP));
    auto tree = p->getTree(t);
    Id s = tree->createScenario("S");
    check(s);
    check(tree->getScenario(s)->createGroup(GroupSettings("G")));
    // Erased ids are not handed out again.
    Id gone = tree->createScenario("X");
    check(gone);
    tree->eraseScenario(gone);
    check(tree->createScenario("Y"));
    p.reset();
    tree.reset();
    // The erased scenario has no object left to show that its id was used, yet the new tree must
    // not get that id, even after the project was closed and opened again.
    P again = readProject(path);
    check(again->createTree("After reopen"));
}

TEST_F(ProjectTest, UnknownIdsThrowCodeFour)
{
    P p = createProject(path, "Pit");
    // The project is new and holds no tree, model or destination, so 42 is unknown to each of the
    // three lookups.
    for (auto call : std::vector<std::function<void()>>{
             [&] { p->getTree(42); }, [&] { p->getModel(42); }, [&] { p->getDestination(42); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::UNKNOWN_ID);
            EXPECT_FALSE(e.message().empty());
        }
    }
}

TEST_F(ProjectTest, NamesWithSlashesAndDotsStayText)
{
    P p = createProject(path, "../../etc/passwd");
    Id t = p->createTree("a/b/../c");
    Id m = p->createModel("/models/1", createGrid(oldb::testing::smallGrid()));
    p.reset();
    P again = readProject(path);
    EXPECT_EQ(again->getInfo().name, "../../etc/passwd");
    EXPECT_EQ(again->getTree(t)->getInfo().name, "a/b/../c");
    EXPECT_EQ(again->getModel(m)->getInfo().name, "/models/1");
    // Walks the whole temporary directory. rfind with position 0 tests for a prefix, so files that
    // extend the name "mine.h5" are accepted, but a file or folder made from one of the names
    // above is not.
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("mine.h5", 0), 0u) << e.path();
}

TEST_F(ProjectTest, ReorderTakesOnlyPermutations)
{
    P p = createProject(path, "Pit");
    Id a = p->createTree("A"), b = p->createTree("B");
    p->reorderTrees({b, a});
    EXPECT_EQ(p->getTreeIds(), (std::vector<Id>{b, a}));
    // One list leaves out `b`, the other has the right length but repeats `a`. Both are refused,
    // and the listing below shows that the earlier order b, a was kept.
    EXPECT_THROW(p->reorderTrees({a}), IException);
    EXPECT_THROW(p->reorderTrees({a, a}), IException);
    EXPECT_EQ(listTrees(p), (IdNameList{{b, "B"}, {a, "A"}}));
}

TEST_F(ProjectTest, FiltersSeeEachCandidate)
{
    P p = createProject(path, "Pit");
    p->createDestination("Mill", DestinationType::PROCESS);
    Id dump = p->createDestination("Dump", DestinationType::DUMP);
    auto ids = p->getDestinationIds([](std::shared_ptr<IDestination> d) { return d->getInfo().type == DestinationType::DUMP; });
    EXPECT_EQ(ids, std::vector<Id>{dump});
}

TEST_F(ProjectTest, ColumnChangesPersistThroughPush)
{
    Id m;
    {
        P p = createProject(path, "Pit");
        m = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        auto valid = p->getModel(m)->getVariable(IModel::IS_VALID_ID);
        // The field keeps this column and gives the same one to every caller. That is how the push
        // below knows about edits for which no column was handed back to it.
        auto col = valid->readColumn(0);
        EXPECT_EQ(valid->readColumn(0).get(), col.get());  // shared between callers
        col->setData(3, 1);
        // The cast to int32_t is right only because the validity field is an INT field. Writing
        // through the raw pointer bypasses setData, and the push must store such a change too.
        auto* raw = static_cast<int32_t*>(const_cast<void*>(col->getRawData()));
        raw[5] = 1;
        valid->push();
    }
    P p = readProject(path);
    auto col = p->getModel(m)->getVariable(IModel::IS_VALID_ID)->readColumn(0);
    EXPECT_EQ(std::get<int32_t>(col->getData(3)), 1);
    EXPECT_EQ(std::get<int32_t>(col->getData(5)), 1);
    EXPECT_EQ(std::get<int32_t>(col->getData(4)), 0);
}

TEST_F(ProjectTest, PlacingRowsByCoordinates)
{
    P p = createProject(path, "Pit");
    Id m = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
    auto model = p->getModel(m);
    // The blocks are 10 m wide and begin at (100, 200, 300). The row (135, 225, 315) therefore
    // falls in cell 3, 2, 1, and with x running fastest its index is 3 + 4 x (2 + 3 x 1) = 23, the
    // last block.
    Vector3v xyz{oldb::testing::doubleField("X", VariableType::X, {105, 135}),
                 oldb::testing::doubleField("Y", VariableType::Y, {205, 225}),
                 oldb::testing::doubleField("Z", VariableType::Z, {305, 315})};
    Id v = model->createVariable(xyz, oldb::testing::doubleField("Au", VariableType::AVERAGE, {1.5, 2.5}));
    auto col = model->getVariable(v)->readColumn(0);
    EXPECT_DOUBLE_EQ(std::get<double>(col->getData(0)), 1.5);
    EXPECT_DOUBLE_EQ(std::get<double>(col->getData(3 + 4 * (2 + 3 * 1))), 2.5);
    // Blocks that no row was placed in hold NaN, not 0, so a missing value can be told from a
    // measured zero.
    EXPECT_TRUE(std::isnan(std::get<double>(col->getData(1))));
    // x = 95 is the centre of a block that would lie just before the grid's edge at 100. y and z
    // are valid, so x alone causes the refusal.
    Vector3v outside{oldb::testing::doubleField("X", VariableType::X, {95}), oldb::testing::doubleField("Y", VariableType::Y, {205}),
                     oldb::testing::doubleField("Z", VariableType::Z, {305})};
    try {
        model->createVariable(outside, oldb::testing::doubleField("Au", VariableType::AVERAGE, {1}));
        ADD_FAILURE();
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::PARSE);
    }
}

}  // namespace
