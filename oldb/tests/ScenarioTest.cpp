/*
 * Exercises scenarios against a real project file: defaults, period ranges, attached destinations,
 * validation, copies and erasure. The fixture builds a small project and keeps the ids of what it
 * made, and each test fetches scenario handles through those ids. Handles to one scenario share
 * its pending edits; push() writes them, fetch() drops them, and reopen() reads the project back
 * from disk to show what was stored. The validation cases start from one runnable scenario and
 * change one aspect at a time, comparing the first error word for word. The last test builds its
 * own, larger project because its limit depends on the number of blocks.
 */
#include "TempProject.h"

#include <cmath>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

// Stands for "no limit" in the settings below. The sign matters: unset process capacities and
// recoveries read as -inf, unset dump and group capacities as +inf.
constexpr double inf = std::numeric_limits<double>::infinity();

// Gives every test a fresh project with one tree, one model, a process, a dump and an empty
// scenario. Nothing is attached to the scenario yet, so a test attaches what it needs.
class ScenarioTest : public ::testing::Test {
protected:
    // The path is already set by its member initializer when this runs. The model and tree must
    // exist before the variables and the scenario, which are created through them.
    void SetUp() override
    {
        p = createProject(path, "Pit");
        tree = p->createTree("Base");
        model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        mill = p->createDestination("Mill", DestinationType::PROCESS);
        dump = p->createDestination("Dump", DestinationType::DUMP);
        // One value per block: the columns pushed here must be as long as the small grid has
        // blocks, 24.
        std::vector<double> v(24, 1.0);
        // Marks all 24 blocks as valid by storing 1 in the model's built-in validity variable.
        p->getModel(model)->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::vector<int32_t>(24, 1)));
        grade = p->getModel(model)->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, v));
        // Both economic fields hold the same values, so tests tell them apart by id alone. Two are
        // needed because the process and the dump each refer to their own field.
        value = p->getModel(model)->createVariable(oldb::testing::doubleField("Value", VariableType::ECONOMIC, v));
        value2 = p->getModel(model)->createVariable(oldb::testing::doubleField("Value dump", VariableType::ECONOMIC, v));
        id = p->getTree(tree)->createScenario("S1");
    }
    // Looks the scenario up through the current project on every call, so it also works after
    // reopen() has replaced that project.
    std::shared_ptr<IScenario> scenario() { return p->getTree(tree)->getScenario(id); }
    // Shows what really reached the file. Tests that hold a scenario handle in a variable release
    // it first, because a handle belongs to the project that is being closed.
    void reopen()
    {
        // Lets go of the old project before the same file is read again; assigning directly would
        // open the file while the old handle is still held.
        p.reset();
        p = readProject(path);
    }

    // Must stay declared before the path, whose initializer calls it. Members are destroyed in
    // reverse order, so the project handle also goes before the directory.
    TempDir dir;
    std::string path = dir.file("pit.h5");
    P p;
    // Set in SetUp and still valid after reopen(), since the file keeps the ids.
    Id tree, model, mill, dump, grade, value, value2, id;
};

TEST_F(ScenarioTest, NewScenarioIsEmptyWithDocumentedDefaults)
{
    auto s = scenario();
    ScenarioInfo info = s->getInfo();
    EXPECT_EQ(info.name, "S1");
    EXPECT_EQ(info.description, "");
    EXPECT_FALSE(info.hasResult);
    EXPECT_TRUE(s->getModelIds().empty());
    EXPECT_TRUE(s->getDestinationIds().empty());
    EXPECT_TRUE(s->getGroupIds().empty());
    EXPECT_TRUE(s->getPeriodFroms().empty());
    EXPECT_EQ(s->getResult(), nullptr);

    // Called without settings, this creates a range and returns the period it starts at, which is
    // 1 for the first.
    Period from = s->createPeriod();
    EXPECT_EQ(from, 1u);
    // The default depends on the kind of destination: a process without a capacity reads as -inf,
    // a dump as +inf. Neither is attached to the scenario here, and the lookup still answers
    // instead of throwing.
    EXPECT_EQ(s->getProduction({1, RouteType::DESTINATION, mill}), -inf);
    EXPECT_EQ(s->getProduction({1, RouteType::DESTINATION, dump}), inf);
    // No group 999 exists; an unknown group reads as unlimited and is not an error.
    EXPECT_EQ(s->getProduction({1, RouteType::GROUP, 999}), inf);
    EXPECT_FALSE(s->hasEconomic({1, mill, model}));
    // An id of 0 means that no field is set, matching the false from hasEconomic() above.
    EXPECT_EQ(s->getEconomicId({1, mill, model}), 0u);
    EXPECT_EQ(s->getStockPileSettings(mill).stockLimit, inf);
    RecoverySettings r = s->getRecoverySettings({mill, model, grade});
    EXPECT_EQ(r.value, -inf);
    EXPECT_EQ(r.variableId, 0u);
    OperationalConstraintSettings o = s->getOperationalConstraintSettings({1, model});
    EXPECT_EQ(o.miningWidth, 0.0);
    EXPECT_EQ(o.verticalAdvance, inf);
    EXPECT_EQ(o.restrictMiningId, 0u);
    EconomicSettings e = s->getEconomicSettings();
    EXPECT_EQ(e.discountRate, 0.0);
    EXPECT_EQ(e.miningCost, 0.0);
    ReportsSettings rep = s->getReportsSettings();
    EXPECT_TRUE(rep.fileSurfaces);
    EXPECT_EQ(rep.fileBlocks, FileType::MINED);
    EXPECT_FALSE(s->hasPredefinedDestinations(model));
    // Constraints have no default to fall back on: unlike the getters above, these two throw
    // NOT_FOUND when nothing is stored. Wrapping the calls lets one loop check the error code of
    // both.
    for (auto call : {std::function<void()>([&] { s->getAverageConstraintSettings({1, RouteType::DESTINATION, mill, model, grade}); }),
                      std::function<void()>([&] { s->getSumConstraintSettings({1, RouteType::DESTINATION, mill, model, grade}); })}) {
        try {
            call();
            // Reached only if the call returned normally, so a getter that silently gave a default
            // would be reported.
            ADD_FAILURE();
        } catch (const IException& ex) {
            EXPECT_EQ(ex.code(), ErrorCode::NOT_FOUND);
        }
    }
}

