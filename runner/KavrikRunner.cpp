#include "runner/KavrikRunner.h"

#include "oldb/files/FileModes.h"
#include "oldb/files/NewFiles.h"
#include "oldb/oldb.h"
#include "optcore/Kavrik.h"
#include "runner/ProgressBar.h"
#include "runner/RunnerOptions.h"

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace runner {

namespace {

void printUsage(std::ostream& err)
{
    err << "Usage 1: kavrik -h PROJECT.h5 -s SCENARIO_ID -t TREE_ID [-v][-d][-u]\n"
        << "Usage 2: kavrik -h PROJECT.h5 -l [ -l list tree and scenarios ]\n";
}

// Reads a text of the engine by the two-call size protocol.
template <class Call>
std::string fetchText(Call call)
{
    const uint64_t size = call(nullptr, 0);
    if (size == 0)
        return std::string();
    std::string buffer(size, '\0');
    call(buffer.data(), size);
    const auto end = buffer.find('\0');
    return end == std::string::npos ? buffer : buffer.substr(0, end);
}

std::string engineError()
{
    return fetchText([](char* b, uint64_t s) { return getKavrikErrorMessage(b, s); });
}

std::string moduleVersion(int selector)
{
    return fetchText([selector](char* b, uint64_t s) { return getModuleVersion(selector, b, s); });
}

// -h checks its path at once: false when the runner must end.
bool checkProjectPath(const std::string& path, std::ostream& err)
{
    struct stat64 status {};
    if (::stat64(path.c_str(), &status) == 0)
        return true;
    if (errno == ENOENT)
        err << "File \"" << path << "\" does not exists\n";
    else
        err << "Cannot open file \"" << path << "\": " << std::strerror(errno) << "\n";
    return false;
}

void listProject(const std::shared_ptr<oldb::IProject>& project, std::ostream& out)
{
    const auto treeIds = project->getTreeIds();
    out << "- Id, Name  (" << treeIds.size() << ")\n";
    for (oldb::Id treeId : treeIds) {
        auto tree = project->getTree(treeId);
        const auto info = tree->getInfo();
        out << "- " << info.id << ", " << info.name << "\n";
        for (oldb::Id scenarioId : tree->getScenarioIds()) {
            const auto s = tree->getScenario(scenarioId)->getInfo();
            out << "---- " << s.id << ", " << s.name << "\n";
        }
    }
}

// -u: a backup, then the conversion from it over the project. False after a failure
// (reported on `err`); the project is then left as it was.
bool upgradeProject(const std::string& path, std::ostream& out, std::ostream& err)
{
    // Changes still in the journal are folded into the file first: the backup copies
    // the file alone, and the conversion refuses a journal its source lacks.
    if (::access((path + ".journal").c_str(), F_OK) == 0) {
        try {
            oldb::readProject(path).reset();
        } catch (const oldb::IException& e) {
            err << "The project \"" << path << "\" was not upgraded: " << e.message() << "\n";
            return false;
        }
    }
    std::string problem;
    const std::string backup = backupProject(path, problem);
    if (backup.empty()) {
        err << "Could not make a backup of \"" << path << "\" (" << problem << "); the project was not upgraded\n";
        return false;
    }
    if (backup != path + ".backup")
        out << "Backup of the project: " << backup << "\n";
    if (!convertToSupportedVersion(backup.c_str(), path.c_str())) {
        // The conversion replaces the project only once the new file is complete, so
        // the project is as it was and the backup this run made is not needed.
        err << "The project \"" << path << "\" could not be upgraded: " << engineError() << "\n";
        std::remove(backup.c_str());
        return false;
    }
    return true;
}

// runMineOptimization: the result could not be written into the project.
constexpr int kResultNotWritten = -4;
// runMineOptimization: stored, but a constraint could not be met.
constexpr int kStoredWithViolations = -6;
// The engine's text of a stored result whose report files could not all be written.
constexpr const char* kReportNotWritten = "its report could not be written: ";

struct KavrikHandle {
    Kavrik* kavrik = nullptr;
    ~KavrikHandle()
    {
        if (kavrik)
            destroyKavrik(kavrik);
    }
};

int run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err)
{
    OptionReader reader(words);
    for (bool reading = true; reading;) {
        const OptionEvent event = reader.next();
        switch (event.kind) {
        case OptionEvent::ProjectPath:
            if (!checkProjectPath(event.path, err))
                return kExitUsage;
            break;
        case OptionEvent::Version:
            // Each text names its module already ("oldb 1.0", "optcore 1.0.0").
            out << moduleVersion(1) << "\n" << moduleVersion(0) << "\n";
            return kExitOk;
        case OptionEvent::Usage:
            printUsage(err);
            return kExitUsage;
        case OptionEvent::End:
            reading = false;
            break;
        }
    }
    const RunnerOptions& options = reader.options();
    if (options.projectPath.empty()) {
        printUsage(err);
        return kExitUsage;
    }
    const std::string& path = options.projectPath;

    if (options.upgrade && !upgradeProject(path, out, err))
        return kExitUsage;

    boost::system::error_code ec;
    const auto status = boost::filesystem::status(boost::filesystem::path(path), ec);
    if (ec || !boost::filesystem::exists(status)) {
        err << "Invalid path project: " << path << "\n";
        return kExitUsage;
    }

    ProgressBar bar(out);
    auto callbacks = std::make_shared<oldb::ProgressCallbacks>();
    callbacks->context = &bar;
    callbacks->progress = [](void* ctx, double share) { static_cast<ProgressBar*>(ctx)->setShare(share); };
    callbacks->info = [](void* ctx, const std::string& text) {
        static_cast<ProgressBar*>(ctx)->showInfo(text);
    };

    std::shared_ptr<oldb::IProject> project;
    try {
        project = oldb::readProject(path, callbacks.get());
    } catch (const oldb::IException& e) {
        // A project held by another program is sound: its reason alone says what to do.
        if (e.code() == oldb::ErrorCode::IN_USE)
            err << e.message() << "\n";
        else
            err << "Invalid project model: " << path << "\n" << e.message() << "\n";
        return kExitUsage;
    }
    if (!project) {
        err << "Invalid project model: " << path << "\n";
        return kExitUsage;
    }

    if (options.list) {
        listProject(project, out);
        return kExitUsage;
    }

    const auto treeIds = project->getTreeIds();
    if (treeIds.empty()) {
        out << "Invalid tree list\n";
        return kExitUsage;
    }
    const auto treeId = static_cast<oldb::Id>(options.treeId);
    if (!isUsableId(options.treeId) || !project->hasTree(treeId)) {
        out << "Invalid tree id: " << options.treeId << "\n" << "Tree list:\n";
        for (oldb::Id id : treeIds)
            out << "[" << id << "]" << project->getTree(id)->getSettings().name << "\n";
        out << "\n";
        return kExitUsage;
    }
    auto tree = project->getTree(treeId);
    const auto scenarioId = static_cast<oldb::Id>(options.scenarioId);
    if (!isUsableId(options.scenarioId) || !tree->hasScenario(scenarioId)) {
        err << "Invalid scenario name: " << options.scenarioId << "\n";
        out << "Scenario list for tree:" << options.treeId << "\n";
        for (oldb::Id id : tree->getScenarioIds())
            out << "[" << id << "]" << tree->getScenario(id)->getSettings().name << "\n";
        return kExitUsage;
    }

    KavrikHandle handle;
    handle.kavrik = createKavrikH5(project, treeId, scenarioId, callbacks.get(), KavrikMode::PlainRun);
    if (!handle.kavrik) {
        err << "Error initializing Kavrik: " << engineError() << "\n";
        return kExitUsage;
    }
    setDebug(handle.kavrik, options.debug);
    const int result = runMineOptimization(handle.kavrik, callbacks.get());
    int exitCode = kExitOk;
    // Stored, but the report files are not all written (a full disk, a folder that cannot
    // be made): a script must learn it, and a later export writes them again.
    const bool reportMissing = (result == 0 || result == kStoredWithViolations) &&
                               engineError().find(kReportNotWritten) != std::string::npos;
    if (result == 0 && reportMissing) {
        err << engineError() << "\n";
        exitCode = kExitUsage;
    }
    if (result != 0) {
        const std::string message = engineError();
        err << message << "\n" << "Error running optimization: " << message << "\n";
        // -6 is a success of the engine too; everything else must be visible to scripts.
        // A result that could not be written (-4: a full disk, say) is a file error.
        if (result == kResultNotWritten)
            exitCode = kExitUsage;
        else if (result != kStoredWithViolations)
            exitCode = kExitRunFailed;
        else if (reportMissing)
            exitCode = kExitUsage;
    }
    // Closing folds the journal into the file; done here so that a failure (a full
    // disk) is told rather than lost. Every change stays safe in the journal then.
    try {
        oldb::compactProject(project);
    } catch (const oldb::IException& e) {
        err << "The project \"" << path << "\" could not be saved: " << e.message() << "\n";
        return kExitUsage;
    }
    return exitCode;
}

}  // namespace

