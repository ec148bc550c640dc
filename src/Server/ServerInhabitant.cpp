/*
 * Runs a fin as a state machine: numbed, idle, hopping or attracted. Each update refreshes
 * contacts and air time, starts or advances the shake that ends in a burst, runs the method of the
 * current state and then hands over to Rider. State methods take their decisions on the ground and
 * move the fin by writing velocities to its box. A change goes through setState, which leaves the
 * old state, swaps it and enters the new one, where timers and hop counts are drawn. Idle looks
 * for attractions first and hops when its timer ends; throws, launches and long falls lead to
 * numbed.
 */
#include "Server/ServerInhabitant.h"

#include "Application/InGameState.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Foundation/FastMath.h"
#include "Foundation/Interpolation.h"
#include "Foundation/Random.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Presentation/LevelServices.h"
#include "Server/CollisionManager.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr int32_t kLevelManType = int32_t(ObjectType::LevelMan);
// The smallest size a fin takes: a peer's size byte 0 would otherwise give a box without extent and
// an infinite size factor.
constexpr float kSmallestSize = 0.1f;

// Filled once by the first fin from the constants as they stood then.
std::map<int32_t, float>& charmTable()
{
    static std::map<int32_t, float> table;
    return table;
}

// Types that get no entry here have a charm of 1, the fallback in charmOf.
void fillCharmTable()
{
    std::map<int32_t, float>& table = charmTable();
    if (!table.empty()) {
        return;
    }
    for (ObjectType type : {ObjectType::Bouncer, ObjectType::Walker, ObjectType::Crow}) {
        table[int32_t(type)] = ENEMY_CHARM;
    }
    table[int32_t(ObjectType::Tuk)] = TUKPHYSICS_CHARM;
    for (ObjectType type : {ObjectType::Diamond, ObjectType::DiamondRain, ObjectType::DiamondCore}) {
        table[int32_t(type)] = DIAMOND_CHARM;
    }
    table[int32_t(ObjectType::Inhabitant)] = INHABITANT_CHARM;
}

std::set<int32_t> kindsOf(const std::set<InhabitantTarget>& targets)
{
    std::set<int32_t> kinds;
    for (InhabitantTarget target : targets) {
        kinds.insert(int32_t(target));
    }
    return kinds;
}

// An empty set matches nothing, so a fin without loves or hates ignores every object.
bool matchesAny(const ServerObject* object, const std::set<int32_t>& kinds)
{
    return std::any_of(kinds.begin(), kinds.end(),
                       [object](int32_t kind) { return matchesInhabitantTarget(object, kind); });
}

InGameState* gameState()
{
    return StateManager::getInstance().getInGameState();
}

} // namespace

ServerInhabitant::ServerInhabitant(Level* level, const FinData* data, int32_t runtimeId)
    : Rider(level, int32_t(ObjectType::Inhabitant), data, runtimeId)
{
    const Vector2 position = data != nullptr ? data->getPosition() : Vector2();
    // Truncated towards zero, as the peer does with the same record.
    randomSeed = int32_t(position.x) * 500 + int32_t(position.y);
    // Seeding has to come before the first draw, which is the size below. Both machines then get
    // the same size from the same record.
    seedRandom(uint32_t(randomSeed));
    fillCharmTable();
    const float recordSize = data != nullptr ? data->getSize() : 1.0f;
    size = std::max(randomFloat(recordSize - INHABITANT_SIZE_VARIATION, recordSize + INHABITANT_SIZE_VARIATION),
                    kSmallestSize);
    if (data != nullptr) {
        lovedKinds = kindsOf(data->getLoves());
        hatedKinds = kindsOf(data->getHates());
        seeThroughSplit = data->getSeeThroughSplit();
        attractionRange = data->getAttractionRange();
        unnumbable = data->isUnnumbable();
        chaseSpeed = data->getChaseSpeed();
    } else {
        attractionRange = INHABITANT_MAX_ATTRACTION_RANGE;
        chaseSpeed = INHABITANT_FLEE_SPEED;
    }

    box = new PhysicsBox(level, position, Vector2(INHABITANT_SIZE * size), this);
    box->setFriction(0, INHABITANT_GROUND_FRICTION);
    box->setFriction(1, INHABITANT_AIR_FRICTION);
    box->setMass(INHABITANT_MASS * size);
    box->setBounce(INHABITANT_RESTITUTION);
    box->setGravity(INHABITANT_GRAVITY);
    box->setTerminalVelocity(INHABITANT_TERMINAL_VELOCITY);
    box->setPasserClass(4);
    for (ObjectType type : {ObjectType::Tuk, ObjectType::Bouncer, ObjectType::Crow, ObjectType::Inhabitant,
                            ObjectType::LevelMan}) {
        solidAgainst[size_t(type)] = true;
    }

    // Called directly instead of through setState, since there is no earlier state to leave. It
    // needs the finished box, which the entry code of some states reads.
    enterState();

    touchTypes = {int32_t(ObjectType::DiamondCore), int32_t(ObjectType::Diamond),
                  int32_t(ObjectType::DiamondRain), int32_t(ObjectType::Trink), int32_t(ObjectType::Walker)};
    rideableTypes.insert(kLevelManType);
    syncMode = kSyncConstructed;
    setStateRate(NETWORK_FIN_UPDATE_RATE);
}

