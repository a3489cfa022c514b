// Rules benchmark: one scenario of a project (the tutorial's "Plant 10 Mtpa" by default)
// with one rule set, through the engine's calls on a copy of the project. Prints the NPV,
// the run time and how far the rule is met, checked independently of the engine.
//
//   optcore_rules_bench PROJECT.h5 [--rule none|width|bottom|stockpile|grade]
//                       [--scenario NAME] [--time-limit S|none|unlimited] [--dir D]
// --time-limit: S seconds stored in the scenario; none stores 0 (no limit set: the run goes
// by its work), unlimited the "<unlimited>" value; without it the scenario's own setting;
// anything else is refused with the usage (exit 2) before any work.
// The last line gives the NPV, the gap to the bound and the wall time.
// width: a mining width of three blocks; bottom: a bottom width of four blocks;
// stockpile: 5 Mt at every process, mining cost 2.2 and rehandling 1.0 a tonne;
// grade: at least 5 % of the first AVERAGE field at every process (default penalty).

#include "optcore/Kavrik.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/Texts.h"
#include "optcore/bridge/ResultWriter.h"
#include "optcore/bridge/ScenarioReader.h"
#include "optcore/bridge/bench/BenchArgs.h"
#include "optcore/bridge/tests/RunHelpers.h"
#include "PeriodMap.h"

#include "oldb/oldb.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace oldb;
using namespace optcore;
using namespace optcore::bridge;

namespace {

// The value stored for a typed --time-limit: whole seconds, none (0: no limit set) or
// unlimited (all ones); nothing for anything else, which is refused rather than read as no
// limit (a run of many minutes without the limit meant).
std::optional<uint64_t> typedTimeLimit(const char* text)
{
    if (std::strcmp(text, "none") == 0) return 0;
    if (std::strcmp(text, "unlimited") == 0) return ~uint64_t(0);
    uint64_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at != end || at == text) return std::nullopt;
    return value;
}

const char* const kUsage = "usage: optcore_rules_bench PROJECT.h5 [--rule none|width|bottom|stockpile|grade] "
                           "[--scenario NAME] [--time-limit S|none|unlimited] [--dir D]\n";

}  // namespace

