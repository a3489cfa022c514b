/*
 * Covers the results of scenarios, the queue that runs them and the progress object that reports
 * on a run. A shared fixture builds a project with one model and one scenario; tests change it,
 * reopen the file and compare what was kept. Queue changes are written at once, but a result stays
 * unpublished until it or the project is pushed. The last tests check that rule by dropping,
 * discarding and replacing results, and by ending a child process before and after the push.
 * Handles taken from a project have to be released before it is reopened, or the test may look at
 * memory and not at the file.
 */
#include "TempProject.h"

#include <cmath>
#include <sys/wait.h>
#include <unistd.h>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

double inf() { return std::numeric_limits<double>::infinity(); }

// Members are destroyed in reverse order, so `p` goes before `dir` and the project is closed
// before its directory is removed. `p` has to stay declared after `dir`.
class ResultQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = createProject(path, "Pit");
        tree = p->createTree("Base");
        model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        grade = p->getModel(model)->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, std::vector<double>(24, 1)));
        // Has to be set before the first call of scenario(), which looks up `id` when it gets no
        // argument.
        id = p->getTree(tree)->createScenario("S1");
        scenario()->attachModel(model);
        scenario()->createPeriod();
        scenario()->push();
    }
    // 0 stands for the fixture's own scenario S1. The handle is looked up anew on each call, so
    // the helper still works after reopen() has replaced `p`.
    std::shared_ptr<IScenario> scenario(Id s = 0) { return p->getTree(tree)->getScenario(s ? s : id); }
    void reopen()
    {
        // The old project is released before the path is read, since reading an open path returns
        // the open project. Tests drop handles of their own, such as results and fields, before
        // they call this.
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
    // The result takes its number of periods from this argument; the scenario itself has only one.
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
    // No model has this id. The lookup answers with 0 and does not throw, unlike readIndicator
    // further down.
    EXPECT_EQ(r->getVariableId({model + 1000, ResultVariableType::MINED_BLOCK}), 0u);
    auto periods = r->getSurfaceIds(model);
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(p->getModel(model)->getSurface(periods[2])->getInfo().name, "S1.Period3");
    // The key counts periods from 1 and the list from 0, so period 2 is periods[1].
    EXPECT_EQ(r->getSurfaceId({model, ResultSurfaceType::PERIOD, 2}), periods[1]);
    Id topo = r->getSurfaceId({model});
    EXPECT_EQ(p->getModel(model)->getSurface(topo)->getInfo().name, "topography");
    EXPECT_TRUE(scenario()->hasVariable({model, mined}));

    std::vector<int32_t> values(24, 0);
    values[7] = 1;
    field->pushColumn(0, createColumn(values));
    ResultIndicatorKey npv{ResultIndicatorType::NPV};
    r->pushIndicator(npv, createColumn(std::vector<double>{1e6, 2e6, -inf()}));
    // The whole numbers are stored as DOUBLE, as the check after reopening shows. The fixture
    // creates no destination, so the 5 serves only as a part of the key, which must be given in
    // full again to read the indicator.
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
    // As long as the result exists its fields cannot be erased one by one; the call returns false
    // and changes nothing. eraseResult below removes them together.
    EXPECT_FALSE(p->getModel(model)->eraseVariable(mined));  // belongs to the result
    eraseResult(p, {tree, id});
    EXPECT_FALSE(hasResult(p, {tree, id}));
    EXPECT_EQ(scenario()->getResult(), nullptr);
    EXPECT_FALSE(p->getModel(model)->hasVariable(mined));
    EXPECT_FALSE(p->getModel(model)->hasSurface(period));
    // The topography can be found through the result but belongs to the model, so it stays, as
    // does the user's own field.
    EXPECT_TRUE(p->getModel(model)->hasSurface(topo));
    EXPECT_TRUE(p->getModel(model)->hasVariable(grade));
}

TEST_F(ResultQueueTest, CopyWithResultGetsItsOwnResultObjects)
{
    createResult(p, {tree, id}, 1);
    // The last argument asks for the result to be copied too; with false, as further down, the
    // copy has none.
    Id copy = copyScenario(p, {tree, id}, tree, true);
    auto a = scenario()->getResult();
    auto b = scenario(copy)->getResult();
    ASSERT_NE(b, nullptr);
    Id va = a->getVariableId({model, ResultVariableType::PERIOD_MINED});
    Id vb = b->getVariableId({model, ResultVariableType::PERIOD_MINED});
    EXPECT_NE(va, vb);
    EXPECT_EQ(p->getModel(model)->getVariable(vb)->getInfo().name, "S1 - copy Period Mined");
    EXPECT_EQ(scenario(copyScenario(p, {tree, id}, tree, false))->getResult(), nullptr);
    // The copy has fields of its own, named after the copy, so erasing the original's result must
    // leave them in place.
    eraseResult(p, {tree, id});
    EXPECT_TRUE(p->getModel(model)->hasVariable(vb));
}

