#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>

// Integer rectangle of cells (level cells, chunk bounds, menu areas). Bottom and right are
// exclusive: the rectangle made from (x, y, width, height) covers the columns x to x + width − 1 and
// the rows y to y + height − 1. Edges that would pass the 32-bit range saturate. A plain value.
class Rectanglei
{
public:
    // All four edges 0.
    Rectanglei() = default;
    Rectanglei(int32_t x, int32_t y, int32_t width, int32_t height);

    // Half-open: left ≤ x < right and top ≤ y < bottom.
    bool contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
    bool contains(float x, float y) const;
    bool operator==(const Rectanglei& o) const
    {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }

    // Moves left and right by offset.x, top and bottom by offset.y.
    void translate(const Vector2i& offset);
    Vector2i getTopLeft() const { return Vector2i(left, top); }
    Vector2i getBottomLeft() const { return Vector2i(left, bottom); }
    // ((left + right) / 2, (top + bottom) / 2); an odd sum keeps its half.
    Vector2 getCenter() const;
    // Steps a cell to the next one row by row: x + 1, and at the right edge back to left on the next
    // row. Starting at (left, top) and stopping when y reaches bottom visits every cell once.
    void advanceCell(Vector2i& cell) const;

    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

// Float rectangle (physics boxes, camera views, particles, menu items): position is the top-left
// corner and y grows downward, so top = y and bottom = y + height. A plain value.
class Rectanglef
{
public:
    Rectanglef() = default;
    Rectanglef(float x, float y, float width, float height) : position(x, y), size(width, height) {}
    Rectanglef(const Vector2& position, const Vector2& size) : position(position), size(size) {}

    const Vector2& getPosition() const { return position; }
    const Vector2& getSize() const { return size; }
    Vector2 getTopRight() const { return Vector2(getRight(), getTop()); }
    Vector2 getBottomLeft() const { return Vector2(getLeft(), getBottom()); }
    Vector2 getBottomRight() const { return position + size; }
    Vector2 getCenter() const { return Vector2(position.x + size.x / 2.0f, position.y + size.y / 2.0f); }
    float getTop() const { return position.y; }
    float getBottom() const { return position.y + size.y; }
    float getLeft() const { return position.x; }
    float getRight() const { return position.x + size.x; }

    // True unless one rectangle lies wholly beside the other; rectangles that only touch intersect.
    bool intersects(const Rectanglef& o) const
    {
        return !(getRight() < o.getLeft() || getLeft() > o.getRight() || getBottom() < o.getTop() ||
                 getTop() > o.getBottom());
    }
    // left < x ≤ right and top < y ≤ bottom: the left and top edges are outside, the right and bottom
    // edges inside (unlike Rectanglei::contains).
    bool contains(float x, float y) const
    {
        return getLeft() < x && x <= getRight() && getTop() < y && y <= getBottom();
    }

    Vector2 position;
    Vector2 size;
};
