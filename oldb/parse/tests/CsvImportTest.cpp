// CSV block models through projects: parse, place into a model's grid, export, re-read.
#include "oldb/parse/tests/TestFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

using namespace oldb;
using namespace oldb::testing;

namespace {

/// A 3 x 2 x 2 grid of 10 x 10 x 5 m blocks from (0, 0, 0); rows in cell order, cell 4
/// (x 1, y 1, z 0) without a block.
std::string fixtureCsv(const std::string& eol = "\n")
{
    // Eight CSV columns make seven fields: "AU" and "AU {2}" are two columns of one field, and the
    // % before CU marks it as an average.
    std::string t = "X,Y,Z,%CU,ROCK,NAME,AU,AU {2}" + eol;
    // Values that a careless number conversion would change: 17 significant digits, the ends of
    // the double range, a negative zero and an empty cell, which reads as NaN.
    const char* cu[] = {"0.1", "1e-300", "123456.789012345", "", "0.30000000000000004", "2.5",
                        "-0", "7", "0.125", "1.7976931348623157e308", "3.14159"};
    // The second name holds a comma and doubled quotes and reads as a, "b"; the sixth has blanks
    // inside its quotes that must survive.
    const char* name[] = {"granite", "\"a, \"\"b\"\"\"", "porphyry", "x", "y", "\" padded \"", "z", "w", "v", "u", "t"};
    int row = 0;
    for (int cell = 0; cell < 12; ++cell) {
        // Skipping without counting a row shifts the rest by one: cell 5 is filled from row 4.
        if (cell == 4) continue;
        // x runs fastest, then y, then z: cell 7 gives ix 1, iy 0, iz 1 and so the centre 15, 5,
        // 7.5.
        int ix = cell % 3, iy = (cell / 3) % 2, iz = cell / 6;
        t += std::to_string(5 + 10 * ix) + "," + std::to_string(5 + 10 * iy) + "," + (iz ? "7.5" : "2.5") + "," +
             cu[row] + "," + std::to_string(row - 3) + "," + name[row] + "," + std::to_string(row * 0.5) + "," +
             std::to_string(row) + ".25" + eol;
        ++row;
    }
    return t;
}

// What the tests need of one import. Assigning {} to it drops the project handle, which the tests
// do before they reopen or erase the file.
struct Imported {
    P project;
    Id model = 0;
    std::vector<std::shared_ptr<IVariable>> parsed;
    std::vector<Id> ids;
};

Imported importFile(const TempDir& dir, const std::string& csv, const std::string& projectName = "p.h5")
{
    Imported r;
    r.parsed = parseCsvVariables(csv);
    Vector3v xyz = coordinateFields(r.parsed);
    auto grid = parseGrid(xyz);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns one.
    EXPECT_TRUE(grid);
    r.project = createProject(dir.file(projectName), "p");
    r.model = createModel(r.project, "m", grid);
    // The ids come in the order of the parsed fields, which the tests rely on: with the fixture,
    // ids[3] is CU and ids[4] is ROCK.
    r.ids = createVariables(r.project, r.model, xyz, r.parsed);
    updateProject(r.project);
    return r;
}

bool sameValue(const Data& a, const Data& b)
{
    // Values of different types never match, so an integer 1 is not the same as a double 1.0.
    if (a.index() != b.index()) return false;
    if (auto* x = std::get_if<double>(&a)) {
        double y = std::get<double>(b);
        // Comparing the bytes tells -0 from 0, which == would not; NaNs match whatever their bits.
        return (std::isnan(*x) && std::isnan(y)) || std::memcmp(x, &y, sizeof y) == 0;
    }
    return a == b;
}

/// Every field of `expected` has a field of the same name in `actual` with the same
/// data type, columns and values (doubles bit for bit).
void expectSameFields(const std::vector<std::shared_ptr<IVariable>>& expected,
                      const std::vector<std::shared_ptr<IVariable>>& actual, bool sameTypes)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (auto& e : expected) {
        VariableInfo ei = e->getInfo();
        auto a = byName(actual, ei.name);
        // An ASSERT in a helper leaves the helper only; the calling test is marked as failed but
        // goes on.
        ASSERT_TRUE(a);
        VariableInfo ai = a->getInfo();
        EXPECT_EQ(ei.dataType, ai.dataType) << ei.name;
        // The variable type travels in the header prefix, as in %CU, so a file exported without
        // prefixes cannot give it back.
        if (sameTypes) EXPECT_EQ(ei.type, ai.type) << ei.name;
        ASSERT_EQ(ei.nColumns, ai.nColumns) << ei.name;
        ASSERT_EQ(ei.nBlocks, ai.nBlocks) << ei.name;
        for (size_t k = 0; k < ei.nColumns; ++k) {
            auto ec = e->readColumn(k), ac = a->readColumn(k);
            for (size_t i = 0; i < ei.nBlocks; ++i)
                EXPECT_TRUE(sameValue(ec->getData(i), ac->getData(i))) << ei.name << " column " << k << " row " << i;
        }
    }
}

}  // namespace

