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
    request.text = "100% sure? %s %n";
    request.buttons = Platform::MessageBoxButtons::AbortRetryIgnore;
    request.icon = Platform::MessageBoxIcon::Warning;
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
    Platform::setMessageBoxResponder(nullptr);
    EXPECT_EQ(answer, Platform::MessageBoxAnswer::Ignore);
    EXPECT_NE(printed.find("[answer: Ignore]"), std::string::npos);
    EXPECT_EQ(Platform::showMessageBox(Platform::MessageBoxRequest{}), Platform::MessageBoxAnswer::Ok);
}

} // namespace
