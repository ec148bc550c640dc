#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>

// What a script area does; the values are those of the chunk map's "script" words. None (3) marks an
// area whose word is absent or unknown, which no pass acts on.
enum class ScriptAreaKind : int32_t {
    EnableCave = 0,
    DisableCave = 1,
    WuzEnd = 2,
    None = 3,
    Shake = 4,
    Smoke = 5,
    DemoStart = 6,
    DemoPimEnd = 7,
    DemoLoxEnd = 8,
};

// A script area of a chunk map; cameraPower is the strength of a Shake. A plain value.
struct ScriptArea
{
    ScriptAreaKind kind = ScriptAreaKind::EnableCave;
    Rectanglei area;
    float cameraPower = 0.0f;
};
