// End-to-end runs of the engine through real project files.
#include "optcore/bridge/ScenarioReader.h"
#include "optcore/bridge/tests/RunHelpers.h"
#include "optcore/bridge/tests/TinyProject.h"

#include "oldb/report/Report.h"
#include "oldb/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <thread>

namespace optcore::bridge::testing {
namespace {

// Every mined block needs every block of its 45-degree cone above it mined no later:
// checked on cell coordinates, without the engine's precedence code.
void expectSlopesHold(const TinyProject& t, double slopeDegrees)
{
    // Periods in the stored field count from 1, and 0 marks a block that is not mined. A lower
    // block with 0 therefore needs nothing above it, while a 0 above a mined block is a failure.
    auto period = t.resultField(ResultVariableType::PERIOD_MINED);
    GridInfo g = t.getModel()->getGrid()->getInfo();
    const size_t nx = g.sizes.x, ny = g.sizes.y, nz = g.sizes.z;
    // How far the cone widens with each bench. At 45 degrees the tangent is 1, so a bench of 10 m
    // widens it by 10 m, and two benches up it reaches 20 m to every side.
    const double reach = g.spacings.z / std::tan(slopeDegrees * M_PI / 180.0);
    for (size_t k = 0; k < nz; ++k)
        for (size_t j = 0; j < ny; ++j)
            for (size_t i = 0; i < nx; ++i) {
                const int p = period[i + nx * (j + ny * k)];
                if (p == 0) continue;
                for (size_t k2 = k + 1; k2 < nz; ++k2)
                    for (size_t j2 = 0; j2 < ny; ++j2)
                        for (size_t i2 = 0; i2 < nx; ++i2) {
                            double h = std::hypot((double(i2) - double(i)) * g.spacings.x, (double(j2) - double(j)) * g.spacings.y);
                            // Distances are taken between cell centres. The small tolerance keeps
                            // a centre that lies exactly on the edge of the cone inside it, since
                            // the tangent of 45 degrees is not exactly 1 in floating point.
                            if (h > reach * double(k2 - k) + 1e-9) continue;
                            // The same period is allowed for both blocks, as a period has no order
                            // within it; a later period or 0 is not.
                            const int above = period[i2 + nx * (j2 + ny * k2)];
                            EXPECT_TRUE(above >= 1 && above <= p)
                                << "cell " << i << "," << j << "," << k << " mined in " << p << " before " << i2 << "," << j2 << "," << k2;
                        }
            }
}

// Here t counts from 0, while the periods in block fields and surface keys count from 1: period 2
// of the schedule is t = 1. An indicator that is not stored as double makes std::get throw and so
// fails the test.
double column(std::shared_ptr<IResult> r, const ResultIndicatorKey& key, size_t t)
{
    return std::get<double>(r->readIndicator(key)->getData(t));
}

// The optimum by hand: the ore in cell 1 lies under cells 3, 4 and 5, three waste blocks at 1,000
// each. The dump takes 4,000 t a period, two blocks, so the ore cannot be free before period 2.
// One waste block in period 1 and two in period 2 give -1,000 / 1.1 + (10,000 - 2,000) / 1.21,
// about 5,702.
TEST(ScenarioRun, TinyScenarioReachesTheHandCheckedOptimumAndStoresEverything)
{
    TempDir dir;
    TinyProject t(dir.file("tiny.h5"));
    // Taken before the run, because the stored result is expected to add exactly four block fields
    // to the model, as many as are read back below.
    const size_t variablesBefore = t.getModel()->getVariableIds().size();
    RunOutcome run = runEngine(t.project, t.key());
    ASSERT_TRUE(run.created) << run.error;
    ASSERT_EQ(run.code, 0) << run.error;
    EXPECT_EQ(run.periods, 2u);
    EXPECT_TRUE(run.error.empty());

    // Read back from a reopened file: what the engine wrote reached the project.
    t.scenario.reset();
    // Scenario and project are both let go before the file is opened again, so the values checked
    // from here on come from the reopened project and not from the objects the run worked with.
    t.project.reset();
    t.project = readProject(dir.file("tiny.h5"));
    t.scenario = t.project->getTree(t.tree)->getScenario(t.scenarioId);
    auto result = t.scenario->getResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getInfo().nPeriods, 2u);
    EXPECT_GT(result->getInfo().processingTime, 0.0);
    EXPECT_EQ(t.getModel()->getVariableIds().size(), variablesBefore + 4);

    auto mined = t.resultField(ResultVariableType::MINED_BLOCK);
    auto period = t.resultField(ResultVariableType::PERIOD_MINED);
    auto processed = t.resultField(ResultVariableType::PERIOD_PROCESSED);
    auto dest = t.resultField(ResultVariableType::DESTINATION);
    // Ore in period 2 to the plant; the bottom waste stays; top waste to the dump.
    EXPECT_EQ(mined, (std::vector<int32_t>{0, 1, 0, 1, 1, 1}));
    EXPECT_EQ(period[1], 2);
    EXPECT_EQ(processed[1], 2);
    EXPECT_EQ(dest[1], int32_t(t.plant));
    int wasteIn1 = 0;
    for (int c : {3, 4, 5}) {
        EXPECT_EQ(dest[c], int32_t(t.dump));
        EXPECT_EQ(processed[c], 0);
        // Any of the three waste blocks may go first, as they cost the same; only their number in
        // period 1 is fixed. Moving a second one forward would cost 1,000 / 1.1 instead of 1,000 /
        // 1.21, about 83 more.
        wasteIn1 += period[c] == 1;
    }
    EXPECT_EQ(wasteIn1, 1);
    expectSlopesHold(t, 45.0);

