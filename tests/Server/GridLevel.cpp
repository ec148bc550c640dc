/*
 * Serves level queries from a plain array of cells, each with a kind, which decides who may pass,
 * and a side. A grid installs itself as the level services when constructed and withdraws when
 * destroyed. Tests paint cells with the fill methods and add rectangles for splits, regions and
 * leaks; the lookups then floor world positions to cells and read them through at. Most lookups
 * also raise a shared query counter, which tests use to measure how often code asks.
 */
#include "GridLevel.h"

#include <algorithm>
#include <cmath>

namespace {

// Floors instead of truncating, so -0.5 lands in cell -1 and not in cell 0.
int32_t floorCell(float v)
{
    return int32_t(std::floor(v));
}

// Kind 0 lets everyone through and kind 4 stops class 0 alone. Class 4, for example, passes kind 4
// but is blocked by 5 and 6, while class 1 passes all three. Kinds not listed, such as 1 and 3,
// block everyone.
bool isPassable(int32_t kind, int32_t passerClass)
{
    switch (kind) {
    case 0:
        return true;
    case 4:
        return passerClass != 0;
    case 5:
        return passerClass == 1 || passerClass == 2;
    case 6:
        return passerClass == 1 || passerClass == 3;
    default:
        return false;
    }
}

} // namespace

GridLevel::GridLevel(int32_t width, int32_t height)
    : width(width), height(height), cells(size_t(width) * size_t(height)), chunkBottom(height)
{
    setLevelServices(this);
}

GridLevel::~GridLevel()
{
    // Installs null, not an earlier grid, so the lifetimes of two grids should not overlap.
    setLevelServices(nullptr);
}

// Coordinates outside the level are clamped, so the border cells seem to go on without end: in a
// grid 8 wide, x = 12 reads column 7.
GridLevel::Cell& GridLevel::at(int32_t x, int32_t y)
{
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return cells[size_t(y) * size_t(width) + size_t(x)];
}

// Right and bottom are exclusive: 10 to 12 fills columns 10 and 11. Cells outside the level land
// on the border through at, unlike in setCellKind, which drops them.
void GridLevel::fillKind(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t kind)
{
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            at(x, y).kind = kind;
        }
    }
}

void GridLevel::fillSide(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t side)
{
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            at(x, y).side = side;
        }
    }
}

void GridLevel::setChunkRows(int32_t top, int32_t bottom)
{
    chunkTop = top;
    chunkBottom = bottom;
}

bool GridLevel::isCellInBounds(const Level&, int32_t x, int32_t y, int32_t margin)
{
    ++queries;
    // The margin widens the level on each side: with width 64 and margin 1, x may run from -1 to
    // 64.
    return -margin <= x && x < width + margin && -margin <= y && y < height + margin;
}

int32_t GridLevel::getCellKindAt(const Level& level, float x, float y)
{
    return getCellKind(level, floorCell(x), floorCell(y));
}

int32_t GridLevel::getTileKindAt(const Level& level, float x, float y)
{
    return lookupTileKind(level, floorCell(x), floorCell(y));
}

// The first rectangle added wins where several overlap. It leaves the counter alone, so callers
// that already counted their query can use it.
Rectanglei GridLevel::splitRectAt(int32_t x, int32_t y) const
{
    for (const Rectanglei& rect : splitRects) {
        if (rect.contains(x, y)) {
            return rect;
        }
    }
    return Rectanglei();
}

Rectanglei GridLevel::getSplitRectAt(const Level&, float x, float y)
{
    ++queries;
    return splitRectAt(floorCell(x), floorCell(y));
}

Rectanglei GridLevel::getRegionRect(const Level&, const Vector2& position)
{
    ++queries;
    const int32_t x = floorCell(position.x);
    const int32_t y = floorCell(position.y);
    for (const Rectanglei& region : regions) {
        if (region.contains(x, y)) {
            return region;
        }
    }
    return Rectanglei();
}

// A leak takes precedence over the stored side. The call counts as one query when a leak answers
// and as two when the stored side has to be read.
int32_t GridLevel::lookupTileKind(const Level& level, int32_t x, int32_t y)
{
    int32_t kind = 0;
    if (findGravityLeakOverride(level, x, y, kind)) {
        return kind;
    }
    return getStoredTileKind(level, x, y);
}

int32_t GridLevel::getStoredTileKind(const Level&, int32_t x, int32_t y)
{
    ++queries;
    return at(x, y).side;
}

bool GridLevel::findGravityLeakOverride(const Level&, int32_t x, int32_t y, int32_t& kind)
{
    ++queries;
    for (const Rectanglei& leak : leaks) {
        // Tests the middle of the cell, then reports the opposite of the stored side. kind is left
        // untouched when no leak covers the cell.
        if (leak.contains(float(x) + 0.5f, float(y) + 0.5f)) {
            kind = at(x, y).side != 0 ? 0 : 1;
            return true;
        }
    }
    return false;
}

