#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

// One tileset of a chunk map: its name, the global tile number (gid) of its first tile, its tile size
// and the size of its image, in pixels, and which tile numbers it holds. A gid's tile number within its
// tileset is gid - firstgid + 1. An image-collection tileset has no image of its own (imageSize (0, 0))
// and lists its tiles' numbers instead. A plain value.
struct ChunkMapTileset
{
    std::string name;
    int32_t firstgid = 0;
    Vector2i tileSize;
    Vector2i imageSize;
    // Tiles of an image tileset; 0 when the map does not say (every tile number from 1 is taken).
    int32_t tileCount = 0;
    // The tile numbers of an image-collection tileset, in file order; empty for an image tileset.
    std::vector<int32_t> collectionTiles;

    // Tiles in one row of the image; 0 for a tile width of 0 or less. The tiles of a collection all
    // count as one row.
    int32_t getTilesPerRow() const;
    // Whether the tileset holds the tile of that number (counted from 1).
    bool holdsTile(int32_t tileNumber) const;
};
