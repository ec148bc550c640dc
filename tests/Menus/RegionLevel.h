#pragma once

#include "Levels/Level.h"
#include "Levels/LevelChunk.h"

#include "support/QuietLevelGame.h"

#include "Presentation/LevelServices.h"

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MenusTest {

// A camera region of the level: its name and its area in level cells.
struct Region
{
    std::string name;
    Rectanglei area;
};

// The level seam handing out one level of the game as the in-game state's: a chunk of width x height
// cells at column 0 holding the camera regions, loaded on the game's chunk loading thread and placed in
// the level's map.
class RegionLevel final : public LevelServices
{
public:
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    Level* getLevel() override { return level.get(); }

    // Loads the level anew; the failure's reason, or empty once the chunk is in the map.
    std::string load(const std::vector<Region>& regions, int32_t width, int32_t height);

    QuietLevelGame game;
    std::unique_ptr<Level> level;
};

} // namespace MenusTest
