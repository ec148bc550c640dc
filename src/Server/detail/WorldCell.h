#pragma once

#include "Foundation/Vector2.h"

#include <cmath>
#include <cstdint>
#include <limits>

// The floor of a world coordinate as a cell index; beyond the int range it saturates and NaN gives 0,
// so a position from a hostile map or message never converts out of range.
inline int32_t floorToCellIndex(float value)
{
    if (!(value > -2147483648.0f)) {
        return value == value ? std::numeric_limits<int32_t>::min() : 0;
    }
    if (value >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    return int32_t(std::floor(value));
}

// The level cell a world position lies in: the floor of each coordinate (one unit per cell).
inline Vector2i worldToCell(float x, float y)
{
    return Vector2i(floorToCellIndex(x), floorToCellIndex(y));
}
