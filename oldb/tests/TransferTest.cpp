// Copies inside a project, whole-project copies, and partial export and import.
#include "TempProject.h"
#include "oldb/report/ReportChoices.h"
#include "testsupport/fixtures/Umask.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace oldb;
using oldb::testing::ScopedEnv;
using oldb::testing::countLines;
using oldb::testing::slurp;
using oldb::testing::TempDir;

namespace {

// Gives a test its own folder and an open project "A" in which S1 is fully wired (model,
// destination, economic field, limiting surface, result) and S2 is left bare. Copies, exports and
// imports are then judged by how these ties and the ids behind them arrive, with S2 as the
// scenario that has no result.
class TransferTest : public ::testing::Test {
protected:
    // The order follows the references: the field, the surface and the destination exist before S1
    // names their ids, and S1 has its model, destination and period before the settings and the
    // result that build on them.
    void SetUp() override
    {
        p = createProject(dir.file("a.h5"), "A");
        tree = p->createTree("Base");
        model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        std::vector<double> v(24);
        // Block i holds the value i, so a test can tell from one cell whether the right data came
        // through: cell 3 must read 3.0, cell 23 must read 23.0.
        for (size_t i = 0; i < v.size(); ++i) v[i] = double(i);
        value = p->getModel(model)->createVariable(oldb::testing::doubleField("Value", VariableType::ECONOMIC, v));
        // A surface has one value per column of blocks, here 4 x 3 = 12, while a field has 4 x 3 x
        // 2 = 24.
        surface = p->getModel(model)->createSurface(createTemporarySurface("limit", 12, 320.0));
        mill = p->createDestination("Mill", DestinationType::PROCESS);
        // No scenario attaches this one. A partial export of S1 has to leave it out, and an export
        // without scenarios has to keep it.
        unused = p->createDestination("Unused", DestinationType::DUMP);
        s1 = p->getTree(tree)->createScenario("S1");
        s2 = p->getTree(tree)->createScenario("S2");
        auto s = p->getTree(tree)->getScenario(s1);
        s->attachModel(model);
        s->attachDestination(mill);
        s->createPeriod();
        // S1 now holds ids of this project, the value field here and the limit surface just below.
        // An import has to replace them by ids of the target, which makes these two settings the
        // ones the import tests look at.
        s->setEconomicId({1, mill, model}, value);
        OperationalConstraintSettings o;
        o.restrictMiningId = surface;
        s->setOperationalConstraintSettings({1, model}, o);
        s->push();
        createResult(p, {tree, s1}, 2);
        // Two values that differ, so a test reading index 1 expects 6 and would notice a swapped
        // or shortened column.
        p->getTree(tree)->getScenario(s1)->getResult()->pushIndicator({ResultIndicatorType::NPV},
                                                                        createColumn(std::vector<double>{5, 6}));
    }

