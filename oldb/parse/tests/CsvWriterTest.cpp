#include "oldb/parse/CsvWriter.h"

#include "oldb/parse/CsvReader.h"
#include "oldb/report/ReportFiles.h"
#include "oldb/parse/tests/TestFiles.h"
#include "testsupport/fixtures/Umask.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <regex>
#include <set>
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

/// Whether the file is there and holds `text`, byte for byte; told briefly when not, as
/// files are long.
::testing::AssertionResult holds(const std::string& path, const std::string& text)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return ::testing::AssertionFailure() << path << " is no file";
    const std::string held = slurp(path);
    if (held == text) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < held.size() && at < text.size() && held[at] == text[at]) ++at;
    return ::testing::AssertionFailure() << path << " holds " << held.size() << " bytes, not " << text.size()
                                         << "; they differ from byte " << at;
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

TEST(CsvWriter, WritesFilesAndKeepsTheEarlierOneWhenAborted)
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
    EXPECT_TRUE(holds(path, writeCsvModelText(fields))) << "the file written before stays whole";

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
    EXPECT_TRUE(holds(target, writeCsvModelText(fields)));

    // The planner's link and the file it names stay, that file as it was.
    oldb::testing::AbortAfter abort{1};
    ProgressCallbacks cb = abort.callbacks();
    EXPECT_THROW(writeCsvModel(link, fields, {}, &cb), IException);
    EXPECT_EQ(kindOf(link), mode_t(S_IFLNK));
    EXPECT_EQ(kindOf(target), mode_t(S_IFREG));
    EXPECT_TRUE(holds(target, writeCsvModelText(fields)));
}

namespace {

/// The names in a folder.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

/// The names in a folder that have the form of this program's temporary files.
std::set<std::string> temporariesIn(const std::string& folder)
{
    static const std::regex temporary(".+\\.[0-9]+-[0-9]+\\.host-[0-9a-f]{8}\\.part");
    std::set<std::string> out;
    for (const std::string& name : namesIn(folder))
        if (std::regex_match(name, temporary)) out.insert(name);
    return out;
}

/// A planner's earlier export of some 13,000 bytes, to be replaced.
std::string earlierExport()
{
    std::string text = "X,Y,Z,Cu\n";
    for (int i = 0; text.size() < 13000; ++i) text += std::to_string(i * 10 + 5) + ",5,5,0." + std::to_string(i % 9 + 1) + "\n";
    return text;
}

/// A model of 100,000 blocks: written on one thread, it takes seven batches, each after a
/// look at the cancel flag.
struct BigModel {
    std::vector<double> x;
    std::vector<CsvFieldView> fields;
    CsvWriteOptions options;
    BigModel() : x(100000)
    {
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i) * 0.25;
        fields = {{"X", VariableType::X, {view(x)}}};
        options.threads = 1;
    }
    std::string text() const { return writeCsvModelText(fields, options); }
};

/// Files of this process may grow to `bytes` only: a write beyond fails with EFBIG, as a
/// write to a full disk fails, instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_ {};
    sighandler_t previous_ = SIG_DFL;
};

using fixtures::Umask;

mode_t permissionsOf(const std::string& path)
{
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0;
}

/// The IException of `call`; code 0 and no text when it returned.
std::pair<int, std::string> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const IException& e) {
        return {e.code(), e.message()};
    }
    return {0, ""};
}

}  // namespace

// An export that stops (cancelled, or a write failing as on a full disk) once emptied the
// file it replaced and then removed it: the planner lost the earlier export, and its
// other link held only the header.
TEST(CsvReplaceRegression, AStoppedExportLeavesTheFileItWouldReplaceWhole)
{
    const oldb::testing::TempDir dir;
    const BigModel model;
    const std::string old = earlierExport();
    const std::string path = dir.file("mine.csv"), other = dir.file("other.csv");
    struct Case {
        const char* name;
        std::function<void()> write;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"cancelled after the third look at the cancel flag",
         [&] {
             oldb::testing::AbortAfter abort{3};
             ProgressCallbacks cb = abort.callbacks();
             writeCsvModel(path, model.fields, model.options, &cb);
         },
         ErrorCode::ABORTED, "The CSV export was cancelled."},
        {"a write that fails",
         [&] {
             const FileSizeLimit limit(64 * 1024);
             writeCsvModel(path, model.fields, model.options);
         },
         ErrorCode::FILE_IO, "Cannot write the CSV file '" + path + "': " + std::strerror(EFBIG)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        std::filesystem::remove(other);
        dir.write("mine.csv", old);
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        EXPECT_EQ(failureOf(c.write), std::make_pair(c.code, c.message));
        EXPECT_TRUE(holds(path, old));
        EXPECT_TRUE(holds(other, old));
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"mine.csv", "other.csv"})) << "no temporary file stays";
    }

    // A file that did not exist is not left behind either.
    std::filesystem::remove(path);
    oldb::testing::AbortAfter abort{3};
    ProgressCallbacks cb = abort.callbacks();
    EXPECT_EQ(failureOf([&] { writeCsvModel(path, model.fields, model.options, &cb); }).first, ErrorCode::ABORTED);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"other.csv"});
}

