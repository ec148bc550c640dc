#include "Levels/ChunkSlot.h"

#include "Levels/LevelChunk.h"
#include "Levels/OrphanedChunkLoadThreads.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"

ChunkSlot::ChunkSlot(std::string chunkName, std::string levelName, Level* level, ChunkReadFunction read,
                     ThreadCreateFunction create)
    : chunkName(std::move(chunkName)), levelName(std::move(levelName)), level(level), read(std::move(read)),
      create(create)
{
}

ChunkSlot::~ChunkSlot()
{
    orphanLoad();
}

void ChunkSlot::orphanLoad()
{
    if (loadThread != nullptr) {
        OrphanedChunkLoadThreads::getInstance().add(std::move(loadThread));
    }
}

void ChunkSlot::startLoading()
{
    orphanLoad();
    state = kChunkLoading;
    timeout = GAME_CHUNK_LOADING_TIMEOUT;
    startThreadWhenFree();
}

bool ChunkSlot::isReading() const
{
    if (loadThread != nullptr) {
        return !loadThread->isDone();
    }
    return state == kChunkLoading && OrphanedChunkLoadThreads::getInstance().isReading(chunkName);
}

void ChunkSlot::startThreadWhenFree()
{
    // One read of a chunk at a time: a cancelled read of the same chunk may still be compiling its map,
    // so the new one waits for it to end.
    if (OrphanedChunkLoadThreads::getInstance().isReading(chunkName)) {
        return;
    }
    loadThread = std::make_unique<ChunkLoadThread>(level, chunkName, read, create);
    if (!loadThread->hasStarted()) {
        Log::write("chunk \"" + chunkName +
                   "\": no loading thread could be started; tried again after the timeout");
    }
}

void ChunkSlot::update(float dt)
{
    if (isInMap()) {
        chunk->update(dt);
        return;
    }
    if (state != kChunkLoading) {
        return;
    }
    if (loadThread == nullptr) {
        startThreadWhenFree();
        return;
    }
    // A load that finished is taken even when its timeout ran out in this frame.
    if (loadThread->isDone()) {
        chunk = loadThread->takeResult();
        if (chunk == nullptr) {
            // A load always gives a chunk; an empty one stands in for none.
            chunk = std::make_unique<LevelChunk>(level, Vector2i(0, 0), chunkName);
        }
        loadThread.reset();
        state = kChunkLoaded;
        return;
    }
    timeout -= dt;
    if (timeout <= 0.0f) {
        Log::write("chunk \"" + chunkName + "\": loading timed out; started again");
        startLoading();
    }
}

void ChunkSlot::reset()
{
    chunk.reset();
    state = kChunkIdle;
    integrated = false;
}
