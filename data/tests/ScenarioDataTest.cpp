/*
 * Follows the status of a ScenarioData through validation, queueing, results and saving. Many
 * tests change the stored scenario directly through stored(), which leaves the status as it was,
 * and then call one of the updated methods to have the sections judged again. Signal spies count
 * what a listener would receive, so the place where a spy is created decides which signals belong
 * to a check. The tests near the end simulate a full disk and read the project file itself to see
 * what was really written.
 */
#include "data/ScenarioData.h"

#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/FullDisk.h"
#include "testsupport/fixtures/OnDisk.h"
#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/fixtures/RunFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using fixtures::RunFixture;
using oldb::Id;
using S = ScenarioData::Status;

namespace {

// Opens a fresh project for each test, so changes to the shared fixture scenarios do not carry
// over to the next one.
class ScenarioDataTest : public ::testing::Test {
protected:
    ScenarioDataTest() : project(new ProjectData(nullptr, fx.qpath()))
    {
        EXPECT_TRUE(project->openProject());
    }

    SharedScenario scenario(Id id) { return project->getScenario(fx.tree, id); }
    // Reaches the stored scenario past the ScenarioData, so a change made here shows in the status
    // only after a later call to the state.
    std::shared_ptr<oldb::IScenario> stored(Id id)
    {
        return project->getDatabase()->project->getTree(fx.tree)->getScenario(id);
    }

    /// A stored result with its report on disk, as a run leaves it.
    void giveResult(Id id, std::vector<double> npvPerPeriod = {2500000.0, 500000.0})
    {
        auto database = project->getDatabase();
        // The number of periods is taken here, before the vector is moved into the column below
        // and can no longer be relied on.
        oldb::createResult(database->project, oldb::ScenarioKey{fx.tree, id}, npvPerPeriod.size());
        oldb::ResultIndicatorKey key;
        key.indicatorType = oldb::ResultIndicatorType::NPV;
        stored(id)->getResult()->pushIndicator(key, oldb::createColumn(std::move(npvPerPeriod)));
        // Writes the report file that reportFile() later finds. A failed ASSERT leaves only this
        // helper; the calling test goes on.
        ASSERT_TRUE(database->exportResult(fx.tree, id));
    }

    // Has to come before the project, which is opened from this fixture's path and must be closed
    // before the fixture goes away.
    RunFixture fx;
    QSharedPointer<ProjectData> project;
};

// Records three signals of one scenario from the moment it is constructed; anything sent earlier
// is not counted.
struct ChainSpies {
    explicit ChainSpies(ScenarioData* s)
        : general(s, &ScenarioData::updatedGeneralStatus),
          destinations(s, &ScenarioData::warningDestinations),
          status(s, &ScenarioData::updatedStatus)
    {
    }
    // Lists the reported statuses as numbers in the order they were sent, so a test can compare a
    // whole sequence at once.
    QList<int> statuses() const
    {
        QList<int> out;
        for (const auto& args : status)
            out << args[0].toInt();
        return out;
    }
    QSignalSpy general;
    QSignalSpy destinations;
    QSignalSpy status;
};

}  // namespace

