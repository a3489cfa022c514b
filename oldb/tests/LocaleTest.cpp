// A process switched to a decimal comma, the way Qt or a user's script switches it, writes
// projects every other process reads with their values, reads every project, and words
// its numbers with a ".".
#include "CommaLocale.h"
#include "TempProject.h"

#include "oldb/parse/GridInference.h"

#include <functional>
#include <optional>

using namespace oldb;
using oldb::testing::CommaLocale;
using oldb::testing::TempDir;

namespace {

// The grid has 4 x 3 x 2 = 24 blocks in 4 x 3 = 12 columns. The 24 of blockValues, the 12
// elevations of the surface and the last index 11 in expectProject all follow from these counts,
// so they change together.
const GridInfo kGrid(12.5, {2.5, 2.5, 1.25}, {100.25, 200.5, 300.75}, {4, 3, 2});

// Gives the writer the stored values and the reader the expected ones from the same expression, so
// the two can be compared for exact equality.
std::vector<double> blockValues()
{
    std::vector<double> v(24);
    // 1.1 has no exact binary form, so a value that loses digits on its way through the file shows
    // up. Block 0 holds -1.1 and block 1 holds 0.125 - 1.1, about -0.975.
    for (size_t i = 0; i < v.size(); ++i) v[i] = 0.125 * double(i) - 1.1;
    return v;
}

// Ids given out while the project is written. The reader asks for the same objects by them after
// the writer's handles are gone.
struct Ids {
    Id model, field, surface, mill, group, tree, scenario;
};

/// A project with fractional values in every kind of record it stores: the grid, the
/// model's defaults, block values and elevations, each kind of scenario entry and a result
/// with its settings and indicators.
Ids writeProject(const std::string& path)
{
    Ids ids{};
    // The project and the handles taken from it are locals, so they are released on return. The
    // caller depends on that: readProject on a path that is still open hands back the open
    // project, and the file would not be read at all.
    P p = createProject(path, "Pit");
    ids.model = p->createModel("BM", createGrid(kGrid));
    auto m = p->getModel(ids.model);
    ids.field = m->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, blockValues()));
    // One elevation for each of the 4 x 3 columns of the grid.
    ids.surface = m->createSurface(createTemporarySurface("topo", 12, 310.75));
    p->setConfigurationSettings(ids.model, ConfigurationSettings(2.65, 0, 42.5, 0));
    updateModel(p, ids.model);
    ids.mill = p->createDestination("Mill", DestinationType::PROCESS);
    ids.tree = p->createTree("Base");
    ids.scenario = p->getTree(ids.tree)->createScenario("S1");
    auto s = p->getTree(ids.tree)->getScenario(ids.scenario);
    s->attachModel(ids.model);
    s->attachDestination(ids.mill);
    ids.group = s->createGroup(GroupSettings("All"));
    s->attachGroupDestination({ids.group, ids.mill});
    // The settings leave the period's number undefined. As the first period of a new scenario it
    // becomes 1, the number that the entries below use in their keys.
    s->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 0.25, "quarters"));
    s->setProduction({1, RouteType::DESTINATION, ids.mill}, 1234.5);
    AverageConstraintSettings a;
    a.averageMin = 0.35;
    a.penaltyMin = 1500.75;
    s->setAverageConstraintSettings({1, RouteType::DESTINATION, ids.mill, ids.model, ids.field}, a);
    SumConstraintSettings sum;
    sum.averageMax = 1000.5;
    s->setSumConstraintSettings({1, RouteType::GROUP, ids.group, ids.model, ids.field}, sum);
    OperationalConstraintSettings o;
    o.miningWidth = 40.5;
    o.verticalAdvance = 60.25;
    s->setOperationalConstraintSettings({1, ids.model}, o);
    s->setEconomicSettings(EconomicSettings(0.075, 0.5, 1.25, 2.75));
    s->setStockPileSettings(ids.mill, StockPileSettings(1500.25));
    s->setRecoverySettings({ids.mill, ids.model, ids.field}, RecoverySettings(0.875));
    // These differ on purpose from the model's own 2.65 and 42.5 set above, so a reader that took
    // one record for the other would fail.
    s->setConfigurationSettings(ids.model, ConfigurationSettings(2.7, 0, 47.5, 0));
    // Settings stay pending in memory until a push, so this has to come before the handles are
    // dropped.
    s->push();
    createResult(p, {ids.tree, ids.scenario}, 2);
    auto r = p->getTree(ids.tree)->getScenario(ids.scenario)->getResult();
    r->setSettings(ResultSettings(12.75, {"within 0.25 % of the bound"}));
    // One value for each of the result's two periods. The -0.1 has no exact binary form and must
    // come back to the last bit.
    r->pushIndicator({ResultIndicatorType::NPV}, createColumn(std::vector<double>{1500000.25, -0.1}));
    // A new result reaches the file only when it is pushed. Without this line the reader would
    // find no result and stop at its null check.
    r->push();
    return ids;
}

