/*
 * Runs the export of a scenario's result on a small project in a temporary folder and reads the
 * written files back as text, zip parts or through a Python script. The expected numbers trace
 * back to the columns that build() stores, so a change there has to be carried into the tests that
 * quote them. build() has to run before key(), scenario() and folder() are of use, because it
 * fills the ids they pass on. Tests on temporary files plant names carrying the ids of ended and
 * running processes, then export again and look at what is left. The PendingFile and file name
 * tests need no project.
 */
#include "oldb/report/Report.h"
#include "oldb/report/ReportChoices.h"
#include "oldb/report/ReportFiles.h"
#include "oldb/store/Json.h"

#include "oldb/files/NameTag.h"
#include "oldb/parse/TextChecks.h"

#include "CommaLocale.h"
#include "TempProject.h"
#include "ZipReader.h"
#include "testsupport/fixtures/Umask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oldb;
using oldb::testing::TempDir;
using oldb::testing::slurp;
namespace fs = std::filesystem;

namespace {

// The text cut at its line feeds, which are dropped. A line feed at the end adds no empty last
// entry: "a\nb\n" gives two lines, so the size of a CSV file's result is its header plus its data
// rows.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Every file below the folder, relative to it.
std::set<std::string> filesBelow(const std::string& folder)
{
    // A set, so that comparisons do not depend on the order in which the file system lists the
    // entries.
    std::set<std::string> out;
    // This iterator throws when the folder does not exist; a test that cannot be sure of the
    // folder asks fs::exists first. Folders themselves are not listed, only what lies in them.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).generic_string());
    return out;
}

// A project with one scenario whose result mines 10 of the 24 blocks of a 4 x 3 x 2
// model in two periods: blocks 0-4 in period 1, 5-9 in period 2; even blocks to the
// plant, odd ones to the dump. Blocks 20-23 hold no block.
class ExportResultTest : public ::testing::Test {
protected:
    // Stores the project, its scenario and a two-period result, and keeps the ids in the members.
    // The scenario is set up and pushed first, then the result is created and its columns,
    // surfaces and indicators are filled in. The three names are parameters because the result
    // folder is built from them.
    void build(const std::string& projectName = "Pit", const std::string& treeName = "Base",
               const std::string& scenarioName = "S1")
    {
        // The project file lies one folder below the temporary one, so that a test can tell
        // whether anything was written beside "mine".
        fs::create_directories(dir.path() + "/mine");
        p = createProject(dir.path() + "/mine/pit.h5", projectName);
        tree = p->createTree(treeName);
        model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        auto bm = p->getModel(model);
        cu = bm->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, std::vector<double>(24, 0.5)));
        // One flag per cell of the 4 x 3 x 2 grid. Cells 20 to 23 are the last row of the upper
        // level (12 cells per level, 20 = 12 + 2 * 4), which leaves 20 blocks for the file of all
        // blocks.
        std::vector<int32_t> valid(24, 1);
        for (int i = 20; i < 24; ++i) valid[i] = 0;
        bm->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(valid));
        plant = p->createDestination("Plant", DestinationType::PROCESS);
        dump = p->createDestination("Dump", DestinationType::DUMP);
        scenarioId = p->getTree(tree)->createScenario(scenarioName);
        auto s = scenario();
        s->attachModel(model);
        s->attachDestination(plant);
        s->attachDestination(dump);
        total = s->createGroup(GroupSettings("Total"));
        s->attachGroupDestination({total, plant});
        s->attachGroupDestination({total, dump});
        s->createPeriod(PeriodSettings(1, 1.0, "first"));
        s->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 0.5, "rest"));
        s->setProduction({1, RouteType::DESTINATION, plant}, 1e6);
        s->setEconomicSettings(EconomicSettings(0.08, 0, 0, 0));
        s->push();

        // Two periods: the indicator columns pushed below hold two values each for that reason,
        // one per period.
        createResult(p, key(), 2);
        auto r = s->getResult();
        // Fills a result variable of the model from a function of the block index. The function is
        // asked for blocks 0 to 9; the other 14 entries stay 0, which the block file later shows
        // as period 0 and destination 0.
        auto column = [&](ResultVariableType type, auto value) {
            std::vector<int32_t> v(24, 0);
            for (int i = 0; i < 10; ++i) v[i] = value(i);
            bm->getVariable(r->getVariableId({model, type}))->pushColumn(0, createColumn(v));
        };
        column(ResultVariableType::MINED_BLOCK, [](int) { return 1; });
        column(ResultVariableType::PERIOD_MINED, [](int i) { return i < 5 ? 1 : 2; });
        column(ResultVariableType::PERIOD_PROCESSED, [](int i) { return i < 5 ? 1 : 2; });
        // The lambda returns one of two ids, cast to the column's 32-bit element type. Block 0
        // therefore goes to the plant and block 9 to the dump, the two rows the first test spells
        // out.
        column(ResultVariableType::DESTINATION, [&](int i) { return int32_t(i % 2 == 0 ? plant : dump); });
        // A surface has one elevation per column of the grid, 4 * 3 = 12. The NaN at index 5
        // (column 1, row 1) is there to show how a missing elevation is written.
        std::vector<double> topo(12, 340.0);
        topo[5] = std::nan("");
        bm->getSurface(r->getSurfaceId({model}))->pushColumn(createColumn(topo));
        // The surfaces lie at 330 after period 1 and 320 after period 2, so each file can be told
        // from the other and from the topography at 340.
        for (Period t = 1; t <= 2; ++t)
            bm->getSurface(r->getSurfaceId({model, ResultSurfaceType::PERIOD, t}))
                ->pushColumn(createColumn(std::vector<double>(12, 340.0 - 10.0 * t)));
        r->pushIndicator({ResultIndicatorType::NPV}, createColumn(std::vector<double>{1e6, 2.5e6}));
        r->pushIndicator({ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::DESTINATION, plant},
                         createColumn(std::vector<double>{12500, 7500}));
        // Twice the plant's tonnage, so that values landing under the wrong route would show in
        // the Production sheet.
        r->pushIndicator({ResultIndicatorType::PRODUCTION, ResultType::EXPECTED, RouteType::GROUP, total},
                         createColumn(std::vector<double>{25000, 15000}));
        r->pushIndicator({ResultIndicatorType::GRADE, ResultType::EXPECTED, RouteType::DESTINATION, plant, model, cu},
                         createColumn(std::vector<double>{0.5, 0.25}));
        r->pushIndicator({ResultIndicatorType::GRADE, ResultType::P90, RouteType::DESTINATION, plant, model, cu},
                         createColumn(std::vector<double>{0.4, 0.2}));
        // Stored as PRODUCTION indicators like those above, but told apart by their result type:
        // the workbook is expected to show them on the Stock sheet, while the Production sheet
        // keeps one column per route.
        r->pushIndicator({ResultIndicatorType::PRODUCTION, ResultType::STOCK_IN, RouteType::DESTINATION, plant},
                         createColumn(std::vector<double>{4000, 1000}));
        r->pushIndicator({ResultIndicatorType::PRODUCTION, ResultType::STOCK_OUT, RouteType::DESTINATION, plant},
                         createColumn(std::vector<double>{500, 3000}));
        r->setSettings(ResultSettings(12.5, {"Warning 1: capacity not reached"}));
        r->push();
    }
    // Fetched through the project on each call instead of being kept, so that it follows p. Tests
    // set values through one call and push through another, and rely on both reaching the same
    // scenario.
    std::shared_ptr<IScenario> scenario() { return p->getTree(tree)->getScenario(scenarioId); }
    ScenarioKey key() const { return {tree, scenarioId}; }
    // Worked out anew on each call from the names and ids present at that moment. A test that adds
    // a namesake compares this with a path it took earlier.
    std::string folder() { return resultFolder(p, key()); }

    // Declared before p: members are destroyed in reverse order, so the project handle is given up
    // before the folder its file lies in.
    TempDir dir;
    P p;
    Id tree = 0, model = 0, cu = 0, plant = 0, dump = 0, total = 0, scenarioId = 0;
};

}  // namespace

