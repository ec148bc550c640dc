#include "Server/ServerInhabitant.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Foundation/RewardManager.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerInhabitantPacket.h"
#include "Server/CollisionManager.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Depths are this fin's half of the separating move: one that points with its gravity means the other
// object lies above it, one against it that the other lies below.

namespace {

void skipResolution()
{
    Server::getInstance().getCollisionManager()->ignoreCollision();
}

} // namespace

void ServerInhabitant::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    Rider::onContact(other, axis, halfDepth, wasOverlapping);
    if (!other->hasBox()) {
        return;
    }
    switch (ObjectType(other->getObjectType())) {
    case ObjectType::Tuk:
        pushedHard = std::fabs(other->getBox()->getVelocity(0)) > INHABITANT_PUSH_THRESHOLD;
        if (axis == 1 || pushedHard) {
            // Only the fin moves when the pair is parted.
            box->setMass(0.0f);
        }
        if (axis == 1 && box->isCeilingNormal(halfDepth)) {
            squish(*other);
        }
        break;
    case ObjectType::Diamond:
        // The diamond leaves on the same contact once it can be collected.
        grow(1.0f);
        break;
    case ObjectType::DiamondCore:
        grow(float(ENEMY_DIAMONDS_SPAWNED_ON_DEATH));
        break;
    case ObjectType::LevelMan:
        if (axis == 1 && float(signum(halfDepth)) == -box->getGravitySign() && !wasOverlapping) {
            // It stands on the level man: a landing ends the juggling.
            juggleCount = 0;
            lastJugglerId = -1;
        } else {
            skipResolution();
        }
        break;
    default:
        break;
    }
}

// The steps stop at the largest size, so a huge count from the constants costs nothing.
void ServerInhabitant::grow(float steps)
{
    if (!(INHABITANT_GROWTH_PER_DIAMOND > 0.0f)) {
        return;
    }
    for (float step = 0.0f; step < steps && size < INHABITANT_MAX_SIZE; step += 1.0f) {
        setSize(size + INHABITANT_GROWTH_PER_DIAMOND);
    }
}

void ServerInhabitant::onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    Rider::onContactEnd(other, axis, halfDepth, wasOverlapping);
    if (!other->hasBox()) {
        return;
    }
    switch (ObjectType(other->getObjectType())) {
    case ObjectType::Tuk:
        box->setMass(INHABITANT_MASS * size);
        if (axis == 0 && pushedHard) {
            kick(*other, halfDepth, wasOverlapping);
        } else if (axis == 1 && box->isFloorNormal(halfDepth)) {
            if (std::fabs(box->getVelocity(1)) > INHABITANT_HEADBUTT_SPEED_THRESHOLD) {
                header(*other);
            } else {
                rollOff(*other);
            }
        }
        break;
    case ObjectType::Bouncer:
    case ObjectType::Crow:
        kill(kBurst);
        break;
    case ObjectType::Walker:
        touchEnemy(*other);
        break;
    case ObjectType::Inhabitant:
        touchInhabitant(*other, axis, halfDepth);
        break;
    case ObjectType::LevelMan:
        box->setMass(INHABITANT_MASS * size);
        if (box->getVelocity().length() <= 8.0f) {
            rideableTypes.insert(int32_t(ObjectType::LevelMan));
        }
        break;
    default:
        break;
    }
}

// A walker kills the fin when a corner of the fin comes near the middle of its box's side at the
// larger y.
void ServerInhabitant::touchEnemy(ServerObject& walker)
{
    const PhysicsBox& other = *walker.getBox();
    const Vector2 extent = other.getSize();
    const Vector2 middle(other.getPosition().x, other.getPosition().y + extent.y / 2.0f);
    const float reach = extent.x / 2.0f;
    const Vector2 corners[] = {{box->getLeft(), box->getTop()},
                               {box->getRight(), box->getTop()},
                               {box->getLeft(), box->getBottom()},
                               {box->getRight(), box->getBottom()}};
    for (const Vector2& corner : corners) {
        if ((corner - middle).length() < reach) {
            kill(kBurst);
            return;
        }
    }
}

void ServerInhabitant::touchInhabitant(ServerObject& other, int axis, float depth)
{
    if (axis != 1) {
        return;
    }
    const PhysicsBox& below = *other.getBox();
    if (box->isFloorNormal(depth)) {
        // It lies on the other fin and slides off.
        const float side = float(signum(box->getPosition().x - below.getPosition().x));
        box->setVelocity(0, box->getVelocity(0) + side * INHABITANT_FIN_COLLISION_X_SPEED);
    } else if (box->isGrounded() && INHABITANT_FIN_COLLISION_Y_SPEED != 0.0f &&
               std::fabs(below.getVelocity(1)) < INHABITANT_NUDGE_SPEED_THRESHOLD) {
        // A fin landing on it softly makes it hop.
        jump(0.0f, INHABITANT_FIN_COLLISION_Y_SPEED);
    }
}

