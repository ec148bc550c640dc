/*
 * Condenses the running simulation into texts that can be compared between runs. digestSimulation
 * appends everything to one byte list and hashes it once at the end, so the order of the objects
 * counts as much as their values. listSimulationObjects walks the same collection in the same
 * order but writes readable lines. Neither keeps anything between calls.
 */
#include "Server/SimulationDigest.h"

#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectFactory.h"

#include "Networking/NetworkBuffer.h"
#include "Networking/ServerStatePacket.h"

#include "Presentation/LevelServices.h"

#include "Foundation/Random.h"
#include "Foundation/Sha1.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Room for the longest server state an object writes.
constexpr uint32_t kStateBufferBytes = 1024;

void put(std::vector<uint8_t>& bytes, uint32_t value)
{
    // Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void putFloat(std::vector<uint8_t>& bytes, float value)
{
    uint32_t bits = 0;
    // Copies the bits without rounding, so 0.0 and −0.0 count as different.
    std::memcpy(&bits, &value, sizeof bits);
    put(bytes, bits);
}

void putObject(std::vector<uint8_t>& bytes, ServerObject& object)
{
    put(bytes, static_cast<uint32_t>(object.getRuntimeId()));
    put(bytes, static_cast<uint32_t>(object.getObjectType()));
    // An object without a box still adds four words, taken from these default values, so the
    // layout stays the same.
    Vector2 position;
    Vector2 velocity;
    if (const PhysicsBox* box = object.getBox()) {
        position = box->getPosition();
        velocity = box->getVelocity();
    }
    for (float value : {position.x, position.y, velocity.x, velocity.y}) {
        putFloat(bytes, value);
    }
    uint32_t length = 0;
    NetworkBuffer buffer(kStateBufferBytes);
    if (std::unique_ptr<ServerStatePacket> state = object.makeServerStatePacket()) {
        state->write(buffer);
        // A failed write counts as length 0, the same as having no state packet. The length goes
        // in ahead of the bytes, which keeps the end of one object's state distinct from the start
        // of the next object.
        length = buffer.hasFailed() ? 0 : buffer.size();
    }
    put(bytes, length);
    bytes.insert(bytes.end(), buffer.getData(), buffer.getData() + length);
}

} // namespace

std::string digestSimulation(uint32_t frame)
{
    std::vector<uint8_t> bytes;
    put(bytes, frame);
    put(bytes, getRandomState());
    const ServerObjectFactory* factory = Server::getInstance().getFactory();
    if (factory != nullptr) {
        const std::vector<ServerObject*>& objects = factory->getObjectList();
        put(bytes, static_cast<uint32_t>(objects.size()));
        for (ServerObject* object : objects) {
            putObject(bytes, *object);
        }
    } else {
        // A missing factory hashes like an empty collection.
        put(bytes, 0);
    }
    Sha1::Digest digest;
    Sha1::digest(bytes.data(), bytes.size(), digest);
    char text[Sha1::kHexLength + 1];
    Sha1::toHex(digest, text);
    return text;
}

std::string listSimulationObjects()
{
    std::string text;
    const ServerObjectFactory* factory = Server::getInstance().getFactory();
    if (factory == nullptr) {
        return text;
    }
    for (const ServerObject* object : factory->getObjectList()) {
        const ObjectId id = object->getObjectId();
        const std::string runtimeId = std::to_string(object->getRuntimeId());
        const std::string type = std::to_string(static_cast<int32_t>(object->getObjectType()));
        text += "object " + runtimeId + " " + type + " " +
                (id.valid ? id.chunkName + " " + std::to_string(id.number) : std::string("none")) + "\n";
        // The side is read from the level, not from the box, whose cached region the listing leaves be.
        if (const PhysicsBox* box = object->getBox(); box != nullptr && box->getLevel() != nullptr) {
            const Vector2 position = box->getPosition();
            // Kind 0 alone gives -1; any other kind gives +1.
            const bool mirrored =
                getLevelServices().getTileKindAt(*box->getLevel(), position.x, position.y) == 0;
            // std::to_string writes six decimals, so smaller differences show in the digest but
            // not here.
            text += "place " + runtimeId + " " + type + " " + std::to_string(position.x) + " " +
                    std::to_string(position.y) + " gravity " + (mirrored ? "-1" : "+1") + "\n";
        }
    }
    return text;
}