// The timers and the kind sets go with the members, the box with the base.
ServerInhabitant::~ServerInhabitant() = default;

// Data that is null or of another kind gives no object instead of a fin with default values.
std::unique_ptr<ServerObject> ServerInhabitant::create(Level* level, ObjectData* data, int32_t runtimeId)
{
    auto* record = dynamic_cast<FinData*>(data);
    if (record == nullptr) {
        return nullptr;
    }
    return std::make_unique<ServerInhabitant>(level, record, runtimeId);
}

float ServerInhabitant::charmOf(int32_t objectType)
{
    const std::map<int32_t, float>& table = charmTable();
    const auto entry = table.find(objectType);
    return entry != table.end() ? entry->second : 1.0f;
}

void ServerInhabitant::update(float dt)
{
    // Counts updates, not seconds.
    if (kickCooldown > 0) {
        --kickCooldown;
    }
    // The owed time is added to one update only, and everything below, the base update included,
    // sees the longer step.
    if (catchUpTime > 0.0f) {
        dt += catchUpTime;
        catchUpTime = 0.0f;
    }
    const float vx = box->getVelocity(0);
    if (vx > 0.0f) {
        facing = 1;
    } else if (vx < 0.0f) {
        facing = -1;
    }
    // Kept until updateHopping uses it, because the wall is usually hit in the air while the hop
    // code runs only on the ground.
    if (box->getLastContact(0).hit) {
        wallHit = true;
    }
    const AxisContact& vertical = box->getLastContact(1);
    // Only landing ends a juggle; touching the ceiling does not.
    if (vertical.hit && !box->isCeilingNormal(vertical.normal)) {
        juggleCount = 0;
        lastJugglerId = -1;
    }
    lastDt = dt;
    if (box->isGrounded()) {
        airTime = 0.0f;
    } else {
        airTime += dt;
        // The state test keeps a long fall from entering numbed again in each update, which would
        // redraw the cooldown every time. For an unnumbable fin setState does nothing.
        if (airTime > INHABITANT_AIR_TIME_BEFORE_NUMBED && state != kNumbed) {
            // A long fall numbs it on each machine alone: nothing goes to the peer.
            suppressStateSend = true;
            setState(kNumbed);
            suppressStateSend = false;
        }
    }
    // The size only starts the shake. Once the timer exists it runs on to the burst, and the null
    // test keeps it from being created twice.
    if (size >= INHABITANT_MAX_SIZE && shakeTimer == nullptr) {
        shakeIntervalTimer = INHABITANT_SHAKE_INTERVAL;
        shakeTimer = std::make_unique<Timer>(randomFloat(INHABITANT_SHAKE_DURATION_MIN, INHABITANT_SHAKE_DURATION_MAX),
                                             true);
    }
    if (shakeTimer != nullptr) {
        updateShake(dt);
    }
    switch (state) {
    case kNumbed:
        updateNumbed();
        break;
    case kIdle:
        updateIdle();
        break;
    case kHopping:
        updateHopping();
        break;
    case kAttracted:
        updateAttracted();
        break;
    default:
        break;
    }
    Rider::update(dt);
}

