/*
 * Checks the manager that keeps one progress per player slot, and the services through which other
 * code questions it and the level catalogue. A manager starts with empty slots; reloadAll fills
 * them from the slots' profiles, and questions are then answered across the players or for the
 * local one. The later tests install the services, ask through them and take them out with a null.
 * Profiles, catalogue and services are shared by the whole process, so tests restore them or cope
 * with what an earlier one left.
 */
#include "Saves/SaveManager.h"

#include "SavesFixture.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/ProfileManager.h"
#include "Saves/LevelList.h"
#include "Saves/ProgressServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Handed to the manager as its data-modified check, so a test can stop saving without flagging the
// real check.
bool dataModified()
{
    return true;
}

bool dataUnchanged()
{
    return false;
}

// A catalogue of nine normal levels and two secret ones, and the local player in slot 0 with the guest
// in slot 1 (both slots are put back afterwards).
class SaveManagerTest : public SavesTest::SavesFixture
{
protected:
    // The level list is read from the catalogue, so that is written first. The old profiles are
    // noted before the slots change, and the manager holds no progress until a test calls
    // reloadAll.
    void SetUp() override
    {
        SavesFixture::SetUp();
        std::vector<std::string> normal;
        for (int i = 1; i <= 9; ++i) {
            normal.push_back("n" + std::to_string(i) + ".txt");
        }
        writeCatalogue(normal, {"s_1.txt", "s_2.txt"});
        levels = std::make_unique<LevelList>("test_list");
        ProfileManager& profiles = ProfileManager::getInstance();
        profiles.initialise();
        previous[0] = profiles.getPlayerProfile(0);
        previous[1] = profiles.getPlayerProfile(1);
        profiles.setPlayerProfile(0, profiles.getLocalProfile());
        profiles.setPlayerProfile(1, profiles.getFirstProfileOfType(PlayerProfileType::Guest));
        manager = std::make_unique<SaveManager>(*levels);
    }
    void TearDown() override
    {
        manager.reset();
        ProfileManager::getInstance().setPlayerProfile(0, previous[0]);
        ProfileManager::getInstance().setPlayerProfile(1, previous[1]);
        SavesFixture::TearDown();
    }

    // Gives direct access to a normal level's record by its index from 0, bypassing the completion
    // rules. The slot must hold a progress and the index must be listed, since neither pointer is
    // checked.
    LevelProgress& record(int32_t slot, int32_t index)
    {
        return *manager->getProgress(slot)->getLevel(levels->getLevelName(0, index));
    }

    std::unique_ptr<LevelList> levels;
    std::unique_ptr<SaveManager> manager;
    PlayerProfile* previous[2] = {nullptr, nullptr};
};

TEST_F(SaveManagerTest, SlotsWithoutAProgressAreSkipped)
{
    EXPECT_EQ(manager->getProgress(0), nullptr);
    manager->completeLevel(1, 1, 1);
    manager->saveAll();
    manager->resetAll();
    EXPECT_FALSE(manager->isLevelUnlocked("11"));
    EXPECT_FALSE(manager->hasProgressBeyondFirstLevel());
    EXPECT_EQ(manager->getFurthestLevel(), "n1.txt");
    EXPECT_FALSE(manager->allLevelsUnlocked());
    // A null is not matched with a slot that holds no progress.
    EXPECT_EQ(manager->getPlayerSlot(nullptr), SaveManager::kNoSlot);
    EXPECT_FALSE(std::filesystem::exists(userFolder() + "/Player.sav"));

    ProfileManager::getInstance().setPlayerProfile(1, nullptr);
    manager->reloadAll();
    EXPECT_NE(manager->getProgress(0), nullptr);
    EXPECT_EQ(manager->getProgress(1), nullptr);
    // The slot without a profile keeps its place in the list, so a position there stays equal to
    // the slot number.
    EXPECT_EQ(manager->getPlayerProgressList().size(), 2u);
    EXPECT_FALSE(manager->hasPlayer(3));
    // Asking for slot 3 has a side effect: it returns null but adds the slot, so hasPlayer answers
    // differently before and after it.
    EXPECT_EQ(manager->getProgress(3), nullptr);
    EXPECT_TRUE(manager->hasPlayer(3));
    EXPECT_EQ(manager->getPlayerSlot(manager->getProgress(0)), 0);
}