void GridLevel::setCellKind(Level&, int32_t x, int32_t y, int32_t kind)
{
    if (x >= 0 && x < width && y >= 0 && y < height) {
        at(x, y).kind = kind;
    }
}

int32_t GridLevel::getCellKind(const Level&, int32_t x, int32_t y)
{
    ++queries;
    return at(x, y).kind;
}

// The corners may come in either order and both end cells are included, so an edge exactly on a
// boundary touches the next cell: x from 9.6 to 10.0 covers columns 9 and 10. The whole area
// counts as one query.
bool GridLevel::isAreaPassable(const Level&, const Vector2& a, const Vector2& b, int32_t passerClass)
{
    ++queries;
    const int32_t x0 = std::min(floorCell(a.x), floorCell(b.x));
    const int32_t x1 = std::max(floorCell(a.x), floorCell(b.x));
    const int32_t y0 = std::min(floorCell(a.y), floorCell(b.y));
    const int32_t y1 = std::max(floorCell(a.y), floorCell(b.y));
    for (int32_t x = x0; x <= x1; ++x) {
        for (int32_t y = y0; y <= y1; ++y) {
            if (!isPassable(at(x, y).kind, passerClass)) {
                return false;
            }
        }
    }
    return true;
}

// Walks cell by cell along one axis, both end cells included, while the other coordinate stays in
// the cell of from. It returns the middle of the first matching cell: from x = 13.2 to 16.9 with a
// match in column 14 gives 14.5. On a miss, kind holds the last cell read.
float GridLevel::cast(const std::vector<int32_t>& kinds, const Vector2& from, const Vector2& to, int32_t axis,
                      int32_t& kind)
{
    ++queries;
    const int32_t step = (axis == 1 ? to.y >= from.y : to.x >= from.x) ? 1 : -1;
    int32_t c[2] = {floorCell(from.x), floorCell(from.y)};
    const int32_t end = axis == 1 ? floorCell(to.y) : floorCell(to.x);
    while ((step > 0 && c[axis] <= end) || (step < 0 && c[axis] >= end)) {
        kind = at(c[0], c[1]).kind;
        if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
            return float(c[axis]) + 0.5f;
        }
        c[axis] += step;
    }
    return kNoHit;
}

float GridLevel::castForKinds(const Level&, const std::vector<int32_t>& kinds, const Vector2& from,
                              const Vector2& to, int32_t axis)
{
    int32_t kind = 0;
    return cast(kinds, from, to, axis, kind);
}

// Returns the middle line of the gate's split rectangle, not the cell that was hit. Going down
// through a gate on rows 19 and 20, the cast hits at 19.5 and the result is 19 + 2 / 2 = 20.
float GridLevel::findSplitCrossing(const Level&, const Vector2& from, const Vector2& to, int32_t& kind,
                                   int32_t axis)
{
    const float hit = cast({4, 5, 6}, from, to, axis, kind);
    if (hit == kNoHit) {
        return kNoHit;
    }
    const Vector2 at = axis == 1 ? Vector2(from.x, hit) : Vector2(hit, from.y);
    const Rectanglei rect = splitRectAt(floorCell(at.x), floorCell(at.y));
    if (axis == 1) {
        return float(rect.top) + float(rect.bottom - rect.top) / 2.0f;
    }
    return float(rect.left) + float(rect.right - rect.left) / 2.0f;
}

int32_t GridLevel::getChunkTopAt(const Level&, float)
{
    return chunkTop;
}

int32_t GridLevel::getChunkBottomAt(const Level&, float)
{
    return chunkBottom;
}

// Needs 40 rows and 64 columns from left on, since cells beyond the grid would be painted onto its
// border.
void buildFixtureChunk(GridLevel& grid, int32_t left)
{
    grid.fillSide(left, 20, left + 64, 40, 0);
    grid.fillKind(left, 0, left + 64, 1, 1);
    grid.fillKind(left, 39, left + 64, 40, 1);
    grid.fillKind(left, 0, left + 1, 40, 1);
    grid.fillKind(left + 63, 0, left + 64, 40, 1);
    // The solid band between the halves has to come before the gates, which overwrite parts of it.
    grid.fillKind(left + 1, 19, left + 63, 21, 1);
    const struct
    {
        int32_t left;
        int32_t width;
        int32_t kind;
    } gates[] = {{20, 4, 4}, {30, 2, 5}, {40, 2, 6}};
    for (const auto& gate : gates) {
        grid.fillKind(left + gate.left, 19, left + gate.left + gate.width, 21, gate.kind);
        grid.addSplitRect(Rectanglei(left + gate.left, 19, gate.width, 2));
    }
    grid.fillKind(left + 50, 19, left + 54, 21, 3);
    grid.setChunkRows(0, 40);
}
