#pragma once

#include "Foundation/Vector2.h"

#include <cmath>
#include <cstdint>

// The level cell a world position lies in: the floor of each coordinate (one unit per cell).
inline Vector2i worldToCell(float x, float y)
{
    return Vector2i(int32_t(std::floor(x)), int32_t(std::floor(y)));
}