TEST_F(SaveManagerTest, FurthestLevelAndUnlockQuestions)
{
    manager->reloadAll();
    EXPECT_EQ(manager->getFurthestLevel(), "n1.txt");
    EXPECT_FALSE(manager->hasProgressBeyondFirstLevel());
    // The first player has levels 0 to 3 completed and level 4 open, the second level 0 only.
    for (int32_t number = 1; number <= 4; ++number) {
        manager->getProgress(0)->completeLevel(number, 1, 1);
    }
    // completeLevel counts from 1 and the records from 0: completing numbers 1 to 4 opens index 4,
    // which is n5.txt.
    EXPECT_EQ(manager->getFurthestLevel(), "n5.txt");
    EXPECT_TRUE(manager->hasProgressBeyondFirstLevel());
    // A code is a row and a place in it, with three levels to a row here: index 4 gives 4 / 3 + 1
    // = 2 and 4 % 3 + 1 = 2, so 22. In the same way index 7 is code 32.
    EXPECT_TRUE(manager->isLevelUnlocked("22"));
    EXPECT_FALSE(manager->isLevelUnlocked("23"));
    EXPECT_FALSE(manager->isLevelUnlocked("99"));
    // Only the second player has it.
    record(1, 7).unlocked = true;
    EXPECT_TRUE(manager->isLevelUnlocked("32"));
    // Every unlocked level completed: no player contributes.
    record(1, 7).unlocked = false;
    manager->getProgress(1)->completeLevel(1, 1, 1);
    // The completion above opened this level, so it is locked again. The first player is then held
    // to the four completed levels, and the answer falls back to the first level.
    record(1, 1).unlocked = false;
    for (int32_t index = 0; index < 9; ++index) {
        record(0, index).unlocked = index < 4;
    }
    EXPECT_EQ(manager->getFurthestLevel(), "n1.txt");
}

TEST_F(SaveManagerTest, TheFourQuestionsAskTheLocalPlayer)
{
    manager->reloadAll();
    EXPECT_FALSE(manager->allLevelsFullyCollected());
    EXPECT_FALSE(manager->allSecretDiamondsCollected());
    for (int32_t number = 1; number <= 9; ++number) {
        manager->completeLevel(number, 3, 3);
    }
    EXPECT_TRUE(manager->allLevelsFullyCollected());
    // Equal values are not enough: with best and last both 0 the level does not count as fully
    // collected. A last of 4 against a best of 0 fails as well.
    record(0, 4).last = 0;
    record(0, 4).best = 0;
    EXPECT_FALSE(manager->allLevelsFullyCollected());
    record(0, 4).last = 4;
    EXPECT_FALSE(manager->allLevelsFullyCollected());
    // The nine normal levels are open by now, so it is the locked secret ones that make this
    // false.
    EXPECT_FALSE(manager->allLevelsUnlocked());
    EXPECT_FALSE(manager->allLevelsCompletedSinglePlayer());
    manager->setSecretDiamondCollected("s_1.txt");
    manager->setSecretDiamondCollected("s_2.txt");
    EXPECT_TRUE(manager->allSecretDiamondsCollected());
    manager->getProgress(0)->unlockAll();
    EXPECT_TRUE(manager->allLevelsUnlocked());
    // Only the guest's progress changes nothing for the local player.
    manager->getProgress(1)->unlockAll();
    manager->getProgress(0)->reset();
    EXPECT_FALSE(manager->allLevelsUnlocked());
}

TEST_F(SaveManagerTest, EmptyListsAnswerTrueAndGiveNoFurthestLevel)
{
    writeLevelText("empty_list", "Normal:\nSecret:\n");
    LevelList empty("empty_list");
    SaveManager emptyManager(empty);
    emptyManager.reloadAll();
    // With no normal level there is no first one to fall back on. The questions about all levels
    // answer true because no level contradicts them.
    EXPECT_EQ(emptyManager.getFurthestLevel(), "");
    EXPECT_TRUE(emptyManager.allLevelsUnlocked());
    EXPECT_TRUE(emptyManager.allLevelsFullyCollected());
    EXPECT_TRUE(emptyManager.allSecretDiamondsCollected());
    EXPECT_TRUE(emptyManager.allLevelsCompletedSinglePlayer());
    EXPECT_FALSE(emptyManager.hasProgressBeyondFirstLevel());
}

