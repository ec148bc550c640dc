/*
 * Pins down the arithmetic of the float and integer vectors and of two scalar helpers, mostly at
 * the edges: zero divisors, NaN, infinities and the limits of int. Integer vectors scale in float
 * and convert back, so the conversion rules tested first also decide the scaling results. The
 * tests share no state and can run in any order.
 */
#include "Foundation/Vector2.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

TEST(Vector2, ArithmeticIsPerComponent)
{
    Vector2 a(1.0f, 2.0f);
    const Vector2 b(3.0f, -4.0f);
    EXPECT_EQ(a + b, Vector2(4.0f, -2.0f));
    EXPECT_EQ(a - b, Vector2(-2.0f, 6.0f));
    EXPECT_EQ(a * 2.0f, Vector2(2.0f, 4.0f));
    EXPECT_EQ(Vector2(1.0f, 1.0f) / 4.0f, Vector2(0.25f, 0.25f));
    // Division multiplies by the float reciprocal: 1/3 rounded first, then the product.
    EXPECT_EQ((Vector2(3.0f, 3.0f) / 3.0f).x, 3.0f * (1.0f / 3.0f));
    EXPECT_EQ(Vector2::mulPerElem(a, b), Vector2(3.0f, -8.0f));
    EXPECT_EQ(Vector2::divPerElem(b, a), Vector2(3.0f, -2.0f));
    EXPECT_EQ(Vector2::splat(2.5f), Vector2(2.5f, 2.5f));
    EXPECT_EQ(b.lengthSqr(), 25.0f);
    EXPECT_EQ(b.length(), 5.0f);
    a += b;
    EXPECT_EQ(a, Vector2(4.0f, -2.0f));
    // Dividing by zero is not caught: the reciprocal is infinite and so is x. Only x is checked,
    // as y is 0 times infinity.
    EXPECT_FALSE(std::isfinite((Vector2(1.0f, 0.0f) / 0.0f).x));
}

TEST(Vector2, InequalitySeesNaNAsDifferent)
{
    EXPECT_FALSE(Vector2(1.0f, 2.0f) != Vector2(1.0f, 2.0f));
    EXPECT_TRUE(Vector2(1.0f, 2.0f) != Vector2(1.0f, 3.0f));
    const Vector2 nan(NAN, 0.0f);
    EXPECT_TRUE(nan != nan);
}

TEST(Vector2, NormalizeReturnsTheLengthAndLeavesZeroAlone)
{
    // A zero vector has no direction; dividing by its length would turn both components into NaN.
    Vector2 zero;
    EXPECT_EQ(zero.normalize(), 0.0f);
    EXPECT_EQ(zero, Vector2(0.0f, 0.0f));
    Vector2 v(3.0f, 4.0f);
    EXPECT_EQ(v.normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
}

TEST(Vector2i, FromVector2TruncatesTowardZeroAndSaturates)
{
    struct Case
    {
        Vector2 input;
        Vector2i expected;
    };
    // A plain cast from float to int is undefined for values out of range and for NaN, so the
    // conversion has to settle them itself: too large or too small goes to the nearest limit, NaN
    // to 0.
    const Case cases[] = {
        {Vector2(-1.7f, 2.9f), Vector2i(-1, 2)},
        {Vector2(-0.5f, 0.5f), Vector2i(0, 0)},
        {Vector2(1e10f, -1e10f), Vector2i(INT_MAX, INT_MIN)},
        {Vector2(NAN, INFINITY), Vector2i(0, INT_MAX)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.input.x << ", " << c.input.y << ")");
        EXPECT_EQ(Vector2i(c.input), c.expected);
    }
}

TEST(Vector2i, ScalesInFloatAndTruncates)
{
    struct Case
    {
        const char* name;
        Vector2i result;
        Vector2i expected;
    };
    // Truncation drops the fraction on both sides of zero: 5 * 0.5 = 2.5 gives 2 and -2.5 gives
    // -2, not -3. Division by zero yields infinities of either sign, which saturate to the limits.
    const Case cases[] = {
        {"(4,6) * 0.5", Vector2i(4, 6) * 0.5f, Vector2i(2, 3)},
        {"(5,-5) * 0.5", Vector2i(5, -5) * 0.5f, Vector2i(2, -2)},
        {"(3,7) * 2.5", Vector2i(3, 7) * 2.5f, Vector2i(7, 17)},
        {"(3,7) * 2", Vector2i(3, 7) * 2, Vector2i(6, 14)},
        {"(9,-9) / 2", Vector2i(9, -9) / 2.0f, Vector2i(4, -4)},
        {"(10,4) / 0.5", Vector2i(10, 4) / 0.5f, Vector2i(20, 8)},
        {"(1,1) / 0", Vector2i(1, -1) / 0.0f, Vector2i(INT_MAX, INT_MIN)},
        {"mulPerElem", Vector2i::mulPerElem(Vector2i(2, -3), Vector2i(5, 7)), Vector2i(10, -21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    EXPECT_EQ(Vector2i(3, 4).lengthSqr(), 25.0f);
    EXPECT_EQ(Vector2i(3, -4).length(), 5.0f);
    // The squares are taken in float; in int the first product would already overflow.
    EXPECT_EQ(Vector2i(INT_MAX, INT_MAX).lengthSqr(), 2.0f * float(INT_MAX) * float(INT_MAX))
        << "no overflow";
}

TEST(Vector2Helpers, PositiveModuloWrapsIntoTheList)
{
    struct Case
    {
        int32_t a;
        int32_t b;
        int32_t expected;
    };
    // The % operator keeps the sign of the dividend, so -6 % 5 is -1 and needs 5 added to give 4.
    // A divisor of zero or below gives 0.
    const Case cases[] = {
        {-1, 5, 4}, {7, 5, 2}, {-5, 5, 0}, {0, 1, 0}, {-6, 5, 4}, {INT_MIN, 7, 5}, {3, 0, 0}, {3, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " mod " << c.b);
        EXPECT_EQ(positiveModulo(c.a, c.b), c.expected);
    }
}

TEST(Vector2Helpers, SignumOfNegativeZeroPositiveAndNaN)
{
    struct Case
    {
        float v;
        int32_t expected;
    };
    // Negative zero and NaN compare neither below nor above zero, so both give 0.
    const Case cases[] = {{-0.5f, -1}, {3.0f, 1}, {0.0f, 0}, {-0.0f, 0}, {NAN, 0}, {-INFINITY, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v);
        EXPECT_EQ(signum(c.v), c.expected);
    }
}

} // namespace
