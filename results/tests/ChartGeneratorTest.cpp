// The charts across the scenarios of a decision tree, over real project files whose
// results carry chosen NPV columns and timeframes.

#include "results/DecisionTreeChartGenerator.h"

#include "data/oldbWrapper.h"
#include "results/tests/FailingProject.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ChartFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using fixtures::ChartFixture;
using fixtures::ChartProject;
using fixtures::ChartRange;
using fixtures::ChartScenario;
using oldb::Id;

namespace {

// An infinite width or rate stands for "unlimited" in these tests, and minus infinity is the NPV
// expected of a scenario that has none. Infinity equals itself, so it can be compared directly,
// while NaN needs the separate path in expectValues.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Fixture NPVs and capacities are given in full units and the charts show millions, so an NPV of 5
// * M is expected as 5 on the axis.
constexpr double M = 1000000.0;

QString num(Id id) { return QString::number(id); }

/// Doubles equal, NaN equal to NaN.
void expectValues(const QVector<double>& actual, const std::vector<double>& expected)
{
    // A failed ASSERT leaves this helper, not the test that called it. It guards the loop below,
    // which indexes `actual` by the expected length.
    ASSERT_EQ(size_t(actual.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // NaN compares unequal to itself, so EXPECT_DOUBLE_EQ would fail on two NaNs. Expected
        // infinities take the other branch, where equal infinities pass.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[int(i)])) << actual[int(i)];
        else
            EXPECT_DOUBLE_EQ(actual[int(i)], expected[i]);
    }
}

QVector<QString> texts(std::initializer_list<const char*> list)
{
    QVector<QString> out;
    for (const char* t : list)
        out << QString::fromUtf8(t);
    return out;
}

// The chart record holds scenario ids as int, so the ids are narrowed here to let a whole vector
// be compared in one expectation.
QVector<int> ids(std::initializer_list<Id> list)
{
    QVector<int> out;
    for (Id id : list)
        out << int(id);
    return out;
}

// Googletest builds a new instance for each test, so trees, project and generator are not shared
// between tests. Within a test the order matters: tree() writes to the file, and the first
// generator() or project() call opens it.
class ChartTest : public ::testing::Test {
protected:
    /// The generator over the fixture's file, opened on first use: trees are added before.
    DecisionTreeChartGenerator& generator()
    {
        // Later calls return the same generator, so the attributes it collected last are still
        // there for the next chart or menu call of the test.
        if (!open_) {
            open_ = std::make_unique<ChartProject>(fx);
            generator_ = std::make_unique<DecisionTreeChartGenerator>(nullptr, open_->project);
        }
        return *generator_;
    }
    SharedProject project()
    {
        // Called for its side effect: until generator() has run, open_ is null and the next line
        // would dereference it.
        generator();
        return open_->project;
    }
    Id tree(const std::vector<ChartScenario>& scenarios, std::vector<Id>* scenarioIds = nullptr)
    {
        // The counter keeps tree names distinct within a test. Ids are appended to `scenarioIds`
        // in the order of `scenarios`, without clearing it first, so index i of a fresh vector
        // belongs to the i-th scenario passed in.
        const Id t = fx.addTree("Tree " + std::to_string(++trees_));
        for (const ChartScenario& s : scenarios) {
            const Id id = fx.addScenario(t, s);
            if (scenarioIds)
                scenarioIds->push_back(id);
        }
        return t;
    }
    /// A plain scenario whose single range has that mining width.
    ChartScenario widthScenario(const std::string& name, double width, double npv = M)
    {
        ChartScenario s = fx.plain(name, {npv});
        s.ranges.front().miningWidth = width;
        return s;
    }
    QString millsKey() const
    {
        // The smaller id comes first by number, as in the generator's membership keys. With ids 9
        // and 10 the key is "9_10", whereas sorting the texts would give "10_9".
        return fx.plant < fx.mill ? num(fx.plant) + "_" + num(fx.mill) : num(fx.mill) + "_" + num(fx.plant);
    }

    // Declared before the project and generator opened on it. Members are destroyed in reverse
    // order, so the generator goes first, then the project, and the fixture with its file last.
    ChartFixture fx;

private:
    int trees_ = 0;
    // Must stay above generator_: the generator works on this project and has to be destroyed
    // before it.
    std::unique_ptr<ChartProject> open_;
    std::unique_ptr<DecisionTreeChartGenerator> generator_;
};

}  // namespace

// ---------------------------------------------------------------- the record

TEST(ChartRecord, DefaultIsEmptyAndKindWordsDecideTheDivisor)
{
    DecisionTreeChartData empty;
    EXPECT_TRUE(empty.isEmpty());
    DecisionTreeChartData titled;
    // A title alone makes the record count as filled, although it has no values or series. The
    // tests for missing trees and unfit ids rely on this difference.
    titled.title = "t";
    EXPECT_FALSE(titled.isEmpty());
    DecisionTreeChartData copy;
    copy = titled;
    titled.title = "changed";
    EXPECT_EQ(copy.title, "t");

    // The kind is matched by exact, case-sensitive text: "npv" divides by a million, while "NPV"
    // is no known kind and gets 1, like the kinds shown undivided.
    struct Case {
        const char* kind;
        double divisor;
    } cases[] = {{"npv", 1e6},   {"cumulative_npv", 1e6}, {"production", 1e6}, {"stock", 1e6}, {"metal", 1e3},
                 {"grade", 1.0}, {"average", 1.0},        {"sum", 1.0},        {"NPV", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(ResultSeriesKind::divisor(c.kind), c.divisor);
    }
    EXPECT_EQ(ResultSeriesKind::all(),
              texts({"npv", "cumulative_npv", "production", "stock", "metal", "grade", "average", "sum"}));
}

// ---------------------------------------------------------------- scenarios and NPV

TEST_F(ChartTest, ScenariosWithAResultInTreeOrderAndTheirNpv)
{
    // This scenario has a result but no stored NPV indicator. It is therefore still listed for its
    // tree, while its NPV reads as minus infinity.
    ChartScenario withoutNpv = fx.plain("No NPV", {M, M});
    withoutNpv.storesNpv = false;
    std::vector<Id> other;
    const Id second = tree({withoutNpv}, &other);
    DecisionTreeChartGenerator& g = generator();

    // fx.draft belongs to the same tree but has no result, so it is missing here. An unknown tree
    // id gives an empty list, not an error.
    EXPECT_EQ(g.scenarioIdsOfTree(fx.comparison), QList<Id>({fx.base, fx.fast, fx.longRun, fx.wide}));
    EXPECT_TRUE(g.scenarioIdsOfTree(9999).isEmpty());
    EXPECT_EQ(g.scenarioIdsOfTree(second), QList<Id>({other[0]}));

    // Minus infinity covers three situations: no result, no NPV indicator, and a scenario asked
    // for under a tree it does not belong to. Being below every finite number, it puts such
    // scenarios first where curves are ordered by rising NPV.
    struct Case {
        const char* name;
        Id tree, scenario;
        double npv;
    } cases[] = {{"Base", fx.comparison, fx.base, 6.0},         {"Fast", fx.comparison, fx.fast, 3.0},
                 {"Long", fx.comparison, fx.longRun, 8.0},      {"Wide", fx.comparison, fx.wide, 6.0},
                 {"without result", fx.comparison, fx.draft, -kInf}, {"without NPV indicator", second, other[0], -kInf},
                 {"another tree's id", second, fx.base, -kInf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(g.scenarioNpv(c.tree, c.scenario), c.npv);
    }
}

TEST_F(ChartTest, MembershipKeysJoinDestinationIdsInNumericOrder)
{
    auto db = fx.database();
    const Id t = fx.addTree("Keys");
    auto s = db->getTree(t)->getScenario(oldb::createScenario(db, t, "Groups"));
    // Two destinations whose ids sort one way as numbers and the other way as text
    // (9 and 10, 99 and 100, ...), and a third; only those three are the scenario's.
    std::vector<Id> made;
    // Zero means "not found yet" and ends the loop when it changes. If ids rise by one from 5,
    // destination 10 stops it with low = 5, because "5" sorts after "10" as text although 5 is the
    // smaller number.
    Id low = 0, twoDigits = 0;
    for (int i = 0; i < 200 && !twoDigits; ++i) {
        const Id d = db->createDestination("D" + std::to_string(i), oldb::DestinationType::PROCESS);
        for (Id earlier : made)
            if (QString::number(earlier) > QString::number(d)) {
                low = earlier;
                twoDigits = d;
                break;
            }
        made.push_back(d);
    }
    // Without such a pair, numeric and text order would agree and the key checks below would prove
    // nothing, so the test stops here.
    ASSERT_NE(twoDigits, 0u);
    const Id other = db->createDestination("Other", oldb::DestinationType::PROCESS);
    std::vector<Id> three{low, other, twoDigits};
    // The expected key is built from this sorted list, so the test need not assume where the id of
    // `other` falls between the two found above.
    std::sort(three.begin(), three.end());
    for (Id d : three)
        s->attachDestination(d);
    const Id high = other;
    // Members are attached in the order given. The callers pass them out of numeric order, so a
    // key that merely followed attachment order would not match.
    auto group = [&](const char* name, std::vector<Id> members) {
        const Id g = s->createGroup(oldb::GroupSettings(name));
        for (Id d : members)
            s->attachGroupDestination({g, d});
        return g;
    };
    const Id mixed = group("Mixed", {twoDigits, low, high});
    const Id empty = group("Empty", {});
    const Id single = group("Single", {twoDigits});
    const Id sameAsMixed = group("Same", {high, twoDigits, low});

    const QString mixedKey = QStringLiteral("%1_%2_%3").arg(three[0]).arg(three[1]).arg(three[2]);
    // A group without destinations and an unknown group both give the empty key, so an empty key
    // does not tell whether the group exists. A null scenario gives the same below.
    struct Case {
        const char* name;
        Id group;
        QString key;
    } cases[] = {{"two digits first", mixed, mixedKey}, {"no destinations", empty, ""},
                 {"one", single, QString::number(twoDigits)}, {"unknown group", 999, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecisionTreeChartGenerator::groupMembershipKey(s, c.group), c.key);
    }
    EXPECT_EQ(DecisionTreeChartGenerator::groupMembershipKey(nullptr, mixed), "");
    // The first group in the scenario's order with the key.
    EXPECT_EQ(DecisionTreeChartGenerator::findGroupByMembership(s, mixedKey), mixed);
    // Guards the check before it: "Same" has the same three members and thus the same key, so
    // finding `mixed` is meaningful only if the two groups have different ids.
    EXPECT_NE(sameAsMixed, mixed);
    // The empty key is a valid search and finds the group without members.
    EXPECT_EQ(DecisionTreeChartGenerator::findGroupByMembership(s, ""), empty);
    // Keys are compared whole. The first two of the three ids form a prefix of the real key, yet
    // no group matches and the result is 0.
    EXPECT_EQ(DecisionTreeChartGenerator::findGroupByMembership(s, QStringLiteral("%1_%2").arg(three[0]).arg(three[1])), 0u);
}

// ---------------------------------------------------------------- attribute collection

TEST_F(ChartTest, ComparisonTreeAttributesInQStringOrder)
{
    DecisionTreeChartGenerator& g = generator();
    // Fills the map that attributes() returns. Without this call or autoChart, which collects too,
    // there would be nothing to compare.
    g.computeAttributes(fx.comparison);
    const QString p = num(fx.plant), mi = num(fx.mill), d = num(fx.dump), mills = millsKey();
    struct Expected {
        QString id, label;
        int distinct;
    };
    // An id holds the start period of a range. Production ids add "d<destination>g0" for a
    // destination or "d0g<key>" for a group. The number counts different values, not scenarios:
    // the plant capacities from period 1 are 1.5, 2, 2 and 3 million, so four scenarios give 3.
    std::vector<Expected> expected = {
        {"bottomWidth1", "Bottom Width - Period 1", 1},
        {"bottomWidth3", "Bottom Width - Period 3", 1},
        {"miningLength1", "Mining Length - Period 1", 1},
        {"miningLength3", "Mining Length - Period 3", 1},
        {"miningWidth1", "Mining Width - Period 1", 4},
        {"miningWidth3", "Mining Width - Period 3", 3},  // "Long" has no range from 3
        {"npv", "Cumulative NPV", 1},
        {"production1d" + d + "g0", "Production - Period 1, Dump", 1},
        {"production1d" + mi + "g0", "Production - Period 1, Mill", 1},
        {"production1d" + p + "g0", "Production - Period 1, Plant", 3},
        // "Plant and Mill" of "Long" holds the same destinations: named by "Base", first in the tree.
        {"production1d0g" + mills, "Production - Period 1, Mills", 3},
        {"production3d" + d + "g0", "Production - Period 3, Dump", 1},
        {"production3d" + mi + "g0", "Production - Period 3, Mill", 1},
        {"production3d" + p + "g0", "Production - Period 3, Plant", 2},
        {"production3d0g" + mills, "Production - Period 3, Mills", 2},
        {"verticalAdvanceRate1", "Vertical Advance - Period 1", 1},
        {"verticalAdvanceRate3", "Vertical Advance - Period 3", 1},
    };
    // Destination ids are known only at run time, so the text order of the production entries
    // cannot be written down in advance. Sorting with QString's own comparison gives the order in
    // which the generator's map is walked.
    std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) { return a.id < b.id; });
    ASSERT_EQ(size_t(g.attributes().size()), expected.size()) << g.attributes().keys().join(' ').toStdString();
    // The map is walked in step with the expected list. The size assertion above keeps the
    // iterator from running past the end.
    auto it = g.attributes().cbegin();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id.toStdString());
        EXPECT_EQ(it.key(), e.id);
        EXPECT_EQ(it->attributeId, e.id);
        EXPECT_EQ(it->label, e.label);
        EXPECT_EQ(it->distinctValues, e.distinct);
        ++it;
    }
}

