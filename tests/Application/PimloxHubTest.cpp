#include "ScreenshotBmp.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string frames(int count)
{
    std::string text;
    for (int frame = 0; frame < count; ++frame) {
        text += "Animate(0.016)\n";
    }
    return text;
}

std::string press(const std::string& key)
{
    return "KeyDown(" + key + ")\n" + frames(3) + "KeyUp(" + key + ")\n" + frames(3);
}

// The program on a copy of the staged root, the debug tools on, the splash screens skipped, every
// level open to every account so that a game started from the menus begins in the hub, and the random
// numbers seeded alike in every run.
class PimloxHub : public testing::Test
{
protected:
    PimloxHub()
        : dataHome("XDG_DATA_HOME", folder.file("user").c_str()),
          root("PIMLOX_ROOT", folder.file("root").c_str()), video("SDL_VIDEODRIVER", "offscreen"),
          audio("SDL_AUDIODRIVER", "dummy"), leaks("LSAN_OPTIONS", "suppressions=" PIMLOX_LEAK_SUPPRESSIONS),
          language("LANG", "en_US.UTF-8"), seed("PIMLOX_RANDOM_SEED", "7")
    {
        std::filesystem::copy(PIMLOX_STAGED_ROOT, folder.file("root"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::skip_existing);
        std::string constants = readText(PIMLOX_DATA_DIR "/constants/constants.txt");
        for (const auto& [line, value] : std::vector<std::pair<std::string, std::string>>{
                 {"bool disable_all_debug_stuff = ", "false"},
                 {"bool skip_splash_screens = ", "true"},
                 {"bool clear_background = ", "true"},
                 {"bool all_accounts_unlock_everything = ", "true"}}) {
            const size_t at = constants.find(line);
            EXPECT_NE(at, std::string::npos) << line;
            const size_t from = at + line.size();
            constants.replace(from, constants.find_first_of("\r\n", from) - from, value);
        }
        std::filesystem::create_directories(folder.file("root/constants"));
        std::ofstream(folder.file("root/constants/constants.txt"), std::ios::binary | std::ios::trunc)
            << constants;
    }

    TestSupport::ChildOutcome runScript(const std::string& text)
    {
        std::ofstream(folder.file("run.txt"), std::ios::binary | std::ios::trunc) << text;
        return TestSupport::runProgram({PIMLOX_PROGRAM, "@" + folder.file("run.txt")});
    }

    // The message that the constants are not as shipped is answered, then the first entry of the main
    // menu and of the play menu start the game, which loads the first level behind the hub.
    static std::string startFromTheMenus()
    {
        return frames(14) + press("return") + frames(30) + press("return") + frames(5) + press("return") +
               "AwaitLoading(60)\n";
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

    TestSupport::TempDir folder;
    TestSupport::ScopedEnvironment dataHome;
    TestSupport::ScopedEnvironment root;
    TestSupport::ScopedEnvironment video;
    TestSupport::ScopedEnvironment audio;
    TestSupport::ScopedEnvironment leaks;
    TestSupport::ScopedEnvironment language;
    TestSupport::ScopedEnvironment seed;
};

// Pim and Lox start in the hub beside the level man of the first level: his bubble grows around him,
// opening onto the palms of his level, and shrinks away again once Pim walks off to the right past the
// second level man, while the level men walk about under their signs.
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
}

} // namespace
