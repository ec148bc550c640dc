#include "Server/CollisionRect.h"

#include "GridLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kTolerance = 1e-4f;

// The edge a sweep along the axis leads with: right or bottom for a positive move, left or top for a
// negative one.
float leadingEdge(const CollisionRect& rect, int axis, float delta)
{
    const Rectanglef& r = rect.getRect();
    if (axis == 0) {
        return delta > 0.0f ? r.getRight() : r.getLeft();
    }
    return delta > 0.0f ? r.getBottom() : r.getTop();
}

struct SweepCase
{
    const char* name;
    int axis;
    Vector2 centre;
    Vector2 size;
    float delta;
    int passerClass;
    bool hit;
    float normal;
    float edge; // the leading edge where the sweep ends
};

// A 32 × 32 level: a wall of kind 1 over columns 10 and 11, one over columns 2 and 3, a floor of kind 1
// on rows 20 and 21, a column each of warp (kind 4), Pim (5) and Lox (6) gate cells at x = 14, 16 and
// 18 and a one-cell ledge at (25, 5).
void buildLevel(GridLevel& grid)
{
    grid.fillKind(10, 0, 12, 16, 1);
    grid.fillKind(2, 0, 4, 16, 1);
    grid.fillKind(0, 20, 32, 22, 1);
    grid.fillKind(14, 0, 15, 16, 4);
    grid.fillKind(16, 0, 17, 16, 5);
    grid.fillKind(18, 0, 19, 16, 6);
    grid.fillKind(25, 5, 26, 6, 1);
}

const SweepCase kSweepCases[] = {
    // The right edge starts at 7.7 and would reach 10.2: it stops 0.005 short of the wall.
    {"right into the wall", 0, {7.5f, 5.5f}, {0.4f, 0.4f}, 2.5f, 4, true, -1.0f, 9.995f},
    {"left into the wall", 0, {6.5f, 5.5f}, {0.4f, 0.4f}, -2.5f, 4, true, 1.0f, 4.005f},
    {"down onto the floor", 1, {5.5f, 17.7f}, {0.4f, 0.4f}, 2.5f, 4, true, -1.0f, 19.995f},
    {"short of the wall", 0, {7.5f, 5.5f}, {0.4f, 0.4f}, 1.5f, 4, false, 0.0f, 9.2f},
    {"class 4 through a warp gate", 0, {13.0f, 5.5f}, {0.4f, 0.4f}, 2.0f, 4, false, 0.0f, 15.2f},
    {"class 4 against a Pim gate", 0, {15.2f, 5.5f}, {0.4f, 0.4f}, 1.0f, 4, true, -1.0f, 15.995f},
    {"class 4 against a Lox gate", 0, {17.2f, 5.5f}, {0.4f, 0.4f}, 1.0f, 4, true, -1.0f, 17.995f},
    {"class 2 through a Pim gate", 0, {15.2f, 5.5f}, {0.4f, 0.4f}, 1.0f, 2, false, 0.0f, 16.4f},
    {"class 0 against a warp gate", 0, {13.0f, 5.5f}, {0.4f, 0.4f}, 2.0f, 0, true, -1.0f, 13.995f},
    // A box three rows tall whose corners pass above and below the ledge.
    {"ledge in the middle of the leading edge",
     0,
     {23.5f, 5.5f},
     {0.4f, 2.6f},
     2.0f,
     4,
     true,
     -1.0f,
     24.995f},
    {"a thin box passes above the ledge", 0, {23.5f, 4.5f}, {0.4f, 0.4f}, 2.0f, 4, false, 0.0f, 25.7f},
    // Infinite and not-a-number deltas move nothing; a huge one is bounded and still meets the wall.
    {"not a number", 0, {7.5f, 5.5f}, {0.4f, 0.4f}, kNaN, 4, false, 0.0f, 7.3f},
    {"infinity", 0, {7.5f, 5.5f}, {0.4f, 0.4f}, kInfinity, 4, false, 0.0f, 7.7f},
    {"minus infinity", 0, {7.5f, 5.5f}, {0.4f, 0.4f}, -kInfinity, 4, false, 0.0f, 7.3f},
    {"1e30", 0, {7.5f, 5.5f}, {0.4f, 0.4f}, 1e30f, 4, true, -1.0f, 9.995f},
};

TEST(CollisionRect, SweepsStopShortOfTheFirstImpassableCell)
{
    GridLevel grid(32, 32);
    buildLevel(grid);
    for (const SweepCase& c : kSweepCases) {
        SCOPED_TRACE(c.name);
        CollisionRect rect(grid.level(), Vector2(), c.size);
        rect.setCentre(c.centre.x, c.centre.y);
        const float startEdge = leadingEdge(rect, c.axis, c.delta);
        const float start = c.axis == 0 ? rect.getRect().getLeft() : rect.getRect().getTop();
        const AxisContact contact = rect.sweep(c.axis, c.delta, c.passerClass);
        EXPECT_EQ(contact.hit, c.hit);
        EXPECT_EQ(contact.normal, c.normal);
        EXPECT_EQ(contact.axis, c.hit ? c.axis : 0);
        const float end = c.axis == 0 ? rect.getRect().getLeft() : rect.getRect().getTop();
        EXPECT_NEAR(leadingEdge(rect, c.axis, c.delta), c.edge, kTolerance) << "from " << startEdge;
        EXPECT_FLOAT_EQ(contact.moved, end - start);
        // The other axis never moves.
        EXPECT_FLOAT_EQ(c.axis == 0 ? rect.getCentre().y : rect.getCentre().x,
                        c.axis == 0 ? c.centre.y : c.centre.x);
    }
}

