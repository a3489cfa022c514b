/*
 * Checks that project files which are damaged, foreign, inconsistent or already open are refused
 * with an IException of the expected code, and in many cases a telling message. The tests build a
 * sound project through the library and close it. They then spoil it by writing raw bytes, by
 * editing its stored record state through HDF5, or by changing the file itself, and open it again.
 * Where a lock between processes matters, a forked child holds the project while the parent tries
 * to open it. Files are made in a TempDir, and a project has to be closed before its file is
 * edited from outside the library.
 */
#include "TempProject.h"

#include <hdf5.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

/// Forks a child that opens the project at `path` and holds it until killed; returns
/// once the child holds it.
void holdInChild(const std::string& path, pid_t& child)
{
    // The pipe serves as a handshake: the child writes one byte after readProject has returned,
    // and the parent's read blocks until that byte arrives. Without it the parent could try the
    // path before the child holds it. The ASSERT macros need a function returning void, so the pid
    // goes back through the reference.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    child = ::fork();
    // The child keeps `p` alive while it pauses, which keeps the project held. It leaves through
    // _exit, so it never returns into the copy of the test run that it inherited from the fork.
    if (child == 0) {
        P p = readProject(path);
        char c = 1;
        if (::write(fds[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
}

/// Ends the holder as a crash would.
void killChild(pid_t child)
{
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// Makes a closed project whose single model has 100 x 100 x 10 = 100000 cells, matching the 100000
// values of "Cu". At 8 bytes a value the column is 800000 bytes before compression. The default
// values follow a smooth curve; with `incompressible` they are replaced by pseudo-random ones.
std::string writeProject(const TempDir& dir, bool incompressible = false)
{
    std::string path = dir.file("good.h5");
    P p = createProject(path, "Pit");
    Id m = p->createModel("BM", createGrid(GridInfo(0, {1, 1, 1}, {0, 0, 0}, {100, 100, 10})));
    std::vector<double> v(100000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(i * 0.001) * 1e3 + i;
    uint64_t x = 88172645463325252ull;
    if (incompressible)  // stored without deflate: only the checksum guards it
        for (auto& d : v) {
            // One xorshift step. The state must not start at zero, since shifts and xors of zero
            // give zero for ever. With a fixed start the column is the same in each run.
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // Dropping 11 of the 64 bits leaves 53, which a double holds exactly; scaling by 2^-53
            // puts the value in [0, 1).
            d = static_cast<double>(x >> 11) * 0x1.0p-53;
        }
    p->getModel(m)->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, v));
    return path;  // closing folds everything into the file
}

// Overwrites the layout number in place, leaving the rest of the project as it was. HDF5 converts
// from the native 64-bit integer to whatever integer type the attribute is stored in.
void setFormat(const std::string& path, int64_t version)
{
    hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    hid_t a = H5Aopen(f, "oldb_format", H5P_DEFAULT);
    H5Awrite(a, H5T_NATIVE_INT64, &version);
    H5Aclose(a);
    H5Fclose(f);
}

// Fills the part of the file between two shares of its size with one byte. For a file of 1000000
// bytes, 0.2 and 0.8 overwrite the bytes from 200000 up to, but not including, 800000. The length
// stays the same, so a test sees damaged content and not a truncated file.
void overwrite(const std::string& path, double fromShare, double toShare, char byte)
{
    // Opening for both reading and writing keeps the existing content; opening for output alone
    // would empty the file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(0, std::ios::end);
    auto size = static_cast<size_t>(f.tellg());
    size_t from = static_cast<size_t>(size * fromShare), to = static_cast<size_t>(size * toShare);
    f.seekp(static_cast<std::streamoff>(from));
    std::string junk(to - from, byte);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// Works out the CRC-32 bit by bit, lowest bit first, without a table. It has to agree with the
// checksum the library expects on the record state, or editState would produce files refused for
// their checksum and not for the edited fault.
uint32_t crc32(const std::string& text)
{
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : text) {
        c ^= b;
        // The subtraction turns the lowest bit into a mask: 0 - 1 wraps to 0xFFFFFFFF and applies
        // the polynomial, while 0 - 0 leaves the shifted value alone.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

/// Rewrites the record state stored in a closed project file through `edit`, with a
/// checksum that holds, as a writer with a fault of its own would.
void editState(const std::string& path, const std::function<std::string(std::string)>& edit)
{
    hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    hid_t st = H5Tcopy(H5T_C_S1);
    // A variable-length string type makes H5Dread allocate the text itself and store a pointer to
    // it in `text`, so that memory goes back through H5free_memory, after `edit` has received its
    // own copy.
    H5Tset_size(st, H5T_VARIABLE);
    H5Tset_cset(st, H5T_CSET_UTF8);
    hid_t ds = H5Dopen2(f, "/oldb/state", H5P_DEFAULT);
    char* text = nullptr;
    H5Dread(ds, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, &text);
    std::string json = edit(text);
    H5free_memory(text);
    H5Dclose(ds);
    // The dataset is removed and created anew instead of being written over. Its attributes go
    // with it, so "crc32" can be created below without meeting an old one of that name.
    H5Ldelete(f, "/oldb/state", H5P_DEFAULT);
    hid_t space = H5Screate(H5S_SCALAR);
    ds = H5Dcreate2(f, "/oldb/state", st, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // For a variable-length string HDF5 expects the address of a char pointer, not the characters
    // themselves. `json` must stay alive and unchanged until the write is done.
    const char* p = json.c_str();
    H5Dwrite(ds, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, &p);
    // Widening from unsigned 32 bits to signed 64 keeps the sum non-negative even when its top bit
    // is set.
    int64_t sum = crc32(json);
    hid_t a = H5Acreate2(ds, "crc32", H5T_STD_I64LE, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, H5T_NATIVE_INT64, &sum);
    H5Aclose(a);
    H5Sclose(space);
    H5Dclose(ds);
    H5Tclose(st);
    H5Fclose(f);
}

/// A small sound project: a 4 x 3 x 2 model with field "Cu", two destinations, a tree
/// with one scenario that uses them in a group "Both" and has a result of two periods.
struct SmallProject {
    std::string path;
    // The ids the library handed out, kept so that tests can address the objects after reopening
    // and can rebuild the exact JSON fragments that contain them.
    Id model = 0, field = 0, destination = 0, dump = 0, tree = 0, scenario = 0, group = 0, periodSurface = 0;
    // All handles are local to the constructor, so the project is closed when it returns and the
    // file can then be edited through HDF5 directly.
    explicit SmallProject(const TempDir& dir)
    {
        path = dir.file("small.h5");
        P p = createProject(path, "Small");
        model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        field = p->getModel(model)->createVariable(
            oldb::testing::doubleField("Cu", VariableType::AVERAGE, std::vector<double>(24, 1.5)));
        destination = p->createDestination("Plant", DestinationType::PROCESS);
        dump = p->createDestination("Dump", DestinationType::DUMP);
        tree = p->createTree("T");
        scenario = p->getTree(tree)->createScenario("S");
        auto s = p->getTree(tree)->getScenario(scenario);
        s->attachModel(model);
        s->attachDestination(destination);
        s->attachDestination(dump);
        group = s->createGroup(GroupSettings("Both"));
        // The order of the two attachments matters: the group's stored list reads destination,
        // then dump, and both the edit of the group record and the last test of the file rely on
        // it.
        s->attachGroupDestination({group, destination});
        s->attachGroupDestination({group, dump});
        s->push();
        s->createResult(2);
        // Asks for the surface of period 2, the last of the result's two periods. The edits of the
        // result's surface list look for this entry.
        periodSurface = s->getResult()->getSurfaceId({model, ResultSurfaceType::PERIOD, 2});
        s->getResult()->push();
    }
    // Replaces the first occurrence only. A fragment that is not found fails the test, because
    // otherwise an unchanged, sound file would be tested after a change in the JSON layout. EXPECT
    // does not stop the function, hence the second check before replacing.
    std::string replaced(std::string json, const std::string& from, const std::string& to) const
    {
        auto at = json.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) json.replace(at, from.size(), to);
        return json;
    }
};

/// Opening, then reading every field, must fail with the code, never crash or
/// hand back an empty project.
void expectFailure(const std::string& path, int code, const std::string& fragment = "")
{
    try {
        P p = readProject(path);
        // Damage to a column's values may show only when they are read, so a project that opens is
        // read through column 0 of each field. An exception from either stage counts.
        for (Id m : p->getModelIds())
            for (Id v : p->getModel(m)->getVariableIds()) p->getModel(m)->getVariable(v)->readColumn(0);
        ADD_FAILURE() << "no exception for " << path;
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), code) << e.message();
        EXPECT_FALSE(e.message().empty());
        // An empty fragment means that only the code is checked and that the message has some
        // text.
        if (!fragment.empty()) EXPECT_NE(e.message().find(fragment), std::string::npos) << e.message();
    }
}

TEST(BadFileTest, EveryBadInputGivesAClearException)
{
    // `make` builds the bad input in the folder it is given and returns its path. It runs inside
    // the loop below, not while the table is being filled.
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> make;
        int code;
        const char* fragment;
    };
    std::vector<Case> cases{
        {"missing file", [](const TempDir& d) { return d.file("nothing.h5"); }, ErrorCode::FILE_IO, "does not exist"},
        {"a FIFO",
         [](const TempDir& d) {
             ::mkfifo(d.file("fifo.h5").c_str(), 0644);
             return d.file("fifo.h5");
         },
         ErrorCode::FILE_IO, "not a regular file"},
        {"a folder", [](const TempDir& d) { return d.path(); }, ErrorCode::FILE_IO, "folder"},
        {"empty file",
         [](const TempDir& d) {
             // The temporary stream creates the file and closes it at the end of the statement,
             // leaving zero bytes.
             std::ofstream(d.file("empty.h5"));
             return d.file("empty.h5");
         },
         ErrorCode::UNSUPPORTED_FORMAT, "not a project"},
        {"text file",
         [](const TempDir& d) {
             std::ofstream(d.file("notes.h5")) << "X,Y,Z,Cu\n1,2,3,4\n";
             return d.file("notes.h5");
         },
         ErrorCode::UNSUPPORTED_FORMAT, "not a project"},
        {"foreign HDF5 file",
         [](const TempDir& d) {
             // A valid HDF5 file with nothing in it, so the refusal has to come from the lack of
             // project content and not from HDF5 failing to open it.
             hid_t f = H5Fcreate(d.file("other.h5").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
             H5Fclose(f);
             return d.file("other.h5");
         },
         ErrorCode::UNSUPPORTED_FORMAT, "not a project"},
        {"newer layout",
         [](const TempDir& d) {
             auto p = writeProject(d);
             setFormat(p, 99);
             return p;
         },
         ErrorCode::UNSUPPORTED_FORMAT, "newer"},
        {"truncated file",
         [](const TempDir& d) {
             auto p = writeProject(d);
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
             return p;
         },
         ErrorCode::UNSUPPORTED_FORMAT, "damaged"},
        {"corrupted middle",
         [](const TempDir& d) {
             auto p = writeProject(d);
             overwrite(p, 0.2, 0.8, '\x5a');
             return p;
         },
         ErrorCode::UNSUPPORTED_FORMAT, "damaged"},
        {"corrupted incompressible column",
         [](const TempDir& d) {
             auto p = writeProject(d, true);
             // Only about one percent is overwritten, in a file made up largely of raw values. The
             // junk bytes still form ordinary doubles, so no decompression error can give the
             // damage away.
             overwrite(p, 0.3, 0.31, '\x5a');
             return p;
         },
         ErrorCode::UNSUPPORTED_FORMAT, "damaged"},
        {"corrupted start",
         [](const TempDir& d) {
             auto p = writeProject(d);
             overwrite(p, 0.0, 0.01, '\0');
             return p;
         },
         ErrorCode::UNSUPPORTED_FORMAT, ""},
        {"read-only file",
         [](const TempDir& d) {
             auto p = writeProject(d);
             ::chmod(p.c_str(), 0444);
             return p;
         },
         ErrorCode::FILE_IO, "read-only"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case keeps leftovers, such as a FIFO or a read-only file,
        // from affecting the next one.
        TempDir dir;
        expectFailure(c.make(dir), c.code, c.fragment);
    }
}

TEST(BadFileTest, StoredSizesAndIdsThatDisagreeAreRefusedNamingTheFault)
{
    // `edit` returns the fragment to look for in the stored JSON and the text that replaces it. It
    // is a function because most fragments contain ids known only once the project exists.
    struct Case {
        const char* name;
        std::function<std::pair<std::string, std::string>(const SmallProject&)> edit;  // from, to
        const char* fragment;
    };
    // The part of the record state that ties "Cu" to its dataset. With model 1 and field 2 it
    // would read "size":24,"dataset":"/models/1/variables/2/0".
    auto column = [](const SmallProject& s) {
        return "\"size\":24,\"dataset\":\"/models/" + std::to_string(s.model) + "/variables/" + std::to_string(s.field) + "/0\"";
    };
    // Each edit leaves well-formed JSON, and editState renews the checksum, so only a check of the
    // content can refuse the file. In the first case 4 x 3 x 3 gives 36 cells against 24 stored
    // values. In the second each size is 2^32, so the product of just two already wraps to 0 in 64
    // bits; multiplying without an overflow check would miss it.
    std::vector<Case> cases{
        {"grid cells against column lengths", [](const SmallProject&) { return std::make_pair(std::string("\"sizes\":[4,3,2]"), std::string("\"sizes\":[4,3,3]")); },
         "the grid has 36"},
        {"sizes that overflow",
         [](const SmallProject&) { return std::make_pair(std::string("\"sizes\":[4,3,2]"), std::string("\"sizes\":[4294967296,4294967296,4294967296]")); },
         "sizes"},
        {"column longer than its dataset",
         [&](const SmallProject& s) {
             std::string c = column(s);
             // Everything from ",\"dataset" on is kept, so the reference still names the real
             // dataset of 24 values while claiming 2400000000.
             return std::make_pair(c, std::string("\"size\":2400000000") + c.substr(c.find(",\"dataset")));
         },
         "values where"},
        {"field naming a missing dataset",
         [&](const SmallProject& s) {
             std::string c = column(s);
             // Cuts the closing 0 and its quote and appends 9 and a quote, so the path ends in /9,
             // where no dataset was written.
             return std::make_pair(c, c.substr(0, c.size() - 2) + "9\"");
         },
         "missing dataset"},
        {"zero-column field",
         [&](const SmallProject& s) { return std::make_pair("\"columns\":[{\"kind\":1,\"dataType\":1," + column(s) + "}]", std::string("\"columns\":[]")); },
         "has no column"},
        {"duplicate ids",
         [](const SmallProject& s) {
             // Gives the destination the model's id. Including the name "Plant" in the fragment
             // makes sure the destination's own record is changed, not another mention of that id.
             return std::make_pair("{\"id\":" + std::to_string(s.destination) + ",\"name\":\"Plant\"",
                                   "{\"id\":" + std::to_string(s.model) + ",\"name\":\"Plant\"");
         },
         "two objects have the id"},
        {"tree naming a missing scenario",
         [](const SmallProject& s) {
             return std::make_pair("\"scenarios\":[" + std::to_string(s.scenario) + "]",
                                   "\"scenarios\":[" + std::to_string(s.scenario) + ",99]");
         },
         "missing scenario 99"},
        {"scenario using a missing model",
         [](const SmallProject& s) {
             return std::make_pair("\"models\":[" + std::to_string(s.model) + "]", std::string("\"models\":[5]"));
         },
         "missing model 5"},
        {"result naming a missing surface",
         [](const SmallProject& s) {
             // An entry of the list holds model, surface type, period and surface id, in that
             // order. Here only the surface id changes; the next case keeps it and moves the
             // period from 2 to 7, past the result's two periods.
             const std::string key = "[" + std::to_string(s.model) + ",1,2,";
             return std::make_pair(key + std::to_string(s.periodSurface) + "]", key + "999]");
         },
         "missing surface 999"},
        {"result surface of a period past the result",
         [](const SmallProject& s) {
             const std::string key = "[" + std::to_string(s.model) + ",1,";
             return std::make_pair(key + "2," + std::to_string(s.periodSurface) + "]",
                                   key + "7," + std::to_string(s.periodSurface) + "]");
         },
         "surface of period 7"},
        {"group naming a destination the scenario lacks",
         [](const SmallProject& s) {
             // The first member stays valid and only the second becomes 999, so a check that
             // stopped after the first member would be caught.
             const std::string head = "\"name\":\"Both\",\"destinations\":[" + std::to_string(s.destination) + ",";
             return std::make_pair(head + std::to_string(s.dump) + "]", head + "999]");
         },
         "names the destination 999"},
        {"field type 99",
         [](const SmallProject&) { return std::make_pair(std::string("\"name\":\"Cu\",\"unit\":5,\"type\":3"), std::string("\"name\":\"Cu\",\"unit\":5,\"type\":99")); },
         "VariableType 99"},
        {"field unit 99",
         [](const SmallProject&) { return std::make_pair(std::string("\"name\":\"Cu\",\"unit\":5"), std::string("\"name\":\"Cu\",\"unit\":99")); },
         "VariableUnit 99"},
        {"destination type 99",
         [](const SmallProject&) { return std::make_pair(std::string("\"name\":\"Dump\",\"type\":1"), std::string("\"name\":\"Dump\",\"type\":99")); },
         "DestinationType 99"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SmallProject small(dir);
        const auto edit = c.edit(small);
        editState(small.path, [&](std::string json) { return small.replaced(json, edit.first, edit.second); });
        expectFailure(small.path, ErrorCode::UNSUPPORTED_FORMAT, c.fragment);
        // An opening that fails after taking the lock has to remove the lock file again.
        EXPECT_FALSE(std::filesystem::exists(small.path + ".lock"));
    }
}

TEST(BadFileTest, ALockFileStandsOnlyBesideAnOpenProject)
{
    TempDir dir;
    SmallProject small(dir);
    EXPECT_FALSE(std::filesystem::exists(small.path + ".lock"));  // closed cleanly
    {
        P p = readProject(small.path);
        EXPECT_TRUE(std::filesystem::exists(small.path + ".lock"));
    }
    EXPECT_FALSE(std::filesystem::exists(small.path + ".lock"));
    // Foreign and damaged files are refused without a trace.
    std::string text = dir.write("notes.h5", "X,Y,Z\n1,2,3\n");
    EXPECT_THROW(readProject(text), IException);
    // 9 x 3 x 2 makes 54 cells against 24 stored values, so this file gets as far as the
    // consistency check before it is refused.
    editState(small.path, [](std::string json) { return std::regex_replace(json, std::regex("\"sizes\":\\[4,3,2\\]"), "\"sizes\":[9,3,2]"); });
    EXPECT_THROW(readProject(small.path), IException);
    // Scans the whole folder instead of testing two names, so a lock file under an unexpected name
    // is found too.
    for (auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".lock"), std::string::npos) << entry.path();
}

TEST(BadFileTest, AFifoNamedLikeAProjectIsRefusedAtOnce)
{
    TempDir dir;
    std::string fifo = dir.file("pipe.h5");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening it for reading would wait for a writer for ever.
    for (auto open : std::vector<std::function<void()>>{[&] { readProject(fifo); }, [&] { readProjectName(fifo); }}) {
        // Both ways in are tried, the full opening and the reading of the name alone, since each
        // has to check the kind of file before opening it.
        try {
            open();
            ADD_FAILURE();
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
            EXPECT_NE(e.message().find("not a regular file"), std::string::npos) << e.message();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(fifo + ".lock"));
}

TEST(BadFileTest, AHardLinkToAnOpenProjectIsTheSameProject)
{
    TempDir dir;
    SmallProject small(dir);
    std::string link = dir.file("link.h5");
    // The second name has a different path but the same device and inode, so comparing paths would
    // take it for another project.
    ASSERT_EQ(::link(small.path.c_str(), link.c_str()), 0);
    P p = readProject(small.path);
    EXPECT_EQ(readProject(link)->getInfo().filePath, p->getInfo().filePath);  // one project in this process
    EXPECT_THROW(eraseProject(link), IException);
    // The project has to be given up first: while this process holds it, the link simply leads to
    // the open project, as checked above, and no refusal could be seen.
    p.reset();

    // Another process holds the project: its second name is refused as well.
    pid_t child = 0;
    // A failed ASSERT inside the helper only returns from the helper; this wrapper ends the test
    // as well, before it relies on a child that is not holding anything.
    ASSERT_NO_FATAL_FAILURE(holdInChild(small.path, child));
    try {
        readProject(link);
        ADD_FAILURE() << "the project opened a second time under its second name";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::IN_USE) << e.message();
    }
    // killChild also waits for the child, so the kernel has released its locks before the link is
    // opened again.
    killChild(child);
    EXPECT_NO_THROW(readProject(link));
}

TEST(BadFileTest, NamelessFieldsAreRefusedAndOldOnesExportUnderANameOfTheirOwn)
{
    TempDir dir;
    SmallProject small(dir);
    {
        P p = readProject(small.path);
        auto m = p->getModel(small.model);
        // A name of blanks counts as no name, just like an empty one.
        for (const char* name : {"", "  "})
            EXPECT_THROW(m->createVariable(oldb::testing::doubleField(name, VariableType::OTHER, std::vector<double>(24, 1))),
                         IException) << "'" << name << "'";
    }
    // The library refuses to create such a field, so the empty name is written straight into the
    // stored state.
    editState(small.path, [](std::string json) { return std::regex_replace(json, std::regex("\"name\":\"Cu\""), "\"name\":\"\""); });
    P p = readProject(small.path);
    auto valid = p->getModel(small.model)->getVariable(IModel::IS_VALID_ID);
    valid->pushColumn(0, createColumn(std::vector<int32_t>(24, 1)));
    std::string csv = dir.file("out.csv");
    exportModelToCsv(p, small.model, csv);
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    EXPECT_NE(header.find("Field " + std::to_string(small.field)), std::string::npos) << header;
}

TEST(BadFileTest, CreatingInAMissingOrReadOnlyFolderFails)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("locked"));
    ::chmod(dir.file("locked").c_str(), 0555);
    // The first path lacks its parent folders; the second has a parent that can be listed and
    // entered but not written to. Both must give the same code.
    for (std::string path : {dir.file("no/such/folder/p.h5"), dir.file("locked/p.h5")}) {
        SCOPED_TRACE(path);
        try {
            createProject(path, "P");
            ADD_FAILURE();
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
        }
    }
}

TEST(BadFileTest, AProjectOpenInAnotherProcessIsRefused)
{
    TempDir dir;
    std::string path = dir.file("shared.h5");
    // The returned handle is dropped at the end of the statement, so the project is closed before
    // the child opens it.
    createProject(path, "P");
    pid_t child = 0;
    ASSERT_NO_FATAL_FAILURE(holdInChild(path, child));
    EXPECT_TRUE(std::filesystem::exists(path + ".lock"));
    try {
        readProject(path);
        ADD_FAILURE();
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::IN_USE);
    }
    EXPECT_EQ(readProjectName(path), "P");  // reading the name needs no lock
    killChild(child);
    EXPECT_TRUE(std::filesystem::exists(path + ".lock"));  // left by the killed holder
    EXPECT_NO_THROW(readProject(path));  // and taken over
    // The handle from the line above lived for that statement only, so closing has already removed
    // the lock file that was taken over.
    EXPECT_FALSE(std::filesystem::exists(path + ".lock"));
}

TEST(BadFileTest, OpenProjectsCannotBeErasedOrReplaced)
{
    TempDir dir;
    P p = createProject(dir.file("p.h5"), "P");
    // While `p` is held, its path can be neither erased, nor created anew, nor used as the target
    // of its own export. Once the handle is released, erasing the same path works.
    EXPECT_THROW(eraseProject(dir.file("p.h5")), IException);
    EXPECT_THROW(createProject(dir.file("p.h5"), "Q"), IException);
    EXPECT_THROW(p->exportTo(dir.file("p.h5"), {}), IException);
    p.reset();
    eraseProject(dir.file("p.h5"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.h5")));
}

}  // namespace

// What opening refuses cannot be written through the library either: a project stays one
// that opens.
TEST(BadFileTest, WritesThatOpeningWouldRefuseAreRefused)
{
    TempDir dir;
    SmallProject small(dir);
    {
        // The inner scope closes the project after the refused writes, so the final check reads
        // what reached the disk and not objects still in memory.
        P p = readProject(small.path);
        auto s = p->getTree(small.tree)->getScenario(small.scenario);
        auto field = p->getModel(small.model)->getVariable(small.field);
        // `write` attempts one change through the library, and `code` is the error it must give.
        struct Case {
            const char* name;
            std::function<void()> write;
            int code;
        } cases[] = {
            {"group member the scenario does not use", [&] { s->attachGroupDestination({small.group, 999}); }, ErrorCode::UNKNOWN_ID},
            {"unit 99", [&] { field->setSettings(VariableSettings("Cu", VariableUnit(99))); }, ErrorCode::INVALID_ARGUMENT},
            {"field type 99",
             [&] {
                 VariableInfo info;
                 info.name = "Odd";
                 info.type = VariableType(99);
                 info.dataType = DataType::DOUBLE;
                 // The column has the 24 values the grid needs, which leaves the field type as the
                 // only thing to refuse.
                 p->getModel(small.model)->createVariable(
                     createDetachedVariable(info, {createColumn(std::vector<double>(24, 1.0))}));
             },
             ErrorCode::INVALID_ARGUMENT},
            {"run mode 7", [&] { p->getQueue()->enqueue(small.tree, small.scenario, 2, 7); }, ErrorCode::INVALID_ARGUMENT},
            {"queue outcome 9",
             [&] {
                 // A valid entry goes in first so that index 0 exists and the outcome alone is at
                 // fault.
                 p->getQueue()->enqueue(small.tree, small.scenario, 2);
                 p->getQueue()->setOutcome(0, QueueOutcome(9));
             },
             ErrorCode::INVALID_ARGUMENT},
        };
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                c.write();
                ADD_FAILURE() << "written";
            } catch (const IException& e) {
                EXPECT_EQ(e.code(), c.code) << e.message();
            }
        }
        // Pushing after the refused changes shows that none of them lingers in the unsaved state:
        // had the group kept the member 999, it would be stored now and the reopening below would
        // fail.
        s->push();
        p->push();
    }
    P again = readProject(small.path);
    EXPECT_EQ(again->getTree(small.tree)->getScenario(small.scenario)->getGroupDestinationIds(small.group),
              (std::vector<Id>{small.destination, small.dump}));
}