    // Declared before the project handle on purpose: members are destroyed in reverse order, so
    // the handle goes first and the folder is removed after it.
    TempDir dir;
    P p;
    Id tree, model, value, surface, mill, unused, s1, s2;
};

TEST_F(TransferTest, CopiesOfModelObjectsShareNothingVisible)
{
    auto m = p->getModel(model);
    Id v2 = copyVariable(p, {model, value});
    EXPECT_EQ(m->getVariable(v2)->getInfo().name, "Value - copy");
    // Overwrites the copy and then reads the original. If both shared one stored column, cell 3 of
    // the original would read -1 instead of 3.
    m->getVariable(v2)->pushColumn(0, createColumn(std::vector<double>(24, -1.0)));
    EXPECT_EQ(std::get<double>(m->getVariable(value)->readColumn(0)->getData(3)), 3.0);
    Id sCopy = copySurface(p, {model, surface});
    EXPECT_EQ(m->getSurface(sCopy)->getInfo().name, "limit - copy");
    Id m2 = copyModel(p, model);
    EXPECT_EQ(p->getModel(m2)->getInfo().name, "BM - copy");
    // Result objects stay with their scenario's model.
    for (Id id : p->getModel(m2)->getVariableIds())
        EXPECT_EQ(p->getModel(m2)->getVariable(id)->getInfo().source, VariableSource::USER);
    // The id of the original field is used on the copied model: a model copy keeps the ids of its
    // fields, and the last cell shows that the values came along to the end.
    EXPECT_EQ(std::get<double>(p->getModel(m2)->getVariable(value)->readColumn(0)->getData(23)), 23.0);
    Id d2 = copyDestination(p, mill);
    EXPECT_NE(d2, mill);
    EXPECT_EQ(p->getDestination(d2)->getInfo().type, DestinationType::PROCESS);
}

TEST_F(TransferTest, TreeCopyBringsScenariosAndResults)
{
    Id t2 = copyTree(p, tree);
    auto ids = p->getTree(t2)->getScenarioIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(p->getTree(t2)->getInfo().name, "Base - copy");
    // The copies keep the order of their sources, so the first id stands for S1 with its result
    // and the second for S2 without one.
    EXPECT_TRUE(hasResult(p, {t2, ids[0]}));
    EXPECT_FALSE(hasResult(p, {t2, ids[1]}));
}

TEST_F(TransferTest, WholeProjectCopyOpensWithEverything)
{
    // The source is still open through p while its file is copied. The ids of the fixture are then
    // used unchanged on the copy, which must have kept them.
    P copy = copyProject(dir.file("a.h5"), dir.file("b.h5"));
    EXPECT_NE(copy.get(), p.get());
    EXPECT_EQ(copy->getInfo().name, "A");
    EXPECT_TRUE(hasResult(copy, {tree, s1}));
    EXPECT_EQ(std::get<double>(copy->getModel(model)->getVariable(value)->readColumn(0)->getData(7)), 7.0);
    // Source and destination are the same path; this must be refused with an exception instead of
    // writing a file over itself.
    EXPECT_THROW(copyProject(dir.file("a.h5"), dir.file("a.h5")), IException);
}

TEST_F(TransferTest, ExportWritesTheSelectionAndWhatItNeeds)
{
    // A selection maps a tree id to the scenario ids wanted from it. The rest of the file follows
    // from that: S1 brings its model and Mill, while S2 and Unused stay behind. Ids are the same
    // in the exported file, so the checks below compare them directly with the fixture's.
    p->exportTo(dir.file("part.h5"), Selection{{tree, {s1}}});
    P part = readProject(dir.file("part.h5"));
    EXPECT_EQ(part->getTreeIds(), std::vector<Id>{tree});
    EXPECT_EQ(part->getTree(tree)->getScenarioIds(), std::vector<Id>{s1});
    EXPECT_EQ(part->getDestinationIds(), std::vector<Id>{mill});
    EXPECT_TRUE(hasResult(part, {tree, s1}));
    EXPECT_EQ(part->getQueue()->size(), 0u);
    EXPECT_EQ(std::get<double>(part->getModel(model)->getVariable(value)->readColumn(0)->getData(5)), 5.0);

    // An empty selection does not mean an empty file: the trees are dropped, but the model and
    // both destinations are still written.
    p->exportTo(dir.file("models.h5"), Selection{});
    P models = readProject(dir.file("models.h5"));
    EXPECT_TRUE(models->getTreeIds().empty());
    EXPECT_EQ(models->getDestinationIds().size(), 2u);
    EXPECT_TRUE(models->hasModel(model));
    // A scenario id that the tree does not have makes the export throw; it is not skipped.
    EXPECT_THROW(p->exportTo(dir.file("bad.h5"), Selection{{tree, {424242}}}), IException);
}

// An export over an existing project file of mode 600 came back 644: the replaced file
// keeps its mode; a new one gets the umask's.
TEST_F(TransferTest, ExportRegressionOverAFileKeepsItsMode)
{
    // With this mask a file created with 0666 comes out as 0666 & ~022 = 0644, whatever mask the
    // test run was started with.
    const fixtures::Umask umask(022);
    const std::string part = dir.file("part.h5");
    // Keeps the permission bits and drops the file type. A file that cannot be examined gives mode
    // 0, which equals none of the expected modes, so a missing file fails the comparison.
    auto modeOf = [](const std::string& path) {
        struct stat s {};
        return ::stat(path.c_str(), &s) == 0 ? mode_t(s.st_mode & 07777) : mode_t(0);
    };
    p->exportTo(part, Selection{{tree, {s1}}});
    EXPECT_EQ(modeOf(part), mode_t(0644));
    // The last mode matters most for the mask: 0664 has the group write bit that 022 takes away,
    // so a replacement that merely went through the umask would show up as 0644.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(part.c_str(), mode), 0);
        // This export selects two scenarios where the first one took one. Reading back two proves
        // that the file was really rewritten and did not keep its mode by being left alone.
        p->exportTo(part, Selection{{tree, {s1, s2}}});
        EXPECT_EQ(modeOf(part), mode);
        EXPECT_EQ(readProject(part)->getTree(tree)->getScenarioIds().size(), 2u);
    }
}

/// Names of what a project holds, to tell that an import left it alone.
std::vector<std::string> contents(const P& project)
{
    // Lists names alone, in the order of the ids. A changed value or setting does not show here,
    // nor does a result by itself, which is why the tests that care about results also compare
    // indicators().
    std::vector<std::string> out;
    for (Id t : project->getTreeIds()) {
        out.push_back("tree " + project->getTree(t)->getInfo().name);
        for (Id s : project->getTree(t)->getScenarioIds())
            out.push_back("scenario " + project->getTree(t)->getScenario(s)->getInfo().name);
    }
    for (Id d : project->getDestinationIds()) out.push_back("destination " + project->getDestination(d)->getInfo().name);
    for (Id m : project->getModelIds()) {
        auto model = project->getModel(m);
        for (Id v : model->getVariableIds()) out.push_back("field " + model->getVariable(v)->getInfo().name);
        for (Id v : model->getSurfaceIds()) out.push_back("surface " + model->getSurface(v)->getInfo().name);
    }
    return out;
}

/// Imports the selection into `target`, which the caller gives up, expecting IException 3
/// with `text`; neither the open project nor its file may have changed.
void expectRefused(P target, const P& source, const Selection& selection, const std::string& text)
{
    // The path and the names are taken first, because the failed import may alter the project and
    // the handle is gone by the time the file is read.
    const std::string path = target->getInfo().filePath;
    const std::vector<std::string> before = contents(target);
    try {
        target->importFrom(source, selection);
        // Records the failure without leaving the function, so the checks on memory and file still
        // run and tell what the unwanted import did.
        ADD_FAILURE() << "imported";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::INVALID_ARGUMENT);
        EXPECT_EQ(e.message(), text);
    }
    EXPECT_EQ(contents(target), before);
    // The callers move their handle in, so this lets go of the last one and the next line reads
    // what is stored in the file, not the state of the open project. A caller that kept a handle
    // would weaken that check.
    target.reset();
    EXPECT_EQ(contents(readProject(path)), before) << "nothing reached the file";
}

