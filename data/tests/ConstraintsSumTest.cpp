/*
 * Checks which fields of a model a scenario offers for sum constraints, the tooltips of their
 * limits, and how stored limits are read back. The tests query the shared scenario `s`; the limits
 * test writes its settings through the stored scenario first and then reads them through `s`.
 */
#include "data/ConstraintsSum.h"

#include "testsupport/fixtures/TablesTest.h"

using fixtures::kInf;
using fixtures::TablesTest;
using oldb::Id;

namespace {

class ConstraintsSumTest : public TablesTest {
protected:
    ConstraintsSumTest() : s(scenario(fx.open)) {}
    SharedScenario s;
};

}  // namespace

TEST_F(ConstraintsSumTest, FieldsInTheDatabasesOrder)
{
    EXPECT_EQ(s->sumVariables(fx.model), (std::vector<Id>{fx.zinc, fx.silver}));
    EXPECT_EQ(s->sumVariableNames(fx.model), (QStringList{"ZN_T", "AG_T"}));
    EXPECT_TRUE(s->sumVariableNames(0).isEmpty()) << "0 names no model here";
    EXPECT_FALSE(s->isSumVariableValid(fx.model, fx.zinc)) << "one column: no simulations";
    EXPECT_FALSE(s->isSumVariableValid(fx.model, fx.au)) << "not in the model's sum fields, one column";
    EXPECT_TRUE(s->isSumVariableValid(fx.model, fx.cu)) << "the test is the columns, not the type";
}

TEST_F(ConstraintsSumTest, ToolTipKinds)
{
    EXPECT_EQ(s->sumToolTip(0, 0, fx.plant, fx.model, fx.silver, 0, false), "The minimum value allowed for the sum of AG_T");
    EXPECT_EQ(s->sumToolTip(0, 0, fx.plant, fx.model, fx.silver, 1, false), "The maximum value allowed for the sum of AG_T");
    EXPECT_EQ(s->sumToolTip(0, 0, fx.plant, fx.model, fx.silver, 2, false), "");
}

TEST_F(ConstraintsSumTest, ADestinationsMinimumNeedsTheDestinationInTheScenario)
{
    oldb::SumConstraintSettings settings;
    // Both limits are finite, so an infinite answer below cannot be the stored value.
    settings.averageMin = 4.0;
    settings.averageMax = 9.0;
    for (const auto& [type, route] : {std::pair<oldb::RouteType, Id>{oldb::RouteType::DESTINATION, fx.spare},
                                      {oldb::RouteType::GROUP, fx.spare},
                                      {oldb::RouteType::DESTINATION, fx.plant}})
        stored(fx.open)->setSumConstraintSettings({from(fx.open, 0), type, route, fx.model, fx.zinc}, settings);

    // The second argument selects the record: 0 reads the destination's, 1 the group's. The spare
    // has a destination record with 4.0 as well, yet its minimum reads as minus infinity, meaning
    // no limit.
    EXPECT_EQ(s->sumMinimum(0, 0, fx.spare, fx.model, fx.zinc, false), -kInf);
    EXPECT_EQ(s->sumMaximum(0, 0, fx.spare, fx.model, fx.zinc, false), 9.0) << "the maximum has no such test";
    EXPECT_EQ(s->sumMinimum(0, 1, fx.spare, fx.model, fx.zinc, false), 4.0) << "a group's record is read as it is";
    EXPECT_EQ(s->sumMinimum(0, 0, fx.plant, fx.model, fx.zinc, false), 4.0);
    // No settings were stored for variable 9999, so even a usable destination gives no limit.
    EXPECT_EQ(s->sumMinimum(0, 0, fx.plant, fx.model, 9999, false), -kInf);
}
