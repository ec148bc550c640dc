/*
 * Checks how a player's progress is stored and read back, as a local file and as a cloud copy of
 * the same bytes. A save is an integer that reading ignores, a record count, and the records in
 * name order. The tests write real saves, damage them or interrupt the writing, then load again to
 * see which copy was used and what was kept as a backup. Loading also depends on global debug
 * switches, which some tests set and the fixture puts back.
 */
#include "Saves/PlayerProgress.h"

#include "SavesFixture.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/Constants.h"
#include "Foundation/PlayerProfile.h"
#include "Saves/LevelList.h"

#include "core/PFileStream.h"
#include "steam/Steam.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The CPU time this thread has used: unlike the wall clock, a busy machine does not stretch it.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The tests complete levels by number: 1 and 2 are w1_1.txt and w1_2.txt, and 3 is the secret
// s_1.txt.
class SaveFileTest : public SavesTest::SavesFixture
{
protected:
    void SetUp() override
    {
        SavesFixture::SetUp();
        writeCatalogue({"w1_1.txt", "w1_2.txt"}, {"s_1.txt"});
        levels = std::make_unique<LevelList>("test_list");
    }
    // The switches are globals that outlive a test. Setting them here, and not at the end of the
    // tests that change them, also covers a test that stops early at an ASSERT.
    void TearDown() override
    {
        DEBUGGING_NO_STEAM_BUILD = false;
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
        DEBUGGING_RESET_SAVEGAMES = false;
        DEBUGGING_GUEST_ACCOUNTS_UNLOCK_EVERYTHING = false;
        DEBUGGING_ALL_ACCOUNTS_UNLOCK_EVERYTHING = false;
        SavesFixture::TearDown();
    }