TEST_F(ExportResultTest, WritesWorkbookScheduleAndSurfacesIntoTheResultFolder)
{
    build();
    // Keeps each reported share, so that the end value and the order can be checked after the
    // export.
    std::vector<double> shares;
    ProgressCallbacks callbacks;
    callbacks.progress = [&](void*, double v) { shares.push_back(v); };
    exportResult(p, key(), &callbacks);

    // The folder is built from the place of the project file and the names of project, tree and
    // scenario. These names need no replacement and have no namesakes, so they appear unchanged.
    EXPECT_EQ(folder(), dir.path() + "/mine/Pit/Base/S1");
    // Seven files: the workbook, the mined blocks, four surfaces (the topography, one per period
    // and the ultimate pit) and the list file named after the scenario.
    EXPECT_EQ(filesBelow(folder()),
              (std::set<std::string>{"S1.xlsx", "MinedBlocks.csv", "TopographySurface.csv", "Surface-1.csv",
                                     "Surface-2.csv", "UltimatePitSurface.csv", "S1_ReportFiles.csv"}));
    // Has to stop the test when nothing was reported, because back() of an empty vector is
    // undefined.
    ASSERT_FALSE(shares.empty());
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);
    // Equal neighbours pass: progress may stand still but not go back.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));

    auto blocks = lines(slurp(folder() + "/MinedBlocks.csv"));
    // The header and the ten mined blocks; the ten others with a block are left out of this file.
    ASSERT_EQ(blocks.size(), 11u);
    EXPECT_EQ(blocks[0], "Model,X,Y,Z,Period Mined,Period Processed,Destination Id,Destination");
    // Block 0 is the corner cell: centroid (105, 205, 305), plant, period 1.
    EXPECT_EQ(blocks[1], "BM,105,205,305,1,1," + std::to_string(plant) + ",Plant");
    // Block 9: ix 1, iy 2, period 2, dump.
    EXPECT_EQ(blocks[10], "BM,115,225,305,2,2," + std::to_string(dump) + ",Dump");

    auto topo = lines(slurp(folder() + "/TopographySurface.csv"));
    ASSERT_EQ(topo.size(), 13u);
    EXPECT_EQ(topo[0], "X,Y,Z");
    EXPECT_EQ(topo[1], "105,205,340");
    // Cell 5 is column 1, row 1, hence 105 + 10 and 205 + 10. The comma after Y stays although Z
    // is missing, so the row keeps its three fields.
    EXPECT_EQ(topo[6], "115,215,");  // cell 5 has no elevation
    // The ultimate pit is the surface of the last period, and the two files match byte for byte.
    EXPECT_EQ(slurp(folder() + "/UltimatePitSurface.csv"), slurp(folder() + "/Surface-2.csv"));
    EXPECT_EQ(lines(slurp(folder() + "/Surface-2.csv"))[1], "105,205,320");
}

// The report's CSV files write numbers as stored number texts: whole numbers keep every
// digit (an elevation of 100000 is not "1e+05"), the rest is the shortest text that reads
// back as the same double; missing and infinite values are empty cells.
TEST_F(ExportResultTest, NumberRegressionTheCsvFilesWriteStoredNumberTexts)
{
    build();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // One value for each of the 12 surface cells, in cell order. 9007199254740994 is 2^53 + 2,
    // which a double holds exactly, so each of its digits has to appear. Negative zero keeps its
    // sign, since "0" would read back as a different double.
    const struct {
        double z;
        const char* cell;
    } cells[12] = {
        {100000.0, "100000"}, {0.1, "0.1"},     {0.0001, "1e-04"}, {1e-7, "1e-07"},
        {1e21, "1e+21"},      {123456789012.0, "123456789012"},    {9007199254740994.0, "9007199254740994"},
        {-0.0, "-0"},         {nan, ""},        {-nan, ""},        {inf, ""},
        {-inf, ""},
    };
    std::vector<double> z;
    for (const auto& c : cells) z.push_back(c.z);
    auto r = scenario()->getResult();
    // Replaces the topography that build() stored, so its file carries the table's values in the
    // order of the table.
    p->getModel(model)->getSurface(r->getSurfaceId({model}))->pushColumn(createColumn(z));
    exportResult(p, key());
    const auto rows = lines(slurp(folder() + "/TopographySurface.csv"));
    ASSERT_EQ(rows.size(), 13u);
    for (size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // The elevation is the text after the last comma. For a row that ends in a comma the
        // position equals the length, where substr gives an empty string and does not throw.
        EXPECT_EQ(rows[i + 1].substr(rows[i + 1].rfind(',') + 1), cells[i].cell);
    }
}

