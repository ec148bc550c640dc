/*
 * Checks the splitting of an affine matrix into translation, sign, rotation, stretch rotation and
 * stretch factors, mainly by multiplying the parts back together. A test takes a matrix from
 * fromRows or from random parts, passes it to decomposeAffine, and hands the result to
 * expectRecomposes, which rebuilds a matrix through recompose and compares it with the input.
 * Known parts, determinants and step counts are tested as well, since different parts can give the
 * same product. Input without a useful answer is held to the step limit and to a sign of 1 or -1.
 */
#include "collada/import14/PMatrixDecomposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace Ruviv;

struct Mat3
{
    // The zeros matter: multiply adds into a fresh matrix, and recompose fills only the diagonal
    // of one.
    double m[3][3] = {};
};

// Expects a unit quaternion; other lengths do not in general give a rotation. With z = w =
// 0.70710677 and x = y = 0, entry 0,0 is 1 - 2 * 0.5 = 0, entry 0,1 is -1 and entry 1,0 is 1: a
// quarter turn about z for column vectors.
Mat3 rotationOf(const PDecompositionQuat& q)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    Mat3 r;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - z * w);
    r.m[0][2] = 2 * (x * z + y * w);
    r.m[1][0] = 2 * (x * y + z * w);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - x * w);
    r.m[2][0] = 2 * (x * z - y * w);
    r.m[2][1] = 2 * (y * z + x * w);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

Mat3 multiply(const Mat3& a, const Mat3& b)
{
    Mat3 p;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 3; ++i) {
                p.m[r][c] += a.m[r][i] * b.m[i][c];
            }
        }
    }
    return p;
}

Mat3 transpose(const Mat3& a)
{
    Mat3 t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t.m[r][c] = a.m[c][r];
        }
    }
    return t;
}

// T F R U K U^T from the parts, as a row-after-row matrix.
PDecompositionMatrix recompose(const PAffineParts& parts)
{
    Mat3 k;
    for (int i = 0; i < 3; ++i) {
        k.m[i][i] = parts.k[i];
    }
    const Mat3 u = rotationOf(parts.u);
    const Mat3 linear = multiply(rotationOf(parts.q), multiply(u, multiply(k, transpose(u))));
    PDecompositionMatrix out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[r][c] = static_cast<float>(parts.f * linear.m[r][c]);
        }
        out.m[r][3] = parts.t[r];
    }
    return out;
}

double quatLength(const PDecompositionQuat& q)
{
    return std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
}

// Covers the translation column too. The two length checks keep their own tolerance, whatever the
// caller passes for the entries.
void expectRecomposes(const PDecompositionMatrix& a, const PAffineParts& parts, double tolerance)
{
    const PDecompositionMatrix b = recompose(parts);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(b.m[r][c], a.m[r][c], tolerance) << "entry " << r << "," << c;
        }
    }
    EXPECT_NEAR(quatLength(parts.q), 1.0, 1e-5);
    EXPECT_NEAR(quatLength(parts.u), 1.0, 1e-5);
}

// Takes twelve values, row after row, each fourth one being a translation. The list must hold at
// least twelve, as the iterator is not checked. The bottom row keeps what PDecompositionMatrix
// starts with.
PDecompositionMatrix fromRows(std::initializer_list<float> values)
{
    PDecompositionMatrix a;
    auto it = values.begin();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            a.m[r][c] = *it++;
        }
    }
    return a;
}

struct KnownCase
{
    const char* what;
    PDecompositionMatrix a;
    float t[3];
    PDecompositionQuat q;
    float k[3];
    float f;
    // 0 when the step count is not the question.
    uint32_t iterations;
};

TEST(MatrixDecomposition, KnownMatricesGiveTheirParts)
{
    // The mirror in x shows how the sign is split off: diag(-1, 1, 1) is -1 times diag(1, -1, -1),
    // and the latter is a half turn about x. So q is (1, 0, 0, 0), f is -1 and the factors stay
    // positive.
    const KnownCase cases[] = {
        {"identity", PDecompositionMatrix{}, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, 1.0f, 0},
        {"scale 2 with a translation",
         fromRows({2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3}),
         {1, 2, 3},
         {0, 0, 0, 1},
         {2, 2, 2},
         1.0f,
         0},
        {"mirror in x",
         fromRows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
         {0, 0, 0},
         {1, 0, 0, 0},
         {1, 1, 1},
         -1.0f,
         0},
        {"a quarter turn about z",
         fromRows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}),
         {0, 0, 0},
         {0, 0, 0.70710677f, 0.70710677f},
         {1, 1, 1},
         1.0f,
         0},
        {"rank 2: a zero column",
         fromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}),
         {0, 0, 0},
         {0, 0, 0, 1},
         {1, 1, 0},
         1.0f,
         1},
    };
    for (const KnownCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t iterations = 0;
        const PAffineParts parts = decomposeAffine(c.a, &iterations);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(parts.t[i], c.t[i], 1e-6);
        }
        EXPECT_EQ(parts.t[3], 0.0f);
        // A rotation and its negation are the same turn.
        const double sign = (double(parts.q.x) * c.q.x + double(parts.q.y) * c.q.y +
                             double(parts.q.z) * c.q.z + double(parts.q.w) * c.q.w) < 0
                                ? -1.0
                                : 1.0;
        EXPECT_NEAR(sign * parts.q.x, c.q.x, 1e-6);
        EXPECT_NEAR(sign * parts.q.y, c.q.y, 1e-6);
        EXPECT_NEAR(sign * parts.q.z, c.q.z, 1e-6);
        EXPECT_NEAR(sign * parts.q.w, c.q.w, 1e-6);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(parts.k[i], c.k[i], 1e-6) << "factor " << i;
        }
        EXPECT_EQ(parts.k[3], 1.0f);
        EXPECT_EQ(parts.f, c.f);
        if (c.iterations != 0) {
            EXPECT_EQ(iterations, c.iterations);
        }
        expectRecomposes(c.a, parts, 1e-6);
    }
}

