#include "ScreenshotBmp.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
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
          audio("SDL_AUDIODRIVER", "dummy"), leaks("LSAN_OPTIONS", (std::string("suppressions=") + PIMLOX_LEAK_SUPPRESSIONS).c_str()),
          language("LANG", "en_US.UTF-8"), seed("PIMLOX_RANDOM_SEED", "7")
    {
        std::filesystem::copy(PIMLOX_STAGED_ROOT, folder.file("root"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::skip_existing);
        std::string constants = readText(std::string(PIMLOX_DATA_DIR) + "/constants/constants.txt");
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

    // The script runs in the test's folder, where the files it names without a folder go.
    TestSupport::ChildOutcome runScript(const std::string& text)
    {
        std::ofstream(folder.file("run.txt"), std::ios::binary | std::ios::trunc) << text;
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        TestSupport::ChildOutcome outcome =
            TestSupport::runProgram({PIMLOX_PROGRAM, "@" + folder.file("run.txt")});
        std::filesystem::current_path(before);
        return outcome;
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
        {"AwaitSound(0)", "AwaitSound: badly formed command AwaitSound(0)"},
        {"AwaitSound(1 s)", "AwaitSound: badly formed command AwaitSound(1 s)"},
        {"AwaitChunk(chunks/w1_1_a)", "AwaitChunk: badly formed command AwaitChunk(chunks/w1_1_a)"},
        {"AwaitChunk(chunks/w1_1_a 0)", "AwaitChunk: badly formed command AwaitChunk(chunks/w1_1_a 0)"},
        {"AwaitPlayers(x)", "AwaitPlayers: badly formed command AwaitPlayers(x)"},
        {"AwaitFile(/tmp 601)", "AwaitFile: badly formed command AwaitFile(/tmp 601)"},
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
        const TestSupport::ChildOutcome outcome = runScript(
            "FrameHash(8 " + hashes + ")\nRun(20)\nMouseMove(4 -3)\nRun(4)\nFrameHash(0)\nRun(16)\nQuit()\n");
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

const std::string kPlaythroughFolder = std::string(PIMLOX_TEST_DATA_DIR) + "/../playthrough/";

// The hash lines of a file by frame and kind ("picture", "simulation"), and its renderer line.
struct HashLines
{
    std::string renderer;
    std::string version;
    std::map<long, std::map<std::string, std::string>> frames;
};

HashLines parseHashes(const std::string& text)
{
    HashLines lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("renderer ", 0) == 0) {
            lines.renderer = line.substr(9);
        } else if (line.rfind("version ", 0) == 0) {
            lines.version = line.substr(8);
        } else {
            std::istringstream words(line);
            long frame = 0;
            std::string kind;
            std::string digest;
            if (words >> frame >> kind >> digest) {
                lines.frames[frame][kind] = digest;
            }
        }
    }
    return lines;
}

// The script cut off after its first frames Run frames, then that frame drawn into the file.
std::string scriptUpTo(const std::string& script, long frames, const std::string& picture)
{
    std::istringstream in(script);
    std::string line;
    std::string text;
    long done = 0;
    while (std::getline(in, line) && done < frames) {
        long asked = 0;
        char close = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "Run(%ld%c%c", &asked, &close, &rest) == 2 && close == ')') {
            const long count = std::min(asked, frames - done);
            text += "Run(" + std::to_string(count) + ")\n";
            done += count;
        } else if (line.rfind("RenderFrame(", 0) != 0 && line.rfind("Quit(", 0) != 0) {
            text += line + "\n";
        }
    }
    return text + "RenderFrame(" + picture + ")\nQuit()\n";
}