TEST_F(ExportResultTest, WorkbookHoldsSummaryIndicatorSheetsAndParameters)
{
    build();
    exportResult(p, key());
    // Not const, because parts are looked up with [] below. An absent part then reads as an empty
    // text, and the search in it fails the check.
    auto parts = oldb::testing::readZip(folder() + "/S1.xlsx");
    ASSERT_FALSE(parts.empty()) << "not a readable zip";
    // The length test comes first: with at least five characters neither size() - 4 nor size() - 5
    // wraps around.
    for (const auto& [name, content] : parts)
        if (name.size() > 4 && (name.substr(name.size() - 4) == ".xml" || name.substr(name.size() - 5) == ".rels"))
            EXPECT_EQ(oldb::testing::xmlError(content), "") << name;

    const std::string& workbook = parts["xl/workbook.xml"];
    size_t at = 0;
    // Each search starts where the previous sheet was found, so a sheet standing earlier than its
    // place in this list counts as missing. The ASSERT stops before "not found" could become the
    // next start.
    for (const char* sheet : {"Summary", "NPV", "Production", "Stock", "Grade", "Parameters"}) {
        size_t next = workbook.find(std::string("name=\"") + sheet + "\"", at);
        ASSERT_NE(next, std::string::npos) << sheet;
        at = next;  // in this order
    }
    EXPECT_EQ(workbook.find("name=\"Metal\""), std::string::npos);  // nothing stored for it
    // Cell texts are looked for in the shared strings part, where they stand escaped as XML: the
    // label <end> has to appear as &lt;end&gt;.
    const std::string& strings = parts["xl/sharedStrings.xml"];
    for (const char* text : {"Pit", "Base", "S1", "Plant", "Dump", "Total", "Warning 1: capacity not reached",
                             "Cu (%)", "P90", "Cumulative", "first", "&lt;end&gt;", "Stock in", "Stocked"})
        EXPECT_NE(strings.find(text), std::string::npos) << text;
    // Sheet 2 is the NPV sheet: both periods, the total and the running sum.
    const std::string& npv = parts["xl/worksheets/sheet2.xml"];
    // 1000000 and 2500000 are the stored values. 3500000 is their sum, which serves as the total
    // of the periods and as the running sum in period 2.
    for (const char* v : {"<v>1000000</v>", "<v>2500000</v>", "<v>3500000</v>"})
        EXPECT_NE(npv.find(v), std::string::npos) << v;
    EXPECT_NE(parts["xl/worksheets/sheet1.xml"].find("<v>12.5</v>"), std::string::npos);  // processing time
    // Asked with count, not [], as [] would add the very entry whose presence is in question.
    EXPECT_EQ(parts.count("xl/charts/chart1.xml"), 1u);
    // Sheet 4 is the stock: 4000 - 500 stocked after period 1, 3500 + 1000 - 3000 after period 2.
    const std::string& stock = parts["xl/worksheets/sheet4.xml"];
    for (const char* v : {"<v>3500</v>", "<v>1500</v>"}) EXPECT_NE(stock.find(v), std::string::npos) << v;
}

// The spreadsheet library words its numbers with printf: in a process with a decimal
// comma (Qt sets the user's locale) the workbook held "12,5", which no reader accepts.
TEST_F(ExportResultTest, LocaleRegressionTheWorkbookWordsItsNumbersWithAPoint)
{
    // The initialised if asks for the reason once and skips when there is one, as on a machine
    // that lacks a locale with a decimal comma.
    if (const std::string why = oldb::testing::CommaLocale::unavailable(); !why.empty()) GTEST_SKIP() << why;
    build();
    {
        // The object lives for this block, so that the export runs with the decimal comma and the
        // reading and searching below come after its end.
        oldb::testing::CommaLocale comma;
        // Without this the export could run with a decimal point and the test would pass without
        // having shown anything.
        ASSERT_TRUE(comma.active());
        exportResult(p, key());
    }
    auto parts = oldb::testing::readZip(folder() + "/S1.xlsx");
    ASSERT_FALSE(parts.empty()) << "not a readable zip";
    const std::string& summary = parts["xl/worksheets/sheet1.xml"];
    EXPECT_NE(summary.find("<v>12.5</v>"), std::string::npos) << "the processing time";
    // A number with a decimal comma, as a cell value or an attribute (widths, margins).
    const std::regex comma(R"((<v>|=")-?[0-9]+,[0-9])");
    // Looks at the whole package, since numbers also stand in attributes of parts other than the
    // sheets. A failure prints at most the first 2000 characters of the part.
    for (const auto& [name, content] : parts)
        EXPECT_FALSE(std::regex_search(content, comma)) << name << ":\n" << content.substr(0, 2000);
}

// A real spreadsheet reader (openpyxl) reads the workbook back: sheets, headers and the
// NPV rows are the scenario's indicators.
TEST_F(ExportResultTest, ASpreadsheetReaderSeesTheIndicators)
{
    build();
    exportResult(p, key());
    const std::string json = dir.file("read.json");
    // The two macros are string literals that the compiler joins with their neighbours. The paths
    // stand between single quotes so that the shell keeps a path with blanks in one piece, and the
    // script's output goes to the JSON file.
    const std::string command = "'" PYTHON_EXECUTABLE "' '" READ_REPORT_SCRIPT "' '" + folder() + "/S1.xlsx' > '" + json + "'";
    // Ends the test on a non-zero status, since the parser below needs the script's complete
    // output.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto sheets = oldb::json::Value::parse(slurp(json));
    std::vector<std::string> names;
    for (auto& sheet : sheets.items()) names.push_back(sheet["name"].asString());
    EXPECT_EQ(names, (std::vector<std::string>{"Summary", "NPV", "Production", "Stock", "Grade", "Parameters"}));
    // Turns a JSON cell into text so that whole rows can be compared: strings as they are, an
    // empty cell as "", anything else as a number. With %.15g one million reads "1000000"; plain
    // %g keeps six digits and would give "1e+06".
    auto cell = [](const oldb::json::Value& v) {
        if (v.kind() == oldb::json::Value::Kind::String) return v.asString();
        if (v.isNull()) return std::string();
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", v.asDouble());
        return std::string(text);
    };
    // The rows of the sheet of that name, as texts. An unknown name gives no rows, so the
    // comparison fails with a readable difference instead of an exception.
    auto rowsOf = [&](const std::string& name) {
        std::vector<std::vector<std::string>> rows;
        for (auto& sheet : sheets.items())
            if (sheet["name"].asString() == name)
                for (auto& row : sheet["rows"].items()) {
                    // The row is added before its cells, so a row without cells still counts and
                    // keeps the rows after it in place.
                    rows.emplace_back();
                    for (auto& c : row.items()) rows.back().push_back(cell(c));
                }
        return rows;
    };
    using Rows = std::vector<std::vector<std::string>>;
    // Route and unit headers, then one row per period with the value and the running sum.
    EXPECT_EQ(rowsOf("NPV"), (Rows{{"Route", "Total", "Total"},
                                   {"Field", "(money)", "(money)"},
                                   {"Period", "Expected", "Cumulative"},
                                   {"1", "1000000", "1000000"},
                                   {"2", "2500000", "3500000"},
                                   {"Total", "3500000", ""}}));
    // One column per route, although the plant also has stock values under the same indicator. The
    // totals are 12500 + 7500 = 20000 and 25000 + 15000 = 40000.
    EXPECT_EQ(rowsOf("Production"), (Rows{{"Route", "Plant", "Total"},
                                          {"Field", "(t)", "(t)"},
                                          {"Period", "Expected", "Expected"},
                                          {"1", "12500", "25000"},
                                          {"2", "7500", "15000"},
                                          {"Total", "20000", "40000"}}));
    // Searched for whole rows at any position, so that further lines in the summary do not disturb
    // the check. The second row is the first divided by a million.
    auto summary = rowsOf("Summary");
    for (const auto& row : Rows{{"NPV", "3500000"}, {"NPV (millions)", "3.5"}, {"Number of periods", "2"}})
        EXPECT_NE(std::find(summary.begin(), summary.end(), row), summary.end()) << row[0];
}

