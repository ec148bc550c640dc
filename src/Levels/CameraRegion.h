#pragma once

#include "Foundation/Rectangle.h"

#include <string>

// A named camera region of a chunk map, with its time in seconds and whether it ends the demo. A plain
// value.
struct CameraRegion
{
    std::string regionName;
    Rectanglei area;
    float regionTime = 0.0f;
    bool demoEnd = false;
};