    // A failed assertion in here ends this helper but not the calling test, which goes on without
    // the new cloud content.
    void putInCloud(const std::string& name, const Bytes& bytes)
    {
        ASSERT_TRUE(
            SteamRemoteStorage()->FileWrite(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    // A file whose name starts with .write- belongs to a cloud write that has not been completed.
    // rfind with position 0 matches at the start of the name only.
    std::vector<std::string> unfinishedCloudWrites() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(cloudFolder())) {
            if (entry.path().filename().string().rfind(".write-", 0) == 0) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    std::vector<std::string> temporaryFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(userFolder())) {
            if (entry.path().extension() == ".tmp") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    PlayerProfile player{PlayerProfileType::LocalPlayer, L"Player", L"Player"};
    std::unique_ptr<LevelList> levels;
};

TEST_F(SaveFileTest, GoldenBytesOfAFreshProgressInNameOrder)
{
    auto progress = PlayerProgress::createDefault(&player, *levels);
    ASSERT_TRUE(progress->save());
    Bytes golden = SavesTest::readHexFixture("three_levels.hex");
    // A record takes 16 bytes plus its name: 4 for the name's length, 3 flag bytes, 4 each for
    // best and last, and 1 for the secret diamond. With names of 7, 8 and 8 characters the save is
    // 8 + 23 + 48 = 79 bytes.
    ASSERT_EQ(golden.size(), 8u + (16 + 7) + 2 * (16 + 8));
    EXPECT_EQ(userFile("Player.sav"), golden);
    // The cloud holds the same bytes, not one more.
    EXPECT_EQ(cloudFile("Player.sav"), golden);
    Bytes record = SavesTest::readHexFixture("fresh_w1_1_record.hex");
    ASSERT_EQ(record.size(), 24u);
    EXPECT_TRUE(std::search(golden.begin(), golden.end(), record.begin(), record.end()) != golden.end());
}

TEST_F(SaveFileTest, RoundTripKeepsRecordsAndAnExtraOneFromTheCloudAndTheLocalFile)
{
    auto progress = PlayerProgress::createDefault(&player, *levels);
    progress->completeLevel(1, 3, 4);
    progress->completeLevel(3, 1, 2);
    progress->setSecretDiamondCollected("s_1.txt");
    ASSERT_TRUE(progress->save());
    // An extra record for a level the catalogue no longer lists.
    // It sorts first, so it goes right after the header; the ignored first integer is not 0.
    Bytes bytes = userFile("Player.sav");
    bytes[4] = 4;
    // Name length 7, the name a.txt.t, unlocked and completed but not in single player, best 5,
    // last 6, secret diamond collected.
    Bytes extra = SavesTest::fromHex("07 00 00 00 61 2e 74 78 74 2e 74 01 01 00 05 00 00 00 06 00 00 00 01");
    bytes.insert(bytes.begin() + 8, extra.begin(), extra.end());
    bytes[0] = 0x5a;
    putInCloud("Player.sav", bytes);
    // In the first pass the local file still lacks the extra record, so finding four records shows
    // that the cloud copy was read. In the second pass the switch leaves the cloud out and the
    // local file gets the same bytes.
    for (bool local : {false, true}) {
        SCOPED_TRACE(local ? "local file" : "cloud copy");
        DEBUGGING_NO_STEAM_BUILD = local;
        if (local) {
            writeBytes("user/pimlox/Player.sav", bytes);
        }
        auto loaded = PlayerProgress::create(&player, *levels);
        EXPECT_EQ(loaded->getRecords().size(), 4u);
        EXPECT_EQ(loaded->getLevelBest("a.txt.t"), 5);
        EXPECT_EQ(loaded->getLevelLast("w1_1.txt"), 4);
        EXPECT_TRUE(loaded->isLevelCompleted("s_1.txt"));
        EXPECT_TRUE(loaded->isSecretDiamondCollected("s_1.txt"));
        EXPECT_EQ(loaded->getTotalBest(), 3 + 1 + 5);
        ASSERT_TRUE(loaded->save());
        Bytes again = userFile("Player.sav");
        // Saving writes 0 for the first integer, whatever was read. Putting 0x5a back lets one
        // comparison cover everything else, including the extra record and its place in the order.
        EXPECT_EQ(again[0], 0);
        again[0] = 0x5a;
        EXPECT_EQ(again, bytes);
    }
}

TEST_F(SaveFileTest, EveryTruncatedPrefixIsRefusedAndKeptAsBackup)
{
    auto progress = PlayerProgress::createDefault(&player, *levels);
    progress->completeLevel(1, 2, 2);
    ASSERT_TRUE(progress->save());
    Bytes whole = userFile("Player.sav");
    // Size 0 is the empty file, and the longest prefix lacks a single byte. Records read before
    // the cut must not be left behind, so the target has to end up empty.
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE("prefix of " + std::to_string(size) + " bytes");
        Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        BinaryFile reader(prefix);
        PlayerProgress target(&player, *levels);
        EXPECT_FALSE(target.readSaveFile(reader, prefix.size()));
        EXPECT_TRUE(target.getRecords().empty());
    }
    // A cut cloud copy with no local file to fall back on.
    Bytes cut(whole.begin(), whole.end() - 3);
    putInCloud("Player.sav", cut);
    // The save above also wrote a good local file, which would otherwise be loaded in place of the
    // cut copy.
    std::filesystem::remove(userFolder() + "/Player.sav");
    auto loaded = PlayerProgress::create(&player, *levels);
    EXPECT_FALSE(loaded->isLevelCompleted("w1_1.txt"));
    EXPECT_TRUE(loaded->isLevelUnlocked("w1_1.txt"));
    EXPECT_EQ(userFile("Player.sav.cloud.bak"), cut);
}

TEST_F(SaveFileTest, HostileCountsAreRefusedAtOnce)
{
    for (int32_t count : {0x7fffffff, -1, 2, 0}) {
        SCOPED_TRACE(count);
        Bytes bytes = SavesTest::fromHex("00 00 00 00");
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(count) >> shift));
        }
        // Sixteen bytes are the least a record can take, one with an empty name. A count of 2
        // would need 32 and is refused; a count of 0 is refused too, since a save without records
        // is not accepted.
        bytes.resize(bytes.size() + 16, 0);
        BinaryFile reader(bytes);
        PlayerProgress target(&player, *levels);
        const double start = threadCpuSeconds();
        EXPECT_FALSE(target.readSaveFile(reader, bytes.size()));
        // Going through 0x7fffffff records would take far longer than 10 milliseconds of CPU time,
        // so passing shows that the count is refused before any work in proportion to it.
        EXPECT_LT(threadCpuSeconds() - start, 0.010);
    }
}