void ServerInhabitant::updateNumbed()
{
    // Moving right lowers the angle and moving left raises it, also while the fin is in the air.
    rollAngle -= box->getVelocity(0) * lastDt * INHABITANT_ROLL_SPEED;
    if (!box->isGrounded() || !isResting()) {
        return;
    }
    // enterState left the timer stopped and reset, so the first update at rest falls through to
    // the restart below. Once started it is not paused by a bump, but waking still waits for rest
    // on the ground.
    if (decisionTimer.isFinished()) {
        if (INHABITANT_WAKE_UP_HOP != 0.0f) {
            jump(0.0f, sizeFactor() * INHABITANT_WAKE_UP_HOP);
        }
        setState(kIdle);
    } else if (!decisionTimer.isRunning()) {
        // The numbed time counts from the moment it comes to rest.
        decisionTimer.restart();
    }
}

void ServerInhabitant::updateIdle()
{
    if (unfocusTimer > 0.0f) {
        unfocusTimer -= lastDt;
        if (unfocusTimer <= 0.0f) {
            unfocused = true;
        }
    }
    if (!box->isGrounded()) {
        return;
    }
    box->setVelocity(1, 0.0f);
    // An attraction wins over a hop that is due. The timer stays finished meanwhile, and returning
    // to idle restarts it.
    if (evaluateAttractions()) {
        setState(kAttracted);
    } else if (decisionTimer.isFinished()) {
        // The draws of a decision follow the shared seed at once, so both machines hop alike.
        seedRandom(uint32_t(randomSeed));
        // Only the machine with authority moves the seed on; the other copy leaves its own as it
        // is.
        if (hasAuthority()) {
            ++randomSeed;
        }
        // The target must be set before setState, because entering the hopping state turns the fin
        // towards it. The hop count drawn there continues the same seeded sequence, so an extra
        // draw in between would change it.
        hopTargetX = box->getPosition().x +
                     randomFloatRandomSign(INHABITANT_HOP_MIN_DISTANCE, INHABITANT_HOP_MAX_DISTANCE);
        setState(kHopping);
    }
}

// Makes one hop per landing. With hopsLeft 2, the first two landings each take off again, the
// second sets hopsDone, and the third stops the fin and returns it to idle.
void ServerInhabitant::updateHopping()
{
    if (!box->isGrounded()) {
        return;
    }
    if (hopsDone) {
        box->setVelocity(Vector2());
        setState(kIdle);
        return;
    }
    if (wallHit) {
        // After a wall the target is mirrored to the side the fin now faces.
        wallHit = false;
        const float x = box->getPosition().x;
        // At x 10 with a target of 14, a fin that now faces left gets the new target 6; the
        // distance of 4 is kept.
        hopTargetX = x + std::fabs(x - hopTargetX) * float(facing);
    }
    const float factor = sizeFactor();
    const bool arrived = hopTowards(hopTargetX, factor * INHABITANT_JUMP_HEIGHT, factor * INHABITANT_JUMP_DISTANCE);
    jumpOff();
    --hopsLeft;
    if (hopsLeft < 1 || arrived) {
        hopsDone = true;
    }
}