TEST_F(ScenarioTest, ConfigurationFollowsTheProjectUntilEdited)
{
    EXPECT_EQ(p->getConfigurationSettings(model).densityValue, 2.5);
    EXPECT_EQ(p->getConfigurationSettings(model).slopeValue, 45.0);
    // The scenario has no configuration of its own yet, so the next check sees the project's 2.7
    // through it.
    p->setConfigurationSettings(model, ConfigurationSettings(2.7, 0, 50, 0));
    EXPECT_EQ(scenario()->getConfigurationSettings(model).densityValue, 2.7);
    // From here the scenario has its own record, and the project's values no longer show through.
    scenario()->setConfigurationSettings(model, ConfigurationSettings(3.0, 0, 40, 0));
    EXPECT_EQ(scenario()->getConfigurationSettings(model).densityValue, 3.0);
    // Project and scenario settings are saved separately: this call stores the model's, push() the
    // scenario's. Both are needed before reopen(), or one of the slopes checked below would be
    // lost.
    updateModel(p, model);
    scenario()->push();
    reopen();
    EXPECT_EQ(p->getConfigurationSettings(model).slopeValue, 50.0);
    EXPECT_EQ(scenario()->getConfigurationSettings(model).slopeValue, 40.0);
}

// Writes one or more records of each kind, pushes, reopens and reads them back. A new kind of
// record belongs in both halves, with values that differ from its defaults so that a lost record
// is noticed.
TEST_F(ScenarioTest, EveryRecordRoundTripsThroughTheFile)
{
    auto s = scenario();
    // The line break checks that text is kept as is, and the all-ones time limit that no bits of
    // the 64-bit value are lost.
    s->setSettings(ScenarioSettings("S1 renamed", "long\ndescription", ~uint64_t(0)));
    s->attachModel(model);
    s->attachDestination(mill);
    s->attachDestination(dump);
    s->attachDestination(mill);  // twice: no change
    Id g = s->createGroup(GroupSettings("Total"));
    s->attachGroupDestination({g, mill});
    s->attachGroupDestination({g, dump});
    // Ends at period 3, so it covers 1 to 3, and the open range created next starts at 4. The keys
    // below therefore use 1 and 4, the first periods of the two ranges.
    s->createPeriod(PeriodSettings(3, 1.0, "first"));
    s->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 0.25, "rest"));
    s->setProduction({1, RouteType::DESTINATION, mill}, 5e6);
    s->setProduction({4, RouteType::GROUP, g}, 7e6);
    s->setEconomicId({1, mill, model}, value);
    s->setEconomicId({4, dump, model}, value2);
    AverageConstraintSettings a;
    a.averageMin = 0.2;
    // Only the minimum and the weight field are changed; the other members keep the defaults of
    // the struct.
    a.weightId = value;
    s->setAverageConstraintSettings({1, RouteType::DESTINATION, mill, model, grade}, a);
    SumConstraintSettings sum;
    sum.averageMax = 1000;
    s->setSumConstraintSettings({4, RouteType::GROUP, g, model, grade}, sum);
    OperationalConstraintSettings o;
    o.miningWidth = 40;
    o.verticalAdvance = 60;
    s->setOperationalConstraintSettings({1, model}, o);
    s->setEconomicSettings(EconomicSettings(0.08, 0, 1.5, 2.0));
    s->setReportsSettings(ReportsSettings(false, FileType::ALL, true, false));
    s->setStockPileSettings(mill, StockPileSettings(1e6));
    s->setRecoverySettings({mill, model, grade}, RecoverySettings(0.9));
    s->setPredefinedDestinationsId(model, grade);
    s->push();
    // Drops the handle into the old project before reopen() closes it.
    s.reset();
    reopen();

    s = scenario();
    EXPECT_EQ(s->getInfo().name, "S1 renamed");
    EXPECT_EQ(s->getInfo().description, "long\ndescription");
    EXPECT_EQ(s->getInfo().timeLimit, ~uint64_t(0));
    EXPECT_EQ(s->getModelIds(), std::vector<Id>{model});
    // Ids come back in the order they were attached, and the second attach of the mill left no
    // duplicate.
    EXPECT_EQ(s->getDestinationIds(), (std::vector<Id>{mill, dump}));
    EXPECT_EQ(s->getGroupIds(), std::vector<Id>{g});
    EXPECT_EQ(s->getGroupSettings(g).name, "Total");
    EXPECT_EQ(s->getGroupDestinationIds(g), (std::vector<Id>{mill, dump}));
    EXPECT_EQ(s->getPeriodFroms(), (std::vector<Period>{1, 4}));
    EXPECT_EQ(s->getPeriodSettings(2).description, "first");  // a period inside a range
    // Period 40 lies in the open range that starts at 4.
    EXPECT_EQ(s->getPeriodSettings(40).timeframe, 0.25);
    EXPECT_EQ(s->getProduction({1, RouteType::DESTINATION, mill}), 5e6);
    // Stored under period 1 but readable for any period of the range 1 to 3, so period 3 gives the
    // same value.
    EXPECT_EQ(s->getProduction({3, RouteType::DESTINATION, mill}), 5e6);
    EXPECT_EQ(s->getProduction({4, RouteType::GROUP, g}), 7e6);
    EXPECT_EQ(s->getEconomicId({1, mill, model}), value);
    EXPECT_EQ(s->getEconomicId({4, dump, model}), value2);
    EXPECT_EQ(s->getAverageConstraintSettings({1, RouteType::DESTINATION, mill, model, grade}).weightId, value);
    EXPECT_EQ(s->getAverageConstraintSettings({1, RouteType::DESTINATION, mill, model, grade}).averageMin, 0.2);
    EXPECT_EQ(s->getSumConstraintSettings({4, RouteType::GROUP, g, model, grade}).averageMax, 1000);
    // Never set above, so this is the struct's default, which must survive the file along with the
    // values that were set.
    EXPECT_EQ(s->getSumConstraintSettings({4, RouteType::GROUP, g, model, grade}).penaltyMin, 1000000.0);
    EXPECT_EQ(s->getOperationalConstraintSettings({2, model}).miningWidth, 40);
    // Period 2 above falls in the range 1 to 3 and finds its record; the range from 4 has none and
    // reads as the default.
    EXPECT_EQ(s->getOperationalConstraintSettings({4, model}).verticalAdvance, inf);
    EXPECT_EQ(s->getEconomicSettings().discountRate, 0.08);
    EXPECT_EQ(s->getReportsSettings().fileBlocks, FileType::ALL);
    EXPECT_FALSE(s->getReportsSettings().visualizationModel);
    EXPECT_EQ(s->getStockPileSettings(mill).stockLimit, 1e6);
    EXPECT_EQ(s->getRecoverySettings({mill, model, grade}).value, 0.9);
    EXPECT_EQ(s->getPredefinedDestinationsId(model), grade);
    // True for a field the scenario's records refer to, not for every field of an attached model:
    // the validity variable exists in the model, but no record here names it.
    EXPECT_TRUE(s->hasVariable({model, grade}));
    EXPECT_FALSE(s->hasVariable({model, IModel::IS_VALID_ID}));
}

