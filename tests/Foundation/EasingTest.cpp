/*
 * Compares the easing curves with known values, both through ease(), which picks a curve by its
 * type, and through the direct functions. A curve takes from, to and t and gives the value at t.
 * One table pairs the types with names, functions and expected values; its rows stand in the order
 * of the type numbers, and several tests index it that way. The remaining tests cover names,
 * numbers outside the table, and t outside 0 to 1, where the curve families behave differently.
 */
#include "Foundation/Easing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iterator>
#include <string>

namespace {

struct CurveCase
{
    EasingType type;
    const char* name;
    // The direct function, with parameters in the order from, to, t.
    float (*curve)(float, float, float);
    // Values for from 2, to 10 at t = 0 and t = 1, and for from 0, to 1 at t = 0.5.
    float atZero;
    float atOne;
    // With from 0 and to 1 this is the bare shape of the curve: for EaseInQuad 0.5 * 0.5 = 0.25,
    // and for its mirrored EaseOutQuad 1 - 0.25 = 0.75.
    float atHalf;
};

// The exponential curves do not quite meet their ends. The term 2^(10 * (t - 1)) is 1/1024 at t =
// 0, not 0, so over the range of 8 from 2 to 10 EaseInExponential starts at 2.0078125. The in-out
// curve scales each half by one half and misses by half as much.
constexpr float kMiss = 8.0f / 1024.0f;

// A new row must go at the position of its type's number. In-out curves pass through 0.5 in the
// middle; Back and Elastic leave the 0 to 1 range there, which is why some values are negative or
// above 1.
const CurveCase kCurveCases[] = {
    {EasingType::Linear, "LINEAR", easeLinear, 2, 10, 0.5f},
    {EasingType::EaseInQuad, "EASEINQUAD", easeInQuad, 2, 10, 0.25f},
    {EasingType::EaseOutQuad, "EASEOUTQUAD", easeOutQuad, 2, 10, 0.75f},
    {EasingType::EaseInOutQuad, "EASEINOUTQUAD", easeInOutQuad, 2, 10, 0.5f},
    {EasingType::EaseInCubic, "EASEINCUBIC", easeInCubic, 2, 10, 0.125f},
    {EasingType::EaseOutCubic, "EASEOUTCUBIC", easeOutCubic, 2, 10, 0.875f},
    {EasingType::EaseInOutCubic, "EASEINOUTCUBIC", easeInOutCubic, 2, 10, 0.5f},
    {EasingType::EaseInQuart, "EASEINQUART", easeInQuart, 2, 10, 0.0625f},
    {EasingType::EaseOutQuart, "EASEOUTQUART", easeOutQuart, 2, 10, 0.9375f},
    {EasingType::EaseInOutQuart, "EASEINOUTQUART", easeInOutQuart, 2, 10, 0.5f},
    {EasingType::EaseInQuint, "EASEINQUINT", easeInQuint, 2, 10, 0.03125f},
    {EasingType::EaseOutQuint, "EASEOUTQUINT", easeOutQuint, 2, 10, 0.96875f},
    {EasingType::EaseInOutQuint, "EASEINOUTQUINT", easeInOutQuint, 2, 10, 0.5f},
    {EasingType::EaseInSine, "EASEINSINE", easeInSine, 2, 10, 0.29289322f},
    {EasingType::EaseOutSine, "EASEOUTSINE", easeOutSine, 2, 10, 0.70710678f},
    {EasingType::EaseInOutSine, "EASEINOUTSINE", easeInOutSine, 2, 10, 0.5f},
    {EasingType::EaseInExponential, "EASEINEXPONENTIAL", easeInExponential, 2 + kMiss, 10, 0.03125f},
    {EasingType::EaseOutExponential, "EASEOUTEXPONENTIAL", easeOutExponential, 2, 10 - kMiss, 0.96875f},
    {EasingType::EaseInOutExponential, "EASEINOUTEXPONENTIAL", easeInOutExponential, 2 + kMiss / 2,
     10 - kMiss / 2, 0.5f},
    {EasingType::EaseInCircle, "EASEINCIRCLE", easeInCircle, 2, 10, 0.13397460f},
    {EasingType::EaseOutCircle, "EASEOUTCIRCLE", easeOutCircle, 2, 10, 0.86602540f},
    {EasingType::EaseInOutCircle, "EASEINOUTCIRCLE", easeInOutCircle, 2, 10, 0.5f},
    {EasingType::EaseInElastic, "EASEINELASTIC", easeInElastic, 2, 10, -0.015625f},
    {EasingType::EaseOutElastic, "EASEOUTELASTIC", easeOutElastic, 2, 10, 1.015625f},
    {EasingType::EaseInOutElastic, "EASEINOUTELASTIC", easeInOutElastic, 2, 10, 0.5f},
    {EasingType::EaseInBack, "EASEINBACK", easeInBack, 2, 10, -0.0876975f},
    {EasingType::EaseOutBack, "EASEOUTBACK", easeOutBack, 2, 10, 1.0876975f},
    {EasingType::EaseInOutBack, "EASEINOUTBACK", easeInOutBack, 2, 10, 0.5f},
    {EasingType::EaseInBounce, "EASEINBOUNCE", easeInBounce, 2, 10, 0.234375f},
    {EasingType::EaseOutBounce, "EASEOUTBOUNCE", easeOutBounce, 2, 10, 0.765625f},
    {EasingType::EaseInOutBounce, "EASEINOUTBOUNCE", easeInOutBounce, 2, 10, 0.5f},
};

TEST(Easing, EveryCurveAtItsEndsAndMiddle)
{
    // Guards the indexing below: a type without a row would read past the end of the table.
    ASSERT_EQ(std::size(kCurveCases), static_cast<size_t>(kEasingTypeCount));
    for (int i = 0; i < kEasingTypeCount; ++i) {
        const CurveCase& c = kCurveCases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(c.type), i);
        EXPECT_NEAR(ease(c.type, 2.0f, 10.0f, 0.0f), c.atZero, 1e-5f);
        EXPECT_NEAR(ease(c.type, 2.0f, 10.0f, 1.0f), c.atOne, 1e-5f);
        EXPECT_NEAR(ease(c.type, 0.0f, 1.0f, 0.5f), c.atHalf, 1e-6f);
        // Exact equality is meant: ease() must give the same result as the direct function, not a
        // close one. t = 0.3 is a point the table does not cover.
        EXPECT_EQ(c.curve(0.0f, 1.0f, 0.3f), ease(c.type, 0.0f, 1.0f, 0.3f)) << "the direct function";
    }
}

