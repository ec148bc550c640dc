#include "Levels/ChunkCellGrid.h"
#include "Levels/Split.h"

#include "Foundation/BinaryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void checkInside(const std::vector<Rectanglei>& list, const ChunkCellGrid& cells)
{
    for (const Rectanglei& r : list) {
        if (r.left < 0 || r.top < 0 || r.right > cells.width || r.bottom > cells.height || r.left >= r.right ||
            r.top >= r.bottom) {
            std::abort();
        }
    }
}

} // namespace

// The first two bytes give the chunk's width and height (at most 255 cells each), the rest is read as
// the split's part of a compiled companion file and marked into the grid: every kept rectangle lies
// inside the grid and is not empty, so marking never leaves it, and each gate rectangle has its tile.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    ChunkCellGrid cells(data[0], data[1]);
    BinaryFile file(std::vector<uint8_t>(data + 2, data + size));
    Split split;
    split.setCells(&cells);
    split.readRectangles(file);
    split.markCells();
    for (const std::vector<Rectanglei>* list :
         {&split.getSplitRectangles(), &split.getTiktakRectangles(), &split.getGateRectangles(),
          &split.getPimGateRectangles(), &split.getLoxGateRectangles()}) {
        checkInside(*list, cells);
    }
    if (split.getBackTiles().size() != split.getGateRectangles().size() + split.getPimGateRectangles().size() +
                                           split.getLoxGateRectangles().size()) {
        std::abort();
    }
    for (int32_t y = 0; y < cells.height; ++y) {
        for (int32_t x = 0; x < cells.width; ++x) {
            const Rectanglei gate = split.getGateRectangleAt(x, y);
            if (!(gate == Rectanglei()) && !gate.contains(x, y)) {
                std::abort();
            }
        }
    }
    return 0;
}
