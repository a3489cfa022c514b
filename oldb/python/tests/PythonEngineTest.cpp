/*
 * Checks how the embedded interpreter finds its home and package folders, how it starts and
 * reports a failed start, and how a job lets go of its Python future. The folder tests work on
 * scratch directories alone and need no interpreter. Both start tests expect an engine that is not
 * running yet and leave it running, so each needs a process of its own. Code that touches Python
 * objects takes the lock first, because the start gives it up.
 */
#include "oldb/python/PythonEngine.h"
#include "oldb/python/PythonJob.h"

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace py = pybind11;
namespace fs = std::filesystem;
using oldb::PythonEngine;
using oldb::PythonHome;

namespace {

// A scratch folder per test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        path_ = fs::temp_directory_path() /
                ("olpy-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    // The process id keeps test processes that run side by side apart, and the counter does the
    // same for several folders within one process.
    static inline int counter_ = 0;
    fs::path path_;
};

// Builds the least that findHome accepts as a standard library: for Python 3.11 that is
// lib/python3.11/encodings/__init__.py. The version comes from the headers the test is compiled
// with. Such a home could not run an interpreter.
void makeUsableHome(const fs::path& home)
{
    const fs::path enc = home / "lib" /
                         ("python" + std::to_string(PY_MAJOR_VERSION) + "." +
                          std::to_string(PY_MINOR_VERSION)) /
                         "encodings";
    fs::create_directories(enc);
    std::ofstream(enc / "__init__.py") << "\n";
}

}  // namespace

