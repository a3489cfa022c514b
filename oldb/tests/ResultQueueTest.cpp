#include "TempProject.h"

#include <cmath>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

double inf() { return std::numeric_limits<double>::infinity(); }

class ResultQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = createProject(path, "Pit");
        tree = p->createTree("Base");
        model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        grade = p->getModel(model)->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, std::vector<double>(24, 1)));
        id = p->getTree(tree)->createScenario("S1");
        scenario()->attachModel(model);
        scenario()->createPeriod();
        scenario()->push();
    }
    std::shared_ptr<IScenario> scenario(Id s = 0) { return p->getTree(tree)->getScenario(s ? s : id); }
    void reopen()
    {
        p.reset();
        p = readProject(path);
    }

    TempDir dir;
    std::string path = dir.file("pit.h5");
    P p;
    Id tree, model, grade, id;
};

TEST_F(ResultQueueTest, ResultHoldsFieldsSurfacesAndIndicatorsAcrossReopen)
{
    EXPECT_FALSE(hasResult(p, {tree, id}));
    createResult(p, {tree, id}, 3);
    EXPECT_TRUE(hasResult(p, {tree, id}));
    EXPECT_TRUE(scenario()->getInfo().hasResult);
    auto r = scenario()->getResult();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getInfo().nPeriods, 3u);
    Id mined = r->getVariableId({model, ResultVariableType::MINED_BLOCK});
    ASSERT_NE(mined, 0u);
    auto field = p->getModel(model)->getVariable(mined);
    EXPECT_EQ(field->getInfo().source, VariableSource::RESULT);
    EXPECT_EQ(field->getInfo().dataType, DataType::INT);
    EXPECT_EQ(field->getInfo().name, "S1 Mined Block");
    EXPECT_EQ(r->getVariableId({model + 1000, ResultVariableType::MINED_BLOCK}), 0u);
    auto periods = r->getSurfaceIds(model);
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(p->getModel(model)->getSurface(periods[2])->getInfo().name, "S1.Period3");
    EXPECT_EQ(r->getSurfaceId({model, ResultSurfaceType::PERIOD, 2}), periods[1]);
    Id topo = r->getSurfaceId({model});
    EXPECT_EQ(p->getModel(model)->getSurface(topo)->getInfo().name, "topography");
    EXPECT_TRUE(scenario()->hasVariable({model, mined}));

    std::vector<int32_t> values(24, 0);
    values[7] = 1;
    field->pushColumn(0, createColumn(values));
    ResultIndicatorKey npv{ResultIndicatorType::NPV};
    r->pushIndicator(npv, createColumn(std::vector<double>{1e6, 2e6, -inf()}));
    r->pushIndicator({ResultIndicatorType::GRADE, ResultType::P90, RouteType::DESTINATION, 5, model, grade},
                     createColumn(std::vector<int32_t>{1, 2, 3}));
    r->setSettings(ResultSettings(12.5, {"Warning 1: slow"}));
    r->push();
    r.reset();
    field.reset();
    reopen();

    r = scenario()->getResult();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getInfo().processingTime, 12.5);
    EXPECT_EQ(r->getInfo().warnings, std::vector<std::string>{"Warning 1: slow"});
    auto col = r->readIndicator({ResultIndicatorType::NPV});
    EXPECT_EQ(std::get<double>(col->getData(1)), 2e6);
    EXPECT_EQ(std::get<double>(col->getData(2)), -inf());
    auto g = r->readIndicator({ResultIndicatorType::GRADE, ResultType::P90, RouteType::DESTINATION, 5, model, grade});
    EXPECT_EQ(g->getInfo().dataType, DataType::DOUBLE);
    EXPECT_EQ(std::get<double>(g->getData(2)), 3.0);
    try {
        r->readIndicator({ResultIndicatorType::METAL});
        ADD_FAILURE();
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::NOT_FOUND);
    }
    auto minedCol = p->getModel(model)->getVariable(r->getVariableId({model, ResultVariableType::MINED_BLOCK}))->readColumn(0);
    EXPECT_EQ(std::get<int32_t>(minedCol->getData(7)), 1);
}

TEST_F(ResultQueueTest, ErasingAResultRemovesItsObjectsOnly)
{
    createResult(p, {tree, id}, 2);
    auto r = scenario()->getResult();
    Id mined = r->getVariableId({model, ResultVariableType::MINED_BLOCK});
    Id topo = r->getSurfaceId({model});
    Id period = r->getSurfaceIds(model).front();
    r.reset();
    EXPECT_FALSE(p->getModel(model)->eraseVariable(mined));  // belongs to the result
    eraseResult(p, {tree, id});
    EXPECT_FALSE(hasResult(p, {tree, id}));
    EXPECT_EQ(scenario()->getResult(), nullptr);
    EXPECT_FALSE(p->getModel(model)->hasVariable(mined));
    EXPECT_FALSE(p->getModel(model)->hasSurface(period));
    EXPECT_TRUE(p->getModel(model)->hasSurface(topo));
    EXPECT_TRUE(p->getModel(model)->hasVariable(grade));
}

TEST_F(ResultQueueTest, CopyWithResultGetsItsOwnResultObjects)
{
    createResult(p, {tree, id}, 1);
    Id copy = copyScenario(p, {tree, id}, tree, true);
    auto a = scenario()->getResult();
    auto b = scenario(copy)->getResult();
    ASSERT_NE(b, nullptr);
    Id va = a->getVariableId({model, ResultVariableType::PERIOD_MINED});
    Id vb = b->getVariableId({model, ResultVariableType::PERIOD_MINED});
    EXPECT_NE(va, vb);
    EXPECT_EQ(p->getModel(model)->getVariable(vb)->getInfo().name, "S1 - copy Period Mined");
    EXPECT_EQ(scenario(copyScenario(p, {tree, id}, tree, false))->getResult(), nullptr);
    eraseResult(p, {tree, id});
    EXPECT_TRUE(p->getModel(model)->hasVariable(vb));
}

