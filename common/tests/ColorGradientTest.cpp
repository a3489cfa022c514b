/*
 * Pins the colours that a gradient of evenly spaced stops returns for a position, where 0 is the
 * first stop and 1 the last. The tests share one five-stop ramp from blue to red and also cover
 * positions beyond the ends and gradients with too few stops to interpolate.
 */
#include "common/ColorGradient.h"

#include <gtest/gtest.h>

namespace {

ColorGradient chartRamp()
{
    ColorGradient ramp;
    for (const QColor& c : {QColor(0, 0, 255), QColor(0, 255, 255), QColor(0, 255, 0), QColor(255, 255, 0),
                            QColor(255, 0, 0)})
        ramp.addColor(c);
    return ramp;
}

}  // namespace

TEST(ColorGradient, InterpolatesBetweenEvenlySpacedStops)
{
    struct Case {
        double x;
        QColor expected;
    };
    // Five stops make four segments of 0.25. Position 0.125 is half way from blue to cyan: green
    // is 127.5 and is cut to 127, not rounded to 128.
    const Case cases[] = {
        {0.0, QColor(0, 0, 255)},     {0.125, QColor(0, 127, 255)}, {0.25, QColor(0, 255, 255)},
        {0.5, QColor(0, 255, 0)},     {0.875, QColor(255, 127, 0)}, {1.0, QColor(255, 0, 0)},
    };
    const ColorGradient ramp = chartRamp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(ramp.colorAt(c.x), c.expected);
        EXPECT_EQ(ramp.colorAt(c.x).alpha(), 255);
    }
}

TEST(ColorGradient, PositionsOutsideTheRampWrapPast255)
{
    const ColorGradient ramp = chartRamp();
    // Green at -0.1 extrapolates to -102; read unsigned it is 2^32 - 102, whose
    // remainder after 255 is 154 (2^32 leaves 1).
    EXPECT_EQ(ramp.colorAt(-0.1), QColor(0, 154, 255));
    // Past red, green runs to -255, which wraps to 1.
    EXPECT_EQ(ramp.colorAt(1.25), QColor(255, 1, 0));
}

TEST(ColorGradient, FewerThanTwoStopsNeverReadOutside)
{
    ColorGradient ramp;
    // With no stops there is no colour to give, so callers must expect an invalid QColor.
    EXPECT_FALSE(ramp.colorAt(0.5).isValid());
    ramp.addColor(QColor(10, 20, 30));
    EXPECT_EQ(ramp.colorAt(0.5), QColor(10, 20, 30));
    // A single stop answers for every position tried, without the wrapping seen on a longer ramp.
    EXPECT_EQ(ramp.colorAt(-3.0), QColor(10, 20, 30));
}
