#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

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
        setenv("LSAN_OPTIONS", (std::string("suppressions=") + PIMLOX_LEAK_SUPPRESSIONS).c_str(), 1);
        execl(PIMLOX_PROGRAM, PIMLOX_PROGRAM, argument.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(Pimlox, AWindowThatCannotBeOpenedEndsWithStatusOne)
{
    TestSupport::TempDir folder;
    std::ofstream(folder.file("run.txt")) << "Quit()\n";
    EXPECT_EQ(runPimlox(folder.path().string(), "@run.txt", "no-such-driver"), 1);
}

} // namespace