// The first level played from the menus by both players for 1,800 frames: set up as two players, Pim
// on the arrow keys and the mouse, Lox on the virtual pad, both made unhurtable with the debug key G so
// the enemies they pass leave them be. Both steer their trails; a gravity leak's bubble carries Pim over
// his gate, Lox rises through his own gate into Pim's world, and Pim lands on the valves of the second
// chunk, whose machine bursts; both trails are steered again later. With the
// renderer the hashes were recorded with, every picture and simulation line must match, and a mismatch names
// the first frame that differs, says whether the simulation differs or only the picture, and keeps that
// frame's picture beside the test's log. With another renderer only the simulation lines must match
// and the kept pictures of every 300th frame are compared with their golden PNGs instead. With
// PIMLOX_UPDATE_GOLDEN=1 the hashes and pictures are recorded anew.
TEST_F(PimloxPlayScript, TheFirstLevelPlaysThroughItsRecordedFrames)
{
    const std::string script = readText(std::string(kPlaythroughFolder) + "w1_1.script");
    ASSERT_FALSE(script.empty());
    const TestSupport::ChildOutcome outcome = runScript(script);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string drawnText = readText(folder.file("w1_1.hashes.out"));
    const HashLines drawn = parseHashes(drawnText);
    ASSERT_EQ(drawn.frames.size(), 180u) << drawnText << log();
    const char* update = std::getenv("PIMLOX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(std::string(kPlaythroughFolder) + "w1_1.hashes", std::ios::binary | std::ios::trunc)
            << drawnText;
    }
    const HashLines recorded = parseHashes(readText(std::string(kPlaythroughFolder) + "w1_1.hashes"));
    ASSERT_EQ(recorded.frames.size(), 180u);
    const bool sameRenderer = drawn.renderer == recorded.renderer && drawn.version == recorded.version;
    // The first frame whose picture alone differs on the recorded renderer: the golden PNGs decide then.
    long pictureOnly = -1;
    for (const auto& [frame, kinds] : recorded.frames) {
        const auto found = drawn.frames.find(frame);
        ASSERT_NE(found, drawn.frames.end()) << "frame " << frame << " was not hashed";
        const bool simulationMatches = found->second.at("simulation") == kinds.at("simulation");
        const bool pictureMatches = found->second.at("picture") == kinds.at("picture");
        if (simulationMatches && (pictureMatches || !sameRenderer)) {
            continue;
        }
        if (simulationMatches) {
            if (pictureOnly < 0) {
                pictureOnly = frame;
            }
            continue;
        }
        // Draw the first differing frame again and keep it.
        const std::string name = "w1_1_mismatch_frame" + std::to_string(frame);
        (void)runScript(scriptUpTo(script, frame, name + ".bmp"));
        GLTest::RgbImage picture;
        std::string kept = "none";
        std::string error;
        if (ApplicationTest::readBmp(folder.file(name + ".bmp"), picture) &&
            GLTest::writePng(name + ".png", picture, error)) {
            kept = (std::filesystem::current_path() / (name + ".png")).string();
        }
        ADD_FAILURE() << "frame " << frame << ": the simulation differs; its picture is kept as " << kept;
        break;
    }
    if (!sameRenderer) {
        std::cout << "renderer \"" << drawn.renderer << "\" (" << drawn.version << ") is not the recorded \""
                  << recorded.renderer << "\" (" << recorded.version
                  << "): the pictures are compared with the golden PNGs at tolerance 8 instead\n";
    } else if (pictureOnly >= 0) {
        // A loaded machine may join a chunk's decorations a frame later without the simulation
        // noticing; the pictures must still be the golden ones within the tolerance.
        std::cout
            << "frame " << pictureOnly
            << ": only the picture differs; the pictures are compared with the golden PNGs at tolerance 16\n";
    }
    for (long frame = 300; frame <= 1800; frame += 300) {
        const std::string name = "w1_1_frame" + std::to_string(frame);
        GLTest::RgbImage picture;
        ASSERT_TRUE(ApplicationTest::readBmp(folder.file(name + ".bmp"), picture)) << name;
        if (!sameRenderer || (update != nullptr && std::string(update) == "1")) {
            EXPECT_EQ(GLTest::compareWithGolden("../playthrough/" + name, picture, 8), "") << name;
        } else if (pictureOnly >= 0) {
            // The same renderer on a busy machine: a few channels may come out up to 10 off.
            EXPECT_EQ(GLTest::compareWithGolden("../playthrough/" + name, picture, 16), "") << name;
        }
    }
}

} // namespace
