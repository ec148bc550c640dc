/*
 * Checks the crash handler and the report writer. A handled crash ends its process, so the handler
 * tests crash in a child whose user data folder is a temporary one, and the parent then examines
 * the exit code, the error output and the report files left behind. In the child the folder is set
 * first, then the handler is installed, then the crash is caused. The remaining tests call
 * writeCrashReport directly, without crash information, to check which folder is chosen and that
 * reports do not overwrite each other.
 */
#include "crash/Crash.h"

#include "support/ChildProcess.h"
#include "support/CrashReports.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using TestSupport::ScopedEnvironment;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Faults at the given address; the sanitizers must not catch it first.
__attribute__((no_sanitize("undefined", "address"), noinline)) void storeAt(uintptr_t address)
{
    *reinterpret_cast<volatile int*>(address) = 1;
}

// Recurses until the stack runs out, well before the depth the compiler cannot rule out.
volatile int recursionLimit = 1 << 30;

__attribute__((noinline)) int recurseForever(int depth)
{
    if (depth >= recursionLimit) {
        return 0;
    }
    // Each call takes at least 512 bytes, so a stack of 8 MB is full after at most 16384 calls,
    // far below the limit of 2^30. Writing to the volatile array and adding frame[0] after the
    // call keep the compiler from dropping the frame or turning the recursion into a loop.
    volatile char frame[512];
    frame[depth % sizeof(frame)] = static_cast<char>(depth);
    return recurseForever(depth + 1) + frame[0];
}

class CrashHandler : public testing::Test
{
protected:
    // Runs body in a child whose user data folder is this test's folder.
    TestSupport::ChildOutcome crashInChild(Platform::CrashTranslator translator, void (*body)())
    {
        std::string dataHome = folder.path().string();
        return TestSupport::runInChild([&] {
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            // A failed install ends the child with 3, which cannot be mistaken for death by a
            // signal, seen as a negative code, or for a body that returned without crashing, seen
            // as 0.
            if (!Platform::installCrashHandler(translator)) {
                return 3;
            }
            body();
            return 0;
        });
    }

    // Each test has its own fixture object and so its own folder, which lets the tests count the
    // reports in it.
    TestSupport::TempDir folder;
};

