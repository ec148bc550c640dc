#include "ScreenshotBmp.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ApplicationTest::readBmp;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the root's constants file: the shipped constants with the debug tools on, the splash screens
// skipped, the background cleared and the extra lines changed (each the start of a line and its value).
void writeTestConstants(const std::string& rootFolder,
                        const std::vector<std::pair<std::string, std::string>>& extra = {})
{
    std::string constants = readText(std::string(PIMLOX_DATA_DIR) + "/constants/constants.txt");
    std::vector<std::pair<std::string, std::string>> changes = {{"bool disable_all_debug_stuff = ", "false"},
                                                                {"bool skip_splash_screens = ", "true"},
                                                                {"bool clear_background = ", "true"}};
    changes.insert(changes.end(), extra.begin(), extra.end());
    for (const auto& [line, value] : changes) {
        size_t at = constants.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        size_t from = at + line.size();
        constants.replace(from, constants.find_first_of("\r\n", from) - from, value);
    }
    std::filesystem::create_directories(rootFolder + "/constants");
    std::ofstream(rootFolder + "/constants/constants.txt", std::ios::binary | std::ios::trunc) << constants;
}

// The program on a test game root of its own with the test constants, and a user data folder of its
// own.
class PimloxProgram : public testing::Test
{
protected:
    PimloxProgram()
        : dataHome("XDG_DATA_HOME", folder.file("user").c_str()),
          root("PIMLOX_ROOT", folder.file("root").c_str()), video("SDL_VIDEODRIVER", "offscreen"),
          audio("SDL_AUDIODRIVER", "dummy"), leaks("LSAN_OPTIONS", (std::string("suppressions=") + PIMLOX_LEAK_SUPPRESSIONS).c_str())
    {
        writeTestConstants(folder.file("root"));
    }

    TestSupport::ChildOutcome run(const std::string& argument)
    {
        return TestSupport::runProgram({PIMLOX_PROGRAM, argument});
    }

    // Presses a key of the keyboard for three game ticks, then lets three go by.
    static std::string press(const std::string& key)
    {
        std::string text = "KeyDown(" + key + ")\n";
        for (int tick = 0; tick < 3; ++tick) {
            text += "Animate(0.016)\n";
        }
        text += "KeyUp(" + key + ")\n";
        for (int tick = 0; tick < 3; ++tick) {
            text += "Animate(0.016)\n";
        }
        return text;
    }

    static std::string frames(int count)
    {
        std::string text;
        for (int frame = 0; frame < count; ++frame) {
            text += "Animate(0.016)\n";
        }
        return text;
    }

    // The test constants are not the shipped ones, so the data check asks the player, in the dialog,
    // to take note once the set-up is complete: the script answers it as a player would.
    static std::string answerDataChangedMessage() { return frames(14) + press("return"); }

    TestSupport::TempDir folder;
    TestSupport::ScopedEnvironment dataHome;
    TestSupport::ScopedEnvironment root;
    TestSupport::ScopedEnvironment video;
    TestSupport::ScopedEnvironment audio;
    TestSupport::ScopedEnvironment leaks;
};

