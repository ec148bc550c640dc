#pragma once

#include "BoxTestObjects.h"
#include "EnemyTestSupport.h"

#include "Foundation/Vector2.h"
#include "Networking/SoundPackets.h"
#include "Server/PlayerCharacter.h"

#include <cstdint>
#include <vector>

class Level;

// A player character's stand-in: a box of type 0 that only touches, floating (gravity 0) unless
// asked to fall, with a character index for the factory's player list.
class TouchingCharacter : public BoxObject, public PlayerCharacter
{
public:
    TouchingCharacter(Level* level, const Vector2& centre, int32_t characterIndex, float side = 4.0f,
                      bool falls = false);
    int32_t getCharacterIndex() const override { return characterIndex; }

private:
    int32_t characterIndex;
};

// A floating touch-only box of the type (4 an inhabitant, 1 an enemy …).
BoxObject* addToucher(Level* level, const Vector2& centre, int32_t objectType, float side = 4.0f);
TouchingCharacter* addCharacter(Level* level, const Vector2& centre, int32_t characterIndex,
                                float side = 4.0f, bool falls = false);

// One server frame of 1/60 s after dropping the earlier frames' messages.
void serverFrame(ServerWorld& world, float dt = 1.0f / 60.0f);
// The indexes of the sounds sent in the last frame, in order.
std::vector<uint32_t> sentSounds();
// The death kinds of the particle messages sent in the last frame, in order.
std::vector<int32_t> sentDeathKinds();
