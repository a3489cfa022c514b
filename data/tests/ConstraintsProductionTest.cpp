/*
 * Checks the production capacities of a scenario, which are reached through the scenario state
 * itself and keyed by period row, route type and route id. A write is compared with the stored
 * value, then refused or stored, and a stored one updates the status and the modified flag. The
 * tests follow that path from both ends: through the public setter, and through helpers that read
 * and write storage directly. What an unset capacity means depends on the route: minus infinity
 * for a process, plus infinity for a dump or a group.
 */
#include "data/ConstraintsProduction.h"

#include "testsupport/fixtures/TablesTest.h"

#include <cmath>

using fixtures::kInf;
using fixtures::MessageLog;
using fixtures::TablesTest;
using fixtures::Warnings;
using oldb::Id;
using oldb::RouteType;
using S = ScenarioData::Status;

namespace {

class ConstraintsProductionTest : public TablesTest {
protected:
    ConstraintsProductionTest() : s(scenario(fx.open)) {}

    double storedCapacity(int row, RouteType type, Id route, Id id = 0)
    {
        const Id scenarioId = id ? id : fx.open;
        return stored(scenarioId)->getProduction({from(scenarioId, row), type, route});
    }
    // Bypasses the setter, so neither the status nor the modified flag follows; the tool tip and
    // refresh tests use it to plant values such as NaN.
    void store(int row, RouteType type, Id route, double value)
    {
        stored(fx.open)->setProduction({from(fx.open, row), type, route}, value);
    }

    SharedScenario s;
};

}  // namespace

TEST_F(ConstraintsProductionTest, CapacitiesAndTheirDefaults)
{
    struct Case {
        const char* name;
        int row, routeType;
        Id route;
        double expected;
    };
    // Row 3 lies just past the last range and answers like an unset cell, so a caller cannot tell
    // the two apart by the value.
    const Case cases[] = {
        {"a stored capacity", 1, 0, fx.plant, 50000.0},
        {"an unset process", 0, 0, fx.mill, -kInf},
        {"an unset dump", 0, 0, fx.dump, kInf},
        {"an unset group", 0, 1, fx.mills, kInf},
        {"a process after the last range", 3, 0, fx.plant, -kInf},
        {"a dump after the last range", 3, 0, fx.dump, kInf},
        {"a group after the last range", 3, 1, fx.total, kInf},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s->productionCapacity(c.row, c.routeType, c.route), c.expected) << c.name;
    EXPECT_FALSE(s->isProductionValid()) << "kept as it always answered";
    EXPECT_TRUE(s->isProductionReady());
}

TEST_F(ConstraintsProductionTest, ChangesRunTheWholeChainOnce)
{
    // Saving clears the modified flag, so isModified below reflects the capacity writes and
    // nothing earlier.
    s->saveScenario();
    QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
    s->setProductionCapacity(0, 0, fx.plant, 50000.0);
    EXPECT_EQ(statuses.count(), 0) << "the stored value: nothing written";
    EXPECT_FALSE(s->isModified());

    s->setProductionCapacity(2, 0, fx.mill, 20000.0);
    s->setProductionCapacity(1, 1, fx.mills, 60000.0);
    s->setProductionCapacity(0, 7, fx.total, 90000.0);  // any other route type is a group
    EXPECT_EQ(storedCapacity(2, RouteType::DESTINATION, fx.mill), 20000.0);
    EXPECT_EQ(storedCapacity(1, RouteType::GROUP, fx.mills), 60000.0);
    EXPECT_EQ(storedCapacity(0, RouteType::GROUP, fx.total), 90000.0);
    EXPECT_EQ(statuses.count(), 3);
    EXPECT_EQ(s->getStatus(), S::Ready);
    EXPECT_TRUE(s->isModified());

    MessageLog log;
    s->setProductionCapacity(0, 1, 9999, 5.0);
    s->setProductionCapacity(0, 0, 9999, 5.0);
    s->setProductionCapacity(3, 0, fx.plant, 5.0);
    // Three bad writes but two lines: the unknown group and the unknown destination are logged
    // with this text, the row past the last range is not. None of them updates the status.
    EXPECT_EQ(log.lines.count("Set production error: destinatination not found"), 2);
    EXPECT_EQ(statuses.count(), 3);

    SharedScenario locked = scenario(fx.locked);
    Warnings warnings(locked.data());
    // Equal to the stored 50000, so it passes without a warning even though the scenario has
    // results; the 1.0 after it is refused.
    locked->setProductionCapacity(0, 0, fx.plant, 50000.0);
    EXPECT_EQ(warnings.count(), 0);
    locked->setProductionCapacity(0, 0, fx.plant, 1.0);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.title(), "Scenario has results");
    EXPECT_EQ(warnings.text(), "Production constraints cannot be changed while this scenario has results.");
    EXPECT_EQ(storedCapacity(0, RouteType::DESTINATION, fx.plant, fx.locked), 50000.0);
    EXPECT_EQ(locked->productionFlags(0, 0, fx.plant, false), Qt::ItemFlags(33));
    EXPECT_EQ(locked->productionFlags(0, 0, fx.plant, true), Qt::ItemFlags(35));
    // Row -5 and route 0 do not exist, yet the flags say editable: the answer does not depend on
    // the cell.
    EXPECT_EQ(s->productionFlags(-5, 1, 0, false), Qt::ItemFlags(35));
}

