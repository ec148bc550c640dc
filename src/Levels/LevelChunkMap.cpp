/*
 * Lines chunks up next to each other in the level and answers which chunk covers a column. A chunk
 * is placed against its integrated predecessor, then builds its geometry, and then the level
 * bounds are recomputed from the slots in the map. Column lookups go through a one-chunk cache
 * before they fall back to a binary search over the start columns. The slot helpers work on the
 * slot list, whose order is taken as the left-to-right order of the chunks.
 */
#include "Levels/Level.h"

#include "Levels/ChunkSlot.h"
#include "Levels/LevelChunk.h"

#include <algorithm>

namespace {

// A sum past the int range stops at its limit: 2147483647 + 10 gives 2147483647 instead of
// wrapping to a negative number.
int32_t saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

LevelChunk* Level::findChunkAt(int32_t column) const
{
    if (column >= cachedBegin && column < cachedEnd) {
        return cachedChunk;
    }
    // The start columns hold one entry more than there are chunks, the last being the end of the
    // last chunk, so n is the chunk count. It is -1 for an empty list, which makes the test below
    // fail before any element is read.
    const int32_t n = int32_t(chunkStartColumns.size()) - 1;
    const int32_t cached = cachedChunkIndex;
    if (cached >= firstIntegratedIndex && cached <= lastIntegratedIndex && cached < n &&
        chunkStartColumns[size_t(cached)] <= column && column < chunkStartColumns[size_t(cached) + 1]) {
        return rememberChunk(cached);
    }
    if (chunkStartColumns.empty() || lastIntegratedIndex < firstIntegratedIndex) {
        forgetCachedChunk();
        return nullptr;
    }
    int32_t lo = 0;
    int32_t hi = n;
    // Narrows to the last start column not above the wanted one. With starts 0, 50, 120, 200 and
    // column 130, mid 1 and then mid 2 raise lo, and the loop ends with lo = 2, the chunk covering
    // 120 to 199.
    while (lo < hi - 1) {
        const int32_t mid = (lo + hi) / 2;
        if (chunkStartColumns[size_t(mid)] > column) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    // A column outside the integrated chunks gets the nearest one: the first to the left, the last
    // to the right.
    return rememberChunk(std::clamp(lo, firstIntegratedIndex, lastIntegratedIndex));
}

// The index must have a slot and a following start column. The cache keeps a plain pointer, so it
// has to be forgotten before that chunk goes away.
LevelChunk* Level::rememberChunk(int32_t index) const
{
    cachedChunkIndex = index;
    cachedChunk = slots[size_t(index)]->getChunk();
    cachedBegin = chunkStartColumns[size_t(index)];
    cachedEnd = chunkStartColumns[size_t(index) + 1];
    return cachedChunk;
}

void Level::forgetCachedChunk() const
{
    // Begin and end both 0 make an empty range, so the quick test in findChunkAt cannot hit.
    cachedChunk = nullptr;
    cachedBegin = 0;
    cachedEnd = 0;
}

void Level::addChunkToMap(LevelChunk* chunk)
{
    ChunkSlot* slot = findSlotOfChunk(chunk);
    if (slot == nullptr) {
        return;
    }
    const ChunkSlot* previous = getPreviousSlot(slot);
    slot->setIntegrated();
    // Without an integrated predecessor to join, the chunk begins at the level's start column in
    // row 0.
    if (previous == nullptr || !previous->isIntegrated() || previous->getChunk() == nullptr) {
        chunk->setPosition(startColumn, 0);
    } else {
        const LevelChunk& before = *previous->getChunk();
        int32_t previousLeft = 0;
        int32_t previousRight = 0;
        before.getEdgeRows(previousLeft, previousRight);
        int32_t left = 0;
        int32_t right = 0;
        chunk->getEdgeRows(left, right);
        // The chunks touch, and the predecessor's right edge row lines up with this chunk's left one.
        // Edge rows come from the map files: the sums are made in 64 bits and saturated.
        chunk->setPosition(saturate(int64_t(before.getPosition().x) + before.getSize().x),
                           saturate(int64_t(before.getPosition().y) + previousRight - left));
    }
    // Both calls read the position, so they come after it is set.
    chunk->buildGeometry();
    updateBounds();
}

void Level::updateBounds()
{
    bool first = true;
    bounds = Rectanglei();
    for (const auto& slot : slots) {
        if (!slot->isInMap()) {
            continue;
        }
        const LevelChunk& chunk = *slot->getChunk();
        const Vector2i& position = chunk.getPosition();
        const Vector2i& size = chunk.getSize();
        if (first) {
            bounds.left = position.x;
            bounds.top = position.y;
            bounds.bottom = position.y + size.y;
            first = false;
        }
        bounds.top = std::min(bounds.top, position.y);
        bounds.bottom = std::max(bounds.bottom, position.y + size.y);
        // Overwritten by each chunk, so the last one in the map decides the right edge. Chunks at
        // (0, 0) sized 50 by 30 and at (50, -4) sized 70 by 30 give left 0, top -4, right 120,
        // bottom 30.
        bounds.right = position.x + size.x;
    }
}

// Left and top are inclusive, right and bottom exclusive. Bounds from 0 to 120 with margin 2
// accept x from -2 to 121; a negative margin shrinks the area.
bool Level::isCellInBounds(int32_t x, int32_t y, int32_t margin) const
{
    // In 64 bits, so a margin near the int range cannot wrap.
    const int64_t m = margin;
    return int64_t(bounds.left) - m <= x && x < int64_t(bounds.right) + m && int64_t(bounds.top) - m <= y &&
           y < int64_t(bounds.bottom) + m;
}

int32_t Level::getChunkTopAt(float x) const
{
    const LevelChunk* chunk = findChunkAt(worldToCell(x, 0.0f).x);
    return chunk != nullptr ? chunk->getTopRow() : 0;
}

int32_t Level::getChunkBottomAt(float x) const
{
    const LevelChunk* chunk = findChunkAt(worldToCell(x, 0.0f).x);
    return chunk != nullptr ? chunk->getBottomRow() : 0;
}

ChunkSlot* Level::findSlotOfChunk(const LevelChunk* chunk) const
{
    const int32_t index = getSlotIndexOfChunk(chunk);
    return index >= 0 ? slots[size_t(index)].get() : nullptr;
}

int32_t Level::getSlotIndexOfChunk(const LevelChunk* chunk) const
{
    if (chunk == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->getState() == kChunkLoaded && slots[i]->getChunk() == chunk) {
            return int32_t(i);
        }
    }
    return -1;
}

// Null means either that the slot is the last one or that it is not in the list.
ChunkSlot* Level::getNextSlot(const ChunkSlot* slot) const
{
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].get() == slot) {
            return i + 1 < slots.size() ? slots[i + 1].get() : nullptr;
        }
    }
    return nullptr;
}

ChunkSlot* Level::getPreviousSlot(const ChunkSlot* slot) const
{
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].get() == slot) {
            return i > 0 ? slots[i - 1].get() : nullptr;
        }
    }
    return nullptr;
}

// Returns 0 when no slot is in the map, the same value as for slot 0.
int32_t Level::getFirstIntegratedIndex() const
{
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->isInMap()) {
            return int32_t(i);
        }
    }
    return 0;
}

int32_t Level::getLastIntegratedIndex() const
{
    // Counts down with i one above the slot index, because an unsigned index could not drop below
    // 0 to end the loop.
    for (size_t i = slots.size(); i > 0; --i) {
        if (slots[i - 1]->isInMap()) {
            return int32_t(i - 1);
        }
    }
    return 0;
}

int32_t Level::getFirstIntegratedColumn() const
{
    for (const auto& slot : slots) {
        if (slot->isInMap()) {
            return slot->getChunk()->getPosition().x;
        }
    }
    return 0;
}

int32_t Level::countLoadedChunkSlots() const
{
    return int32_t(std::count_if(slots.begin(), slots.end(),
                                 [](const auto& slot) { return slot->getState() == kChunkLoaded; }));
}