void ServerInhabitant::updateAttracted()
{
    if (!box->isGrounded()) {
        return;
    }
    // The sign turns the speed against gravity, so the hop also works when gravity points the
    // other way.
    const float hop =
        -box->getGravitySign() * launchSpeedForHeight(sizeFactor() * INHABITANT_FLEE_HOP_HEIGHT, INHABITANT_GRAVITY);
    // Attractions are weighed again at each landing, so the fin can turn round or lose interest
    // between hops but not during one.
    if (evaluateAttractions()) {
        box->setMaxSpeedX(chaseSpeed);
        box->setFriction(0, 1.0f);
        box->setFriction(1, 1.0f);
        // Only the side of the attraction matters here. Its strength has already decided whether
        // the fin cares at all.
        box->setAccelerationX(float(signum(attraction.x)) * INHABITANT_FLEE_ACCELERATION);
        box->setVelocity(1, hop);
        jumpOff();
        return;
    }
    // It keeps hopping while it slows down.
    restoreFriction();
    box->setAccelerationX(0.0f);
    box->setVelocity(1, hop);
    // Idle is entered only when the fin is nearly still, so it does not stop dead from full speed.
    if (std::fabs(box->getVelocity(0)) < INHABITANT_FLEE_STOP_SPEED) {
        box->setVelocity(Vector2());
        setState(kIdle);
    }
}

void ServerInhabitant::updateShake(float dt)
{
    // Starts from the box again in each update, so a jolt lasts for a single one. The box itself
    // is not moved; only the state packet carries the shaken position.
    shakePosition = box->getPosition();
    shakeIntervalTimer -= dt;
    if (shakeIntervalTimer <= 0.0f) {
        // Jolts every interval that grow towards the burst.
        shakeIntervalTimer = INHABITANT_SHAKE_INTERVAL;
        // Halfway through the timer the easing gives 0.25, so jolts reach a quarter of their full
        // range.
        const float e = easeInQuad(0.0f, 1.0f, shakeTimer->getProgress());
        shakePosition.x += randomFloat(-INHABITANT_SHAKE_MOVEMENT_X_MIN * e, INHABITANT_SHAKE_MOVEMENT_X_MAX * e);
        shakePosition.y += randomFloat(-INHABITANT_SHAKE_MOVEMENT_Y_MIN * e, INHABITANT_SHAKE_MOVEMENT_Y_MAX * e);
    }
    if (shakeTimer->isFinished()) {
        kill(kBurst);
    }
}

void ServerInhabitant::restoreFriction()
{
    box->setFriction(1, INHABITANT_AIR_FRICTION);
    box->setFriction(0, INHABITANT_GROUND_FRICTION);
}

// Entering the current state again is allowed and runs both its exit and entry code: a numbed fin
// that is hit once more gets a fresh cooldown.
void ServerInhabitant::setState(int32_t newState)
{
    if (newState == kNumbed && unnumbable) {
        return;
    }
    exitState();
    state = newState;
    enterState();
}

void ServerInhabitant::exitState()
{
    switch (state) {
    case kNumbed:
        rollAngle = 0.0f;
        // Undoes the erase made on entering numbed, so the two have to stay paired.
        rideableTypes.insert(kLevelManType);
        break;
    case kIdle:
        unfocused = false;
        break;
    case kAttracted:
        // The speed limit stays at the chase speed.
        restoreFriction();
        box->setAccelerationX(0.0f);
        break;
    default:
        break;
    }
}

void ServerInhabitant::enterState()
{
    switch (state) {
    case kNumbed:
        Server::getInstance().getSfxFactory()->createFinBounce(size, box->getVelocity(1), box->getPosition());
        rideableTypes.erase(kLevelManType);
        // Counted from the next rest on the ground.
        decisionTimer.setDuration(INHABITANT_COOLDOWN_TIME * randomFloat(1.0f - INHABITANT_COOLDOWN_TIME_VARIATION,
                                                                          1.0f + INHABITANT_COOLDOWN_TIME_VARIATION));
        // Without the stop and reset, time left over from the idle decision would count as numbed
        // time.
        decisionTimer.stop();
        decisionTimer.reset();
        if (!hasAuthority() && !suppressStateSend) {
            // A hit here numbed the fin first: the authority hears of it at once.
            sendStateNow();
            lockServerState(1.0f);
        }
        break;
    case kIdle:
        unfocusTimer = INHABITANT_UNFOCUS_TIMER;
        decisionTimer.setDuration(INHABITANT_TIME_BETWEEN_DECISIONS *
                                  randomFloat(1.0f - INHABITANT_TIME_BETWEEN_DECISIONS_VARATION,
                                              1.0f + INHABITANT_TIME_BETWEEN_DECISIONS_VARATION));
        decisionTimer.restart();
        break;
    case kHopping:
        hopsLeft = randomIntInclusive(INHABITANT_HOP_MIN_HOPS, INHABITANT_HOP_MAX_HOPS);
        hopsDone = false;
        facing = hopTargetX < box->getPosition().x ? -1 : 1;
        break;
    default:
        break;
    }
}

