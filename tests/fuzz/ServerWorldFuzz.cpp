#include "Networking/ObjectLifecyclePackets.h"
#include "Networking/ServerStatePacket.h"
#include "Networking/StatePacket.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>

// One input is a sequence of requests to the server's world, one byte each with its argument in the
// next: add an object (a small runtime id, so ids collide, or a fresh one), remove a live object,
// remove by runtime id, a peer's server state or destruction for a runtime id, kill a live object, a
// frame, clear, and a flush. Every object counts itself in and out: a second deletion or an object left alive
// after the closing clear stops the run.

namespace {

std::string userData;
std::set<const void*> alive;

class CountedObject : public ServerObject
{
public:
    CountedObject(int32_t type, int32_t runtimeId) : ServerObject(nullptr, type, nullptr, runtimeId)
    {
        alive.insert(this);
    }
    ~CountedObject() override
    {
        if (alive.erase(this) != 1) {
            std::abort();
        }
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Tuk);
    }
};

void removeUserData()
{
    std::error_code error;
    std::filesystem::remove_all(userData, error);
}

ServerObject* liveAt(uint8_t index)
{
    const auto& objects = Server::getInstance().getCollection()->getObjects();
    return objects.empty() ? nullptr : objects[index % objects.size()];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    userData = (std::filesystem::temp_directory_path() / "pimlox-fuzz-server-XXXXXX").string();
    if (mkdtemp(userData.data()) == nullptr) {
        std::abort();
    }
    std::atexit(removeUserData);
    setenv("XDG_DATA_HOME", userData.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Server& server = Server::getInstance();
    ServerObjectCollection* collection = server.getCollection();
    size_t adds = 0;
    for (size_t at = 0; at + 1 < size; at += 2) {
        const uint8_t argument = data[at + 1];
        switch (data[at] % 9) {
        case 0:
            if (++adds <= 512) {
                const int32_t runtimeId = (argument & 8) != 0 ? -1 : argument & 7;
                collection->add(std::make_unique<CountedObject>(argument >> 4, runtimeId));
            }
            break;
        case 1:
            if (ServerObject* object = liveAt(argument)) {
                collection->remove(object);
            }
            break;
        case 2:
            collection->removeByRuntimeId(argument & 7);
            break;
        case 3: {
            ServerStatePacket state;
            state.runtimeId = argument & 7;
            server.applyPeerMessage(&state, 0.01f);
            break;
        }
        case 4:
            if (ServerObject* object = liveAt(argument)) {
                object->kill(argument & 3);
            }
            break;
        case 5:
            server.update(float(argument) / 256.0f);
            server.clearOutgoingMessages();
            break;
        case 6:
            server.clear();
            break;
        case 7: {
            DestructionPacket destruction(argument & 7);
            server.applyPeerMessage(&destruction, 0.01f);
            break;
        }
        default:
            collection->flushPending();
            break;
        }
    }
    server.clear();
    if (!alive.empty()) {
        std::abort();
    }
    return 0;
}
