#pragma once

#include "Presentation/LevelServices.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ParticleBench {

// A level of open cells whose sides of the split are one array: the upper world above row 30. It stands
// behind the level seam while it lives; outside the grid every cell reads as the upper world.
class SplitGridLevel final : public LevelServices
{
public:
    static constexpr int32_t kWidth = 200;
    static constexpr int32_t kHeight = 60;

    SplitGridLevel() : sides(static_cast<size_t>(kWidth) * kHeight)
    {
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                sides[static_cast<size_t>(y) * kWidth + x] = y < 30 ? 1 : 0;
            }
        }
        setLevelServices(this);
    }
    ~SplitGridLevel() override { setLevelServices(nullptr); }
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    bool findSolidAlongAxis(const Vector2&, const Vector2&, int32_t, Vector2&) override { return false; }
    Level* getLevel() override { return reinterpret_cast<Level*>(standIn); }
    int32_t getTileKindAt(const Level&, float x, float y) override { return sideAt(x, y); }
    // The direct array lookup the plain loops use.
    int32_t sideAt(float x, float y) const
    {
        const auto cx = static_cast<int32_t>(std::floor(x));
        const auto cy = static_cast<int32_t>(std::floor(y));
        if (cx < 0 || cy < 0 || cx >= kWidth || cy >= kHeight) {
            return 1;
        }
        return sides[static_cast<size_t>(cy) * kWidth + cx];
    }

    std::vector<int8_t> sides;

private:
    alignas(16) unsigned char standIn[16] = {};
};

} // namespace ParticleBench
