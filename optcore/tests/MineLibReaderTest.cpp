/*
 * Checks how MineLibReader turns text files into problems, arcs, solutions and published values,
 * and how it words its complaints about bad input. The tests write small files to the temporary
 * folder and read them back, so no benchmark data is needed. Malformed files are made by changing
 * one spot in a good text or by short literal texts, and the error must name the file and, where
 * one line is to blame, its number. Precedence files are read with several thread counts, which
 * must change neither the arcs nor the error.
 */
#include "optcore/MineLibReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace optcore;

namespace {

// A file of the given text in the test's own temporary folder.
std::string writeFile(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + name;
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // path is returned. A file of the same name is overwritten.
  std::ofstream(path) << text;
  return path;
}

const char* const kGoodPcpsp = R"(NAME: tiny
TYPE: PCPSP
NBLOCKS: 3
NPERIODS: 2
NDESTINATIONS: 2
NRESOURCE_SIDE_CONSTRAINTS: 1
NGENERAL_SIDE_CONSTRAINTS: 0
DISCOUNT_RATE: 0.1
% a comment line
RESOURCE_CONSTRAINT_LIMITS:
0 0 L 10
0 1 I 2 10
OBJECTIVE_FUNCTION:
0 -1 -2
1 -1 5
2 -1 7.5
RESOURCE_CONSTRAINT_COEFFICIENTS:
0 1 0 4
1 1 0 4
2 1 0 4
EOF
)";

// Without an error it returns a plain text, so the caller's search for the expected words fails
// and prints that text.
std::string expectError(const std::string& path, MineLibType type) {
  try {
    MineLibReader::readProblem(path, type);
  } catch (const MineLibError& e) {
    return e.what();
  }
  return "no error";
}

} // namespace

TEST(MineLibReader, ReadsAPcpspFileIntoTheProblem) {
  Problem p = MineLibReader::readProblem(writeFile("good.pcpsp", kGoodPcpsp), MineLibType::Pcpsp);
  EXPECT_EQ(p.blockCount, 3);
  EXPECT_EQ(p.periodCount, 2);
  EXPECT_EQ(p.destinationCount, 2);
  ASSERT_EQ(p.resources.size(), 1u);
  EXPECT_EQ(p.resources[0].uses.size(), 3u);
  // From the limit rows: "0 0 L 10" caps resource 0 at 10 in period 0, and "0 1 I 2 10" keeps it
  // between 2 and 10 in period 1.
  EXPECT_EQ(p.resources[0].perPeriod[0].upper, 10.0);
  EXPECT_EQ(p.resources[0].perPeriod[1].lower, 2.0);
  EXPECT_DOUBLE_EQ(p.value(2, 1, 1), 7.5 / 1.1); // MineLib: period 1 discounted once
  EXPECT_DOUBLE_EQ(p.value(2, 1, 0), 7.5);
}

