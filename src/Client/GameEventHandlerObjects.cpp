/*
 * Applies the events of enemies, fins, bubbles, crows and machines to this machine's server
 * objects, then makes the particles, sounds and camera effects that go with them. Most handlers
 * look the object up by its runtime id and do nothing if it is missing or of another kind. Enemy
 * and fin deaths made on this machine are the exception: they show their effects even when the
 * object is already gone. Values needed from an object are read before it is removed from the
 * collection. An enemy's death also goes on to spawnDiamondCores when it releases diamonds.
 */
#include "Client/GameEventHandler.h"

#include "Client/Client.h"
#include "Client/PaletteManager.h"

#include "Levels/Level.h"

#include "Application/InGameState.h"
#include "Application/SFXSystem.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ParticlePacketFactory.h"
#include "Networking/SFXFactory.h"
#include "Particles/ParticleFactory.h"
#include "Particles/TrailManager.h"
#include "Presentation/Camera.h"
#include "Presentation/CameraShake.h"
#include "Presentation/LevelServices.h"
#include "Server/MachineManager.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerCrow.h"
#include "Server/ServerGravityLeak.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerWalker.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The kinds of a fin's death: knocked out, or burst.
constexpr int32_t kFinKnockedOut = 0;
constexpr int32_t kFinBurst = 1;

// The sound index at the position, heard at once on this machine; unique sounds play once a frame.
void playSound(const Vector2& position, SoundEffect sound, bool unique)
{
    if (SFXSystem* sounds = Client::getInstance().getSFXSystem()) {
        sounds->playSoundByIndex(position.x, position.y, int(sound), unique ? 1 : 0);
    }
}

// The types a death from the peer may name; handleEnemyDeath ignores such a death for another
// type.
bool isEnemyType(int32_t type)
{
    return type == int32_t(ObjectType::Bouncer) || type == int32_t(ObjectType::Walker) ||
           type == int32_t(ObjectType::Crow);
}

// The box centre of the object, or the fallback for one without a box.
Vector2 boxPosition(const ServerObject& object, const Vector2& fallback)
{
    // Callers must pass an object that exists; only the box may be missing.
    return object.hasBox() ? object.getBox()->getPosition() : fallback;
}

} // namespace

void GameEventHandler::handleEnemyDeath(const EnemyDeathPacket& message)
{
    Server& server = Server::getInstance();
    const int32_t id = int32_t(message.id);
    ServerObject* enemy = server.findObject(id);
    // A peer's death names an enemy this machine simulates, or it changes nothing here.
    if (!message.isMadeLocally() && (enemy == nullptr || !isEnemyType(enemy->getObjectType()))) {
        return;
    }
    // The object id is read here, ahead of the removal below, since the enemy pointer is not to be
    // used after it. What is remembered is the object id, not the runtime id the message carries.
    if (message.rememberRemoval && enemy != nullptr) {
        if (auto* game = StateManager::getInstance().getInGameState()) {
            game->addRemovedObject(enemy->getObjectId());
        }
    }
    server.getCollection()->removeByRuntimeId(id);
    // From here on only the message's own values are used, so the effects don't depend on the
    // enemy having been found.
    server.getParticlePacketFactory()->createEnemyDeath(message.soulAnchor, message.mass, message.velocity,
                                                        message.sizeKind, message.walker);
    if (message.showDeathEffect) {
        if (ParticleFactory* factory = Client::getInstance().getParticleFactory()) {
            factory->createObjectDeath(message.soulPosition.x, message.soulPosition.y, message.sizeKind,
                                       message.walker);
        }
    }
    // One of three sounds is made: the enemy death with diamonds, the empty death for a removal
    // that is remembered, or a plain pop. A release with multiplier 0 still makes the first sound
    // but spawns no cores.
    if (message.releaseDiamonds) {
        server.getSfxFactory()->createEnemyDeath(message.position, message.sizeKind);
        if (message.diamondMultiplier > 0) {
            spawnDiamondCores(message.position, message.diamondMultiplier, id, message.getAge());
        }
    } else if (message.rememberRemoval) {
        server.getSfxFactory()->createEnemyDeathEmpty(message.position, message.sizeKind);
    } else {
        playSound(message.position, SoundEffect::AutoPop, true);
    }
}

