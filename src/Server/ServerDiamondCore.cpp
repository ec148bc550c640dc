/*
 * Throws out a core that ends in one of two ways: landing on a floor bursts it into diamonds, and
 * a touch by a collector credits them all without making them. update and onContact only choose
 * the kill cause, and onKilled carries out the outcome. Both outcomes name the same run of ids,
 * starting right after the core's own.
 */
#include "Server/ServerDiamondCore.h"

#include "Foundation/Constants.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ParticlePacketFactory.h"
#include "Networking/SFXFactory.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include <cmath>
#include <numbers>

namespace {

// Grows linearly round a scale of 1 at the standard count: with a standard of 10 and a factor of
// 0.5, 20 diamonds give 1.5. A standard of zero gives 1 instead of a division by zero.
float coreScale(int32_t diamondCount)
{
    const float standard = float(ENEMY_DIAMONDS_SPAWNED_ON_DEATH);
    return standard != 0.0f ? 1.0f + (float(diamondCount) - standard) * DIAMOND_CORE_SCALE_FACTOR / standard
                            : 1.0f;
}

} // namespace

ServerDiamondCore::ServerDiamondCore(Level* level, const Vector2& position, int32_t diamondCount, float speed,
                                     float angleDegrees, int32_t runtimeId, float catchUpTime)
    : ServerObject(level, int32_t(ObjectType::DiamondCore), nullptr, runtimeId), diamondCount(diamondCount),
      scale(coreScale(diamondCount)), catchUpTime(catchUpTime)
{
    const float side = DIAMOND_CORE_SIZE * scale;
    box = new PhysicsBox(level, position, Vector2(side, side), this);
    box->setPasserClass(1);
    const float a = angleDegrees * std::numbers::pi_v<float> / 180.0f;
    // At 60 degrees and speed 10 this gives x = -5 and a y speed of about 8.7 against gravity.
    box->setVelocity(0, -speed * std::cos(a));
    box->setVelocity(1, -speed * std::sin(a) * box->getGravitySign());
    touchTypes = {int32_t(ObjectType::Tuk), int32_t(ObjectType::Inhabitant)};
    syncMode = 0;
}

void ServerDiamondCore::update(float dt)
{
    // Cleared before the base step so that the missed time is added once, as one longer step.
    if (catchUpTime != 0.0f) {
        dt += catchUpTime;
        catchUpTime = 0.0f;
    }
    ServerObject::update(dt);
    // Walls and ceilings leave it flying.
    const AxisContact& contact = box->getLastContact(1);
    if (contact.hit && box->isFloorNormal(contact.normal)) {
        kill(kBurst);
    }
}

void ServerDiamondCore::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ServerObject::onContact(other, axis, halfDepth, wasOverlapping);
    if (other->getObjectType() == int32_t(ObjectType::Tuk) ||
        other->getObjectType() == int32_t(ObjectType::Inhabitant)) {
        kill(kCollected);
    }
}

void ServerDiamondCore::onKilled(int cause)
{
    Server& server = Server::getInstance();
    const Vector2 at = box->getPosition();
    if (cause == kBurst) {
        server.getParticlePacketFactory()->createCoreDeath(at, box->getMass());
        server.getSfxFactory()->createDiamondCoreBreak(at);
        for (int32_t i = 0; i < diamondCount; ++i) {
            // A core with id 40 and three diamonds makes ids 41, 42 and 43; both machines must
            // count alike here, or later messages would name other diamonds.
            server.getFactory()->createDiamond(getLevel(), at, getRuntimeId() + 1 + i);
        }
        server.getSfxFactory()->createDiamondCoreBreak(at);
    } else if (cause == kCollected) {
        // Each machine counts the collection of its own copy.
        auto packet = std::make_unique<DiamondCollectedPacket>();
        packet->startId = uint32_t(getRuntimeId() + 1);
        packet->amount = diamondCount;
        packet->setForLocalClient(true);
        server.queueMessage(std::move(packet));
        server.getSfxFactory()->createDiamondCoreCollect(at);
    }
}

std::unique_ptr<StatePacket> ServerDiamondCore::makeStatePacket()
{
    auto packet = std::make_unique<DiamondCorePacket>();
    packet->position = box->getPosition();
    packet->scale = scale;
    return packet;
}
