// The engine's calls over the project bridge.
#include "optcore/Kavrik.h"

#include "optcore/ScheduleChecker.h"
#include "optcore/Scheduler.h"
#include "optcore/Texts.h"
#include "optcore/bridge/Pushbacks.h"
#include "optcore/bridge/ResultWriter.h"
#include "optcore/bridge/ScenarioReader.h"

#include "oldb/NumberText.h"
#include "oldb/oldb.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <iostream>
#include <sstream>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace optcore;
using namespace optcore::bridge;

// Handle for one optimisation run, passed back and forth by the exported calls. createKavrikH5
// fills project and setup, setDebug may switch on trace lines, runMineOptimization does the work
// once, and the warning and period getters then read what that run left behind. destroyKavrik must
// free it, since the caller owns the raw pointer. Before a run has stored its result the getters
// see an empty list and zero periods.
class Kavrik {
public:
    std::shared_ptr<oldb::IProject> project;
    ScenarioSetup setup;
    bool debug = false;
    // Set before any work starts, so a run that fails or is cancelled also uses up the handle.
    bool used = false;
    // Filled from the stored result rather than from the list gathered during the run, so the
    // getters report what the database holds.
    std::vector<std::string> warnings;
    uint64_t periods = 0;
};

namespace {

// The closing status text: the NPV the planner will find in the result (millions of the
// model's money units) and how far it may be from the best schedule, so a console run shows
// what it achieved.
std::string finishedText(oldb::IResult& result, int periods, const std::string& gap)
{
    // Summed from the result as stored, one value per period. A sum of 12,500,000 is shown as
    // 12.50 M.
    double npv = 0.0;
    try {
        auto column = result.readIndicator(oldb::ResultIndicatorKey{oldb::ResultIndicatorType::NPV});
        for (size_t t = 0; t < column->getInfo().size; ++t)
            npv += std::get<double>(column->getData(t));
    } catch (const std::exception&) {
        // The text is only informative, so a missing column or a value that is not a double
        // (std::get throws) shortens it instead of failing a run whose result is already stored.
        return "Optimization finished";
    }
    return "Optimization finished: NPV " + fixed(npv / 1e6, 2) + " M over " + std::to_string(periods) + " periods" +
           (gap.empty() ? "" : ", within " + gap + " % of the bound");
}

// The gap in percent of the bound, as the status text and the stored result give it.
std::string gapText(double objective, double bound)
{
    // An infinite, NaN or zero bound gives an empty text, which the callers take as "no gap to
    // report". It also keeps the division below defined.
    if (!std::isfinite(bound) || !(std::fabs(bound) > 0)) return {};
    // Dividing by the absolute bound keeps the sign right for negative values: objective 95
    // against bound 100 gives 5 %, and -110 against -100 gives 10 %. An objective slightly above
    // its bound counts as 0.
    const double gap = std::max(0.0, (bound - objective) / std::fabs(bound) * 100.0);
    return fixed(gap, 2);
}

// Run settings a caller can give without a change of the calls: threads, seed and a work
// limit in place of the clock (reproducible runs), from the environment.
void applyEnvironment(ScheduleOptions& options)
{
    // Leaves the output untouched and returns false when the variable is unset, empty, not a
    // number, not finite or negative, so the option keeps its default. Zero is accepted.
    auto read = [](const char* name, double& out) {
        const char* text = std::getenv(name);
        if (!text || !*text) return false;
        const std::optional<double> v = oldb::readNumber(text);
        if (!v || !std::isfinite(*v) || *v < 0) return false;
        out = *v;
        return true;
    };
    double v = 0.0;
    // The cap comes before the cast because converting a double beyond the range of int is
    // undefined. 5000 becomes 1024, and 2.7 is cut to 2.
    if (read("OPTCORE_THREADS", v)) options.threads = int(std::min(v, 1024.0));
    // 1.8e19 lies just below 2^64, so the cast stays in range. The value passes through a double,
    // so seeds above 2^53 may be rounded.
    if (read("OPTCORE_SEED", v)) options.seed = std::uint64_t(std::min(v, 1.8e19));
    if (read("OPTCORE_WORK_LIMIT", v)) options.workLimit = v;
}

// Where the schedule misses a soft bound: one text per bound and side, naming every period
// with its measure and how far it is off, and what that costs.
std::vector<std::string> missTexts(const Problem& problem, const CheckReport& report)
{
    // The key sorts the texts by resource index, with the maximum side before the minimum side.
    // The pointers refer into report.misses, which outlives this map.
    std::map<std::pair<size_t, bool>, std::vector<const Miss*>> byBound;
    for (const Miss& m : report.misses) byBound[{m.resource, m.below}].push_back(&m);
    std::vector<std::string> texts;
    for (auto& [key, misses] : byBound) {
        // The heading quotes the bound of the group's first miss, while each distance below is
        // taken from that miss's own bound.
        std::string text = std::string("The ") + (key.second ? "minimum " : "maximum ") +
                           problem.resources[key.first].name + " (" + fixed(misses.front()->bound, 6) + ") is missed in";
        double cost = 0.0;
        for (size_t k = 0; k < misses.size(); ++k) {
            // Periods are counted from 0 inside and from 1 in texts: a miss in period 2 with bound
            // 100 and measure 92.5 reads as period 3, off by 7.5.
            const Miss& m = *misses[k];
            text += std::string(k ? "," : "") + " period " + std::to_string(m.period + 1) + " by " +
                    fixed(std::fabs(m.measure - m.bound), 6) + " (" + fixed(m.measure, 6) + ")";
            cost += m.cost;
        }
        texts.push_back(text + "; the penalty is " + fixed(cost, 0));
    }
    return texts;
}

// How far the mining width is met, period by period, and what the shape rules cost.
std::vector<std::string> shapeTexts(const ScenarioProblem& built, const CheckReport& report, const ScheduleResult& r)
{
    std::vector<std::string> texts;
    if (report.shapes.empty()) return texts;
    // The overall share is weighted by tonnes, not averaged over periods: 80 of 100 t and 300 of
    // 300 t give 380 / 400 = 95 %, not 90 %.
    double mined = 0.0, wide = 0.0;
    std::string periods;
    for (size_t t = 0; t < report.shapes.size(); ++t) {
        const ShapeCheck& c = report.shapes[t];
        // Periods without a width rule or without mined tonnes are left out, which also avoids a
        // division by zero. After the loop, mined > 0 therefore means that at least one period was
        // counted.
        if (!built.widthPeriods[t] || !(c.minedTonnes > 0)) continue;
        mined += c.minedTonnes;
        wide += c.widthTonnes;
        periods += (periods.empty() ? "" : ", ") + std::to_string(t + 1) + ": " +
                   fixed(100.0 * c.widthTonnes / c.minedTonnes, 1) + " %";
    }
    if (mined > 0)
        texts.push_back("The mining width is met by " + fixed(100.0 * wide / mined, 1) +
                        " % of the tonnes mined under it; per period " + periods);
    // Needs a finite value of the unshaped schedule to compare with. The wording names the mining
    // width together with the bottom width only if some tonnes were mined under it.
    if (std::isfinite(r.valueWithoutShapes))
        texts.push_back(std::string("Shaping the schedule to the ") +
                        (built.bottomWidth && mined > 0 ? "mining and bottom widths"
                                                        : built.bottomWidth ? "bottom width" : "mining width") +
                        " cost " + fixed(r.valueWithoutShapes - r.objective, 0) + " (" + fixed(r.objective, 0) +
                        " against " + fixed(r.valueWithoutShapes, 0) + " without)");
    return texts;
}

const char* const ENGINE_VERSION = "optcore 1.0.0";
// The project database this engine was built with and writes through.
const char* const DATABASE_VERSION = "oldb 1.0";
// Used both as the answer of getKvscnSupportedVersion and as the version that convertScenarioFile
// writes, so the two cannot drift apart.
constexpr int KVSCN_SUPPORTED_VERSION = 3;

// One text per thread: a caller must fetch the message on the thread that made the failing call.
// Creating, running and converting clear it first, while the getters leave it alone.
thread_local std::string lastError;

void setError(const std::string& text) { lastError = text; }

// Returns the size needed including the terminator, or 0 for an empty text, in which case the
// buffer is not touched. A null buffer or size 0 only asks for that size. "abc" returns 4; with a
// buffer of 3 the caller gets "ab" plus the terminator and still 4, so a return above the given
// size means the text was cut.
uint64_t copyText(const std::string& text, char* buffer, uint64_t size)
{
    if (text.empty()) return 0;
    const uint64_t need = text.size() + 1;
    if (!buffer || size == 0) return need;
    const uint64_t n = std::min<uint64_t>(size - 1, text.size());
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return need;
}

// Routes the core's plain callbacks to the project database's callbacks, mapping the
// fraction of one stage onto [from, to] of the whole run.
struct CallbackBridge {
    // Not owned and may be null, as may each function pointer in it, so every lambda below tests
    // both before calling.
    oldb::ProgressCallbacks* target = nullptr;
    double from = 0.0, to = 1.0;

