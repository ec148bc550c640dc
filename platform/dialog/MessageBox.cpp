#include "dialog/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace Platform {

namespace {

std::atomic<MessageBoxResponder> currentResponder{nullptr};

} // namespace

MessageBoxAnswer showMessageBox(const MessageBoxRequest& request)
{
    // The program opens no window system of its own yet, so no box can be shown: the request's
    // default answer stands for the person unless a responder answers. A graphical box goes here,
    // taken only when a display is available and PIMLOX_NONINTERACTIVE is not set.
    MessageBoxResponder responder = currentResponder.load(std::memory_order_acquire);
    MessageBoxAnswer answer = responder != nullptr ? responder(request) : request.defaultAnswer;
    std::fprintf(stderr, "%s\n%s\n[answer: %s]\n", request.caption.c_str(), request.text.c_str(),
                 getAnswerName(answer));
    std::fflush(stderr);
    return answer;
}

void setMessageBoxResponder(MessageBoxResponder responder)
{
    currentResponder.store(responder, std::memory_order_release);
}

const char* getAnswerName(MessageBoxAnswer answer)
{
    switch (answer) {
    case MessageBoxAnswer::Ok:
        return "OK";
    case MessageBoxAnswer::Abort:
        return "Abort";
    case MessageBoxAnswer::Retry:
        return "Retry";
    case MessageBoxAnswer::Ignore:
        return "Ignore";
    }
    return "?";
}

} // namespace Platform
