// optcore_bench --minelib DIR/NAME --problem upit|cpit|pcpsp [--time-limit S] [--prec FILE]
//               [--write-solution FILE] [--threads N] [--seed N] [--work-limit W]
//               [--exact S]
// optcore_bench --problem upit --grid NX NY NZ --values FILE --slope DEG --benches N
//               [--block-size DX DY DZ]
//               [--prec FILE] [--write-prec FILE]
// optcore_bench --make-values FILE --grid NX NY NZ [--seed N] [--deposit shoots|porphyry]
// Solves one MineLib instance with the core, checks the answer with the independent
// checker and ends with one RESULT line comparing against the published values (read from
// the README.md of the instance's folder or the one above) and the engine's own bound;
// --exact then gives the schedule to Cbc on the whole integer program for S seconds. The grid form computes the ultimate pit of a regular model of cubic
// blocks (FILE: one integer value per line, x fastest, then y, then z from the bottom
// bench) under the slope pattern of DEG over N benches, or under the arcs of a MineLib
// precedence file; --make-values writes such a model (a synthetic deposit).

#include "ExactProgram.h"

#include "optcore/MineLibReader.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/Scheduler.h"
#include "optcore/SlopePrecedence.h"
#include "optcore/UltimatePit.h"

#include "oldb/NumberText.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>

using namespace optcore;

namespace {

// Command-line mistakes end with the usage on stderr and exit 2; --help prints it on
// stdout and exits 0.
constexpr int kExitUsage = 2;

// Mistakes use the default stream; --help passes stdout instead.
void usage(std::ostream& out = std::cerr) {
  out
      << "usage: optcore_bench --minelib DIR/NAME --problem upit|cpit|pcpsp [--time-limit S]\n"
         "                     [--prec FILE] [--write-solution FILE] [--threads N] [--seed N]\n"
         "                     [--work-limit W] [--exact S]\n"
         "       optcore_bench --problem upit --grid NX NY NZ --values FILE --slope DEG\n"
         "                     --benches N [--block-size DX DY DZ] [--prec FILE]\n"
         "                     [--write-prec FILE]\n"
         "       optcore_bench --make-values FILE --grid NX NY NZ [--seed N]\n"
         "                     [--deposit shoots|porphyry]\n"
         "  --time-limit: seconds for the whole run, reading included (default 60);\n"
         "                with --work-limit a cap\n"
         "  --work-limit: work units in place of the clock (reproducible runs)\n"
         "  --threads: threads to use (default all)\n"
         "  --exact: then Cbc on the whole time-indexed program from the schedule, S seconds\n"
         "           (small instances: how far the schedule is from the integer optimum)\n";
}

// Taken at start-up, so progress lines count from the start of the program and not from the start
// of a solve.
const auto benchStart = std::chrono::steady_clock::now();

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Has the shape the info callback needs and ignores its context pointer. Writing to stderr keeps
// stdout for the RESULT, CLOSURE and EXACT lines.
void printInfo(void*, const char* text) {
  std::fprintf(stderr, "  [%6.1f s] %s\n", since(benchStart), text);
}

// Linux gives ru_maxrss in KiB, so 2097152 becomes 2048. It is the high-water mark of the whole
// process, reading included, and does not fall when memory is released.
double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// Opening at the end makes tellg the file size. The unit is 10^6 bytes, unlike peakMegabytes, and
// a file that cannot be opened counts as 0.
double fileMegabytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? double(in.tellg()) / 1e6 : 0.0;
}

// One integer per line.
std::vector<double> readValues(const std::string& path, std::int64_t expected) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    throw std::runtime_error(path + ": cannot open file");
  // The whole file goes into one string because strtoll needs terminated text: the terminator ends
  // both the last number and the loop below.
  std::string text;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    text.append(buffer, n);
  std::fclose(f);
  std::vector<double> values;
  values.reserve(size_t(expected));
  const char* p = text.c_str();
  while (*p) {
    // Blanks are skipped by hand so that a final newline ends the loop. Otherwise strtoll would
    // find no digits there and the file would be refused.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
      ++p;
    if (!*p)
      break;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    // An unmoved end pointer means no digits were found. Text such as "12.5" yields 12 first and
    // then fails at ".5", so the message names value 2.
    if (end == p)
      throw std::runtime_error(path + ": value " + std::to_string(values.size() + 1) +
                               " is not an integer");
    values.push_back(double(v));
    p = end;
  }
  // Too few or too many values both stop the run, since a value's position in the file is the only
  // thing that ties it to a cell.
  if (std::int64_t(values.size()) != expected)
    throw std::runtime_error(path + ": " + std::to_string(values.size()) + " values for " +
                             std::to_string(expected) + " cells");
  return values;
}

