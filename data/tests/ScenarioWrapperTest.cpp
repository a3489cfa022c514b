/*
 * Checks the layer through which a scenario's settings are read and written in the project
 * database. Most tests build a wrapper from a tree id and a scenario id, change something through
 * it and compare with what the wrapper or the database itself then returns. Failures do not reach
 * the caller as exceptions, apart from getScenario(): reads give neutral values, writes report
 * false or 0 where they return something, and the warning signal carries a title and a text. Some
 * reads also change data, since asking for models can attach them to the scenario, so the order of
 * calls matters.
 */
#include "data/ScenarioWrapper.h"

#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ProjectFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using fixtures::ProjectFixture;
using oldb::Id;

namespace {

class ScenarioWrapperTest : public ::testing::Test {
protected:
    // The database takes the path from fx and the address of cancel, so it is declared after both.
    // It is also destroyed before them, which keeps the pointer valid for its whole life.
    ScenarioWrapperTest() : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)) {}

    ProjectFixture fx;
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
};

}  // namespace

TEST_F(ScenarioWrapperTest, SettingsRoundTripThroughTheDatabase)
{
    ScenarioWrapper w(nullptr, database, fx.tree, fx.scenario);
    EXPECT_EQ(w.getScenarioId(), fx.scenario);
    EXPECT_EQ(w.getName(), "S1");
    // The accented letter checks that text survives the conversion to the database and back.
    w.rename(QString::fromUtf8("Élan 2"));
    w.updateDescription("base case");
    w.updateTimeLimit(120);
    EXPECT_EQ(w.getName(), QString::fromUtf8("Élan 2"));
    EXPECT_EQ(w.getDescription(), "base case");
    EXPECT_EQ(w.getTimeLimit(), 120);
    // A second holder of the project sees the change at once: nothing is cached.
    EXPECT_EQ(database->getTree(fx.tree)->getScenario(fx.scenario)->getInfo().name, "Élan 2");
}