TEST_F(ResultQueueTest, FieldsNeededByQueuedOrResultScenariosAreKept)
{
    auto s = scenario();
    // Makes the scenario refer to the field. The reference alone does not protect it: the field
    // can be erased again at the end, once the queue is empty.
    s->setEconomicId({1, 1, model}, grade);
    s->push();
    Id spare = p->getModel(model)->createVariable(oldb::testing::doubleField("spare", VariableType::OTHER, std::vector<double>(24, 0)));
    // The validity field is refused even with an empty queue, because the model itself depends on
    // it.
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
    // The default priority lies below 4, since S2 overtakes S1, which came earlier. S1 and S3 have
    // equal priority and keep their order of arrival.
    q->enqueue(tree, s3);
    EXPECT_EQ(q->size(), 3u);
    EXPECT_EQ(q->item(0).scenarioId, s2);
    EXPECT_EQ(q->item(1).scenarioId, id);
    EXPECT_EQ(q->item(2).scenarioId, s3);
    // The order becomes S2, S3, S1, which puts S1 at index 2. moveUp(2) then swaps it with S3 to
    // index 1, and priority 5 takes it past S2 to index 0.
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
    // The priorities 3, 2 and 1 fix the positions 0, 1 and 2, which the calls by index below rely
    // on.
    q->enqueue(tree, id, 3, 0);  // super best case
    q->enqueue(tree, s2, 2, 2);
    q->enqueue(tree, s3, 1);
    auto tracker = q->start(tree, id);
    tracker->requestAbort();
    // Stopping after a requested abort records CANCELLED. The next entry has no such request, so
    // the outcome set for it before its stop is kept.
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
    // The run cannot have survived the reopening, so its entry waits again and is not left marked
    // as running.
    EXPECT_EQ(q->outcome(2), QueueOutcome::WAITING);
    EXPECT_EQ(q->runMode(2), RUN_MODE_UNSET);
    EXPECT_EQ(q->item(2).priority, 1);
}

TEST_F(ResultQueueTest, ErasingAScenarioRemovesItsEntryUnlessItRuns)
{
    auto q = p->getQueue();
    q->enqueue(tree, id);
    q->start(tree, id);
    // A running scenario is refused with false. After the stop the same call succeeds and takes
    // the queue entry along.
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
    // One step of four gives 0.25, and the three steps below bring the value to 1.0. The callback
    // receives the same share that getValue returns.
    pr->step();
    EXPECT_DOUBLE_EQ(pr->getValue(), 0.25);
    EXPECT_DOUBLE_EQ(last, 0.25);
    pr->step(3);
    EXPECT_DOUBLE_EQ(pr->getValue(), 1.0);
    pr->reset();
    EXPECT_EQ(pr->getValue(), 0.0);
    // Ends the counting by steps so that the range applies: 5 on from the start of 10 to 20 is (15
    // - 10) / (20 - 10) = 0.5.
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
    // From here on aborted() throws ABORTED where it returned true before, so code that polls it
    // is left through the exception.
    pr->setThrowOnAbortion(true);
    try {
        pr->aborted();
        ADD_FAILURE();
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::ABORTED);
    }
    // No callback answers questions here, so the answer is 0.
    EXPECT_EQ(pr->question("?"), 0);
}

}  // namespace

