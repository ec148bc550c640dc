#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the program in folder with one argument and the given video driver; its exit status, or
// -1 when it did not exit normally.
int runPimlox(const std::string& folder, const std::string& argument, const char* videoDriver)
{
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        setenv("SDL_VIDEODRIVER", videoDriver, 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("PIMLOX_NONINTERACTIVE", "1", 1);
        setenv("LSAN_OPTIONS", "suppressions=" PIMLOX_LEAK_SUPPRESSIONS, 1);
        execl(PIMLOX_PROGRAM, PIMLOX_PROGRAM, argument.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

TEST(Pimlox, AScriptRunsOffscreenAndWritesTheFrameOfItsRenderInterfaceAsABmp)
{
    TestSupport::TempDir folder;
    std::ofstream(folder.file("run.txt")) << "RenderFrame(shot.bmp)\nAnimate(0.5)\nKeypress(q)\nQuit()\n";
    ASSERT_EQ(runPimlox(folder.path().string(), "@run.txt", "offscreen"), 0);
    std::ifstream in(folder.file("shot.bmp"), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr uint32_t kPitch = 3840;
    ASSERT_EQ(file.size(), 54u + kPitch * 720u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(read32(file, 10), 54u);
    EXPECT_EQ(read32(file, 14), 40u);
    EXPECT_EQ(read32(file, 18), 1280u);
    // Positive height: the rows run bottom-up.
    EXPECT_EQ(read32(file, 22), 720u);
    EXPECT_EQ(read32(file, 26), 1u | 24u << 16);
    // The frame went through the OpenGL render interface: its clear colour (0.1, 0.1, 0.8) in blue,
    // green, red order in the first, a middle and the last row.
    for (uint32_t row : {0u, 360u, 719u}) {
        for (uint32_t x : {0u, 640u, 1279u}) {
            size_t at = 54 + static_cast<size_t>(row) * kPitch + 3 * static_cast<size_t>(x);
            EXPECT_NEAR(file[at], 204, 1) << "row " << row << " x " << x;
            EXPECT_NEAR(file[at + 1], 26, 1);
            EXPECT_NEAR(file[at + 2], 26, 1);
        }
    }
}

TEST(Pimlox, AWindowThatCannotBeOpenedEndsWithStatusOne)
{
    TestSupport::TempDir folder;
    std::ofstream(folder.file("run.txt")) << "Quit()\n";
    EXPECT_EQ(runPimlox(folder.path().string(), "@run.txt", "no-such-driver"), 1);
}

} // namespace
