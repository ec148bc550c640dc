#pragma once

#include "Foundation/Range.h"
#include "Foundation/Vector2.h"

#include <cstdint>

// How the sparks of a passage through a split look and fly: the warp's world position (the centre
// of the edge), the world-frame velocity the sparks take (scaled per spark), half the edge's extents,
// the third value of a warp message (the spark count's factor), the range each spark draws its life
// (seconds) from, and the edge's orientation (1 horizontal, sparks along x; any other vertical). A
// plain value: default all zero.
struct SplitWarpParameters
{
    SplitWarpParameters() = default;
    // Takes the edge's full extents and keeps their halves.
    SplitWarpParameters(const Vector2& position, const Vector2& direction, float width, float height,
                        float countScale)
        : position(position), direction(direction), halfWidth(width / 2.0f), halfHeight(height / 2.0f),
          countScale(countScale)
    {
    }

    Vector2 position;
    Vector2 direction;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float countScale = 0.0f;
    Range<float> lifetime;
    int32_t orientation = 0;
};
