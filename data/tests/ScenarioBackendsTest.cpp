// The scenario state with the back-ends of its parameter tables: building them, the
// forwarders, the sections of the validation chain they decide, and the run mode.

#include "data/ConstraintsOperational.h"
#include "data/ConstraintsRanges.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioWrapper.h"

#include "testsupport/fixtures/RunFixture.h"
#include "testsupport/fixtures/TablesTest.h"

#include <cmath>
#include <functional>

using fixtures::kInf;
using fixtures::TablesTest;
using fixtures::Warnings;
using oldb::Id;
using S = ScenarioData::Status;
using Column = ConstraintsOperational::Column;

// Drives a ScenarioData over a fixture project and compares its answers with what the database
// holds, read back through stored(). One test asks before the back-ends exist, two work on built
// back-ends by rebuilding them or by breaking and repairing one section at a time, and one asks
// after the stored scenario has been erased. The last test sets and lifts limits in turn and
// watches isUnconstrained(). Rows count from zero in the calls, while the database keys of the
// open scenario begin with 1 for row 0 and 3 for row 1.
TEST_F(TablesTest, ForwardersBeforeTheBackEndsAreBuilt)
{
    // Constructed directly instead of through the fixture's scenario() helper, which hands out a
    // scenario that is already loaded. This gives a state with a database behind it but no
    // back-ends yet.
    ScenarioData s(nullptr, project->getDatabase(), fx.tree, fx.open);
    ASSERT_FALSE(s.isLoaded());
    const Id m = fx.model, v = fx.au, d = fx.plant;
    EXPECT_FALSE(s.getOperational(m));
    EXPECT_FALSE(s.isProductionReady());

    EXPECT_EQ(s.averageFlags(0, true), Qt::ItemFlags());
    EXPECT_TRUE(s.averageVariables(m).empty());
    EXPECT_FALSE(s.isAverageVariableValid(m, fx.cu));
    EXPECT_FALSE(s.isAverageRangeValid(0, 0, d, m, v, false));
    // Without a back-end a maximum reads as +infinity and a minimum as -infinity, the same values
    // that lift a limit in the run mode test, so a comparison against them finds no bound.
    EXPECT_EQ(s.averageMaximum(0, 0, d, m, v, false), kInf);
    EXPECT_EQ(s.averageMinimum(0, 0, d, m, v, false), -kInf);
    EXPECT_FALSE(s.isAverageRecoveryValid(false, fx.dump, m, v));
    EXPECT_EQ(s.averageToolTip(0, 0, d, m, v, 0, false), "");
    EXPECT_EQ(s.averageWeightVariable(0, 0, d, m, v), 0u);
    EXPECT_TRUE(s.averageVariableNames(m).isEmpty());
    EXPECT_EQ(s.averageWeightVariableName(0, 0, d, m, v), "");
    EXPECT_EQ(s.economicValueVariable(0, d, m), 0u);
    EXPECT_EQ(s.economicFlags(0, d, m, true), Qt::ItemFlags());
    EXPECT_FALSE(s.isEconomicValueValid(0, d, m));
    EXPECT_TRUE(s.economicVariableNames(m).isEmpty());
    EXPECT_EQ(s.economicValueName(0, d, m), "");
    EXPECT_EQ(s.economicToolTip(0, d, m), "");
    EXPECT_FALSE(s.isProductionValid());
    EXPECT_EQ(s.productionFlags(0, 0, d, true), Qt::ItemFlags());
    EXPECT_EQ(s.productionToolTip(0, false, d), "");
    // A capacity is neutral at -infinity, not at +infinity like a maximum: it stands for no
    // capacity entered, and production counts as neither valid nor complete.
    EXPECT_EQ(s.productionCapacity(0, 0, d), -kInf);
    EXPECT_FALSE(s.isProductionComplete());
    EXPECT_EQ(s.sumFlags(0, true), Qt::ItemFlags());
    EXPECT_TRUE(s.sumVariables(m).empty());
    EXPECT_FALSE(s.isSumVariableValid(m, fx.cu));
    EXPECT_FALSE(s.isSumRangeValid(0, 0, d, m, fx.zinc, false));
    EXPECT_EQ(s.sumMaximum(0, 0, d, m, fx.zinc, false), kInf);
    EXPECT_EQ(s.sumMinimum(0, 0, d, m, fx.zinc, false), -kInf);
    EXPECT_TRUE(s.sumVariableNames(m).isEmpty());
    EXPECT_EQ(s.sumToolTip(0, 0, d, m, fx.zinc, 0, false), "");

    // The writes do nothing.
    s.setAverageMaximum(0, 0, d, m, v, false, 1.0);
    s.setAverageMinimum(0, 0, d, m, v, false, 1.0);
    s.setAverageWeightVariable(0, 0, d, m, v, fx.cu);
    s.setEconomicValue(0, d, m, fx.ev10);
    s.recheckEconomicValue(0, d, m, false);
    s.refreshProduction();
    s.setProductionCapacity(0, 0, d, 1.0);
    s.setSumMaximum(0, 0, d, m, fx.zinc, false, 1.0);
    s.setSumMinimum(0, 0, d, m, fx.zinc, false, 1.0);
    // Row 0 lies under key 1, so these are cells the writes above aimed at. Had they gone through,
    // the first would hold fx.ev10 and the second 1.0.
    EXPECT_EQ(stored(fx.open)->getEconomicId({1, d, m}), fx.ev1);
    EXPECT_EQ(stored(fx.open)->getProduction({1, oldb::RouteType::DESTINATION, d}), 50000.0);
}