int main(int argc, char** argv)
{
    if (benchargs::wantsHelp(argc, argv))
        return benchargs::usage(kUsage, stdout);
    if (argc < 2 || argv[1][0] == '-') return benchargs::usage(kUsage);
    std::string source = argv[1], rule = "none", scenarioName = "Plant 10 Mtpa", dir = "/tmp";
    // Stored as the scenario's limit when set; all ones is "<unlimited>".
    std::optional<uint64_t> timeLimit;
    std::optional<std::string> badTimeLimit;
    const int read = benchargs::readFlags(argc, argv, 2, "optcore_rules_bench", kUsage,
                                          {"--rule", "--scenario", "--time-limit", "--dir"},
                                          [&](const std::string& a, const char* value) {
                                              if (a == "--rule") rule = value;
                                              else if (a == "--scenario") scenarioName = value;
                                              else if (a == "--time-limit") {
                                                  timeLimit = typedTimeLimit(value);
                                                  if (!timeLimit) badTimeLimit = value;
                                              } else dir = value;
                                          });
    if (read >= 0) return read;
    if (badTimeLimit) {
        std::fprintf(stderr, "optcore_rules_bench: --time-limit '%s' is not whole seconds, none or unlimited\n",
                     badTimeLimit->c_str());
        return benchargs::usage(kUsage);
    }
    const std::string path = dir + "/rules-bench-" + rule + ".h5";
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(path + ".journal");

    P project = readProject(path);
    const ScenarioKey key = optcore::bridge::testing::scenarioNamed(project, scenarioName);
    if (key.scenarioId == 0) {
        std::fprintf(stderr, "no scenario named '%s'\n", scenarioName.c_str());
        return 1;
    }
    auto sc = project->getTree(key.treeId)->getScenario(key.scenarioId);
    const Id modelId = sc->getModelIds().front();
    auto model = project->getModel(modelId);
    const GridInfo grid = model->getGrid()->getInfo();
    std::vector<Id> processes;
    for (Id d : sc->getDestinationIds())
        if (project->getDestination(d)->getInfo().type == DestinationType::PROCESS) processes.push_back(d);
    if (rule == "width" || rule == "bottom") {
        for (Period r : sc->getPeriodFroms()) {
            OperationalConstraintSettings op = sc->getOperationalConstraintSettings({r, modelId});
            if (rule == "width") op.miningWidth = 3 * grid.spacings.x;
            else op.bottomWidth = 4 * grid.spacings.x;
            sc->setOperationalConstraintSettings({r, modelId}, op);
        }
    } else if (rule == "stockpile") {
        EconomicSettings e = sc->getEconomicSettings();
        e.miningCost = 2.2;
        e.rehandlingStock = 1.0;
        sc->setEconomicSettings(e);
        for (Id d : processes) sc->setStockPileSettings(d, StockPileSettings(5e6));
    } else if (rule == "grade") {
        Id grade = UNDEFINED_ID;
        for (Id v : sc->getVariableIds(modelId))
            if (grade == UNDEFINED_ID && model->getVariable(v)->getInfo().type == VariableType::AVERAGE) grade = v;
        AverageConstraintSettings a;
        a.averageMin = 5.0;
        for (Period r : sc->getPeriodFroms())
            for (Id d : processes) sc->setAverageConstraintSettings({r, RouteType::DESTINATION, d, modelId, grade}, a);
    } else if (rule != "none") {
        return benchargs::usage(kUsage);
    }
    if (timeLimit) {
        ScenarioSettings settings = sc->getSettings();
        settings.timeLimit = *timeLimit;
        sc->setSettings(settings);
    }
    sc->push();

    const auto start = std::chrono::steady_clock::now();
    // Status texts with the time they came, on the error stream.
    ProgressCallbacks callbacks;
    callbacks.info = [start](void*, const std::string& text) {
        std::fprintf(stderr, "  [%6.1f s] %s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), text.c_str());
    };
    const testing::RunOutcome run = testing::runEngine(project, key, KavrikMode::PlainRun, &callbacks);
    if (!run.created) {
        std::fprintf(stderr, "create failed: %s\n", run.error.c_str());
        return 1;
    }
    const int code = run.code;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("rule %s: code %d, %.1f s\n", rule.c_str(), code, seconds);
    for (const std::string& text : run.warnings) std::printf("  warning: %s\n", text.c_str());
    if (code != 0) std::printf("  error: %s\n", run.error.c_str());
    if (code != 0 && code != KavrikResult::SuccessWithViolations) return 1;

    // The stored result against the problem the scenario makes, by the independent checker.
    ScenarioSetup setup = ScenarioReader::readSetup(project, key, 2);
    RunControl control;
    ScenarioProblem built = ScenarioReader::buildProblem(project, setup, control);
    auto result = sc->getResult();
    const Schedule schedule = ResultWriter::readSchedule(project, setup, built);
    CheckReport check = ScheduleChecker::check(built.problem, schedule);
    double npv = 0.0;
    auto column = result->readIndicator(ResultIndicatorKey{ResultIndicatorType::NPV});
    for (size_t t = 0; t < column->getInfo().size; ++t) npv += std::get<double>(column->getData(t));
    std::printf("NPV %.2f M, %d periods, check %s (%lld violations), penalty %.0f\n", npv / 1e6,
                built.problem.periodCount, check.feasible ? "feasible" : "INFEASIBLE", check.violationCount, check.penalty);
    if (!check.shapes.empty()) {
        double worst = 1.0, mined = 0.0, wide = 0.0;
        long long floors = 0;
        for (const ShapeCheck& c : check.shapes) {
            floors += c.narrowFloors;
            if (c.minedTonnes > 0) {
                worst = std::min(worst, c.widthTonnes / c.minedTonnes);
                mined += c.minedTonnes;
                wide += c.widthTonnes;
            }
        }
        if (mined > 0) {
            std::printf("width met by %.2f %% of the tonnes, worst period %.2f %%\n", 100 * wide / mined, 100 * worst);
            // Per period with width-ruled tonnes: the share, and the narrow tonnes.
            std::printf("per period:");
            for (size_t t = 0; t < check.shapes.size(); ++t) {
                const ShapeCheck& c = check.shapes[t];
                if (c.minedTonnes > 0)
                    std::printf(" %zu: %.2f %% (%.0f t narrow)", t + 1, 100 * c.widthTonnes / c.minedTonnes,
                                c.minedTonnes - c.widthTonnes);
            }
            std::printf("\n");
        }
        std::printf("narrow floors %lld\n", floors);
    }
    // Totals of every hard capacity per period (plant feed, total mining), in Mt.
    for (const Resource& r : built.problem.resources) {
        if (r.soft() || r.ratio() || r.timing == Timing::Stocked) continue;
        std::vector<double> total(built.problem.periodCount, 0.0);
        for (const ResourceUse& u : r.uses) {
            int t = schedule.period[u.block];
            if (r.timing == Timing::Processed && !schedule.processed.empty()) t = schedule.processed[u.block];
            if (t >= 0 && schedule.destination[u.block] == u.destination) total[t] += u.amount;
        }
        std::printf("%s per period (Mt):", r.name.c_str());
        for (double x : total) std::printf(" %.2f", x / 1e6);
        std::printf("\n");
    }
    if (std::getenv("RULES_BENCH_MAP") && !built.problem.shapeGrids.empty())
        printPeriodMap(built.problem, schedule);
    if (rule == "stockpile")
        for (Id d : processes) {
            auto in = result->readIndicator({ResultIndicatorType::PRODUCTION, ResultType::STOCK_IN, RouteType::DESTINATION, d});
            auto out = result->readIndicator({ResultIndicatorType::PRODUCTION, ResultType::STOCK_OUT, RouteType::DESTINATION, d});
            double stock = 0.0, most = 0.0, through = 0.0;
            for (size_t t = 0; t < in->getInfo().size; ++t) {
                stock += std::get<double>(in->getData(t)) - std::get<double>(out->getData(t));
                through += std::get<double>(in->getData(t));
                most = std::max(most, stock);
            }
            std::printf("stockpile: %.2f Mt through it, at most %.2f Mt held (limit 5 Mt)\n", through / 1e6, most / 1e6);
        }
    if (rule == "grade") {
        std::printf("grade bound missed in %zu periods\n", check.misses.size());
    }
    // The gap as the stored result's warning gives it.
    std::string gap = "?";
    for (const std::string& text : run.warnings) {
        const size_t at = text.find(" is within ");
        const size_t percent = text.find(" %", at);
        if (at != std::string::npos && percent != std::string::npos) gap = text.substr(at + 11, percent - at - 11);
    }
    // Read by scripts: the numbers' text must not follow the locale.
    const std::string summary = "summary: NPV " + optcore::fixed(npv / 1e6, 2) + " M, gap " + gap + " %, wall " +
                                optcore::fixed(seconds, 1) + " s\n";
    std::fputs(summary.c_str(), stdout);
    return 0;
}
