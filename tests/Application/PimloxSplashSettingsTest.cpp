#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using ApplicationTest::readText;

// The program as it ships, splash screens on, on a copy of the staged root, in English, with the
// random numbers seeded alike in every run and a user data folder of its own.
class PimloxShipped : public ApplicationTest::StagedProgram
{
protected:
    // Frames of a twentieth of a second.
    static std::string seconds(float duration)
    {
        std::string text;
        for (int frame = 0; frame < static_cast<int>(duration * 20.0f + 0.5f); ++frame) {
            text += "Animate(0.05)\n";
        }
        return text;
    }

    // A key held for two ticks, then let go for one.
    static std::string press(const std::string& key)
    {
        return "KeyDown(" + key + ")\n" + seconds(0.1f) + "KeyUp(" + key + ")\n" + seconds(0.05f);
    }

    std::string shot(const std::string& name) { return "RenderFrame(" + folder.file(name + ".bmp") + ")\n"; }

    void expectPicture(const std::string& name, const std::string& golden)
    {
        GLTest::RgbImage picture;
        ASSERT_TRUE(ApplicationTest::readBmp(folder.file(name + ".bmp"), picture)) << name;
        EXPECT_EQ(GLTest::compareWithGolden(golden, picture, 8), "") << name;
    }
};

// A player's first start: the logo, a press skipping it and the contributors' screen, the main menu,
// the settings menu (full screen and antialiasing lit, as no file gives) where confirm on "Display"
// lights "Window" and writes it, and the way out through quit.
TEST_F(PimloxShipped, TheSplashLeadsToTheMenusWhereTheWindowIsChosenAndQuitEndsTheProgram)
{
    std::string script = seconds(1.0f) + shot("splash");
    // The splash goes on to the menus once the sound data has loaded on its thread; the script waits
    // for that before it ends the second screen, so the menus start on the same frame in every run
    // however long the load took.
    script += press("space") + seconds(0.5f) + shot("contributors") + seconds(2.0f) + "AwaitSound(60)\n" +
              press("space");
    script += seconds(6.0f) + shot("mainmenu");
    for (int step = 0; step < 4; ++step) {
        script += press("down");
    }
    script += press("return") + seconds(1.0f) + shot("settingsmenu");
    script += press("return") + seconds(0.5f) + shot("window");
    script += press("escape") + seconds(1.0f) + press("escape") + seconds(0.5f) + shot("quit");
    script += press("return") + seconds(0.5f) + shot("after");
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    EXPECT_FALSE(std::filesystem::exists(folder.file("after.bmp")));
    EXPECT_EQ(readText(folder.file("user/pimlox/usersettings.bin")), std::string("\x01\x00\x00", 3));
    expectPicture("splash", "splash");
    expectPicture("contributors", "splash_contributors");
    expectPicture("mainmenu", "splash_mainmenu");
    expectPicture("settingsmenu", "settingsmenu");
    expectPicture("window", "settingsmenu_window");
    expectPicture("quit", "splash_mainmenu_quit");
}

// "Play online" with no one else about: the quick match waits in the playground, whose message is
// shown while no partner has joined.
TEST_F(PimloxShipped, PlayOnlineAloneWaitsInThePlaygroundUnderItsMessage)
{
    const std::string report = folder.file("report.txt");
    std::string script = seconds(1.0f) + press("space") + seconds(2.5f) + "AwaitSound(60)\n" + press("space") +
                         seconds(6.0f);
    // Play, then the play menu's third entry: online.
    script += press("return") + seconds(1.0f) + press("down") + press("down") + press("return");
    // Frames as a recorded run's, each after the chunk reads in flight, so the picture does not hang on
    // how long loading took.
    script += "AwaitState(3 20)\nFrameHash(1000000, " + folder.file("unhashed.txt") + ")\nRun(240)\n" +
              shot("playground") + "Report(" + report + ")\nQuit()\n";
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string state = ApplicationTest::readText(report);
    EXPECT_NE(state.find("\nstate 3\n"), std::string::npos) << state;
    EXPECT_NE(state.find("\nlevel chunks/w0_playground.tmx\n"), std::string::npos) << state;
    EXPECT_NE(state.find("\nplayground 1\n"), std::string::npos) << state;
    expectPicture("playground", "playground_waiting_alone");
}

} // namespace