TEST_F(ExportResultTest, AllBlocksReplacesMinedBlocksAndSurfacesCanBeLeftOut)
{
    build();
    // Leaves the mined blocks and four surfaces behind. The second export chooses neither, so it
    // passes only if it also removes the files of this one.
    exportResult(p, key());
    auto s = scenario();
    s->setReportsSettings(ReportsSettings(false, FileType::ALL, true, true));
    s->push();
    exportResult(p, key());
    EXPECT_EQ(filesBelow(folder()), (std::set<std::string>{"S1.xlsx", "AllBlocks.csv", "S1_ReportFiles.csv"}));
    auto blocks = lines(slurp(folder() + "/AllBlocks.csv"));
    // The header and 24 - 4 = 20 blocks, mined or not.
    ASSERT_EQ(blocks.size(), 21u);  // every one of the 20 blocks
    // Block 19 is column 3, row 1, level 1: 105 + 30, 205 + 10 and 305 + 10. It was not mined, so
    // both periods and the destination id are 0, and the destination's name is empty.
    EXPECT_EQ(blocks[20], "BM,135,215,315,0,0,0,");  // block 19, the last with a block
}

TEST_F(ExportResultTest, NamesakesExportIntoFoldersOfTheirOwnAndRemoveOnlyTheirOwnFiles)
{
    build();
    exportResult(p, key());
    // Taken before the namesake exists, to be compared later with what folder() gives then.
    const std::string first = folder();
    const std::set<std::string> firstFiles = filesBelow(first);
    const std::string firstWorkbook = slurp(first + "/S1.xlsx");
    // A user's file that looks like a report file stays.
    std::ofstream(first + "/Surface-7.csv") << "mine";

    // A second scenario of the same name, with a result of one period and no surfaces.
    Id twin = p->getTree(tree)->createScenario("S1");
    auto t = p->getTree(tree)->getScenario(twin);
    t->attachModel(model);
    t->attachDestination(plant);
    t->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 1.0, "all"));
    t->setReportsSettings(ReportsSettings(false, FileType::ALL, true, true));
    t->push();
    // The other scenario's result has one period and its own choice of files, so its export
    // differs from the first in content and in file names.
    createResult(p, {tree, twin}, 1);
    t->getResult()->pushIndicator({ResultIndicatorType::NPV}, createColumn(std::vector<double>{5.0}));
    exportResult(p, {tree, twin});

    const std::string second = resultFolder(p, {tree, twin});
    // Among siblings of one name the lowest id keeps the plain folder name and the others get
    // their id in front. With id 7 the folder would be "7_S1".
    EXPECT_EQ(second, dir.path() + "/mine/Pit/Base/" + std::to_string(twin) + "_S1");
    EXPECT_EQ(first, folder());  // the first one keeps its folder
    EXPECT_EQ(filesBelow(second), (std::set<std::string>{"S1.xlsx", "AllBlocks.csv", "S1_ReportFiles.csv"}));
    std::set<std::string> expected = firstFiles;
    expected.insert("Surface-7.csv");
    EXPECT_EQ(filesBelow(first), expected);
    // The workbooks of both scenarios are called S1.xlsx; the same bytes as before show that the
    // second export wrote its own elsewhere.
    EXPECT_EQ(slurp(first + "/S1.xlsx"), firstWorkbook);

    // Exporting the first again with fewer files removes its own stale files only.
    auto s = scenario();
    s->setReportsSettings(ReportsSettings(false, FileType::MINED, true, true));
    s->push();
    exportResult(p, key());
    // Surface-1.csv and Surface-2.csv go while Surface-7.csv stays, although its name has the same
    // form. The form of a name therefore must not be what decides the removal of a finished file.
    EXPECT_EQ(filesBelow(first), (std::set<std::string>{"S1.xlsx", "MinedBlocks.csv", "S1_ReportFiles.csv", "Surface-7.csv"}));
}

TEST_F(ExportResultTest, HostileNamesStayInsideTheProjectFolder)
{
    // The names of project, tree and scenario, one row per case. ".." becomes two underscores and
    // "" becomes one, each followed by "~" and a hash of the original name. Of 300 letters the
    // first 191 are kept; with the nine characters of "~" and hash that makes the limit of 200,
    // which leaves room for ".xlsx".
    const std::vector<std::vector<std::string>> cases = {
        {"..", "..", ".."},
        {"/", "/etc", "/tmp/x"},
        {"a/../../x", "../../../y", "..\\..\\z"},
        {"", "", ""},
        {std::string(300, 'p'), std::string(300, 't'), std::string(300, 's')},
        {"ctl\x01\x02", "tab\there", "new\nline \xff"}};
    for (const auto& names : cases) {
        TempDir fresh;
        // Gives the fixture a new folder for each case. The previous one is now held by the local
        // object and goes at the end of the round.
        std::swap(dir, fresh);
        build(names[0], names[1], names[2]);
        exportResult(p, key());
        std::set<std::string> top;
        for (const auto& e : fs::directory_iterator(dir.path())) top.insert(e.path().filename().string());
        EXPECT_EQ(top, std::set<std::string>{"mine"});
        std::string f = folder();
        // rfind with start 0 can match at the beginning alone, so this asks whether the path
        // starts with the project's folder.
        EXPECT_EQ(f.rfind(dir.path() + "/mine/", 0), 0u) << f;
        // The four slashes of "/mine/project/tree/scenario". One more would mean that a separator
        // in a name had made a level of its own.
        EXPECT_EQ(std::count(f.begin() + dir.path().size(), f.end(), '/'), 4);
        EXPECT_TRUE(fs::is_regular_file(f + "/" + safePathComponent(names[2]) + ".xlsx"));
        auto parts = oldb::testing::readZip(f + "/" + safePathComponent(names[2]) + ".xlsx");
        // The names also stand in the workbook as cell texts, where control characters and broken
        // UTF-8 would make the XML unreadable.
        EXPECT_EQ(oldb::testing::xmlError(parts["xl/sharedStrings.xml"]), "");
        // Closes the project before its folder is swapped out and destroyed in the next round.
        p.reset();
    }
}

TEST_F(ExportResultTest, CancelLeavesNoFiles)
{
    build();
    ProgressCallbacks callbacks;
    int polls = 0;
    // Stops at different polls, so that the export is interrupted at several stages of its work.
    // The counter starts at 0 each time, and the callback is set anew in each round.
    for (int stopAt : {1, 2, 3, 5}) {
        polls = 0;
        // Once the limit is reached the answer stays true, so a later poll during the same export
        // is told to stop as well.
        callbacks.aborted = [&](void*) { return ++polls >= stopAt; };
        try {
            exportResult(p, key(), &callbacks);
            FAIL() << "not cancelled";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::ABORTED);
        }
        // The folder may or may not have been made by the time of the stop. If it is there, it
        // must hold neither a temporary file nor the workbook.
        if (fs::exists(folder())) {
            for (const std::string& f : filesBelow(folder())) {
                EXPECT_EQ(f.find(".part"), std::string::npos) << f;
                EXPECT_NE(f, "S1.xlsx");
            }
        }
    }
}