TEST_F(ChartTest, AttributeCollectionEdgeCases)
{
    struct Case {
        const char* name;
        // The scenarios are built by a function, called once below while the tree is written. The
        // lambdas capture locals by reference, so they must run inside this test body.
        std::function<std::vector<ChartScenario>()> scenarios;
        /// id -> distinct values; 0 means the id must be absent.
        std::vector<std::pair<QString, int>> expected;
        int size = -1;  ///< the whole map's size when set
    };
    auto widths = [this](std::vector<double> values) {
        std::vector<ChartScenario> out;
        for (size_t i = 0; i < values.size(); ++i)
            out.push_back(widthScenario("W" + std::to_string(i), values[i]));
        return out;
    };
    const QString p = num(fx.plant);
    // Values equal at six significant digits count once: 10.0 and 10.0000001 both come to 10.0000
    // and give 1, while 10.001 stays apart from 10 and gives 2.
    std::vector<Case> cases = {
        {"no scenario with a result",
         [&] {
             // With no result in the whole tree even "npv" is missing, so the map is empty and not
             // reduced to its fixed entry.
             ChartScenario s = fx.plain("Unrun");
             s.hasResult = false;
             return std::vector<ChartScenario>{s, s};
         },
         {{"npv", 0}},
         0},
        {"equal at six significant digits", [&] { return widths({10.0, 10.0000001}); }, {{"miningWidth1", 1}, {"npv", 1}}},
        {"different at six significant digits", [&] { return widths({10.0, 10.001}); }, {{"miningWidth1", 2}}},
        {"a scenario on another model adds no values but names its group",
         [&] {
             // Width 99 and the group capacity of 9 million would make the counts 2 if they were
             // read, so the expected 1 shows that they are left out. The group name comes first in
             // the tree and is still used for the label.
             ChartScenario other = widthScenario("Other model", 99.0);
             other.usesModel = false;
             other.groups = {{"First name", {fx.plant, fx.mill}}};
             other.ranges.front().groupCapacities = {{"First name", 9 * M}};
             ChartScenario used = widthScenario("Current model", 10.0);
             return std::vector<ChartScenario>{other, used};
         },
         {{"miningWidth1", 1}, {"production1d" + p + "g0", 1}, {"production1d0g" + millsKey(), 1}}},
        {"a group without destinations has the empty key",
         [&] {
             // The membership key is empty, so the attribute id ends right after the "g". The
             // group's capacity is still collected under that id.
             ChartScenario s = fx.plain("Empty group");
             s.groups.push_back({"Nobody", {}});
             s.ranges.front().groupCapacities["Nobody"] = 5 * M;
             return std::vector<ChartScenario>{s};
         },
         {{"production1d0g", 1}}},
        {"the same width from period 1 and from period 4",
         [&] {
             // The two ranges start at periods 1 and 4, since the first ends at 3. Both have width
             // 20, but values are kept apart by start period, giving one value under each id.
             // Period 2 starts no range and gets no entry.
             ChartScenario late = widthScenario("Late", 20.0);
             late.ranges = {late.ranges.front(), late.ranges.front()};
             late.ranges[0].to = 3;
             late.ranges[0].miningWidth = 20.0;
             return std::vector<ChartScenario>{widthScenario("Early", 20.0), late};
         },
         {{"miningWidth1", 1}, {"miningWidth4", 1}, {"miningWidth2", 0}}},
    };
    // Trees are written before the project opens.
    std::vector<Id> treeIds;
    for (const Case& c : cases)
        treeIds.push_back(tree(c.scenarios()));
    // All the trees share this one generator, so each collection has to replace the one before it.
    DecisionTreeChartGenerator& g = generator();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Scenario states opened by NPV lookups change nothing of the collection.
        g.cumulativeNpvChart(treeIds[i]);
        g.computeAttributes(treeIds[i]);
        for (const auto& [id, distinct] : c.expected) {
            SCOPED_TRACE(id.toStdString());
            if (distinct == 0)
                EXPECT_FALSE(g.attributes().contains(id));
            else
                EXPECT_EQ(g.attributes().value(id).distinctValues, distinct);
        }
        if (c.size >= 0)
            EXPECT_EQ(g.attributes().size(), c.size);
    }
    // The label of a group's attribute comes from the first scenario, on whatever model.
    g.computeAttributes(treeIds[3]);
    // treeIds[3] is the tree with the scenario on another model. It must be collected again,
    // because the loop ended with a later tree in the map.
    EXPECT_EQ(g.attributes().value("production1d0g" + millsKey()).label, "Production - Period 1, First name");
}

