// Speed of the parsing core on a large block model: reading a CSV of OLDB_BENCH_ROWS
// rows (default 10 million) and 20 numeric columns, against reading the same file
// raw; evaluating an expression with five references and an if(); writing the model
// back. The CSV is generated once into the temporary folder and left there.
//
//   oldb_parse_bench --peak_memory [--rows=N]
// writes a CSV of N rows (default 32 million, about 1 GB) of 6 decimal columns into a
// folder of $OLDB_BENCH_DIR, reads it in a fresh child process per thread count and
// reports the wall time and the child's peak resident memory (ru_maxrss) against the
// size of the columns; the folder is removed at the end.

#include "oldb/NumberText.h"
#include "oldb/bench/BenchSupport.h"
#include "oldb/parse/bench/BenchModel.h"
#include "oldb/parse/CsvReader.h"
#include "oldb/parse/CsvWriter.h"
#include "oldb/parse/Expression.h"

#include "oldb/bench/BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The allocation is timed and so is the release: the columns are destroyed at the end of each
    // iteration, inside the loop.
    for (auto _ : state) {
        std::vector<std::vector<double>> columns(20);
        // resize() sets the new doubles to zero, so the pages are really written and not merely
        // reserved.
        for (auto& c : columns) c.resize(rowCount());
        benchmark::DoNotOptimize(columns.data());
    }
    // 20 columns of 8-byte doubles: with 10 million rows one iteration counts as 1.6 GB.
    state.SetBytesProcessed(static_cast<int64_t>(20 * 8 * rowCount() * state.iterations()));
}

void BM_ReadCsv(benchmark::State& state)
{
    // The file is made ready before the loop, so generating it does not count as reading time.
    const std::string& path = ensureFile();
    const size_t fileBytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        // Taken before the read, so that the peak can be set against what the process held
        // already, in units of 2^20 bytes.
        const double before = MemoryWatch::anonNow() / (1 << 20);
        MemoryWatch watch(std::chrono::milliseconds(20));
        CsvModel m = readCsvModel(path);
        // The watch ends before the column sizes are added up, so its peaks belong to the read.
        watch.finish();
        double columnsMB = 0;
        // An INT value counts 4 bytes and everything else 8, so a text column counts 8 bytes a row
        // whatever its texts take. A double column of 10 million rows gives 76.3 MB.
        for (const auto& f : m.fields)
            for (const auto& c : f.columns)
                columnsMB += static_cast<double>(c.size()) *
                             (c.dataType == DataType::INT ? 4.0 : 8.0) / (1 << 20);
        // Each iteration overwrites the counters, so the report shows those of the last one.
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
    // Static, so the columns are built once even if the library calls this function again, and the
    // pointers handed to the context stay valid.
    static const Columns c = makeColumns(rowCount());
    const Expression e("if([4] > 50, [5] * [6] - [7], [8] / 2)");
    ExpressionContext ctx;
    ctx.blockCount = rowCount();
    // Ids count from 1 and the columns from 0, so [4] reads values[3]. An input carries no id,
    // which is why the order of pushing matters: it follows the order in which the expression
    // first names its references.
    for (Id id : {4, 5, 6, 7, 8}) ctx.inputs.push_back({DataType::DOUBLE, c.values[id - 1].data()});
    for (auto _ : state) {
        std::vector<double> out = e.evaluateAll(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    // One item is one block, so the report gives blocks per second and not references per second.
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
    // Allocated and zeroed once before the loop, so that no iteration pays for the first touch of
    // its pages.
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
    // Each iteration overwrites the same file with the same content, so its final size stands for
    // every pass. It must be read before the file is removed.
    state.SetBytesProcessed(
        static_cast<int64_t>(std::filesystem::file_size(out) * state.iterations()));
    std::filesystem::remove(out);
}

}  // namespace

// Wall time is used because the CPU time of the calling thread would leave out work done on other
// threads. The fixed iteration counts keep the library from repeating these long runs until its
// minimum time is reached.
BENCHMARK(BM_CatFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_AllocateColumns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Expression)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExpressionIntoColumn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

namespace {

/// N rows of 6 columns with two decimals, 32 bytes a row: the integer parts of the
/// first two have two digits, the others one.
bool writePeakCsv(const std::string& path, size_t rows)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::vector<char> buffer(size_t(4) << 20);
    size_t used = 0;
    bool ok = true;
    // write() may take fewer bytes than offered, so the rest is offered again. After a failure ok
    // stays false and later calls write nothing, but used still returns to 0, so the buffer cannot
    // overflow.
    auto flush = [&] {
        for (size_t at = 0; ok && at < used;) {
            const ssize_t w = ::write(fd, buffer.data() + at, used - at);
            if (w <= 0) ok = false;
            else at += size_t(w);
        }
        used = 0;
    };
    // sizeof counts the terminating zero of the literal, which must not get into the file, hence
    // the - 1 below.
    const char header[] = "X,Y,Z,Cu,Au,Density\n";
    std::memcpy(buffer.data(), header, sizeof header - 1);
    used = sizeof header - 1;
    // A fixed seed makes the same file on every run. It must not be 0, because the shifts and xors
    // below would then give 0 for ever.
    uint64_t s = 88172645463325252ull;
    for (size_t i = 0; i < rows && ok; ++i) {
        // A row takes 32 bytes (2 x 6 + 4 x 5), so 64 free bytes hold a whole one and the row
        // itself needs no further checks.
        if (buffer.size() - used < 64) flush();
        char* p = buffer.data() + used;
        for (int c = 0; c < 6; ++c) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            // The first two columns get 10 to 99, the others 0 to 9: a draw of 1234567 gives 37 +
            // 10 = 47 or 7. The fixed number of digits is what keeps all rows equally long.
            const unsigned whole = unsigned(s >> 40) % (c < 2 ? 90u : 10u) + (c < 2 ? 10u : 0u);
            // Taken from other bits than the integer part. Both digits are written below, so 7
            // cents become "07".
            const unsigned cents = unsigned(s & 0xffff) % 100u;
            p = std::to_chars(p, p + 8, whole).ptr;
            *p++ = '.';
            *p++ = char('0' + cents / 10);
            *p++ = char('0' + cents % 10);
            *p++ = c == 5 ? '\n' : ',';
        }
        used = size_t(p - buffer.data());
    }
    flush();
    // close() stands first so that the descriptor is released even after a failed write; an error
    // that shows up only on closing also counts as failure.
    return ::close(fd) == 0 && ok;
}

