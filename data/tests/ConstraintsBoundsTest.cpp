// What the average and sum back-ends share, run for both through the scenario's
// forwarders.

#include "data/ConstraintsBounds.h"

#include "testsupport/fixtures/TablesTest.h"

#include <cmath>
#include <type_traits>

using fixtures::kInf;
using fixtures::TablesTest;
using fixtures::Warnings;
using oldb::Id;
using S = ScenarioData::Status;
using Key = oldb::PeriodVariableConstraintKey;

namespace {

/// A stored record of either kind; the default record for a key never written.
struct Record {
    double penaltyMin, penaltyMax, averageMin, averageMax, simulationsMin, simulationsMax;
};

// Flattens either settings type into a Record. The values are matched by position and all six are
// doubles, so a swapped pair here or in Record would compile and only show up as wrong bounds.
template <class Settings>
Record recordOf(const Settings& s)
{
    return {s.penaltyMin, s.penaltyMax, s.averageMin, s.averageMax, s.simulationsMin, s.simulationsMax};
}

// Chooses the getter at compile time, so both instantiations have the same signature and fit
// Table::read. When the getter throws, default-constructed settings stand in, which lets a test
// read a cell before anything was written to it.
template <class Settings>
Record readRecord(oldb::IScenario& scenario, const Key& key)
{
    try {
        if constexpr (std::is_same_v<Settings, oldb::AverageConstraintSettings>)
            return recordOf(scenario.getAverageConstraintSettings(key));
        else
            return recordOf(scenario.getSumConstraintSettings(key));
    } catch (const oldb::IException&) {
        return recordOf(Settings{});
    }
}

using Bound = double (ScenarioData::*)(int, int, Id, Id, Id, bool);
using SetBound = void (ScenarioData::*)(int, int, Id, Id, Id, bool, double);

// One row per back-end: what differs between average and sum is held as member pointers and
// expected texts, so each test body is written once and runs against both.
struct Table {
    const char* name;
    // The status the scenario reports while a range of this kind is invalid.
    S section;
    Bound minimum, maximum;
    bool (ScenarioData::*rangeValid)(int, int, Id, Id, Id, bool);
    QString (ScenarioData::*toolTip)(int, int, Id, Id, Id, int, bool);
    SetBound setMinimum, setMaximum;
    Qt::ItemFlags (ScenarioData::*flags)(int, bool) const;
    // A pointer to the fixture's member instead of an id, because kTables exists before any
    // fixture object does; the id is read in the test's constructor.
    Id fixtures::TablesFixture::*field;
    const char* minText;
    const char* maxText;
    // The warning expected when a scenario with results refuses a changed bound.
    const char* refusal;
    Record (*read)(oldb::IScenario&, const Key&);
};

const Table kTables[] = {
    {"Average", S::InvalidAverage, &ScenarioData::averageMinimum, &ScenarioData::averageMaximum,
     &ScenarioData::isAverageRangeValid, &ScenarioData::averageToolTip, &ScenarioData::setAverageMinimum,
     &ScenarioData::setAverageMaximum, &ScenarioData::averageFlags, &fixtures::TablesFixture::au,
     "The minimum value allowed for the average on AU weighted by block tonnages",
     "The maximum value allowed for the average on AU weighted by block tonnages",
     "Average constraints cannot be changed while this scenario has results.",
     &readRecord<oldb::AverageConstraintSettings>},
    {"Sum", S::InvalidSum, &ScenarioData::sumMinimum, &ScenarioData::sumMaximum, &ScenarioData::isSumRangeValid,
     &ScenarioData::sumToolTip, &ScenarioData::setSumMinimum, &ScenarioData::setSumMaximum, &ScenarioData::sumFlags,
     &fixtures::TablesFixture::zinc, "The minimum value allowed for the sum of ZN_T",
     "The maximum value allowed for the sum of ZN_T",
     "Sum constraints cannot be changed while this scenario has results.", &readRecord<oldb::SumConstraintSettings>},
};

const QString kInvalid = "Maximum value must be bigger than minimum value.";

class ConstraintsBoundsTest : public TablesTest, public ::testing::WithParamInterface<Table> {
protected:
    // Members are initialised in declaration order, so t is filled before t.field picks the id out
    // of fx. Moving field above t would read an unset pointer.
    ConstraintsBoundsTest() : t(GetParam()), s(scenario(fx.open)), field(fx.*t.field) {}