void GameEventHandler::spawnDiamondCores(const Vector2& position, int32_t diamondMultiplier,
                                         int32_t runtimeId, float age)
{
    // The launch speed and angle of one core; the number of entries chosen below is the number of
    // cores made.
    struct Core
    {
        float speed;
        float angle;
    };
    std::vector<Core> cores;
    switch (diamondMultiplier) {
    case 1:
        cores = {{DIAMOND_CORE_SMALL_SPEED, DIAMOND_CORE_SMALL_ANGLE}};
        break;
    case 2:
        cores = {{DIAMOND_CORE_MED_SPEED_A, DIAMOND_CORE_MED_ANGLE_A},
                 {DIAMOND_CORE_MED_SPEED_B, DIAMOND_CORE_MED_ANGLE_B}};
        break;
    case 3:
        cores = {{DIAMOND_CORE_LARGE_SPEED_A, DIAMOND_CORE_LARGE_ANGLE_A},
                 {DIAMOND_CORE_LARGE_SPEED_B, DIAMOND_CORE_LARGE_ANGLE_B},
                 {DIAMOND_CORE_LARGE_SPEED_C, DIAMOND_CORE_LARGE_ANGLE_C}};
        break;
    default:
        return;
    }
    // Each core takes the diamonds' ids after its own, so the cores fill the block after the enemy's id
    // on both machines alike.
    Level* level = getLevelServices().getLevel();
    ServerObjectFactory& factory = *Server::getInstance().getFactory();
    // One block holds a core's id and those of its diamonds. If the constant were 10, a block
    // would be 11 ids, and an enemy with id 100 would get cores 101, 112 and 123, with the first
    // core's diamonds at 102 to 111.
    const int64_t block = int64_t(ENEMY_DIAMONDS_SPAWNED_ON_DEATH) + 1;
    for (size_t index = 0; index < cores.size(); ++index) {
        const int64_t coreId = int64_t(runtimeId) + 1 + int64_t(index) * block;
        // Ids only grow with the index, so once one is out of range the later ones are too and the
        // loop can end.
        if (coreId > INT32_MAX) {
            return;
        }
        factory.createDiamondCore(level, position, cores[index].speed, cores[index].angle, int32_t(coreId),
                                  age);
    }
}

void GameEventHandler::handleHugeCrawlerPopped(const HugeCrawlerPoppedPacket& message)
{
    if (auto* walker =
            dynamic_cast<ServerWalker*>(Server::getInstance().findObject(int32_t(message.runtimeId)))) {
        // The message's age is taken off the animation time, so a late message starts a shorter
        // death. With a time of 2 seconds and an age of 0.5, 1.5 seconds are left.
        walker->startDying(ENEMY_DEATH_ANIMATION_TIME - message.getAge());
    }
}

void GameEventHandler::handleCrowAttack(const CrowAttackMessage& message)
{
    auto* crow = dynamic_cast<ServerCrow*>(Server::getInstance().findObject(int32_t(message.runtimeId)));
    if (crow == nullptr) {
        return;
    }
    // The squawk comes before the attack is applied, so it is placed where the crow is when the
    // message is handled. A crow without a box squawks at the default Vector2.
    playSound(boxPosition(*crow, Vector2()), SoundEffect::BrdSqwk, false);
    crow->applyAttack(message);
}