TEST_F(ScenarioTest, EntriesFollowTheirRangeAndGoWithIt)
{
    auto s = scenario();
    // The ranges become 1 to 2, 3 to 5, and 6 onwards; each new one starts right after the end of
    // the last.
    s->createPeriod(PeriodSettings(2));
    s->createPeriod(PeriodSettings(5));
    s->createPeriod(PeriodSettings(UNDEFINED_PERIOD));
    EXPECT_EQ(s->getPeriodFroms(), (std::vector<Period>{1, 3, 6}));
    s->setProduction({6, RouteType::DESTINATION, mill}, 42);
    // Moving the first end from 2 to 3 makes the second range start at 4. Its own end stays 5, so
    // the third still starts at 6.
    s->setPeriodSettings(1, PeriodSettings(3));  // the later ranges shift
    EXPECT_EQ(s->getPeriodFroms(), (std::vector<Period>{1, 4, 6}));
    EXPECT_EQ(s->getProduction({6, RouteType::DESTINATION, mill}), 42);
    s->erasePeriod(6);
    EXPECT_EQ(s->getPeriodFroms(), (std::vector<Period>{1, 4}));
    // Creates a range at the same start, 6, as the erased one. Reading -inf instead of 42 next
    // proves that erasing took the entry away and did not leave it for a later range to pick up.
    s->createPeriod(PeriodSettings(UNDEFINED_PERIOD));
    EXPECT_EQ(s->getProduction({6, RouteType::DESTINATION, mill}), -inf);
    // Periods count from 1, so 0 is refused both for erasing a range and for storing an entry.
    EXPECT_THROW(s->erasePeriod(0), IException);
    EXPECT_THROW(s->setProduction({0, RouteType::DESTINATION, mill}, 1), IException);
}

