/*
 * Checks the procedural shape builders by reading back what they build: counts, stream names and
 * types, triangle facing, refused arguments, sizes and texture coordinates. The tables for counts,
 * facing and refusals hold a lambda per case that fits one builder's arguments to the common
 * signature of database and result pointer. The small helpers then go from a segment set to its
 * first render data source and on to raw floats and 16-bit indices. Several tests address vertices
 * by number, so they depend on the order in which a builder writes them as well as on the shape.
 */
#include "framework/PProceduralSegmentSets.h"

#include "ExtraTestSupport.h"

#include "core/PDataType.h"
#include "math/Vectormath.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;
using Vectormath::Aos::Vector3;

using ProceduralTest = ExtraTest::ExtraFixture;
using Builder = std::function<PSegmentSet*(PDatabase*, PResult*)>;

// Looks at data source 0 only, which is enough while the count test asserts one segment per set. A
// null set gives null, but streamData and indicesOf use the result unchecked, so a test has to
// assert its set first.
PRenderDataSource* sourceOf(const PSegmentSet* set)
{
    return set != nullptr ? set->getRenderDataSource(0) : nullptr;
}

// The stream number is the place in the stream list. For the lit shapes 0 is position, 1 normal
// and 2 texture coordinates; the full-screen triangle has its texture coordinates at 1.
const float* streamData(const PSegmentSet* set, uint32_t i)
{
    return reinterpret_cast<const float*>(sourceOf(set)->getStream(i)->getData());
}

// Reads the indices as 16-bit values, which holds only for the "ushort" type that the count test
// requires. A set drawn without indices gives an empty vector.
std::vector<uint16_t> indicesOf(const PSegmentSet* set)
{
    const PRenderIndexSource* indices = sourceOf(set)->getIndexSource();
    if (indices == nullptr) {
        return {};
    }
    const auto* first = static_cast<const uint16_t*>(indices->getIndices());
    return std::vector<uint16_t>(first, first + indices->getCount());
}

// Needs three packed floats per vertex in stream 0, so vertex 2 starts at float 6. The
// camera-space quad stores float2 there and can't be read this way.
Vector3 position(const PSegmentSet* set, uint32_t vertex)
{
    const float* p = streamData(set, 0) + 3 * vertex;
    return Vector3(p[0], p[1], p[2]);
}

struct CountCase
{
    const char* name;
    Builder build;
    uint32_t vertices;
    // Zero stands for a shape that has no index source at all.
    uint32_t indices;
    uint32_t primitive;
    // Render type and data type of each stream.
    std::vector<std::pair<const char*, const char*>> streams;
};

