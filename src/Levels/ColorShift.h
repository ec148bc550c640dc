#pragma once

#include "Foundation/Vector2.h"

#include <string>

// A colour-shift point of a chunk map: the theme the palette moves to within its range. A plain value.
struct ColorShift
{
    Vector2 position;
    std::string theme;
    float range = 0.0f;
};
