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

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program on a copy of the staged root, in English, with the random numbers seeded alike in
// every run, the debug tools on and the splash screens skipped.
class PimloxPlayScript : public testing::Test
{
protected:
    PimloxPlayScript()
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
                 {"bool disable_all_debug_stuff = ", "false"}, {"bool skip_splash_screens = ", "true"}}) {
            const size_t at = constants.find(line);
            EXPECT_NE(at, std::string::npos) << line;
            const size_t from = at + line.size();
            constants.replace(from, constants.find_first_of("\r\n", from) - from, value);
        }
        std::filesystem::create_directories(folder.file("root/constants"));
        std::ofstream(folder.file("root/constants/constants.txt"), std::ios::binary | std::ios::trunc) << constants;
    }

    TestSupport::ChildOutcome runScript(const std::string& text)
    {
        std::ofstream(folder.file("run.txt"), std::ios::binary | std::ios::trunc) << text;
        return TestSupport::runProgram({PIMLOX_PROGRAM, "@" + folder.file("run.txt")});
    }

    std::string log() { return readText(folder.file("user/pimlox/pimloxlog.txt")); }

    static std::string frames(int count)
    {
        std::string text;
        for (int frame = 0; frame < count; ++frame) {
            text += "Animate(0.016)\n";
        }
        return text;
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

// The script's own commands refuse what they cannot do, each with its log line, and end the script.
TEST_F(PimloxPlayScript, BadPadCommandsAndALevelThatNeverStreamsEndTheScriptWithTheirReason)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Pad(lz 1)", "Pad: badly formed command Pad(lz 1)"},
        {"Pad(a 0.5)", "Pad: badly formed command Pad(a 0.5)"},
        {"Pad(rx)", "Pad: badly formed command Pad(rx)"},
        {"AwaitLoading(-1)", "AwaitLoading: badly formed command AwaitLoading(-1)"},
        // No level is started from the menus, so none ever streams.
        {"AwaitLoading(0.5)", "AwaitLoading: no level is in play with its chunks loaded after 30 frames"},
    };
    for (const auto& [command, line] : cases) {
        SCOPED_TRACE(command);
        std::filesystem::remove_all(folder.file("user"));
        const std::string after = folder.file("after.bmp");
        const TestSupport::ChildOutcome outcome =
            runScript(frames(2) + command + "\nRenderFrame(" + after + ")\nQuit()\n");
        EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
        EXPECT_NE(log().find(line), std::string::npos) << log();
        EXPECT_FALSE(std::filesystem::exists(after));
    }
}

} // namespace
