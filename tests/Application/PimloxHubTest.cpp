#include "PopupPicture.h"
#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ApplicationTest::distance;
using ApplicationTest::frames;
using ApplicationTest::pixelAt;
using ApplicationTest::press;
using ApplicationTest::readBmp;
using ApplicationTest::readText;

// One level's record in a player's save file.
struct SavedLevel
{
    std::string name;
    bool unlocked = false;
    bool completed = false;
    int32_t best = 0;
    bool trinkFound = false;
};

// A save file as the game writes it: an unused number, the record count, then the records in name
// order, each its name (length and bytes), the unlocked, completed and single-player flags, the best
// and the last diamond counts and the trink flag; numbers little-endian in four bytes, flags in one.
std::string saveFile(const std::vector<SavedLevel>& levels)
{
    std::string bytes;
    const auto number = [&bytes](int32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += char(uint32_t(value) >> shift & 0xff);
        }
    };
    number(0);
    number(int32_t(levels.size()));
    for (const SavedLevel& level : levels) {
        number(int32_t(level.name.size()));
        bytes += level.name;
        bytes += {char(level.unlocked), char(level.completed), char(level.completed)};
        number(level.best);
        number(level.best);
        bytes += char(level.trinkFound);
    }
    return bytes;
}

// The program on a copy of the staged root, the debug tools on, the splash screens skipped, every
// level open to every account so that a game started from the menus begins in the hub, and the random
// numbers seeded alike in every run.
class PimloxHub : public ApplicationTest::StagedProgram
{
protected:
    PimloxHub()
    {
        writeConstants(
            ApplicationTest::shippedConstantsWith({{"bool disable_all_debug_stuff = ", "false"},
                                                   {"bool skip_splash_screens = ", "true"},
                                                   {"bool clear_background = ", "true"},
                                                   {"bool all_accounts_unlock_everything = ", "true"}}));
    }

    // Gives the setting that starts with line the value in the test root's constants file.
    void setConstant(const std::string& line, const std::string& value)
    {
        std::string constants = readText(folder.file("root/constants/constants.txt"));
        ApplicationTest::setConstant(constants, line, value);
        writeConstants(constants);
    }

    // The message that the constants are not as shipped is answered, then the first entry of the main
    // menu and of the play menu start the game, which loads the first level behind the hub. From there
    // the run plays as a recorded one does (hashing no frame): the same random draws whatever loading
    // took, and every chunk read waited for, so a chunk reaches the level in the same frame on a busy
    // machine as on an idle one.
    std::string startFromTheMenus()
    {
        return frames(14) + press("return") + frames(30) + press("return") + frames(5) + press("return") +
               "AwaitLoading(60)\nFrameHash(1000000, " + folder.file("unhashed.txt") + ")\n";
    }

    // A fresh user folder whose local player's save has the first level done and the secret level
    // open, its trink found or not: the game started from the menus begins in the hub.
    void saveTheFirstLevelDone(bool trinkFound)
    {
        std::filesystem::remove_all(folder.file("user"));
        std::filesystem::create_directories(folder.file("user/pimlox/cloud"));
        std::ofstream(folder.file("user/pimlox/cloud/Player.sav"), std::ios::binary | std::ios::trunc)
            << saveFile({{"s_1.txt", true, false, 0, trinkFound},
                         {"w1_1.txt", true, true, 10, false},
                         {"w1_2.txt", true, false, 0, false}});
    }

    void expectPictures(const std::vector<std::pair<std::string, const char*>>& shots)
    {
        for (const auto& [file, golden] : shots) {
            SCOPED_TRACE(golden);
            GLTest::RgbImage picture;
            ASSERT_TRUE(readBmp(file, picture)) << file;
            EXPECT_EQ(GLTest::compareWithGolden(golden, picture, 8), "");
        }
    }
};

// The pixels of a picture darker than any colour the hub's palettes give: the level men's deepest
// purples and the palms' shade stay above it.
size_t nearBlackPixels(const GLTest::RgbImage& picture)
{
    size_t count = 0;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const ApplicationTest::Rgb colour = pixelAt(picture, x, y);
            count += std::max({colour.r, colour.g, colour.b}) < 48.0 ? 1 : 0;
        }
    }
    return count;
}