float ServerInhabitant::offsetOf(ServerObject& player) const
{
    const PhysicsBox& other = *player.getBox();
    const float dx = other.getPosition().x - box->getPosition().x;
    const float reach = other.getSize().x / 2.0f + box->getSize().x / 2.0f;
    return reach > 0.0f ? dx / reach : 0.0f;
}

void ServerInhabitant::squish(ServerObject& player)
{
    if (!box->isGrounded()) {
        return;
    }
    skipResolution();
    const float offset = offsetOf(player);
    if (std::fabs(offset) <= INHABITANT_SQUISH_RATIO) {
        if (player.hasAuthority()) {
            kill(kSquashed);
        }
        return;
    }
    const PhysicsBox& other = *player.getBox();
    const float dx = other.getPosition().x - box->getPosition().x;
    if (box->moveX(-dx).hit) {
        // Squashed against the wall.
        if (player.hasAuthority()) {
            kill(kSquashed);
        }
        return;
    }
    float s = std::fabs(other.getVelocity(1));
    if (s == 0.0f) {
        s = other.getImpactSpeed(1);
    }
    box->setVelocity(0, -float(signum(offset)) * s * INHABITANT_SQUISH_LAUNCH_SPEED_FACTOR_X);
    box->setVelocity(1, -box->getGravitySign() * s * INHABITANT_SQUISH_LAUNCH_SPEED_FACTOR_Y);
    if (player.hasAuthority()) {
        setState(kNumbed);
    }
}

// A contact that goes on keeps the block up: every attempt within the cooldown restarts it.
bool ServerInhabitant::passKickCooldown()
{
    const bool blocked = kickCooldown >= 1;
    kickCooldown = INHABITANT_FRAMES_BETWEEN_HEADBUTT;
    return !blocked;
}

void ServerInhabitant::kick(ServerObject& player, float depth, bool overlapOnly)
{
    if (!passKickCooldown()) {
        return;
    }
    PhysicsBox& other = *player.getBox();
    const float up = -box->getGravitySign();
    if (box->moveX(float(signum(depth)) * 0.1f).hit) {
        // Pinned between the player and a wall: out over the player's head, or squashed under a
        // ceiling.
        if (box->moveY(std::fabs(box->getFeetEdge() - other.getHeadEdge()) * up).hit) {
            kill(kSquashed);
        } else {
            box->setVelocity(1, up * INHABITANT_VERTICAL_LAUNCH_SPEED_Y);
            box->setVelocity(0, up * INHABITANT_VERTICAL_LAUNCH_SPEED_X);
        }
    } else if (!overlapOnly) {
        const float k = std::clamp(std::fabs(box->getVelocity(0)) * INHABITANT_KICK_SPEED_FACTOR,
                                   INHABITANT_MIN_KICK_SPEED_X, INHABITANT_MAX_KICK_SPEED_X);
        float vy = up * INHABITANT_KICK_SPEED_Y * k;
        const float playerVy = other.getVelocity(1);
        if (box->isFloorNormal(playerVy)) {
            // A jumping player kicks it higher.
            vy += playerVy * INHABITANT_TUK_JUMP_KICK_FACTOR;
        }
        box->setVelocity(0, float(signum(box->getVelocity(0))) * k);
        box->setVelocity(1, vy);
    }
    if (player.hasAuthority()) {
        setState(kNumbed);
    }
    queueHit(player, other.getVelocity(0), false);
    countJuggle(&player);
}

// A centred header keeps a share of the horizontal speed; one at the edge deflects the fin away from
// the player's centre by up to the largest angle.
void ServerInhabitant::header(ServerObject& player)
{
    if (!passKickCooldown()) {
        return;
    }
    const float o = offsetOf(player);
    const float dir = -float(signum(o));
    const Vector2 own = box->getVelocity();
    const float edge = std::fabs(own.y) * std::tan(INHABITANT_HEADBUTT_MAX_ANGLE * std::numbers::pi_v<float> / 180.0f);
    const float vx = lerpClamped(own.x * INHABITANT_HEADBUTT_X_SPEED_FACTOR, edge * dir, std::fabs(o));
    Vector2 v = Vector2(vx, own.y) * INHABITANT_HEADBUTT_SPEED_FACTOR;
    float speed = v.length();
    v.normalize();
    speed = std::max(speed, INHABITANT_HEADBUTT_MIN_SPEED);
    // A maximum above 0 caps the speed; 0 keeps it unlimited.
    if (INHABITANT_HEADBUTT_MAX_SPEED > 0.0f) {
        speed = std::min(speed, INHABITANT_HEADBUTT_MAX_SPEED);
    }
    v = v * speed;
    const float q = player.getBox()->getVelocity(0) * INHABITANT_HEADBUTT_PLAYER_SPEED_FACTOR;
    box->setVelocity(Vector2(v.x + q, v.y));
    if (player.hasAuthority()) {
        setState(kNumbed);
    }
    queueHit(player, q < 0.0f ? -v.y : v.y, true);
    countJuggle(&player);
}