TEST_F(ChartTest, AttributeIdsFollowQStringOrder)
{
    ChartScenario s = fx.plain("Ranges");
    s.destinations = {fx.plant};
    s.groups.clear();
    ChartRange range = s.ranges.front();
    range.capacities = {{fx.plant, 2 * M}};
    range.groupCapacities.clear();
    // The ends set below make the three ranges start at periods 1, 2 and 10. A two-digit period is
    // needed to tell text order from numeric order.
    s.ranges = {range, range, range};
    s.ranges[0].to = 1;
    s.ranges[1].to = 9;
    const Id t = tree({s});
    DecisionTreeChartGenerator& g = generator();
    g.computeAttributes(t);
    const QString p = num(fx.plant);
    QStringList expected;
    for (const char* prefix : {"bottomWidth", "miningLength", "miningWidth"})
        for (const char* period : {"1", "10", "2"})
            expected << QString(prefix) + period;
    expected << "npv";
    // In a production id the period is followed by "d", and "0" sorts before "d", so period 10
    // precedes period 1. In the other ids the period is the last part, and the shorter "1"
    // precedes "10".
    for (const char* period : {"10", "1", "2"})  // "production10d.." before "production1d.."
        expected << QString("production") + period + "d" + p + "g0";
    for (const char* period : {"1", "10", "2"})
        expected << QString("verticalAdvanceRate") + period;
    EXPECT_EQ(g.attributes().keys(), expected);
}

// ---------------------------------------------------------------- chart choice

