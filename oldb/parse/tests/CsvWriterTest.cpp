#include "oldb/parse/CsvWriter.h"

#include "oldb/parse/CsvReader.h"
#include "oldb/parse/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <sstream>

using namespace oldb;

namespace {

CsvColumnView view(const std::vector<double>& v) { return {DataType::DOUBLE, v.data(), v.size()}; }
CsvColumnView view(const std::vector<int32_t>& v) { return {DataType::INT, v.data(), v.size()}; }
CsvColumnView view(const std::vector<std::string>& v)
{
    return {DataType::STRING, v.data(), v.size()};
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(CsvWriter, RoundTripReproducesEveryDoubleExactly)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<double> x{1, 2, 3, 4, 5, 6, 7};
    std::vector<double> v{0.1 + 0.2, 1e-300, tiny, -0.0, 123456789.123456789, 1.0 / 3.0,
                          std::nextafter(1.0, 2.0)};
    std::vector<int32_t> code{INT32_MIN, INT32_MAX, 0, -1, 7, 8, 9};
    std::vector<std::string> rock{"ox", "a,b", "say \"hi\"", " padded ", "line\nbreak", "",
                                  "é"};
    std::vector<CsvFieldView> fields{{"Grade", VariableType::AVERAGE, {view(v)}},
                                     {"X", VariableType::X, {view(x)}},
                                     {"Code", VariableType::OTHER, {view(code)}},
                                     {"Rock", VariableType::SKIP, {view(rock)}}};
    CsvWriteOptions o;
    o.includeTypePrefixes = true;
    const std::string text = writeCsvModelText(fields, o);
    CsvModel m = readCsvModelText(text);
    ASSERT_EQ(m.fields.size(), 4u);
    EXPECT_EQ(m.fields[0].name, "X");  // coordinates come first
    EXPECT_EQ(m.fields[1].name, "Grade");
    EXPECT_EQ(m.fields[1].type, VariableType::AVERAGE);
    const auto& back = m.fields[1].columns[0].doubles;
    ASSERT_EQ(back.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_TRUE(sameBits(back[i], v[i])) << i;
    EXPECT_EQ(m.fields[2].columns[0].ints, code);
    EXPECT_EQ(m.fields[3].columns[0].strings, rock);
    EXPECT_EQ(m.fields[3].type, VariableType::SKIP);
}

TEST(CsvWriter, PutsCoordinatesFirstAndNamesSimulationColumns)
{
    std::vector<double> a{1}, b{2}, c{3}, d{4}, e{5};
    std::vector<CsvFieldView> fields{{"Cu", VariableType::AVERAGE, {view(a), view(b)}},
                                     {"Z", VariableType::Z, {view(c)}},
                                     {"Y", VariableType::Y, {view(d)}},
                                     {"East", VariableType::X, {view(e)}}};
    EXPECT_EQ(writeCsvModelText(fields), "East,Y,Z,Cu,Cu {2}\n5,4,3,1,2\n");
    CsvWriteOptions o;
    o.includeTypePrefixes = true;
    EXPECT_EQ(writeCsvModelText(fields, o), "East,Y,Z,%Cu,%Cu {2}\n5,4,3,1,2\n");
    CsvModel m = readCsvModelText(writeCsvModelText(fields));
    ASSERT_EQ(m.fields.size(), 4u);
    EXPECT_EQ(m.fields[3].columns.size(), 2u);
}

TEST(CsvWriter, NamesThatLookPrefixedKeepTheirNameOnReimport)
{
    std::vector<double> a{1}, b{2};
    std::vector<CsvFieldView> fields{{"$cost", VariableType::OTHER, {view(a)}},
                                     {"%rec", VariableType::RECOVERY, {view(b)}}};
    const std::string text = writeCsvModelText(fields);
    EXPECT_EQ(text, "-$cost,*%rec\n1,2\n");
    CsvModel m = readCsvModelText(text);
    EXPECT_EQ(m.fields[0].name, "$cost");
    EXPECT_EQ(m.fields[1].name, "%rec");
    EXPECT_EQ(m.fields[1].type, VariableType::RECOVERY);
}

TEST(CsvWriter, WritesOnlyTheChosenRowsAndLeavesMissingValuesEmpty)
{
    std::vector<double> x{1, 2, 3};
    std::vector<double> v{std::nan(""), std::numeric_limits<double>::infinity(), 0.5};
    std::vector<size_t> rows{2, 0};
    CsvWriteOptions o;
    o.rows = &rows;
    EXPECT_EQ(writeCsvModelText({{"X", VariableType::X, {view(x)}},
                                 {"v", VariableType::OTHER, {view(v)}}},
                                o),
              "X,v\n3,0.5\n1,\n");
}

TEST(CsvWriter, RefusesInconsistentColumns)
{
    std::vector<double> a{1, 2}, b{1};
    std::vector<size_t> rows{5};
    CsvWriteOptions o;
    o.rows = &rows;
    for (auto call : {+[](const std::vector<double>& a, const std::vector<double>& b,
                          const CsvWriteOptions&) {
                          writeCsvModelText({{"a", VariableType::OTHER, {view(a)}},
                                             {"b", VariableType::OTHER, {view(b)}}});
                      },
                      +[](const std::vector<double>& a, const std::vector<double>&,
                          const CsvWriteOptions& o) {
                          writeCsvModelText({{"a", VariableType::OTHER, {view(a)}}}, o);
                      }}) {
        try {
            call(a, b, o);
            ADD_FAILURE() << "accepted";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::INVALID_ARGUMENT);
        }
    }
}

TEST(CsvWriter, WritesFilesAndRemovesThemWhenAborted)
{
    const std::string path = ::testing::TempDir() + "/writer_test.csv";
    std::vector<double> x(50000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i) * 0.25;
    std::vector<CsvFieldView> fields{{"X", VariableType::X, {view(x)}}};
    std::vector<double> shares;
    ProgressCallbacks cb;
    cb.progress = [&](void*, double s) { shares.push_back(s); };
    writeCsvModel(path, fields, {}, &cb);
    EXPECT_EQ(slurp(path), writeCsvModelText(fields));
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1.0);