/// A target with one model of the given name and grid, holding "Value" of `valueType`
/// (none when OTHER is not wanted: `withValue` false) and, with `withSurface`, "limit".
Id addModel(const P& target, const std::string& name, const GridInfo& grid, bool withValue = true,
            VariableType valueType = VariableType::ECONOMIC, bool withSurface = true)
{
    Id model = target->createModel(name, createGrid(grid));
    // For the small grid this gives 4 * 3 * 2 = 24 values for the field, and the surface below
    // takes 4 * 3 = 12. Both are computed from the grid, since some callers pass one of 2 x 2 x 2.
    const size_t cells = grid.sizes.x * grid.sizes.y * grid.sizes.z;
    // The field holds -1 throughout, unlike the source's 0 to 23, and is left out on request for
    // tests that need it missing or want to make a "Value" of their own shape.
    if (withValue)
        target->getModel(model)->createVariable(
            oldb::testing::doubleField("Value", valueType, std::vector<double>(cells, -1.0)));
    if (withSurface)
        target->getModel(model)->createSurface(createTemporarySurface("limit", grid.sizes.x * grid.sizes.y, 300.0));
    return model;
}

TEST_F(TransferTest, ImportMapsTreesModelsAndDestinations)
{
    P target = createProject(dir.file("t.h5"), "T");
    Id tTree = target->createTree("Base");  // matched by name
    Id tModel = addModel(target, "BM", oldb::testing::smallGrid());  // matched by name and grid
    // A model's field list also contains its validity field, so the field just created is taken
    // from the end of the list.
    const Id tValue = target->getModel(tModel)->getVariableIds().back();
    const Id tSurface = target->getModel(tModel)->getSurfaceIds().back();
    target->importFrom(p, Selection{{tree, {s1}}});
    auto ids = target->getTree(tTree)->getScenarioIds();
    ASSERT_EQ(ids.size(), 1u);
    auto s = target->getTree(tTree)->getScenario(ids[0]);
    EXPECT_EQ(s->getInfo().name, "S1");
    EXPECT_EQ(s->getModelIds(), std::vector<Id>{tModel});
    ASSERT_EQ(s->getDestinationIds().size(), 1u);
    // The target had no destination, so this Mill was made by the import. Its id is taken from the
    // target and used in the keys below, because the source's id means nothing here.
    Id tMill = s->getDestinationIds()[0];
    EXPECT_EQ(target->getDestination(tMill)->getInfo().name, "Mill");
    // The scenario's field and surface are the target's own, not copies of the source's.
    EXPECT_EQ(s->getEconomicId({1, tMill, tModel}), tValue);
    EXPECT_EQ(s->getOperationalConstraintSettings({1, tModel}).restrictMiningId, tSurface);
    auto r = s->getResult();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::get<double>(r->readIndicator({ResultIndicatorType::NPV})->getData(1)), 6.0);
    // Only the result's own fields came along, and the topography it shares with its
    // model, which the target's model lacked.
    for (Id v : target->getModel(tModel)->getVariableIds())
        if (v != IModel::IS_VALID_ID && v != tValue)
            EXPECT_EQ(target->getModel(tModel)->getVariable(v)->getInfo().source, VariableSource::RESULT);
    // The surface id comes from the imported result and is looked up in the target's model. This
    // shows that the result's reference was mapped and that the surface it names exists there.
    const Id topography = r->getSurfaceId(ResultSurfaceKey{tModel, ResultSurfaceType::TOPOGRAPHY, UNDEFINED_PERIOD});
    ASSERT_TRUE(target->getModel(tModel)->hasSurface(topography));
    EXPECT_EQ(target->getModel(tModel)->getSurface(topography)->getInfo().name, "topography");

    target->importFrom(p, Selection{{tree, {s1}}});  // again: a second scenario, renamed
    EXPECT_EQ(target->getTree(tTree)->getScenario(target->getTree(tTree)->getScenarioIds()[1])->getInfo().name, "S1 - copy");

    // Stored: reopen sees the imported scenarios.
    s.reset();
    r.reset();
    target.reset();
    P again = readProject(dir.file("t.h5"));
    EXPECT_EQ(again->getTree(tTree)->getScenarioIds().size(), 2u);

    // The one model of another name but of the same grid takes the scenario.
    P other = createProject(dir.file("o.h5"), "O");
    // The name differs from BM, so the match rests on the grid alone. That works because this is
    // the single model of the target; with two candidates the import is refused, as the test on
    // unresolved scenarios shows.
    Id oModel = addModel(other, "Blocks", oldb::testing::smallGrid());
    other->importFrom(p, Selection{{tree, {s1}}});
    // This project had no tree at all, so the tree found here was created by the import.
    Id oTree = other->getTreeIds().at(0);
    EXPECT_EQ(other->getTree(oTree)->getScenario(other->getTree(oTree)->getScenarioIds().at(0))->getModelIds(),
              std::vector<Id>{oModel});
    // A project cannot be its own source, not even with an empty selection that would bring
    // nothing.
    EXPECT_THROW(other->importFrom(other, Selection{}), IException);
}