    Callbacks callbacks()
    {
        Callbacks c;
        // The callbacks keep a pointer to this bridge, so it must stay alive and in place as long
        // as they are in use.
        c.context = this;
        // With the range 0.3 to 0.9, a stage fraction of 0.5 is reported as 0.3 + 0.5 * 0.6 = 0.6.
        // Clamping keeps a stage from reporting outside its share.
        c.progress = [](void* ctx, double f) {
            auto* self = static_cast<CallbackBridge*>(ctx);
            if (self->target && self->target->progress)
                self->target->progress(self->target->context, self->from + std::clamp(f, 0.0, 1.0) * (self->to - self->from));
        };
        c.info = [](void* ctx, const char* text) {
            auto* self = static_cast<CallbackBridge*>(ctx);
            if (self->target && self->target->info) self->target->info(self->target->context, text);
        };
        // Without a target or an aborted function the answer is false, so the run goes on.
        c.cancelled = [](void* ctx) {
            auto* self = static_cast<CallbackBridge*>(ctx);
            return self->target && self->target->aborted && self->target->aborted(self->target->context);
        };
        return c;
    }
};

// The safety cap of a run whose scenario sets no limit: the run stops by its own work
// (relaxation converged, search no longer gaining), and this only makes sure that a huge
// model still ends: 10 min + 30 s per 1,000 blocks (the tutorial's 100,939 blocks: 60 min,
// where two loaded cores converge its relaxation in about half of that), at most 8 h; of the
// automatic limit of 10 s + 1 s per 1,000 blocks it was, 60 times the fixed term and 30 times
// the term per block.
double automaticCap(BlockIndex blocks) { return std::clamp(600.0 + double(blocks) * 0.03, 600.0, 8.0 * 3600.0); }

// A file that is missing, unreadable or shorter than 8 bytes fails the count test and is reported
// as not HDF5.
bool isHdf5(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    return in.gcount() == 8 && std::memcmp(sig, "\x89HDF\r\n\x1a\n", 8) == 0;
}

// True for whatever stat can reach, directories included. A path that stat cannot examine counts
// as absent.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A legacy scenario file: the version attribute of its root "config" element becomes
// the supported one; written beside the target and renamed over it.
bool convertScenarioFile(const std::string& source, const std::string& target)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        setError("The file '" + source + "' cannot be read");
        return false;
    }
    // The file is edited as raw bytes, not parsed and written anew, so everything outside the
    // config tag stays exactly as it was.
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    size_t start = text.find("<config");
    // The 7 is the length of "<config". The next character must end the name, so "<configuration"
    // is refused. A text that stops right after the name passes here and fails at the search for
    // '>' below.
    if (start == std::string::npos || (start + 7 < text.size() && !std::isspace((unsigned char)text[start + 7]) &&
                                       text[start + 7] != '>' && text[start + 7] != '/')) {
        setError("The file '" + source + "' is neither a project nor a scenario file (no config element)");
        return false;
    }
    size_t end = text.find('>', start);
    if (end == std::string::npos) {
        setError("The scenario file '" + source + "' is damaged (unterminated config element)");
        return false;
    }
    // The tag is taken without its '>', so the closing bracket stays in place whatever length the
    // new tag has.
    std::string tag = text.substr(start, end - start);
    const std::string version = "version=\"" + std::to_string(KVSCN_SUPPORTED_VERSION) + "\"";
    size_t v = tag.find("version=");
    // White space must come before the name, otherwise the end of a longer attribute name would be
    // taken for the version.
    if (v != std::string::npos && v > 0 && std::isspace((unsigned char)tag[v - 1])) {
        // The opening quote sits at v + 8, after "version=". If the tag ends there, the substitute
        // quote leads to the error below, because no closing one is found. For version="1" the
        // closing quote is at v + 10, so the 11 characters from v on are replaced.
        char quote = v + 8 < tag.size() ? tag[v + 8] : '"';
        size_t close = tag.find(quote, v + 9);
        if ((quote != '"' && quote != '\'') || close == std::string::npos) {
            setError("The scenario file '" + source + "' has an unreadable version");
            return false;
        }
        tag.replace(v, close + 1 - v, version);
    } else {
        // Inserted straight after "<config", ahead of the other attributes: <config a="b" becomes
        // <config version="3" a="b".
        tag.insert(7, " " + version);
    }
    text.replace(start, end - start, tag);
    // The temporary file lies in the target's directory, so the rename stays within one file
    // system and an existing target is replaced whole or not at all. The process id keeps two
    // processes from sharing a temporary file.
    const std::string tmp = target + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing brings a write error, such as a full disk, into the stream state before it is
        // tested. The enclosing block then closes the file ahead of the rename.
        out.flush();
        if (!out) {
            ::unlink(tmp.c_str());
            setError("The file '" + target + "' cannot be written");
            return false;
        }
    }
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        setError("The file '" + target + "' cannot be replaced");
        return false;
    }
    return true;
}

}  // namespace

