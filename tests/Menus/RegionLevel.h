#pragma once

#include "Levels/Level.h"
#include "Levels/LevelChunk.h"

#include "Application/LevelGameQueries.h"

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

// The in-game state as its level sees it outside play: no objects made, no debug view, a flat curve.
class QuietGame final : public LevelGameQueries
{
public:
    bool shouldSpawnChunkObjects() const override { return false; }
    void forgetChunkObjects(const std::string&) override {}
    bool isDebugView() const override { return false; }
    void onObjectSpawned(const ObjectId&) override {}
    float evaluateCurve(float) const override { return 0.0f; }
    void addCurvePoint(const Vector2&) override {}
    DemoDirectorControl* getDemoDirector() override { return nullptr; }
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

    QuietGame game;
    std::unique_ptr<Level> level;
};

} // namespace MenusTest