TEST(CollisionRect, SweepsTakeOneStepPerCellAndAPartialLastStep)
{
    const struct
    {
        float delta;
        int64_t steps;
    } cases[] = {{0.3f, 1}, {1.0f, 1}, {2.5f, 3}, {-2.5f, 3}, {3.0f, 3}, {1e30f, 4096}, {-1e30f, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        GridLevel grid(8, 8);
        CollisionRect rect(grid.level(), Vector2(), Vector2(0.5f, 0.5f));
        rect.setCentre(4.0f, 4.0f);
        const int64_t before = grid.getQueryCount();
        const AxisContact contact = rect.sweep(0, c.delta, 4);
        // Each step asks once whether the leading side is blocked.
        EXPECT_EQ(grid.getQueryCount() - before, c.steps);
        EXPECT_FALSE(contact.hit);
        EXPECT_NEAR(contact.moved, std::fabs(c.delta) > 4096.0f ? std::copysign(4096.0f, c.delta) : c.delta,
                    kTolerance);
    }
}

TEST(CollisionRect, ASweepOfNothingReturnsAnEmptyContactButForgetsTheCachedCell)
{
    GridLevel grid(8, 8);
    CollisionRect rect(grid.level(), Vector2(), Vector2(0.5f, 0.5f));
    rect.setCentre(4.5f, 4.5f);
    EXPECT_EQ(rect.getRegionValue(), 1);
    EXPECT_EQ(rect.getStoredRegionValue(), 1);
    grid.fillSide(4, 4, 5, 5, 0);
    EXPECT_EQ(rect.getRegionValue(), 1) << "cached until the rectangle moves";
    const AxisContact contact = rect.sweep(1, 0.0f, 4);
    EXPECT_FALSE(contact.hit);
    EXPECT_EQ(contact.axis, 0);
    EXPECT_EQ(contact.moved, 0.0f);
    EXPECT_EQ(contact.normal, 0.0f);
    EXPECT_EQ(rect.getRegionValue(), 0);
    EXPECT_EQ(rect.getStoredRegionValue(), 0);
    // A gravity leak swaps the side the box feels, not the one the chunk stores.
    grid.addLeak(Rectanglei(4, 4, 1, 1));
    rect.markDirty();
    EXPECT_EQ(rect.getRegionValue(), 1);
    EXPECT_EQ(rect.getStoredRegionValue(), 0);
}

TEST(CollisionRect, AnOverlapIsPushedOutAgainstTheSidesGravityAtMostTenCells)
{
    const struct
    {
        const char* name;
        int side;     // the side of the cells around the rectangle
        int solidTop; // solid rows solidTop .. solidBottom − 1
        int solidBottom;
        float centreY;
        float top; // where the rectangle's top ends
    } cases[] = {
        // 0.8 tall, its bottom 0.7 into the floor: one push onto the boundary, less 0.005.
        {"normal side, shallow", 1, 10, 13, 10.3f, 9.195f},
        // Its bottom in the floor's third row: onto the boundary of that row, then a cell a push.
        {"normal side, deep", 1, 10, 13, 12.5f, 9.195f},
        // Twenty rows of floor: the tenth push leaves it still inside.
        {"normal side, too deep", 1, 0, 30, 25.5f, 15.195f},
        // On the mirrored side the push goes down: the top ends 0.005 below the ceiling.
        {"mirrored side", 0, 4, 6, 5.6f, 6.005f},
        {"already free", 1, 10, 13, 5.5f, 5.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridLevel grid(8, 40);
        grid.fillSide(0, 0, 8, 40, c.side);
        grid.fillKind(0, c.solidTop, 8, c.solidBottom, 1);
        CollisionRect rect(grid.level(), Vector2(), Vector2(0.8f, 0.8f));
        rect.setCentre(4.5f, c.centreY);
        rect.resolveOverlap(4);
        EXPECT_NEAR(rect.getRect().getTop(), c.top, kTolerance);
        EXPECT_FLOAT_EQ(rect.getCentre().x, 4.5f);
    }
}

TEST(CollisionRect, SnappingAlignsTheOppositeEdgeWithTheCellBoundary)
{
    const struct
    {
        int side;
        float left;
        float top;
    } cases[] = {
        {CollisionRect::kLeft, 2.595f, 3.2f},   // right edge 3.3 → 2.995
        {CollisionRect::kRight, 3.005f, 3.2f},  // left edge 2.9 → 3.005
        {CollisionRect::kTop, 2.9f, 2.595f},    // bottom 3.6 → 2.995
        {CollisionRect::kBottom, 2.9f, 4.005f}, // top 3.2 → 4.005
    };
    GridLevel grid(8, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        CollisionRect rect(grid.level(), Vector2(2.9f, 3.2f), Vector2(0.4f, 0.4f));
        rect.snapToCellEdge(c.side);
        EXPECT_NEAR(rect.getRect().getLeft(), c.left, kTolerance);
        EXPECT_NEAR(rect.getRect().getTop(), c.top, kTolerance);
    }
    EXPECT_EQ(CollisionRect::oppositeSide(0), 1);
    EXPECT_EQ(CollisionRect::oppositeSide(1), 0);
    EXPECT_EQ(CollisionRect::oppositeSide(2), 3);
    EXPECT_EQ(CollisionRect::oppositeSide(3), 2);
    EXPECT_EQ(CollisionRect::oppositeSide(7), 0);
}

} // namespace