// The export is written beside the file under a temporary name and put in its place when
// whole: the file keeps its permissions (and, where the process may, its owner and group);
// a new file gets those of the umask.
TEST(CsvReplaceRegression, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask)
{
    const oldb::testing::TempDir dir;
    const BigModel model;
    const std::string path = dir.write("mine.csv", earlierExport());
    const std::string other = dir.file("other.csv");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    const bool root = ::geteuid() == 0;
    if (root) ASSERT_EQ(::chown(path.c_str(), 1234, 4321), 0);

    writeCsvModel(path, model.fields, model.options);
    EXPECT_TRUE(holds(path, model.text()));
    EXPECT_TRUE(holds(other, earlierExport())) << "the other link keeps the earlier export";
    EXPECT_EQ(permissionsOf(path), mode_t(0604));
    struct stat s {};
    ASSERT_EQ(::stat(path.c_str(), &s), 0);
    if (root) {
        EXPECT_EQ(s.st_uid, uid_t(1234));
        EXPECT_EQ(s.st_gid, gid_t(4321));
    } else {
        EXPECT_EQ(s.st_gid, ::getegid());
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"mine.csv", "other.csv"}));

    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const Umask umask(mask);
        const std::string fresh = dir.file("fresh.csv");
        std::filesystem::remove(fresh);
        writeCsvModel(fresh, model.fields, model.options);
        EXPECT_EQ(permissionsOf(fresh), mode_t(0666 & ~mask));
        EXPECT_TRUE(holds(fresh, model.text()));
    }
}

// Through a link, the file the link names is replaced: its temporary file goes beside
// that file, in its own folder, and the link stays a link.
TEST(CsvReplaceRegression, ALinkIsWrittenThroughBesideTheFileItNames)
{
    const oldb::testing::TempDir dir;
    const BigModel model;
    std::filesystem::create_directory(dir.file("data"));
    std::filesystem::create_directory(dir.file("links"));
    const std::string target = dir.write("data/mine.csv", earlierExport());
    const std::string link = dir.file("links/mine.csv");
    ASSERT_EQ(::symlink("../data/mine.csv", link.c_str()), 0);

    std::set<std::string> besideTarget, besideLink;
    ProgressCallbacks cb;
    cb.progress = [&](void*, double share) {
        if (share <= 0 || share >= 1) return;
        for (const std::string& t : temporariesIn(dir.file("data"))) besideTarget.insert(t);
        for (const std::string& t : temporariesIn(dir.file("links"))) besideLink.insert(t);
    };
    writeCsvModel(link, model.fields, model.options, &cb);
    EXPECT_EQ(kindOf(link), mode_t(S_IFLNK));
    EXPECT_TRUE(holds(target, model.text()));
    ASSERT_EQ(besideTarget.size(), 1u) << "the export was written beside the file the link names";
    EXPECT_EQ(besideTarget.begin()->rfind("mine.csv.", 0), 0u);
    EXPECT_TRUE(besideLink.empty());
    EXPECT_EQ(namesIn(dir.file("data")), std::set<std::string>{"mine.csv"});
    EXPECT_EQ(namesIn(dir.file("links")), std::set<std::string>{"mine.csv"});

    // Cancelled, the file the link names stays as it was.
    dir.write("data/mine.csv", earlierExport());
    oldb::testing::AbortAfter abort{3};
    ProgressCallbacks cancel = abort.callbacks();
    EXPECT_EQ(failureOf([&] { writeCsvModel(link, model.fields, model.options, &cancel); }).first,
              ErrorCode::ABORTED);
    EXPECT_EQ(kindOf(link), mode_t(S_IFLNK));
    EXPECT_TRUE(holds(target, earlierExport()));
    EXPECT_EQ(namesIn(dir.file("data")), std::set<std::string>{"mine.csv"});
}

