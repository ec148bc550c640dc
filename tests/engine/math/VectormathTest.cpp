/*
 * Checks the vector, matrix, quaternion and transform types against hand-worked values and against
 * one another. The expectNear overloads compare component by component within a tolerance, and
 * randomAffineMatrices supplies repeatable input for the product and inverse tests. Matrices are
 * stored by columns and multiply column vectors from the left, so in a product the rightmost
 * factor acts first.
 */
#include "math/Vectormath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace Vectormath::Aos;

constexpr float kPi = 3.14159265f;

void expectNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

void expectNear(const Matrix4& actual, const Matrix4& expected, float tolerance)
{
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.getElem(col, row), expected.getElem(col, row), tolerance)
                << "column " << col << " row " << row;
        }
    }
}

// Both sides are widened with the same zero translation, so the added elements are equal and just
// the nine original ones can differ.
void expectNear(const Matrix3& actual, const Matrix3& expected, float tolerance)
{
    expectNear(Matrix4(actual, Vector3(0.0f)), Matrix4(expected, Vector3(0.0f)), tolerance);
}

// Affine matrices with a random rotation, a per-axis scale of 0.5 to 2 with random signs and a
// translation within ±100, from a fixed seed so a failure repeats.
std::vector<Matrix4> randomAffineMatrices(int count)
{
    std::mt19937 engine(20240611u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> magnitude(0.5f, 2.0f);
    std::vector<Matrix4> result;
    while (static_cast<int>(result.size()) < count) {
        const Vector3 axis(unit(engine), unit(engine), unit(engine));
        // A very short axis loses precision when normalised, and a zero one gives no finite
        // result. The loop counts finished matrices, so a skipped axis is drawn again and the
        // result still has `count` entries.
        if (lengthSqr(axis) < 0.01f) {
            continue;
        }
        const float angle = unit(engine) * kPi;
        Vector3 s(magnitude(engine), magnitude(engine), magnitude(engine));
        for (int i = 0; i < 3; ++i) {
            // Negative factors bring in mirrored matrices, whose determinant is below zero.
            s[i] *= unit(engine) < 0.0f ? -1.0f : 1.0f;
        }
        const Vector3 t = Vector3(unit(engine), unit(engine), unit(engine)) * 100.0f;
        // Applied to a point from right to left: scale, then rotation, then translation.
        result.push_back(Matrix4::translation(t) * Matrix4::rotation(angle, normalize(axis)) *
                         Matrix4::scale(s));
    }
    return result;
}

// The arguments are columns, not rows. With 10 instead of 9 in the third column the linear part
// has determinant −3; with 9 it would be 0.
const Matrix4 kSample(Vector4(1.0f, 2.0f, 3.0f, 0.0f), Vector4(4.0f, 5.0f, 6.0f, 0.0f),
                      Vector4(7.0f, 8.0f, 10.0f, 0.0f), Vector4(11.0f, 12.0f, 13.0f, 1.0f));

TEST(Vectormath, Vector4TakesWZeroFromVectorsAndOneFromPoints)
{
    const Vector4 fromVector(Vector3(1.0f, 2.0f, 3.0f));
    const Vector4 fromPoint(Point3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(fromVector.getW(), 0.0f);
    EXPECT_EQ(fromPoint.getW(), 1.0f);
    EXPECT_TRUE(fromVector.getXYZ().equals(Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(fromPoint.getXYZ().equals(Vector3(1.0f, 2.0f, 3.0f)));
}

// Runs the same inputs through Matrix4, Vector4 and Transform3, which must agree. For (1, −1, 2)
// the x component is 1 − 4 + 14 = 11 as a vector, and the translation makes it 22 as a point.
TEST(Vectormath, PointsTakeTheTranslationAndVectorsDoNot)
{
    struct Case
    {
        const char* name;
        Vector3 input;
        Vector3 asVector;
        Vector3 asPoint;
    };
    // The sample's linear columns are (1,2,3), (4,5,6), (7,8,10); its translation (11,12,13).
    const Case cases[] = {
        {"origin", Vector3(0.0f), Vector3(0.0f), Vector3(11.0f, 12.0f, 13.0f)},
        {"x axis", Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f), Vector3(12.0f, 14.0f, 16.0f)},
        {"mixed", Vector3(1.0f, -1.0f, 2.0f), Vector3(11.0f, 13.0f, 17.0f), Vector3(22.0f, 25.0f, 30.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE((kSample * c.input).equals(c.asVector));
        EXPECT_TRUE(Vector3(kSample * Point3(c.input)).equals(c.asPoint));
        EXPECT_TRUE((kSample * Vector4(c.input)).getXYZ().equals(c.asVector));
        EXPECT_TRUE((kSample * Vector4(Point3(c.input))).getXYZ().equals(c.asPoint));
        EXPECT_TRUE((Transform3(kSample) * c.input).equals(c.asVector));
        EXPECT_TRUE(Vector3(Transform3(kSample) * Point3(c.input)).equals(c.asPoint));
    }
}

TEST(Vectormath, TranslationAccessorsUseColumnThree)
{
    Matrix4 m = Matrix4::identity();
    // An unusual w is put in first, so that a setTranslation that wrote the whole column would be
    // noticed.
    m.setCol3(Vector4(0.0f, 0.0f, 0.0f, 7.0f));
    m.setTranslation(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(m.getTranslation().equals(Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(m.getCol3().getW(), 7.0f) << "setTranslation leaves w alone";
    EXPECT_TRUE(Matrix4::scale(Vector3(2.0f, 3.0f, 4.0f)).getRow(3).equals(Vector4(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(Matrix4::scale(Vector3(2.0f, 3.0f, 4.0f)).getElem(2, 2), 4.0f);

    Transform3 t = Transform3::identity();
    // The setters return the transform itself, which allows the chaining.
    t.setCol0(Vector3(1.0f, 2.0f, 3.0f)).setCol1(Vector3(4.0f, 5.0f, 6.0f));
    t.setCol2(Vector3(7.0f, 8.0f, 9.0f)).setCol3(Vector3(10.0f, 11.0f, 12.0f));
    const Vector3 columns[] = {Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f),
                               Vector3(7.0f, 8.0f, 9.0f), Vector3(10.0f, 11.0f, 12.0f)};
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(t.getCol(column).equals(columns[column]));
    }
    EXPECT_TRUE(t.getTranslation().equals(columns[3]));
}

TEST(Vectormath, AffineProductMatchesTheFullProductWithAnExactBottomRow)
{
    const std::vector<Matrix4> matrices = randomAffineMatrices(16);
    // Pairs of neighbours: 16 matrices give 15 products. Writing i + 1 on the left avoids an
    // unsigned wrap-around if the list were empty.
    for (size_t i = 0; i + 1 < matrices.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pair " << i);
        const Matrix4 affine = Matrix4::affineMultiply(matrices[i], matrices[i + 1]);
        // The tolerance is wider than elsewhere because translations of up to 100 are scaled and
        // rotated, which magnifies float rounding.
        expectNear(affine, matrices[i] * matrices[i + 1], 1e-3f);
        EXPECT_TRUE(affine.getRow(3).equals(Vector4(0.0f, 0.0f, 0.0f, 1.0f)));
    }
}

TEST(Vectormath, InverseTimesMatrixIsIdentityOverRandomAffineMatrices)
{
    for (const Matrix4& m : randomAffineMatrices(200)) {
        const Matrix4 affine = affineInverse(m);
        // Both orders are checked, since rounding affects them differently.
        expectNear(affine * m, Matrix4::identity(), 1e-4f);
        expectNear(m * affine, Matrix4::identity(), 1e-4f);
        EXPECT_TRUE(affine.getRow(3).equals(Vector4(0.0f, 0.0f, 0.0f, 1.0f)));

        expectNear(inverse(m) * m, Matrix4::identity(), 1e-4f);
        expectNear(inverse(m.getUpper3x3()) * m.getUpper3x3(), Matrix3::identity(), 1e-5f);
        expectNear(Matrix4(inverse(Transform3(m)) * Transform3(m)), Matrix4::identity(), 1e-4f);
        EXPECT_NEAR(determinant(m) * determinant(inverse(m)), 1.0f, 1e-4f);
        // With a bottom row of (0, 0, 0, 1) the 4x4 determinant equals that of the linear part.
        // Scales from 0.5 to 2 put its size between 0.125 and 8, so the tolerance is relative to
        // it.
        EXPECT_NEAR(determinant(m), determinant(m.getUpper3x3()), 1e-4f * std::fabs(determinant(m)));
        // Stops at the first matrix that fails, so that a broken inverse does not report up to 200
        // times.
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

// orthoInverse is tested on rotation and translation alone: a transposed rotation is its inverse,
// which no longer holds once there is a scale.
TEST(Vectormath, OrthoInverseInvertsRigidTransforms)
{
    const Matrix4 rigid = Matrix4::translation(Vector3(3.0f, -4.0f, 5.0f)) *
                          Matrix4::rotation(0.7f, normalize(Vector3(1.0f, 2.0f, -1.0f)));
    expectNear(orthoInverse(rigid) * rigid, Matrix4::identity(), 1e-5f);
    expectNear(orthoInverse(rigid), affineInverse(rigid), 1e-5f);
}

TEST(Vectormath, RotationsAreRightHanded)
{
    struct Case
    {
        const char* name;
        Matrix3 rotation;
        Vector3 input;
        Vector3 expected;
    };
    // Quarter turns carry one axis exactly onto the next, so a wrong sign would give the opposite
    // axis. The last rows build the same z turn in other ways.
    const Case cases[] = {
        {"x turns y to z", Matrix3::rotationX(kPi / 2), Vector3::yAxis(), Vector3::zAxis()},
        {"y turns z to x", Matrix3::rotationY(kPi / 2), Vector3::zAxis(), Vector3::xAxis()},
        {"z turns x to y", Matrix3::rotationZ(kPi / 2), Vector3::xAxis(), Vector3::yAxis()},
        {"axis z", Matrix3::rotation(kPi / 2, Vector3::zAxis()), Vector3::xAxis(), Vector3::yAxis()},
        {"quaternion z", Matrix3(Quat::rotationZ(kPi / 2)), Vector3::xAxis(), Vector3::yAxis()},
        {"zyx of z only", Matrix3::rotationZYX(Vector3(0.0f, 0.0f, kPi / 2)), Vector3::xAxis(),
         Vector3::yAxis()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.rotation * c.input, c.expected, 1e-6f);
    }
    EXPECT_TRUE(cross(Vector3::xAxis(), Vector3::yAxis()).equals(Vector3::zAxis()));
}

TEST(Vectormath, RotationZYXAppliesXThenYThenZ)
{
    const Vector3 angles(0.3f, -1.1f, 2.0f);
    // The rightmost factor acts first, so this is x, then y, then z.
    const Matrix3 product = Matrix3::rotationZ(angles.getZ()) * Matrix3::rotationY(angles.getY()) *
                            Matrix3::rotationX(angles.getX());
    expectNear(Matrix3::rotationZYX(angles), product, 1e-6f);
}

TEST(Vectormath, QuaternionsAndMatricesAgree)
{
    // Half turns about each axis reach every branch of the matrix-to-quaternion conversion.
    struct Case
    {
        const char* name;
        float angle;
        Vector3 axis;
    };
    const Case cases[] = {
        {"small", 0.4f, normalize(Vector3(1.0f, 2.0f, 3.0f))},
        {"half turn x", kPi, Vector3::xAxis()},
        {"half turn y", kPi, Vector3::yAxis()},
        {"half turn z", kPi, Vector3::zAxis()},
        {"large", 2.9f, normalize(Vector3(-1.0f, 0.5f, 0.2f))},
    };
    const Vector3 probe(0.3f, -2.0f, 1.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quat q = Quat::rotation(c.angle, c.axis);
        const Matrix3 m = Matrix3::rotation(c.angle, c.axis);
        expectNear(Matrix3(q), m, 1e-5f);
        expectNear(rotate(q, probe), m * probe, 1e-5f);
        const Quat back(m);
        // q and −q are the same rotation.
        EXPECT_NEAR(std::fabs(dot(back, q)), 1.0f, 1e-5f);
    }
    const Quat a = Quat::rotation(0.5f, Vector3::xAxis());
    const Quat b = Quat::rotation(-1.2f, normalize(Vector3(0.0f, 1.0f, 1.0f)));
    // Quaternion products must compose in the same order as matrix products.
    expectNear(Matrix3(a * b), Matrix3(a) * Matrix3(b), 1e-5f);
    // The conjugate of a unit quaternion is the inverse rotation, which for a matrix is the
    // transpose.
    expectNear(Matrix3(conj(a)), transpose(Matrix3(a)), 1e-6f);
}

TEST(Vectormath, SlerpHitsBothEndsAndTheMiddleAngle)
{
    const Quat a = Quat::identity();
    const Quat b = Quat::rotationZ(kPi / 2);
    EXPECT_NEAR(dot(slerp(0.0f, a, b), a), 1.0f, 1e-6f);
    EXPECT_NEAR(dot(slerp(1.0f, a, b), b), 1.0f, 1e-6f);
    // Halfway to 90 degrees is 45, which takes the x axis to (cos 45°, sin 45°, 0), or 0.7071
    // twice. In the negated case below, a blend that kept the sign would go the long way and end
    // at −135 degrees.
    expectNear(Matrix3(slerp(0.5f, a, b)) * Vector3::xAxis(), Vector3(0.70710678f, 0.70710678f, 0.0f), 1e-6f);
    // The negated end is the same rotation: the blend takes the short way.
    expectNear(Matrix3(slerp(0.5f, a, -b)) * Vector3::xAxis(), Vector3(0.70710678f, 0.70710678f, 0.0f),
               1e-6f);
}

TEST(Vectormath, LookAtFrameFacesTheTarget)
{
    const Point3 eye(1.0f, 2.0f, 10.0f);
    const Point3 target(-3.0f, 0.0f, 0.0f);
    // The up vector has length 2 on purpose for the check below: the axes must come out with unit
    // length all the same.
    const Matrix4 frame = Matrix4::lookAtFrame(eye, target, Vector3(0.0f, 2.0f, 0.0f));
    const Matrix3 axes = frame.getUpper3x3();
    expectNear(transpose(axes) * axes, Matrix3::identity(), 1e-6f);
    EXPECT_TRUE(frame.getTranslation().equals(Vector3(eye)));
    expectNear(-axes.getCol2(), normalize(target - eye), 1e-6f);
    EXPECT_GT(axes.getCol1().getY(), 0.0f) << "the camera's up stays on the up side";
    // A determinant of 1 rules out a mirrored frame, which the orthogonality check alone would let
    // through.
    EXPECT_NEAR(determinant(axes), 1.0f, 1e-6f);
    // Seen from the camera, the target lies straight ahead on −z.
    const Point3 seen = affineInverse(frame) * target;
    // Eye and target differ by (4, 2, 10), so the target appears at z = −√120, about −10.95.
    expectNear(Vector3(seen), Vector3(0.0f, 0.0f, -dist(eye, target)), 1e-5f);
}

// There is no special case for zero length: the division gives a value that is not finite, so
// callers must check for zero themselves.
TEST(Vectormath, NormalizingTheZeroVectorIsNotFinite)
{
    const Vector3 n = normalize(Vector3(0.0f));
    EXPECT_FALSE(std::isfinite(n.getX()));
    expectNear(normalize(Vector3(3.0f, 0.0f, 4.0f)), Vector3(0.6f, 0.0f, 0.8f), 1e-7f);
}

TEST(Vectormath, ProjectionsMapNearAndFarPlanesToMinusOneAndOne)
{
    const float zNear = 0.5f;
    const float zFar = 200.0f;
    const Matrix4 perspective = Matrix4::perspective(1.0f, 1.5f, zNear, zFar);
    const Matrix4 frustum = Matrix4::frustum(-2.0f, 2.0f, -1.0f, 1.0f, zNear, zFar);
    const Matrix4 orthographic = Matrix4::orthographic(-2.0f, 2.0f, -1.0f, 1.0f, zNear, zFar);
    struct Case
    {
        const char* name;
        // A reference to one of the matrices above, which live as long as the table does.
        const Matrix4& projection;
    };
    const Case cases[] = {{"perspective", perspective}, {"frustum", frustum}, {"orthographic", orthographic}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector4 nearPoint = c.projection * Vector4(Point3(0.1f, 0.1f, -zNear));
        const Vector4 farPoint = c.projection * Vector4(Point3(0.1f, 0.1f, -zFar));
        // Clip z becomes a depth only after division by w. For the orthographic matrix w is 1 and
        // the division changes nothing.
        EXPECT_NEAR(nearPoint.getZ() / nearPoint.getW(), -1.0f, 1e-5f);
        EXPECT_NEAR(farPoint.getZ() / farPoint.getW(), 1.0f, 1e-5f);
    }
    // The first argument is the full vertical angle in radians, so half of it enters the tangent:
    // 1 / tan(0.5) is about 1.830, and divided by the aspect of 1.5 about 1.220 for x.
    EXPECT_NEAR(perspective.getElem(1, 1), 1.0f / std::tan(0.5f), 1e-5f);
    EXPECT_NEAR(perspective.getElem(0, 0), 1.0f / std::tan(0.5f) / 1.5f, 1e-5f);
    // Column 2, row 3 puts −z into w, so w is the distance in front of the camera.
    EXPECT_EQ(perspective.getElem(2, 3), -1.0f);
    // The corner of the near rectangle lands on the corner of clip space.
    const Vector4 corner = frustum * Vector4(Point3(2.0f, 1.0f, -zNear));
    EXPECT_NEAR(corner.getX() / corner.getW(), 1.0f, 1e-6f);
    EXPECT_NEAR(corner.getY() / corner.getW(), 1.0f, 1e-6f);
    // The left bound of −2 maps straight to −1, at any depth and without dividing.
    EXPECT_NEAR((orthographic * Vector4(Point3(-2.0f, 1.0f, -3.0f))).getX(), -1.0f, 1e-6f);
}

} // namespace
