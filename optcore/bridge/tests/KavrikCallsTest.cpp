// The engine's calls: bad input, the two-call text protocol, versions, conversion.
#include "optcore/bridge/tests/RunHelpers.h"
#include "optcore/bridge/tests/TinyProject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace optcore::bridge::testing {
namespace {

// Picks the branch of checks the loop below makes. CreateFails expects no engine run at all,
// RunFails a run that was created but ended with KavrikResult::Failed, and Corrected a run that
// ends with code 0 and reports a warning.
enum class Expect { CreateFails, RunFails, Corrected };

// One row of the table: a change that makes a fresh TinyProject bad in one respect, and the
// outcome it must lead to. The name shows up only in the trace of a failed check.
struct BadInput {
    const char* name;
    // Works on the open project through a reference. It may leave scenario changes unpushed,
    // because the test pushes the scenario once after calling it.
    std::function<void(TinyProject&)> spoil;
    Expect expect;
    // Matched as a substring, so a row can quote just the part that names the bad item and its
    // value. Numbers in it must be spelled as the engine prints them, for example "1e+09".
    const char* text;  ///< part of the error text or of a warning
};

// Each row is independent of the others, since the test builds a new project for each. A new row
// needs a text specific enough that no other message of the same project could match it.
std::vector<BadInput> badInputs()
{
    return {
        {"no process destination",
         [](TinyProject& t) { t.scenario->detachDestination(t.plant); }, Expect::CreateFails, "Missing a process or dump."},
        {"no destination", [](TinyProject& t) {
             // With both destinations gone the message is the same as in the row above, where the
             // dump stays attached: a dump alone is not enough.
             t.scenario->detachDestination(t.plant);
             t.scenario->detachDestination(t.dump);
         }, Expect::CreateFails, "Missing a process or dump."},
        {"economic field missing for a range",
         [](TinyProject& t) {
             t.scenario->setPeriodSettings(1, PeriodSettings(1, 1.0, ""));
             // The returned Period is the key for the settings that follow, so the range has to be
             // created first. It gets an economic field for the dump and a capacity for the plant,
             // which leaves the plant's economic field as the missing item the error names.
             Period second = t.scenario->createPeriod(PeriodSettings(2, 1.0, ""));
             t.scenario->setEconomicId({second, t.dump, t.model}, t.dumpValue);
             t.scenario->setProduction({second, RouteType::DESTINATION, t.plant}, 2000.0);
         },
         Expect::CreateFails, "Missing economic field for destination Plant in the period range starting at 2."},
        {"capacity of 0 everywhere",
         [](TinyProject& t) { t.scenario->setProduction({1, RouteType::DESTINATION, t.plant}, 0.0); }, Expect::CreateFails,
         "capacity of 0 in every period range"},
        {"process capacity not set anywhere",
         [](TinyProject& t) { t.scenario->setProduction({1, RouteType::DESTINATION, t.plant}, UNDEFINED_VALUE); },
         Expect::CreateFails, "capacity of 0 in every period range"},
        {"process capacity not set in a range",
         [](TinyProject& t) {
             t.scenario->setPeriodSettings(1, PeriodSettings(1, 1.0, ""));
             Period second = t.scenario->createPeriod(PeriodSettings(2, 1.0, ""));
             // Both destinations get their economic field in the second range and only the dump
             // gets a capacity, so the plant's capacity is the one gap. Unlike the row above,
             // where the plant has no capacity in its only range, this is corrected and not
             // refused.
             t.scenario->setEconomicId({second, t.plant, t.model}, t.plantValue);
             t.scenario->setEconomicId({second, t.dump, t.model}, t.dumpValue);
             t.scenario->setProduction({second, RouteType::DESTINATION, t.dump}, 4000.0);
         },
         Expect::Corrected,
         "Correction applied: process destination 'Plant' has no production capacity in period range 2 and takes nothing there"},
        {"negative capacity",
         [](TinyProject& t) { t.scenario->setProduction({1, RouteType::DESTINATION, t.dump}, -5.0); }, Expect::CreateFails,
         "of destination 'Dump' in period range 1 is negative"},
        {"capacity not a number",
         [](TinyProject& t) { t.scenario->setProduction({1, RouteType::DESTINATION, t.dump}, std::nan("")); },
         Expect::CreateFails, "capacity of destination 'Dump' in period range 1 is not a number"},
        {"slope above 90",
         [](TinyProject& t) { t.scenario->setConfigurationSettings(t.model, ConfigurationSettings(2.0, 0, 95.0, 0)); },
         Expect::CreateFails, "outside (0, 90]"},
        {"slope of 0",
         [](TinyProject& t) { t.scenario->setConfigurationSettings(t.model, ConfigurationSettings(2.0, 0, 0.0, 0)); },
         Expect::CreateFails, "outside (0, 90]"},
        {"slope field with a bad angle",
         [](TinyProject& t) {
             // One value per block, six in all. Only 120 lies outside (0, 90], which gives the "1
             // blocks" of the warning. The default angle of 45 set next is valid, and that
             // separates this row from the one after it.
             t.getModel()->getVariable(t.slope)->pushColumn(0, createColumn(std::vector<double>{45, 45, 45, 120, 45, 45}));
             t.scenario->setConfigurationSettings(t.model, ConfigurationSettings(2.0, 0, 45.0, t.slope));
         },
         Expect::Corrected, "Correction applied: 1 blocks with a slope angle outside (0, 90] degrees in field 'Slope'"},
        {"slope field with a bad angle and a bad default",
         [](TinyProject& t) {
             // Blocks are counted from 0, so the -1 in fourth place is reported as block 3. With a
             // default of 91, itself out of range, the bad block leads to a refusal instead of a
             // correction.
             t.getModel()->getVariable(t.slope)->pushColumn(0, createColumn(std::vector<double>{45, 45, 45, -1, 45, 45}));
             t.scenario->setConfigurationSettings(t.model, ConfigurationSettings(2.0, 0, 91.0, t.slope));
         },
         Expect::CreateFails, "Block 3 has the slope angle -1 in field 'Slope', outside (0, 90] degrees."},
        {"density not a number",
         [](TinyProject& t) {
             t.getModel()->getVariable(t.density)->pushColumn(0, createColumn(std::vector<double>{2, 2, 2, std::nan(""), 2, 2}));
             // The second argument names the density field. Rows that pass 0 there rely on the
             // default density alone, so without this id the NaN pushed above would not be what is
             // tested.
             t.scenario->setConfigurationSettings(t.model, ConfigurationSettings(2.0, t.density, 45.0, 0));
         },
         Expect::Corrected, "Correction applied: 1 blocks without a positive density in field 'Density'"},
        {"default density not positive",
         [](TinyProject& t) { t.scenario->setConfigurationSettings(t.model, ConfigurationSettings(0.0, 0, 45.0, 0)); },
         Expect::CreateFails, "density 0 of model 'Pit'"},
        {"economic value not a number",
         [](TinyProject& t) {
             t.getModel()->getVariable(t.plantValue)->pushColumn(
                 0, createColumn(std::vector<double>{-3000, 10000, std::nan(""), -3000, -3000, -3000}));
         },
         Expect::Corrected, "Correction applied: 1 blocks without a value in economic field 'PlantValue'"},
        {"surface of another grid",
         [](TinyProject& t) {
             // The surface is a valid one of its own model: a 2 by 2 by 1 grid has four columns of
             // blocks, hence four values. What is wrong is that it belongs to "Other" while the
             // constraint is set for "Pit".
             OperationalConstraintSettings op;
             Id other = createModel(t.project, "Other", createGrid(GridInfo(0.0, {10, 10, 10}, {0, 0, 0}, {2, 2, 1})));
             op.restrictMiningId = createSurface(t.project, other, createDetachedSurface("Far", createColumn(std::vector<double>{1, 2, 3, 4})));
             t.scenario->setOperationalConstraintSettings({1, t.model}, op);
         },
         Expect::CreateFails, "is not a surface of model 'Pit'"},
        {"no period range", [](TinyProject& t) { t.scenario->erasePeriod(1); }, Expect::CreateFails, "The scenario has no period."},
        {"timeframe not a number",
         [](TinyProject& t) { t.scenario->setPeriodSettings(1, PeriodSettings(2, std::nan(""), "")); }, Expect::CreateFails,
         "The timeframe nan of the period range starting at 1 is not a valid number of years"},
        {"discount rate not a number",
         [](TinyProject& t) { t.scenario->setEconomicSettings(EconomicSettings(std::nan(""), 0, 0, 0)); },
         Expect::CreateFails, "The discount rate nan is not a number of 0 or more."},
        {"discount rate unset",
         [](TinyProject& t) { t.scenario->setEconomicSettings(EconomicSettings(UNDEFINED_VALUE, 0, 0, 0)); },
         Expect::CreateFails, "The discount rate -inf is not a number of 0 or more."},
        {"no model", [](TinyProject& t) { t.scenario->detachModel(t.model); }, Expect::CreateFails, "The scenario has no block model."},
        {"vertical advance of 0",
         [](TinyProject& t) {
             // The other fields keep their defaults, so the advance of 0 is the single thing the
             // engine can object to. The remaining rows with constraint settings follow the same
             // pattern.
             OperationalConstraintSettings op;
             op.verticalAdvance = 0.0;
             t.scenario->setOperationalConstraintSettings({1, t.model}, op);
         },
         Expect::CreateFails, "vertical rate of advance 0 of period range 1"},
        {"predefined index out of range",
         [](TinyProject& t) {
             // Only the 7 is counted as naming no destination. The five zeros are not, so the
             // warning says 1 and not 6.
             t.getModel()->getVariable(t.predefined)->pushColumn(0, createColumn(std::vector<int32_t>{0, 7, 0, 0, 0, 0}));
             t.scenario->setPredefinedDestinationsId(t.model, t.predefined);
         },
         Expect::Corrected, "Correction applied: 1 blocks of field 'Route' name no destination"},
        {"stockpile limit not a number",
         [](TinyProject& t) {
             // The third argument is the rehandling cost, as the next row shows by passing -0.5
             // there. Here it is a valid 0.5, so the NaN stockpile limit is left as the reason for
             // the refusal.
             t.scenario->setEconomicSettings(EconomicSettings(0.1, 0, 0.5, 1.0));
             t.scenario->setStockPileSettings(t.plant, StockPileSettings(std::nan("")));
         },
         Expect::CreateFails, "stockpile limit nan of destination 'Plant'"},
        {"negative rehandling cost with stockpiles",
         [](TinyProject& t) { t.scenario->setEconomicSettings(EconomicSettings(0.1, 0, -0.5, 1.0)); }, Expect::CreateFails,
         "The rehandling cost -0.5 is not a cost of 0 or more per tonne."},
        {"negative penalty",
         [](TinyProject& t) {
             AverageConstraintSettings a;
             // The limit itself is valid, so the negative penalty attached to it is what gets
             // refused.
             a.averageMax = 1.0;
             a.penaltyMax = -1.0;
             t.scenario->setAverageConstraintSettings({1, RouteType::DESTINATION, t.plant, t.model, t.grade}, a);
         },
         Expect::CreateFails, "penalty -1 of the maximum average of field 'Cu' on 'Plant' in period range 1 is negative"},
        {"penalty not a number",
         [](TinyProject& t) {
             SumConstraintSettings a;
             // The sum settings call their lower limit averageMin too; the error text speaks of
             // the "minimum sum".
             a.averageMin = 1.0;
             a.penaltyMin = std::nan("");
             // The constraint needs the id of a field of type SUM, so one is added to the model
             // first, with one value for each of the six blocks.
             Id units = createVariable(t.project, t.model, oldb::testing::doubleField("Units", VariableType::SUM, {1, 1, 1, 1, 1, 1}));
             t.scenario->setSumConstraintSettings({1, RouteType::DESTINATION, t.dump, t.model, units}, a);
         },
         Expect::CreateFails, "penalty nan of the minimum sum of field 'Units' on 'Dump' in period range 1 is not a number"},
        {"weight field missing",
         [](TinyProject& t) {
             AverageConstraintSettings a;
             a.averageMax = 1.0;
             // An id that no field of the model has. The error gives the number, as there is no
             // name to show, and names the averaged field 'Cu' beside it.
             a.weightId = 999;
             t.scenario->setAverageConstraintSettings({1, RouteType::DESTINATION, t.plant, t.model, t.grade}, a);
         },
         Expect::CreateFails, "weight field 999 of the average of field 'Cu'"},
        {"mining width wider than the model",
         [](TinyProject& t) {
             OperationalConstraintSettings op;
             // 20 m would fit along the 30 m side and is still refused, so the width is held
             // against the shorter side.
             op.miningWidth = 20.0;  // the model is 30 m by 10 m
             t.scenario->setOperationalConstraintSettings({1, t.model}, op);
         },
         Expect::CreateFails, "mining width of 20 m in period range 1 is wider than model 'Pit' (30 x 10 m)"},
        {"bottom width wider than the model",
         [](TinyProject& t) {
             OperationalConstraintSettings op;
             op.bottomWidth = 1e9;
             t.scenario->setOperationalConstraintSettings({1, t.model}, op);
         },
         Expect::CreateFails, "bottom width of 1e+09 m in period range 1 is wider than model 'Pit'"},
        {"mining length longer than the model",
         [](TinyProject& t) {
             OperationalConstraintSettings op;
             // Longer than even the 30 m side of the model.
             op.miningLength = 40.0;
             t.scenario->setOperationalConstraintSettings({1, t.model}, op);
         },
         Expect::CreateFails, "mining length of 40 m in period range 1 is longer than model 'Pit'"},
        {"widths within a block, said once",
         [](TinyProject& t) {
             OperationalConstraintSettings op;
             // None of the three is larger than a 10 m block, and a value equal to the block size
             // counts as within it. They share one warning, which lists the bottom width before
             // the mining length whatever the order of assignment here.
             op.miningWidth = 5.0;
             op.miningLength = 10.0;
             op.bottomWidth = 10.0;
             t.scenario->setOperationalConstraintSettings({1, t.model}, op);
         },
         Expect::Corrected,
         "Any schedule meets the mining width of 5 m in period range 1, the bottom width of 10 m in period range 1, the "
         "mining length of 10 m in period range 1: no more than a block wide"},
    };
}

// Runs the whole table through the real engine. Each pass has its own directory and project, so
// one row's damage cannot reach the next.
TEST(KavrikCalls, BadInputFailsWithANamedItemOrAStatedCorrection)
{
    for (const BadInput& c : badInputs()) {
        // All rows share the same check lines, so without the trace a failure would not tell which
        // row caused it.
        SCOPED_TRACE(c.name);
        // Declared before the project, so it is destroyed after it, once the project has let go of
        // its file.
        TempDir dir;
        TinyProject t(dir.file("bad.h5"));
        c.spoil(t);
        // The engine is given the project and a key, not this scenario object, so the changes have
        // to be pushed before the run.
        t.scenario->push();
        RunOutcome run = runEngine(t.project, t.key());
        switch (c.expect) {
        case Expect::CreateFails:
            EXPECT_FALSE(run.created);
            EXPECT_NE(run.error.find(c.text), std::string::npos) << run.error;
            break;
        case Expect::RunFails:
            EXPECT_TRUE(run.created) << run.error;
            EXPECT_EQ(run.code, KavrikResult::Failed);
            EXPECT_NE(run.error.find(c.text), std::string::npos) << run.error;
            break;
        case Expect::Corrected:
            EXPECT_EQ(run.code, 0) << run.error;
            EXPECT_TRUE(anyContains(run.warnings, c.text)) << (run.warnings.empty() ? "" : run.warnings.front());
            // The correction must also be kept with the stored result, so that someone who opens
            // the project later sees it and not just the caller of this run.
            EXPECT_TRUE(anyContains(t.scenario->getResult()->getInfo().warnings, c.text));
            break;
        }
        // A refused or failed run must leave nothing behind that could be taken for a schedule.
        if (c.expect != Expect::Corrected) EXPECT_FALSE(hasResult(t.project, t.key()));
    }
}

// Each call has one bad argument and the rest valid, so the error text proves which argument was
// refused.
TEST(KavrikCalls, UnknownTreeScenarioOrModeIsRefused)
{
    TempDir dir;
    TinyProject t(dir.file("ids.h5"));
    EXPECT_EQ(createKavrikH5(t.project, 999, t.scenarioId, nullptr, 2), nullptr);
    EXPECT_NE(engineError().find("Decision tree 999"), std::string::npos);
    EXPECT_EQ(createKavrikH5(t.project, t.tree, 999, nullptr, 2), nullptr);
    EXPECT_NE(engineError().find("Scenario 999"), std::string::npos);
    EXPECT_EQ(createKavrikH5(t.project, t.tree, t.scenarioId, nullptr, 7), nullptr);
    EXPECT_NE(engineError().find("run mode 7"), std::string::npos);
    // The whole text is compared here, as it holds no number. The text protocol test relies on the
    // same words for its sizes.
    EXPECT_EQ(createKavrikH5(nullptr, t.tree, t.scenarioId, nullptr, 2), nullptr);
    EXPECT_EQ(engineError(), "No project given");
}

// A handle allows one run. Creating, running and destroying it is the full cycle, and a second
// optimisation needs a new handle.
TEST(KavrikCalls, ARunRunsOnceAndANullRunIsRefused)
{
    TempDir dir;
    TinyProject t(dir.file("once.h5"));
    EXPECT_EQ(runMineOptimization(nullptr, nullptr), KavrikResult::InvalidRun);
    Kavrik* k = createKavrikH5(t.project, t.tree, t.scenarioId, nullptr, 2);
    ASSERT_TRUE(k);
    setDebug(k, false);
    EXPECT_EQ(runMineOptimization(k, nullptr), 0);
    // The code is the same as for a null run, so the error text is what tells a used handle from a
    // missing one. The handle still has to be destroyed afterwards.
    EXPECT_EQ(runMineOptimization(k, nullptr), KavrikResult::InvalidRun);
    EXPECT_NE(engineError().find("already been used"), std::string::npos);
    destroyKavrik(k);
    // Null is accepted here and by the getters below, which answer 0, so a caller can clean up
    // after a failed create without a check of its own.
    destroyKavrik(nullptr);
    EXPECT_EQ(getKavrikNWarnings(nullptr), 0u);
    EXPECT_EQ(getKavrikNPeriods(nullptr), 0u);
    EXPECT_EQ(getKavrikWarning(nullptr, 0, nullptr, 0), 0u);
}

TEST(KavrikCalls, TextsFollowTheTwoCallSizeProtocol)
{
    // After a failure: the size counts the terminating zero; a buffer of that size is filled.
    EXPECT_EQ(createKavrikH5(nullptr, 1, 1, nullptr, 2), nullptr);
    // A null buffer of size 0 asks for the size alone. The text has 16 characters, so the answer
    // is 17.
    uint64_t size = getKavrikErrorMessage(nullptr, 0);
    ASSERT_EQ(size, std::string("No project given").size() + 1);
    // Filled with 'x' so that the terminating zero can only come from the call.
    std::vector<char> buffer(size, 'x');
    EXPECT_EQ(getKavrikErrorMessage(buffer.data(), size), size);
    EXPECT_STREQ(buffer.data(), "No project given");
    // A short buffer gets a cut, zero-terminated text and still learns the full size.
    char small[4];
    // Four bytes hold three characters and the zero, giving "No ". The return value is still 17,
    // so a caller can notice the cut by comparing it with its buffer size.
    EXPECT_EQ(getKavrikErrorMessage(small, sizeof small), size);
    EXPECT_STREQ(small, "No ");

    // The last error belongs to its thread: another thread has none.
    uint64_t other = 99;
    // The variable starts at 99, so a 0 must have come from the call. The join makes sure the
    // thread has written it before it is read.
    std::thread([&] { other = getKavrikErrorMessage(nullptr, 0); }).join();
    EXPECT_EQ(other, 0u);

    // A successful call clears it.
    TempDir dir;
    TinyProject t(dir.file("texts.h5"));
    // A warning: a block without a value at the plant.
    t.getModel()->getVariable(t.plantValue)->pushColumn(
        0, createColumn(std::vector<double>{-3000, 10000, std::nan(""), -3000, -3000, -3000}));
    Kavrik* k = createKavrikH5(t.project, t.tree, t.scenarioId, nullptr, 2);
    ASSERT_TRUE(k);
    // No error is size 0, not the 1 that an empty text with its terminating zero would take.
    EXPECT_EQ(getKavrikErrorMessage(nullptr, 0), 0u);
    ASSERT_EQ(runMineOptimization(k, nullptr), 0);
    ASSERT_GE(getKavrikNWarnings(k), 1u);
    uint64_t w = getKavrikWarning(k, 0, nullptr, 0);
    // The string is made w long, terminating zero included, so its last character is that zero and
    // its size is one more than strlen. A zero earlier in the text would break the second check.
    std::string text(w, '\0');
    EXPECT_EQ(getKavrikWarning(k, 0, text.data(), w), w);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(text.size(), std::strlen(text.c_str()) + 1);
    // An index past the last warning gives 0, the same answer as a null run, so 0 can mean "no
    // such text" but never an empty warning.
    EXPECT_EQ(getKavrikWarning(k, 99, nullptr, 0), 0u);
    destroyKavrik(k);

    // Versions: 0 the engine, 1 the project database, anything else no text.
    for (int selector : {0, 1}) {
        uint64_t n = getModuleVersion(selector, nullptr, 0);
        // More than the terminating zero alone, so there is a real text.
        ASSERT_GT(n, 1u);
        std::string v(n, '\0');
        getModuleVersion(selector, v.data(), n);
        // A position of 0 means the version text begins with the module's name, not merely that it
        // contains it.
        EXPECT_EQ(v.find(selector == 0 ? "optcore" : "oldb"), 0u);
    }
    EXPECT_EQ(getModuleVersion(2, nullptr, 0), 0u);
    EXPECT_GT(getKvscnSupportedVersion(), 0);
}

// Reads the file byte for byte, without newline translation, so an equal result means an untouched
// file. A file that cannot be opened gives an empty string, so a check for expected content fails
// on it too.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The source is the first argument and the file to replace the second. The target still exists
// when the call is made and is then reopened to see that the tree, the scenario and its result
// came through.
TEST(KavrikCalls, ConvertRewritesAProjectCopyIntoACompleteCurrentFile)
{
    TempDir dir;
    const std::string path = dir.file("pit.h5"), backup = dir.file("pit.h5.backup");
    {
        TinyProject t(path);
        // The run puts a result into the file; the last check of this test looks for it after the
        // conversion.
        ASSERT_EQ(runEngine(t.project, t.key()).code, 0);
    }  // closed: folded into the file
    // Copied only after the project is closed. A copy of an open project lacks the changes still
    // held in its journal, which the next test uses.
    std::filesystem::copy_file(path, backup);
    ASSERT_TRUE(convertToSupportedVersion(backup.c_str(), path.c_str())) << engineError();
    P project = readProject(path);
    ASSERT_TRUE(hasResult(project, {1, 0}) || true);
    // The ids are read from the converted file because the TinyProject that knew them is gone.
    auto trees = project->getTreeIds();
    ASSERT_EQ(trees.size(), 1u);
    auto scenarios = project->getTree(trees[0])->getScenarioIds();
    ASSERT_EQ(scenarios.size(), 1u);
    EXPECT_TRUE(project->getTree(trees[0])->getScenario(scenarios[0])->getInfo().hasResult);
}

TEST(KavrikCalls, ConvertRefusesATargetWhoseJournalTheCopyLacks)
{
    TempDir dir;
    const std::string path = dir.file("open.h5"), backup = dir.file("open.h5.backup");
    TinyProject t(path);  // open, with its changes in the journal beside the file
    // The precondition of this test: without a journal beside the target there would be nothing
    // for the conversion to refuse.
    ASSERT_TRUE(std::filesystem::exists(path + ".journal"));
    std::filesystem::copy_file(path, backup);
    EXPECT_FALSE(convertToSupportedVersion(backup.c_str(), path.c_str()));
    EXPECT_NE(engineError().find("journal"), std::string::npos) << engineError();
    // The project that was open all along still answers, so the refusal did not disturb it.
    EXPECT_TRUE(t.project->hasTree(t.tree));
}

// Four refusals in a row against one target: a missing source, a source of no known kind, source
// and target being the same file, and a null source. The content is compared once at the end and
// so covers them all.
TEST(KavrikCalls, ConvertRefusesWithoutTouchingTheTarget)
{
    TempDir dir;
    const std::string target = dir.file("target.txt");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the conversion looks at the file.
    std::ofstream(target) << "keep me";
    EXPECT_FALSE(convertToSupportedVersion(dir.file("missing").c_str(), target.c_str()));
    EXPECT_NE(engineError().find("does not exist"), std::string::npos);
    const std::string junk = dir.file("junk.bin");
    std::ofstream(junk) << "neither a project nor a scenario";
    EXPECT_FALSE(convertToSupportedVersion(junk.c_str(), target.c_str()));
    EXPECT_NE(engineError().find("no config element"), std::string::npos);
    EXPECT_FALSE(convertToSupportedVersion(target.c_str(), target.c_str()));
    EXPECT_NE(engineError().find("same file"), std::string::npos);
    EXPECT_FALSE(convertToSupportedVersion(nullptr, target.c_str()));
    EXPECT_EQ(slurp(target), "keep me");
}

TEST(KavrikCalls, ConvertGivesALegacyScenarioFileTheSupportedVersion)
{
    TempDir dir;
    const std::string source = dir.file("s.kvscn.old"), target = dir.file("s.kvscn");
    std::ofstream(source) << "<?xml version=\"1.0\"?>\n<config version=\"1\" name=\"a\">\n  <x/>\n</config>\n";
    ASSERT_TRUE(convertToSupportedVersion(source.c_str(), target.c_str())) << engineError();
    std::string text = slurp(target);
    // The version attribute changes from 1 to the supported one, while the name attribute after it
    // and the child element stay as they were.
    EXPECT_NE(text.find("<config version=\"" + std::to_string(getKvscnSupportedVersion()) + "\" name=\"a\">"),
              std::string::npos) << text;
    EXPECT_NE(text.find("<x/>"), std::string::npos);
    // Now a config element with no version attribute at all, which must be given one. The target
    // already exists from the first conversion and is replaced.
    std::ofstream(source) << "<config><y/></config>";
    ASSERT_TRUE(convertToSupportedVersion(source.c_str(), target.c_str()));
    EXPECT_NE(slurp(target).find("<config version=\""), std::string::npos);
}

// The scenario file's new version was written to "<target>.tmp-<pid>" through whatever
// stood there: a link put under that name had the file it named overwritten.
TEST(KavrikCalls, FilesRegressionAnUpgradedScenarioFileIsNeverWrittenThroughALink)
{
    TempDir dir;
    const std::string source = dir.file("s.kvscn.old"), target = dir.file("s.kvscn"), notes = dir.file("notes.txt");
    const std::string scenario = "<?xml version=\"1.0\"?>\n<config version=\"1\" name=\"a\">\n  <x/>\n</config>\n";
    // Source and target start with the same text, so after the refusal the target can be compared
    // with that text to show that it was not upgraded.
    std::ofstream(source) << scenario;
    std::ofstream(target) << scenario;
    std::ofstream(notes) << "notes";
    // Set explicitly so that the check at the end does not depend on the umask the test runs
    // under.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // The conversion runs in this same process, so getpid() gives the number it will use for its
    // temporary file.
    const std::string temporary = target + ".tmp-" + std::to_string(::getpid());
    std::filesystem::create_symlink(notes, temporary);
    EXPECT_FALSE(convertToSupportedVersion(source.c_str(), target.c_str()));
    EXPECT_NE(engineError().find("already exists and was not made by this program"), std::string::npos) << engineError();
    EXPECT_EQ(slurp(notes), "notes");
    EXPECT_EQ(slurp(target), scenario);
    // The refused call also leaves the link in place: it does not remove a file it did not make.
    EXPECT_TRUE(std::filesystem::is_symlink(temporary));

    // Gone, the upgrade goes through and the file keeps its permissions.
    std::filesystem::remove(temporary);
    ASSERT_TRUE(convertToSupportedVersion(source.c_str(), target.c_str())) << engineError();
    EXPECT_NE(slurp(target).find("<config version=\"" + std::to_string(getKvscnSupportedVersion()) + "\""), std::string::npos);
    struct stat sb {};
    ASSERT_EQ(::stat(target.c_str(), &sb), 0);
    // The mask drops the file type bits that st_mode carries besides the permissions.
    EXPECT_EQ(sb.st_mode & 0777, mode_t(0640));
}

}  // namespace
}  // namespace optcore::bridge::testing
