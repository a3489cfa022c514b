// Scenario benchmark: a synthetic block model through a real project file and the
// engine's calls. Reports the time of every stage and the peak memory.
//
//   optcore_scenario_bench [--blocks-per-side N] [--periods T] [--time-limit S] [--dir D]
//                          [--cancel-after S] [--threads N] [--seed N] [--work-limit W] [--keep]
// With --cancel-after the run is cancelled after S seconds and the time it took to end
// after the request is reported. The project is made in a new folder below D (made when
// missing) and removed at the end unless --keep, which keeps it to be opened later.

#include "optcore/Kavrik.h"
#include "optcore/bridge/bench/BenchArgs.h"

#include "oldb/oldb.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reads the high-water mark of resident memory, which Linux reports in kilobytes. It never falls,
// so a stage's own peak shows only if it exceeds the stages before; the build's figure must
// therefore be taken before the run.
double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The steady clock keeps stage times right even when the system time is changed during a long run.
double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds a variable with a single column that belongs to no model yet. The unit is the first one
// listed as valid for the type, so callers pick only name and type.
std::shared_ptr<oldb::IVariable> field(const std::string& name, oldb::VariableType type, std::vector<double> values)
{
    oldb::VariableInfo info;
    info.name = name;
    info.type = type;
    info.dataType = oldb::DataType::DOUBLE;
    info.unit = oldb::VARIABLES_VALID_UNITS.at(type).front();
    return oldb::createDetachedVariable(info, {oldb::createColumn(std::move(values))});
}

}  // namespace

