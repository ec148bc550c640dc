#pragma once

#include <memory>
#include <string>

class Level;
class LevelChunk;

// Reads one chunk of a level from its Tiled map and the map's compiled companion file. A reader serves
// one load on the chunk's loading thread and touches only itself and the chunk it builds.
class ChunkMapReader
{
public:
    // The chunk of that name for the level, built from whatever its files give; always a chunk (0 x 0
    // when its map cannot be read).
    std::unique_ptr<LevelChunk> readChunk(Level* level, std::string chunkName);
};
