#include "ClientWorldFuzz.h"

#include "Client/Client.h"
#include "Client/ClientObject.h"
#include "Client/ClientObjectCollectionListener.h"
#include "Foundation/Constants.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectStatePackets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// One input is a received buffer read message after message by the message factory; every message
// it gives is applied to a client world that starts each input with Pim (runtime id 1) and Lox riding
// him (runtime id 2), with a frame after every eighth message and two at the end. The world's object
// list, its lookups and its collection listener must agree throughout.

namespace {

void addCharacter(uint32_t runtimeId, int32_t index, bool riding)
{
    TukPacket packet;
    packet.runtimeId = runtimeId;
    packet.characterIndex = index;
    packet.position = Vector2(float(index) * 4.0f, 10.0f);
    packet.onMount = riding;
    packet.mountId = 1;
    packet.apply(0.0f);
}

void checkWorld()
{
    const Client& client = Client::getInstance();
    if (client.getObjects().size() != client.getCollectionListener()->getObjects().size()) {
        std::abort();
    }
    for (ClientObject* object : client.getObjects()) {
        if (client.findObject(object->getRuntimeId()) != object) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every layer the game's scene has: enemies start their respawn in the particle layer.
    startFuzzClientWorld("fuzzClient", size_t(DRAW_ORDER_COUNT));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Client& client = Client::getInstance();
    client.clearObjects();
    addCharacter(1, 0, false);
    addCharacter(2, 1, true);
    NetworkBuffer received(data, size, false);
    size_t applied = 0;
    for (;;) {
        std::unique_ptr<NetworkMessage> message = createMessage(received);
        if (message == nullptr) {
            break;
        }
        message->apply(1.0f / 60.0f);
        checkWorld();
        if (++applied % 8 == 0) {
            client.update(1.0f / 60.0f);
        }
    }
    client.update(1.0f / 60.0f);
    client.update(1.0f / 60.0f);
    checkWorld();
    return 0;
}
