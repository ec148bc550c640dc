/*
 * Compares the table-based sine and the jump, flight and collision formulas with known values. The
 * sine tests look at single angles first, then sweep a range to bound the error against the
 * library sine. The motion tests work through tables of cases, and one of them feeds the result of
 * one formula into another to confirm that they agree.
 */
#include "Foundation/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// As a float this lies just above the exact quarter turn, so rounding toward zero does not fall
// back to the entry before the peak.
constexpr float kHalfPi = 1.5707964f;
// One table step in radians: the largest amount fastSine can round an angle toward zero.
constexpr float kStep = 2.0f * 3.14159265f / kSineTableSize;

// The angle in the middle of table step `index`, so it truncates to that index.
float angleOfStep(double index)
{
    // Dividing turns steps into degrees and then into radians. The half step keeps the angle away
    // from both edges, so narrowing to float cannot move it into a neighbouring step.
    return static_cast<float>((index + 0.5) / kSineStepsPerDegree / kDegreesPerRadian);
}

TEST(FastSine, TableEntriesAtKnownAngles)
{
    initFastSine();
    // A repeated call must leave the table usable.
    initFastSine();
    struct Case
    {
        const char* name;
        float radians;
        float expected;
    };
    const Case cases[] = {
        {"quarter turn", kHalfPi, 1.0f},
        {"negative quarter turn", -kHalfPi, -1.0f},
        {"zero", 0.0f, 0.0f},
        {"small negative angle truncating to 0", -0.001f, 0.0f},
        {"five turns and a quarter", angleOfStep(256 + 5 * kSineTableSize), 1.0f},
        {"minus three turns and a quarter", -angleOfStep(256 + 3 * kSineTableSize), -1.0f},
        {"half turn", angleOfStep(512), 0.0f},
        {"huge angle", 1e30f, 0.0f},
        {"NaN", NAN, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(fastSine(c.radians), c.expected, 1e-6f);
    }
}

TEST(FastSine, StaysWithinOneStepOfTheSine)
{
    float largest = 0.0f;
    // The increment is about a sixteenth of a table step, so the sweep meets angles near the end
    // of a step, where the error is largest.
    for (float x = -20.0f; x <= 20.0f; x += 0.00037f) {
        largest = std::max(largest, std::fabs(fastSine(x) - std::sin(x)));
        // Rounding toward zero treats both signs alike, so the two results match exactly.
        ASSERT_EQ(fastSine(-x), -fastSine(x)) << x;
    }
    EXPECT_LT(largest, kStep);
    EXPECT_GT(largest, kStep / 2.0f) << "the sine is rounded toward zero, not to the nearest step";
}

TEST(MotionFormulas, ValuesOfTheTuningFormulas)
{
    struct Case
    {
        const char* name;
        float actual;
        float expected;
        float tolerance;
    };
    // With height 16.5 and gravity 200 the launch speed is sqrt(2 * 200 * 16.5) = 81.24. Holding
    // for 0.1 lowers it: v * 0.1 + v * v / 400 = 16.5 gives v = 63.67. A tolerance of 0 asks for
    // the exact value.
    const Case cases[] = {
        {"flightTime(10, 20)", flightTime(10.0f, 20.0f), 1.0f, 0.0f},
        {"flightTime(-5, 20)", flightTime(-5.0f, 20.0f), 0.0f, 0.0f},
        {"flightTime(3, 0)", flightTime(3.0f, 0.0f), 0.0f, 0.0f},
        {"launchSpeedForHeight(0, 200)", launchSpeedForHeight(0.0f, 200.0f), 1.0f, 0.0f},
        {"launchSpeedForHeight(16.5, 0)", launchSpeedForHeight(16.5f, 0.0f), 1.0f, 0.0f},
        {"launchSpeedForHeight(16.5, 200)", launchSpeedForHeight(16.5f, 200.0f), 81.24038f, 1e-4f},
        {"jumpSpeedForHeight(16.5, 200, 0)", jumpSpeedForHeight(16.5f, 200.0f, 0.0f), 81.24038f, 1e-3f},
        {"jumpSpeedForHeight(16.5, 200, 0.1)", jumpSpeedForHeight(16.5f, 200.0f, 0.1f), 63.67f, 0.01f},
        {"jumpSpeedForHeight(16.5, 0, 0.1)", jumpSpeedForHeight(16.5f, 0.0f, 0.1f), 0.0f, 0.0f},
        {"heightForSpeed(81.24038, 200)", heightForSpeed(81.24038f, 200.0f), 16.5f, 1e-4f},
        {"heightForSpeed(10, 0)", heightForSpeed(10.0f, 0.0f), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.actual, c.expected, c.tolerance);
    }
}

TEST(MotionFormulas, HeldJumpEndsExactlyAtTheJumpHeight)
{
    struct Case
    {
        float height;
        float gravity;
        float holdTime;
    };
    const Case cases[] = {{16.5f, 200.0f, 0.1f}, {40.0f, 600.0f, 0.05f}, {3.0f, 9.81f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.gravity << " " << c.holdTime);
        const float v = jumpSpeedForHeight(c.height, c.gravity, c.holdTime);
        // Risen v·t while held, then v²/(2g) under gravity.
        EXPECT_NEAR(v * c.holdTime + heightForSpeed(v, c.gravity), c.height, 1e-4f * c.height);
    }
}

TEST(MotionFormulas, OneDimensionalCollisions)
{
    struct Case
    {
        const char* name;
        float u1, u2, m1, m2, e;
        float first, second;
    };
    // In the inelastic row both end at (3 * 1 - 2 * 4) / 5 = -1. Without mass there is nothing to
    // divide by, and both results are 0.
    const Case cases[] = {
        {"elastic, equal masses swap", 3.0f, -2.0f, 5.0f, 5.0f, 1.0f, -2.0f, 3.0f},
        {"inelastic: common velocity", 3.0f, -2.0f, 1.0f, 4.0f, 0.0f, -1.0f, -1.0f},
        {"elastic, light against heavy", 4.0f, 0.0f, 1.0f, 3.0f, 1.0f, -2.0f, 2.0f},
        {"no mass", 4.0f, 2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // NaN equals nothing, so an output left unwritten fails the comparison.
        float first = NAN;
        float second = NAN;
        resolveCollision1D(first, second, c.u1, c.u2, c.m1, c.m2, c.e);
        EXPECT_FLOAT_EQ(first, c.first);
        EXPECT_FLOAT_EQ(second, c.second);
    }
}

} // namespace
