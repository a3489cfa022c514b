#pragma once
// Starts the process's one embedded Python interpreter.

#include <string>

namespace oldb {

/// Where the interpreter's home comes from.
struct PythonHome {
    enum class Kind {
        Bundled,  ///< a usable "Python3" folder beside the executable or one above
        System,   ///< no "Python3" folder: the system installation
        Broken    ///< a "Python3" folder that lacks the standard library
    };
    Kind kind = Kind::System;
    std::string path;  ///< the folder for Bundled and Broken, empty for System
};

/// The process-wide embedded interpreter. It is started at most once, isolated from
/// the user's PYTHON* variables and user site folder, never writes bytecode, and is
/// never finalised. After the start the starting thread does not hold the
/// interpreter lock; every caller takes it for its own calls.
class PythonEngine {
public:
    PythonEngine() = delete;

    /// Makes sure an interpreter runs; thread-safe, never throws. A failure is written
    /// to standard error with the prefix "[PythonEngine] " and a later call tries
    /// again. Callers check isRunning() before taking the interpreter lock.
    static void ensure_started();

    /// Starts the interpreter unless one runs. Throws std::runtime_error with
    /// "Python initialization failed." (and the reason) when it cannot start.
    /// Returns true when this call started it.
    static bool start();

    /// True once an interpreter is initialised in this process (by anyone).
    static bool isRunning();

    /// The home chosen at the last start, empty for the system installation.
    static std::string homeFolder();

    /// The folder of the running executable (from /proc/self/exe).
    static std::string executableFolder();

    /// Chooses the home for an executable in exeFolder: "Python3" in that folder,
    /// else in its parent; usable only with lib/python3.<minor>/encodings inside.
    static PythonHome findHome(const std::string& exeFolder);

    /// The folder that holds the Python side's packages for an executable in
    /// exeFolder: the first "share/orelane/python" in exeFolder or up to three folders
    /// above it; empty when there is none.
    static std::string findPackageFolder(const std::string& exeFolder);

    /// Tests only: the folder used in place of executableFolder() for the home and
    /// package search of the next start. Empty restores the default.
    static void setSearchFolderForTesting(const std::string& folder);
};

}  // namespace oldb
