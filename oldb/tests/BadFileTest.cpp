#include "TempProject.h"

#include <hdf5.h>

#include <cmath>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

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
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            d = static_cast<double>(x >> 11) * 0x1.0p-53;
        }
    p->getModel(m)->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, v));
    return path;  // closing folds everything into the file
}

void setFormat(const std::string& path, int64_t version)
{
    hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    hid_t a = H5Aopen(f, "oldb_format", H5P_DEFAULT);
    H5Awrite(a, H5T_NATIVE_INT64, &version);
    H5Aclose(a);
    H5Fclose(f);
}

void overwrite(const std::string& path, double fromShare, double toShare, char byte)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(0, std::ios::end);
    auto size = static_cast<size_t>(f.tellg());
    size_t from = static_cast<size_t>(size * fromShare), to = static_cast<size_t>(size * toShare);
    f.seekp(static_cast<std::streamoff>(from));
    std::string junk(to - from, byte);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

/// Opening, then reading every field, must fail with the code, never crash or
/// hand back an empty project.
void expectFailure(const std::string& path, int code, const std::string& fragment = "")
{
    try {
        P p = readProject(path);
        for (Id m : p->getModelIds())
            for (Id v : p->getModel(m)->getVariableIds()) p->getModel(m)->getVariable(v)->readColumn(0);
        ADD_FAILURE() << "no exception for " << path;
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), code) << e.message();
        EXPECT_FALSE(e.message().empty());
        if (!fragment.empty()) EXPECT_NE(e.message().find(fragment), std::string::npos) << e.message();
    }
}

TEST(BadFileTest, EveryBadInputGivesAClearException)
{
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> make;
        int code;
        const char* fragment;
    };
    std::vector<Case> cases{
        {"missing file", [](const TempDir& d) { return d.file("nothing.h5"); }, ErrorCode::FILE_IO, "does not exist"},
        {"a folder", [](const TempDir& d) { return d.path(); }, ErrorCode::FILE_IO, "folder"},
        {"empty file",
         [](const TempDir& d) {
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
        TempDir dir;
        expectFailure(c.make(dir), c.code, c.fragment);
    }
}

TEST(BadFileTest, CreatingInAMissingOrReadOnlyFolderFails)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("locked"));
    ::chmod(dir.file("locked").c_str(), 0555);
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
    createProject(path, "P");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        P p = readProject(path);
        char c = 1;
        if (::write(fds[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    try {
        readProject(path);
        ADD_FAILURE();
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::IN_USE);
    }
    EXPECT_EQ(readProjectName(path), "P");  // reading the name needs no lock
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_NO_THROW(readProject(path));
}

TEST(BadFileTest, OpenProjectsCannotBeErasedOrReplaced)
{
    TempDir dir;
    P p = createProject(dir.file("p.h5"), "P");
    EXPECT_THROW(eraseProject(dir.file("p.h5")), IException);
    EXPECT_THROW(createProject(dir.file("p.h5"), "Q"), IException);
    EXPECT_THROW(p->exportTo(dir.file("p.h5"), {}), IException);
    p.reset();
    eraseProject(dir.file("p.h5"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.h5")));
}

}  // namespace
