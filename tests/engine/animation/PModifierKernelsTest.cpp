/*
 * Checks the computing kernels for transforms, lighting and skinning by calling them directly,
 * without modifier objects. A kernel takes a parameter block, an element count and arrays of
 * stream pointers, so each test prepares the block first. For lighting, the nearest lights are
 * chosen, packed into a block and then used by the diffuse kernel; for skinning, joint matrices
 * become a palette that the skin kernels index. Expected values come from a double-precision
 * product or from small cases worked out by hand.
 */
#include "animation/PModifierKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Ruviv;

// A column-major affine matrix: rotation by `angle` about z, then translation t.
std::vector<float> rotationZ(float angle, float tx, float ty, float tz)
{
    // Each group of four floats is a column, so the translation sits at elements 12 to 14.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1};
}

// Reference: M x (x, y, z, w) in double precision.
void reference(const float* m, const double* p, double* out)
{
    // Row r of column c is at m[4 * c + r]; the full fourth row is used, so this also serves
    // projection matrices.
    for (int r = 0; r < 4; ++r) {
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
    }
}

const PModifierStreamContext kContext{};

// The bottom row of the matrix is (0.25, 0, 0.5, 1), so w is really computed. The first point (1,
// 2, 3) gives (10, 12.5, 21, 2.75).
TEST(PModifierTransform, Point3AndPoint4MatchAReferenceProduct)
{
    const float m[16] = {2, 0.5f, 0, 0.25f, 0, 3, 1, 0, 1, 0, 4, 0.5f, 5, 6, 7, 1};
    const float points3[] = {1, 2, 3, -4, 0.5f, 8, 0, 0, 0, 9, -9, 1.5f, 3, 3, 3};
    // Five elements leave one over after a group of four, which exercises the tail as well.
    const uint32_t count = 5;
    // Exactly the elements, no padding: a read past the end would show under the sanitizer.
    std::vector<float> in3(points3, points3 + 3 * count);
    std::vector<float> in4(4 * count);
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t c = 0; c < 3; ++c) {
            in4[4 * i + c] = points3[3 * i + c];
        }
        // If this w were used, the translation would be multiplied by 42 and the results would be
        // far off.
        in4[4 * i + 3] = 42.0f; // ignored
    }
    std::vector<float> out3(4 * count);
    std::vector<float> out4(4 * count);
    const void* inputs3[] = {in3.data()};
    void* outputs3[] = {out3.data()};
    transformPoint3ToFloat4(m, count, inputs3, outputs3, kContext);
    const void* inputs4[] = {in4.data()};
    void* outputs4[] = {out4.data()};
    transformPoint4ToFloat4(m, count, inputs4, outputs4, kContext);
    for (uint32_t i = 0; i < count; ++i) {
        const double p[4] = {points3[3 * i], points3[3 * i + 1], points3[3 * i + 2], 1.0};
        double expected[4];
        reference(m, p, expected);
        for (uint32_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(out3[4 * i + c], expected[c], 1e-4) << "point " << i << " component " << c;
            // Both kernels must agree to the last bit, so this comparison allows no tolerance,
            // unlike the one with the reference.
            EXPECT_EQ(out4[4 * i + c], out3[4 * i + c]) << "point " << i << " component " << c;
        }
    }
}

TEST(PModifierTransform, RotatesNormalsWithoutTranslationOrNormalising)
{
    // The quarter turn takes (2, 0, 0) to (0, 2, 0). The length 2 shows that nothing is
    // normalised, and the missing 10, 20, 30 that the translation is left out. The cosine is not
    // exactly zero in float, hence the tolerance.
    const std::vector<float> m = rotationZ(static_cast<float>(M_PI / 2), 10, 20, 30);
    const std::vector<float> in = {2, 0, 0, 0, 0, 1};
    std::vector<float> out(6);
    const void* inputs[] = {in.data()};
    void* outputs[] = {out.data()};
    rotateNormals(m.data(), 2, inputs, outputs, kContext);
    const float expected[] = {0, 2, 0, 0, 0, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
    }
}