// Goes through reads, writes and validation on a scenario that cannot be opened, and counts the
// warnings each group gives.
TEST_F(ScenarioWrapperTest, UnreadableScenarioGivesNeutralValuesAndWarnsOncePerFailure)
{
    // Neither tree 3 nor scenario 7 can be read. Building the wrapper still succeeds; the failure
    // shows up in the calls.
    ScenarioWrapper w(nullptr, database, 3, 7);
    QSignalSpy warnings(&w, &ScenarioWrapper::warning);

    EXPECT_EQ(w.getName(), "3_7");
    EXPECT_EQ(w.getTimeLimit(), -1);
    EXPECT_EQ(w.getScenarioId(), 0u);
    EXPECT_FALSE(w.hasResult());
    EXPECT_TRUE(w.getModelIds().empty());
    EXPECT_FALSE(w.getResult());
    EXPECT_TRUE(warnings.isEmpty()) << "defaults are silent";

    // Reads that feed tables give neutral values; the same failure warns once.
    EXPECT_TRUE(w.getPeriodFroms().empty());
    // Repeats the read above on purpose: the second failure is the same as the first and adds no
    // warning.
    EXPECT_TRUE(w.getPeriodFroms().empty());
    // NaN marks a production that could not be read, so it cannot be mistaken for a stored 0.
    EXPECT_TRUE(std::isnan(w.getProduction({1, oldb::RouteType::DESTINATION, fx.plant})));
    EXPECT_EQ(w.getStockpile(fx.plant).stockLimit, oldb::UNLIMITED_VALUE);
    EXPECT_EQ(w.getEconomicSettings().discountRate, 0.0);
    // Stops the test before warnings[0] is used on an empty list.
    ASSERT_GE(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Error get periods: ");
    // Five reads but four warnings, because the two period reads count as one: 1 + 1 + 1 + 1.
    EXPECT_EQ(warnings.count(), 4) << "periods once, then production, stockpile, economics";
    // The direct way to the scenario is the exception: it throws, so its callers must be ready to
    // catch.
    EXPECT_THROW(w.getScenario(), oldb::IException);

    // Writes warn with " Code[n]".
    warnings.clear();
    w.updateProduction({1, oldb::RouteType::DESTINATION, fx.plant}, 5.0);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Error update production: ");
    // Code 4 belongs to a scenario that cannot be reached; an entry missing from a readable
    // scenario gives code 5 in the next test.
    EXPECT_TRUE(warnings[0][1].toString().endsWith(" Code[4]")) << warnings[0][1].toString().toStdString();

    // Writes whose callers act on success tell a failure apart; so do the reads they
    // start from.
    warnings.clear();
    EXPECT_FALSE(w.updateEconomics(oldb::EconomicSettings()));
    EXPECT_FALSE(w.updatePeriod(1, oldb::PeriodSettings()));
    EXPECT_FALSE(w.erasePeriod(1));
    EXPECT_FALSE(w.updateConfiguration(fx.model, oldb::ConfigurationSettings()));
    // Period numbers start at 1, so 0 is free to mean that nothing was created.
    EXPECT_EQ(w.createPeriod(oldb::PeriodSettings()), 0u);
    EXPECT_EQ(warnings.count(), 5);
    // Set to true first, so that the false below can come only from the call.
    bool ok = true;
    w.getEconomicSettings(&ok);
    EXPECT_FALSE(ok);
    ok = true;
    // The failed read returns a usable default density of 2.5. The value alone looks plausible;
    // the flag is what tells a caller not to build an update on it.
    EXPECT_EQ(w.getConfiguration(fx.model, &ok).densityValue, 2.5);
    EXPECT_FALSE(ok);

    // A failed validation is a record of status 0 with the bare message.
    warnings.clear();
    // Validation does not throw either: the failure becomes a record with a single error, so code
    // that lists validation errors can show it like any other.
    const oldb::ScenarioValidation v = w.validate();
    EXPECT_EQ(v.status, oldb::ScenarioStatus::INVALID_INPUT_DATA);
    ASSERT_EQ(v.errors.size(), 1u);
    EXPECT_EQ(v.errors[0].find("Code["), std::string::npos);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Error validate scenario: ");

    warnings.clear();
    // Here the title has no "Error" prefix and the text is a fixed sentence, unlike the other
    // writes.
    EXPECT_FALSE(w.setPredefinedDestinations(fx.value, fx.model));
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Predefined destinations");
    EXPECT_EQ(warnings[0][1].toString(), "Unable to change predefined destinations.");
}

// The scenario exists here, but the entry asked for does not. An update then warns, while
// constraint reads fall back to defaults.
TEST_F(ScenarioWrapperTest, AbsentKeyedEntriesFailWithCodeFive)
{
    ScenarioWrapper w(nullptr, database, fx.tree, fx.scenario);
    QSignalSpy warnings(&w, &ScenarioWrapper::warning);
    w.updateGroup(999, oldb::GroupSettings("x"));
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Error update group: ");
    EXPECT_TRUE(warnings[0][1].toString().endsWith(" Code[5]")) << warnings[0][1].toString().toStdString();

    // An average or sum key without settings reads as the default record, silently.
    const oldb::PeriodVariableConstraintKey key{1, oldb::RouteType::DESTINATION, fx.plant, fx.model, fx.grade};
    // The default sets no limits, with minus and plus infinity as the bounds, and a penalty of
    // 1000000 on either side. Weight id 0 means no weight variable.
    const oldb::AverageConstraintSettings average = w.getAverageConstraints(key);
    EXPECT_EQ(average.penaltyMin, 1000000.0);
    EXPECT_EQ(average.penaltyMax, 1000000.0);
    EXPECT_EQ(average.averageMin, -INFINITY);
    EXPECT_EQ(average.averageMax, INFINITY);
    EXPECT_EQ(average.simulationsMin, -INFINITY);
    EXPECT_EQ(average.simulationsMax, INFINITY);
    EXPECT_EQ(average.weightId, 0u);
    EXPECT_EQ(w.getSumConstraints(key).averageMax, INFINITY);
    // Still the one warning from the group update, so both constraint reads were silent.
    EXPECT_EQ(warnings.count(), 1);
}

TEST_F(ScenarioWrapperTest, TheOnlyProjectModelIsAttachedOnDemand)
{
    ScenarioWrapper w(nullptr, database, fx.tree, fx.scenario);
    // Read from the database itself, because asking the wrapper would already attach the model.
    EXPECT_TRUE(database->getTree(fx.tree)->getScenario(fx.scenario)->getModelIds().empty());
    // Looks like a plain read but writes: with one model in the project, that model is attached to
    // the scenario. The next line confirms it in the database.
    EXPECT_EQ(w.getModelIds(), (std::vector<Id>{fx.model}));
    EXPECT_EQ(database->getTree(fx.tree)->getScenario(fx.scenario)->getModelIds(), (std::vector<Id>{fx.model}));
    // An id the project does not know is refused.
    EXPECT_FALSE(w.hasModel(999));
}

// With three models there is no obvious one to attach, so listing them must leave the scenario
// unchanged.
TEST_F(ScenarioWrapperTest, SeveralProjectModelsAreListedButNotAttached)
{
    const Id second = oldb::createModel(database->project, "B", oldb::createGrid(oldb::testing::smallGrid()));
    const Id third = oldb::createModel(database->project, "C", oldb::createGrid(oldb::testing::smallGrid()));
    ScenarioWrapper w(nullptr, database, fx.tree, fx.scenario);
    EXPECT_EQ(w.getModelIds(), (std::vector<Id>{fx.model, second, third}));
    // This handle stays open through the test and shows the later attachments without being
    // fetched again.
    auto scenario = w.getScenario();
    EXPECT_TRUE(scenario->getModelIds().empty());

    EXPECT_TRUE(w.hasModel(third));  // asking for a project model attaches it
    EXPECT_EQ(scenario->getModelIds(), (std::vector<Id>{third}));
    // Fetching a model attaches it as well. The ids stand in order of attachment, third before
    // second, and not in order of id.
    EXPECT_TRUE(w.getModel(second));
    EXPECT_EQ(scenario->getModelIds(), (std::vector<Id>{third, second}));
}

// The first group whose upper-cased name is TOTAL receives the destinations that are added to the
// scenario.
TEST_F(ScenarioWrapperTest, DestinationChangesCompleteTheTotalGroup)
{
    ScenarioWrapper w(nullptr, database, fx.tree, fx.scenario);
    QSignalSpy warnings(&w, &ScenarioWrapper::warning);
    // The groups are made before any destination, so whatever they hold later was put there by
    // addDestination().
    const Id other = w.createGroup("Mill");
    const Id total = w.createGroup("total");  // the name compared upper-cased
    const Id later = w.createGroup("TOTAL");  // a second one is ignored

    w.addDestination(fx.plant);
    EXPECT_EQ(w.getGroupDestinationIds(total), (std::vector<Id>{fx.plant}));
    EXPECT_TRUE(w.getGroupDestinationIds(other).empty());
    EXPECT_TRUE(w.getGroupDestinationIds(later).empty());

    // Unknown or attached destinations change nothing.
    w.addDestination(999);
    // Added a second time; the list must still hold the plant once.
    w.addDestination(fx.plant);
    EXPECT_EQ(w.getDestinationIds(), (std::vector<Id>{fx.plant}));

    w.addDestination(fx.dump);
    EXPECT_EQ(w.getGroupDestinationIds(total), (std::vector<Id>{fx.plant, fx.dump}));

    // Removing detaches from the scenario and its groups; the refresh only adds.
    w.removeDestination(fx.dump);
    // The dump has to leave the scenario and the group together. A leftover in the group would
    // stay, since refreshing never removes anything.
    EXPECT_EQ(w.getDestinationIds(), (std::vector<Id>{fx.plant}));
    EXPECT_EQ(w.getGroupDestinationIds(total), (std::vector<Id>{fx.plant}));
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(ScenarioWrapperTest, VariablesByTypeAndPredefinedDestinations)
{
    ScenarioWrapper w(nullptr, database, fx.tree, fx.scenario);
    // Called for its side effect: it attaches the project's only model before the variables are
    // asked for.
    w.getModelIds();
    EXPECT_EQ(w.getVariableIdsByType(fx.model, oldb::VariableType::DENSITY), (std::vector<Id>{fx.density}));
    EXPECT_EQ(w.getVariableIdsByType(fx.model, oldb::VariableType::SLOPE), (std::vector<Id>{fx.slope}));
    // An unknown model gives an empty list.
    EXPECT_TRUE(w.getVariableIdsByType(999, oldb::VariableType::SLOPE).empty());
    EXPECT_TRUE(w.getPredefinedDestinationVariable(fx.model).isEmpty());
}

TEST_F(ScenarioWrapperTest, PeriodsEconomicsAndResult)
{
    ScenarioWrapper w(nullptr, database, fx.tree, fx.scenario);
    // The first period starts at 1. It is created with 5 as its length, so the next one starts at
    // 1 + 5 = 6.
    const oldb::Period first = w.createPeriod(oldb::PeriodSettings(5, 1.0, "early"));
    const oldb::Period second = w.createPeriod(oldb::PeriodSettings());
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 6u);
    // Periods are identified by the number they start with, not by their position: the second is
    // 6, not 2.
    EXPECT_EQ(w.getPeriodFroms(), (std::vector<oldb::Period>{1, 6}));
    EXPECT_EQ(w.getPeriodSettings(1).description, "early");

    const oldb::PeriodEconomicKey key{1, fx.plant, fx.model};
    // 0 means that no variable is assigned to this period, destination and model yet.
    EXPECT_EQ(w.getEconomicId(key), 0u);
    w.updateEconomicValues(key, fx.value);
    EXPECT_TRUE(w.hasEconomic(key));
    EXPECT_EQ(w.getEconomicId(key), fx.value);

    // Starts as false, so the true checked below must have been set by the successful read.
    bool ok = false;
    EXPECT_TRUE(w.updateEconomics(oldb::EconomicSettings(0.1, 0, 2, 3)));
    EXPECT_EQ(w.getEconomicSettings(&ok).miningCost, 3.0);
    EXPECT_TRUE(ok);
    // Stored for this scenario alone, as the check on the project's own settings shows.
    EXPECT_TRUE(w.updateConfiguration(fx.model, oldb::ConfigurationSettings(2.7, fx.density, 40, 0)));
    EXPECT_EQ(w.getConfiguration(fx.model, &ok).densityVariableId, fx.density);
    EXPECT_TRUE(ok);
    EXPECT_EQ(database->project->getConfigurationSettings(fx.model).densityVariableId, 0u)
        << "the scenario's own set-up; the project's stays";

    EXPECT_FALSE(w.getResult());
    // Stored through the project and not through the wrapper, which still sees it at once because
    // it asks the database on each call.
    oldb::createResult(database->project, oldb::ScenarioKey{fx.tree, fx.scenario}, 2);
    EXPECT_TRUE(w.hasResult());
    EXPECT_TRUE(w.getResult());
}