TEST_F(ExportResultTest, RefusesScenariosWithoutResultAndUnknownKeys)
{
    build();
    Id bare = p->getTree(tree)->createScenario("Empty");
    // A known scenario without a result, an unknown scenario in a known tree, and a known scenario
    // id under an unknown tree. The first has to be told apart from the other two by its code.
    const std::vector<std::pair<ScenarioKey, int>> cases = {
        {{tree, bare}, ErrorCode::NOT_FOUND}, {{tree, 424242}, ErrorCode::UNKNOWN_ID}, {{424242, scenarioId}, ErrorCode::UNKNOWN_ID}};
    for (const auto& [k, code] : cases) {
        try {
            exportResult(p, k);
            FAIL() << "accepted";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), code) << e.what();
        }
    }
    // The refusal has to come before the folder is made, so that nothing is left behind for a
    // scenario that has no report.
    EXPECT_FALSE(fs::exists(dir.path() + "/mine/Pit/Base/Empty"));
}

TEST_F(ExportResultTest, ResultWithoutIndicatorsStillGivesSummaryAndParameters)
{
    build();
    auto s = scenario();
    createResult(p, key(), 3);  // a fresh result: no indicators, nothing mined
    exportResult(p, key());
    auto parts = oldb::testing::readZip(folder() + "/S1.xlsx");
    const std::string& workbook = parts["xl/workbook.xml"];
    EXPECT_NE(workbook.find("name=\"Summary\""), std::string::npos);
    EXPECT_NE(workbook.find("name=\"Parameters\""), std::string::npos);
    EXPECT_EQ(workbook.find("name=\"NPV\""), std::string::npos);
    // Just the header: the new result has no mined blocks, and the file is written all the same.
    EXPECT_EQ(lines(slurp(folder() + "/MinedBlocks.csv")).size(), 1u);
}