TEST_F(CrashHandler, EachSignalLeavesOneReportAndEndsTheProcessByIt)
{
    struct Case
    {
        int signalNumber;
        // As the report prints it, with the number Linux gives the signal on common machines such
        // as x86 and ARM.
        const char* name;
        void (*raiseIt)();
    };
    const Case cases[] = {
        {SIGSEGV, "SIGSEGV (11)", [] { std::raise(SIGSEGV); }},
        {SIGBUS, "SIGBUS (7)", [] { std::raise(SIGBUS); }},
        {SIGFPE, "SIGFPE (8)", [] { std::raise(SIGFPE); }},
        {SIGILL, "SIGILL (4)", [] { std::raise(SIGILL); }},
        {SIGABRT, "SIGABRT (6)", [] { std::abort(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so the single report found there belongs to this signal.
        TestSupport::TempDir own;
        std::string dataHome = own.path().string();
        TestSupport::ChildOutcome outcome = TestSupport::runInChild([&] {
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            Platform::installCrashHandler(nullptr);
            c.raiseIt();
            return 0;
        });
        // Death by a signal shows as its negated number, so SIGSEGV gives -11. After writing the
        // report the handler must let the same signal end the process and not exit normally.
        EXPECT_EQ(outcome.exitCode, -c.signalNumber);
        std::vector<std::string> reports = TestSupport::readCrashReports(own.path());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(contains(reports[0], std::string("Signal: ") + c.name + "\n")) << reports[0];
        // A signal sent rather than raised by a fault carries no address.
        EXPECT_TRUE(contains(reports[0], "\nAddress: 0x0\n")) << reports[0];
        EXPECT_TRUE(contains(reports[0], "\nBuild: 0\nComment: \nBacktrace:\n")) << reports[0];
        EXPECT_TRUE(
            contains(outcome.errors, "Crash report written to " + dataHome + "/pimlox/crashes/crash-"));
    }
}

TEST_F(CrashHandler, AMachineFaultNamesItsAddressAndReachesTheTranslator)
{
    TestSupport::ChildOutcome outcome = crashInChild(
        [](uint32_t code, const Platform::CrashInfo* information) {
            Platform::writeCrashText(code == SIGSEGV ? "translated\n" : "wrong code\n");
            // With a translator installed, writing the report is the translator's part. Just one
            // file is expected below, so the handler must not add a second one.
            Platform::writeCrashReport(information, "a comment", 77);
        },
        [] { storeAt(0x10); });
    EXPECT_EQ(outcome.exitCode, -SIGSEGV);
    EXPECT_TRUE(contains(outcome.errors, "translated\n")) << outcome.errors;
    std::vector<std::string> reports = TestSupport::readCrashReports(folder.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(contains(reports[0], "Signal: SIGSEGV (11)\nCode: 1\nAddress: 0x10\n")) << reports[0];
    EXPECT_TRUE(contains(reports[0], "\nBuild: 77\nComment: a comment\nBacktrace:\n")) << reports[0];
    // The backtrace has frames after its heading.
    EXPECT_GT(reports[0].size(), reports[0].find("Backtrace:\n") + 12);
}

TEST_F(CrashHandler, AStackOverflowIsReportedFromTheAlternateStack)
{
    // With the stack used up there is no room on it for a handler to run. Without an alternate
    // stack the system would end the child with the same signal but no report would be written.
    TestSupport::ChildOutcome outcome = crashInChild(nullptr, [] { recurseForever(0); });
    EXPECT_EQ(outcome.exitCode, -SIGSEGV);
    std::vector<std::string> reports = TestSupport::readCrashReports(folder.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(contains(reports[0], "Signal: SIGSEGV (11)\n"));
}

TEST_F(CrashHandler, ACrashInsideTheTranslatorEndsTheProcessAtOnce)
{
    // The abort leads to the translator, which then faults itself. The exit code must be that of
    // the second signal, and no report may appear, which shows that the handler is not entered
    // again for a fault of its own.
    TestSupport::ChildOutcome outcome =
        crashInChild([](uint32_t, const Platform::CrashInfo*) { storeAt(0x20); }, [] { std::abort(); });
    EXPECT_EQ(outcome.exitCode, -SIGSEGV);
    EXPECT_TRUE(TestSupport::readCrashReports(folder.path()).empty());
}

TEST(CrashReport, GoesUnderTheUserDataFolderOrFailsWithoutOne)
{
    TestSupport::TempDir folder;
    const std::string absolute = folder.file("data");
    const std::string home = folder.file("home");
    struct Case
    {
        const char* dataHome;
        const char* home;
        // The folder the report must end up under; empty where the write has to fail.
        std::string expectedHome;
    };
    // A null entry means the variable is unset. A relative data folder is passed over for
    // .local/share under the home folder, and a relative home is refused as well, so a report
    // never lands relative to the current directory.
    const Case cases[] = {
        {absolute.c_str(), home.c_str(), absolute},
        {"relative/data", home.c_str(), home + "/.local/share"},
        {nullptr, home.c_str(), home + "/.local/share"},
        {"", nullptr, ""},
        {nullptr, "relative-home", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.dataHome ? c.dataHome : "(unset)") << " / " << (c.home ? c.home : "(unset)"));
        // The second and third cases write under the same home, so without clearing the third
        // would find two reports. It also leaves the data and home folders missing, so the writer
        // has to create the whole path.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnvironment homeFolder("HOME", c.home);
        testing::internal::CaptureStderr();
        bool written = Platform::writeCrashReport(nullptr, nullptr, 5);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, !c.expectedHome.empty());
        if (c.expectedHome.empty()) {
            EXPECT_TRUE(contains(printed, "could not be written")) << printed;
            continue;
        }
        std::vector<std::string> reports = TestSupport::readCrashReports(c.expectedHome);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(contains(reports[0], "Signal: signal (0)\nCode: 0\nAddress: 0x0\n")) << reports[0];
    }
}

TEST(CrashReport, ReportsOfOneSecondGetTheirOwnFiles)
{
    TestSupport::TempDir folder;
    ScopedEnvironment dataHome("XDG_DATA_HOME", folder.path().c_str());
    testing::internal::CaptureStderr();
    // The three writes normally fall within one second, so a file name made from the time alone
    // would clash and leave fewer than three files.
    for (uint32_t build = 1; build <= 3; ++build) {
        EXPECT_TRUE(Platform::writeCrashReport(nullptr, "same second", build));
    }
    testing::internal::GetCapturedStderr();
    std::vector<std::string> reports = TestSupport::readCrashReports(folder.path());
    ASSERT_EQ(reports.size(), 3u);
    int builds = 0;
    for (const std::string& report : reports) {
        for (const char* build : {"Build: 1\n", "Build: 2\n", "Build: 3\n"}) {
            builds += contains(report, build) ? 1 : 0;
        }
    }
    EXPECT_EQ(builds, 3);
}

} // namespace
