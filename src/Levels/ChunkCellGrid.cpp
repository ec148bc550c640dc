/*
 * Sets up a chunk's cells, counted from the clamped members because a negative parameter would
 * become a huge size_t.
 */
#include "Levels/ChunkCellGrid.h"

#include <algorithm>

ChunkCellGrid::ChunkCellGrid(int32_t width, int32_t height)
    : width(std::max(width, 0)), height(std::max(height, 0)),
      cells(static_cast<size_t>(this->width) * static_cast<size_t>(this->height))
{
    regionKinds.fill(1);
}
