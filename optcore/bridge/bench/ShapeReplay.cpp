// Shaping replay: the shaping phase alone, on the schedule a project's scenario holds as its
// result (e.g. a copy written by `optcore_rules_bench --rule none`), with a mining width of
// three blocks, so that variants of the phase can be compared in seconds instead of whole
// runs. Prints the value before and after, the share of tonnes meeting the width per period
// (by the independent checker) and every resource's total per period.
//
//   optcore_shape_replay RESULT.h5 [--mode search|groups|sweep|sweep-only|report|target] [--seconds S]
//                        [--scenario NAME] [--width CELLS]
// sweep-only: the sweep without mend or polish; report: the stored schedule only; target: the
// targeted mend of the periods short of the width and its last stage on the stored schedule. REPLAY_*
// variables of the environment set the sweep's options (see below) for trials.

#include "optcore/ListScheduler.h"
#include "optcore/RunControl.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/ScheduleModel.h"
#include "optcore/ShapeSearch.h"
#include "optcore/WidthRepair.h"
#include "optcore/WidthSweep.h"
#include "optcore/WidthTarget.h"
#include "optcore/bridge/ResultWriter.h"
#include "optcore/bridge/ScenarioReader.h"
#include "optcore/bridge/bench/BenchArgs.h"
#include "PeriodMap.h"
#include "optcore/bridge/tests/RunHelpers.h"

#include "oldb/oldb.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace oldb;
using namespace optcore;
using namespace optcore::bridge;