// Reopens the file and compares with EXPECT_EQ rather than a tolerance, because a stored double
// has to return bit for bit. The literals repeat those of writeProject, so a value changed there
// must be changed here too.
void expectProject(const std::string& path, const Ids& ids)
{
    P p = readProject(path);
    auto m = p->getModel(ids.model);
    const GridInfo g = m->getGrid()->getInfo();
    EXPECT_EQ(g.azimuth, 12.5);
    EXPECT_EQ(g.spacings.z, 1.25);
    EXPECT_EQ(g.origins.x, 100.25);
    EXPECT_EQ(g.origins.z, 300.75);
    auto values = m->getVariable(ids.field)->readColumn(0);
    EXPECT_EQ(std::get<double>(values->getData(1)), blockValues()[1]);
    EXPECT_EQ(std::get<double>(m->getSurface(ids.surface)->readColumn()->getData(11)), 310.75);
    EXPECT_EQ(p->getConfigurationSettings(ids.model).densityValue, 2.65);
    EXPECT_EQ(p->getConfigurationSettings(ids.model).slopeValue, 42.5);

    auto s = p->getTree(ids.tree)->getScenario(ids.scenario);
    EXPECT_EQ(s->getPeriodSettings(1).timeframe, 0.25);
    EXPECT_EQ(s->getProduction({1, RouteType::DESTINATION, ids.mill}), 1234.5);
    const auto a = s->getAverageConstraintSettings({1, RouteType::DESTINATION, ids.mill, ids.model, ids.field});
    EXPECT_EQ(a.averageMin, 0.35);
    EXPECT_EQ(a.penaltyMin, 1500.75);
    EXPECT_EQ(s->getSumConstraintSettings({1, RouteType::GROUP, ids.group, ids.model, ids.field}).averageMax, 1000.5);
    const auto o = s->getOperationalConstraintSettings({1, ids.model});
    EXPECT_EQ(o.miningWidth, 40.5);
    EXPECT_EQ(o.verticalAdvance, 60.25);
    const auto e = s->getEconomicSettings();
    EXPECT_EQ(e.discountRate, 0.075);
    EXPECT_EQ(e.discountFromZero, 0.5);
    EXPECT_EQ(e.rehandlingStock, 1.25);
    EXPECT_EQ(e.miningCost, 2.75);
    EXPECT_EQ(s->getStockPileSettings(ids.mill).stockLimit, 1500.25);
    EXPECT_EQ(s->getRecoverySettings({ids.mill, ids.model, ids.field}).value, 0.875);
    EXPECT_EQ(s->getConfigurationSettings(ids.model).densityValue, 2.7);
    EXPECT_EQ(s->getConfigurationSettings(ids.model).slopeValue, 47.5);

    auto r = s->getResult();
    // ASSERT leaves this function at once, which keeps the lines below from using a null result.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getInfo().processingTime, 12.75);
    EXPECT_EQ(r->getInfo().warnings, std::vector<std::string>{"within 0.25 % of the bound"});
    auto npv = r->readIndicator({ResultIndicatorType::NPV});
    EXPECT_EQ(std::get<double>(npv->getData(0)), 1500000.25);
    EXPECT_EQ(std::get<double>(npv->getData(1)), -0.1);
}

TEST(LocaleRegression, ProjectsWrittenInOneLocaleReadInAnotherWithTheirValues)
{
    // unavailable() returns the reason why no locale with a decimal comma can be used, or an empty
    // text when one can. The test is then skipped, not failed.
    if (const std::string why = CommaLocale::unavailable(); !why.empty()) GTEST_SKIP() << why;
    const struct {
        const char* name;
        bool commaWrites, commaReads;
    } cases[] = {
        {"written and read with a decimal comma", true, true},
        {"written with a decimal comma, read in C", true, false},
        {"written in C, read with a decimal comma", false, true},
    };
    // Each case gets its own directory and file, so no project of an earlier case can still be
    // open or stored under the path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("pit.h5");
        Ids ids;
        {
            // The inner block destroys the writer's locale before the reader's is chosen. The case
            // that writes with a comma and reads in C relies on this order; an optional left empty
            // leaves the locale as it was.
            std::optional<CommaLocale> locale;
            if (c.commaWrites) locale.emplace();
            ids = writeProject(path);
        }
        std::optional<CommaLocale> locale;
        if (c.commaReads) locale.emplace();
        // An exception from any read counts as a failure of this case only, and the loop goes on
        // to the next one.
        EXPECT_NO_THROW(expectProject(path, ids));
    }
}

