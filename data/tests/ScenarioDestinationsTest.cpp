/*
 * Checks how a scenario's destinations, groups, recoveries and stockpile limits react to edits,
 * and which Qt signals those edits send. A test's project is extended in its file, opened through
 * ProjectData and edited through the scenario's state object. The outcome is then read back both
 * from that state and from the stored scenario beneath it, so the two have to agree. Several tests
 * write straight to the store instead, to reach situations the state object would refuse or to
 * keep its signals out of the count. The last test uses a different fixture and follows the
 * scenario's status when a dump leaves and returns.
 */
#include "data/ScenarioData.h"

#include "data/ProjectData.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/fixtures/RunFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <limits>
#include <set>

using fixtures::MessageLog;
using oldb::DestinationType;
using oldb::Id;

namespace {

// Expected of a stockpile limit nobody has set; its negative is expected of a recovery value
// nobody has written.
constexpr double kInf = std::numeric_limits<double>::infinity();

/// The data layer's small project with a RECOVERY field and a second process.
struct DestinationsProject : fixtures::ProjectFixture {
    // Both ids stay 0 until the constructor fills them; the tests read 0 as "no such id".
    Id recoveryField = 0;
    Id mill = 0;

    DestinationsProject()
    {
        // The additions go through a project handle of its own and are pushed before the
        // constructor ends, so that the ProjectData opened later on the same path finds them.
        auto project = oldb::readProject(path);
        recoveryField = oldb::createVariable(
            project, model, oldb::testing::doubleField("REC", oldb::VariableType::RECOVERY, constant(0.8)));
        // Created in the project but attached to no scenario, which lets the tests use the mill as
        // a destination that exists and yet is not the scenario's.
        mill = oldb::createDestination(project, "Mill", DestinationType::PROCESS);
        project->push();
    }
};

class ScenarioDestinationsTest : public ::testing::Test {
protected:
    ScenarioDestinationsTest() : project(new ProjectData(nullptr, fx.qpath()))
    {
        // EXPECT rather than ASSERT, because the fatal macros return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(project->openProject());
    }

    /// A fresh scenario of the project's tree with these destinations, as its state.
    SharedScenario newScenario(const std::string& name, std::initializer_list<Id> destinations = {})
    {
        // Scenario and attachments are written straight to the database, not through
        // addDestination() of the state. That way no "Total" group appears by itself, and a group
        // count in a test starts at 0.
        auto database = project->getDatabase();
        const Id id = oldb::createScenario(database->project, fx.tree, name);
        for (Id destination : destinations)
            database->getTree(fx.tree)->getScenario(id)->attachDestination(destination);
        return project->getScenario(fx.tree, id);
    }
    /// A fresh scenario with the plant and the dump bundled in the group "Pair".
    SharedScenario newScenarioWithPair(const std::string& name, Id& pair)
    {
        // The destinations are attached before the group that bundles them is created. The group's
        // id goes out through pair, and is 0 if the group was not found.
        SharedScenario s = newScenario(name, {fx.plant, fx.dump});
        s->createGroup("Pair", {fx.plant, fx.dump});
        pair = groupNamed(s, "Pair");
        return s;
    }
    std::shared_ptr<oldb::IScenario> stored(const SharedScenario& s)
    {
        // Looks the scenario up anew on each call in the project that the state object edits, so
        // edits show here without a save.
        return project->getDatabase()->project->getTree(fx.tree)->getScenario(s->getScenarioId());
    }
    std::set<Id> members(const SharedScenario& s, Id group)
    {
        // Returned as a set so that comparisons do not depend on the order in which the store
        // lists the members.
        const std::vector<Id> ids = stored(s)->getGroupDestinationIds(group);
        return std::set<Id>(ids.begin(), ids.end());
    }
    Id groupNamed(const SharedScenario& s, const std::string& name)
    {
        // Gives the first group of that exact name, or 0 when there is none; tests compare with 0
        // both to demand a group and to rule one out.
        for (Id id : stored(s)->getGroupIds())
            if (stored(s)->getGroupSettings(id).name == name)
                return id;
        return 0;
    }
    /// A stored result, as a run leaves it.
    void giveResult(const SharedScenario& s)
    {
        // The result is written directly to the store, with no run behind it. A failing ASSERT at
        // the end leaves only this helper: the failure is recorded, but the calling test goes on.
        stored(s)->attachModel(fx.model);
        oldb::createResult(project->getDatabase()->project, oldb::ScenarioKey{fx.tree, s->getScenarioId()}, 2);
        ASSERT_TRUE(s->hasResult());
    }

