// Search benchmark: the scheduler alone on a project's scenario (a copy of the project is
// read) or on a MineLib instance, with the search's budget and stall rule as given, so that
// runs without a limit can be compared by their result and what each step cost.
//
//   optcore_search_bench (PROJECT.h5 [--scenario NAME] | --minelib DIR/NAME --problem cpit|pcpsp)
//                        [--time-limit S|unlimited] [--cap S] [--threads N] [--seed N] [--work-limit W]
//                        [--search-budget X] [--search-min S] [--stall-share F] [--stall-gain G] [--stall-patience N] [--stall-rounds N]
//                        [--dir D] [--steps]
// --time-limit: S a set limit; unlimited (the default) none at all, or with --cap S the rules
// of a run without a limit stored under that safety cap. --search-budget: virtual seconds of
// work per active block and period before the stall rule, --search-min the least of it.
// --steps: each step's work units and processor time.
// The last line gives the objective, the bound and the gap, the wall time, when the
// relaxation ended and how many rounds of the stall rule ran.

#include "optcore/Kavrik.h"
#include "optcore/MineLibReader.h"
#include "optcore/Scheduler.h"
#include "optcore/StepMeter.h"
#include "optcore/Texts.h"
#include "optcore/bridge/ScenarioReader.h"
#include "optcore/bridge/bench/BenchArgs.h"
#include "optcore/bridge/tests/RunHelpers.h"

#include "oldb/NumberText.h"
#include "oldb/oldb.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

using namespace optcore;

namespace {

const char* const kUsage =
    "usage: optcore_search_bench (PROJECT.h5 [--scenario NAME] | --minelib DIR/NAME --problem cpit|pcpsp)\n"
    "                            [--time-limit S|unlimited] [--cap S] [--threads N] [--seed N] [--work-limit W]\n"
    "                            [--search-budget X] [--search-min S] [--stall-share F] [--stall-gain G] [--stall-patience N] [--stall-rounds N]\n"
    "                            [--dir D] [--steps]\n";

const auto benchStart = std::chrono::steady_clock::now();

double since() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - benchStart).count(); }

struct Log {
    double relaxationEnd = -1.0;
    int stallRounds = 0;
};

void printInfo(void* context, const char* text)
{
    auto* log = static_cast<Log*>(context);
    const std::string line = text;
    if (line.rfind("The linear relaxation ended at", 0) == 0) log->relaxationEnd = since();
    if (line.rfind("Search on while it gains, round", 0) == 0) ++log->stallRounds;
    std::fprintf(stderr, "  [%7s s] %s\n", fixed(since(), 1).c_str(), text);
}

}  // namespace