TEST_F(PimloxProgram, AScriptSetsTheGameUpOnTheEleventhFrameAndClearsUncoveredScreenToMagenta)
{
    std::ofstream script(folder.file("run.txt"));
    for (int frame = 0; frame < 12; ++frame) {
        script << "Animate(0.016)\n";
    }
    script << "RenderFrame(" << folder.file("first.bmp") << ")\n";
    script << "RenderFrame(" << folder.file("second.bmp") << ")\n";
    script << "Quit()\n";
    script.close();

    TestSupport::ChildOutcome outcome = run("@" + folder.file("run.txt"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    // The platform service initialises on the first frame, so the ten steps end on the eleventh.
    EXPECT_NE(log.find("PimLoxApp: set-up complete on frame 11\n"), std::string::npos) << log;
    // The menus make every state the set-up registers (splash, menu and pause popup), so their seam
    // never reports an empty slot.
    EXPECT_EQ(log.find("menu services: nothing registered\n"), std::string::npos) << log;

    // The first debug clear still has the colour the frame set-up never set; from then on magenta.
    GLTest::RgbImage second;
    ASSERT_TRUE(readBmp(folder.file("second.bmp"), second));
    EXPECT_EQ(second.width, 1280u);
    EXPECT_EQ(second.height, 720u);
    EXPECT_EQ(GLTest::compareWithGolden("magenta_background", second, 2), "");
}

TEST_F(PimloxProgram, TheWordExitEndsTheProgramAtOnce)
{
    TestSupport::ChildOutcome outcome = run("exit");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(readText(folder.file("user/pimlox/pimloxlog.txt")).find("set-up complete"), std::string::npos);
}

TEST_F(PimloxProgram, SteamThatCannotStartGivesTheAlertAndStatusOne)
{
    TestSupport::ScopedEnvironment failing("PIMLOX_STEAM_INIT_FAIL", "1");
    TestSupport::ChildOutcome outcome = run("@" + folder.file("none.txt"));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.errors.find("Failed to initialize Steam API. Is Steam running?"), std::string::npos)
        << outcome.errors;
}

TEST_F(PimloxProgram, OnlyChangedDataFilesBringTheDataCheckMessage)
{
    // The test root's constants differ from the shipped ones.
    const std::string script = frames(30) + "Quit()\n";
    std::ofstream(folder.file("run.txt"), std::ios::binary | std::ios::trunc) << script;
    ASSERT_EQ(run("@" + folder.file("run.txt")).exitCode, 0);
    const std::string changedLog = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(changedLog.find("data check: constants/constants.txt is not as shipped"), std::string::npos)
        << changedLog;

    // The shipped root, started from another working folder, holds every file as shipped.
    std::filesystem::remove_all(folder.file("user"));
    TestSupport::ScopedEnvironment shipped("PIMLOX_ROOT", PIMLOX_STAGED_ROOT);
    ASSERT_EQ(run("@" + folder.file("run.txt")).exitCode, 0);
    const std::string shippedLog = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_EQ(shippedLog.find("data check:"), std::string::npos) << shippedLog;
}

// The program on a copy of the staged root with the shipped front end, in English, with the random
// numbers seeded alike in every run.
class PimloxFrontEnd : public PimloxProgram
{
protected:
    PimloxFrontEnd() : language("LANG", "en_US.UTF-8"), seed("PIMLOX_RANDOM_SEED", "7")
    {
        std::filesystem::copy(PIMLOX_STAGED_ROOT, folder.file("root"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::skip_existing);
    }

    TestSupport::ChildOutcome runScript(const std::string& text)
    {
        std::ofstream(folder.file("run.txt"), std::ios::binary | std::ios::trunc) << text;
        return run("@" + folder.file("run.txt"));
    }

    TestSupport::ScopedEnvironment language;
    TestSupport::ScopedEnvironment seed;
};

TEST_F(PimloxFrontEnd, TheMainMenuShowsItsCharactersAndQuitEndsTheProgramInOrder)
{
    std::string script = answerDataChangedMessage() + frames(375);
    script += "RenderFrame(" + folder.file("main.bmp") + ")\n";
    for (int step = 0; step < 5; ++step) {
        script += press("down");
    }
    script += "RenderFrame(" + folder.file("quit.bmp") + ")\n";
    script += press("return");
    script += frames(10);
    script += "RenderFrame(" + folder.file("after.bmp") + ")\n";
    TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    // The quit ends the frame loop: no frame after it is drawn.
    EXPECT_FALSE(std::filesystem::exists(folder.file("after.bmp")));
    const std::pair<const char*, const char*> pictures[] = {{"main.bmp", "mainmenu"},
                                                            {"quit.bmp", "mainmenu_quit"}};
    for (const auto& [file, golden] : pictures) {
        GLTest::RgbImage picture;
        ASSERT_TRUE(readBmp(folder.file(file), picture)) << file;
        EXPECT_EQ(GLTest::compareWithGolden(golden, picture, 8), "") << file;
    }
}

// The credits from the main menu: the first lines lit and fading towards the bottom; six lines on, the
// list has slid up under its window; back leads to the main menu again.
TEST_F(PimloxFrontEnd, TheCreditsShowTheirLinesAndSlideUnderTheWindow)
{
    std::string script = answerDataChangedMessage() + frames(30) + press("down") + press("down");
    script += press("return") + frames(40) + "RenderFrame(" + folder.file("credits.bmp") + ")\n";
    for (int step = 0; step < 6; ++step) {
        script += press("down");
    }
    script += frames(20) + "RenderFrame(" + folder.file("scrolled.bmp") + ")\n";
    script += press("escape") + frames(40) + "RenderFrame(" + folder.file("back.bmp") + ")\nQuit()\n";
    TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::pair<const char*, const char*> pictures[] = {
        {"credits.bmp", "credits"}, {"scrolled.bmp", "credits_scrolled"}, {"back.bmp", "credits_back"}};
    for (const auto& [file, golden] : pictures) {
        GLTest::RgbImage picture;
        ASSERT_TRUE(readBmp(folder.file(file), picture)) << file;
        EXPECT_EQ(GLTest::compareWithGolden(golden, picture, 8), "") << file;
    }
}

TEST_F(PimloxFrontEnd, BackOnTheFirstMenuOnlyMovesToQuit)
{
    std::string script = frames(30) + press("backspace") + press("backspace") + frames(5);
    script += "RenderFrame(" + folder.file("back.bmp") + ")\n";
    script += press("return") + frames(5) + "RenderFrame(" + folder.file("after.bmp") + ")\n";
    TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_TRUE(std::filesystem::exists(folder.file("back.bmp")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("after.bmp")));
}

TEST_F(PimloxFrontEnd, PlayThenOnePlayerStartsTheFurthestLevel)
{
    const std::string script = answerDataChangedMessage() + frames(30) + press("return") + frames(5) +
                               press("return") + frames(20) + "Quit()\n";
    TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(log.find("GameState: loading \"w1_1.txt\" with start kind 1\n"), std::string::npos) << log;
}

// Two players on this computer without pads: the set-up gives the arrow keys to Pim's player and the
// letter keys to Lox's, both confirmed at once with their profile names inside the bubbles, and
// "start", two steps down from the first keyboard's icon, starts the furthest level for the two.
TEST_F(PimloxFrontEnd, TwoPlayersOnTheKeyboardsSetUpInTheBubblesAndStartTogether)
{
    TestSupport::ScopedEnvironment persona("PIMLOX_PERSONA", "Player");
    std::string script =
        answerDataChangedMessage() + frames(30) + press("down") + press("return") + frames(188);
    script += "RenderFrame(" + folder.file("setup.bmp") + ")\n";
    script += press("down") + press("down") + press("return") + frames(240) + "Quit()\n";
    TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(log.find("GameState: loading \"w1_1.txt\" with start kind 1\n"), std::string::npos) << log;
    GLTest::RgbImage picture;
    ASSERT_TRUE(readBmp(folder.file("setup.bmp"), picture));
    EXPECT_EQ(GLTest::compareWithGolden("fancyplaymenu_setup", picture, 8), "");
}

// Pim's coral: far redder than green and bluer, and darker than the warm tones of the sky.
bool isPimsCoral(const uint8_t* rgb)
{
    return rgb[0] > rgb[1] + 50 && rgb[0] > rgb[2] && rgb[1] < 150;
}

// Lox's teal: far greener and bluer than red, and darker than the lavender of the lower world.
bool isLoxsTeal(const uint8_t* rgb)
{
    return rgb[0] < 100 && rgb[1] > rgb[0] + 50 && rgb[2] > rgb[0] + 50;
}

// Where a character stands in a picture: the middle of the leftmost patch of touching pixels of its
// colour that is as large as a character, within the columns from first to last. Smaller patches of
// the colour in the scenery are passed over, and the players' own gates, which shimmer in their
// colours, lie right of where these runs take them. False when no such patch shows.
bool findCharacter(const GLTest::RgbImage& picture, bool (*isColour)(const uint8_t*), double& x, double& y,
                   uint32_t first = 0, uint32_t last = UINT32_MAX)
{
    constexpr size_t kCharacterPixels = 400;
    const uint32_t end = std::min(picture.width, last == UINT32_MAX ? last : last + 1);
    const auto index = [&picture](uint32_t column, uint32_t row) {
        return static_cast<size_t>(row) * picture.width + column;
    };
    const auto matches = [&](uint32_t column, uint32_t row) {
        return column >= first && column < end && row < picture.height &&
               isColour(&picture.pixels[index(column, row) * 3]);
    };
    std::vector<bool> seen(static_cast<size_t>(picture.width) * picture.height, false);
    for (uint32_t column = first; column < end; ++column) {
        for (uint32_t row = 0; row < picture.height; ++row) {
            if (seen[index(column, row)] || !matches(column, row)) {
                continue;
            }
            double sumX = 0.0;
            double sumY = 0.0;
            size_t count = 0;
            std::vector<std::pair<uint32_t, uint32_t>> open = {{column, row}};
            seen[index(column, row)] = true;
            while (!open.empty()) {
                const auto [c, r] = open.back();
                open.pop_back();
                sumX += c;
                sumY += r;
                ++count;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const uint32_t nc = c + static_cast<uint32_t>(dx);
                        const uint32_t nr = r + static_cast<uint32_t>(dy);
                        if (matches(nc, nr) && !seen[index(nc, nr)]) {
                            seen[index(nc, nr)] = true;
                            open.emplace_back(nc, nr);
                        }
                    }
                }
            }
            if (count >= kCharacterPixels) {
                x = sumX / static_cast<double>(count);
                y = sumY / static_cast<double>(count);
                return true;
            }
        }
    }
    return false;
}

