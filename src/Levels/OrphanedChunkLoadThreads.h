#pragma once

#include "Foundation/Singleton.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ChunkLoadThread;

// The chunk loads whose slot went away (the level was cleared or gave up waiting) while their thread
// still ran: they are asked to stop, kept until their thread is done and then deleted with whatever
// chunk they read. Main thread only.
class OrphanedChunkLoadThreads : public Singleton<OrphanedChunkLoadThreads>
{
public:
    // Waits for every thread still running (each asked to stop) and deletes them with their chunks.
    ~OrphanedChunkLoadThreads() override;

    // The same, at once: the program's exit calls it before the engine and the level's tables go,
    // since a read still running would go on using them.
    void finishAll();

    // Takes the load over and asks its thread to stop; a load whose thread never started is deleted
    // at once.
    void add(std::unique_ptr<ChunkLoadThread> thread);
    // Deletes every load whose thread is done, with its chunk. Once a frame.
    void poll();
    // Whether a load of that chunk still runs.
    bool isReading(const std::string& chunkName) const;
    size_t size() const { return threads.size(); }

private:
    std::vector<std::unique_ptr<ChunkLoadThread>> threads;
};
