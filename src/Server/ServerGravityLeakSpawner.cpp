/*
 * Times the release of gravity leaks and creates them through the object factory. On the machine
 * with authority, update lets the timer run, or holds it for a solo spawner, announces the coming
 * leak shortly before the timer ends, then spawns it and reserves the id for the next one. On the
 * other machine update stops after the base step, and leaks come only from calls to spawnLeak with
 * the announced id. The camera check switches the whole object off and on separately from this
 * cycle.
 */
#include "Server/ServerGravityLeakSpawner.h"

#include "Application/NetworkServices.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerStatePacket.h"
#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/LevelServices.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerGravityLeak.h"
#include "Server/ServerObjectFactory.h"
#include "Server/detail/PlayRole.h"
#include "Server/detail/WorldCell.h"

#include <cmath>
#include <string>

namespace {

// The largest final radius a map may ask for, in cells: a leak's tile test walks the square of its
// radius every frame, so a hostile size must not make that walk endless.
constexpr float kMaxFinalRadius = 256.0f;

// The reason the spawner is off while the camera is far ahead.
const char kBehindCameraToken = 0;

// Without a record the spawner runs on default settings.
GravityLeakSettings settingsOf(const GravityLeakData* data)
{
    return data != nullptr ? data->getSettings() : GravityLeakSettings();
}

// A size of 300 becomes 256, while -2, NaN and infinity all become 0.
float checkedRadius(float size)
{
    if (std::isfinite(size) && size >= 0.0f && size <= kMaxFinalRadius) {
        return size;
    }
    Log::write("A gravity leak spawner's size " + std::to_string(size) + " is outside 0.." +
               std::to_string(kMaxFinalRadius) + " and is held within it");
    return std::isfinite(size) && size > kMaxFinalRadius ? kMaxFinalRadius : 0.0f;
}

} // namespace

// The initializers read earlier members: finalRadius needs settings, and solo needs acceleration.
// Their declaration order in the class must keep it that way.
ServerGravityLeakSpawner::ServerGravityLeakSpawner(Level* level, const GravityLeakData* data,
                                                   int32_t runtimeId)
    : ServerObject(level, int32_t(ObjectType::GravityLeakSpawner), data, runtimeId),
      settings(settingsOf(data)), position(data != nullptr ? data->getPosition() : Vector2()),
      finalRadius(checkedRadius(settings.size)), acceleration(settings.acceleration),
      maxSpeed(settings.maxSpeed), growTime(settings.growTime),
      solo(settings.solo || (acceleration.x == 0.0f && acceleration.y == 0.0f)),
      collision(settings.collision), timer(0.0f, true)
{
    syncMode = kSyncConstructed;
    setStateRate(0.0f);
    if (isAuthority()) {
        // Reserved a whole interval early, because the announcement has to name the leak before it
        // exists.
        nextLeakId = reserveRuntimeIds(1);
    }
    timer.setDuration(settings.interval);
    timer.restart();
}

void ServerGravityLeakSpawner::update(float dt)
{
    ServerObject::update(dt);
    if (!hasAuthority()) {
        return;
    }
    // A finished timer skips this block, so a due leak is still spawned below. Otherwise the
    // countdown starts only when the handle to the last leak no longer resolves.
    if (solo && !timer.isFinished()) {
        if (leak.resolve() == nullptr) {
            if (!timer.isRunning()) {
                timer.start();
            }
        } else {
            // Held at its full length while the last leak lives.
            timer.stop();
            timer.reset();
        }
    }
    NetworkServices& network = getNetworkServices();
    if (network.getMode() == 1 && !announced) {
        // A round trip of 0.2 s sends the packet once 0.1 s or less remains. A finished timer
        // counts as 0, so even after one long frame the announcement is queued before the leak is
        // spawned below.
        const float remaining = timer.isFinished() ? 0.0f : timer.getRemaining();
        if (remaining <= network.getRoundTripTime() * 0.5f) {
            announced = true;
            auto packet = std::make_unique<SpawnBubblePacket>();
            packet->spawnerId = uint32_t(getRuntimeId());
            packet->leakId = uint32_t(nextLeakId);
            Server::getInstance().queueMessage(std::move(packet));
        }
    }
    if (timer.isFinished()) {
        timer.setDuration(settings.interval);
        timer.restart();
        // The announced id must be used before the next line replaces it, or the two copies would
        // carry different ids.
        spawnLeak(nextLeakId);
        nextLeakId = reserveRuntimeIds(1);
        announced = false;
    }
}

void ServerGravityLeakSpawner::spawnLeak(int32_t runtimeId)
{
    ServerObject* made = Server::getInstance().getFactory()->createGravityLeak(
        getLevel(), position, finalRadius, growTime, acceleration, maxSpeed, collision, runtimeId);
    // Only the newest leak is tracked; a spawner that is not solo may have older ones still alive.
    leak = ServerObjectHandle(made);
}

void ServerGravityLeakSpawner::updateCameraDistance()
{
    // A spawner that something else switched off is left alone. The behindCamera flag makes each
    // disable with this token pair with one enable.
    if (!isEnabled() && !behindCamera) {
        return;
    }
    const Camera* camera = getClientServices().getCamera();
    if (camera == nullptr) {
        return;
    }
    // The difference is signed, so a camera to the left of the spawner gives a negative value and
    // does not switch it off.
    const bool far = camera->getPosition().x - position.x >= DEBUGGING_MAX_UPDATE_DISTANCE_FROM_CAMERA;
    if (far && !behindCamera) {
        behindCamera = true;
        disable(&kBehindCameraToken);
    } else if (!far && behindCamera) {
        behindCamera = false;
        enable(&kBehindCameraToken);
    }
}

bool ServerGravityLeakSpawner::checkOffLimits()
{
    if (getLevel() == nullptr) {
        return false;
    }
    const Vector2i cell = worldToCell(position.x, position.y);
    if (getLevelServices().isCellInBounds(*getLevel(), cell.x, cell.y, LEVEL_WORLD_BORDER)) {
        return false;
    }
    Server::getInstance().getCollection()->remove(this);
    return true;
}

std::unique_ptr<StatePacket> ServerGravityLeakSpawner::makeStatePacket()
{
    return std::make_unique<GravityLeakSpawnerPacket>();
}

std::unique_ptr<ServerStatePacket> ServerGravityLeakSpawner::makeServerStatePacket()
{
    return std::make_unique<ServerStatePacket>(ObjectType::GravityLeakSpawner);
}
