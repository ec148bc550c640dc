#pragma once

#include "Foundation/Vector2.h"

#include <array>
#include <cstddef>

// What the server side takes from a level-man or secret-man settings record: the box size, its mass,
// the box centre's offset from the anchor before mirroring, and the eye shape as the state message
// carries it.
struct LevelManRecord
{
    // The eye-shape values in message order: anomaly left height, offset x, offset y, width; anomaly
    // right height, offset x, offset y, width; centre offset x, y; eye height; max down angle; max up
    // angle; stance offset focused x; stance offset x, y; stance width; eye width.
    static constexpr size_t kEyeShapeValues = 18;

    Vector2 size;
    float mass = 0.0f;
    float horizontalOffset = 0.0f;
    std::array<float, kEyeShapeValues> eyeShape{};
};
