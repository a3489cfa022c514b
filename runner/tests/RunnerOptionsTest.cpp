/*
 * Feeds word lists to the option reader and checks both the events it reports and the options it
 * has gathered when it stops. The reader is pulled one event at a time, and a project path is
 * reported as its own event while the other settings only show up in the options. Ids are read as
 * 64-bit numbers and then tested separately for being usable.
 */
#include "runner/RunnerOptions.h"

#include <gtest/gtest.h>

using namespace runner;

namespace {

// The events in the order they came, with the one that ended the reading last.
struct Outcome {
    std::vector<OptionEvent::Kind> events;
    RunnerOptions options;
};

// Pulls events until End, Usage or Version; a project path doesn't stop the loop. The options are
// taken after that, so they hold what was read before the stop, even when it was a usage error.
Outcome readAll(std::vector<std::string> words)
{
    OptionReader reader(std::move(words));
    Outcome out;
    for (;;) {
        OptionEvent e = reader.next();
        out.events.push_back(e.kind);
        if (e.kind == OptionEvent::End || e.kind == OptionEvent::Usage ||
            e.kind == OptionEvent::Version)
            break;
    }
    out.options = reader.options();
    return out;
}

}  // namespace

TEST(RunnerOptions, ReadsTheDocumentedSyntax)
{
    using K = OptionEvent::Kind;
    // The expected scenario comes before the tree, though the words may give them the other way
    // round. Numbers are read from their leading digits: "12x" gives 12, while "abc" and "-5" give
    // 0. In the "-l -l" case the second word is the argument of the first, so it isn't read as an
    // option.
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::vector<K> events;
        std::string path;
        uint64_t scenario, tree;
        bool list, debug, upgrade;
    } cases[] = {
        {"full run", {"-h", "P.h5", "-s", "3", "-t", "2", "-d"},
         {K::ProjectPath, K::End}, "P.h5", 3, 2, false, true, false},
        {"argument glued to its letter", {"-hP.h5", "-s3"}, {K::ProjectPath, K::End}, "P.h5", 3,
         0, false, false, false},
        {"slash starts an option word", {"/hP.h5"}, {K::ProjectPath, K::End}, "P.h5", 0, 0, false,
         false, false},
        {"letters combine", {"-du", "-h", "P.h5"}, {K::ProjectPath, K::End}, "P.h5", 0, 0, false,
         true, true},
        {"-l as last word lacks its argument", {"-h", "P.h5", "-l"}, {K::ProjectPath, K::Usage},
         "P.h5", 0, 0, false, false, false},
        {"-l takes any next word", {"-h", "P.h5", "-l", "-l"}, {K::ProjectPath, K::End}, "P.h5",
         0, 0, true, false, false},
        {"plain word ends the options", {"-h", "P.h5", "-s", "3", "-t", "2", "extra", "-d"},
         {K::ProjectPath, K::End}, "P.h5", 3, 2, false, false, false},
        {"double dash ends the options", {"--", "-d"}, {K::End}, "", 0, 0, false, false, false},
        {"argument may start with a dash", {"-t", "-5"}, {K::End}, "", 0, 0, false, false, false},
        {"unknown letter", {"-x"}, {K::Usage}, "", 0, 0, false, false, false},
        {"colon letter", {"-:"}, {K::Usage}, "", 0, 0, false, false, false},
        {"version ends at once", {"-v", "-x"}, {K::Version}, "", 0, 0, false, false, false},
        {"second -h replaces the first", {"-h", "a.h5", "-h", "b.h5"},
         {K::ProjectPath, K::ProjectPath, K::End}, "b.h5", 0, 0, false, false, false},
        {"trailing letters after digits", {"-t", "12x", "-s", "abc"}, {K::End}, "", 0, 12, false,
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = readAll(c.words);
        EXPECT_EQ(o.events, c.events);
        EXPECT_EQ(o.options.projectPath, c.path);
        EXPECT_EQ(o.options.scenarioId, c.scenario);
        EXPECT_EQ(o.options.treeId, c.tree);
        EXPECT_EQ(o.options.list, c.list);
        EXPECT_EQ(o.options.debug, c.debug);
        EXPECT_EQ(o.options.upgrade, c.upgrade);
    }
}

// The usable range ends at 4294967294: zero and the largest 32-bit value, 4294967295, are both
// refused.
TEST(RunnerOptions, IdsAboveThirtyTwoBitsAreInvalidNotTruncated)
{
    EXPECT_EQ(readId("4294967297"), 4294967297ull);
    EXPECT_FALSE(isUsableId(readId("4294967297")));  // low 32 bits would be 1
    EXPECT_FALSE(isUsableId(readId("4294967295")));
    EXPECT_FALSE(isUsableId(readId("0")));
    // This number doesn't fit even in 64 bits, and what readId makes of it must still be refused.
    EXPECT_FALSE(isUsableId(readId("99999999999999999999999")));
    EXPECT_TRUE(isUsableId(readId("4294967294")));
    EXPECT_TRUE(isUsableId(readId("7")));
}