TEST_F(SaveFileTest, AFileWithoutALevelIsMergedWithFreshRecords)
{
    // Only "w1_2.txt", completed.
    Bytes bytes = SavesTest::fromHex("00 00 00 00 01 00 00 00 08 00 00 00 77 31 5f 32 2e 74 78 74 01 01 00 "
                                     "04 00 00 00 04 00 00 00 00");
    putInCloud("Player.sav", bytes);
    auto loaded = PlayerProgress::create(&player, *levels);
    // The saved record is kept, and the missing levels come in as in a fresh progress: w1_1.txt
    // open, s_1.txt locked.
    ASSERT_TRUE(loaded->hasAllLevels());
    EXPECT_TRUE(loaded->isLevelCompleted("w1_2.txt"));
    EXPECT_TRUE(loaded->isLevelUnlocked("w1_1.txt"));
    EXPECT_FALSE(loaded->isLevelUnlocked("s_1.txt"));
    EXPECT_FALSE(std::filesystem::exists(userFolder() + "/Player.sav.bak"));
}

// A slash (0x2f) is written as an underscore and its hex code, so a/b gives a_2fb. The underscore
// (0x5f) has to be escaped as well, giving a_5f2fb for the name a_2fb; otherwise those two
// profiles would share one file.
TEST_F(SaveFileTest, ProfileNamesGiveDistinctFilesInsideTheUserFolder)
{
    const std::wstring names[] = {L"Ünïcødé Ñame", L"../x",  L"a/b",   L"", L".",
                                  L"a\x01\n\tb",   L"a_2fb", L"Player"};
    std::set<std::string> files;
    for (const std::wstring& name : names) {
        PlayerProfile profile{PlayerProfileType::LocalPlayer, name, name};
        std::string file = PlayerProgress::getSaveFileName(profile);
        SCOPED_TRACE(file);
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_EQ(file.find(".."), std::string::npos);
        files.insert(file);
        auto progress = PlayerProgress::createDefault(&profile, *levels);
        ASSERT_TRUE(progress->save());
        EXPECT_TRUE(std::filesystem::exists(userFolder() + "/" + file));
        EXPECT_TRUE(std::filesystem::exists(cloudFolder() + "/" + file));
    }
    EXPECT_EQ(files.size(), std::size(names));
    EXPECT_EQ(PlayerProgress::getSaveFileName(PlayerProfile{PlayerProfileType::LocalPlayer, L"a/b", L""}),
              "a_2fb.sav");
    EXPECT_EQ(PlayerProgress::getSaveFileName(PlayerProfile{PlayerProfileType::LocalPlayer, L"a_2fb", L""}),
              "a_5f2fb.sav");
    // Counting in the folder catches a file that landed elsewhere or replaced another one, either
    // of which would make this number too small.
    size_t inFolder = 0;
    for (const auto& entry : std::filesystem::directory_iterator(userFolder())) {
        inFolder += entry.path().extension() == ".sav" ? 1 : 0;
    }
    EXPECT_EQ(inFolder, std::size(names));
}

