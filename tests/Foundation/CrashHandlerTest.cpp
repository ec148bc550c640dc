/*
 * Crashes child processes on purpose and checks from the parent how they ended, what they printed
 * and which report they left in a temporary user data folder. One child dies from a null write,
 * the other from an assertion answered with Abort. The Steam warning hook does not end the
 * process, so it is tested directly, with a message box responder that records alerts in a global
 * list.
 */
#include "Foundation/CrashHandler.h"

#include "Foundation/GameAssert.h"
#include "dialog/MessageBox.h"

#include "support/ChildProcess.h"
#include "support/CrashReports.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The write must raise a real SIGSEGV. The attributes keep the sanitizers from reporting it first
// and keep the function from being merged into its caller; volatile keeps the store from being
// optimised away.
__attribute__((no_sanitize("undefined", "address"), noinline)) void dereferenceNull()
{
    *static_cast<volatile int*>(nullptr) = 1;
}

// Runs body in a child with the crash handler installed and this test's user data folder.
TestSupport::ChildOutcome crashInChild(const TestSupport::TempDir& folder, void (*body)())
{
    std::string dataHome = folder.path().string();
    return TestSupport::runInChild([&] {
        // Set inside the child, so the environment of the test program itself does not change.
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        installCrashHandler();
        body();
        // Reached only if body returns. The outcome is then 0, which cannot be taken for a death
        // by signal, as those show up as negative signal numbers.
        return 0;
    });
}

TEST(CrashHandler, ANullDereferenceLeavesOneReportWithTheRevisionAndEndsBySigsegv)
{
    TestSupport::TempDir folder;
    TestSupport::ChildOutcome outcome = crashInChild(folder, dereferenceNull);
    // The handler must let the signal end the process after writing its report; a normal exit from
    // the handler would give a different code.
    EXPECT_EQ(outcome.exitCode, -SIGSEGV);
    std::vector<std::string> reports = TestSupport::readCrashReports(folder.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(contains(reports[0], "Signal: SIGSEGV (11)\n")) << reports[0];
    EXPECT_TRUE(contains(reports[0], "\nBuild: 4601\nComment: Revision: 4601\n")) << reports[0];
    // Both alerts, in order, around the report, on stderr.
    size_t first = outcome.errors.find("Alert\nWriting mindump!\n");
    size_t written = outcome.errors.find("Crash report written to ");
    size_t second = outcome.errors.find("Alert\nPim and lox crashed! :(\n");
    ASSERT_NE(first, std::string::npos) << outcome.errors;
    ASSERT_NE(second, std::string::npos) << outcome.errors;
    EXPECT_LT(first, written);
    // This also covers a missing report line: written would then be npos, the largest size_t, and
    // could not be less than second.
    EXPECT_LT(written, second);
}

TEST(CrashHandler, AnAssertionAnsweredAbortLeavesOneReportAndEndsBySigabrt)
{
    TestSupport::TempDir folder;
    TestSupport::ChildOutcome outcome = crashInChild(folder, [] {
        // Answers the assertion's message box in code, so the child does not wait for a user. It
        // is set in the child and does not reach the parent's responder.
        Platform::setMessageBoxResponder(
            [](const Platform::MessageBoxRequest&) { return Platform::MessageBoxAnswer::Abort; });
        assertFailed("the check", 12, "Checked.cpp");
    });
    EXPECT_EQ(outcome.exitCode, -SIGABRT);
    std::vector<std::string> reports = TestSupport::readCrashReports(folder.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(contains(reports[0], "Signal: SIGABRT (6)\n")) << reports[0];
    EXPECT_TRUE(contains(reports[0], "Comment: Revision: 4601\n")) << reports[0];
}

// Filled by recordAlert and emptied before each case of the test below.
std::vector<Platform::MessageBoxRequest> alerts;

Platform::MessageBoxAnswer recordAlert(const Platform::MessageBoxRequest& request)
{
    alerts.push_back(request);
    return Platform::MessageBoxAnswer::Ok;
}

// A severity of 1 or more raises an alert, 0 and below do not. The exception is the
// GetGameBadgeLevels#1 "No match" warning, which stays quiet at severity 1 and 2 and also with
// more text after it; the same warning with #2 does alert.
TEST(SteamWarningHook, AlertsForWarningsButNotMessagesOrTheBadgeLevelWarning)
{
    struct Case
    {
        int severity;
        const char* text;
        bool alert;
    };
    const Case cases[] = {
        {1, "[S_API WARN] Player.GetGameBadgeLevels#1(): No match", false},
        {2, "[S_API WARN] Player.GetGameBadgeLevels#1(): No match for badge 3", false},
        {0, "[S_API] a message", false},
        {1, "[S_API WARN] RemoteStorage.FileWrite(): refused", true},
        {2, "[S_API FAIL] something else", true},
        {1, "[S_API WARN] Player.GetGameBadgeLevels#2(): No match", true},
        {-1, "negative severity", false},
    };
    Platform::setMessageBoxResponder(recordAlert);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        alerts.clear();
        testing::internal::CaptureStderr();
        steamWarningHook(c.severity, c.text);
        std::string printed = testing::internal::GetCapturedStderr();
        // The text goes to stderr in all cases, including those that raise no alert.
        EXPECT_TRUE(contains(printed, std::string(c.text) + "\n")) << printed;
        // Stops the test on a wrong count, as alerts[0] is read next.
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts[0].caption, "Alert");
            EXPECT_EQ(alerts[0].text, c.text);
        }
    }
    // Takes recordAlert out again so that message boxes of later tests do not land in the list.
    Platform::setMessageBoxResponder(nullptr);
}

} // namespace
