/*
 * Places a floating figure from its level record and a settings record, then sets its height each
 * update from a sine wave instead of letting forces move it. The constructor fixes the base
 * height, the period and the limbo flag, and update, checkUnlocked and the state packet work from
 * these. In the limbo the saves are asked on each update whether the figure may stay. Contacts
 * with a player that are not landings are called off through the collision manager.
 */
#include "Server/ServerSecretMan.h"

#include "Application/InGameState.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Foundation/SaveServices.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Presentation/LevelServices.h"
#include "Server/CollisionManager.h"
#include "Server/LevelManBody.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/detail/WorldCell.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318530718f;

} // namespace

ServerSecretMan::ServerSecretMan(Level* level, SecretManData* data, int32_t runtimeId)
    : ServerObject(level, int32_t(ObjectType::SecretMan), data, runtimeId)
{
    Vector2 anchor;
    if (data != nullptr) {
        anchor = data->getPosition();
        levelName = data->getLevel();
        index = data->getIndex();
        flip = data->getFacing() < 0 ? -1 : 1;
    }
    // The index picks the settings record: index 2 reads "secretman_2". Without data it stays 0.
    const LevelManRecord record =
        findLevelManBody(LEVELMAN_SECRETMEN_DATA_FILE, "secretman_" + std::to_string(index));
    horizontalOffset = flip < 0 ? -record.horizontalOffset : record.horizontalOffset;

    const float halfHeight = record.size.y / 2.0f;
    const bool downSide =
        level != nullptr && getLevelServices().getTileKindAt(*level, anchor.x, anchor.y) == 1;
    // The anchor lies on the edge of the box, half a height from its centre. With a height of 4
    // and an anchor y of 10 the centre is at 8 where the tile kind is 1, and at 12 elsewhere or
    // without a level.
    const Vector2 centre(anchor.x + horizontalOffset,
                         downSide ? anchor.y - halfHeight : anchor.y + halfHeight);
    box = new PhysicsBox(level, centre, record.size, this);
    box->disableGravity();
    box->setImmovable(true);
    resetCollisionFilter();
    solidAgainst[size_t(ObjectType::Tuk)] = true;

    baseY = centre.y;
    // The chunk is looked up at the box's centre, after the horizontal offset, and not at the
    // anchor.
    limbo = level != nullptr &&
            getLevelServices().getChunkProperty(*level, worldToCell(centre.x, centre.y).x) == LEVEL_LIMBO;
    // Drawn anew for each figure, so that several of them need not bob in step.
    floatPeriod = randomFloat(LEVELMAN_SECRETMAN_FLOAT_SPEED_MIN, LEVELMAN_SECRETMAN_FLOAT_SPEED_MAX);
    setStateRate(NETWORK_SECRET_MAN_UPDATE_RATE);
    syncMode = kSyncConstructed;
}

void ServerSecretMan::update(float dt)
{
    if (limbo) {
        // A kill in here does not end the update: the base step and the wave still run in this
        // frame.
        checkUnlocked();
    }
    ServerObject::update(dt);
    // A period of 0 from the constants would stop the wave rather than divide by it.
    if (floatPeriod > 0.0f) {
        // One second adds 1 / floatPeriod radians, so a period of 2 takes about 12.6 seconds for a
        // full wave. Wrapping keeps the phase small, where float steps stay exact enough. fmod
        // keeps the sign of its first argument, hence the correction below zero.
        phase = std::fmod(phase + dt / floatPeriod, kTwoPi);
        if (phase < 0.0f) {
            phase += kTwoPi;
        }
    }
    // The height is computed from baseY and not added to the last one, so rounding errors do not
    // pile up.
    box->moveToY(baseY + std::sin(phase) * LEVELMAN_SECRETMAN_FLOAT_AMPLITUDE);
}

void ServerSecretMan::checkUnlocked()
{
    const auto* game = StateManager::getInstance().getInGameState();
    if (game == nullptr || game->getStartKind() == 0) {
        return;
    }
    SaveServices& saves = saveServices();
    if (!saves.isLevelUnlocked(saves.getLevelCode(levelName))) {
        kill(0);
    }
}

void ServerSecretMan::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ServerObject::onContact(other, axis, halfDepth, wasOverlapping);
    // A landing is a new contact on the vertical axis whose depth has the sign of gravity: sign -1
    // with depth -0.2 counts, sign -1 with 0.2 does not. A player already overlapping the box is
    // let through instead of being lifted on top.
    const bool standing = axis == 1 && box->getGravitySign() * halfDepth > 0.0f && !wasOverlapping;
    if (other->getObjectType() == int32_t(ObjectType::Tuk) && !standing) {
        Server::getInstance().getCollisionManager()->ignoreCollision();
    }
}

std::unique_ptr<StatePacket> ServerSecretMan::makeStatePacket()
{
    auto packet = std::make_unique<SecretManPacket>();
    packet->position = box->getPosition();
    packet->index = index;
    packet->bothPlayersAboard = areBothPlayersAboard();
    packet->limbo = limbo;
    packet->flip = flip;
    packet->reserved = 0;
    // "back" passes without being a level of the saves. For another name the saves do not know,
    // hasRiders and levelName keep the packet's defaults.
    if (levelName == "back" || saveServices().hasLevel(levelName)) {
        packet->hasRiders = !getRiders().empty();
        packet->levelName = levelName;
    }
    return packet;
}

std::unique_ptr<ServerStatePacket> ServerSecretMan::makeServerStatePacket()
{
    return std::make_unique<ServerSecretManPacket>();
}
