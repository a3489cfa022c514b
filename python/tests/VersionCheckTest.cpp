/*
 * Checks the release test against a table of version texts, and the refusal message word for word.
 */
#include "python/VersionCheck.h"

#include <gtest/gtest.h>

TEST(VersionCheck, AcceptsOnlyTheReleaseItWasBuiltFor)
{
    // "3.11" ends at the prefix and "3.11+" goes on with a non-digit, so both pass; "3.110.1" goes
    // on with a digit and "3.1" is too short.
    struct Case {
        const char* running;
        bool accepted;
    } cases[] = {
        {"3.11.2 (main, Mar 13 2023, 12:18:29) [GCC 12.2.0]", true},
        {"3.11", true},
        {"3.11+", true},
        {"3.10.12 (main)", false},
        {"3.12.0", false},
        {"3.110.1", false},
        {"3.1", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Names the version text in a failure, as the cases share one EXPECT line.
        SCOPED_TRACE(c.running);
        EXPECT_EQ(pyoldb::versionMatches("3.11", c.running), c.accepted);
    }
}

TEST(VersionCheck, MessageNamesBothVersions)
{
    EXPECT_EQ(pyoldb::versionMismatchMessage("3.11", "3.12.1 (main)"),
              "Python version mismatch: module was compiled for Python 3.11, but the interpreter "
              "version is incompatible: 3.12.1 (main).");
}
