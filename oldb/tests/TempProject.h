#pragma once
// A fresh folder per test and helpers to make small projects in it.

#include "oldb/oldb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace oldb::testing {

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "oldb-test-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    /// Writes `text` byte for byte and returns the path.
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }

private:
    std::string path_;
};

/// Sets an environment variable for one scope (the library's stand-ins for a full disk,
/// its fold threshold).
struct ScopedEnv {
    std::string name;
    ScopedEnv(const char* n, const std::string& value) : name(n) { ::setenv(n, value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
};

/// Runs `program` with `args` and the extra environment (the database's write-point hook
/// reads its settings once per process), its output into `log`; the raw wait status.
inline int runProcess(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env, const std::string& log)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        for (auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

/// The whole text of a file; empty when there is none.
inline std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The number of lines of a file; none when there is no file.
inline size_t countLines(const std::string& path)
{
    std::ifstream in(path);
    size_t total = 0;
    for (std::string line; std::getline(in, line);) ++total;
    return total;
}

/// A 4 x 3 x 2 grid of 10 m blocks with its minimum corner at (100, 200, 300).
inline GridInfo smallGrid() { return GridInfo(0.0, {10, 10, 10}, {100, 200, 300}, {4, 3, 2}); }

inline std::shared_ptr<IVariable> doubleField(const std::string& name, VariableType type, std::vector<double> values)
{
    VariableInfo info;
    info.name = name;
    info.type = type;
    info.dataType = DataType::DOUBLE;
    info.unit = VARIABLES_VALID_UNITS.at(type).front();
    return createDetachedVariable(info, {createColumn(std::move(values))});
}

}  // namespace oldb::testing