// One whole-number value a line, x fastest, then y, then z from the bottom bench.
template <class ValueAt>
void writeValues(const std::string& path, int nx, int ny, int nz, ValueAt&& valueAt) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    throw std::runtime_error(path + ": cannot write file");
  // The loop order fixes the cell number as i + nx * (j + ny * k), the numbering that gridPit
  // relies on when it reads the file back.
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        std::fprintf(f, "%lld\n", valueAt(i, j, k));
  // Output is buffered, so a full disk may show only when fclose flushes the rest; its result has
  // to be checked.
  if (std::fclose(f) != 0)
    throw std::runtime_error(path + ": write failed");
}

// A synthetic deposit: a few steep ore shoots whose grade falls off from their axes, richer
// with depth, under waste that costs its mining.
void writeSyntheticValues(const std::string& path, int nx, int ny, int nz, std::uint64_t seed) {
  // All randomness comes from this one generator, so the seed and the order of draws decide the
  // deposit.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  struct Shoot {
    double x, y, dx, dy, r, g;
  };
  std::vector<Shoot> shoots;
  // Members in braces are evaluated left to right, so the six draws of each shoot keep a fixed
  // order. Centres fall in 0.2 to 0.8 of the plan, drifts within 0.15 either way, radii in 0.07 to
  // 0.14 and grades in 0.8 to 1.6.
  for (int s = 0; s < 6; ++s)
    shoots.push_back({0.2 + 0.6 * u(rng), 0.2 + 0.6 * u(rng), 0.3 * (u(rng) - 0.5),
                      0.3 * (u(rng) - 0.5), 0.07 + 0.07 * u(rng), 0.8 + 0.8 * u(rng)});
  writeValues(path, nx, ny, nz, [&](int i, int j, int k) {
    // Depth is taken at the block's centre and grows downwards, as k = 0 is the bottom bench: with
    // nz = 10 the bottom has 0.95 and the top 0.05.
    const double depth = 1.0 - (k + 0.5) / nz;
    const double x = (i + 0.5) / nx, y = (j + 0.5) / ny;
    double grade = 0.0;
    for (const Shoot& s : shoots) {
      // The axis moves sideways in proportion to depth, which is what tilts the shoot. Distances
      // are in fractions of the grid, so the same seed gives the same shapes at any resolution.
      const double cx = s.x + s.dx * depth, cy = s.y + s.dy * depth;
      const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (s.r * s.r);
      grade += s.g * std::exp(-r2) * (0.4 + depth);
    }
    // A small ripple without random draws, so that neighbouring blocks differ even far from the
    // shoots.
    grade += 0.05 * std::sin(i * 0.37 + j * 0.71 + k * 1.13);
    const double ore = 1000.0 * grade - 300.0; // a block's value at the plant
    // Ore value is cut off at zero before the mining cost comes off, so no block is worth less
    // than -150. A grade of 0.5 gives 500 - 300 - 150 = 50; a grade of 0.2 gives -150.
    return static_cast<long long>(std::llround(std::max(ore, 0.0) - 150.0));
  });
}