namespace {

// The problem with every capacity ten times larger and the schedule on it: what the hard
// rows hold back. Built in place, as the model keeps the problem's address.
struct Loose {
    // The members must stay in this order: C++ initialises them as declared, the model is built
    // from this object's own problem, and the empty schedule is sized from that model.
    Problem problem;
    ScheduleModel model;
    ActiveSchedule schedule;
    Loose(const Problem& p, const std::vector<std::uint8_t>& pit, const ScheduleModel& from, const ActiveSchedule& s)
        : problem(loosened(p)), model(ScheduleModel::build(problem, pit)), schedule(ActiveSchedule::empty(model))
    {
        // The two models may number their active blocks differently, so each entry goes from the
        // source's active index to a block number and from there to this model's index. Blocks
        // that are inactive here or have no period are left as empty() set them.
        for (std::int32_t i = 0; i < from.activeCount(); ++i) {
            const std::int32_t j = model.activeOf[from.blockOf[i]];
            if (j >= 0 && s.period[i] >= 0) {
                schedule.period[j] = s.period[i];
                schedule.destination[j] = s.destination[i];
                schedule.processed[j] = s.period[i];
            }
        }
        // The vectors above were written directly, so what the schedule derives from them, such as
        // its value, has to be brought up to date before anyone reads it.
        ListScheduler::recompute(model, schedule);
    }
    // The problem is taken by value, so the caller's capacities stay as they are.
    static Problem loosened(Problem p)
    {
        // Only upper bounds grow: a row of 2 to 5 becomes 2 to 50. Lower bounds still hold at
        // their old size, so a schedule on the loose problem must still reach them.
        for (Resource& r : p.resources)
            for (Bounds& b : r.perPeriod) b.upper *= 10.0;
        return p;
    }
};

const char* const kUsage = "usage: optcore_shape_replay RESULT.h5 [--mode search|groups|sweep|sweep-only|report|target] "
                           "[--seconds S] [--scenario NAME] [--width CELLS]\n";

// Zero point of the times printInfo shows. main sets it just before the shaping starts, so reading
// the project is not counted.
std::chrono::steady_clock::time_point gStart;

// Progress goes to stderr, which leaves stdout to the results that are compared between runs.
void printInfo(void*, const char* text)
{
    std::fprintf(stderr, "  [%6.1f s] %s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - gStart).count(), text);
}

// Takes all its width figures from a fresh check of the block schedule, not from the value the
// search keeps. The overall share is weighted by tonnes: periods of 10 and 30 Mt with 9 and 30 Mt
// wide give 97.5 % overall and 90 % for the worst period.
void report(const char* label, const Problem& p, const Schedule& s)
{
    const CheckReport check = ScheduleChecker::check(p, s);
    std::printf("%s: %.2f M, check %s (%lld violations)\n", label, check.objective / 1e6,
                check.feasible ? "feasible" : "INFEASIBLE", check.violationCount);
    // Only the first violation is printed as a lead; the count above covers the rest.
    if (!check.feasible && !check.violations.empty()) std::printf("  first: %s\n", check.violations[0].c_str());
    double mined = 0.0, wide = 0.0, worst = 1.0;
    long long floors = 0;
    std::string per;
    for (size_t t = 0; t < check.shapes.size(); ++t) {
        const ShapeCheck& c = check.shapes[t];
        // Counted before the skip below, so a period without mined tonnes still adds its narrow
        // floors.
        floors += c.narrowFloors;
        // A period with nothing mined has no share; skipping it avoids a division by zero and
        // keeps it out of the worst period.
        if (c.minedTonnes <= 0) continue;
        mined += c.minedTonnes;
        wide += c.widthTonnes;
        worst = std::min(worst, c.widthTonnes / c.minedTonnes);
        char buf[64];
        // Periods are printed from 1 while the index runs from 0, so index 4 at 97.5 % appears as
        // " 5:97.50".
        std::snprintf(buf, sizeof buf, " %zu:%.2f", t + 1, 100 * c.widthTonnes / c.minedTonnes);
        per += buf;
    }
    if (mined > 0)
        std::printf("  wide %.2f %% of the tonnes, worst period %.2f %%, narrow floors %lld\n  per period %%:%s\n",
                    100 * wide / mined, 100 * worst, floors, per.c_str());
    for (const Resource& r : p.resources) {
        // Soft and ratio resources are left out, so the totals below are those of the remaining,
        // hard rows.
        if (r.soft() || r.ratio()) continue;
        std::vector<double> total(p.periodCount, 0.0);
        // A use counts only when its block went to the destination the use is meant for. The
        // period is tested first because it is also the index into total, and an unmined block has
        // a negative one.
        for (const ResourceUse& u : r.uses)
            if (s.period[u.block] >= 0 && s.destination[u.block] == u.destination) total[s.period[u.block]] += u.amount;
        std::printf("  %s (Mt):", r.name.c_str());
        for (double x : total) std::printf(" %.2f", x / 1e6);
        std::printf("\n");
    }
}

// The targeted mend's settings from the environment, each name `prefix` + PRICE, MARGIN,
// COLUMN, DROPMAX, CHAIN, and TIME for its share of the shaping time.
void readTargetOptions(const std::string& prefix, WidthTarget::Options& o, double& timeShare)
{
    // The joined name is a temporary that lives until getenv returns. That is long enough, as the
    // returned pointer is into the environment and not into the name.
    auto get = [&](const char* name) { return std::getenv((prefix + name).c_str()); };
    // An unset variable leaves the option at its default. One that is set but holds no number
    // reads as 0 and does replace the default.
    if (const char* f = get("PRICE")) o.price = std::atof(f);
    if (const char* f = get("MARGIN")) o.margin = std::atof(f);
    if (const char* f = get("COLUMN")) o.largestColumn = std::atoi(f);
    if (const char* f = get("DROPMAX")) o.largestDrop = std::atoi(f);
    if (const char* f = get("CHAIN")) o.chain = std::atoi(f);
    // The share of time lives outside WidthTarget::Options, in the shaping options of the caller,
    // hence the separate reference.
    if (const char* f = get("TIME")) timeShare = std::atof(f);
}

}  // namespace

// Reads the scenario twice: as stored, to get the reference schedule, and again with the width
// rule set, to get the problem that is shaped. The reference is then moved onto a model of the
// second problem, one mode works on it in place, and the result goes back to block numbers for the
// checker. Returns 0 on success and 1 when the scenario is missing or the two problems do not
// match.
int main(int argc, char** argv)
{
    // Asked before the test of the first argument below, which would take a help flag for a
    // missing file name and print the usage as an error.
    if (benchargs::wantsHelp(argc, argv))
        return benchargs::usage(kUsage, stdout);
    if (argc < 2 || argv[1][0] == '-') return benchargs::usage(kUsage);
    std::string source = argv[1], mode = "search", scenarioName = "Plant 10 Mtpa";
    double seconds = 40.0;
    // In cells; it becomes a length once the grid's spacing is known.
    int width = 3;
    // Flags start at index 2 because argument 1 is the result file. A result of 0 or more is an
    // exit code to return at once; a negative one means carry on.
    const int read = benchargs::readFlags(argc, argv, 2, "optcore_shape_replay", kUsage,
                                          {"--mode", "--seconds", "--scenario", "--width"},
                                          [&](const std::string& a, const char* value) {
                                              // The last branch stands for --width, so a new flag
                                              // needs its entry in the list above and its own
                                              // branch before that one.
                                              if (a == "--mode") mode = value;
                                              else if (a == "--seconds") seconds = std::atof(value);
                                              else if (a == "--scenario") scenarioName = value;
                                              else width = std::atoi(value);
                                          });
    if (read >= 0) return read;
    // Tested before the copy is made, so a mistyped mode leaves no temporary file behind.
    if (mode != "search" && mode != "groups" && mode != "sweep" && mode != "sweep-only" && mode != "report" && mode != "target")
        return benchargs::usage(kUsage);
    // A copy: the rule is set on the scenario, and the original stays as it is.
    const std::string path = std::filesystem::temp_directory_path().string() + "/shape-replay-" +
                             std::to_string(::getpid()) + ".h5";
    // The process id in the name lets several replays run side by side; overwriting covers a file
    // left by an earlier process with the same id.
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);

