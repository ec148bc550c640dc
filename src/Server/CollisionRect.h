#pragma once

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"
#include "Server/AxisContact.h"

#include <memory>
#include <vector>

class BoundingBoxOutline;
class Level;

// The part of a physics box that lives in the level's cell grid: its float rectangle (top-left
// position, y down, one unit per cell), the cell under its centre and that cell's two tile kinds
// (cached until the rectangle moves), the sweep that moves it a cell at a time and stops it at the
// first impassable edge, and the push that frees it from impassable cells. Draws its outline while the
// bounding-box debug view is on. Main thread only.
class CollisionRect
{
public:
    // The sides of a rectangle.
    static constexpr int kLeft = 0;
    static constexpr int kRight = 1;
    static constexpr int kTop = 2;
    static constexpr int kBottom = 3;
    // How far inside the last passable cell a blocked rectangle stops.
    static constexpr float kEdgeGap = 0.005f;
    // The longest sweep, in cells: the widest chunk.
    static constexpr float kLongestSweep = 4096.0f;

    // level must outlive the rectangle.
    CollisionRect(Level* level, const Vector2& position, const Vector2& size);
    ~CollisionRect();
    // Drops the bounding-box view of a rectangle that is never to be seen.
    void hideDebugOutline();
    CollisionRect(const CollisionRect&) = delete;
    CollisionRect& operator=(const CollisionRect&) = delete;

    // While a list is given, every rectangle that moves or changes size is appended to it (once per
    // change): a caller keeping copies of many rectangles' edges renews only the ones that changed.
    // Null stops it. The list is the caller's.
    static void setMoveLog(std::vector<const CollisionRect*>* log);

    // 0 ↔ 1, 2 ↔ 3; any other side gives 0.
    static int oppositeSide(int side);

    // The cell of the centre and its sides with and without the gravity leaks (1 down, 0 up).
    Vector2i getCell();
    int getRegionValue();
    int getStoredRegionValue();
    void markDirty();

    // Moves the centre there, with the caches and the outline.
    void setCentre(float x, float y);
    // Only the position: for temporary rectangles.
    void placeCentre(float x, float y);
    void setSize(const Vector2& size);

    const Rectanglef& getRect() const { return rect; }
    Vector2 getCentre() const { return rect.getCenter(); }
    // Touching counts.
    bool intersects(const CollisionRect& other) const { return rect.intersects(other.rect); }
    bool overlaps(const Rectanglef& other) const { return rect.intersects(other); }

    bool isAreaPassable(const Vector2& a, const Vector2& b, int passerClass) const;
    // Whether any cell between the side's two corners stops the passer class.
    bool isSideBlocked(int side, int passerClass) const;
    // Moves the rectangle by delta along the axis (0 x, 1 y) a cell at a time, stopping 0.005 inside
    // the last passable cell when the leading side meets an impassable one. A delta that is not finite
    // moves nothing and one beyond kLongestSweep cells moves that far; both are logged.
    AxisContact sweep(int axis, float delta, int passerClass);
    // Aligns the side opposite to the one named with the nearest cell boundary beyond 0.005, as a
    // blocked move towards the named side's opposite ends.
    void snapToCellEdge(int side);
    // Pushes a rectangle placed in impassable cells out of them, at most ten cells: upwards on the
    // down side, downwards on the up side.
    void resolveOverlap(int passerClass);
    void updateDebugOutline();

private:
    Rectanglef rect;
    bool cellDirty = true;
    Vector2i cell;
    bool regionDirty = true;
    int regionValue = 1;
    bool storedRegionDirty = true;
    int storedRegionValue = 1;
    std::unique_ptr<BoundingBoxOutline> debugNode;
    Level* level;
};