int main(int argc, char** argv)
{
    int side = 100, periods = 20;
    unsigned timeLimit = 120;
    double cancelAfter = -1.0;
    std::string dir = "/tmp";
    bool keep = false;
    const char* usage = "usage: optcore_scenario_bench [--blocks-per-side N] [--periods T] [--time-limit S] [--dir D]\n"
                        "                              [--cancel-after S] [--threads N] [--seed N] [--work-limit W]\n"
                        "                              [--keep]\n"
                        "  --dir D   the project goes into a new folder below D (made when missing)\n"
                        "  --keep    keep the project and its report files (removed otherwise)\n";
    // The last branch takes whatever flag is left, at present --work-limit. A flag added to the
    // list without a branch of its own would end up in OPTCORE_WORK_LIMIT. The environment
    // variables are set here, well before the engine is created.
    const int read = benchargs::readFlags(
        argc, argv, 1, "optcore_scenario_bench", usage,
        {"--blocks-per-side", "--periods", "--time-limit", "--dir", "--cancel-after", "--threads", "--seed",
         "--work-limit"},
        [&](const std::string& a, const char* value) {
            // This switch arrives with a null value, so it needs its own branch ahead of those
            // that use the value.
            if (a == "--keep") keep = true;
            else if (a == "--blocks-per-side") side = std::atoi(value);
            else if (a == "--periods") periods = std::atoi(value);
            else if (a == "--time-limit") timeLimit = unsigned(std::atoi(value));
            else if (a == "--dir") dir = value;
            else if (a == "--cancel-after") cancelAfter = std::atof(value);
            // The engine reads these from the environment, as it does under the desktop program.
            else if (a == "--threads") ::setenv("OPTCORE_THREADS", value, 1);
            else if (a == "--seed") ::setenv("OPTCORE_SEED", value, 1);
            else ::setenv("OPTCORE_WORK_LIMIT", value, 1);
        },
        {"--keep"});
    // -1 means that the whole command line was taken; 0 follows a help request and 2 a mistake.
    if (read >= 0) return read;
    using namespace oldb;
    const size_t nx = side, ny = side, nz = side, n = nx * ny * nz;
    // One block weighs 20 * 20 * 15 * 2.7 = 16200 t.
    const double dx = 20, dy = 20, dz = 15, density = 2.7, tonnes = dx * dy * dz * density;
    // A folder of its own: the project and the report files the run writes beside it.
    std::error_code made;
    // With an error code the call doesn't throw. A failure is reported only if the next step fails
    // too, and then its message is preferred to errno, since it names the earlier cause.
    std::filesystem::create_directories(dir, made);
    std::string folderTemplate = dir + "/optcore_scenario_bench_XXXXXX";
    // mkdtemp writes the unique name over the six X's in place, so the string must be writable and
    // the folder name is only valid afterwards.
    if (!::mkdtemp(folderTemplate.data())) {
        std::fprintf(stderr, "cannot create a folder in %s: %s\n", dir.c_str(),
                     (made ? made.message() : std::string(std::strerror(errno))).c_str());
        return 1;
    }
    const std::string folder = folderTemplate;
    const std::string path = folder + "/bench.h5";
    auto start = std::chrono::steady_clock::now();

    // A porphyry-like body: grade falls off from a steep axis; deeper is richer.
    std::vector<double> grade(n), plant(n), dumpValue(n);
    double oreTonnes = 0.0;
    for (size_t k = 0; k < nz; ++k)
        for (size_t j = 0; j < ny; ++j)
            for (size_t i = 0; i < nx; ++i) {
                // x runs fastest, then y, then z: with 100 blocks a side, i=1, j=2, k=3 gives 1 +
                // 100 * (2 + 300) = 30201.
                const size_t c = i + nx * (j + ny * k);
                const double x = (double(i) - nx * 0.5) / nx, y = (double(j) - ny * 0.45) / ny;
                // Layer k = 0 is the deepest: the depth factor in the grade is 0.5 + 0.8 = 1.3
                // there and falls towards 0.5 at the top.
                const double depth = 1.0 - double(k) / nz;
                const double r2 = x * x + y * y * 1.6;
                // The grade drops to 1/e of its axis value where r2 reaches 0.02. The sine ripple
                // of up to 0.05 either way can push it below zero far from the axis, hence the
                // clamp that follows.
                double g = 1.2 * std::exp(-r2 / 0.02) * (0.5 + 0.8 * depth) + 0.05 * std::sin(i * 0.7 + j * 1.3 + k * 0.9);
                g = std::max(0.0, g);  // % Cu
                grade[c] = g;
                const double mining = 2.0 * tonnes;
                const double revenue = tonnes * g / 100.0 * 0.88 * 6000.0;
                plant[c] = revenue - tonnes * 12.0 - mining;
                dumpValue[c] = -mining;
                // Mining is charged on both routes and cancels out, so a block counts as ore when
                // 52.8 * g exceeds 12, at a grade above about 0.227 %.
                if (plant[c] > dumpValue[c]) oreTonnes += tonnes;
            }

    P project = createProject(path, "Bench");
    Id model = createModel(project, "Synthetic", createGrid(GridInfo(0.0, {dx, dy, dz}, {0, 0, 0}, {nx, ny, nz})));
    project->getModel(model)->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::vector<int32_t>(n, 1)));
    // The three arrays are moved out from here on and must not be read again; the ore tonnage was
    // summed earlier for that reason.
    Id gradeId = createVariable(project, model, field("Cu", VariableType::AVERAGE, std::move(grade)));
    Id plantId = createVariable(project, model, field("PlantValue", VariableType::ECONOMIC, std::move(plant)));
    Id dumpId = createVariable(project, model, field("DumpValue", VariableType::ECONOMIC, std::move(dumpValue)));
    project->getModel(model)->push();
    Id mill = createDestination(project, "Mill", DestinationType::PROCESS);
    Id dump = createDestination(project, "Dump", DestinationType::DUMP);
    Id tree = createTree(project, "Base");
    Id scenarioId = createScenario(project, tree, "S1");
    auto sc = project->getTree(tree)->getScenario(scenarioId);
    sc->attachModel(model);
    sc->attachDestination(mill);
    sc->attachDestination(dump);
    // A single range spans the whole horizon, and its key addresses the economic values and
    // capacities set below.
    Period first = sc->createPeriod(PeriodSettings(Period(periods), 1.0, ""));
    sc->setEconomicId({first, mill, model}, plantId);
    sc->setEconomicId({first, dump, model}, dumpId);
    // The mill takes a share of the ore a period so that the pit's ore needs the horizon.
    const double millCapacity = oreTonnes * 0.6 / periods;
    // By default each of the 20 periods can take 3 % of the ore, so the mill can process at most
    // 60 % of it over the horizon. The dump gets four times that tonnage.
    sc->setProduction({first, RouteType::DESTINATION, mill}, millCapacity);
    sc->setProduction({first, RouteType::DESTINATION, dump}, millCapacity * 4.0);
    sc->setEconomicSettings(EconomicSettings(0.08, 0, 0, 0));
    sc->setConfigurationSettings(model, ConfigurationSettings(density, UNDEFINED_ID, 45.0, UNDEFINED_ID));
    // The same 0.88 is already in the revenue formula above, so the two have to be changed
    // together.
    sc->setRecoverySettings({mill, model, gradeId}, RecoverySettings(0.88));
    sc->setSettings(ScenarioSettings("S1", "benchmark", timeLimit));
    sc->push();
    updateProject(project);
    const double buildSeconds = seconds(start);
    const double buildPeak = peakMegabytes();
    std::printf("project: %zu blocks written in %.1f s, peak %.0f MB, mill %.0f t/period\n", n, buildSeconds, buildPeak,
                millCapacity);
    // Without the flush this line could sit in the buffer during the run when the output goes to a
    // pipe or file.
    std::fflush(stdout);

    // The clock starts before the engine is created, so both the run time and the cancel delay
    // include its setup. The callbacks capture it by reference.
    auto runStart = std::chrono::steady_clock::now();
    ProgressCallbacks callbacks;
    callbacks.info = [&](void*, const std::string& text) {
        std::printf("  [%6.1f s] %s\n", seconds(runStart), text.c_str());
        std::fflush(stdout);
    };
    // The default of -1 leaves the callback unset; 0 asks for a cancel at the first poll.
    if (cancelAfter >= 0)
        callbacks.aborted = [&](void*) { return seconds(runStart) >= cancelAfter; };
    Kavrik* k = createKavrikH5(project, tree, scenarioId, &callbacks, KavrikMode::PlainRun);
    if (!k) {
        // The first call, with no buffer, gives the length; one more byte holds the terminator,
        // and the second call fills in the text.
        std::vector<char> text(getKavrikErrorMessage(nullptr, 0) + 1, '\0');
        getKavrikErrorMessage(text.data(), text.size());
        std::fprintf(stderr, "create failed: %s\n", text.data());
        // Both handles are released before the folder is removed, so that they no longer hold the
        // project file.
        sc.reset();
        project.reset();
        std::error_code ec;
        if (!keep) std::filesystem::remove_all(folder, ec);
        return 1;
    }
    const int code = runMineOptimization(k, &callbacks);
    const double runSeconds = seconds(runStart);
    std::vector<char> error(getKavrikErrorMessage(nullptr, 0) + 1, '\0');
    getKavrikErrorMessage(error.data(), error.size());
    // The period count, like the warnings, has to be fetched before the engine object is
    // destroyed; the count is printed only at the end.
    const uint64_t nPeriods = getKavrikNPeriods(k);
    for (uint64_t i = 0; i < getKavrikNWarnings(k); ++i) {
        std::vector<char> w(getKavrikWarning(k, i, nullptr, 0) + 1, '\0');
        getKavrikWarning(k, i, w.data(), w.size());
        std::printf("  warning: %s\n", w.data());
    }
    destroyKavrik(k);
    // Sums the stored value of every period. It stays 0 without a result, which the cancel report
    // below takes as nothing stored.
    double npv = 0.0;
    if (auto result = sc->getResult()) {
        auto column = result->readIndicator({ResultIndicatorType::NPV});
        for (size_t t = 0; t < column->getInfo().size; ++t) npv += std::get<double>(column->getData(t));
    }
    sc.reset();
    project.reset();
    if (keep) {
        std::printf("KEPT project %s\n", path.c_str());
    } else {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // The delay is negative when the run ends before the request: a cancel at 30 s with an end at
    // 28 s prints -2.00.
    if (cancelAfter >= 0)
        std::printf("CANCEL requested at %.1f s, run ended at %.2f s (%.2f s later), code %d, result stored: %s\n",
                    cancelAfter, runSeconds, runSeconds - cancelAfter, code, npv != 0.0 ? "yes" : "no");
    std::printf("RESULT scenario blocks=%zu periods=%llu code=%d npv=%.0f build_s=%.1f run_s=%.1f peak_mb=%.0f %s\n", n,
                (unsigned long long)nPeriods, code, npv, buildSeconds, runSeconds, peakMegabytes(), error.data());
    // Codes 0 and -6 both end the bench with success, any other with 1.
    return code == 0 || code == -6 ? 0 : 1;
}