    int code = 0;
    {
        // The project lives in an inner block so that it is released before the copy is removed at
        // the end of main.
        P project = readProject(path);
        const ScenarioKey key = optcore::bridge::testing::scenarioNamed(project, scenarioName);
        // An id of 0 means that no scenario has this name.
        if (key.scenarioId == 0) {
            std::fprintf(stderr, "no scenario named '%s'\n", scenarioName.c_str());
            std::filesystem::remove(path);
            return 1;
        }
        RunControl quiet;
        ScenarioSetup setup0 = ScenarioReader::readSetup(project, key, 2);
        ScenarioProblem built0 = ScenarioReader::buildProblem(project, setup0, quiet);
        // Read before the width is changed below, with the setup and problem of the scenario as
        // stored. Its entries are indexed by the block numbers of built0.
        const Schedule reference = ResultWriter::readSchedule(project, setup0, built0);

        auto sc = project->getTree(key.treeId)->getScenario(key.scenarioId);
        const Id modelId = sc->getModelIds().front();
        const GridInfo grid = project->getModel(modelId)->getGrid()->getInfo();
        // The width is set for every period start of the scenario's first model. The settings are
        // read, changed in one field and written back, so the other operational rules keep their
        // values.
        for (Period r : sc->getPeriodFroms()) {
            OperationalConstraintSettings op = sc->getOperationalConstraintSettings({r, modelId});
            // Cells times the spacing in x: 3 cells of 10 m give a width of 30 m.
            op.miningWidth = width * grid.spacings.x;
            sc->setOperationalConstraintSettings({r, modelId}, op);
        }
        // Setup and problem are built anew because the first pair was read before the rule
        // existed.
        ScenarioSetup setup = ScenarioReader::readSetup(project, key, 2);
        ScenarioProblem built = ScenarioReader::buildProblem(project, setup, quiet);
        // A reference and not a copy: the model below keeps the problem's address, so built must
        // outlive it.
        const Problem& problem = built.problem;
        // The reference is indexed by the first problem's blocks and is used on the second one
        // from here on, so the counts must agree. The diagnostics below also need a first shape
        // grid.
        if (problem.blockCount != built0.problem.blockCount || problem.shapeGrids.empty()) {
            std::fprintf(stderr, "the problem with the rule differs in its blocks or has no rule grid\n");
            code = 1;
        } else {
            // Checked against the problem with the width rule, so that "reference" and "shaped"
            // are measured by the same rule.
            report("reference", problem, reference);
            // This mode needs no model and leaves early, so it removes the copy itself.
            if (mode == "report") {
                std::filesystem::remove(path);
                return 0;
            }
            std::vector<std::uint8_t> pit(problem.blockCount, 0);
            // The pit starts as the blocks the reference mines, one flag per block.
            for (BlockIndex b = 0; b < problem.blockCount; ++b) pit[b] = reference.period[b] >= 0 ? 1 : 0;
            // Has to come before the model is built, since the model takes its active blocks from
            // these flags.
            ShapeSearch::widenPit(problem, pit);
            const ScheduleModel model = ScheduleModel::build(problem, pit);
            ActiveSchedule s = ActiveSchedule::empty(model);
            for (std::int32_t i = 0; i < model.activeCount(); ++i) {
                const BlockIndex b = model.blockOf[i];
                // An active block need not be mined in the reference; such a block keeps what
                // empty() gave it.
                if (reference.period[b] >= 0) {
                    s.period[i] = reference.period[b];
                    s.destination[i] = static_cast<std::int16_t>(reference.destination[b]);
                    s.processed[i] = reference.period[b];
                }
            }
            ListScheduler::recompute(model, s);
            // The value of the variable is the bench to draw, counted from 0. The map shows the
            // reference's groups, before any shaping has changed s.
            if (const char* gm = std::getenv("REPLAY_GROUPMAP")) {
                // Groups of the reference on one bench: a letter per group, lower case where no
                // square of the group's ground holds the block.
                WidthSweep::Options o;
                const std::vector<int> first = WidthGroups::groups(model, s, o.groups);
                const std::vector<std::int32_t> key = WidthGroups::keys(model, s, o.groups, first);
                const ShapeGrid& g = problem.shapeGrids[0];
                const std::int64_t layer = std::int64_t(g.nx) * g.ny;
                // One entry per grid cell: -2 where the grid has no block, -1 where the block is
                // not mined, otherwise the key of its group.
                std::vector<int> at(size_t(layer) * g.nz, -2);
                for (size_t k = 0; k < g.blocks.size(); ++k) {
                    const std::int32_t i = model.activeOf[g.blocks[k]];
                    at[g.cells[k]] = i >= 0 && s.period[i] >= 0 ? key[i] : -1;
                }
                const int z = std::atoi(gm);
                std::printf("groups from periods:");
                for (int f : first) std::printf(" %d", f + 1);
                std::printf("\nbench %d groups\n", z);
                // Rows run from the highest y down, so y points up on the printed map.
                for (int y = g.ny - 1; y >= 0; --y) {
                    std::string line;
                    for (int x = 0; x < g.nx; ++x) {
                        // Cells run along x, then y, then z. With nx 100 and ny 50, the cell x 4,
                        // y 3, z 2 is 2 * 5000 + 3 * 100 + 4 = 10304.
                        const std::int64_t c = z * layer + std::int64_t(y) * g.nx + x;
                        const int k = at[c];
                        if (k < 0) { line += k == -2 ? ' ' : '.'; continue; }
                        bool wide = false;
                        // A block at x lies in the 3 by 3 squares whose low corner is at x - 2 to
                        // x, and likewise in y, which makes nine at most. Squares reaching past
                        // the grid are skipped.
                        for (int ay = y - 2; ay <= y && !wide; ++ay)
                            for (int ax = x - 2; ax <= x && !wide; ++ax) {
                                if (ax < 0 || ay < 0 || ax + 3 > g.nx || ay + 3 > g.ny) continue;
                                bool full = true;
                                for (int yy = ay; yy < ay + 3; ++yy)
                                    for (int xx = ax; xx < ax + 3; ++xx) {
                                        const int q = at[z * layer + std::int64_t(yy) * g.nx + xx];
                                        // Cells without a block do not spoil a square; an unmined
                                        // block or one of another group does.
                                        full = full && (q == -2 || q == k);
                                    }
                                wide = full;
                            }
                        // Letters repeat after 26 groups: keys 0 and 26 both print as A or a.
                        line += char((wide ? 'A' : 'a') + k % 26);
                    }
                    std::printf("%s\n", line.c_str());
                }
            }
            Callbacks cb;
            cb.info = printInfo;
            RunControl control(cb);
            ShapeSearch::Options options;
            // With mode "search" both switches are false. Modes "target" and "sweep-only" do not
            // hand this whole object to ShapeSearch; "target" uses only its two sets of target
            // options.
            options.groups = mode == "groups";
            options.sweep = mode == "sweep";
            // Default for the replay; REPLAY_THREADS further down replaces it.
            options.threads = 3;
            // The NO variables act by being present, so even a value of 0 turns the option off.
            // Switches such as REPLAY_EXCHANGE read a number instead, and there 0 means off.
            if (std::getenv("REPLAY_NO_TILES")) options.sweepOptions.tiles = false;
            if (const char* f = std::getenv("REPLAY_PRICE")) options.sweepOptions.narrowPrice = std::atof(f);
            if (const char* f = std::getenv("REPLAY_DIRS")) options.sweepOptions.directions = std::atoi(f);
            if (const char* f = std::getenv("REPLAY_STARTS")) options.sweepOptions.starts = std::atoi(f);
            if (std::getenv("REPLAY_NO_AXES")) options.sweepOptions.axes = false;
            if (const char* f = std::getenv("REPLAY_SHARE")) options.sweepOptions.groups.wideShare = std::atof(f);
            if (const char* f = std::getenv("REPLAY_MARGIN")) options.sweepOptions.leadMargin = std::atof(f);
            if (std::getenv("REPLAY_NOKEEP")) options.sweepOptions.keepMined = false;
            if (const char* f = std::getenv("REPLAY_JOIN")) options.sweepOptions.groups.joinLargest = std::atoi(f);
            if (std::getenv("REPLAY_JOIN_BY_INDEX")) options.sweepOptions.groups.joinInOrder = false;
            if (const char* f = std::getenv("REPLAY_LONGEST")) options.sweepOptions.groups.longest = std::atoi(f);
            if (const char* f = std::getenv("REPLAY_SHORTEST")) options.sweepOptions.groups.shortest = std::atoi(f);
            if (const char* f = std::getenv("REPLAY_FRESH")) options.sweepOptions.freshPeriod = std::atof(f);
            // Exchanges at the cuts (WidthExchange) after the mend.
            if (const char* f = std::getenv("REPLAY_EXCHANGE")) options.exchange = std::atoi(f) != 0;
            if (const char* f = std::getenv("REPLAY_EX_AFTER")) options.exchangeAfterPolish = std::atoi(f) != 0;
            if (const char* f = std::getenv("REPLAY_EX_AFTER_PRICE")) options.exchangeAfterPrice = std::atof(f);
            if (const char* f = std::getenv("REPLAY_EX_PERIODS")) options.exchangeOptions.periods = std::atoi(f);
            if (const char* f = std::getenv("REPLAY_EX_SHARE")) options.exchangeShare = std::atof(f);
            if (const char* f = std::getenv("REPLAY_EX_RADIUS")) options.exchangeOptions.radius = std::atoi(f);
            if (const char* f = std::getenv("REPLAY_EX_BENCHES")) options.exchangeOptions.benches = std::atoi(f);
            if (const char* f = std::getenv("REPLAY_EX_PRICE")) options.exchangeOptions.price = std::atof(f);
            if (const char* f = std::getenv("REPLAY_EX_SECONDS")) options.exchangeOptions.programSeconds = std::atof(f);
            if (const char* f = std::getenv("REPLAY_EX_PASSES")) options.exchangeOptions.passes = std::atoi(f);
            if (const char* f = std::getenv("REPLAY_THREADS")) options.threads = std::atoi(f);
            // The targeted mend of the periods short of the width (WidthTarget) after the polish.
            if (const char* f = std::getenv("REPLAY_TARGET")) options.target = std::atoi(f) != 0;
            readTargetOptions("REPLAY_TG_", options.targetOptions, options.targetShare);
            // SHARE and DROP are read for the first stage only, so they stay out of the helper
            // that both stages use.
            if (const char* f = std::getenv("REPLAY_TG_SHARE")) options.targetOptions.share = std::atof(f);
            if (const char* f = std::getenv("REPLAY_TG_DROP")) options.targetOptions.drop = std::atoi(f) != 0;
            // The last stage of it, for the periods still short once it runs dry.
            if (const char* f = std::getenv("REPLAY_TF")) options.targetFinal = std::atoi(f) != 0;
            readTargetOptions("REPLAY_TF_", options.targetFinalOptions, options.targetFinalShare);
            if (const char* f = std::getenv("REPLAY_POLISH_ROUNDS")) options.polishRounds = std::atoi(f);
            // Set after all reading and model building, so the time reported is that of the
            // shaping alone.
            gStart = std::chrono::steady_clock::now();
            if (mode == "sweep-only") {
                // A separate set of options: what was read into options above does not reach this
                // mode, only the variables read here do.
                WidthSweep::Options o;
                if (std::getenv("REPLAY_NO_TILES")) o.tiles = false;
                if (const char* f = std::getenv("REPLAY_PRICE")) o.narrowPrice = std::atof(f);
                if (const char* f = std::getenv("REPLAY_DIRS")) o.directions = std::atoi(f);
                if (const char* f = std::getenv("REPLAY_STARTS")) o.starts = std::atoi(f);
                if (std::getenv("REPLAY_NO_AXES")) o.axes = false;
                if (const char* f = std::getenv("REPLAY_SHARE")) o.groups.wideShare = std::atof(f);
                if (const char* f = std::getenv("REPLAY_MARGIN")) o.leadMargin = std::atof(f);
                if (const char* f = std::getenv("REPLAY_LONGEST")) o.groups.longest = std::atoi(f);
                if (const char* f = std::getenv("REPLAY_SHORTEST")) o.groups.shortest = std::atoi(f);
                if (const char* f = std::getenv("REPLAY_FRESH")) o.freshPeriod = std::atof(f);
                // The sweep gets no deadline here; --seconds bounds only the mends that follow.
                WidthSweep::schedule(model, s, control, o);
                if (std::getenv("REPLAY_MEND")) {
                    // The deadline is a point on the control's own clock, not a duration: 12 s
                    // elapsed and 40 s allowed give 52.
                    const long long moved = WidthSweep::mend(model, s, control, control.elapsedSeconds() + seconds);
                    std::fprintf(stderr, "mend: %lld moves, value %.0f\n", moved, s.value);
                }
                if (std::getenv("REPLAY_RELAXED_MEND")) {
                    // How far the mend gets with every capacity ten times larger.
                    Loose loose(problem, pit, model, s);
                    // The trial runs on its own copy, which starts from s as the sweep and the
                    // optional mend left it. s itself is not touched, so it still serves as the
                    // "before" figure and as the schedule reported at the end.
                    const ScheduleModel& looseModel = loose.model;
                    ActiveSchedule& t = loose.schedule;
                    const long long moved = WidthSweep::mend(looseModel, t, control, control.elapsedSeconds() + seconds);
                    std::fprintf(stderr, "mend with loose rows: %lld moves, %.0f narrow tonnes (before %.0f), value %.0f\n",
                                 moved, WidthRepair::narrowTonnes(looseModel, t), WidthRepair::narrowTonnes(model, s), t.value);
                }
            }
            else if (mode == "target" && std::getenv("REPLAY_LOOSE_TARGET")) {
                // The targeted mend with every capacity ten times larger.
                Loose loose(problem, pit, model, s);
                const ScheduleModel& looseModel = loose.model;
                ActiveSchedule& t = loose.schedule;
                // Each stage may use half the seconds, counted from its own start. With 40 s and a
                // first stage that runs dry after 5 s, the second may go on until 25 s; time left
                // over is not passed on.
                WidthTarget::run(looseModel, t, control, control.elapsedSeconds() + seconds / 2, options.targetOptions);
                WidthTarget::run(looseModel, t, control, control.elapsedSeconds() + seconds / 2, options.targetFinalOptions);
                std::vector<double> mined, wide;
                WidthTarget::periodTonnes(looseModel, t, mined, wide);
                // Printed here because t is never copied back: the report at the end still shows
                // s, the stored schedule.
                std::printf("with loose rows: %.2f M, per period %%:", t.value / 1e6);
                for (size_t k = 0; k < mined.size(); ++k)
                    if (mined[k] > 0) std::printf(" %zu:%.2f", k + 1, 100 * wide[k] / mined[k]);
                std::printf("\n");
            }
            else if (mode == "target") {
                // The targeted mend and its last stage alone on the stored schedule, each
                // until it runs dry or half the seconds have passed.
                WidthTarget::run(model, s, control, control.elapsedSeconds() + seconds / 2, options.targetOptions);
                // Continues on the schedule the first stage left in s.
                WidthTarget::run(model, s, control, control.elapsedSeconds() + seconds / 2, options.targetFinalOptions);
            }
            else
                ShapeSearch::run(model, s, control, seconds, options);
            // Taken before the diagnostics below, so they do not count as shaping time.
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - gStart).count();
            // Back from active indices to block numbers, the form the checker reads. Blocks
            // outside the model stay as empty() made them.
            Schedule out = Schedule::empty(problem.blockCount);
            for (std::int32_t i = 0; i < model.activeCount(); ++i) {
                out.period[model.blockOf[i]] = s.period[i];
                out.destination[model.blockOf[i]] = s.destination[i];
            }
            std::printf("mode %s: %.1f s\n", mode.c_str(), took);
            {
                // The narrow tonnes left, per period: where a square of the block's group's
                // ground (the reference's groups) would hold it, and where none would.
                WidthSweep::Options o;
                // The reference is put on the model a second time because the shaping has changed
                // s in place, and the groups wanted here are those from before it.
                ActiveSchedule ref = ActiveSchedule::empty(model);
                for (std::int32_t i = 0; i < model.activeCount(); ++i) {
                    const BlockIndex b = model.blockOf[i];
                    if (reference.period[b] >= 0) {
                        ref.period[i] = reference.period[b];
                        ref.destination[i] = static_cast<std::int16_t>(reference.destination[b]);
                        ref.processed[i] = reference.period[b];
                    }
                }
                ListScheduler::recompute(model, ref);
                const std::vector<int> first = WidthGroups::groups(model, ref, o.groups);
                const std::vector<std::int32_t> key = WidthGroups::keys(model, ref, o.groups, first);
                const ShapeGrid& g = problem.shapeGrids[0];
                const std::int64_t layer = std::int64_t(g.nx) * g.ny;
                // Unlike the group map above, a cell holds the block's active index, so that both
                // its period and its group can be looked up.
                std::vector<std::int32_t> at(size_t(layer) * g.nz, -2); // -2 air, -1 a block never mined
                for (size_t k = 0; k < g.blocks.size(); ++k) at[g.cells[k]] = model.activeOf[g.blocks[k]];
                std::vector<double> thin(problem.periodCount, 0.0), cut(problem.periodCount, 0.0);
                for (size_t k = 0; k < g.blocks.size(); ++k) {
                    const std::int32_t i = model.activeOf[g.blocks[k]];
                    if (i < 0 || s.period[i] < 0) continue;
                    const std::int64_t c = g.cells[k];
                    // The inverse of the cell formula: with nx 100 and ny 50, cell 10304 gives x 4
                    // and y 103 % 50 = 3, and its bench starts at 10000.
                    const int x = int(c % g.nx), y = int((c / g.nx) % g.ny);
                    const std::int64_t base = c / layer * layer;
                    // True as soon as one 3 by 3 square holding the block has all nine cells
                    // accepted by ok. The two tests below share this search and differ only in
                    // what they accept.
                    auto square = [&](auto ok) {
                        for (int ay = y - 2; ay <= y; ++ay)
                            for (int ax = x - 2; ax <= x; ++ax) {
                                if (ax < 0 || ay < 0 || ax + 3 > g.nx || ay + 3 > g.ny) continue;
                                bool full = true;
                                for (int yy = ay; yy < ay + 3 && full; ++yy)
                                    for (int xx = ax; xx < ax + 3 && full; ++xx) {
                                        const std::int64_t cc = base + std::int64_t(yy) * g.nx + xx;
                                        full = ok(cc);
                                    }
                                if (full) return true;
                            }
                        return false;
                    };
                    // Wide means that a whole square is mined in the block's own period, cells
                    // without a block allowed.
                    const bool wide = square([&](std::int64_t cc) {
                        const std::int32_t a = at[cc];
                        return a == -2 || (a >= 0 && s.period[a] == s.period[i]);
                    });
                    if (wide) continue;
                    // Same search with groups in place of periods. If it succeeds, the group is
                    // broad enough here and a cut between periods made the block narrow; if not,
                    // the group's ground itself is too thin.
                    const bool ground = square([&](std::int64_t cc) {
                        const std::int32_t a = at[cc];
                        return a == -2 || (a >= 0 && key[a] == key[i]);
                    });
                    // Without tonnages each block weighs 1, so the figures are then counts of
                    // blocks.
                    const double w = problem.tonnage.empty() ? 1.0 : problem.tonnage[g.blocks[k]];
                    (ground ? cut : thin)[s.period[i]] += w;
                }
                std::printf("narrow Mt at cuts / on thin ground per period:");
                for (int t = 0; t < problem.periodCount; ++t)
                    if (cut[t] + thin[t] > 0) std::printf(" %d: %.2f/%.2f", t + 1, cut[t] / 1e6, thin[t] / 1e6);
                std::printf("\n");
            }
            report("shaped", problem, out);
            if (const char* bench = std::getenv("REPLAY_MAP")) printPeriodMap(problem, out, std::atoi(bench));
            // Independent of REPLAY_MAP, so both maps can be printed in one run.
            if (const char* f = std::getenv("REPLAY_MAP_PERIOD")) {
                // The bench where the period (from 1) has the most narrow blocks.
                const int t = std::atoi(f) - 1;
                const ShapeGrid& g = problem.shapeGrids[0];
                const std::int64_t layer = std::int64_t(g.nx) * g.ny;
                // Narrow blocks are taken from the checker, not from the square search above.
                const std::vector<std::uint8_t> narrowBlock = ScheduleChecker::narrowBlocks(problem, out);
                std::vector<int> count(g.nz, 0);
                for (size_t k = 0; k < g.blocks.size(); ++k)
                    if (out.period[g.blocks[k]] == t && narrowBlock[g.blocks[k]]) ++count[g.cells[k] / layer];
                // max_element gives the first of equal counts, so a tie goes to the lowest bench
                // index, and a period without narrow blocks shows bench 0.
                printPeriodMap(problem, out, int(std::max_element(count.begin(), count.end()) - count.begin()));
            }
        }
    }
    // Reached after a finished run and after a mismatch of the two problems alike; the earlier
    // returns remove the copy themselves.
    std::filesystem::remove(path);
    return code;
}
