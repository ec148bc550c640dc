/*
 * Converts a level's progress record to and from two binary forms. The save file form identifies
 * the level by name and stores each flag separately; the network form replaces the name with the
 * level's overall number and packs the flags into one byte. Neither form carries field tags, so
 * each reader must take the fields in exactly the order its writer puts them.
 */
#include "Saves/LevelProgress.h"

#include "Foundation/BaseFile.h"
#include "Networking/NetworkBuffer.h"
#include "Saves/LevelList.h"

LevelProgress LevelProgress::read(BaseFile& file)
{
    LevelProgress record;
    record.name = file.readString();
    record.unlocked = file.readBool();
    record.completed = file.readBool();
    record.completedSinglePlayer = file.readBool();
    record.best = file.readInt();
    record.last = file.readInt();
    record.secretDiamondCollected = file.readBool();
    return record;
}

void LevelProgress::write(BaseFile& file) const
{
    file.writeString(name);
    file.writeBool(unlocked);
    file.writeBool(completed);
    file.writeBool(completedSinglePlayer);
    file.writeInt(best);
    file.writeInt(last);
    file.writeBool(secretDiamondCollected);
}

// Unlocked with the secret diamond collected gives 0x01 | 0x08 = 0x09.
uint8_t LevelProgress::getFlags() const
{
    return static_cast<uint8_t>((unlocked ? kUnlockedBit : 0) | (completed ? kCompletedBit : 0) |
                                (completedSinglePlayer ? kSinglePlayerBit : 0) |
                                (secretDiamondCollected ? kSecretDiamondBit : 0));
}

// Overwrites all four flags, clearing those whose bit is absent; the upper four bits are ignored.
void LevelProgress::setFlags(uint8_t flags)
{
    unlocked = (flags & kUnlockedBit) != 0;
    completed = (flags & kCompletedBit) != 0;
    completedSinglePlayer = (flags & kSinglePlayerBit) != 0;
    secretDiamondCollected = (flags & kSecretDiamondBit) != 0;
}

LevelProgress LevelProgress::readNetwork(NetworkBuffer& buffer, const LevelList& levels)
{
    LevelProgress record;
    int32_t number = static_cast<int32_t>(buffer.readUInt32());
    record.setFlags(buffer.readUInt8());
    record.best = static_cast<int32_t>(buffer.readUInt32());
    record.last = static_cast<int32_t>(buffer.readUInt32());
    int32_t kind = 0;
    int32_t index = 0;
    // The number means the same level only if both ends hold the same lists, because secret
    // numbers start after the normal count.
    levels.splitLevelNumber(number, kind, index);
    record.name = levels.getLevelName(kind, index);
    return record;
}

void LevelProgress::writeNetwork(NetworkBuffer& buffer, const LevelList& levels) const
{
    // A name in neither list gets index -1 and is therefore sent as number 0, which readNetwork
    // turns into an empty name.
    int32_t kind = levels.getLevelKind(name);
    buffer.writeUInt32(static_cast<uint32_t>(levels.getLevelNumber(kind, levels.getLevelIndex(name))));
    buffer.writeUInt8(getFlags());
    buffer.writeUInt32(static_cast<uint32_t>(best));
    buffer.writeUInt32(static_cast<uint32_t>(last));
}
