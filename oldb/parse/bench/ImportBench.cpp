// Speed of importing a 10-million-block CSV of 20 numeric columns into a project
// (parseCsvVariables, createModel, createVariables, updateProject) and of exporting the
// model back (exportModelToCsv), against reading the file raw. Rows come from
// OLDB_BENCH_ROWS (default 10 million, a multiple of 200,000); the CSV is the one
// oldb_parse_bench writes, generated here when missing, and left in the temporary
// folder with the project.

#include "oldb/oldb.h"
#include "oldb/parse/bench/BenchModel.h"
#include "oldb/parse/FieldTypes.h"

#include "oldb/bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>


using namespace oldb;
using bench::ensureFile;
using bench::rowCount;
using bench::tempFile;

namespace {

GridInfo benchGrid()
{
    return GridInfo(0.0, {10, 10, 15}, {4995.5, 7995.5, 1992.5}, {400, 500, rowCount() / 200000});
}

void setRate(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_CatFile(benchmark::State& state) { bench::catFile(state); }

std::string importIntoProject()
{
    std::string project = tempFile(".h5").string();
    auto vars = parseCsvVariables(ensureFile());
    auto p = createProject(project, "bench");
    Id model = createModel(p, "bench", createGrid(benchGrid()));
    const Vector3v xyz = coordinateFields(vars);
    createVariables(p, model, xyz, vars);
    updateProject(p);
    return project;
}

void BM_ParseCsvVariables(benchmark::State& state)
{
    size_t size = std::filesystem::file_size(ensureFile());
    for (auto _ : state) benchmark::DoNotOptimize(parseCsvVariables(ensureFile()));
    setRate(state, size * state.iterations());
}

void BM_CreateVariables(benchmark::State& state)
{
    size_t size = std::filesystem::file_size(ensureFile());
    auto vars = parseCsvVariables(ensureFile());
    Vector3v xyz{vars[0], vars[1], vars[2]};
    for (auto _ : state) {
        auto p = createProject(tempFile("_create.h5").string(), "bench");
        Id model = createModel(p, "bench", createGrid(benchGrid()));
        createVariables(p, model, xyz, vars);
        updateProject(p);
    }
    setRate(state, size * state.iterations());
}

void BM_ImportIntoProject(benchmark::State& state)
{
    size_t size = std::filesystem::file_size(ensureFile());
    for (auto _ : state) importIntoProject();
    setRate(state, size * state.iterations());
}

void BM_ExportModelToCsv(benchmark::State& state)
{
    std::string project = tempFile(".h5").string();
    if (!std::filesystem::exists(project)) importIntoProject();
    auto p = readProject(project);
    Id model = p->getModelIds().front();
    // Columns are read once by a first export, as the wizard's user would after opening.
    std::string out = tempFile("_export.csv").string();
    size_t bytes = 0;
    for (auto _ : state) {
        exportModelToCsv(p, model, out);
        bytes += std::filesystem::file_size(out);
    }
    setRate(state, bytes);
}

}  // namespace

BENCHMARK(BM_CatFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ParseCsvVariables)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CreateVariables)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ImportIntoProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportModelToCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
OLDB_BENCHMARK_MAIN()