PModifierLight light(float x, float y, float z, float colour = 1.0f)
{
    PModifierLight l;
    l.position[0] = x;
    l.position[1] = y;
    l.position[2] = z;
    for (float& c : l.colour) {
        c = colour;
    }
    return l;
}

TEST(PModifierLights, NearestFourOfSixWithTiesKeepingTheEarlier)
{
    const float centre[3] = {0, 0, 0};
    // Squared distances 25, 1, 9, 4, 1, 16: lights 1 and 4 tie, the earlier comes first.
    const PModifierLight lights[] = {light(5, 0, 0), light(0, 1, 0),  light(0, 0, 3),
                                     light(2, 0, 0), light(0, -1, 0), light(0, 4, 0)};
    uint32_t chosen[4] = {};
    ASSERT_EQ(chooseNearestLights(centre, lights, 6, chosen), 4u);
    // Squared distances 1, 1, 4 and 9 win in that order; light 5 with 16 and light 0 with 25 drop
    // out.
    const uint32_t expected[4] = {1, 4, 3, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chosen[i], expected[i]) << "slot " << i;
    }
    // Up to four lights are taken in list order, whatever their distance.
    ASSERT_EQ(chooseNearestLights(centre, lights, 3, chosen), 3u);
    EXPECT_EQ(chosen[0], 0u);
    EXPECT_EQ(chosen[2], 2u);
    // With a count of zero the list pointer may be null.
    EXPECT_EQ(chooseNearestLights(centre, nullptr, 0, chosen), 0u);
}

// The layout is four x values, four y, four z, then four colour floats per slot, 28 in all. A
// caller that changes this order must change the diffuse kernel with it.
TEST(PModifierLights, BlockIsStructureOfArraysWithEmptySlotsZero)
{
    const PModifierLight lights[] = {light(1, 2, 3, 0.5f), light(4, 5, 6, 0.25f)};
    // Slot 0 takes light 1: (4, 5, 6) moves to (3, 4, 5). Slot 1 takes light 0, which moves to (0,
    // 1, 2). The unused slots stay at zero and are not moved by the matrix.
    const uint32_t chosen[] = {1, 0};
    float block[kLightBlockFloats];
    // Object space: the inverse world translates by (-1, -1, -1).
    const float inverseWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -1, -1, 1};
    buildLightBlock(lights, chosen, 2, inverseWorld, block);
    const float expected[kLightBlockFloats] = {3, 0, 0,     0,     4,     1,     0,    0,    5,    2,
                                               0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f,
                                               0, 0, 0,     0,     0,     0,     0,    0};
    for (uint32_t i = 0; i < kLightBlockFloats; ++i) {
        EXPECT_EQ(block[i], expected[i]) << i;
    }
    const float tint[4] = {2, 0, 1, 4};
    // The tint multiplies the colours in place, component by component: 0.25 becomes 0.5, 0 and,
    // in the fourth component, 1. Tinting the same block again would multiply once more.
    tintLightBlock(block, tint);
    EXPECT_EQ(block[12], 0.5f);
    EXPECT_EQ(block[13], 0.0f);
    EXPECT_EQ(block[15], 1.0f);
}

struct DiffuseCase
{
    const char* label;
    float lightPosition[3];
    float colour;
    float normal[3];
    float expected;
};
// The result is colour times the dot product of the normal and the unit direction to the light,
// held to [0, 1]. For the 60 degree case the light is at distance sqrt(0 + 3 + 1) = 2, so the
// cosine is 1 / 2. Normals are used as given, so one of length 2 doubles the value.
const DiffuseCase kDiffuseCases[] = {
    {"colour 2 straight along a unit normal clamps to 1", {0, 0, 5}, 2.0f, {0, 0, 1}, 1.0f},
    {"normal facing away gives 0", {0, 0, 5}, 1.0f, {0, 0, -1}, 0.0f},
    {"at 60 degrees half", {0, std::sqrt(3.0f), 1}, 1.0f, {0, 0, 1}, 0.5f},
    {"normal not normalised scales", {0, 0, 5}, 0.25f, {0, 0, 2}, 0.5f},
    {"vertex at the light gives 0", {0, 0, 0}, 1.0f, {0, 0, 1}, 0.0f},
};