// A link whose file is missing was replaced by a regular file of the export: the link
// named itself once its links were followed. The link stays, and the file it names is
// made, beside which the export is written; a cancel makes nothing.
TEST(CsvReplaceRegression, ALinkWhoseFileIsMissingStaysAndItsFileIsWritten)
{
    struct Case {
        const char* name;
        /// Name in "links" and what it names ("@": the test's folder); all lead to
        /// "data/mine.csv".
        std::vector<std::pair<const char*, const char*>> links;
    };
    const Case cases[] = {
        {"a relative link", {{"mine.csv", "../data/mine.csv"}}},
        {"a link to a link", {{"mine.csv", "next.csv"}, {"next.csv", "../data/mine.csv"}}},
        {"an absolute link", {{"mine.csv", "@/data/mine.csv"}}},
    };
    const BigModel model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const oldb::testing::TempDir dir;
        std::filesystem::create_directory(dir.file("data"));
        std::filesystem::create_directory(dir.file("links"));
        std::set<std::string> links;
        for (const auto& [name, to] : c.links) {
            const std::string target = to[0] == '@' ? dir.path() + (to + 1) : std::string(to);
            ASSERT_EQ(::symlink(target.c_str(), dir.file(std::string("links/") + name).c_str()), 0);
            links.insert(name);
        }
        const std::string link = dir.file("links/mine.csv");
        const std::string file = dir.file("data/mine.csv");

        oldb::testing::AbortAfter abort{3};
        ProgressCallbacks cancel = abort.callbacks();
        EXPECT_EQ(failureOf([&] { writeCsvModel(link, model.fields, model.options, &cancel); }).first,
                  ErrorCode::ABORTED);
        EXPECT_EQ(kindOf(link), mode_t(S_IFLNK));
        EXPECT_TRUE(namesIn(dir.file("data")).empty());

        writeCsvModel(link, model.fields, model.options);
        for (const std::string& name : links) EXPECT_EQ(kindOf(dir.file("links/" + name)), mode_t(S_IFLNK)) << name;
        EXPECT_TRUE(holds(file, model.text()));
        EXPECT_TRUE(holds(link, model.text()));
        EXPECT_EQ(namesIn(dir.file("links")), links);
        EXPECT_EQ(namesIn(dir.file("data")), std::set<std::string>{"mine.csv"});
    }
}

// Where no file made beside it can replace it (a folder without write permission), the
// file can only be written in place, which is known before writing. Written so and
// stopped, it must not read as a shorter whole export: it is emptied, and the message says
// so after its usual first sentence; but only where the caller allowed it (the planner's
// Yes): otherwise the export is refused with the reason and the file stays as it was.
TEST(CsvInPlaceRegression, AFolderWithoutWritePermissionIsKnownBeforeAndEmptiedOnlyWhereAllowed)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const oldb::testing::TempDir dir;
    BigModel model;
    std::filesystem::create_directory(dir.file("locked"));
    const std::string folder = dir.file("locked"), path = dir.file("locked/mine.csv");
    const std::string open = dir.write("open.csv", earlierExport());
    dir.write("locked/mine.csv", earlierExport());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    EXPECT_TRUE(writesInPlace(path));
    EXPECT_FALSE(writesInPlace(open));
    EXPECT_FALSE(writesInPlace(dir.file("new.csv"))) << "a new file has nothing to lose";
    EXPECT_FALSE(writesInPlace(dir.file("locked/new.csv")));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"locked", "open.csv"})) << "nothing made stays";

    // Not allowed: refused at once, the file as it was.
    model.options.mayWriteInPlace = false;
    EXPECT_EQ(failureOf([&] { writeCsvModel(path, model.fields, model.options); }),
              std::make_pair(int(ErrorCode::FILE_IO),
                             "Cannot write the CSV file '" + path + "': no file made beside it could replace it (" +
                                 std::strerror(EACCES) + "), and it was not to be written in place."));
    EXPECT_TRUE(holds(path, earlierExport()));

    // Allowed and stopped: emptied, and said.
    model.options.mayWriteInPlace = true;
    oldb::testing::AbortAfter abort{3};
    ProgressCallbacks cb = abort.callbacks();
    const auto [code, message] = failureOf([&] { writeCsvModel(path, model.fields, model.options, &cb); });
    EXPECT_EQ(code, ErrorCode::ABORTED);
    EXPECT_EQ(message.rfind("The CSV export was cancelled. ", 0), 0u) << message;
    EXPECT_NE(message.find("'" + path + "' is now empty"), std::string::npos) << message;
    EXPECT_TRUE(holds(path, ""));

    // Not stopped, it holds the whole export.
    writeCsvModel(path, model.fields, model.options);
    EXPECT_TRUE(holds(path, model.text()));
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"mine.csv"});
    ::chmod(folder.c_str(), 0755);
}

