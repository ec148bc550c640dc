#pragma once

#include "Networking/NetworkMessage.h"
#include "Networking/ObjectType.h"

#include <cstdint>
#include <string>

// An object's visible state, from its server object to its client object (message type 2). On the
// wire: the type byte, the object type byte and the 32-bit runtime id, then the subclass's fields.
class StatePacket : public NetworkMessage
{
public:
    explicit StatePacket(ObjectType objectType);

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    // Finds the client object by runtime id and hands it the state, unless this machine's server
    // reports the object dead; a missing client object is created from the message.
    void apply(float dt) override;
    // "StateUpdate <object type> id: <runtime id>".
    std::string toString() const override;

    ObjectType objectType;
    uint32_t runtimeId = 0;
};
