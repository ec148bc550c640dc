#pragma once

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"
#include "Presentation/LevelServices.h"

#include <cstdint>
#include <string>
#include <vector>

class Level;

// A level double for the physics: a grid of cells (0, 0) to (width, height) whose cell kinds, sides,
// gravity leaks, split rectangles and chunk ends the test fills in, answering the level seam's cell
// queries as a level answers them. A cell outside the grid reads the nearest cell of the grid, as a
// chunk's lookups do. Installed as the level services while it lives. Main thread only.
class GridLevel : public LevelServices
{
public:
    GridLevel(int32_t width, int32_t height);
    ~GridLevel() override;
    GridLevel(const GridLevel&) = delete;
    GridLevel& operator=(const GridLevel&) = delete;

    // The level the boxes are given. The seam takes the level by reference and the double answers for
    // whichever it is given, so any distinct address serves.
    Level* level() { return reinterpret_cast<Level*>(this); }

    // Fills the cells left ≤ x < right, top ≤ y < bottom.
    void fillKind(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t kind);
    void fillSide(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t side);
    // A gravity leak over the cells (their centres).
    void addLeak(const Rectanglei& cells) { leaks.push_back(cells); }
    // A split rectangle, as a chunk's split lists give them.
    void addSplitRect(const Rectanglei& cells) { splitRects.push_back(cells); }
    // A chunk region's rectangle; the first holding a cell is the cell's region.
    void addRegion(const Rectanglei& cells) { regions.push_back(cells); }
    void setChunkRows(int32_t top, int32_t bottom);
    // The number of cell queries answered so far.
    int64_t getQueryCount() const { return queries; }
    // How often Wuz's music was started and stopped.
    int32_t getWuzMusicStarts() const { return wuzMusicStarts; }
    int32_t getWuzMusicStops() const { return wuzMusicStops; }

    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    bool isCellInBounds(const Level&, int32_t x, int32_t y, int32_t margin) override;
    int32_t getCellKindAt(const Level&, float x, float y) override;
    int32_t getTileKindAt(const Level&, float x, float y) override;
    Rectanglei getSplitRectAt(const Level&, float x, float y) override;
    Rectanglei getRegionRect(const Level&, const Vector2& position) override;
    void startWuzMusic() override { ++wuzMusicStarts; }
    void stopWuzMusic() override { ++wuzMusicStops; }
    int32_t lookupTileKind(const Level&, int32_t x, int32_t y) override;
    int32_t getStoredTileKind(const Level&, int32_t x, int32_t y) override;
    bool findGravityLeakOverride(const Level&, int32_t x, int32_t y, int32_t& kind) override;
    int32_t getCellKind(const Level&, int32_t x, int32_t y) override;
    // Cells outside the grid are left alone.
    void setCellKind(Level&, int32_t x, int32_t y, int32_t kind) override;
    void releaseActivationRegions(Level&, const std::string& regionName) override
    {
        releasedRegions.push_back(regionName);
    }
    // The activation regions released so far, in order.
    const std::vector<std::string>& getReleasedRegions() const { return releasedRegions; }
    bool isAreaPassable(const Level&, const Vector2& a, const Vector2& b, int32_t passerClass) override;
    float castForKinds(const Level&, const std::vector<int32_t>& kinds, const Vector2& from,
                       const Vector2& to, int32_t axis) override;
    float findSplitCrossing(const Level&, const Vector2& from, const Vector2& to, int32_t& kind,
                            int32_t axis) override;
    int32_t getChunkTopAt(const Level&, float x) override;
    int32_t getChunkBottomAt(const Level&, float x) override;
    // The grid is one chunk: columns left of 0 or from the width on lie outside it.
    std::string getChunkNameAt(const Level&, float x) override { return x >= 0.0f && x < width ? "grid" : ""; }

private:
    struct Cell
    {
        int32_t kind = 0;
        int32_t side = 1;
    };
    Cell& at(int32_t x, int32_t y);
    float cast(const std::vector<int32_t>& kinds, const Vector2& from, const Vector2& to, int32_t axis,
               int32_t& kind);
    Rectanglei splitRectAt(int32_t x, int32_t y) const;

    int32_t width;
    int32_t height;
    std::vector<Cell> cells;
    std::vector<Rectanglei> leaks;
    std::vector<Rectanglei> splitRects;
    std::vector<Rectanglei> regions;
    int32_t wuzMusicStarts = 0;
    int32_t wuzMusicStops = 0;
    int32_t chunkTop = 0;
    int32_t chunkBottom;
    int64_t queries = 0;
    std::vector<std::string> releasedRegions;
};

// The physics fixture chunk, 64 × 40 cells from column left on: the normal side on rows 0 to 19, the
// mirrored side on rows 20 to 39, split by a solid band on rows 19 and 20 that holds a warp gate
// (columns 20-23), a Pim gate (30-31), a Lox gate (40-41) and a tiktak (50-53); solid walls on its
// columns 0 and 63 and on rows 0 and 39; the chunk's rows 0 to 40.
void buildFixtureChunk(GridLevel& grid, int32_t left = 0);
