#include "ClientWorldFuzz.h"

#include "Application/GameState.h"
#include "Application/StateManager.h"
#include "Client/Client.h"
#include "Client/GameEventHandler.h"
#include "Foundation/ForwardingSaveServices.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectStatePackets.h"
#include "Server/Server.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One input is a received buffer read message after message by the message factory; every message it
// gives is applied as the peer's, so each event message reaches the game event handler, over a client
// world that starts each input with Pim (runtime id 1) and Lox (runtime id 2), an in-game state and a
// level list of two levels. The handler's waiting messages get a frame after every message.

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

void addCharacter(uint32_t runtimeId, int32_t index)
{
    TukPacket packet;
    packet.runtimeId = runtimeId;
    packet.characterIndex = index;
    packet.position = Vector2(float(index) * 4.0f, 10.0f);
    packet.apply(0.0f);
}

GameEventHandler* handler = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startFuzzClientWorld("fuzzPeerEvents", 2);
    static RecordingSaves saves;
    setSaveServices(&saves);
    static GameState game({});
    StateManager::getInstance().registerState(kGameStateId, &game);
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