TEST_F(ChartTest, AutomaticChartFollowsTheEightyPercentRule)
{
    struct Case {
        const char* name;
        std::vector<ChartScenario> scenarios;
        const char* key;
    };
    // An empty second list leaves the fixture's length in place for all scenarios, so the length
    // has one distinct value and cannot compete with the width.
    auto lengths = [this](std::vector<double> widths, std::vector<double> lengths) {
        std::vector<ChartScenario> out;
        for (size_t i = 0; i < widths.size(); ++i) {
            ChartScenario s = widthScenario("S" + std::to_string(i), widths[i]);
            if (!lengths.empty())
                s.ranges.front().miningLength = lengths[i];
            out.push_back(s);
        }
        return out;
    };
    // The share is distinct values over scenarios. Four of five is 80 percent and enough; three of
    // five is 60 percent and falls back to NPV. A single scenario has a share of 100 percent but
    // still gets the NPV chart. In the last case width has 5/5 against 4/5 for length, so it wins
    // although its id sorts later.
    std::vector<Case> cases = {
        {"one scenario", lengths({10}, {}), "npv"},
        {"four of five distinct", lengths({10, 10, 15, 20, 25}, {}), "miningWidth1"},
        {"three of five distinct", lengths({10, 10, 15, 15, 25}, {}), "npv"},
        {"a tie goes to the earlier id", lengths({10, 10, 15, 20, 25}, {1, 1, 2, 3, 4}), "miningLength1"},
        {"the larger share wins, wherever it sorts", lengths({10, 11, 15, 20, 25}, {1, 1, 2, 3, 4}), "miningWidth1"},
    };
    std::vector<Id> trees;
    for (const Case& c : cases)
        trees.push_back(tree(c.scenarios));
    DecisionTreeChartGenerator& g = generator();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // autoChart also collects the tree's attributes, which is why the label can be looked up
        // below without a separate computeAttributes call.
        const DecisionTreeChartData chart = g.autoChart(trees[i]);
        EXPECT_EQ(chart.key, cases[i].key);
        EXPECT_EQ(chart.title, QString(cases[i].key) == "npv" ? QString("Cumulative NPV by Scenario")
                                                              : g.attributes().value(cases[i].key).label);
    }
}

