#pragma once

#include "Foundation/Vector2.h"
#include "Networking/NetworkMessage.h"

#include <cstdint>

class SFXSystem;

// Sound messages (type 8): the server side's request for a sound effect, made by the sound effect
// factory. On the wire the type byte, then the 32-bit sound index; the message factory rebuilds the
// type as a StandardSoundPacket.
class SoundPacket : public NetworkMessage
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;

    // Index into the table of 48 sound effects; the player ignores one outside it.
    uint32_t sound = 0;

protected:
    SoundPacket() : NetworkMessage(MessageType::PlaySound) {}
};

// The sound index, hasParameter, parameter, position: 18 bytes in all.
class StandardSoundPacket : public SoundPacket
{
public:
    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    // Plays the sound at the position, with the parameter when there is one, through the installed
    // sound effects, which play only near the camera and ignore an index outside their table.
    void apply(float dt) override;

    // The sound effects system sound messages play through: the client world's, installed when it is
    // made. Null (the start) plays nothing, logged once. It must outlive its installation.
    static void setSoundEffects(SFXSystem* effects);

    bool hasParameter = false;
    // The sound's parameter, 0..1.
    float parameter = 0.0f;
    // Where the sound comes from.
    Vector2 position;
};

// Sets a parameter of every playing music event from effect (type 9): musicKind (32-bit), effect
// (one byte). Each machine makes its own, so the factory never rebuilds it.
class MusicEffectPacket : public NetworkMessage
{
public:
    MusicEffectPacket() : NetworkMessage(MessageType::ApplyMusicEffect) {}

    void write(NetworkBuffer& buffer) const override;
    void read(NetworkBuffer& buffer) override;
    // Hands effect to the sound manager when musicKind is 0; any other kind changes no music.
    void apply(float dt) override;

    void setEffect(uint8_t value) { effect = value; }

    int32_t musicKind = 0;
    uint8_t effect = 0;
};
