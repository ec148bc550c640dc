/*
 * Checks lerpClamped with a table: a blend of 0.25 between 10 and 20 gives 12.5, while -3 and 7
 * stop at the ends, 10 and 20.
 */
#include "Foundation/Interpolation.h"

#include <gtest/gtest.h>

TEST(InterpolationTest, LerpClampedKeepsTheBlendBetweenItsEnds)
{
    struct Case
    {
        float a, b, t, expected;
    };
    const Case cases[] = {
        {10.0f, 20.0f, 0.0f, 10.0f}, {10.0f, 20.0f, 0.25f, 12.5f}, {10.0f, 20.0f, 1.0f, 20.0f},
        {10.0f, 20.0f, -3.0f, 10.0f}, {10.0f, 20.0f, 7.0f, 20.0f}, {20.0f, -20.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(lerpClamped(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
    }
}
