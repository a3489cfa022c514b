/*
 * Exercises the CSV block model reader, mostly on texts held in memory and, towards the end, on
 * real files that change during the read, are missing or are no regular files. Small helpers carry
 * the tests: one reads a text with a chosen thread count, one turns a thrown IException into its
 * message and code, and one flattens a whole result into a string so that two reads compare in one
 * assertion. The parallel and piecewise tests mostly take a one-thread read as the reference and
 * demand that thread count and piece size make no difference. The tests on changing files act from
 * inside the progress callbacks, which lets them alter the file after it is opened and before the
 * read is over.
 */
#include "oldb/parse/CsvReader.h"

#include "oldb/tests/TempProject.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

using namespace oldb;

namespace {

// Every option but the thread count keeps its default, and no callbacks are passed. A refused text
// leaves as the reader's own exception, which errorOf and the parallel test rely on.
CsvModel read(const std::string& text, unsigned threads = 1)
{
    CsvReadOptions o;
    o.threads = threads;
    return readCsvModelText(text, nullptr, o);
}

// When the read succeeds, `*code` stays untouched and the placeholder text comes back, so a case
// that should have been refused fails on the message comparison. Only IException is caught; any
// other exception goes on to the calling test and fails it.
std::string errorOf(const std::string& text, int* code = nullptr)
{
    try {
        read(text);
    } catch (const IException& e) {
        if (code) *code = e.code();
        return e.message();
    }
    return "(no error)";
}

// The reference points into `m`, so the model must outlive it: pass a named model, not a
// temporary. A missing name throws instead of returning a dummy, which ends the calling test at
// once. Names are compared as the reader stores them, that is, without their type prefix.
const CsvField& field(const CsvModel& m, const std::string& name)
{
    for (const auto& f : m.fields)
        if (f.name == name) return f;
    throw std::runtime_error("no field " + name);
}

}  // namespace