// In-out curves run the in curve at double speed and half height, then its mirror image: for
// easeInOutQuad at 0.25, 0.5 * 0.5 / 2 = 0.125, and at 0.75, 1 - 0.125 = 0.875. easeInOutBack is
// not simply that: half of easeInBack at 0.5 would be about -0.044, but its stronger overshoot
// gives about -0.0997. The four easeOutBounce values of t fall one in each piece of the curve,
// which changes at 1/2.75, 2/2.75 and 2.5/2.75. At 0.2 the first piece gives 7.5625 * 0.04 =
// 0.3025.
TEST(Easing, SpotValuesOfTheTwoHalvedAndSegmentedCurves)
{
    struct Case
    {
        const char* name;
        float (*curve)(float, float, float);
        float t;
        float expected;
    };
    const Case cases[] = {
        {"easeInOutQuad 0.25", easeInOutQuad, 0.25f, 0.125f},
        {"easeInOutQuad 0.75", easeInOutQuad, 0.75f, 0.875f},
        {"easeInOutCubic 0.25", easeInOutCubic, 0.25f, 0.0625f},
        {"easeInOutQuart 0.75", easeInOutQuart, 0.75f, 0.96875f},
        {"easeInOutQuint 0.25", easeInOutQuint, 0.25f, 0.015625f},
        {"easeInOutSine 0.25", easeInOutSine, 0.25f, 0.14644661f},
        {"easeInOutExponential 0.25", easeInOutExponential, 0.25f, 0.015625f},
        {"easeInOutCircle 0.25", easeInOutCircle, 0.25f, 0.066987298f},
        {"easeInOutElastic 0.25", easeInOutElastic, 0.25f, -0.0078125f},
        {"easeInOutBack 0.25", easeInOutBack, 0.25f, -0.099681836f},
        {"easeOutBounce 0.2", easeOutBounce, 0.2f, 0.3025f},
        {"easeOutBounce 0.6", easeOutBounce, 0.6f, 0.7725f},
        {"easeOutBounce 0.8", easeOutBounce, 0.8f, 0.94f},
        {"easeOutBounce 0.95", easeOutBounce, 0.95f, 0.98453125f},
        {"easeInOutBounce 0.25", easeInOutBounce, 0.25f, 0.1171875f},
        {"easeInOutBounce 0.75", easeInOutBounce, 0.75f, 0.8828125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.curve(0.0f, 1.0f, c.t), c.expected, 1e-6f);
    }
}