TEST_F(ProceduralTest, ShapesHaveTheirVertexAndIndexCountsAndStreams)
{
    const std::vector<std::pair<const char*, const char*>> lit = {
        {"Vertex", "float3"}, {"Normal", "float3"}, {"ST", "float2"}};
    // A cube has 6(n + 1)^2 vertices and 36n^2 indices: 54 and 144 for n = 2. A cylinder's side
    // has (a + 1)(s + 1) vertices and 6as indices. Caps add two centres and 6s indices, separate
    // caps also two rings of s + 1, so a = 1, s = 4 gives 10 + 2 = 12 or 10 + 10 + 2 = 22
    // vertices. A sphere has (t + 1)(s + 1) vertices but 6s(t - 1) indices, since a quad at a pole
    // is a single triangle: 24 for t = 2, s = 4.
    const CountCase kCases[] = {
        {"cube n = 1", [](PDatabase* d, PResult* r) { return Extra::createCubeSegmentSet(d, 1, 0, 0, 1, r); },
         24, 36, kPrimitiveTriangles, lit},
        {"cube n = 2", [](PDatabase* d, PResult* r) { return Extra::createCubeSegmentSet(d, 1, 2, 3, 2, r); },
         54, 144, kPrimitiveTriangles, lit},
        {"cylinder a = 1, s = 4, shared caps",
         [](PDatabase* d, PResult* r) {
             return Extra::createCylinderSegmentSet(d, true, false, 1, 0, 0, 1, 4, r);
         },
         12, 48, kPrimitiveTriangles, lit},
        {"cylinder a = 1, s = 4, separate caps",
         [](PDatabase* d, PResult* r) {
             return Extra::createCylinderSegmentSet(d, true, true, 1, 0, 0, 1, 4, r);
         },
         22, 48, kPrimitiveTriangles, lit},
        {"cylinder a = 3, s = 5, open",
         [](PDatabase* d, PResult* r) {
             return Extra::createCylinderSegmentSet(d, false, true, 1, 2, 0, 3, 5, r);
         },
         24, 90, kPrimitiveTriangles, lit},
        {"sphere t = 2, s = 4",
         [](PDatabase* d, PResult* r) { return Extra::createSphereSegmentSet(d, 1, 0, 0, 2, 4, r); }, 15, 24,
         kPrimitiveTriangles, lit},
        {"sphere t = 5, s = 7",
         [](PDatabase* d, PResult* r) { return Extra::createSphereSegmentSet(d, 2, 1, 3, 5, 7, r); }, 48, 168,
         kPrimitiveTriangles, lit},
        {"sky box",
         [](PDatabase* d, PResult* r) { return Extra::createSkyboxSegmentSet(d, 10, r); },
         8,
         36,
         kPrimitiveTriangles,
         {{"Vertex", "float3"}, {"Normal", "float3"}, {"ST", "float3"}}},
        {"full-screen triangle",
         [](PDatabase* d, PResult* r) { return Extra::createFullscreenSegmentSet(d, 1, 1, false, r); },
         3,
         0,
         kPrimitiveTriangles,
         {{"ScreenVertex", "float3"}, {"ST", "float2"}}},
        {"camera-space quad",
         [](PDatabase* d, PResult* r) { return Extra::createCameraSpaceSegmentSet(d, -1, 1, -1, 1, r); },
         4,
         0,
         kPrimitiveTriangleStrip,
         {{"ScreenVertex", "float2"}, {"ST", "float2"}}},
        {"floor",
         [](PDatabase* d, PResult* r) { return Extra::createFloorSegmentSet(d, 5, 5, 4, 4, r); },
         4,
         6,
         kPrimitiveTriangles,
         {{"Vertex", "float3"}, {"ST", "float2"}, {"Color", "float4"}}},
    };
    for (const CountCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts as an error, so a builder that returns a set without writing the result fails the
        // check below.
        PResult result = PE_RESULT_UNKNOWN_ERROR;
        PSegmentSet* set = c.build(database, &result);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(result, PE_RESULT_NO_ERROR);
        ASSERT_EQ(set->getSegmentCount(), 1u);
        PRenderDataSource* source = sourceOf(set);
        // Asserted because the loop indexes c.streams by the source's own stream count and would
        // run past the table if the two differed.
        ASSERT_EQ(source->getStreamCount(), c.streams.size());
        for (uint32_t i = 0; i < source->getStreamCount(); ++i) {
            EXPECT_STREQ(source->getStream(i)->getRenderType()->getName(), c.streams[i].first)
                << "stream " << i;
            EXPECT_STREQ(source->getStream(i)->getDataType()->name, c.streams[i].second) << "stream " << i;
            EXPECT_EQ(source->getStream(i)->getElementCount(), c.vertices) << "stream " << i;
        }
        const PRenderIndexSource* indices = source->getIndexSource();
        // The primitive type is read from the index source when there is one and from the data
        // source otherwise.
        if (c.indices == 0) {
            EXPECT_EQ(indices, nullptr);
            EXPECT_EQ(source->getPrimitive(), c.primitive);
            continue;
        }
        ASSERT_NE(indices, nullptr);
        EXPECT_EQ(indices->getCount(), c.indices);
        EXPECT_STREQ(indices->getIndexType()->name, "ushort");
        EXPECT_EQ(indices->getPrimitive(), c.primitive);
        EXPECT_LT(indices->getMaximumIndex(), c.vertices);
    }
}

struct WindingCase
{
    const char* name;
    Builder build;
    // Each triangle's normal points away from the origin (1), towards it (-1) or up (2).
    int facing;
};

