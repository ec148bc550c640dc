/*
 * Flies an enemy through four states: it patrols or chases while bobbing about its home height,
 * dives, then climbs back and patrols again. The base step runs first and may call chase, which
 * steers or starts a dive; update then settles the state and moves the box to suit it. The members
 * home, phase and bobOffset tie the bob together and are reset when a dive starts. A dive is also
 * sent as a message, from which applyAttack starts the same dive on the peer.
 */
#include "Server/ServerCrow.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Networking/EnemyPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Script.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include <cmath>
#include <numbers>

namespace {

// Relies on the enemy types lying side by side in ObjectType, from Bouncer (1) to Crow (3). An
// enemy type added outside that range would not end a dive.
bool isEnemy(const ServerObject* object)
{
    const int32_t type = object->getObjectType();
    return type >= int32_t(ObjectType::Bouncer) && type <= int32_t(ObjectType::Crow);
}

} // namespace

ServerCrow::ServerCrow(Level* level, EnemyData* data, int32_t runtimeId)
    : ServerEnemy(level, int32_t(ObjectType::Crow), data,
                  Body{Vector2(ENEMY_CRAWLER_WIDTH, ENEMY_CRAWLER_HEIGHT), ENEMY_MASS, 0.0f, 0}, runtimeId)
{
    setStateRate(NETWORK_CROW_UPDATE_RATE);
    // With phase at 0 the bob starts from zero, so the starting position is the middle of the
    // wave.
    home = box->getPosition();
    box->disableGravity();
    // A random frequency for each crow keeps a group from bobbing in step.
    frequency = randomFloat(ENEMY_CROW_SINE_WAVE_FREQUENCY_MIN, ENEMY_CROW_SINE_WAVE_FREQUENCY_MAX);
    amplitude = ENEMY_CROW_SINE_WAVE_AMPLITUDE;
    chaseSpeed = script->getParameter("chasespeed");
    recoverSpeed = script->getParameter("recoverspeed");
    attackSpeed = script->getParameter("attackspeed");
    // Chase steering accelerates at the one rate, the flying moves of the script brake at the other.
    moveAcceleration = ENEMY_CROW_HORIZONTAL_ACCELERATION;
    flyAcceleration = ENEMY_CROW_HORIZONTAL_DECELERATION;
    flying = true;
}

void ServerCrow::update(float dt)
{
    ServerEnemy::update(dt);
    // The base step may have killed the crow, so the test has to come after it.
    if (isKilled() || dying) {
        return;
    }
    const float g = box->getGravitySign();
    // The first half of the wave moves against gravity: with a gravity sign of -1 and a phase of
    // π/2 the offset is +amplitude, with a sign of 1 it is -amplitude.
    bobOffset = -g * std::sin(phase) * amplitude;
    // Takes out any sideways motion the base step set, so that dive and climb stay vertical.
    if (state == kDive || state == kRecover) {
        box->setAccelerationX(0.0f);
        box->setVelocity(0, 0.0f);
    }
    // Only patrol and chase follow the chasing flag. A dive or climb runs to its end even if the
    // target is lost.
    if (!chasing && state == kChase) {
        setState(kPatrol);
    } else if (chasing && state == kPatrol) {
        setState(kChase);
    }
    if (state == kPatrol && canAttack()) {
        startAttack();
    }
    if (state == kPatrol || state == kChase) {
        // One full bob takes 2π²/frequency seconds: at a frequency of π the phase grows by 1 per
        // second and a bob lasts about 6.28 seconds.
        phase += dt * frequency / std::numbers::pi_v<float>;
        // A single subtraction keeps the phase small without a jump in the sine, provided one step
        // adds less than 2π.
        if (phase > 2.0f * std::numbers::pi_v<float>) {
            phase -= 2.0f * std::numbers::pi_v<float>;
        }
        box->moveToY(home.y + bobOffset);
    }
    switch (state) {
    case kPatrol:
        // The script stands still after a chase. It goes on with the next action, not the one the
        // chase interrupted.
        if (!scriptRunning) {
            resumeScript();
            script->advance();
        }
        break;
    case kDive:
        // A hit on the vertical axis ends the dive. Until then the speed is set anew each frame,
        // so the dive does not accelerate.
        if (box->getLastContact(1).hit) {
            setState(kRecover);
            Server::getInstance().getSfxFactory()->createCrowImpact(box->getPosition());
        } else {
            box->setVelocity(1, g * attackSpeed);
        }
        break;
    case kRecover:
        // True once the crow has reached or passed home.y. With home.y at 10, a step from 9.9 to
        // 10.1 turns the direction from 1 to -1. The box is then set exactly on home.y, which fits
        // the bob because startAttack put the phase back to 0.
        if (steerAxis(box->getPosition().y, home.y, recoverSpeed, 1)) {
            attacking = false;
            box->setPosition(box->getPosition().x, home.y);
            setState(kPatrol);
        }
        break;
    default:
        break;
    }
    checkSoulContacts(Vector2(box->getPosition().x, box->getFeetEdge()));
}

void ServerCrow::chase(ServerObject* target)
{
    // On the frame a target is first found the state is still patrol, so nothing happens here;
    // update then switches to chase and steering begins a frame later.
    if (state != kChase || !target->hasBox()) {
        return;
    }
    // Keeps the script's moves from working against the steering.
    pauseScript();
    const PhysicsBox& other = *target->getBox();
    const float x = box->getPosition().x;
    if (other.getLeft() <= x && x <= other.getRight()) {
        startAttack();
    } else {
        steerAxis(x, other.getPosition().x, chaseSpeed, 0);
    }
}

