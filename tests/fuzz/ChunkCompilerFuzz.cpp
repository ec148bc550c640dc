#include "levelchunkcompiler/ChunkCompanion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Arbitrary bytes as a chunk map for the level-chunk compiler. A map it takes must compile into a
// companion of exactly the layout's size whose rectangles cover each cell kind's cells once and only
// those, and whose cell keys name regions of the cell's side.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> map(data, data + size);
    std::vector<uint8_t> companion;
    std::string error;
    if (!LevelChunkCompiler::compileChunkMap(map, companion, error)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    LevelChunkCompiler::ChunkMapTiles tiles;
    if (!LevelChunkCompiler::readChunkMapTiles(std::string(map.begin(), map.end()), tiles, error)) {
        std::abort();
    }
    const size_t cells = tiles.kinds.size();
    size_t rectangles = 0;
    std::vector<uint8_t> marked(cells, 0);
    for (uint8_t kind : {1, 3, 4, 5, 6}) {
        for (const LevelChunkCompiler::CellRectangle& r : LevelChunkCompiler::mergeCellsOfKind(tiles, kind)) {
            ++rectangles;
            if (r.width < 1 || r.height < 1 || r.x < 0 || r.y < 0 || r.x + r.width > tiles.width ||
                r.y + r.height > tiles.height) {
                std::abort();
            }
            for (int32_t y = r.y; y < r.y + r.height; ++y) {
                for (int32_t x = r.x; x < r.x + r.width; ++x) {
                    uint8_t& cell = marked[size_t(y) * size_t(tiles.width) + size_t(x)];
                    if (cell != 0) {
                        std::abort();
                    }
                    cell = kind;
                }
            }
        }
    }
    if (marked != tiles.kinds) {
        std::abort();
    }
    std::vector<LevelChunkCompiler::Side> regions;
    std::vector<int8_t> keys;
    if (!LevelChunkCompiler::findRegions(tiles, regions, keys, error)) {
        std::abort();
    }
    for (size_t i = 0; i < cells; ++i) {
        const bool none = tiles.sides[i] == LevelChunkCompiler::Side::None;
        if (none != (keys[i] == -1)) {
            std::abort();
        }
        if (!none && (size_t(keys[i]) >= regions.size() || regions[size_t(keys[i])] != tiles.sides[i])) {
            std::abort();
        }
    }
    if (companion.size() != 20 + 5 * 4 + 16 * rectangles + 1 + 2 * regions.size() + 8 + 2 * cells) {
        std::abort();
    }
    return 0;
}
