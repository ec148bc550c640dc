#pragma once

#include "Foundation/DataLoadThread.h"

#include <functional>
#include <memory>
#include <string>

class Level;
class LevelChunk;

// How a chunk of a level is read on its loading thread, which may stop early once the thread is asked
// to cancel (isThreadCancelRequested). Always a chunk (an empty one when nothing could be read). Runs
// on the loading thread, so it touches only what it builds.
using ChunkReadFunction =
    std::function<std::unique_ptr<LevelChunk>(Level* level, const std::string& chunkName)>;

// Reads with the chunk map reader.
std::unique_ptr<LevelChunk> readChunkFromMap(Level* level, const std::string& chunkName);

// The load of one chunk beside the main thread: starts its thread on construction, stores the chunk it
// read and then sets the done flag. Threads: the worker only runs run; everything else is the main
// thread's, and the result only once isDone is true.
class ChunkLoadThread : public DataLoadThread
{
public:
    // Named after the chunk's map path; the thread, made by create, starts at once (see hasStarted).
    ChunkLoadThread(Level* level, std::string chunkName, ChunkReadFunction read,
                    ThreadCreateFunction create = createThread);
    // Waits for a running thread (asking it to stop first) and deletes a result nobody took.
    ~ChunkLoadThread() override;

    void run() override;

    // False when no thread could be created: the load never finishes and its owner retries it.
    bool hasStarted() const { return started; }
    const std::string& getChunkName() const { return chunkName; }
    // Hands the chunk over to the caller; only after isDone.
    std::unique_ptr<LevelChunk> takeResult();

private:
    Level* level;
    std::string chunkName;
    ChunkReadFunction read;
    std::unique_ptr<LevelChunk> result;
    bool started = false;
};
