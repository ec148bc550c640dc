#pragma once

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
};

// The registered services, or the empty ones; never null.
LevelServices& getLevelServices();
// Registers the implementation (kept by pointer; it must outlive its use); null empties the seam.
void setLevelServices(LevelServices* services);
