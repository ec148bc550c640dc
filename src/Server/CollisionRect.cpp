/*
 * Moves a box through a level of unit cells and stops it where its passer class may not pass. A
 * sweep bounds the delta, advances at most one cell at a time, tests the side that leads and, when
 * that is blocked, snaps back to the cell edge. The cell under the centre and its tile kinds are
 * cached behind dirty flags and looked up only when asked for. Moves and size changes also go to
 * one move log shared by the rectangles, from which CollisionManager renews its copied edges.
 */
#include "Server/CollisionRect.h"

#include "Foundation/Log.h"
#include "Presentation/LevelServices.h"
#include "Server/BoundingBoxOutline.h"
#include "Server/detail/WorldCell.h"

#include <cmath>
#include <cstdio>

namespace {

// While this is null, moves go unrecorded. The list belongs to the caller, who must set this back
// to null before the list dies.
std::vector<const CollisionRect*>* moveLog = nullptr;

// v modulo 1 in [0, 1).
float frac(float v)
{
    return v - std::floor(v);
}

// A sweep is walked a cell at a time: a delta that is not finite never ends, and beyond 2^24 cells
// one cell less no longer changes a float. Both are taken in hand here, where the move begins.
float boundedDelta(float delta)
{
    // A NaN makes the length comparison below false and would slip through it, so it is caught
    // first.
    if (!std::isfinite(delta)) {
        Log::write("Box sweep of a delta that is not a number or infinite: moved by nothing");
        return 0.0f;
    }
    if (std::fabs(delta) > CollisionRect::kLongestSweep) {
        char text[96];
        snprintf(text, sizeof(text), "Box sweep of %g cells: bounded at %g", double(delta),
                 double(CollisionRect::kLongestSweep));
        Log::write(text);
        return std::copysign(CollisionRect::kLongestSweep, delta);
    }
    return delta;
}

} // namespace

CollisionRect::CollisionRect(Level* level, const Vector2& position, const Vector2& size)
    : rect(position, size), level(level)
{
    // updateDebugOutline only moves an outline that exists, so turning the view on later does not
    // give one to this rectangle.
    if (BoundingBoxOutline::isShown()) {
        debugNode = std::make_unique<BoundingBoxOutline>();
    }
    updateDebugOutline();
}

CollisionRect::~CollisionRect() = default;

void CollisionRect::hideDebugOutline()
{
    debugNode.reset();
}

void CollisionRect::setMoveLog(std::vector<const CollisionRect*>* log)
{
    moveLog = log;
}

int CollisionRect::oppositeSide(int side)
{
    switch (side) {
    case kLeft:
        return kRight;
    case kRight:
        return kLeft;
    case kTop:
        return kBottom;
    case kBottom:
        return kTop;
    default:
        return 0;
    }
}

Vector2i CollisionRect::getCell()
{
    if (cellDirty) {
        cell = worldToCell(rect.getCenter().x, rect.getCenter().y);
        cellDirty = false;
    }
    return cell;
}

int CollisionRect::getRegionValue()
{
    if (regionDirty) {
        const Vector2i c = getCell();
        regionValue = getLevelServices().lookupTileKind(*level, c.x, c.y);
        regionDirty = false;
    }
    return regionValue;
}

int CollisionRect::getStoredRegionValue()
{
    if (storedRegionDirty) {
        const Vector2i c = getCell();
        storedRegionValue = getLevelServices().getStoredTileKind(*level, c.x, c.y);
        storedRegionDirty = false;
    }
    return storedRegionValue;
}

void CollisionRect::markDirty()
{
    // The log takes the address, not the place, so marking before the move is enough; a rectangle
    // logged twice only has its edges copied again.
    if (moveLog != nullptr) {
        moveLog->push_back(this);
    }
    cellDirty = true;
    regionDirty = true;
    storedRegionDirty = true;
}

void CollisionRect::setCentre(float x, float y)
{
    markDirty();
    placeCentre(x, y);
    updateDebugOutline();
}

void CollisionRect::placeCentre(float x, float y)
{
    if (moveLog != nullptr) {
        moveLog->push_back(this);
    }
    rect.position = Vector2(x, y) - rect.size / 2.0f;
}