TEST(CsvImport, ParsesOneFieldPerCsvFieldWithTypesAndLimits)
{
    TempDir dir;
    auto vars = parseCsvVariables(dir.write("m.csv", fixtureCsv()));
    std::vector<std::string> names;
    for (auto& v : vars) names.push_back(v->getInfo().name);
    EXPECT_EQ(names, (std::vector<std::string>{"X", "Y", "Z", "CU", "ROCK", "NAME", "AU"}));
    auto cu = byName(vars, "CU")->getInfo();
    EXPECT_EQ(cu.type, VariableType::AVERAGE);
    EXPECT_EQ(cu.dataType, DataType::DOUBLE);
    EXPECT_EQ(cu.nBlocks, 11u);
    EXPECT_EQ(byName(vars, "X")->getInfo().type, VariableType::X);
    EXPECT_EQ(byName(vars, "ROCK")->getInfo().dataType, DataType::INT);
    // A text field gets the type SKIP.
    EXPECT_EQ(byName(vars, "NAME")->getInfo().type, VariableType::SKIP);
    EXPECT_EQ(byName(vars, "AU")->getInfo().nColumns, 2u);
    auto rock = byName(vars, "ROCK")->readColumn(0);
    // ROCK is the row number less 3, so rows 0 to 10 give -3 to 7.
    EXPECT_EQ(std::get<int32_t>(rock->getMinData()), -3);
    EXPECT_EQ(std::get<int32_t>(rock->getMaxData()), 7);
    EXPECT_EQ(std::get<std::string>(byName(vars, "NAME")->readColumn(0)->getData(1)), "a, \"b\"");
}

TEST(CsvImport, PlacesRowsIntoTheirCellsAndMarksThemValid)
{
    TempDir dir;
    Imported r = importFile(dir, dir.write("m.csv", fixtureCsv()));
    auto model = r.project->getModel(r.model);
    GridInfo g = model->getGrid()->getInfo();
    EXPECT_EQ(g.sizes.x, 3u);
    EXPECT_EQ(g.sizes.y, 2u);
    EXPECT_EQ(g.sizes.z, 2u);
    EXPECT_EQ(r.ids.size(), r.parsed.size());
    // All cells but number 4 received a row.
    EXPECT_EQ(intsOf(*model->getVariable(IModel::IS_VALID_ID)->readColumn(0)),
              (std::vector<int32_t>{1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}));
    auto rock = intsOf(*model->getVariable(r.ids[4])->readColumn(0));
    // An integer column has no NaN, so the cell without a block holds 0, just like cell 3, whose
    // row really says 0. Only the valid flag tells them apart.
    EXPECT_EQ(rock, (std::vector<int32_t>{-3, -2, -1, 0, 0, 1, 2, 3, 4, 5, 6, 7}));
    auto cu = doublesOf(*model->getVariable(r.ids[3])->readColumn(0));
    EXPECT_TRUE(std::isnan(cu[4]));  // no block
    EXPECT_TRUE(std::isnan(cu[3]));  // empty cell
    EXPECT_EQ(cu[2], 123456.789012345);

    // Reopened from the file, the model holds the same.
    std::string path = r.project->getInfo().filePath;
    // Drops the handle first, so that the values below come from the file and not from the open
    // project.
    r = {};
    auto p = readProject(path);
    auto m = p->getModel(p->getModelIds().front());
    EXPECT_EQ(intsOf(*m->getVariable(IModel::IS_VALID_ID)->readColumn(0))[4], 0);
    // The seven fields and isValid.
    EXPECT_EQ(m->getVariableIds().size(), 8u);
}