// The scenario bench's deposit (blocks 20 x 20 x 15 m): one steep body, deeper is richer; a
// block's value is the better of the plant and the dump, in whole money units.
void writePorphyryValues(const std::string& path, int nx, int ny, int nz) {
  // 20 * 20 * 15 * 2.7 = 16200 tonnes a block. This size is fixed here and does not follow
  // --block-size.
  const double tonnes = 20.0 * 20.0 * 15.0 * 2.7;
  writeValues(path, nx, ny, nz, [&](int i, int j, int k) {
    // Neither coordinate depends on k, so the body's axis is vertical; only the grade changes with
    // depth.
    const double x = (double(i) - nx * 0.5) / nx, y = (double(j) - ny * 0.45) / ny;
    const double depth = 1.0 - double(k) / nz;
    const double r2 = x * x + y * y * 1.6;
    double g = 1.2 * std::exp(-r2 / 0.02) * (0.5 + 0.8 * depth) + 0.05 * std::sin(i * 0.7 + j * 1.3 + k * 0.9);
    g = std::max(0.0, g);
    const double mining = 2.0 * tonnes;
    // With g = 1 the plant earns 162 * 0.88 * 6000 = 855360, less 194400 for processing and 32400
    // for mining: 628560. Mining is paid on both routes, so the plant wins once g * 52.8 exceeds
    // 12, at a grade of about 0.227.
    const double plant = tonnes * g / 100.0 * 0.88 * 6000.0 - tonnes * 12.0 - mining;
    return static_cast<long long>(std::llround(std::max(plant, -mining)));
  });
}

// Writes a line for every block, even one without predecessors: the block, the number of
// predecessors, then the predecessors. Block 7 resting on 3 and 4 becomes "7 2 3 4".
void writeArcs(const std::string& path, const Precedence& precedence) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    throw std::runtime_error(path + ": cannot write file");
  std::vector<BlockIndex> preds;
  for (BlockIndex b = 0; b < precedence.blockCount(); ++b) {
    // The precedence appends to the list, so without clearing it each block would also inherit the
    // predecessors of the blocks before it.
    preds.clear();
    precedence.appendPredecessors(b, preds);
    std::fprintf(f, "%d %zu", b, preds.size());
    for (BlockIndex p : preds)
      std::fprintf(f, " %d", p);
    std::fputc('\n', f);
  }
  if (std::fclose(f) != 0)
    throw std::runtime_error(path + ": write failed");
}

// Infinities and NaN are refused along with text that is no number. The exception type matters:
// main answers invalid_argument with the usage and exit code 2, other exceptions with code 1.
double number(const char* text, const char* what) {
  const std::optional<double> v = oldb::readNumber(text);
  if (!v || !std::isfinite(*v))
    throw std::invalid_argument(std::string(what) + " needs a number");
  return *v;
}

// Reads the values, builds or reads the precedence, solves the pit and prints the timings. Each
// stage has its own clock; writing the arcs falls between two of them, so it counts only in the
// total.
int gridPit(int nx, int ny, int nz, const double blockSize[3], const std::string& valuesPath,
            double slope, int benches, const std::string& precPath, const std::string& writePrec) {
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t cells = std::int64_t(nx) * ny * nz;
  Problem problem;
  problem.name = "grid";
  problem.blockCount = static_cast<BlockIndex>(cells);
  problem.valueRanges.assign(1, readValues(valuesPath, cells));
  const double valuesSeconds = since(start);
  const auto precStart = std::chrono::steady_clock::now();
  double arcMegabytes = 0.0;
  if (precPath.empty()) {
    BlockGrid grid{nx, ny, nz, blockSize[0], blockSize[1], blockSize[2]};
    // The identity map: every cell of the grid is a block, with the same number.
    std::vector<std::int64_t> cellOf(static_cast<size_t>(cells));
    for (std::int64_t c = 0; c < cells; ++c)
      cellOf[size_t(c)] = c;
    problem.precedence = std::make_shared<SlopePrecedence>(grid, std::move(cellOf),
                                                           std::vector<double>{slope}, benches);
  } else {
    problem.precedence = MineLibReader::readPrecedence(precPath, problem.blockCount);
    // Stays 0 when the slope pattern is used, and that 0 is what leaves the arc fields out of the
    // RESULT line.
    arcMegabytes = fileMegabytes(precPath);
  }
  const double precSeconds = since(precStart);
  if (!writePrec.empty()) {
    writeArcs(writePrec, *problem.precedence);
    std::fprintf(stderr, "  wrote %s (%.0f MB)\n", writePrec.c_str(), fileMegabytes(writePrec));
  }
  const auto solveStart = std::chrono::steady_clock::now();
  RunControl control;
  PitResult pit = UltimatePit::solve(problem, control);
  const double solveSeconds = since(solveStart);
  long long inPit = 0;
  for (std::uint8_t x : pit.pit)
    inPit += x;
  // The middle of the numbering stands in for the whole model: in a 10 x 10 x 10 grid it is block
  // 500, the first cell of bench 5.
  const int slots = problem.precedence->slotCount(cells > 0 ? BlockIndex(cells / 2) : 0);
  // The optional arc text is a temporary string whose characters stay valid until the whole printf
  // call has finished, so it must be built inside the call.
  std::printf("RESULT grid %dx%dx%d upit blocks=%lld pit_blocks=%lld objective=%lld "
              "pattern_slots=%d values_s=%.2f precedence_s=%.2f%s closure_s=%.2f seconds=%.2f "
              "peak_mb=%.0f\n",
              nx, ny, nz, static_cast<long long>(cells), inPit,
              static_cast<long long>(std::llround(pit.value)), slots, valuesSeconds, precSeconds,
              arcMegabytes > 0
                  ? (" arc_mb=" + std::to_string(int(arcMegabytes)) + " arc_mb_per_s=" +
                     std::to_string(int(arcMegabytes / std::max(1e-9, precSeconds))))
                        .c_str()
                  : "",
              solveSeconds, since(start), peakMegabytes());
  std::printf("CLOSURE relabels=%lld gaps=%lld frozen=%lld\n",
              static_cast<long long>(pit.closure.relabels),
              static_cast<long long>(pit.closure.gaps),
              static_cast<long long>(pit.closure.frozen));
  return 0;
}

} // namespace