TEST(PModifierLights, DiffuseOfOneLightAgainstAReference)
{
    for (const DiffuseCase& c : kDiffuseCases) {
        SCOPED_TRACE(c.label);
        const PModifierLight lights[] = {
            light(c.lightPosition[0], c.lightPosition[1], c.lightPosition[2], c.colour)};
        const uint32_t chosen[] = {0};
        float block[kLightBlockFloats];
        // A null matrix leaves the light positions as they are.
        buildLightBlock(lights, chosen, 1, nullptr, block);
        // The unused slots also have position (0, 0, 0), exactly at this vertex, so a zero
        // distance must add nothing rather than produce NaN.
        const float position[3] = {0, 0, 0};
        // No valid result is negative, so a component left unwritten would fail the comparison.
        float out[4] = {-1, -1, -1, -1};
        const void* inputs[] = {position, c.normal};
        void* outputs[] = {out};
        diffuseFourLights(block, 1, inputs, outputs, kContext);
        for (float v : out) {
            EXPECT_NEAR(v, c.expected, 1e-5);
        }
    }
}

// Palette of three joints: identity, a translation and a rotation with translation.
std::vector<float> threeJointPalette()
{
    std::vector<float> palette = rotationZ(0, 0, 0, 0);
    const std::vector<float> second = rotationZ(0, 1, 2, 3);
    const std::vector<float> third = rotationZ(static_cast<float>(M_PI / 2), 0, 0, 10);
    palette.insert(palette.end(), second.begin(), second.end());
    palette.insert(palette.end(), third.begin(), third.end());
    return palette;
}

struct SkinCase
{
    const char* label;
    float weights[4];
    uint8_t indices[4];
    float expected[3];
    float expectedNormal[3];
};
// Vertex (1, 0, 0), normal (1, 0, 0).
const SkinCase kSkinCases[] = {
    {"weight 1 on joint 2 is exactly palette[2]", {1, 0, 0, 0}, {2, 0, 0, 0}, {0, 1, 10}, {0, 1, 0}},
    {"half and half averages, the normal follows joint 0",
     {0.5f, 0.5f, 0, 0},
     {0, 2, 0, 0},
     {0.5f, 0.5f, 5},
     {1, 0, 0}},
    {"weights summing to a half halve the position", {0.5f, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}},
    {"zero weights still read their joints", {0, 0, 0, 1}, {2, 2, 2, 1}, {2, 2, 3}, {0, 1, 0}},
};

// Runs the three skin kernels on the same vertex. Positions must match exactly between them, so a
// change to the blending has to be made in all three.
TEST(PModifierSkin, BlendsPositionsAndRotatesNormalsByTheFirstJoint)
{
    const std::vector<float> palette = threeJointPalette();
    for (const SkinCase& c : kSkinCases) {
        SCOPED_TRACE(c.label);
        const float position[3] = {1, 0, 0};
        const float normal[3] = {1, 0, 0};
        float outPosition[3];
        float outNormal[3];
        float outTangent[3];
        const void* inputs[] = {position, normal, c.weights, c.indices};
        void* outputs[] = {outPosition, outNormal};
        skinPositionNormal(palette.data(), 1, inputs, outputs, kContext);
        float onlyPosition[3];
        const void* positionInputs[] = {position, c.weights, c.indices};
        void* positionOutputs[] = {onlyPosition};
        skinPosition(palette.data(), 1, positionInputs, positionOutputs, kContext);
        float tangentPosition[3];
        float tangentNormal[3];
        // The normal doubles as the tangent, so the two outputs must be equal. Weights and indices
        // come last in each input list, whatever the number of streams before them.
        const void* tangentInputs[] = {position, normal, normal, c.weights, c.indices};
        void* tangentOutputs[] = {tangentPosition, tangentNormal, outTangent};
        skinPositionNormalTangent(palette.data(), 1, tangentInputs, tangentOutputs, kContext);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(outPosition[k], c.expected[k], 1e-6) << k;
            EXPECT_NEAR(outNormal[k], c.expectedNormal[k], 1e-6) << k;
            EXPECT_EQ(onlyPosition[k], outPosition[k]) << k;
            EXPECT_EQ(tangentPosition[k], outPosition[k]) << k;
            EXPECT_EQ(outTangent[k], outNormal[k]) << k;
        }
    }
}

