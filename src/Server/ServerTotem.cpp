/*
 * Rates the diamonds collected in the totem's chunk as a dance step on each update until both
 * players are near, then reports the score once. The order in update matters: the counts give the
 * step, the keeper is chosen next, and the score message carries both. Setting scored ends the
 * rating for good, while the regular state packets go on repeating the last step.
 */
#include "Server/ServerTotem.h"

#include "Application/InGameState.h"
#include "Application/ScoreHelper.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/SaveServices.h"
#include "Networking/CollectablePackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/ObjectType.h"
#include "Presentation/LevelServices.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerLevelMan.h"
#include "Server/ServerObjectFactory.h"

#include <cmath>

// The runtime id -1 makes the object take a new one. Without data the box stands at the default
// position.
ServerTotem::ServerTotem(Level* level, const TotemData* data)
    : ServerObject(level, int32_t(ObjectType::Totem), data, -1)
{
    const Vector2 position = data != nullptr ? data->getPosition() : Vector2();
    box = new PhysicsBox(level, position, Vector2(TOTEM_MON_SIZE_X, TOTEM_MON_SIZE_Y), this);
    box->setMass(TOTEM_MASS);
    box->setPasserClass(0);
    resetCollisionFilter();
    setStateRate(NETWORK_TOTEM_UPDATE_RATE);
}

void ServerTotem::update(float dt)
{
    // The base step comes before the scored test, so it goes on running after the announcement.
    ServerObject::update(dt);
    if (scored) {
        return;
    }
    auto* game = StateManager::getInstance().getInGameState();
    if (game == nullptr || getLevel() == nullptr) {
        return;
    }
    // The chunk is looked up by the totem's present x, so the counts belong to the chunk it stands
    // in now.
    const std::string chunk = getLevelServices().getChunkNameAt(*getLevel(), box->getPosition().x);
    const int32_t done = game->getScoreHelper().getCollected(chunk);
    const int32_t total = game->getScoreHelper().getEncountered(chunk);
    danceStep = dances.getStepForProgress(done, total);
    if (isPlayerInRange(0) && isPlayerInRange(1)) {
        // sendScore reads the handle that findScoreKeeper sets, so the choice has to come first.
        findScoreKeeper();
        sendScore(chunk, done, total);
        scored = true;
    }
}

bool ServerTotem::isPlayerInRange(int32_t characterIndex) const
{
    const ServerObject* player = Server::getInstance().getFactory()->getPlayer(characterIndex);
    if (player == nullptr || !player->hasBox()) {
        return false;
    }
    // Height plays no part and the limit itself is outside: with a radius of 5, a player 4.9 away
    // is in range and one exactly 5 away is not. A character that is absent counts as out of
    // range, so the score waits for both.
    return std::fabs(box->getPosition().x - player->getBox()->getPosition().x) < float(TOTEM_XRADIUS);
}

// An equal distance keeps the earlier one.
void ServerTotem::findScoreKeeper()
{
    const Vector2 here = box->getPosition();
    float nearest = 0.0f;
    ServerObject* keeper = nullptr;
    for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
        // The cheap type test comes first and spares the other objects the dynamic cast.
        const auto* levelMan = object->getObjectType() == int32_t(ObjectType::LevelMan)
                                   ? dynamic_cast<const ServerLevelMan*>(object)
                                   : nullptr;
        if (levelMan == nullptr || !levelMan->isTotemScoreKeeper() || !object->hasBox()) {
            continue;
        }
        const Vector2 d = object->getBox()->getPosition() - here;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y);
        // The null test admits the first candidate, so the starting 0 in nearest is not compared
        // with anything. Distances of 7, 4 and 4 choose the second one.
        if (keeper == nullptr || distance < nearest) {
            keeper = object;
            nearest = distance;
        }
    }
    // Stored as a handle, so a keeper that leaves the world later resolves to null instead of
    // dangling.
    scoreKeeper = ServerObjectHandle(keeper);
}

// Without a scoreman the keeper id is -1, which names no object on either machine.
void ServerTotem::sendScore(const std::string& chunk, int32_t done, int32_t total)
{
    auto packet = std::make_unique<TotemScorePacket>();
    const ServerObject* keeper = scoreKeeper.resolve();
    packet->scoreKeeperId = uint32_t(keeper != nullptr ? keeper->getRuntimeId() : -1);
    packet->done = done;
    packet->total = total;
    packet->danceStep = danceStep;
    const SaveServices& saves = saveServices();
    // The chunk's name serves as the level's name here; one the saves do not know is sent as level
    // number -1.
    packet->levelNumber = saves.hasLevel(chunk) ? saves.getLevelNumber(chunk) : -1;
    Server::getInstance().queueMessage(std::move(packet));
}

std::unique_ptr<StatePacket> ServerTotem::makeStatePacket()
{
    auto packet = std::make_unique<TotemPacket>();
    packet->position = box->getPosition();
    packet->danceStep = danceStep;
    return packet;
}
