/*
 * Carries an inhabitant's size, mode and the fields that mode needs. Size and timer are quantized
 * against fixed ranges, so both machines need equal constants to get the same values back. The
 * setters leave size alone; it is sent in all modes and must be set separately.
 */
#include "Networking/ServerInhabitantPacket.h"

#include "Foundation/Constants.h"
#include "Networking/NetworkBuffer.h"

#include <algorithm>

ServerInhabitantPacket::ServerInhabitantPacket() : ServerStatePacket(ObjectType::Inhabitant)
{
    // The result is dropped; the call makes sure the range is computed by the time a packet
    // exists.
    timerRange();
}

float ServerInhabitantPacket::timerRange()
{
    // Computed once, as the longer of the two longest timers, so one range fits both. For example,
    // 2 seconds with variation 0.5 gives 3 and 4 seconds with 0.25 gives 5, so the range is 5.
    static const float range =
        std::max((INHABITANT_COOLDOWN_TIME_VARIATION + 1.0f) * INHABITANT_COOLDOWN_TIME,
                 (INHABITANT_TIME_BETWEEN_DECISIONS_VARATION + 1.0f) * INHABITANT_TIME_BETWEEN_DECISIONS);
    return range;
}

void ServerInhabitantPacket::setNumbed(const Vector2& position, float timer, const Vector2& movement)
{
    mode = 0;
    this->position = position;
    this->timer = timer;
    this->movement = movement;
}

void ServerInhabitantPacket::setIdle(const Vector2& position, float timer, uint32_t randomSeed)
{
    mode = 1;
    this->position = position;
    this->timer = timer;
    this->randomSeed = randomSeed;
}

void ServerInhabitantPacket::setHopping()
{
    mode = 2;
}

void ServerInhabitantPacket::setAttracted(const Vector2& position)
{
    mode = 3;
    this->position = position;
}

void ServerInhabitantPacket::write(NetworkBuffer& buffer) const
{
    ServerStatePacket::write(buffer);
    writeQuantized(buffer, size, 0.0f, INHABITANT_MAX_SIZE);
    buffer.writeUInt8(mode);
    // Hopping, mode 2, matches none of these tests, so its message ends with the mode byte.
    if (mode == 0 || mode == 1 || mode == 3) {
        buffer.writeVector2(position);
    }
    if (mode == 0 || mode == 1) {
        writeQuantized(buffer, timer, 0.0f, timerRange());
    }
    if (mode == 0) {
        buffer.writeVector2(movement);
    } else if (mode == 1) {
        buffer.writeUInt32(randomSeed);
    }
}

void ServerInhabitantPacket::read(NetworkBuffer& buffer)
{
    ServerStatePacket::read(buffer);
    size = readQuantized(buffer, 0.0f, INHABITANT_MAX_SIZE);
    mode = buffer.readUInt8();
    if (mode == 0 || mode == 1 || mode == 3) {
        position = buffer.readVector2();
    }
    if (mode == 0 || mode == 1) {
        // Must use the range write used, or the timer comes back scaled wrongly.
        timer = readQuantized(buffer, 0.0f, timerRange());
    }
    if (mode == 0) {
        movement = buffer.readVector2();
    } else if (mode == 1) {
        randomSeed = buffer.readUInt32();
    }
}
