#pragma once

#include "Foundation/Vector2.h"

// A camera point of a chunk map; the field names are the map's property names. A plain value.
struct CameraData
{
    Vector2 position;
    float zoom = 0.0f;
    float offset = 0.0f;
    bool blocking = false;
    bool vertical = false;
    bool followTop = true;
};
