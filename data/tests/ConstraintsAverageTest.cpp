/*
 * Checks the scenario's average constraints: which fields may be averaged, which field serves as
 * the weight, and which recoveries permit an average. The tests call the scenario wrapper and then
 * compare what it reports with the settings in the stored scenario, so a change has to arrive in
 * both. Changes that cannot be made are tested too: some are ignored without a signal, and in a
 * scenario that has results one ends in a warning.
 */
#include "data/ConstraintsAverage.h"

#include "testsupport/fixtures/TablesTest.h"

using fixtures::TablesTest;
using fixtures::Warnings;
using oldb::Id;

namespace {

class ConstraintsAverageTest : public TablesTest {
protected:
    // The base class is complete by now, so its fixture and the scenario helper can be used here.
    ConstraintsAverageTest() : s(scenario(fx.open)) {}

    // Reads the stored settings directly, past the wrapper under test. The table row is turned
    // into the period it starts from, as the storage is keyed by period and not by row. An id of 0
    // stands for the open scenario.
    oldb::AverageConstraintSettings record(int row, Id route, Id id = 0)
    {
        const Id scenarioId = id ? id : fx.open;
        return stored(scenarioId)->getAverageConstraintSettings(
            {from(scenarioId, row), oldb::RouteType::DESTINATION, route, fx.model, fx.au});
    }

    SharedScenario s;
};

}  // namespace

TEST_F(ConstraintsAverageTest, FieldsAndTheirValidity)
{
    EXPECT_EQ(s->averageVariables(fx.model), (std::vector<Id>{fx.au, fx.cu, fx.isValidLike}));
    EXPECT_TRUE(s->averageVariables(9999).empty());
    const std::pair<Id, bool> cases[] = {{fx.au, false}, {fx.cu, true}, {0, false}, {9999, false}};
    for (const auto& [field, valid] : cases)
        EXPECT_EQ(s->isAverageVariableValid(fx.model, field), valid) << field << ": simulations need 2 columns";

    // Fields of every type but "isValid" in any case and the results' fields, unsorted.
    using Pair = QPair<Id, QString>;
    // A model id of 0 still gives a list, whereas the unknown id 9999 further down gives an empty
    // one.
    QList<Pair> names = s->averageVariableNames(0);
    QStringList shown;
    for (const Pair& pair : names)
        shown << pair.second;
    // EV10 before ev2 before EV1 is neither alphabetical nor numerical order, so any sorting would
    // show here.
    EXPECT_EQ(shown, (QStringList{"AU", "CU", "EV10", "ev2", "EV1", "ZN_T", "AG_T", "REC", "DENS", "SLP"}));
    EXPECT_EQ(names.at(0), Pair(fx.au, "AU"));
    EXPECT_EQ(scenario(fx.locked)->averageVariableNames(fx.model).size(), names.size())
        << "the result's own fields are not offered";
    EXPECT_TRUE(s->averageVariableNames(9999).isEmpty());
}

TEST_F(ConstraintsAverageTest, WeightField)
{
    EXPECT_EQ(s->averageWeightVariable(0, 0, fx.plant, fx.model, fx.au), 0u);
    EXPECT_EQ(s->averageWeightVariableName(0, 0, fx.plant, fx.model, fx.au), "");

    // Sets a bound first, so that the next call has something it could wrongly overwrite. Further
    // down the order is reversed: a new bound must keep the weight.
    s->setAverageMaximum(0, 0, fx.plant, fx.model, fx.au, false, 3.0);
    s->setAverageWeightVariable(0, 0, fx.plant, fx.model, fx.au, fx.cu);
    EXPECT_EQ(record(0, fx.plant).weightId, fx.cu);
    EXPECT_EQ(record(0, fx.plant).averageMax, 3.0) << "the bounds stay";
    EXPECT_EQ(s->averageWeightVariableName(0, 0, fx.plant, fx.model, fx.au), "CU");
    EXPECT_EQ(s->averageToolTip(0, 0, fx.plant, fx.model, fx.au, 2, false),
              "The maximum weight allowed for the average of AU by block tonnages");
    s->setAverageMaximum(0, 0, fx.plant, fx.model, fx.au, true, 4.0);
    EXPECT_EQ(record(0, fx.plant).weightId, fx.cu) << "a bound leaves the weight";

    // A weight the model lacks has no name; outside the table there is none.
    oldb::AverageConstraintSettings dangling = record(0, fx.plant);
    // Written straight into the stored scenario, because the setter ignores a field that the model
    // lacks, as the end of this test shows.
    dangling.weightId = 9999;
    stored(fx.open)->setAverageConstraintSettings({from(fx.open, 0), oldb::RouteType::DESTINATION, fx.plant, fx.model, fx.au},
                                                 dangling);
    EXPECT_EQ(s->averageWeightVariableName(0, 0, fx.plant, fx.model, fx.au), "");
    EXPECT_EQ(s->averageWeightVariable(3, 0, fx.plant, fx.model, fx.au), 0u);

    // Created only now, so the earlier, successful changes are not counted. An unknown field and a
    // position outside the table must both pass without a status signal.
    QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
    s->setAverageWeightVariable(0, 0, fx.plant, fx.model, fx.au, 9999);
    s->setAverageWeightVariable(3, 0, fx.plant, fx.model, fx.au, fx.cu);
    EXPECT_EQ(statuses.count(), 0);

    SharedScenario locked = scenario(fx.locked);
    Warnings warnings(locked.data());
    // Setting no weight is silent even in the locked scenario; only the attempt to set a real
    // field brings the warning.
    locked->setAverageWeightVariable(1, 0, fx.mill, fx.model, fx.au, 0);
    EXPECT_EQ(warnings.count(), 0);
    locked->setAverageWeightVariable(1, 0, fx.mill, fx.model, fx.au, fx.cu);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.text(), "Average constraints cannot be changed while this scenario has results.");
}

TEST_F(ConstraintsAverageTest, RecoveriesThatAllowAnAverage)
{
    // A process with a negative value and one naming a field the model lacks.
    stored(fx.open)->setRecoverySettings({fx.mill, fx.model, fx.au}, oldb::RecoverySettings(-1.0));
    // The value 0.5 would be acceptable by itself, as the 0.6 case shows; the recovery field 9999
    // is what makes this one invalid.
    stored(fx.open)->setRecoverySettings({fx.mill, fx.model, fx.isValidLike}, oldb::RecoverySettings(0.5, 9999));
    struct Case {
        const char* name;
        bool excluded;
        Id destination, field;
        bool valid;
    };
    // A dump needs no recovery, so only the exclusion rules it out. A process needs a recovery
    // that is not negative or a recovery field the model has, and it must belong to the scenario.
    const Case cases[] = {
        {"any dump", false, fx.dump, fx.au, true},
        {"excluded", true, fx.dump, fx.au, false},
        {"a process with a value", false, fx.plant, fx.au, true},
        {"a process with a recovery field", false, fx.plant, fx.cu, true},
        {"a process with a value of 0.6", false, fx.mill, fx.cu, true},
        {"a process with -1", false, fx.mill, fx.au, false},
        {"a recovery field the model lacks", false, fx.mill, fx.isValidLike, false},
        {"a process the scenario lacks", false, fx.spare, fx.au, false},
        {"a field the model lacks", false, fx.plant, 9999, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s->isAverageRecoveryValid(c.excluded, c.destination, fx.model, c.field), c.valid) << c.name;
}