size_t countBlackPixels(const GLTest::RgbImage& picture)
{
    size_t count = 0;
    for (size_t at = 0; at + 2 < picture.pixels.size(); at += 3) {
        count +=
            picture.pixels[at] == 0 && picture.pixels[at + 1] == 0 && picture.pixels[at + 2] == 0 ? 1 : 0;
    }
    return count;
}

// The screen fader's colour is black: once it has faded out, the level covers the screen, Lox starts
// under the split and Pim above it, walks to the right while the right key is held and jumps on the up
// key. The pictures are drawn as a player sees them, without the debug clear, from frames counted
// from the end of loading, however long that took.
TEST_F(PimloxFrontEnd, OnePlayerShowsTheLevelWithPimWalkingAndJumpingOnTheArrowKeys)
{
    writeTestConstants(folder.file("root"), {{"bool clear_background = ", "false"}});
    std::string script =
        answerDataChangedMessage() + frames(30) + press("return") + frames(5) + press("return");
    script += "AwaitLoading(60)\n" + frames(300) + "RenderFrame(" + folder.file("start.bmp") + ")\n";
    script += "KeyDown(right)\n" + frames(90) + "KeyUp(right)\n" + frames(30);
    script += "RenderFrame(" + folder.file("walked.bmp") + ")\n";
    script += "KeyDown(up)\n" + frames(12) + "KeyUp(up)\n" + frames(8);
    script += "RenderFrame(" + folder.file("jumped.bmp") + ")\nQuit()\n";
    TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(log.find("GameState: loading \"w1_1.txt\" with start kind 1\n"), std::string::npos) << log;
    // Every palette the level names ships with the game.
    EXPECT_EQ(log.find("PALETTE SHADER: the palette"), std::string::npos) << log;

    const char* files[] = {"start.bmp", "walked.bmp", "jumped.bmp"};
    std::vector<std::pair<double, double>> pim;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        GLTest::RgbImage picture;
        ASSERT_TRUE(readBmp(folder.file(file), picture));
        EXPECT_LT(countBlackPixels(picture), picture.pixels.size() / 3 / 100);
        double x = 0.0;
        double y = 0.0;
        ASSERT_TRUE(findCharacter(picture, isPimsCoral, x, y));
        pim.emplace_back(x, y);
    }
    EXPECT_GT(pim[1].first, pim[0].first + 20.0);
    // Rows count down from the top of the picture.
    EXPECT_LT(pim[2].second, pim[1].second - 20.0);
    // Lox plays the mirrored world: he starts under the split, below Pim. He is looked for beside Pim,
    // away from the level's teal things further on.
    GLTest::RgbImage start;
    ASSERT_TRUE(readBmp(folder.file("start.bmp"), start));
    double loxX = 0.0;
    double loxY = 0.0;
    const auto pimColumn = static_cast<uint32_t>(pim[0].first);
    ASSERT_TRUE(
        findCharacter(start, isLoxsTeal, loxX, loxY, pimColumn > 120 ? pimColumn - 120 : 0, pimColumn + 120));
    EXPECT_GT(loxY, pim[0].second + 20.0);
}