TEST(CsvReader, GuessesCoordinatesTypesAndDataTypes)
{
    // The data type follows the values and the variable type follows the name. Code holds only 1
    // and 2 and becomes INT, while X holds whole numbers too but must stay DOUBLE because it is a
    // coordinate. Rock holds text and ends as SKIP without any warning.
    CsvModel m = read("X,Y,Z,Cu,Code,Rock\n"
                      "10,20,5,0.5,1,ox\n"
                      "20,20,5,1.25,2,sulf\n");
    ASSERT_EQ(m.fields.size(), 6u);
    EXPECT_EQ(m.blockCount, 2u);
    EXPECT_EQ(m.fields[0].type, VariableType::X);
    EXPECT_EQ(m.fields[1].type, VariableType::Y);
    EXPECT_EQ(m.fields[2].type, VariableType::Z);
    EXPECT_EQ(m.fields[0].dataType, DataType::DOUBLE);  // coordinates need doubles
    EXPECT_EQ(m.fields[0].unit, VariableUnit::METER);
    EXPECT_EQ(field(m, "Cu").type, VariableType::OTHER);
    EXPECT_EQ(field(m, "Cu").dataType, DataType::DOUBLE);
    EXPECT_EQ(field(m, "Code").dataType, DataType::INT);
    EXPECT_EQ(field(m, "Code").columns[0].ints, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(field(m, "Rock").type, VariableType::SKIP);
    EXPECT_EQ(field(m, "Rock").dataType, DataType::STRING);
    EXPECT_EQ(field(m, "Rock").columns[0].strings, (std::vector<std::string>{"ox", "sulf"}));
    // std::get throws when the variant holds another type, so these lines also check that the
    // limits have the data type of their column: double for Cu, int32_t for Code.
    EXPECT_EQ(std::get<double>(field(m, "Cu").columns[0].min), 0.5);
    EXPECT_EQ(std::get<double>(field(m, "Cu").columns[0].max), 1.25);
    EXPECT_EQ(std::get<int32_t>(field(m, "Code").columns[0].max), 2);
    EXPECT_TRUE(m.warnings.empty());
}

// The counterpart of the refused semicolon headers further down: here commas separate the names,
// and the one semicolon belongs to a quoted name.
TEST(CsvReader, AcceptsASemicolonInsideOneName)
{
    CsvModel m = read("X,Y,Z,\"a;b\"\n1,2,3,4\n");
    EXPECT_EQ(m.fields[3].name, "a;b");
}

TEST(CsvReader, RecognisesCoordinateNamesOncePerAxis)
{
    // The names differ in case on purpose. Both `east` and `xc` name the X axis; the first one
    // takes it.
    CsvModel m = read("east,North,ELEV,xc,v\n1,2,3,4,5\n");
    EXPECT_EQ(m.fields[0].type, VariableType::X);
    EXPECT_EQ(m.fields[1].type, VariableType::Y);
    EXPECT_EQ(m.fields[2].type, VariableType::Z);
    EXPECT_EQ(m.fields[3].type, VariableType::OTHER);  // a second X stays an ordinary field
}

TEST(CsvReader, PrefixesSetTheTypeAndAreStripped)
{
    // The expected name has lost exactly one character: `--x` becomes `-x`, so only the first sign
    // counts as a prefix.
    struct Case {
        const char* header;
        const char* name;
        VariableType type;
        VariableUnit unit;
    } cases[] = {
        {"$Value", "Value", VariableType::ECONOMIC, VariableUnit::MONEY},
        {"%Cu", "Cu", VariableType::AVERAGE, VariableUnit::PERCENT},
        {"@Dens", "Dens", VariableType::DENSITY, VariableUnit::TONNAGE_PER_CUBIC_METER},
        {"*Rec", "Rec", VariableType::RECOVERY, VariableUnit::PERCENT},
        {"/Slope", "Slope", VariableType::SLOPE, VariableUnit::DEGREE},
        {"#Tons", "Tons", VariableType::SUM, VariableUnit::UNDEFINED},
        {"+Dest", "Dest", VariableType::PREDEFINED_DESTINATIONS, VariableUnit::DESTINATION_INDEX},
        {"!Note", "Note", VariableType::SKIP, VariableUnit::UNDEFINED},
        {"-Other", "Other", VariableType::OTHER, VariableUnit::UNDEFINED},
        {"--x", "-x", VariableType::OTHER, VariableUnit::UNDEFINED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The prefixed column comes second, so its field has index 1. Its single value 2 is a
        // whole number, so no type in the table has a reason to refuse it, and the type seen comes
        // from the prefix alone.
        CsvModel m = read(std::string("X,") + c.header + "\n1,2\n");
        ASSERT_EQ(m.fields.size(), 2u);
        EXPECT_EQ(m.fields[1].name, c.name);
        EXPECT_EQ(m.fields[1].type, c.type);
        EXPECT_TRUE(m.fields[1].typeFromPrefix);
        EXPECT_EQ(m.fields[1].unit, c.unit);
    }
}

// All values are whole, so without prefixes the three columns would be read as INT. `$` and `%`
// force DOUBLE, and only `+` keeps the integers.
TEST(CsvReader, PrefixedTypesTakeTheirDataType)
{
    CsvModel m = read("$Value,+Dest,%Cu\n1,2,3\n4,5,6\n");
    EXPECT_EQ(m.fields[0].dataType, DataType::DOUBLE);
    EXPECT_EQ(m.fields[0].columns[0].doubles, (std::vector<double>{1, 4}));
    EXPECT_EQ(m.fields[1].dataType, DataType::INT);
    EXPECT_EQ(m.fields[2].dataType, DataType::DOUBLE);
}

// 3000000000 lies above the largest int32_t, 2147483647, while `+` needs integers. The reader does
// not refuse the file: it keeps the value as a double, gives up the type and says so in one
// warning.
TEST(CsvReader, PrefixedTypeThatCannotHoldTheValuesBecomesSkip)
{
    CsvModel m = read("X,+Dest\n1,3000000000\n");
    EXPECT_EQ(m.fields[1].type, VariableType::SKIP);
    EXPECT_EQ(m.fields[1].dataType, DataType::DOUBLE);
    ASSERT_EQ(m.warnings.size(), 1u);
    EXPECT_EQ(m.warnings[0], "The field 'Dest' holds values outside the integer range and cannot "
                             "become Predefined destinations. It is read as Skip.");
}

TEST(CsvReader, GroupsSimulationColumnsIntoOneField)
{
    // Columns 1, 3 and 4 form one field although Au stands between them and the last one lacks the
    // prefix. The group sits where its first column stood, so Au, third in the header, is also the
    // third field, and `csvColumns` keeps the way back to the file.
    CsvModel m = read("X,%Cu,Au,%Cu {2},Cu {3}\n1,0.1,5,0.2,0.3\n2,0.4,6,0.5,0.6\n");
    ASSERT_EQ(m.fields.size(), 3u);
    const CsvField& cu = m.fields[1];
    EXPECT_EQ(cu.name, "Cu");
    EXPECT_EQ(cu.type, VariableType::AVERAGE);
    EXPECT_EQ(cu.csvColumns, (std::vector<size_t>{1, 3, 4}));
    ASSERT_EQ(cu.columns.size(), 3u);
    EXPECT_EQ(cu.columns[2].doubles, (std::vector<double>{0.3, 0.6}));
    EXPECT_EQ(m.fields[2].name, "Au");
    EXPECT_EQ(m.fields[2].dataType, DataType::INT);
}

// `Cu {2}` comes before `Cu`, and `Au {1}` has no `Au` at all. A number in braces joins a group
// only when the plain name has already been seen; otherwise the braces stay part of the name.
TEST(CsvReader, SimulationNamesWithoutAnEarlierBaseAreFieldsOfTheirOwn)
{
    CsvModel m = read("Cu {2},Cu,Au {1}\n1,2,3\n");
    ASSERT_EQ(m.fields.size(), 3u);
    EXPECT_EQ(m.fields[0].name, "Cu {2}");
    EXPECT_EQ(m.fields[1].name, "Cu");
    EXPECT_EQ(m.fields[2].name, "Au {1}");
}

// On its own, the column `g` with 1 and 2 would be INT. The 1.5 in `g {2}` makes the whole group
// DOUBLE, so all columns of a field share one data type and the whole numbers land in `doubles`.
TEST(CsvReader, GroupOfIntegerAndDecimalColumnsIsDecimal)
{
    CsvModel m = read("g,g {2}\n1,1.5\n2,3\n");
    ASSERT_EQ(m.fields.size(), 1u);
    EXPECT_EQ(m.fields[0].dataType, DataType::DOUBLE);
    EXPECT_EQ(m.fields[0].columns[0].dataType, DataType::DOUBLE);
    EXPECT_EQ(m.fields[0].columns[0].doubles, (std::vector<double>{1, 2}));
}

TEST(CsvReader, LineEndsAndByteOrderMarkDoNotChangeTheResult)
{
    // The quoted 7 is the last cell, so a closing quote is followed in turn by LF, CRLF, CR and
    // the plain end of the text.
    const std::string lf = "X,Y,Z,Cu\n1,2,3,0.5\n4,5,6,\"7\"\n";
    std::string crlf, cr;
    for (char c : lf) {
        if (c == '\n') {
            crlf += "\r\n";
            cr += '\r';
        } else {
            crlf += c;
            cr += c;
        }
    }
    // The last two variants drop the final line end and add empty lines after it. Neither may
    // change the row count of 2. The name check on field 0 shows that the byte order mark does not
    // stick to `X`.
    for (const std::string& text :
         {lf, crlf, cr, "\xEF\xBB\xBF" + crlf, lf.substr(0, lf.size() - 1), crlf + "\r\n\r\n"}) {
        CsvModel m = read(text);
        ASSERT_EQ(m.fields.size(), 4u);
        EXPECT_EQ(m.fields[0].name, "X");
        EXPECT_EQ(m.blockCount, 2u);
        EXPECT_EQ(m.fields[3].columns[0].doubles, (std::vector<double>{0.5, 7}));
    }
}

TEST(CsvReader, QuotedCellsKeepSeparatorsQuotesAndLineEnds)
{
    // The line end inside the quoted note must not start a new row, the doubled quotes must shrink
    // to one each, and the blanks around the quoted 2.5 must not turn the column into text.
    CsvModel m = read("\"X\",Note,\"Cu\"\n"
                      "1,\"a, \"\"b\"\"\nc\",\" 2.5 \"\n"
                      "2,plain,3\n");
    ASSERT_EQ(m.blockCount, 2u);
    EXPECT_EQ(m.fields[1].columns[0].strings[0], "a, \"b\"\nc");
    EXPECT_EQ(m.fields[2].columns[0].doubles, (std::vector<double>{2.5, 3}));
}

// An empty cell, the word NaN and a cell with only a blank all become NaN and leave the column
// numeric. The limits skip them: 4 is the only real value, so it is both minimum and maximum.
TEST(CsvReader, EmptyCellsAndNaNAreMissingValues)
{
    CsvModel m = read("X,Cu\n1,\n2,NaN\n3,4\n4, \n");
    const CsvField& cu = m.fields[1];
    EXPECT_EQ(cu.dataType, DataType::DOUBLE);
    const auto& v = cu.columns[0].doubles;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_TRUE(std::isnan(v[0]) && std::isnan(v[1]) && std::isnan(v[3]));
    EXPECT_EQ(v[2], 4);
    EXPECT_EQ(std::get<double>(cu.columns[0].min), 4);
    EXPECT_EQ(std::get<double>(cu.columns[0].max), 4);
}

TEST(CsvReader, NumbersReadAsTheNearestDouble)
{
    // Short decimals take a quick way, the others the general conversion: both give the
    // double nearest to the text, as strtod does.
    const char* numbers[] = {"0.1", "2.53", "0.1234", "-12.5", "1005", "-0", "-0.0", ".5", "-.5", "1.", "4.35",
                             "1234567.891", "123456789012345", "-999999999999999", "1234567890123456",
                             "9007199254740993", "0.0000000000000000000001", "0.00000000000000000000001",
                             "1e5", "1.5E-3", "000000000000000000000000012.5", "99999999999999.99",
                             "0.30000000000000004", "2.2250738585072014e-308", "123456789012345678901234567890",
                             "0.000123456789012345", "7.0000000000000001"};
    // All numbers share one column, one to a row, so `v[i]` belongs to `numbers[i]`. One of them,
    // 9007199254740993, is 2^53 + 1 and lies halfway between two doubles; it must round to
    // 9007199254740992.
    std::string text = "V\n";
    for (const char* n : numbers) text += std::string(n) + "\n";
    for (unsigned threads : {1u, 4u}) {
        // The second round reads with four threads and pieces of 16 bytes. Several of the numbers
        // are longer than that, so they cannot fit into one piece.
        const CsvModel m = readCsvModelText(text, nullptr, CsvReadOptions{threads, threads == 1 ? 0u : 16u});
        const auto& v = m.fields[0].columns[0].doubles;
        ASSERT_EQ(v.size(), std::size(numbers));
        for (size_t i = 0; i < v.size(); ++i) {
            const double expected = std::strtod(numbers[i], nullptr);
            // Comparing the bytes tells -0.0 from 0.0, which `==` would call equal, and it allows
            // no error in the last bit.
            EXPECT_EQ(std::memcmp(&v[i], &expected, sizeof expected), 0) << numbers[i] << " read as " << v[i];
        }
    }
}

// With every cell empty there is nothing to take limits from. A minimum above the maximum is the
// sign for that, so code using the limits has to check their order first. The column still counts
// as numeric.
TEST(CsvReader, ColumnWithoutValuesHasReversedLimits)
{
    CsvModel m = read("X,Cu\n1,\n2,\n");
    const CsvColumn& c = m.fields[1].columns[0];
    EXPECT_EQ(c.dataType, DataType::DOUBLE);
    EXPECT_GT(std::get<double>(c.min), std::get<double>(c.max));
}

TEST(CsvReader, IntegersOutsideThirtyTwoBitsStayDecimal)
{
    // Column a touches both ends of the int32_t range and stays INT; b goes one past the upper end
    // and becomes DOUBLE. Column c shows that the value decides and not the spelling: 1.0 is
    // whole, so the column is INT.
    CsvModel m = read("a,b,c\n2147483647,2147483648,1.0\n-2147483648,1,2\n");
    EXPECT_EQ(m.fields[0].dataType, DataType::INT);
    EXPECT_EQ(m.fields[1].dataType, DataType::DOUBLE);
    EXPECT_EQ(m.fields[2].dataType, DataType::INT);
}

TEST(CsvReader, NumbersAcceptSignsExponentsAndBlanks)
{
    CsvModel m = read("v\n+1.5\n-2e3\n 7 \n.25\n");
    EXPECT_EQ(m.fields[0].columns[0].doubles, (std::vector<double>{1.5, -2000, 7, 0.25}));
}

TEST(CsvReader, TextLaterInAColumnKeepsTheColumnAsTextWithAWarning)
{
    CsvModel m = read("X,Code\n1,10\n2,7b\n3,12\n");
    const CsvField& code = m.fields[1];
    EXPECT_EQ(code.dataType, DataType::STRING);
    EXPECT_EQ(code.type, VariableType::SKIP);
    EXPECT_EQ(code.columns[0].strings, (std::vector<std::string>{"10", "7b", "12"}));
    ASSERT_EQ(m.warnings.size(), 1u);
    EXPECT_EQ(m.warnings[0], "Line 3, column 2 (Code): '7b' is not a number, so the column is "
                             "read as text.");
}

TEST(CsvReader, RefusesMalformedFilesWithLineAndColumn)
{
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"empty file", "", "The file is empty."},
        {"only a byte order mark", "\xEF\xBB\xBF", "The file is empty."},
        {"UTF-16", "\xFF\xFEX\0,\0", "The file is encoded as UTF-16; save it as UTF-8 CSV."},
        {"semicolons", "X;Y;Z;Cu\n1;2;3;4\n",
         "The header is separated by ';'; the file must use ',' to separate values and '.' "
         "as decimal point."},
        {"tabs", "X\tY\tZ\n1\t2\t3\n",
         "The header is separated by tabs; the file must use ',' to separate values and '.' "
         "as decimal point."},
        {"semicolons and a decimal comma in a name", "X;Y;Z;Cu,Au\n1;2;3;0,5\n",
         "The header is separated by ';'; the file must use ',' to separate values and '.' "
         "as decimal point."},
        {"header only", "X,Y,Z,Cu\n", "The file has a header line but no blocks."},
        {"first line empty", "\nX,Y\n1,2\n",
         "The first line is empty; the file must start with a header line of field names."},
        {"short row", "X,Y,Z,Cu\n1,2,3,4\n1,2,3\n",
         "Line 3 has 3 values, but the header has 4 columns."},
        {"long row", "X,Y,Z,Cu\n1,2,3,4,5,6\n",
         "Line 2 has 6 values, but the header has 4 columns."},
        {"unterminated quote", "X,Y,Z,Cu\n1,2,3,\"4\n5,6\n",
         "Line 2, column 4 (Cu): the double quote opened on line 2 is never closed."},
        {"text after quote", "X,Y,Z,Cu\n1,2,3,\"4\"5\n",
         "Line 2, column 4 (Cu): text follows the closing double quote; a quoted value must "
         "end at a comma or at the end of the line."},
        {"quote inside value", "X,Y,Z,Cu\n1,2,3,4\"5\n",
         "Line 2, column 4 (Cu): a double quote inside a value that does not start with "
         "one; enclose the value in double quotes and write each quote in it twice."},
        {"infinity", "X,Cu\n1,2\n2,inf\n",
         "Line 3, column 2 (Cu): 'inf' is not a finite number; leave the cell empty for a "
         "missing value."},
        {"overflow", "X,Cu\n1,-1e999\n",
         "Line 2, column 2 (Cu): '-1e999' is not a finite number; leave the cell empty for "
         "a missing value."},
        {"duplicate header", "X,Y,Z,Cu,Cu\n1,2,3,4,5\n",
         "Columns 4 and 5 of the header both name the field 'Cu'."},
        {"duplicate after prefix", "X,Cu,%Cu\n1,2,3\n",
         "Columns 2 and 3 of the header both name the field 'Cu'."},
        {"duplicate simulation", "X,Cu,Cu {2},Cu{2}\n1,2,3,4\n",
         "Columns 3 and 4 of the header both name the field 'Cu {2}'."},
        {"empty name", "X,Y,,Cu\n1,2,3,4\n", "Column 3 of the header has no name."},
        {"prefix only", "X,$\n1,2\n", "Column 2 of the header has no name."},
        {"invalid UTF-8 name", "X,Cu\xC3\n1,2\n",
         "Column 2 of the header is not valid UTF-8; save the file with UTF-8 encoding."},
        {"control character", std::string("X,C\x01u\n1,2\n", 11),
         "Column 2 of the header holds a control character."},
        {"text under a numeric prefix", "X,$Value\n1,abc\n",
         "Column 2 ($Value) holds text, but the field type of its prefix needs numbers."},
        {"late text under a numeric prefix", "X,$Value\n1,2\n2,abc\n",
         "Line 3, column 2 ($Value): 'abc' is not a number, but the field type of the column "
         "needs numbers."},
        {"decimal comma under a numeric prefix", "X,$Value\n1,2\n2,\"1,5\"\n",
         "Line 3, column 2 ($Value): '1,5' is not a number, but the field type of the column "
         "needs numbers. The decimal point must be '.'."},
        {"invalid UTF-8 text", "X,Note\n1,ok\n2,\xE9t\xE9\n",
         "Line 3, column 2 (Note): the text is not valid UTF-8; save the file with UTF-8 "
         "encoding."},
        {"mixed group", "g,g {2}\n1,a\n", "The columns of the field 'g' mix text and numbers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts afresh for each case, so a code left over from the case before cannot make this
        // one pass.
        int code = 0;
        EXPECT_EQ(errorOf(c.text, &code), c.message);
        EXPECT_EQ(code, ErrorCode::PARSE);
    }
}

TEST(CsvReader, LineNumbersCountQuotedLineEnds)
{
    EXPECT_EQ(errorOf("X,Note,$V\n1,\"two\nlines\",3\n2,x,oops\n"),
              "Line 4, column 3 ($V): 'oops' is not a number, but the field type of the column "
              "needs numbers.");
}

/// Rows of the parallel test: line ends as given, an empty line after every 1000th row
/// when asked, no line end after the last row when asked, and a quoted line end in the
/// last but one row when asked.
std::string manyRows(const char* eol, bool emptyLines, bool lastEnded, bool quoteNearTheEnd = false)
{
    std::string text = std::string("X,Y,Z,Cu,Code,Rock") + eol;
    for (int i = 0; i < 90000; ++i) {
        // Row 7, for example, is `7.5,0,3,0.007000,0,ox`. The quoted cell, when asked for, is in
        // row 89998 counted from 0, so all the rows before it are free of quotes.
        text += std::to_string(i % 50) + ".5," + std::to_string(i / 50) + ",3," + std::to_string(i * 0.001) + "," +
                std::to_string(i % 7) + "," + (quoteNearTheEnd && i == 89998 ? "\"two\nlines\"" : i % 3 ? "ox" : "sulf");
        if (i + 1 < 90000 || lastEnded) text += eol;
        if (emptyLines && i % 1000 == 999) text += eol;
    }
    return text;
}

// Each variant of the generated text is read once with one thread and once with four, and the
// values are compared column by column. The second part does the same for a text with two faults.
TEST(CsvReader, ParallelReadingGivesTheSameResultAsOneThread)
{
    struct Case {
        const char* eol;
        bool emptyLines;
        bool lastEnded;
        bool quote;
    };
    for (const Case& c : {Case{"\r\n", true, true, false}, Case{"\n", false, true, false},
                          Case{"\r\n", false, false, false}, Case{"\n", true, false, false},
                          Case{"\n", false, true, true}}) {
        SCOPED_TRACE(std::string(c.eol == std::string("\n") ? "LF" : "CRLF") + (c.emptyLines ? ", empty lines" : "") +
                     (c.lastEnded ? "" : ", last line open") + (c.quote ? ", a quoted line end" : ""));
        const std::string text = manyRows(c.eol, c.emptyLines, c.lastEnded, c.quote);
        // Guards the test itself: should the generator ever be cut down, a text of 2 MiB or less
        // would stop the test here, since four threads may have little to share in it.
        ASSERT_GT(text.size(), size_t(2) << 20);
        CsvModel one = read(text, 1);
        CsvModel many = read(text, 4);
        ASSERT_EQ(one.blockCount, 90000u);
        ASSERT_EQ(many.blockCount, one.blockCount);
        // The vectors are compared with `==`, which works because the rows have no empty cells: a
        // NaN would differ even from itself. No column belongs to a group, so `columns[0]` is all
        // there is.
        for (size_t f = 0; f < one.fields.size(); ++f) {
            EXPECT_EQ(many.fields[f].dataType, one.fields[f].dataType);
            EXPECT_EQ(many.fields[f].columns[0].doubles, one.fields[f].columns[0].doubles);
            EXPECT_EQ(many.fields[f].columns[0].ints, one.fields[f].columns[0].ints);
            EXPECT_EQ(many.fields[f].columns[0].strings, one.fields[f].columns[0].strings);
        }
    }
    std::string text = manyRows("\r\n", true, true);
    // The error of the earliest line wins whatever thread finds it first.
    text += "1,2,3,4,5\n";
    std::string late = text;
    // The first line end past a third of the text gets `,9` in front of it, which gives that row
    // seven values. The row appended above has five, so the text now holds two faults far apart.
    late.replace(late.find("\r\n", late.size() / 3), 2, ",9\r\n");
    for (unsigned threads : {1u, 4u}) {
        try {
            read(late, threads);
            ADD_FAILURE() << "no error";
        } catch (const IException& e) {
            EXPECT_NE(e.message().find("values, but the header has 6 columns."), std::string::npos);
            EXPECT_EQ(e.message().find("Line 9"), std::string::npos) << e.message();
        }
    }
}

/// The whole outcome of a read, NaN equal to NaN: fields, values, warnings or the error.
std::string outcomeOf(const std::function<CsvModel()>& read)
{
    // Only an IException is turned into text; other exceptions pass through to the test. The error
    // text replaces whatever was built so far, so an outcome is either a full result or an error,
    // not a mix.
    std::string out;
    try {
        const CsvModel m = read();
        out = std::to_string(m.blockCount) + " rows";
        for (const CsvField& f : m.fields) {
            out += "\n" + f.name + " " + std::to_string(int(f.dataType)) + " " + std::to_string(int(f.type)) + ":";
            for (const CsvColumn& c : f.columns) {
                // std::to_string writes six decimals, so smaller differences do not show here;
                // exact values are the business of the test against strtod. The sign of -0.0 does
                // show.
                for (double v : c.doubles) out += " " + (std::isnan(v) ? std::string("nan") : std::to_string(v));
                for (int32_t v : c.ints) out += " " + std::to_string(v);
                for (const std::string& v : c.strings) out += " '" + v + "'";
                for (const Data* limit : {&c.min, &c.max})
                    std::visit([&](const auto& v) {
                        // std::to_string does not take a string, so text limits need a branch of
                        // their own, and it must be `if constexpr` because both branches would
                        // otherwise have to compile for each type.
                        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) out += " limit '" + v + "'";
                        else out += " limit " + std::to_string(v);
                    }, *limit);
                out += " |";
            }
        }
        for (const std::string& w : m.warnings) out += "\nwarning: " + w;
    } catch (const IException& e) {
        out = "error " + std::to_string(int(e.code())) + ": " + e.message();
    }
    return out;
}

