/*
 * Samples a cubic Bézier curve into a list of points with build() and looks up y for a given x
 * with evaluate(), which interpolates linearly between neighbouring points. The samples are
 * compared with a separate computation in double, the lookups with the sampled points themselves.
 * Very small counts and points of equal x are covered last.
 */
#include "Foundation/BezierCurve.h"

#include <gtest/gtest.h>

namespace {

const Vector2 kP0(0.0f, 0.0f);
const Vector2 kP1(0.4f, 0.0f);
const Vector2 kP2(0.6f, 1.0f);
const Vector2 kP3(1.0f, 1.0f);

// The cubic Bézier point in double, as the oracle for the float samples.
Vector2 bezierPoint(double t)
{
    // The four weights add up to 1. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, which puts the
    // curve of the control points above at (0.5, 0.5).
    const double u = 1.0 - t;
    const double w0 = u * u * u;
    const double w1 = 3.0 * u * u * t;
    const double w2 = 3.0 * u * t * t;
    const double w3 = t * t * t;
    return Vector2(static_cast<float>(w0 * kP0.x + w1 * kP1.x + w2 * kP2.x + w3 * kP3.x),
                   static_cast<float>(w0 * kP0.y + w1 * kP1.y + w2 * kP2.y + w3 * kP3.y));
}

TEST(BezierCurve, SamplesRunFromTheFirstToTheLastControlPoint)
{
    BezierCurve curve;
    curve.build(kP0, kP1, kP2, kP3, 20.0f);
    const std::vector<Vector2>& points = curve.getPoints();
    ASSERT_EQ(points.size(), 20u);
    EXPECT_EQ(points.front(), kP0);
    EXPECT_EQ(points.back(), kP3);
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        // Both ends are samples, so 20 points leave 19 equal steps of t.
        const Vector2 expected = bezierPoint(static_cast<double>(i) / 19.0);
        EXPECT_NEAR(points[i].x, expected.x, 1e-6f);
        EXPECT_NEAR(points[i].y, expected.y, 1e-6f);
    }
    // Building again replaces the points.
    curve.build(kP0, kP1, kP2, kP3, 5.0f);
    EXPECT_EQ(curve.getPoints().size(), 5u);
}

TEST(BezierCurve, EvaluateGivesAKnotsOwnValueAndInterpolatesBetween)
{
    BezierCurve curve;
    curve.build(kP0, kP1, kP2, kP3, 20.0f);
    const std::vector<Vector2>& points = curve.getPoints();
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "knot " << i);
        // Compared exactly: at a knot no rounding from the interpolation may show.
        EXPECT_EQ(curve.evaluate(points[i].x), points[i].y);
        if (i > 0) {
            const float midX = (points[i - 1].x + points[i].x) / 2.0f;
            EXPECT_NEAR(curve.evaluate(midX), (points[i - 1].y + points[i].y) / 2.0f, 1e-6f);
        }
    }
    EXPECT_EQ(curve.evaluate(-1.0f), points.front().y);
    EXPECT_EQ(curve.evaluate(2.0f), points.back().y) << "beyond the last knot: its value";
}

TEST(BezierCurve, DegenerateCountsGiveSafeCurves)
{
    BezierCurve curve;
    EXPECT_EQ(curve.evaluate(0.5f), 0.0f) << "no points";
    // A single sample has no step, since count − 1 is 0, and is the first control point.
    curve.build(kP0, kP1, kP2, kP3, 1.0f);
    ASSERT_EQ(curve.getPoints().size(), 1u);
    EXPECT_EQ(curve.getPoints()[0], kP0);
    EXPECT_EQ(curve.evaluate(0.5f), kP0.y);
    // The point of the previous build has to go as well.
    curve.build(kP0, kP1, kP2, kP3, 0.0f);
    EXPECT_TRUE(curve.getPoints().empty());
    // Control points with equal x make knots with no width between them.
    curve.build(Vector2(0.0f, 0.0f), Vector2(0.0f, 1.0f), Vector2(0.0f, 2.0f), Vector2(0.0f, 3.0f), 4.0f);
    EXPECT_TRUE(std::isfinite(curve.evaluate(0.0f)));
    EXPECT_TRUE(std::isfinite(curve.evaluate(1.0f)));
}

} // namespace
