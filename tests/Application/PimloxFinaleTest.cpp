#include "PopupPicture.h"
#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readBmp;
using ApplicationTest::readText;

// The program on a copy of the staged root straight into the finale, the debug tools on, the
// splash screens skipped, the random numbers seeded alike in every run and the end sequence's waits
// short, with the party zoomed out to 40 units so the tour has regions to visit in the one chunk.
class PimloxFinale : public ApplicationTest::StagedProgram
{
protected:
    PimloxFinale()
    {
        std::string constants =
            ApplicationTest::shippedConstantsWith({{"bool disable_all_debug_stuff = ", "false"},
                                                   {"bool skip_splash_screens = ", "true"},
                                                   {"bool go_straight_to_game = ", "true"},
                                                   {"bool disable_limbo = ", "true"},
                                                   {"string level_override = ", "\"w1_2.txt\""}});
        const size_t director = constants.find("> director");
        EXPECT_NE(director, std::string::npos);
        for (const auto& [key, value] :
             std::vector<std::pair<std::string, std::string>>{{"float initial_wait_time = ", "0.5"},
                                                              {"float fadein_duration = ", "0.5"},
                                                              {"float fadeout_duration = ", "0.5"},
                                                              {"float zoom_delay_time = ", "1.0"},
                                                              {"float zoom_duration = ", "0.5"},
                                                              {"float zoom_finished_delay_time = ", "0.5"},
                                                              {"float credit_scrolling_delay = ", "0.5"},
                                                              {"float reminiscing_start_delay = ", "3.0"},
                                                              {"float reminiscing_finish_delay = ", "0.5"}}) {
            ApplicationTest::setConstant(constants, key, value, director);
        }
        writeConstants(constants);
    }
};

// Pim lands on the final boss's one valve and the machine blows up: the screen fades and opens on Pim
// and Lox, whole, standing on the floor at the party zone beside the totem and its level man; they
// dance while the view zooms out, the palettes turn and the totem and its level man dance; the
// credits roll on their dark bands over the party and the regions the camera pans through, and the
// game returns to the menus. The log names the sequence's states in their order. From the end of loading the frames run
// as a recorded run's do (hashing none), so the pictures do not hang on how long loading took.
TEST_F(PimloxFinale, TheFinalBossStartsTheEndSequenceWhichEndsInTheMenus)
{
    const std::string closeUp = folder.file("close_up.bmp");
    const std::string party = folder.file("party.bmp");
    const std::string credits = folder.file("credits.bmp");
    const std::string region = folder.file("region.bmp");
    const std::string menu = folder.file("menu.bmp");
    // The message that the constants are not as shipped is answered first.
    const TestSupport::ChildOutcome outcome =
        runScript(frames(14) + press("return") + "AwaitLoading(20)\nFrameHash(1000000, " +
                  folder.file("unhashed.txt") + ")\nRun(150)\nRenderFrame(" + closeUp +
                  ")\nRun(130)\nRenderFrame(" + party +
                  ")\nRun(140)\nRenderFrame(" + credits + ")\nRun(80)\nRenderFrame(" + region + ")\nRun(200)\nRenderFrame(" + menu + ")\nQuit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;

    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    size_t at = 0;
    for (const int state : {1, 2, 3, 4, 5, 4, 6, 7, 8, 7, 9, 10}) {
        SCOPED_TRACE(state);
        at = log.find("The end sequence is in state " + std::to_string(state) + "\n", at);
        ASSERT_NE(at, std::string::npos) << log;
        ++at;
    }

    const std::pair<std::string, const char*> shots[] = {{closeUp, "finale_dancers_close_up"},
                                                         {party, "finale_party_zoomed_out"},
                                                         {credits, "finale_credits_over_the_party"},
                                                         {region, "finale_credits_over_a_region"},
                                                         {menu, "finale_back_at_the_menus"}};
    for (const auto& [file, golden] : shots) {
        SCOPED_TRACE(golden);
        GLTest::RgbImage picture;
        ASSERT_TRUE(readBmp(file, picture)) << file;
        EXPECT_EQ(GLTest::compareWithGolden(golden, picture, 8), "");
    }

    // The first credit line, rising over the party's pale palette and later over a toured region
    // behind the fader, reads at 4.5 : 1 or more against what lies right round its letters (the white
    // letters alone gave 1.2 : 1 over the party and 2.5 : 1 over the region).
    const struct
    {
        std::string file;
        ApplicationTest::Box line;
    } lines[] = {{credits, {"first credit line over the party", -0.63, 0.867, 0.5, 0.931}},
                 {region, {"first credit line over a region", -0.63, 0.733, 0.5, 0.797}}};
    for (const auto& [file, line] : lines) {
        SCOPED_TRACE(line.name);
        GLTest::RgbImage picture;
        ASSERT_TRUE(readBmp(file, picture)) << file;
        ApplicationTest::Rgb surround{};
        EXPECT_GE(ApplicationTest::textContrast(picture, line, surround), 4.5);
    }
}

} // namespace
