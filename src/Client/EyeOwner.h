#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>

class Eyes;
class Level;

// Everything that has eyes, as its eyes, eye controllers and blinkers see it. Main thread only.
class EyeOwner
{
public:
    EyeOwner() = default;
    virtual ~EyeOwner() = default;
    EyeOwner(const EyeOwner&) = delete;
    EyeOwner& operator=(const EyeOwner&) = delete;

    // 0 when the owner stands in the mirrored world below the split (its eyes are drawn upside down),
    // 1 above it. The base answers the tile kind of the level at the owner's position, 1 without a
    // level.
    virtual int32_t getWorldSide() const;
    // +1 facing right, -1 facing left, 0 for an owner without facing.
    virtual int32_t getFacing() const = 0;
    // World units, y growing downwards.
    virtual Vector2 getPosition() const = 0;
    // The owner's eyes; null while it has none.
    virtual Eyes* getEyes() const = 0;
    virtual Level* getLevel() const = 0;
    // True: a left-facing owner does not mirror its eyes.
    virtual bool keepsEyesUnmirrored() const = 0;
    // True: the eyes are mirrored whatever the facing.
    virtual bool isAlwaysMirrored() const = 0;
    // True: an enemy looks at the nearest player at any distance. False in the base.
    virtual bool hasUnlimitedInterest() const;
};
