#include "Levels/ChunkRegionGrid.h"

#include "Levels/ChunkCellGrid.h"

namespace {

// A rectangle of the list that the previous column's runs reached, by its top row.
struct OpenRectangle
{
    int32_t top;
    size_t index;
};

} // namespace

ChunkRegionGrid::ChunkRegionGrid(uint8_t id, ChunkCellGrid* cells) : id(id), cells(cells)
{
    if (cells != nullptr) {
        cells->setRegionKind(id, kind);
    }
}

void ChunkRegionGrid::setKind(int32_t value)
{
    kind = value;
    if (cells != nullptr) {
        cells->setRegionKind(id, value);
    }
}

void ChunkRegionGrid::markCell(int32_t x, int32_t y)
{
    cells->at(x, y).regionId = id;
}

bool ChunkRegionGrid::ownsCell(int32_t x, int32_t y) const
{
    return cells->at(x, y).regionId == id;
}

void ChunkRegionGrid::mergeCells()
{
    rects.clear();
    // Only a rectangle whose right edge is the current column can take a run of it, and the runs of one
    // column are disjoint, so those rectangles are exactly the ones the previous column's runs made or
    // widened, in row order. Walking them beside the current column's runs finds the one rectangle the
    // whole list would give, without searching the list.
    std::vector<OpenRectangle> previous;
    std::vector<OpenRectangle> current;
    const int32_t width = cells->width;
    const int32_t height = cells->height;
    for (int32_t x = 0; x < width; ++x) {
        current.clear();
        size_t next = 0;
        int32_t y = 0;
        while (y < height) {
            if (!ownsCell(x, y)) {
                ++y;
                continue;
            }
            const int32_t top = y;
            while (y < height && ownsCell(x, y)) {
                ++y;
            }
            while (next < previous.size() && previous[next].top < top) {
                ++next;
            }
            if (next < previous.size() && previous[next].top == top && rects[previous[next].index].bottom == y) {
                rects[previous[next].index].right = x + 1;
                current.push_back(previous[next]);
                ++next;
            } else {
                rects.emplace_back(x, top, 1, y - top);
                current.push_back({top, rects.size() - 1});
            }
        }
        previous.swap(current);
    }
}