int main(int argc, char** argv)
{
    if (benchargs::wantsHelp(argc, argv)) return benchargs::usage(kUsage, stdout);
    std::string project, scenario = "Plant 10 Mtpa", minelib, problemText, dir = "/tmp", limitText = "unlimited";
    ScheduleOptions options;
    bool steps = false, bad = false;
    double cap = 0.0;
    const int first = argc > 1 && argv[1][0] != '-' ? 2 : 1;
    if (first == 2) project = argv[1];
    auto readNumber = [&](const char* text, double& out) {
        const std::optional<double> v = oldb::readNumber(text);
        if (v && std::isfinite(*v) && *v >= 0) out = *v;
        else bad = true;
    };
    const int read = benchargs::readFlags(
        argc, argv, first, "optcore_search_bench", kUsage,
        {"--scenario", "--minelib", "--problem", "--time-limit", "--cap", "--threads", "--seed", "--work-limit",
         "--search-budget", "--search-min", "--stall-share", "--stall-gain", "--stall-patience", "--stall-rounds", "--dir"},
        [&](const std::string& a, const char* value) {
            double x = 0.0;
            if (a == "--steps") steps = true;
            else if (a == "--scenario") scenario = value;
            else if (a == "--minelib") minelib = value;
            else if (a == "--problem") problemText = value;
            else if (a == "--time-limit") limitText = value;
            else if (a == "--cap") readNumber(value, cap);
            else if (a == "--dir") dir = value;
            else if (a == "--threads") readNumber(value, x), options.threads = int(x);
            else if (a == "--seed") readNumber(value, x), options.seed = std::uint64_t(x);
            else if (a == "--work-limit") readNumber(value, options.workLimit);
            else if (a == "--search-budget") readNumber(value, options.pacedSearchPerBlockPeriod);
            else if (a == "--search-min") readNumber(value, options.pacedSearchMin);
            else if (a == "--stall-share") readNumber(value, options.stallRoundShare);
            else if (a == "--stall-gain") readNumber(value, options.stallGain);
            else if (a == "--stall-patience") readNumber(value, x), options.stallPatience = int(x);
            else if (a == "--stall-rounds") readNumber(value, x), options.stallRounds = int(x);
        },
        {"--steps"});
    if (read >= 0) return read;
    double limit = 0.0;
    if (limitText == "unlimited") options.pacing = cap > 0 ? Pacing::Automatic : Pacing::Unlimited;
    else readNumber(limitText.c_str(), limit), options.pacing = Pacing::Clock;
    if (bad || project.empty() == minelib.empty() || (!minelib.empty() && problemText.empty()) ||
        (options.pacing == Pacing::Clock && !(limit > 0)))
        return benchargs::usage(kUsage);

    Problem problem;
    try {
        if (!minelib.empty()) {
            const MineLibType type = MineLibReader::parseType(problemText);
            problem = MineLibReader::readProblem(minelib + "." + MineLibReader::typeName(type), type);
            problem.precedence = MineLibReader::readPrecedence(minelib + ".prec", problem.blockCount);
        } else {
            // A copy: reading a project may leave a journal beside it.
            const std::string path = dir + "/search-bench.h5";
            std::filesystem::copy_file(project, path, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::remove(path + ".journal");
            oldb::P p = oldb::readProject(path);
            const oldb::ScenarioKey key = bridge::testing::scenarioNamed(p, scenario);
            if (key.scenarioId == 0) {
                std::fprintf(stderr, "no scenario named '%s'\n", scenario.c_str());
                return 1;
            }
            bridge::ScenarioSetup setup = bridge::ScenarioReader::readSetup(p, key, KavrikMode::PlainRun);
            RunControl reading;
            problem = std::move(bridge::ScenarioReader::buildProblem(p, setup, reading).problem);
        }
        problem.validate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    options.timeLimitSeconds = options.pacing == Pacing::Clock ? limit : cap;
    StepMeter::enable(steps);
    Log log;
    Callbacks callbacks;
    callbacks.context = &log;
    callbacks.info = &printInfo;
    const double started = since();
    const ScheduleResult r = Scheduler::solve(problem, options, callbacks);
    const double wall = since() - started;
    if (r.status != RunStatus::Ok) {
        std::fprintf(stderr, "failed: %s\n", r.message.c_str());
        return 1;
    }
    if (steps) {
        std::printf("%-28s %14s %10s %10s %8s\n", "step", "units", "cpu s", "us/unit", "calls");
        for (const StepMeter::Row& row : StepMeter::rows())
            std::printf("%-28s %14s %10s %10s %8lld\n", row.step.c_str(), fixed(row.units, 0).c_str(),
                        fixed(row.cpuSeconds, 2).c_str(),
                        row.units > 0 ? fixed(1e6 * row.cpuSeconds / row.units, 3).c_str() : "-", row.calls);
    }
    const double gap = (r.lpBound - r.objective) / std::max(1.0, std::fabs(r.lpBound)) * 100.0;
    std::printf("result: objective %s bound %s gap %s %% wall %s s relaxation_end %s s after_relaxation %s s "
                "stall_rounds %d\n",
                fixed(r.objective, 0).c_str(), fixed(r.lpBound, 0).c_str(), fixed(gap, 4).c_str(),
                fixed(wall, 1).c_str(), fixed(log.relaxationEnd - started, 1).c_str(),
                fixed(wall - (log.relaxationEnd - started), 1).c_str(), log.stallRounds);
    return 0;
}
