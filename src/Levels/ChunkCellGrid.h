#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// What one cell of a chunk holds: its kind (0 open; the split and the level's machines write others)
// and the id of the region that holds it (kNoRegion when none does). A plain value.
struct ChunkCell
{
    static constexpr uint8_t kNoRegion = 255;

    int32_t kind = 0;
    uint8_t regionId = kNoRegion;
};

// The cells of one chunk, row by row: column x of row y at index y * width + x. `at` does not check
// its bounds; callers keep 0 <= x < width and 0 <= y < height. Loading thread while the chunk is read,
// main thread afterwards.
class ChunkCellGrid
{
public:
    // Every cell open and of no region; a negative size gives the empty grid.
    ChunkCellGrid(int32_t width, int32_t height);

    ChunkCell& at(int32_t x, int32_t y) { return cells[static_cast<size_t>(y) * size_t(width) + size_t(x)]; }
    const ChunkCell& at(int32_t x, int32_t y) const
    {
        return cells[static_cast<size_t>(y) * size_t(width) + size_t(x)];
    }
    bool isEmpty() const { return width == 0 || height == 0; }

    // The side (kind) of the region of that id over this grid, which the region keeps here beside its
    // own, so that a cell's side is read without going to its region; 1, the down side, for the id
    // of no region and ids no region over this grid has.
    int32_t getRegionKind(uint8_t id) const { return regionKinds[id]; }
    void setRegionKind(uint8_t id, int32_t kind) { regionKinds[id] = kind; }

    int32_t width;
    int32_t height;

private:
    std::vector<ChunkCell> cells;
    std::array<int32_t, 256> regionKinds;
};