TEST_F(SaveManagerTest, ModifiedDataStopsSavingAndResetComesBackWithoutASave)
{
    manager->reloadAll();
    manager->completeLevel(1, 2, 3);
    manager->saveAll();
    Bytes saved = userFile("Player.sav");
    ASSERT_FALSE(saved.empty());
    EXPECT_FALSE(std::filesystem::exists(userFolder() + "/Guest.sav"));

    // The reset stays in memory, so reloading brings back the saved completion and with it the
    // open n2.txt, code 12.
    manager->resetAll();
    EXPECT_FALSE(manager->isLevelUnlocked("12"));
    manager->reloadAll();
    EXPECT_TRUE(manager->isLevelUnlocked("12"));

    manager->setDataModifiedCheck(dataModified);
    manager->resetAll();
    manager->saveAll();
    EXPECT_EQ(userFile("Player.sav"), saved);
    manager->setDataModifiedCheck(dataUnchanged);
    // With the check quiet, the reset progress is written at last, and the reload finds n2.txt
    // locked.
    manager->saveAll();
    manager->reloadAll();
    EXPECT_FALSE(manager->isLevelUnlocked("12"));
    EXPECT_NE(userFile("Player.sav"), saved);
}

// The data-file integrity check itself, flagged by a mismatch, stops every save. A mismatch marks the
// data modified for the rest of the process, so the flagged save runs in a child process.
using SaveManagerDeathTest = SaveManagerTest;

