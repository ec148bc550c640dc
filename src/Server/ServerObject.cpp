/*
 * Holds what server objects have in common: runtime ids, reasons for being disabled, the timing of
 * state messages, riders and the single path to being killed. Each update() steps the box and
 * counts down to the next state; the collect methods then stamp the subclass's packet with the id,
 * the type and the due flags. An object is enabled while it has no disabler, so the spawn delay
 * and the camera distance can overlap without undoing each other. Physics events such as warps,
 * bumps and hard landings are turned into sounds, particles and messages here.
 */
#include "Server/ServerObject.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ParticlePacketFactory.h"
#include "Networking/SFXFactory.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerStatePacket.h"
#include "Networking/StatePacket.h"
#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/detail/PlayRole.h"

#include <algorithm>
#include <cmath>

namespace {

// Ids are handed out upwards from 0, so a new one does not collide with -1, which asks the
// constructor for a fresh id.
int32_t runtimeIdCounter = 0;
// Stands for the camera-distance reason among an object's disablers.
const char cameraDistanceToken = 0;

// fmod (a, b) moved into 0 .. b. A countdown runs at most one period past zero in a frame, and
// fmod of a value smaller than b is the value itself: the library call only for the rest.
float wrapModulo(float a, float b)
{
    // With b = 0.067, a = -0.02 is used as it is and becomes 0.047, while a = -0.15 is first
    // reduced to -0.016 and becomes 0.051.
    const float r = std::fabs(a) < b ? a : std::fmod(a, b);
    return r < 0.0f ? r + b : r;
}

bool isEnemyType(int32_t type)
{
    return type == int32_t(ObjectType::Bouncer) || type == int32_t(ObjectType::Walker) ||
           type == int32_t(ObjectType::Crow);
}

// Online on the host, the peer mirrors which objects are enabled.
void tellPeerEnabled(int32_t runtimeId, bool enabled)
{
    if (isOnlinePlay() && !isOnlineGuest()) {
        Server::getInstance().queueMessage(
            std::make_unique<ObjectEnabledChangedPacket>(uint32_t(runtimeId), enabled));
    }
}

// Both state message families carry the object's runtime id and type; a due reliable one goes so.
template <class Packet>
std::unique_ptr<Packet> stamped(std::unique_ptr<Packet> packet, int32_t runtimeId, int32_t objectType,
                                bool reliable)
{
    // A null packet passes through, since an object may have no state to send, as with the default
    // makeServerStatePacket().
    if (packet != nullptr) {
        packet->runtimeId = uint32_t(runtimeId);
        packet->objectType = ObjectType(objectType);
        if (reliable) {
            packet->setForceReliable();
        }
    }
    return packet;
}

} // namespace

ServerObject::ServerObject(Level* level, int32_t objectType, const ObjectData* data, int32_t runtimeId)
    : level(level), runtimeId(runtimeId == -1 ? nextRuntimeId() : runtimeId), objectType(objectType),
      spawnTimer(data != nullptr ? data->getDelay() : 0.0f, data != nullptr)
{
    setStateRate(15.0f);
    resetCollisionFilter();
    if (data != nullptr) {
        // A delayed object starts out disabled, with its timer's address as the reason;
        // checkSpawnTimer() lifts exactly that reason.
        if (data->getDelay() > 0.0f) {
            disable(&spawnTimer);
        }
        objectId = data->getObjectId();
    }
    authority = isAuthority();
}

ServerObject::~ServerObject()
{
    // The object owns its box, so nothing may keep the pointer beyond the object's life.
    delete box;
}

int32_t ServerObject::nextRuntimeId()
{
    return runtimeIdCounter++;
}

int32_t ServerObject::reserveRuntimeIds(int32_t count)
{
    // With the counter at 40, a count of 3 returns 40 and the next single id is 43. A negative
    // count reserves nothing.
    const int32_t first = runtimeIdCounter;
    runtimeIdCounter += std::max(count, 0);
    return first;
}

void ServerObject::update(float dt)
{
    if (serverStateLock > 0.0f) {
        serverStateLock -= dt;
    }
    if (box != nullptr) {
        // Taken before the physics step, because onContact() needs the speed the object had before
        // this frame's motion changed it.
        verticalSpeed = box->getVelocity(1);
        box->update(dt);
    }
    stateCountdown -= dt;
    // The forced mark lasts only until the next update, so the packets have to be collected before
    // then.
    stateForced = false;
    if (stateCountdown <= 0.0f) {
        stateDue = true;
        // The time past zero is carried over, which keeps the average rate steady when frames do
        // not divide the period evenly.
        stateCountdown = statePeriod > 0.0f ? wrapModulo(stateCountdown, statePeriod) : 0.0f;
    } else {
        stateDue = false;
        // The reliable mark is cleared only together with the due mark, so a state that stays due
        // also stays reliable.
        stateReliable = false;
    }
}