    // NPV recomputed here from the values: per period, discounted by elapsed years.
    std::vector<double> plantValue{-3000, 10000, -3000, -3000, -3000, -3000};
    std::vector<double> npv(2, 0.0);
    std::vector<double> plantTonnes(2, 0.0), dumpTonnes(2, 0.0);
    for (int c = 0; c < 6; ++c) {
        if (!mined[c]) continue;
        // A block's value depends on where it goes: the plant's figure comes from the list, the
        // dump's is -1,000 for each block. Only the mined cells reach this line.
        double v = dest[c] == int32_t(t.plant) ? plantValue[c] : -1000.0;
        // The exponent is the period counted from 1, so even the first period is discounted: its
        // cash is divided by 1.1, that of period 2 by 1.21. The index into npv is one less.
        npv[period[c] - 1] += v / std::pow(1.1, period[c]);
        (dest[c] == int32_t(t.plant) ? plantTonnes : dumpTonnes)[period[c] - 1] += 2000.0;
    }
    EXPECT_NEAR(npv[0] + npv[1], TINY_BEST_NPV, 1e-6);
    for (size_t p = 0; p < 2; ++p) {
        EXPECT_NEAR(column(result, {ResultIndicatorType::NPV}, p), npv[p], 1e-6);
        // The capacities are one block of 2,000 t a period at the plant and two at the dump. The
        // tonnes are counted from the block fields, so the indicators compared next are held
        // against an independent sum.
        EXPECT_LE(plantTonnes[p], 2000.0);
        EXPECT_LE(dumpTonnes[p], 4000.0);
        EXPECT_NEAR(column(result, {ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::DESTINATION, t.plant}, p),
                    plantTonnes[p], 1e-9);
        EXPECT_NEAR(column(result, {ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::DESTINATION, t.dump}, p),
                    dumpTonnes[p], 1e-9);
        EXPECT_EQ(column(result, {ResultIndicatorType::PRODUCTION, ResultType::STOCK_IN, RouteType::DESTINATION, t.plant}, p), 0.0);
    }
    // Grade 2 % of the ore at the plant; metal = 2,000 t x 2 % x 90 % recovery.
    ResultIndicatorKey grade{ResultIndicatorType::GRADE, ResultType::EXPECTED, RouteType::DESTINATION, t.plant, t.model, t.grade};
    EXPECT_NEAR(column(result, grade, 1), 2.0, 1e-12);
    ResultIndicatorKey metal{ResultIndicatorType::METAL, ResultType::EXPECTED, RouteType::DESTINATION, t.plant, t.model, t.grade};
    EXPECT_NEAR(column(result, metal, 1), 36.0, 1e-9);
    // No value is expected for the dump's Cu, only that its indicators are stored and can be read:
    // a missing one would throw.
    EXPECT_NO_THROW(result->readIndicator({ResultIndicatorType::GRADE, ResultType::EXPECTED, RouteType::DESTINATION, t.dump, t.model, t.grade}));
    EXPECT_NO_THROW(result->readIndicator({ResultIndicatorType::AVERAGE, ResultType::EXPECTED, RouteType::DESTINATION, t.dump, t.model, t.grade}));

    // Pit surfaces: after period 2 the middle column is down to the model's floor.
    auto model = t.getModel();
    // Surfaces are found through the result, by model, type and period, and then read from the
    // model. The data index is the grid column: 0 and 2 are the sides, 1 is the middle over the
    // ore.
    auto surface = [&](Period p) {
        return model->getSurface(result->getSurfaceId({t.model, ResultSurfaceType::PERIOD, p}))->readColumn();
    };
    EXPECT_DOUBLE_EQ(std::get<double>(surface(2)->getData(1)), 100.0);
    // The side column lost only its top block of 10 m, so its surface falls from 120 m to 110 m.
    EXPECT_DOUBLE_EQ(std::get<double>(surface(2)->getData(0)), 110.0);
    auto topo = model->getSurface(result->getSurfaceId({t.model, ResultSurfaceType::TOPOGRAPHY}))->readColumn();
    EXPECT_DOUBLE_EQ(std::get<double>(topo->getData(0)), 120.0);