TEST_F(ExportResultTest, TwoExportsOfOneScenarioAtOnceBothSucceed)
{
    build();
    // An exception that leaves a thread's function ends the process. It is therefore caught in the
    // thread, carried here, and read after join(), when the thread can no longer write it.
    std::exception_ptr failure;
    std::thread other([&] {
        try {
            exportResult(p, key());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    exportResult(p, key());
    other.join();
    EXPECT_FALSE(failure);
    // Both exports aim at the same final name, so a readable package shows that neither left a
    // mixture of two writers there.
    auto parts = oldb::testing::readZip(folder() + "/S1.xlsx");
    EXPECT_NE(parts["xl/workbook.xml"].find("name=\"Summary\""), std::string::npos);
    for (const std::string& f : filesBelow(folder())) EXPECT_EQ(f.find(".part"), std::string::npos) << f;
}

// The run options' export choices, as the scenario stores them, decide the files.
TEST_F(ExportResultTest, RegressionExportWritesExactlyTheChosenFiles)
{
    // One combination of choices and what it has to produce. Where no block file is chosen, the
    // header is empty and the row count 0, and neither is looked at.
    struct Case {
        bool model;
        FileType blocks;
        bool surfaces;
        bool indices;
        std::set<std::string> files;
        std::string header;
        size_t rows;  // of the block file, header included
    };
    const std::set<std::string> surfaceFiles = {"TopographySurface.csv", "Surface-1.csv", "Surface-2.csv",
                                                "UltimatePitSurface.csv"};
    // Takes the set by value and adds the files that come with any choice, the workbook and the
    // list file, and the four surfaces if asked. The caller's set is left as it was.
    auto with = [&](std::set<std::string> files, bool surfaces) {
        files.insert({"S1.xlsx", "S1_ReportFiles.csv"});
        if (surfaces) files.insert(surfaceFiles.begin(), surfaceFiles.end());
        return files;
    };
    const std::string plain = "Model,X,Y,Z,Period Mined,Period Processed,Destination Id,Destination";
    const std::string indexed = "Model,Index,I,J,K,X,Y,Z,Period Mined,Period Processed,Destination Id,Destination";
    const std::vector<Case> cases = {
        {true, FileType::MINED, true, false, with({"MinedBlocks.csv"}, true), plain, 11},
        {true, FileType::ALL, true, true, with({"AllBlocks.csv"}, true), indexed, 21},
        {true, FileType::ALL, false, false, with({"AllBlocks.csv"}, false), plain, 21},
        {true, FileType::MINED, false, true, with({"MinedBlocks.csv"}, false), indexed, 11},
        {false, FileType::ALL, true, true, with({}, true), "", 0},
        {false, FileType::MINED, false, false, with({}, false), "", 0},
    };
    build();
    // The cases share one folder, so each export also has to remove what the previous case wrote
    // and this one did not choose. The order of the cases thus matters to what is tested.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(int(c.blocks)) + " " + std::to_string(c.surfaces) +
                     " " + std::to_string(c.indices));
        // Surfaces and the kind of block file are report settings, while the block file itself and
        // the index columns are file choices. Both are set before the one push that precedes the
        // export.
        scenario()->setReportsSettings(ReportsSettings(c.surfaces, c.blocks, true, true));
        ReportFileChoices choices;
        choices.blockFile = c.model;
        choices.indexColumns = c.indices;
        setReportFileChoices(p, key(), choices);
        scenario()->push();
        exportResult(p, key());
        EXPECT_EQ(filesBelow(folder()), c.files);
        if (!c.model) continue;
        const auto blocks = lines(slurp(folder() + (c.blocks == FileType::ALL ? "/AllBlocks.csv" : "/MinedBlocks.csv")));
        ASSERT_EQ(blocks.size(), c.rows);
        EXPECT_EQ(blocks[0], c.header);
        // Block 7 of the 4 x 3 x 2 grid is column 3, row 1, level 0.
        if (c.indices) EXPECT_EQ(blocks[8].rfind("BM,7,3,1,0,", 0), 0u) << blocks[8];
    }
    // Without the block file the workbook still counts the mined blocks.
    auto parts = oldb::testing::readZip(folder() + "/S1.xlsx");
    EXPECT_NE(parts["xl/workbook.xml"].find("name=\"Summary\""), std::string::npos);
}

TEST_F(ExportResultTest, RegressionTheChoicesOutliveTheProjectFile)
{
    build();
    ReportFileChoices choices;
    choices.blockFile = false;
    choices.indexColumns = true;
    setReportFileChoices(p, key(), choices);
    scenario()->push();
    // The copy is made after the choices were set, and has to carry them as the original does.
    const Id copied = scenario()->copy(tree, false);
    const std::string path = dir.path() + "/mine/pit.h5";
    // The handle is released before the file is opened again, so that the choices are read from
    // the file and not from the project in memory.
    p.reset();
    p = readProject(path);
    for (Id id : {scenarioId, copied}) {
        const ReportFileChoices back = getReportFileChoices(p, {tree, id});
        EXPECT_FALSE(back.blockFile) << id;
        EXPECT_TRUE(back.indexColumns) << id;
        EXPECT_TRUE(back.chosen) << id;
    }
    // A scenario never given choices keeps the report it always had.
    const ReportFileChoices fresh = getReportFileChoices(p, {tree, p->getTree(tree)->createScenario("S2")});
    EXPECT_TRUE(fresh.blockFile);
    EXPECT_FALSE(fresh.indexColumns);
    // Tells defaults from choices somebody made: the scenario above has it set, while a new one
    // reports the default files with the flag off.
    EXPECT_FALSE(fresh.chosen);
    EXPECT_THROW(getReportFileChoices(p, {tree, 424242}), IException);
}

/// The id of a process that has ended: a child forked and reaped.
std::string endedProcessId()
{
    // The child leaves with _exit, which skips the exit handlers and buffered output it inherited
    // from the test program.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    EXPECT_GT(child, 0);
    // Until it is waited for, an ended child still occupies its id and would look like an existing
    // process. After this the id belongs to nobody, as long as the system does not hand it out
    // again.
    EXPECT_EQ(::waitpid(child, nullptr, 0), child);
    return std::to_string(child);
}

/// A child that runs for as long as this object lives.
class RunningProcess {
public:
    // The child waits in a read on a pipe to which nobody writes. It ends when the parent's write
    // end closes, so it also goes away if the test program dies before the destructor runs.
    RunningProcess()
    {
        int hold[2];
        EXPECT_EQ(::pipe(hold), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Runs until the other end closes.
            char c;
            ::close(hold[1]);
            // The child has closed its own copy of the write end above; otherwise it would keep
            // the pipe open itself and never see its end. At the end of the pipe read gives 0 and
            // the loop stops; a signal (EINTR) makes it read again.
            while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        EXPECT_GT(pid_, 0);
        ::close(hold[0]);
        // The write end is what keeps the child alive, so it is kept until the destructor.
        hold_ = hold[1];
    }
    // Closing comes first: it lets the child end, and waiting before that would block for good.
    ~RunningProcess()
    {
        ::close(hold_);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    std::string id() const { return std::to_string(pid_); }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
};

/// Writes a stand-in for a temporary file; `daysOld` back dates it.
void leaveFile(const std::string& path, int daysOld)
{
    // The stream is a temporary and closes at the end of this statement, before the time is set. A
    // later flush would bring the time back to now.
    std::ofstream(path) << "partial";
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * daysOld));
}

// A kill while the report was written leaves "<file>.<pid>-<n>.<host>.part" behind; the
// next export removes those of ended processes only.
TEST_F(ExportResultTest, RegressionLeftPartFilesOfAKilledExportAreRemoved)
{
    build();
    // Makes the result folder, so that the files can be planted in it before the export under
    // test.
    exportResult(p, key());
    const RunningProcess running;
    const std::string dead = endedProcessId(), alive = running.id();
    const std::string here = "." + report::PendingFile::thisHost() + ".part";
    // The second value says whether the file stays. Those that do belong to a running process,
    // lack the form altogether, or have "x" where the counter should be a number.
    const std::vector<std::pair<std::string, bool>> files = {
        {"MinedBlocks.csv." + dead + "-0" + here, false}, {"S1.xlsx." + dead + "-7" + here, false},
        {"Surface-2.csv." + dead + "-12" + here, false},  {"MinedBlocks.csv." + alive + "-1" + here, true},
        {"notes.part", true},                              {"notes.txt." + dead + "-x" + here, true}};
    for (const auto& [name, stays] : files) leaveFile(folder() + "/" + name, 2);
    exportResult(p, key());
    for (const auto& [name, stays] : files) EXPECT_EQ(fs::exists(folder() + "/" + name), stays) << name;
}

// The clean-up takes only the temporary files of the report's own names that an ended
// export of this host left: a planner's files, another scenario's, those of other hosts
// (whose processes this one cannot see) and names in the form of earlier versions, which
// a planner's own file may have ("MinedBlocks.csv.2024-03.part"), however old, stay, even
// where the number in them is that of an ended process.
TEST_F(ExportResultTest, RegressionTheCleanUpLeavesFilesThatAreNotItsOwnAlone)
{
    build();
    exportResult(p, key());
    const RunningProcess running;
    const std::string dead = endedProcessId(), alive = running.id();
    // The test's own process is the one that exports; a file bearing its id may be in the making
    // in another thread and has to stay.
    const std::string self = std::to_string(::getpid());
    const std::string here = report::PendingFile::thisHost();
    // Another host's name in the valid form. The second choice covers the case that this host has
    // the first name itself, so the two always differ.
    const std::string there = here == "host-00000000" ? "host-00000001" : "host-00000000";
    // Four files go: a report name of this scenario, an ended process and this host, each of them
    // with age 0. Files that miss one of these conditions stay, up to an age of 400 days, so age
    // takes no part in the decision.
    const struct {
        std::string name;
        int daysOld;
        bool stays;
    } files[] = {
        {"survey." + dead + "-03.part", 2, true},
        {"survey.csv." + dead + "-0.part", 2, true},
        {"notes.csv." + dead + "-0." + here + ".part", 2, true},
        {"S2.xlsx." + dead + "-0." + here + ".part", 2, true},
        {"MinedBlocks.csv." + dead + "-0." + there + ".part", 0, true},
        {"S1.xlsx." + dead + "-3." + there + ".part", 2, true},
        {"MinedBlocks.csv." + alive + "-1." + here + ".part", 0, true},
        {"Surface-2.csv." + self + "-9." + here + ".part", 0, true},
        {"MinedBlocks.csv." + dead + "-0." + here + ".part", 0, false},
        {"S1.xlsx." + dead + "-2." + here + ".part", 0, false},
        {"S1_ReportFiles.csv." + dead + "-4." + here + ".part", 0, false},
        {"UltimatePitSurface.csv." + dead + "-5." + here + ".part", 0, false},
        {"AllBlocks.csv." + dead + "-0.part", 0, true},
        {"TopographySurface.csv." + alive + "-0.part", 2, true},
        {"AllBlocks.csv." + dead + "-1.part", 2, true},
        {"MinedBlocks.csv." + dead + "-03.part", 30, true},
        {"S1.xlsx." + dead + "-12.part", 400, true},
        {"Surface-3.csv." + dead + "-01.part", 30, true},
    };
    for (const auto& f : files) leaveFile(folder() + "/" + f.name, f.daysOld);
    exportResult(p, key());
    for (const auto& f : files) EXPECT_EQ(fs::exists(folder() + "/" + f.name), f.stays) << f.name;
}

TEST(PendingFileTest, ATemporaryNameTellsItsFileWriterAndHost)
{
    // The folder does not exist: making the object and asking for its temporary name must not need
    // it.
    const report::PendingFile pending("/nonexistent/S1.xlsx");
    const auto own = report::PendingFile::readName(fs::path(pending.tempPath()).filename().string());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->finalName, "S1.xlsx");
    EXPECT_EQ(own->writer, ::getpid());
    EXPECT_EQ(own->host, report::PendingFile::thisHost());
    EXPECT_EQ(report::PendingFile::thisHost().size(), 13u) << "host- and 8 hex digits";

    // Names taken apart from their end: host, then process and counter, and what is left is the
    // final name, which may hold dots itself. A name without the host part is not a temporary one,
    // nor is one whose host has capital or too few hex digits.
    const struct {
        const char* name;
        bool temporary;
        const char* finalName;
        long long writer;
        const char* host;
    } cases[] = {
        {"MinedBlocks.csv.42-0.host-0a1b2c3d.part", true, "MinedBlocks.csv", 42, "host-0a1b2c3d"},
        {"S1.xlsx.123-7.part", false, "", 0, ""},
        {"a.b~1234abcd.xlsx.5-1.host-ffffffff.part", true, "a.b~1234abcd.xlsx", 5, "host-ffffffff"},
        {"survey.2024-03.part", false, "", 0, ""},
        {"S1.xlsx.12-0.host-0A1B2C3D.part", false, "", 0, ""},
        {"S1.xlsx.12-0.host-abc.part", false, "", 0, ""},
        {"S1.xlsx.99999999999999999999-0.part", false, "", 0, ""},
        {"S1.xlsx.part", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = report::PendingFile::readName(c.name);
        ASSERT_EQ(bool(read), c.temporary);
        if (!read) {
            // Both functions have to agree on what is no temporary name, or the clean-up could
            // judge a file that readName refuses.
            EXPECT_FALSE(reportFileOfTemporary(c.name));
            continue;
        }
        EXPECT_EQ(read->finalName, c.finalName);
        EXPECT_EQ(read->writer, c.writer);
        EXPECT_EQ(read->host, c.host);
        EXPECT_EQ(reportFileOfTemporary(c.name), c.finalName);
    }
}

TEST(ReportFileNameTest, TheReportsOwnNamesAreKnown)
{
    // Besides the fixed names, the scenario's own workbook and list file count, and surfaces with
    // a number of any length.
    for (const char* name : {"S1.xlsx", "S1_ReportFiles.csv", "MinedBlocks.csv", "AllBlocks.csv", "TopographySurface.csv",
                             "UltimatePitSurface.csv", "Surface-1.csv", "Surface-120.csv"})
        EXPECT_TRUE(isReportFileName(name, "S1")) << name;
    // Near misses: another scenario's workbook, a surface without a number or with a letter in it,
    // an added ending, different case, and a temporary name, which has to be taken apart before
    // its final name can be known.
    for (const char* name : {"S2.xlsx", "S1.csv", "S1_Notes.csv", "Surface-.csv", "Surface-1a.csv", "Surface-1.csv.bak",
                             "survey", "minedblocks.csv", "S1.xlsx.12-0.part"})
        EXPECT_FALSE(isReportFileName(name, "S1")) << name;
}

TEST(PendingFileTest, TheWriterOfATemporaryFileIsReadFromItsName)
{
    // Leaves just the process id, or nothing where the name is not a temporary one, so that both
    // outcomes can be checked in one expression.
    const auto writerOf = [](const std::string& name) -> std::optional<long long> {
        const auto read = report::PendingFile::readName(name);
        return read ? std::optional<long long>(read->writer) : std::nullopt;
    };
    const report::PendingFile pending("/nonexistent/MinedBlocks.csv");
    EXPECT_EQ(writerOf(fs::path(pending.tempPath()).filename().string()), ::getpid());
    EXPECT_EQ(writerOf("S1.xlsx.123-7.host-0a1b2c3d.part"), 123);
    for (const char* other : {"MinedBlocks.csv", "notes.part", "notes.txt.12-x.part", ".12-0.part", "S1.xlsx.123-7.part"})
        EXPECT_FALSE(writerOf(other)) << other;
}

namespace {

// Part of the message of the exceptions expected below. It has to match the wording in the
// program, as the tests find it by search.
constexpr const char* kTaken = "already exists and was not made by this program";

/// The folders and files below `folder` (and it) that grant more than `file` (a file) or
/// `folderMode` (a folder) allow, or are links.
std::vector<std::string> showingMore(const std::string& folder, mode_t file, mode_t folderMode)
{
    std::vector<std::string> out;
    std::error_code ec;
    // A folder not yet made shows nothing. The progress callback below may ask before the export
    // has created it.
    if (!fs::exists(folder, ec)) return out;
    auto check = [&](const fs::path& at) {
        struct stat sb {};
        // lstat describes a link itself, where stat would describe its target. A name that is gone
        // by the time it is looked at is passed over.
        if (::lstat(at.c_str(), &sb) != 0) return;
        const mode_t allowed = S_ISDIR(sb.st_mode) ? folderMode : file;
        // Keeps the permission bits that go beyond the allowed ones. For a file allowed 0600, 0644
        // leaves 0044 and is listed, while 0400 leaves nothing: granting less is accepted.
        if (S_ISLNK(sb.st_mode) || (sb.st_mode & 0777 & ~allowed) != 0) out.push_back(at.string());
    };
    check(folder);
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) check(e.path());
    return out;
}

}  // namespace

