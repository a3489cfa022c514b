/*
 * Compares the exact text a progress bar writes to a string stream as its share grows, passes the
 * end, restarts under an info text or isn't a number.
 */
#include "runner/ProgressBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace runner;

namespace {
// The scale is 51 characters wide, both end marks included, which is why a full bar has 51 stars
// and half a bar 26.
const std::string kHead =
    "\n0%   10   20   30   40   50   60   70   80   90   100%\n"
    "|----|----|----|----|----|----|----|----|----|----|\n";
}

TEST(ProgressBar, FullRunPrintsFiftyOneStarsAndALineEnd)
{
    std::ostringstream out;
    ProgressBar bar(out);
    bar.setShare(0.5);
    const std::string half = out.str();
    EXPECT_EQ(half, kHead + std::string(26, '*'));
    bar.setShare(1.0);
    EXPECT_EQ(out.str(), kHead + std::string(51, '*') + "\n");
    bar.setShare(1.5);  // never past the full bar
    EXPECT_EQ(out.str(), kHead + std::string(51, '*') + "\n");
}

TEST(ProgressBar, StepByStepEqualsOneJump)
{
    std::ostringstream a, b;
    ProgressBar stepped(a), jumped(b);
    // With 100 steps for 51 stars, some steps must add none.
    for (int i = 1; i <= 100; ++i)
        stepped.setShare(i / 100.0);
    jumped.setShare(1.0);
    EXPECT_EQ(a.str(), b.str());
}

TEST(ProgressBar, InfoTextStartsAFreshBar)
{
    std::ostringstream out;
    ProgressBar bar(out);
    bar.setShare(0.3);
    // Emptying the stream leaves only what showInfo writes for the comparison.
    out.str("");
    bar.showInfo("Scheduling");
    EXPECT_EQ(out.str(), "\nScheduling\n" + kHead);
    EXPECT_EQ(bar.count(), 0u);
    bar.setShare(0.01);
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '*'), 1);
}

TEST(ProgressBar, NaNShareDrawsNothing)
{
    std::ostringstream out;
    ProgressBar bar(out);
    bar.setShare(std::nan(""));
    EXPECT_EQ(out.str(), kHead);
}
