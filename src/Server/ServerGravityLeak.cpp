/*
 * Simulates one leak from its first frame to its pop. Each update advances the two axis motions,
 * runs the pop timer, eases the radius and then the height, tests cells if the leak moved or
 * resized, and last records which objects lie inside. That order matters: the pop timer compares
 * the occupants gathered one update earlier with those that have entered so far, and the height
 * reads the radius just set. An expired timer, a popping cell or leaving the level ends in kill,
 * and onKilled plays the effects and, unless the peer caused the pop, tells the peer.
 */
#include "Server/ServerGravityLeak.h"

#include "Foundation/Constants.h"
#include "Foundation/Easing.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ParticlePacketFactory.h"
#include "Networking/SFXFactory.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"
#include "Server/detail/WorldCell.h"

#include <algorithm>
#include <cmath>

namespace {

// A tile kind of 0 is the mirrored side.
constexpr int32_t kMirroredSide = 0;
// Cell kinds that pop a leak: split, tiktak and machine cells.
constexpr int32_t kSplitCell = 1;
constexpr int32_t kMachineCell = 2;
constexpr int32_t kTikTakCell = 3;
// How far below (or above) the spawner a growing leak starts, in radii.
constexpr float kRiseStartRadii = 1.6f;
// Within this of the final radius the growth counts as done.
constexpr float kGrowthDoneMargin = 0.5f;
// Beyond this a coordinate names no cell of any level (and would not fit a cell index).
constexpr float kMaxCoordinate = 1.0e8f;

bool popsLeak(int32_t cellKind)
{
    return cellKind == kSplitCell || cellKind == kTikTakCell || cellKind == kMachineCell;
}

bool contains(const std::vector<ServerObjectHandle>& handles, int32_t runtimeId)
{
    return std::any_of(handles.begin(), handles.end(), [runtimeId](const ServerObjectHandle& handle) {
        return handle.getRuntimeId() == runtimeId;
    });
}

} // namespace

ServerGravityLeak::ServerGravityLeak(Level* level, const Vector2& spawnPosition, float finalRadius,
                                     float growTime, const Vector2& acceleration, const Vector2& maxSpeed,
                                     bool collision, int32_t runtimeId)
    : ServerObject(level, int32_t(ObjectType::GravityLeak), nullptr, runtimeId), finalRadius(finalRadius),
      spawnPosition(spawnPosition), acceleration(acceleration), maxSpeed(maxSpeed),
      direction(level != nullptr && getLevelServices().getStoredTileKind(
                                        *level, worldToCell(spawnPosition.x, spawnPosition.y).x,
                                        worldToCell(spawnPosition.x, spawnPosition.y).y) == kMirroredSide
                    ? 1.0f
                    : -1.0f),
      collision(collision), radius(GRAVITY_LEAKS_BB_START_RADIUS), growTime(growTime), growLeft(growTime)
{
    motionY.reset(spawnPosition.y, 0.0f, 0.0f, 0.0f);
    motionX.reset(spawnPosition.x, 0.0f, 0.0f, 0.0f);
    // The radius comes first because updateRise reads it. With a grow time of 0 or less the leak
    // has its full size here and is already drifting when the constructor ends.
    updateRadius(0.0f);
    updateRise();
    syncMode = 0;
}

void ServerGravityLeak::update(float dt)
{
    ServerObject::update(dt);
    motionY.advance(dt);
    motionX.advance(dt);
    updatePopTimer(dt);
    updateRadius(dt);
    updateRise();
    if (moving || radiusChanged) {
        checkTiles();
    }
    updateOccupants();
}

float ServerGravityLeak::growthProgress() const
{
    // With growTime 2 and growLeft 0.5 this gives 0.75. The guard also keeps a growTime of 0 from
    // dividing.
    return growTime > 0.0f ? 1.0f - growLeft / growTime : 1.0f;
}

void ServerGravityLeak::updateRadius(float dt)
{
    if (growLeft > 0.0f) {
        // Not clamped: the last step may take the growth a little past its end.
        growLeft -= dt;
    }
    const float r =
        ease(easingTypeFromName(GRAVITY_LEAKS_GROW_FUNCTION), 1.0f, finalRadius, growthProgress());
    // An exact comparison is enough: once growLeft stops changing, the easing gets the same input
    // and returns the same value.
    radiusChanged = r != radius;
    radius = r;
}

void ServerGravityLeak::updateRise()
{
    if (phase == kPhaseDrifting) {
        moving = motionY.getVelocity() != 0.0f || motionX.getVelocity() != 0.0f;
        return;
    }
    // With spawn y 10, final radius 3 and direction 1, the path runs from 8.4 (radius 1) up to 13;
    // with direction -1 it runs from 11.6 down to 7. The start shifts as the radius grows.
    const float y = ease(EasingType::EaseOutQuint, spawnPosition.y - radius * kRiseStartRadii * direction,
                         spawnPosition.y + direction * finalRadius, growthProgress());
    moving = true;
    // A final radius of 3 hands over to drifting once the radius passes 2.5. The drift starts from
    // the eased height of that moment, so the position does not jump.
    if (std::fabs(radius - finalRadius) >= kGrowthDoneMargin) {
        motionY.setPosition(y);
        return;
    }
    phase = kPhaseDrifting;
    motionY.reset(y, 0.0f, acceleration.y * direction, maxSpeed.y);
    motionX.reset(spawnPosition.x, 0.0f, acceleration.x, maxSpeed.x);
}

