/*
 * Passes a world position to the current level's tile lookup, with a fallback of 1.
 */
#include "Particles/detail/TileKind.h"

#include "Presentation/LevelServices.h"

int32_t tileKindAtWorld(const Vector2& world)
{
    LevelServices& services = getLevelServices();
    Level* level = services.getLevel();
    return level != nullptr ? services.getTileKindAt(*level, world.x, world.y) : 1;
}