void GameEventHandler::handleFinDeath(const FinDeathPacket& message)
{
    Server& server = Server::getInstance();
    ServerObject* fin = server.findObject(int32_t(message.id));
    // An object of another type under this id is treated as no fin at all, so it is neither
    // removed nor used for the position.
    if (fin != nullptr && fin->getObjectType() != int32_t(ObjectType::Inhabitant)) {
        fin = nullptr;
    }
    // A death made here goes on without a fin, using the message's position; one from the peer
    // needs the fin to exist.
    if (!message.isMadeLocally() && fin == nullptr) {
        return;
    }
    // Read before the removal below. The fin's place on this machine wins over the one in the
    // message, so the effect appears where the player saw the fin.
    const Vector2 at = fin != nullptr ? boxPosition(*fin, message.position) : message.position;
    if (fin != nullptr) {
        server.getCollection()->removeByRuntimeId(int32_t(message.id));
    }
    if (message.reason == kFinKnockedOut) {
        server.getParticlePacketFactory()->createFinDeath(at, message.mass);
    } else if (message.reason == kFinBurst) {
        server.getParticlePacketFactory()->createFinShplutter(at);
    } else {
        // An unknown reason gives neither particles nor sound, though a fin that was found has
        // been removed by then.
        return;
    }
    server.getSfxFactory()->createFinDeath(message.size, at);
}

void GameEventHandler::handlePopBubble(const PopBubblePacket& message)
{
    // The cast gives null both for an id with no object and for an object of another kind, so
    // either leaves the world unchanged.
    if (auto* leak =
            dynamic_cast<ServerGravityLeak*>(Server::getInstance().findObject(int32_t(message.runtimeId)))) {
        leak->removeByMessage();
    }
}

void GameEventHandler::handleObjectEnabledChanged(const ObjectEnabledChangedPacket& message)
{
    // The set holds what the host reported; this machine's own changes are its objects' own.
    if (message.isMadeLocally()) {
        return;
    }
    ServerObjectCollection& collection = *Server::getInstance().getCollection();
    // The mark is kept by runtime id in the collection, and the object itself is not looked up
    // here.
    if (message.enabled) {
        collection.clearRemotelyDisabled(int32_t(message.runtimeId));
    } else {
        collection.markRemotelyDisabled(int32_t(message.runtimeId));
    }
}

void GameEventHandler::handleTrail(const TrailPacket& message)
{
    if (message.isMadeLocally()) {
        return;
    }
    // The manager drops a trail index outside 0-2 and a position that is not finite.
    if (TrailManager* trails = TrailManager::getCurrent()) {
        trails->applyTrailPacket(message);
    }
}

void GameEventHandler::handleCameraShake(const CameraShakePacket& message)
{
    // Shakes are this machine's own; one arriving from the peer is none a peer sends.
    if (!message.isMadeLocally()) {
        return;
    }
    if (Camera* camera = Client::getInstance().getCamera()) {
        camera->addShake(
            new CameraShake(message.name, message.strength, message.duration, message.attenuation));
    }
}

void GameEventHandler::handleMachineDestroyed(const MachineDestroyedPacket& message)
{
    Level* level = getLevelServices().getLevel();
    // An x that is not finite skips only the colour shift; the machines are still destroyed below.
    if (level != nullptr && std::isfinite(message.x)) {
        level->spreadColorShiftBack(message.x);
    }
    // Drops a palette switch that is still waiting, so it can't take effect after the machine is
    // gone.
    if (PaletteManager* palettes = Client::getInstance().getPaletteManager()) {
        palettes->cancelPendingSwitch();
    }
    // The message names a group, so one message covers the whole group, whether or not a level or
    // palettes are present.
    Server::getInstance().getMachineManager()->destroyGroup(message.group);
    // Heard wherever the machine was.
    if (const Camera* camera = Client::getInstance().getCamera()) {
        // Playing it at the camera's own position is what makes it independent of the machine's
        // distance; without a camera there is no sound.
        playSound(camera->getPosition(), SoundEffect::MachineExplosion, false);
    }
}
