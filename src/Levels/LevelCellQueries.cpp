/*
 * Answers questions about a level's cells, asked by world position or by level cell. A position is
 * floored to a cell, the cell's x alone picks the chunk, and the chunk clamps the cell into
 * itself, so a row above or below it reads its edge row. Side queries that go through
 * lookupTileKind let a gravity leak flip the answer, while the others read the chunk's own side.
 * The casts and the area test walk cell by cell over getCellKind, which takes no account of leaks.
 */
#include "Levels/Level.h"

#include "Levels/ChunkRegionGrid.h"
#include "Levels/LevelChunk.h"

#include "Presentation/ClientServices.h"

#include <algorithm>
#include <cmath>

namespace {

// The cell kinds a gate cast and a solid cast stop at.
const std::vector<int32_t> kGateKinds = {4, 5, 6};
// Kind 0 is in neither list, so a column without a chunk, which reads as 0, never stops a cast.
const std::vector<int32_t> kSolidKinds = {1, 3, 2};

// floor(v) as an int, saturated at the int range; NaN gives 0. Truncation and a step down for
// negative fractions, since the library floor is a call on most targets and this runs per query.
int32_t floorToCell(float v)
{
    // One test for every value inside the int range; the edges and NaN after it.
    if (std::fabs(v) < 2147483648.0f) [[likely]] {
        // The conversion is defined only inside the int range, hence the test before it. It rounds
        // toward zero: -2.5 gives -2, which is greater than -2.5, so the result steps down to -3;
        // 2.5 gives 2 and -3.0 gives -3, both kept.
        const int32_t truncated = int32_t(v);
        return float(truncated) > v ? truncated - 1 : truncated;
    }
    if (v != v) {
        return 0;
    }
    // -2147483648.0f fails the strict test above and lands here, where INT32_MIN is its exact
    // value.
    return v < 0.0f ? INT32_MIN : INT32_MAX;
}

float component(const Vector2& v, int32_t axis)
{
    return axis == 1 ? v.y : v.x;
}

} // namespace

Vector2i Level::worldToCell(float x, float y)
{
    return Vector2i(floorToCell(x), floorToCell(y));
}

// The side of the chunk cell's region (kDown where there is none); inline here, since every tile
// query of the level comes through it.
inline int32_t Level::chunkTileKind(int32_t x, int32_t y) const
{
    const LevelChunk* chunk = chunkAt(x);
    return chunk != nullptr ? chunk->getRegionKindAtCell(x, y) : ChunkRegionGrid::kDown;
}

int32_t Level::getChunkTileKind(int32_t x, int32_t y) const
{
    return chunkTileKind(x, y);
}

// Writes kind only when it returns true, so the caller must look at the result first. The leak is
// tested at the cell's own world position, so every point of a cell gets the same answer.
bool Level::findGravityLeakOverride(int32_t x, int32_t y, int32_t& kind) const
{
    ClientServices& services = getClientServices();
    if (!services.mayHoldGravityLeaks() || !services.isInGravityLeak(cellToWorld(x, y))) {
        return false;
    }
    // Inside a leak the side is swapped: 0 becomes 1, and anything else becomes 0.
    kind = chunkTileKind(x, y) != 0 ? 0 : 1;
    return true;
}

int32_t Level::lookupTileKind(int32_t x, int32_t y) const
{
    int32_t kind = 0;
    return findGravityLeakOverride(x, y, kind) ? kind : chunkTileKind(x, y);
}

int32_t Level::getTileKindAt(float x, float y) const
{
    const Vector2i cell = worldToCell(x, y);
    // Without a leak in the world, the chunk's own side, with no call out of this function.
    if (!getClientServices().mayHoldGravityLeaks()) {
        return chunkTileKind(cell.x, cell.y);
    }
    return lookupTileKind(cell.x, cell.y);
}

// Ignores gravity leaks, unlike getTileKindAt, so the two differ for a cell inside a leak.
int32_t Level::getTileKindAtUncached(float x, float y) const
{
    const Vector2i cell = worldToCell(x, y);
    return getChunkTileKind(cell.x, cell.y);
}

int32_t Level::getStoredTileKind(int32_t x, int32_t y) const
{
    return getChunkTileKind(x, y);
}

int32_t Level::getTileSignAt(const Vector2& position) const
{
    const Vector2i cell = worldToCell(position.x, position.y);
    return getTileSign(cell.x, cell.y);
}

int32_t Level::getTileSign(int32_t x, int32_t y) const
{
    // The sign follows the side after the leak override: a cell of side 1 gives 1, but -1 inside a
    // leak.
    return lookupTileKind(x, y) != 0 ? 1 : -1;
}

int32_t Level::getCellKind(int32_t x, int32_t y) const
{
    const LevelChunk* chunk = chunkAt(x);
    // A column without a chunk counts as open, since isPassable lets kind 0 through for every
    // class.
    return chunk != nullptr ? chunk->getCell(x, y).kind : 0;
}

int32_t Level::getCellKindAt(const Vector2& position) const
{
    const Vector2i cell = worldToCell(position.x, position.y);
    return getCellKind(cell.x, cell.y);
}

