/*
 * Builds touch-only boxes and characters for tests of things that are picked up or touched, runs
 * single frames, and reads back what the server sent. A test adds its objects, calls serverFrame,
 * then asks for the sounds or death kinds, which stay readable until the next serverFrame clears
 * them.
 */
#include "CollectableTestSupport.h"

#include "ScriptTestObjects.h"

#include "Networking/ParticlePackets.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"

#include <memory>

TouchingCharacter::TouchingCharacter(Level* level, const Vector2& centre, int32_t characterIndex, float side,
                                     bool falls)
    : BoxObject(level, centre, Vector2(side, side), 0, true), characterIndex(characterIndex)
{
    if (!falls) {
        physics().setGravity(0.0f);
    }
}

BoxObject* addToucher(Level* level, const Vector2& centre, int32_t objectType, float side)
{
    BoxObject* object = addToWorld(std::make_unique<BoxObject>(level, centre, Vector2(side, side), objectType, true));
    object->physics().setGravity(0.0f);
    return object;
}

TouchingCharacter* addCharacter(Level* level, const Vector2& centre, int32_t characterIndex, float side,
                                bool falls)
{
    // Hands back the derived type, so the caller can use it as a PlayerCharacter as well as a
    // BoxObject.
    return joinWorld(std::make_unique<TouchingCharacter>(level, centre, characterIndex, side, falls));
}

void serverFrame(ServerWorld& world, float dt)
{
    // Clearing comes before the frame; done afterwards, it would throw away the messages the test
    // wants to read.
    Server::getInstance().clearOutgoingMessages();
    world.frame(dt);
}

std::vector<uint32_t> sentSounds()
{
    std::vector<uint32_t> sounds;
    for (const StandardSoundPacket* packet : sentMessages<StandardSoundPacket>()) {
        sounds.push_back(packet->sound);
    }
    return sounds;
}

std::vector<int32_t> sentDeathKinds()
{
    std::vector<int32_t> kinds;
    for (const DeathParticlePacket* packet : sentMessages<DeathParticlePacket>()) {
        kinds.push_back(packet->deathKind);
    }
    return kinds;
}