    // The report went into the scenario's result folder.
    EXPECT_TRUE(std::filesystem::exists(resultFolder(t.project, t.key()) + "/S1.xlsx"));
}

// An undefined period count in the last range leaves the horizon to the engine. The ore needs two
// periods at the least, as its three waste blocks do not fit into one period at the dump. The test
// holds the estimate to that lower bound and to agreement with the stored count, not to an exact
// figure.
TEST(ScenarioRun, OpenEndedRangeGetsAnEstimatedHorizon)
{
    TempDir dir;
    TinyProject t(dir.file("open.h5"));
    t.scenario->setPeriodSettings(1, PeriodSettings(UNDEFINED_PERIOD, 1.0, ""));
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key());
    ASSERT_EQ(run.code, 0) << run.error;
    EXPECT_GE(run.periods, 2u);
    EXPECT_EQ(t.scenario->getResult()->getInfo().nPeriods, run.periods);
    EXPECT_TRUE(anyContains(run.warnings, "open-ended"));
}

TEST(ScenarioRun, TooManyPeriodsEndsWithMinusFiveAndNoResult)
{
    TempDir dir;
    TinyProject t(dir.file("long.h5"));
    // Open horizon with a plant that takes 10 t a period: hundreds of periods.
    t.scenario->setPeriodSettings(1, PeriodSettings(UNDEFINED_PERIOD, 1.0, ""));
    // At this rate the one ore block of 2,000 t would alone take 200 periods, twice the limit. As
    // the range is open, this only shows once the horizon is estimated, so the handle is created
    // and it is the run that fails.
    t.scenario->setProduction({1, RouteType::DESTINATION, t.plant}, 10.0);
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key());
    EXPECT_EQ(run.code, KavrikResult::TooManyPeriods);
    EXPECT_NE(run.error.find("limit of 100"), std::string::npos) << run.error;
    EXPECT_FALSE(hasResult(t.project, t.key()));

    // Explicit ranges beyond the limit are counted before anything is read: the run is
    // refused when it is made, as the scenario's validation refuses it.
    t.scenario->setPeriodSettings(1, PeriodSettings(150, 1.0, ""));
    t.scenario->push();
    RunOutcome refused = runEngine(t.project, t.key());
    EXPECT_FALSE(refused.created);
    EXPECT_EQ(refused.error, "The period ranges hold 150 periods, more than the engine's limit of 100.");
    // Comparing the whole list asks for two things: validation words the refusal exactly as the
    // engine does, and it reports no other error beside it.
    EXPECT_EQ(t.scenario->validate().errors, std::vector<std::string>{refused.error});
}

TEST(ScenarioRun, DeclinedLongHorizonQuestionEndsWithMinusFive)
{
    TempDir dir;
    TinyProject t(dir.file("ask.h5"));
    t.scenario->setPeriodSettings(1, PeriodSettings(UNDEFINED_PERIOD, 1.0, ""));
    // The ore alone takes 47 periods at this rate. The horizon has to land above 50 but not above
    // 100, as the last checks of the test confirm: long enough for the question, yet short enough
    // not to be refused outright.
    t.scenario->setProduction({1, RouteType::DESTINATION, t.plant}, 2000.0 / 47.0);  // about 52 periods
    t.scenario->push();
    int asked = 0;
    ProgressCallbacks callbacks;
    callbacks.question = [&](void*, const std::string& text) {
        ++asked;
        EXPECT_NE(text.find("periods"), std::string::npos);
        return 1;  // No
    };
    RunOutcome run = runEngine(t.project, t.key(), KavrikMode::PlainRun, &callbacks);
    EXPECT_EQ(asked, 1);
    // A declined question ends with the same code as a horizon beyond the limit, so a caller
    // cannot tell the two apart by the code alone.
    EXPECT_EQ(run.code, KavrikResult::TooManyPeriods);
    EXPECT_FALSE(hasResult(t.project, t.key()));

    // Without a question callback nobody is asked and the long horizon is scheduled.
    callbacks.question = nullptr;
    run = runEngine(t.project, t.key(), KavrikMode::PlainRun, &callbacks);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(run.code, 0) << run.error;
    EXPECT_GT(run.periods, 50u);
    EXPECT_LE(run.periods, 100u);
}

TEST(ScenarioRun, CancelLeavesTheProjectUntouched)
{
    // Cancel at the first polls, and once the result is being written (the report is the
    // last stage that honours it).
    struct Case {
        // How many armed polls are answered with no before the cancellation: 0 cancels at the
        // first one, 3 at the fourth.
        int pollsBeforeCancel;
        // The info text after which polls begin to count. Null arms the callback from the start.
        const char* afterText;
    };
    for (Case c : {Case{0, nullptr}, Case{1, nullptr}, Case{3, nullptr}, Case{0, "Writing the result"},
                   Case{0, "Writing the report"}}) {
        SCOPED_TRACE(c.afterText ? c.afterText : std::to_string(c.pollsBeforeCancel));
        TempDir dir;
        TinyProject t(dir.file("cancel.h5"));
        auto model = t.getModel();
        // Fields and surfaces are counted as well as the result, because a run stopped while it
        // writes could leave some of them in the model without a result that refers to them.
        const size_t variables = model->getVariableIds().size(), surfaces = model->getSurfaceIds().size();
        int polls = 0;
        bool armed = c.afterText == nullptr;
        ProgressCallbacks callbacks;
        callbacks.info = [&](void*, const std::string& text) {
            // The whole text must match, so a change to the engine's wording leaves the callback
            // unarmed; the run then finishes and the case fails on its code.
            if (c.afterText && text == c.afterText) armed = true;
        };
        // The order of the two conditions matters: until the callback is armed the counter does
        // not move. Once a poll has said yes, all later ones do too, since the counter only grows.
        callbacks.aborted = [&](void*) { return armed && polls++ >= c.pollsBeforeCancel; };
        RunOutcome run = runEngine(t.project, t.key(), KavrikMode::PlainRun, &callbacks);
        EXPECT_EQ(run.code, KavrikResult::Cancelled);
        EXPECT_EQ(run.error, "Optimization canceled");
        EXPECT_FALSE(hasResult(t.project, t.key()));
        EXPECT_EQ(model->getVariableIds().size(), variables);
        EXPECT_EQ(model->getSurfaceIds().size(), surfaces);
    }
}

