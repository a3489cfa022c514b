/*
 * Checks which economic value field each destination uses in each period range, and how that
 * choice drives validity, tool tips and the scenario status. Choices are made through ScenarioData
 * and compared with the stored scenario, so a setter that only changed what is shown would be
 * noticed. Validity belongs to a whole range: a field must be present and not shared with another
 * destination there, so one edit can change the verdict on a neighbour. The remaining tests cover
 * refusals on a scenario with results, the order of the offered fields and when a recheck
 * recomputes the status.
 */
#include "data/ConstraintsEconomic.h"

#include "data/ConstraintsRanges.h"

#include "testsupport/fixtures/TablesTest.h"

using fixtures::TablesTest;
using fixtures::Warnings;
using oldb::Id;
using S = ScenarioData::Status;

namespace {

const QString kValid =
    "Select a field containing the Economic Values in case blocks are assigned by the optimizer to this destination.";
// Shown for a missing field and for a shared one, and also for rows outside the table.
const QString kInvalid = "Error: this field can not remain empty or with duplicated fields.";

class ConstraintsEconomicTest : public TablesTest {
protected:
    ConstraintsEconomicTest() : s(scenario(fx.open)) {}

    // An id of 0 stands for the open scenario. The row's start period is looked up in the same
    // scenario as the record, since the key is only meaningful there.
    Id storedField(int row, Id destination, Id id = 0)
    {
        const Id scenarioId = id ? id : fx.open;
        return stored(scenarioId)->getEconomicId({from(scenarioId, row), destination, fx.model});
    }

    SharedScenario s;
};

}  // namespace

TEST_F(ConstraintsEconomicTest, CellsOutsideTheTableAreNeutral)
{
    Warnings warnings(s.data());
    for (int row : {-1, 3}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(s->economicValueVariable(row, fx.plant, fx.model), 0u);
        EXPECT_FALSE(s->isEconomicValueValid(row, fx.plant, fx.model));
        EXPECT_EQ(s->economicValueName(row, fx.plant, fx.model), "");
        EXPECT_EQ(s->economicToolTip(row, fx.plant, fx.model), kInvalid);
        s->setEconomicValue(row, fx.plant, fx.model, fx.ev2);
    }
    // Rows 0 and 2 lie next to -1 and 3: a row clamped into the table would have left ev2 in one
    // of them.
    EXPECT_EQ(storedField(0, fx.plant), fx.ev1);
    EXPECT_EQ(storedField(2, fx.plant), fx.ev1);
    EXPECT_EQ(warnings.count(), 0);
}

TEST_F(ConstraintsEconomicTest, ValidityFollowsSharedAndMissingFields)
{
    // The fixture gives the three destinations different fields (ev1, ev2 and ev10 in the first
    // range), so the whole table starts valid.
    for (int row = 0; row < 3; ++row)
        for (Id destination : {fx.plant, fx.mill, fx.dump}) {
            EXPECT_TRUE(s->isEconomicValueValid(row, destination, fx.model)) << row << " " << destination;
            EXPECT_EQ(s->economicToolTip(row, destination, fx.model), kValid);
        }
    EXPECT_EQ(s->economicValueVariable(1, fx.mill, fx.model), fx.ev2);
    EXPECT_EQ(s->economicValueName(1, fx.mill, fx.model), "ev2");

    // Two destinations of a range share a field: both invalid, in that range only.
    s->setEconomicValue(1, fx.mill, fx.model, fx.ev1);
    EXPECT_EQ(s->getStatus(), S::InvalidEconomics);
    // The plant already uses ev1, so it turns invalid together with the mill although only the
    // mill was edited. Row 0 keeps its own fields and stays valid.
    for (Id destination : {fx.plant, fx.mill}) {
        EXPECT_FALSE(s->isEconomicValueValid(1, destination, fx.model));
        EXPECT_EQ(s->economicToolTip(1, destination, fx.model), kInvalid);
        EXPECT_TRUE(s->isEconomicValueValid(0, destination, fx.model));
    }
    s->setEconomicValue(1, fx.mill, fx.model, fx.ev2);
    EXPECT_TRUE(s->isEconomicValueValid(1, fx.plant, fx.model));
    EXPECT_TRUE(s->isEconomicValueValid(1, fx.mill, fx.model));
    EXPECT_EQ(s->getStatus(), S::Ready);

    // A destination without a field is invalid though it shares nothing.
    s->setEconomicValue(2, fx.dump, fx.model, 0);
    EXPECT_FALSE(s->isEconomicValueValid(2, fx.dump, fx.model));
    EXPECT_EQ(s->economicValueName(2, fx.dump, fx.model), "");
    // A missing field only affects its own destination, unlike a shared one, which affects both.
    EXPECT_TRUE(s->isEconomicValueValid(2, fx.plant, fx.model));
    EXPECT_EQ(s->getStatus(), S::InvalidEconomics);
}

