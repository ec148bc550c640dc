/*
 * Runs the real program in a child process, sends it a segmentation fault while it plays a script,
 * and checks what it leaves behind. The script's first command writes a bitmap, whose appearance
 * tells the test that the script is running. Then the signal is sent, the child is reaped, and the
 * crash report is looked for in the user data folder that the child was given.
 */
#include "support/CrashReports.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts the program in folder, headless, on a script; its user data goes under folder/data.
pid_t startPimlox(const TestSupport::TempDir& folder, const std::string& argument)
{
    // A failed fork returns -1 to the caller. The child leaves by _exit when something fails, so
    // that the exit handlers and output buffers copied from the test program do not run a second
    // time.
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.path().c_str()) != 0) {
            _exit(127);
        }
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("PIMLOX_NONINTERACTIVE", "1", 1);
        setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);
        setenv("LSAN_OPTIONS", (std::string("suppressions=") + PIMLOX_LEAK_SUPPRESSIONS).c_str(), 1);
        // execl returns only when it fails. The cast gives the end marker pointer type, which a
        // variable argument list does not do by itself.
        execl(PIMLOX_PROGRAM, PIMLOX_PROGRAM, argument.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Waits until path exists or the program ended; false after the limit.
bool awaitFile(const std::string& path, pid_t program, std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            return true;
        }
        // WNOHANG looks without waiting. A program found to have ended is reaped here, so a later
        // waitpid for it fails.
        if (waitpid(program, nullptr, WNOHANG) == program) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(PimloxCrash, ASegmentationFaultDuringAScriptLeavesAReportAndEndsByTheSignal)
{
    TestSupport::TempDir folder;
    {
        // A first frame that shows the script runs, then frames for far longer than the test waits, within
        // the largest script the program runs.
        std::ofstream script(folder.file("run.txt"));
        script << "RenderFrame(started.bmp)\n";
        for (int i = 0; i < 60000; ++i) {
            script << "Animate(0.016)\n";
        }
        script << "Quit()\n";
    }
    // The script's stream was closed at the end of the block above, so the program finds a
    // complete file.
    pid_t program = startPimlox(folder, "@run.txt");
    // kill() with -1 would signal every process it may reach, so the test must stop here if the
    // fork failed.
    ASSERT_GT(program, 0);
    bool started = awaitFile(folder.file("started.bmp"), program, std::chrono::seconds(60));
    // A program that did not reach its script is killed outright, so that the wait below comes to
    // an end.
    kill(program, started ? SIGSEGV : SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(started) << "the program did not reach its script";
    // Writing the report must not turn the crash into a normal exit: the parent still has to see a
    // death by the signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> reports = TestSupport::readCrashReports(folder.file("data"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Signal: SIGSEGV (11)\n"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("Comment: Revision: 4601\n"), std::string::npos) << reports[0];
}

} // namespace