    int calls = 0;
    cb.aborted = [&](void*) { return ++calls > 1; };
    try {
        writeCsvModel(path, fields, {}, &cb);
        FAIL() << "not aborted";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::ABORTED);
    }
    EXPECT_FALSE(std::ifstream(path).good());

    try {
        writeCsvModel(::testing::TempDir() + "/no/such/folder/x.csv", fields);
        FAIL() << "wrote into a missing folder";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
    }
}

namespace {

/// What the reader accepts must read back the same after a write.
void expectRoundTrip(const std::string& text)
{
    CsvModel first = readCsvModelText(text);
    CsvModel second = readCsvModelText(writeCsvModelText(viewsOf(first)));
    ASSERT_EQ(second.blockCount, first.blockCount);
    ASSERT_EQ(second.fields.size(), first.fields.size());
    for (size_t f = 0; f < first.fields.size(); ++f) {
        EXPECT_EQ(second.fields[f].name, first.fields[f].name);
        EXPECT_EQ(second.fields[f].columns.size(), first.fields[f].columns.size());
    }
}

}  // namespace

TEST(CsvWriter, RoundTripsFilesFoundByFuzzing)
{
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"two byte order marks and a NUL", std::string("\xEF\xBB\xBF\xEF\xBB\xBF" "aa\n\n1\0", 12)},
        {"name starting with a byte order mark", "\"\xEF\xBB\xBF" "a\",b\n1,2\n"},
        {"single column with a missing value", "a\n1\n\"\"\n3\n"},
        {"field named like a simulation of a later field", "%Cu {2}{2},%Cu\r,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRoundTrip(c.text);
    }
}

TEST(CsvWriter, PrintsDoublesShortAndExact)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},       {1e6, "1000000"},   {-0.0, "-0"},      {0.1 + 0.2, "0.30000000000000004"},
        {1e-7, "1e-07"},    {123.456, "123.456"}, {-0.05, "-0.05"}, {2.5e15, "2500000000000000"},
        {5000.5, "5000.5"}, {-1234567.125, "-1234567.125"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<double> v{c.value};
        EXPECT_EQ(writeCsvModelText({{"v", VariableType::OTHER, {view(v)}}}),
                  std::string("v\n") + c.text + "\n");
    }
}

TEST(CsvWriter, WritesFieldsNamedLikeSimulationsBeforeTheirBase)
{
    std::vector<double> a{1}, b{2};
    std::vector<CsvFieldView> fields{{"Cu", VariableType::OTHER, {view(a)}},
                                     {"Cu {2}", VariableType::OTHER, {view(b)}}};
    EXPECT_EQ(writeCsvModelText(fields), "Cu {2},Cu\n2,1\n");
    CsvModel m = readCsvModelText(writeCsvModelText(fields));
    ASSERT_EQ(m.fields.size(), 2u);

    // Even beside a two-column Cu, whose second column is also headed "Cu {2}".
    fields[0].columns.push_back(view(b));
    EXPECT_EQ(writeCsvModelText(fields), "Cu {2},Cu,Cu {2}\n2,1,2\n");
    m = readCsvModelText(writeCsvModelText(fields));
    ASSERT_EQ(m.fields.size(), 2u);
    EXPECT_EQ(m.fields[0].columns.size(), 1u);
    EXPECT_EQ(m.fields[1].columns.size(), 2u);
}