// Landing on another box needs both boxes; objects without one never land on each other.
void ServerObject::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    if (box == nullptr || !other->hasBox()) {
        return;
    }
    PhysicsBox* below = other->getBox();
    // A landing needs equal gravity, a vertical overlap that has just begun and a nonzero speed
    // before the step, so a box that was already at rest does not land again.
    if (box->getGravitySign() == below->getGravitySign() && axis == 1 && box->isFloorNormal(halfDepth) &&
        !wasOverlapping && box->isCeilingNormal(box->getVelocity(1)) && verticalSpeed != 0.0f) {
        box->landOn(*below);
    }
}

bool ServerObject::isOnGateTile() const
{
    if (box == nullptr || !box->isGrounded()) {
        return false;
    }
    // The probe lies one unit past the feet in the direction of gravity: feet at 12 with sign -1
    // probe 11.
    const float y = box->getFeetEdge() + box->getGravitySign() * 1.0f;
    const int32_t kind = getLevelServices().getCellKindAt(*box->getLevel(), box->getPosition().x, y);
    return kind == 4 || kind == 5 || kind == 6;
}

// Objects disabled for another reason are left to that reason.
void ServerObject::updateCameraDistance()
{
    // The flag tells this reason from others: an object disabled only by its spawn timer is
    // skipped, while one disabled here is still watched so that it can return.
    if (box == nullptr || (!isEnabled() && !cameraDisabled)) {
        return;
    }
    const Camera* camera = getClientServices().getCamera();
    if (camera == nullptr) {
        return;
    }
    const bool behind = isBehindCamera(camera->getPosition().x);
    if (cameraDisabled && !behind) {
        cameraDisabled = false;
        // Only the token's address matters, as the key among the disablers; it must be the one
        // passed to disable().
        enable(&cameraDistanceToken);
    } else if (!cameraDisabled && behind) {
        cameraDisabled = true;
        disable(&cameraDistanceToken);
    }
}

bool ServerObject::checkOffLimits()
{
    // An object without a box has no position to test and therefore does not leave the level this
    // way.
    if (box == nullptr) {
        return false;
    }
    const Vector2i cell = box->getCell();
    if (getLevelServices().isCellInBounds(*box->getLevel(), cell.x, cell.y, LEVEL_WORLD_BORDER)) {
        return false;
    }
    Server::getInstance().getCollection()->remove(this);
    return true;
}

std::unique_ptr<ServerStatePacket> ServerObject::makeServerStatePacket()
{
    return nullptr;
}

// Without a box the object has no x to lie behind the camera with.
bool ServerObject::isBehindCamera(float cameraX) const
{
    // Only objects to the left of the camera give a positive distance: with the camera at 100, an
    // object at 40 is 60 behind and one at 130 gives -30.
    return box != nullptr && cameraX - box->getPosition().x >= DEBUGGING_MAX_UPDATE_DISTANCE_FROM_CAMERA;
}

void ServerObject::onWarped(PhysicsBox* warped)
{
    // Only the machine with authority over the object asks for this sound.
    if (authority) {
        Server::getInstance().getSfxFactory()->createVoid(warped->getVelocity(1), warped->getPosition(),
                                                          warped->getMass());
    }
}

// The particles start at the crossing point; the box's centre, already on the far side, tells them
// the side they live on.
void ServerObject::onRegionCrossed(PhysicsBox* crossing, int axis, float x, float y, int cellKind)
{
    // The warp gate's palette is the default for any cell kind other than 5 and 6.
    Vector2i palette(PALETTES_COORDINATE_WARPGATE_X, PALETTES_COORDINATE_WARPGATE_Y);
    if (cellKind == 5) {
        palette = Vector2i(PALETTES_COORDINATE_PIMGATE_X, PALETTES_COORDINATE_PIMGATE_Y);
    } else if (cellKind == 6) {
        palette = Vector2i(PALETTES_COORDINATE_LOXGATE_X, PALETTES_COORDINATE_LOXGATE_Y);
    }
    Server& server = Server::getInstance();
    const Vector2 point(x, y);
    const Vector2 size = crossing->getSize();
    server.getParticlePacketFactory()->createSplitWarp(point, crossing->getVelocity(),
                                                       crossing->getPosition(), size.x, size.y,
                                                       crossing->getMass(), axis, palette);
    // The sound takes the speed along the axis of the crossing; any axis other than 0 is treated
    // as vertical.
    server.getSfxFactory()->createWarp(crossing->getVelocity(axis == 0 ? 0 : 1), crossing->getMass(), point,
                                       crossing->getRegionValue());
}

