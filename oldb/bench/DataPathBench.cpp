// The data path of the project database at disk speed: a CSV block model imported end to
// end (parse, grid, fields written, project closed), a stored column read warm, and a
// result of 1 M blocks written (fields, period surfaces, indicators, report). Built, not
// run by CI; compare_datapath.py measures numpy.loadtxt and h5py on the same files. The
// CSV (OLDB_BENCH_ROWS rows, default 5 million: X, Y, Z and ten fields, about 65 bytes a
// row) and the projects are made once in $OLDB_BENCH_DIR (default /tmp/oldb-bench).
#include "oldb/bench/BenchSupport.h"
#include "oldb/oldb.h"
#include "oldb/parse/FieldTypes.h"

#include "oldb/bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace oldb;
using bench::benchDir;
using bench::MemoryWatch;

namespace {

size_t rows()
{
    const char* e = std::getenv("OLDB_BENCH_ROWS");
    return e ? std::strtoull(e, nullptr, 10) : 5'000'000;
}

/// A 250 x 200 x n grid of 10 m blocks: centroids, then ten fields as block models hold
/// them: a density, five grades of three to four decimals (zero in the waste, about 40 %),
/// a rock code, an ore flag, a recovery and a block value.
const std::string& csvFile()
{
    static const std::string path = [] {
        std::string p = benchDir() + "/model" + std::to_string(rows()) + ".csv";
        if (std::filesystem::exists(p)) return p;
        std::FILE* f = std::fopen((p + ".part").c_str(), "w");
        std::fprintf(f, "X,Y,Z,DENSITY,CU,AU,AG,MO,S,ROCK,ORE,RECOVERY,VALUE\n");
        uint64_t x = 88172645463325252ull;
        auto next = [&] {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return x;
        };
        for (size_t i = 0; i < rows(); ++i) {
            const size_t ix = i % 250, iy = (i / 250) % 200, iz = i / 50000;
            const bool waste = std::sin(i * 3e-4) < -0.3;
            auto grade = [&](double scale) { return waste ? 0.0 : double(next() % 10000) * scale; };
            std::fprintf(f, "%zu,%zu,%zu,%.2f,%.4f,%.3f,%.1f,%.4f,%.3f,%d,%d,%.2f,%.1f\n", 1005 + 10 * ix,
                         2005 + 10 * iy, 305 + 10 * iz, 2.5 + double(next() % 40) / 100, grade(2e-4), grade(5e-4),
                         grade(1e-2), grade(1e-6), grade(5e-4), int(next() % 6) + 1, waste ? 0 : 1,
                         0.8 + double(next() % 15) / 100, waste ? -12.5 : double(next() % 100000) / 10 - 2000);
        }
        std::fclose(f);
        std::filesystem::rename(p + ".part", p);
        return p;
    }();
    return path;
}

std::string importedProject() { return benchDir() + "/imported" + std::to_string(rows()) + ".h5"; }

/// Seconds of each phase of the last import: parse, grid, place and write, close.
struct Phases {
    double parse = 0, grid = 0, write = 0, close = 0;
    double total = 0;  ///< with the release of the parsed columns
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

Phases importOnce(const std::string& project)
{
    Phases t;
    auto start = std::chrono::steady_clock::now();
    auto vars = parseCsvVariables(csvFile());
    t.parse = seconds(start);
    start = std::chrono::steady_clock::now();
    const Vector3v xyz = coordinateFields(vars);
    auto grid = parseGrid(xyz);
    if (!grid) throw std::runtime_error("no grid fits the bench model");
    t.grid = seconds(start);
    start = std::chrono::steady_clock::now();
    P p = createProject(project, "bench");
    Id model = createModel(p, "BM", grid);
    createVariables(p, model, xyz, vars);
    vars.clear();
    t.write = seconds(start);
    start = std::chrono::steady_clock::now();
    p.reset();  // closes the project: every field is in the file
    t.close = seconds(start);
    return t;
}

void BM_ImportCsvEndToEnd(benchmark::State& state)
{
    const size_t bytes = std::filesystem::file_size(csvFile());
    const std::string project = importedProject();
    double peak = 0, base = 0;
    Phases phases;
    for (auto _ : state) {
        // An import makes a new project; replacing the last one's file is not part of it.
        state.PauseTiming();
        std::filesystem::remove(project);
        state.ResumeTiming();
        base = MemoryWatch::anonNow();
        MemoryWatch watch(std::chrono::milliseconds(10));
        const auto start = std::chrono::steady_clock::now();
        phases = importOnce(project);
        phases.total = seconds(start);
        watch.finish();
        peak = watch.anonBytes() - base;
    }
    state.counters["parse_s"] = phases.parse;
    state.counters["grid_s"] = phases.grid;
    state.counters["write_s"] = phases.write;
    state.counters["close_s"] = phases.close;
    state.counters["total_s"] = phases.total;
    state.counters["file_MB"] = double(std::filesystem::file_size(project)) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    const double doubles = double(rows()) * 13 * 8;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_over_doubles"] = peak / doubles;
}
BENCHMARK(BM_ImportCsvEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

/// readColumn of one stored grade field and the address getAllData hands out, warm (the
/// file in the page cache): the column is released after each read so that it is read again.
void readField(benchmark::State& state, const char* name)
{
    if (!std::filesystem::exists(importedProject())) importOnce(importedProject());
    P p = readProject(importedProject());
    auto m = p->getModel(p->getModelIds().front());
    Id id = 0;
    for (Id v : m->getVariableIds())
        if (m->getVariable(v)->getInfo().name == name) id = v;
    auto v = m->getVariable(id);
    v->readColumn(0);  // warm
    size_t bytes = 0;
    for (auto _ : state) {
        auto col = v->readColumn(0);
        benchmark::DoNotOptimize(col->getRawData());
        bytes += col->getInfo().size * (col->getInfo().dataType == DataType::INT ? 4 : 8);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
void BM_ReadGradeColumnWarm(benchmark::State& state) { readField(state, "CU"); }
void BM_ReadCoordinateColumnWarm(benchmark::State& state) { readField(state, "X"); }
BENCHMARK(BM_ReadGradeColumnWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_ReadCoordinateColumnWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

/// A result of 1 M blocks (100 x 100 x 100) over 20 periods, written as the engine's
/// bridge does: four block fields, a topography and a surface per period, the result
/// record, the indicators and the report files.
void BM_WriteResult1M(benchmark::State& state)
{
    const size_t n = 100, cells = n * n * n, columns = n * n;
    const int periods = 20;
    double close = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = benchDir() + "/result1M.h5";
        std::filesystem::remove_all(benchDir() + "/result1M");
        P p = createProject(path, "result1M");
        Id model = createModel(p, "BM", createGrid(GridInfo(0, {10, 10, 10}, {0, 0, 0}, {n, n, n})));
        auto bm = p->getModel(model);
        bm->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::vector<int32_t>(cells, 1)));
        auto field = [&](const char* name, VariableType type, double value) {
            VariableInfo info;
            info.name = name;
            info.type = type;
            info.dataType = DataType::DOUBLE;
            info.unit = VARIABLES_VALID_UNITS.at(type).front();
            std::vector<double> v(cells);
            for (size_t i = 0; i < cells; ++i) v[i] = value * (1 + double(i % 97) / 97);
            return bm->createVariable(createDetachedVariable(info, {createColumn(std::move(v))}));
        };
        Id cu = field("Cu", VariableType::AVERAGE, 0.5);
        Id plantValue = field("PlantValue", VariableType::ECONOMIC, 10);
        Id dumpValue = field("DumpValue", VariableType::ECONOMIC, -2);
        Id plant = p->createDestination("Plant", DestinationType::PROCESS);
        Id dump = p->createDestination("Dump", DestinationType::DUMP);
        Id tree = p->createTree("Base");
        Id sid = p->getTree(tree)->createScenario("S1");
        auto s = p->getTree(tree)->getScenario(sid);
        s->attachModel(model);
        s->attachDestination(plant);
        s->attachDestination(dump);
        s->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 1.0, "all"));
        s->setEconomicId({1, plant, model}, plantValue);
        s->setEconomicId({1, dump, model}, dumpValue);
        s->setAverageConstraintSettings({1, RouteType::DESTINATION, plant, model, cu}, AverageConstraintSettings());
        s->setEconomicSettings(EconomicSettings(0.08, 0, 0, 0));
        s->push();
        std::vector<int32_t> mined(cells), periodMined(cells), processed(cells), destination(cells);
        for (size_t i = 0; i < cells; ++i) {
            const int t = int(i % periods) + 1;
            mined[i] = 1;
            periodMined[i] = t;
            processed[i] = i % 2 ? t : 0;
            destination[i] = int32_t(i % 2 ? plant : dump);
        }
        state.ResumeTiming();

        s->createResult(periods);
        auto r = s->getResult();
        auto push = [&](ResultVariableType type, std::vector<int32_t> values) {
            bm->getVariable(r->getVariableId({model, type}))->pushColumn(0, createColumn(std::move(values)));
        };
        push(ResultVariableType::MINED_BLOCK, mined);
        push(ResultVariableType::PERIOD_MINED, periodMined);
        push(ResultVariableType::PERIOD_PROCESSED, processed);
        push(ResultVariableType::DESTINATION, destination);
        bm->getSurface(r->getSurfaceId({model}))->pushColumn(createColumn(std::vector<double>(columns, 1000.0)));
        for (int t = 1; t <= periods; ++t)
            bm->getSurface(r->getSurfaceId({model, ResultSurfaceType::PERIOD, Period(t)}))
                ->pushColumn(createColumn(std::vector<double>(columns, 1000.0 - 5.0 * t)));
        r->setSettings(ResultSettings(1.0, {}));
        r->push();
        generateIndicators(p, {tree, sid}, nullptr);
        exportResult(p, {tree, sid});

        state.PauseTiming();
        s.reset();
        r.reset();
        bm.reset();
        // Closing folds the journal into the file: timed on its own.
        const auto closing = std::chrono::steady_clock::now();
        p.reset();
        close = seconds(closing);
        state.ResumeTiming();
    }
    state.counters["close_s"] = close;
}
BENCHMARK(BM_WriteResult1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

OLDB_BENCHMARK_MAIN()
