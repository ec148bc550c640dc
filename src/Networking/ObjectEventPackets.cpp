/*
 * Carries world events between the machines: write puts a packet's fields behind the base's type
 * byte, read takes them back, and apply names the GameEventReceiver method that handles the packet
 * and leaves the delivery to deliverEvent. Fields have no tags on the wire, so each write and read
 * pair must list them in the same order and widths. Flag bytes are checked on reading, and a
 * combination that write cannot produce marks the buffer failed.
 */
#include "Networking/ObjectEventPackets.h"

#include "Foundation/Constants.h"
#include "Networking/ByteEncoding.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/detail/EventDelivery.h"
#include "Networking/detail/FieldIo.h"

void HugeCrawlerPoppedPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleHugeCrawlerPopped);
}

void MachineDestroyedPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, x, group);
}

void MachineDestroyedPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, x, group);
}

void MachineDestroyedPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleMachineDestroyed);
}

void DancePacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleDance);
}

void SpawnBubblePacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, spawnerId, leakId);
}

void SpawnBubblePacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, spawnerId, leakId);
}

void SpawnBubblePacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleSpawnBubble);
}

void PopBubblePacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handlePopBubble);
}

void CrowAttackMessage::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, runtimeId, bobOffset, home);
}

void CrowAttackMessage::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, runtimeId, bobOffset, home);
}

void CrowAttackMessage::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleCrowAttack);
}

void TrailPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // Bit 0 tells whether a position follows, bits 1 to 3 stand for characters 0 to 2. Character 1
    // with a position gives 0x05; an index outside 0 to 2 sets no character bit.
    buffer.writeUInt8(packBools(hasPosition, characterIndex == 0, characterIndex == 1, characterIndex == 2));
    if (hasPosition) {
        buffer.writeVector2(position);
    }
}

void TrailPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    const uint8_t flags = buffer.readUInt8();
    const uint8_t characterBits = flags & 0x0E;
    // The upper four bits are never written, and at most one character bit may be set. Clearing
    // the lowest set bit leaves something only when there were two: 0x06 & 0x05 is 0x04 and fails,
    // 0x04 & 0x03 is 0 and passes. The return comes before the packet's own fields are touched.
    if ((flags & 0xF0) != 0 || (characterBits & (characterBits - 1)) != 0) {
        buffer.markFailed();
        return;
    }
    bool first = false;
    bool second = false;
    bool third = false;
    unpackBools(flags, hasPosition, first, second, third);
    // No character bit reads back as 4, whatever index outside 0 to 2 the sender held.
    characterIndex = first ? 0 : second ? 1 : third ? 2 : 4;
    // The position is on the wire only when flagged; reading it regardless would consume bytes
    // that are not this packet's.
    position = hasPosition ? buffer.readVector2() : Vector2();
}

void TrailPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleTrail);
}

// With hasPosition false, write sends the flag byte alone and leaves the position out.
void TrailPacket::setCharacterOnly(int32_t index)
{
    characterIndex = index;
    position = Vector2();
    hasPosition = false;
}

void TrailPacket::setCharacterAndPosition(int32_t index, const Vector2& value)
{
    characterIndex = index;
    position = value;
    hasPosition = true;
}

void EnemyDeathPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, uint8_t(diamondMultiplier), position, soulAnchor, velocity, soulPosition, mass, id);
    // Seven flags fill bits 0 to 6. The size takes the first two, and any size other than 0 or 1
    // sets neither: size 1 with only walker set gives 0x06.
    buffer.writeUInt8(packBools(sizeKind == 0, sizeKind == 1, walker, releaseDiamonds, rememberRemoval,
                                showDeathEffect, finalBoss));
}

void EnemyDeathPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    uint8_t multiplier = 0;
    readFields(buffer, multiplier, position, soulAnchor, velocity, soulPosition, mass, id);
    // The byte is turned back into a signed number: -1 travels as 255 and is -1 again here.
    diamondMultiplier = int8_t(multiplier);
    const uint8_t flags = buffer.readUInt8();
    // Bit 7 is never written, and bits 0 and 1 together would claim two sizes at once. The fields
    // read above are already overwritten by then, so the buffer's failed flag must be checked
    // before the packet is used.
    if ((flags & 0x80) != 0 || (flags & 0x03) == 0x03) {
        buffer.markFailed();
        return;
    }
    bool smallest = false;
    bool middle = false;
    unpackBools(flags, smallest, middle, walker, releaseDiamonds, rememberRemoval, showDeathEffect,
                finalBoss);
    sizeKind = smallest ? 0 : middle ? 1 : 2;
}

void EnemyDeathPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleEnemyDeath);
}

std::string EnemyDeathPacket::toString() const
{
    return NetworkMessage::toString() + " id: " + std::to_string(id);
}

// The attenuation starts from the constant but is also sent, so the peer uses the sender's value
// and not its own.
CameraShakePacket::CameraShakePacket(float strength)
    : NetworkMessage(MessageType::CameraShake), strength(strength), attenuation(CAMERA_SHAKE_ATTENUATION)
{
}

void CameraShakePacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, name, strength, duration, attenuation);
}

void CameraShakePacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, name, strength, duration, attenuation);
}

void CameraShakePacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleCameraShake);
}

void FinDeathPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // Only the low byte of the reason travels, so values from 0 to 255 arrive unchanged.
    writeFields(buffer, uint8_t(reason), id, position, mass, size);
}

void FinDeathPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    uint8_t reasonByte = 0;
    readFields(buffer, reasonByte, id, position, mass, size);
    reason = reasonByte;
}

void FinDeathPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleFinDeath);
}

std::string FinDeathPacket::toString() const
{
    return NetworkMessage::toString() + " id: " + std::to_string(id) + " reason: " + std::to_string(reason);
}