// What the reports a script wrote tell of each frame: the animation evaluations run since the start,
// and whether a player character was in the world.
struct FrameReport
{
    uint64_t evaluations = 0;
    bool character = false;
};

std::vector<FrameReport> readFrameReports(const std::string& text)
{
    std::vector<FrameReport> reports;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        std::string word;
        fields >> key;
        if (key == "report") {
            reports.emplace_back();
        } else if (reports.empty()) {
            continue;
        } else if (key == "animation" && (fields >> word) && word == "evaluations") {
            fields >> reports.back().evaluations;
        } else if (key == "place") {
            std::string id;
            int type = -1;
            fields >> id >> type;
            reports.back().character = reports.back().character || type == 0;
        }
    }
    return reports;
}

// The pixels of two pictures' crops of width x height around the given centres whose colour differs
// by more than a shade in any channel.
size_t countChangedPixels(const GLTest::RgbImage& a, std::pair<double, double> atA, const GLTest::RgbImage& b,
                          std::pair<double, double> atB, int width, int height)
{
    size_t changed = 0;
    for (int dy = -height / 2; dy < height / 2; ++dy) {
        for (int dx = -width / 2; dx < width / 2; ++dx) {
            const int ax = static_cast<int>(atA.first) + dx;
            const int ay = static_cast<int>(atA.second) + dy;
            const int bx = static_cast<int>(atB.first) + dx;
            const int by = static_cast<int>(atB.second) + dy;
            if (ax < 0 || ay < 0 || bx < 0 || by < 0 || ax >= int(a.width) || bx >= int(b.width) ||
                ay >= int(a.height) || by >= int(b.height)) {
                continue;
            }
            const uint8_t* pa = &a.pixels[(size_t(ay) * a.width + size_t(ax)) * 3];
            const uint8_t* pb = &b.pixels[(size_t(by) * b.width + size_t(bx)) * 3];
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(pa[c]) - int(pb[c])) > 24) {
                    ++changed;
                    break;
                }
            }
        }
    }
    return changed;
}