// The export wizard knew a stop that emptied a file written in place only by a phrase
// of the message. The failure says so by a flag of its own, whatever its code; a stop
// that kept the file leaves the flag unset.
TEST(CsvInPlaceRegression, AStopThatCostTheFileWrittenInPlaceIsFlagged)
{
    const bool root = ::geteuid() == 0;
    const oldb::testing::TempDir dir;
    const BigModel model;
    std::filesystem::create_directory(dir.file("locked"));
    const std::string beside = dir.write("mine.csv", earlierExport());
    const std::string inPlace = dir.write("locked/mine.csv", earlierExport());
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    struct Case {
        const char* name;
        const std::string& path;
        bool cancel;  ///< else a write fails, as on a full disk
        int code;
        bool flagged;
    };
    const Case cases[] = {
        {"a cancel beside", beside, true, ErrorCode::ABORTED, false},
        {"a failed write beside", beside, false, ErrorCode::FILE_IO, false},
        {"a cancel in place", inPlace, true, ErrorCode::ABORTED, true},
        {"a failed write in place", inPlace, false, ErrorCode::FILE_IO, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flagged && root) continue;  // permissions do not bind the superuser
        oldb::testing::AbortAfter abort{3};
        ProgressCallbacks cb = abort.callbacks();
        std::optional<FileSizeLimit> limit;
        if (!c.cancel) limit.emplace(4096);
        try {
            writeCsvModel(c.path, model.fields, model.options, c.cancel ? &cb : nullptr);
            ADD_FAILURE() << "the export did not stop";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), c.code) << e.message();
            EXPECT_EQ(e.writtenInPlace(), c.flagged) << e.message();
            EXPECT_EQ(e.message().find("written in place") != std::string::npos, c.flagged) << e.message();
        }
        limit.reset();
        EXPECT_TRUE(holds(c.path, c.flagged ? "" : earlierExport()));
    }
    ::chmod(dir.file("locked").c_str(), 0755);
}

// A name the file system takes once left no room for the temporary name (the final name
// plus some 30 bytes): the file was written in place and a cancel emptied it. Now the
// temporary carries the name shortened, beside the file, and a cancel keeps the file.
TEST(CsvReplaceRegression, ALongNameGetsATemporaryBesideItAndACancelKeepsTheFile)
{
    const oldb::testing::TempDir dir;
    const BigModel model;
    std::string cjk;
    for (int i = 0; i < 74; ++i) cjk += "\xE9\x89\xB1";  // 222 bytes
    const std::string names[] = {std::string(240, 'm') + ".csv", cjk + "\xE5\x9D\x91.csv",
                                 std::string(251, 'w') + ".csv", std::string(255, 'n')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const std::string path = dir.write(name, earlierExport());
        EXPECT_FALSE(writesInPlace(path));
        std::set<std::string> temporaries;
        oldb::testing::AbortAfter abort{3};
        ProgressCallbacks cb = abort.callbacks();
        cb.progress = [&](void*, double share) {
            if (share <= 0 || share >= 1) return;
            for (const std::string& t : namesIn(dir.path()))
                if (t != name) temporaries.insert(t);
        };
        EXPECT_EQ(failureOf([&] { writeCsvModel(path, model.fields, model.options, &cb); }),
                  std::make_pair(int(ErrorCode::ABORTED), std::string("The CSV export was cancelled.")));
        EXPECT_TRUE(holds(path, earlierExport()));
        ASSERT_EQ(temporaries.size(), 1u) << "a temporary file beside it";
        EXPECT_LE(temporaries.begin()->size(), size_t(NAME_MAX));
        const auto read = report::PendingFile::readName(*temporaries.begin());
        ASSERT_TRUE(read) << *temporaries.begin();
        EXPECT_EQ(read->finalName, report::PendingFile::nameInTemporary(name));

        writeCsvModel(path, model.fields, model.options);
        EXPECT_TRUE(holds(path, model.text()));
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{name});
        std::filesystem::remove(path);
    }
    // A new file of such a name, stopped, is not left behind.
    const std::string fresh = dir.file(std::string(240, 'f') + ".csv");
    oldb::testing::AbortAfter abort{3};
    ProgressCallbacks cb = abort.callbacks();
    EXPECT_EQ(failureOf([&] { writeCsvModel(fresh, model.fields, model.options, &cb); }),
              std::make_pair(int(ErrorCode::ABORTED), std::string("The CSV export was cancelled.")));
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// The temporary file once took the umask's permissions and was narrowed to the replaced
// file's only afterwards: others could open a private file's export while it was written.
// It is the owner's alone until whole; then it takes the replaced file's, or the umask's.
TEST(CsvReplaceRegression, TheTemporaryIsTheOwnersAloneWhileItIsWritten)
{
    const oldb::testing::TempDir dir;
    const BigModel model;
    const Umask umask(022);
    struct Case {
        const char* name;
        mode_t before;  ///< 0: no file yet
        mode_t after;
    };
    const Case cases[] = {{"a new file", 0, 0644}, {"a private file", 0600, 0600}, {"a shared file", 0644, 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("mine.csv");
        std::filesystem::remove(path);
        if (c.before) {
            dir.write("mine.csv", earlierExport());
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        }
        std::set<mode_t> seen;
        ProgressCallbacks cb;
        cb.progress = [&](void*, double share) {
            if (share <= 0 || share >= 1) return;
            for (const std::string& t : temporariesIn(dir.path())) seen.insert(permissionsOf(dir.file(t)));
        };
        writeCsvModel(path, model.fields, model.options, &cb);
        EXPECT_EQ(seen, std::set<mode_t>{0600});
        EXPECT_EQ(permissionsOf(path), c.after);
        EXPECT_TRUE(holds(path, model.text()));
    }
}

// A killed export's temporary file whose final name holds a line feed or a carriage return
// stayed for ever: the clean-up's pattern did not match across such a character.
TEST(CsvReplaceRegression, LeftoversOfNamesWithLineEndsAreRemoved)
{
    const oldb::testing::TempDir dir;
    const BigModel model;
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string writer = std::to_string(ended) + "-0." + report::PendingFile::thisHost() + ".part";
    const std::vector<std::string> left = {"two\nlines.csv." + writer, "carriage\rreturn.csv." + writer,
                                           "\r\n.csv." + writer, "end\n.csv." + writer};
    for (const std::string& name : left) dir.write(name, "partial");
    writeCsvModel(dir.file("next.csv"), model.fields, model.options);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"next.csv"});
}

