#include "runner/KavrikRunner.h"

#include "oldb/oldb.h"
#include "optcore/Kavrik.h"
#include "runner/ProgressBar.h"
#include "runner/RunnerOptions.h"

#include <boost/filesystem.hpp>

#include <sys/stat.h>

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
            out << "optcore " << moduleVersion(0) << "\n" << "oldb " << moduleVersion(1) << "\n";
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

    if (options.upgrade) {
        const std::string backup = path + ".backup";
        if (backupProject(path, backup))
            convertToSupportedVersion(backup.c_str(), path.c_str());
        else
            err << "Could not make the backup \"" << backup
                << "\"; the project was not upgraded\n";
    }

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
    if (result != 0) {
        const std::string message = engineError();
        err << message << "\n" << "Error running optimization: " << message << "\n";
        // -6 is a success of the engine too; everything else must be visible to scripts.
        if (result != -6)
            return kExitRunFailed;
    }
    return kExitOk;
}

}  // namespace

bool backupProject(const std::string& projectPath, const std::string& backupPath)
{
    // Streamed in chunks: a project of millions of blocks does not fit in memory twice.
    constexpr std::streamsize kChunk = 1 << 20;
    bool ok = false;
    {
        std::ifstream in(projectPath, std::ios::binary);
        std::ofstream out(backupPath, std::ios::binary | std::ios::trunc);
        if (in && out) {
            std::vector<char> buffer(kChunk);
            while (in.read(buffer.data(), kChunk) || in.gcount() > 0)
                out.write(buffer.data(), in.gcount());
            ok = !in.bad() && static_cast<bool>(out.flush());
        }
    }
    if (ok) {
        std::ifstream a(projectPath, std::ios::binary), b(backupPath, std::ios::binary);
        std::vector<char> x(kChunk), y(kChunk);
        while (ok) {
            a.read(x.data(), kChunk);
            b.read(y.data(), kChunk);
            if (a.gcount() != b.gcount() || !std::equal(x.begin(), x.begin() + a.gcount(), y.begin()))
                ok = false;
            else if (a.gcount() == 0)
                break;
        }
        ok = ok && !a.bad() && !b.bad();
    }
    if (!ok)
        std::remove(backupPath.c_str());
    return ok;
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