TEST_F(ConstraintsEconomicTest, ChangesAndResults)
{
    s->saveScenario();
    ASSERT_FALSE(s->isModified());
    s->setEconomicValue(0, fx.dump, fx.model, fx.ev10);
    EXPECT_FALSE(s->isModified()) << "the stored field: nothing written";
    s->setEconomicValue(0, fx.dump, fx.model, fx.ev2);
    EXPECT_EQ(storedField(0, fx.dump), fx.ev2);
    EXPECT_TRUE(s->isModified());

    SharedScenario locked = scenario(fx.locked);
    Warnings warnings(locked.data());
    locked->setEconomicValue(0, fx.plant, fx.model, fx.ev1);
    EXPECT_EQ(warnings.count(), 0) << "the stored field is never refused";
    locked->setEconomicValue(0, fx.plant, fx.model, fx.ev2);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.title(), "Scenario has results");
    EXPECT_EQ(warnings.text(), "Economic values cannot be changed while this scenario has results.");
    // The refused ev2 was not written; the stored field is still ev1.
    EXPECT_EQ(storedField(0, fx.plant, fx.locked), fx.ev1);

    EXPECT_EQ(locked->economicFlags(0, fx.plant, fx.model, false), Qt::ItemFlags(33));
    EXPECT_EQ(locked->economicFlags(0, fx.plant, fx.model, true), Qt::ItemFlags(35));
    EXPECT_EQ(s->economicFlags(0, fx.plant, fx.model, false), Qt::ItemFlags(35));
}

TEST_F(ConstraintsEconomicTest, FieldsInNaturalOrder)
{
    using Pair = QPair<Id, QString>;
    // Digits compare as numbers and case is ignored. A plain character comparison would give EV1,
    // EV10, ev2.
    const QList<Pair> expected{{fx.ev1, "EV1"}, {fx.ev2, "ev2"}, {fx.ev10, "EV10"}};
    EXPECT_EQ(s->economicVariableNames(fx.model), expected);
    EXPECT_EQ(s->economicVariableNames(0), expected) << "0 is the scenario's model";
    EXPECT_TRUE(s->economicVariableNames(9999).isEmpty());
}

TEST_F(ConstraintsEconomicTest, RecheckRunsTheEconomicsStepOnlyOnASurprise)
{
    s->updatedGeneral(true);
    ASSERT_EQ(s->getStatus(), S::Ready);
    QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
    // The last argument is a validity to compare with the current one. The cell is valid, so true
    // agrees and nothing runs, while false differs and gives exactly one status signal.
    s->recheckEconomicValue(0, fx.plant, fx.model, true);
    EXPECT_EQ(statuses.count(), 0);
    s->recheckEconomicValue(0, fx.plant, fx.model, false);
    EXPECT_EQ(statuses.count(), 1);

    // A new range has no fields yet: adding it runs the economics step.
    stored(fx.open)->setPeriodSettings(from(fx.open, 2), oldb::PeriodSettings(8, 1.0, ""));
    stored(fx.open)->createPeriod();
    // Drops the signal of the recheck above, so the last expectation sees only those of
    // addPeriodRange.
    statuses.clear();
    s->addPeriodRange();
    EXPECT_EQ(s->getStatus(), S::InvalidEconomics);
    EXPECT_FALSE(statuses.isEmpty());
}