void ServerCrow::setState(int32_t value)
{
    state = value;
    // Tells the next steerAxis call to ignore a turn, since the last direction stems from an
    // earlier state.
    stateChanged = true;
}

bool ServerCrow::steerAxis(float from, float to, float maxSpeed, int axis)
{
    // Gives 0 when the two are equal, which also counts as a turn if the last direction was 1 or
    // -1.
    const int32_t d = signum(to - from);
    if (axis == 0) {
        box->setAccelerationX(float(d) * moveAcceleration);
    } else {
        box->overrideAccelerationY(float(d) * ENEMY_CROW_VERTICAL_ACCELERATION);
    }
    // Each axis remembers its own direction, so sideways steering cannot fake a turn in the climb.
    int32_t& last = axis == 0 ? lastDirection.x : lastDirection.y;
    const bool flipped = d != last && !stateChanged;
    last = d;
    stateChanged = false;
    if (axis == 0) {
        box->setMaxSpeedX(maxSpeed);
    } else {
        box->setTerminalVelocity(maxSpeed);
    }
    return flipped;
}

bool ServerCrow::canAttack()
{
    const Vector2 at = box->getPosition();
    const int region = box->getRegionValue();
    for (ServerObject* player : Server::getInstance().getFactory()->getPlayers()) {
        PhysicsBox* other = player->getBox();
        if (other == nullptr || !player->hasAuthority() || other->getRegionValue() != region ||
            !(other->getLeft() <= at.x && at.x <= other->getRight())) {
            continue;
        }
        const float y = other->getPosition().y;
        // Under the crow means larger y in region 1 and smaller y in region 0. A crow at y 5 can
        // attack a player at y 8 in region 1, but not in region 0.
        if ((region == 1 && at.y < y) || (region == 0 && at.y > y)) {
            return true;
        }
    }
    return false;
}

void ServerCrow::startAttack()
{
    box->setAccelerationX(0.0f);
    box->setVelocity(0, 0.0f);
    setState(kDive);
    // The offset must be worked out before the phase is cleared, because home is found by taking
    // it back out of the position: a box at y 10.3 with an offset of 0.3 gives a home y of 10.
    bobOffset = -box->getGravitySign() * std::sin(phase) * amplitude;
    phase = 0.0f;
    home = box->getPosition() - Vector2(0.0f, bobOffset);
    attacking = true;
    auto attack = std::make_unique<CrowAttackMessage>();
    attack->runtimeId = uint32_t(getRuntimeId());
    attack->home = home;
    attack->bobOffset = bobOffset;
    Server::getInstance().queueMessage(std::move(attack));
    if (!hasAuthority()) {
        // Server::applyPeerMessage drops states while the lock runs. Otherwise one sent before the
        // peer knew of the dive could overwrite it.
        lockServerState(1.0f);
    }
}

void ServerCrow::applyAttack(const CrowAttackMessage& message)
{
    box->setPosition(message.home.x, message.home.y);
    // Sets the state directly instead of calling startAttack, which would announce the dive back
    // to its sender. It must be set before the catch-up, so that the steps replay the dive.
    setState(kDive);
    bobOffset = message.bobOffset;
    phase = 0.0f;
    home = message.home;
    attacking = true;
    advanceInSteps(message.getAge());
}

void ServerCrow::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ServerObject::onContact(other, axis, halfDepth, wasOverlapping);
    if (state == kDive && isEnemy(other)) {
        // Stops the fall at once, so the crow does not push on into the other enemy before the
        // climb begins.
        box->setVelocity(1, 0.0f);
        setState(kRecover);
    }
}

void ServerCrow::onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ServerObject::onContactEnd(other, axis, halfDepth, wasOverlapping);
}

std::unique_ptr<StatePacket> ServerCrow::makeStatePacket()
{
    auto packet = std::make_unique<CrowPacket>();
    packet->position = Vector2(box->getPosition().x, box->getFeetEdge());
    packet->centre = box->getPosition();
    packet->soulPosition = soulPosition;
    packet->soulVisible = soulVisible;
    packet->velocity = box->getVelocity();
    return packet;
}

std::unique_ptr<ServerStatePacket> ServerCrow::makeServerStatePacket()
{
    auto packet = std::make_unique<ServerCrowPacket>();
    packet->position = box->getPosition();
    packet->velocity = box->getVelocity();
    packet->accelerationX = box->getAcceleration(0);
    packet->maxSpeedX = box->getMaxSpeedX();
    packet->wavePhase = phase;
    packet->scriptState = std::make_unique<NetworkBuffer>(uint16_t(0x7FFF));
    writeScriptState(*packet->scriptState);
    return packet;
}

void ServerCrow::applyServerStatePacket(ServerStatePacket* packet)
{
    auto* state = dynamic_cast<ServerCrowPacket*>(packet);
    if (state == nullptr) {
        return;
    }
    box->setPosition(state->position.x, state->position.y);
    box->setMaxSpeedX(state->maxSpeedX);
    box->setAccelerationX(state->accelerationX);
    box->setVelocity(state->velocity);
    // The phase is enough to carry the bob over, since update works out bobOffset from it.
    phase = state->wavePhase;
    if (state->scriptState != nullptr) {
        readScriptState(*state->scriptState);
    }
    advanceInSteps(state->getAge());
}