TEST_F(ChartTest, DispatchByAttributeIdAndEmptyRecordsForIdsThatDoNotFit)
{
    DecisionTreeChartGenerator& g = generator();
    // Chart titles come from the collected labels, so the collection must precede the charts.
    // Period 7 starts no range in this tree, hence the empty title next to a filled axis title.
    g.computeAttributes(fx.comparison);
    const QString p = num(fx.plant);
    // An id with an unknown prefix falls back to the NPV chart, even "verticalAdvance1", which
    // lacks "Rate". A known prefix with an unusable rest gives the empty record: a missing period,
    // trailing letters, a number too large for an int, or a production id without its "g" part or
    // without a destination or group members.
    struct Case {
        QString id;
        const char* title;  ///< nullptr: the empty record
        const char* xTitle;
    } cases[] = {
        {"npv", "Cumulative NPV by Scenario", "Years"},
        {"discountRate", "Cumulative NPV by Scenario", "Years"},
        {"verticalAdvance1", "Cumulative NPV by Scenario", "Years"},
        {"miningWidth1", "Mining Width - Period 1", "Mining Width"},
        {"miningLength3", "Mining Length - Period 3", "Mining Length"},
        {"bottomWidth1", "Bottom Width - Period 1", "Bottom Width"},
        {"verticalAdvanceRate3", "Vertical Advance - Period 3", "Vertical Advance"},
        {"production1d" + p + "g0", "Production - Period 1, Plant", "Production"},
        // Not collected for this tree: drawn as nothing, with its texts.
        {"miningWidth7", "", "Mining Width"},
        {"miningWidth", nullptr, nullptr},
        {"miningWidthX", nullptr, nullptr},
        {"miningWidth1a", nullptr, nullptr},
        {"miningWidth99999999999", nullptr, nullptr},
        {"production1d0g", nullptr, nullptr},
        {"production1d" + p, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const DecisionTreeChartData chart = g.chartForAttribute(c.id, fx.comparison);
        // The null title must be handled before the comparisons below, which build strings from
        // both texts.
        if (!c.title) {
            EXPECT_TRUE(chart.isEmpty());
            continue;
        }
        EXPECT_EQ(chart.title, c.title);
        EXPECT_EQ(chart.xTitle, c.xTitle);
        // The cumulative chart has one series for each of the tree's four scenarios with a result.
        // A parameter chart has one series with a point per scenario.
        EXPECT_EQ(chart.series.size(), QString(c.xTitle) == "Years" ? 4 : 1);
    }
}

// ---------------------------------------------------------------- parameter charts

TEST_F(ChartTest, ParameterChartsOrderScenariosByValueThenNpvThenId)
{
    DecisionTreeChartGenerator& g = generator();
    // Width differs in all four scenarios, a share of 100 percent, while plant and mills
    // capacities reach 75 percent. That makes width the automatic choice.
    const DecisionTreeChartData auto1 = g.autoChart(fx.comparison);
    EXPECT_EQ(auto1.key, "miningWidth1");
    EXPECT_EQ(auto1.title, "Mining Width - Period 1");
    EXPECT_EQ(auto1.xTitle, "Mining Width");
    EXPECT_EQ(auto1.yTitle, "NPV (M$)");
    // The vectors run in parallel: index i of the x values, labels, series, names and ids is one
    // scenario. Index 0 is "Long" with width 15 and NPV 8, index 2 is "Fast" with width 25 and NPV
    // 3. A reordering has to move all of them together.
    expectValues(auto1.xValues, {15, 20, 25, 30});
    EXPECT_EQ(auto1.labels, texts({"15", "20", "25", "30"}));
    ASSERT_EQ(auto1.series.size(), 1);
    expectValues(auto1.series[0], {8, 6, 3, 6});
    EXPECT_EQ(auto1.pointLabels[0], texts({"Long", "Base", "Fast", "Wide"}));
    EXPECT_EQ(auto1.pointScenarioIds[0], ids({fx.longRun, fx.base, fx.fast, fx.wide}));
    EXPECT_EQ(auto1.barSeries, QVector<int>{0});
    EXPECT_EQ(auto1.colors, QVector<QColor>{QColor(0, 0, 0)});

    // "Long" has no range from period 3: its one open range holds period 3, so the width
    // it mines then is charted, and nothing is raised.
    DecisionTreeChartData third;
    // The chart asks which range holds the period, while the collection counts ranges that start
    // at it. That is why this chart has four points although "miningWidth3" was collected with
    // three values.
    EXPECT_NO_THROW(third = g.chartForAttribute("miningWidth3", fx.comparison));
    expectValues(third.xValues, {15, 20, 25, 35});
    EXPECT_EQ(third.pointLabels[0], texts({"Long", "Base", "Fast", "Wide"}));

    // Equal capacities and equal NPV ("Base", "Wide"): by id. Millions on the axis, the
    // full capacity in the tick labels.
    const DecisionTreeChartData plant = g.chartForAttribute("production1d" + num(fx.plant) + "g0", fx.comparison);
    EXPECT_EQ(plant.xTitle, "Production");
    expectValues(plant.xValues, {1.5, 2, 2, 3});
    EXPECT_EQ(plant.labels, texts({"1,500,000", "2,000,000", "2,000,000", "3,000,000"}));
    EXPECT_EQ(plant.pointScenarioIds[0], ids({fx.longRun, fx.base, fx.wide, fx.fast}));
    expectValues(plant.series[0], {8, 6, 6, 3});

    // A group is found by its destinations, whatever its name or id.
    const DecisionTreeChartData mills = g.chartForAttribute("production1d0g" + millsKey(), fx.comparison);
    EXPECT_EQ(mills.title, "Production - Period 1, Mills");
    expectValues(mills.xValues, {2.5, 3, 3, 4});
    EXPECT_EQ(mills.pointLabels[0], texts({"Long", "Base", "Wide", "Fast"}));
}

TEST_F(ChartTest, ParameterChartEdgeCases)
{
    // Equal x: by NPV, then by id; infinite x moved beside the finite ones.
    auto advance = [this](const char* name, double rate, double npv) {
        ChartScenario s = fx.plain(name, {npv});
        s.ranges.front().verticalAdvance = rate;
        return s;
    };
    std::vector<Id> order;
    // "C" and "D" tie on rate and NPV and go by id. "A" has the same rate with a higher NPV and
    // follows them. "B" has the lowest NPV but an infinite rate, so it comes last.
    const Id ordering = tree({advance("A", 5, 5 * M), advance("B", kInf, 1 * M), advance("C", 5, 2 * M),
                              advance("D", 5, 2 * M)},
                             &order);
    // No range of "Short" holds period 3; "Cheap" has the lowest NPV but a width.
    ChartScenario ranged = fx.plain("Ranged", {M, M, M});
    // The first range ends at period 2, so the second starts at 3 and its width is the one the
    // period 3 chart reads. "Cheap" copies this setup and must be made after it.
    ranged.ranges = {ranged.ranges.front(), ranged.ranges.front()};
    ranged.ranges[0].to = 2;
    ranged.ranges[1].miningWidth = 30;
    ChartScenario cheap = ranged;
    cheap.name = "Cheap";
    cheap.npv = {0.0};
    cheap.ranges[1].miningWidth = 40;
    ChartScenario shorter = fx.plain("Short", {5 * M, 5 * M});
    shorter.ranges.front().to = 2;
    std::vector<Id> gaps;
    const Id missing = tree({ranged, shorter, cheap}, &gaps);
    // The destination or group asked for is not in every scenario.
    ChartScenario noMill = fx.plain("No mill", {2 * M});
    // The mill is taken out of destinations, groups and capacities alike, so no part of the
    // scenario still refers to it. Its remaining group has other members and therefore another
    // key.
    noMill.destinations = {fx.plant, fx.dump};
    noMill.groups = {{"Plant and dump", {fx.plant, fx.dump}}};
    noMill.ranges.front().capacities.erase(fx.mill);
    noMill.ranges.front().groupCapacities = {{"Plant and dump", 7 * M}};
    std::vector<Id> partial;
    const Id lacking = tree({fx.plain("Full", {M}), noMill}, &partial);
    ChartScenario unrun = fx.plain("Unrun");
    unrun.hasResult = false;
    const Id empty = tree({unrun});

    DecisionTreeChartGenerator& g = generator();

    const DecisionTreeChartData rates = g.chartForAttribute("verticalAdvanceRate1", ordering);
    // The finite rates are all 5, so their range is 0 and the infinite one is drawn at 5 + 2 = 7,
    // labelled "+infinity".
    EXPECT_EQ(rates.pointScenarioIds[0], ids({order[2], order[3], order[0], order[1]}));
    expectValues(rates.xValues, {5, 5, 5, 7});
    EXPECT_EQ(rates.labels, texts({"5", "5", "5", "+infinity"}));
    expectValues(rates.series[0], {2, 2, 5, 1});

    const DecisionTreeChartData widths = g.chartForAttribute("miningWidth3", missing);
    EXPECT_EQ(widths.pointScenarioIds[0], ids({gaps[0], gaps[2], gaps[1]}));
    expectValues(widths.xValues, {30, 40, kNaN});
    EXPECT_EQ(widths.labels, texts({"30", "40", "<none>"}));

    const DecisionTreeChartData mill = g.chartForAttribute("production1d" + num(fx.mill) + "g0", lacking);
    EXPECT_EQ(mill.pointScenarioIds[0], ids({partial[0], partial[1]}));
    expectValues(mill.xValues, {1, kNaN});
    const DecisionTreeChartData group = g.chartForAttribute("production1d0g" + millsKey(), lacking);
    EXPECT_EQ(group.pointScenarioIds[0], ids({partial[0], partial[1]}));
    expectValues(group.xValues, {3, kNaN});

    // No scenario with a result, or no such tree: the texts and one empty series.
    g.computeAttributes(ordering);
    for (Id t : {empty, Id(9999)}) {
        SCOPED_TRACE(t);
        const DecisionTreeChartData none = g.chartForAttribute("verticalAdvanceRate1", t);
        // The title comes from the attributes collected last, those of `ordering`, and not from
        // the tree being charted. So even the unknown tree 9999 gets one.
        EXPECT_EQ(none.title, "Vertical Advance - Period 1");
        EXPECT_EQ(none.xTitle, "Vertical Advance");
        EXPECT_EQ(none.yTitle, "NPV (M$)");
        EXPECT_TRUE(none.xValues.isEmpty());
        ASSERT_EQ(none.series.size(), 1);
        EXPECT_TRUE(none.series[0].isEmpty());
        EXPECT_EQ(none.colors.size(), 1);
    }
}

TEST(PlaceInfiniteValues, MovesInfiniteValuesBesideTheFiniteRange)
{
    // The margin is a quarter of the finite range: from 0 to 10 it is 2.5, giving -2.5 and 12.5. A
    // range of zero uses 2, so 5 leads to 7. With nothing finite the positions are 1.5 and -1.5.
    // NaN neither enters the range nor moves. When the two lengths differ, both vectors stay as
    // they were.
    struct Case {
        const char* name;
        QVector<double> x;
        QVector<QString> labels;
        std::vector<double> expectedX;
        QVector<QString> expectedLabels;
    } cases[] = {
        {"one finite value: margin 2", {5, 5, kInf}, texts({"5", "5", "<unlimited>"}), {5, 5, 7},
         texts({"5", "5", "+infinity"})},
        {"nothing finite", {kInf, -kInf}, texts({"a", "b"}), {1.5, -1.5}, texts({"+infinity", "-infinity"})},
        {"a quarter of the range", {-kInf, 0, 10, kInf}, texts({"a", "0", "10", "b"}), {-2.5, 0, 10, 12.5},
         texts({"-infinity", "0", "10", "+infinity"})},
        {"NaN stays", {kNaN, 1, kInf}, texts({"n", "1", "i"}), {kNaN, 1, 3}, texts({"n", "1", "+infinity"})},
        {"subnormal counts as finite", {4.9e-324, kInf}, texts({"s", "i"}), {4.9e-324, 4.9e-324 + 2},
         texts({"s", "+infinity"})},
        {"lengths differ", {kInf, 1}, texts({"i"}), {kInf, 1}, texts({"i"})},
        {"empty", {}, {}, {}, {}},
    };
    // A non-const reference, because the function changes the positions and labels in place.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecisionTreeChartGenerator::placeInfiniteValues(c.x, c.labels);
        expectValues(c.x, c.expectedX);
        EXPECT_EQ(c.labels, c.expectedLabels);
    }
}