    // Must stay declared before project: members are initialised in declaration order and
    // project's initialiser reads fx.qpath(). Destruction runs the other way, so the project goes
    // while its fixture still exists.
    DestinationsProject fx;
    QSharedPointer<ProjectData> project;
};

// Collects one argument from each recorded emission, in order. Comparing the outcome with a list
// of one element thus checks the text and also that the signal came exactly once.
QStringList texts(const QSignalSpy& spy, int argument = 0)
{
    QStringList out;
    for (const QList<QVariant>& args : spy)
        out << args.at(argument).toString();
    return out;
}

}  // namespace

TEST_F(ScenarioDestinationsTest, AddingADestinationAttachesItAndCompletesTheTotalGroup)
{
    SharedScenario s = newScenario("Add");
    // Created empty beforehand so that its id is known and the test can watch the additions fill
    // it.
    s->createGroup("Total", {});
    const Id total = groupNamed(s, "Total");
    ASSERT_NE(total, 0u);
    // Baseline for the project's own destinations: attaching a known name must leave this count
    // alone, and a new name must raise it by one.
    const size_t projectDestinations = project->getDatabase()->getDestinations(2).size();

    // An existing project destination, found by name and type.
    QSignalSpy changed(s.data(), &ScenarioData::destinationChanged);
    QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
    EXPECT_EQ(s->addDestination("Plant", DestinationType::PROCESS), fx.plant);
    EXPECT_TRUE(stored(s)->hasDestination(fx.plant));
    EXPECT_EQ(members(s, total), std::set<Id>{fx.plant});
    EXPECT_EQ(changed.count(), 1);

    // The same name again: the attached destination, without any signal.
    changed.clear();
    statuses.clear();
    EXPECT_EQ(s->addDestination("Plant", DestinationType::PROCESS), fx.plant);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(statuses.count(), 0);

    // A new name: a new project destination, attached and bundled into TOTAL.
    const Id heap = s->addDestination("Heap leach", DestinationType::PROCESS);
    ASSERT_NE(heap, 0u);
    // One more in total also proves that adding "Plant" earlier made no second project
    // destination.
    EXPECT_EQ(project->getDatabase()->getDestinations(2).size(), projectDestinations + 1);
    EXPECT_EQ(s->getDestinationName(heap), "Heap leach");
    // 0 is the number under which a PROCESS destination is reported; a dump is reported as 1.
    EXPECT_EQ(s->getDestinationType(heap), 0);
    EXPECT_EQ(members(s, total), (std::set<Id>{fx.plant, heap}));
    // The spy was cleared before the repeated "Plant", which sent nothing, so this one signal
    // belongs to the new destination.
    EXPECT_EQ(changed.count(), 1);

    // A new name with type 2 creates nothing but still revalidates and signals; the
    // TOTAL group gets no member that names no destination.
    changed.clear();
    statuses.clear();
    EXPECT_EQ(s->addDestination("Nowhere", DestinationType(2)), 0u);
    EXPECT_EQ(project->getDatabase()->getDestinations(2).size(), projectDestinations + 1);
    EXPECT_EQ(members(s, total), (std::set<Id>{fx.plant, heap}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(statuses.count(), 1);

    // Type 2 matches a destination of any type by name.
    EXPECT_EQ(s->addDestination("Dump", DestinationType(2)), fx.dump);
    EXPECT_EQ(members(s, total), (std::set<Id>{fx.plant, heap, fx.dump}));
}

namespace {

/// The fixture again, for mends of faults once seen.
class ScenarioDestinationsRegression : public ScenarioDestinationsTest {};

}  // namespace

TEST_F(ScenarioDestinationsRegression, TheFirstDestinationBringsTheTotalGroup)
{
    // Through the scenario state, as the overview page adds destinations.
    SharedScenario s = newScenario("Fresh");
    // Counts and names are read before the first addition to show that the group comes from
    // adding, not from asking.
    EXPECT_EQ(s->groupCount(), 0u);
    EXPECT_EQ(s->getGroupNames(), QStringList{}) << "reading makes no group";
    EXPECT_EQ(s->addDestination("Plant", DestinationType::PROCESS), fx.plant);
    const Id total = groupNamed(s, "Total");
    ASSERT_NE(total, 0u);
    EXPECT_EQ(s->groupCount(), 1u);
    EXPECT_EQ(members(s, total), std::set<Id>{fx.plant});
    EXPECT_EQ(s->addDestination("Dump", DestinationType::DUMP), fx.dump);
    // The same id as before: the second addition joins the existing group instead of replacing it.
    EXPECT_EQ(groupNamed(s, "Total"), total) << "one group only";
    EXPECT_EQ(members(s, total), (std::set<Id>{fx.plant, fx.dump}));

    // Through the scenario's access object, as the destinations page attaches them.
    SharedScenario t = newScenario("Attached");
    // Goes past addDestination() of the state object, so the group must come from the access
    // object's own path too.
    t->getScenarioWrapper()->addDestination(fx.mill);
    ASSERT_NE(groupNamed(t, "Total"), 0u);
    EXPECT_EQ(members(t, groupNamed(t, "Total")), std::set<Id>{fx.mill});

    // A scenario that bundles its destinations its own way gets no Total.
    Id pair = 0;
    SharedScenario u = newScenarioWithPair("Paired", pair);
    u->addDestination("Mill", DestinationType::PROCESS);
    EXPECT_EQ(groupNamed(u, "Total"), 0u);
    // Still just "Pair": since a group already exists, adding the mill creates no other.
    EXPECT_EQ(u->groupCount(), 1u);
}

TEST_F(ScenarioDestinationsTest, DestinationQueriesAnswerForTheScenarioOnly)
{
    SharedScenario s = newScenario("Queries");
    s->addDestination("Plant", DestinationType::PROCESS);
    s->addDestination("Dump", DestinationType::DUMP);
    s->addDestination("Mill", DestinationType::PROCESS);

    // A list comparison, so the order counts too: here the names come back in the order of
    // addition.
    EXPECT_EQ(s->getDestinationNames(), (QStringList{"Plant", "Dump", "Mill"}));
    EXPECT_EQ(s->destinationCount(), 3u);
    // Plant and Mill are the two of type 0 and Dump the one of type 1, together the three counted
    // above.
    EXPECT_EQ(s->countDestinationsOfType(0), 2u);
    EXPECT_EQ(s->countDestinationsOfType(1), 1u);
    EXPECT_EQ(s->getDestinationType(fx.dump), 1);
    EXPECT_TRUE(s->isDestinationNameUnique(fx.plant));

    // A project destination the scenario does not have, and an id that names nothing.
    s->removeDestination(fx.mill);
    // The two ids miss for different reasons, the mill being still in the project and 9999 being
    // unknown, yet they must read alike: type 2 and an empty name.
    for (Id id : {fx.mill, Id(9999)}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(s->getDestinationType(id), 2);
        EXPECT_EQ(s->getDestinationName(id), "");
    }
    EXPECT_EQ(s->destinationCount(), 2u);

    // The project's own database: what it lists, the scenario sees.
    ASSERT_EQ(s->getDatabase(), project->getDatabase());
    const std::vector<Id> all = s->getDatabase()->getDestinations(2);
    // Removing the mill from the scenario only detached it; the project still lists it.
    EXPECT_NE(std::find(all.begin(), all.end(), fx.mill), all.end());
}

TEST_F(ScenarioDestinationsTest, RenamingADestinationRenamesTheProjectDestination)
{
    SharedScenario s = newScenario("Rename");
    s->addDestination("Plant", DestinationType::PROCESS);
    QSignalSpy changed(s.data(), &ScenarioData::destinationChanged);

    s->renameDestination(fx.plant, "Plant");
    EXPECT_EQ(changed.count(), 0) << "the same name changes nothing";

    s->renameDestination(fx.plant, "Concentrator");
    EXPECT_EQ(changed.count(), 1);
    // The name belongs to the project's destination and the scenario reads it from there, so both
    // lookups must show the new one.
    EXPECT_EQ(project->getDatabase()->getDestination(fx.plant)->getInfo().name, "Concentrator");
    EXPECT_EQ(s->getDestinationName(fx.plant), "Concentrator");

    // A destination the scenario does not have is left alone.
    s->renameDestination(fx.mill, "Other");
    EXPECT_EQ(project->getDatabase()->getDestination(fx.mill)->getInfo().name, "Mill");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ScenarioDestinationsTest, ValidatingTheDestinationsGivesTheFirstFailure)
{
    // A dump, so the clash with the plant is one of name alone: differing types do not excuse it.
    // It stays unattached except in the case that lists it.
    const Id duplicatePlant = oldb::createDestination(project->getDatabase()->project, "Plant", DestinationType::DUMP);
    struct Case {
        const char* name;
        std::vector<Id> destinations;
        std::function<void(oldb::IScenario&)> setUp;
        bool valid;
        QString message;  // "<id>" stands for the plant's id
    };
    // The same recovery at every process of the project.
    const auto recovery = [this](oldb::RecoverySettings settings) {
        // The settings are captured by value because the returned function runs later, when the
        // argument of recovery() is long gone.
        return [this, settings](oldb::IScenario& s) {
            // The mill gets a recovery as well, so that the case with only processes can fail for
            // nothing but its missing dump.
            for (Id process : {fx.plant, fx.mill})
                s.setRecoverySettings(oldb::RecoveryKey{process, fx.model, fx.grade}, settings);
        };
    };
    // A recovery field, where given, decides over the value. With {-1, REC} the value alone would
    // fail, yet the case is valid; with {0.9, 4242} the value alone would pass, yet the unknown
    // field makes it invalid. The value counts when no field is given: 0.9 passes and -1 fails.
    const Case cases[] = {
        {"process and dump with a recovery value", {fx.plant, fx.dump}, recovery({0.9}), true, ""},
        {"recovery from an attached field", {fx.plant, fx.dump}, recovery({-1, fx.recoveryField}), true, ""},
        {"only processes", {fx.plant, fx.mill}, recovery({0.9}), false, "Missing a process or dump."},
        {"only a dump", {fx.dump}, {}, false, "Missing a process or dump."},
        {"two destinations of one name", {fx.plant, fx.dump, duplicatePlant}, recovery({0.9}), false,
         "Invalid destination name: Plant"},
        {"negative recovery", {fx.plant, fx.dump}, recovery({-1}), false,
         "Invalid recovery for average: Blocks in destination: <id>"},
        {"no recovery at all", {fx.plant, fx.dump}, {}, false,
         "Invalid recovery for average: Blocks in destination: <id>"},
        {"recovery field the model lacks", {fx.plant, fx.dump}, recovery({0.9, 4242}), false,
         "Invalid recovery for average: Blocks in destination: <id>"},
    };
    // Numbers the scenarios so that each case gets one of its own name and inherits nothing from
    // the case before.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedScenario s = newScenario("Validate" + std::to_string(index++));
        auto scenario = stored(s);
        // Recoveries are keyed by destination, model and variable, so the model is attached before
        // they are written.
        scenario->attachModel(fx.model);
        for (Id id : c.destinations)
            scenario->attachDestination(id);
        // Some cases have no set-up, and calling an empty std::function would throw.
        if (c.setUp)
            c.setUp(*scenario);
        // Created after the set-up, so it records what validateDestinations() sends and nothing
        // earlier.
        QSignalSpy warnings(s.data(), &ScenarioData::warningDestinations);
        EXPECT_EQ(s->validateDestinations(), c.valid);
        QString expected = c.message;
        expected.replace("<id>", QString::number(fx.plant));
        // A valid scenario sends the signal too, once and with an empty text, which is how a
        // listener learns that an earlier warning no longer holds.
        EXPECT_EQ(texts(warnings), QStringList{expected});
    }
}

TEST_F(ScenarioDestinationsTest, ValidatingTheGroupsGivesTheFirstFailure)
{
    struct Case {
        const char* name;
        // A vector of pairs and not a map, since one case needs two groups under the same name.
        std::vector<std::pair<std::string, std::vector<Id>>> groups;
        bool valid;
        const char* message;
    };
    // Members are compared regardless of order: {plant, dump} and {dump, plant} count as the same
    // bundle, while sharing just the plant is allowed. Names are compared with case, so "A" and
    // "a" may stand side by side.
    const Case cases[] = {
        {"no groups", {}, true, ""},
        {"two groups of different members", {{"A", {fx.plant, fx.dump}}, {"B", {fx.plant, fx.mill}}}, true, ""},
        {"a group of one destination", {{"A", {fx.plant}}}, false,
         "A group needs to have, at least, two predefined destinations."},
        {"two groups of the same members", {{"A", {fx.plant, fx.dump}}, {"B", {fx.dump, fx.plant}}}, false,
         "There are two or more groups bundling the same destinations, change or delete the identical ones."},
        {"two groups named alike", {{"A", {fx.plant, fx.dump}}, {"A", {fx.plant, fx.mill}}}, false,
         "Invalid group name."},
        {"names differ only in case", {{"A", {fx.plant, fx.dump}}, {"a", {fx.plant, fx.mill}}}, true, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedScenario s = newScenario("Groups" + std::to_string(index++), {fx.plant, fx.dump, fx.mill});
        auto scenario = stored(s);
        for (const auto& group : c.groups) {
            // Groups are made in the store because createGroup() of the state refills an existing
            // group of the same name, and so could not produce two named alike.
            const Id id = scenario->createGroup(oldb::GroupSettings(group.first));
            for (Id member : group.second)
                scenario->attachGroupDestination({id, member});
        }
        QSignalSpy warnings(s.data(), &ScenarioData::warningGroups);
        EXPECT_EQ(s->validateGroups(), c.valid);
        EXPECT_EQ(texts(warnings), QStringList{c.message});
    }
}

TEST_F(ScenarioDestinationsTest, CreatingAGroupRefillsItWithExactlyTheGivenMembers)
{
    SharedScenario s = newScenario("Refill", {fx.plant, fx.dump, fx.mill});
    s->createGroup("G", {fx.dump, fx.mill});
    const Id g = groupNamed(s, "G");
    ASSERT_NE(g, 0u);
    EXPECT_EQ(members(s, g), (std::set<Id>{fx.dump, fx.mill}));

    QSignalSpy changed(s.data(), &ScenarioData::destinationChanged);
    QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
    // From {dump, mill} to {plant, dump}: the mill has to go, the plant has to come and the dump
    // stays, all under the id g found earlier.
    s->createGroup("G", {fx.plant, fx.dump});
    EXPECT_EQ(members(s, g), (std::set<Id>{fx.plant, fx.dump}));
    EXPECT_EQ(stored(s)->getGroupIds().size(), 1u) << "the group of that name is refilled, not doubled";
    // Refilling sends neither of these signals, although it does mark the scenario modified, as
    // the test of the edits below shows.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(statuses.count(), 0);

    s->createGroup("G", {});
    EXPECT_TRUE(members(s, g).empty());
}

TEST_F(ScenarioDestinationsTest, AFailedGroupCreationStopsAfterOneReport)
{
    SharedScenario s = newScenario("Gone", {fx.plant});
    const Id id = s->getScenarioId();
    // The scenario is erased beneath its state object, which lives on through s and keeps its ids,
    // so the following createGroup() has no stored scenario to write to.
    ASSERT_TRUE(project->getDatabase()->project->getTree(fx.tree)->eraseScenario(id));

    QSignalSpy groups(s.data(), &ScenarioData::warningGroups);
    QSignalSpy warnings(s.data(), &ScenarioData::callWarning);
    s->createGroup("G", {fx.plant});
    EXPECT_EQ(texts(groups), QStringList{"Invalid create group"});
    // One entry in each list: creation ends at the first failure and does not go on to attach the
    // plant, which would report again.
    EXPECT_EQ(texts(warnings), QStringList{"Error create group: "}) << "no further failing steps";
}

TEST_F(ScenarioDestinationsTest, GroupNamesAndMembership)
{
    Id pair = 0;
    SharedScenario s = newScenarioWithPair("Names", pair);
    EXPECT_EQ(s->getGroupNames(), QStringList{"Pair"});
    EXPECT_EQ(s->groupCount(), 1u);
    EXPECT_TRUE(s->isDestinationInGroup(pair, fx.plant));
    EXPECT_FALSE(s->isDestinationInGroup(pair, fx.mill));
    // An unknown group id is answered with false or an empty name, not with an exception.
    EXPECT_FALSE(s->isDestinationInGroup(9999, fx.plant));
    EXPECT_EQ(s->getGroupName(9999), "");
    EXPECT_FALSE(s->isGroupValid(9999));

    QSignalSpy changed(s.data(), &ScenarioData::destinationChanged);
    QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
    s->renameGroup(pair, "Pair");
    EXPECT_EQ(changed.count(), 0);
    s->renameGroup(pair, "Both");
    EXPECT_EQ(s->getGroupName(pair), "Both");
    EXPECT_EQ(changed.count(), 1);

    // Only a page whose idea of the validity is stale makes the chain run.
    statuses.clear();
    // The group has two members and a name of its own, so it is valid: passing true agrees with
    // that and stays silent, passing false disagrees and triggers one status update.
    s->refreshGroupValidity(pair, true);
    EXPECT_EQ(statuses.count(), 0);
    s->refreshGroupValidity(pair, false);
    EXPECT_EQ(statuses.count(), 1);

    s->removeGroupDestination(pair, fx.dump);
    EXPECT_FALSE(s->isDestinationInGroup(pair, fx.dump));
    s->addGroupDestination(pair, fx.dump);
    EXPECT_TRUE(s->isDestinationInGroup(pair, fx.dump));
    s->eraseGroup(pair);
    EXPECT_EQ(s->groupCount(), 0u);
    // The rename to "Both" sent the first signal, so all the steps after it, up to and including
    // the erasing, add just one.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ScenarioDestinationsTest, RecoveriesReachOnlyWhatTheScenarioCanUse)
{
    SharedScenario s = newScenario("Recoveries", {fx.plant, fx.dump});
    // Kept for the whole test: the writes made through s show up in later reads through this
    // handle, which has none of the state's filtering.
    auto scenario = stored(s);
    scenario->attachModel(fx.model);
    scenario->setRecoverySettings({fx.plant, fx.model, fx.grade}, {0.85});
    // The dump is deliberately given a value and a field in the store. The reads below must then
    // hide data that exists, not merely find none.
    scenario->setRecoverySettings({fx.dump, fx.model, fx.grade}, {0.5, fx.recoveryField});

    struct Case {
        const char* name;
        Id destination, variable;
        double recovery;
        Id field;
    };
    // Where a recovery cannot be used the answer is -1 with field 0. The dump holds 0.5 and a
    // field in the store, and still reads as -1 and 0.
    const Case reads[] = {
        {"process with a value", fx.plant, fx.grade, 0.85, 0},
        {"a dump has none", fx.dump, fx.grade, -1, 0},
        {"a destination the scenario lacks", fx.mill, fx.grade, -1, 0},
        {"a field the model lacks", fx.plant, 4242, -1, 0},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s->getRecovery(c.destination, fx.model, c.variable), c.recovery);
        EXPECT_EQ(s->getRecoveryVariable(c.destination, fx.model, c.variable), c.field);
        // hasRecovery() tells whether a field is set, not whether there is a value: the plant
        // holds 0.85 without a field and gives false.
        EXPECT_EQ(s->hasRecovery(c.destination, fx.model, c.variable), c.field != 0);
    }

    s->setRecovery(fx.plant, fx.model, fx.grade, 0.7);
    EXPECT_EQ(s->getRecovery(fx.plant, fx.model, fx.grade), 0.7);
    s->setRecovery(fx.dump, fx.model, fx.grade, 0.1);
    EXPECT_EQ(scenario->getRecoverySettings({fx.dump, fx.model, fx.grade}).value, 0.5) << "dumps keep theirs";

    s->setRecoveryVariable(fx.plant, fx.model, fx.grade, fx.recoveryField);
    EXPECT_TRUE(s->hasRecovery(fx.plant, fx.model, fx.grade));
    EXPECT_EQ(s->getRecovery(fx.plant, fx.model, fx.grade), 0.7) << "the value stays beside the field";
    s->setRecoveryVariable(fx.plant, fx.model, fx.grade, 4242);
    // A field the model lacks is not simply ignored: it replaces the REC field set just before
    // with 0, meaning no field.
    EXPECT_EQ(scenario->getRecoverySettings({fx.plant, fx.model, fx.grade}).variableId, 0u);
    // Unlike its value, a dump's field can be cleared: it held the REC field until this call.
    s->setRecoveryVariable(fx.dump, fx.model, fx.grade, 0);
    EXPECT_EQ(scenario->getRecoverySettings({fx.dump, fx.model, fx.grade}).variableId, 0u);
    s->setRecovery(fx.mill, fx.model, fx.grade, 0.3);
    EXPECT_EQ(scenario->getRecoverySettings({fx.mill, fx.model, fx.grade}).value, -kInf) << "nothing written";

    using Names = QList<QPair<Id, QString>>;
    EXPECT_EQ(s->getRecoveryVariableNames(0), (Names{{fx.recoveryField, "REC"}}));
    EXPECT_EQ(s->getRecoveryVariableNames(4242), Names{});
}

TEST_F(ScenarioDestinationsTest, StockpileLimitsAndTheResultsLock)
{
    SharedScenario s = newScenario("Stockpiles", {fx.plant, fx.dump});
    auto scenario = stored(s);
    // Without a setting the limit is infinite, so a fresh destination is not restricted.
    EXPECT_EQ(s->getStockpileLimit(fx.plant), kInf);
    s->setStockpileSetting(fx.plant, 5000);
    EXPECT_EQ(s->getStockpileLimit(fx.plant), 5000);
    s->setStockpileLimit(fx.mill, 10);
    EXPECT_EQ(scenario->getStockPileSettings(fx.mill).stockLimit, kInf) << "not the scenario's destination";

    // From here on the scenario has a result, which locks setStockpileSetting() against changes of
    // value.
    giveResult(s);
    QSignalSpy warnings(s.data(), &ScenarioData::callWarning);
    s->setStockpileSetting(fx.plant, 5000);
    EXPECT_EQ(warnings.count(), 0) << "the value it holds is never refused";
    s->setStockpileSetting(fx.plant, 7000);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Scenario has results");
    EXPECT_EQ(warnings[0][1].toString(), "Stockpile settings cannot be changed while this scenario has results.");
    // The refused 7000 left the old limit in place, so the warning does not come with a half-done
    // write.
    EXPECT_EQ(s->getStockpileLimit(fx.plant), 5000);
    // New destinations are set up under the edit lock through the unchecked write.
    s->setStockpileLimit(fx.plant, 0);
    EXPECT_EQ(s->getStockpileLimit(fx.plant), 0);

    struct Case {
        double mining, rehandling;
        bool stockpile;
    };
    // Either cost above zero is enough to make a stockpile: 0 and 0 give none, while 0.5 for
    // rehandling or 2.5 for mining alone gives one.
    for (const Case& c : {Case{0, 0, false}, Case{0, 0.5, true}, Case{2.5, 0, true}}) {
        SCOPED_TRACE(c.rehandling);
        // The constructor takes rehandling before mining, the reverse of the order in Case.
        scenario->setEconomicSettings(oldb::EconomicSettings(0.08, 0, c.rehandling, c.mining));
        EXPECT_EQ(s->hasStockpile(), c.stockpile);
    }
}

TEST_F(ScenarioDestinationsTest, EveryEditMarksTheScenarioModified)
{
    Id pair = 0;
    SharedScenario s = newScenarioWithPair("Edits", pair);
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    // The cases share one scenario and depend on their order: the mill is added before it is
    // removed, the refill leaves only the plant so that the dump can join again, and the group is
    // erased last because earlier cases need its id. The limits 100 and 200 differ so that both
    // writes change something.
    const Case cases[] = {
        {"add destination", [&] { s->addDestination("Mill", DestinationType::PROCESS); }},
        {"remove destination", [&] { s->removeDestination(fx.mill); }},
        {"rename destination", [&] { s->renameDestination(fx.dump, "Waste"); }},
        {"refill group", [&] { s->createGroup("Pair", {fx.plant}); }},
        {"add member", [&] { s->addGroupDestination(pair, fx.dump); }},
        {"remove member", [&] { s->removeGroupDestination(pair, fx.dump); }},
        {"rename group", [&] { s->renameGroup(pair, "Plant only"); }},
        {"stockpile", [&] { s->setStockpileSetting(fx.plant, 100); }},
        {"stockpile set-up", [&] { s->setStockpileLimit(fx.plant, 200); }},
        {"erase group", [&] { s->eraseGroup(pair); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saving clears the modified flag left by the previous case; without it the check after
        // the edit would prove nothing.
        ASSERT_TRUE(s->saveScenario());
        ASSERT_FALSE(s->isModified());
        c.edit();
        EXPECT_TRUE(s->isModified());
    }
}

TEST_F(ScenarioDestinationsTest, OnlyADestinationNoScenarioHoldsIsRemovedFromTheProject)
{
    // The mill, held by a scenario whose attachment is not saved yet: the working state counts.
    SharedScenario holder = newScenario("Holder", {fx.mill});
    EXPECT_FALSE(project->removeUnusedDestination(fx.mill));
    EXPECT_TRUE(project->getDatabase()->hasDestination(fx.mill));
    // An id that names no destination is refused with false, just like one still in use.
    EXPECT_FALSE(project->removeUnusedDestination(0xDEAD));

    // The arguments are the scenario and then its tree, the reverse of getScenario(). With the
    // holder gone from the project, nothing keeps the mill.
    project->removeScenario(holder->getScenarioId(), fx.tree);
    EXPECT_TRUE(project->removeUnusedDestination(fx.mill));
    EXPECT_FALSE(project->getDatabase()->hasDestination(fx.mill));
    EXPECT_FALSE(project->removeUnusedDestination(fx.mill));

    // Saved: the file read anew lacks it, and keeps the others.
    project->closeProject();
    // Read through a new project handle after closing, so the ids come from the file and not from
    // the working state.
    std::vector<Id> stored = oldb::readProject(fx.path)->getDestinationIds();
    // Both lists are sorted because the comparison is about which ids remain, not about their
    // order.
    std::sort(stored.begin(), stored.end());
    std::vector<Id> expected{fx.plant, fx.dump};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
}

TEST(ScenarioDestinationsChain, WithoutADumpTheDestinationsAreInvalidUntilOneReturns)
{
    fixtures::RunFixture fx;
    // Declared after fx so that it is destroyed first, while the fixture whose path it opened
    // still exists.
    QSharedPointer<ProjectData> project(new ProjectData(nullptr, fx.qpath()));
    ASSERT_TRUE(project->openProject());
    SharedScenario s = project->getScenario(fx.tree, fx.plain);
    // Runs the validation chain once to reach Ready; from that baseline, the invalid status below
    // can be put down to the removed dump.
    s->updatedGeneral(true);
    ASSERT_EQ(s->getStatus(), ScenarioData::Ready);

    QSignalSpy warnings(s.data(), &ScenarioData::warningDestinations);
    s->removeDestination(fx.dump);
    EXPECT_EQ(s->getStatus(), ScenarioData::InvalidDestinations);
    ASSERT_FALSE(warnings.isEmpty());
    // Only the latest warning is read, since the number of emissions is left open here.
    EXPECT_TRUE(warnings.last().at(0).toString().contains("Missing a process or dump."));

    // Back in, the destinations are valid again; the chain goes on to the economics,
    // which lost the dump's value when it left.
    EXPECT_EQ(s->addDestination("Dump", DestinationType::DUMP), fx.dump);
    // The empty text is the report that the destinations are valid again.
    EXPECT_EQ(warnings.last().at(0).toString(), "");
    EXPECT_EQ(s->getStatus(), ScenarioData::InvalidEconomics);
}