TEST_F(ConstraintsProductionTest, CompleteOnceAProcessHasACapacity)
{
    s->updatedGeneral(true);
    ASSERT_EQ(s->getStatus(), S::Ready);
    // Minus infinity is the unset mark, so afterwards no process has a capacity in any row.
    for (int row = 0; row < 3; ++row)
        s->setProductionCapacity(row, 0, fx.plant, -kInf);
    EXPECT_FALSE(s->isProductionComplete());
    EXPECT_EQ(s->getStatus(), S::InvalidProduction) << "no processing capacity: never ready";

    s->setProductionCapacity(2, 0, fx.dump, 0.0);
    EXPECT_FALSE(s->isProductionComplete()) << "a dump is no process";
    // A capacity of 0 is still a capacity, and a single process in a single row is enough to make
    // the table complete.
    s->setProductionCapacity(2, 0, fx.mill, 0.0);
    EXPECT_TRUE(s->isProductionComplete());
    EXPECT_EQ(s->getStatus(), S::Ready);
}

TEST_F(ConstraintsProductionTest, ToolTips)
{
    const QString plantCell = "The maximum production allowed for Plant ";
    store(0, RouteType::DESTINATION, fx.plant, 5000000.0);
    store(0, RouteType::DESTINATION, fx.dump, -kInf);
    store(1, RouteType::DESTINATION, fx.plant, std::nan(""));
    store(1, RouteType::DESTINATION, fx.mill, 3000.0);
    store(2, RouteType::DESTINATION, fx.plant, std::nan(""));
    struct Case {
        const char* name;
        int row;
        bool total;
        Id destination;
        QString expected;
    };
    // The two NaN cases differ in their neighbour only: in row 1 Mill has 3000, so Plant gets the
    // usual text; in row 2 Mill is unset too, so the limit is reported as missing.
    const Case cases[] = {
        {"no row", -1, false, fx.plant, "Please, insert at least one interval."},
        {"the total column", 0, true, fx.plant, "The maximum total production allowed "},
        {"a capacity", 0, false, fx.plant, plantCell},
        {"an unset process", 0, false, fx.mill, "The processing capacity must be greater than 1000t."},
        {"a dump below zero", 0, false, fx.dump, "Tonnages below 1000t are rounded to zero."},
        {"an unlimited dump", 1, false, fx.dump, "The maximum production allowed for Dump "},
        {"no number beside another process", 1, false, fx.plant, plantCell},
        {"no number alone", 2, false, fx.plant, "There is a processing limit missing."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s->productionToolTip(c.row, c.total, c.destination), c.expected) << c.name;
}

TEST_F(ConstraintsProductionTest, RefreshRewritesWhatDiffersFromItself)
{
    store(1, RouteType::GROUP, fx.mills, std::nan(""));
    QSignalSpy statuses(s.data(), &ScenarioData::updatedStatus);
    s->refreshProduction();
    // Refresh writes back each value that is unequal to itself, which holds for NaN alone; the
    // infinities equal themselves and are skipped.
    EXPECT_EQ(statuses.count(), 1) << "only the NaN is written again";
    EXPECT_TRUE(std::isnan(storedCapacity(1, RouteType::GROUP, fx.mills)));
    EXPECT_EQ(storedCapacity(0, RouteType::DESTINATION, fx.plant), 50000.0);
    EXPECT_EQ(storedCapacity(0, RouteType::DESTINATION, fx.mill), -kInf);

    // A scenario that cannot be read rewrites nothing and throws nothing.
    ASSERT_TRUE(oldb::eraseScenario(project->getDatabase()->project, {fx.tree, fx.open}));
    s->refreshProduction();
    EXPECT_EQ(s->productionCapacity(0, 0, fx.plant), kInf) << "no longer a process of the scenario";
    EXPECT_FALSE(s->isProductionComplete());
}

TEST_F(ConstraintsProductionTest, AScenarioWithoutRangesStoresItsFirstOnTheFirstWrite)
{
    SharedScenario f = scenario(fx.fresh);
    // Attached in storage directly, so that Plant counts as a process here. A route that is no
    // process of the scenario would answer plus infinity.
    stored(fx.fresh)->attachDestination(fx.plant);
    EXPECT_EQ(f->productionCapacity(0, 0, fx.plant), -kInf);
    EXPECT_EQ(f->productionToolTip(0, false, fx.plant), "The processing capacity must be greater than 1000t.");
    f->setProductionCapacity(0, 0, fx.plant, 7000.0);
    ASSERT_EQ(stored(fx.fresh)->getPeriodFroms(), std::vector<oldb::Period>{1});
    EXPECT_EQ(f->productionCapacity(0, 0, fx.plant), 7000.0);
    EXPECT_TRUE(f->isProductionComplete());
}