// ---------------------------------------------------------------- cumulative NPV chart

TEST_F(ChartTest, CumulativeChartOnACommonGridOfYears)
{
    DecisionTreeChartGenerator& g = generator();
    const DecisionTreeChartData chart = g.cumulativeNpvChart(fx.comparison);
    EXPECT_EQ(chart.key, "npv");
    EXPECT_EQ(chart.title, "Cumulative NPV by Scenario");
    EXPECT_EQ(chart.xTitle, "Years");
    EXPECT_EQ(chart.yTitle, "Cumulative NPV (M$)");
    // "Fast": quarters; "Base" and "Wide": three years; "Long": two periods of two years.
    expectValues(chart.xValues, {0, 0.25, 0.5, 0.75, 1, 2, 3, 4});
    EXPECT_EQ(chart.labels, texts({"0", "0.25", "0.50", "0.75", "1", "2", "3", "4"}));
    // Lowest NPV first; "Base" and "Wide" tie at 6 and go by id.
    ASSERT_EQ(chart.series.size(), 4);
    // A curve is not carried on past its last point: "Fast" ends after one year and is NaN from
    // year 2 on, so nothing is drawn there.
    expectValues(chart.series[0], {0, 0.5, 1, 2, 3, kNaN, kNaN, kNaN});
    expectValues(chart.series[1], {0, 0.25, 0.5, 0.75, 1, 3, 6, kNaN});
    expectValues(chart.series[2], {0, 0.5, 1, 1.5, 2, 4, 6, kNaN});
    // Between its points at 0 and 2 years "Long" is interpolated: half of 4 at 1 year.
    expectValues(chart.series[3], {0, 0.5, 1, 1.5, 2, 4, 6, 8});
    EXPECT_EQ(chart.pointLabels[1], QVector<QString>(8, "Base"));
    EXPECT_EQ(chart.pointScenarioIds[0], QVector<int>(8, int(fx.fast)));
    EXPECT_EQ(chart.pointScenarioIds[1], QVector<int>(8, int(fx.base)));
    EXPECT_EQ(chart.pointScenarioIds[2], QVector<int>(8, int(fx.wide)));
    EXPECT_EQ(chart.pointScenarioIds[3], QVector<int>(8, int(fx.longRun)));
    // Round brackets matter: this is four zeros, one per series, while braces would make a vector
    // holding 4 and 0.
    EXPECT_EQ(chart.barSeries, QVector<int>(4, 0));
    // Colours follow the NPV order, from blue for the lowest to red for the highest.
    EXPECT_EQ(chart.colors.front(), QColor(0, 0, 255));
    EXPECT_EQ(chart.colors.back(), QColor(255, 0, 0));
}

TEST_F(ChartTest, CumulativeChartColoursAndEdgeCases)
{
    std::vector<Id> three;
    // The scenarios are created in an order that differs from their NPV order, so the expected ids
    // are indices 1, 2 and 0. Each curve has two points, at years 0 and 1.
    const Id colours = tree({fx.plain("High", {3 * M}), fx.plain("Low", {1 * M}), fx.plain("Middle", {2 * M})}, &three);
    std::vector<Id> one;
    const Id single = tree({fx.plain("Only", {M})}, &one);
    // No NPV indicator: no curve and NPV minus infinity, so it comes first.
    ChartScenario withoutNpv = fx.plain("Without NPV", {M, M});
    withoutNpv.storesNpv = false;
    // Three periods of result but one closed range of two: the curve ends with its range.
    ChartScenario cut = fx.plain("Cut", {M, M, M});
    cut.ranges.front().to = 2;
    std::vector<Id> odd;
    // Creation order decides the tie below. "Cut" is ranked by its full NPV of 3, not by the 2
    // where its curve ends, so it ties with "Whole" and follows it by id. Ranked by 2 it would
    // come before "Whole".
    const Id broken = tree({fx.plain("Whole", {M, M, M}), withoutNpv, cut}, &odd);
    ChartScenario unrun = fx.plain("Unrun");
    unrun.hasResult = false;
    const Id empty = tree({unrun});
    DecisionTreeChartGenerator& g = generator();

    const DecisionTreeChartData coloured = g.cumulativeNpvChart(colours);
    EXPECT_EQ(coloured.pointScenarioIds, QVector<QVector<int>>({QVector<int>(2, int(three[1])),
                                                                QVector<int>(2, int(three[2])),
                                                                QVector<int>(2, int(three[0]))}));
    EXPECT_EQ(coloured.colors, QVector<QColor>({QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 0)}));

    EXPECT_EQ(g.autoChart(single).key, "npv");
    EXPECT_EQ(g.cumulativeNpvChart(single).colors, QVector<QColor>{QColor(0, 0, 255)});

    const DecisionTreeChartData gaps = g.cumulativeNpvChart(broken);
    expectValues(gaps.xValues, {0, 1, 2, 3});
    ASSERT_EQ(gaps.series.size(), 3);
    EXPECT_EQ(gaps.pointScenarioIds[0].front(), int(odd[1]));
    expectValues(gaps.series[0], {kNaN, kNaN, kNaN, kNaN});
    EXPECT_EQ(gaps.pointLabels[0], QVector<QString>(4, "Without NPV"));
    EXPECT_EQ(gaps.pointScenarioIds[1].front(), int(odd[0]));
    expectValues(gaps.series[1], {0, 1, 2, 3});
    EXPECT_EQ(gaps.pointScenarioIds[2].front(), int(odd[2]));
    expectValues(gaps.series[2], {0, 1, 2, kNaN});

    const DecisionTreeChartData none = g.cumulativeNpvChart(empty);
    // A tree without results keeps its texts but has no series, whereas an unknown tree gives the
    // empty record. This differs from the parameter charts, which have texts and one empty series
    // in both situations.
    EXPECT_EQ(none.title, "Cumulative NPV by Scenario");
    EXPECT_EQ(none.yTitle, "Cumulative NPV (M$)");
    EXPECT_TRUE(none.xValues.isEmpty());
    EXPECT_TRUE(none.series.isEmpty());
    EXPECT_TRUE(g.cumulativeNpvChart(9999).isEmpty());
}