// A kill in the middle once left a shorter file that read back as a whole export. Now the
// earlier file stays whole and only a temporary file of this host's form is left, which
// the next export into that folder removes once its writer has ended; those of a writer
// that still runs, of another host and of other names stay.
TEST(CsvReplaceRegression, AKilledExportLeavesTheFileWholeAndItsTemporaryIsRemovedLater)
{
    const oldb::testing::TempDir dir;
    const BigModel model;
    const std::string path = dir.write("mine.csv", earlierExport());

    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The writer is killed at its third look at the cancel flag.
        int asked = 0;
        ProgressCallbacks cb;
        cb.aborted = [&](void*) {
            if (++asked == 3) ::raise(SIGKILL);
            return false;
        };
        try {
            writeCsvModel(path, model.fields, model.options, &cb);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(holds(path, earlierExport()));
    const std::set<std::string> left = temporariesIn(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->rfind("mine.csv." + std::to_string(writer) + "-", 0), 0u) << *left.begin();

    // A writer that still runs: a child held until the check is done.
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        char c;
        ::close(hold[1]);
        while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(hold[0]);
    const std::string here = left.begin()->substr(left.begin()->rfind(".host-") + 1);
    const std::string there = here.rfind("host-00000000", 0) == 0 ? "host-00000001.part" : "host-00000000.part";
    const std::string dead = std::to_string(writer), alive = std::to_string(running);
    const std::vector<std::pair<std::string, bool>> others = {
        {"other.csv." + alive + "-0." + here, true},
        {"mine.csv." + dead + "-5." + there, true},
        {"notes.txt." + dead + "-0." + here, true},
        {"mine.csv.2024-03.part", true},
        {"blocks.CSV." + dead + "-2." + here, false},
    };
    for (const auto& [name, stays] : others) dir.write(name, "partial");

    writeCsvModel(dir.file("next.csv"), model.fields, model.options);
    EXPECT_FALSE(std::filesystem::exists(dir.file(*left.begin()))) << "the ended writer's temporary file is removed";
    for (const auto& [name, stays] : others) EXPECT_EQ(std::filesystem::exists(dir.file(name)), stays) << name;
    EXPECT_TRUE(holds(path, earlierExport()));
    ::close(hold[1]);
    ::waitpid(running, nullptr, 0);
}
