/*
 * Starts real programs and checks what comes back: how they ended, the arguments they received and
 * the reason when nothing started. The runProcess tests launch the probe program, which records
 * its arguments and input in a file that the test reads afterwards. A successful replaceProcess
 * does not return, so that test forks first and lets the parent judge the child by its exit status
 * and output file.
 */
#include "process/Process.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <pthread.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Platform::ProcessResult;
using Platform::runProcess;

// Binary mode keeps the zero bytes the probe writes between arguments. A file that cannot be
// opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RunProcess, ReportsHowTheProgramEnded)
{
    struct Case
    {
        const char* ending;
        ProcessResult::Outcome outcome;
        // Holds the exit status for Exited and the signal number for Signalled.
        int status;
        bool succeeded;
    };
    const Case cases[] = {
        {"0", ProcessResult::Outcome::Exited, 0, true},
        {"1", ProcessResult::Outcome::Exited, 1, false},
        {"2", ProcessResult::Outcome::Exited, 2, false},
        {"term", ProcessResult::Outcome::Signalled, SIGTERM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        TestSupport::TempDir folder;
        ProcessResult result = runProcess({PROCESS_PROBE, folder.file("record"), c.ending});
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.succeeded(), c.succeeded);
        // A nonzero exit or a signal is a result, not a failure to run, so the error text stays
        // empty.
        EXPECT_TRUE(result.error.empty());
    }
}

TEST(RunProcess, StartsTheProgramWithDefaultSignalsWhateverTheCallerBlocksOrIgnores)
{
    // A blocked or ignored signal stays so across fork and exec. If either reached the probe, its
    // raise(SIGTERM) would have no effect and it would go on to return atoi("term"), giving Exited
    // with status 0 instead of Signalled.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGTERM, &ignore, &before), 0);

    TestSupport::TempDir folder;
    ProcessResult result = runProcess({PROCESS_PROBE, folder.file("record"), "term"});
    // The caller's handler and mask are put back before the checks, as they would otherwise carry
    // over into later tests.
    sigaction(SIGTERM, &before, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(result.outcome, ProcessResult::Outcome::Signalled);
    EXPECT_EQ(result.status, SIGTERM);
}

TEST(RunProcess, HandsEveryArgumentOverVerbatimWithoutAShell)
{
    // A shell would split, expand or run most of these. The empty string must arrive as an
    // argument of its own, seen in the record as a lone zero byte.
    const std::vector<std::string> arguments = {"a b", "x;touch pwned", "$(id)", "'q'", "\"d\"", "back\\slash",
                                                "*", "", "-o", "ünï"};
    TestSupport::TempDir folder;
    std::vector<std::string> command = {PROCESS_PROBE, folder.file("record"), "0"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(runProcess(command).succeeded());

    std::string expected;
    for (const std::string& argument : arguments) {
        expected += argument;
        expected.push_back('\0');
    }
    // Standard input is empty, so a program never waits on the game's terminal.
    expected += "EOF";
    EXPECT_EQ(readFile(folder.file("record")), expected);
}

TEST(RunProcess, FailsWithAReasonWhenNothingCanBeStarted)
{
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"/nonexistent/levelchunkcompiler", "map.tmx"},
        // A bare name is a path relative to the working directory, never looked up in PATH.
        {"true"},
        // A folder is not a program.
        {std::filesystem::temp_directory_path().string()},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.empty() ? "(empty)" : command[0]);
        ProcessResult result = runProcess(command);
        EXPECT_EQ(result.outcome, ProcessResult::Outcome::Failed);
        EXPECT_FALSE(result.succeeded());
        EXPECT_FALSE(result.error.empty());
    }
}

} // namespace

namespace {

// In a child of its own: the process, with an environment word and an open file of its own, is
// replaced by a shell that writes what it has; the parent reads it once the child ended.
TEST(ReplaceProcess, KeepsTheProcessItsArgumentsAndEnvironmentAndClosesOtherFiles)
{
    TestSupport::TempDir folder;
    const std::string out = folder.file("out.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("PIMLOX_REPLACED", "kept", 1);
        // Opened without O_CLOEXEC, so it would survive a plain exec; it is gone in the shell only
        // if replaceProcess sees to it.
        const int file = open("/dev/null", O_RDONLY);
        // "$$" is the shell's process id, and "$1" and "$2" are the arguments after the "sh" that
        // fills "$0". If the descriptor is still there, an extra line "open" spoils the
        // comparison. The final "exit 0" is needed because the failed test would otherwise make
        // the status 1.
        const std::string script = "echo \"$$ $PIMLOX_REPLACED $1\" > \"$2\"; [ -e /proc/self/fd/" +
                                   std::to_string(file) + " ] && echo open >> \"$2\"; exit 0";
        std::string error;
        Platform::replaceProcess({"/bin/sh", "-c", script, "sh", "a word; $(not run)", out}, error);
        // Reached only when the replacement failed. _exit keeps the forked copy from running on
        // through the remaining tests, and status 3 fails the parent's check.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The same process id shows that the process was replaced in place, not that another one was
    // started.
    EXPECT_EQ(readFile(out), std::to_string(child) + " kept a word; $(not run)\n");
}

TEST(ReplaceProcess, FailsWithAReasonAndTheProcessGoesOn)
{
    std::string error;
    EXPECT_FALSE(Platform::replaceProcess({"/nonexistent/pimlox"}, error));
    // This is the system's message for ENOENT.
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(Platform::replaceProcess({}, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
