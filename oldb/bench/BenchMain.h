#pragma once
// The entry of the database's benchmarks: the library's own flags, and a mistake on the
// command line (an unknown flag or a stray word) ends with the usage and exit 2 before
// anything runs.

#include <benchmark/benchmark.h>

#include <cstdio>

namespace oldb::bench {

inline int benchmarkMain(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        std::fprintf(stderr,
                     "usage: %s [--benchmark_filter=REGEX] [--benchmark_repetitions=N] [--benchmark_format=FORMAT] ...\n"
                     "       %s --help lists every option\n",
                     argv[0], argv[0]);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace oldb::bench

#define OLDB_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return oldb::bench::benchmarkMain(argc, argv); }
