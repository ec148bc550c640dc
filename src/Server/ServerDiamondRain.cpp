/*
 * Hangs a prize in the level and, once a collector touches it, sends the message that stands for
 * its diamonds; no diamond is made here. The constructor counts the diamonds as encountered and
 * reserves their ids, onContact notes the collector, and onKilled reports it and marks the object
 * as removed.
 */
#include "Server/ServerDiamondRain.h"

#include "Application/InGameState.h"
#include "Application/ScoreHelper.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Presentation/LevelServices.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"

namespace {

InGameState* gameState()
{
    return StateManager::getInstance().getInGameState();
}

} // namespace

ServerDiamondRain::ServerDiamondRain(Level* level, const DiamondLocationData* data)
    : ServerObject(level, int32_t(ObjectType::DiamondRain), data, -1)
{
    // Without a record the rain sits at the origin.
    const Vector2 centre = data != nullptr ? data->getPosition() : Vector2();
    box = new PhysicsBox(level, centre, Vector2(DIAMOND_SIZE * 1.5f, DIAMOND_SIZE * 1.5f), this);
    box->setPasserClass(1);
    box->setGravity(0.0f);
    touchTypes = {int32_t(ObjectType::Tuk), int32_t(ObjectType::Inhabitant)};
    if (InGameState* game = gameState(); game != nullptr && level != nullptr) {
        game->getScoreHelper().addEncountered(getLevelServices().getChunkNameAt(*level, centre.x),
                                              DIAMOND_RAIN_NR_DIAMONDS);
    }
    // Comes straight after the rain takes its own id in the base constructor, so the run is
    // unbroken: an id of 100 with 10 diamonds keeps 101 to 110.
    reserveRuntimeIds(DIAMOND_RAIN_NR_DIAMONDS);
    setStateRate(NETWORK_DIAMOND_RAIN_UPDATE_RATE);
}

void ServerDiamondRain::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ServerObject::onContact(other, axis, halfDepth, wasOverlapping);
    if (other->getObjectType() == int32_t(ObjectType::Tuk) ||
        other->getObjectType() == int32_t(ObjectType::Inhabitant)) {
        // Stored before kill, because onKilled reads the collector's id for the packet.
        collector = ServerObjectHandle(other);
        kill(kCollected);
    }
}

void ServerDiamondRain::onKilled(int cause)
{
    Server& server = Server::getInstance();
    // The sound and the removal below happen for every cause; only a collection sends the packet.
    server.getSfxFactory()->createDiamondRain(box->getPosition());
    if (cause == kCollected) {
        auto packet = std::make_unique<CollectedDiamondRainPacket>();
        packet->collectorId = uint32_t(collector.getRuntimeId());
        packet->firstId = uint32_t(getRuntimeId());
        server.queueMessage(std::move(packet));
    }
    // Gone for the rest of the level, also when its chunk streams in again.
    if (InGameState* game = gameState()) {
        game->addRemovedObject(getObjectId());
    }
}

std::unique_ptr<StatePacket> ServerDiamondRain::makeStatePacket()
{
    auto packet = std::make_unique<DiamondRainPacket>();
    packet->position = box->getPosition();
    return packet;
}