TEST(MineLibReader, NamesFileAndLineOfMalformedProblems) {
  struct Case {
    const char* name;
    std::string from, to; // replace in the good file
    const char* expected;
  };
  // Each case changes one place in the good file. The last one removes a whole row, so there is no
  // line to blame and the message names just the block.
  const Case cases[] = {
      {"block out of range", "2 -1 7.5", "3 -1 7.5", "good.pcpsp:16: block 3 is outside"},
      {"missing value", "2 -1 7.5", "2 -1", "good.pcpsp:16: expected 'block' and 2 value(s)"},
      {"not a number", "1 -1 5", "1 -1 five", "good.pcpsp:15: value 'five' is not a number"},
      {"second objective line", "2 -1 7.5", "1 -1 7.5", "good.pcpsp:16: block 1 has a second"},
      {"bad limit type", "0 0 L 10", "0 0 X 10", "good.pcpsp:11: limit type must be"},
      {"period outside", "0 0 L 10", "0 5 L 10", "good.pcpsp:11: period 5 is outside"},
      {"unknown resource", "0 1 0 4", "0 1 3 4", "good.pcpsp:18: resource 3 does not exist"},
      {"unknown keyword", "DISCOUNT_RATE: 0.1", "DISCOUNT: 0.1", "good.pcpsp:8: unknown keyword"},
      {"wrong type", "TYPE: PCPSP", "TYPE: CPIT", "good.pcpsp:2: file is of type CPIT"},
      {"block without value", "2 -1 7.5\n", "", "block 2 has no objective value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = kGoodPcpsp;
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    std::string message = expectError(writeFile("good.pcpsp", text), MineLibType::Pcpsp);
    // Searched for as a part of the message, since the folder and the rest of the wording may
    // differ.
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
  EXPECT_NE(expectError(testing::TempDir() + "absent.cpit", MineLibType::Cpit).find("cannot open"),
            std::string::npos);
}

TEST(MineLibReader, NamesFileAndLineOfMalformedPrecedence) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  // A row is a block, its number of predecessors, then the predecessors. "1 2 0" announces two and
  // lists one. The reader is told there are 3 blocks, so 7 is out of range.
  const Case cases[] = {
      {"count disagrees", "0 0\n1 2 0\n", "p.prec:2: count 2 disagrees"},
      {"unknown block", "0 0\n1 1 7\n", "p.prec:2: block 7 is outside"},
      {"own predecessor", "0 0\n1 1 1\n", "p.prec:2: block 1 is its own predecessor"},
      {"listed twice", "1 0\n1 1 0\n", "p.prec:2: block 1 is listed twice"},
      {"short line", "0\n", "p.prec:1: expected 'block count"},
  };
  for (const Case& c : cases)
    for (int threads : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      std::string message = "no error";
      try {
        MineLibReader::readPrecedence(writeFile("p.prec", c.text), 3, threads);
      } catch (const MineLibError& e) {
        message = e.what();
      }
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

// A file parsed in stretches on several threads gives the same arcs as one thread, rows in
// any order and blank or comment lines included; the first fault in file order is named.
TEST(MineLibReader, PrecedenceReadInStretchesMatchesOneThread) {
  const int n = 200;
  std::string text = "% arcs\n";
  // Rows run from block 199 down to 0. Block b gets b % 4 predecessors, 7 apart: block 6 gets 13
  // and 20.
  for (int b = n - 1; b >= 0; --b) {
    text += std::to_string(b) + " " + std::to_string(b % 4);
    for (int k = 1; k <= b % 4; ++k)
      text += " " + std::to_string((b + 7 * k) % n == b ? (b + 1) % n : (b + 7 * k) % n);
    // An extra blank line after every block divisible by 17 puts empty lines in different
    // stretches and shifts the line count.
    text += b % 17 == 0 ? "\n\n" : "\n";
  }
  const std::string path = writeFile("stretches.prec", text);
  auto arcs = [&](int threads) {
    auto prec = MineLibReader::readPrecedence(path, n, threads);
    std::vector<std::vector<BlockIndex>> preds(n);
    for (BlockIndex b = 0; b < n; ++b)
      prec->appendPredecessors(b, preds[b]);
    return preds;
  };
  const auto one = arcs(1);
  // Worked out by hand: 9 % 4 = 1 predecessor, 9 + 7 = 16. Without it the threads would be
  // compared with each other alone, and a shared mistake would pass.
  EXPECT_EQ(one[9], (std::vector<BlockIndex>{16}));
  for (int threads : {2, 5, 8})
    EXPECT_EQ(arcs(threads), one) << threads;
  // Faults in the second half and in the last line: the earliest is reported.
  std::string faulty = text;
  // Inserted just after a line break, so the bad row stands on a line of its own and no existing
  // row is cut.
  faulty.insert(faulty.find('\n', faulty.size() * 3 / 4) + 1, "1 1 x\n");
  // A second row for block 2 is a fault of its own, in the last stretch. A thread that meets it
  // first must not win over the earlier 'x'.
  faulty += "2 0\n";
  for (int threads : {1, 4}) {
    std::string message = "no error";
    try {
      MineLibReader::readPrecedence(writeFile("faulty.prec", faulty), n, threads);
    } catch (const MineLibError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find("'x' is not an integer"), std::string::npos) << message;
  }
}

TEST(MineLibReader, SolutionFilesRoundTrip) {
  Schedule s = Schedule::empty(4);
  // Period -1 marks block 1 as not mined, and it must come back as -1.
  s.period = {0, -1, 2, 1};
  s.destination = {1, 0, 0, 1};
  std::string path = testing::TempDir() + "s.sol";
  MineLibReader::writeScheduleSolution(path, s);
  Schedule back = MineLibReader::readScheduleSolution(path, 4);
  EXPECT_EQ(back.period, s.period);
  EXPECT_EQ(back.destination[0], 1);
  EXPECT_EQ(back.destination[3], 1);

  MineLibReader::writePitSolution(path, {1, 0, 1});
  // Flags go in and block numbers come out: {1, 0, 1} is read back as blocks 0 and 2.
  EXPECT_EQ(MineLibReader::readPitSolution(path, 3), (std::vector<BlockIndex>{0, 2}));
  // Half a block cannot be held by a Schedule, which has one period and one destination per block,
  // so the reader must throw.
  std::ofstream(path) << "0 0 0 0.5\n";
  EXPECT_THROW(MineLibReader::readScheduleSolution(path, 4), MineLibError);
}

TEST(MineLibReader, PublishedValuesComeFromTheTableThatNamesTheBounds) {
  // The sizes table also has a row named like an instance; only the values table counts.
  const std::string readme = writeFile("published.md", R"(# instances
| folder | blocks | arcs | periods | destinations | discount |
|---|---|---|---|---|---|
| tiny | 7 | 9 | 2 | 1 | 0.1 |

| instance | UPIT optimum | CPIT best | CPIT LP bound | PCPSP best | PCPSP LP bound |
|---|---|---|---|---|---|
| Tiny | 1,234,567 | 1,000 | 2,000.5 | 3,000 | 4,000 |
| broken | 1 | 2 | n/a | 4 | 5 |
)");
  // The name is matched whatever its case, and commas in numbers are dropped. The sizes row has as
  // many columns, so taking it by mistake would give a UPIT value of 7.
  auto tiny = MineLibReader::readPublished(readme, "tiny");
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->upit, 1234567);
  EXPECT_EQ(tiny->cpitBest, 1000);
  EXPECT_EQ(tiny->cpitLp, 2000.5);
  EXPECT_EQ(tiny->pcpspBest, 3000);
  EXPECT_EQ(tiny->pcpspLp, 4000);
  // One cell that is not a number voids the whole row, though its other four values are readable.
  EXPECT_FALSE(MineLibReader::readPublished(readme, "broken").has_value());
  EXPECT_FALSE(MineLibReader::readPublished(readme, "other").has_value());
  // A missing file gives an empty result here, whereas readProblem throws.
  EXPECT_FALSE(MineLibReader::readPublished(readme + ".missing", "tiny").has_value());
}
