/*
 * Builds a level of a single chunk and returns only once that chunk is in the map or a step has
 * failed. The reader lambda makes the chunk on the loading thread, while the calling thread polls,
 * updates the slots and finally places the result.
 */
#include "RegionLevel.h"

#include "Levels/CameraRegion.h"

#include <chrono>
#include <thread>

namespace MenusTest {

std::string RegionLevel::load(const std::vector<Region>& regions, int32_t width, int32_t height)
{
    // The old level goes first, so two levels never hold the same game object at once.
    level.reset();
    // Captured by value, so the reader works on its own copy of the regions.
    auto read = [regions, width, height](Level* owner, const std::string& name) {
        auto chunk = std::make_unique<LevelChunk>(owner, Vector2i(width, height), name);
        for (const Region& region : regions) {
            chunk->addCameraRegion(CameraRegion{region.name, region.area, 0.0f, false});
        }
        return chunk;
    };
    level = std::make_unique<Level>(game, read);
    if (!level->loadSavedLevel({"regions"}, 0, 0, 0)) {
        return "the level's load did not start";
    }
    // The chunk is read on a thread of its own: wait for it, with a minute's patience for a busy
    // machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (level->isLoading()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return "the level's chunk did not load within a minute";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        level->updateSlots(0.0f);
    }
    if (!level->integrateLoadedChunks(0.0f, true) || level->getBoundsRight() != width) {
        return "the level's chunk was not placed";
    }
    return "";
}

} // namespace MenusTest
