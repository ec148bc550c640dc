#include "GridLevel.h"

#include "Foundation/Random.h"
#include "Foundation/Timer.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/StatePacket.h"
#include "Presentation/ContentManager.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/ScriptFile.h"
#include "Server/ScriptableObject.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// One input is the payload of a peer's script state, read into a walking scripted object on the physics
// fixture chunk whose script holds one action of each kind. A read that fails must leave the object's
// state as it was; after one that succeeds, the state the object writes must read back to itself. Then
// the object runs a second of frames, which must end with its box at a finite place.

namespace {

class FuzzScripted : public ScriptableObject
{
public:
    FuzzScripted(Level* level, ScriptableObjectData* data) : ScriptableObject(level, 2, data, -1)
    {
        box = new PhysicsBox(level, Vector2(30.0f, 18.0f), Vector2(2.0f, 2.0f), this);
    }
    std::unique_ptr<StatePacket> makeStatePacket() override
    {
        return std::make_unique<StatePacket>(ObjectType::Walker);
    }
};

ScriptFile* loadScript(const std::string& name)
{
    return ScriptFile::fromText(name, "maxspeed, 5\nmovement\nmove, -4, 3\njump, 2, 3\nwait, 0.5\nrecenter\n")
        .release();
}

void destroyScript(ScriptFile* file)
{
    delete file;
}

std::vector<uint8_t> stateOf(const ScriptableObject& object)
{
    NetworkBuffer buffer(64);
    object.writeScriptState(buffer);
    return std::vector<uint8_t>(buffer.getData() + NetworkBuffer::HEADER_SIZE,
                                buffer.getData() + buffer.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 60000) {
        return 0;
    }
    setCurrentTimerManager(&TimerManager::getInstance());
    seedRandom(1);
    ContentManager::getInstance().setScriptLoader({loadScript, destroyScript});
    Server& server = Server::getInstance();
    server.clear();
    GridLevel grid(64, 40);
    buildFixtureChunk(grid);
    ScriptableObjectData record(2, Vector2(30.0f, 18.0f), 0.0f, "fuzz", {});
    auto made = std::make_unique<FuzzScripted>(grid.level(), &record);
    FuzzScripted* object = made.get();
    server.getCollection()->add(std::move(made));
    server.getCollection()->flushPending();
    server.update(1.0f / 60.0f);

    std::vector<uint8_t> bytes{uint8_t(size & 0xFF), uint8_t(size >> 8)};
    bytes.insert(bytes.end(), data, data + size);
    const std::vector<uint8_t> before = stateOf(*object);
    NetworkBuffer buffer(bytes.data(), bytes.size(), false);
    if (object->readScriptState(buffer)) {
        // What was taken is written back in the writer's own form, which reads back to itself.
        const std::vector<uint8_t> after = stateOf(*object);
        std::vector<uint8_t> again{uint8_t(after.size()), 0};
        again.insert(again.end(), after.begin(), after.end());
        NetworkBuffer rewritten(again.data(), again.size(), false);
        if (after.size() > size || !object->readScriptState(rewritten) || stateOf(*object) != after) {
            std::abort();
        }
    } else if (stateOf(*object) != before) {
        std::abort();
    }
    for (int frame = 0; frame < 60; ++frame) {
        server.update(1.0f / 60.0f);
    }
    const Vector2 position = object->getBox()->getPosition();
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
        std::abort();
    }
    server.clear();
    return 0;
}