TEST_F(ChartTest, FractionalTimeframesGiveTwoDecimalTicksAndMeetAtWholeYears)
{
    ChartScenario quarters = fx.plain("Quarters", {M, M, M, M, M, M});
    quarters.ranges.front().timeframe = 0.25;
    // Ten tenths add up to just below one year in floating point.
    ChartScenario tenths = fx.plain("Tenths", std::vector<double>(10, M));
    // Adding 0.1 ten times gives 0.9999999999999999. Compared exactly, that and the 1.0 of the
    // quarters would be two grid positions, both labelled "1".
    tenths.ranges.front().timeframe = 0.1;
    const Id t = tree({quarters, tenths});
    const DecisionTreeChartData chart = generator().cumulativeNpvChart(t);
    for (const char* label : {"0.10", "0.25", "0.50", "1.50"})
        EXPECT_TRUE(chart.labels.contains(label)) << label;
    // One position "1" for both, where each curve has its point.
    EXPECT_EQ(chart.labels.count("1"), 1);
    // indexOf gives -1 when the label is missing, and the assertion below keeps that from being
    // used as an index.
    const int year = chart.labels.indexOf("1");
    ASSERT_GE(year, 0);
    ASSERT_EQ(chart.series.size(), 2);
    // "Quarters" has the lower NPV, 6 against 10, and is therefore series 0. After four quarters
    // it stands at 4. The other value is a sum over inexact tenths, so it is compared with a
    // tolerance.
    EXPECT_DOUBLE_EQ(chart.series[0][year], 4.0);
    EXPECT_NEAR(chart.series[1][year], 10.0, 1e-9);
}

// ---------------------------------------------------------------- attribute menu

TEST_F(ChartTest, AttributeMenuGroupsOrdersAndChecks)
{
    ChartScenario two = widthScenario("Two", 10);
    two.ranges = {two.ranges.front(), two.ranges.front(), two.ranges.front()};
    // The ranges start at periods 1, 2 and 10. "Other" is copied afterwards and differs in the
    // second and third, so its width from period 1 has a single value and is expected to be
    // missing from the menu.
    two.ranges[0].to = 1;
    two.ranges[1].to = 9;
    ChartScenario other = two;
    other.name = "Other";
    other.ranges[1].miningWidth = 12;
    other.ranges[2].miningWidth = 14;
    const Id periods = tree({two, other});
    ChartScenario unrun = fx.plain("Unrun");
    unrun.hasResult = false;
    const Id empty = tree({unrun});
    DecisionTreeChartGenerator& g = generator();

    // Turns the menu into text lines holding entry text, check mark and the attribute id stored as
    // the action's data, with submenu entries indented. Separators are tested first, since they
    // are actions as well.
    auto describe = [](QMenu* menu) {
        QStringList lines;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                lines << "---";
            else if (a->menu()) {
                lines << a->text() + ":";
                for (QAction* sub : a->menu()->actions())
                    lines << "  " + sub->text() + (sub->isChecked() ? " [x]" : "") + " = " + sub->data().toString();
            } else
                lines << a->text() + (a->isChecked() ? " [x]" : "") + " = " + a->data().toString();
        }
        return lines;
    };

    g.autoChart(fx.comparison);
    const QString p = num(fx.plant), mills = millsKey();
    // The menu has no parent and belongs to the caller. With a parent, it could be deleted both by
    // that parent and by this unique_ptr.
    std::unique_ptr<QMenu> menu(g.buildAttributeMenu("miningWidth1"));
    EXPECT_EQ(menu->parent(), nullptr);
    // Attributes with a single value, such as the dump's capacity or the bottom width, are left
    // out because they do not tell scenarios apart. The argument decides which entry is checked;
    // the entries themselves come from the last collection.
    EXPECT_EQ(describe(menu.get()),
              QStringList({"Cumulative NPV = npv", "---", "Material Flow:",
                           "  Production - Period 1, Mills = production1d0g" + mills,
                           "  Production - Period 1, Plant = production1d" + p + "g0",
                           "  Production - Period 3, Mills = production3d0g" + mills,
                           "  Production - Period 3, Plant = production3d" + p + "g0", "Geometric:",
                           "  Mining Width - Period 1 [x] = miningWidth1", "  Mining Width - Period 3 = miningWidth3"}));
    for (QAction* a : menu->actions())
        EXPECT_TRUE(a->isSeparator() || a->menu() || a->isCheckable());

    menu.reset(g.buildAttributeMenu("npv"));
    EXPECT_EQ(describe(menu.get()).front(), "Cumulative NPV [x] = npv");

    // Labels sort as text: period 10 before period 2.
    g.autoChart(periods);
    menu.reset(g.buildAttributeMenu("npv"));
    // There is no "Material Flow" heading: the capacities are equal in both scenarios, and a group
    // without entries is not shown.
    EXPECT_EQ(describe(menu.get()), QStringList({"Cumulative NPV [x] = npv", "---", "Geometric:",
                                                 "  Mining Width - Period 10 = miningWidth10",
                                                 "  Mining Width - Period 2 = miningWidth2"}));

    // Collecting a tree without results leaves no attributes at all, so the menu lacks even its
    // NPV entry.
    g.autoChart(empty);
    menu.reset(g.buildAttributeMenu("npv"));
    EXPECT_TRUE(menu->actions().isEmpty());
}

TEST_F(ChartTest, PickingAnEntryAsksForItsChart)
{
    DecisionTreeChartGenerator& g = generator();
    g.autoChart(fx.comparison);
    QSignalSpy picked(&g, &DecisionTreeChartGenerator::chartGenerated);
    std::unique_ptr<QMenu> menu(g.buildAttributeMenu("npv"));
    QMenu* geometric = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == "Geometric")
            geometric = a->menu();
    ASSERT_TRUE(geometric);
    // Entry 1 of the submenu is the width from period 3. Triggering an action works without
    // showing the menu, and the signal carries the id stored in the action.
    geometric->actions().at(1)->trigger();
    menu->actions().front()->trigger();
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked[0][0].toString(), "miningWidth3");
    EXPECT_EQ(picked[1][0].toString(), "npv");

    // Called by anything but an action: nothing.
    g.onAttributeSelected();
    QMetaObject::invokeMethod(&g, "onAttributeSelected");
    EXPECT_EQ(picked.count(), 2);

    // What a planner sees while the mining width chart is shown: the menu with its
    // geometric submenu open beside it.
    menu.reset(g.buildAttributeMenu("miningWidth1"));
    // Index 3 is "Geometric": before it come the NPV entry, the separator and "Material Flow".
    QMenu* shown = menu->actions().at(3)->menu();
    // popup() returns at once, unlike exec(), which would wait for a choice and block the test.
    menu->popup(QPoint(20, 20));
    menu->setActiveAction(menu->actions().at(3));
    shown->popup(QPoint(menu->geometry().right(), menu->geometry().top()));
    QApplication::processEvents();
    const QPixmap main = menu->grab(), sub = shown->grab();
    // The submenu is drawn at the height of its entry in the main menu. The canvas must reach the
    // lower of the two bottom edges, or a long submenu would be cut off.
    const int subTop = menu->actionGeometry(menu->actions().at(3)).top();
    QPixmap both(main.width() + sub.width(), std::max(main.height(), subTop + sub.height()));
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, main);
    painter.drawPixmap(main.width(), subTop, sub);
    // Painting must end before the pixmap is handed to the label, because a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    QLabel picture;
    picture.setPixmap(both);
    picture.resize(both.size());
    EXPECT_FALSE(oltest::saveScreenshot(&picture, oltest::currentTestName(), "menu").isEmpty());
    shown->hide();
    menu->hide();
}

