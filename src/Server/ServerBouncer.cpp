/*
 * Drives an enemy that gets about by jumping, whether its script or a chase asks for the jump. The
 * size class chosen at construction sets its body and decides whether landings shake pads and
 * camera. The base class runs the frame and calls chase, and update then settles the box on the
 * ground. One packet describes the bouncer to the client side, another carries motion and script
 * to the peer, where applying it restores both and catches up by the packet's age.
 */
#include "Server/ServerBouncer.h"

#include "Application/InputManager.h"
#include "Application/PlayerVibrations.h"
#include "Foundation/Constants.h"
#include "Networking/CollectablePackets.h"
#include "Networking/EnemyPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectType.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Presentation/Camera.h"
#include "Presentation/CameraShake.h"
#include "Presentation/ClientServices.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/PlayerCharacter.h"
#include "Server/Script.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>
#include <cmath>

namespace {

// Null data counts as class 0. The last value is the class in effect, so an unlisted class such as
// 2 ends up as 0.
ServerEnemy::Body bouncerBody(const EnemyData* data)
{
    switch (data != nullptr ? data->getSizeClass() : 0) {
    case 1:
        return {Vector2(ENEMY_BIG_BOUNCER_SIZE, ENEMY_BIG_BOUNCER_SIZE), ENEMY_BIG_BOUNCER_MASS,
                ENEMY_BIG_BOUNCER_ELASTICITY, 1};
    case 3:
        // Only the mass follows the record's size, the box does not. A size equal to
        // ENEMY_LARGE_BOUNCER_MODEL_SCALE gives the big bouncer's mass, twice that size gives
        // double.
        return {Vector2(ENEMY_CUSTOM_BOUNCER_SIZE, ENEMY_CUSTOM_BOUNCER_SIZE),
                ENEMY_BIG_BOUNCER_MASS * (data->getSize() / ENEMY_LARGE_BOUNCER_MODEL_SCALE),
                ENEMY_BIG_BOUNCER_ELASTICITY, 3};
    default:
        return {Vector2(ENEMY_SIZE, ENEMY_SIZE), ENEMY_MASS, ENEMY_ELASTICITY, 0};
    }
}

} // namespace

ServerBouncer::ServerBouncer(Level* level, EnemyData* data, int32_t runtimeId)
    : ServerEnemy(level, int32_t(ObjectType::Bouncer), data, bouncerBody(data), runtimeId),
      customSize(data != nullptr ? data->getSize() : 0.0f)
{
}

void ServerBouncer::update(float dt)
{
    ServerEnemy::update(dt);
    // The base step may just have started a jump while the box still counts as grounded. Without
    // the jumping test this line would wipe out the take-off speed.
    if (box->isGrounded() && !jumping) {
        box->setVelocity(1, 0.0f);
    }
    checkSoulContactsIfVisible();
}

void ServerBouncer::chase(ServerObject* target)
{
    // In the air the jump keeps its course; the target's position is read again only once the
    // bouncer is back on the ground.
    if (box->isGrounded()) {
        jumpAt(target);
    }
}

void ServerBouncer::jumpAt(ServerObject* target)
{
    if (!target->hasBox()) {
        return;
    }
    const float height = script->getParameter("jumpheight");
    // jumpTo takes an offset from homeX, not a position. With homeX 10 and the target at 13 the
    // offset is 3 and the landing point 13. A "jumpheight" of 0 means no jump.
    jumpTo(target->getBox()->getPosition().x - homeX, height);
}

