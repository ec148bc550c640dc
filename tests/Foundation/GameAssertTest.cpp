/*
 * Triggers failing checks and observes the report they raise, with a responder standing in for the
 * user at the message box. The responder stores each request and counts it by text, then returns
 * the answer the test has chosen. Tests read that shared record to verify wording, return values
 * and the silencing of ignored checks. Answers that end the process are tried in death tests,
 * which run in a child process.
 */
#include "Foundation/GameAssert.h"

#include "Foundation/Log.h"
#include "dialog/MessageBox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

Platform::MessageBoxRequest lastRequest;
std::map<std::string, int> reportsByText;
// Read by the responder at each report, so a test changes it before the check it should affect.
Platform::MessageBoxAnswer nextAnswer = Platform::MessageBoxAnswer::Ignore;

Platform::MessageBoxAnswer recordAndAnswer(const Platform::MessageBoxRequest& request)
{
    lastRequest = request;
    ++reportsByText[request.text];
    return nextAnswer;
}

// Records nothing; it serves the death test, whose child process could not pass a record back.
Platform::MessageBoxAnswer answerRetry(const Platform::MessageBoxRequest&)
{
    return Platform::MessageBoxAnswer::Retry;
}

class GameAssertTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This style starts the test program again for the child instead of only forking, so the
        // child passes through this SetUp too.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        reportsByText.clear();
        nextAnswer = Platform::MessageBoxAnswer::Ignore;
        Platform::setMessageBoxResponder(recordAndAnswer);
    }
    void TearDown() override { Platform::setMessageBoxResponder(nullptr); }
};

TEST_F(GameAssertTest, ReportShowsTheMessageThenFileAndLine)
{
    // Ignore gives 0 and Retry gives 1, as the last line of this test shows.
    EXPECT_EQ(assertFailed("x", 12, "a"), 0);
    EXPECT_EQ(lastRequest.caption, "Assertion failed!");
    EXPECT_EQ(lastRequest.text, "x\nFile: a:12");
    EXPECT_EQ(lastRequest.buttons, Platform::MessageBoxButtons::AbortRetryIgnore);
    EXPECT_EQ(lastRequest.icon, Platform::MessageBoxIcon::Warning);
    EXPECT_EQ(lastRequest.defaultAnswer, Platform::MessageBoxAnswer::Abort);

    nextAnswer = Platform::MessageBoxAnswer::Retry;
    EXPECT_EQ(assertFailed("y", 3, "b.cpp"), 1);
}

TEST_F(GameAssertTest, TheReportGoesToTheLog)
{
    assertFailed("logged check", 40, "c.cpp");
    // Opened while the log is still in use, so the report must have reached the file by the time
    // assertFailed returns.
    std::ifstream in(Log::getInstance().getPath());
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("logged check\nFile: c.cpp:40\n"), std::string::npos);
}

TEST_F(GameAssertTest, CheckTextsNameTheCondition)
{
    const void* lobby = nullptr;
    // The check must stay on the line directly below, since its report carries that line number.
    int line = __LINE__ + 1;
    GAME_ASSERT(1 + 1 == 3);
    EXPECT_EQ(lastRequest.text, "Assertion failed:\n\"1 + 1 == 3\"\nFile: " + std::string(__FILE__) + ":" +
                                    std::to_string(line));
    line = __LINE__ + 1;
    GAME_ASSERT_MESSAGE(lobby, "Trying to send packets without a lobby.");
    EXPECT_EQ(lastRequest.text,
              "Assertion failed: \"lobby\"\nMessage: Trying to send packets without a lobby.\nFile: " +
                  std::string(__FILE__) + ":" + std::to_string(line));
}

TEST_F(GameAssertTest, APassingCheckReportsNothing)
{
    int value = 2;
    GAME_ASSERT(value == 2);
    GAME_ASSERT_MESSAGE(value > 0, "positive");
    EXPECT_TRUE(reportsByText.empty());
}

// Wrapping the check in a function gives it one place in the code, so repeated calls meet the same
// ignore state.
void checkFirst(bool ok)
{
    GAME_ASSERT_MESSAGE(ok, "first site");
}

void checkSecond(bool ok)
{
    GAME_ASSERT_MESSAGE(ok, "second site");
}

// Adds up the reports of all texts containing the message, as the full text also holds a path and
// line.
int countReports(const char* message)
{
    int count = 0;
    for (const auto& [text, reports] : reportsByText) {
        if (text.find(message) != std::string::npos) {
            count += reports;
        }
    }
    return count;
}

TEST_F(GameAssertTest, IgnoreSilencesOnlyItsOwnSite)
{
    for (int i = 0; i < 3; ++i) {
        checkFirst(false);
    }
    EXPECT_EQ(countReports("first site"), 1);

    nextAnswer = Platform::MessageBoxAnswer::Retry;
    // A check that passes must not use up the site's single report; the failure below still has to
    // appear.
    checkSecond(true);
    EXPECT_EQ(countReports("second site"), 0);
    nextAnswer = Platform::MessageBoxAnswer::Ignore;
    checkSecond(false);
    checkSecond(false);
    EXPECT_EQ(countReports("second site"), 1);
    checkFirst(false);
    EXPECT_EQ(countReports("first site"), 1);
}

TEST_F(GameAssertTest, TheDefaultAnswerAbortEndsTheProcess)
{
    // With no responder installed, the box falls back to its default answer, Abort.
    Platform::setMessageBoxResponder(nullptr);
    EXPECT_EXIT(GAME_ASSERT(2 < 1), testing::KilledBySignal(SIGABRT),
                "Assertion failed!\n.*\"2 < 1\".*\\[answer: Abort\\]");
}

TEST_F(GameAssertTest, RetryWithoutADebuggerEndsTheProcess)
{
    // The responder is replaced inside the statement, so the change happens in the child and the
    // parent keeps its own.
    EXPECT_EXIT(
        {
            Platform::setMessageBoxResponder(answerRetry);
            GAME_ASSERT_MESSAGE(false, "retried");
        },
        testing::KilledBySignal(SIGABRT), "retried.*\\[answer: Retry\\]");
}

} // namespace