// Googletest runs suites whose names end in DeathTest before the others.
TEST_F(SaveManagerDeathTest, AFlaggedIntegrityCheckStopsSaveAll)
{
    ASSERT_FALSE(CheatDetector::getInstance().isDataModified());
    manager->reloadAll();
    manager->completeLevel(1, 2, 3);
    const std::string local = userFolder() + "/Player.sav";
    const std::string cloud = cloudFolder() + "/Player.sav";
    // The block runs in the child and reports through its exit code, 0 if neither file exists.
    // _Exit skips destructors and exit handlers, so the child does not run the fixture's clean-up
    // on folders the parent still uses.
    EXPECT_EXIT(
        {
            CheatDetector::getInstance().reportMismatch(true, "content/levels/n1.txt");
            manager->saveAll();
            std::_Exit(std::filesystem::exists(local) || std::filesystem::exists(cloud) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(local));
    // The flag was set in the child's memory only, so the same call still saves in this process.
    manager->saveAll();
    EXPECT_TRUE(std::filesystem::exists(local));
    EXPECT_TRUE(std::filesystem::exists(cloud));
}

TEST_F(SaveManagerTest, TheSeamAnswersFromTheManagerAndPassesTheRestOn)
{
    registerProgressServices();
    SaveServices& services = saveServices();
    EXPECT_TRUE(services.isSystemInitialised());
    EXPECT_FALSE(services.isSystemBusy());
    EXPECT_FALSE(services.hasUnlockedLaterLevel());
    EXPECT_EQ(services.getLevelName(-1), "");
    setSaveServices(nullptr);
}

// The level list's answers come from the catalogue instance, which the test fills with its catalogue.
TEST_F(SaveManagerTest, TheSeamAnswersTheLevelListsQuestions)
{
    // The catalogue instance adds what it loads to what it holds, and an earlier test may have filled
    // it: made anew in place, it holds the test list alone.
    LevelList& catalogue = LevelList::getInstance();
    catalogue.~LevelList();
    // The new object has the same type and takes the same storage, so the reference stays valid.
    new (&catalogue) LevelList("test_list");
    registerProgressServices();
    SaveServices& services = saveServices();
    // Only normal levels have an index, so a secret one gives -1. An unlisted name also reports
    // kind 1 and index -1; the empty chunk list is what tells it apart here.
    const struct {
        const char* name;
        int32_t kind;
        int32_t index;
        std::vector<std::string> chunks;
    } cases[] = {
        {"n1.txt", 0, 0, {"n1_a"}},
        {"n9.txt", 0, 8, {"n9_a"}},
        {"s_2.txt", 1, -1, {"s_2_a"}},
        {"unlisted.txt", 1, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(services.getLevelKind(c.name), c.kind);
        EXPECT_EQ(services.getLevelIndex(c.name), c.index);
        EXPECT_EQ(services.getLevelChunks(c.name), c.chunks);
    }
    EXPECT_EQ(services.getLevelCount(), catalogue.getLevelCount(LevelList::kNormal));
    EXPECT_GE(services.getLevelCount(), 9);
    setSaveServices(nullptr);
}

// The boards beside the level characters read each player's record of a level through the seam: in slot
// order, the remote player marked, a slot without a profile left out and an unlisted level locked.
TEST_F(SaveManagerTest, TheSeamGivesEveryPlayersRecordOfALevel)
{
    // The catalogue instance adds what it loads to what it holds, so the test list is loaded once.
    if (!LevelList::getInstance().hasLevel("s_2.txt")) {
        LevelList::getInstance().load("test_list");
    }
    ProfileManager& profiles = ProfileManager::getInstance();
    profiles.setPlayerProfile(1, profiles.getFirstProfileOfType(PlayerProfileType::Remote));
    // The services read the process-wide manager, not the fixture's own, so this is the one to
    // fill.
    SaveManager& saves = SaveManager::getInstance();
    saves.reloadAll();
    registerProgressServices();
    LevelProgress* secret = saves.getProgress(1)->getLevel("s_2.txt");
    ASSERT_NE(secret, nullptr);
    *secret = {"s_2.txt", true, true, false, 7, 9, true};

    const std::vector<PlayerLevelRecord> records = saveServices().getPlayerLevelRecords("s_2.txt");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].slot, 0);
    EXPECT_FALSE(records[0].unlocked);
    EXPECT_FALSE(records[0].trinkFound);
    EXPECT_FALSE(records[0].remote);
    EXPECT_EQ(records[1].slot, 1);
    EXPECT_TRUE(records[1].unlocked);
    EXPECT_EQ(records[1].best, 7);
    EXPECT_EQ(records[1].last, 9);
    EXPECT_TRUE(records[1].trinkFound);
    EXPECT_TRUE(records[1].remote);

    const std::vector<PlayerLevelRecord> unlisted = saveServices().getPlayerLevelRecords("nowhere.txt");
    ASSERT_EQ(unlisted.size(), 2u);
    EXPECT_FALSE(unlisted[1].unlocked);
    EXPECT_FALSE(unlisted[1].trinkFound);

    profiles.setPlayerProfile(0, nullptr);
    saves.reloadAll();
    const std::vector<PlayerLevelRecord> one = saveServices().getPlayerLevelRecords("s_2.txt");
    ASSERT_EQ(one.size(), 1u);
    // The remaining player still reports slot 1, although its entry is now the first.
    EXPECT_EQ(one[0].slot, 1);
    setSaveServices(nullptr);
    EXPECT_TRUE(saveServices().getPlayerLevelRecords("s_2.txt").empty());
    // The fixture restores the profiles but not the process-wide manager. Putting them back here
    // first lets the reload fill that manager from the original slots.
    profiles.setPlayerProfile(0, previous[0]);
    profiles.setPlayerProfile(1, previous[1]);
    saves.reloadAll();
}

// The chunk maps' level questions answer from the game's catalogue. The catalogue is built once per
// process: alone, this test builds it from the list it writes; after other tests it is what they left.
TEST_F(SaveManagerTest, TheSeamAnswersTheChunkMapsLevelQuestionsFromTheCatalogue)
{
    // The list must be on disk before the first getInstance call of the process, which may be the
    // one below.
    writeLevelText("level_list", "Normal:\nn1.txt\nn2.txt\nSecret:\ns_1.txt\n");
    registerProgressServices();
    const SaveServices& services = saveServices();
    const LevelList& list = LevelList::getInstance();
    for (int32_t kind : {LevelList::kNormal, LevelList::kSecret}) {
        for (int32_t index = 0; index < list.getLevelCount(kind); ++index) {
            const std::string name = list.getLevelName(kind, index);
            const std::string code = list.getLevelCode(kind, index);
            SCOPED_TRACE(name);
            EXPECT_TRUE(services.hasLevel(name));
            EXPECT_EQ(services.getLevelNumber(name), list.getLevelNumber(kind, index));
            // Numbers start at 1, since 0 is the answer for a level that is not listed.
            EXPECT_NE(services.getLevelNumber(name), 0);
            EXPECT_EQ(services.getLevelNameFromCode(code), name);
            EXPECT_EQ(services.getLevelNumberFromCode(code), list.getLevelNumber(kind, index));
            EXPECT_EQ(services.getLevelNameOfNumber(list.getLevelNumber(kind, index)), name);
        }
    }
    const int32_t total = list.getLevelCount(LevelList::kNormal) + list.getLevelCount(LevelList::kSecret);
    // Numbers run through the normal levels and on into the secret ones. Two normal levels and one
    // secret take 1 to 3, so total + 1 = 4 is the first number past the end.
    for (int32_t number : {-1, 0, total + 1, 999}) {
        EXPECT_EQ(services.getLevelNameOfNumber(number), "") << number;
    }
    EXPECT_FALSE(services.hasLevel("nowhere.txt"));
    EXPECT_EQ(services.getLevelNumber("nowhere.txt"), 0);
    EXPECT_EQ(services.getLevelNameFromCode("s99"), "");
    EXPECT_EQ(services.getLevelNumberFromCode("s99"), 0);
    setSaveServices(nullptr);
    // saveServices() is called anew because the reference above still names the services just
    // taken out. What answers now knows no level, not even a listed one.
    EXPECT_FALSE(saveServices().hasLevel(list.getLevelName(LevelList::kNormal, 0)));
}

} // namespace