// One player into the first level, Pim walking right: from the first frame that has a character in
// the world on, every frame evaluates animation networks, and Pim's body, seen in a crop that
// follows him, is not the same ten frames apart: his walk moves his limbs, not only his place.
TEST_F(PimloxFrontEnd, TheCharactersAnimateOnEveryFrameAndPimsPoseChangesAsHeWalks)
{
    writeTestConstants(folder.file("root"), {{"bool clear_background = ", "false"}});
    const std::string reports = folder.file("reports.txt");
    std::string script = answerDataChangedMessage() + frames(30) + press("return") + frames(5) + press("return");
    script += "Report(" + reports + ")\nAwaitLoading(60)\nReport(" + reports + ")\nKeyDown(right)\n";
    const int shots[] = {40, 50};
    for (int frame = 1; frame <= 60; ++frame) {
        script += frames(1) + "Report(" + reports + ")\n";
        for (int shot : shots) {
            if (frame == shot) {
                script += "RenderFrame(" + folder.file("walk" + std::to_string(shot) + ".bmp") + ")\n";
            }
        }
    }
    script += "KeyUp(right)\nQuit()\n";
    TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(log.find("GameState: loading \"w1_1.txt\" with start kind 1\n"), std::string::npos) << log;

    const std::vector<FrameReport> frameReports = readFrameReports(readText(reports));
    ASSERT_EQ(frameReports.size(), 62u) << readText(reports);
    size_t first = 0;
    while (first < frameReports.size() && !frameReports[first].character) {
        ++first;
    }
    ASSERT_LT(first, 2u) << "no character once the level has loaded";
    for (size_t frame = first + 1; frame < frameReports.size(); ++frame) {
        EXPECT_GT(frameReports[frame].evaluations, frameReports[frame - 1].evaluations) << "frame " << frame;
    }

    GLTest::RgbImage pictures[2];
    std::pair<double, double> pim[2];
    for (int i = 0; i < 2; ++i) {
        const std::string file = folder.file("walk" + std::to_string(shots[i]) + ".bmp");
        ASSERT_TRUE(readBmp(file, pictures[i])) << file;
        ASSERT_TRUE(findCharacter(pictures[i], isPimsCoral, pim[i].first, pim[i].second)) << file;
    }
    // A crop of his body from the top of his head to his feet.
    constexpr int kCropWidth = 64;
    constexpr int kCropHeight = 112;
    // The crops are laid over each other as well as they go, a few pixels either way, so that where he
    // stands does not count.
    size_t changed = SIZE_MAX;
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const std::pair<double, double> shifted(pim[1].first + dx, pim[1].second + dy);
            changed = std::min(changed, countChangedPixels(pictures[0], pim[0], pictures[1], shifted, kCropWidth,
                                                           kCropHeight));
        }
    }
    // Sliding in one pose leaves about a hundred pixels of edges; his walk changes several hundred.
    EXPECT_GT(changed, size_t{kCropWidth * kCropHeight / 24}) << "Pim keeps one pose";
}