/// The value with that many decimals and a point, right-aligned in width characters.
std::string fixed(double value, int decimals, size_t width = 0)
{
    const std::string text = numberText(value, std::chars_format::fixed, decimals);
    // A text longer than the width is kept whole: the table shifts, but no digit is lost.
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The steady clock is not moved when the system time is set, so a duration cannot come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

/// Reads the file in a child process, so that its peak resident memory is the read's.
bool measureRead(const std::string& path, unsigned threads, size_t fileBytes)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    // ru_maxrss is a high-water mark that never falls, so a second read in the same process could
    // not show a smaller peak than the first.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string line;
        try {
            const auto start = std::chrono::steady_clock::now();
            CsvReadOptions options;
            options.threads = threads;
            const CsvModel m = readCsvModel(path, nullptr, options);
            // The time is taken before the sizes are added up and the line is built, so it covers
            // the read alone.
            const double seconds = secondsSince(start);
            double columnBytes = 0;
            for (const auto& f : m.fields)
                for (const auto& c : f.columns) columnBytes += double(c.size()) * (c.dataType == DataType::INT ? 4 : 8);
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            // Linux reports ru_maxrss in units of 1024 bytes. The model is still alive here,
            // though the peak would include it anyway.
            const double peak = double(usage.ru_maxrss) * 1024;
            std::string label =
                threads ? std::to_string(threads) + " thread" + (threads > 1 ? "s" : "") : std::string("all threads");
            // Pads the label to 12 characters so that the columns line up; the max() keeps a
            // longer label from being cut.
            label.resize(std::max<size_t>(label.size(), 12), ' ');
            // MB means 10^6 bytes here, unlike the 2^20 of the benchmark counters: 1,024,000,000
            // bytes in 2 s print as 512 MB/s.
            line = "  " + label + " " + fixed(seconds, 2, 7) + " s  " + fixed(double(fileBytes) / 1e6 / seconds, 0, 7) +
                   " MB/s  peak RSS " + fixed(peak / 1e6, 0, 6) + " MB  columns " + fixed(columnBytes / 1e6, 0, 6) +
                   " MB  peak/columns " + fixed(peak / columnBytes, 3) + "  " + std::to_string(m.blockCount) +
                   " rows\n";
        } catch (const std::exception& e) {
            line = std::string("  read failed: ") + e.what() + "\n";
        }
        // The parent's buffer has 256 characters, one of them for the terminating zero.
        line.resize(std::min<size_t>(line.size(), 255));
        // The child leaves through _exit(), which does not flush stdio: text the parent had
        // buffered before the fork would otherwise be printed twice.
        if (::write(pipeFds[1], line.data(), line.size()) < 0) ::_exit(1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char line[256];
    // Reading goes on until end of file, which comes only once every write end is closed. That is
    // why the parent closes its own first; otherwise it would wait for ever.
    ssize_t got = 0, r;
    while ((r = ::read(pipeFds[0], line + got, sizeof line - 1 - size_t(got))) > 0) got += r;
    ::close(pipeFds[0]);
    // Waiting collects the child before the next one starts, so two measurements never overlap.
    int status = 0;
    ::waitpid(child, &status, 0);
    line[got] = 0;
    std::fputs(line, stdout);
    std::fflush(stdout);
    return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int peakMemoryMain(int argc, char** argv)
{
    size_t rows = 32'000'000;
    // Starts at 2, since argv[1] is the --peak_memory that led here.
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        const std::string_view key = "--rows=";
        // The number must reach to the end of the argument: "--rows=12x" stops at the x and gives
        // the usage text, and so does "--rows=0".
        if (a.substr(0, key.size()) == key &&
            std::from_chars(a.data() + key.size(), a.data() + a.size(), rows).ptr == a.data() + a.size() && rows > 0)
            continue;
        std::fprintf(stderr, "usage: %s --peak_memory [--rows=N]\n", argv[0]);
        return 2;
    }
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::path(bench::benchDir()) / ("peak-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "peak.csv").string();
    auto start = std::chrono::steady_clock::now();
    if (!writePeakCsv(path, rows)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        std::filesystem::remove_all(dir);
        return 1;
    }
    const size_t fileBytes = std::filesystem::file_size(path);
    // With the default, 32 million rows of 32 bytes and a 20-byte header print as 1.024 GB.
    std::fputs(("CSV of " + std::to_string(rows) + " rows x 6 decimal columns: " + fixed(double(fileBytes) / 1e9, 3) +
                " GB, written in " + fixed(secondsSince(start), 1) + " s\n")
                   .c_str(),
               stdout);
    start = std::chrono::steady_clock::now();
    {
        // A plain pass over the file, whose bytes are thrown away, shows how much of the import
        // times below is reading alone.
        std::vector<char> buf(1 << 20);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }
    std::fputs(("  raw read     " + fixed(secondsSince(start), 2, 7) + " s\n").c_str(), stdout);
    bool ok = true;
    // Two rounds show how far the times scatter. measureRead() stands left of the && so that the
    // remaining measurements still run after one has failed.
    for (int round = 0; round < 2; ++round)
        for (unsigned threads : {0u, 1u, 2u, 4u}) ok = measureRead(path, threads, fileBytes) && ok;
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // The mode is recognised as the first argument only, and it never enters the benchmark
    // library.
    if (argc >= 2 && std::strcmp(argv[1], "--peak_memory") == 0) return peakMemoryMain(argc, argv);
    // There is no return after the usage line: the arguments still go on to benchmarkMain().
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) std::printf("usage: %s --peak_memory [--rows=N]\n", argv[0]);
    return oldb::bench::benchmarkMain(argc, argv);
}