// Pim and Lox start in the hub beside the level man of the first level: his bubble grows around him,
// opening in the teal of its texture onto the palms of his level, and shrinks away again once Pim walks off to the right past the
// second level man and the secret man and drops into the gate to Lox's world, while the level men walk
// about under their signs.
TEST_F(PimloxHub, TheLevelMansBubbleOpensOntoHisLevelWhileThePlayersAreNear)
{
    const std::string opening = folder.file("opening.bmp");
    const std::string full = folder.file("full.bmp");
    const std::string away = folder.file("away.bmp");
    const TestSupport::ChildOutcome outcome =
        runScript(startFromTheMenus() + "Run(8)\nRenderFrame(" + opening + ")\nRun(40)\nRenderFrame(" + full +
                  ")\nKeyDown(right)\nRun(60)\nKeyUp(right)\nRun(30)\nRenderFrame(" + away + ")\nQuit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(log.find("level: chunk \"chunks/w0_limbo\" integrated at column 0"), std::string::npos) << log;
    expectPictures({{opening, "hub_level_bubble_opening"},
                    {full, "hub_level_bubble_full"},
                    {away, "hub_level_bubble_gone"}});
    // The full bubble covers the hub's upper left: above the palms it shows the colour of its texture
    // (assets/textures/level_bubble.xml), and nowhere is it black.
    GLTest::RgbImage picture;
    ASSERT_TRUE(readBmp(full, picture)) << full;
    EXPECT_LT(distance(pixelAt(picture, 240, 300), {0x9f, 0xd3, 0xc7}), 12.0);
    EXPECT_EQ(nearBlackPixels(picture), 0u);
}

// Lox walks right along the underside of the floor onto the low platform there and off its end under
// the hub's gate, through which he rises into Pim's world. Pim steps from the first level man onto the
// second, whose bubble grows around him; Lox walks back, hops onto Pim's head, and with both players
// aboard the camera glides into the bubble as it shrinks away, and the second level is entered and
// loads from the hub.
TEST_F(PimloxHub, BothPlayersStepIntoTheSecondLevelMansBubbleAndTheCameraGlidesIntoHisLevel)
{
    const std::string glide = folder.file("glide.bmp");
    const std::string entered = folder.file("entered.bmp");
    const std::string report = folder.file("report.txt");
    const std::string loxThroughTheGate =
        "KeyDown(d)\nRun(6)\nKeyDown(w)\nRun(4)\nKeyUp(w)\nRun(32)\nKeyUp(d)\nRun(30)\n";
    const std::string pimOntoTheSecondLevelMan = "KeyDown(right)\nRun(5)\nKeyUp(right)\n";
    const std::string loxOntoPim = "KeyDown(a)\nRun(22)\nKeyUp(a)\nRun(10)\n"
                                   "KeyDown(w)\nKeyDown(a)\nRun(12)\nKeyUp(a)\nRun(2)\nKeyUp(w)\n";
    const TestSupport::ChildOutcome outcome = runScript(
        startFromTheMenus() + "Run(8)\n" + loxThroughTheGate + pimOntoTheSecondLevelMan + loxOntoPim +
        "Run(72)\nRenderFrame(" + glide + ")\nAwaitLoading(60)\nRun(30)\nRenderFrame(" + entered +
        ")\nReport(" + report + ")\nQuit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    const size_t hub = log.find("level: chunk \"chunks/w1_1_a\" integrated");
    ASSERT_NE(hub, std::string::npos) << log;
    EXPECT_NE(log.find("level: chunk \"chunks/w1_2_a\" integrated", hub), std::string::npos) << log;
    const std::string state = readText(report);
    EXPECT_NE(state.find("state 3\n"), std::string::npos) << state;
    EXPECT_NE(state.find("level chunks/w0_limbo w1_2.txt\n"), std::string::npos) << state;
    expectPictures({{glide, "hub_level_bubble_glide"}, {entered, "hub_level_entered"}});
}