// The first level in play, from the menus: once its chunks are in, Pim runs right on the arrow keys,
// jumps out of the pit by the start and on over the gates, and Lox, on a game pad's right half, runs
// and jumps (the stick towards his floor, which is up on the screen) in the mirrored world. Frames 60,
// 120 and 240 of play show the characters, the enemies with their souls, the fins, the diamonds, the
// gates' shimmer and the tiktak platforms as a player sees them. From the end of loading the frames
// run as a recorded run's do (hashing none): the same random draws whatever loading took, and every
// chunk read waited for, so the pictures are the same on a busy machine as on an idle one.
TEST_F(PimloxFrontEnd, TheFirstLevelInPlayShowsItsWorldAsPimAndLoxRunThroughIt)
{
    writeTestConstants(folder.file("root"), {{"bool clear_background = ", "false"}});
    std::string script = "Pad(lx 0)\n" + answerDataChangedMessage() + frames(30) + press("return") +
                         frames(5) + press("return");
    script += "AwaitLoading(60)\nFrameHash(1000000, " + folder.file("unhashed.txt") + ")\n";
    script += "KeyDown(right)\nPad(rx 1)\n";
    // What happens after which frame of play.
    const std::pair<int, std::string> steps[] = {{10, "KeyDown(up)"},
                                                 {22, "KeyUp(up)"},
                                                 {40, "Pad(rx 1 ry -1)"},
                                                 {52, "Pad(rx 1 ry 0)"},
                                                 {60, "RenderFrame(" + folder.file("play60.bmp") + ")"},
                                                 {120, "RenderFrame(" + folder.file("play120.bmp") + ")"},
                                                 {150, "KeyDown(up)"},
                                                 {162, "KeyUp(up)"},
                                                 {240, "RenderFrame(" + folder.file("play240.bmp") + ")"}};
    const int shots[] = {60, 120, 240};
    int played = 0;
    for (const auto& [at, command] : steps) {
        script += "Run(" + std::to_string(at - played) + ")\n" + command + "\n";
        played = at;
    }
    script += "Quit()\n";
    TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    for (int shot : shots) {
        const std::string name = "play" + std::to_string(shot);
        GLTest::RgbImage picture;
        ASSERT_TRUE(readBmp(folder.file(name + ".bmp"), picture)) << name;
        EXPECT_EQ(GLTest::compareWithGolden("w1_1_" + name, picture, 8), "") << name;
    }
}

