/*
 * Checks the functions that build content paths from the folder constants, the choice and creation
 * of the user data folder, and the in-place byte swaps. Path building only joins text, whereas
 * asking for the user data folder also creates it on disk. Those tests therefore point the
 * environment variables into a temporary directory for as long as a ScopedEnvironment object
 * lives.
 */
#include "Foundation/ContentPaths.h"
#include "Foundation/ByteSwap.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Folders are joined with "/", so {"a", "b/c", "d"} gives a/b/c/d/n.e, and an empty list gives a
// bare file name with no leading slash. An empty name is not refused, and localization lies
// outside the content folder.
TEST(ContentPaths, BuildersUseTheFolderConstants)
{
    struct Case
    {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {getMenuPath("mainmenu"), "content/menus/mainmenu.xml"},
        {getFontDataPath("big"), "content/fonts/big.dat"},
        {getFontFilePath("big"), "content/fonts/big.otf"},
        {getAnimationDataPath("pim"), "content/animations/pim.xml"},
        {getScriptPath("patrol"), "content/scripts/patrol.csv"},
        {getTexturePath("sky"), "content/textures/sky.png"},
        {getModelPath("tree", ".ruvv"), "content/models/tree.ruvv"},
        {getLevelmanSettingsPath("lm"), "content/levelmen/lm.xml"},
        {getTotemSettingsPath("t1"), "content/totem/t1.xml"},
        {getAudioPath("qz", ".fev"), "content/audio/fmodpc/qz.fev"},
        {getChunkMapPath("c1"), "content/levels/c1.tmx"},
        {getLevelTextPath("level1-1"), "content/levels/level1-1.txt"},
        {getShaderPath("font_frag", ".glsl"), "content/shaders/font_frag.glsl"},
        {getLocalizationPath("enLocalization"), "localization/enLocalization.txt"},
        {getDecorationSetPath("cave"), "content/decorationsets/cave.txt"},
        {getMenuPath(""), "content/menus/.xml"},
        {makeContentPath("name", ".ext", {}), "name.ext"},
        {makeContentPath("n", ".e", {"a", "b/c", "d"}), "a/b/c/d/n.e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.path, c.expected);
    }
}

// The constants are read at the time of the call, so a new value takes effect at once.
// Localization paths do not use PATHS_RESOURCES and stay the same.
TEST(ContentPaths, ChangedConstantsChangeLaterPaths)
{
    const std::string menus = PATHS_MENUS;
    const std::string resources = PATHS_RESOURCES;
    PATHS_MENUS = "menus2";
    PATHS_RESOURCES = "data";
    EXPECT_EQ(getMenuPath("mainmenu"), "data/menus2/mainmenu.xml");
    EXPECT_EQ(getLocalizationPath("en"), "localization/en.txt");
    // Other tests expect the usual folders, so both values are put back. The checks above are
    // EXPECT, not ASSERT, so a failure still reaches these lines.
    PATHS_MENUS = menus;
    PATHS_RESOURCES = resources;
}

using TestSupport::ScopedEnvironment;

TEST(UserData, FolderFollowsXdgDataHomeAndIsCreated)
{
    TestSupport::TempDir temp;
    const std::string dataHome = temp.file("data");
    const std::string home = temp.file("home");
    // Keeps the fallback folders below inside the temporary directory instead of the real home of
    // whoever runs the tests.
    ScopedEnvironment homeVariable("HOME", home.c_str());

    {
        ScopedEnvironment xdg("XDG_DATA_HOME", dataHome.c_str());
        EXPECT_EQ(getUserDataDirectory(), dataHome + "/pimlox");
        EXPECT_TRUE(std::filesystem::is_directory(dataHome + "/pimlox"));
        EXPECT_EQ(getUserDataFilePath("pimloxlog.txt"), dataHome + "/pimlox/pimloxlog.txt");
    }
    // An unset, empty or relative XDG_DATA_HOME is treated the same: the folder under HOME is
    // used. The first pass creates it, so the later ones also show that an existing folder is
    // accepted.
    const std::pair<const char*, const char*> fallbacks[] = {
        {"unset", nullptr}, {"empty", ""}, {"relative", "rel"}};
    for (const auto& [what, value] : fallbacks) {
        SCOPED_TRACE(what);
        ScopedEnvironment xdg("XDG_DATA_HOME", value);
        EXPECT_EQ(getUserDataDirectory(), home + "/.local/share/pimlox");
        EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/pimlox"));
    }
}

// A regular file stands where the parent folder should be, so creating pimlox below it fails
// whatever the user's permissions. The file path is then empty too; joining blindly would give
// "/x.txt", in the root of the file system.
TEST(UserData, AFolderThatCannotBeCreatedGivesNoPath)
{
    TestSupport::TempDir temp;
    const std::string blocker = temp.file("file");
    FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    ScopedEnvironment xdg("XDG_DATA_HOME", blocker.c_str());
    EXPECT_EQ(getUserDataDirectory(), "");
    EXPECT_EQ(getUserDataFilePath("x.txt"), "");
}

// The count is in words, not bytes: with 2, the first two shorts are swapped and the third keeps
// 0x00FF. A count of 0 changes nothing, so words[0] keeps its already swapped value.
TEST(ByteSwap, ReversesEachWordInPlace)
{
    uint16_t shorts[] = {0x1234, 0xABCD, 0x00FF};
    swapBytes16(shorts, 2);
    EXPECT_EQ(shorts[0], 0x3412);
    EXPECT_EQ(shorts[1], 0xCDAB);
    EXPECT_EQ(shorts[2], 0x00FF);
    uint32_t words[] = {0x12345678, 0xA1B2C3D4};
    swapBytes32(words, 2);
    EXPECT_EQ(words[0], 0x78563412u);
    EXPECT_EQ(words[1], 0xD4C3B2A1u);
    swapBytes32(words, 0);
    EXPECT_EQ(words[0], 0x78563412u);
}

} // namespace