// Indices are read even where the weight is zero, so each of the four per vertex needs a valid
// joint before the skin kernels run.
TEST(PModifierSkin, OutOfRangeJointIndicesUseJointZero)
{
    uint8_t indices[8] = {0, 1, 2, 3, 200, 2, 255, 1};
    // Two vertices and three joints: 3, 200 and 255 are out of range, and the return value is the
    // number replaced. Index 3 equals the joint count and is the first invalid one.
    EXPECT_EQ(clampSkinIndices(indices, 2, 3), 3u);
    const uint8_t expected[8] = {0, 1, 2, 0, 0, 2, 0, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(indices[i], expected[i]) << i;
    }
}

// The order of the product matters: with the factors swapped, joint 2 would end at (-1, 0, 10)
// instead of (0, -1, 10).
TEST(PModifierSkin, PaletteIsJointTimesInverseBindOrTheJointWithoutSkeleton)
{
    const std::vector<float> joints = threeJointPalette();
    std::vector<float> inverseBind;
    for (int j = 0; j < 3; ++j) {
        const std::vector<float> m = rotationZ(0, -1, 0, 0);
        inverseBind.insert(inverseBind.end(), m.begin(), m.end());
    }
    std::vector<float> palette(joints.size());
    buildPalette(joints.data(), inverseBind.data(), 3, palette.data());
    // Joint 1 translates by (1, 2, 3), the bind inverse by (-1, 0, 0): together (0, 2, 3).
    EXPECT_EQ(palette[16 + 12], 0.0f);
    EXPECT_EQ(palette[16 + 13], 2.0f);
    EXPECT_EQ(palette[16 + 14], 3.0f);
    EXPECT_EQ(palette[16 + 15], 1.0f);
    // Joint 2 rotates the bind translation: (-1, 0, 0) becomes (0, -1, 0), plus (0, 0, 10).
    EXPECT_NEAR(palette[32 + 12], 0.0f, 1e-6);
    EXPECT_NEAR(palette[32 + 13], -1.0f, 1e-6);
    EXPECT_EQ(palette[32 + 14], 10.0f);
    // Without a skeleton the bind matrices are identities: the joints themselves.
    buildPalette(joints.data(), nullptr, 3, palette.data());
    // The joints must come through unchanged to the last bit.
    EXPECT_EQ(palette, joints);
}

// The point (1, 1, 1) moves to (6, 7, 8) in the world, and the projection takes that to (6, 14,
// 28, -8). The combined matrix must reach the same result in one step.
TEST(PModifierTransform, ClipTransformIsProjectionTimesAffineWorld)
{
    const float projection[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, -1, 0, 0, 4, 0};
    // A world matrix whose bottom row is not 0, 0, 0, 1: it is ignored.
    float world[16] = {1, 0, 0, 9, 0, 1, 0, 9, 0, 0, 1, 9, 5, 6, 7, 9};
    float out[16];
    multiplyByAffine(projection, world, out);
    const double p[4] = {1, 1, 1, 1};
    double expected[4];
    float affine[16];
    for (int i = 0; i < 16; ++i) {
        affine[i] = world[i];
    }
    // The reference gets the bottom row that the function assumes; with the 9s left in, the two
    // paths would disagree.
    affine[3] = affine[7] = affine[11] = 0;
    affine[15] = 1;
    double moved[4];
    reference(affine, p, moved);
    reference(projection, moved, expected);
    double got[4];
    reference(out, p, got);
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(got[r], expected[r], 1e-5) << r;
    }
}

} // namespace
