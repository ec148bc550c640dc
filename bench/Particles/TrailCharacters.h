#pragma once

#include "Presentation/ClientServices.h"

#include "Foundation/Vector2.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ParticleBench {

// The client world as the trails' particles see it: the three characters stand side by side, so a
// trail that starts emitting starts at its character. It stands behind the client seam while it lives.
class TrailCharacters final : public ClientServices
{
public:
    TrailCharacters() { setClientServices(this); }
    ~TrailCharacters() override { setClientServices(nullptr); }

    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t slot, Vector2& position) override
    {
        position = start(slot);
        return slot >= 0 && slot < 3;
    }

    // Where the trail of the slot starts and circles.
    static Vector2 start(int32_t slot) { return Vector2(20.0f + 30.0f * static_cast<float>(slot), 20.0f); }
    // The trail point of the slot in the frame: a circle of radius 8 at about two turns a second, so
    // each frame moves it some 1.7 units.
    static Vector2 pointAt(int32_t slot, int64_t frame)
    {
        const float angle = 0.2f * static_cast<float>(frame % 10000) + static_cast<float>(slot);
        return start(slot) + Vector2(std::cos(angle), std::sin(angle)) * 8.0f;
    }
};

} // namespace ParticleBench
