#pragma once

#include "Foundation/Vector2.h"

// A gravity leak spawner's settings as the chunk map gives them, copied by value. Times in seconds,
// sizes in cells, accelerations and speeds in cells per second (squared).
struct GravityLeakSettings
{
    float size = 0.0f;
    float interval = 0.0f;
    float growTime = 0.0f;
    bool solo = false;
    bool collision = true;
    Vector2 acceleration;
    Vector2 maxSpeed;
};