// The rows of a picture that hold pixels of the boards' dark indigo ground: no other colour of the
// hub comes within the tolerance, the level men's and the secret man's purples stay far lighter.
std::vector<uint32_t> boardRows(const GLTest::RgbImage& picture)
{
    const ApplicationTest::Rgb board{0x2e, 0x2a, 0x5c};
    std::vector<uint32_t> rows;
    for (uint32_t y = 0; y < picture.height; ++y) {
        uint32_t count = 0;
        for (uint32_t x = 0; x < picture.width; ++x) {
            count += distance(pixelAt(picture, x, y), board) < 24.0 ? 1 : 0;
        }
        if (count >= 4) {
            rows.push_back(y);
        }
    }
    return rows;
}

// A board whole on screen: a shape of many rows, none within the margin of the top or bottom edge, so
// its bobbing keeps it inside the frame.
void expectABoardWholeOnScreen(const std::string& file)
{
    SCOPED_TRACE(file);
    GLTest::RgbImage picture;
    ASSERT_TRUE(readBmp(file, picture)) << file;
    const std::vector<uint32_t> rows = boardRows(picture);
    ASSERT_GE(rows.size(), size_t{60}) << "no board is drawn";
    const uint32_t margin = picture.height / 20;
    EXPECT_GE(rows.front(), margin) << "the board reaches the top edge";
    EXPECT_LT(rows.back(), picture.height - margin) << "the board reaches the bottom edge";
}

// The local player's save has the first level done and the secret level open, its trink found or not;
// every other setting as shipped, so the game started from the menus begins in the hub before the
// furthest level. Pim walks right and stops beside the secret man, whose board for him shows whether
// he found the trink of the secret level, whole on screen above him.
TEST_F(PimloxHub, TheSecretManShowsPimWhetherHeFoundTheTrinkOfTheSecretLevel)
{
    setConstant("bool all_accounts_unlock_everything = ", "false");
    const struct
    {
        bool trinkFound;
        const char* golden;
    } cases[] = {{true, "hub_secret_man_trink_found"}, {false, "hub_secret_man_trink_missing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        saveTheFirstLevelDone(c.trinkFound);
        const std::string beside = folder.file("beside.bmp");
        const TestSupport::ChildOutcome outcome = runScript(
            startFromTheMenus() + "Run(8)\nKeyDown(right)\nRun(27)\nKeyUp(right)\nRun(60)\nRenderFrame(" +
            beside + ")\nQuit()\n");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
        const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
        EXPECT_NE(log.find("level: chunk \"chunks/w0_limbo\" integrated at column 0"), std::string::npos)
            << log;
        // The save was read: the hub leads on to the level after the one done.
        EXPECT_NE(log.find("level: chunk \"chunks/w1_2_a\" integrated"), std::string::npos) << log;
        EXPECT_EQ(log.find("could not be read"), std::string::npos) << log;
        expectABoardWholeOnScreen(beside);
        expectPictures({{beside, c.golden}});
    }
}

// Lox comes up through the gate into Pim's world, which lifts the camera to the players' middle, and
// Pim steps onto the second level man: the level man's board for Pim stands whole on screen above Pim,
// clear of the top edge as it bobs.
TEST_F(PimloxHub, TheLevelMansBoardStandsWholeOnScreenAbovePimWithBothPlayersInHisWorld)
{
    setConstant("bool all_accounts_unlock_everything = ", "false");
    saveTheFirstLevelDone(false);
    const std::string onTheLevelMan = folder.file("on.bmp");
    const std::string loxThroughTheGate =
        "KeyDown(d)\nRun(6)\nKeyDown(w)\nRun(4)\nKeyUp(w)\nRun(32)\nKeyUp(d)\nRun(30)\n";
    const TestSupport::ChildOutcome outcome =
        runScript(startFromTheMenus() + "Run(8)\n" + loxThroughTheGate + "KeyDown(right)\nRun(5)\nKeyUp(right)\n" +
                  "Run(60)\nRenderFrame(" + onTheLevelMan + ")\nQuit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    expectABoardWholeOnScreen(onTheLevelMan);
    expectPictures({{onTheLevelMan, "hub_level_man_board"}});
}

} // namespace
