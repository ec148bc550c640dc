#include "Levels/ChunkLoadThread.h"

#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"

#include "Foundation/ContentPaths.h"

std::unique_ptr<LevelChunk> readChunkFromMap(Level* level, const std::string& chunkName)
{
    ChunkMapReader reader;
    return reader.readChunk(level, chunkName);
}

ChunkLoadThread::ChunkLoadThread(Level* level, std::string chunkName, ChunkReadFunction read,
                                 ThreadCreateFunction create)
    : DataLoadThread(getChunkMapPath(chunkName)), level(level), chunkName(std::move(chunkName)),
      read(std::move(read))
{
    // Last, so the thread sees a whole object.
    started = start(create);
}

ChunkLoadThread::~ChunkLoadThread()
{
    // run uses this object's fields: the thread ends before they go.
    stop();
}

void ChunkLoadThread::run()
{
    result = read(level, chunkName);
}

std::unique_ptr<LevelChunk> ChunkLoadThread::takeResult()
{
    return std::move(result);
}
