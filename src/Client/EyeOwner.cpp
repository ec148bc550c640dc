/*
 * Supplies the default answers of an eye owner, taking its side from the level's tile kind at its
 * position.
 */
#include "Client/EyeOwner.h"

#include "Presentation/LevelServices.h"

int32_t EyeOwner::getWorldSide() const
{
    const Level* level = getLevel();
    if (level == nullptr) {
        return 1;
    }
    const Vector2 p = getPosition();
    return getLevelServices().getTileKindAt(*level, p.x, p.y);
}

bool EyeOwner::hasUnlimitedInterest() const
{
    return false;
}
