#pragma once

#include "Foundation/Vector2.h"
#include "Networking/MessageMemory.h"
#include "Networking/StatePacket.h"

#include <cstdint>
#include <string>

// View states of machine parts. Each machine makes them for its own client side only; the bytes are
// defined all the same.

// modelName, cellCentre, cellSize, theme.
class MachinePartPacket : public StatePacket
{
public:
    explicit MachinePartPacket(ObjectType objectType) : StatePacket(objectType) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // Texts in the message's own memory: every machine part makes its message every frame.
    MessageString modelName;
    // Centre of the part's cell rectangle.
    Vector2 cellCentre;
    // Width and height in cells.
    Vector2 cellSize;
    MessageString theme;
};

// The part's fields, then reservedFloat, smokeOffset, smokeParticleAmount, smokeEnabled,
// smokeSpawnRange, groupValveFullyPressed.
class MachinePacket : public MachinePartPacket
{
public:
    MachinePacket() : MachinePartPacket(ObjectType::Machine) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // Always 0.
    float reservedFloat = 0.0f;
    uint8_t smokeEnabled = 0;
    int32_t smokeParticleAmount = 0;
    Vector2 smokeOffset;
    float smokeSpawnRange = 0.0f;
    uint8_t groupValveFullyPressed = 0;
};

// The part's fields, then pressed.
class ValvePacket : public MachinePartPacket
{
public:
    ValvePacket() : MachinePartPacket(ObjectType::Valve) {}
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // The pressed amount is above 0.
    bool pressed = false;
};
