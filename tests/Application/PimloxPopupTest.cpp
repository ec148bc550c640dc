#include "PopupPicture.h"
#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using ApplicationTest::Box;
using ApplicationTest::distance;
using ApplicationTest::foreignPixels;
using ApplicationTest::frames;
using ApplicationTest::kDialogAnswers;
using ApplicationTest::kDialogMessage;
using ApplicationTest::kPanel;
using ApplicationTest::luminance;
using ApplicationTest::pixelAt;
using ApplicationTest::Rgb;
using ApplicationTest::textContrast;
using ApplicationTest::press;
using ApplicationTest::readText;

// The game as shipped on a copy of the staged root, but with the debug tools on and the splash
// screens skipped: the changed constants make the data check tell the player at once, in the dialog,
// over the main menu.
class PimloxPopups : public ApplicationTest::StagedProgram
{
protected:
    PimloxPopups()
    {
        writeConstants(ApplicationTest::shippedConstantsWith(
            {{"bool disable_all_debug_stuff = ", "false"}, {"bool skip_splash_screens = ", "true"}}));
    }

    std::string shot(const std::string& name) { return "RenderFrame(" + folder.file(name + ".bmp") + ")\n"; }

    GLTest::RgbImage picture(const std::string& name)
    {
        GLTest::RgbImage image;
        EXPECT_TRUE(ApplicationTest::readBmp(folder.file(name + ".bmp"), image)) << name;
        return image;
    }
};

// Pausing w1_1 shows the pause menu over the level on its panel, with every entry's text whole: no
// pixel of the level is left in an entry's rectangle, though the same rectangles of the frame before
// the pause hold the level. The two questions of the pause menu and the data check's message over
// the main menu come on the dialog's panel, over a dimmed screen, their texts at a contrast of at
// least 4.5 : 1 against the panel, which is the same panel over the menus and over the game.
TEST_F(PimloxPopups, ThePauseMenuAndEveryDialogAreDrawnOverWhatTheyCoverOnTheirPanels)
{
    std::string script = frames(14) + shot("datacheck") + press("return") + frames(30) + press("return") +
                         frames(5) + press("return");
    script += "AwaitLoading(60)\n" + frames(200) + shot("unpaused") + press("escape") + frames(30) + shot("paused");
    for (int step = 0; step < 5; ++step) {
        script += press("down");
    }
    script += press("return") + frames(30) + shot("exitmainmenu") + press("escape") + frames(10);
    script += press("up") + press("return") + frames(30) + shot("restartlimbo") + "Quit()\n";
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    ASSERT_NE(log.find("GameState: loading \"w1_1.txt\""), std::string::npos) << log;

    const GLTest::RgbImage unpaused = picture("unpaused");
    const GLTest::RgbImage paused = picture("paused");
    // Each entry's row, from its left on the panel to the right edge of the right-aligned captions;
    // the title and the names are centred.
    const Box entries[] = {{"Paused", -0.35, -0.8, 0.35, -0.68},
                           {"Back to the game", -0.95, -0.28, -0.12, -0.2},
                           {"Rumble", -0.95, -0.15, -0.12, -0.07},
                           {"Music", -0.95, 0.11, -0.12, 0.19},
                           {"Sound effects", -0.95, 0.24, -0.12, 0.32},
                           {"Level select", -0.95, 0.37, -0.12, 0.45},
                           {"Main menu", -0.95, 0.5, -0.12, 0.58}};
    for (const Box& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(foreignPixels(paused, entry), 0u);
        EXPECT_GT(foreignPixels(unpaused, entry), 100u) << "the level is beneath the entry";
    }

    const char* dialogs[] = {"datacheck", "exitmainmenu", "restartlimbo"};
    for (const char* name : dialogs) {
        SCOPED_TRACE(name);
        const GLTest::RgbImage dialog = picture(name);
        for (const Box& box : {kDialogMessage, kDialogAnswers}) {
            SCOPED_TRACE(box.name);
            EXPECT_EQ(foreignPixels(dialog, box), 0u);
            Rgb background{};
            EXPECT_GE(textContrast(dialog, box, background), 4.5);
            EXPECT_LT(distance(background, kPanel), 3.0);
        }
        // Outside the panel the screen is dimmed: the corners are darker than before.
        EXPECT_LT(luminance(pixelAt(dialog, 4, dialog.height - 4)), 0.15);
        EXPECT_EQ(GLTest::compareWithGolden(std::string("popup_") + name, dialog, 8), "");
    }
    EXPECT_EQ(GLTest::compareWithGolden("popup_paused", paused, 8), "");
}

// From the main menu: the settings menu's reset question comes as a localised text on the dialog's
// panel, readable over the settings menu; the credits and the two-player set-up show their texts
// whole, nothing over them, and the set-up's bubbles whole.
TEST_F(PimloxPopups, TheResetQuestionTheCreditsAndTheTwoPlayerSetUpAreReadable)
{
    std::string script = frames(14) + press("return") + frames(30);
    for (int step = 0; step < 4; ++step) {
        script += press("down");
    }
    script += press("return") + frames(60);
    for (int step = 0; step < 4; ++step) {
        script += press("down");
    }
    script += press("return") + frames(30) + shot("resetprogress") + press("escape") + frames(10) +
              press("escape") + frames(60);
    script += press("up") + press("up") + press("return") + frames(90) + shot("credits") + press("escape") +
              frames(60);
    script += press("up") + press("return") + frames(90) + shot("twoplayers") + "Quit()\n";
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_EQ(log.find("localization: no text for the key \"Settings_ResetQuestion\""), std::string::npos)
        << log;

    const GLTest::RgbImage reset = picture("resetprogress");
    for (const Box& box : {kDialogMessage, kDialogAnswers}) {
        SCOPED_TRACE(box.name);
        EXPECT_EQ(foreignPixels(reset, box), 0u);
        Rgb background{};
        EXPECT_GE(textContrast(reset, box, background), 4.5);
        EXPECT_LT(distance(background, kPanel), 3.0);
    }
    EXPECT_EQ(GLTest::compareWithGolden("popup_resetprogress", reset, 8), "");
    EXPECT_EQ(GLTest::compareWithGolden("popup_credits", picture("credits"), 8), "");
    // The set-up's two bubbles lie whole inside the window: above and below each bubble's middle
    // the window's first and last rows show the white backdrop, and the middle is the bubble's.
    const GLTest::RgbImage setUp = picture("twoplayers");
    const Rgb white = {255, 255, 255};
    for (const double middle : {-0.6, 0.6}) {
        SCOPED_TRACE(middle);
        const auto x = static_cast<uint32_t>(setUp.width / 2.0 + middle * setUp.height / 2.0);
        EXPECT_LT(distance(pixelAt(setUp, x, 1), white), 3.0);
        EXPECT_LT(distance(pixelAt(setUp, x, setUp.height - 2), white), 3.0);
        EXPECT_GT(distance(pixelAt(setUp, x, setUp.height / 2), white), 20.0);
    }
    EXPECT_EQ(GLTest::compareWithGolden("popup_twoplayers", setUp, 8), "");
}

} // namespace
