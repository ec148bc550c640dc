/*
 * Tests the level catalogue that LevelList reads: a list text with a Normal and a Secret section
 * names level files, and a level file names its chunks. The fixture tests write small texts and
 * look levels up by kind and index, code, number or file name. Kind 0 is the normal list and kind
 * 1 the secret one, and numbers run from 1 through the first and on into the second. The last test
 * reads the staged demo content instead.
 */
#include "Saves/LevelList.h"

#include "SavesFixture.h"

#include "Foundation/RootDirectory.h"

#include "core/PRuviv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class LevelListTest : public SavesTest::SavesFixture
{
};

TEST_F(LevelListTest, ReadsSectionsSkippingEmptyLinesAndTheTrailingLineBreak)
{
    // What stands before the first section is ignored, and a section line counts even with more
    // text after its colon.
    writeLevelText("edge", "intro line\nNormal: more text\nw1_1.txt\n\nw1_2.txt\nSecret:\ns_1.txt\nab\n");
    // A line shorter than an extension is used whole, as level name and as file name.
    writeLevelText("ab", "xyz\n");
    writeLevelText("w1_1", "a_1.tmx\n\nb_2.tmx\n");
    writeLevelText("w1_2", "abc\n");
    LevelList levels("edge");
    EXPECT_EQ(levels.getList(0), (Strings{"w1_1.txt", "w1_2.txt"}));
    EXPECT_EQ(levels.getList(1), (Strings{"s_1.txt", "ab"}));
    EXPECT_EQ(levels.getLevelChunks("ab"), (Strings{"xyz"}));
    // Kind 7 does not exist and is answered with the normal list.
    EXPECT_EQ(levels.getList(7), levels.getList(0));
    EXPECT_EQ(levels.getLevelChunks("w1_1.txt"), (Strings{"a_1", "b_2"}));
    EXPECT_EQ(levels.getLevelChunks("w1_2.txt"), (Strings{"abc"}));
    // One name is listed but has no file, the other is not listed at all: both give no chunks.
    EXPECT_TRUE(levels.getLevelChunks("s_1.txt").empty());
    EXPECT_TRUE(levels.getLevelChunks("unlisted.txt").empty());
}

TEST_F(LevelListTest, ReadingAgainReplacesTheListsWithTheRootsCurrentOnes)
{
    LevelList levels("level_list");
    EXPECT_TRUE(levels.getList(0).empty());
    writeLevelText("level_list", "Normal:\nw1_1.txt\nSecret:\ns_1.txt\n");
    writeLevelText("w1_1", "a_1.tmx\n");
    // Read twice, so that lists appended to instead of replaced would show doubled entries.
    levels.reload();
    levels.reload();
    EXPECT_EQ(levels.getList(0), (Strings{"w1_1.txt"}));
    EXPECT_EQ(levels.getList(1), (Strings{"s_1.txt"}));
    EXPECT_EQ(levels.getLevelChunks("w1_1.txt"), (Strings{"a_1"}));
}

TEST_F(LevelListTest, AMissingListHasNoLevelsAndNamesOutsideThePathRuleAreNotOpened)
{
    EXPECT_EQ(LevelList("missing").getLevelCount(0), 0);
    writeLevelText("secret_file", "leak.tmx\n");
    writeLevelText("odd", "Normal:\n../secret_file.txt\nSecret:\n");
    LevelList levels("odd");
    // The entry still counts as a level; the refusal shows in its empty chunk list.
    EXPECT_EQ(levels.getLevelCount(0), 1);
    EXPECT_TRUE(levels.getLevelChunks("../secret_file.txt").empty());
}

struct LookupCase
{
    const char* what;
    int32_t kind;
    int32_t index;
    std::string code;
    int32_t number;
    std::string name;
};