// A slow fin on a player's head rolls off away from the player's centre; a faster one keeps its speed.
void ServerInhabitant::rollOff(ServerObject& player)
{
    if (std::fabs(box->getVelocity(0)) >= INHABITANT_MAX_ROLL_OFF_SPEED) {
        return;
    }
    float vx = -offsetOf(player) * INHABITANT_MAX_ROLL_OFF_SPEED;
    if (std::fabs(vx) < INHABITANT_MIN_ROLL_OFF_SPEED) {
        vx = float(signum(vx)) * INHABITANT_MIN_ROLL_OFF_SPEED;
    }
    box->setVelocity(0, vx);
}

// Each machine shows the hits its own simulation made: the message stays local.
void ServerInhabitant::queueHit(ServerObject& player, float force, bool headed)
{
    auto hit = std::make_unique<HitFinPacket>();
    hit->hitterId = uint32_t(player.getRuntimeId());
    hit->force = force;
    hit->headed = headed;
    hit->finId = uint32_t(getRuntimeId());
    Server::getInstance().queueMessage(std::move(hit));
}

void ServerInhabitant::countJuggle(ServerObject* player)
{
    if (-box->getGravitySign() * box->getVelocity(1) <= INHABITANT_HEADBUTT_SPEED_THRESHOLD ||
        player->getRuntimeId() == lastJugglerId) {
        return;
    }
    lastJugglerId = player->getRuntimeId();
    ++juggleCount;
    if (juggleCount == REWARDS_HEADED_FIN_COUNT) {
        if (RewardManager* rewards = RewardManager::instance()) {
            rewards->unlockReward(REWARDS_QUALITY_TIME_ID);
        }
    }
}

void ServerInhabitant::sendStateNow()
{
    std::unique_ptr<ServerStatePacket> packet = collectServerStatePacket();
    if (packet == nullptr) {
        return;
    }
    packet->setForceReliable();
    packet->forced = true;
    Server::getInstance().queueMessage(std::move(packet));
}

std::unique_ptr<ServerStatePacket> ServerInhabitant::makeServerStatePacket()
{
    auto packet = std::make_unique<ServerInhabitantPacket>();
    packet->size = size;
    switch (state) {
    case kNumbed:
        packet->setNumbed(box->getPosition(), decisionTimer.getRemaining(), box->getVelocity());
        break;
    case kIdle:
        packet->setIdle(box->getPosition(), decisionTimer.getRemaining(), uint32_t(randomSeed));
        break;
    case kHopping:
        packet->setHopping();
        break;
    default:
        packet->setAttracted(box->getPosition());
        break;
    }
    return packet;
}

// Nothing applied here sends anything back. A hopping authority (mode 2) changes only the size: both
// machines play the same hops from the same seed. Other modes change nothing more either.
void ServerInhabitant::applyServerStatePacket(ServerStatePacket* message)
{
    auto* packet = dynamic_cast<ServerInhabitantPacket*>(message);
    if (packet == nullptr) {
        return;
    }
    const float age = packet->getAge();
    suppressStateSend = true;
    if (packet->size != size) {
        setSize(packet->size);
    }
    const Vector2& position = packet->getPosition();
    if (state == kIdle && packet->getMode() == 1) {
        box->setPosition(position.x, position.y);
        catchUpTime = age;
        decisionTimer.setDuration(std::max(packet->getTimer() - age, 0.0f));
        decisionTimer.restart();
        randomSeed = int32_t(packet->getRandomSeed());
    } else if (packet->getMode() == 0) {
        if (state != kNumbed) {
            setState(kNumbed);
        } else if (isResting()) {
            suppressStateSend = false;
            return;
        }
        const Vector2& movement = packet->getMovement();
        const Vector2 tolerance(NETWORK_FIN_SPEED_DIFFERENCE_X, NETWORK_FIN_SPEED_DIFFERENCE_Y);
        const Vector2 lo = movement - tolerance;
        const Vector2 hi = movement + tolerance;
        const Vector2 own = box->getVelocity();
        if (own.x < lo.x || own.x > hi.x || own.y < lo.y || own.y > hi.y) {
            box->setPosition(position.x, position.y);
            box->setVelocity(movement);
            box->update(age);
        }
        // It starts when the fin comes to rest.
        decisionTimer.setDuration(std::max(packet->getTimer() - age, 0.0f));
        decisionTimer.stop();
        decisionTimer.reset();
    } else if (packet->getMode() == 3 && state != kAttracted) {
        box->setPosition(position.x, position.y);
    }
    suppressStateSend = false;
}