TEST_F(TablesTest, BuildingAndRebuildingTheBackEnds)
{
    SharedScenario s = scenario(fx.open);
    ASSERT_TRUE(s->isLoaded());
    EXPECT_TRUE(s->isProductionReady());
    // Kept for the comparison after the rebuild. While this pointer holds the old back-end, a new
    // one cannot take over its address and look equal.
    QSharedPointer<ConstraintsOperational> first = s->getOperational(fx.model);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent(), s.data());
    // An id that belongs to no model gives a null pointer, so callers have to test the result.
    EXPECT_FALSE(s->getOperational(9999));

    // A second model gets a back-end of its own once the back-ends are built again.
    auto database = project->getDatabase()->project;
    const Id second = oldb::createModel(database, "Second", oldb::createGrid(oldb::testing::smallGrid()));
    s->addModel(QSharedPointer<ModelFileWrapper>::create(nullptr, project->getDatabase(), second));
    s->resetConstraints();
    EXPECT_TRUE(s->isLoaded());
    ASSERT_TRUE(s->getOperational(second));
    EXPECT_NE(s->getOperational(fx.model), first) << "rebuilt";
    s->getOperational(second)->setValue(Column::MiningWidth, 1, 12.0);
    EXPECT_EQ(stored(fx.open)->getOperationalConstraintSettings({3, second}).miningWidth, 12.0);
    // Both models have settings under the same leading key 3. The edit must reach its own model
    // only: 12.0 for the second, still 0.0 for the first.
    EXPECT_EQ(stored(fx.open)->getOperationalConstraintSettings({3, fx.model}).miningWidth, 0.0);

    // Each rebuilt back-end is wired: an edit stamps the scenario as modified.
    s->saveScenario();
    s->getOperational(second)->setValue(Column::MiningWidth, 1, 14.0);
    EXPECT_TRUE(s->isModified());
}