// Only the cell can change with the size alone; the tile kinds follow it when next asked.
void CollisionRect::setSize(const Vector2& size)
{
    if (moveLog != nullptr) {
        moveLog->push_back(this);
    }
    rect.size = size;
    cellDirty = true;
}

bool CollisionRect::isAreaPassable(const Vector2& a, const Vector2& b, int passerClass) const
{
    return getLevelServices().isAreaPassable(*level, a, b, passerClass);
}

bool CollisionRect::isSideBlocked(int side, int passerClass) const
{
    switch (side) {
    case kLeft:
        return !isAreaPassable(rect.getPosition(), rect.getBottomLeft(), passerClass);
    case kRight:
        return !isAreaPassable(rect.getTopRight(), rect.getBottomRight(), passerClass);
    case kTop:
        return !isAreaPassable(rect.getPosition(), rect.getTopRight(), passerClass);
    default:
        return !isAreaPassable(rect.getBottomLeft(), rect.getBottomRight(), passerClass);
    }
}

AxisContact CollisionRect::sweep(int axis, float delta, int passerClass)
{
    markDirty();
    AxisContact contact;
    delta = boundedDelta(delta);
    // Also keeps the division by remaining below from being 0 / 0.
    if (delta == 0.0f) {
        return contact;
    }
    const Vector2 start = rect.position;
    float remaining = std::fabs(delta);
    const float step = delta / remaining;
    float& coordinate = axis == 0 ? rect.position.x : rect.position.y;
    const int leading = axis == 0 ? (delta > 0.0f ? kRight : kLeft) : (delta > 0.0f ? kBottom : kTop);
    while (remaining > 0.0f && !contact.hit) {
        // Steps of one cell at most keep the leading side from jumping over a blocked cell: a
        // delta of -2.5 is walked as -1, -1, -0.5.
        coordinate += remaining <= 1.0f ? step * remaining : step;
        if (isSideBlocked(leading, passerClass)) {
            snapToCellEdge(oppositeSide(leading));
            contact.normal = -step;
            contact.hit = true;
            contact.axis = axis;
        }
        remaining -= 1.0f;
    }
    // Measured after the snap. With the right side at 4.2 and a delta of 2.5, a block met at 5.2
    // snaps it to 5 - kEdgeGap, so moved is 0.8 - kEdgeGap. It can even oppose the delta when the
    // side began inside a blocked cell.
    contact.moved = axis == 0 ? rect.position.x - start.x : rect.position.y - start.y;
    updateDebugOutline();
    return contact;
}

// The side names the direction of the push, so the opposite edge is the one aligned: kLeft takes a
// right edge of 5.2 to 5 - kEdgeGap, kRight a left edge of 5.2 to 6 + kEdgeGap. The gap leaves the
// edge clear of the boundary, and a repeated call moves on by one more cell.
void CollisionRect::snapToCellEdge(int side)
{
    markDirty();
    switch (side) {
    case kLeft:
        rect.position.x += -frac(rect.getRight()) - kEdgeGap;
        break;
    case kRight:
        rect.position.x += 1.0f - frac(rect.getLeft()) + kEdgeGap;
        break;
    case kTop:
        rect.position.y += -frac(rect.getBottom()) - kEdgeGap;
        break;
    case kBottom:
        rect.position.y += 1.0f - frac(rect.getTop()) + kEdgeGap;
        break;
    default:
        break;
    }
}

void CollisionRect::resolveOverlap(int passerClass)
{
    if (!isAreaPassable(rect.getPosition(), rect.getBottomRight(), passerClass)) {
        const Vector2i centre = worldToCell(rect.getCenter().x, rect.getCenter().y);
        // Chosen once from the starting centre, so the pushes do not turn back: towards smaller y
        // for a stored kind of 1, else towards larger y. After ten pushes the box stays where it
        // is, even if still blocked.
        const int side =
            getLevelServices().getStoredTileKind(*level, centre.x, centre.y) == 1 ? kTop : kBottom;
        for (int push = 0; push < 10; ++push) {
            if (isAreaPassable(rect.getPosition(), rect.getBottomRight(), passerClass)) {
                break;
            }
            snapToCellEdge(side);
        }
    }
    updateDebugOutline();
}

void CollisionRect::updateDebugOutline()
{
    if (debugNode != nullptr && BoundingBoxOutline::isShown()) {
        debugNode->place(rect);
    }
}