// Counter-clockwise triangles, seen from the side they face: the cross product of their edges
// points that way.
TEST_F(ProceduralTest, TrianglesFaceOutwardsTheSkyBoxInwardsAndTheFloorUp)
{
    const WindingCase kCases[] = {
        {"cube", [](PDatabase* d, PResult* r) { return Extra::createCubeSegmentSet(d, 1, 2, 0.5f, 3, r); },
         1},
        {"capped cylinder",
         [](PDatabase* d, PResult* r) {
             return Extra::createCylinderSegmentSet(d, true, false, 1, 0.5f, 2, 2, 6, r);
         },
         1},
        {"cylinder with cap vertices",
         [](PDatabase* d, PResult* r) {
             return Extra::createCylinderSegmentSet(d, true, true, 2, 1, 0, 1, 5, r);
         },
         1},
        {"sphere",
         [](PDatabase* d, PResult* r) { return Extra::createSphereSegmentSet(d, 1, 2, 0.5f, 6, 8, r); }, 1},
        {"sky box", [](PDatabase* d, PResult* r) { return Extra::createSkyboxSegmentSet(d, 3, r); }, -1},
        {"floor", [](PDatabase* d, PResult* r) { return Extra::createFloorSegmentSet(d, 2, 1, 1, 1, r); }, 2},
    };
    for (const WindingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PSegmentSet* set = c.build(database, nullptr);
        ASSERT_NE(set, nullptr);
        const std::vector<uint16_t> indices = indicesOf(set);
        // Keeps the reads at i + 1 and i + 2 inside the vector.
        ASSERT_EQ(indices.size() % 3, 0u);
        int checked = 0;
        for (size_t i = 0; i < indices.size(); i += 3) {
            const Vector3 a = position(set, indices[i]);
            const Vector3 b = position(set, indices[i + 1]);
            const Vector3 e = position(set, indices[i + 2]);
            const Vector3 normal = cross(b - a, e - a);
            // A triangle without area has no direction to judge. The count after the loop makes
            // sure that not all of them were passed over this way.
            if (length(normal) < 1e-6f) {
                continue;
            }
            const Vector3 centroid = (a + b + e) / 3.0f;
            // The closed shapes surround the origin, so the centroid itself points outwards. For
            // corners (1,0,0), (0,1,0), (0,0,1) the normal is (1,1,1) and the dot product 1, which
            // is positive and so faces out; the factor -1 turns the test round for the sky box.
            // The floor encloses nothing, so the normal's y decides alone.
            const float facing =
                c.facing == 2 ? normal.getY() : dot(normal, centroid) * static_cast<float>(c.facing);
            EXPECT_GT(facing, 0.0f) << "triangle " << i / 3;
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
}

struct RefusedCase
{
    const char* name;
    Builder build;
    // The name looked up after the refusal, when the database must hold no such object.
    const char* setName;
};

TEST_F(ProceduralTest, SegmentCountsOfZeroAndTooManyVerticesAreRefused)
{
    // The vertex limits go with 16-bit indices: n = 104 is the first cube above 65,536, with 6 x
    // 105^2 = 66,150, and the last sphere needs 256 x 256. The huge counts check for 32-bit
    // wraparound: with n = 2^31, (n + 1)^2 wraps to 1 and the cube would seem to need 6 vertices,
    // while 0xFFFFFFFF + 1 is already 0. A sphere with t = 1 has nothing between its poles, and
    // 6s(t - 1) gives no indices.
    const RefusedCase kCases[] = {
        {"cube n = 0", [](PDatabase* d, PResult* r) { return Extra::createCubeSegmentSet(d, 1, 1, 1, 0, r); },
         "cubeSegmentSet"},
        {"cube of 66,150 vertices",
         [](PDatabase* d, PResult* r) { return Extra::createCubeSegmentSet(d, 1, 1, 1, 104, r); },
         "cubeSegmentSet"},
        {"cube n = 2^31",
         [](PDatabase* d, PResult* r) { return Extra::createCubeSegmentSet(d, 1, 1, 1, 1u << 31, r); },
         "cubeSegmentSet"},
        {"cylinder a = 0",
         [](PDatabase* d, PResult* r) {
             return Extra::createCylinderSegmentSet(d, true, false, 1, 1, 1, 0, 4, r);
         },
         "cylinderSegmentSet"},
        {"cylinder s = 0",
         [](PDatabase* d, PResult* r) {
             return Extra::createCylinderSegmentSet(d, true, true, 1, 1, 1, 2, 0, r);
         },
         "cylinderSegmentSet"},
        {"cylinder a x s overflowing",
         [](PDatabase* d, PResult* r) {
             return Extra::createCylinderSegmentSet(d, false, false, 1, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, r);
         },
         "cylinderSegmentSet"},
        {"sphere t = 0",
         [](PDatabase* d, PResult* r) { return Extra::createSphereSegmentSet(d, 1, 1, 1, 0, 4, r); },
         "sphereSegmentSet"},
        {"sphere t = 1",
         [](PDatabase* d, PResult* r) { return Extra::createSphereSegmentSet(d, 1, 1, 1, 1, 4, r); },
         "sphereSegmentSet"},
        {"sphere s = 0",
         [](PDatabase* d, PResult* r) { return Extra::createSphereSegmentSet(d, 1, 1, 1, 3, 0, r); },
         "sphereSegmentSet"},
        {"sphere of 65,536 vertices",
         [](PDatabase* d, PResult* r) { return Extra::createSphereSegmentSet(d, 1, 1, 1, 255, 255, r); },
         "sphereSegmentSet"},
    };
    for (const RefusedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Counting before and after also catches a set or data source left behind under some other
        // name.
        const uint32_t sets = ExtraTest::countObjects<PSegmentSet>(database);
        const uint32_t sources = ExtraTest::countObjects<PRenderDataSource>(database);
        PResult result = PE_RESULT_NO_ERROR;
        EXPECT_EQ(c.build(database, &result), nullptr);
        EXPECT_EQ(result, PE_RESULT_INVALID_ARGUMENT);
        EXPECT_EQ(database->findObject(c.setName), nullptr);
        EXPECT_EQ(ExtraTest::countObjects<PSegmentSet>(database), sets);
        EXPECT_EQ(ExtraTest::countObjects<PRenderDataSource>(database), sources);
    }
    PResult result = PE_RESULT_NO_ERROR;
    // A missing database is told apart from bad segment counts by a result of its own.
    EXPECT_EQ(Extra::createFloorSegmentSet(nullptr, 1, 1, 1, 1, &result), nullptr);
    EXPECT_EQ(result, PE_RESULT_NULL_POINTER_ARGUMENT);
    // 255 x 255 = 65,025 vertices still fit. This build comes after the loop because its set stays
    // in the database, where the loop's lookup of the sphere's name could find it.
    EXPECT_NE(Extra::createSphereSegmentSet(database, 1, 1, 1, 254, 254, nullptr), nullptr);
}

TEST_F(ProceduralTest, ShapesTakeTheirSizesAndNamesOfTheirOwn)
{
    PSegmentSet* cube = Extra::createCubeSegmentSet(database, 1, 0, 0, 1, nullptr);
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->getName(), "cubeSegmentSet");
    // Only the prefix is compared, so the rest of the name is free to vary.
    EXPECT_EQ(std::strncmp(sourceOf(cube)->getName(), "source", 6), 0);
    EXPECT_EQ(std::strncmp(sourceOf(cube)->getIndexSource()->getName(), "indexSource", 11), 0);
    // Half extent 1 on every axis: a cube of edge 2.
    Vector3 low(1e9f);
    Vector3 high(-1e9f);
    // 24 is the whole cube for n = 1, six faces of four vertices. The bounds start far outside it,
    // so the first vertex replaces both.
    for (uint32_t v = 0; v < 24; ++v) {
        low = minPerElem(low, position(cube, v));
        high = maxPerElem(high, position(cube, v));
    }
    EXPECT_TRUE(low.equals(Vector3(-1.0f)));
    EXPECT_TRUE(high.equals(Vector3(1.0f)));
    // The first cube is still in the database under the plain name, so the second one has to get
    // another.
    PSegmentSet* second = Extra::createCubeSegmentSet(database, 1, 0, 0, 1, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STRNE(second->getName(), "cubeSegmentSet");

    // Every ellipsoid vertex lies on the ellipsoid; its normal is of unit length.
    PSegmentSet* sphere = Extra::createSphereSegmentSet(database, 2, 1, 3, 6, 9, nullptr);
    ASSERT_NE(sphere, nullptr);
    // (6 + 1)(9 + 1) = 70 vertices. Dividing x by 2 and z by 3 turns the ellipsoid into the unit
    // sphere; y has half axis 1 and needs no division.
    for (uint32_t v = 0; v < 70; ++v) {
        const Vector3 p = position(sphere, v);
        const float x = p.getX() / 2.0f;
        const float z = p.getZ() / 3.0f;
        EXPECT_NEAR(x * x + p.getY() * p.getY() + z * z, 1.0f, 1e-5f) << "vertex " << v;
        const float* n = streamData(sphere, 1) + 3 * v;
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f) << "vertex " << v;
    }
}

// The last vertex of a ring stands where the first does but carries u = 1.
TEST_F(ProceduralTest, RingsCloseOnTheirFirstVertex)
{
    PSegmentSet* cylinder =
        Extra::createCylinderSegmentSet(database, false, false, 1, 0.5f, 0.25f, 2, 6, nullptr);
    ASSERT_NE(cylinder, nullptr);
    const float* st = streamData(cylinder, 2);
    for (uint32_t ring = 0; ring < 3; ++ring) {
        SCOPED_TRACE(testing::Message() << "ring " << ring);
        // Six segments give seven vertices per ring, so ring 1 runs from 7 to 13. The seam vertex
        // is doubled because a single one can't carry both u = 0 and u = 1. Down the three rings v
        // goes 0, 0.5, 1 while y goes 1, 0, -1, and each ring starts on the z axis, at the z
        // radius of 0.25.
        const uint32_t first = ring * 7;
        EXPECT_TRUE(position(cylinder, first).equals(position(cylinder, first + 6)));
        EXPECT_EQ(st[2 * first], 0.0f);
        EXPECT_EQ(st[2 * (first + 6)], 1.0f);
        EXPECT_EQ(st[2 * first + 1], static_cast<float>(ring) / 2.0f);
        EXPECT_NEAR(position(cylinder, first).getY(), 1.0f - static_cast<float>(ring), 1e-6f);
        EXPECT_EQ(position(cylinder, first).getZ(), 0.25f);
    }
    // With radius 0 standing for the half height: a radius of 1 at angle 90 degrees.
    PSegmentSet* round = Extra::createCylinderSegmentSet(database, true, true, 1, 0, 0, 1, 4, nullptr);
    ASSERT_NE(round, nullptr);
    // The sides take vertices 0 to 9, the top cap ring 10 to 14, the bottom one 15 to 19 and the
    // centres 20 and 21. Vertex 1 is a quarter turn from the start on the z axis, which puts it on
    // the x axis.
    EXPECT_NEAR(position(round, 1).getX(), 1.0f, 1e-6f);
    // The top cap ring faces up and the centres sit at the two ends.
    EXPECT_EQ(streamData(round, 1)[3 * 10 + 1], 1.0f);
    EXPECT_TRUE(position(round, 20).equals(Vector3(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(position(round, 21).equals(Vector3(0.0f, -1.0f, 0.0f)));
}

struct ScreenCase
{
    // Exchanges v between the bottom and the top of the screen and leaves u alone.
    bool flip;
    // (u, v) at the screen corners (-1, -1) and (1, 1).
    float bottomLeft[2];
    float topRight[2];
};

// The triangle's texture coordinates, interpolated at the screen's corners.
TEST_F(ProceduralTest, TheFullScreenTriangleMapsTheScreenToTheTextureRange)
{
    // The two ranges differ, 0.5 for u and 2 for v, so a builder that mixed them up would fail.
    const ScreenCase kCases[] = {
        {false, {0.0f, 0.0f}, {0.5f, 2.0f}},
        {true, {0.0f, 2.0f}, {0.5f, 0.0f}},
    };
    for (const ScreenCase& c : kCases) {
        SCOPED_TRACE(c.flip ? "flipped" : "plain");
        PSegmentSet* set = Extra::createFullscreenSegmentSet(database, 0.5f, 2.0f, c.flip, nullptr);
        ASSERT_NE(set, nullptr);
        const float* p = streamData(set, 0);
        const float* st = streamData(set, 1);
        for (const auto& corner : {std::make_pair(-1.0f, -1.0f), std::make_pair(1.0f, 1.0f)}) {
            // Barycentric weights of the corner in the triangle (its z is 1 throughout).
            const float x0 = p[0], y0 = p[1], x1 = p[3], y1 = p[4], x2 = p[6], y2 = p[7];
            const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
            // Each weight is the area opposite its vertex divided by the whole. Both are doubled
            // and signed alike, so the factor and the winding cancel out.
            const float w1 = ((corner.first - x0) * (y2 - y0) - (x2 - x0) * (corner.second - y0)) / area;
            const float w2 = ((x1 - x0) * (corner.second - y0) - (corner.first - x0) * (y1 - y0)) / area;
            const float w0 = 1.0f - w1 - w2;
            // No negative weight means that the corner lies within the triangle, so the screen is
            // covered there; the tolerance admits a corner on an edge.
            EXPECT_GE(std::fmin(w0, std::fmin(w1, w2)), -1e-6f);
            const float u = w0 * st[0] + w1 * st[2] + w2 * st[4];
            const float v = w0 * st[1] + w1 * st[3] + w2 * st[5];
            const float* expected = corner.first < 0.0f ? c.bottomLeft : c.topRight;
            EXPECT_NEAR(u, expected[0], 1e-6f);
            EXPECT_NEAR(v, expected[1], 1e-6f);
        }
        EXPECT_EQ(p[2], 1.0f);
    }
}

} // namespace
