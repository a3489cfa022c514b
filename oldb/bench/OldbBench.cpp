// Speed and memory of the project database on large block models. Built, not run by
// CI. The projects are made once in $OLDB_BENCH_DIR (default /tmp/oldb-bench) and
// reused; the first run takes a few minutes and about 2 GB of disk.
#include "oldb/bench/BenchSupport.h"
#include "oldb/oldb.h"

#include "oldb/bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <unistd.h>

using namespace oldb;
using bench::benchDir;

namespace {

/// A project of `blocks` blocks (a 250 x 200 x n grid) with `fields` DOUBLE fields
/// beside "isValid"; made once.
std::string project(size_t blocks, int fields)
{
    std::string path = benchDir() + "/blocks" + std::to_string(blocks) + "x" + std::to_string(fields) + ".h5";
    try {
        if (readProjectName(path) == "ready") return path;
    } catch (const IException&) {
    }
    size_t nz = blocks / (250 * 200);
    P p = createProject(path, "building");
    Id m = p->createModel("BM", createGrid(GridInfo(0, {10, 10, 10}, {0, 0, 0}, {250, 200, nz})));
    for (int f = 0; f < fields; ++f) {
        std::vector<double> v(250 * 200 * nz);
        // Grade-like values: a smooth trend plus noise to three decimals, and 0 in the
        // air and waste blocks (about 40 %), as block models hold them.
        uint64_t x = 88172645463325252ull + f;
        for (size_t i = 0; i < v.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            double noise = static_cast<double>(x % 10000) / 10000.0;
            bool waste = std::sin(i * 3e-4 + f) < -0.3;
            v[i] = waste ? 0.0 : std::round((1.0 + std::sin(i * 1e-4 + f) + noise) * 1000.0) / 1000.0;
        }
        VariableInfo info;
        info.name = "field " + std::to_string(f);
        info.type = VariableType::AVERAGE;
        info.dataType = DataType::DOUBLE;
        p->getModel(m)->createVariable(createDetachedVariable(info, {createColumn(std::move(v))}));
    }
    p->setSettings(ProjectSettings("ready"));
    p->push();
    p.reset();  // folds everything into the file
    return path;
}

/// Bytes of heap in use.
long heapBytes() { return static_cast<long>(mallinfo2().uordblks); }

void BM_ReadDoubleColumn(benchmark::State& state)
{
    std::string path = project(10000000, 29);
    P p = readProject(path);
    Id m = p->getModelIds().front();
    auto v = p->getModel(m)->getVariable(p->getModel(m)->getVariableIds()[5]);
    size_t bytes = 0;
    for (auto _ : state) {
        auto col = v->readColumn(0);
        bytes += col->getInfo().size * sizeof(double);
        benchmark::DoNotOptimize(col->getRawData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadDoubleColumn)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CopyProjectFileWithCp(benchmark::State& state)
{
    std::string path = project(10000000, 29);
    std::string copy = benchDir() + "/cp-target.h5";
    auto size = std::filesystem::file_size(path);
    for (auto _ : state) {
        std::string cmd = "cp '" + path + "' '" + copy + "'";
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
    std::filesystem::remove(copy);
    state.SetBytesProcessed(static_cast<int64_t>(size * state.iterations()));
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_CopyProjectFileWithCp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenProject(benchmark::State& state)
{
    std::string path = project(10000000, 29);
    for (auto _ : state) {
        P p = readProject(path);
        size_t n = 0;
        for (Id m : p->getModelIds()) n += p->getModel(m)->getVariableIds().size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

/// Memory an open project takes, with every field's info read but no column.
void BM_OpenProjectMemory(benchmark::State& state)
{
    size_t blocks = static_cast<size_t>(state.range(0));
    std::string path = project(blocks, 29);
    long delta = 0;
    for (auto _ : state) {
        long before = heapBytes();
        P p = readProject(path);
        for (Id m : p->getModelIds())
            for (Id v : p->getModel(m)->getVariableIds()) benchmark::DoNotOptimize(p->getModel(m)->getVariable(v)->getInfo());
        delta = heapBytes() - before;
    }
    state.counters["heap_KiB"] = static_cast<double>(delta) / 1024.0;
}
BENCHMARK(BM_OpenProjectMemory)->Arg(1000000)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PushSettings(benchmark::State& state)
{
    std::string path = project(10000000, 29);
    P p = readProject(path);
    Id t = p->getTreeIds().empty() ? p->createTree("bench") : p->getTreeIds().front();
    auto tree = p->getTree(t);
    Id s = tree->getScenarioIds().empty() ? tree->createScenario("bench") : tree->getScenarioIds().front();
    auto scenario = tree->getScenario(s);
    int k = 0;
    for (auto _ : state) {
        scenario->setSettings(ScenarioSettings("bench", std::to_string(++k), 0));
        scenario->push();
    }
}
BENCHMARK(BM_PushSettings)->Unit(benchmark::kMicrosecond);

void BM_PushColumn(benchmark::State& state)
{
    std::string path = project(10000000, 29);
    P p = readProject(path);
    Id m = p->getModelIds().front();
    auto v = p->getModel(m)->getVariable(p->getModel(m)->getVariableIds()[3]);
    auto values = createColumn(std::vector<double>(10000000, 1.5));
    for (auto _ : state) v->pushColumn(0, values);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 10000000 * sizeof(double)));
}
BENCHMARK(BM_PushColumn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

/// Closing folds the journal into the file: after one small push on a 10-million-block
/// project this rewrites the whole file (the cost of keeping it one plain HDF5 file).
void BM_CloseAfterSmallPush(benchmark::State& state)
{
    std::string path = project(10000000, 29);
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        P p = readProject(path);
        Id t = p->getTreeIds().empty() ? p->createTree("bench") : p->getTreeIds().front();
        auto tree = p->getTree(t);
        tree->setSettings(TreeSettings("bench", SortOrder::Ascending, static_cast<uint64_t>(++k)));
        tree->push();
        tree.reset();
        state.ResumeTiming();
        p.reset();
    }
}
BENCHMARK(BM_CloseAfterSmallPush)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

OLDB_BENCHMARK_MAIN()