// Returns true when this hop ends at the target. With a longest hop of 2 and a height of 1, a
// distance of 0.5 gives a hop 0.25 high, while a distance of 5 gives a full hop of 2 and returns
// false. Dividing is fine because the distance is not 0 and maxLength is at least as large.
bool ServerInhabitant::hopTowards(float targetX, float height, float maxLength)
{
    const float dx = targetX - box->getPosition().x;
    if (dx == 0.0f) {
        return true;
    }
    if (std::fabs(dx) <= maxLength) {
        jump(dx, height * std::fabs(dx) / maxLength);
        return true;
    }
    jump(float(signum(dx)) * maxLength, height);
    return false;
}

void ServerInhabitant::jump(float dx, float height)
{
    const float v = launchSpeedForHeight(height, INHABITANT_GRAVITY);
    const float t = flightTime(v, INHABITANT_GRAVITY);
    box->setVelocity(1, -box->getGravitySign() * v);
    // A flight of 0.5 s over a distance of 2 needs a speed of 4. A height that gives no flight
    // time leaves the fin without sideways speed.
    box->setVelocity(0, t > 0.0f ? dx / t : 0.0f);
}

// Sums the pull of every matching object in range and picks the liked one to look at. Both results
// are cleared first, so nothing is carried over from an earlier call. An object that is both loved
// and hated counts as loved.
bool ServerInhabitant::evaluateAttractions()
{
    attraction = Vector2();
    focus = ServerObjectHandle();
    focusStrength = 0.0f;
    LevelServices& cells = getLevelServices();
    const Vector2 own = box->getPosition();
    const Rectanglei region = cells.getRegionRect(*box->getLevel(), own);
    bool found = false;
    for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
        if (object == this || !object->hasBox()) {
            continue;
        }
        const bool likes = matchesAny(object, lovedKinds);
        if (!likes && !matchesAny(object, hatedKinds)) {
            continue;
        }
        const Vector2 position = object->getBox()->getPosition();
        const float squared = (position - own).lengthSqr();
        // Written as a negated less-than so that a distance that is not a number is rejected too.
        if (!(squared < attractionRange * attractionRange)) {
            continue;
        }
        if (!seeThroughSplit && !(cells.getRegionRect(*box->getLevel(), position) == region)) {
            continue;
        }
        found = true;
        applyAttraction(squared, object, likes);
    }
    // Pulls from opposite sides can cancel out, so finding objects is not enough; the sum has to
    // reach the threshold.
    return found && attraction.length() >= INHABITANT_MIN_ATTRACTION_TO_CARE;
}

void ServerInhabitant::applyAttraction(float squaredDistance, ServerObject* object, bool liked)
{
    float charm = charmOf(object->getObjectType());
    if (!liked) {
        charm = -charm;
    }
    const float d = std::sqrt(squaredDistance);
    const float t =
        std::clamp(inverseLerp(INHABITANT_MIN_ATTRACTION_RANGE, INHABITANT_MAX_ATTRACTION_RANGE, d), 0.0f, 1.0f);
    // Strength is the full charm up to the minimum range and falls with distance. With a charm of
    // 2 and a far share of 0.25, the divisor goes from 1 to 4: strength is 2 close by, 0.8 halfway
    // and 0.5 at the maximum range. A hated object gives a negative strength, which pushes the fin
    // away.
    const float strength = charm / lerpClamped(1.0f, 1.0f / INHABITANT_ATTRACTION_AT_MAX_RANGE, t);
    // An object at the fin's own place gives no direction (a rain's diamonds start at the collector).
    Vector2 direction = object->getBox()->getPosition() - box->getPosition();
    direction.normalize();
    attraction += direction * strength;
    // The null test lets the first liked object in whatever its strength; after that only a
    // stronger one replaces it.
    if (liked && (focus.resolve() == nullptr || strength > focusStrength)) {
        focus = ServerObjectHandle(object);
        focusStrength = strength;
    }
}

