#include "Levels/ChunkCompiler.h"

#include <atomic>

namespace {

// Loading threads read it while main or a test may set it between loads.
std::atomic<ChunkCompiler*> registered{nullptr};

} // namespace

ChunkCompiler* getChunkCompiler()
{
    return registered.load();
}

void setChunkCompiler(ChunkCompiler* compiler)
{
    registered.store(compiler);
}