std::string outcome(const std::string& text, const CsvReadOptions& o)
{
    return outcomeOf([&] { return readCsvModelText(text, nullptr, o); });
}

TEST(CsvReader, CountingAndParsingInSmallPiecesGivesTheSameResult)
{
    // Pieces of a few bytes put piece borders everywhere: each piece finds its first row
    // from the pieces before it; quotes and rows short of cells go the general way.
    std::string many = "X,Y,Cu\n";
    // Every eleventh row has an empty Cu cell, and every seventeenth ends in CRLF with an empty
    // line after it. Row 17 is `17,3,4.250000` followed by both.
    for (int i = 0; i < 300; ++i)
        many += std::to_string(i) + "," + std::to_string(i % 7) + "," + (i % 11 ? std::to_string(i * 0.25) : "") +
                (i % 17 ? "\n" : "\r\n\n");
    // Good and refused texts are mixed on purpose. For a refused one the message must match too,
    // so the line and column numbers have to come out right even when the fault is found in a
    // piece that starts in the middle of the file.
    const std::string cases[] = {
        "X,Y,Z,Cu\n1,2,3,0.5\n4,5,6,\n7,8,9,NaN\n",
        "X,Cu\r\n1,2\r\n\r\n3,4\r\n\n5,6",
        "X,Cu\n1,2\n3,4\n\r",
        "X,Code\n1,3\n2,-4\n",
        "X,N,Big,E\n1,-2147483648,3000000000,\n2,2147483647,-0.0,\n",
        "X,Cu\n1,2\n3,\"4\"\n5,6\n",
        "X,Cu\n1,2\n3,4\"5\n",
        "X,Y,Z,Cu\n1,2,3,4\n1,2,3\n",
        "X,Y,Z,Cu\n1\n2\n3\n4\n5\n6\n7\n8\n",
        "X,Y,Z,Cu\n1,2,3,4,5,6\n",
        "X,Cu\n1,2\n2,abc\n3,4\n",
        "X,$Value\n1,2\n2,abc\n",
        "X,Cu\n1,2\n2,inf\n",
        "X,Cu\n",
        "X,Cu\n\n\n",
        many,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        // This read with one thread and a piece size of 0 is the reference for six others: one or
        // four threads, each with pieces of 1, 7 and 64 bytes.
        const std::string expected = outcome(text, CsvReadOptions{1, 0});
        for (unsigned threads : {1u, 4u})
            for (size_t piece : {1u, 7u, 64u}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(piece));
                EXPECT_EQ(outcome(text, CsvReadOptions{threads, piece}), expected);
            }
    }
}

