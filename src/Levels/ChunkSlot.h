#pragma once

#include "Levels/ChunkLoadThread.h"

#include <cstdint>
#include <memory>
#include <string>

class Level;
class LevelChunk;

// The states of a chunk slot.
enum ChunkSlotState : int32_t {
    kChunkIdle = 0,
    kChunkLoading = 1,
    kChunkLoaded = 2,
};

// One chunk of a level's chunk list: its names, its load and, once loaded, the chunk (owned) and
// whether the level has placed it in its chunk map. Main thread only.
class ChunkSlot
{
public:
    // An idle slot; read is what its loads read the chunk with, create what starts their threads.
    ChunkSlot(std::string chunkName, std::string levelName, Level* level, ChunkReadFunction read,
              ThreadCreateFunction create = createThread);
    // Deletes the chunk; a load still running goes to the orphaned loads.
    ~ChunkSlot();
    ChunkSlot(const ChunkSlot&) = delete;
    ChunkSlot& operator=(const ChunkSlot&) = delete;

    // Loading on a new thread with a fresh timeout of GAME_CHUNK_LOADING_TIMEOUT seconds; a load
    // already running goes to the orphaned loads. While an orphaned load of the same chunk still
    // runs, the thread starts only once that one has ended (update looks again). A thread that cannot
    // start is logged and counts as a load that never ends, so the timeout starts it again.
    void startLoading();
    // Takes a finished load's chunk (state Loaded), or counts the running load's timeout down by dt
    // seconds and starts it again once it has run out; a chunk in the level's map runs its frame.
    void update(float dt);
    // Deletes the chunk: idle and not placed.
    void reset();

    ChunkSlotState getState() const { return state; }
    LevelChunk* getChunk() const { return chunk.get(); }
    const std::string& getChunkName() const { return chunkName; }
    const std::string& getLevelName() const { return levelName; }
    bool isIntegrated() const { return integrated; }
    void setIntegrated() { integrated = true; }
    // Loaded and placed in the chunk map.
    bool isInMap() const { return state == kChunkLoaded && integrated; }
    // A loading thread of this slot is still reading its chunk, or the slot's load waits for a cancelled
    // read of the same chunk to end before it starts its own.
    bool isReading() const;
    // Seconds left for the running load.
    float getTimeout() const { return timeout; }

private:
    void orphanLoad();
    void startThreadWhenFree();

    std::unique_ptr<LevelChunk> chunk;
    ChunkSlotState state = kChunkIdle;
    std::string chunkName;
    std::string levelName;
    std::unique_ptr<ChunkLoadThread> loadThread;
    float timeout = 0.0f;
    bool integrated = false;
    Level* level;
    ChunkReadFunction read;
    ThreadCreateFunction create;
};