    /// The cell of a destination or a group in a row, plain or simulated.
    double minimum(int row, int type, Id route, bool sim) { return (*s.*t.minimum)(row, type, route, fx.model, field, sim); }
    double maximum(int row, int type, Id route, bool sim) { return (*s.*t.maximum)(row, type, route, fx.model, field, sim); }
    bool rangeValid(int row, int type, Id route, bool sim)
    {
        return (*s.*t.rangeValid)(row, type, route, fx.model, field, sim);
    }
    QString toolTip(int row, int type, Id route, int kind, bool sim = false)
    {
        return (*s.*t.toolTip)(row, type, route, fx.model, field, kind, sim);
    }
    // The setters take the scenario as an argument because the results test writes to the locked
    // one; the readers above work on s.
    void setMinimum(ScenarioData& on, int row, int type, Id route, bool sim, double v)
    {
        (on.*t.setMinimum)(row, type, route, fx.model, field, sim, v);
    }
    void setMaximum(ScenarioData& on, int row, int type, Id route, bool sim, double v)
    {
        (on.*t.setMaximum)(row, type, route, fx.model, field, sim, v);
    }
    // Reads the record from the stored scenario instead of through the ScenarioData getters, so a
    // test can see which field a setter wrote. Records are keyed by the period a range starts at,
    // hence the step from row to from().
    Record record(Id scenarioId, int row, oldb::RouteType type, Id route)
    {
        return t.read(*stored(scenarioId), Key{from(scenarioId, row), type, route, fx.model, field});
    }

    Table t;
    SharedScenario s;
    Id field;
};

}  // namespace

TEST_P(ConstraintsBoundsTest, NeverWrittenCellsDoNotLimit)
{
    // Type 0 goes with a destination id and type 1 with a group id; both must be unlimited for
    // plain and simulated bounds alike.
    for (bool sim : {false, true})
        for (const auto& [type, route] : {std::pair<int, Id>{0, fx.plant}, {1, fx.mills}}) {
            EXPECT_EQ(minimum(1, type, route, sim), -kInf);
            EXPECT_EQ(maximum(1, type, route, sim), kInf);
            EXPECT_TRUE(rangeValid(1, type, route, sim));
        }
    EXPECT_EQ(toolTip(1, 0, fx.plant, 0), t.minText);
    EXPECT_EQ(toolTip(1, 0, fx.plant, 1), t.maxText);
    // Only kinds 0 and 1 have a text on a valid range; another kind gives an empty one.
    EXPECT_EQ(toolTip(1, 0, fx.plant, 7), "");
}

TEST_P(ConstraintsBoundsTest, AMinimumAboveTheMaximumIsInvalidAndTheChainSaysSo)
{
    // Runs the whole chain first, so the status changes below come from the bounds and not from a
    // state never computed.
    s->updatedGeneral(true);
    ASSERT_EQ(s->getStatus(), S::Ready);
    setMinimum(*s, 2, 1, fx.total, false, 10.0);
    // A minimum of 10 is still below the default maximum of infinity, so one bound alone does not
    // make the range invalid.
    EXPECT_EQ(s->getStatus(), S::Ready);
    setMaximum(*s, 2, 1, fx.total, false, 5.0);
    EXPECT_FALSE(rangeValid(2, 1, fx.total, false));
    EXPECT_TRUE(rangeValid(2, 1, fx.total, true)) << "the simulation bounds are a pair of their own";
    // The invalid text wins over the kind: 2 and 5 get it too, although an unknown kind is empty
    // on a valid range.
    for (int kind : {0, 1, 2, 5})
        EXPECT_EQ(toolTip(2, 1, fx.total, kind), kInvalid) << kind;
    EXPECT_EQ(s->getStatus(), t.section);

    // Made valid again: ready again. A whole chain from the start agrees.
    setMaximum(*s, 2, 1, fx.total, false, 10.0);
    // Minimum and maximum are both 10 now: equal bounds are valid, only a minimum strictly above
    // the maximum is not.
    EXPECT_TRUE(rangeValid(2, 1, fx.total, false));
    EXPECT_EQ(s->getStatus(), S::Ready);
    // Comparisons with NaN are false, so a plain test for minimum above maximum would let this
    // bound pass.
    setMinimum(*s, 0, 0, fx.dump, true, std::nan(""));
    EXPECT_FALSE(rangeValid(0, 0, fx.dump, true)) << "no number is no valid bound";
    s->updatedGeneral(true);
    EXPECT_EQ(s->getStatus(), t.section);
}

