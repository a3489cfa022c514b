// optcore_bench --minelib DIR/NAME --problem upit|cpit|pcpsp [--time-limit S] [--prec FILE]
//               [--write-solution FILE]
// Solves one MineLib instance with the core, checks the answer with the independent
// checker and ends with one RESULT line comparing against the published values.

#include "optcore/MineLibReader.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/Scheduler.h"
#include "optcore/UltimatePit.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

using namespace optcore;

namespace {

struct Published {
  double upit, cpitBest, cpitLp, pcpspBest, pcpspLp;
};

// The values MineLib publishes for the shared instances (currency units of each instance).
const std::map<std::string, Published>& publishedValues() {
  static const std::map<std::string, Published> table = {
      {"newman1", {26086899, 23483671, 24486184, 23658230, 24486549}},
      {"zuck_small", {1422726898, 788652600, 854182396, 872372967, 905878172}},
      {"kd", {652195037, 396858193, 409498555, 406871207, 410891003}},
  };
  return table;
}

void usage() {
  std::cerr << "usage: optcore_bench --minelib DIR/NAME --problem upit|cpit|pcpsp "
               "[--time-limit S] [--prec FILE] [--write-solution FILE]\n"
               "  --time-limit: seconds for the scheduler (default 50)\n";
}

const auto benchStart = std::chrono::steady_clock::now();

void printInfo(void*, const char* text) {
  const double t =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - benchStart).count();
  std::fprintf(stderr, "  [%6.1f s] %s\n", t, text);
}

} // namespace

int main(int argc, char** argv) {
  std::string base, problemText, precPath, solutionPath;
  double timeLimit = 50.0; // leaves room under a minute for reading and checking
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        usage();
        std::exit(1);
      }
      out = argv[++i];
    };
    if (a == "--minelib") {
      value(base);
    } else if (a == "--problem") {
      value(problemText);
    } else if (a == "--prec") {
      value(precPath);
    } else if (a == "--write-solution") {
      value(solutionPath);
    } else if (a == "--time-limit") {
      std::string t;
      value(t);
      char* end = nullptr;
      timeLimit = std::strtod(t.c_str(), &end);
      if (*end != '\0' || !(timeLimit > 0)) {
        std::cerr << "--time-limit needs a positive number of seconds\n";
        return 1;
      }
    } else {
      usage();
      return 1;
    }
  }
  if (base.empty() || problemText.empty()) {
    usage();
    return 1;
  }
  try {
    const MineLibType type = MineLibReader::parseType(problemText);
    const std::string typeName = MineLibReader::typeName(type);
    auto slash = base.find_last_of('/');
    const std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    if (precPath.empty())
      precPath = base + ".prec";

    const auto start = std::chrono::steady_clock::now();
    Problem problem = MineLibReader::readProblem(base + "." + typeName, type);
    problem.precedence = MineLibReader::readPrecedence(precPath, problem.blockCount);
    problem.validate();

    Callbacks callbacks;
    callbacks.info = &printInfo;
    double objective = 0.0;
    CheckReport report;
    if (type == MineLibType::Upit) {
      PitResult pit = UltimatePit::solve(problem, callbacks);
      if (pit.status != RunStatus::Ok) {
        std::cerr << "failed: " << pit.message << '\n';
        return 2;
      }
      report = ScheduleChecker::checkPit(problem, pit.pit);
      objective = pit.value;
      if (!solutionPath.empty())
        MineLibReader::writePitSolution(solutionPath, pit.pit);
    } else {
      ScheduleOptions options;
      options.timeLimitSeconds = timeLimit;
      ScheduleResult result = Scheduler::solve(problem, options, callbacks);
      if (result.status != RunStatus::Ok) {
        std::cerr << (result.status == RunStatus::Interrupted ? "interrupted: " : "failed: ")
                  << result.message << '\n';
        return 2;
      }
      std::cerr << "  LP bound found: " << static_cast<long long>(std::llround(result.lpBound))
                << '\n';
      report = ScheduleChecker::check(problem, result.schedule);
      objective = result.objective;
      if (!solutionPath.empty())
        MineLibReader::writeScheduleSolution(solutionPath, result.schedule);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& v : report.violations)
      std::cerr << "  violation: " << v << '\n';
    if (std::fabs(report.objective - objective) > 1e-6 * std::max(1.0, std::fabs(objective)))
      std::cerr << "  checker objective " << report.objective << " differs from solver's "
                << objective << '\n';

    std::string key = name;
    for (char& c : key)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = publishedValues().find(key);
    char boundText[64] = "unknown", gapText[32] = "unknown";
    if (it != publishedValues().end()) {
      double bound = type == MineLibType::Upit   ? it->second.upit
                     : type == MineLibType::Cpit ? it->second.cpitLp
                                                 : it->second.pcpspLp;
      std::snprintf(boundText, sizeof boundText, "%lld", static_cast<long long>(bound));
      double gap = (bound - report.objective) / bound * 100.0;
      if (std::fabs(gap) < 0.005)
        gap = 0.0; // no "-0.00"
      std::snprintf(gapText, sizeof gapText, "%.2f", gap);
    }
    std::printf("RESULT %s %s objective=%lld bound=%s gap_pct=%s seconds=%.1f feasible=%s\n",
                name.c_str(), typeName.c_str(),
                static_cast<long long>(std::llround(report.objective)), boundText, gapText,
                seconds, report.feasible ? "yes" : "no");
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
}