TEST_F(ScenarioTest, DetachingADestinationDropsItsEntries)
{
    auto s = scenario();
    s->createPeriod();
    s->attachDestination(mill);
    Id g = s->createGroup(GroupSettings("G"));
    s->attachGroupDestination({g, mill});
    s->setStockPileSettings(mill, StockPileSettings(5));
    s->setProduction({1, RouteType::DESTINATION, mill}, 9);
    // One call removes the destination, its group membership, its stockpile limit and its
    // capacities; the getters below then answer with their defaults again.
    s->detachDestination(mill);
    s->detachDestination(mill);  // no-op
    EXPECT_FALSE(s->hasDestination(mill));
    EXPECT_FALSE(s->hasGroupDestination({g, mill}));
    EXPECT_EQ(s->getStockPileSettings(mill).stockLimit, inf);
    EXPECT_EQ(s->getProduction({1, RouteType::DESTINATION, mill}), -inf);
    // Detaching twice is harmless, but attaching or erasing an id that does not exist throws.
    EXPECT_THROW(s->attachDestination(12345), IException);
    EXPECT_THROW(s->eraseGroup(12345), IException);
}

TEST_F(ScenarioTest, FetchDropsPendingChanges)
{
    auto s = scenario();
    s->setSettings(ScenarioSettings("Other", "", 0));
    // Fetches through a second handle on purpose: the first one must see the name go back as well,
    // since both work on the same pending state.
    p->getTree(tree)->getScenario(id)->fetch();
    EXPECT_EQ(s->getInfo().name, "S1");
}

// Fills a new scenario with the least that validate() accepts: a model, a process and a dump, one
// open range, an economic field for each destination, a recovery and a process capacity. The range
// must be created before the entries keyed by period 1.
void runnable(IScenario& s, Id model, Id mill, Id dump, Id value, Id value2, Id grade)
{
    s.attachModel(model);
    s.attachDestination(mill);
    s.attachDestination(dump);
    s.createPeriod();
    s.setEconomicId({1, mill, model}, value);
    s.setEconomicId({1, dump, model}, value2);
    s.setRecoverySettings({mill, model, grade}, RecoverySettings(0.9));
    s.setProduction({1, RouteType::DESTINATION, mill}, 100.0);
}