TEST(LocaleRegression, ColumnsConvertBetweenTextsAndNumbersWithAPoint)
{
    if (const std::string why = CommaLocale::unavailable(); !why.empty()) GTEST_SKIP() << why;
    for (const bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "decimal comma" : "C");
        std::optional<CommaLocale> locale;
        if (comma) locale.emplace();
        auto numbers = createColumn(DataType::DOUBLE, 2);
        numbers->setData(0, std::string("2.5"));
        EXPECT_EQ(std::get<double>(numbers->getData(0)), 2.5);
        // A comma is refused in both locales, even where the process itself uses a decimal comma.
        // Reading the text up to the comma would silently give 2.
        EXPECT_THROW(numbers->setData(1, std::string("2,5")), IException);
        auto texts = createColumn(DataType::STRING, 2);
        texts->setData(0, 2.5);
        // 0.1 must come out as "0.1", the short text that reads back as the same number, and not
        // with the digits of its binary form, 0.10000000000000001.
        texts->setData(1, 0.1);
        EXPECT_EQ(std::get<std::string>(texts->getData(0)), "2.5");
        EXPECT_EQ(std::get<std::string>(texts->getData(1)), "0.1");
    }
}

/// The message of the IException that `f` throws.
std::string refusal(const std::function<void()>& f)
{
    try {
        f();
    } catch (const IException& e) {
        return e.message();
    }
    // This text matches none of the expected messages, so a call that is wrongly accepted fails at
    // the comparison in the loop.
    return "nothing refused";
}

TEST(LocaleRegression, RefusalsWordTheirNumbersWithAPoint)
{
    if (const std::string why = CommaLocale::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    P source = createProject(dir.file("source.h5"), "Source");
    const Id tree = source->createTree("Base");
    const Id model = source->createModel("BM", createGrid(oldb::testing::smallGrid()));
    const Id s1 = source->getTree(tree)->createScenario("S1");
    source->getTree(tree)->getScenario(s1)->attachModel(model);
    // The setter takes the negative cost without complaint; it is validate() that reports it in
    // the second case.
    source->getTree(tree)->getScenario(s1)->setEconomicSettings(EconomicSettings(0, 0, 0, -0.5));
    source->push();
    P target = createProject(dir.file("target.h5"), "Target");
    // Same model name but another grid than the source's, which is what makes the import refuse.
    // The 7.5 m height puts a decimal number into the message.
    target->createModel("BM", createGrid(GridInfo(0, {5, 5, 7.5}, {0, 0, 0}, {2, 2, 2})));
    target->push();

    // Used for x and y, with `low` for z: steps of 10 m from 5 to 100005 make 10001 cells on each
    // of two axes, and 5 to 15 makes 2. That is 10001 x 10001 x 2 = 200040002 cells, 66680001 for
    // each of the 3 rows, and at 8 bytes a cell 1.6 GB.
    const std::vector<double> far{5, 15, 100005};
    const std::vector<double> low{5, 15, 5};
    const std::vector<double> off{200.5, 5, 5};
    const struct {
        const char* name;
        // A function and not a finished text, because the loop has to produce the message twice,
        // once in each locale.
        std::function<std::string()> text;
        std::string expected;
    } cases[] = {
        {"an import of another grid",
         [&] { return refusal([&] { target->importFrom(source, {{tree, {s1}}}); }); },
         "The block model of 'S1' is 4 x 3 x 2 blocks of 10 m; this project's is 2 x 2 x 2 blocks of 5 x 5 x 7.5 m"},
        {"a scenario's check",
         [&] {
             const auto errors = source->getTree(tree)->getScenario(s1)->validate().errors;
             // The check may report other errors as well, so the one on the mining cost is picked
             // by its words and not by its position.
             for (const std::string& e : errors)
                 if (e.find("mining cost") != std::string::npos) return e;
             return std::string("no text on the mining cost");
         },
         "The mining cost -0.5 is not a cost of 0 or more per tonne."},
        {"a row off the grid",
         [&] {
             // The count of 1 takes only the first element of each array, the row (200.5, 5, 5).
             // The grid spans 0 to 50 m in x, so the row lies outside it.
             return refusal([&] {
                 placeRowsInGrid({off.data(), low.data(), low.data(), 1}, {0, {10, 10, 10}, {0, 0, 0}, {5, 5, 2}});
             });
         },
         "Row 1 at (200.5, 5, 5) does not lie at the centre of a block of the grid."},
        {"rows too scattered for any grid",
         [&] { return refusal([&] { parseGridFromCoordinates({far.data(), far.data(), low.data(), far.size()}); }); },
         "The grid that fits the 3 rows has 10001 x 10001 x 2 = 200040002 cells, 66680001 per row; each field of it "
         "would take 1.6 GB of memory. Check the coordinates, or enter the grid by hand."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first run is made before the comma locale exists and the second while it is in
        // force. Every case therefore has to be repeatable: a refused import must leave both
        // projects so that it is refused again with the same words.
        const std::string inC = c.text();
        EXPECT_EQ(inC, c.expected);
        CommaLocale comma;
        EXPECT_EQ(c.text(), inC);
    }
}

}  // namespace
