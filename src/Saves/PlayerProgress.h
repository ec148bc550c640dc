#pragma once

#include "Saves/LevelProgress.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BinaryFile;
class LevelList;
class NetworkBuffer;
struct PlayerProfile;

// One player's progress through the levels: a record per level of the catalogue, keyed by level name in
// byte order, and the save file "<profile>.sav" it is kept in (the user data folder, copied to the cloud).
// The save manager owns every progress. Main thread only.
class PlayerProgress
{
public:
    // Capacity of the buffer of the network copy.
    static constexpr uint16_t kPacketCapacity = 32767;
    // The smallest save file record (a name's length and six values) is 16 bytes; a count of more
    // records than the bytes left / 15 is refused.
    static constexpr uint32_t kMinimumRecordBytes = 15;
    // The largest save file read: the cloud's quota, past which no save was ever stored. A save of
    // every level of a catalogue takes a few hundred bytes; a larger file is damaged and is not read.
    static constexpr size_t kMaxSaveBytes = 1024 * 1024;

    PlayerProgress(PlayerProfile* profile, const LevelList& levels);

    // Fresh or loaded: remote and guest profiles (and DEBUGGING_RESET_SAVEGAMES) get fresh records;
    // otherwise the save file is loaded when the local file or (unless DEBUGGING_NO_STEAM_BUILD) the
    // cloud copy exists.
    static std::unique_ptr<PlayerProgress> create(PlayerProfile* profile, const LevelList& levels);
    // The progress of the profile's save file: the cloud copy (unless DEBUGGING_NO_STEAM_BUILD) and,
    // when it is missing or refused, the local file. A file that reads without failure keeps its
    // records and gets fresh ones for missing levels; a refused one is logged and kept apart, the
    // cloud copy as "<name>.sav.cloud.bak", the local file as "<name>.sav.bak". When neither reads,
    // the player gets fresh records.
    static std::unique_ptr<PlayerProgress> load(PlayerProfile* profile, const LevelList& levels);
    static std::unique_ptr<PlayerProgress> createDefault(PlayerProfile* profile, const LevelList& levels);

    // Replaces the records by fresh ones: every level locked but the first normal one.
    void reset();
    // Replaces the records by ones with every level unlocked (normal levels with last 1000).
    void unlockAll();
    // Reads a save file's content over the records: false, leaving the records as they were, when a
    // read failed or the count is 0 or does not fit the bytes. Bytes after the last record (the zero
    // byte older builds added to the cloud copy) are not read.
    bool readSaveFile(BaseFile& file, size_t fileSize);
    // readSaveFile over the whole of bytes.
    bool readSaveBytes(std::vector<uint8_t> bytes);
    // Writes the save file and, once it is complete on disk, copies it into the cloud. False when
    // nothing was written (a remote or guest profile, no user data folder) or the write or the copy
    // failed; the old files are then kept.
    bool save() const;
    // Writes the save file into localFile (a file being written over the local save), finishes it and,
    // when that succeeded, stores the same bytes in the cloud.
    bool save(BinaryFile& localFile) const;
    void write(BaseFile& file) const;

    // The record of a level; null for a name without one (an unknown level).
    LevelProgress* getLevel(const std::string& name);
    const LevelProgress* getLevel(const std::string& name) const;
    bool hasLevel(const std::string& name) const { return getLevel(name) != nullptr; }
    bool hasAllLevels() const;
    // The completion rule for the level of that overall number; an unknown number changes nothing.
    void completeLevel(int32_t number, int32_t collected, int32_t encountered);
    void setSecretDiamondCollected(const std::string& name);
    // The record's values; false and 0 for a name without a record.
    bool isLevelUnlocked(const std::string& name) const;
    bool isLevelCompleted(const std::string& name) const;
    int32_t getLevelBest(const std::string& name) const;
    int32_t getLevelLast(const std::string& name) const;
    bool isSecretDiamondCollected(const std::string& name) const;
    // The sum of best over every record (the leaderboard score).
    int64_t getTotalBest() const;

    // The network copy of the records the catalogue lists; the caller owns it.
    std::unique_ptr<NetworkBuffer> makePacket() const;
    // Puts a peer's network copy into the records; a count the payload cannot hold is refused whole
    // and records of numbers outside the catalogue are skipped. False when the copy was refused or cut.
    bool readPacket(NetworkBuffer& buffer);

    // "<name>.sav": the profile name as UTF-8, every byte other than a letter or digit written as "_"
    // and two lower-case hex digits ("_" for the empty name), so every name gives its own bare file name.
    static std::string getSaveFileName(const PlayerProfile& profile);

    PlayerProfile* getProfile() const { return profile; }
    const std::map<std::string, LevelProgress>& getRecords() const { return records; }

private:
    void addFreshRecords();
    // Remote and guest players have no save file.
    static bool savesToFile(const PlayerProfile* profile);

    PlayerProfile* profile;
    const LevelList& levels;
    std::map<std::string, LevelProgress> records;
};
