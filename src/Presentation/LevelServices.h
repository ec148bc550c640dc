#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>

class Level;
class ObjectId;

// What the game below the levels asks of them: the chunk-loading threads left behind by levels that
// are gone, started once at set-up and polled every game tick so the finished ones are deleted. The
// level library registers its implementation from main; while none is registered each call is logged
// once and does nothing, and the cell queries answer an open level: every cell open (kind 0) on the
// down side (tile kind 1), in bounds and outside any split rectangle. Main thread only.
class LevelServices
{
public:
    virtual ~LevelServices() = default;

    virtual void startUpOrphanedChunkLoadThreads() = 0;
    // Deletes the threads whose level is gone and that have finished.
    virtual void pollOrphanedChunkLoadThreads() = 0;

    // The cell queries of a level, at world positions in cells. The cell (x, y) lies within the
    // level's bounds widened by margin cells on every side (a negative margin narrows them).
    virtual bool isCellInBounds(const Level& level, int32_t x, int32_t y, int32_t margin) = 0;
    // The cell kind: 0 open, 1 split, 2 machine, 3 tiktak, 4 warp gate, 5 Pim gate, 6 Lox gate.
    virtual int32_t getCellKindAt(const Level& level, float x, float y) = 0;
    // The side: 1 the down side (upper world), 0 the up side.
    virtual int32_t getTileKindAt(const Level& level, float x, float y) = 0;
    // The split rectangle holding the cell at the position.
    virtual Rectanglei getSplitRectAt(const Level& level, float x, float y) = 0;
    // The peer made a level object: the in-game state's level makes its chunk object with that
    // runtime id, or keeps the request until the chunk is placed.
    virtual void spawnObjectFromPeer(const ObjectId& id, int32_t runtimeId) = 0;
};

// The registered services, or the empty ones; never null.
LevelServices& getLevelServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setLevelServices(LevelServices* services);