void ServerInhabitant::throwTo(float vy, float targetX)
{
    // Set before the state change because the bounce sound on entering numbed reads this speed. An
    // unnumbable fin keeps its state but is thrown all the same.
    box->setVelocity(1, vy);
    setState(kNumbed);
    const float speed = std::fabs(vy);
    const float t = flightTime(speed, std::fabs(box->getGravity()));
    // Without a flight time (no speed or no gravity) there is no way to the target.
    const float vx = t > 0.0f ? (targetX - box->getPosition().x) / t : 0.0f;
    // The sideways speed may not exceed the vertical one. With vy -6 and a needed speed of 10 it
    // becomes 6, and the fin lands short of the target.
    box->setVelocity(0, std::clamp(vx, -speed, speed));
}

// Size, mass and box extent have to change together, as the constructor derives the last two from
// the size as well.
void ServerInhabitant::setSize(float value)
{
    size = std::max(value, kSmallestSize);
    box->setMass(INHABITANT_MASS * size);
    box->setSize(Vector2(INHABITANT_SIZE * size));
}

float ServerInhabitant::sizeFactor() const
{
    // Small fins hop higher and farther for their size: with a constant of 0.5, size 0.5 gives 1.5
    // and size 2 gives 0.75. A large constant can push the result to 0 or below for big fins, and
    // the fallback then replaces it.
    const float factor = (1.0f / size - 1.0f) * INHABITANT_SIZE_FACTOR + 1.0f;
    return factor <= 0.0f ? INHABITANT_MINIMUM_SIZE_MODIFIER : factor;
}

bool ServerInhabitant::isResting() const
{
    // Looks at vertical speed only, so a fin still rolling along the ground counts as resting.
    return std::fabs(box->getVelocity(1)) < 0.01f;
}

void ServerInhabitant::onLaunched(PhysicsBox* launched, float force)
{
    setState(kNumbed);
    Rider::onLaunched(launched, force);
}

void ServerInhabitant::onKilled(int cause)
{
    // Position, mass and size are copied into the message now, as the peer gets the fin's last
    // values from it.
    auto death = std::make_unique<FinDeathPacket>();
    death->reason = cause;
    death->id = uint32_t(getRuntimeId());
    death->position = box->getPosition();
    death->mass = box->getMass();
    death->size = size;
    Server::getInstance().queueMessage(std::move(death));
    // The death message removes it on the peer; the removal itself sends nothing.
    syncMode = 0;
    if (InGameState* game = gameState()) {
        game->addRemovedObject(getObjectId());
    }
}

std::unique_ptr<StatePacket> ServerInhabitant::makeStatePacket()
{
    auto packet = std::make_unique<InhabitantPacket>();
    packet->position = shakeTimer != nullptr ? shakePosition : box->getPosition();
    packet->size = size;
    packet->rollAngle = rollAngle;
    packet->unfocused = unfocused;
    packet->facing = facing;
    // With a trigger of 0.6, the blink covers the last 40 percent of the shake.
    packet->blink = shakeTimer != nullptr && shakeTimer->getProgress() > INHABITANT_SHAKE_DELTA_BLINK_TRIGGER;
    // The focus is a handle, so a target that no longer resolves is simply reported as no focus.
    const ServerObject* target = focus.resolve();
    packet->hasFocus = target != nullptr;
    if (target != nullptr && target->hasBox()) {
        packet->focusPosition = target->getBox()->getPosition();
    }
    return packet;
}

bool ServerInhabitant::isBehindCamera(float cameraX) const
{
    // The distance is absolute, so a fin far off on either side of the camera gives true.
    return std::fabs(cameraX - box->getPosition().x) >= DEBUGGING_MAX_UPDATE_DISTANCE_FROM_CAMERA;
}
