/*
 * Turns the rectangle lists of a chunk's companion file into grid cell kinds, back tiles and drawn
 * geometry. The grid must be set before reading, because its size bounds every rectangle kept.
 * Marking then writes the kinds and makes the back tiles, which placing puts into the level
 * together with the split and tiktak meshes, and updating animates. Release takes down what
 * marking and placing made but leaves the rectangles, so the lookups still answer afterwards.
 */
#include "Levels/Split.h"

#include "Levels/ChunkCellGrid.h"
#include "Levels/LevelGeometry.h"
#include "Levels/WarpBackTile.h"

#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/SceneGeometryNode.h"

#include "Foundation/BaseFile.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"

#include <algorithm>
#include <string>

namespace {

// Bytes of one rectangle in the file: x, y, width and height.
constexpr size_t kRectangleBytes = 16;
// Rectangles of one list logged one by one; the rest are counted in one line, so a hostile file cannot
// flood the log.
constexpr int32_t kLoggedRectangles = 8;

// Shows edges, not the size: x 2, y 3, width 4, height 5 reads "(2, 3) to (6, 8)".
std::string describe(const Rectanglei& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") to (" + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

} // namespace

Split::Split() = default;

Split::~Split()
{
    release();
}

void Split::setCells(ChunkCellGrid* grid)
{
    cells = grid;
}

// The && chain stops at the first refused list, since where the next one starts depends on the
// refused count. Lists read before it keep their rectangles.
void Split::readRectangles(BaseFile& file, const std::string& source)
{
    (void)(readRectangleList(file, splitRectangles, "split", source) &&
           readRectangleList(file, tiktakRectangles, "tiktak", source) &&
           readRectangleList(file, loxGateRectangles, "Lox gate", source) &&
           readRectangleList(file, pimGateRectangles, "Pim gate", source) &&
           readRectangleList(file, gateRectangles, "warp gate", source));
}

bool Split::readRectangleList(BaseFile& file, std::vector<Rectanglei>& list, const char* listName,
                              const std::string& source)
{
    const int32_t count = file.readInt();
    // The sign is tested before the cast, which would turn a negative count into a huge one.
    // Dividing the bytes left, rather than multiplying the count, cannot overflow: with 40 bytes
    // left 40 / 16 is 2, so a count of 3 is refused.
    if (count < 0 || static_cast<size_t>(count) > file.bytesLeft() / kRectangleBytes) {
        Log::write(source + ": the " + listName + " list's count " + std::to_string(count) +
                   " does not fit the file; the split's remaining lists are not read");
        return false;
    }
    // Without a grid both limits are 0, so every rectangle comes out empty and is skipped.
    const int32_t width = cells != nullptr ? cells->width : 0;
    const int32_t height = cells != nullptr ? cells->height : 0;
    int32_t mended = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t x = file.readInt();
        const int32_t y = file.readInt();
        const int32_t w = file.readInt();
        const int32_t h = file.readInt();
        const Rectanglei read(x, y, w, h);
        Rectanglei clipped = read;
        // In a chunk of 10 by 10 cells, x -2, y 3, width 5, height 4 has the edges -2, 3, 3, 7 and
        // is cut to 0, 3, 3, 7.
        clipped.left = std::max(clipped.left, 0);
        clipped.top = std::max(clipped.top, 0);
        clipped.right = std::min(clipped.right, width);
        clipped.bottom = std::min(clipped.bottom, height);
        const bool empty = clipped.right <= clipped.left || clipped.bottom <= clipped.top;
        // mended goes up for every changed rectangle, also past the logging limit, because the
        // increment stands before the comparison. With 11 changed, 8 get their own line and the
        // summary below counts 3.
        if ((empty || !(clipped == read)) && mended++ < kLoggedRectangles) {
            Log::write(source + ": " + (empty ? "skipped the empty " : "clipped to the chunk's cells the ") +
                       listName + " rectangle " + describe(read));
        }
        // Only clipped rectangles are stored: markCellsOfKind indexes the grid by them without a
        // check of its own, so the grid must not be swapped for a smaller one between reading and
        // marking.
        if (!empty) {
            list.push_back(clipped);
        }
    }
    if (mended > kLoggedRectangles) {
        Log::write(source + ": " + std::to_string(mended - kLoggedRectangles) + " more " + listName +
                   " rectangles were clipped or skipped");
    }
    return true;
}