void ServerObject::onBumped(PhysicsBox* bumped, float speed)
{
    if (speed > PARTICLE_HEADSHPLUTTER_FORCE_MIN_TRIGGER) {
        auto packet = std::make_unique<BumpedPacket>();
        packet->runtimeId = uint32_t(runtimeId);
        // The effect belongs at the head, so the height is the head edge, which follows gravity,
        // and not the centre.
        packet->position = Vector2(bumped->getPosition().x, bumped->getHeadEdge());
        packet->force = speed;
        Server::getInstance().queueMessage(std::move(packet));
    }
}

// The cell one beyond the feet tells what was landed on; on a character's gate the gate's extent
// goes with it.
void ServerObject::onHardLanding(PhysicsBox* landing, float speed)
{
    const float x = landing->getPosition().x;
    const float feet = landing->getFeetEdge();
    const float sign = landing->getGravitySign();
    LevelServices& cells = getLevelServices();
    const int32_t kind = cells.getCellKindAt(*landing->getLevel(), x, feet + sign * 1.0f);
    auto packet = std::make_unique<HardLandingPacket>();
    // For other kinds the gate's extent keeps the packet's defaults, so a reader has to check
    // tileKind first.
    if (kind == 5 || kind == 6) {
        const Rectanglei gate = cells.getSplitRectAt(*landing->getLevel(), x, feet + sign * 1.0f);
        packet->gateLeft = gate.left;
        packet->gateRight = gate.right;
    }
    // Heavier boxes land harder: mass 2 at speed 5 gives a force of 10.
    packet->force = landing->getMass() * speed;
    packet->tileKind = kind;
    packet->position = Vector2(x, feet);
    packet->gravitySign = sign;
    packet->runtimeId = uint32_t(runtimeId);
    Server::getInstance().queueMessage(std::move(packet));
}

void ServerObject::onLaunched(PhysicsBox*, float force)
{
    auto packet = std::make_unique<LaunchedFromTiktakPacket>();
    packet->runtimeId = uint32_t(runtimeId);
    packet->force = force;
    Server::getInstance().queueMessage(std::move(packet));
    // A launch changes the motion abruptly, so the new state becomes due at once, and reliably,
    // without waiting out the period.
    forceStateUpdate(true);
}

void ServerObject::disable(const void* token)
{
    // Tested before the insertion, so only the first reason tells the peer; further reasons are
    // added silently.
    if (isEnabled()) {
        tellPeerEnabled(runtimeId, false);
    }
    disablers.insert(token);
}

// Only a change tells the peer: enabling an object that holds no such token sends nothing.
void ServerObject::enable(const void* token)
{
    // The token is erased before isEnabled() is asked. With the spawn timer and the camera
    // distance both set, lifting one sends nothing and lifting the other sends the message.
    if (disablers.erase(token) != 0 && isEnabled()) {
        tellPeerEnabled(runtimeId, true);
    }
}

void ServerObject::checkSpawnTimer()
{
    if (spawnTimer.isFinished()) {
        spawnTimer.stop();
        enable(&spawnTimer);
    }
}

void ServerObject::setStateRate(float rate)
{
    // Avoids a division by zero; the period becomes a million seconds.
    if (rate == 0.0f) {
        rate = 1e-6f;
    }
    statePeriod = 1.0f / rate;
    // The random start spreads the objects over the period, so they do not all send in the same
    // frame. Being at or below zero, it also makes the first update due: at 15 per second, -0.02
    // less a frame of 0.016 is -0.036, which wraps to about 0.031.
    stateCountdown = randomFloat(-statePeriod, 0.0f);
    stateDue = true;
    stateForced = true;
}

void ServerObject::forceStateUpdate(bool reliable)
{
    // The next periodic state gets a new random moment within one period, counted from now.
    stateCountdown = randomFloat(0.0f, statePeriod);
    stateDue = true;
    // The last call decides: a later call with false in the same frame takes back an earlier
    // reliable mark.
    stateReliable = reliable;
    stateForced = true;
}

void ServerObject::lockServerState(float factor)
{
    // The lock covers the network delay plus one state period: a ping of 0.1 and a period of 0.1
    // with factor 2 lock for 0.4. update() counts it down.
    serverStateLock = (networkPing() + statePeriod) * factor;
}