TEST(CsvReader, LargeColumnsReadInPiecesKeepTheirValues)
{
    // Columns of 4 MB and more keep the memory they were parsed into.
    std::string text = "X,Cu\n";
    // 600000 doubles of 8 bytes take 4800000 bytes, which puts each column above the 4 MB mark.
    for (int i = 0; i < 600000; ++i) text += std::to_string(i) + "," + std::to_string(i % 1000) + ".5\n";
    const CsvModel m = readCsvModelText(text, nullptr, CsvReadOptions{4, size_t(64) << 10});
    ASSERT_EQ(m.blockCount, 600000u);
    const auto& x = field(m, "X").columns[0];
    const auto& cu = field(m, "Cu").columns[0];
    ASSERT_EQ(x.doubles.size(), 600000u);
    ASSERT_EQ(cu.doubles.size(), 600000u);
    // The step of 997 has no factor in common with 1000, so the samples meet ever different values
    // of Cu. The last one is row 599197, which is why the final row is checked separately below.
    for (size_t i = 0; i < 600000; i += 997) {
        EXPECT_EQ(x.doubles[i], double(i));
        EXPECT_EQ(cu.doubles[i], double(i % 1000) + 0.5);
    }
    EXPECT_EQ(x.doubles.back(), 599999.0);
}

