/*
 * Checks how SceneGeometry turns rectangles and vertex lists into flat arrays of positions,
 * texture coordinates, normals and indices, together with their bounds. Input y points down and
 * stored y points up, so 20 becomes -20. Whole arrays are compared with tables first, then the
 * other input forms are held against the rectangle form.
 */
#include "Presentation/SceneGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RectangleCase
{
    const char* name;
    std::vector<Rectanglef> rectangles;
    float z;
    std::vector<float> positions;
    std::vector<float> texCoords;
    std::vector<uint32_t> indices;
    float boundsMin[3];
    float boundsMax[3];
};

TEST(SceneGeometry, FromRectanglesTurnsTheGameAxisUpAndKeepsTheOriginInTheBounds)
{
    // Corners run along the upper edge from left to right, then back along the lower one, with v =
    // 1 on top. The bounds start from the origin and leave depth out: the rectangle at depth 3
    // still has 0 for both z bounds. Empty input gives bounds of zero size.
    const RectangleCase cases[] = {
        {"one rectangle at depth 3",
         {Rectanglef(10, 20, 5, 2)},
         3.0f,
         {10, -20, 3, 15, -20, 3, 15, -22, 3, 10, -22, 3},
         {0, 1, 1, 1, 1, 0, 0, 0},
         {0, 1, 2, 3},
         {0, -22, 0},
         {15, 0, 0}},
        {"no rectangles", {}, 3.0f, {}, {}, {}, {0, 0, 0}, {0, 0, 0}},
        {"two rectangles around the origin",
         {Rectanglef(-4, -3, 2, 1), Rectanglef(1, 2, 1, 1)},
         0.0f,
         {-4, 3, 0, -2, 3, 0, -2, 2, 0, -4, 2, 0, 1, -2, 0, 2, -2, 0, 2, -3, 0, 1, -3, 0},
         {0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0},
         {0, 1, 2, 3, 4, 5, 6, 7},
         {-4, -3, 0},
         {2, 3, 0}},
    };
    for (const RectangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        SceneGeometry geometry;
        geometry.fromRectangles(c.rectangles, c.z);
        EXPECT_EQ(geometry.positions, c.positions);
        EXPECT_EQ(geometry.texCoords, c.texCoords);
        EXPECT_EQ(geometry.indices, c.indices);
        // There is one index per vertex, so three times the index count is the length expected for
        // the normals.
        EXPECT_EQ(geometry.normals.size(), c.indices.size() * 3);
        for (size_t i = 0; i < geometry.normals.size(); i += 3) {
            EXPECT_EQ(geometry.normals[i + 2], 1.0f);
        }
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(geometry.boundsMin[axis], c.boundsMin[axis]) << axis;
            EXPECT_EQ(geometry.boundsMax[axis], c.boundsMax[axis]) << axis;
        }
    }
}

TEST(SceneGeometry, IntegerRectanglesAndVertexListsGiveTheSameQuads)
{
    SceneGeometry fromFloats;
    fromFloats.fromRectangles({Rectanglef(10, 20, 5, 2)}, 1.0f);
    SceneGeometry fromInts;
    fromInts.fromIntRectangles({Rectanglei(10, 20, 5, 2)}, 1.0f);
    EXPECT_EQ(fromInts.positions, fromFloats.positions);
    EXPECT_EQ(fromInts.texCoords, fromFloats.texCoords);

    using Vectormath::Aos::Vector3;
    SceneGeometry fromVertices;
    // Vertices are given with y down as well and are flipped in the same way: (10, 20, 1) is
    // stored as (10, -20, 1).
    fromVertices.fromVertices(
        {Vector3(10, 20, 1), Vector3(15, 20, 1), Vector3(15, 22, 1), Vector3(10, 22, 1)},
        {Vector2(0, 1), Vector2(1, 1), Vector2(1, 0), Vector2(0, 0)});
    EXPECT_EQ(fromVertices.positions, fromFloats.positions);
    EXPECT_EQ(fromVertices.texCoords, fromFloats.texCoords);
    EXPECT_EQ(fromVertices.indices, fromFloats.indices);
    EXPECT_EQ(fromVertices.boundsMin[1], -22.0f);
    EXPECT_EQ(fromVertices.boundsMax[0], 15.0f);
}

TEST(SceneGeometry, ANewRecordIsEmptyWithUnitBounds)
{
    const SceneGeometry geometry;
    EXPECT_TRUE(geometry.positions.empty());
    EXPECT_EQ(geometry.boundsMin[0], 0.0f);
    EXPECT_EQ(geometry.boundsMax[2], 1.0f);
}

} // namespace