namespace {

// A result is written whole before the file holds it: createResult, the writes of its
// fields, surfaces and indicators wait for the result's push (or the project's), which
// publishes all of it in one commit; until then the file keeps the earlier result.
class ResultPublicationTest : public ResultQueueTest {
protected:
    /// A result of `periods` periods whose mined field reads `mark` everywhere, with an
    /// NPV indicator of `mark` per period; published when `publish`.
    void writeResult(size_t periods, int32_t mark, bool publish)
    {
        auto s = scenario();
        // Takes the place of any earlier result as this process sees it, while the file still
        // holds the earlier one.
        s->createResult(periods);
        auto r = s->getResult();
        p->getModel(model)
            ->getVariable(r->getVariableId({model, ResultVariableType::MINED_BLOCK}))
            ->pushColumn(0, createColumn(std::vector<int32_t>(24, mark)));
        for (Id surface : r->getSurfaceIds(model))
            p->getModel(model)->getSurface(surface)->pushColumn(createColumn(std::vector<double>(12, double(mark))));
        r->pushIndicator({ResultIndicatorType::NPV}, createColumn(std::vector<double>(periods, double(mark))));
        // The mark goes into the processing time and the warning as well. storedMark reads it from
        // there and compares every other part with it, so a mixture of two results cannot pass.
        r->setSettings(ResultSettings(double(mark), {"mark " + std::to_string(mark)}));
        if (publish) r->push();
    }
    /// The mark of the stored result, checked whole: -1 without a result.
    int32_t storedMark()
    {
        auto r = scenario()->getResult();
        if (!r) return -1;
        const ResultInfo info = r->getInfo();
        const int32_t mark = int32_t(info.processingTime);
        EXPECT_EQ(info.warnings, std::vector<std::string>{"mark " + std::to_string(mark)});
        auto mined = p->getModel(model)->getVariable(r->getVariableId({model, ResultVariableType::MINED_BLOCK}))->readColumn(0);
        for (size_t i = 0; i < 24; ++i) EXPECT_EQ(std::get<int32_t>(mined->getData(i)), mark);
        const auto surfaces = r->getSurfaceIds(model);
        EXPECT_EQ(surfaces.size(), info.nPeriods);
        for (Id surface : surfaces)
            EXPECT_EQ(std::get<double>(p->getModel(model)->getSurface(surface)->readColumn()->getData(0)), double(mark));
        auto npv = r->readIndicator({ResultIndicatorType::NPV});
        EXPECT_EQ(npv->getInfo().size, info.nPeriods);
        for (size_t t = 0; t < npv->getInfo().size; ++t) EXPECT_EQ(std::get<double>(npv->getData(t)), double(mark));
        size_t resultFields = 0;
        for (Id v : p->getModel(model)->getVariableIds())
            resultFields += p->getModel(model)->getVariable(v)->getInfo().source == VariableSource::RESULT;
        // A result has 4 fields in the single model. Fields left behind by a replaced result would
        // raise the count, for example to 8.
        EXPECT_EQ(resultFields, 4u);
        return mark;
    }
};

TEST_F(ResultPublicationTest, TheFileHoldsTheEarlierResultUntilTheNewOneIsPushed)
{
    writeResult(2, 7, true);
    // Uses 3 periods against the earlier 2, so the numbers of surfaces and indicator values tell
    // the two results apart as well as the mark does.
    writeResult(3, 9, false);
    EXPECT_EQ(storedMark(), 9);  // the process sees the new one at once
    ASSERT_EQ(storedMark(), 9);
    reopen();  // not pushed: the file kept the earlier one
    EXPECT_EQ(storedMark(), 7);

    writeResult(3, 9, false);
    EXPECT_TRUE(discardResult(p, {tree, id}));
    // The first call dropped the unpublished result and found the stored one again; now nothing is
    // left to discard, so the answer is false.
    EXPECT_FALSE(discardResult(p, {tree, id}));
    EXPECT_EQ(storedMark(), 7);
    reopen();
    EXPECT_EQ(storedMark(), 7);

    writeResult(3, 9, false);
    EXPECT_THROW(compactProject(p), IException);  // its values live in the journal until then
    p->push();  // the project's push publishes it too
    compactProject(p);
    reopen();
    EXPECT_EQ(storedMark(), 9);

    // The result of a run in progress (a queue tracker) is the run's to publish.
    p->getQueue()->start(tree, id);
    writeResult(3, 10, false);
    p->push();
    reopen();
    EXPECT_EQ(storedMark(), 9);

    writeResult(2, 11, false);
    scenario()->eraseResult();  // neither the new nor the stored one stays
    reopen();
    EXPECT_EQ(storedMark(), -1);
}

TEST_F(ResultPublicationTest, AKillBeforeThePushLeavesTheEarlierResultAndAfterItTheNewOne)
{
    writeResult(2, 7, true);
    // The project is closed before the fork, so that parent and child each open the file
    // themselves and share no open file or library state.
    p.reset();
    // The order matters: the pass without a push leaves mark 7 in the file, which the second pass
    // starts from. The other way round, the pass without a push would find 9.
    for (bool publish : {false, true}) {
        SCOPED_TRACE(publish);
        pid_t child = ::fork();
        if (child == 0) {
            p = readProject(path);
            writeResult(3, 9, publish);
            ::_exit(0);  // dies without closing: only the journal holds what was written
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // Opening after the child has ended must recover the state of the last publication: 7 if
        // the child did not push, 9 if it did.
        p = readProject(path);
        EXPECT_EQ(storedMark(), publish ? 9 : 7);
        p.reset();
    }
}

}  // namespace