// Blends linearly from the strongest shake at the minimum distance to the weakest at the maximum.
// Halfway between them t is 0.5 and the strength is the mean of the two. The clamp holds the end
// values outside that range, so a distant camera still gets the minimum strength. Equal distances
// would divide by zero, so t is then 0 and the strength the maximum.
float ServerBouncer::shakeStrengthAt(float distance)
{
    const float span = ENEMY_BOSS_MAX_SHAKE_DISTANCE - ENEMY_BOSS_MIN_SHAKE_DISTANCE;
    const float t = span == 0.0f ? 0.0f : std::clamp((distance - ENEMY_BOSS_MIN_SHAKE_DISTANCE) / span, 0.0f, 1.0f);
    return ENEMY_BOSS_MAX_SHAKE_STRENGTH + (ENEMY_BOSS_MIN_SHAKE_STRENGTH - ENEMY_BOSS_MAX_SHAKE_STRENGTH) * t;
}

void ServerBouncer::onHardLanding(PhysicsBox* /*landed*/, float speed)
{
    // A speed of exactly 1 has no effect, and the negated comparison turns away NaN as well.
    if (sizeKind != 3 || !(speed > 1.0f)) {
        return;
    }
    const Vector2 centre = box->getPosition();
    for (ServerObject* player : Server::getInstance().getFactory()->getPlayers()) {
        if (const auto* character = dynamic_cast<const PlayerCharacter*>(player)) {
            InputManager::getInstance()
                .getPlayerVibrations(character->getCharacterIndex())
                .addPositionalVibration(0.0f, VIBRATION_BOSS_BOUNCE_TIME, 0.0f, VIBRATION_BOSS_BOUNCE_SM_INTENSITY,
                                        VIBRATION_BOSS_BOUNCE_LM_INTENSITY, centre.x, centre.y);
        }
    }
    // There may be no camera, in which case only the pads respond.
    if (Camera* camera = getClientServices().getCamera()) {
        const float strength = shakeStrengthAt(std::fabs(centre.x - camera->getPosition().x));
        camera->addShake(new CameraShake("", strength, VIBRATION_BOSS_BOUNCE_TIME, 0.5f));
    }
}

void ServerBouncer::onKilled(int cause)
{
    // The base call comes first so that its death message is queued ahead of the final sequence.
    ServerEnemy::onKilled(cause);
    if (finalBoss && cause == kKilled) {
        Server::getInstance().queueMessage(std::make_unique<StartFinalSequencePacket>());
    }
}

std::unique_ptr<StatePacket> ServerBouncer::makeStatePacket()
{
    auto packet = std::make_unique<BouncerPacket>();
    packet->position = box->getPosition();
    packet->soulPosition = soulPosition;
    packet->soulVisible = soulVisible;
    packet->velocity = box->getVelocity();
    packet->chasing = chasing;
    packet->sizeKind = sizeKind;
    packet->facing = int32_t(box->updateFacing());
    packet->disabled = !isEnabled();
    packet->size = customSize;
    return packet;
}

std::unique_ptr<ServerStatePacket> ServerBouncer::makeServerStatePacket()
{
    auto packet = std::make_unique<ServerBouncerPacket>();
    packet->position = box->getPosition();
    packet->accelerationX = box->getAcceleration(0);
    packet->maxSpeedX = box->getMaxSpeedX();
    packet->velocity = box->getVelocity();
    packet->scriptState = std::make_unique<NetworkBuffer>(uint16_t(0x7FFF));
    // Must stay in the form readScriptState expects, since applyServerStatePacket reads this
    // buffer with it.
    writeScriptState(*packet->scriptState);
    return packet;
}

void ServerBouncer::applyServerStatePacket(ServerStatePacket* packet)
{
    auto* state = dynamic_cast<ServerBouncerPacket*>(packet);
    if (state == nullptr) {
        return;
    }
    box->setPosition(state->position.x, state->position.y);
    box->setMaxSpeedX(state->maxSpeedX);
    box->setAccelerationX(state->accelerationX);
    box->setVelocity(state->velocity);
    if (state->scriptState != nullptr) {
        // A block that cannot be read leaves the script state as it was, while the motion set
        // above still holds.
        readScriptState(*state->scriptState);
    }
    // Comes last because the catch-up runs on from the position, motion and script just restored.
    advanceInSteps(state->getAge());
}