// Back tiles are appended, so this runs once per reading; a second call would add another tile for
// each gate. A gate cell overwritten by a later list still has its tile and is still found by
// getGateRectangleAt, which goes by the rectangles and not by the grid.
void Split::markCells()
{
    markCellsOfKind(gateRectangles, kWarpGateKind);
    markCellsOfKind(pimGateRectangles, kPimGateKind);
    markCellsOfKind(loxGateRectangles, kLoxGateKind);
    markCellsOfKind(splitRectangles, kSplitKind);
    markCellsOfKind(tiktakRectangles, kTiktakKind);
}

void Split::markCellsOfKind(const std::vector<Rectanglei>& list, int32_t kind)
{
    for (const Rectanglei& r : list) {
        const int32_t width = r.right - r.left;
        const int32_t height = r.bottom - r.top;
        if (kind == kWarpGateKind || kind == kPimGateKind || kind == kLoxGateKind) {
            // A tile is vertical when it is no wider than high, so 1 by 3 and 2 by 2 are vertical
            // and 3 by 1 is horizontal. Its position stays in chunk cells until place adds the
            // chunk's own.
            backTiles.push_back(std::make_unique<WarpBackTile>(width, height, r.getTopLeft(), width <= height));
        }
        // The right and bottom edges are exclusive: left 2 and right 5 mark the columns 2, 3 and
        // 4.
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                cells->at(x, y).kind = kind;
            }
        }
    }
}

// Gates get no flat geometry here; their back tiles draw them, so markCells has to come first.
void Split::place(const Level* level, int32_t column, int32_t row)
{
    addGeometry(splitRectangles, PALETTES_COORDINATE_SPLIT_X, PALETTES_COORDINATE_SPLIT_Y, column, row);
    addGeometry(tiktakRectangles, PALETTES_COORDINATE_TIKTAK_X, PALETTES_COORDINATE_TIKTAK_Y, column, row);
    for (const auto& tile : backTiles) {
        tile->place(level, column, row);
    }
}

void Split::update(float dt)
{
    for (const auto& tile : backTiles) {
        tile->update(dt);
    }
}

void Split::addGeometry(const std::vector<Rectanglei>& list, int32_t paletteColumn, int32_t paletteRow,
                        int32_t column, int32_t row)
{
    // A chunk without cells of this kind has nothing to draw: a mesh of no vertices cannot be made.
    if (list.empty()) {
        return;
    }
    // The controller is stored before its instance is handed to the geometry. Being held by
    // pointer, it stays at its address when the vector grows.
    controllers.push_back(std::make_unique<SplitPaletteController>(paletteColumn, paletteRow));
    SceneGeometryNode* node =
        addPlacedGeometry(list, Z_DEPTHS_SPLIT, controllers.back()->getInstance(), -1, column, row);
    if (node != nullptr) {
        nodes.push_back(node);
    }
}

// Where gates overlap, the warp gate is found first, although the grid holds the Lox gate's kind
// there, as that is written last of the three.
Rectanglei Split::getGateRectangleAt(int32_t x, int32_t y) const
{
    for (const std::vector<Rectanglei>* list : {&gateRectangles, &pimGateRectangles, &loxGateRectangles}) {
        for (const Rectanglei& r : *list) {
            if (r.contains(x, y)) {
                return r;
            }
        }
    }
    return Rectanglei();
}

void Split::copyGateRectangles(std::vector<Rectanglei>& warpGates, std::vector<Rectanglei>& pimGates,
                               std::vector<Rectanglei>& loxGates) const
{
    warpGates.insert(warpGates.end(), gateRectangles.begin(), gateRectangles.end());
    pimGates.insert(pimGates.end(), pimGateRectangles.begin(), pimGateRectangles.end());
    loxGates.insert(loxGates.end(), loxGateRectangles.begin(), loxGateRectangles.end());
}

// Nodes go before controllers, whose shader instances they were given to draw with. Clearing the
// lists lets the destructor call this again after an explicit release without destroying a node
// twice.
void Split::release()
{
    for (SceneGeometryNode* node : nodes) {
        destroyGeometryNode(node);
    }
    nodes.clear();
    controllers.clear();
    backTiles.clear();
}
