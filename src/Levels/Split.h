#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BaseFile;
class ChunkCellGrid;
class Level;
class SplitPaletteController;
class WarpBackTile;
struct SceneGeometryNode;

// The split and special cells of one chunk: five lists of rectangles in chunk cells from the chunk's
// compiled companion file, the cell kinds they write into the chunk's grid, one back tile per gate
// rectangle, and the flat-coloured geometry of the split and tiktak cells. Reading and marking run on
// the chunk's loading thread; placing and releasing on the main thread. Owned by its chunk.
class Split
{
public:
    // The cell kinds the lists write.
    static constexpr int32_t kSplitKind = 1;
    static constexpr int32_t kTiktakKind = 3;
    static constexpr int32_t kWarpGateKind = 4;
    static constexpr int32_t kPimGateKind = 5;
    static constexpr int32_t kLoxGateKind = 6;

    Split();
    virtual ~Split();
    Split(const Split&) = delete;
    Split& operator=(const Split&) = delete;

    // The chunk's grid (not owned), which readRectangles clips to and markCells writes.
    void setCells(ChunkCellGrid* grid);
    // The five lists in file order: split, tiktak, Lox gate, Pim gate, warp gate. Each is a 32-bit
    // count and count times x, y, width, height. A count that is negative or above the bytes left / 16
    // is refused and ends the reading; each rectangle is clipped to the grid and an empty one skipped.
    // Every refusal is logged, and the clipped or skipped rectangles (the first few of a list one by
    // one, the rest counted), each line starting with source, which names where the lists come from.
    void readRectangles(BaseFile& file, const std::string& source = "Split");
    // Writes the kinds: warp gates, Pim gates, Lox gates, split, tiktak, so that where rectangles
    // overlap the later list wins; makes one back tile per gate rectangle.
    void markCells();
    // The split and tiktak geometry in the palette colours of their cells, placed with the chunk's top
    // left at the level cell (column, row), in the top scene's current layer, and the back tiles, turned
    // by the sides of the level (may be null). Main thread.
    void place(const Level* level, int32_t column, int32_t row);
    // Animates the back tiles by dt seconds. Main thread, once placed.
    void update(float dt);
    // The first warp gate, then Pim gate, then Lox gate rectangle holding the chunk cell; all edges 0
    // when none does.
    Rectanglei getGateRectangleAt(int32_t x, int32_t y) const;
    // Appends the warp, Pim and Lox gate rectangles, each in list order.
    void copyGateRectangles(std::vector<Rectanglei>& warpGates, std::vector<Rectanglei>& pimGates,
                            std::vector<Rectanglei>& loxGates) const;
    // Destroys the nodes (out of their scene), the controllers and the back tiles. Main thread once
    // placed.
    void release();

    const std::vector<Rectanglei>& getSplitRectangles() const { return splitRectangles; }
    const std::vector<Rectanglei>& getTiktakRectangles() const { return tiktakRectangles; }
    const std::vector<Rectanglei>& getGateRectangles() const { return gateRectangles; }
    const std::vector<Rectanglei>& getPimGateRectangles() const { return pimGateRectangles; }
    const std::vector<Rectanglei>& getLoxGateRectangles() const { return loxGateRectangles; }
    const std::vector<std::unique_ptr<WarpBackTile>>& getBackTiles() const { return backTiles; }
    const std::vector<SceneGeometryNode*>& getNodes() const { return nodes; }

private:
    // False when the count was refused; the file's position is then unknown.
    bool readRectangleList(BaseFile& file, std::vector<Rectanglei>& list, const char* listName,
                           const std::string& source);
    void markCellsOfKind(const std::vector<Rectanglei>& list, int32_t kind);
    void addGeometry(const std::vector<Rectanglei>& list, int32_t paletteColumn, int32_t paletteRow, int32_t column,
                     int32_t row);

    ChunkCellGrid* cells = nullptr;
    std::vector<Rectanglei> splitRectangles;
    std::vector<Rectanglei> tiktakRectangles;
    std::vector<Rectanglei> gateRectangles;
    std::vector<Rectanglei> pimGateRectangles;
    std::vector<Rectanglei> loxGateRectangles;
    std::vector<std::unique_ptr<WarpBackTile>> backTiles;
    std::vector<std::unique_ptr<SplitPaletteController>> controllers;
    std::vector<SceneGeometryNode*> nodes;
};
