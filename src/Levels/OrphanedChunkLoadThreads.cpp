/*
 * Takes over abandoned loads so that their slot need not wait: add() cancels and stores them, and
 * poll() deletes those that have ended.
 */
#include "Levels/OrphanedChunkLoadThreads.h"

#include "Levels/ChunkLoadThread.h"

#include <algorithm>

OrphanedChunkLoadThreads::~OrphanedChunkLoadThreads()
{
    finishAll();
}

void OrphanedChunkLoadThreads::finishAll()
{
    // All are cancelled before the first is destroyed, so the threads wind down side by side while
    // the destructors wait in turn.
    for (const auto& thread : threads) {
        thread->cancel();
    }
    // Each load's destructor waits for its thread and deletes the chunk it read.
    threads.clear();
}

void OrphanedChunkLoadThreads::add(std::unique_ptr<ChunkLoadThread> thread)
{
    if (!thread->hasStarted()) {
        return;
    }
    thread->cancel();
    threads.push_back(std::move(thread));
}

void OrphanedChunkLoadThreads::poll()
{
    std::erase_if(threads, [](const auto& thread) { return thread->isDone(); });
}

bool OrphanedChunkLoadThreads::isReading(const std::string& chunkName) const
{
    return std::any_of(threads.begin(), threads.end(), [&chunkName](const auto& thread) {
        return !thread->isDone() && thread->getChunkName() == chunkName;
    });
}
