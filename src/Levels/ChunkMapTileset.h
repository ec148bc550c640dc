#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <string>

// One tileset of a chunk map: its name, the global tile number (gid) of its first tile, its tile size
// and the size of its image, in pixels. A gid's tile number within its tileset is gid - firstgid + 1.
// A plain value.
struct ChunkMapTileset
{
    std::string name;
    int32_t firstgid = 0;
    Vector2i tileSize;
    Vector2i imageSize;

    // Tiles in one row of the image; 0 for a tile width of 0 or less.
    int32_t getTilesPerRow() const { return tileSize.x > 0 ? imageSize.x / tileSize.x : 0; }
};
