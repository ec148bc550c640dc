#pragma once

#include <string>

// Writes the compiled companion file of a chunk map: the split rectangles and regions that come from
// the map's tile layers, headed by the SHA-1 digest of the map's bytes. The game starts one when a
// companion file is missing or older than its map. Runs on a chunk's loading thread, so several
// compiles of different maps may be under way at once.
class ChunkCompiler
{
public:
    virtual ~ChunkCompiler() = default;

    // Compiles the map at mapPath into companionPath and waits for it; true when the compiler ran and
    // reported success (the caller still compares the digest).
    virtual bool compile(const std::string& mapPath, const std::string& companionPath) = 0;
};

// The registered compiler; null while none is registered (a chunk then loads without split rectangles
// and regions when its companion file is not current).
ChunkCompiler* getChunkCompiler();
// Registers the compiler (kept by pointer; it must outlive the loads); null clears it. Called from main
// and tests before any chunk loads.
void setChunkCompiler(ChunkCompiler* compiler);
