#include "oldb/python/PythonEngine.h"

#include <pybind11/embed.h>

#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace py = pybind11;
namespace fs = std::filesystem;

namespace oldb {
namespace {

std::mutex& startMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& searchFolderOverride()
{
    static std::string folder;
    return folder;
}

std::string& chosenHome()
{
    static std::string home;
    return home;
}

bool isDirectory(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A home is usable when the interpreter will find its codecs there; without them
// the interpreter aborts the process during start-up instead of reporting.
bool hasStandardLibrary(const fs::path& home)
{
    const std::string lib = "python" + std::to_string(PY_MAJOR_VERSION) + "." +
                            std::to_string(PY_MINOR_VERSION);
    std::error_code ec;
    return fs::exists(home / "lib" / lib / "encodings" / "__init__.py", ec);
}

void setWide(PyConfig& config, wchar_t** field, const std::string& value)
{
    PyStatus status = PyConfig_SetBytesString(&config, field, value.c_str());
    if (PyStatus_Exception(status)) {
        PyConfig_Clear(&config);
        throw std::runtime_error(std::string("Python initialization failed. ") +
                                 (status.err_msg ? status.err_msg : ""));
    }
}

// Adds the executable's folder and the Python side's package folder to sys.path and
// installs the dispatcher. Failures are reported and the start goes on: the
// interpreter is usable, only the Python side is missing.
void prepareInterpreter(const std::string& exeFolder)
{
    py::gil_scoped_acquire gil;
    try {
        py::list path = py::module_::import("sys").attr("path");
        path.insert(0, exeFolder);
        const std::string packages = PythonEngine::findPackageFolder(exeFolder);
        if (!packages.empty())
            path.insert(1, packages);
    } catch (const std::exception& e) {
        std::cerr << "[PythonEngine] Failed to set up sys.path: " << e.what() << std::endl;
        return;
    }
    try {
        py::module_::import("oldb_infra");
    } catch (const std::exception& e) {
        std::cerr << "[PythonEngine] The Python side's dispatcher is unavailable: " << e.what()
                  << std::endl;
    }
}

}  // namespace

std::string PythonEngine::executableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path(ec).string();
    return exe.parent_path().string();
}

PythonHome PythonEngine::findHome(const std::string& exeFolder)
{
    const fs::path here = fs::path(exeFolder) / "Python3";
    fs::path found;
    if (isDirectory(here)) {
        found = here;
    } else {
        const fs::path parent = fs::path(exeFolder).parent_path();
        if (!parent.empty() && parent != fs::path(exeFolder) && isDirectory(parent / "Python3"))
            found = parent / "Python3";
    }
    PythonHome home;
    if (found.empty())
        return home;
    home.path = fs::absolute(found).lexically_normal().string();
    home.kind = hasStandardLibrary(found) ? PythonHome::Kind::Bundled : PythonHome::Kind::Broken;
    return home;
}

std::string PythonEngine::findPackageFolder(const std::string& exeFolder)
{
    fs::path folder = fs::path(exeFolder);
    for (int up = 0; up <= 3 && !folder.empty(); ++up) {
        const fs::path candidate = folder / "share" / "orelane" / "python";
        if (isDirectory(candidate))
            return fs::absolute(candidate).lexically_normal().string();
        if (folder == folder.parent_path())
            break;
        folder = folder.parent_path();
    }
    return {};
}

void PythonEngine::setSearchFolderForTesting(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(startMutex());
    searchFolderOverride() = folder;
}

bool PythonEngine::isRunning()
{
    return Py_IsInitialized() != 0;
}

std::string PythonEngine::homeFolder()
{
    std::lock_guard<std::mutex> lock(startMutex());
    return chosenHome();
}

bool PythonEngine::start()
{
    std::lock_guard<std::mutex> lock(startMutex());
    if (Py_IsInitialized())
        return false;

    const std::string exeFolder =
        searchFolderOverride().empty() ? executableFolder() : searchFolderOverride();
    const PythonHome home = findHome(exeFolder);
    if (home.kind == PythonHome::Kind::Broken)
        throw std::runtime_error("Python initialization failed. The folder '" + home.path +
                                 "' holds no Python standard library.");

    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.isolated = 1;
    config.use_environment = 0;
    config.user_site_directory = 0;
    config.site_import = 1;
    config.write_bytecode = 0;
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    if (home.kind == PythonHome::Kind::Bundled)
        setWide(config, &config.home, home.path);
    PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
        throw std::runtime_error(std::string("Python initialization failed. ") +
                                 (status.err_msg ? status.err_msg : ""));
    chosenHome() = home.path;

    // The starting thread holds the lock now; prepare, then hand the lock back for
    // good (the saved state is never restored: the interpreter is never finalised).
    {
        PyThreadState* saved = PyEval_SaveThread();
        prepareInterpreter(exeFolder);
        (void)saved;
    }
    return true;
}

void PythonEngine::ensure_started()
{
    try {
        start();
    } catch (const std::exception& e) {
        std::cerr << "[PythonEngine] " << e.what() << std::endl;
    }
}

}  // namespace oldb