void Level::setCellKind(int32_t x, int32_t y, int32_t kind)
{
    // Without a chunk the write is dropped. With one, the row is clamped, so writing above the
    // chunk changes its top row.
    if (LevelChunk* chunk = chunkAt(x)) {
        chunk->setCellKind(x, y, kind);
    }
}

ChunkRegionGrid* Level::getRegionAtCell(int32_t x, int32_t y) const
{
    const LevelChunk* chunk = chunkAt(x);
    // The region belongs to the chunk, so the pointer must not outlive it.
    return chunk != nullptr ? chunk->getRegionAtCell(x, y) : nullptr;
}

ChunkRegionGrid* Level::getRegionAt(const Vector2& position) const
{
    const Vector2i cell = worldToCell(position.x, position.y);
    return getRegionAtCell(cell.x, cell.y);
}

Rectanglei Level::getSplitRectAt(const Vector2& position) const
{
    const Vector2i cell = worldToCell(position.x, position.y);
    const LevelChunk* chunk = chunkAt(cell.x);
    return chunk != nullptr ? chunk->getSplitRectAt(cell.x, cell.y) : Rectanglei();
}

Rectanglei Level::getRegionRect(const Vector2& position) const
{
    const Vector2i cell = worldToCell(position.x, position.y);
    const LevelChunk* chunk = chunkAt(cell.x);
    return chunk != nullptr ? chunk->getRegionRectAt(cell.x, cell.y) : Rectanglei();
}

// Class 1 passes kinds 4, 5 and 6, class 2 passes 4 and 5, class 3 passes 4 and 6, and class 0
// passes only open cells. A kind not listed blocks everyone.
bool Level::isPassable(int32_t cellKind, int32_t passerClass)
{
    switch (cellKind) {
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

// The corners may come in either order and both their cells count: (2.5, 1.0) and (0.2, 1.9) cover
// columns 0 to 2 of row 1, three cells. The first blocking cell ends the search.
bool Level::isAreaPassable(const Vector2& a, const Vector2& b, int32_t passerClass) const
{
    const Vector2i ca = worldToCell(a.x, a.y);
    const Vector2i cb = worldToCell(b.x, b.y);
    // 64-bit counters, so a rectangle reaching the int range's edge ends.
    for (int64_t x = std::min(ca.x, cb.x); x <= std::max(ca.x, cb.x); ++x) {
        for (int64_t y = std::min(ca.y, cb.y); y <= std::max(ca.y, cb.y); ++y) {
            if (!isPassable(getCellKind(int32_t(x), int32_t(y)), passerClass)) {
                return false;
            }
        }
    }
    return true;
}

// Walks from the start cell to the end cell, both included, along one axis; the other coordinate
// stays that of the start, whatever to holds there. The result is the hit cell's coordinate from
// cellToWorld, not the exact point of crossing.
float Level::castAlongAxis(const std::vector<int32_t>& kinds, const Vector2& from, const Vector2& to,
                           int32_t axis, int32_t& kind) const
{
    // Equal coordinates give step 1, so the start cell is still tested once.
    const int64_t step = component(to, axis) >= component(from, axis) ? 1 : -1;
    const Vector2i start = worldToCell(from.x, from.y);
    const Vector2i end = worldToCell(to.x, to.y);
    const int64_t last = axis == 1 ? end.y : end.x;
    int64_t c = axis == 1 ? start.y : start.x;
    while ((step > 0 && c <= last) || (step < 0 && c >= last)) {
        const int32_t x = axis == 1 ? start.x : int32_t(c);
        const int32_t y = axis == 1 ? int32_t(c) : start.y;
        // Set for each visited cell, so after a miss kind holds the last cell's kind and means
        // nothing as a hit.
        kind = getCellKind(x, y);
        if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
            return component(cellToWorld(x, y), axis);
        }
        c += step;
    }
    return kNoHit;
}

float Level::castForKinds(const std::vector<int32_t>& kinds, const Vector2& from, const Vector2& to,
                          int32_t axis) const
{
    int32_t kind = 0;
    return castAlongAxis(kinds, from, to, axis, kind);
}

float Level::findSplitCrossing(const Vector2& from, const Vector2& to, int32_t& kind, int32_t axis) const
{
    const float hit = castAlongAxis(kGateKinds, from, to, axis, kind);
    if (hit == kNoHit) {
        return kNoHit;
    }
    // Steps from the start onto the hit cell, so that the gate rectangle is looked up there and
    // not at the start.
    Vector2 point = from;
    (axis == 1 ? point.y : point.x) = hit;
    const Rectanglei split = getSplitRectAt(point);
    if (axis == 1) {
        // The middle of the whole gate, wherever the cast met it. Halving as a float keeps odd
        // sizes exact: top 10 and bottom 13 give 11.5.
        return float(split.top) + float(split.bottom - split.top) / 2.0f;
    }
    return float(split.left) + float(split.right - split.left) / 2.0f;
}

bool Level::findSolidAlongAxis(const Vector2& from, const Vector2& to, int32_t axis, Vector2& hit) const
{
    // Cleared first, so a miss does not leave an earlier hit in the caller's variable.
    hit = Vector2();
    const float found = castForKinds(kSolidKinds, from, to, axis);
    if (found == kNoHit) {
        return false;
    }
    hit = axis == 0 ? Vector2(found, from.y) : Vector2(from.x, found);
    return true;
}