// Runs a table of cases, each on its own scenario in the shared project. Only the first error is
// compared, so the order of the checks inside validate() is part of what is tested, and changing a
// message means changing it here.
TEST_F(ScenarioTest, ValidationNamesTheFirstFailingSection)
{
    struct Case {
        const char* name;
        // Applied to a scenario that is already runnable, so the expected error comes from this
        // one change.
        std::function<void(IScenario&)> breakIt;
        ScenarioStatus status;
        std::string error;
    };
    // A field of the model holding `values` on every block but those `spoil` changes.
    auto field = [&](const char* name, VariableType type, std::function<void(std::vector<double>&)> spoil) {
        std::vector<double> values(24, 1.0);
        spoil(values);
        // The variable stays in the model for all later cases, because only scenarios are made
        // anew for each case.
        Id f = p->getModel(model)->createVariable(oldb::testing::doubleField(name, type, values));
        return f;
    };
    // Compares false with everything, so a range check written as a plain "less than" would let it
    // through; several cases feed it to a setting to catch that.
    const double nan = std::nan("");
    std::vector<Case> cases{
        {"complete", [](IScenario&) {}, ScenarioStatus::CAN_RUN, ""},
        {"no periods", [](IScenario& s) { s.erasePeriod(1); }, ScenarioStatus::INVALID_INPUT_DATA, "The scenario has no period."},
        {"bad density",
         [&](IScenario& s) { s.setConfigurationSettings(model, ConfigurationSettings(0, 0, 45, 0)); },
         ScenarioStatus::INVALID_INPUT_DATA, "The density 0 of model 'BM' is outside (0, 10] t/m3."},
        {"tiny timeframe", [](IScenario& s) { s.setPeriodSettings(1, PeriodSettings(UNDEFINED_PERIOD, 0.00001)); },
         ScenarioStatus::INVALID_INPUT_DATA,
         "The timeframe 1e-05 of the period range starting at 1 is not a valid number of years (0.0001 or more)."},
        {"infinite timeframe", [](IScenario& s) { s.setPeriodSettings(1, PeriodSettings(UNDEFINED_PERIOD, inf)); },
         ScenarioStatus::INVALID_INPUT_DATA,
         "The timeframe inf of the period range starting at 1 is not a valid number of years (0.0001 or more)."},
        {"more periods than the engine schedules",
         [](IScenario& s) {
             // Ranges 1 to 60 and 61 to 120 hold 120 periods: few ranges, but too many periods.
             s.setPeriodSettings(1, PeriodSettings(60));
             s.createPeriod(PeriodSettings(120));
         },
         ScenarioStatus::INVALID_INPUT_DATA, "The period ranges hold 120 periods, more than the engine's limit of 100."},
        {"a hundred periods and an open range",
         [](IScenario& s) {
             // Periods 1 to 100 use up the limit exactly, so the open range from 101 on has no
             // period left. The limit is passed by that range alone.
             s.setPeriodSettings(1, PeriodSettings(100));
             s.createPeriod();
         },
         ScenarioStatus::INVALID_INPUT_DATA,
         "The period ranges hold 100 periods and an open-ended range, more than the engine's limit of 100."},
        {"more ranges than periods the engine schedules",
         [](IScenario& s) {
             s.setPeriodSettings(1, PeriodSettings(1));
             // With the first range ending at 1, each of these holds a single period, making 150
             // ranges. They also hold 150 periods, but the message about the number of ranges must
             // come first.
             for (Period p = 2; p <= 150; ++p) s.createPeriod(PeriodSettings(p));
         },
         ScenarioStatus::INVALID_INPUT_DATA, "The scenario has 150 period ranges, more than the engine's limit of 100 periods."},
        {"infinite mining cost", [](IScenario& s) { s.setEconomicSettings(EconomicSettings(0.1, 0, 0, inf)); },
         ScenarioStatus::INVALID_INPUT_DATA, "The mining cost inf is not a cost of 0 or more per tonne."},
        {"mining cost not a number", [&](IScenario& s) { s.setEconomicSettings(EconomicSettings(0.1, 0, 0, nan)); },
         ScenarioStatus::INVALID_INPUT_DATA, "The mining cost nan is not a cost of 0 or more per tonne."},
        {"negative rehandling cost", [](IScenario& s) { s.setEconomicSettings(EconomicSettings(0.1, 0, -1, 0)); },
         ScenarioStatus::INVALID_INPUT_DATA, "The rehandling cost -1 is not a cost of 0 or more per tonne."},
        {"missing density field",
         [&](IScenario& s) { s.setConfigurationSettings(model, ConfigurationSettings(2.5, 999, 45, 0)); },
         ScenarioStatus::INVALID_INPUT_DATA, "The density field 999 of model 'BM' does not exist."},
        {"no dump", [&](IScenario& s) { s.detachDestination(dump); }, ScenarioStatus::INVALID_DESTINATIONS,
         "Missing a process or dump."},
        {"no recovery", [&](IScenario& s) { s.setRecoverySettings({mill, model, grade}, RecoverySettings(-1)); },
         ScenarioStatus::INVALID_DESTINATIONS, "Invalid recovery for average: BM in destination: " + std::to_string(mill)},
        {"recovery not a number", [&](IScenario& s) { s.setRecoverySettings({mill, model, grade}, RecoverySettings(nan)); },
         ScenarioStatus::INVALID_DESTINATIONS, "Invalid recovery for average: BM in destination: " + std::to_string(mill)},
        {"recovery of 1e300", [&](IScenario& s) { s.setRecoverySettings({mill, model, grade}, RecoverySettings(1e300)); },
         ScenarioStatus::INVALID_DESTINATIONS, "Invalid recovery for average: BM in destination: " + std::to_string(mill)},
        {"small group",
         [&](IScenario& s) {
             // The group gets the mill only, one short of the two members it needs.
             Id g = s.createGroup(GroupSettings("G"));
             s.attachGroupDestination({g, mill});
         },
         ScenarioStatus::INVALID_DESTINATIONS, "A group needs to have, at least, two predefined destinations."},
        {"missing economics", [&](IScenario& s) { s.setEconomicId({1, dump, model}, 0); }, ScenarioStatus::INVALID_ECONOMICS,
         "Missing economic field for destination Dump in the period range starting at 1."},
        {"negative discount", [&](IScenario& s) { s.setEconomicSettings(EconomicSettings(-0.1, 0, 0, 0)); },
         ScenarioStatus::INVALID_ECONOMICS, "The discount rate -0.1 is not a number of 0 or more."},
        {"discount not a number", [&](IScenario& s) { s.setEconomicSettings(EconomicSettings(nan, 0, 0, 0)); },
         ScenarioStatus::INVALID_ECONOMICS, "The discount rate nan is not a number of 0 or more."},
        // A process without a capacity takes nothing there, and whether any process has room
        // is the desktop's production section's and the run's to judge.
        {"process capacity not set",
         [&](IScenario& s) { s.setProduction({1, RouteType::DESTINATION, mill}, UNDEFINED_VALUE); }, ScenarioStatus::CAN_RUN,
         ""},
        {"capacity not a number", [&](IScenario& s) { s.setProduction({1, RouteType::DESTINATION, dump}, nan); },
         ScenarioStatus::INVALID_ECONOMICS, "The production capacity of destination 'Dump' in period range 1 is not a number."},
        {"negative capacity", [&](IScenario& s) { s.setProduction({1, RouteType::DESTINATION, mill}, -5); },
         ScenarioStatus::INVALID_ECONOMICS, "The production capacity -5 of destination 'Mill' in period range 1 is negative."},
        {"negative total capacity", [&](IScenario& s) { s.setProduction({1, RouteType::NONE, UNDEFINED_ID}, -5); },
         ScenarioStatus::INVALID_ECONOMICS, "The total mining capacity in period range 1 is negative."},
        {"every process without room", [&](IScenario& s) { s.setProduction({1, RouteType::DESTINATION, mill}, 0); },
         ScenarioStatus::CAN_RUN, ""},
        {"vertical advance not a number",
         [&](IScenario& s) {
             OperationalConstraintSettings op;
             op.verticalAdvance = nan;
             s.setOperationalConstraintSettings({1, model}, op);
         },
         ScenarioStatus::INVALID_ECONOMICS, "The vertical rate of advance nan of period range 1 is not a positive number of metres."},
        {"a value of 1e24",
         [&](IScenario& s) { s.setEconomicId({1, mill, model}, field("Huge", VariableType::ECONOMIC, [](auto& v) { v[7] = 1e24; })); },
         ScenarioStatus::INVALID_ECONOMICS,
         "The economic field 'Huge' has 1 block beyond the engine's limit of 1e+15 in magnitude, the first block 7 (1e+24); "
         "a missing value is an empty cell."},
        {"-1e30 as a missing value",
         [&](IScenario& s) {
             s.setEconomicId({1, dump, model}, field("Marked", VariableType::ECONOMIC, [](auto& v) {
                                 // Hits blocks 3, 8, 13, 18 and 23 of the 24, which gives the 5
                                 // blocks and the first block 3 in the message.
                                 for (size_t i = 3; i < v.size(); i += 5) v[i] = -1e30;
                             }));
         },
         ScenarioStatus::INVALID_ECONOMICS,
         "The economic field 'Marked' has 5 blocks beyond the engine's limit of 1e+15 in magnitude, the first block 3 "
         "(-1e+30); a missing value is an empty cell."},
        {"missing values as NaN", [&](IScenario& s) {
             // NaN is how an empty cell reads, so it is accepted where the -1e30 of the case
             // before is refused as a value out of scale.
             s.setEconomicId({1, dump, model}, field("Gaps", VariableType::ECONOMIC, [&](auto& v) { v[3] = nan; }));
         }, ScenarioStatus::CAN_RUN, ""},
        {"density without a default to fall back on",
         [&](IScenario& s) {
             // A density of -99 cannot be used, and the default of 0 set on the next line is not
             // valid either, so block 5 is left without any density.
             Id d = field("Density", VariableType::DENSITY, [](auto& v) { v[5] = -99; });
             s.setConfigurationSettings(model, ConfigurationSettings(0, d, 45, 0));
         },
         ScenarioStatus::INVALID_ECONOMICS,
         "Block 5 has the density -99 in field 'Density' and the model has no valid default density."},
        {"density falling back on its default",
         [&](IScenario& s) {
             Id d = field("Density", VariableType::DENSITY, [](auto& v) { v[5] = -99; });
             // Same field as in the case before, but block 5 can now take the default of 2.5.
             s.setConfigurationSettings(model, ConfigurationSettings(2.5, d, 45, 0));
         },
         ScenarioStatus::CAN_RUN, ""},
        {"a constrained grade of -1e30",
         [&](IScenario& s) {
             Id cu = field("Au", VariableType::AVERAGE, [](auto& v) { v[9] = -1e30; });
             // The loop that gives every grade a recovery has already run when this is called, so
             // a field created here has to get its own.
             s.setRecoverySettings({mill, model, cu}, RecoverySettings(1.0));
             AverageConstraintSettings a;
             a.averageMax = 2.0;
             s.setAverageConstraintSettings({1, RouteType::DESTINATION, mill, model, cu}, a);
         },
         ScenarioStatus::INVALID_ECONOMICS,
         "The constrained field 'Au' has 1 block beyond the engine's limit of 1e+15 in magnitude, the first block 9 "
         "(-1e+30); a missing value is an empty cell."},
        {"an unconstrained grade of -1e30",
         [&](IScenario& s) {
             Id cu = field("Au", VariableType::AVERAGE, [](auto& v) { v[9] = -1e30; });
             // Holds the same -1e30 as the previous case but no constraint uses it: the magnitude
             // limit is checked for grades only where they are constrained.
             s.setRecoverySettings({mill, model, cu}, RecoverySettings(1.0));
         },
         ScenarioStatus::CAN_RUN, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Id sid = p->getTree(tree)->createScenario(c.name);
        auto s = p->getTree(tree)->getScenario(sid);
        runnable(*s, model, mill, dump, value, value2, grade);
        // Grades made by earlier cases have a recovery too.
        for (Id v : p->getModel(model)->getVariableIds())
            if (p->getModel(model)->getVariable(v)->getInfo().type == VariableType::AVERAGE)
                s->setRecoverySettings({mill, model, v}, RecoverySettings(0.9));
        // Comes after the whole setup, so that nothing set by runnable() or the loop above
        // overwrites the change under test.
        c.breakIt(*s);
        ScenarioValidation v = s->validate();
        EXPECT_EQ(v.status, c.status);
        // A case without an expected message must report no errors at all, not merely the right
        // status.
        if (c.error.empty()) EXPECT_TRUE(v.errors.empty());
        else {
            // Stops the test here, since front() on an empty vector is undefined behaviour. The
            // cases after this one are then not run.
            ASSERT_FALSE(v.errors.empty());
            EXPECT_EQ(v.errors.front(), c.error);
        }
    }
}

TEST_F(ScenarioTest, CopiesGetUniqueNamesAndOwnIds)
{
    auto s = scenario();
    s->attachModel(model);
    s->createPeriod();
    s->push();
    Id other = p->createTree("Other");
    // Copies once through the free function and once through the scenario itself; both must follow
    // the same naming rule.
    Id c1 = copyScenario(p, {tree, id}, other, true);
    Id c2 = s->copy(other, false);
    EXPECT_NE(c1, id);
    EXPECT_NE(c1, c2);
    EXPECT_EQ(p->getTree(other)->getScenario(c1)->getInfo().name, "S1 - copy");
    // The first copy already took "S1 - copy" in the target tree, so the second gets a number.
    EXPECT_EQ(p->getTree(other)->getScenario(c2)->getInfo().name, "S1 - copy (2)");
    EXPECT_EQ(p->getTree(other)->getScenario(c1)->getPeriodFroms(), std::vector<Period>{1});
    // The copy lives in the target tree only; the source tree does not learn of its id.
    EXPECT_FALSE(p->getTree(tree)->hasScenario(c1));
}

TEST_F(ScenarioTest, ErasingATreeErasesItsScenarios)
{
    auto s = scenario();
    // No handle to the scenario is held while its tree is erased.
    s.reset();
    EXPECT_TRUE(eraseTree(p, tree));
    EXPECT_FALSE(hasTree(p, tree));
    // Asking for a scenario in a tree that is gone answers false and does not throw.
    EXPECT_FALSE(hasScenario(p, {tree, id}));
    // Nothing is pushed before this, so erasing the tree must have reached the file by itself.
    reopen();
    EXPECT_FALSE(p->hasTree(tree));
}

TEST_F(ScenarioTest, ModelsAndDestinationsInUseAreNotErased)
{
    // The attachment is neither pushed nor held by a handle, yet it must already count as use of
    // the model.
    scenario()->attachModel(model);
    scenario()->attachDestination(mill);
    // Refusal is reported by returning false, not by an exception. The dump below was never
    // attached and can be erased.
    EXPECT_FALSE(p->eraseModel(model));
    EXPECT_FALSE(p->eraseDestination(mill));
    EXPECT_TRUE(p->eraseDestination(dump));
    // Detaching is enough to free the model; the scenario itself need not be erased.
    scenario()->detachModel(model);
    EXPECT_TRUE(p->eraseModel(model));
    EXPECT_FALSE(p->hasModel(model));
}

}  // namespace

