/*
 * Checks how a player's level records change on completion and unlocking, and how they travel to
 * another player. The tests drive a progress built from a small catalogue and read its records
 * back. Where a call must change nothing, the progress is serialised before and after it and the
 * bytes are compared. One packet test sends a real progress to a second one; the other feeds in
 * hand-built packets whose count, numbers or length do not fit.
 */
#include "Saves/PlayerProgress.h"

#include "SavesFixture.h"

#include "Play/GameState.h"
#include "Application/StateManager.h"
#include "Foundation/BinaryFile.h"
#include "Foundation/PlayerProfile.h"
#include "Networking/NetworkBuffer.h"
#include "Saves/LevelList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Serialises the whole progress into memory, so that one comparison covers each field of each
// record.
Bytes written(const PlayerProgress& progress)
{
    Bytes bytes;
    BinaryFile file(std::make_unique<MemorySink>(bytes));
    progress.write(file);
    file.finish();
    return bytes;
}

// Levels are numbered from 1 through the normal list and on into the secret one: w1_1.txt to
// w1_3.txt are 1 to 3, s_1.txt is 4 and s_2.txt is 5.
class PlayerProgressTest : public SavesTest::SavesFixture
{
protected:
    void SetUp() override
    {
        SavesFixture::SetUp();
        writeCatalogue({"w1_1.txt", "w1_2.txt", "w1_3.txt"}, {"s_1.txt", "s_2.txt"});
        levels = std::make_unique<LevelList>("test_list");
    }

    PlayerProfile player{PlayerProfileType::LocalPlayer, L"Player", L"Player"};
    std::unique_ptr<LevelList> levels;
};

TEST_F(PlayerProgressTest, CompletionRules)
{
    auto progress = PlayerProgress::createDefault(&player, *levels);
    ASSERT_TRUE(progress->hasAllLevels());
    EXPECT_TRUE(progress->isLevelUnlocked("w1_1.txt"));
    EXPECT_FALSE(progress->isLevelUnlocked("w1_2.txt"));
    EXPECT_FALSE(progress->isLevelUnlocked("s_1.txt"));

    progress->completeLevel(1, 7, 9);
    EXPECT_EQ(progress->getLevelBest("w1_1.txt"), 7);
    EXPECT_EQ(progress->getLevelLast("w1_1.txt"), 9);
    EXPECT_TRUE(progress->isLevelCompleted("w1_1.txt"));
    EXPECT_TRUE(progress->isLevelUnlocked("w1_2.txt"));
    // No in-game state keeps a single-player start: a two-player completion.
    EXPECT_FALSE(progress->getLevel("w1_1.txt")->completedSinglePlayer);

    // A lower result does not replace the best: 7 stays when 5 comes in.
    progress->completeLevel(1, 5, 9);
    EXPECT_EQ(progress->getLevelBest("w1_1.txt"), 7);
    EXPECT_EQ(progress->getLevelLast("w1_1.txt"), 9);

    // The last normal level opens no secret level; the last secret level opens nothing.
    progress->completeLevel(3, 1, 1);
    EXPECT_FALSE(progress->isLevelUnlocked("s_1.txt"));
    progress->completeLevel(4, 2, 2);
    EXPECT_TRUE(progress->isLevelUnlocked("s_2.txt"));
    Bytes before = written(*progress);
    progress->completeLevel(5, 3, 3);
    EXPECT_TRUE(progress->isLevelCompleted("s_2.txt"));
    // Valid numbers are 1 to 5, so these lie just outside on both sides and far away. The bytes
    // are taken afresh before each call.
    for (int32_t unknown : {0, -1, 6, 999}) {
        SCOPED_TRACE(unknown);
        Bytes now = written(*progress);
        progress->completeLevel(unknown, 50, 50);
        EXPECT_EQ(written(*progress), now);
    }
    // Levels 1, 3, 4 and 5 add up to 13. Level 2 was never completed and adds 0, and the calls
    // with 50 left no trace.
    EXPECT_EQ(progress->getTotalBest(), 7 + 1 + 2 + 3);
    progress->setSecretDiamondCollected("s_1.txt");
    progress->setSecretDiamondCollected("nowhere.txt");
    EXPECT_TRUE(progress->isSecretDiamondCollected("s_1.txt"));
    EXPECT_FALSE(progress->hasLevel("nowhere.txt"));
    EXPECT_EQ(progress->getLevel("nowhere.txt"), nullptr);
}