TEST(MatrixDecomposition, IdentityKeepsTheStretchRotationAtTheIdentity)
{
    // With three equal factors each choice of U gives the same U K U^T, so recomposing could not
    // show a stray U. The exact comparison pins it to the identity.
    const PAffineParts parts = decomposeAffine(PDecompositionMatrix{});
    EXPECT_EQ(parts.u.x, 0.0f);
    EXPECT_EQ(parts.u.y, 0.0f);
    EXPECT_EQ(parts.u.z, 0.0f);
    EXPECT_EQ(parts.u.w, 1.0f);
}

TEST(MatrixDecomposition, RankTwoEndsInTheFirstStepWithAZeroDeterminant)
{
    PDecompositionMatrix q;
    PDecompositionMatrix s;
    uint32_t iterations = 0;
    // The middle row is zero while (2, 0, 0) and (0, 1, 3) are independent, so the rank is exactly
    // 2. polarDecompose is called directly because the determinant is its return value.
    const float det = polarDecompose(fromRows({2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 0}), q, s, &iterations);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(iterations, 1u);
}

TEST(MatrixDecomposition, RankOneAndZeroMatricesGiveARotation)
{
    // The third matrix has rank 1, as its rows are multiples of (1, 2, 3). Such input does not fix
    // the rotation, so the test asks just for unit length and the right product.
    const PDecompositionMatrix cases[] = {
        fromRows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        fromRows({0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}),
        fromRows({1, 2, 3, 0, 2, 4, 6, 0, -1, -2, -3, 0}),
    };
    for (const PDecompositionMatrix& a : cases) {
        const PAffineParts parts = decomposeAffine(a);
        EXPECT_NEAR(quatLength(parts.q), 1.0, 1e-5);
        expectRecomposes(a, parts, 1e-5);
    }
}

// Translation, rotation and scale with a fixed seed: distinct factors, two equal, all equal, and
// some mirrored, so every branch of the stretch-rotation choice is taken.
TEST(MatrixDecomposition, RandomTransformsRecompose)
{
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> offset(-10.0f, 10.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> factor(0.25f, 4.0f);
    uint32_t mirrored = 0;
    for (int n = 0; n < 1000; ++n) {
        SCOPED_TRACE(testing::Message() << "matrix " << n);
        PDecompositionQuat rotation{unit(random), unit(random), unit(random), unit(random)};
        const double length = quatLength(rotation);
        rotation = {static_cast<float>(rotation.x / length), static_cast<float>(rotation.y / length),
                    static_cast<float>(rotation.z / length), static_cast<float>(rotation.w / length)};
        float scale[3] = {factor(random), factor(random), factor(random)};
        // The remainder picks the case: 0 keeps the drawn factors, 1 makes two equal, 2 all three,
        // and 3 negates one. There n % 3 moves the negated axis along: 0 for n = 3, 1 for 7, 2 for
        // 11.
        switch (n % 4) {
        case 1:
            scale[2] = scale[0];
            break;
        case 2:
            scale[1] = scale[2] = scale[0];
            break;
        case 3:
            scale[n % 3] = -scale[n % 3];
            break;
        default:
            break;
        }
        const Mat3 r = rotationOf(rotation);
        PDecompositionMatrix a;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                a.m[row][col] = static_cast<float>(r.m[row][col] * scale[col]);
            }
            a.m[row][3] = offset(random);
        }
        uint32_t iterations = 0;
        const PAffineParts parts = decomposeAffine(a, &iterations);
        // Strictly below the limit, so the iteration must have settled and not merely been cut
        // off.
        EXPECT_LT(iterations, kPolarDecomposeMaxIterations);
        // One negated factor makes the determinant negative. That sign moves into f, and the
        // factors come back positive.
        EXPECT_EQ(parts.f, n % 4 == 3 ? -1.0f : 1.0f);
        mirrored += parts.f < 0 ? 1 : 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(parts.k[i], 0.0f);
        }
        expectRecomposes(a, parts, 1e-5);
    }
    EXPECT_EQ(mirrored, 250u);
}

TEST(MatrixDecomposition, NonFiniteMatricesEndWithinTheStepLimit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Besides NaN and infinity there are finite entries near the ends of the float range: the
    // square of 1e30 overflows a float, and that of 1e-30 vanishes to 0.
    const PDecompositionMatrix cases[] = {
        fromRows({nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
        fromRows({nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan}),
        fromRows({inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}),
        fromRows({inf, -inf, 0, 0, 0, inf, 0, 0, 0, 0, -inf, 0}),
        fromRows({1e30f, 1e30f, 0, 0, -1e30f, 1e30f, 0, 0, 0, 0, 1e30f, 0}),
        fromRows({1e-30f, 0, 0, 0, 0, 1e-30f, 0, 0, 0, 0, 1e-30f, 0}),
    };
    for (const PDecompositionMatrix& a : cases) {
        SCOPED_TRACE(testing::Message() << "first entry " << a.m[0][0]);
        uint32_t iterations = 0;
        const PAffineParts parts = decomposeAffine(a, &iterations);
        // The count starts at 0, so at least one step proves that it was written.
        EXPECT_GE(iterations, 1u);
        EXPECT_LE(iterations, kPolarDecomposeMaxIterations);
        EXPECT_TRUE(parts.f == 1.0f || parts.f == -1.0f);
    }
}

} // namespace