TEST(CsvReader, LargeWholeNumberColumnsBecomeIntWithEveryValue)
{
    // Over 4 MB of INT values: converted inside the memory the doubles were parsed into.
    const size_t rows = 1100000;
    auto rock = [](size_t i) { return int32_t(i * 7919 % 2001) - 1000; };
    // The two extremes sit in the first and the last row, where a conversion that starts or stops
    // one element off would show. The product stays in range: 1099998 * 1949 is 2143896102, just
    // below INT32_MAX.
    auto big = [&](size_t i) { return i == 0 ? INT32_MIN : i == rows - 1 ? INT32_MAX : int32_t(i) * 1949; };
    std::string body;
    for (size_t i = 1; i < rows; ++i)
        body += std::to_string(rock(i)) + "," + std::to_string(big(i)) + "," + std::to_string(i % 7) + ".25\n";
    // The first row is built apart from the others so that one case can put its first cell in
    // quotes: `-1000,-2147483648,0.25` becomes `"-1000",-2147483648,0.25`. The values are the same
    // in both cases, so one set of checks serves for both.
    const std::string first = std::to_string(rock(0)) + "," + std::to_string(big(0)) + ",0.25\n";
    struct Case {
        const char* name;
        std::string text;
        CsvReadOptions options;
    };
    const std::vector<Case> cases = {
        {"in pieces", "Rock,Big,Cu\n" + first + body, CsvReadOptions{2, size_t(256) << 10}},
        {"one pass (a quoted cell)", "Rock,Big,Cu\n\"" + std::to_string(rock(0)) + "\"" + first.substr(first.find(',')) + body,
         CsvReadOptions{1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvModel m = readCsvModelText(c.text, nullptr, c.options);
        ASSERT_EQ(m.blockCount, rows);
        const CsvField& r = field(m, "Rock");
        const CsvField& b = field(m, "Big");
        ASSERT_EQ(r.dataType, DataType::INT);
        ASSERT_EQ(b.dataType, DataType::INT);
        ASSERT_EQ(r.columns[0].ints.size(), rows);
        ASSERT_EQ(b.columns[0].ints.size(), rows);
        // After the conversion the values live in `ints` alone; a column does not keep a second
        // copy as doubles.
        EXPECT_TRUE(r.columns[0].doubles.empty());
        for (size_t i = 0; i < rows; ++i) {
            // A fatal check on purpose: if the values are shifted, the test stops at the first
            // wrong row instead of reporting over a million of them.
            ASSERT_EQ(r.columns[0].ints[i], rock(i)) << "row " << i;
            ASSERT_EQ(b.columns[0].ints[i], big(i)) << "row " << i;
        }
        EXPECT_EQ(std::get<int32_t>(b.columns[0].min), INT32_MIN);
        EXPECT_EQ(std::get<int32_t>(b.columns[0].max), INT32_MAX);
        EXPECT_EQ(field(m, "Cu").columns[0].doubles[rows - 1], double((rows - 1) % 7) + 0.25);
    }
}

TEST(CsvReader, EmptyLinesAreFoundWhereverTheyFallInTheText)
{
    // The rows are counted 64 bytes at a time: the empty line (and the line end before
    // it) moves across every place in such a block and across the border of two.
    for (const char* eol : {"\n", "\r\n"}) {
        // 130 shifts are enough to cover two whole blocks of 64 bytes and a little more.
        for (size_t pad = 0; pad < 130; ++pad) {
            SCOPED_TRACE(std::string(eol[0] == '\n' ? "LF" : "CRLF") + ", shifted by " + std::to_string(pad));
            // The Z cell of the first row grows by one digit per round and pushes everything
            // behind it along. Even at 130 digits it is a finite double, so the row stays valid.
            std::string text = std::string("X,Y,Z") + eol + "1,2," + std::string(pad + 1, '3') + eol;
            for (int i = 0; i < 40; ++i) text += std::string("1,2,3") + eol;
            text += eol;
            for (int i = 0; i < 40; ++i) text += std::string("4,5,6") + eol;
            const CsvModel m = read(text, 1);
            // One padded row and twice 40 short ones make 81; the empty line must not count. The 4
            // in the last row shows that reading went on behind it.
            ASSERT_EQ(m.blockCount, 81u);
            EXPECT_EQ(m.fields[0].columns[0].doubles.back(), 4.0);
        }
    }
}

TEST(CsvReader, ReportsProgressAndStopsWhenAborted)
{
    std::string text = "X,Cu\n";
    for (int i = 0; i < 20000; ++i) text += std::to_string(i) + ",1.5\n";
    std::vector<double> shares;
    ProgressCallbacks cb;
    cb.progress = [&](void*, double v) { shares.push_back(v); };
    // The shares must not fall and must end at exactly 1.0, so that a progress bar neither jumps
    // back nor stops short.
    readCsvModelText(text, &cb);
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1.0);
    for (size_t i = 1; i < shares.size(); ++i) EXPECT_GE(shares[i], shares[i - 1]);

    // The answer is yes from the first question on. Stopping must arrive as an exception with its
    // own code, so a caller can tell it from a faulty file.
    cb.aborted = [](void*) { return true; };
    try {
        readCsvModelText(text, &cb);
        FAIL() << "not aborted";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::ABORTED);
    }
}