TEST(ScenarioRun, ProgressIsAFractionAndCallbacksStayOnTheCallingThread)
{
    TempDir dir;
    TinyProject t(dir.file("progress.h5"));
    std::vector<double> values;
    std::vector<std::string> texts;
    // The callbacks compare their thread with the one that starts the run. The shared flag is set
    // but never cleared, so a single call from elsewhere is enough to fail the test, whichever
    // callback it reached.
    const auto caller = std::this_thread::get_id();
    bool otherThread = false;
    ProgressCallbacks callbacks;
    callbacks.progress = [&](void*, double v) {
        values.push_back(v);
        otherThread = otherThread || std::this_thread::get_id() != caller;
    };
    callbacks.info = [&](void*, const std::string& s) {
        texts.push_back(s);
        otherThread = otherThread || std::this_thread::get_id() != caller;
    };
    callbacks.aborted = [&](void*) {
        otherThread = otherThread || std::this_thread::get_id() != caller;
        return false;
    };
    ASSERT_EQ(runEngine(t.project, t.key(), KavrikMode::PlainRun, &callbacks).code, 0);
    EXPECT_FALSE(otherThread);
    ASSERT_FALSE(values.empty());
    // Each value must lie between 0 and 1, both ends included. Whether the values rise steadily is
    // not asked.
    for (double v : values) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    EXPECT_FALSE(texts.empty());
}

// The stored limit as the run reads it and runs by: 0 is none set (the run goes by its work
// and has a safety cap), the largest value (either width) is "<unlimited>" (by its work, no
// cap, and never a clock), a number is a hard limit. Each run says which it is.
TEST(ScenarioRunRegression, UnlimitedIsCarriedThroughAsNoClock)
{
    TempDir dir;
    TinyProject t(dir.file("limits.h5"));
    const char* const capped = "No time limit set: the run stops by its own work, at the latest at its safety cap of ";
    const char* const uncapped = "Unlimited time: the run stops by its own work, without a safety cap";
    struct Case {
        uint64_t stored;
        double seconds;
        bool unlimited;
        const char* said; // nullptr: neither text, a set limit
    };
    for (const Case& c : {Case{0, 0.0, false, capped}, Case{0xFFFFFFFFull, 0.0, true, uncapped},
                          Case{~uint64_t(0), 0.0, true, uncapped}, Case{240, 240.0, false, nullptr}}) {
        SCOPED_TRACE(c.stored);
        ScenarioSettings settings = t.scenario->getSettings();
        settings.timeLimit = c.stored;
        t.scenario->setSettings(settings);
        t.scenario->push();
        // The setup is read by itself before the run, so a stored limit that is translated wrongly
        // shows apart from a run that does not follow it. Seconds alone are not enough: no limit
        // and unlimited both give 0, and only the flag tells them apart.
        const ScenarioSetup setup = ScenarioReader::readSetup(t.project, t.key(), 2);
        EXPECT_EQ(setup.timeLimitSeconds, c.seconds);
        EXPECT_EQ(setup.unlimitedTime, c.unlimited);
        std::vector<std::string> texts;
        ProgressCallbacks callbacks;
        callbacks.info = [&](void*, const std::string& s) { texts.push_back(s); };
        ASSERT_EQ(runEngine(t.project, t.key(), KavrikMode::PlainRun, &callbacks).code, 0);
        auto said = [&](const std::string& start) {
            // A match at position 0 means the text begins with the given words. The beginning has
            // to do, since the capped message goes on with the length of the cap.
            return std::any_of(texts.begin(), texts.end(), [&](const std::string& s) { return s.rfind(start, 0) == 0; });
        };
        // This compares addresses, not characters. It holds because each case points to one of the
        // two constants above or to null; a literal written directly into a case could differ in
        // address although it reads the same.
        EXPECT_EQ(said(capped), c.said == capped);
        EXPECT_EQ(said(uncapped), c.said == uncapped);
        // Without a limit the search counts its work; nothing runs out of a share of the time.
        EXPECT_EQ(said("The linear relaxation ended at "), c.said != nullptr);
        // This is asked of the 240 second case too: the tiny scenario must be solved without any
        // stage running into its part of the limit.
        EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const std::string& s) {
            return s.find("its share of the time") != std::string::npos;
        }));
    }
}

