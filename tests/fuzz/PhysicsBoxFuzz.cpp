#include "BoxTestObjects.h"
#include "GridLevel.h"

#include "Foundation/Random.h"
#include "Foundation/Timer.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// One input: a tiktak message as received (its two-byte header, type byte and fields, 21 bytes), then
// records of 23 bytes, each a box on the fixture chunk: column, row, flags (bounce, passer class,
// immovable), then five raw floats, width, height, mass, x and y velocity. The sizes are brought into
// 0.05 .. 8 cells; masses and velocities are taken as they come, not-a-number and infinities
// included. The boxes join the world, the message is applied, and the world runs 60 frames: every
// frame must end, and every box's centre must stay finite.

namespace {

constexpr size_t kMessageSize = 21;
constexpr size_t kRecordSize = 23;
constexpr size_t kMostBoxes = 32;

float floatAt(const uint8_t* bytes)
{
    float value = 0.0f;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

float boundedSize(float raw)
{
    const float magnitude = std::fabs(raw);
    return 0.05f + (std::isfinite(magnitude) ? std::fmod(magnitude, 7.95f) : 1.0f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setCurrentTimerManager(&TimerManager::getInstance());
    seedRandom(1);
    Server& server = Server::getInstance();
    server.clear();
    GridLevel grid(64, 40);
    buildFixtureChunk(grid);
    const size_t messageBytes = size < kMessageSize ? size : kMessageSize;
    // The boxes by runtime id: a box driven out of the level's bounds leaves the world (and is freed)
    // during an update, so each frame looks every box up again.
    std::vector<int32_t> boxes;
    for (size_t at = messageBytes; at + kRecordSize <= size && boxes.size() < kMostBoxes; at += kRecordSize) {
        const uint8_t* record = data + at;
        const Vector2 centre(1.0f + float(record[0] % 62) + 0.5f, 1.0f + float(record[1] % 38) + 0.5f);
        const Vector2 boxSize(boundedSize(floatAt(record + 3)), boundedSize(floatAt(record + 7)));
        BoxObject* box = addToWorld(std::make_unique<BoxObject>(grid.level(), centre, boxSize));
        box->answers = (record[2] & 0x80) != 0;
        PhysicsBox& physics = box->physics();
        physics.setBounce(float(record[2] & 3) * 0.5f);
        physics.setPasserClass((record[2] >> 2) & 7);
        physics.setImmovable((record[2] & 0x20) != 0);
        physics.setMass(floatAt(record + 11));
        physics.setVelocity(Vector2(floatAt(record + 15), floatAt(record + 19)));
        boxes.push_back(box->getRuntimeId());
    }
    NetworkBuffer received(data, messageBytes, false);
    TikTakPacket message;
    message.read(received);
    if (!received.hasFailed()) {
        PhysicsBox::launchFromTikTak(message.y, message.leftX, message.rightX, message.force, message.landed);
    }
    for (int frame = 0; frame < 60; ++frame) {
        server.update(1.0f / 60.0f);
        server.clearOutgoingMessages();
        for (int32_t id : boxes) {
            ServerObject* box = server.findObject(id);
            if (box == nullptr) {
                continue;
            }
            const Vector2 centre = box->getBox()->getPosition();
            if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) {
                std::abort();
            }
        }
    }
    server.clear();
    return 0;
}
