#pragma once

#include "Foundation/TiledLayerData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace LevelChunkCompiler {

// The side of the level a cell of the "regions" layer belongs to.
enum class Side : uint8_t {
    None = 0,
    // Tile 7 of "splitkinds": the down side (the upper world).
    Down = 1,
    // Tile 8: the up side (the lower world).
    Up = 2,
};

// What the compiler takes from a chunk map: its size in cells and, row by row (the cell of column x
// and row y at y * width + x), the cell kind of its "split" layer (0, or 1, 3, 4, 5, 6) and the side of
// its "regions" layer. A layer the map lacks leaves its grid all 0 and None.
struct ChunkMapTiles
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> kinds;
    std::vector<Side> sides;
};

// Reads the tile layers of a Tiled map from its text: the "map" root's "width" and "height", the
// embedded tileset named "splitkinds" (tile k is gid firstgid + k - 1), and the layers named "split"
// (tiles 1, 3, 4, 5, 6: that cell kind) and "regions" (tiles 7 and 8), in any layer format Tiled writes
// (decodeTiledLayerData); a flipped or rotated tile is its tile. Every other tileset and layer is passed
// over. False with a reason in error for text that is not such a map: XML that does not parse or nests
// too deep, a size outside 1 .. kMaxTiledMapEdge or above kMaxTiledMapCells cells, an infinite map, a
// layer twice, of another size, whose data does not decode into one tile per cell, a tile of another
// tileset or number, a tile without the "splitkinds" tileset. Bounded by the text's length and the
// map's size.
//
// An external tileset (<tileset firstgid source/>) is followed through location: source is taken relative
// to the map's root-relative path (resolveTilesetSource: inside the root only) and read with
// location.readFile; a tileset file that names another is refused. Without a location, or when the file
// cannot be read, the map is refused.
struct MapLocation
{
    // The map's path inside the game root, "/"-separated.
    std::string relativePath;
    // The text of the file at a root-relative path; false when there is none or it is too large.
    std::function<bool(const std::string& relativePath, std::string& text)> readFile;
};
bool readChunkMapTiles(const std::string& text, ChunkMapTiles& tiles, std::string& error,
                       const MapLocation* location = nullptr);

} // namespace LevelChunkCompiler
