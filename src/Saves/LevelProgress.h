#pragma once

#include <cstdint>
#include <string>

class BaseFile;
class LevelList;
class NetworkBuffer;

// One player's progress in one level: a plain record, one per level of the catalogue and player.
struct LevelProgress
{
    // The flag bits of the network copy; the upper four bits are zero.
    static constexpr uint8_t kUnlockedBit = 0x01;
    static constexpr uint8_t kCompletedBit = 0x02;
    static constexpr uint8_t kSinglePlayerBit = 0x04;
    static constexpr uint8_t kSecretDiamondBit = 0x08;
    // The bytes of a network record: number, flags, best, last.
    static constexpr uint32_t kNetworkSize = 13;

    std::string name;
    bool unlocked = false;
    bool completed = false;
    // The most recent completion was played in single-player mode.
    bool completedSinglePlayer = false;
    // The most diamonds collected in any completion, and those met in the most recent one.
    int32_t best = 0;
    int32_t last = 0;
    bool secretDiamondCollected = false;

    // One save file record: the name as a string, three flag bytes, best, last, the diamond byte. A
    // failed read leaves the file failed and the record partly default.
    static LevelProgress read(BaseFile& file);
    void write(BaseFile& file) const;

    uint8_t getFlags() const;
    void setFlags(uint8_t flags);
    // One network record under the level's overall number. A number the catalogue does not hold gives
    // a record named "" (an unknown level).
    static LevelProgress readNetwork(NetworkBuffer& buffer, const LevelList& levels);
    void writeNetwork(NetworkBuffer& buffer, const LevelList& levels) const;
};