TEST(CsvReader, AThrowingCallbackEndsTheReadCleanly)
{
    std::string text = "X,Cu\n";
    for (int i = 0; i < 400000; ++i) text += std::to_string(i) + ",1.5\n";
    // The second question comes while the workers count the rows.
    int calls = 0;
    ProgressCallbacks cb;
    // The exception is no IException, and it must reach the caller with its type intact. An
    // exception that escaped from a worker thread's own function would end the whole program
    // through std::terminate.
    cb.aborted = [&](void*) -> bool {
        if (++calls == 2) throw std::runtime_error("stop here");
        return false;
    };
    for (size_t piece : {size_t(0), size_t(4096)}) {
        // The counter is shared by both rounds; without the reset the second round would begin
        // past 2 and never throw.
        calls = 0;
        EXPECT_THROW(readCsvModelText(text, &cb, CsvReadOptions{4, piece}), std::runtime_error);
    }
}

TEST(CsvReader, ReadsFilesAndReportsMissingOnes)
{
    const std::string path = ::testing::TempDir() + "/reader_test.csv";
    {
        // The inner block closes the stream before the read, so the row is in the file and not
        // still in the stream's buffer.
        std::ofstream out(path, std::ios::binary);
        out << "X,Y,Z,Cu\n1,2,3,4\n";
    }
    CsvModel m = readCsvModel(path);
    EXPECT_EQ(m.blockCount, 1u);
    std::remove(path.c_str());
    try {
        readCsvModel(path);
        FAIL() << "read a missing file";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
    }
}

