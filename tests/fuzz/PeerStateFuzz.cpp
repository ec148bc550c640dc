#include "Foundation/Constants.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ServerStatePacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerTuk.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

// One input: its first byte sets the age of the messages (0 to 2 s), the rest is a received buffer
// read message after message. Every server-state message read is applied to the object of its runtime
// id in a fixture world: Lox driven by the peer (id 70, the id of the message seeds) and Pim driven
// here (id 71). The age is within its bound and every box stays finite after each apply.

namespace {

constexpr int32_t kRemoteId = 70;
constexpr int32_t kLocalId = 71;
constexpr double kNow = 1000.0;

std::string userData;
// The boxes are given this address as their level; the empty level seam answers an open level for
// any level it is given.
char openLevel;

double fixedClock()
{
    return kNow;
}

void removeUserData()
{
    std::error_code error;
    std::filesystem::remove_all(userData, error);
}

bool isFinite(const Vector2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool isFinite(const PhysicsBox& box)
{
    return isFinite(box.getPosition()) && isFinite(box.getVelocity()) && isFinite(box.getAcceleration());
}

void checkCharacter(int32_t runtimeId)
{
    auto* character = dynamic_cast<ServerTuk*>(Server::getInstance().findObject(runtimeId));
    if (character == nullptr || !isFinite(*character->getBox()) || !isFinite(character->getShadowBox())) {
        std::abort();
    }
}

void buildWorld()
{
    Server& server = Server::getInstance();
    server.clear();
    Level* level = reinterpret_cast<Level*>(&openLevel);
    ServerObjectCollection* collection = server.getCollection();
    collection->add(std::make_unique<ServerTuk>(level, 1, 100.0f, 20.0f, kRemoteId, false));
    collection->add(std::make_unique<ServerTuk>(level, 0, 110.0f, 20.0f, kLocalId, true));
    server.update(1.0f / 60.0f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    userData = (std::filesystem::temp_directory_path() / "pimlox-fuzz-peer-state-XXXXXX").string();
    if (mkdtemp(userData.data()) == nullptr) {
        std::abort();
    }
    std::atexit(removeUserData);
    setenv("XDG_DATA_HOME", userData.c_str(), 1);
    NetworkMessage::setClockSource(fixedClock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    buildWorld();
    const double age = 2.0 * double(data[0]) / 255.0;
    NetworkBuffer received(data + 1, size - 1, false);
    for (;;) {
        std::unique_ptr<NetworkMessage> message = createMessage(received);
        if (message == nullptr) {
            break;
        }
        if (message->getType() != MessageType::ServerStateUpdate) {
            continue;
        }
        auto* state = static_cast<ServerStatePacket*>(message.get());
        state->setTime(kNow - age);
        // The catch-up takes at most age × 60 + 1 steps: the age must be bounded.
        const float bounded = state->getAge();
        if (!(bounded >= 0.0f && bounded <= NETWORK_MAX_LAG)) {
            std::abort();
        }
        if (ServerObject* object = Server::getInstance().findObject(int32_t(state->runtimeId))) {
            object->applyServerStatePacket(state);
        }
        checkCharacter(kRemoteId);
        checkCharacter(kLocalId);
    }
    Server::getInstance().clear();
    return 0;
}