TEST_F(TablesTest, EditsMakeASectionInvalidThenValid)
{
    SharedScenario s = scenario(fx.open);
    // The cases count on starting from Ready, because a fault in an earlier section would hide the
    // one under test.
    s->updatedGeneral(true);
    ASSERT_EQ(s->getStatus(), S::Ready);
    const Id m = fx.model;
    QSharedPointer<ConstraintsOperational> op = s->getOperational(m);

    // breakIt has to leave the named section as the first fault, and fixIt has to bring the
    // scenario all the way back to Ready, since the next case starts from the state this one
    // leaves.
    struct Case {
        const char* name;
        S invalid;
        std::function<void()> breakIt, fixIt;
    };
    // The average case crosses its range, minimum 2.0 over maximum 1.0, and the repair lowers only
    // the minimum to 0.5. The sum case stores NaN as a minimum and repairs it with 0.0.
    const Case cases[] = {
        {"production",
         S::InvalidProduction,
         [&] {
             // Clearing rows 0 to 2 of the plant leaves production without a usable capacity. The
             // repair does not touch the plant: 20000 for the mill in row 1 alone is enough to
             // make the section valid again.
             for (int row = 0; row < 3; ++row)
                 s->setProductionCapacity(row, 0, fx.plant, -kInf);
         },
         [&] { s->setProductionCapacity(1, 0, fx.mill, 20000.0); }},
        {"average", S::InvalidAverage,
         [&] { s->setAverageMinimum(1, 1, fx.mills, m, fx.cu, true, 2.0), s->setAverageMaximum(1, 1, fx.mills, m, fx.cu, true, 1.0); },
         [&] { s->setAverageMinimum(1, 1, fx.mills, m, fx.cu, true, 0.5); }},
        {"sum", S::InvalidSum, [&] { s->setSumMinimum(2, 0, fx.dump, m, fx.silver, false, std::nan("")); },
         [&] { s->setSumMinimum(2, 0, fx.dump, m, fx.silver, false, 0.0); }},
        {"surface limits",
         S::InvalidSurfaceLimits,
         [&] {
             // A surface the scenario does not have, stored behind the back-end's back:
             // a surface-limits fault, not a geometric one.
             oldb::OperationalConstraintSettings r = stored(fx.open)->getOperationalConstraintSettings({3, m});
             // The surface goes straight into the stored settings of row 1, because the test needs
             // an id that the scenario cannot resolve.
             r.forceMiningId = fx.foreignSurface;
             stored(fx.open)->setOperationalConstraintSettings({3, m}, r);
             // An ordinary edit in another row, row 0, after which the status has to show the
             // fault planted in row 1. The repair enters no value; updatedSurfaceLimis() alone has
             // to lead back to Ready.
             op->setValue(Column::MiningWidth, 0, 10.0);
         },
         [&] { s->updatedSurfaceLimis(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so a signal from the previous repair cannot pass for one
        // from this break.
        QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
        c.breakIt();
        EXPECT_EQ(s->getStatus(), c.invalid);
        ASSERT_FALSE(statuses.isEmpty());
        // One break may send several signals, as with the three capacity edits, so only the last
        // has to carry the final status.
        EXPECT_EQ(statuses.last().at(0).toInt(), int(c.invalid));
        EXPECT_FALSE(s->isRunAllowed());
        // The whole chain from the start stops at the same section.
        s->updatedGeneral(true);
        EXPECT_EQ(s->getStatus(), c.invalid);
        c.fixIt();
        EXPECT_EQ(s->getStatus(), S::Ready);
    }
}

// The scenario is loaded first and erased afterwards, so the back-ends exist but have no stored
// scenario to read. The answers must be the same neutral ones as before the back-ends are built.
TEST_F(TablesTest, AScenarioThatCannotBeReadAnswersNeutralValuesAndWarnsOnce)
{
    SharedScenario s = scenario(fx.open);
    Warnings warnings(s.data());
    ASSERT_TRUE(oldb::eraseScenario(project->getDatabase()->project, {fx.tree, fx.open}));
    const Id m = fx.model;
    EXPECT_EQ(s->economicValueVariable(0, fx.plant, m), 0u);
    EXPECT_FALSE(s->isEconomicValueValid(0, fx.plant, m));
    EXPECT_EQ(s->averageMinimum(0, 0, fx.plant, m, fx.au, false), -kInf);
    EXPECT_EQ(s->sumMaximum(0, 0, fx.plant, m, fx.zinc, false), kInf);
    EXPECT_EQ(s->averageWeightVariable(0, 0, fx.plant, m, fx.au), 0u);
    EXPECT_FALSE(s->isProductionComplete());
    // The back-end itself is still handed out, so this call may go through the pointer; it just
    // has no rows.
    EXPECT_EQ(s->getOperational(m)->rowCount(), 0);
    // The writes and the two calls after them run into the same missing scenario and must not add
    // warnings of their own.
    s->setEconomicValue(0, fx.plant, m, fx.ev2);
    s->setAverageMaximum(0, 0, fx.plant, m, fx.au, false, 1.0);
    s->setSumMinimum(0, 0, fx.plant, m, fx.zinc, false, 1.0);
    s->setProductionCapacity(0, 0, fx.plant, 1.0);
    s->addPeriodRange();
    s->updatedSurfaceLimis();
    // Stops the test when nothing was reported, since title() needs a warning to read.
    ASSERT_GE(warnings.count(), 1);
    EXPECT_EQ(warnings.title(), "Error get periods: ");
    EXPECT_EQ(warnings.count(), 1) << "not one box per cell";
}

// ---------------------------------------------------------------- run mode

namespace {

// Keeps the super best scenario open, which starts without limits, and a surface that the cases
// can assign as a limit.
class UnconstrainedTest : public ::testing::Test {
protected:
    UnconstrainedTest() : project(new ProjectData(nullptr, fx.qpath()))
    {
        EXPECT_TRUE(project->openProject());
        s = project->getScenario(fx.tree, fx.superBest);
        // The surface has one value for each of the NX by NY cells, and belongs to the model whose
        // back-end will refer to it.
        surface = oldb::createSurface(project->getDatabase()->project, fx.model,
                                      oldb::createTemporarySurface("Floor", size_t(fx.NX * fx.NY), 40.0));
    }

    // Declared before the project because the constructor opens the project at this fixture's
    // path; members are built in this order and destroyed in reverse.
    fixtures::RunFixture fx;
    QSharedPointer<ProjectData> project;
    SharedScenario s;
    Id surface = 0;
};

}  // namespace

TEST_F(UnconstrainedTest, EachLimitAloneMakesAScenarioConstrained)
{
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->isUnconstrained());
    QSharedPointer<ConstraintsOperational> op = s->getOperational(fx.model);
    ASSERT_TRUE(op);
    const Id m = fx.model, g = fx.grade, plant = fx.plant;
    struct Case {
        const char* name;
        std::function<void()> limit, lift;
    };
    // What counts as no limit depends on the column: 0 for widths, lengths, surface ids and the
    // weight field, +infinity for the vertical advance and maximums, -infinity for minimums.
    // Lifting the mining width clears the length as well, so that no length stays behind to spoil
    // the next case.
    const Case cases[] = {
        {"mining width", [&] { op->setValue(Column::MiningWidth, 0, 20); },
         [&] { op->setValue(Column::MiningWidth, 0, 0), op->setValue(Column::MiningLength, 0, 0); }},
        {"mining length", [&] { op->setValue(Column::MiningLength, 0, 20); },
         [&] { op->setValue(Column::MiningLength, 0, 0); }},
        {"bottom width", [&] { op->setValue(Column::BottomWidth, 0, 20); },
         [&] { op->setValue(Column::BottomWidth, 0, 0); }},
        {"vertical advance", [&] { op->setValue(Column::VerticalAdvance, 0, 30); },
         [&] { op->setValue(Column::VerticalAdvance, 0, kInf); }},
        {"force surface", [&] { op->setSurface(Column::ForceMining, 0, surface); },
         [&] { op->setSurface(Column::ForceMining, 0, 0); }},
        {"restrict surface", [&] { op->setSurface(Column::RestrictMining, 0, surface); },
         [&] { op->setSurface(Column::RestrictMining, 0, 0); }},
        {"average minimum", [&] { s->setAverageMinimum(0, 0, plant, m, g, false, 0.5); },
         [&] { s->setAverageMinimum(0, 0, plant, m, g, false, -kInf); }},
        {"average simulations maximum", [&] { s->setAverageMaximum(0, 0, plant, m, g, true, 1.5); },
         [&] { s->setAverageMaximum(0, 0, plant, m, g, true, kInf); }},
        {"average weight", [&] { s->setAverageWeightVariable(0, 0, plant, m, g, g); },
         [&] { s->setAverageWeightVariable(0, 0, plant, m, g, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.limit();
        EXPECT_FALSE(s->isUnconstrained());
        c.lift();
        // Besides testing the lift, this shows that the next limit will again be the only one.
        EXPECT_TRUE(s->isUnconstrained());
    }

    // A sum limit on a group, with a field and a group made for it.
    auto database = project->getDatabase()->project;
    const Id tonnes = database->getModel(m)->createVariable(
        oldb::createTemporaryVariable("T", oldb::VariableType::SUM, 1, oldb::DataType::DOUBLE,
                                      size_t(fixtures::RunFixture::kBlocks)));
    const Id group = s->getScenarioWrapper()->createGroup("Both");
    s->getScenarioWrapper()->addGroupDestination(group, fx.plant);
    s->getScenarioWrapper()->addGroupDestination(group, fx.dump);
    // A new field and a new group are no limits by themselves, so the change below comes from the
    // maximum.
    ASSERT_TRUE(s->isUnconstrained());
    // The second argument is 1 with the group's id here and 0 with the dump's id below.
    s->setSumMaximum(0, 1, group, m, tonnes, false, 1e6);
    EXPECT_FALSE(s->isUnconstrained());
    s->setSumMaximum(0, 1, group, m, tonnes, false, kInf);
    // The group's maximum was lifted just before, so this minimum of 10.0 on a single destination
    // has to make the difference alone.
    s->setSumMinimum(0, 0, fx.dump, m, tonnes, true, 10.0);
    EXPECT_FALSE(s->isUnconstrained());
    s->setSumMinimum(0, 0, fx.dump, m, tonnes, true, -kInf);
    EXPECT_TRUE(s->isUnconstrained());

    // A surface stored for a model the scenario state has no back-end for still counts.
    const Id other = oldb::createModel(database, "Other", oldb::createGrid(oldb::testing::smallGrid()));
    // Added through the wrapper, not through the scenario's own addModel(), and without a rebuild,
    // which is why getOperational() finds nothing for it.
    s->getScenarioWrapper()->addModel(other);
    ASSERT_FALSE(s->getOperational(other));
    oldb::OperationalConstraintSettings wide;
    wide.bottomWidth = 50;
    // The bottom width of 50 is now the one limit left, and it can be found only by looking at the
    // stored settings, not at the back-ends.
    s->getScenarioWrapper()->getScenario()->setOperationalConstraintSettings({1, other}, wide);
    EXPECT_FALSE(s->isUnconstrained());
}