namespace {

// Period ends past what the engine counts (2^31 - 1 and above, but for the all-ones open
// end) are refused when written, as are results of more periods than a run can have.
TEST_F(ScenarioTest, OutOfRangePeriodEndsAndResultLengthsAreRefusedWhenWritten)
{
    auto s = scenario();
    s->attachModel(model);
    s->createPeriod();
    // The values are 2^31 - 1, the first one refused, then 2^31, one well above it, and 2^32 - 2,
    // the last before the all-ones open end.
    for (Period end : {Period(2147483647u), Period(2147483648u), Period(3000000000u), Period(4294967294u)}) {
        SCOPED_TRACE(end);
        try {
            s->setPeriodSettings(1, PeriodSettings(end));
            ADD_FAILURE() << "written";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::INVALID_ARGUMENT);
            EXPECT_EQ(e.message(), "The period end " + std::to_string(end) +
                                       " is out of range: a range ends at a period from 1 to 2147483646, or is "
                                       "open-ended (0 or 4294967295)");
        }
        // Creating a range must apply the same limit as changing one.
        EXPECT_THROW(s->createPeriod(PeriodSettings(end)), IException);
    }
    // Still the single range from the start, so the refused calls added nothing.
    EXPECT_EQ(s->getPeriodFroms(), std::vector<Period>{1});
    // The accepted edges: both spellings of an open end, the smallest end and the largest. Each is
    // read back as written, so 0 is not turned into the all-ones value.
    for (Period end : {Period(0), UNDEFINED_PERIOD, Period(1), MAX_PERIOD_END}) {
        s->setPeriodSettings(1, PeriodSettings(end));
        EXPECT_EQ(s->getPeriodSettings(1).to, end);
    }
    // One above the limit, then far above it.
    for (size_t periods : {size_t(MAX_PERIODS) + 1, size_t(1000000)}) {
        SCOPED_TRACE(periods);
        try {
            s->createResult(periods);
            ADD_FAILURE() << "created";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::INVALID_ARGUMENT);
        }
    }
    // A refused creation leaves no partial result behind.
    EXPECT_EQ(s->getResult(), nullptr);
    // An empty result (nothing scheduled) is a result like any other.
    s->createResult(0);
    // A result of zero periods is still an object, unlike the null returned when there is none.
    EXPECT_EQ(s->getResult()->getInfo().nPeriods, 0u);
    s->createResult(MAX_PERIODS);
    // Creating a result again replaces the earlier one, and the limit itself is allowed.
    EXPECT_EQ(s->getResult()->getInfo().nPeriods, MAX_PERIODS);
}

}  // namespace

