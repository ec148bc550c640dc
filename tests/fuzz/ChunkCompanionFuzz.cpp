#include "ChunkFuzz.h"

#include "Levels/ChunkMapReader.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/LevelChunk.h"

#include "Foundation/BinaryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    useFuzzUserData("pimlox-fuzz-chunkcompanion");
    return 0;
}

// The first two bytes give the chunk's width and height (at most 255 cells each), the rest is read as
// a compiled companion file after its digest: the split's lists, then the region table and grid.
// Every cell names a region of the chunk or none, and every region's rectangles lie inside the grid.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    LevelChunk chunk(nullptr, Vector2i(data[0], data[1]), "fuzz");
    BinaryFile file(std::vector<uint8_t>(data + 2, data + size));
    ChunkMapReader reader;
    reader.setChunk(&chunk);
    reader.readSplitGeometry(file);
    reader.readRegions(file);
    const ChunkCellGrid& cells = chunk.getCells();
    const size_t regionCount = chunk.getRegions().size();
    if (regionCount > 127) {
        std::abort();
    }
    for (int32_t y = 0; y < cells.height; ++y) {
        for (int32_t x = 0; x < cells.width; ++x) {
            const uint8_t id = cells.at(x, y).regionId;
            if (id != ChunkCell::kNoRegion && id >= regionCount) {
                std::abort();
            }
        }
    }
    for (const auto& region : chunk.getRegions()) {
        for (const Rectanglei& r : region->getRectangles()) {
            if (r.left < 0 || r.top < 0 || r.right > cells.width || r.bottom > cells.height) {
                std::abort();
            }
        }
    }
    return 0;
}