namespace {

/// What another program does to the file while it is read.
enum class Change { Truncate, CopySmallOver, RenameOver, Append };

void writeFile(const std::string& path, const std::string& text)
{
    // Truncates and fills the existing file in place, so a reader that has it open sees the
    // change. Replacing the file by rename is the other case, and the test below needs both.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

TEST(CsvReaderRegression, AFileChangedWhileItIsReadGivesATextOrWhatWasThereNeverASignal)
{
    struct Case {
        const char* name;
        Change change;
        size_t rows;
        bool refused;  ///< else read as it was when opened
    };
    // Renaming another file over the path leaves the opened file as it was, so all of its rows
    // must still arrive. The other changes hit the opened file itself and must be refused, even
    // growth, which leaves the old bytes in place.
    const Case cases[] = {
        {"truncated to 1000 bytes", Change::Truncate, 20000, true},
        {"a small file copied over it", Change::CopySmallOver, 20000, true},
        {"large, truncated", Change::Truncate, 400000, true},
        {"another file renamed over it", Change::RenameOver, 20000, false},
        {"grown", Change::Append, 20000, true},
    };
    const std::string path = ::testing::TempDir() + "/changing.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "X,Y,Z,Cu\n";
        for (size_t i = 0; i < c.rows; ++i)
            text += std::to_string(i) + ".5,2.5,3.5," + std::to_string(i % 97) + ".25\n";
        writeFile(path, text);
        // The reader's first status text comes once the file is open: the change lands
        // between opening and reading it.
        bool changed = false;
        ProgressCallbacks cb;
        cb.info = [&](void*, const std::string&) {
            // The status callback can come more than once; the change is made only at the first
            // call.
            if (changed) return;
            changed = true;
            switch (c.change) {
            // A fatal assertion in here leaves only the callback, not the test. `changed` is
            // already set by then, but the failure is recorded all the same.
            case Change::Truncate: ASSERT_EQ(::truncate(path.c_str(), 1000), 0); break;
            case Change::CopySmallOver: writeFile(path, "X,Y,Z,Cu\n1,2,3,4\n"); break;
            case Change::RenameOver:
                writeFile(path + ".new", "X,Y,Z,Cu\n1,2,3,4\n");
                ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
                break;
            case Change::Append: {
                std::ofstream out(path, std::ios::binary | std::ios::app);
                out << "7,8,9,10\n";
                break;
            }
            }
        };
        try {
            const CsvModel m = readCsvModel(path, &cb);
            EXPECT_FALSE(c.refused) << "read " << m.blockCount << " blocks";
            EXPECT_EQ(m.blockCount, c.rows);
        } catch (const IException& e) {
            EXPECT_TRUE(c.refused) << e.message();
            EXPECT_EQ(e.message(), "The file changed while it was read.");
        }
        // Without this check the rename case would also pass with a reader that never called back,
        // because nothing would have happened to the file.
        EXPECT_TRUE(changed);
    }
    std::remove(path.c_str());
}

namespace {

/// The message of the IException `read` throws (or "(read)" when it throws none); `read`
/// opens `fifo`. When it has not returned within a generous limit it is let go by writers
/// that open and close the FIFO, and "(waited for a writer)" is the answer.
std::string outcomeOfReadingFifo(const std::string& fifo, const std::function<void()>& read)
{
    // The read needs a thread of its own, because a blocked open() could not be timed out from
    // within. The lambda refers to `read`, which is fine because this function does not return
    // before the thread has finished.
    std::future<std::string> done = std::async(std::launch::async, [&]() -> std::string {
        try {
            read();
        } catch (const IException& e) {
            return e.message();
        }
        return "(read)";
    });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    // Each writer lets one waiting open() go on.
    do {
        // With O_NONBLOCK the open fails at once when nobody waits at the other end, so a negative
        // result is normal here and the loop just tries again. When it succeeds, closing the
        // writer straight away gives the reader an end of file.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    return "(waited for a writer)";
}

}  // namespace

TEST(CsvReaderRegression, AFifoOrAFolderIsRefusedAtOnceWithAText)
{
    // No program writes to the FIFO: a reader that opens it the plain way waits for ever.
    const oldb::testing::TempDir dir;
    const std::string fifo = dir.file("blocks.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Only the surface parser needs a grid.
    const std::shared_ptr<IGrid> grid = createGrid(GridInfo(0.0, {10, 10, 10}, {0, 0, 0}, {2, 2, 1}));
    struct Case {
        const char* name;
        std::string path;
        std::function<void(const std::string&)> read;
    };
    const Case cases[] = {
        {"a FIFO as a block model", fifo, [](const std::string& p) { readCsvModel(p); }},
        {"a FIFO as fields", fifo, [](const std::string& p) { parseCsvVariables(p); }},
        {"a FIFO as a surface", fifo, [&](const std::string& p) { parseCsvSurface(p, grid); }},
        {"a folder", dir.path(), [](const std::string& p) { readCsvModel(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The FIFO is passed even for the folder case: it only serves to release a reader that
        // hangs, and opening a folder does not wait for a writer.
        const std::string outcome = outcomeOfReadingFifo(fifo, [&] {
            try {
                c.read(c.path);
            } catch (const IException& e) {
                EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
                // The code is checked here because outcomeOfReadingFifo keeps only the message;
                // rethrowing hands it that message.
                throw;
            }
        });
        EXPECT_EQ(outcome, "'" + c.path + "' is not a regular file.");
    }
}

namespace {

/// True once a file changed now gets a later change time than `earlier` (the kernel's
/// clock of file times moves in steps of some milliseconds).
bool changeTimeMovedPast(const oldb::testing::TempDir& dir, const struct stat& earlier)
{
    // A scratch file in the same folder is touched again and again until its change time is later
    // than `earlier`. Without this wait, a rewrite could fall into the same clock step as the
    // first write and leave the change time as it was. A failed call or ten seconds without
    // progress give false.
    const std::string probe = dir.write("probe", "");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        struct stat now {};
        if (::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0) != 0 || ::stat(probe.c_str(), &now) != 0) return false;
        if (now.st_ctim.tv_sec > earlier.st_ctim.tv_sec ||
            (now.st_ctim.tv_sec == earlier.st_ctim.tv_sec && now.st_ctim.tv_nsec > earlier.st_ctim.tv_nsec))
            return true;
    }
    return false;
}

/// Writes `text` over the file in place and sets its times back to `before`'s.
void rewriteKeepingTimes(const std::string& path, const std::string& text, const struct stat& before)
{
    // There is no O_TRUNC, so the file keeps its size throughout, provided `text` is as long as
    // the file. The times are set after the write because writing would move the modification time
    // again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size()));
    ASSERT_EQ(::close(fd), 0);
    // utimensat takes the access time first and the modification time second. It cannot set the
    // change time, which moves on to the present through this very call.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Confirms the premise of the test: size and modification time match to the nanosecond, so
    // neither of them can give the rewrite away.
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace

TEST(CsvReaderRegression, ARewriteOfTheSameSizeThatKeepsTheModificationTimeIsRefused)
{
    // Another program writes the file over while a third of it is read, then sets its
    // modification time back: only the change time tells.
    struct Case {
        const char* name;
        bool textColumn;
        std::function<std::string(std::string)> rewrite;
    };
    // Swapping one character for another keeps the length, as rewriteKeepingTimes needs.
    auto replace = [](char from, char to) {
        return [from, to](std::string s) {
            std::replace(s.begin(), s.end(), from, to);
            return s;
        };
    };
    // With 5 turned into 6 each row is still valid, so nothing in the values themselves would
    // raise an error. With commas turned into line ends the rows fall apart, and the message must
    // still name the changed file and not a row with too few values.
    const Case cases[] = {
        {"numbers, digits changed", false, replace('5', '6')},
        {"numbers and text, digits changed", true, replace('5', '6')},
        {"numbers, rows broken", false, replace(',', '\n')},
    };
    const oldb::testing::TempDir dir;
    const std::string path = dir.file("rewritten.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.textColumn ? "X,Y,Z,Cu,Rock\n" : "X,Y,Z,Cu\n";
        for (size_t i = 0; i < 20000; ++i)
            text += std::to_string(i) + ".5,2.5,3.5," + std::to_string(i % 97) + ".25" +
                    (c.textColumn ? (i % 3 ? ",ox\n" : ",sulf\n") : "\n");
        dir.write("rewritten.csv", text);
        struct stat written {};
        ASSERT_EQ(::stat(path.c_str(), &written), 0);
        // Must come before the read: from here on, any rewrite gets a change time later than the
        // one in `written`.
        ASSERT_TRUE(changeTimeMovedPast(dir, written));
        bool rewritten = false;
        ProgressCallbacks cb;
        cb.progress = [&](void*, double share) {
            // Waits until at least 30 percent is reported, so part of the old text has been read
            // by then, and acts once only. At about 427 KB the plain numeric text makes roughly a
            // hundred pieces of 4096 bytes, which leaves plenty to read afterwards.
            if (rewritten || share < 0.3) return;
            rewritten = true;
            rewriteKeepingTimes(path, c.rewrite(text), written);
        };
        try {
            // One thread: progress comes between pieces, so the rewrite lands mid-read.
            const CsvModel m = readCsvModel(path, &cb, CsvReadOptions{1, 4096});
            ADD_FAILURE() << "read " << m.blockCount << " blocks";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
            EXPECT_EQ(e.message(), "The file changed while it was read.");
        }
        // Shows that the callback really reached the rewrite.
        EXPECT_TRUE(rewritten);
    }
}

TEST(CsvReaderRegression, AFileReadInSmallPiecesGivesWhatTheWholeTextGives)
{
    // Reads of a few bytes put their borders everywhere: inside numbers, header names,
    // quoted cells, CRLF pairs and byte order marks, and lines run across many reads.
    std::string numbers = "X,Y,Cu\n";
    std::string quoted = "X,\"Long name, with a comma\nand a line end\",Rock\n";
    for (int i = 0; i < 300; ++i) {
        // Row 1 is `1,1,1.25e-1`, so a border can also fall inside an exponent.
        numbers += std::to_string(i) + "," + std::to_string(i % 7) + "," + (i % 11 ? std::to_string(i) + ".25e-1" : "") +
                   (i % 17 ? "\n" : "\r\n\n");
        // Of every ten rows, one holds a quoted cell with a comma and doubled quotes, as row 5
        // does, and one a quoted line end, as row 10 does. The rest are plain.
        quoted += std::to_string(i) + "," + std::to_string(i * 3) + ".5," +
                  (i % 5 ? "ox" : i % 2 ? "\"sulf, \"\"high\"\"\"" : "\"two\r\nlines\"") + "\n";
    }
    std::string crlf = numbers;
    // Moving on by 2 skips the pair just written; otherwise the search would find the same LF for
    // ever. Line ends that were CRLF already become CR CR LF.
    for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.replace(at, 1, "\r\n");
    // Beyond the generated texts, these cover a doubled byte order mark, lone CR line ends, a
    // header line of 228 bytes that no piece of 64 bytes can hold, and several texts that must be
    // refused.
    const std::string cases[] = {
        numbers,
        crlf,
        quoted,
        "\xEF\xBB\xBF\xEF\xBB\xBFX,Cu\r\n1,2\r\n3,4",
        "X,Cu\r1,2\r\r3,4\r",
        "X,Cu\n1,2\n2,abc\n3,4",
        std::string("Easting of the block centre,") + std::string(200, 'N') + "\n1,2\n",
        "X,Cu\n1,2\n3,\"4\n5,6\n",
        "X,Y,Z\n1,2,3\n1,2\n",
        "X,Cu\n\n",
    };
    const oldb::testing::TempDir dir;
    const std::string path = dir.file("pieces.csv");
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        dir.write("pieces.csv", text);
        // The expected outcome comes from reading the same text from memory in one go, so no
        // result is written out by hand, and a refused text must give the same message from the
        // file.
        const std::string expected = outcome(text, CsvReadOptions{1, 0});
        for (unsigned threads : {1u, 4u})
            for (size_t piece : {1u, 7u, 64u, 4096u}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(piece));
                EXPECT_EQ(outcomeOf([&] { return readCsvModel(path, nullptr, CsvReadOptions{threads, piece}); }),
                          expected);
            }
    }
}