// The result folders of a 600 project were 755 and its report files 644: anybody read
// every block's coordinates, period and destination from MinedBlocks.csv.
TEST_F(ExportResultTest, FilesRegressionTheResultOfAProjectShowsNobodyMoreThanTheProject)
{
    // Under this mask files would usually come out as 644 and folders as 755. The tighter modes
    // expected below therefore have to come from the project file's mode.
    const fixtures::Umask umask(022);
    build();
    const std::string project = dir.path() + "/mine/pit.h5", results = dir.path() + "/mine/Pit";
    struct Case {
        mode_t project, file, folder;
    };
    // A file gets the project's mode less the mask: 0660 without 022 is 0640. A folder
    // additionally gets the search bit wherever reading is allowed, so 0640 goes with 0750 and
    // 0600 with 0700.
    for (const Case& c : {Case{0600, 0600, 0700}, Case{0640, 0640, 0750}, Case{0644, 0644, 0755}, Case{0660, 0640, 0750}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << c.project);
        // Folders left from the previous case would keep their old mode; they have to be made anew
        // under this one.
        fs::remove_all(results);
        ASSERT_EQ(::chmod(project.c_str(), c.project), 0);
        // While it is written too: the files in the making.
        std::vector<std::string> whileWritten;
        ProgressCallbacks callbacks;
        // Looks at the folder at each progress call, which also catches a temporary file that is
        // open too widely until it gets its final name.
        callbacks.progress = [&](void*, double) {
            for (const std::string& more : showingMore(results, c.file, c.folder)) whileWritten.push_back(more);
        };
        exportResult(p, key(), &callbacks);
        EXPECT_EQ(whileWritten, std::vector<std::string>());
        EXPECT_EQ(showingMore(results, c.file, c.folder), std::vector<std::string>());
        // An exact comparison, since showingMore gives an upper bound and would accept folders
        // nobody can enter.
        for (const std::string& made : {results, results + "/Base", folder()})
            EXPECT_EQ(fixtures::permissionsOf(made.c_str()), c.folder) << made;
        ASSERT_EQ(filesBelow(folder()).size(), 7u);
        for (const std::string& name : filesBelow(folder()))
            EXPECT_EQ(fixtures::permissionsOf((folder() + "/" + name).c_str()), c.file) << name;
        // The desktop makes the folder before a run by the same rule.
        fs::remove_all(results);
        // Returns the folders it made, the outermost first, and takes the mode from the project
        // file named in the second argument.
        EXPECT_EQ(makeResultFolder(folder(), project), (std::vector<std::string>{results, results + "/Base", folder()}));
        EXPECT_EQ(showingMore(results, c.file, c.folder), std::vector<std::string>());
    }
}

