/*
 * Checks what a message box answers and what it prints to stderr. A request goes through
 * showMessageBox, which takes the request's default answer unless a responder is installed to
 * choose one. The responder outlives the call, so the tests that install one put nullptr back
 * before they end.
 */
#include "dialog/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Platform::MessageBoxAnswer answerIgnore(const Platform::MessageBoxRequest&)
{
    return Platform::MessageBoxAnswer::Ignore;
}

Platform::MessageBoxRequest makeRequest()
{
    Platform::MessageBoxRequest request;
    request.caption = "Alert";
    // The percent signs must come out unchanged: text passed on as a printf format would read
    // arguments that do not exist.
    request.text = "100% sure? %s %n";
    request.buttons = Platform::MessageBoxButtons::AbortRetryIgnore;
    request.icon = Platform::MessageBoxIcon::Warning;
    // Retry differs from both Ignore and Ok, so an answer of Retry can only come from this field.
    request.defaultAnswer = Platform::MessageBoxAnswer::Retry;
    return request;
}

TEST(MessageBox, WithoutAnyoneToAnswerTheDefaultIsTakenAndPrinted)
{
    testing::internal::CaptureStderr();
    Platform::MessageBoxAnswer answer = Platform::showMessageBox(makeRequest());
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, Platform::MessageBoxAnswer::Retry);
    EXPECT_EQ(printed, "Alert\n100% sure? %s %n\n[answer: Retry]\n");
}

TEST(MessageBox, AnInstalledResponderAnswers)
{
    Platform::setMessageBoxResponder(answerIgnore);
    testing::internal::CaptureStderr();
    Platform::MessageBoxAnswer answer = Platform::showMessageBox(makeRequest());
    std::string printed = testing::internal::GetCapturedStderr();
    // Must come before the last call below, which expects Ok from a default-built request and
    // would get Ignore from the responder.
    Platform::setMessageBoxResponder(nullptr);
    EXPECT_EQ(answer, Platform::MessageBoxAnswer::Ignore);
    EXPECT_NE(printed.find("[answer: Ignore]"), std::string::npos);
    EXPECT_EQ(Platform::showMessageBox(Platform::MessageBoxRequest{}), Platform::MessageBoxAnswer::Ok);
}

// Kept outside the test because recordAlert is a plain function and has no captures to store the
// request in.
Platform::MessageBoxRequest lastAlert;

Platform::MessageBoxAnswer recordAlert(const Platform::MessageBoxRequest& request)
{
    lastAlert = request;
    return Platform::MessageBoxAnswer::Ok;
}

TEST(MessageBox, AnAlertIsCaptionedAlertWithOkOnly)
{
    Platform::setMessageBoxResponder(recordAlert);
    testing::internal::CaptureStderr();
    Platform::showAlert("Failed to initialize Steam API. Is Steam running?");
    std::string printed = testing::internal::GetCapturedStderr();
    Platform::setMessageBoxResponder(nullptr);
    EXPECT_EQ(lastAlert.caption, "Alert");
    EXPECT_EQ(lastAlert.text, "Failed to initialize Steam API. Is Steam running?");
    EXPECT_EQ(lastAlert.buttons, Platform::MessageBoxButtons::Ok);
    EXPECT_EQ(lastAlert.defaultAnswer, Platform::MessageBoxAnswer::Ok);
    EXPECT_EQ(printed, "Alert\nFailed to initialize Steam API. Is Steam running?\n[answer: OK]\n");
}

} // namespace
