#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Levels/OrphanedChunkLoadThreads.h"

#include "support/QuietLevelGame.h"

#include "Networking/ObjectType.h"
#include "Networking/StatePacket.h"

#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include "Foundation/ObjectId.h"
#include "Foundation/Vector2.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// One input: a run of operations on a level of the chunks "a" (3 records) and "b" (5 records).
// Each operation is one byte, low two bits the kind: 0 a peer's construction request, followed by a
// chunk byte (0 "a", 1 "b", else an unknown chunk) and a signed number byte; 1 the next chunk loads
// and joins the level; 2 the level is cleared; 3 the level is listed again with both chunks. Every
// request is made at most once: a runtime id never appears on two live objects, and an object of a
// request lies within its chunk's records. At most the cap of requests wait. Only the first
// kMaxOperationBytes count: each join runs a loading thread, and longer runs only repeat the same states.

namespace {

class FuzzObject final : public ServerObject
{
public:
    FuzzObject(Level* level, const ObjectData* data, int32_t runtimeId)
        : ServerObject(level, data->getObjectType(), data, runtimeId)
    {
    }
    std::unique_ptr<StatePacket> makeStatePacket() override { return std::make_unique<StatePacket>(ObjectType::Walker); }
};

std::unique_ptr<ServerObject> makeFuzzObject(Level* level, ObjectData* data, int32_t runtimeId)
{
    return std::make_unique<FuzzObject>(level, data, runtimeId);
}

constexpr size_t kMaxOperationBytes = 8192;

const std::map<std::string, int32_t> kRecords = {{"a", 3}, {"b", 5}};

std::unique_ptr<LevelChunk> readFuzzChunk(Level* level, const std::string& name)
{
    auto chunk = std::make_unique<LevelChunk>(level, Vector2i(4, 4), name);
    const auto found = kRecords.find(name);
    for (int32_t i = 0; found != kRecords.end() && i < found->second; ++i) {
        chunk->addObjectData(std::make_unique<ObjectData>(2, Vector2(float(i), 1.0f), 0.0f));
    }
    return chunk;
}

// Loads and places the first slot not in the map yet.
void joinNextChunk(Level& level)
{
    const auto& slots = level.getSlots();
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->isInMap()) {
            continue;
        }
        level.startLoadingRange(int32_t(i), int32_t(i));
        while (level.isLoading()) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            level.updateSlots(0.0f);
        }
        level.integrateLoadedChunks(0.0f, true);
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Server::getInstance().getFactory()->setMaker(2, makeFuzzObject);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size = std::min(size, kMaxOperationBytes);
    QuietLevelGame game;
    auto level = std::make_unique<Level>(game, readFuzzChunk);
    level->loadSavedLevel({"a", "b"}, 0, 0, 0);
    // The runtime id of every request, with its chunk and number.
    std::map<int32_t, ObjectId> requests;
    int32_t nextId = 1000000;
    for (size_t at = 0; at < size;) {
        const uint8_t op = data[at++];
        switch (op & 3) {
        case 0: {
            const uint8_t chunk = at < size ? data[at++] : 0;
            const int8_t number = at < size ? int8_t(data[at++]) : 0;
            const ObjectId id(chunk == 0 ? "a" : chunk == 1 ? "b" : "unknown", number);
            requests[nextId] = id;
            level->spawnObjectFromPeer(id, nextId++);
            break;
        }
        case 1:
            joinNextChunk(*level);
            break;
        case 2:
            level->clear();
            break;
        default:
            level->loadSavedLevel({"a", "b"}, 0, 0, 0);
            break;
        }
        if (level->getPendingObjectRequests().size() > Level::kMaxPendingObjectRequests) {
            std::abort();
        }
        ServerObjectCollection& collection = *Server::getInstance().getCollection();
        collection.flushPending();
        std::set<int32_t> seen;
        for (const ServerObject* object : collection.getObjects()) {
            const auto request = requests.find(object->getRuntimeId());
            if (!seen.insert(object->getRuntimeId()).second || request == requests.end()) {
                std::abort();
            }
            const ObjectId& id = request->second;
            const auto records = kRecords.find(id.chunkName);
            if (records == kRecords.end() || id.number < 0 || id.number >= records->second ||
                !(object->getObjectId() == id)) {
                std::abort();
            }
        }
    }
    level.reset();
    Server::getInstance().clear();
    while (OrphanedChunkLoadThreads::getInstance().size() > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        OrphanedChunkLoadThreads::getInstance().poll();
    }
    return 0;
}
