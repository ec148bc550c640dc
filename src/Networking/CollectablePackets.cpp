/*
 * Packs diamond, totem and final sequence events into bytes, unpacks them on the other side and
 * delivers each to its GameEventReceiver method. The base message's part goes first in both
 * directions, and each read repeats the field order of its write. Values are taken as they arrive,
 * so checking their range is left to the handlers.
 */
#include "Networking/CollectablePackets.h"

#include "Networking/NetworkBuffer.h"
#include "Networking/detail/EventDelivery.h"
#include "Networking/detail/FieldIo.h"

void CollectedDiamondRainPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, collectorId, firstId);
}

void CollectedDiamondRainPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, collectorId, firstId);
}

void CollectedDiamondRainPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleCollectedDiamondRain);
}

void CollectedSecretDiamondPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // The theme's length varies, so where position starts depends on it: the theme has to be read
    // in full before position can be found.
    writeFields(buffer, theme, position);
}

void CollectedSecretDiamondPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, theme, position);
}

void CollectedSecretDiamondPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleCollectedSecretDiamond);
}

void TotemScorePacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    // Five 4-byte fields and the type byte make 21 bytes; levelNumber is signed so that -1, no
    // level, arrives unchanged.
    writeFields(buffer, scoreKeeperId, done, total, danceStep, levelNumber);
}

void TotemScorePacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, scoreKeeperId, done, total, danceStep, levelNumber);
}

void TotemScorePacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleTotemScore);
}

void DiamondCollectedPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, startId, amount);
}

void DiamondCollectedPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, startId, amount);
}

void DiamondCollectedPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleDiamondCollected);
}

void StartFinalSequencePacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleStartFinalSequence);
}

std::string DiamondCollectedPacket::toString() const
{
    return NetworkMessage::toString() + " startId: " + std::to_string(startId) +
           " amount: " + std::to_string(amount);
}
