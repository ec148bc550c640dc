#pragma once

#include <cstdint>

// What the object factory asks of a player character object (type 0) when it joins the world: which
// character it is. Implemented by the player characters beside ServerObject.
class PlayerCharacter
{
public:
    virtual ~PlayerCharacter() = default;
    // 0 Pim, 1 Lox, 2 Wuz; any other number has no player slot.
    virtual int32_t getCharacterIndex() const = 0;
};