// Each completion takes the in-game state's single-player flag of its moment, so a later two-player
// completion clears what a single-player one set.
TEST_F(PlayerProgressTest, ACompletionKeepsTheSinglePlayerFlagOfItsMoment)
{
    GameState game{std::vector<uint32_t>{}};
    // completeLevel finds the flag through the state registered under this id, so the game must be
    // registered before the first completion.
    StateManager::getInstance().registerState(kGameStateId, &game);
    auto progress = PlayerProgress::createDefault(&player, *levels);
    const struct
    {
        const char* what;
        bool singlePlayer;
        bool completedSinglePlayer;
    } cases[] = {
        {"two players", false, false},
        {"one player", true, true},
        {"two players again", false, false},
        {"one player again", true, true},
    };
    // One progress runs through all the cases, so each completion meets the flag the previous one
    // left. The third case is the one that turns true back into false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game.setPlayMenuFlag(c.singlePlayer);
        progress->completeLevel(1, 1, 1);
        EXPECT_EQ(progress->getLevel("w1_1.txt")->completedSinglePlayer, c.completedSinglePlayer);
    }
    // The game is local to this test; without this line the state manager, which outlives it,
    // would keep a dangling pointer.
    StateManager::getInstance().registerState(kGameStateId, nullptr);
}

TEST_F(PlayerProgressTest, UnlockAllOpensEveryLevel)
{
    auto progress = PlayerProgress::createDefault(&player, *levels);
    progress->unlockAll();
    for (const auto& [name, record] : progress->getRecords()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(record.unlocked);
        // Kind 0 is a normal level. Unlocking everything also sets its last value to 1000, while a
        // secret level keeps 0.
        EXPECT_EQ(record.last, levels->getLevelKind(name) == 0 ? 1000 : 0);
    }
}

TEST_F(PlayerProgressTest, FlagsByteOfUnlockedCompletedAndCollectedIs0x0B)
{
    LevelProgress record;
    record.unlocked = record.completed = record.secretDiamondCollected = true;
    // 0x0B is 0000 1011: these three flags share bits 0, 1 and 3, which leaves bit 2 for the
    // single-player completion.
    EXPECT_EQ(record.getFlags(), 0x0B);
    LevelProgress back;
    // 0xF4 is 1111 0100: of the four flag bits only bit 2 is set, and the upper half must have no
    // effect.
    back.setFlags(0xF4);
    EXPECT_TRUE(back.completedSinglePlayer);
    EXPECT_FALSE(back.unlocked || back.completed || back.secretDiamondCollected);
}

