/*
 * Carries sound and music requests over the wire and plays them on arrival. Each write and its
 * read go through the base class first and then the same fields in the same order, so the two must
 * change together. The apply methods pass the values on to the sound effects or the sound manager,
 * and do no more than log when that target is null.
 */
#include "Networking/SoundPackets.h"

#include "Application/SFXSystem.h"
#include "Application/SoundManager.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/detail/FieldIo.h"
#include "Networking/detail/LogOnce.h"

#include <optional>

namespace {

// Shared by every StandardSoundPacket and looked up in apply, so a message read before the system
// is installed still plays if applied afterwards.
SFXSystem* soundEffects = nullptr;
LogOnce noSoundEffects("No sound effects system: sound messages play nothing");
LogOnce noMusic("No sound manager: music effect messages change no music");

} // namespace

void SoundPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    buffer.writeUInt32(sound);
}

void SoundPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    sound = buffer.readUInt32();
}

void StandardSoundPacket::write(NetworkBuffer& buffer) const
{
    SoundPacket::write(buffer);
    // The parameter is sent even when hasParameter is false, which keeps the length fixed: 1 type
    // + 4 sound + 1 flag + 4 parameter + 8 position = 18 bytes.
    writeFields(buffer, hasParameter, parameter, position);
}

void StandardSoundPacket::read(NetworkBuffer& buffer)
{
    SoundPacket::read(buffer);
    readFields(buffer, hasParameter, parameter, position);
}

void StandardSoundPacket::apply(float)
{
    if (soundEffects == nullptr) {
        noSoundEffects.write();
        return;
    }
    // An index beyond the 32-bit signed range arrives negative and is ignored like any other outside
    // the table.
    soundEffects->playForPacket(int(sound), position,
                                hasParameter ? std::optional<float>(parameter) : std::nullopt);
}

void StandardSoundPacket::setSoundEffects(SFXSystem* effects)
{
    soundEffects = effects;
}

void MusicEffectPacket::write(NetworkBuffer& buffer) const
{
    NetworkMessage::write(buffer);
    writeFields(buffer, musicKind, effect);
}

void MusicEffectPacket::read(NetworkBuffer& buffer)
{
    NetworkMessage::read(buffer);
    readFields(buffer, musicKind, effect);
}

void MusicEffectPacket::apply(float)
{
    if (musicKind != 0) {
        return;
    }
    SoundManager* manager = getSoundManager();
    if (manager == nullptr) {
        noMusic.write();
        return;
    }
    // Effect 0 is a character's spawn, which brings the music's life back; any other its death.
    manager->setDeathModifiers(effect != 0);
}