// ---------------------------------------------------------------- database failures

TEST_F(ChartTest, DatabaseFailuresCostOnlyTheirValue)
{
    // Shared with the wrapping project below. Each case changes the object behind the pointer, so
    // the wrapper sees the new failures without being replaced.
    auto failures = std::make_shared<charttest::Failures>();
    DecisionTreeChartGenerator& g = generator();
    // The scenarios' NPV is loaded once, before the database's free functions stop
    // recognising the wrapped project.
    ASSERT_EQ(g.cumulativeNpvChart(fx.comparison).series.size(), 4);
    QSharedPointer<oldbWrapper> database = project()->getDatabase();
    // Kept for two purposes: the wrapper passes calls on to it, and it is put back at the end of
    // the test.
    std::shared_ptr<oldb::IProject> real = database->project;
    database->project = std::make_shared<charttest::FailingProject>(real, failures);
    const QString p = num(fx.plant), mills = millsKey();
    const QString plant1 = "production1d" + p + "g0", mills1 = "production1d0g" + mills;

    struct Case {
        const char* name;
        Id id;  ///< scenario (or destination) whose read fails
        const char* operation;
        std::function<void()> check;
    };
    std::vector<Case> cases = {
        {"geometric constraints of Fast", fx.fast, "getOperationalConstraintSettings",
         [&] {
             // Fast's constraints cover its width but not its capacities, so the width count drops
             // from 4 to 3 while the plant count stays at 3. In the chart "Fast" keeps its point,
             // moved to the end as NaN.
             g.computeAttributes(fx.comparison);
             EXPECT_EQ(g.attributes().value("miningWidth1").distinctValues, 3);  // 25 is not read
             EXPECT_EQ(g.attributes().value(plant1).distinctValues, 3);
             const DecisionTreeChartData chart = g.chartForAttribute("miningWidth1", fx.comparison);
             expectValues(chart.xValues, {15, 20, 30, kNaN});
             EXPECT_EQ(chart.pointScenarioIds[0].back(), int(fx.fast));
             EXPECT_EQ(chart.labels.back(), "<none>");
         }},
        {"production of Long", fx.longRun, "getProduction",
         [&] {
             // The plant capacities left are 2, 2 and 3 million, which makes two distinct values.
             g.computeAttributes(fx.comparison);
             EXPECT_EQ(g.attributes().value(plant1).distinctValues, 2);  // 1,500,000 is not read
             EXPECT_EQ(g.attributes().value("miningWidth1").distinctValues, 4);
             expectValues(g.chartForAttribute(plant1, fx.comparison).xValues, {2, 2, 3, kNaN});
         }},
        {"groups of Base", fx.base, "getGroupDestinationIds",
         [&] {
             g.computeAttributes(fx.comparison);
             // "Fast" names the key now; Base's group value is left out.
             EXPECT_EQ(g.attributes().value(mills1).label, "Production - Period 1, Mills");
             // The count stays at 3 without Base's value, because "Wide" has the same 3 million:
             // 2.5, 3 and 4 million remain.
             EXPECT_EQ(g.attributes().value(mills1).distinctValues, 3);
             const DecisionTreeChartData chart = g.chartForAttribute(mills1, fx.comparison);
             EXPECT_EQ(chart.pointScenarioIds[0].back(), int(fx.base));
             EXPECT_TRUE(std::isnan(chart.xValues.back()));
         }},
        {"the plant's name", fx.plant, "getDestination",
         [&] {
             // The label needs the destination's name, so an unreadable name costs the whole
             // attribute. Earlier cases had collected the same id, so its absence also shows that
             // a new collection starts from an empty map.
             g.computeAttributes(fx.comparison);
             EXPECT_FALSE(g.attributes().contains(plant1));
             EXPECT_TRUE(g.attributes().contains("production1d" + num(fx.mill) + "g0"));
         }},
        {"the scenario Wide", fx.wide, "getScenario",
         [&] {
             // Whether it has a result cannot be read: it is not charted.
             EXPECT_EQ(g.scenarioIdsOfTree(fx.comparison), QList<Id>({fx.base, fx.fast, fx.longRun}));
             EXPECT_EQ(g.autoChart(fx.comparison).pointScenarioIds[0].size(), 3);
         }},
        {"timeframes of Base", fx.base, "getPeriodSettings",
         [&] {
             const DecisionTreeChartData chart = g.cumulativeNpvChart(fx.comparison);
             ASSERT_EQ(chart.series.size(), 4);
             // "Base" keeps its place in the order because its NPV was loaded before the failures
             // began. Without period lengths its later points cannot be placed in time.
             EXPECT_EQ(chart.pointScenarioIds[1].front(), int(fx.base));
             // Only the start is known; nor can it be told whether a range holds period 3.
             EXPECT_EQ(chart.series[1][0], 0.0);
             for (int i = 1; i < chart.series[1].size(); ++i)
                 EXPECT_TRUE(std::isnan(chart.series[1][i]));
             const DecisionTreeChartData widths = g.chartForAttribute("miningWidth3", fx.comparison);
             EXPECT_EQ(widths.pointScenarioIds[0].back(), int(fx.base));
             EXPECT_TRUE(std::isnan(widths.xValues.back()));
         }},
        {"the result of Fast", fx.fast, "getResult",
         [&] {
             // The curve is looked up by scenario id, since the check concerns its values and not
             // its position. All four series remain, with NaN throughout for "Fast".
             const DecisionTreeChartData chart = g.cumulativeNpvChart(fx.comparison);
             ASSERT_EQ(chart.series.size(), 4);
             for (int s = 0; s < 4; ++s)
                 if (chart.pointScenarioIds[s].front() == int(fx.fast))
                     for (double v : chart.series[s])
                         EXPECT_TRUE(std::isnan(v));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *failures = charttest::Failures();
        // The failures were cleared just before, so each case runs with one failing read and a
        // wrong value can be traced to it.
        failures->add(c.id, c.operation);
        EXPECT_NO_THROW(c.check());
        // Every builder runs through whatever fails.
        EXPECT_NO_THROW({
            g.autoChart(fx.comparison);
            for (const QString& id : g.attributes().keys())
                g.chartForAttribute(id, fx.comparison);
            std::unique_ptr<QMenu>(g.buildAttributeMenu("npv"));
        });
    }
    // Restores the real project before the test members are torn down. An ASSERT inside a check
    // leaves that lambda alone, so this line is still reached after one fails.
    database->project = real;
}