void ServerGravityLeak::checkTiles()
{
    if (!collision || getLevel() == nullptr) {
        return;
    }
    const Vector2 position = getPosition();
    // A leak whose square names no cells (a map's position far outside any level) tests none.
    for (float edge : {position.x - radius, position.y - radius, position.x + radius, position.y + radius,
                       spawnPosition.y}) {
        if (!std::isfinite(edge) || std::fabs(edge) >= kMaxCoordinate) {
            return;
        }
    }
    const Vector2i from = worldToCell(position.x - radius, position.y - radius);
    const Vector2i to = worldToCell(position.x + radius, position.y + radius);
    const int32_t spawnRow = worldToCell(spawnPosition.x, spawnPosition.y).y;
    // Only the rows the leak rises into: the cells it comes out of never pop it.
    const int32_t firstRow = direction >= 0.0f ? std::max(from.y, spawnRow + 1) : from.y;
    // If the square covers rows 9 to 13 and the spawn row is 10, direction 1 tests rows 11 to 13
    // and direction -1 only row 9.
    const int32_t lastRow = direction >= 0.0f ? to.y : std::min(to.y, spawnRow - 1);
    LevelServices& cells = getLevelServices();
    const float radiusSquared = radius * radius;
    bool hit = false;
    for (int32_t y = firstRow; y <= lastRow && !hit; ++y) {
        for (int32_t x = from.x; x <= to.x; ++x) {
            // A cell counts by its centre, so one that the circle merely clips at a corner does
            // not pop the leak.
            const float dx = float(x) + 0.5f - position.x;
            const float dy = float(y) + 0.5f - position.y;
            if (dx * dx + dy * dy <= radiusSquared && popsLeak(cells.getCellKind(*getLevel(), x, y))) {
                hit = true;
                break;
            }
        }
    }
    if (hit) {
        kill(0);
    }
}

void ServerGravityLeak::updateOccupants()
{
    const Vector2 position = getPosition();
    for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
        const int32_t type = object->getObjectType();
        // The range test relies on the order of ObjectType. Objects led by the other machine are
        // skipped, so each machine times the pop for its own objects.
        if (type < int32_t(ObjectType::Tuk) || type > int32_t(ObjectType::Inhabitant) ||
            !object->hasAuthority() || !object->hasBox()) {
            continue;
        }
        const PhysicsBox* box = object->getBox();
        const Vector2 delta = box->getPosition() - position;
        // The circle is treated as a square here: a box 1 wide and a radius of 2 give a reach of
        // 2.5, and a distance of exactly 2.5 is outside.
        const Vector2 reach = box->getSize() * 0.5f + Vector2(radius, radius);
        if (std::fabs(delta.x) >= reach.x || std::fabs(delta.y) >= reach.y) {
            continue;
        }
        const int32_t id = object->getRuntimeId();
        // An id stays in entered for the leak's whole life, while inside is rebuilt each update;
        // the difference between them shows who has left.
        if (!contains(entered, id)) {
            entered.emplace_back(object);
        }
        inside.emplace_back(object);
    }
}

void ServerGravityLeak::updatePopTimer(float dt)
{
    // With nobody entered yet this is true, so an untouched leak never starts its timer. One
    // missing object is enough to make it false.
    const bool stillIn =
        std::all_of(entered.begin(), entered.end(), [this](const ServerObjectHandle& handle) {
            return contains(inside, handle.getRuntimeId());
        });
    inside.clear();
    if (popTimer <= 0.0f) {
        if (!stillIn) {
            popTimer = GRAVITY_LEAKS_POP_TIMER;
        }
        return;
    }
    // With the restart constant set, the timer goes back to full while everyone is inside again.
    // Without it, a countdown once begun runs to the pop even if the object returns.
    if (GRAVITY_LEAKS_RESTART_TIMER_ON_REENTRY && stillIn) {
        popTimer = GRAVITY_LEAKS_POP_TIMER;
        return;
    }
    popTimer -= dt;
    if (popTimer <= 0.0f) {
        kill(0);
    }
}

bool ServerGravityLeak::checkOffLimits()
{
    if (getLevel() == nullptr) {
        return false;
    }
    const Vector2 position = getPosition();
    const Vector2i cell = worldToCell(position.x, position.y);
    if (getLevelServices().isCellInBounds(*getLevel(), cell.x, cell.y, LEVEL_WORLD_BORDER)) {
        return false;
    }
    kill(0);
    return true;
}

void ServerGravityLeak::onKilled(int cause)
{
    Server& server = Server::getInstance();
    const Vector2 position = getPosition();
    server.getParticlePacketFactory()->createBubbleDeath(position, 0.0f, finalRadius);
    server.getSfxFactory()->createBubblePop(position, 0);
    // Answering a pop that came from the peer would send the same news back to it.
    if (cause != kPoppedByPeer) {
        auto packet = std::make_unique<PopBubblePacket>();
        packet->runtimeId = uint32_t(getRuntimeId());
        server.queueMessage(std::move(packet));
    }
}

void ServerGravityLeak::removeByMessage()
{
    kill(kPoppedByPeer);
}

std::unique_ptr<StatePacket> ServerGravityLeak::makeStatePacket()
{
    auto packet = std::make_unique<GravityLeakPacket>();
    packet->position = getPosition();
    packet->radius = radius;
    packet->direction = direction;
    packet->hasContents = !entered.empty();
    return packet;
}
