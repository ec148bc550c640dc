/*
 * Connects interfaces declared outside the server to the one Server instance. registerServerSeams
 * hands out the addresses of two file-level objects and one function, and calls on them are
 * forwarded to the server, its factory or its collection, with small conversions of ids, flags and
 * ownership on the way. The objects hold no state of their own, so registering them needs no
 * server that is already running; startUp initialises it later.
 */
#include "Server/ServerSeams.h"

#include "Application/InGameState.h"
#include "Application/ServerServices.h"
#include "Application/StateManager.h"
#include "Foundation/ObjectId.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerDeadTest.h"
#include "Networking/ServerTukPacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerInhabitant.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerTuk.h"

#include <memory>

namespace {

Server& server()
{
    return Server::getInstance();
}

class ServerWorldServices final : public ServerServices
{
public:
    // The world builds player characters and fins from type 0 and 4 records from its start on.
    void startUp() override
    {
        server().init();
        // The makers are set after init and before records are turned into objects, because the
        // factory gives null for a type without a maker.
        server().getFactory()->setMaker(int32_t(ObjectType::Tuk), &ServerTuk::createPlayer);
        server().getFactory()->setMaker(int32_t(ObjectType::Inhabitant), &ServerInhabitant::create);
    }
    void clear() override { server().clear(); }
    void update(float dt) override { server().update(dt); }
    void appendStatePackets(bool forLocal, MessageList& into) override
    {
        server().appendStatePackets(forLocal ? 1 : 0, into);
    }
    void appendOutgoingMessages(bool includeLocalOnly, MessageList& into) override
    {
        server().appendOutgoingMessages(includeLocalOnly, into);
    }
    void clearOutgoingMessages() override { server().clearOutgoingMessages(); }
    void queueMessage(NetworkMessage* message) override
    {
        // Ownership passes to the server here: the caller must neither delete the message nor use
        // it afterwards.
        server().queueMessage(std::unique_ptr<NetworkMessage>(message));
    }
    void applyPeerMessages(const std::vector<NetworkMessage*>& messages, float dt) override
    {
        server().applyPeerMessages(messages, dt);
    }
    bool getPlayerPosition(int32_t slot, Vector2& position) override
    {
        // The slot is the character index. On false, position keeps its old value, so the caller
        // has to test the result first.
        ServerObject* player = server().getFactory()->getPlayer(slot);
        if (player == nullptr || !player->hasBox()) {
            return false;
        }
        position = player->getBox()->getPosition();
        return true;
    }
    // A character that is gone answers 0, as one alive does.
    int32_t getPlayerState(int32_t slot) override
    {
        ServerObject* player = server().getFactory()->getPlayer(slot);
        return player != nullptr && player->isKilled() ? 2 : 0;
    }
    void killPlayer(int32_t slot) override
    {
        // The cast gives null for an empty slot as well as for an object of another class, so one
        // test covers both. The isKilled test keeps a repeated call from killing the character
        // again.
        if (auto* character = dynamic_cast<ServerTuk*>(server().getFactory()->getPlayer(slot))) {
            if (!character->isKilled()) {
                character->killPlayer();
            }
        }
    }
    int32_t getPlayerCount() override
    {
        return static_cast<int32_t>(server().getFactory()->getPlayers().size());
    }
    std::vector<ObjectId> getObjectIds() override
    {
        std::vector<ObjectId> ids;
        for (ServerObject* object : getObjects()) {
            ids.push_back(object->getObjectId());
        }
        return ids;
    }
    void defeatObjectsForRespawn() override
    {
        // getObjects returns a copy of the factory's list, so the loop stays valid when onDefeated
        // makes objects join or leave that list.
        for (ServerObject* object : getObjects()) {
            object->onDefeated();
        }
    }
    std::vector<ServerObject*> getObjects() override { return server().getFactory()->getObjects(); }
    int32_t nextRuntimeId() override { return ServerObject::nextRuntimeId(); }
    void removeById(const ObjectId& id) override { server().getCollection()->removeById(id); }
};

class ServerWorldDeadTest final : public ServerDeadTest
{
public:
    // Converts the unsigned id to the server's signed one: 4294967295 turns back into -1.
    ServerObject* findById(uint32_t runtimeId) override { return server().findObject(int32_t(runtimeId)); }
    bool isKilled(ServerObject& object) override { return object.isKilled(); }
};

// A level in flow mode lets the characters run faster, and their server states carry the speed
// limit over that wider range.
bool isGameInFlowMode()
{
    // Outside a game there is no in-game state, which counts as not being in flow mode.
    const auto* game = StateManager::getInstance().getInGameState();
    return game != nullptr && game->isFlowMode();
}

// Both objects are handed out by address, so they have static lifetime instead of living inside
// registerServerSeams.
ServerWorldServices services;
ServerWorldDeadTest deadTest;

} // namespace

void registerServerSeams()
{
    setServerServices(&services);
    ServerDeadTest::registerTest(&deadTest);
    ServerTukPacket::setFlowModeQuery(&isGameInFlowMode);
}