// Parses the options, then takes one of three routes: writing a value model, solving a grid, or
// solving a MineLib instance. The first two return from inside the first try block; the second try
// block belongs to the instance alone.
int main(int argc, char** argv) {
  std::string base, problemText, precPath, solutionPath, valuesPath, makeValues, writePrec;
  double timeLimit = 60.0;
  double workLimit = 0.0, exactSeconds = 0.0;
  int threads = 0, benches = 32, grid[3] = {0, 0, 0};
  std::uint64_t seed = 0;
  double slope = 45.0;
  double blockSize[3] = {1.0, 1.0, 1.0};
  std::string deposit = "shoots";
  try {
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      // Steps i past the value it returns, so the loop next sees an option. Calling it several
      // times takes several arguments, as --grid and --block-size do. At the end of the line it
      // exits at once.
      auto value = [&]() -> const char* {
        if (i + 1 >= argc) {
          std::cerr << "optcore_bench: " << a << " needs a value\n";
          usage();
          std::exit(kExitUsage);
        }
        return argv[++i];
      };
      if (a == "--help" || a == "-h") {
        usage(std::cout);
        return 0;
      } else if (a == "--minelib") {
        base = value();
      } else if (a == "--problem") {
        problemText = value();
      } else if (a == "--prec") {
        precPath = value();
      } else if (a == "--write-solution") {
        solutionPath = value();
      } else if (a == "--time-limit") {
        timeLimit = number(value(), "--time-limit");
        if (!(timeLimit > 0))
          throw std::invalid_argument("--time-limit needs a positive number of seconds");
      } else if (a == "--work-limit") {
        workLimit = number(value(), "--work-limit");
        if (!(workLimit > 0))
          throw std::invalid_argument("--work-limit needs a positive number");
      } else if (a == "--exact") {
        exactSeconds = number(value(), "--exact");
        if (!(exactSeconds > 0))
          throw std::invalid_argument("--exact needs a positive number of seconds");
      } else if (a == "--threads") {
        // The number is read as a double and cast, so a fraction is dropped: 2.9 becomes 2.
        threads = static_cast<int>(number(value(), "--threads"));
      } else if (a == "--seed") {
        seed = static_cast<std::uint64_t>(number(value(), "--seed"));
      } else if (a == "--grid") {
        for (int& g : grid)
          g = static_cast<int>(number(value(), "--grid"));
      } else if (a == "--values") {
        valuesPath = value();
      } else if (a == "--slope") {
        slope = number(value(), "--slope");
      } else if (a == "--benches") {
        benches = static_cast<int>(number(value(), "--benches"));
      } else if (a == "--block-size") {
        for (double& d : blockSize)
          if (!((d = number(value(), "--block-size")) > 0))
            throw std::invalid_argument("--block-size needs three positive sizes");
      } else if (a == "--deposit") {
        deposit = value();
        if (deposit != "shoots" && deposit != "porphyry")
          throw std::invalid_argument("--deposit is shoots or porphyry");
      } else if (a == "--make-values") {
        makeValues = value();
      } else if (a == "--write-prec") {
        writePrec = value();
      } else {
        std::cerr << "optcore_bench: unknown option " << a << "\n";
        usage();
        return kExitUsage;
      }
    }
    // Tested before the grid route because both need --grid; the other order would take a request
    // to write a model for one to solve it.
    if (!makeValues.empty()) {
      if (grid[0] < 1 || grid[1] < 1 || grid[2] < 1)
        throw std::invalid_argument("--make-values needs --grid NX NY NZ");
      if (deposit == "porphyry")
        writePorphyryValues(makeValues, grid[0], grid[1], grid[2]);
      else
        writeSyntheticValues(makeValues, grid[0], grid[1], grid[2], seed);
      return 0;
    }
    // The grid starts as zeros, so a positive NX is what selects this route.
    if (grid[0] > 0) {
      if (valuesPath.empty() || grid[1] < 1 || grid[2] < 1 || benches < 1)
        throw std::invalid_argument("--grid needs NX NY NZ, --values and --benches");
      return gridPit(grid[0], grid[1], grid[2], blockSize, valuesPath, slope, benches, precPath,
                     writePrec);
    }
  } catch (const std::invalid_argument& e) {
    // This handler has to stand before the general one, since invalid_argument is itself a
    // std::exception and would otherwise be caught there, without the usage.
    std::cerr << "error: " << e.what() << '\n';
    usage();
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  if (base.empty() || problemText.empty()) {
    usage();
    return kExitUsage;
  }
  try {
    const MineLibType type = MineLibReader::parseType(problemText);
    const std::string typeName = MineLibReader::typeName(type);
    // Splits "data/abc" into the folder, needed later to find the README, and the name "abc". The
    // problem file adds the type's name as its extension, the default precedence file adds
    // ".prec".
    auto slash = base.find_last_of('/');
    const std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    if (precPath.empty())
      precPath = base + ".prec";

    // The clock covers reading as well, and the scheduler's time limit is reduced by what has
    // passed on it.
    const auto start = std::chrono::steady_clock::now();
    Problem problem = MineLibReader::readProblem(base + "." + typeName, type);
    const auto precStart = std::chrono::steady_clock::now();
    // The block count comes from the problem file, so that has to be read first. Validation waits
    // until the precedence is attached.
    problem.precedence = MineLibReader::readPrecedence(precPath, problem.blockCount);
    const double precSeconds = since(precStart);
    problem.validate();

    Callbacks callbacks;
    callbacks.info = &printInfo;
    double objective = 0.0, ownBound = 0.0;
    CheckReport report;
    Schedule schedule;
    if (type == MineLibType::Upit) {
      PitResult pit = UltimatePit::solve(problem, callbacks);
      if (pit.status != RunStatus::Ok) {
        std::cerr << "failed: " << pit.message << '\n';
        return 2;
      }
      report = ScheduleChecker::checkPit(problem, pit.pit);
      // The pit's value serves as its own bound, so the own gap shows only a difference between
      // solver and checker.
      objective = ownBound = pit.value;
      if (!solutionPath.empty())
        MineLibReader::writePitSolution(solutionPath, pit.pit);
    } else {
      ScheduleOptions options;
      // The limit is the whole run's: reading the instance comes off the scheduler's time.
      options.timeLimitSeconds = engineTimeLimit(timeLimit, since(start));
      options.workLimit = workLimit;
      options.threads = threads;
      options.seed = seed;
      ScheduleResult result = Scheduler::solve(problem, options, callbacks);
      if (result.status != RunStatus::Ok) {
        std::cerr << (result.status == RunStatus::Interrupted ? "interrupted: " : "failed: ")
                  << result.message << '\n';
        return 2;
      }
      std::cerr << "  " << result.boundKind << ": "
                << static_cast<long long>(std::llround(result.lpBound)) << '\n';
      report = ScheduleChecker::check(problem, result.schedule);
      objective = result.objective;
      ownBound = result.lpBound;
      // Filled on this branch only and kept for --exact, which therefore skips the pit problem
      // below.
      schedule = result.schedule;
      if (!solutionPath.empty())
        MineLibReader::writeScheduleSolution(solutionPath, result.schedule);
    }
    // Taken after the solution file is written, so that time is included, but before the run of
    // --exact.
    const double seconds = since(start);
    for (const std::string& v : report.violations)
      std::cerr << "  violation: " << v << '\n';
    // The tolerance is relative: an objective of 24000000 may differ by 24. Below 1 it becomes an
    // absolute 1e-6. A difference is only reported; the gaps and the RESULT line use the checker's
    // figure.
    if (std::fabs(report.objective - objective) > 1e-6 * std::max(1.0, std::fabs(objective)))
      std::cerr << "  checker objective " << report.objective << " differs from solver's "
                << objective << '\n';

    std::optional<MineLibPublished> published;
    // The instance's own folder comes first, and the one above is tried only when nothing was
    // found there. A base without a slash skips the search, and bound and gap stay "unknown".
    for (const char* up : {"/README.md", "/../README.md"})
      if (!published && slash != std::string::npos)
        published = MineLibReader::readPublished(base.substr(0, slash) + up, name);
    char boundText[64] = "unknown", gapText[32] = "unknown";
    if (published) {
      const double bound = type == MineLibType::Upit   ? published->upit
                           : type == MineLibType::Cpit ? published->cpitLp
                                                       : published->pcpspLp;
      std::snprintf(boundText, sizeof boundText, "%lld", static_cast<long long>(bound));
      // A published bound of 1000 and a checked objective of 980 give 2.00. A negative gap means
      // the objective lies above the published figure.
      double gap = (bound - report.objective) / bound * 100.0;
      if (std::fabs(gap) < 0.005)
        gap = 0.0; // no "-0.00"
      std::snprintf(gapText, sizeof gapText, "%.2f", gap);
    }
    // Dividing by at least 1 keeps a bound of zero or near it from blowing up the percentage.
    double ownGap = (ownBound - report.objective) / std::max(1.0, std::fabs(ownBound)) * 100.0;
    if (std::fabs(ownGap) < 0.005)
      ownGap = 0.0;
    const double precMb = fileMegabytes(precPath);
    std::printf("RESULT %s %s objective=%lld bound=%s gap_pct=%s own_bound=%lld own_gap_pct=%.2f "
                "seconds=%.1f feasible=%s arc_mb_per_s=%.0f\n",
                name.c_str(), typeName.c_str(),
                static_cast<long long>(std::llround(report.objective)), boundText, gapText,
                static_cast<long long>(std::llround(ownBound)), ownGap, seconds,
                report.feasible ? "yes" : "no", precMb / std::max(1e-9, precSeconds));
    // Pushes the RESULT line out before Cbc starts, so it is not held back for the length of that
    // run.
    std::fflush(stdout);
    if (exactSeconds > 0 && type != MineLibType::Upit) {
      const ExactResult exact = solveExactly(problem, schedule, exactSeconds);
      // The shortfall is measured against Cbc's bound, not its best schedule, so it stays an upper
      // estimate when the search stops early: bound 1000 and objective 990 give 1.000.
      std::printf("EXACT %s %s best=%lld bound=%lld %s seconds=%.0f schedule_below_pct=%.3f\n",
                  name.c_str(), typeName.c_str(), static_cast<long long>(std::llround(exact.best)),
                  static_cast<long long>(std::llround(exact.bound)),
                  exact.optimal ? "optimal" : "stopped", exact.seconds,
                  (exact.bound - report.objective) / std::max(1.0, std::fabs(exact.bound)) * 100.0);
    }
    // Violations do not change the exit code; the feasible field of the RESULT line carries them.
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
}
