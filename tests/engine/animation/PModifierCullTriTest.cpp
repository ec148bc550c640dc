/*
 * Checks triangle culling, first through the plain function and then through the packet kernels. A
 * parameter block, built from the camera, view-projection, world matrix and bounding box, must be
 * filled before any cull call. The culling drops triangles by facing, by frustum plane and by
 * index range; the kernels also copy the vertices still in use into compact output streams and
 * renumber the indices. The tests share constant matrices, so the expected results can be worked
 * out by hand.
 */
#include "animation/PModifierCullTri.h"

#include "ModifierTestSupport.h"
#include "animation/PModifier.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Ruviv;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A camera at (0, 0, 5); the view-projection is the identity, so the frustum is the cube [-1, 1]^3.
const float kCamera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};

PCullTriParameters worldBlock(float boxHalfSize)
{
    PCullTriParameters block;
    const float minimum[3] = {-boxHalfSize, -boxHalfSize, -boxHalfSize};
    const float maximum[3] = {boxHalfSize, boxHalfSize, boxHalfSize};
    buildCullParametersWorld(kCamera, kIdentity, kIdentity, minimum, maximum, block);
    return block;
}

// Positions are packed xyz triples, so the vertex count is a third of their number. The kept list
// holds the original index values in their original order.
struct CullCase
{
    const char* label;
    float boxHalfSize;
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> kept;
};

// Triangles in the plane z = 0; (0,0,0), (1,0,0), (0,1,0) faces the camera.
const CullCase kCullCases[] = {
    {"front kept, reversed winding dropped",
     0.5f,
     {0, 0, 0, 1, 0, 0, 0, 1, 0},
     {0, 1, 2, 0, 2, 1},
     {0, 1, 2}},
    {"box inside keeps front faces beyond the frustum",
     0.5f,
     {-3, 0, 0, -2, 0, 0, -3, 1, 0},
     {0, 1, 2},
     {0, 1, 2}},
    {"box not inside drops a triangle wholly outside plane 0",
     3.0f,
     {-3, 0, 0, -2, 0, 0, -3, 1, 0},
     {0, 1, 2},
     {}},
    {"two vertices outside plane 0 and one inside is kept",
     3.0f,
     {-3, 0, 0, 0, 0, 0, -3, 1, 0},
     {0, 1, 2},
     {0, 1, 2}},
    {"degenerate triangle is not back-facing",
     3.0f,
     {0, 0, 0, 0.5f, 0, 0, 0.75f, 0, 0},
     {0, 1, 2},
     {0, 1, 2}},
    {"seven indices make two triangles",
     0.5f,
     {0, 0, 0, 1, 0, 0, 0, 1, 0},
     {0, 1, 2, 0, 1, 2, 0},
     {0, 1, 2, 0, 1, 2}},
    {"an index at or above the vertex count drops its triangle",
     0.5f,
     {0, 0, 0, 1, 0, 0, 0, 1, 0},
     {0, 1, 3, 0, 1, 2, 9, 0, 1},
     {0, 1, 2}},
};

TEST(PModifierCullTri, CullsBackFacesAndTrianglesOutsideOnePlane)
{
    for (const CullCase& c : kCullCases) {
        SCOPED_TRACE(c.label);
        const PCullTriParameters block = worldBlock(c.boxHalfSize);
        // Culling can only remove indices, so the input size is always enough room; the returned
        // count then trims the list for the comparison.
        std::vector<uint16_t> kept(c.indices.size());
        const uint32_t n =
            cullTriangles(block, c.positions.data(), static_cast<uint32_t>(c.positions.size() / 3),
                          c.indices.data(), false, static_cast<uint32_t>(c.indices.size()), kept.data());
        kept.resize(n);
        EXPECT_EQ(kept, c.kept);
    }
}