// Reads only the run's settings; the blocks are loaded later by runMineOptimization. Returns null
// with the reason in the error text, as standard exceptions are not let out to the caller. The
// callbacks are used during this call and not kept, so the run takes its own.
Kavrik* createKavrikH5(std::shared_ptr<oldb::IProject> project, uint32_t treeId, uint32_t scenarioId,
                       oldb::ProgressCallbacks* callbacks, int mode)
{
    lastError.clear();
    if (!project) {
        setError("No project given");
        return nullptr;
    }
    try {
        if (callbacks && callbacks->info) callbacks->info(callbacks->context, "Reading the scenario");
        // Held by a unique_ptr until the setup has been read, so a throw from readSetup frees the
        // handle.
        auto k = std::make_unique<Kavrik>();
        k->project = project;
        k->setup = ScenarioReader::readSetup(project, oldb::ScenarioKey{treeId, scenarioId}, mode);
        return k.release();
    } catch (const std::exception& e) {
        setError(e.what());
        return nullptr;
    }
}

// Debug lines go to standard error, apart from the info callback. A null handle is ignored.
void setDebug(Kavrik* kavrik, bool debug)
{
    if (kavrik) kavrik->debug = debug;
}

// Reads the problem (progress 0 to 0.3), computes pushbacks or a schedule (0.3 to 0.9), checks it
// against the limits and stores it (0.9 to 1). Success and SuccessWithViolations both mean that a
// result was stored, and either may come with an error text. The other codes come from the early
// refusals or from the catch clauses at the end.
int runMineOptimization(Kavrik* k, oldb::ProgressCallbacks* callbacks)
{
    lastError.clear();
    if (!k) {
        setError("No optimisation run given");
        return KavrikResult::InvalidRun;
    }
    if (k->used) {
        setError("This optimisation run has already been used; create a new one");
        return KavrikResult::InvalidRun;
    }
    k->used = true;
    k->warnings.clear();
    k->periods = 0;
    // Taken before the scenario is read, so that reading counts towards the time limit and the
    // stored run time.
    const auto start = std::chrono::steady_clock::now();
    // Spans the whole run because control maps its own phases. It is declared before control so
    // that it outlives the callbacks pointing to it.
    CallbackBridge outer{callbacks, 0.0, 1.0};
    RunControl control(outer.callbacks());
    auto debugLine = [&](const std::string& text) {
        if (k->debug) std::cerr << "[optcore] " << text << std::endl;
    };
    try {
        control.checkCancel();
        control.setPhase(0.0, 0.3);
        // Stays empty when the caller offers no question callback. Otherwise an answer of 1
        // becomes false and any other answer true.
        std::function<bool(const std::string&)> ask;
        if (callbacks && callbacks->question)
            ask = [callbacks](const std::string& text) { return callbacks->question(callbacks->context, text) != 1; };
        ScenarioProblem built = ScenarioReader::buildProblem(k->project, k->setup, control, ask);
        Problem& problem = built.problem;
        // Collected in the order setup, problem building, computation and checks. This list is
        // handed to the result writer.
        std::vector<std::string> warnings = k->setup.warnings;
        warnings.insert(warnings.end(), built.warnings.begin(), built.warnings.end());
        debugLine("problem: " + std::to_string(problem.blockCount) + " blocks, " + std::to_string(problem.periodCount) +
                  " periods, " + std::to_string(problem.destinationCount) + " destinations, " +
                  std::to_string(problem.resources.size()) + " resource rows");

        Schedule schedule;
        std::string gap;
        int code = KavrikResult::Success;
        std::string note;
        if (k->setup.mode == KavrikMode::Pushbacks) {
            control.setPhase(0.3, 0.9);
            control.info("Computing nested pits and pushbacks");
            if (built.forbidden.empty()) {
                schedule = Pushbacks::build(problem, problem.periodCount, control);
            } else {
                // Pushbacks are not periods: a block takes its value of the first period
                // that allows it; a block no period allows stays out.
                Problem shells = problem;
                // The forbidden flags are stored block by block with T entries each, the values
                // block by block with D entries each. Both index products are widened to size_t to
                // avoid overflow in large models.
                const int T = problem.periodCount, D = problem.destinationCount;
                std::vector<double> values(size_t(problem.blockCount) * D);
                for (BlockIndex b = 0; b < problem.blockCount; ++b) {
                    // Stops at the first allowed period: with periods 0 and 1 of 3 forbidden, t
                    // becomes 2. The scan never goes past T - 1, so t stays a valid index.
                    int t = 0;
                    while (t + 1 < T && built.forbidden[size_t(b) * T + t]) ++t;
                    // Periods can share a table of values, so the period is first translated to
                    // its table.
                    const auto& from = problem.valueRanges[problem.rangeOfPeriod[t]];
                    std::copy_n(from.begin() + size_t(b) * D, D, values.begin() + size_t(b) * D);
                }
                // One table now serves all pushbacks, so the mapping from periods to tables is
                // dropped with the old tables. This happens on the copy, and built.problem keeps
                // its values by period for the result writer.
                shells.valueRanges.assign(1, std::move(values));
                shells.rangeOfPeriod.clear();
                warnings.push_back("Correction applied: pushbacks are not periods, so the vertical rate of advance and the "
                                   "force-mining deadlines do not shape them; blocks that no period allows are left out");
                schedule = Pushbacks::build(shells, problem.periodCount, control);
                // The checks further down compare period numbers, which mean nothing for
                // pushbacks. Emptying both lists switches those checks off.
                built.forbidden.clear();
                built.forced.clear();
            }
        } else {
            ScheduleOptions options;
            // A set limit (or the cap of a run without one) is the whole run's: reading the
            // scenario comes off the engine's time (never more than half of it).
            options.pacing = k->setup.timeLimitSeconds > 0 ? Pacing::Clock
                             : k->setup.unlimitedTime     ? Pacing::Unlimited
                                                          : Pacing::Automatic;
            // Also computed for an unlimited run, which then passes 0 instead.
            const double limit =
                k->setup.timeLimitSeconds > 0 ? k->setup.timeLimitSeconds : automaticCap(problem.blockCount);
            options.timeLimitSeconds =
                options.pacing == Pacing::Unlimited
                    ? 0.0
                    : engineTimeLimit(limit, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            // Applied last, so the environment wins over the defaults. It changes threads, seed
            // and work limit but leaves the pacing and the clock limit alone.
            applyEnvironment(options);
            // The scheduler gets plain callbacks rather than control, so this bridge places its 0
            // to 1 within 0.3 to 0.9 and also carries the caller's abort request to it.
            CallbackBridge inner{callbacks, 0.3, 0.9};
            ScheduleResult r = Scheduler::solve(problem, options, inner.callbacks());
            // Turned back into the exception so that a cancel inside the scheduler ends in the
            // same handler as one seen by control.
            if (r.status == RunStatus::Interrupted) throw Interrupted();
            if (r.status != RunStatus::Ok) throw BridgeError(KavrikResult::Failed, "The schedule could not be computed: " + r.message);
            warnings.insert(warnings.end(), r.warnings.begin(), r.warnings.end());
            // Only the schedule is moved out. The objective, the bound and the unshaped value in r
            // are still read below, but r.schedule must not be.
            schedule = std::move(r.schedule);
            debugLine("objective " + fixed(r.objective, 6) + ", bound " + fixed(r.lpBound, 6));
            gap = gapText(r.objective, r.lpBound);
            if (!gap.empty())
                warnings.push_back("The schedule's value " + fixed(r.objective, 0) + " is within " + gap + " % of the " +
                                   r.boundKind + " " + fixed(r.lpBound, 0) +
                                   " (no schedule is worth more than a bound)");
            // An independent check of what the scheduler returned.
            CheckReport report = ScheduleChecker::check(problem, schedule);
            // A floor that is too narrow ends the run with nothing stored, unlike the violations
            // below, which are stored and reported.
            long long narrowFloors = 0;
            for (const ShapeCheck& c : report.shapes) narrowFloors += c.narrowFloors;
            if (narrowFloors > 0)
                throw BridgeError(KavrikResult::Failed, "The schedule leaves " + std::to_string(narrowFloors) +
                                                            " floor cells narrower than the bottom width; it is not stored");
            if (!report.feasible) {
                // The count and the list of texts are separate, so the list is tested before its
                // first entry is read.
                std::string first = report.violations.empty() ? std::string() : report.violations.front();
                note = "the schedule breaks " + std::to_string(report.violationCount) + " constraint(s) it could not meet, first: " + first;
                warnings.push_back("The schedule breaks " + std::to_string(report.violationCount) +
                                   " constraint(s) it could not meet; first: " + first);
                code = KavrikResult::SuccessWithViolations;
            }
            for (std::string& text : missTexts(problem, report)) warnings.push_back(std::move(text));
            for (std::string& text : shapeTexts(built, report, r)) warnings.push_back(std::move(text));
        }
        // Limits by value: nothing forbidden may be mined; forced blocks are reported.
        if (!built.forbidden.empty()) {
            const int T = problem.periodCount;
            // A negative period marks a block that is not mined; it must be tested first, as it
            // would index outside the block's flags.
            for (BlockIndex b = 0; b < problem.blockCount; ++b)
                if (schedule.period[b] >= 0 && built.forbidden[size_t(b) * T + schedule.period[b]])
                    throw BridgeError(KavrikResult::Failed, "The schedule mines block " + std::to_string(built.cellOfBlock[b]) +
                                                                " where a restrict-mining surface or the vertical rate of advance forbids it");
        }
        long long late = 0;
        // Each entry pairs a block with the last period it may be mined in. With last = 2, period
        // 2 is in time, while period 3 or an unmined block counts as late.
        for (auto& [b, last] : built.forced)
            if (schedule.period[b] < 0 || schedule.period[b] > last) ++late;
        if (late) {
            warnings.push_back(std::to_string(late) + " blocks above a force-mining surface could not be mined within their "
                               "period range (capacities or slopes do not allow it)");
            // A broken constraint noted earlier keeps its place in the error text; the late blocks
            // then appear only among the warnings.
            if (note.empty()) note = std::to_string(late) + " blocks above a force-mining surface are not mined in time";
            code = KavrikResult::SuccessWithViolations;
        }

        control.checkCancel();
        control.setPhase(0.9, 1.0);
        // Covers reading and computing but not the writing that follows, since the figure is
        // itself part of what is written.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Kept apart from exceptions because a report that fails does not undo the stored result:
        // the return code stays as it was and only the error text mentions it.
        std::string reportFault;
        try {
            ResultWriter::write(k->project, k->setup, built, schedule, seconds, warnings, control, reportFault);
        } catch (const Interrupted&) {
            // Passed on unchanged, otherwise the next handler would report a cancel during writing
            // as a write failure.
            throw;
        } catch (const std::exception& e) {
            throw BridgeError(KavrikResult::WriteFailed, std::string("The result could not be written: ") + e.what());
        }
        auto stored = k->project->getTree(k->setup.key.treeId)->getScenario(k->setup.key.scenarioId)->getResult();
        k->warnings = stored->getInfo().warnings;
        k->periods = uint64_t(problem.periodCount);
        // The run succeeded and its result is stored; what was left undone goes to the
        // error text, which callers read after a success too.
        if (code == KavrikResult::SuccessWithViolations)
            setError("The result is stored, but " + note +
                     (reportFault.empty() ? "" : "; its report could not be written: " + reportFault));
        else if (!reportFault.empty())
            setError("the result is stored; its report could not be written: " + reportFault);
        control.info(finishedText(*stored, problem.periodCount, gap));
        return code;
    } catch (const Interrupted&) {
        setError("Optimization canceled");
        return KavrikResult::Cancelled;
    } catch (const BridgeError& e) {
        setError(e.what());
        return e.code();
    } catch (const std::exception& e) {
        setError(e.what());
        return KavrikResult::Failed;
    }
}

uint64_t getKavrikNWarnings(Kavrik* kavrik) { return kavrik ? kavrik->warnings.size() : 0; }

uint64_t getKavrikNPeriods(Kavrik* kavrik) { return kavrik ? kavrik->periods : 0; }

// Returns 0 for a null handle or an index at or beyond getKavrikNWarnings. Callers can ask for the
// size with a null buffer first and then fetch the text.
uint64_t getKavrikWarning(Kavrik* kavrik, uint64_t index, char* buffer, uint64_t size)
{
    if (!kavrik || index >= kavrik->warnings.size()) return 0;
    return copyText(kavrik->warnings[index], buffer, size);
}

// Reading does not clear the text, so the size query and the fetch see the same message.
uint64_t getKavrikErrorMessage(char* buffer, uint64_t size) { return copyText(lastError, buffer, size); }

// A null handle is allowed. Deleting also gives up the handle's share in the project.
void destroyKavrik(Kavrik* kavrik) { delete kavrik; }

// Selector 0 gives the engine version and 1 the database version; any other value returns 0 and
// leaves the buffer alone.
uint64_t getModuleVersion(int selector, char* buffer, uint64_t size)
{
    if (selector == 0) return copyText(ENGINE_VERSION, buffer, size);
    if (selector == 1) return copyText(DATABASE_VERSION, buffer, size);
    return 0;
}

int getKvscnSupportedVersion() { return KVSCN_SUPPORTED_VERSION; }

// Tells the two kinds of file apart by content, not by extension: an HDF5 file is copied by the
// project database, anything else is treated as a scenario text. On false the error text holds the
// reason.
bool convertToSupportedVersion(const char* sourcePath, const char* targetPath)
{
    lastError.clear();
    if (!sourcePath || !targetPath || !*sourcePath || !*targetPath) {
        setError("A source and a target path are needed");
        return false;
    }
    const std::string source = sourcePath, target = targetPath;
    if (!exists(source)) {
        setError("The file '" + source + "' does not exist");
        return false;
    }
    char a[PATH_MAX], b[PATH_MAX];
    // Comparing resolved paths also catches relative spellings and symbolic links to one file. For
    // a target that does not exist yet realpath fails and the test is passed over.
    if (::realpath(source.c_str(), a) && ::realpath(target.c_str(), b) && std::string(a) == std::string(b)) {
        setError("The source and the target are the same file");
        return false;
    }
    if (!isHdf5(source)) return convertScenarioFile(source, target);
    // Refuses only when the target has a journal and the source has none, as replacing the target
    // would then lose the changes held there.
    if (exists(target + ".journal") && !exists(source + ".journal")) {
        setError("The project '" + target + "' has changes in its journal that the copy '" + source +
                 "' lacks; open and close the project once before converting it");
        return false;
    }
    try {
        // Written beside the target and renamed over it by the project database.
        auto copy = oldb::copyProject(source, target, nullptr);
        return copy != nullptr;
    } catch (const std::exception& e) {
        setError("The project could not be converted: " + std::string(e.what()));
        return false;
    }
}