namespace {

bool sameBytes(const std::string& a, const std::string& b)
{
    constexpr std::streamsize kChunk = 1 << 20;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y)
        return false;
    std::vector<char> bx(kChunk), by(kChunk);
    for (;;) {
        x.read(bx.data(), kChunk);
        y.read(by.data(), kChunk);
        if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin()))
            return false;
        if (x.gcount() == 0)
            return !x.bad() && !y.bad();
    }
}

}  // namespace

std::string backupProject(const std::string& projectPath, std::string& problem)
{
    const int in = ::open(projectPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        problem = std::strerror(errno);
        return {};
    }
    // The copy shows nobody more than the project does.
    struct stat project {};
    if (::fstat(in, &project) != 0) {
        problem = std::strerror(errno);
        ::close(in);
        return {};
    }
    // Made by this call, or another name is tried: an existing file, folder or link at a
    // candidate name is never opened for writing.
    std::string backup;
    int fd = -1;
    for (int n = 0; n < 1000 && fd < 0; ++n) {
        backup = projectPath + ".backup" + (n ? "." + std::to_string(n) : std::string());
        fd = oldb::createNewFile(backup, oldb::fileModeFrom(project));
        if (fd < 0 && errno != EEXIST) {
            problem = "cannot create \"" + backup + "\": " + std::strerror(errno);
            ::close(in);
            return {};
        }
    }
    if (fd < 0) {
        problem = "every backup name up to \"" + backup + "\" is taken";
        ::close(in);
        return {};
    }
    // Streamed in chunks: a project of millions of blocks does not fit in memory twice.
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t r = ::read(in, buffer.data(), buffer.size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            problem = std::string("cannot read the project: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (r == 0)
            break;
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(fd, buffer.data() + done, size_t(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                problem = "cannot write \"" + backup + "\": " + std::strerror(errno);
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    if (ok && ::fsync(fd) != 0) {
        problem = "cannot write \"" + backup + "\": " + std::strerror(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        problem = "cannot write \"" + backup + "\": " + std::strerror(errno);
        ok = false;
    }
    if (ok && !sameBytes(projectPath, backup)) {
        problem = "the copy \"" + backup + "\" differs from the project";
        ok = false;
    }
    if (!ok) {
        ::unlink(backup.c_str());  // made by this call (O_EXCL above)
        return {};
    }
    return backup;
}

int runKavrik(const std::vector<std::string>& words, std::ostream& out, std::ostream& err)
{
    try {
        return run(words, out, err);
    } catch (const oldb::IException& e) {
        err << "Error: " << e.message() << " Code[" << e.code() << "]\n";
    } catch (const std::exception& e) {
        err << "Error: " << e.what() << "\n";
    } catch (...) {
        err << "Error: unknown\n";
    }
    return kExitUsage;
}

}  // namespace runner