TEST_F(PlayerProgressTest, NetworkCopyRoundTripLeavesUnlistedRecordsHome)
{
    auto progress = PlayerProgress::createDefault(&player, *levels);
    progress->completeLevel(2, 4, 6);
    progress->setSecretDiamondCollected("s_2.txt");
    // A record the catalogue does not list, as a save file of an older catalogue brings.
    Bytes file = written(*progress);
    LevelProgress stale;
    stale.name = "old.txt";
    stale.best = 99;
    {
        BinaryFile extra(std::make_unique<MemorySink>(file));
        stale.write(extra);
        extra.finish();
    }
    // Byte 4 is the low byte of the record count, after a four-byte integer. It goes from 5 to 6
    // for the record just added.
    file[4] = 6;
    BinaryFile reader(file);
    ASSERT_TRUE(progress->readSaveFile(reader, file.size()));
    ASSERT_TRUE(progress->hasLevel("old.txt"));

    std::unique_ptr<NetworkBuffer> packet = progress->makePacket();
    // Five records, not six: a packet identifies a level by its catalogue number, and old.txt has
    // none.
    EXPECT_EQ(packet->size(), NetworkBuffer::HEADER_SIZE + 4u + 5u * LevelProgress::kNetworkSize);
    NetworkBuffer received(packet->getData(), packet->size(), false);
    PlayerProfile remote{PlayerProfileType::Remote, L"Remote", L"Remote"};
    auto peer = PlayerProgress::createDefault(&remote, *levels);
    ASSERT_TRUE(peer->readPacket(received));
    EXPECT_FALSE(peer->hasLevel("old.txt"));
    for (const auto& [name, record] : peer->getRecords()) {
        SCOPED_TRACE(name);
        const LevelProgress* sent = progress->getLevel(name);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(record.getFlags(), sent->getFlags());
        EXPECT_EQ(record.best, sent->best);
        EXPECT_EQ(record.last, sent->last);
    }
}

// A copy built by hand: the count, then records of (number, flags, best, last).
std::unique_ptr<NetworkBuffer> peerCopy(uint32_t count, const std::vector<int32_t>& numbers, size_t cut = 0)
{
    auto buffer = std::make_unique<NetworkBuffer>(PlayerProgress::kPacketCapacity);
    buffer->writeUInt32(count);
    for (int32_t number : numbers) {
        buffer->writeUInt32(static_cast<uint32_t>(number));
        // These flags include the completed one, by which the test recognises a record that was
        // applied.
        buffer->writeUInt8(0x03);
        buffer->writeUInt32(8);
        buffer->writeUInt32(9);
    }
    // The cut drops bytes from the end, and the length in the first two bytes is rewritten to
    // match, low byte first. Two records make 4 + 2 * 13 = 30 payload bytes; a cut of 5 leaves 25,
    // so the header is right and only the record count claims too much.
    Bytes bytes(buffer->getData(), buffer->getData() + buffer->size() - cut);
    uint16_t length = static_cast<uint16_t>(bytes.size() - NetworkBuffer::HEADER_SIZE);
    bytes[0] = static_cast<uint8_t>(length);
    bytes[1] = static_cast<uint8_t>(length >> 8);
    auto* owned = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), owned);
    return std::make_unique<NetworkBuffer>(owned, bytes.size(), true);
}

TEST_F(PlayerProgressTest, HostilePeerCopies)
{
    struct Case
    {
        const char* what;
        uint32_t count;
        std::vector<int32_t> numbers;
        size_t cut;
        bool accepted;
        std::vector<std::string> changed;
    };
    // A refused packet changes nothing: the short payload still holds its first record in full,
    // yet w1_2.txt must stay as it was. An unknown number skips just its own record, and the rest
    // of the packet is applied.
    const Case cases[] = {
        {"two good records", 2, {2, 5}, 0, true, {"w1_2.txt", "s_2.txt"}},
        {"a million records", 1000000, {2}, 0, false, {}},
        {"count 0xffffffff", 0xffffffffu, {2}, 0, false, {}},
        {"numbers 0, 999 and -1 skipped", 4, {0, 999, -1, 3}, 0, true, {"w1_3.txt"}},
        {"a short payload", 2, {2, 3}, 5, false, {}},
        {"no count", 0, {}, 4, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto progress = PlayerProgress::createDefault(&player, *levels);
        Bytes before = written(*progress);
        std::unique_ptr<NetworkBuffer> copy = peerCopy(c.count, c.numbers, c.cut);
        EXPECT_EQ(progress->readPacket(*copy), c.accepted);
        for (const auto& [name, record] : progress->getRecords()) {
            bool expectChanged = std::find(c.changed.begin(), c.changed.end(), name) != c.changed.end();
            EXPECT_EQ(record.completed, expectChanged) << name;
        }
        if (c.changed.empty()) {
            EXPECT_EQ(written(*progress), before);
        }
    }
}

} // namespace