// The matrix sends (x, y, z) to (10 - y, x, z). The corner (0, 0, 0) goes to x = 10 and (2, 1, 3)
// to x = 9, so the turn swaps which one is larger, and the bounds must be sorted afresh per axis.
TEST(PModifierCullTri, WorldBoxEnclosesTheTransformedCorners)
{
    PCullTriParameters block;
    // A quarter turn about z and a shift by (10, 0, 0).
    const float world[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    const float minimum[3] = {0, 0, 0};
    const float maximum[3] = {2, 1, 3};
    buildCullParametersWorld(kCamera, kIdentity, world, minimum, maximum, block);
    // The world build puts the upper bounds in boxA and the lower ones in boxB, both with 1 as the
    // fourth component.
    const float expectedA[4] = {10, 2, 3, 1};
    const float expectedB[4] = {9, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(block.boxA[i], expectedA[i]) << i;
        EXPECT_EQ(block.boxB[i], expectedB[i]) << i;
    }
    // The eye is the translation column of the camera matrix, here z = 5.
    EXPECT_EQ(block.eye[2], 5.0f);
    EXPECT_EQ(block.eye[3], 1.0f);
    // In z the local build has the lower bound in boxA and the upper in boxB, the reverse of the
    // world build. Neither member can be taken as the maximum without knowing which build filled
    // the block. The world matrix is carried along in vertexSpace, whose element 12 is its x
    // translation.
    buildCullParametersLocal(kCamera, kIdentity, world, minimum, maximum, block);
    EXPECT_EQ(block.boxA[2], 0.0f);
    EXPECT_EQ(block.boxB[2], 3.0f);
    EXPECT_EQ(block.vertexSpace[12], 10.0f);
}

using PModifierCullTriKernel = AnimationTest::ModifierFixture;

// The normals and texture coordinates carry the vertex number k, so the output shows which source
// vertex each compacted slot came from.
TEST_F(PModifierCullTriKernel, CompactsVerticesInOrderOfFirstUse)
{
    const PModifier* cull = PModifier::findModifier("CullTriUShortWSTex");
    ASSERT_NE(cull, nullptr);
    // Vertex k sits at position (k, 100 + k, 0) except the three the triangles use.
    std::vector<float> positions(13 * 3);
    std::vector<float> normals(13 * 3);
    std::vector<float> st(13 * 2);
    for (uint32_t k = 0; k < 13; ++k) {
        positions[3 * k] = static_cast<float>(k);
        positions[3 * k + 1] = 100.0f + static_cast<float>(k);
        normals[3 * k] = static_cast<float>(k);
        st[2 * k] = static_cast<float>(k);
        st[2 * k + 1] = -static_cast<float>(k);
    }
    const float p9[3] = {0, 0, 0}, p12[3] = {0.5f, 0, 0}, p5[3] = {0, 0.5f, 0};
    // The offsets are three floats per vertex: 27 for vertex 9, 36 for vertex 12 and 15 for vertex
    // 5.
    std::copy(p9, p9 + 3, positions.begin() + 27);
    std::copy(p12, p12 + 3, positions.begin() + 36);
    std::copy(p5, p5 + 3, positions.begin() + 15);
    // The first triangle uses vertex 5 twice and is degenerate, which does not count as
    // back-facing; the second faces the camera. Both stay, and the order of first use is 5, 9, 12.
    const std::vector<uint16_t> indices = {5, 9, 5, 9, 12, 5};
    // One element count per input stream, in the order of the inputs array; the last is the number
    // of indices.
    const uint32_t counts[4] = {13, 13, 13, 6};
    uint32_t sizes[3] = {};
    // Sizing runs before the kernel and gives upper bounds: all 13 vertices, all 6 indices, and 80
    // bytes of scratch memory that the caller must supply.
    ASSERT_EQ(cull->getPacketSizing()(0, counts, sizes), PE_RESULT_NO_ERROR);
    EXPECT_EQ(sizes[0], 13u);
    EXPECT_EQ(sizes[1], 6u);
    EXPECT_EQ(sizes[2], (16u + 16u) * 2 + 16);
    std::vector<uint8_t> temporary(sizes[2]);
    std::vector<float> outPositions(3 * 3), outNormals(3 * 3), outSt(3 * 2);
    std::vector<uint16_t> outIndices(6);
    const PCullTriParameters block = worldBlock(0.5f);
    const void* inputs[] = {positions.data(), normals.data(), st.data(), indices.data()};
    void* outputs[] = {outPositions.data(), outNormals.data(), outSt.data(), outIndices.data()};
    PModifierPacketWork work;
    work.temporaryBuffer = temporary.data();
    // The base is added to each renumbered index, so new vertices 0, 1 and 2 are written as 100,
    // 101 and 102.
    work.indexBase = 100;
    const uint64_t result = cull->getPacketKernel()(&block, counts, inputs, outputs, work);
    // The kernel returns both totals in one word: the index count in the upper 32 bits, the vertex
    // count in the lower 32.
    EXPECT_EQ(result, (uint64_t{6} << 32) | 3);
    EXPECT_EQ(outIndices, (std::vector<uint16_t>{100, 101, 100, 101, 102, 100}));
    EXPECT_EQ(outPositions, (std::vector<float>{0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0}));
    EXPECT_EQ(outNormals, (std::vector<float>{5, 0, 0, 9, 0, 0, 12, 0, 0}));
    EXPECT_EQ(outSt, (std::vector<float>{5, -5, 9, -9, 12, -12}));
}

// Uses the local build and 32-bit indices; 70000 would not fit in 16 bits.
TEST_F(PModifierCullTriKernel, EverythingCulledEmitsNothing)
{
    const PModifier* cull = PModifier::findModifier("CullTriUIntLSUntex");
    ASSERT_NE(cull, nullptr);
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<float> normals(9, 0.0f);
    // Back-facing only, and one index beyond the three vertices.
    const std::vector<uint32_t> indices = {0, 2, 1, 0, 1, 70000};
    const uint32_t counts[3] = {3, 3, 6};
    std::vector<uint8_t> temporary(64);
    std::vector<float> outPositions(9, -7.0f), outNormals(9, -7.0f);
    std::vector<uint32_t> outIndices(6);
    PCullTriParameters block;
    const float minimum[3] = {-0.5f, -0.5f, -0.5f};
    const float maximum[3] = {0.5f, 0.5f, 0.5f};
    buildCullParametersLocal(kCamera, kIdentity, kIdentity, minimum, maximum, block);
    const void* inputs[] = {positions.data(), normals.data(), indices.data()};
    void* outputs[] = {outPositions.data(), outNormals.data(), outIndices.data()};
    PModifierPacketWork work;
    work.temporaryBuffer = temporary.data();
    // Zero means that both halves of the result, indices and vertices, are zero.
    EXPECT_EQ(cull->getPacketKernel()(&block, counts, inputs, outputs, work), 0u);
    // The fill value -7 occurs in no input, so any vertex written would show.
    EXPECT_EQ(outPositions, std::vector<float>(9, -7.0f));
}

} // namespace
