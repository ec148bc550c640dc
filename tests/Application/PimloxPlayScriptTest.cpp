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
        {"MouseMove(3)", "MouseMove: badly formed command MouseMove(3)"},
        {"MouseMove(1 2 3)", "MouseMove: badly formed command MouseMove(1 2 3)"},
        {"Run(0)", "Run: badly formed command Run(0)"},
        {"Run(12 frames)", "Run: badly formed command Run(12 frames)"},
        {"FrameHash(10)", "FrameHash: badly formed command FrameHash(10)"},
        {"FrameHash(-2 x.txt)", "FrameHash: badly formed command FrameHash(-2 x.txt)"},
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

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// Frame hashes head their file with the driver's names, then give a picture and a simulation line for
// every n-th frame that Run runs until hashing stops; two runs of one script give the same lines.
TEST_F(PimloxPlayScript, FrameHashesNameTheDriverAndRepeatFromRunToRun)
{
    std::vector<std::string> runs[2];
    for (auto& lines : runs) {
        std::filesystem::remove_all(folder.file("user"));
        const std::string hashes = folder.file("hashes.txt");
        const TestSupport::ChildOutcome outcome =
            runScript("FrameHash(8 " + hashes + ")\nRun(20)\nMouseMove(4 -3)\nRun(4)\nFrameHash(0)\nRun(16)\nQuit()\n");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
        lines = linesOf(readText(hashes));
    }
    ASSERT_EQ(runs[0].size(), 8u) << readText(folder.file("hashes.txt"));
    EXPECT_EQ(runs[0][0].rfind("renderer ", 0), 0u);
    EXPECT_EQ(runs[0][1].rfind("version ", 0), 0u);
    const char* kinds[] = {"picture", "simulation"};
    for (size_t i = 2; i < runs[0].size(); ++i) {
        SCOPED_TRACE(runs[0][i]);
        const std::string head = std::to_string(8 * ((i - 2) / 2 + 1)) + " " + kinds[i % 2] + " ";
        ASSERT_EQ(runs[0][i].rfind(head, 0), 0u);
        const std::string digest = runs[0][i].substr(head.size());
        EXPECT_EQ(digest.size(), 40u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

} // namespace