TEST(ScenarioRun, LocaleRegressionARunWithADecimalCommaWordsItsNumbersWithAPoint)
{
    // The comma locale has to be available on the machine. Where it is not, the test is skipped
    // with the reason instead of passing without having tried anything.
    if (const std::string why = oldb::testing::CommaLocale::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    TinyProject t(dir.file("comma.h5"));
    std::vector<std::string> texts;
    ProgressCallbacks callbacks;
    callbacks.info = [&](void*, const std::string& s) { texts.push_back(s); };
    RunOutcome run;
    {
        // The inner block confines the comma locale to the run. The assertion after it makes sure
        // that the locale really took effect, as the test would otherwise pass under a decimal
        // point.
        oldb::testing::CommaLocale comma;
        ASSERT_TRUE(comma.active());
        run = runEngine(t.project, t.key(), KavrikMode::PlainRun, &callbacks);
    }
    ASSERT_EQ(run.code, 0) << run.error;
    t.scenario.reset();
    t.project.reset();
    t.project = readProject(dir.file("comma.h5"));
    const ResultInfo stored = t.project->getTree(t.tree)->getScenario(t.scenarioId)->getResult()->getInfo();
    // The warnings are compared with those of the reopened file, so the stored texts and the ones
    // the engine hands out must be the same, word for word.
    EXPECT_EQ(stored.warnings, run.warnings);
    // Finds a comma between two digits, as in 3,5, and also a thousands separator, as in 1,000. A
    // comma followed by a blank, as in a list, passes.
    const std::regex decimalComma("[0-9],[0-9]");
    texts.insert(texts.end(), stored.warnings.begin(), stored.warnings.end());
    for (const std::string& text : texts) EXPECT_FALSE(std::regex_search(text, decimalComma)) << text;
    // Finding no comma is not proof enough, as texts without any fractions would pass as well.
    // This pattern demands at least one message with a decimal point and two digits after it.
    const std::regex finished("Optimization finished: NPV -?[0-9]+\\.[0-9]{2} M over 2 periods.*");
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& s) { return std::regex_match(s, finished); }));
}

TEST(ScenarioRun, RestrictMiningSurfaceKeepsTheOreInTheGround)
{
    TempDir dir;
    TinyProject t(dir.file("restrict.h5"));
    // Over the middle column the surface lies at 112 m: the bottom block (centre 105 m)
    // lies below it and may not be mined; the top blocks (centre 115 m) may.
    Id s = t.surface("NoGo", {std::nan(""), 112.0, std::nan("")});
    // The surface has one height per grid column; NaN at the sides leaves those columns without a
    // limit.
    OperationalConstraintSettings op;
    op.restrictMiningId = s;
    t.scenario->setOperationalConstraintSettings({1, t.model}, op);
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key());
    ASSERT_EQ(run.code, 0) << run.error;
    auto mined = t.resultField(ResultVariableType::MINED_BLOCK);
    EXPECT_EQ(mined[1], 0);
    // With the ore out of reach only waste is left, and each block of it costs money. The best
    // schedule is then empty, and its NPV over both periods is 0.
    EXPECT_NEAR(column(t.scenario->getResult(), {ResultIndicatorType::NPV}, 0) +
                    column(t.scenario->getResult(), {ResultIndicatorType::NPV}, 1), 0.0, 1e-9);
}

TEST(ScenarioRun, ForceMiningSurfaceMinesTheBlocksAboveIt)
{
    TempDir dir;
    TinyProject t(dir.file("force.h5"));
    // Ore is worthless now: nothing would be mined without the force surface.
    Id worthless = createVariable(t.project, t.model,
                                  oldb::testing::doubleField("Worthless", VariableType::ECONOMIC, std::vector<double>(6, -1000)));
    // The new field replaces the ore's value of 10,000 at the plant by -1,000, the same as at the
    // dump, so no destination makes a block worth mining.
    t.scenario->setEconomicId({1, t.plant, t.model}, worthless);
    Id s = t.surface("MustGo", {111.0, 111.0, std::nan("")});
    // At 111 m the surface passes between the block centres of 115 m and 105 m: in the first two
    // columns the top block must be mined and the bottom one need not be. The third column has no
    // height and so no such demand.
    OperationalConstraintSettings op;
    op.forceMiningId = s;
    t.scenario->setOperationalConstraintSettings({1, t.model}, op);
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key());
    ASSERT_EQ(run.code, 0) << run.error;
    auto mined = t.resultField(ResultVariableType::MINED_BLOCK);
    EXPECT_EQ(mined[3], 1);
    EXPECT_EQ(mined[4], 1);
    EXPECT_EQ(mined[5], 0);
    expectSlopesHold(t, 45.0);
}