TEST_F(SaveFileTest, GuestsAndRemotePlayersNeverTouchAFile)
{
    // Both profiles carry the local player's name, so their type alone has to keep them away from
    // Player.sav. The cloud bytes announce 0x7fffffff records, which a load would refuse; they
    // must stay as they are.
    for (PlayerProfileType type : {PlayerProfileType::Guest, PlayerProfileType::Remote}) {
        PlayerProfile profile{type, L"Player", L"Player"};
        Bytes bytes = SavesTest::fromHex("00 00 00 00 ff ff ff 7f");
        putInCloud("Player.sav", bytes);
        auto progress = PlayerProgress::create(&profile, *levels);
        progress->completeLevel(1, 1, 1);
        EXPECT_FALSE(progress->save());
        EXPECT_EQ(cloudFile("Player.sav"), bytes);
        EXPECT_FALSE(std::filesystem::exists(userFolder() + "/Player.sav"));
        EXPECT_FALSE(std::filesystem::exists(userFolder() + "/Player.sav.bak"));
    }
}

TEST_F(SaveFileTest, DebugSwitchesActOnlyWithoutTheMasterSwitch)
{
    auto saved = PlayerProgress::createDefault(&player, *levels);
    // This opens w1_2.txt but not s_1.txt, so an open s_1.txt below can come from an unlock switch
    // alone.
    saved->completeLevel(1, 4, 4);
    ASSERT_TRUE(saved->save());
    PlayerProfile guest{PlayerProfileType::Guest, L"Guest", L"Guest"};
    struct Case
    {
        const char* what;
        bool master;
        bool reset;
        bool guestUnlock;
        bool allUnlock;
        bool playerCompleted;
        bool playerAllOpen;
        bool guestAllOpen;
    };
    // The third case sets all the switches, and the master switch makes its result equal to the
    // first. It also runs after the reset and still finds the completed level, so a reset changes
    // what is loaded and does not erase the save. Unlocking for everyone opens s_1.txt but leaves
    // w1_1.txt not completed.
    const Case cases[] = {
        {"all off", false, false, false, false, true, false, false},
        {"reset", false, true, false, false, false, false, false},
        {"reset under the master switch", true, true, true, true, true, false, false},
        {"guests unlock everything", false, false, true, false, true, false, true},
        {"everyone unlocks everything", false, false, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF = c.master;
        DEBUGGING_RESET_SAVEGAMES = c.reset;
        DEBUGGING_GUEST_ACCOUNTS_UNLOCK_EVERYTHING = c.guestUnlock;
        DEBUGGING_ALL_ACCOUNTS_UNLOCK_EVERYTHING = c.allUnlock;
        auto loaded = PlayerProgress::create(&player, *levels);
        EXPECT_EQ(loaded->isLevelCompleted("w1_1.txt"), c.playerCompleted);
        EXPECT_EQ(loaded->isLevelUnlocked("s_1.txt"), c.playerAllOpen);
        EXPECT_EQ(PlayerProgress::create(&guest, *levels)->isLevelUnlocked("s_1.txt"), c.guestAllOpen);
    }
}

// The save's file stream, failing once `limit` bytes are written (or at close when all of them fit).
class FailingSink : public ByteSink
{
public:
    FailingSink(const std::string& folder, size_t limit)
        : stream("Player.sav", ("file:" + folder).c_str(), false), limit(limit)
    {
    }
    // With limit 10, 8 bytes taken and 4 more to write, the first 2 still reach the stream before
    // the failure is reported, so the output breaks off exactly at the limit.
    bool write(const uint8_t* bytes, size_t count) override
    {
        if (taken + count > limit) {
            size_t part = limit - taken;
            taken = limit;
            return stream.write(bytes, part) && false;
        }
        taken += count;
        return stream.write(bytes, count);
    }
    // Reaching the limit counts as failure. A limit equal to the save's size lets the writes
    // through and fails here, without closing the stream.
    bool close() override { return taken < limit && stream.close(); }
    void discard() override {}

private:
    Ruviv::PFileStream stream;
    size_t limit;
    size_t taken = 0;
};

TEST_F(SaveFileTest, AWriteFailingAtAnyByteKeepsTheOldFilesAndUploadsNothing)
{
    auto old = PlayerProgress::createDefault(&player, *levels);
    ASSERT_TRUE(old->save());
    Bytes oldLocal = userFile("Player.sav");
    Bytes oldCloud = cloudFile("Player.sav");
    auto progress = PlayerProgress::createDefault(&player, *levels);
    progress->completeLevel(1, 9, 9);
    // Both saves have the same names and fixed-size fields, so they are equally long. The smaller
    // limits break off a write, and the last one, equal to the size, fails at close.
    for (size_t limit = 0; limit <= oldLocal.size(); ++limit) {
        SCOPED_TRACE("failing at byte " + std::to_string(limit));
        BinaryFile file(std::make_unique<FailingSink>(userFolder(), limit));
        EXPECT_FALSE(progress->save(file));
        EXPECT_EQ(userFile("Player.sav"), oldLocal);
        EXPECT_EQ(cloudFile("Player.sav"), oldCloud);
    }
    // The sinks and their streams are destroyed by now, so a temporary file found here would be
    // one that nothing removes.
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(SaveFileTest, AKillAtAnyMomentLeavesTheOldOrTheNewSave)
{
    auto first = PlayerProgress::createDefault(&player, *levels);
    auto second = PlayerProgress::createDefault(&player, *levels);
    second->completeLevel(1, 5, 6);
    second->completeLevel(2, 1, 1);
    ASSERT_TRUE(first->save());
    Bytes firstBytes = userFile("Player.sav");
    ASSERT_TRUE(second->save());
    Bytes secondBytes = userFile("Player.sav");
    // The fixed seed repeats the delays from run to run, but where a kill falls still depends on
    // scheduling.
    std::mt19937 random(89);
    std::uniform_int_distribution<int> delay(0, 30000);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child writes the two saves in turn and never leaves this loop, so it cannot run on
        // into the rest of the test.
        if (child == 0) {
            for (unsigned i = 0;; ++i) {
                (i % 2 == 0 ? first : second)->save();
            }
        }
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before the files are read, or it could still be changing them.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        Bytes local = userFile("Player.sav");
        EXPECT_TRUE(local == firstBytes || local == secondBytes);
        Bytes cloud = cloudFile("Player.sav");
        EXPECT_TRUE(cloud == firstBytes || cloud == secondBytes);
        // Both places are loaded in turn: best 0 belongs to the first save and 5 to the second.
        for (bool fromLocal : {false, true}) {
            DEBUGGING_NO_STEAM_BUILD = fromLocal;
            auto loaded = PlayerProgress::create(&player, *levels);
            EXPECT_TRUE(loaded->getLevelBest("w1_1.txt") == 0 || loaded->getLevelBest("w1_1.txt") == 5);
        }
        // The cloud is switched on again so that the save below writes to both places before the
        // next round.
        DEBUGGING_NO_STEAM_BUILD = false;
        EXPECT_FALSE(std::filesystem::exists(userFolder() + "/Player.sav.bak"));
        ASSERT_TRUE(first->save());
        EXPECT_TRUE(temporaryFiles().empty());
    }
    // The kills left the cloud's temporary files of the writes they cut short; the next start-up
    // removes them all.
    ASSERT_TRUE(SteamAPI_Init());
    EXPECT_EQ(unfinishedCloudWrites(), std::vector<std::string>{});
}

// Which copy a player's progress comes from when the cloud copy, the local file or both are damaged
// or missing: a refused copy never hides a good one, and each refused copy is kept in its own backup,
// so the save that follows (which replaces both files) loses neither.
TEST_F(SaveFileTest, ARefusedCopyGivesWayToTheOtherAndEachIsKeptApart)
{
    auto progress = PlayerProgress::createDefault(&player, *levels);
    progress->completeLevel(1, 3, 4);
    ASSERT_TRUE(progress->save());
    const Bytes good = userFile("Player.sav");
    const Bytes cut(good.begin(), good.end() - 5);
    const Bytes zeros(good.size(), 0);
    // The count is 0, and the filler brings the file to the good save's length, so its size does
    // not give it away.
    Bytes noRecords = SavesTest::fromHex("00 00 00 00 00 00 00 00");
    noRecords.resize(good.size(), 0x41);
    Bytes olderCloud = good;
    olderCloud.push_back(0);
    // The first record's name (after the two header numbers and its length) with a byte no level
    // file's name holds, as one flipped bit may leave it.
    Bytes misnamed = good;
    // Offset 12 holds the first character of s_1.txt, so this makes it s|1.txt while the stored
    // length stays right.
    misnamed[13] = '|';
    // The records followed by zeros up to a byte past the largest save read.
    Bytes grown = good;
    grown.resize(PlayerProgress::kMaxSaveBytes + 1, 0);
    // Empty bytes mean no file: no copy is put in place, or no backup is expected.
    const Bytes none;
    struct Case
    {
        const char* what;
        const Bytes& cloud;
        const Bytes& local;
        bool progressKept;
        const Bytes& cloudBackup;
        const Bytes& localBackup;
    };
    // A good cloud copy is preferred, and the local file beside it gets no backup, even a cut one.
    // One extra byte after the records is accepted, so that copy counts as good.
    const Case cases[] = {
        {"both good", good, good, true, none, none},
        {"a cut cloud copy beside a good local file", cut, good, true, cut, none},
        {"an all-zero cloud copy beside a good local file", zeros, good, true, zeros, none},
        {"a cloud copy of no records beside a good local file", noRecords, good, true, noRecords, none},
        {"a good cloud copy beside a cut local file", good, cut, true, none, none},
        {"no cloud copy beside a good local file", none, good, true, none, none},
        {"a cloud copy one byte longer, as older builds wrote it", olderCloud, none, true, none, none},
        {"both cut", cut, cut, false, cut, cut},
        {"an all-zero local file alone", none, zeros, false, none, zeros},
        {"a local file of no records alone", none, noRecords, false, none, noRecords},
        {"a cloud copy with a misnamed record beside a good local file", misnamed, good, true, misnamed, none},
        {"a local file with a misnamed record alone", none, misnamed, false, none, misnamed},
        {"a local file grown past the largest save alone", none, grown, false, none, grown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Saves and backups of the previous case could pass for results of this one, so they are
        // cleared away first.
        std::filesystem::remove_all(userFolder());
        std::filesystem::create_directories(cloudFolder());
        if (!c.cloud.empty()) {
            putInCloud("Player.sav", c.cloud);
        }
        if (!c.local.empty()) {
            writeBytes("user/pimlox/Player.sav", c.local);
        }
        auto loaded = PlayerProgress::create(&player, *levels);
        EXPECT_EQ(loaded->isLevelCompleted("w1_1.txt"), c.progressKept);
        EXPECT_EQ(loaded->isLevelUnlocked("w1_2.txt"), c.progressKept);
        EXPECT_TRUE(loaded->hasAllLevels());
        const auto backup = [&](const char* name) {
            return std::filesystem::exists(userFolder() + "/" + name) ? userFile(name) : Bytes();
        };
        EXPECT_EQ(backup("Player.sav.cloud.bak"), c.cloudBackup);
        EXPECT_EQ(backup("Player.sav.bak"), c.localBackup);
        // The next save writes the loaded progress to both places and leaves the backups.
        ASSERT_TRUE(loaded->save());
        // A kept progress is written out as exactly the good bytes, even when it came from the
        // copy with the extra byte. A fresh one differs, because its w1_1.txt is not completed.
        EXPECT_EQ(userFile("Player.sav") == good, c.progressKept);
        EXPECT_EQ(cloudFile("Player.sav"), userFile("Player.sav"));
        EXPECT_EQ(backup("Player.sav.cloud.bak"), c.cloudBackup);
        EXPECT_EQ(backup("Player.sav.bak"), c.localBackup);
    }
}

} // namespace