TEST(PythonEngineHome, IsChosenBesideTheExecutableThenOneFolderAbove)
{
    struct Case {
        const char* name;
        // A Folder flag creates a bare Python3 directory and a Usable flag puts the library stub
        // in it, so Folder without Usable makes a broken home.
        bool besideFolder, besideUsable, aboveFolder, aboveUsable;
        PythonHome::Kind kind;
        const char* where;  // "beside", "above" or ""
    };
    // The two broken rows matter most: a Python3 folder without a library is reported as Broken,
    // and a usable one further up does not take its place.
    const Case cases[] = {
        {"none", false, false, false, false, PythonHome::Kind::System, ""},
        {"beside", true, true, false, false, PythonHome::Kind::Bundled, "beside"},
        {"above", false, false, true, true, PythonHome::Kind::Bundled, "above"},
        {"beside wins", true, true, true, true, PythonHome::Kind::Bundled, "beside"},
        {"broken beside", true, false, true, true, PythonHome::Kind::Broken, "beside"},
        {"broken above", false, false, true, false, PythonHome::Kind::Broken, "above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path exe = dir.path() / "bin";
        fs::create_directories(exe);
        if (c.besideFolder)
            fs::create_directories(exe / "Python3");
        if (c.besideUsable)
            makeUsableHome(exe / "Python3");
        if (c.aboveFolder)
            fs::create_directories(dir.path() / "Python3");
        if (c.aboveUsable)
            makeUsableHome(dir.path() / "Python3");
        const PythonHome home = PythonEngine::findHome(exe.string());
        EXPECT_EQ(home.kind, c.kind);
        const std::string where = c.where;
        if (where.empty())
            EXPECT_EQ(home.path, "");
        else
            EXPECT_EQ(home.path, ((where == "beside" ? exe : dir.path()) / "Python3").string());
    }
}

TEST(PythonEngineHome, PackageFolderIsFoundUpToThreeFoldersAbove)
{
    TempDir dir;
    const fs::path packages = dir.path() / "share" / "orelane" / "python";
    fs::create_directories(packages);
    // The folder a/b/c lies three levels below the scratch root, the furthest distance from which
    // the packages are still found; a/b/c/d lies four below and yields an empty path.
    const fs::path deep = dir.path() / "a" / "b" / "c";
    fs::create_directories(deep / "d");
    EXPECT_EQ(PythonEngine::findPackageFolder(dir.path().string()), packages.string());
    EXPECT_EQ(PythonEngine::findPackageFolder(deep.string()), packages.string());
    EXPECT_EQ(PythonEngine::findPackageFolder((deep / "d").string()), "");
}

TEST(PythonEngineStart, StartsOnceIsolatedWithTheLockReleased)
{
    // The user's variables must not reach the interpreter: a missing home here would
    // abort the process.
    setenv("PYTHONHOME", "/nonexistent/python-home", 1);
    setenv("PYTHONPATH", "/nonexistent/python-path", 1);
    ASSERT_FALSE(PythonEngine::isRunning());
    PythonEngine::ensure_started();
    ASSERT_TRUE(PythonEngine::isRunning());
    EXPECT_FALSE(PyGILState_Check()) << "the starting thread keeps the lock";
    EXPECT_FALSE(PythonEngine::start()) << "a second start changes nothing";
    PythonEngine::ensure_started();

    // The start left this thread without the lock, so it must be taken before the first pybind11
    // call below.
    py::gil_scoped_acquire gil;
    py::module_ sys = py::module_::import("sys");
    EXPECT_EQ(sys.attr("flags").attr("isolated").cast<int>(), 1);
    EXPECT_EQ(sys.attr("flags").attr("ignore_environment").cast<int>(), 1);
    EXPECT_TRUE(sys.attr("dont_write_bytecode").cast<bool>());
    // The whole list is turned into one text, so a single search covers all its entries.
    const std::string path = py::str(sys.attr("path"));
    EXPECT_EQ(path.find("/nonexistent"), std::string::npos) << path;
    EXPECT_NE(path.find("share/orelane/python"), std::string::npos) << path;
    EXPECT_TRUE(py::hasattr(sys, "_oldb_infra")) << "the dispatcher is installed at start";
    EXPECT_NO_THROW(py::module_::import("numpy"));
}

TEST(PythonEngineStart, BrokenHomeIsReportedAndALaterStartSucceeds)
{
    TempDir dir;
    fs::create_directories(dir.path() / "Python3");  // no standard library inside
    PythonEngine::setSearchFolderForTesting(dir.path().string());
    // ensure_started reports a failure on stderr and returns, whereas start throws; the test
    // checks both ways against the same broken folder.
    testing::internal::CaptureStderr();
    PythonEngine::ensure_started();
    const std::string err = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(err.rfind("[PythonEngine] Python initialization failed.", 0), 0u) << err;
    EXPECT_FALSE(PythonEngine::isRunning());
    try {
        PythonEngine::start();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("holds no Python standard library"),
                  std::string::npos);
    }

    PythonEngine::setSearchFolderForTesting("");
    // The failed attempts must leave no half-started state behind, or this start in the same
    // process could not succeed.
    EXPECT_TRUE(PythonEngine::start());
    EXPECT_TRUE(PythonEngine::isRunning());
    EXPECT_EQ(PythonEngine::homeFolder(), "");
}

TEST(PythonJob, ReleasesItsFutureOnAnyThread)
{
    PythonEngine::ensure_started();
    // The job lives on the heap so that another thread can destroy it at a chosen moment.
    auto job = std::make_unique<oldb::PythonJob>();
    ASSERT_TRUE(job->finished);
    EXPECT_FALSE(job->finished->load());
    {
        py::gil_scoped_acquire gil;
        py::object future = py::module_::import("concurrent.futures").attr("Future")();
        job->name = "m.f";
        job->future = oldb::PythonObject::fromBorrowed(future.ptr());
        // One reference belongs to the local variable and one to the job; the copy below adds the
        // third and gives it back at the end of the block.
        EXPECT_EQ(future.ref_count(), 2);
        oldb::PythonObject copy = job->future;
        EXPECT_EQ(future.ref_count(), 3);
    }
    // The block above has ended, so this thread no longer holds the lock. If it did, join would
    // wait for a thread that itself waits for the lock, and neither would go on.
    std::thread([&] { job.reset(); }).join();  // takes the lock on that thread
    py::gil_scoped_acquire gil;
    SUCCEED();
}