TEST(ScenarioRun, UnmeetableForceMiningIsStoredWithMinusSix)
{
    TempDir dir;
    TinyProject t(dir.file("late.h5"));
    t.scenario->setPeriodSettings(1, PeriodSettings(1, 1.0, ""));
    t.scenario->setProduction({1, RouteType::DESTINATION, t.dump}, 2000.0);
    // A height of 104 m lies below even the bottom centres of 105 m, which puts both blocks of
    // each column above the surface. The single period takes one block at the dump and one at the
    // plant.
    Id s = t.surface("MustGo", {104.0, 104.0, 104.0});  // all six blocks, room for two
    OperationalConstraintSettings op;
    op.forceMiningId = s;
    t.scenario->setOperationalConstraintSettings({1, t.model}, op);
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key());
    // A demand that cannot be met does not discard the schedule: the result is stored, but with a
    // code other than 0. The reason is given both as the run's error text and among the stored
    // warnings, so it is still there when the project is opened later.
    EXPECT_EQ(run.code, KavrikResult::SuccessWithViolations);
    EXPECT_NE(run.error.find("force-mining"), std::string::npos) << run.error;
    EXPECT_TRUE(hasResult(t.project, t.key()));
    EXPECT_TRUE(anyContains(t.scenario->getResult()->getInfo().warnings, "force-mining"));
}

TEST(ScenarioRun, VerticalAdvanceDelaysTheOre)
{
    TempDir dir;
    TinyProject t(dir.file("advance.h5"));
    // With room for all four blocks in period 1, only the advance of one bench a period
    // holds the ore back to period 2.
    t.scenario->setPeriodSettings(1, PeriodSettings(3, 1.0, ""));
    t.scenario->setProduction({1, RouteType::DESTINATION, t.dump}, 6000.0);
    OperationalConstraintSettings op;
    // Ten metres are the height of one bench. The top bench can be opened in period 1, and the
    // ore's bench, the second one down, in period 2 at the earliest.
    op.verticalAdvance = 10.0;
    t.scenario->setOperationalConstraintSettings({1, t.model}, op);
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key());
    ASSERT_EQ(run.code, 0) << run.error;
    auto period = t.resultField(ResultVariableType::PERIOD_MINED);
    EXPECT_GE(period[1], 2);
    for (int c : {3, 4, 5})
        if (period[c]) EXPECT_GE(period[c], 1);
}

TEST(ScenarioRun, PushbacksLeaveOutWhatNoPeriodAllows)
{
    TempDir dir;
    TinyProject t(dir.file("shells.h5"));
    OperationalConstraintSettings op;
    op.restrictMiningId = t.surface("NoGo", {std::nan(""), 112.0, std::nan("")});
    // The two rules fare differently in this mode. The surface bars the ore in the only period
    // range and must still hold, while an advance is measured per period, and the run is expected
    // to warn that pushbacks are not periods.
    op.verticalAdvance = 10.0;
    t.scenario->setOperationalConstraintSettings({1, t.model}, op);
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key(), KavrikMode::Pushbacks);
    ASSERT_EQ(run.code, 0) << run.error;
    EXPECT_TRUE(anyContains(run.warnings, "pushbacks are not periods"));
    EXPECT_EQ(t.resultField(ResultVariableType::MINED_BLOCK)[1], 0);
    expectSlopesHold(t, 45.0);
}

TEST(ScenarioRun, PredefinedDestinationIsHonoured)
{
    TempDir dir;
    TinyProject t(dir.file("fixed.h5"));
    // The ore must go to the dump (index 2): mining it then loses money, so nothing is mined.
    t.getModel()->getVariable(t.predefined)->pushColumn(0, createColumn(std::vector<int32_t>{0, 2, 0, 0, 0, 0}));
    t.scenario->setPredefinedDestinationsId(t.model, t.predefined);
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key());
    ASSERT_EQ(run.code, 0) << run.error;
    auto mined = t.resultField(ResultVariableType::MINED_BLOCK);
    auto dest = t.resultField(ResultVariableType::DESTINATION);
    // Speaks up only when the next check fails too. It then tells ore sent to the plant against
    // the fixed destination from ore that did go to the dump, at a loss.
    if (mined[1]) EXPECT_EQ(dest[1], int32_t(t.dump));
    // At the dump the ore costs 1,000 like any other block, and the three blocks above it cost
    // 3,000 more, so leaving everything in place is best.
    EXPECT_EQ(mined[1], 0);
}

TEST(ScenarioRun, AverageConstraintLimitsTheGradeAtThePlant)
{
    TempDir dir;
    TinyProject t(dir.file("blend.h5"));
    // At most 1 % Cu at the plant: the 2 % ore alone breaks it, so it is not processed.
    AverageConstraintSettings a;
    a.averageMax = 1.0;
    t.scenario->setAverageConstraintSettings({1, RouteType::DESTINATION, t.plant, t.model, t.grade}, a);
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key());
    // Both codes are accepted, because the test is about the grade at the plant and not about how
    // the run rates its schedule.
    ASSERT_TRUE(run.code == 0 || run.code == KavrikResult::SuccessWithViolations) << run.error;
    auto result = t.scenario->getResult();
    ResultIndicatorKey grade{ResultIndicatorType::GRADE, ResultType::EXPECTED, RouteType::DESTINATION, t.plant, t.model, t.grade};
    // Both periods are read, also one in which the plant receives nothing. Its grade must still be
    // a number, as NaN fails every comparison.
    for (size_t p = 0; p < 2; ++p) EXPECT_LE(column(result, grade, p), 1.0 + 1e-9);
}

