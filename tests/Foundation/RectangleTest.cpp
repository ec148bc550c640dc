/*
 * Pins the edge rules of the integer and the float rectangle, which are opposites: Rectanglei
 * takes in its left and top edges and leaves out the right and bottom, while Rectanglef does the
 * reverse. Both are built from a position and a size, and the tests read back the edges, corners
 * and centre that follow from these. The integer tests also cover edges near the int limits and
 * the walk over cells.
 */
#include "Foundation/Rectangle.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(Rectanglei, ContainsIsHalfOpen)
{
    // Position (2, 3) and size 4 by 5 put right at 2 + 4 = 6 and bottom at 3 + 5 = 8, so x = 6 and
    // y = 8 are the first whole values outside.
    const Rectanglei r(2, 3, 4, 5);
    struct Case
    {
        float x;
        float y;
        bool inside;
    };
    const Case cases[] = {
        {2, 3, true},  {5, 7, true},       {6, 3, false},     {2, 8, false},    {1, 3, false},
        {2, 2, false}, {5.9f, 7.9f, true}, {1.99f, 3, false}, {6.0f, 7, false}, {2, 7.99f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(r.contains(c.x, c.y), c.inside);
        // The integer overload is asked for whole coordinates alone, since the cast would turn
        // (5.9, 7.9) into (5, 7), a different point.
        if (c.x == static_cast<int32_t>(c.x) && c.y == static_cast<int32_t>(c.y)) {
            EXPECT_EQ(r.contains(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y)), c.inside);
        }
    }
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.bottom, 8);
    EXPECT_EQ(r.right, 6);
}

TEST(Rectanglei, TranslateCornersAndCentre)
{
    Rectanglei r(2, 3, 4, 5);
    r.translate(Vector2i(-2, 10));
    EXPECT_TRUE(r == Rectanglei(0, 13, 4, 5));
    EXPECT_FALSE(r == Rectanglei(0, 13, 4, 6));
    EXPECT_EQ(r.getTopLeft(), Vector2i(0, 13));
    EXPECT_EQ(r.getBottomLeft(), Vector2i(0, 18));

    // Odd extents show that the centre keeps its half: 3 / 2 must give 1.5, not 1. Left and top
    // are not set here, so they must default to 0.
    Rectanglei odd;
    odd.right = 3;
    odd.bottom = 1;
    EXPECT_EQ(odd.getCenter(), Vector2(1.5f, 0.5f));
    Rectanglei symmetric;
    symmetric.left = -3;
    symmetric.right = 3;
    symmetric.top = -2;
    symmetric.bottom = 2;
    EXPECT_EQ(symmetric.getCenter(), Vector2(0.0f, 0.0f));
}

TEST(Rectanglei, EdgesSaturateAtTheIntegerRange)
{
    // 10 + INT_MAX does not fit an int, so right stops at INT_MAX, while -10 + INT_MAX fits and
    // stays exact.
    const Rectanglei huge(10, -10, INT_MAX, INT_MAX);
    EXPECT_EQ(huge.right, INT_MAX);
    EXPECT_EQ(huge.bottom, INT_MAX - 10);
    Rectanglei moved = huge;
    moved.translate(Vector2i(INT_MAX, INT_MIN));
    EXPECT_EQ(moved.left, INT_MAX);
    EXPECT_EQ(moved.top, INT_MIN);
    Rectanglei wide;
    // left + right does not fit an int here, so the centre cannot come from a plain int sum.
    wide.left = INT_MAX - 1;
    wide.right = INT_MAX;
    EXPECT_EQ(wide.getCenter().x, static_cast<float>(INT_MAX - 0.5));
}

TEST(Rectanglei, AdvanceCellVisitsEveryCellRowByRow)
{
    const Rectanglei r(2, 3, 3, 2);
    std::vector<Vector2i> visited;
    // After (4, 3) the step goes back to the left edge one row down; after (4, 4) it must bring y
    // to 5, the bottom, for the loop to end.
    for (Vector2i cell = r.getTopLeft(); cell.y < r.bottom; r.advanceCell(cell)) {
        visited.push_back(cell);
    }
    const std::vector<Vector2i> expected = {{2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}};
    EXPECT_EQ(visited, expected);
}

TEST(Rectanglef, EdgesCornersAndCentre)
{
    const Rectanglef r(Vector2(1.0f, 2.0f), Vector2(4.0f, 6.0f));
    EXPECT_EQ(r.getPosition(), Vector2(1.0f, 2.0f));
    EXPECT_EQ(r.getTopRight(), Vector2(5.0f, 2.0f));
    EXPECT_EQ(r.getBottomLeft(), Vector2(1.0f, 8.0f));
    EXPECT_EQ(r.getBottomRight(), Vector2(5.0f, 8.0f));
    EXPECT_EQ(r.getCenter(), Vector2(3.0f, 5.0f));
    EXPECT_EQ(r.getTop(), 2.0f);
    EXPECT_EQ(r.getBottom(), 8.0f);
    EXPECT_EQ(r.getLeft(), 1.0f);
    EXPECT_EQ(r.getRight(), 5.0f);
}

TEST(Rectanglef, ContainsTakesTheRightAndBottomEdgesOnly)
{
    const Rectanglef r(0.0f, 0.0f, 10.0f, 10.0f);
    struct Case
    {
        float x;
        float y;
        bool inside;
    };
    // The corner (10, 10) is inside, while a point on the left edge (x = 0) or the top edge (y =
    // 0) is not.
    const Case cases[] = {{10, 10, true}, {0, 5, false}, {5, 0, false}, {5, 5, true}, {10.01f, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(r.contains(c.x, c.y), c.inside);
    }
}

TEST(Rectanglef, TouchingRectanglesIntersect)
{
    const Rectanglef r(0.0f, 0.0f, 10.0f, 10.0f);
    struct Case
    {
        const char* name;
        Rectanglef other;
        bool intersects;
    };
    const Case cases[] = {
        {"touching right edge", Rectanglef(10, 0, 5, 5), true},
        {"touching bottom edge", Rectanglef(0, 10, 5, 5), true},
        {"overlapping", Rectanglef(-5, -5, 6, 6), true},
        {"inside", Rectanglef(2, 2, 1, 1), true},
        {"beside", Rectanglef(10.5f, 0, 5, 5), false},
        {"above", Rectanglef(0, -6, 5, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked both ways round, because the answer must not depend on which rectangle is asked.
        EXPECT_EQ(r.intersects(c.other), c.intersects);
        EXPECT_EQ(c.other.intersects(r), c.intersects);
    }
}

} // namespace