TEST_F(ResultQueueTest, FieldsNeededByQueuedOrResultScenariosAreKept)
{
    auto s = scenario();
    s->setEconomicId({1, 1, model}, grade);
    s->push();
    Id spare = p->getModel(model)->createVariable(oldb::testing::doubleField("spare", VariableType::OTHER, std::vector<double>(24, 0)));
    EXPECT_FALSE(eraseVariable(p, {model, IModel::IS_VALID_ID}));
    p->getQueue()->enqueue(tree, id);
    EXPECT_FALSE(eraseVariable(p, {model, grade}));
    EXPECT_TRUE(eraseVariable(p, {model, spare}));
    p->getQueue()->clear();
    EXPECT_TRUE(eraseVariable(p, {model, grade}));
}

TEST_F(ResultQueueTest, QueueOrdersByPriorityAndKeepsOneEntryPerScenario)
{
    Id s2 = p->getTree(tree)->createScenario("S2");
    Id s3 = p->getTree(tree)->createScenario("S3");
    auto q = p->getQueue();
    q->enqueue(tree, id);
    q->enqueue(tree, s2, 4);
    q->enqueue(tree, s3);
    EXPECT_EQ(q->size(), 3u);
    EXPECT_EQ(q->item(0).scenarioId, s2);
    EXPECT_EQ(q->item(1).scenarioId, id);
    EXPECT_EQ(q->item(2).scenarioId, s3);
    q->enqueue(tree, id, 2);  // again: a fresh arrival, not a second entry
    EXPECT_EQ(q->size(), 3u);
    EXPECT_EQ(q->find(tree, id), 2);
    EXPECT_EQ(q->find(tree, 99999), -1);
    q->moveUp(2);
    EXPECT_EQ(q->find(tree, id), 1);
    q->setPriority(1, 5);
    EXPECT_EQ(q->find(tree, id), 0);
    EXPECT_EQ(q->priority(0), 5);
    EXPECT_THROW(q->item(3), IException);
    EXPECT_THROW(q->enqueue(tree, 424242), IException);
}

TEST_F(ResultQueueTest, QueueEntriesWithModeAndOutcomeSurviveReopen)
{
    Id s2 = p->getTree(tree)->createScenario("S2");
    Id s3 = p->getTree(tree)->createScenario("S3");
    auto q = p->getQueue();
    q->enqueue(tree, id, 3, 0);  // super best case
    q->enqueue(tree, s2, 2, 2);
    q->enqueue(tree, s3, 1);
    auto tracker = q->start(tree, id);
    tracker->requestAbort();
    q->stop(tree, id);
    EXPECT_EQ(q->getProgress(tree, id), nullptr);
    EXPECT_EQ(q->outcome(0), QueueOutcome::CANCELLED);
    q->start(tree, s2);
    q->setOutcome(1, QueueOutcome::FAILED);
    q->stop(tree, s2);
    q->start(tree, s3);  // still running when the process ends
    q.reset();
    reopen();  // no push: queue changes are written at once

    q = p->getQueue();
    ASSERT_EQ(q->size(), 3u);
    EXPECT_EQ(q->item(0).scenarioId, id);
    EXPECT_EQ(q->runMode(0), 0);
    EXPECT_EQ(q->outcome(0), QueueOutcome::CANCELLED);
    EXPECT_EQ(q->runMode(1), 2);
    EXPECT_EQ(q->outcome(1), QueueOutcome::FAILED);
    EXPECT_EQ(q->outcome(2), QueueOutcome::WAITING);
    EXPECT_EQ(q->runMode(2), RUN_MODE_UNSET);
    EXPECT_EQ(q->item(2).priority, 1);
}

TEST_F(ResultQueueTest, ErasingAScenarioRemovesItsEntryUnlessItRuns)
{
    auto q = p->getQueue();
    q->enqueue(tree, id);
    q->start(tree, id);
    EXPECT_FALSE(eraseScenario(p, {tree, id}));
    q->stop(tree, id);
    EXPECT_TRUE(eraseScenario(p, {tree, id}));
    EXPECT_EQ(q->size(), 0u);
}

TEST(ProgressTest, StepsRangesAndAbort)
{
    double last = -1;
    ProgressCallbacks cb;
    cb.progress = [&](void*, double v) { last = v; };
    auto pr = createProgress(cb);
    pr->setSteps(4);
    pr->step();
    EXPECT_DOUBLE_EQ(pr->getValue(), 0.25);
    EXPECT_DOUBLE_EQ(last, 0.25);
    pr->step(3);
    EXPECT_DOUBLE_EQ(pr->getValue(), 1.0);
    pr->reset();
    EXPECT_EQ(pr->getValue(), 0.0);
    pr->setSteps(0);
    pr->setRange(10, 20);
    pr->step(5);
    EXPECT_DOUBLE_EQ(pr->getValue(), 0.5);
    pr->setInfo("working");
    EXPECT_EQ(pr->snapshot().info, "working");
    EXPECT_FALSE(pr->aborted());
    pr->requestAbort();
    EXPECT_TRUE(pr->isAbortRequested());
    EXPECT_TRUE(pr->aborted());
    pr->setThrowOnAbortion(true);
    try {
        pr->aborted();
        ADD_FAILURE();
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::ABORTED);
    }
    EXPECT_EQ(pr->question("?"), 0);
}

}  // namespace