TEST_F(ScenarioDataTest, StatusTextsAndIcons)
{
    SharedScenario s = scenario(fx.plain);
    ASSERT_TRUE(s);
    // A scenario that has just been opened stands at the lowest status until a validation has run.
    EXPECT_EQ(s->getStatus(), S::InvalidGeneral);
    EXPECT_EQ(s->statusDisplay().toString(), "Invalid General");
    EXPECT_EQ(s->statusText().toString(), "Fix general parameters");
    EXPECT_FALSE(s->statusIcon().value<QImage>().isNull());

    struct Case {
        S status;
        const char* display;
        const char* text;
        bool icon;
    };
    // The status is only raised from case to case. The queued text is returned with its %1 still
    // open, and that status has no icon.
    const Case cases[] = {
        {S::InvalidSurfaceLimits, "Invalid Surface Limits", "Fix surface limits", true},
        {S::Ready, "Add to Queue", "Scenario ready to run", true},
        {S::Queued, "#%1 in queue", "Scenario in queue waiting to run", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        s->increaseStatus(c.status);
        EXPECT_EQ(s->statusDisplay().toString(), c.display);
        EXPECT_EQ(s->statusText().toString(), c.text);
        EXPECT_EQ(s->statusIcon().isValid(), c.icon);
    }
    s->increaseStatus(S::Running);
    // While running, the display holds a number instead of a text.
    EXPECT_EQ(s->statusDisplay().toDouble(), -1.0) << "a run's progress; none yet";
    // 12 is a value without texts or icon, and the answers are then invalid variants, not empty
    // strings.
    s->increaseStatus(S(12));
    EXPECT_FALSE(s->statusDisplay().isValid());
    EXPECT_FALSE(s->statusText().isValid());
    EXPECT_FALSE(s->statusIcon().isValid());
}

TEST_F(ScenarioDataTest, ChainOfAValidScenarioEndsReady)
{
    SharedScenario s = scenario(fx.plain);
    ChainSpies spies(s.data());
    s->updatedGeneral(true);
    EXPECT_EQ(s->getStatus(), S::Ready);
    EXPECT_EQ(spies.general.count(), 1);
    ASSERT_EQ(spies.destinations.count(), 1);
    // The destinations signal is sent even when nothing is wrong, with an empty text.
    EXPECT_EQ(spies.destinations[0][0].toString(), "");
    // 8 is Ready. The climb from the lowest status is reported once, with no signal for the
    // sections passed on the way.
    EXPECT_EQ(spies.statuses(), QList<int>{8});
    EXPECT_TRUE(s->isRunAllowed());
}

TEST_F(ScenarioDataTest, ChainStopsAtTheFirstInvalidSection)
{
    SharedScenario s = scenario(fx.plain);
    s->updatedGeneral(true);
    ASSERT_EQ(s->getStatus(), S::Ready);

    // A section judged invalid by its caller, then revalidated from the data.
    s->updatedAverage(false);
    // The caller's verdict is taken as it is, although the stored averages are fine.
    EXPECT_EQ(s->getStatus(), S::InvalidAverage);
    // Entering at production with a good verdict goes on to the sections after it, so the averages
    // are judged from the data and the false verdict disappears.
    s->updatedProduction(true);
    EXPECT_EQ(s->getStatus(), S::Ready);

    // Destinations: the database's errors reach warningDestinations.
    ChainSpies spies(s.data());
    stored(fx.plain)->detachDestination(fx.dump);
    s->updatedGeneral(true);
    EXPECT_EQ(s->getStatus(), S::InvalidDestinations);
    // last() needs at least one signal, hence the ASSERT before it.
    ASSERT_GE(spies.destinations.count(), 1);
    EXPECT_TRUE(spies.destinations.last()[0].toString().contains("Missing a process or dump."));
    // Back, but its value field went with it: the economics are the fault now.
    stored(fx.plain)->attachDestination(fx.dump);
    s->updatedGeneral(true);
    EXPECT_EQ(s->getStatus(), S::InvalidEconomics);
    // With the dump's value field stored again, entering the chain at the economics is enough to
    // reach Ready.
    stored(fx.plain)->setEconomicId({1, fx.dump, fx.model}, fx.dumpValue);
    s->updatedEconomics(true);
    EXPECT_EQ(s->getStatus(), S::Ready);

    // Economics without a value field.
    SharedScenario e = scenario(fx.invalidEconomics);
    e->updatedGeneral(true);
    EXPECT_EQ(e->getStatus(), S::InvalidEconomics);
}

TEST_F(ScenarioDataTest, ASectionFixedElsewhereIsNotShownStale)
{
    SharedScenario s = scenario(fx.invalidEconomics);
    s->updatedGeneral(true);
    ASSERT_EQ(s->getStatus(), S::InvalidEconomics);

    // Economics fixed, but the density broken: the general section is the fault now.
    auto st = stored(fx.invalidEconomics);
    // This repairs the economics, while the next line sets the density to 0.0, which the general
    // section rejects. Neither write changes the status yet.
    st->setEconomicId({1, fx.plant, fx.model}, fx.plantValue);
    st->setConfigurationSettings(fx.model, oldb::ConfigurationSettings(0.0, 0, 45.0, 0));
    s->updatedEconomics(true);
    // A good verdict on the economics does not skip the sections before it: the broken density
    // must come out although only the economics were reported as updated.
    EXPECT_EQ(s->getStatus(), S::InvalidGeneral);

    // And back: an economics edit re-runs the chain up to ready.
    st->setConfigurationSettings(fx.model, oldb::ConfigurationSettings(2.5, 0, 45.0, 0));
    s->updatedEconomics(true);
    EXPECT_EQ(s->getStatus(), S::Ready);
}

TEST_F(ScenarioDataTest, QueuedAndRunningAreNeverLowered)
{
    SharedScenario s = scenario(fx.plain);
    // Queued comes first because increaseStatus() then has to lift the scenario further, to
    // Running.
    for (S locked : {S::Queued, S::Running}) {
        SCOPED_TRACE(int(locked));
        s->increaseStatus(locked);
        // Created after the status was raised, so the signal for the raise itself is not among
        // those checked.
        ChainSpies spies(s.data());
        s->updatedSum(false);
        s->decreaseStatus(S::InvalidProduction);
        // Gives the chain a real fault to find, so that three ways down are tried: a bad verdict,
        // a direct decrease and a failing validation.
        stored(fx.plain)->detachDestination(fx.dump);
        s->updatedGeneral(true);
        stored(fx.plain)->attachDestination(fx.dump);
        EXPECT_EQ(s->getStatus(), locked);
        // The refused changes still send a signal, and it carries the locked status, so a listener
        // is told the true state.
        ASSERT_FALSE(spies.statuses().isEmpty());
        EXPECT_EQ(spies.statuses().front(), int(locked));
    }
}

TEST_F(ScenarioDataTest, GeneralFailureSignalsOnlyOnChange)
{
    SharedScenario s = scenario(fx.plain);
    s->updatedGeneral(true);
    // The density of 20.0 is stored before the spies exist; the status stays Ready until the next
    // call.
    stored(fx.plain)->setConfigurationSettings(fx.model, oldb::ConfigurationSettings(20.0, 0, 45.0, 0));
    ChainSpies spies(s.data());
    s->updatedGeneral(false);
    EXPECT_EQ(s->getStatus(), S::InvalidGeneral);
    EXPECT_EQ(spies.general.count(), 1);
    EXPECT_EQ(spies.statuses(), QList<int>{0});
    // The same failure again changes nothing, so both counters stay at 1.
    s->updatedGeneral(false);
    EXPECT_EQ(spies.general.count(), 1);
    EXPECT_EQ(spies.status.count(), 1);

    // increaseStatus() and decreaseStatus() set what they are told without judging the data: the
    // bad density is still stored, yet Ready and then InvalidProduction are accepted.
    s->increaseStatus(S::Ready);
    s->decreaseStatus(S::InvalidProduction);
    EXPECT_EQ(s->getStatus(), S::InvalidProduction);
    s->increaseStatus(S::Queued);
    s->increaseStatus(S::Optimized);
    EXPECT_EQ(s->getStatus(), S::Optimized);
}

TEST_F(ScenarioDataTest, TimeLimitTexts)
{
    SharedScenario s = scenario(fx.plain);
    // Only plain digits are kept. Everything else is shown as -1, including "+5", which a number
    // parser would accept, and "12a", which is not cut to 12.
    const std::pair<const char*, const char*> cases[] = {
        {"120", "120"}, {"<unlimited>", "-1"}, {"", "-1"}, {"-5", "-1"}, {"12a", "-1"}, {"+5", "-1"}};
    for (const auto& [typed, shown] : cases) {
        s->setTimeLimit(typed);
        EXPECT_EQ(s->getTimeLimit(), shown) << typed;
    }
}

TEST_F(ScenarioDataTest, ModelsModificationAndRemoval)
{
    SharedScenario s = scenario(fx.plain);
    ASSERT_TRUE(s->getModel(0));
    EXPECT_EQ(s->getModel(0)->getModelId(), fx.model);
    EXPECT_EQ(s->getModelName(), "Blocks");
    // A model that cannot be found gives a null pointer.
    EXPECT_FALSE(s->getModel(999));
    EXPECT_FALSE(s->isModified()) << "building the back-ends is no edit";
    EXPECT_TRUE(s->saveScenario());
    EXPECT_FALSE(s->isModified());
    s->setDescription("changed");
    EXPECT_TRUE(s->isModified());

    EXPECT_FALSE(s->isRemoved());
    s->detach();
    EXPECT_TRUE(s->isRemoved());
    // After detach() a validation must leave the status alone, so it is noted here and compared
    // afterwards.
    const int before = s->getStatus();
    s->updatedGeneral(true);
    EXPECT_EQ(s->getStatus(), before);
}

TEST_F(ScenarioDataTest, ReportFileNpvAndTime)
{
    SharedScenario s = scenario(fx.plain);
    EXPECT_EQ(s->reportFile(), "");
    giveResult(fx.plain);
    const QString report = s->reportFile();
    EXPECT_TRUE(report.endsWith("/Plain.xlsx")) << report.toStdString();
    EXPECT_TRUE(QFile::exists(report));
    // The value is given in millions: 2500000 + 500000 = 3000000, shown as 3.0.
    EXPECT_DOUBLE_EQ(s->reportNpv(), 3.0);
    // No validation was asked for in this test; the status is Optimized once the result has been
    // read.
    EXPECT_EQ(s->getStatus(), S::Optimized);

    // The spreadsheet wins over the CSV; with only the CSV, the CSV is the report.
    const QString folder = s->getResultPath();
    // Opening the temporary QFile for writing creates an empty CSV, and its destructor closes it
    // at the end of the statement. The content does not matter, only that the file exists.
    QFile(folder + "/Plain_Report.csv").open(QIODevice::WriteOnly);
    // An empty path drops the remembered report, so the next reportFile() searches the folder
    // again.
    s->setReportFile(QString());
    EXPECT_EQ(s->reportFile(), report);
    QFile::remove(report);
    s->setReportFile(QString());
    EXPECT_EQ(s->reportFile(), QDir(folder).absoluteFilePath("Plain_Report.csv"));
    EXPECT_EQ(s->reportFile(), QDir(folder).absoluteFilePath("Plain_Report.csv")) << "kept once found";

    // Validating a scenario that has a result does not take it back to Ready.
    s->updatedGeneral(true);
    EXPECT_EQ(s->getStatus(), S::Optimized);
}

TEST_F(ScenarioDataTest, DeletingResults)
{
    SharedScenario s = scenario(fx.plain);
    QSignalSpy warnings(s.data(), &ScenarioData::callWarning);
    EXPECT_TRUE(s->deleteResults()) << "nothing to delete";
    EXPECT_TRUE(warnings.isEmpty());

    giveResult(fx.plain);
    s->updatedGeneral(true);
    ASSERT_EQ(s->getStatus(), S::Optimized);
    // Makes the scenario remember the report path, so that the last check shows the deletion
    // forgets it too.
    s->reportFile();

    // Locked while queued.
    project->getDatabase()->project->getQueue()->enqueue(fx.tree, fx.plain, 2);
    // A refused deletion has to leave the result in place and give its reason in a single warning.
    EXPECT_FALSE(s->deleteResults());
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Delete Results");
    EXPECT_EQ(warnings[0][1].toString(), "A queued or running scenario cannot be edited.");
    EXPECT_TRUE(s->hasResult());

    // A finished entry locks nothing.
    auto queue = project->getDatabase()->project->getQueue();
    // find() returns a position in the queue. The entry stays there with an outcome, so it is the
    // outcome that lifts the lock, not a removal.
    queue->setOutcome(size_t(queue->find(fx.tree, fx.plain)), oldb::QueueOutcome::COMPLETED);
    EXPECT_TRUE(s->deleteResults());
    EXPECT_FALSE(s->hasResult());
    EXPECT_LE(s->getStatus(), S::Ready);
    // Without a result both figures are -infinity, which cannot be mistaken for a real value of 0.
    EXPECT_TRUE(std::isinf(s->reportNpv()) && s->reportNpv() < 0);
    EXPECT_TRUE(std::isinf(s->reportTime()) && s->reportTime() < 0);
    EXPECT_EQ(s->reportFile(), "");
}

TEST_F(ScenarioDataTest, SavingWithoutResultsAsksNothing)
{
    SharedScenario s = scenario(fx.plain);
    s->setDescription("saved");
    EXPECT_TRUE(s->saveScenario());
    // The save validates as well: no updated method was called, yet the status has left its lowest
    // value.
    EXPECT_EQ(s->getStatus(), S::Ready);
    EXPECT_FALSE(s->isModified());
}

// The database's refusal is said once, with its reason, not followed by a second box
// without one: by a save and by the store before a run over earlier results.
TEST_F(ScenarioDataTest, StoreFailureRegressionIsSaidOnceWithItsReason)
{
    SharedScenario s = scenario(fx.plain);
    QSignalSpy warnings(s.data(), &ScenarioData::callWarning);
    // Makes writes fail from here until free() is called below.
    fixtures::FullDisk full;
    s->setDescription("not stored");
    EXPECT_FALSE(s->saveScenario());
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Scenario Not Saved");
    EXPECT_TRUE(warnings[0][1].toString().contains("could not be saved")) << warnings[0][1].toString().toStdString();

    // Emptied so that the next count belongs to the second attempt alone.
    warnings.clear();
    EXPECT_FALSE(s->prepareOverwriteRun());
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Scenario Not Saved");

    // With room on the disk the same scenario can be saved, so the failed attempts left it usable.
    full.free();
    EXPECT_TRUE(s->saveScenario());
}

// A save that failed stays unsaved in the file, whatever is saved or closed after it: the
// planner's "Stay" keeps the edit for its own Save, and a leave that gives it up loses it.
TEST_F(ScenarioDataTest, StoreFailureRegressionIsNotSavedByWhatComesAfter)
{
    // Reads the description from the file on disk, because the open project could still show an
    // edit that never got there.
    auto storedDescription = [&](Id id) {
        return fixtures::readOnDisk(fx.path, [&](oldb::P p) { return p->getTree(fx.tree)->getScenario(id)->getInfo().description; });
    };
    const std::string before = storedDescription(fx.plain);
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "the project closes" : "another scenario is saved");
        if (!project) {
            project.reset(new ProjectData(nullptr, fx.qpath()));
            ASSERT_TRUE(project->openProject());
        }
        SharedScenario s = scenario(fx.plain);
        {
            // The inner block ends the full disk right after the failed save. What follows can
            // write again, and that is when the lost edit could slip into the file.
            fixtures::FullDisk full;
            s->setDescription(close ? "not stored, then closed" : "not stored");
            EXPECT_FALSE(s->saveScenario());
        }
        // The failed save must not clear the mark, or the edit would no longer count as unsaved.
        EXPECT_TRUE(s->isModified());
        if (close) {
            // The scenario is released first, then the project that handed it out, so that closing
            // runs with no reference left in this test.
            s.reset();
            project.reset();
        } else {
            SharedScenario other = scenario(fx.superBest);
            other->setDescription("stored");
            EXPECT_TRUE(other->saveScenario());
            // Proves that a later save really reached the file; otherwise the unchanged
            // description below would show nothing.
            EXPECT_EQ(storedDescription(fx.superBest), "stored");
        }
        EXPECT_EQ(storedDescription(fx.plain), before);
    }
}
