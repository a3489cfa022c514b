/*
 * Drives AsynchronousToolTip by hand, without waiting for real time: a test requests a tip, moves
 * the fake clock and calls showToolTipFinish as the end of a period. Most checks read the recorded
 * texts; the last test goes through QToolTip itself.
 */
#include "common/AsynchronousToolTip.h"

#include "testsupport/QtPrinters.h"

#include <QToolTip>

#include <gtest/gtest.h>

namespace {

/// A tip whose clock and screen the test holds: `now` in milliseconds, and the
/// showings seen so far.
struct ControlledTip {
    ControlledTip()
    {
        // Both lambdas capture this, so a ControlledTip must stay where it was built and not be
        // copied.
        tip.setClock([this] { return now; });
        tip.setOutlet([this](const QPoint& at, const QString& text) {
            EXPECT_EQ(at, position);
            shown << text;
        });
    }
    /// One pacing period ends `ms` after the last.
    void tick(qint64 ms = AsynchronousToolTip::kPeriodMs)
    {
        now += ms;
        tip.showToolTipFinish();
    }
    qint64 now = 1000000;
    const QPoint position{300, 200};
    QStringList shown;
    // Declared last and so destroyed first, while the clock and list its lambdas use still exist.
    AsynchronousToolTip tip;
};

}  // namespace

TEST(AsynchronousToolTip, ShownAgainUntilTwoSecondsHavePassed)
{
    ControlledTip c;
    c.tip.showToolTip(c.position, QStringLiteral("Value too small"));
    EXPECT_TRUE(c.shown.isEmpty()) << "the first showing comes one period later";
    EXPECT_TRUE(c.tip.isActive());

    int ticks = 0;
    // The limit of 100 keeps a sequence that never ends from hanging the test.
    while (c.tip.isActive() && ticks < 100) {
        c.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 40) << "the tick at 2000 ms ends the sequence";
    EXPECT_EQ(c.shown.size(), 39) << "shown at 50, 100, ... 1950 ms";
    EXPECT_EQ(c.shown.first(), "Value too small");
    c.tick();
    EXPECT_EQ(c.shown.size(), 39) << "a stray tick after the end shows nothing";
}

TEST(AsynchronousToolTip, LatePeriodEndsTheSequence)
{
    ControlledTip c;
    c.tip.showToolTip(c.position, QStringLiteral("A"));
    c.tick(60);
    // The clock now stands 2560 ms after the request, so this late period ends the sequence
    // without showing "A" again.
    c.tick(2500);
    EXPECT_EQ(c.shown, QStringList{"A"});
    EXPECT_FALSE(c.tip.isActive());
}

TEST(AsynchronousToolTip, NewRequestRestartsTheTwoSeconds)
{
    ControlledTip c;
    c.tip.showToolTip(c.position, QStringLiteral("A"));
    c.tick(1900);
    c.tip.showToolTip(c.position, QStringLiteral("B"));
    // This is 3850 ms after the first request but only 1950 after the second, so "B" still shows;
    // 50 ms more reaches its limit.
    c.tick(1950);
    EXPECT_TRUE(c.tip.isActive());
    c.tick(50);
    EXPECT_EQ(c.shown, (QStringList{"A", "B"}));
    EXPECT_FALSE(c.tip.isActive());
}

TEST(AsynchronousToolTip, PeriodBeforeAnyRequestShowsNothing)
{
    ControlledTip c;
    c.tick();
    EXPECT_TRUE(c.shown.isEmpty());
    EXPECT_FALSE(c.tip.isActive());
}

TEST(AsynchronousToolTip, ShowsThroughQtToolTips)
{
    // No outlet is set here, so the tip takes its default way to the screen.
    AsynchronousToolTip tip;
    qint64 now = 0;
    tip.setClock([&now] { return now; });
    tip.showToolTip(QPoint(100, 100), QStringLiteral("Check the capacity"));
    now = 50;
    tip.showToolTipFinish();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Check the capacity");
    // The Qt tip is shared by the whole process and would otherwise outlast this test.
    QToolTip::hideText();
}