namespace {

// Values within the per-block limit may still add up beyond what the engine's linear
// programs take once many blocks weigh their sum (a forbidden or forced block): the sum
// of their magnitudes times the number of blocks stays below 1e24.
TEST(ScenarioScaleTest, EconomicValuesThatAddUpBeyondTheEnginesScaleAreRefused)
{
    TempDir dir;
    P p = createProject(dir.file("scale.h5"), "Scale");
    // Must match the 100 x 100 x 10 blocks of the grid below, since each column holds one value
    // per block.
    const size_t n = 100 * 100 * 10;
    Id model = p->createModel("BM", createGrid(GridInfo(0.0, {10, 10, 10}, {0, 0, 0}, {100, 100, 10})));
    auto m = p->getModel(model);
    m->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::vector<int32_t>(n, 1)));
    Id plantValue = m->createVariable(oldb::testing::doubleField("Plant", VariableType::ECONOMIC, std::vector<double>(n, 3e13)));
    // The opposite sign of the plant's values is deliberate: a plain sum would cancel to 0, while
    // the check adds magnitudes.
    Id dumpValue = m->createVariable(oldb::testing::doubleField("Dump", VariableType::ECONOMIC, std::vector<double>(n, -3e13)));
    Id plant = p->createDestination("Plant", DestinationType::PROCESS), dump = p->createDestination("Dump", DestinationType::DUMP);
    Id tree = p->createTree("T");
    auto s = p->getTree(tree)->getScenario(p->getTree(tree)->createScenario("S"));
    s->attachModel(model);
    s->attachDestination(plant);
    s->attachDestination(dump);
    s->createPeriod(PeriodSettings(10));
    s->setEconomicId({1, plant, model}, plantValue);
    s->setEconomicId({1, dump, model}, dumpValue);
    s->setProduction({1, RouteType::DESTINATION, plant}, 1e6);
    // 2 x 3e13 x 1e5 blocks = 6e18, times 1e5 blocks: 6e23.
    EXPECT_EQ(s->validate().status, ScenarioStatus::CAN_RUN);
    // Overwrites the column under the same variable id, so the scenario needs no change. Every
    // value still lies below the per-block limit of 1e15; only the total is too large.
    m->getVariable(plantValue)->pushColumn(0, createColumn(std::vector<double>(n, 3e14)));
    const ScenarioValidation v = s->validate();
    EXPECT_EQ(v.status, ScenarioStatus::INVALID_ECONOMICS);
    // The magnitudes add up to (3e14 + 3e13) x 1e5 blocks = 3.3e19; times 1e5 blocks that is
    // 3.3e24, above 1e24. Comparing the whole list also shows that this is the only error.
    EXPECT_EQ(v.errors, std::vector<std::string>{"The economic values of the scenario add up to 3.3e+19 in magnitude over "
                                                 "100000 blocks, more than the engine computes with (that sum times the "
                                                 "number of blocks stays below 1e+24)."});
}

}  // namespace