// An imported scenario showed the run options' defaults and lost its report-file choices
// when the project was reopened.
TEST_F(TransferTest, ImportRegressionCarriesTheReportFileChoices)
{
    ReportFileChoices choices;
    choices.blockFile = true;
    choices.indexColumns = false;  // equal to the defaults, and still a choice
    setReportFileChoices(p, {tree, s1}, choices);
    p->getTree(tree)->getScenario(s1)->push();
    {
        // The block ends the life of the target, so the choices checked below come from the file
        // and not from memory.
        P target = createProject(dir.file("t.h5"), "T");
        target->createTree("Base");
        addModel(target, "BM", oldb::testing::smallGrid());
        target->importFrom(p, Selection{{tree, {s1}}});
        target->push();
    }
    P again = readProject(dir.file("t.h5"));
    const Id tTree = again->getTreeIds().at(0);
    const ReportFileChoices back = getReportFileChoices(again, {tTree, again->getTree(tTree)->getScenarioIds().at(0)});
    // The test does not set this flag itself. It has to come back true so that stored choices can
    // be told from defaults, even where a value such as indexColumns equals its default.
    EXPECT_TRUE(back.chosen);
    EXPECT_TRUE(back.blockFile);
    EXPECT_FALSE(back.indexColumns);
}

TEST_F(TransferTest, ImportKeepsAScenarioThatNamesAnotherScenariosResultIncomplete)
{
    // S2 limits mining by a surface of S1's result: not one it holds, so it is incomplete.
    const Id period = p->getTree(tree)->getScenario(s1)->getResult()->getSurfaceIds(model).at(0);
    {
        auto s = p->getTree(tree)->getScenario(s2);
        s->attachModel(model);
        s->createPeriod();
        OperationalConstraintSettings o;
        o.restrictMiningId = period;
        s->setOperationalConstraintSettings({1, model}, o);
        s->push();
    }
    struct Case {
        const char* name;
        std::set<Id> scenarios;
    };
    const Case cases[] = {{"alone", {s2}}, {"with the scenario of that result", {s1, s2}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P target = createProject(dir.file("k" + std::to_string(n++) + ".h5"), "K");
        const Id tModel = addModel(target, "BM", oldb::testing::smallGrid());
        target->importFrom(p, Selection{{tree, c.scenarios}});
        const Id tTree = target->getTreeIds().at(0);
        // S2 is last in the list in both cases, alone or after S1, so back() finds it; the name
        // check below stops the case if that order ever changes.
        const std::vector<Id> ids = target->getTree(tTree)->getScenarioIds();
        auto imported = target->getTree(tTree)->getScenario(ids.back());
        ASSERT_EQ(imported->getInfo().name, "S2");
        const Id limit = imported->getOperationalConstraintSettings({1, tModel}).restrictMiningId;
        // The reference must survive as a set but unresolved id. Resetting it to the undefined id
        // would turn an incomplete scenario into one that silently has no limit.
        EXPECT_NE(limit, UNDEFINED_ID);
        EXPECT_FALSE(imported->hasSurface({tModel, limit})) << "still a surface it does not hold";
        // If S1 came along, its result surface has a new id in the target and S2 must point to
        // that one. If S1 stayed behind, the id must match no surface of the target's model, or S2
        // would be limited by an unrelated object.
        if (c.scenarios.count(s1)) {
            // The copy of S1's result surface, not some other object of the target.
            auto result = target->getTree(tTree)->getScenario(ids.front())->getResult();
            EXPECT_EQ(result->getSurfaceIds(tModel).at(0), limit);
        } else {
            EXPECT_FALSE(target->getModel(tModel)->hasSurface(limit)) << "names no object of the target";
        }
    }
}

TEST_F(TransferTest, ImportRegressionRefusesScenariosThatDoNotResolveAndWritesNothing)
{
    const GridInfo small = oldb::testing::smallGrid();
    GridInfo moved = small;
    // Shifts the corner by one block, from x = 100 to 110, which are the two corners quoted in the
    // expected message. Size and rotation stay equal, so the corner is the sole reason for the
    // refusal.
    moved.origins.x += 10;
    GridInfo turned = small;
    turned.azimuth = 30;
    struct Case {
        const char* name;
        std::function<void(const P&)> build;
        Selection selection;
        std::string text;
    };
    // The texts are compared in full. They name just the property that differs: block counts and
    // sizes first, then the corner or the azimuth when the sizes agree. Equal block edges are
    // written once, as in 10 m, and unequal ones as 5 x 5 x 7.5 m.
    const Case cases[] = {
        {"another grid", [](const P& t) { addModel(t, "BM", GridInfo(0, {5, 5, 7.5}, {0, 0, 0}, {2, 2, 2})); },
         {{tree, {s1}}},
         "The block model of 'S1' is 4 x 3 x 2 blocks of 10 m; this project's is 2 x 2 x 2 blocks of 5 x 5 x 7.5 m"},
        {"another corner", [&](const P& t) { addModel(t, "BM", moved); }, {{tree, {s1}}},
         "The block model of 'S1' is 4 x 3 x 2 blocks of 10 m with its corner at (100, 200, 300); this project's is "
         "4 x 3 x 2 blocks of 10 m with its corner at (110, 200, 300)"},
        {"another rotation", [&](const P& t) { addModel(t, "BM", turned); }, {{tree, {s1}}},
         "The block model of 'S1' is 4 x 3 x 2 blocks of 10 m at azimuth 0 degrees; this project's is 4 x 3 x 2 blocks "
         "of 10 m at azimuth 30 degrees"},
        {"no model of its name among several",
         [&](const P& t) {
             // Two models are needed here. A single model of the same grid would take the scenario
             // in spite of its name, and the import would succeed.
             addModel(t, "North", small);
             addModel(t, "South", small);
         },
         {{tree, {s1}}}, "The block model 'BM' of 'S1' is not in this project"},
        {"no model at all", [](const P&) {}, {{tree, {s1}}}, "The block model 'BM' of 'S1' is not in this project"},
        {"a field missing", [&](const P& t) { addModel(t, "BM", small, false); }, {{tree, {s1}}},
         "The field 'Value' of 'S1' is not in this project's block model 'BM'"},
        {"a field of another type", [&](const P& t) { addModel(t, "BM", small, true, VariableType::AVERAGE); },
         {{tree, {s1}}}, "The field 'Value' of 'S1' is Economic value (double); this project's is Average (double)"},
        {"a surface missing", [&](const P& t) { addModel(t, "BM", small, true, VariableType::ECONOMIC, false); },
         {{tree, {s1}}}, "The surface 'limit' of 'S1' is not in this project's block model 'BM'"},
        {"one of two refused: neither comes in", [](const P& t) { addModel(t, "BM", GridInfo(0, {5, 5, 5}, {0, 0, 0}, {2, 2, 2})); },
         {{tree, {s1, s2}}},
         "The block model of 'S1' is 4 x 3 x 2 blocks of 10 m; this project's is 2 x 2 x 2 blocks of 5 m"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("refused-" + std::to_string(n++) + ".h5");
        P target = createProject(path, "T");
        c.build(target);
        // Gives the target content of its own and stores it. Without this, the comparison before
        // and after would have little to lose, and a refused import that damaged existing trees or
        // destinations could pass.
        target->createDestination("Plant", DestinationType::PROCESS);
        Id t = target->createTree("Mine");
        target->getTree(t)->createScenario("Mine 1");
        target->push();
        expectRefused(std::move(target), p, c.selection, c.text);
    }
}

/// A field of `columns` columns of the small grid's 24 blocks.
std::shared_ptr<IVariable> shapedField(const std::string& name, VariableType type, VariableUnit unit, size_t columns)
{
    VariableInfo info;
    info.name = name;
    info.type = type;
    info.dataType = DataType::DOUBLE;
    info.unit = unit;
    std::vector<std::shared_ptr<IColumn>> values;
    // Column k is filled with 0.5 + k, so three columns hold 0.5, 1.5 and 2.5. The number of
    // columns and the unit are what the import compares; the values play no part in the match.
    for (size_t k = 0; k < columns; ++k) values.push_back(createColumn(std::vector<double>(24, 0.5 + double(k))));
    return createDetachedVariable(info, std::move(values));
}

// A field was matched by name and type alone: bounds over three realisations attached to
// a field of one column, and a grade in percent to one in ppm.
TEST_F(TransferTest, ImportRegressionRefusesAFieldOfAnotherShape)
{
    // S1 bounds the average of a grade of three realisations, in percent.
    const Id cu = p->getModel(model)->createVariable(shapedField("Cu", VariableType::AVERAGE, VariableUnit::PERCENT, 3));
    AverageConstraintSettings bound;
    bound.averageMax = 1.2;
    {
        auto s = p->getTree(tree)->getScenario(s1);
        s->setAverageConstraintSettings({1, RouteType::DESTINATION, mill, model, cu}, bound);
        s->push();
    }
    struct Case {
        const char* name;
        size_t valueColumns, cuColumns;
        VariableUnit cuUnit;
        std::string text;  // empty: imported
    };
    const Case cases[] = {
        {"a grade of one realisation", 1, 1, VariableUnit::PERCENT, "The field 'Cu' of 'S1' has 3 columns; this project's has 1"},
        {"a grade of more realisations", 1, 50, VariableUnit::PERCENT,
         "The field 'Cu' of 'S1' has 3 columns; this project's has 50"},
        {"a value of two columns", 2, 3, VariableUnit::PERCENT, "The field 'Value' of 'S1' has 1 column; this project's has 2"},
        {"a grade in ppm", 1, 3, VariableUnit::PPM, "The field 'Cu' of 'S1' is in %; this project's is in ppm"},
        {"the same shape", 1, 3, VariableUnit::PERCENT, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("shape-" + std::to_string(n++) + ".h5");
        P target = createProject(path, "T");
        // The helper's own "Value" is switched off because the next line makes one with the number
        // of columns of the case. Otherwise the model would get two fields of that name.
        const Id tModel = addModel(target, "BM", oldb::testing::smallGrid(), false);
        target->getModel(tModel)->createVariable(shapedField("Value", VariableType::ECONOMIC, VariableUnit::MONEY, c.valueColumns));
        const Id tCu = target->getModel(tModel)->createVariable(shapedField("Cu", VariableType::AVERAGE, c.cuUnit, c.cuColumns));
        target->push();
        // The one case without a text has matching columns, type and unit. It guards against a
        // check so strict that it refuses everything, and shows that the bound is found under the
        // target's ids for Mill, the model and the grade.
        if (c.text.empty()) {
            target->importFrom(p, Selection{{tree, {s1}}});
            const Id tTree = target->getTreeIds().at(0);
            auto s = target->getTree(tTree)->getScenario(target->getTree(tTree)->getScenarioIds().at(0));
            const Id tMill = s->getDestinationIds().at(0);
            EXPECT_EQ(s->getAverageConstraintSettings({1, RouteType::DESTINATION, tMill, tModel, tCu}).averageMax, 1.2);
            continue;
        }
        expectRefused(std::move(target), p, Selection{{tree, {s1}}}, c.text);
    }
}

/// The indicators of a result beside NPV, one of them naming a field: an import remaps
/// their routes and fields.
void addIndicators(const P& project, Id tree, Id scenario, Id mill, Id model, Id field)
{
    // The scenario must already have a result, as S1 does from the fixture. Together with NPV it
    // then has three indicators: one with no route, one with a destination, and one that also
    // names a model and a field.
    auto r = project->getTree(tree)->getScenario(scenario)->getResult();
    r->pushIndicator(indicatorKey(ResultIndicatorType::PRODUCTION, RouteType::DESTINATION, mill),
                     createColumn(std::vector<double>{100, 200}));
    r->pushIndicator(indicatorKey(ResultIndicatorType::METAL, RouteType::DESTINATION, mill, model, field),
                     createColumn(std::vector<double>{7, 8}));
    r->push();
}

/// Every indicator of the results of a project's scenarios, in order: what an import
/// must bring whole.
std::vector<std::vector<double>> indicators(const P& project)
{
    // The order is tree, scenario, then indicator key, and scenarios without a result add nothing.
    // For the fixture with the added indicators this gives {5, 6}, {100, 200}, {7, 8}, an order
    // the kill tests rely on when they compare whole lists.
    std::vector<std::vector<double>> out;
    for (Id t : project->getTreeIds())
        for (Id s : project->getTree(t)->getScenarioIds())
            if (auto r = project->getTree(t)->getScenario(s)->getResult())
                for (const ResultIndicatorKey& key : r->getIndicatorKeys()) {
                    auto column = r->readIndicator(key);
                    std::vector<double> values;
                    for (size_t i = 0; i < column->getInfo().size; ++i) values.push_back(std::get<double>(column->getData(i)));
                    out.push_back(std::move(values));
                }
    return out;
}

// An import whose commit failed for want of space stayed in memory, so that the next
// commit of anything wrote it, and left its columns in the journal; one that failed among
// its indicator records left its result without them.
TEST_F(TransferTest, ImportRegressionOnAFullDiskLeavesTheTargetAsItWas)
{
    addIndicators(p, tree, s1, mill, model, value);
    const std::string base = dir.file("base.h5");
    {
        P t = createProject(base, "T");
        t->createTree("Base");
        addModel(t, "BM", oldb::testing::smallGrid());
    }
    // A copy of the target with a journal of one record.
    auto open = [&](const std::string& name) {
        // Copies the project file without a journal beside it. That is enough because the block
        // above has already closed the base project.
        std::filesystem::copy_file(base, dir.file(name));
        P t = readProject(dir.file(name));
        t->createTree("Mine");
        return t;
    };
    // Measured on a target built the same way as those of the cases, so the number of bytes also
    // holds for them.
    uint64_t grows = 0;  // what the whole import appends to the journal
    {
        P t = open("measure.h5");
        const auto before = std::filesystem::file_size(dir.file("measure.h5.journal"));
        t->importFrom(p, Selection{{tree, {s1}}});
        // If the journal had 1000 bytes before and 5000 after, the import appends 4000. The cases
        // below then allow 2000 and 3999 of these, which sets the journal limit to 3000 and 4999
        // bytes.
        grows = std::filesystem::file_size(dir.file("measure.h5.journal")) - before;
        EXPECT_EQ(indicators(t).size(), 3u);
    }
    struct Case {
        const char* name;
        uint64_t room;  // of the import's bytes
    };
    // The first limit stops the import midway, the second at its very end, when nearly everything
    // has been appended. Both must be undone in the same way.
    const Case cases[] = {{"room for half of it", grows / 2}, {"room for all of it but its last byte", grows - 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "full-" + std::to_string(n++) + ".h5";
        P target = open(name);
        const std::vector<std::string> before = contents(target);
        const auto journal = std::filesystem::file_size(dir.file(name + ".journal"));
        {
            // Both variables last for this block alone. The later commit and the repeated import
            // have to run without the limit, so these objects must not outlive the failed attempt.
            ScopedEnv noFold("OLDB_TEST_FREE_BYTES", "0");
            ScopedEnv full("OLDB_TEST_JOURNAL_LIMIT", std::to_string(journal + c.room));
            try {
                target->importFrom(p, Selection{{tree, {s1}}});
                ADD_FAILURE() << "imported past the full disk";
            } catch (const IException& e) {
                EXPECT_EQ(e.code(), ErrorCode::FILE_IO) << e.message();
            }
        }
        EXPECT_EQ(contents(target), before);
        EXPECT_TRUE(indicators(target).empty());
        // The journal is back to its exact size from before the import. Bytes left behind would
        // use up space on a disk that is already full.
        EXPECT_EQ(std::filesystem::file_size(dir.file(name + ".journal")), journal) << "the import's values took space";
        // A later commit of something else does not write the import.
        target->createTree("Later");
        const std::vector<std::string> later = contents(target);
        EXPECT_EQ(std::count(later.begin(), later.end(), "scenario S1"), 0);
        // Closes the target so that the next line reads the stored state. The comparison is with
        // the names taken after the later commit, which must be there while nothing of the import
        // is.
        target.reset();
        P again = readProject(dir.file(name));
        EXPECT_EQ(contents(again), later);
        EXPECT_TRUE(indicators(again).empty());
        // With room the same import comes in whole.
        again->importFrom(p, Selection{{tree, {s1}}});
        again.reset();
        EXPECT_EQ(indicators(readProject(dir.file(name))).size(), 3u);
    }
}

/// Runs `args(path)` through the import process on a copy of `base`, whole first (listing its
/// write points), then killed at each write point on fresh copies: every reopened copy holds
/// what `base` held or all the whole run made, its results with `made`'s indicators.
void expectWholeOrNothingAtEveryKill(const TempDir& dir, const std::string& base,
                                     const std::function<std::vector<std::string>(const std::string&)>& args,
                                     const std::vector<std::vector<double>>& made)
{
    const std::string log = dir.file("process.log");
    // Passes one extra variable to the process and returns the raw wait status, where 0 means a
    // normal exit with code 0. The log is truncated by each run, so a failure message shows the
    // output of the run that failed.
    const auto run = [&](const std::string& path, const std::pair<std::string, std::string>& env) {
        return oldb::testing::runProcess(OLDB_IMPORT_PROCESS, args(path), {env}, log);
    };
    std::vector<std::string> before;
    std::vector<std::vector<double>> indicatorsBefore;
    {
        // Reads the starting state in a block of its own, so that the project is closed again
        // before its file is copied.
        P t = readProject(base);
        before = contents(t);
        indicatorsBefore = indicators(t);
    }

    // The whole run, listing its write points (the close's fold of the journal included).
    const std::string whole = dir.file("whole.h5"), points = dir.file("points.txt");
    std::filesystem::copy_file(base, whole);
    ASSERT_EQ(run(whole, {"OLDB_TEST_WRITE_LOG", points}), 0) << slurp(log);
    std::vector<std::string> after;
    {
        P t = readProject(whole);
        after = contents(t);
        ASSERT_EQ(indicators(t), made);
    }
    // The two outcomes are told apart by names alone, so they must differ; otherwise a kill after
    // the commit would be counted as one before it.
    ASSERT_NE(after, before);
    // The log has one line per write point, so the count is also the number of the last point. At
    // least two are needed for one kill on each side of the commit.
    const size_t total = countLines(points);
    ASSERT_GE(total, 2u);

    size_t asBefore = 0, asWhole = 0;
    // Points are counted from 1 and the last one is included. With 5 points logged there are 5
    // runs, each on a fresh copy of the base, so no run starts from what an earlier kill left.
    for (size_t at = 1; at <= total; ++at) {
        SCOPED_TRACE("killed at write point " + std::to_string(at) + " of " + std::to_string(total));
        const std::string path = dir.file("kill-" + std::to_string(at) + ".h5");
        std::filesystem::copy_file(base, path);
        const int status = run(path, {"OLDB_TEST_KILL_AT", std::to_string(at)});
        // A process that ended by itself did not reach the point, and its file would say nothing
        // about a kill. This also catches a program that could not be started, which exits with
        // 127.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << slurp(log);
        // Opens the copy as the kill left it. Any recovery has to happen here, and the result must
        // equal one of the two known states, not a mixture.
        P t = readProject(path);
        const std::vector<std::string> found = contents(t);
        if (found == before) {
            EXPECT_EQ(indicators(t), indicatorsBefore);
            ++asBefore;
        } else {
            EXPECT_EQ(found, after);
            EXPECT_EQ(indicators(t), made) << "a result came without all its indicators";
            ++asWhole;
        }
    }
    // The kills land on both sides of the commit.
    EXPECT_GT(asBefore, 0u);
    EXPECT_GT(asWhole, 0u);
}

// The import wrote its state record and then its result's indicators one record at a
// time: a kill between them left an imported result missing indicators.
TEST_F(TransferTest, ImportRegressionKilledAtAnyWritePointLeavesTheTargetAsBeforeOrWithTheWholeImport)
{
    addIndicators(p, tree, s1, mill, model, value);
    p.reset();  // the process opens it
    const std::string source = dir.file("a.h5"), base = dir.file("base.h5");
    {
        P t = createProject(base, "T");
        t->createTree("Base");
        addModel(t, "BM", oldb::testing::smallGrid());
    }
    expectWholeOrNothingAtEveryKill(
        dir, base,
        [&](const std::string& target) {
            // The order is source file, target file, tree id, scenario id. The ids are those of
            // the source project, and the process gets a different target copy on each run.
            return std::vector<std::string>{source, target, std::to_string(tree), std::to_string(s1)};
        },
        {{5, 6}, {100, 200}, {7, 8}});
}

// A scenario copied with its result: the same gap between the state and the indicators.
TEST_F(TransferTest, CopyRegressionKilledAtAnyWritePointLeavesTheProjectAsBeforeOrWithTheWholeCopy)
{
    addIndicators(p, tree, s1, mill, model, value);
    p.reset();
    const std::vector<std::vector<double>> once{{5, 6}, {100, 200}, {7, 8}};
    // The original scenario keeps its three indicators and the copy adds the same three behind
    // them, six in total. S2 lies between them but has no result, so it leaves no gap in the list.
    std::vector<std::vector<double>> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    expectWholeOrNothingAtEveryKill(
        dir, dir.file("a.h5"),
        [&](const std::string& project) {
            return std::vector<std::string>{"--copy", project, std::to_string(tree), std::to_string(s1)};
        },
        twice);
}

TEST(ColumnTest, ConversionsMinMaxAndRanges)
{
    auto c = createColumn(DataType::DOUBLE, 4);
    c->setData(0, 5);  // int into a double column
    c->setData(1, std::string("2.5"));
    // A missing value takes no part in the minimum or maximum: of 5, 2.5, NaN and -1 the answers
    // are -1 and 5.
    c->setData(2, std::nan(""));
    c->setData(3, -1.0);
    EXPECT_EQ(std::get<double>(c->getData(0)), 5.0);
    EXPECT_EQ(std::get<double>(c->getMinData()), -1.0);
    EXPECT_EQ(std::get<double>(c->getMaxData()), 5.0);
    // The mask admits cells 1 and 2, which hold 2.5 and NaN. With the NaN left out, 2.5 is both
    // the smallest and the largest.
    auto valid = createColumn(std::vector<int32_t>{0, 1, 1, 0});
    EXPECT_EQ(std::get<double>(c->getMinData(valid)), 2.5);
    EXPECT_EQ(std::get<double>(c->getMaxData(valid)), 2.5);
    // An empty column gives positive infinity as its minimum and does not throw, so callers must
    // be ready for a value that is not finite.
    EXPECT_EQ(std::get<double>(createColumn(DataType::DOUBLE, 0)->getMinData()), std::numeric_limits<double>::infinity());
    EXPECT_THROW(c->getData(4), IException);
    EXPECT_THROW(c->setData(0, std::string("ore")), IException);
    auto i = createColumn(DataType::INT, 1);
    // A double put into an integer column is rounded: 2.6 becomes 3, where a plain cast would give
    // 2.
    i->setData(0, 2.6);
    EXPECT_EQ(std::get<int32_t>(i->getData(0)), 3);
    auto s = createColumn(DataType::STRING, 1);
    s->setData(0, 7);
    EXPECT_EQ(std::get<std::string>(s->getData(0)), "7");
    EXPECT_EQ(std::get<double>(c->getRange(1, 2)->getData(0)), 2.5);
}

TEST(ColumnTest, TemporaryObjectsAndTheCache)
{
    auto v = createTemporaryVariable("tmp", VariableType::AVERAGE, 3, DataType::DOUBLE, 10);
    VariableInfo info = v->getInfo();
    EXPECT_EQ(info.nColumns, 3u);
    EXPECT_EQ(info.nBlocks, 10u);
    EXPECT_EQ(info.unit, VariableUnit::PERCENT);
    auto s = createTemporarySurface("topo", 6, 100.0);
    EXPECT_EQ(s->getInfo().size, 6u);
    EXPECT_EQ(std::get<double>(s->readColumn()->getData(5)), 100.0);
    auto cache = createColumnDataCache();
    auto a = cache->readVariable(v, 2);
    // Compares the pointers, not the values: the second read must return the same column object
    // and not load it again.
    EXPECT_EQ(cache->readVariable(v, 2).get(), a.get());
    cache->clearVariables();
    // The caller's pointer shares ownership of the column, so clearing the cache drops the cache's
    // hold and leaves this one usable.
    EXPECT_EQ(a->getInfo().size, 10u);  // still valid after a clear
    EXPECT_EQ(cache->readSurface(s).get(), cache->readSurface(s).get());
}

TEST(GridTest, IndicesAndCentroidsFollowTheConventions)
{
    auto g = createGrid(GridInfo(0, {10, 20, 5}, {100, 200, 0}, {10, 20, 5}));
    EXPECT_EQ(g->get3DSize(), 1000u);
    EXPECT_EQ(g->get2DSize(), 200u);
    // x runs fastest, then y, then z: 1 + 10 * (2 + 20 * 3) = 621.
    EXPECT_EQ(g->getIndex(Vector3s{1, 2, 3}), 1u + 10 * (2 + 20 * 3));
    Vector3d c = g->get3DCoords(Vector3s{1, 2, 3});
    // A centroid lies half a block past the lower edge: 100 + 1.5 * 10 = 115, 200 + 2.5 * 20 = 250
    // and 0 + 3.5 * 5 = 17.5.
    EXPECT_DOUBLE_EQ(c.x, 115);
    EXPECT_DOUBLE_EQ(c.y, 250);
    EXPECT_DOUBLE_EQ(c.z, 17.5);
    EXPECT_EQ(g->getIndex(c), g->getIndex(Vector3s{1, 2, 3}));
    // x = 99 lies just below the corner at 100. A point outside gives the block count, here 1000,
    // as its index, so callers must compare before using it; block indices out of range throw
    // instead, as two lines further down.
    EXPECT_EQ(g->getIndex(Vector3d{99, 250, 1}), g->get3DSize());  // outside
    // Block (4, 7, 2) has the index 4 + 10 * (7 + 20 * 2) = 474. Going back, 474 / 10 = 47 and 47
    // mod 20 = 7, the row it started from.
    EXPECT_EQ(g->get2DIndex(size_t(g->getIndex(Vector3s{4, 7, 2}))).y, 7u);
    EXPECT_THROW(g->getIndex(Vector3s{10, 0, 0}), IException);
    EXPECT_EQ(createGrid()->get3DSize(), 0u);

    // Turned 90 degrees clockwise about the origin: +x now points to -y.
    auto r = createGrid(GridInfo(90, {10, 10, 10}, {0, 0, 0}, {3, 1, 1}));
    Vector3d rc = r->get3DCoords(Vector3s{2, 0, 0});
    // Before the turn the centroid is at (25, 5). A clockwise quarter turn maps (x, y) to (y, -x),
    // which gives (5, -25). The tolerance allows for the rounding of sine and cosine.
    EXPECT_NEAR(rc.x, 5, 1e-9);
    EXPECT_NEAR(rc.y, -25, 1e-9);
    // The way back undoes the rotation before it finds the block, so the turned point must land in
    // block 2 again.
    EXPECT_EQ(r->getIndex(rc), 2u);
}

}  // namespace
