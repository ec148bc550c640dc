#pragma once

#include "Foundation/ObjectId.h"
#include "Networking/NetworkMessage.h"
#include "Networking/RuntimeIdPacket.h"

#include <cstdint>
#include <string>

// Objects made, removed, switched on and off. The Server acts on construction and destruction from the
// peer before the client side applies them.

// A new level object (type 5, meant for the peer): levelObject in its network form, createOnPeer,
// runtimeId; 14 bytes plus the chunk name. Applying does nothing: the peer's Server makes the object.
class ConstructionPacket : public NetworkMessage
{
public:
    ConstructionPacket();

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    // "ObjectConstruction id = <runtime id> chunk = <chunk> index = <number>".
    std::string toString() const override;

    ObjectId levelObject;
    uint32_t runtimeId = 0;
    // The object is kept in step with server states: only then does the peer make it.
    bool createOnPeer = false;
};

// An object gone (type 6): its runtime id. Applying removes and deletes its client object.
class DestructionPacket : public RuntimeIdPacket
{
public:
    DestructionPacket() : RuntimeIdPacket(MessageType::ObjectDestruction) {}
    explicit DestructionPacket(uint32_t id) : DestructionPacket() { runtimeId = id; }

    void apply(float dt) override;
    // "ObjectDestruction id = <runtime id>".
    std::string toString() const override;
};

// An object switched on or off (type 45, meant for the peer): runtimeId, enabled.
class ObjectEnabledChangedPacket : public NetworkMessage
{
public:
    ObjectEnabledChangedPacket();
    ObjectEnabledChangedPacket(uint32_t id, bool enabled);

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    void apply(float dt) override;
    // "ObjectEnabled id = <runtime id> enabled" (or " disabled").
    std::string toString() const override;

    uint32_t runtimeId = 0;
    bool enabled = false;
};