TEST(CsvImport, RowsInCellOrderMakeEveryCellValid)
{
    TempDir dir;
    // Two x and two y positions at a single z: four cells, four rows, x running fastest.
    Imported r = importFile(dir, dir.write("o.csv", "X,Y,Z,Cu\n5,5,5,1\n15,5,5,2\n5,15,5,3\n15,15,5,4.5\n"));
    auto model = r.project->getModel(r.model);
    ASSERT_EQ(model->getGrid()->get3DSize(), 4u);
    EXPECT_EQ(intsOf(*model->getVariable(IModel::IS_VALID_ID)->readColumn(0)), (std::vector<int32_t>{1, 1, 1, 1}));
    std::string path = r.project->getInfo().filePath;
    // The flags are checked once more after reopening, so that they are known to be stored and not
    // only held in memory.
    r = {};
    auto p = readProject(path);
    auto m = p->getModel(p->getModelIds().front());
    EXPECT_EQ(intsOf(*m->getVariable(IModel::IS_VALID_ID)->readColumn(0)), (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST(CsvImport, RoundTripsEveryValueThroughAProject)
{
    TempDir dir;
    for (bool prefixes : {false, true}) {
        for (const char* eol : {"\n", "\r\n"}) {
            // The file starts with a UTF-8 byte order mark. If it stayed in the first header, that
            // field would not be named X and the import would miss a coordinate.
            Imported r = importFile(dir, dir.write("m.csv", "\xEF\xBB\xBF" + fixtureCsv(eol)), "rt.h5");
            std::string out = dir.file("sub/out.csv");
            std::filesystem::create_directories(dir.file("sub"));
            exportModelToCsv(r.project, r.model, out, ModelCsvExportSettings(prefixes));
            auto again = parseCsvVariables(out);
            // The types are compared only when the export wrote prefixes.
            expectSameFields(r.parsed, again, prefixes);
            // The project is let go before its file is erased, and the next round creates the same
            // name again.
            r = {};
            eraseProject(dir.file("rt.h5"));
        }
    }
}

TEST(CsvImport, ExportOfAModelWithoutCoordinateFieldsWritesCentroids)
{
    TempDir dir;
    auto p = createProject(dir.file("c.h5"), "c");
    Id m = createModel(p, "m", createGrid(GridInfo(0.0, {10, 10, 5}, {0, 0, 0}, {2, 1, 1})));
    auto model = p->getModel(m);
    VariableInfo info;
    // The variable keeps its default type and is no coordinate, so the export has to work out X, Y
    // and Z from the grid.
    info.name = "V";
    info.dataType = DataType::DOUBLE;
    model->createVariable(createDetachedVariable(info, {createColumn(std::vector<double>{1.5, 2.5})}));
    auto valid = model->getVariable(IModel::IS_VALID_ID);
    // Only the second block is valid, so the export should have one row.
    valid->pushColumn(0, createColumn(std::vector<int32_t>{0, 1}));
    exportModelToCsv(p, m, dir.file("c.csv"));
    std::ifstream in(dir.file("c.csv"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cell 1 spans x 10 to 20, y 0 to 10 and z 0 to 5, hence the centre 15, 5, 2.5.
    EXPECT_EQ(text, "X,Y,Z,V\n15,5,2.5,2.5\n");
}

TEST(CsvImport, BadFilesGiveClearErrorsWithTheirCode)
{
    struct Case {
        const char* what;
        std::string text;
        int code;
        const char* inMessage;
    };
    const Case cases[] = {
        {"ragged row", "X,Y,Z,V\n5,5,5,1\n5,15,5\n", 7, "Line 3"},
        {"semicolons", "X;Y;Z;V\n5;5;5;1\n", 7, ";"},
        {"unclosed quote", "X,Y,Z,V\n5,5,5,\"abc\n", 7, "Line 2"},
        {"quote inside a cell", "X,Y,Z,V\n5,5,5,a\"b\n", 7, "Line 2"},
        {"text in a numeric field", "X,Y,Z,%V\n5,5,5,1\n5,15,5,abc\n", 7, "Line 3"},
        {"infinity", "X,Y,Z,V\n5,5,5,inf\n", 7, "Line 2"},
        {"duplicate headers", "X,Y,Z,V,V\n5,5,5,1,2\n", 7, "V"},
        {"empty file", "", 7, ""},
        {"header only", "X,Y,Z,V\n", 7, ""},
        {"UTF-16", std::string("\xFF\xFEX\0,\0", 6), 7, ""},
    };
    TempDir dir;
    for (auto& c : cases) {
        try {
            parseCsvVariables(dir.write("bad.csv", c.text));
            // Reached only if the parser did not throw.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), c.code) << c.what << ": " << e.message();
            EXPECT_NE(e.message().find(c.inMessage), std::string::npos) << c.what << ": " << e.message();
        }
    }
    try {
        parseCsvVariables(dir.file("missing.csv"));
        ADD_FAILURE() << "missing file read";
    } catch (const IException& e) {
        // A file that cannot be opened has another code than one with bad content.
        EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
    }
}

TEST(CsvImport, RowsOffTheGridOrInOneCellLeaveTheModelUnchanged)
{
    struct Case {
        const char* what;
        std::string rows;
        const char* inMessage;
    };
    // The grid has two cells with centres at x 5 and 15. x 45 lies beyond it and x 10 on the
    // border between the two. The number looked for is that of the offending data row, not
    // counting the header.
    const Case cases[] = {
        {"off the grid", "5,5,2.5,1\n45,5,2.5,2\n", "2"},
        {"two rows in one cell", "5,5,2.5,1\n15,5,2.5,2\n5,5,2.5,3\n", "3"},
        {"half a block off", "5,5,2.5,1\n10,5,2.5,2\n", "2"},
        {"missing coordinate", "5,5,2.5,1\n,5,2.5,2\n", "2"},
    };
    TempDir dir;
    auto p = createProject(dir.file("u.h5"), "u");
    Id m = createModel(p, "m", createGrid(GridInfo(0.0, {10, 10, 5}, {0, 0, 0}, {2, 1, 1})));
    auto model = p->getModel(m);
    for (auto& c : cases) {
        // Parsing must succeed for these rows; it is only placing them into the grid that fails.
        auto vars = parseCsvVariables(dir.write("u.csv", "X,Y,Z,V\n" + c.rows));
        try {
            createVariables(p, m, coordinateFields(vars), vars);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::PARSE) << c.what;
            EXPECT_NE(e.message().find(c.inMessage), std::string::npos) << c.what << ": " << e.message();
        }
        // All cases share one model, so anything a failed import left behind would show here.
        EXPECT_EQ(model->getVariableIds(), std::vector<Id>{IModel::IS_VALID_ID}) << c.what;
        EXPECT_EQ(intsOf(*model->getVariable(IModel::IS_VALID_ID)->readColumn(0)), (std::vector<int32_t>{0, 0}));
    }
}

TEST(CsvImport, OneBlockAlongAnAxisMakesAFlatGrid)
{
    TempDir dir;
    // All rows have z 100, so there is no spacing to derive a block height from; the grid must
    // still come out one block high.
    Imported r = importFile(dir, dir.write("flat.csv", "X,Y,Z,V\n5,5,100,1\n15,5,100,2\n25,5,100,3\n"));
    GridInfo g = r.project->getModel(r.model)->getGrid()->getInfo();
    EXPECT_EQ(g.sizes.x, 3u);
    EXPECT_EQ(g.sizes.y, 1u);
    EXPECT_EQ(g.sizes.z, 1u);
    // V holds whole numbers only and is therefore stored as integers; it is the fourth field,
    // after X, Y and Z.
    EXPECT_EQ(intsOf(*r.project->getModel(r.model)->getVariable(r.ids[3])->readColumn(0)),
              (std::vector<int32_t>{1, 2, 3}));
}

TEST(CsvImport, AbortGivesCode9AndLeavesTheProjectAsItWas)
{
    TempDir dir;
    std::string csv = dir.write("m.csv", fixtureCsv());
    // A larger number lets the parser get further before it is told to stop.
    for (int after : {0, 1, 3}) {
        AbortAfter a{after};
        ProgressCallbacks cb = a.callbacks();
        try {
            parseCsvVariables(csv, &cb);
            ADD_FAILURE() << "parse not aborted after " << after;
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::ABORTED);
        }
    }

    auto vars = parseCsvVariables(csv);
    auto p = createProject(dir.file("a.h5"), "a");
    Id m = createModel(p, "m", parseGrid(coordinateFields(vars)));
    auto model = p->getModel(m);
    for (int after : {0, 2, 4, 6}) {
        AbortAfter a{after};
        ProgressCallbacks cb = a.callbacks();
        try {
            createVariables(p, m, coordinateFields(vars), vars, &cb);
            ADD_FAILURE() << "creation not aborted after " << after;
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::ABORTED);
        }
        // Checked after each stop, on the same model, so the next attempt starts from an empty
        // one.
        EXPECT_EQ(model->getVariableIds(), std::vector<Id>{IModel::IS_VALID_ID});
        for (int f : intsOf(*model->getVariable(IModel::IS_VALID_ID)->readColumn(0))) EXPECT_EQ(f, 0);
    }

    // The same import now goes through, which shows that the stopped ones did not block the model.
    createVariables(p, m, coordinateFields(vars), vars);
    AbortAfter a{1};
    ProgressCallbacks cb = a.callbacks();
    std::string out = dir.file("aborted.csv");
    // EXPECT_THROW wants the exception to leave the statement, so the inner handler checks the
    // code and throws it on.
    EXPECT_THROW(
        {
            try {
                exportModelToCsv(p, m, out, {}, &cb);
            } catch (const IException& e) {
                EXPECT_EQ(e.code(), ErrorCode::ABORTED);
                throw;
            }
        },
        IException);
    // A stopped export must not leave half a file under the name asked for.
    EXPECT_FALSE(std::filesystem::exists(out));
}

/// The model holds "isValid" only, all 0: an import that failed or stopped left nothing.
void expectUntouched(IModel& model)
{
    EXPECT_EQ(model.getVariableIds(), std::vector<Id>{IModel::IS_VALID_ID});
    for (int f : intsOf(*model.getVariable(IModel::IS_VALID_ID)->readColumn(0))) EXPECT_EQ(f, 0);
}

/// A full 20 x 20 x 20 grid of 1 m blocks with two fields, rows in cell order.
std::string cubeCsv()
{
    // Row 423 has x 3, y 1 and z 1 and reads "3.5,1.5,1.5,35.125,3". CU and ROCK repeat every 97
    // and 7 rows, not in step with the 20 cells of a side, so a misplaced row tends to show.
    std::string t = "X,Y,Z,CU,ROCK\n";
    for (int i = 0; i < 8000; ++i)
        t += std::to_string(i % 20) + ".5," + std::to_string(i / 20 % 20) + ".5," + std::to_string(i / 400) + ".5," +
             std::to_string(i % 97) + ".125," + std::to_string(i % 7) + "\n";
    return t;
}

uint64_t journalBytes(const std::string& project)
{
    // With the error code a missing journal counts as 0 bytes instead of throwing.
    std::error_code ec;
    auto n = std::filesystem::file_size(project + ".journal", ec);
    return ec ? 0 : n;
}

TEST(CsvImport, AnImportIsWrittenOnceStraightIntoTheFileWhenAFoldIsDue)
{
    // The values go into a new file (the journal then goes too), into the journal, or
    // nowhere: the import fails with code 2 and changes nothing, its journal no larger.
    enum class Into { File, Journal, Nothing };
    constexpr const char* kValuesOnly = "values";  // room for the values, not the record naming them
    struct Case {
        const char* what;
        bool large;
        const char* freeBytes;     ///< "" for the disk as it is
        const char* journalLimit;  ///< "" for no limit, or kValuesOnly
        Into into;
    };
    const Case cases[] = {
        {"values beyond the file's size: a new file", true, "", "", Into::File},
        {"no room for a new file: the journal", true, "4096", "", Into::Journal},
        {"a few values: the journal", false, "", "", Into::Journal},
        {"neither file nor journal has room", true, "4096", "1000", Into::Nothing},
        {"the journal takes the values but not the record naming them", true, "4096", kValuesOnly, Into::Nothing},
    };
    // A fold is due once the journal outgrows the file (no minimum, for small tests).
    ScopedEnv fold("OLDB_FOLD_BYTES", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto vars = parseCsvVariables(dir.write("m.csv", c.large ? cubeCsv() : fixtureCsv()));
        const std::string path = dir.file("p.h5");
        // What the import adds to the journal of a twin project; its last record names the values.
        auto importedBytes = [&] {
            const std::string twin = dir.file("twin.h5");
            auto p = createProject(twin, "p");
            Id m = createModel(p, "m", parseGrid(coordinateFields(vars)));
            const uint64_t before = journalBytes(twin);
            // Optional, so that the variable is set only for cases that ask for it, and only after
            // the project and the model exist.
            std::optional<ScopedEnv> full;
            if (*c.freeBytes) full.emplace("OLDB_TEST_FREE_BYTES", c.freeBytes);
            createVariables(p, m, coordinateFields(vars), vars);
            // The growth covers the values and the record that names them, without what creating
            // the project and model had written.
            const uint64_t grown = journalBytes(twin) - before;
            EXPECT_GT(grown, 1000u) << "the values did not go into the journal";
            return grown;
        };
        {
            std::string limit = c.journalLimit;
            // The twin is measured before the real project is made; its setting for free space
            // ends with the call.
            const uint64_t grown = limit == kValuesOnly ? importedBytes() : 0;
            auto p = createProject(path, "p");
            Id m = createModel(p, "m", parseGrid(coordinateFields(vars)));
            const uint64_t before = journalBytes(path);
            // One byte less than the whole import needs: with 500 bytes before and 90,000 added,
            // the limit is 90,499. The values fit, the last record does not.
            if (limit == kValuesOnly) limit = std::to_string(before + grown - 1);
            std::optional<ScopedEnv> full, journalFull;
            // Set only now, so that the limits meet the import and not the creation of the project
            // and the model.
            if (*c.freeBytes) full.emplace("OLDB_TEST_FREE_BYTES", c.freeBytes);
            if (!limit.empty()) journalFull.emplace("OLDB_TEST_JOURNAL_LIMIT", limit);
            try {
                createVariables(p, m, coordinateFields(vars), vars);
                // Reached only when the import succeeded, which a case expecting Nothing must not
                // do.
                EXPECT_NE(c.into, Into::Nothing);
            } catch (const IException& e) {
                EXPECT_EQ(c.into, Into::Nothing) << e.message();
                EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
                // Looks at the model still open in memory; the file is read again further down.
                expectUntouched(*p->getModel(m));
            }
            const uint64_t after = journalBytes(path);
            if (c.into == Into::File) EXPECT_FALSE(std::filesystem::exists(path + ".journal"));
            // More than 1000 bytes, so that a small record alone does not pass for the values.
            if (c.into == Into::Journal) EXPECT_GT(after, before + 1000);
            if (c.into == Into::Nothing) EXPECT_EQ(after, before);
        }
        // The project above went out of scope with its block, so this reads what really reached
        // the disk.
        P again = readProject(path);
        auto model = again->getModel(again->getModelIds().front());
        if (c.into == Into::Nothing) {
            expectUntouched(*model);
            continue;
        }
        std::vector<std::shared_ptr<IVariable>> stored;
        for (Id id : model->getVariableIds())
            if (id != IModel::IS_VALID_ID) stored.push_back(model->getVariable(id));
        // The small fixture has 11 rows for 12 cells, so its stored columns are longer than the
        // parsed ones and cannot be compared this way.
        if (c.large) expectSameFields(vars, stored, true);  // rows in cell order: the same columns
        auto flags = intsOf(*model->getVariable(IModel::IS_VALID_ID)->readColumn(0));
        // One valid cell per row: 8000 for the cube and 11 for the fixture.
        EXPECT_EQ(size_t(std::count(flags.begin(), flags.end(), 1)), vars[0]->getInfo().nBlocks);
        EXPECT_EQ(stored.size(), vars.size());
    }
}

TEST(CsvImport, RowsOfAFullGridInAnyOrderLandInTheirCells)
{
    // In cell order the parsed columns are stored as they are; in any other order each
    // value is placed. Both give the same model.
    TempDir dir;
    const std::string inOrder = cubeCsv();
    const std::string header = inOrder.substr(0, inOrder.find('\n') + 1);
    std::vector<std::string> rows;
    for (size_t at = header.size(); at < inOrder.size();) {
        // The cube text ends with a line end, so find() succeeds for each row; the + 1 keeps the
        // line end with its row.
        const size_t end = inOrder.find('\n', at) + 1;
        rows.push_back(inOrder.substr(at, end - at));
        at = end;
    }
    std::string reversed = header;
    // The row of the last cell comes first, so the rows cannot be stored as they stand.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) reversed += *it;
    Imported a = importFile(dir, dir.write("a.csv", inOrder), "a.h5");
    Imported b = importFile(dir, dir.write("b.csv", reversed), "b.h5");
    auto ma = a.project->getModel(a.model), mb = b.project->getModel(b.model);
    ASSERT_EQ(ma->getVariableIds().size(), mb->getVariableIds().size());
    // Compares the stored fields cell by cell; the ids of the two projects are looked up
    // separately and need not be equal.
    for (size_t k = 0; k < a.ids.size(); ++k) {
        auto ca = ma->getVariable(a.ids[k])->readColumn(0), cb = mb->getVariable(b.ids[k])->readColumn(0);
        ASSERT_EQ(ca->getInfo().size, cb->getInfo().size);
        for (size_t i = 0; i < ca->getInfo().size; ++i)
            ASSERT_TRUE(sameValue(ca->getData(i), cb->getData(i))) << "field " << k << " cell " << i;
    }
}

TEST(CsvImport, AStopWhileTheImportIsWrittenIntoANewFileLeavesTheProjectAsItWas)
{
    // With no minimum size, the import of the cube goes into a new file, which is the path to be
    // stopped here.
    ScopedEnv fold("OLDB_FOLD_BYTES", "1");
    TempDir dir;
    auto vars = parseCsvVariables(dir.write("m.csv", cubeCsv()));
    const std::string path = dir.file("p.h5");
    auto p = createProject(path, "p");
    Id m = createModel(p, "m", parseGrid(coordinateFields(vars)));
    // Stops at every question in turn, the last ones while columns are written.
    for (int after = 0;; ++after) {
        // Ends the test if the import goes on asking without ever finishing; the normal way out is
        // the break after a full import.
        ASSERT_LT(after, 1000) << "the import never finished";
        AbortAfter a{after};
        ProgressCallbacks cb = a.callbacks();
        try {
            createVariables(p, m, coordinateFields(vars), vars, &cb);
            break;
        } catch (const IException& e) {
            ASSERT_EQ(e.code(), ErrorCode::ABORTED);
            expectUntouched(*p->getModel(m));
            // A stopped write must also take its temporary file away, not just leave the model
            // alone.
            for (auto& e : std::filesystem::directory_iterator(dir.path()))
                EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
        }
    }
    // The first import that was not stopped holds all fields and isValid, after many stopped
    // attempts on the same model.
    EXPECT_EQ(p->getModel(m)->getVariableIds().size(), vars.size() + 1);
}

TEST(CsvImport, ProgressRisesToOneWithStatusTexts)
{
    TempDir dir;
    std::string csv = dir.write("m.csv", fixtureCsv());
    struct Seen {
        std::vector<double> values;
        std::vector<std::string> texts;
    } seen;
    ProgressCallbacks cb;
    // The callbacks capture nothing and reach the lists through the context pointer, so seen must
    // outlive the three calls below.
    cb.context = &seen;
    cb.progress = [](void* c, double v) { static_cast<Seen*>(c)->values.push_back(v); };
    cb.info = [](void* c, const std::string& t) { static_cast<Seen*>(c)->texts.push_back(t); };
    auto vars = parseCsvVariables(csv, &cb);
    auto p = createProject(dir.file("g.h5"), "g");
    Id m = createModel(p, "m", parseGrid(coordinateFields(vars)));
    createVariables(p, m, coordinateFields(vars), vars, &cb);
    exportModelToCsv(p, m, dir.file("g.csv"), {}, &cb);
    ASSERT_FALSE(seen.values.empty());
    // Parsing, creation and export share one list, so only the range of each value and the final 1
    // are checked.
    for (double v : seen.values) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    EXPECT_DOUBLE_EQ(seen.values.back(), 1.0);
    EXPECT_FALSE(seen.texts.empty());
}

TEST(CsvImport, ParseVariableTypeConvertsDataTypeAndUnit)
{
    TempDir dir;
    // N has whole numbers and is read as INT, R as DOUBLE and T as text, so each conversion starts
    // from another type.
    auto vars = parseCsvVariables(dir.write("t.csv", "X,Y,Z,N,R,T\n5,5,5,3,1.6,a\n15,5,5,4,2.4,b\n"));
    auto avg = parseVariableType(byName(vars, "N"), VariableType::AVERAGE);
    EXPECT_EQ(avg->getInfo().type, VariableType::AVERAGE);
    EXPECT_EQ(avg->getInfo().dataType, DataType::DOUBLE);
    EXPECT_EQ(avg->getInfo().unit, VariableUnit::PERCENT);
    // The numbers are taken over as they are; the unit becomes percent without scaling.
    EXPECT_EQ(doublesOf(*avg->readColumn(0)), (std::vector<double>{3, 4}));
    auto dest = parseVariableType(byName(vars, "R"), VariableType::PREDEFINED_DESTINATIONS);
    EXPECT_EQ(dest->getInfo().dataType, DataType::INT);
    // Rounded to the nearest integer: 1.6 and 2.4 both give 2, where cutting off the decimals
    // would give 1 and 2.
    EXPECT_EQ(intsOf(*dest->readColumn(0)), (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(byName(vars, "R")->getInfo().dataType, DataType::DOUBLE);  // the original is untouched
    auto other = parseVariableType(byName(vars, "T"), VariableType::OTHER);
    EXPECT_EQ(other->getInfo().dataType, DataType::STRING);
    try {
        // Text has no numeric value, so the conversion must be refused, with the field's name in
        // the message.
        parseVariableType(byName(vars, "T"), VariableType::AVERAGE);
        ADD_FAILURE() << "text became an average";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::INVALID_ARGUMENT);
        EXPECT_NE(e.message().find("T"), std::string::npos);
    }
}