TEST_P(ConstraintsBoundsTest, ASimulationBoundWritesItsOwnFieldOnly)
{
    setMaximum(*s, 1, 0, fx.mill, false, 100.0);
    setMaximum(*s, 1, 0, fx.mill, true, 50.0);
    // One record holds both pairs. The plain maximum of 100 is kept in averageMax, for the sum
    // table too, and the later simulated 50 goes to simulationsMax without touching it.
    const Record r = record(fx.open, 1, oldb::RouteType::DESTINATION, fx.mill);
    EXPECT_EQ(r.simulationsMax, 50.0);
    EXPECT_EQ(r.averageMax, 100.0);
    EXPECT_EQ(r.averageMin, -kInf);
    EXPECT_EQ(r.simulationsMin, -kInf);
    EXPECT_EQ(r.penaltyMin, 1000000.0) << "penalties stay as stored";
    EXPECT_EQ(r.penaltyMax, 1000000.0);
    EXPECT_EQ(maximum(1, 0, fx.mill, true), 50.0);
    EXPECT_EQ(record(fx.open, 0, oldb::RouteType::DESTINATION, fx.mill).averageMax, kInf) << "one range only";
}

TEST_P(ConstraintsBoundsTest, ResultsAndUnchangedValues)
{
    SharedScenario locked = scenario(fx.locked);
    Warnings warnings(locked.data());
    // Cells never written read as minus and plus infinity, so these two calls repeat the current
    // values and must get past the results check silently.
    setMinimum(*locked, 0, 0, fx.plant, false, -kInf);
    setMaximum(*locked, 0, 1, fx.total, true, kInf);
    EXPECT_EQ(warnings.count(), 0) << "the stored value is never refused";
    setMinimum(*locked, 0, 0, fx.plant, false, 3.0);
    // Title and text are read from the recorded warning, so there has to be one before they are
    // asked for.
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.title(), "Scenario has results");
    EXPECT_EQ(warnings.text(), t.refusal);
    EXPECT_EQ(record(fx.locked, 0, oldb::RouteType::DESTINATION, fx.plant).averageMin, -kInf);

    // With results the last argument decides which flags come back. Without results the second set
    // is returned even for false, and even for row 99.
    EXPECT_EQ((*locked.*t.flags)(0, false), Qt::ItemFlags(33));
    EXPECT_EQ((*locked.*t.flags)(0, true), Qt::ItemFlags(35));
    EXPECT_EQ((*s.*t.flags)(99, false), Qt::ItemFlags(35));

    // Saving sets the baseline, so the modified state at the end comes from the new maximum.
    s->saveScenario();
    setMaximum(*s, 0, 0, fx.plant, false, 8.0);
    EXPECT_TRUE(s->isModified());
}

TEST_P(ConstraintsBoundsTest, RowsOutsideTheTable)
{
    QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
    // The open scenario has three ranges, rows 0 to 2, so -1 and 3 are the nearest rows outside on
    // either side.
    for (int row : {-1, 3}) {
        EXPECT_EQ(minimum(row, 0, fx.plant, false), -kInf);
        EXPECT_EQ(maximum(row, 1, fx.total, true), kInf);
        EXPECT_TRUE(rangeValid(row, 0, fx.plant, false));
        setMinimum(*s, row, 0, fx.plant, false, 1.0);
        setMaximum(*s, row, 0, fx.plant, false, 2.0);
    }
    // Writes outside the table are dropped before the status is recomputed, and they add no range.
    EXPECT_EQ(statuses.count(), 0);
    EXPECT_EQ(stored(fx.open)->getPeriodFroms().size(), 3u);
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(AverageAndSum, ConstraintsBoundsTest, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<Table>& info) { return std::string(info.param.name); });
