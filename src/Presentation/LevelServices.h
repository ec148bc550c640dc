#pragma once

#include <cstdint>

class Vector2;

// What the game below the levels asks of them: the chunk-loading threads left behind by levels that
// are gone, started once at set-up and polled every game tick so the finished ones are deleted. The
// level library registers its implementation from main; while none is registered each call is logged
// once and does nothing. Main thread only.
class LevelServices
{
public:
    virtual ~LevelServices() = default;

    virtual void startUpOrphanedChunkLoadThreads() = 0;
    // Deletes the threads whose level is gone and that have finished.
    virtual void pollOrphanedChunkLoadThreads() = 0;
    // The current level's queries; without a level every cell is open and in bounds, and no cave.
    // Whether the cave effect is on.
    virtual bool isCaveEnabled() { return false; }
    // Whether the world position's cell lies in the level's cell rectangle grown by margin cells on
    // every side.
    virtual bool isWorldPointInBounds(const Vector2& /*world*/, int32_t /*margin*/) { return true; }
    // The first cell of kind 1, 3 or 2 met walking from `from` towards `to` along the axis (0
    // horizontal, 1 vertical): true with the hit point in hit, else false.
    virtual bool findSolidAlongAxis(const Vector2& /*from*/, const Vector2& /*to*/, int32_t /*axis*/,
                                    Vector2& /*hit*/)
    {
        return false;
    }
};

// The registered services, or the empty ones; never null.
LevelServices& getLevelServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setLevelServices(LevelServices* services);