// Case is ignored, but otherwise the whole name must match: a space at either end is enough to
// miss. An unknown or empty name gives Linear, so a caller cannot tell a misspelt name from
// "LINEAR" by the result.
TEST(Easing, NamesMapToTheirNumbers)
{
    for (const CurveCase& c : kCurveCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(easingTypeFromName(c.name), c.type);
        EXPECT_EQ(easingTypeName(c.type), c.name);
        std::string lower = c.name;
        for (char& ch : lower) {
            // std::tolower is undefined for negative values other than EOF, and char may be
            // signed, hence the cast to unsigned char first.
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        EXPECT_EQ(easingTypeFromName(lower), c.type);
    }
    EXPECT_EQ(easingTypeFromName("easeOutBounce"), EasingType::EaseOutBounce);
    EXPECT_EQ(easingTypeFromName("easeOutBouncy"), EasingType::Linear);
    EXPECT_EQ(easingTypeFromName(""), EasingType::Linear);
    EXPECT_EQ(easingTypeFromName(" LINEAR"), EasingType::Linear);
    EXPECT_EQ(easingTypeFromName("EASEINQUAD "), EasingType::Linear);
}

// Valid numbers are 0 to 30. Outside them the result is 0 whatever from and to are: with 5 and 6
// it is neither 5 nor the 5.5 that a fallback to Linear would give.
TEST(Easing, NumbersOutsideTheTableGiveZero)
{
    EXPECT_EQ(ease(static_cast<EasingType>(31), 0.0f, 1.0f, 0.5f), 0.0f);
    EXPECT_EQ(ease(static_cast<EasingType>(-1), 5.0f, 6.0f, 0.5f), 0.0f);
    EXPECT_EQ(easingTypeName(static_cast<EasingType>(31)), "");
}

// The loop relies on the type order, in which Linear up to EaseInOutExponential come first. The
// end held is the curve's own value there, so EaseInExponential stays at 2 + kMiss below 0, not at
// 2.
TEST(Easing, ClampedCurvesHoldTheirEndsBeyondTheUnitRange)
{
    for (int i = 0; i <= static_cast<int>(EasingType::EaseInOutExponential); ++i) {
        const CurveCase& c = kCurveCases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ease(c.type, 2.0f, 10.0f, -0.5f), ease(c.type, 2.0f, 10.0f, 0.0f));
        EXPECT_EQ(ease(c.type, 2.0f, 10.0f, 1.5f), ease(c.type, 2.0f, 10.0f, 1.0f));
    }
}

TEST(Easing, BackAndElasticCurvesOvershoot)
{
    EXPECT_LT(easeInBack(0.0f, 1.0f, 0.3f), 0.0f);
    EXPECT_GT(easeOutBack(0.0f, 1.0f, 0.7f), 1.0f);
    EXPECT_GT(easeOutBack(0.0f, 1.0f, 1.2f), 1.0f) << "t is not clamped";
    EXPECT_GT(easeOutElastic(0.0f, 1.0f, 0.2f), 1.0f);
    EXPECT_LT(easeInElastic(0.0f, 1.0f, 0.8f), 0.0f);
    // With from equal to to there is no range to swing over, so the result must be exactly 3 even
    // for t outside 0 to 1. The step 0.0625 is exact in binary, so the loop meets 0, 1 and 1.5
    // exactly.
    for (float t = -0.5f; t <= 1.5f; t += 0.0625f) {
        SCOPED_TRACE(testing::Message() << "t " << t);
        EXPECT_EQ(easeInElastic(3.0f, 3.0f, t), 3.0f);
    }
}

// A circle curve takes the root of 1 - t * t, which is negative beyond the circle: at t = 1.5 it
// is -1.25, and a plain sqrt would give NaN. NaN equals nothing, so the two exact checks would
// fail on it.
TEST(Easing, CircleCurvesStayFiniteOutsideTheCircle)
{
    EXPECT_EQ(easeInCircle(0.0f, 1.0f, 1.5f), 1.0f);
    EXPECT_EQ(easeOutCircle(0.0f, 1.0f, -0.5f), 0.0f);
    EXPECT_TRUE(std::isfinite(easeInOutCircle(0.0f, 1.0f, 2.0f)));
}

} // namespace