// Names the report writers make, taken by a link to another of the planner's files: the
// file the link names stays as it was, and the name says what it is.
TEST(PendingFileTest, FilesRegressionALinkAtATemporaryNameIsNeverWrittenThrough)
{
    TempDir dir;
    const std::string notes = dir.write("notes.txt", "notes");
    struct Case {
        const char* name;
        std::function<void(report::PendingFile&)> write;
    };
    // The two ways a pending file is created: a CSV writer that opens the temporary name as a
    // file, and the private folder that the spreadsheet is written in.
    const std::vector<Case> cases{
        {"a CSV file",
         [](report::PendingFile& pending) {
             report::CsvOut out(pending, 0600);
             out.text("written");
             out.close();
         }},
        {"a spreadsheet", [](report::PendingFile& pending) { pending.createInFolder(0600); }},
    };
    for (const Case& c : cases) {
        // Once to an existing file, which must not be overwritten, and once to a missing one,
        // which must not come into being through the link.
        for (const std::string& to : {notes, dir.file("missing")}) {
            SCOPED_TRACE(std::string(c.name) + " -> " + to);
            std::string temporary;
            {
                report::PendingFile pending(dir.file("MinedBlocks.csv"));
                // The temporary name is known before anything is created under it, which lets the
                // test put the link there first.
                temporary = pending.tempPath();
                fs::create_symlink(to, temporary);
                try {
                    c.write(pending);
                    ADD_FAILURE() << "written through the link";
                } catch (const IException& e) {
                    EXPECT_NE(e.message().find(kTaken), std::string::npos) << e.message();
                }
            }
            // The pending object has been destroyed by now, so its own clean-up also has to leave
            // alone a name it did not create.
            EXPECT_TRUE(fs::is_symlink(temporary)) << "somebody else's name stays";
            EXPECT_EQ(slurp(notes), "notes");
            EXPECT_FALSE(fs::exists(dir.file("missing")));
            EXPECT_FALSE(fs::exists(dir.file("MinedBlocks.csv")));
            fs::remove(temporary);
        }
    }
}

// A link of another user put where a result folder goes is not followed: the report does
// not land in the folder it names. A link at a report's own name is replaced, not written
// through.
TEST_F(ExportResultTest, FilesRegressionALinkInTheResultPathIsNotFollowed)
{
    build();
    exportResult(p, key());
    const std::string notes = dir.write("notes.txt", "notes");
    fs::remove(folder() + "/MinedBlocks.csv");
    // The link takes the place of a report file from the first export, and the second one writes
    // that file again.
    fs::create_symlink(notes, folder() + "/MinedBlocks.csv");
    exportResult(p, key());
    EXPECT_EQ(slurp(notes), "notes");
    EXPECT_FALSE(fs::is_symlink(folder() + "/MinedBlocks.csv"));
    EXPECT_EQ(lines(slurp(folder() + "/MinedBlocks.csv")).size(), 11u);

    // The part above runs for any user. What follows needs the right to give a link to another
    // owner.
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user is made by the superuser";
    const std::string results = dir.path() + "/mine/Pit", elsewhere = dir.path() + "/elsewhere";
    fs::remove_all(results);
    fs::create_directory(elsewhere);
    fs::create_symlink(elsewhere, results);
    // lchown changes the owner of the link itself, while chown would follow it to the folder
    // behind.
    ASSERT_EQ(::lchown(results.c_str(), 65534, 65534), 0);
    try {
        exportResult(p, key());
        ADD_FAILURE() << "written through the link";
    } catch (const IException& e) {
        EXPECT_NE(e.message().find(kTaken), std::string::npos) << e.message();
        // The message has to name the path that is in the way, so that the user can find it.
        EXPECT_NE(e.message().find(results), std::string::npos) << e.message();
    }
    // The refusal has to come before any subfolder or file is made behind the link.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The spreadsheet of a killed export leaves its private folder; the next export removes
// it, as it removes the temporary files, and leaves a link of such a name alone.
TEST_F(ExportResultTest, TheFolderOfAKilledSpreadsheetIsRemoved)
{
    build();
    exportResult(p, key());
    const std::string here = "." + report::PendingFile::thisHost() + ".part";
    // The same name form as a temporary file, but this one is a folder with the unfinished
    // workbook in it, so removing it means removing its content too.
    const std::string left = folder() + "/S1.xlsx." + endedProcessId() + "-3" + here;
    fs::create_directory(left);
    leaveFile(left + "/S1.xlsx", 1);
    // Has the right form and the id of an ended process, so that it stays only because it is a
    // link. It points to the test's whole folder, which would be lost if the removal followed it.
    const std::string link = folder() + "/S1.xlsx." + endedProcessId() + "-4" + here;
    fs::create_symlink(dir.path(), link);
    exportResult(p, key());
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::is_symlink(link));
}

// A final name too long for a temporary name is cut in it; where the cut falls inside a
// character, the whole character goes, and the name stays valid UTF-8.
TEST(PendingFileTest, AShortenedNameIsNeverCutInsideACharacter)
{
    const std::string water = "\xE6\xB0\xB4";  // three bytes
    // Starts of 0, 1 and 2 bytes shift the three-byte characters, so that a cut at a fixed length
    // falls once on each position within a character.
    for (const std::string start : {"", "a", "ab"}) {
        std::string name = start;
        while (name.size() < 240) name += water;
        // The names are now 244, 245 and 246 bytes long: they fit a file name by themselves, but
        // not with the temporary ending added.
        name += ".csv";
        SCOPED_TRACE(name.size());
        const std::string shortened = report::PendingFile::nameInTemporary(name);
        EXPECT_TRUE(isValidUtf8(shortened)) << shortened;
        EXPECT_LT(shortened.size(), name.size());
        // The last 13 bytes are "~", eight hash characters and ".csv". The hash is taken of the
        // full name, so that long names with the same start stay apart after the cut, and the
        // extension is kept.
        EXPECT_EQ(shortened.substr(shortened.size() - 13), "~" + hashTag(name) + ".csv");
        const std::string kept = shortened.substr(0, shortened.size() - 13);
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << "the start of the name";
        // Room for the ending ".<pid>-<n>.<host>.part": the fixed characters with the 13 of the
        // host take 21 bytes, which leaves 20 digits for process id and counter together.
        EXPECT_LE(shortened.size() + 41, size_t(NAME_MAX));
        const report::PendingFile pending("/nonexistent/" + name);
        EXPECT_LE(fs::path(pending.tempPath()).filename().string().size(), size_t(NAME_MAX));
    }
}
