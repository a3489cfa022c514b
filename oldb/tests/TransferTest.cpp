// Copies inside a project, whole-project copies, and partial export and import.
#include "TempProject.h"

#include <cmath>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = createProject(dir.file("a.h5"), "A");
        tree = p->createTree("Base");
        model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        std::vector<double> v(24);
        for (size_t i = 0; i < v.size(); ++i) v[i] = double(i);
        value = p->getModel(model)->createVariable(oldb::testing::doubleField("Value", VariableType::ECONOMIC, v));
        surface = p->getModel(model)->createSurface(createTemporarySurface("limit", 12, 320.0));
        mill = p->createDestination("Mill", DestinationType::PROCESS);
        unused = p->createDestination("Unused", DestinationType::DUMP);
        s1 = p->getTree(tree)->createScenario("S1");
        s2 = p->getTree(tree)->createScenario("S2");
        auto s = p->getTree(tree)->getScenario(s1);
        s->attachModel(model);
        s->attachDestination(mill);
        s->createPeriod();
        s->setEconomicId({1, mill, model}, value);
        OperationalConstraintSettings o;
        o.restrictMiningId = surface;
        s->setOperationalConstraintSettings({1, model}, o);
        s->push();
        createResult(p, {tree, s1}, 2);
        p->getTree(tree)->getScenario(s1)->getResult()->pushIndicator({ResultIndicatorType::NPV},
                                                                        createColumn(std::vector<double>{5, 6}));
    }

    TempDir dir;
    P p;
    Id tree, model, value, surface, mill, unused, s1, s2;
};

TEST_F(TransferTest, CopiesOfModelObjectsShareNothingVisible)
{
    auto m = p->getModel(model);
    Id v2 = copyVariable(p, {model, value});
    EXPECT_EQ(m->getVariable(v2)->getInfo().name, "Value - copy");
    m->getVariable(v2)->pushColumn(0, createColumn(std::vector<double>(24, -1.0)));
    EXPECT_EQ(std::get<double>(m->getVariable(value)->readColumn(0)->getData(3)), 3.0);
    Id sCopy = copySurface(p, {model, surface});
    EXPECT_EQ(m->getSurface(sCopy)->getInfo().name, "limit - copy");
    Id m2 = copyModel(p, model);
    EXPECT_EQ(p->getModel(m2)->getInfo().name, "BM - copy");
    // Result objects stay with their scenario's model.
    for (Id id : p->getModel(m2)->getVariableIds())
        EXPECT_EQ(p->getModel(m2)->getVariable(id)->getInfo().source, VariableSource::USER);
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
    EXPECT_TRUE(hasResult(p, {t2, ids[0]}));
    EXPECT_FALSE(hasResult(p, {t2, ids[1]}));
}

TEST_F(TransferTest, WholeProjectCopyOpensWithEverything)
{
    P copy = copyProject(dir.file("a.h5"), dir.file("b.h5"));
    EXPECT_NE(copy.get(), p.get());
    EXPECT_EQ(copy->getInfo().name, "A");
    EXPECT_TRUE(hasResult(copy, {tree, s1}));
    EXPECT_EQ(std::get<double>(copy->getModel(model)->getVariable(value)->readColumn(0)->getData(7)), 7.0);
    EXPECT_THROW(copyProject(dir.file("a.h5"), dir.file("a.h5")), IException);
}

TEST_F(TransferTest, ExportWritesTheSelectionAndWhatItNeeds)
{
    p->exportTo(dir.file("part.h5"), Selection{{tree, {s1}}});
    P part = readProject(dir.file("part.h5"));
    EXPECT_EQ(part->getTreeIds(), std::vector<Id>{tree});
    EXPECT_EQ(part->getTree(tree)->getScenarioIds(), std::vector<Id>{s1});
    EXPECT_EQ(part->getDestinationIds(), std::vector<Id>{mill});
    EXPECT_TRUE(hasResult(part, {tree, s1}));
    EXPECT_EQ(part->getQueue()->size(), 0u);
    EXPECT_EQ(std::get<double>(part->getModel(model)->getVariable(value)->readColumn(0)->getData(5)), 5.0);

    p->exportTo(dir.file("models.h5"), Selection{});
    P models = readProject(dir.file("models.h5"));
    EXPECT_TRUE(models->getTreeIds().empty());
    EXPECT_EQ(models->getDestinationIds().size(), 2u);
    EXPECT_TRUE(models->hasModel(model));
    EXPECT_THROW(p->exportTo(dir.file("bad.h5"), Selection{{tree, {424242}}}), IException);
}

