#include "Levels/ChunkLoadThread.h"

#include "Levels/LevelChunk.h"

#include "Foundation/ContentPaths.h"

ChunkLoadThread::ChunkLoadThread(Level* level, std::string chunkName, ChunkReadFunction read)
    : DataLoadThread(getChunkMapPath(chunkName)), level(level), chunkName(std::move(chunkName)), read(std::move(read))
{
    // Last, so the thread sees a whole object.
    started = start();
}

ChunkLoadThread::~ChunkLoadThread()
{
    // run uses this object's fields: the thread ends before they go.
    stop();
}

void ChunkLoadThread::run()
{
    result = read(level, chunkName, *this);
}

std::unique_ptr<LevelChunk> ChunkLoadThread::takeResult()
{
    return std::move(result);
}
