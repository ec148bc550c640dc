#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace LevelChunkCompiler {

// The side of the level a cell of the "regions" layer belongs to.
enum class Side : uint8_t
{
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

// The largest map the compiler takes: each side and the number of cells.
constexpr int32_t kMaxMapSide = 8192;
constexpr int64_t kMaxMapCells = int64_t(1) << 20;

// Reads the tile layers of a Tiled map from its text: the "map" root's "width" and "height", the
// embedded tileset named "splitkinds" (tile k is gid firstgid + k - 1), and the CSV layers named "split"
// (tiles 1, 3, 4, 5, 6: that cell kind) and "regions" (tiles 7 and 8). Every other tileset and layer is
// passed over. False with a reason in error for text that is not such a map: XML that does not parse or
// nests too deep, a size outside 1 .. kMaxMapSide or above kMaxMapCells cells, an infinite map, a layer
// twice, of another size, not in CSV or with another number of cells, a gid with flip bits, a tile of
// another tileset or number, a tile without the "splitkinds" tileset. Bounded by the text's length and
// the map's size.
bool readChunkMapTiles(const std::string& text, ChunkMapTiles& tiles, std::string& error);

} // namespace LevelChunkCompiler
