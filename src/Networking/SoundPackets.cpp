#include "Networking/SoundPackets.h"

#include "Networking/NetworkBuffer.h"
#include "Networking/detail/FieldIo.h"
#include "Networking/detail/LogOnce.h"

namespace {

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
    writeFields(buffer, hasParameter, parameter, position);
}

void StandardSoundPacket::read(NetworkBuffer& buffer)
{
    SoundPacket::read(buffer);
    readFields(buffer, hasParameter, parameter, position);
}

void StandardSoundPacket::apply(float)
{
    noSoundEffects.write();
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
    if (musicKind == 0) {
        noMusic.write();
    }
}
