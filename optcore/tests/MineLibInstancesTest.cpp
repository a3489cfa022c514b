/*
 * Runs the pit and schedule solvers on real MineLib instances and holds the results against
 * published values. Each test loads a problem file with its arcs, gets a pit or schedule from a
 * solver or a solution file, and lets ScheduleChecker recompute feasibility and value, so that a
 * solver's own figure is not taken on its word. The expected numbers are read at run time from the
 * README in the benchmark folder. Without the data the tests skip instead of failing.
 */
#include "optcore/MineLibReader.h"
#include "optcore/ScheduleChecker.h"
#include "optcore/Scheduler.h"
#include "optcore/UltimatePit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace optcore;

namespace {

struct Instance {
  const char* folder;
  const char* name;
};

// The order matters: two tests below take kInstances[0] and rely on it being newman1.
const Instance kInstances[] = {
    {"newman", "newman1"},
    {"kd", "kd"},
    {"zuck_small", "zuck_small"},
};

// What MineLib publishes, as the benchmark folder lists it.
MineLibPublished publishedValues(const Instance& i) {
  auto values = MineLibReader::readPublished(std::string(OL_MINELIB_DIR) + "/README.md", i.name);
  // Thrown because gtest's ASSERT macros need a function returning void. The exception fails the
  // test that asked for the values.
  if (!values)
    throw std::runtime_error(std::string("no published values for ") + i.name);
  return *values;
}

std::string basePath(const Instance& i) {
  return std::string(OL_MINELIB_DIR) + "/" + i.folder + "/" + i.name;
}

// Looks for the .prec file alone. When it exists but the problem file does not, the test fails on
// the read instead of skipping.
bool present(const Instance& i) { return std::ifstream(basePath(i) + ".prec").good(); }

Problem load(const Instance& i, MineLibType type) {
  Problem p = MineLibReader::readProblem(basePath(i) + "." + MineLibReader::typeName(type), type);
  p.precedence = MineLibReader::readPrecedence(basePath(i) + ".prec", p.blockCount);
  return p;
}

} // namespace

TEST(MineLibInstances, UltimatePitMatchesThePublishedOptimumToTheUnit) {
  for (const Instance& i : kInstances) {
    SCOPED_TRACE(i.name);
    if (!present(i))
      GTEST_SKIP() << "MineLib data not found under " << OL_MINELIB_DIR;
    Problem p = load(i, MineLibType::Upit);
    PitResult pit = UltimatePit::solve(p);
    ASSERT_EQ(pit.status, RunStatus::Ok) << pit.message;
    CheckReport check = ScheduleChecker::checkPit(p, pit.pit);
    EXPECT_TRUE(check.feasible);
    // Both sides are rounded to whole units, so rounding noise from summing many block values
    // cannot fail the comparison.
    EXPECT_EQ(std::llround(check.objective), std::llround(publishedValues(i).upit));
    // The published pit has the same value.
    std::vector<std::uint8_t> published(p.blockCount, 0);
    // The file gives the block numbers in the pit, while checkPit takes one flag per block, hence
    // the conversion.
    for (BlockIndex b : MineLibReader::readPitSolution(basePath(i) + "_upit.sol", p.blockCount))
      published[b] = 1;
    EXPECT_EQ(std::llround(ScheduleChecker::checkPit(p, published).objective),
              std::llround(publishedValues(i).upit));
  }
}

TEST(MineLibInstances, CheckerReproducesThePublishedSchedules) {
  for (const Instance& i : kInstances) {
    SCOPED_TRACE(i.name);
    if (!present(i))
      GTEST_SKIP() << "MineLib data not found under " << OL_MINELIB_DIR;
    Problem p = load(i, MineLibType::Cpit);
    // No solver runs here: a known schedule with a known value tests the checker, on which the
    // other tests rest.
    Schedule s = MineLibReader::readScheduleSolution(
        basePath(i) + "_cpit_gmunoz120723.sol", p.blockCount);
    CheckReport check = ScheduleChecker::check(p, s);
    EXPECT_TRUE(check.feasible);
    EXPECT_NEAR(check.objective, publishedValues(i).cpitBest, 1.0);
  }
}