TEST_F(TransferTest, ImportMapsTreesModelsAndDestinations)
{
    P target = createProject(dir.file("t.h5"), "T");
    Id tTree = target->createTree("Base");  // matched by name
    Id tModel = target->createModel("BM", createGrid(oldb::testing::smallGrid()));  // matched by name and grid
    target->importFrom(p, Selection{{tree, {s1}}});
    auto ids = target->getTree(tTree)->getScenarioIds();
    ASSERT_EQ(ids.size(), 1u);
    auto s = target->getTree(tTree)->getScenario(ids[0]);
    EXPECT_EQ(s->getInfo().name, "S1");
    EXPECT_EQ(s->getModelIds(), std::vector<Id>{tModel});
    ASSERT_EQ(s->getDestinationIds().size(), 1u);
    Id tMill = s->getDestinationIds()[0];
    EXPECT_EQ(target->getDestination(tMill)->getInfo().name, "Mill");
    Id tValue = s->getEconomicId({1, tMill, tModel});
    ASSERT_NE(tValue, 0u);
    EXPECT_EQ(target->getModel(tModel)->getVariable(tValue)->getInfo().name, "Value");
    EXPECT_EQ(std::get<double>(target->getModel(tModel)->getVariable(tValue)->readColumn(0)->getData(9)), 9.0);
    Id tSurface = s->getOperationalConstraintSettings({1, tModel}).restrictMiningId;
    EXPECT_EQ(target->getModel(tModel)->getSurface(tSurface)->getInfo().name, "limit");
    auto r = s->getResult();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::get<double>(r->readIndicator({ResultIndicatorType::NPV})->getData(1)), 6.0);

    target->importFrom(p, Selection{{tree, {s1}}});  // again: a second scenario, renamed
    EXPECT_EQ(target->getTree(tTree)->getScenario(target->getTree(tTree)->getScenarioIds()[1])->getInfo().name, "S1 - copy");

    // Stored: reopen sees the imported scenarios.
    s.reset();
    r.reset();
    target.reset();
    P again = readProject(dir.file("t.h5"));
    EXPECT_EQ(again->getTree(tTree)->getScenarioIds().size(), 2u);
}

TEST_F(TransferTest, ImportChecksEverythingBeforeWriting)
{
    P target = createProject(dir.file("t.h5"), "T");
    target->createModel("BM", createGrid(GridInfo(0, {5, 5, 5}, {0, 0, 0}, {2, 2, 2})));  // other grid
    EXPECT_THROW(target->importFrom(p, Selection{{tree, {s1}}}), IException);
    EXPECT_TRUE(target->getTreeIds().empty());
    EXPECT_TRUE(target->getDestinationIds().empty());
    EXPECT_THROW(target->importFrom(target, Selection{}), IException);
}

TEST(ColumnTest, ConversionsMinMaxAndRanges)
{
    auto c = createColumn(DataType::DOUBLE, 4);
    c->setData(0, 5);  // int into a double column
    c->setData(1, std::string("2.5"));
    c->setData(2, std::nan(""));
    c->setData(3, -1.0);
    EXPECT_EQ(std::get<double>(c->getData(0)), 5.0);
    EXPECT_EQ(std::get<double>(c->getMinData()), -1.0);
    EXPECT_EQ(std::get<double>(c->getMaxData()), 5.0);
    auto valid = createColumn(std::vector<int32_t>{0, 1, 1, 0});
    EXPECT_EQ(std::get<double>(c->getMinData(valid)), 2.5);
    EXPECT_EQ(std::get<double>(c->getMaxData(valid)), 2.5);
    EXPECT_EQ(std::get<double>(createColumn(DataType::DOUBLE, 0)->getMinData()), std::numeric_limits<double>::infinity());
    EXPECT_THROW(c->getData(4), IException);
    EXPECT_THROW(c->setData(0, std::string("ore")), IException);
    auto i = createColumn(DataType::INT, 1);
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
    EXPECT_EQ(cache->readVariable(v, 2).get(), a.get());
    cache->clearVariables();
    EXPECT_EQ(a->getInfo().size, 10u);  // still valid after a clear
    EXPECT_EQ(cache->readSurface(s).get(), cache->readSurface(s).get());
}

TEST(GridTest, IndicesAndCentroidsFollowTheConventions)
{
    auto g = createGrid(GridInfo(0, {10, 20, 5}, {100, 200, 0}, {10, 20, 5}));
    EXPECT_EQ(g->get3DSize(), 1000u);
    EXPECT_EQ(g->get2DSize(), 200u);
    EXPECT_EQ(g->getIndex(Vector3s{1, 2, 3}), 1u + 10 * (2 + 20 * 3));
    Vector3d c = g->get3DCoords(Vector3s{1, 2, 3});
    EXPECT_DOUBLE_EQ(c.x, 115);
    EXPECT_DOUBLE_EQ(c.y, 250);
    EXPECT_DOUBLE_EQ(c.z, 17.5);
    EXPECT_EQ(g->getIndex(c), g->getIndex(Vector3s{1, 2, 3}));
    EXPECT_EQ(g->getIndex(Vector3d{99, 250, 1}), g->get3DSize());  // outside
    EXPECT_EQ(g->get2DIndex(size_t(g->getIndex(Vector3s{4, 7, 2}))).y, 7u);
    EXPECT_THROW(g->getIndex(Vector3s{10, 0, 0}), IException);
    EXPECT_EQ(createGrid()->get3DSize(), 0u);

    // Turned 90 degrees clockwise about the origin: +x now points to -y.
    auto r = createGrid(GridInfo(90, {10, 10, 10}, {0, 0, 0}, {3, 1, 1}));
    Vector3d rc = r->get3DCoords(Vector3s{2, 0, 0});
    EXPECT_NEAR(rc.x, 5, 1e-9);
    EXPECT_NEAR(rc.y, -25, 1e-9);
    EXPECT_EQ(r->getIndex(rc), 2u);
}

}  // namespace