// The sound project the sound tool staged, copied into the test root, and a script of frames past
// the set-up, which creates the sound manager and loads the sound data at once (no splash screens).
class PimloxSound : public PimloxProgram
{
protected:
    PimloxSound()
    {
        std::filesystem::create_directories(folder.file("root/content"));
        std::filesystem::copy(std::string(PIMLOX_STAGED_ROOT) + "/content/audio", folder.file("root/content/audio"),
                              std::filesystem::copy_options::recursive);
        std::ofstream script(folder.file("run.txt"));
        for (int frame = 0; frame < 40; ++frame) {
            script << "Animate(0.016)\n";
        }
        script << "Quit()\n";
    }

    std::string runScript()
    {
        TestSupport::ChildOutcome outcome = run("@" + folder.file("run.txt"));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        return readText(folder.file("user/pimlox/pimloxlog.txt"));
    }
};

TEST_F(PimloxSound, TheGameLoadsItsSoundProjectOnTheDummyDriverAndExits)
{
    const std::string log = runScript();
    EXPECT_NE(log.find("PimLoxApp: set-up complete"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sound project"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sound output failed"), std::string::npos) << log;
}

TEST_F(PimloxSound, WithoutAnOutputTheGameLogsItAndRunsSilent)
{
    TestSupport::ScopedEnvironment noDriver("SDL_AUDIODRIVER", "no_such_driver");
    const std::string log = runScript();
    EXPECT_NE(log.find("PimLoxApp: set-up complete"), std::string::npos) << log;
    EXPECT_NE(log.find("Sound output failed; the game runs without sound"), std::string::npos) << log;
}

TEST_F(PimloxSound, WithoutTheProjectTheGameSaysSoAndRunsSilent)
{
    std::filesystem::remove_all(folder.file("root/content/audio"));
    const std::string log = runScript();
    EXPECT_NE(log.find("Sound project"), std::string::npos) << log;
}

