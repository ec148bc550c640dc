/*
 * Converts the messages about objects being made, removed and switched on or off to bytes and
 * back, and applies the last two kinds. Each write and its read begin with the NetworkMessage part
 * and then go through the same fields in the same order. A removal is applied directly to the
 * ClientObjectStore, while an enabled change is passed on to a GameEventReceiver handler.
 */
#include "Networking/ObjectLifecyclePackets.h"

#include "Networking/ClientObjectStore.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectIdNetwork.h"
#include "Networking/detail/EventDelivery.h"
#include "Networking/detail/FieldIo.h"

ConstructionPacket::ConstructionPacket() : NetworkMessage(MessageType::ObjectConstruction)
{
    setForLocalClient(false);
}

void ConstructionPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeObjectId(buffer, levelObject);
    writeFields(buffer, createOnPeer, runtimeId);
}

void ConstructionPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    levelObject = readObjectId(buffer);
    readFields(buffer, createOnPeer, runtimeId);
}

std::string ConstructionPacket::toString() const
{
    return NetworkMessage::toString() + " id = " + std::to_string(runtimeId) +
           " chunk = " + levelObject.chunkName + " index = " + std::to_string(levelObject.number);
}

void DestructionPacket::apply(float)
{
    // Without a store there is nothing to remove from, and the message has no effect.
    if (ClientObjectStore* store = ClientObjectStore::get()) {
        store->removeObject(runtimeId);
    }
}

std::string DestructionPacket::toString() const
{
    return NetworkMessage::toString() + " id = " + std::to_string(runtimeId);
}

ObjectEnabledChangedPacket::ObjectEnabledChangedPacket() : NetworkMessage(MessageType::ObjectEnabled)
{
    setForLocalClient(false);
}

// Delegating sets the message type and the local-client flag first, so that both constructors
// share one setup.
ObjectEnabledChangedPacket::ObjectEnabledChangedPacket(uint32_t id, bool enabled)
    : ObjectEnabledChangedPacket()
{
    runtimeId = id;
    // The parameter hides the field of the same name; without this-> the assignment would leave
    // the field false.
    this->enabled = enabled;
}

void ObjectEnabledChangedPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, runtimeId, enabled);
}

void ObjectEnabledChangedPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, runtimeId, enabled);
}

void ObjectEnabledChangedPacket::apply(float)
{
    deliverEvent(*this, &GameEventReceiver::handleObjectEnabledChanged);
}

std::string ObjectEnabledChangedPacket::toString() const
{
    return NetworkMessage::toString() + " id = " + std::to_string(runtimeId) +
           (enabled ? " enabled" : " disabled");
}
