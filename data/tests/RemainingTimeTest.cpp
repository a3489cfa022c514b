#include "data/RemainingTime.h"

#include <gtest/gtest.h>

namespace {

std::string text(const std::optional<QString>& t)
{
    return t ? t->toStdString() : "<nothing>";
}

}  // namespace

TEST(RemainingTime, TicksAsARunProgresses)
{
    struct Step {
        double percent;
        qint64 elapsed;
        const char* shown;
    };
    // One run, one tick a second.
    const Step steps[] = {
        {-100.0, 0, ""},                              // waiting in the queue
        {0.0, 1, ""},                                 // nothing to extrapolate yet
        {12.5, 100, "Remaining time: 00:11:40"},      // 100 / 12.5 * 87.5 s
        {12.5, 101, "Remaining time: 00:11:47"},      // not whole: recomputed every tick
        {25.0, 200, "Remaining time: 00:10:00"},      // a multiple of 5: reference taken
        {25.0, 201, "Remaining time: 00:09:59"},      // same whole percent: counts down
        {25.0, 202, "Remaining time: 00:09:58"},
        {100.0, 400, "Remaining time: 00:00:00"},
        {100.0, 401, "<nothing>"},                    // finished: nothing more is sent
    };
    RemainingTimeEstimate estimate;
    estimate.start();
    for (const Step& s : steps)
        EXPECT_EQ(text(estimate.tick(s.percent, s.elapsed)), s.shown) << s.percent << " at " << s.elapsed;
}

TEST(RemainingTime, LongRunsAndJumps)
{
    RemainingTimeEstimate estimate;
    estimate.start();
    // 1.5 days left, shown from the start: a long run is no reason to show zero.
    EXPECT_EQ(text(estimate.tick(50.0 / 3.0, 21600)), "Remaining time: 1D  06:00:00");
    estimate.start();
    EXPECT_EQ(text(estimate.tick(10.0, 14400)), "Remaining time: 1D  12:00:00");

    // An estimate more than an hour above the one taken at the last 5 % shows zero.
    estimate.start();
    EXPECT_EQ(text(estimate.tick(4.0, 60)), "Remaining time: 00:24:00");
    EXPECT_EQ(text(estimate.tick(5.0, 60)), "Remaining time: 00:19:00");  // reference 00:24:00
    EXPECT_EQ(text(estimate.tick(6.0, 1800)), "Remaining time: 00:00:00");  // 7:50:00 jumps
    EXPECT_EQ(text(estimate.tick(7.0, 120)), "Remaining time: 00:26:34");
}

// While the progress stays put the count goes back a second a tick, but never past zero:
// from "00:00:00" it used to wrap to "23:59:59", and with nothing known yet it has nothing
// to count down from. With days left, going back from midnight takes one of them.
TEST(RemainingTimeRegression, TheCountBackStopsAtZero)
{
    struct Step {
        double percent;
        qint64 elapsed;
        const char* shown;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"nothing known at 0 %",
         {{0.0, 0, ""}, {0.0, 1, ""}, {0.0, 7, ""}, {0.0, 60, ""}, {2.0, 60, "Remaining time: 00:49:00"}}},
        {"zero left within the first second, then no progress",
         {{0.0, 0, ""}, {0.5, 0, "Remaining time: 00:00:00"}, {0.0, 1, "Remaining time: 00:00:00"},
          {0.0, 7, "Remaining time: 00:00:00"}}},
        {"a whole percent reached at once, then held",
         {{1.0, 0, "Remaining time: 00:00:00"}, {1.0, 1, "Remaining time: 00:00:00"},
          {1.0, 2, "Remaining time: 00:00:00"}, {1.5, 3, "Remaining time: 00:03:17"}}},
        {"two seconds left, held",
         {{50.0, 2, "Remaining time: 00:00:02"}, {50.0, 3, "Remaining time: 00:00:01"},
          {50.0, 4, "Remaining time: 00:00:00"}, {50.0, 5, "Remaining time: 00:00:00"}}},
        {"a day and a second left, held",
         {{50.0, 86401, "Remaining time: 1D  00:00:01"}, {50.0, 86402, "Remaining time: 1D  00:00:00"},
          {50.0, 86403, "Remaining time: 23:59:59"}, {50.0, 86404, "Remaining time: 23:59:58"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemainingTimeEstimate estimate;
        estimate.start();
        for (const Step& s : c.steps)
            EXPECT_EQ(text(estimate.tick(s.percent, s.elapsed)), s.shown) << s.percent << " at " << s.elapsed;
    }
}