TEST(MineLibInstances, ShortCpitRunsAreFeasibleAndBelowTheLpBound) {
  for (const Instance& i : kInstances) {
    SCOPED_TRACE(i.name);
    if (!present(i))
      GTEST_SKIP() << "MineLib data not found under " << OL_MINELIB_DIR;
    Problem p = load(i, MineLibType::Cpit);
    ScheduleOptions options;
    options.timeLimitSeconds = 3.0;
    ScheduleResult r = Scheduler::solve(p, options);
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    CheckReport check = ScheduleChecker::check(p, r.schedule);
    EXPECT_TRUE(check.feasible) << (check.violations.empty() ? "" : check.violations[0]);
    // The tolerance is relative, as objectives differ in size between instances.
    EXPECT_NEAR(check.objective, r.objective, 1e-6 * std::fabs(r.objective));
    // Within 1 % of the published bound, the decomposition's bound is at least that high.
    EXPECT_LE(check.objective, publishedValues(i).cpitLp * 1.0001);
    EXPECT_GE(r.lpBound, publishedValues(i).cpitLp * 0.99);
    EXPECT_GT(check.objective, 0.8 * publishedValues(i).cpitLp); // loose: a loaded machine gets less done
  }
}

TEST(MineLibInstances, NewmanSchedulesBeatThe2012Results) {
  const Instance& i = kInstances[0];
  if (!present(i))
    GTEST_SKIP() << "MineLib data not found under " << OL_MINELIB_DIR;
  struct Case {
    MineLibType type;
    double published2012;
  };
  // Copied once before the loop, since both cases take their target from the same README row.
  const MineLibPublished values = publishedValues(i);
  for (const Case& c : {Case{MineLibType::Cpit, values.cpitBest},
                        Case{MineLibType::Pcpsp, values.pcpspBest}}) {
    SCOPED_TRACE(MineLibReader::typeName(c.type));
    Problem p = load(i, c.type);
    ScheduleOptions options;
    options.timeLimitSeconds = 5.0;
    ScheduleResult r = Scheduler::solve(p, options);
    ASSERT_EQ(r.status, RunStatus::Ok) << r.message;
    CheckReport check = ScheduleChecker::check(p, r.schedule);
    EXPECT_TRUE(check.feasible);
    // Strictly greater: merely equalling the published value fails.
    EXPECT_GT(check.objective, c.published2012);
  }
}

// The CPIT instance is the PCPSP one with every block at its destination of highest value.
// With a seed and a work limit, a PCPSP run first does what the CPIT run with that seed and
// limit does, then searches on: it never ends below the CPIT schedule mapped onto it.
TEST(MineLibInstances, PcpspRunNeverEndsBelowTheCpitRunMappedOntoIt) {
  const Instance& i = kInstances[0];
  if (!present(i))
    GTEST_SKIP() << "MineLib data not found under " << OL_MINELIB_DIR;
  const Problem cpit = load(i, MineLibType::Cpit);
  const Problem pcpsp = load(i, MineLibType::Pcpsp);
  ScheduleOptions options;
  // The work limit has to end both runs. If the clock ended one first, the two searches would no
  // longer be comparable.
  options.timeLimitSeconds = 600; // a cap only
  options.workLimit = 2000000;
  options.seed = 11;
  options.threads = 2;
  const ScheduleResult c = Scheduler::solve(cpit, options);
  options.threads = 4; // the thread count changes nothing in work mode
  const ScheduleResult w = Scheduler::solve(pcpsp, options);
  ASSERT_EQ(c.status, RunStatus::Ok) << c.message;
  ASSERT_EQ(w.status, RunStatus::Ok) << w.message;
  Schedule mapped = c.schedule;
  const int D = pcpsp.destinationCount;
  for (BlockIndex b = 0; b < pcpsp.blockCount; ++b) {
    // Values lie block by block, D in a row: with D = 2, block 2 has entries 4 and 5. On a tie
    // max_element returns the first, so the lowest destination wins. Blocks that are not mined get
    // a destination too, but their period stays as it was.
    const double* v = &pcpsp.valueRanges[0][size_t(b) * D];
    mapped.destination[b] = static_cast<DestinationIndex>(std::max_element(v, v + D) - v);
  }
  const CheckReport mappedCheck = ScheduleChecker::check(pcpsp, mapped);
  ASSERT_TRUE(mappedCheck.feasible);
  // Equal values show that the mapping kept the schedule's worth, without which the last
  // comparison would mean nothing.
  EXPECT_NEAR(mappedCheck.objective, c.objective, 1e-6 * c.objective);
  const CheckReport check = ScheduleChecker::check(pcpsp, w.schedule);
  EXPECT_TRUE(check.feasible);
  // The factor allows for rounding in the last digits when both runs end on equally good
  // schedules.
  EXPECT_GE(check.objective, mappedCheck.objective * (1.0 - 1e-12));
}