TEST_F(LevelListTest, CodesNumbersAndNamesOfATwoWorldCatalogue)
{
    Strings normal;
    for (int i = 0; i < 30; ++i) {
        normal.push_back("n" + std::to_string(i) + ".txt");
    }
    Strings secret;
    for (int i = 0; i < 10; ++i) {
        secret.push_back("s" + std::to_string(i) + ".txt");
    }
    writeCatalogue(normal, secret);
    LevelList levels("test_list");
    // Three levels make a world, and both parts of a code count from 1: index 4 gives 4 / 3 + 1 =
    // 2 and 4 % 3 + 1 = 2, hence 22, and index 27 gives 10 and 1. Secret codes are s and index +
    // 1; their numbers go on after the 30 normal ones, so index 9 is 40.
    const LookupCase cases[] = {
        {"first", 0, 0, "11", 1, "n0.txt"},         {"second", 0, 1, "12", 2, "n1.txt"},
        {"index 4", 0, 4, "22", 5, "n4.txt"},       {"index 27", 0, 27, "101", 28, "n27.txt"},
        {"first secret", 1, 0, "s1", 31, "s0.txt"}, {"tenth secret", 1, 9, "s10", 40, "s9.txt"},
        {"past the normal list", 0, 30, "", 0, ""}, {"negative", 0, -1, "", 0, ""},
        {"past the secret list", 1, 10, "", 0, ""}, {"kind 2", 2, 0, "", 0, ""},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(levels.getLevelCode(c.kind, c.index), c.code);
        EXPECT_EQ(levels.getLevelNumber(c.kind, c.index), c.number);
        if (c.kind == 0 || c.kind == 1) {
            EXPECT_EQ(levels.getLevelName(c.kind, c.index), c.name);
        }
    }
    struct CodeCase
    {
        std::string code;
        std::string name;
        int32_t number;
    };
    // Several refused codes break those rules: 14 asks for a fourth level in a world of three, 10
    // and 01 hold a zero, and s11 passes the ten secret levels.
    const CodeCase codes[] = {
        {"11", "n0.txt", 1}, {"22", "n4.txt", 5}, {"s1", "s0.txt", 31}, {"s10", "s9.txt", 40},
        {"s11", "", 0},      {"s0", "", 0},       {"s", "", 0},         {"s-1", "", 0},
        {"", "", 0},         {"1", "", 0},        {"10", "", 0},        {"14", "", 0},
        {"01", "", 0},       {"x1", "", 0},       {"111", "n0.txt", 1},
    };
    for (const CodeCase& c : codes) {
        SCOPED_TRACE("code '" + c.code + "'");
        EXPECT_EQ(levels.getLevelNameFromCode(c.code), c.name);
        EXPECT_EQ(levels.getLevelNumberFromCode(c.code), c.number);
    }
    struct SplitCase
    {
        int32_t number;
        int32_t kind;
        int32_t index;
        std::string name;
    };
    // Number 31 is index 31 - 30 - 1 = 0 of the secret list. There is no upper limit: 41 gives
    // index 10, whose name is empty. Zero and negative numbers give kind 0 and index -1, even
    // INT32_MIN, from which 1 cannot be subtracted without overflow.
    const SplitCase splits[] = {
        {1, 0, 0, "n0.txt"}, {30, 0, 29, "n29.txt"}, {31, 1, 0, "s0.txt"}, {40, 1, 9, "s9.txt"},
        {41, 1, 10, ""},     {0, 0, -1, ""},         {-5, 0, -1, ""},      {INT32_MIN, 0, -1, ""},
    };
    for (const SplitCase& c : splits) {
        SCOPED_TRACE("number " + std::to_string(c.number));
        // No case expects -7, so an output left unwritten fails the check.
        int32_t kind = -7;
        int32_t index = -7;
        levels.splitLevelNumber(c.number, kind, index);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(levels.getLevelName(kind, index), c.name);
    }
    EXPECT_TRUE(levels.hasLevel("s9.txt"));
    EXPECT_FALSE(levels.hasLevel("N0.txt"));
    EXPECT_EQ(levels.getLevelKind("n3.txt"), 0);
    // An unknown name gives 1, the same as a secret level; the index of -1 or hasLevel tells them
    // apart.
    EXPECT_EQ(levels.getLevelKind("unknown"), 1);
    EXPECT_EQ(levels.getLevelIndex("s3.txt"), 3);
    EXPECT_EQ(levels.getLevelIndex("unknown"), -1);
}

TEST(LevelListContent, TheDemoWorldHasTwoNormalLevelsAndOneSecretWithTheirChunks)
{
    // No fixture here, so the test starts the engine itself, and ends it after the list is gone
    // and the root is set back.
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    std::string previous = getRootDirectory();
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    {
        LevelList levels("level_list");
        EXPECT_EQ(levels.getLevelNameFromCode("11"), "w1_1.txt");
        EXPECT_EQ(levels.getLevelNameFromCode("12"), "w1_2.txt");
        EXPECT_EQ(levels.getLevelNameFromCode("s1"), "s_1.txt");
        EXPECT_EQ(levels.getLevelCount(0), 2);
        EXPECT_EQ(levels.getLevelCount(1), 1);
        EXPECT_EQ(levels.getLevelNumberFromCode("s1"), 3);
        EXPECT_EQ(levels.getLevelChunks("w1_1.txt"), (Strings{"chunks/w1_1_a", "chunks/w1_1_b"}));
        EXPECT_EQ(levels.getLevelChunks("w1_2.txt"), (Strings{"chunks/w1_2_a"}));
        EXPECT_EQ(levels.getLevelChunks("s_1.txt"), (Strings{"chunks/s1_a"}));
    }
    setRootDirectory(previous);
    Ruviv::terminate();
}

} // namespace
