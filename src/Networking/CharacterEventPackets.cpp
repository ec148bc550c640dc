/*
 * Turns character and tiktak events into bytes and back, and hands them to the game event
 * receiver. A write puts the base message's part first and then the packet's own fields; the
 * matching read takes them in the same order, as nothing in the bytes names a field. Where a
 * packet has an apply, it passes itself to one GameEventReceiver method through deliverEvent and
 * ignores the time step. Adding, removing or moving a field therefore means changing write and
 * read together, and both peers need the same layout.
 */
#include "Networking/CharacterEventPackets.h"

#include "Networking/NetworkBuffer.h"
#include "Networking/detail/EventDelivery.h"
#include "Networking/detail/FieldIo.h"

void HardLandingPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // The layout follows this list, not the class, where force and tileKind are declared first.
    // One type byte, 8 bytes for position and six 4-byte fields make the 33 bytes.
    writeFields(buffer, position, force, gateLeft, gateRight, gravitySign, runtimeId, tileKind);
}

void HardLandingPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, position, force, gateLeft, gateRight, gravitySign, runtimeId, tileKind);
}

void HardLandingPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleHardLanding);
}

void LandedUponPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, runtimeId, reservedFlag);
}

void LandedUponPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, runtimeId, reservedFlag);
}

void LandedUponPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleLandedUpon);
}

void LaunchedFromTiktakPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, runtimeId, force);
}

void LaunchedFromTiktakPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, runtimeId, force);
}

void LaunchedFromTiktakPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleLaunchedFromTiktak);
}

void MovementPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, runtimeId, airborne, moving);
}

void MovementPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, runtimeId, airborne, moving);
}

void MovementPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleMovement);
}

// Only the dispatch is defined here: write and read are inherited through RuntimeIdPacket, as the
// runtime id is all this event carries.
void JumpedWithBurdenPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleJumpedWithBurden);
}

void BumpedPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, runtimeId, position, force);
}

void BumpedPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, runtimeId, position, force);
}

void BumpedPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleBumped);
}

void HitFinPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, hitterId, force, headed, finId);
}

void HitFinPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, hitterId, force, headed, finId);
}

void HitFinPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleHitFin);
}

void DeathPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // Weight comes after velocity here, while FakeDeathPacket sends its mass before velocity, so
    // the two field lists cannot be exchanged.
    writeFields(buffer, position, velocity, weight, characterIndex);
}

void DeathPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, position, velocity, weight, characterIndex);
}

void DeathPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleDeath);
}

void RespawnPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // The two positions take 16 bytes, the two ids 8, and hostCharacter, keepCamera and the type
    // byte one each: 27. The ids are signed so that -1, no character, survives the trip.
    writeFields(buffer, pimPosition, loxPosition, pim, lox, hostCharacter, keepCamera);
}

void RespawnPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, pimPosition, loxPosition, pim, lox, hostCharacter, keepCamera);
}

void RespawnPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleRespawn);
}

void AwaitingDeathPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleAwaitingDeath);
}

void TikTakPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, y, leftX, rightX, force, landed, sequence);
}

void TikTakPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, y, leftX, rightX, force, landed, sequence);
}

void TikTakPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleTikTak);
}

void TiktakReceivedPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // The same one-byte width as the sequence in TikTakPacket, so the two compare directly; only
    // the values 0 to 255 can be told apart.
    writeFields(buffer, sequence);
}

void TiktakReceivedPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, sequence);
}

void AttemptJumpTikTakPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // Five 4-byte fields after the type byte give 21 bytes. Here y follows both x values, whereas
    // TikTakPacket puts it first.
    writeFields(buffer, runtimeId, leftX, rightX, y, gravitySign);
}

void AttemptJumpTikTakPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, runtimeId, leftX, rightX, y, gravitySign);
}

void AttemptJumpTikTakPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleAttemptJumpTikTak);
}

void FakeDeathPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, runtimeId, position, mass, velocity);
}

void FakeDeathPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, runtimeId, position, mass, velocity);
}

void FakeDeathPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleFakeDeath);
}

std::string RespawnPacket::toString() const
{
    // The ids print as signed numbers, so a respawn with Pim as 12 and no Lox ends in "pim: 12
    // lox: -1".
    return NetworkMessage::toString() + " pim: " + std::to_string(pim) + " lox: " + std::to_string(lox);
}
