/*
 * Moves a diamond through two states: erupt places the box by hand on a spiral round its source,
 * and fall lets the physics box move it and adds bounces and the pull of players. The constructor
 * starts it free and collectable; launch sets eruptionTime back to 0, and that clock then drives
 * the spiral and opens collection. The eruption ends through release, the loss of the source or a
 * received state. shrink takes size away, fall kills once the scale is negative, and onKilled
 * picks the message or effect by cause.
 */
#include "Server/ServerDiamond.h"

#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ParticlePacketFactory.h"
#include "Networking/SFXFactory.h"
#include "Networking/ServerDiamondPacket.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The direction of an angle: 0 points along +y.
Vector2 direction(float angle)
{
    return Vector2(std::sin(angle), std::cos(angle));
}

float signOf(float value)
{
    return value < 0.0f ? -1.0f : 1.0f;
}

bool isCollector(const ServerObject& other)
{
    return other.getObjectType() == int32_t(ObjectType::Tuk) ||
           other.getObjectType() == int32_t(ObjectType::Inhabitant);
}

bool isFinite(const Vector2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace

ServerDiamond::ServerDiamond(Level* level, const Vector2& position, int32_t runtimeId)
    : ServerObject(level, int32_t(ObjectType::Diamond), nullptr, runtimeId),
      eruptionTime(DIAMOND_ERUPTION_TIME)
{
    // Both machines draw the same start for the same id.
    seedRandom(uint32_t(getRuntimeId()));
    // The constructor draws x speed, y speed and spin in this order from the seeded generator;
    // another order or an extra draw between them gives a different diamond for the same id.
    const float vx = randomFloatRandomSign(DIAMOND_START_SPEED_X_MIN, DIAMOND_START_SPEED_X_MAX);
    box = new PhysicsBox(level, position, Vector2(DIAMOND_SIZE, DIAMOND_SIZE), this);
    box->setPasserClass(1);
    box->setMaxSpeedX(DIAMOND_START_SPEED_X_MAX);
    box->setBounce(DIAMOND_BOUNCE_FACTOR);
    box->setMass(DIAMOND_MASS);
    // Diamonds spread over the width of a core in the direction they fly.
    box->moveX(vx / DIAMOND_START_SPEED_X_MAX * DIAMOND_CORE_SIZE / 2.0f);
    box->setVelocity(0, vx);
    const float r = randomFloat(0.0f, 1.0f);
    box->setVelocity(1, -box->getGravitySign() *
                            lerpClamped(DIAMOND_START_SPEED_Y_MIN, DIAMOND_START_SPEED_Y_MAX, r));
    rotationSpeed = randomFloatRandomSign(DIAMOND_MIN_ROTATION_SPEED, DIAMOND_MAX_ROTATION_SPEED);
    reseedRandom();

    touchTypes = {int32_t(ObjectType::Tuk), int32_t(ObjectType::Inhabitant)};
    syncMode = kSyncServerState;
    setStateRate(0.0f);
    extraLifetimeLevel = getLevelServices().getChunkNameAtCamera() == DIAMOND_EXTRA_LIFETIME_LEVEL;
}

// State, clock, angle and place are set before advanceInSteps, which plays the missed age on top
// of them. If the source is already gone, the diamond keeps its place and erupt sets it free.
void ServerDiamond::launch(float launchAngle, float delay, const ServerObjectHandle& from, float age)
{
    seedRandom(uint32_t(getRuntimeId()));
    eruptionDelay = delay;
    state = kErupting;
    source = from;
    angle = launchAngle;
    eruptionTime = 0.0f;
    eruptionEndVariance = randomFloat(0.0f, DIAMOND_ERUPTION_TOTAL_TIME_VARIANCE);
    launched = true;
    if (const ServerObject* origin = source.resolve(); origin != nullptr && origin->hasBox()) {
        const Vector2 at = origin->getBox()->getPosition();
        box->setPosition(at.x, at.y);
    }
    advanceInSteps(age);
    setStateRate(NETWORK_DIAMOND_UPDATE_RATE);
}

void ServerDiamond::update(float dt)
{
    if (state == kErupting) {
        erupt(dt);
    } else {
        fall(dt);
    }
}

void ServerDiamond::erupt(float dt)
{
    const ServerObject* origin = source.resolve();
    if (origin == nullptr || !origin->hasBox()) {
        // Continues from where it is, without a release.
        state = kFree;
        return;
    }
    // The spiral places the box itself: the base step, with the box held still, only runs the
    // schedules.
    box->setVelocity(Vector2());
    box->disableGravity();
    ServerObject::update(dt);

    eruptionTime += dt;
    // Moving out waits for the delay: with a delay of 0.5 s and an eruption time of 1 s, tOut is 0
    // until 0.5 s, 0.5 at 1 s and 1 from 1.5 s. The turning below does not wait.
    const float tOut = std::clamp(
        inverseLerp(eruptionDelay, eruptionDelay + DIAMOND_ERUPTION_TIME, eruptionTime), 0.0f, 1.0f);
    const float tTotal = std::clamp(inverseLerp(0.0f, DIAMOND_ERUPTION_TOTAL_TIME, eruptionTime), 0.0f, 1.0f);
    const float spin = ease(easingTypeFromName(DIAMOND_ERUPTION_ROTATE_SPEED_FUNCTION), DIAMOND_ERUPTION_MIN_SPEED,
                            DIAMOND_ERUPTION_MAX_SPEED, tTotal);
    angle += spin * dt;
    const float distance =
        ease(easingTypeFromName(DIAMOND_ERUPTION_ORIGINATE_FUNCTION), 0.0f, DIAMOND_ERUPTION_DISTANCE, tOut);
    const Vector2 target = origin->getBox()->getPosition() + direction(angle) * distance;
    for (int axis = 0; axis < 2; ++axis) {
        const AxisContact contact = box->moveTo(axis, axis == 0 ? target.x : target.y);
        // Only a diamond fully out of its source leaves the spiral at a wall.
        if (contact.hit && tOut >= 1.0f) {
            // release writes both velocity parts, so it must come before the part along the wall's
            // axis is turned back. The return keeps the end test below from releasing again and
            // undoing that.
            release(spin, distance, *origin);
            box->setVelocity(axis, -box->getVelocity(axis));
            return;
        }
    }
    // The variance drawn in launch ends the spiral early: with a total of 3 s and a variance of
    // 0.4 s, just after 2.6 s.
    if (eruptionTime > DIAMOND_ERUPTION_TOTAL_TIME - eruptionEndVariance) {
        release(spin, distance, *origin);
    }
}

// The tangent lies a quarter turn ahead and the speed is turning rate times radius: at angle 0,
// spin 3 and distance 2 give 6 along +x, before the source's velocity is added.
void ServerDiamond::release(float spin, float distance, const ServerObject& from)
{
    state = kFree;
    const float half = std::numbers::pi_v<float> / 2.0f;
    box->setVelocity(direction(angle + half) * (spin * distance) + from.getBox()->getVelocity());
}

void ServerDiamond::fall(float dt)
{
    // A diamond whose source went away early still becomes collectable on time.
    if (eruptionTime < DIAMOND_ERUPTION_TIME) {
        eruptionTime += dt;
    }
    // The base step runs first, as the contact read below must be this step's. Gravity is switched
    // on before the pull, which may override the vertical acceleration.
    ServerObject::update(dt);
    const AxisContact& contact = box->getLastContact(1);
    if (contact.hit && box->isFloorNormal(contact.normal)) {
        bounce(contact.normal);
    }
    box->enableGravity();
    if (launched) {
        followNearestPlayer();
    }
    // The test is strict: at a loss of 0.25 a bounce, four bounces take the scale from 1 to 0 and
    // only the fifth ends the diamond.
    if (scale < 0.0f) {
        kill(kShrunkAway);
    }
}

void ServerDiamond::followNearestPlayer()
{
    const Vector2 own = box->getPosition();
    LevelServices& cells = getLevelServices();
    const Rectanglei region = getLevel() != nullptr ? cells.getRegionRect(*getLevel(), own) : Rectanglei();
    bool found = false;
    Vector2 nearest;
    for (const ServerObject* player : Server::getInstance().getFactory()->getPlayers()) {
        if (!player->hasBox()) {
            continue;
        }
        const Vector2 at = player->getBox()->getPosition();
        if (getLevel() != nullptr && !(cells.getRegionRect(*getLevel(), at) == region)) {
            continue;
        }
        const Vector2 delta = at - own;
        if (!found || delta.lengthSqr() < nearest.lengthSqr()) {
            found = true;
            nearest = delta;
        }
    }
    if (!found) {
        return;
    }
    const float distanceSqr = nearest.lengthSqr();
    const float full = DIAMOND_ATTRACTION_RANGE_FULL_POWER;
    const float outer = DIAMOND_ATTRACTION_RANGE_MIN_POWER;
    if (distanceSqr == 0.0f) {
        // On the player itself there is no direction to pull in.
        return;
    }
    if (distanceSqr < full * full) {
        // Near the player the speed is kept, or raised to the minimum, and turned straight at
        // them. Zero accelerations keep gravity and an older pull from bending the path.
        const float speed = std::max(box->getVelocity().length(), DIAMOND_ATTRACTION_MIN_SPEED);
        Vector2 pull = nearest;
        pull.normalize();
        box->setVelocity(pull * speed);
        box->setAccelerationX(0.0f);
        box->overrideAccelerationY(0.0f);
    } else if (distanceSqr < outer * outer) {
        const float a = attraction(std::sqrt(distanceSqr));
        Vector2 pull = nearest;
        pull.normalize();
        pull = pull * a;
        box->setAccelerationX(pull.x);
        box->setMaxSpeedX(DIAMOND_MAX_CHASE_SPEED);
        // The pull replaces gravity when it points against it or level, or when its strength a is
        // the greater. A weaker pull along gravity is left out, since it would slow the fall: with
        // gravity 10 and a pull of 4, gravity stays.
        if (pull.y * box->getGravitySign() <= 0.0f || box->getGravity() < a) {
            box->overrideAccelerationY(pull.y);
        }
    } else {
        box->setMaxSpeedX(DIAMOND_START_SPEED_X_MAX);
        box->setAccelerationX(0.0f);
    }
}

// k runs from 1 to 3 across the span, so 1 / k² runs from 1 to 1/9, and w stretches that to 1 down
// to 0. Halfway k is 2 and w is (1/4 - 1/9) / (8/9), about 0.16. A span of zero or less gives no
// pull instead of a division by zero.
float ServerDiamond::attraction(float d)
{
    const float full = DIAMOND_ATTRACTION_RANGE_FULL_POWER;
    const float span = DIAMOND_ATTRACTION_RANGE_MIN_POWER - full;
    const float t = span > 0.0f ? std::clamp((d - full) / span, 0.0f, 1.0f) : 1.0f;
    const float k = 1.0f + 2.0f * t;
    const float w = (1.0f / (k * k) - 1.0f / 9.0f) / (1.0f - 1.0f / 9.0f);
    return DIAMOND_ATTRACTION_ACCELERATION * w;
}

void ServerDiamond::bounce(float normal)
{
    Server& server = Server::getInstance();
    const Vector2 at = box->getPosition();
    server.getSfxFactory()->createDiamondBounce(0.0f, 0.0f, at);
    server.getParticlePacketFactory()->createDiamondBounce(at, box->getMass());
    shrink();
    reverseSpin();
    const float vy = box->getVelocity(1);
    const float n = signOf(normal);
    // Outside the two limits the vertical speed is set to the nearer one, pointing along the
    // normal; the lower limit keeps the diamond hopping.
    if (std::fabs(vy) < DIAMOND_MIN_BOUNCE_SPEED_Y) {
        box->setVelocity(1, n * DIAMOND_MIN_BOUNCE_SPEED_Y);
    } else if (std::fabs(vy) > DIAMOND_MAX_BOUNCE_SPEED_Y) {
        box->setVelocity(1, n * DIAMOND_MAX_BOUNCE_SPEED_Y);
    }
    const float vx = box->getVelocity(0);
    // A speed up to the start limit turns round; a faster one keeps its direction and is scaled.
    // With a limit of 4, 3 becomes -3 and 6 becomes 6 times the factor.
    box->setVelocity(0, std::fabs(vx) <= DIAMOND_START_SPEED_X_MAX ? -vx : vx * DIAMOND_SPEED_FACTOR_ON_BOUNCE);
}

// Only lowers the scale; the kill waits for fall, so an erupting diamond is not ended by it.
void ServerDiamond::shrink()
{
    scale -= DIAMOND_SIZE_DECREASE_ON_BOUNCE * (extraLifetimeLevel ? DIAMOND_SIZE_DECREASE_FINAL_LEVEL_FACTOR : 1.0f);
}

void ServerDiamond::reverseSpin()
{
    rotationSpeed = randomFloat(DIAMOND_MIN_ROTATION_SPEED, DIAMOND_MAX_ROTATION_SPEED) * -signOf(rotationSpeed);
}

void ServerDiamond::onRegionCrossed(PhysicsBox* crossing, int axis, float x, float y, int cellKind)
{
    ServerObject::onRegionCrossed(crossing, axis, x, y, cellKind);
    reverseSpin();
    if (axis == 1) {
        shrink();
    }
}

// A launched diamond waits until it is out of its source; one that never launched holds the full
// eruption time from the start.
void ServerDiamond::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ServerObject::onContact(other, axis, halfDepth, wasOverlapping);
    if (eruptionTime >= DIAMOND_ERUPTION_TIME && isCollector(*other)) {
        kill(kCollected);
    }
}

