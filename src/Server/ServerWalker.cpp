/*
 * Runs a crawling enemy whose path comes from its script and whose body size comes from its data.
 * Contacts feed back into that script: the end of a sideways push can advance it to the next
 * action. One packet carries what describes the walker's look and movement, the other its motion
 * and script state, which applyServerStatePacket restores and then steps forward by the packet's
 * age.
 */
#include "Server/ServerWalker.h"

#include "Presentation/ClientServices.h"

#include "Foundation/Constants.h"
#include "Networking/EnemyPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Script.h"
#include "Server/ScriptAction.h"
#include "Server/Server.h"

#include <cmath>

namespace {

ServerEnemy::Body walkerBody(const EnemyData* data)
{
    // Null data counts as size class 0 and so gets the ordinary crawler body.
    switch (data != nullptr ? data->getSizeClass() : 0) {
    case 1:
        return {Vector2(ENEMY_BIG_CRAWLER_WIDTH, ENEMY_BIG_CRAWLER_HEIGHT), ENEMY_BIG_CRAWLER_MASS, 0.0f, 1};
    case 2:
        return {Vector2(ENEMY_HUGE_CRAWLER_WIDTH, ENEMY_HUGE_CRAWLER_HEIGHT), ENEMY_HUGE_CRAWLER_MASS, 0.0f, 2};
    default:
        return {Vector2(ENEMY_CRAWLER_WIDTH, ENEMY_CRAWLER_HEIGHT), ENEMY_MASS, 0.0f, 0};
    }
}

// Player characters and enemies.
bool pushesWalkers(const ServerObject* other)
{
    // A range test, so it depends on the order of the enumerators: whatever lies from Tuk to Crow
    // counts.
    const int32_t type = other->getObjectType();
    return type >= int32_t(ObjectType::Tuk) && type <= int32_t(ObjectType::Crow);
}

} // namespace

ServerWalker::ServerWalker(Level* level, EnemyData* data, int32_t runtimeId)
    : ServerEnemy(level, int32_t(ObjectType::Walker), data, walkerBody(data), runtimeId)
{
    isWalker = true;
    script->setParameter("chaserangeleft", 0.0f);
    script->setParameter("chaserangeright", 0.0f);
    // Without data the box's own height is the start. From 30 the target is 50 where gravity
    // points towards +y and 10 where it points towards −y.
    const float mapY = data != nullptr ? data->getPosition().y : box->getPosition().y;
    box->moveToY(mapY + box->getGravitySign() * 20.0f);
}

void ServerWalker::update(float dt)
{
    ServerEnemy::update(dt);
    // Runs after the base step so that the anchor is taken from the box's new position.
    checkSoulContacts(getSoulAnchor());
}

void ServerWalker::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ServerObject::onContact(other, axis, halfDepth, wasOverlapping);
    savedMass = box->getMass();
    if (pushesWalkers(other) && box->getVelocity(0) != 0.0f && axis == 0) {
        box->setMass(0.0f);
    }
}

void ServerWalker::onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    box->setMass(savedMass);
    if (pushesWalkers(other) && !wasOverlapping && axis == 0) {
        const ScriptAction* action = script->getCurrentAction();
        // Opposite signs mean the push went against the walk: a halfDepth of 0.2 with velocity −1
        // advances the script, 0.2 with velocity 1 does not.
        if (action != nullptr && action->getKind() == ScriptAction::kMove &&
            signum(halfDepth) != signum(box->getVelocity(0))) {
            script->advance();
        }
    }
    ServerEnemy::onContactEnd(other, axis, halfDepth, wasOverlapping);
}

Vector2 ServerWalker::getSoulAnchor()
{
    return Vector2(box->getPosition().x, box->getFeetEdge());
}

void ServerWalker::startDying(float seconds)
{
    // A second call must not restart the timer or repeat the sound and the burst.
    if (dying) {
        return;
    }
    dying = true;
    dyingTimer = seconds;
    Server::getInstance().getSfxFactory()->createEnemyDeathEmpty(box->getPosition(), 0);
    // This machine's client shows the burst at once; the death message that follows shows none.
    getClientServices().createObjectDeath(getSoulPosition(), getSizeKind(), true);
}

int32_t ServerWalker::getWalkingFacing()
{
    const float speed = std::fabs(box->getVelocity(0));
    const float top = std::fabs(box->getMaxSpeedX());
    // With a top speed of 2 the walker must reach 1.9. The fixed 0.1 matters for tiny top speeds:
    // at 0.05 the second test alone would let a standing walker through.
    if (speed < 0.1f || speed < top - 0.1f) {
        return 0;
    }
    return int32_t(signum(box->updateFacing()));
}

std::unique_ptr<StatePacket> ServerWalker::makeStatePacket()
{
    auto packet = std::make_unique<WalkerPacket>();
    // The feet midpoint, unlike the position in the server state packet, which is the box centre.
    packet->position = getSoulAnchor();
    packet->centre = box->getPosition();
    packet->soulPosition = soulPosition;
    packet->soulVisible = soulVisible;
    packet->sizeKind = sizeKind;
    packet->velocity = box->getVelocity();
    packet->facing = getWalkingFacing();
    packet->dying = dying;
    packet->dyingTimer = dyingTimer;
    return packet;
}

std::unique_ptr<ServerStatePacket> ServerWalker::makeServerStatePacket()
{
    auto packet = std::make_unique<ServerWalkerPacket>();
    packet->position = box->getPosition();
    packet->accelerationX = box->getAcceleration(0);
    packet->maxSpeedX = box->getMaxSpeedX();
    packet->velocityX = box->getVelocity(0);
    packet->scriptState = std::make_unique<NetworkBuffer>(uint16_t(0x7FFF));
    writeScriptState(*packet->scriptState);
    return packet;
}

void ServerWalker::applyServerStatePacket(ServerStatePacket* packet)
{
    auto* state = dynamic_cast<ServerWalkerPacket*>(packet);
    if (state == nullptr) {
        return;
    }
    box->setPosition(state->position.x, state->position.y);
    box->setMaxSpeedX(state->maxSpeedX);
    box->setAccelerationX(state->accelerationX);
    box->setVelocity(0, state->velocityX);
    if (state->scriptState != nullptr) {
        readScriptState(*state->scriptState);
    }
    // Comes last because the steps must start from the restored position, motion and script.
    advanceInSteps(state->getAge());
}
