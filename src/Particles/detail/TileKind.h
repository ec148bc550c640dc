#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>

// The side of the split at a world position (1 the down side, 0 the up side); 1 while there is no
// level. Main thread only.
int32_t tileKindAtWorld(const Vector2& world);
