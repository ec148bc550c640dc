#include "ClientWorldFuzz.h"

#include "Play/GameState.h"
#include "Application/StateManager.h"
#include "Client/Client.h"
#include "Client/GameEventHandler.h"
#include "Foundation/Constants.h"
#include "Foundation/ForwardingSaveServices.h"
#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectStatePackets.h"
#include "Presentation/LevelServices.h"
#include "Networking/ObjectType.h"
#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerGravityLeakSpawner.h"
#include "Server/ServerMachine.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerValve.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One input is a received buffer read message after message by the message factory; every message it
// gives is applied as the peer's, so each event message reaches the game event handler, over a client
// world that starts each input with Pim (runtime id 1) and Lox (runtime id 2), a gravity leak spawner
// with a leak and a machine with a valve (runtime ids 3 to 6), an in-game state with a
// level in play, whose cells the level seam's defaults answer, and a level list of two levels. The
// handler's waiting messages get a frame after every message.

namespace {

// Answers the level list's questions for overall numbers 1 and 2.
class RecordingSaves final : public ForwardingSaveServices
{
public:
    RecordingSaves() : ForwardingSaveServices(saveServices()) {}
    std::string getLevelNameOfNumber(int32_t number) const override
    {
        return number == 1 ? "w1_1.txt" : number == 2 ? "w1_2.txt" : "";
    }
};

// The in-game state's level, empty: respawned characters are made in it and the server runs them.
class LevelInPlay final : public LevelServices
{
public:
    explicit LevelInPlay(GameState& game) : level(game) {}
    void startUpOrphanedChunkLoadThreads() override {}
    void pollOrphanedChunkLoadThreads() override {}
    Level* getLevel() override { return &level; }

private:
    Level level;
};

void addCharacter(uint32_t runtimeId, int32_t index)
{
    TukPacket packet;
    packet.runtimeId = runtimeId;
    packet.characterIndex = index;
    packet.position = Vector2(float(index) * 4.0f, 10.0f);
    packet.apply(0.0f);
}

// The mechanisms the peer's bubble and machine messages name: a gravity leak spawner (runtime id 3),
// one of its leaks (4), and a machine of tag 1 with a part (5) and a valve (6), whose group is 5.
void addMechanisms()
{
    static const GravityLeakData spawnerRecord(Vector2(20.0f, 10.0f), 0.0f, GravityLeakSettings{});
    static const MachineData partRecord("part", Vector2(30.0f, 10.0f), Vector2(2.0f, 2.0f), 1, false,
                                        Vector2(), 0.0f, 0, false, 0.0f);
    static const MachineComponentData valveRecord("valve", Vector2(34.0f, 10.0f), Vector2(2.0f, 1.0f),
                                                  int32_t(ObjectType::Valve), 1, true, 0.0f);
    Server& server = Server::getInstance();
    Level* level = getLevelServices().getLevel();
    server.getCollection()->add(std::make_unique<ServerGravityLeakSpawner>(level, &spawnerRecord, 3));
    server.getFactory()->createGravityLeak(level, Vector2(20.0f, 10.0f), 4.0f, 0.5f, Vector2(0.0f, 1.0f),
                                           Vector2(0.0f, 2.0f), true, 4);
    server.getCollection()->add(std::make_unique<ServerMachine>(level, &partRecord, 5));
    server.getCollection()->add(std::make_unique<ServerValve>(level, &valveRecord, 6));
    server.getCollection()->flushPending();
}

GameEventHandler* handler = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As many layers as the game's scene, so the level's own layers exist.
    startFuzzClientWorld("fuzzPeerEvents", size_t(DRAW_ORDER_COUNT));
    static RecordingSaves saves;
    setSaveServices(&saves);
    static GameState game({});
    StateManager::getInstance().registerState(kGameStateId, &game);
    static LevelInPlay level(game);
    setLevelServices(&level);
    static NetworkManager network;
    static GameEventHandler made(network);
    handler = &made;
    GameEventReceiver::registerReceiver(handler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Client& client = Client::getInstance();
    client.clearObjects();
    Server::getInstance().clear();
    addCharacter(1, 0);
    addCharacter(2, 1);
    addMechanisms();
    NetworkBuffer received(data, size, false);
    for (;;) {
        std::unique_ptr<NetworkMessage> message = createMessage(received);
        if (message == nullptr) {
            break;
        }
        message->apply(1.0f / 60.0f);
        handler->update(1.0f / 60.0f);
    }
    Server::getInstance().update(1.0f / 60.0f);
    Server::getInstance().clearOutgoingMessages();
    return 0;
}
