#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readText;

// The lines of the log that name what a load could not find or make.
std::string faultLines(const std::string& log)
{
    std::istringstream in(log);
    std::string line;
    std::string faults;
    while (std::getline(in, line)) {
        if (line.find("missing") != std::string::npos || line.find("cannot create") != std::string::npos) {
            faults += line + "\n";
        }
    }
    return faults;
}

// A level to load, by its level file (none: the hub, reached from the menus), and the chunk whose
// integration shows the load ended.
struct LevelLoadCase
{
    const char* level;
    const char* chunk;
};

void PrintTo(const LevelLoadCase& c, std::ostream* out)
{
    *out << c.chunk;
}

class PimloxLevelLoad : public ApplicationTest::StagedProgram, public testing::WithParamInterface<LevelLoadCase>
{
};

// Every shipped level loads straight into play, and the hub from the menus with every level open, with
// all their content there: no decoration set, model or texture is missing and every mesh is made. Each
// level is a program run of its own, so each has the whole time limit of one test.
TEST_P(PimloxLevelLoad, EveryShippedLevelLoadsWithNothingMissing)
{
    const LevelLoadCase& c = GetParam();
    ApplicationTest::Settings settings = {{"bool disable_all_debug_stuff = ", "false"},
                                          {"bool skip_splash_screens = ", "true"}};
    // The message that the constants are not as shipped is answered first.
    std::string script = frames(14) + press("return");
    if (c.level != nullptr) {
        settings.insert(settings.end(), {{"bool go_straight_to_game = ", "true"},
                                         {"bool disable_limbo = ", "true"},
                                         {"string level_override = ", std::string("\"") + c.level + "\""}});
    } else {
        // Play, then one player.
        settings.push_back({"bool all_accounts_unlock_everything = ", "true"});
        script += frames(30) + press("return") + frames(5) + press("return");
    }
    writeConstants(ApplicationTest::shippedConstantsWith(settings));
    const TestSupport::ChildOutcome outcome = runScript(script + "AwaitLoading(60)\n" + frames(30) + "Quit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(log.find(std::string("level: chunk \"") + c.chunk + "\" integrated"), std::string::npos) << log;
    EXPECT_EQ(faultLines(log), "") << log;
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, PimloxLevelLoad,
                         testing::Values(LevelLoadCase{"w1_1.txt", "chunks/w1_1_b"},
                                         LevelLoadCase{"w1_2.txt", "chunks/w1_2_a"},
                                         LevelLoadCase{"s_1.txt", "chunks/s1_a"},
                                         // The hub, before the furthest level.
                                         LevelLoadCase{nullptr, "chunks/w0_limbo"}),
                         [](const testing::TestParamInfo<LevelLoadCase>& info) {
                             const std::string chunk = info.param.chunk;
                             return chunk.substr(chunk.find('/') + 1);
                         });

// The mean red, green and blue of a picture, 0 to 255 each; all -1 when it cannot be read.
std::array<double, 3> meanColour(const std::string& file)
{
    GLTest::RgbImage picture;
    std::array<double, 3> sum = {-1.0, -1.0, -1.0};
    if (!ApplicationTest::readBmp(file, picture) || picture.pixels.empty()) {
        return sum;
    }
    sum = {0.0, 0.0, 0.0};
    for (size_t at = 0; at + 2 < picture.pixels.size(); at += 3) {
        for (size_t channel = 0; channel < 3; ++channel) {
            sum[channel] += picture.pixels[at + channel];
        }
    }
    for (double& channel : sum) {
        channel /= double(picture.pixels.size() / 3);
    }
    return sum;
}

class PimloxLevelFadeIn : public ApplicationTest::StagedProgram
{
};

// A level from the menus fades in from black showing itself in its own colours from the first frame
// the fade lets through: each frame of the fade is the level as it stands once in play, darkened, so
// the balance of its mean colour is the level's. The frame the fader's first step let through used
// to show the level before its first update, its background flat and in other colours. The menus
// are played in recorded frames, so the load takes as many frames on any machine.
TEST_F(PimloxLevelFadeIn, TheFirstFrameTheFadeLetsThroughShowsTheLevelInItsOwnColours)
{
    writeConstants(ApplicationTest::shippedConstantsWith({{"bool disable_all_debug_stuff = ", "false"},
                                                          {"bool skip_splash_screens = ", "true"}}));
    // The load takes about 40 recorded frames; the frames around its end are drawn.
    constexpr int kFirst = 25;
    constexpr int kFrames = 40;
    // The message that the constants are not as shipped is answered, then Play and one player.
    std::string script = frames(14) + press("return") + frames(30) + press("return") + frames(5) +
                         "FrameHash(100000, " + folder.file("hashes") + ")\n" +
                         "KeyDown(return)\nRun(3)\nKeyUp(return)\nRun(" + std::to_string(kFirst) + ")\n";
    for (int frame = 0; frame < kFrames; ++frame) {
        script += "Run(1)\nRenderFrame(" + folder.file("fade" + std::to_string(frame) + ".bmp") + ")\n";
    }
    script += "AwaitLoading(600)\nRun(60)\nRenderFrame(" + folder.file("played.bmp") + ")\nQuit()\n";
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    ASSERT_NE(log.find("GameState: loading \"w1_1.txt\" with start kind 1\n"), std::string::npos) << log;

    const std::array<double, 3> played = meanColour(folder.file("played.bmp"));
    ASSERT_GT(played[2], 50.0);
    int firstShown = -1;
    for (int frame = 0; frame < kFrames && firstShown < 0; ++frame) {
        const std::array<double, 3> shown = meanColour(folder.file("fade" + std::to_string(frame) + ".bmp"));
        ASSERT_GE(shown[0], 0.0) << frame;
        // Still covered.
        if (shown[0] + shown[1] + shown[2] < 3.0) {
            continue;
        }
        firstShown = frame;
        SCOPED_TRACE(frame);
        EXPECT_NEAR(shown[0] / shown[2], played[0] / played[2], 0.05);
        EXPECT_NEAR(shown[1] / shown[2], played[1] / played[2], 0.05);
    }
    // The fade starts inside the frames drawn, after the first of them.
    EXPECT_GT(firstShown, 0) << "no frame of the fade showed the level";
}

} // namespace