TEST(CsvWriter, RefusesNamesThatCannotReadBackApart)
{
    std::vector<double> a{1};
    try {
        writeCsvModelText({{"Cu", VariableType::OTHER, {view(a)}},
                           {"Cu", VariableType::AVERAGE, {view(a)}}});
        FAIL() << "two fields written under one name";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::INVALID_ARGUMENT);
        EXPECT_EQ(e.message(), "The fields cannot be written as CSV that reads back: Columns 1 "
                               "and 2 of the header both name the field 'Cu'.");
    }
}

namespace {

/// What writing to a FIFO came to: the refusal's text, "(written)", or, for a writer that
/// waited for a reader to open the other end, "(waited for a reader)" once a reader let
/// it go on.
std::string outcomeOfWritingFifo(const std::string& fifo, const std::function<void()>& write)
{
    auto done = std::async(std::launch::async, [&]() -> std::string {
        try {
            write();
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
            return e.message();
        }
        return "(written)";
    });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    // A reader lets the waiting open() go on; it takes whatever is written until the end.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char buffer[4096];
    do {
        while (reader >= 0 && ::read(reader, buffer, sizeof buffer) > 0) {
        }
    } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    if (reader >= 0) ::close(reader);
    done.get();
    return "(waited for a reader)";
}

/// The kind of file at `path` itself (S_IFIFO, S_IFLNK, ...), 0 when there is none.
mode_t kindOf(const std::string& path)
{
    struct stat s {};
    return ::lstat(path.c_str(), &s) == 0 ? (s.st_mode & S_IFMT) : 0;
}

}  // namespace

TEST(CsvWriterRegression, ATargetThatIsNoRegularFileIsRefusedAtOnceAndStays)
{
    // No program reads the FIFO: a writer that opens it the plain way waits for ever.
    const oldb::testing::TempDir dir;
    const std::string fifo = dir.file("blocks.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = dir.file("folder.csv");
    std::filesystem::create_directory(folder);
    std::vector<double> x{5, 15};
    const std::vector<CsvFieldView> fields{{"X", VariableType::X, {view(x)}}};
    P project = createProject(dir.file("p.h5"), "p");
    const Id model = project->createModel("m", createGrid(GridInfo(0.0, {10, 10, 10}, {0, 0, 0}, {2, 1, 1})));
    project->getModel(model)->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::vector<int32_t>{1, 1}));

    struct Case {
        const char* name;
        std::string path;
        std::function<void(const std::string&)> write;
    };
    const Case cases[] = {
        {"a FIFO written", fifo, [&](const std::string& p) { writeCsvModel(p, fields); }},
        {"a FIFO as a model's export", fifo, [&](const std::string& p) { exportModelToCsv(project, model, p); }},
        {"a device", "/dev/null", [&](const std::string& p) { writeCsvModel(p, fields); }},
        {"a folder", folder, [&](const std::string& p) { exportModelToCsv(project, model, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mode_t kind = kindOf(c.path);
        EXPECT_EQ(outcomeOfWritingFifo(fifo, [&] { c.write(c.path); }), "'" + c.path + "' is not a regular file.");
        EXPECT_EQ(kindOf(c.path), kind);
    }

    // A program reads the FIFO, and the export stops at its first look at the cancel flag:
    // nothing reaches the reader, and the FIFO is not removed as a half-written file.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    oldb::testing::AbortAfter abort{1};
    ProgressCallbacks cb = abort.callbacks();
    EXPECT_EQ(outcomeOfWritingFifo(fifo, [&] { writeCsvModel(fifo, fields, {}, &cb); }),
              "'" + fifo + "' is not a regular file.");
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
    EXPECT_EQ(kindOf(fifo), mode_t(S_IFIFO));
}

TEST(CsvWriterRegression, ALinkToARegularFileIsWrittenThroughAndKeptWhenAborted)
{
    const oldb::testing::TempDir dir;
    const std::string target = dir.write("target.csv", "old\n");
    const std::string link = dir.file("link.csv");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::vector<double> x(50000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i) * 0.25;
    const std::vector<CsvFieldView> fields{{"X", VariableType::X, {view(x)}}};

    writeCsvModel(link, fields);
    EXPECT_EQ(kindOf(link), mode_t(S_IFLNK));
    EXPECT_EQ(slurp(target), writeCsvModelText(fields));

    // The half-written text goes; the planner's link and the file it names stay.
    oldb::testing::AbortAfter abort{1};
    ProgressCallbacks cb = abort.callbacks();
    EXPECT_THROW(writeCsvModel(link, fields, {}, &cb), IException);
    EXPECT_EQ(kindOf(link), mode_t(S_IFLNK));
    EXPECT_EQ(kindOf(target), mode_t(S_IFREG));
    EXPECT_EQ(slurp(target), "");
}
