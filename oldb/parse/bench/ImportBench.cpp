// Speed of importing a 10-million-block CSV of 20 numeric columns into a project
// (parseCsvVariables, createModel, createVariables, updateProject) and of exporting the
// model back (exportModelToCsv), against reading the file raw. Rows come from
// OLDB_BENCH_ROWS (default 10 million, a multiple of 200,000); the CSV is the one
// oldb_parse_bench writes, generated here when missing, and left in the temporary
// folder with the project.

#include "oldb/oldb.h"
#include "oldb/parse/CsvWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace oldb;

namespace {

size_t rowCount()
{
    const char* env = std::getenv("OLDB_BENCH_ROWS");
    return env ? std::strtoull(env, nullptr, 10) : 10'000'000;
}

std::filesystem::path tempFile(const std::string& suffix)
{
    return std::filesystem::temp_directory_path() / ("oldb_parse_bench_" + std::to_string(rowCount()) + suffix);
}

/// The same rows as oldb_parse_bench: a 400 x 500 grid of 10 m blocks, levels of 15 m,
/// and 17 values of three to five significant decimals.
const std::string& ensureFile()
{
    static const std::string path = [] {
        std::string p = tempFile(".csv").string();
        if (std::filesystem::exists(p)) return p;
        size_t n = rowCount();
        std::vector<std::vector<double>> v(20, std::vector<double>(n));
        uint64_t s = 12345;
        for (size_t i = 0; i < n; ++i) {
            v[0][i] = 5000.5 + 10.0 * static_cast<double>(i % 400);
            v[1][i] = 8000.5 + 10.0 * static_cast<double>((i / 400) % 500);
            v[2][i] = 2000.0 + 15.0 * static_cast<double>(i / 200000);
            for (size_t k = 3; k < 20; ++k) {
                s = s * 6364136223846793005ull + 1442695040888963407ull;
                v[k][i] = static_cast<double>((s >> 40) % 100000) / 1000.0;
            }
        }
        std::vector<CsvFieldView> fields;
        for (size_t c = 0; c < 20; ++c) {
            CsvFieldView f;
            f.name = c == 0 ? "X" : c == 1 ? "Y" : c == 2 ? "Z" : "V" + std::to_string(c - 2);
            f.type = c == 0 ? VariableType::X : c == 1 ? VariableType::Y : c == 2 ? VariableType::Z : VariableType::OTHER;
            f.columns.push_back({DataType::DOUBLE, v[c].data(), n});
            fields.push_back(std::move(f));
        }
        writeCsvModel(p + ".part", fields);
        std::filesystem::rename(p + ".part", p);
        return p;
    }();
    return path;
}

GridInfo benchGrid()
{
    return GridInfo(0.0, {10, 10, 15}, {4995.5, 7995.5, 1992.5}, {400, 500, rowCount() / 200000});
}

void setRate(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_CatFile(benchmark::State& state)
{
    const std::string& path = ensureFile();
    std::vector<char> buf(1 << 20);
    size_t bytes = 0;
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t r;
        while ((r = ::read(fd, buf.data(), buf.size())) > 0) bytes += static_cast<size_t>(r);
        ::close(fd);
    }
    setRate(state, bytes);
}

std::string importIntoProject()
{
    std::string project = tempFile(".h5").string();
    auto vars = parseCsvVariables(ensureFile());
    auto p = createProject(project, "bench");
    Id model = createModel(p, "bench", createGrid(benchGrid()));
    Vector3v xyz;
    for (auto& v : vars) {
        VariableType t = v->getInfo().type;
        if (t == VariableType::X) xyz.x = v;
        if (t == VariableType::Y) xyz.y = v;
        if (t == VariableType::Z) xyz.z = v;
    }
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
BENCHMARK_MAIN();
