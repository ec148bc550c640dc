#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <vector>

class ChunkCellGrid;

// One region of a chunk: the cells of one side of the level that hold its id, and the rectangles they
// merge into. Kind 1 is the down side, 0 the up side. Made and merged on the loading thread, read on
// the main thread once the chunk is handed over.
class ChunkRegionGrid
{
public:
    static constexpr int32_t kDown = 1;
    static constexpr int32_t kUp = 0;

    // An empty rectangle list and kind 1 over the chunk's grid (not owned).
    ChunkRegionGrid(uint8_t id, ChunkCellGrid* cells);

    // Kept in the grid too (ChunkCellGrid::getRegionKind).
    void setKind(int32_t value);
    int32_t getKind() const { return kind; }
    uint8_t getId() const { return id; }
    const std::vector<Rectanglei>& getRectangles() const { return rects; }

    // The cell's region id becomes this region's; the cell must lie inside the grid.
    void markCell(int32_t x, int32_t y);
    bool ownsCell(int32_t x, int32_t y) const;
    // Replaces the rectangle list with the owned cells merged column by column: each column's vertical
    // runs, top to bottom, widen the rectangle of exactly the same rows that ends at that column, or
    // start a rectangle of their own. The list covers the owned cells exactly, without overlap, ordered
    // by the column and then the row of each rectangle's first run. One look at every cell.
    void mergeCells();

private:
    std::vector<Rectanglei> rects;
    uint8_t id;
    ChunkCellGrid* cells;
    int32_t kind = kDown;
};