void ServerDiamond::onKilled(int cause)
{
    Server& server = Server::getInstance();
    const Vector2 at = box->getPosition();
    if (cause == kCollected) {
        auto packet = std::make_unique<DiamondCollectedPacket>();
        packet->startId = uint32_t(getRuntimeId());
        packet->amount = 1;
        server.queueMessage(std::move(packet));
        server.getSfxFactory()->createDiamondCollect(at);
    } else {
        server.getParticlePacketFactory()->createDiamondDeath(at, box->getMass());
    }
}

std::unique_ptr<StatePacket> ServerDiamond::makeStatePacket()
{
    auto packet = std::make_unique<DiamondPacket>();
    packet->position = box->getPosition();
    packet->scale = scale;
    packet->rotationSpeed = rotationSpeed;
    return packet;
}

// Only a launched diamond is corrected on the peer; the others run alike on both machines alone.
std::unique_ptr<ServerStatePacket> ServerDiamond::makeServerStatePacket()
{
    if (!launched) {
        return nullptr;
    }
    auto packet = std::make_unique<ServerDiamondPacket>();
    // An erupting diamond sends no position, as the peer derives it from its own source, the clock
    // and the angle. A free one has to send place, velocity and size.
    if (state == kErupting) {
        packet->setErupting(eruptionTime, angle);
    } else {
        packet->setLaunched(scale, box->getPosition(), box->getVelocity());
    }
    return packet;
}

// Source, delay and end variance stay as this machine's launch set them. A packet with a value that
// is not a finite number changes nothing.
void ServerDiamond::applyServerStatePacket(ServerStatePacket* received)
{
    const auto* packet = dynamic_cast<const ServerDiamondPacket*>(received);
    if (packet == nullptr) {
        return;
    }
    if (packet->mode == 0) {
        float time = 0.0f;
        float at = 0.0f;
        packet->getEruption(time, at);
        if (!std::isfinite(time) || !std::isfinite(at)) {
            return;
        }
        // This can put a copy that has already let go back on the spiral; erupt then places the
        // box from the new clock and angle.
        state = kErupting;
        eruptionTime = time;
        angle = at;
        advanceInSteps(packet->getAge());
    } else if (packet->mode == 1) {
        float size = 0.0f;
        Vector2 position;
        Vector2 velocity;
        packet->getLaunch(size, position, velocity);
        if (!std::isfinite(size) || !isFinite(position) || !isFinite(velocity)) {
            return;
        }
        state = kFree;
        scale = size;
        box->teleport(position.x, position.y);
        box->setVelocity(velocity);
        advanceInSteps(packet->getAge());
    } else {
        state = kFree;
    }
}