TEST(ScenarioRun, PushbacksAndSuperBestCaseStoreResults)
{
    for (int mode : {KavrikMode::Pushbacks, KavrikMode::SuperBestCase, KavrikMode::Unset}) {
        TempDir dir;
        TinyProject t(dir.file("modes.h5"));
        RunOutcome run = runEngine(t.project, t.key(), mode);
        ASSERT_EQ(run.code, 0) << "mode " << mode << ": " << run.error;
        EXPECT_TRUE(hasResult(t.project, t.key()));
        auto mined = t.resultField(ResultVariableType::MINED_BLOCK);
        // The ore brings 10,000 against 3,000 for the waste above it, so it pays in all three
        // modes. Only that and the slopes are checked; the period is left open.
        EXPECT_EQ(mined[1], 1) << "mode " << mode;
        expectSlopesHold(t, 45.0);
    }
}

TEST(ScenarioRun, ModesLeaveOutWhatTheyDoNotConsiderAndSaySo)
{
    struct Case {
        int mode;
        std::vector<const char*> texts;
    } cases[] = {
        {KavrikMode::SuperBestCase,
         {"Correction applied: the super best case leaves out the average of field 'Cu'",
          "Correction applied: the stockpiles are left out; the super best case processes every block when mined",
          "Correction applied: the super best case honours production capacities only; the geometric constraints"}},
        {KavrikMode::Pushbacks,
         {"Correction applied: pushbacks follow nested pits and leave out the average of field 'Cu'",
          "Correction applied: the stockpiles are left out; pushbacks process every block when mined",
          "Correction applied: pushbacks follow nested pits; the mining and bottom widths of period range 1 are left out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        TinyProject t(dir.file("modes.h5"));
        // Three settings follow, and each mode must answer with three corrections: on the average
        // of Cu, on the stockpiles and on the geometric rules. The run still ends with 0, as
        // leaving a rule out is reported as a warning and not as a failure.
        AverageConstraintSettings a;
        a.averageMax = 1.0;
        t.scenario->setAverageConstraintSettings({1, RouteType::DESTINATION, t.plant, t.model, t.grade}, a);
        t.scenario->setEconomicSettings(EconomicSettings(0.1, 0.0, 0.5, 1.0));
        OperationalConstraintSettings op;
        op.bottomWidth = 10.0;
        t.scenario->setOperationalConstraintSettings({1, t.model}, op);
        t.scenario->push();
        RunOutcome run = runEngine(t.project, t.key(), c.mode);
        ASSERT_EQ(run.code, 0) << run.error;
        for (const char* text : c.texts) EXPECT_TRUE(anyContains(run.warnings, text)) << text;
        // Nothing waits on a stockpile when the mode leaves them out.
        auto mined = t.resultField(ResultVariableType::PERIOD_MINED), processed = t.resultField(ResultVariableType::PERIOD_PROCESSED);
        // Blocks with a processing period of 0 were not processed and are passed over. For the
        // others a later processing period than mining period would mean that they had waited.
        for (size_t c2 = 0; c2 < mined.size(); ++c2)
            if (processed[c2]) EXPECT_EQ(processed[c2], mined[c2]);
    }
}

TEST(ScenarioRun, AReportThatCannotBeWrittenIsAWarningAndTheResultStays)
{
    TempDir dir;
    TinyProject t(dir.file("blocked.h5"));
    // A file where the result folder's first component should go.
    std::ofstream(dir.file("Tiny")) << "in the way";
    RunOutcome run = runEngine(t.project, t.key());
    ASSERT_EQ(run.code, 0) << run.error;
    EXPECT_TRUE(anyContains(run.warnings, "The report files could not be written"));
    EXPECT_TRUE(hasResult(t.project, t.key()));
    // The failure is only known once the report has been tried, yet the warning must also be found
    // in the stored result and not just in the list the engine returns.
    EXPECT_TRUE(anyContains(t.scenario->getResult()->getInfo().warnings, "The report files could not be written"));
}

TEST(ScenarioRun, SecondRunReplacesTheFirstResult)
{
    TempDir dir;
    TinyProject t(dir.file("again.h5"));
    ASSERT_EQ(runEngine(t.project, t.key()).code, 0);
    // Counted after the first run, so the number already includes the fields of its result. It can
    // only stay the same if the second run adds no more fields than it removes.
    const size_t variables = t.getModel()->getVariableIds().size();
    ASSERT_EQ(runEngine(t.project, t.key()).code, 0);
    EXPECT_EQ(t.getModel()->getVariableIds().size(), variables);
}


TEST(ScenarioRun, GroupAndTotalCapacitiesBoundEveryPeriod)
{
    struct Case {
        const char* name;
        bool group;
        double capacity;
    };
    for (Case c : {Case{"group of both", true, 2000.0}, Case{"total mining", false, 4000.0}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TinyProject t(dir.file("group.h5"));
        // Four periods are just enough for the group: 2,000 t for both destinations together let
        // through one block a period, and the ore has to wait for its three waste blocks, 3 + 1.
        // The total of 4,000 t allows two blocks a period.
        t.scenario->setPeriodSettings(1, PeriodSettings(4, 1.0, ""));
        Id g = UNDEFINED_ID;
        if (c.group) {
            g = t.scenario->createGroup(GroupSettings("Both"));
            t.scenario->attachGroupDestination({g, t.plant});
            t.scenario->attachGroupDestination({g, t.dump});
            t.scenario->setProduction({1, RouteType::GROUP, g}, c.capacity);
        } else {
            // A production limit with no route and no id applies to everything mined in the
            // period, wherever it goes.
            t.scenario->setProduction({1, RouteType::NONE, UNDEFINED_ID}, c.capacity);
        }
        t.scenario->push();
        RunOutcome run = runEngine(t.project, t.key());
        ASSERT_EQ(run.code, 0) << run.error;
        auto period = t.resultField(ResultVariableType::PERIOD_MINED);
        std::vector<double> tonnes(4, 0.0);
        for (int p : period)
            if (p) tonnes[p - 1] += 2000.0;
        // The tonnes are summed from the block field over all destinations, which is what both the
        // group of plant and dump and the total limit have to bound.
        for (size_t p = 0; p < 4; ++p) EXPECT_LE(tonnes[p], c.capacity + 1e-9);
        EXPECT_EQ(t.resultField(ResultVariableType::MINED_BLOCK)[1], 1);
        expectSlopesHold(t, 45.0);
        if (c.group) {
            auto result = t.scenario->getResult();
            // Plant and dump are both in the group, so its production must equal all the tonnes
            // mined in the period, not merely stay below the limit.
            for (size_t p = 0; p < 4; ++p)
                EXPECT_NEAR(column(result, {ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::GROUP, g}, p),
                            tonnes[p], 1e-9);
        }
    }
}

TEST(ScenarioRun, SumConstraintAndSimulationStatistics)
{
    TempDir dir;
    TinyProject t(dir.file("sims.h5"));
    // A SUM field (one column) and an AVERAGE field of two simulations.
    Id waste = createVariable(t.project, t.model,
                              oldb::testing::doubleField("WasteUnits", VariableType::SUM, {1, 0, 1, 1, 1, 1}));
    VariableInfo info;
    info.name = "Au";
    info.type = VariableType::AVERAGE;
    info.dataType = DataType::DOUBLE;
    info.unit = VariableUnit::PPM;
    Id au = createVariable(t.project, t.model,
                           createDetachedVariable(info, {createColumn(std::vector<double>{0, 1, 0, 0, 0, 0}),
                                                         createColumn(std::vector<double>{0, 3, 0, 0, 0, 0})}));
    t.scenario->setRecoverySettings({t.plant, t.model, au}, RecoverySettings(1.0));
    // At most one waste unit a period at the dump: the three waste blocks need three periods.
    t.scenario->setPeriodSettings(1, PeriodSettings(3, 1.0, ""));
    SumConstraintSettings sum;
    // The bound applies to the sum of the units sent to the dump in a period: one waste block
    // gives 1 and fits, two give 2 and do not.
    sum.averageMax = 1.0;
    t.scenario->setSumConstraintSettings({1, RouteType::DESTINATION, t.dump, t.model, waste}, sum);
    t.scenario->push();
    RunOutcome run = runEngine(t.project, t.key());
    ASSERT_EQ(run.code, 0) << run.error;
    auto result = t.scenario->getResult();
    ResultIndicatorKey sumKey{ResultIndicatorType::SUM, ResultType::EXPECTED, RouteType::DESTINATION, t.dump, t.model, waste};
    for (size_t p = 0; p < 3; ++p) EXPECT_LE(column(result, sumKey, p), 1.0 + 1e-9);
    // The ore (period 3) has 1 and 3 ppm in the two simulations.
    auto at = [&](ResultType type) {
        return column(result, {ResultIndicatorType::GRADE, type, RouteType::DESTINATION, t.plant, t.model, au}, 2);
    };
    // The plant receives a single ore block, so its grade in each simulation is the block's own: 1
    // and 3, with a mean of 2.
    EXPECT_DOUBLE_EQ(at(ResultType::MIN), 1.0);
    EXPECT_DOUBLE_EQ(at(ResultType::EXPECTED), 2.0);
    EXPECT_DOUBLE_EQ(at(ResultType::MAX), 3.0);
    // For the percentiles only their order is checked. With just two simulations their values
    // depend on how the engine interpolates between 1 and 3.
    EXPECT_LE(at(ResultType::P10), at(ResultType::P90));
    EXPECT_NO_THROW(result->readIndicator({ResultIndicatorType::NPV, ResultType::P90}));
}

}  // namespace
}  // namespace optcore::bridge::testing