// The program on a copy of the staged root with the test constants and the console on, over an
// empty front end.
class PimloxConsole : public PimloxProgram
{
protected:
    PimloxConsole() : seed("PIMLOX_RANDOM_SEED", "7")
    {
        std::filesystem::copy(PIMLOX_STAGED_ROOT, folder.file("root"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::skip_existing);
        writeTestConstants(folder.file("root"), {{"bool enable_console = ", "true"}});
        // The console is pictured over an empty front end: its layouts and the menu characters' models
        // are left out of the root, so the panel and its text lie over the plain white backdrop; the
        // fixed seed keeps whatever else the front end places alike in every run.
        std::filesystem::remove_all(folder.file("root/content/menus"));
        for (const char* file : {"models/pim_animations_2.ruvv", "models/lox_animations_2.ruvv"}) {
            std::filesystem::remove(folder.file(std::string("root/content/") + file));
        }
    }

    TestSupport::ScopedEnvironment seed;
};

TEST_F(PimloxConsole, TheConsoleShowsAGroupHidesOnItsKeyAndPagesOnTheGroupKeys)
{
    std::ofstream script(folder.file("run.txt"));
    script << answerDataChangedMessage();
    for (int frame = 0; frame < 24; ++frame) {
        script << "Animate(0.05)\n";
    }
    // Back past the sound group, whose timings change from run to run, the server's object group and
    // the trophy group to the trail group, whose values stay at rest without play.
    for (int group = 0; group < 4; ++group) {
        script << "Keypress(-)\n";
        script << "Animate(0.05)\n";
    }
    for (int frame = 0; frame < 5; ++frame) {
        script << "Animate(0.05)\n";
    }
    // The first frame drawn clears with the framework's colour; the debug clear is magenta from then on.
    script << "RenderFrame()\n";
    script << "RenderFrame(" << folder.file("console.bmp") << ")\n";
    script << "Keypress(C)\n";
    script << "Animate(0.05)\n";
    script << "RenderFrame(" << folder.file("hidden.bmp") << ")\n";
    script << "Keypress(C)\n";
    // Forward again to the trophy group.
    script << "Keypress(=)\n";
    for (int frame = 0; frame < 6; ++frame) {
        script << "Animate(0.05)\n";
    }
    script << "RenderFrame(" << folder.file("paged.bmp") << ")\n";
    script << "Quit()\n";
    script.close();

    TestSupport::ChildOutcome outcome =
        TestSupport::runProgram({PIMLOX_PROGRAM, "@" + folder.file("run.txt")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_EQ(log.find("Console: no panel sprite registered"), std::string::npos) << log;
    GLTest::RgbImage console;
    GLTest::RgbImage hidden;
    GLTest::RgbImage paged;
    ASSERT_TRUE(readBmp(folder.file("console.bmp"), console));
    ASSERT_TRUE(readBmp(folder.file("hidden.bmp"), hidden));
    ASSERT_TRUE(readBmp(folder.file("paged.bmp"), paged));
    EXPECT_EQ(GLTest::compareWithGolden("console_group", console, 8), "");
    EXPECT_EQ(GLTest::compareWithGolden("console_hidden", hidden, 2), "");
    EXPECT_EQ(GLTest::compareWithGolden("console_paged", paged, 8), "");
}

} // namespace

// The program on a copy of the staged root playing its test level: the level's chunks are read, placed
// from left to right and their records handed to the object factory.
class PimloxLevel : public PimloxProgram
{
protected:
    PimloxLevel()
    {
        std::filesystem::copy(PIMLOX_STAGED_ROOT, folder.file("root"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::skip_existing);
    }

    // Runs the script on the test constants with the changes given; the program's log.
    std::string runWith(const std::vector<std::pair<std::string, std::string>>& constants,
                        const std::string& script)
    {
        writeTestConstants(folder.file("root"), constants);
        std::ofstream(folder.file("run.txt"), std::ios::binary | std::ios::trunc) << script;
        TestSupport::ChildOutcome outcome = run("@" + folder.file("run.txt"));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        return readText(folder.file("user/pimlox/pimloxlog.txt"));
    }
};

// Going straight into the game is a developer start: the level runs without the limbo chunk.
TEST_F(PimloxLevel, TheTestLevelsChunksJoinFromLeftToRightAndHandTheirRecordsOn)
{
    const std::string log =
        runWith({{"bool go_straight_to_game = ", "true"}},
                answerDataChangedMessage() + "AwaitLoading(60)\n" + frames(300) + "Quit()\n");
    const size_t first = log.find("level: chunk \"chunks/w1_1_a\" integrated at column 0");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("object records of chunk \"chunks/w1_1_a\" go to the object factory", first),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("level: chunk \"chunks/w1_1_b\" integrated at column 96", first), std::string::npos)
        << log;
    EXPECT_EQ(log.find("\"chunks/w0_limbo\" integrated"), std::string::npos) << log;
}

// Started from the menus by players with a later level open, the level runs behind the limbo chunk:
// the limbo at column 0, then the level's first chunk right of it.
TEST_F(PimloxLevel, FromTheMenusWithALaterLevelOpenTheLimboJoinsBeforeTheLevel)
{
    const std::string log = runWith({{"bool all_accounts_unlock_everything = ", "true"}},
                                    answerDataChangedMessage() + frames(30) + press("return") + frames(5) +
                                        press("return") + "AwaitLoading(60)\n" + frames(300) + "Quit()\n");
    EXPECT_NE(log.find("GameState: loading \"w1_1.txt\" with start kind 1\n"), std::string::npos) << log;
    const size_t limbo = log.find("level: chunk \"chunks/w0_limbo\" integrated at column 0");
    ASSERT_NE(limbo, std::string::npos) << log;
    EXPECT_NE(log.find("object records of chunk \"chunks/w0_limbo\" go to the object factory", limbo),
              std::string::npos)
        << log;
    const size_t first = log.find("level: chunk \"chunks/w1_1_a\" integrated");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_GT(first, limbo) << log;
    EXPECT_NE(log.find("level: chunk \"chunks/w1_1_a\" integrated at column 48", limbo), std::string::npos)
        << log;
    EXPECT_NE(log.find("object records of chunk \"chunks/w1_1_a\" go to the object factory", first),
              std::string::npos)
        << log;
}