// A step that is not a positive number, or a time that is not finite, would never use the time up:
// the object then takes the whole time in one update.
void ServerObject::advanceInSteps(float dt)
{
    // A disabled object does not move, so there is no time to catch up.
    if (!isEnabled()) {
        return;
    }
    const float step = 1.0f / NETWORK_LAG_COMPENSATION_FPS;
    if (!(step > 0.0f) || !std::isfinite(step) || !std::isfinite(dt)) {
        update(dt);
        return;
    }
    float remaining = dt;
    while (remaining > 0.0f) {
        // The last update takes between one and two steps, which avoids a tiny remainder: with a
        // step of 0.1, a time of 0.35 runs as 0.1, 0.1 and 0.15. A time of zero or less runs no
        // update.
        if (remaining >= 2.0f * step) {
            update(step);
            remaining -= step;
        } else {
            update(remaining);
            remaining = 0.0f;
        }
    }
}

void ServerObject::kill(int cause)
{
    if (isEnemyType(objectType) && isDebugSwitchOn(DEBUGGING_ENEMY_INVULNERABILITY)) {
        return;
    }
    if (killed) {
        return;
    }
    // Set before onKilled(), so a kill that comes back to this object from inside the handler
    // returns at once.
    killed = true;
    // The handler runs while the object has not yet been given to the collection for removal.
    onKilled(cause);
    Server::getInstance().getCollection()->remove(this);
}

void ServerObject::addRider(const ServerObject* rider)
{
    // Riders are kept as handles, not pointers, so one that has left the world resolves to null
    // and does not dangle.
    riders.emplace_back(rider);
}

void ServerObject::removeRider(const ServerObject* rider)
{
    // Removes every handle of this rider, so a rider that was added twice is gone after one call.
    riders.erase(
        std::remove_if(riders.begin(), riders.end(),
                       [rider](const ServerObjectHandle& handle) { return handle.resolve() == rider; }),
        riders.end());
}

std::vector<ServerObject*> ServerObject::getRiders()
{
    std::vector<ServerObject*> found;
    // Compacts the list in the same pass: live handles move forward over dead ones. If the second
    // of three is gone, the third moves into its place and the erase below drops the leftover
    // tail.
    auto kept = riders.begin();
    for (const ServerObjectHandle& handle : riders) {
        if (ServerObject* rider = handle.resolve()) {
            found.push_back(rider);
            *kept++ = handle;
        }
    }
    riders.erase(kept, riders.end());
    return found;
}

bool ServerObject::areBothPlayersAboard()
{
    const ServerObjectFactory* factory = Server::getInstance().getFactory();
    ServerObject* first = factory->getPlayer(0);
    ServerObject* second = factory->getPlayer(1);
    if (first == nullptr || second == nullptr) {
        return false;
    }
    // A copy of the current riders, already cleared of those that no longer exist.
    const std::vector<ServerObject*> direct = getRiders();
    const auto standsHere = [&direct](const ServerObject* player) {
        return std::find(direct.begin(), direct.end(), player) != direct.end();
    };
    const auto ridesOn = [](ServerObject* carrier, const ServerObject* player) {
        const std::vector<ServerObject*> carried = carrier->getRiders();
        return std::find(carried.begin(), carried.end(), player) != carried.end();
    };
    // A player also counts when standing on the other player, provided that one stands here
    // directly. Two players of whom neither touches this object are therefore not aboard.
    const bool firstAboard = standsHere(first) || (standsHere(second) && ridesOn(second, first));
    const bool secondAboard = standsHere(second) || (standsHere(first) && ridesOn(first, second));
    return firstAboard && secondAboard;
}

bool ServerObject::isSolidAgainst(int32_t type) const
{
    // The sign is tested before the cast, since a negative type would turn into a huge index.
    // Types outside the table count as not solid.
    return type >= 0 && size_t(type) < solidAgainst.size() && solidAgainst[size_t(type)];
}

void ServerObject::resetCollisionFilter()
{
    solidAgainst.fill(false);
    touchTypes.clear();
}

std::unique_ptr<StatePacket> ServerObject::collectStatePacket()
{
    // The id, type and reliability are stamped here, so subclasses fill in only their own fields.
    return stamped(makeStatePacket(), runtimeId, objectType, stateReliable);
}

std::unique_ptr<ServerStatePacket> ServerObject::collectServerStatePacket()
{
    std::unique_ptr<ServerStatePacket> packet =
        stamped(makeServerStatePacket(), runtimeId, objectType, stateReliable);
    if (packet != nullptr) {
        // Only the server state carries the forced mark, which tells a state asked for outside the
        // normal period from a periodic one.
        packet->forced = stateForced;
    }
    return packet;
}

std::unique_ptr<ConstructionPacket> ServerObject::makeConstructionPacket() const
{
    auto packet = std::make_unique<ConstructionPacket>();
    packet->runtimeId = uint32_t(runtimeId);
    packet->levelObject = objectId;
    // Only objects in this mode, such as machine parts, are created on the peer from the packet.
    packet->createOnPeer = syncMode == kSyncConstructed;
    return packet;
}
