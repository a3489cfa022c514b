// Speed of the parsing core on a large block model: reading a CSV of OLDB_BENCH_ROWS
// rows (default 10 million) and 20 numeric columns, against reading the same file
// raw; evaluating an expression with five references and an if(); writing the model
// back. The CSV is generated once into the temporary folder and left there.

#include "oldb/bench/BenchSupport.h"
#include "oldb/parse/bench/BenchModel.h"
#include "oldb/parse/CsvReader.h"
#include "oldb/parse/CsvWriter.h"
#include "oldb/parse/Expression.h"

#include "oldb/bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>


using namespace oldb;
using bench::Columns;
using bench::MemoryWatch;
using bench::ensureFile;
using bench::makeColumns;
using bench::rowCount;

namespace {

void BM_CatFile(benchmark::State& state) { bench::catFile(state); }

/// The floor of any import on this machine: allocating and touching the columns.
void BM_AllocateColumns(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::vector<double>> columns(20);
        for (auto& c : columns) c.resize(rowCount());
        benchmark::DoNotOptimize(columns.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(20 * 8 * rowCount() * state.iterations()));
}

void BM_ReadCsv(benchmark::State& state)
{
    const std::string& path = ensureFile();
    const size_t fileBytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        const double before = MemoryWatch::anonNow() / (1 << 20);
        MemoryWatch watch(std::chrono::milliseconds(20));
        CsvModel m = readCsvModel(path);
        watch.finish();
        double columnsMB = 0;
        for (const auto& f : m.fields)
            for (const auto& c : f.columns)
                columnsMB += static_cast<double>(c.size()) *
                             (c.dataType == DataType::INT ? 4.0 : 8.0) / (1 << 20);
        state.counters["blocks"] = static_cast<double>(m.blockCount);
        state.counters["columns_MB"] = columnsMB;
        // Resident memory of the process: anonymous (columns and work) and mapped file.
        state.counters["anon_before_MB"] = before;
        state.counters["peak_anon_MB"] = watch.anonBytes() / (1 << 20);
        state.counters["peak_file_MB"] = watch.fileBytes() / (1 << 20);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<int64_t>(fileBytes * state.iterations()));
}

void BM_Expression(benchmark::State& state)
{
    static const Columns c = makeColumns(rowCount());
    const Expression e("if([4] > 50, [5] * [6] - [7], [8] / 2)");
    ExpressionContext ctx;
    ctx.blockCount = rowCount();
    for (Id id : {4, 5, 6, 7, 8}) ctx.inputs.push_back({DataType::DOUBLE, c.values[id - 1].data()});
    for (auto _ : state) {
        std::vector<double> out = e.evaluateAll(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(rowCount() * state.iterations()));
}

/// The same without allocating the result: what evaluation itself costs.
void BM_ExpressionIntoColumn(benchmark::State& state)
{
    static const Columns c = makeColumns(rowCount());
    const Expression e("if([4] > 50, [5] * [6] - [7], [8] / 2)");
    ExpressionContext ctx;
    ctx.blockCount = rowCount();
    for (Id id : {4, 5, 6, 7, 8}) ctx.inputs.push_back({DataType::DOUBLE, c.values[id - 1].data()});
    std::vector<double> out(rowCount());
    for (auto _ : state) {
        e.evaluateAllInto(ctx, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(rowCount() * state.iterations()));
}

void BM_WriteCsv(benchmark::State& state)
{
    static const Columns c = makeColumns(rowCount());
    const std::string out = bench::tempFile(".csv.out").string();
    for (auto _ : state) writeCsvModel(out, c.fields());
    state.SetBytesProcessed(
        static_cast<int64_t>(std::filesystem::file_size(out) * state.iterations()));
    std::filesystem::remove(out);
}

}  // namespace

BENCHMARK(BM_CatFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_AllocateColumns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Expression)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExpressionIntoColumn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

OLDB_BENCHMARK_MAIN()
