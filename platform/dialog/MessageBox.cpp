#include "dialog/MessageBox.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform {

namespace {

std::atomic<MessageBoxResponder> currentResponder{nullptr};

// A box can be answered only on a display of a window system, and only when the run is not
// marked unattended.
bool canShowBox()
{
    const char* unattended = std::getenv("PIMLOX_NONINTERACTIVE");
    if (unattended != nullptr && std::strcmp(unattended, "1") == 0) {
        return false;
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        return false;
    }
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

Uint32 iconFlags(MessageBoxIcon icon)
{
    switch (icon) {
    case MessageBoxIcon::Information:
        return SDL_MESSAGEBOX_INFORMATION;
    case MessageBoxIcon::Warning:
        return SDL_MESSAGEBOX_WARNING;
    case MessageBoxIcon::Error:
        return SDL_MESSAGEBOX_ERROR;
    case MessageBoxIcon::None:
        break;
    }
    return 0;
}

// Shows the box through SDL; false when SDL cannot show one (the answer is then untouched).
bool showSdlBox(const MessageBoxRequest& request, MessageBoxAnswer& answer)
{
    std::vector<MessageBoxAnswer> answers;
    if (request.buttons == MessageBoxButtons::AbortRetryIgnore) {
        answers = {MessageBoxAnswer::Abort, MessageBoxAnswer::Retry, MessageBoxAnswer::Ignore};
    } else {
        answers = {MessageBoxAnswer::Ok};
    }
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < answers.size(); ++i) {
        SDL_MessageBoxButtonData button = {};
        button.flags = answers[i] == request.defaultAnswer ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        button.buttonid = static_cast<int>(i);
        button.text = getAnswerName(answers[i]);
        buttons.push_back(button);
    }
    SDL_MessageBoxData data = {};
    data.flags = iconFlags(request.icon);
    data.title = request.caption.c_str();
    data.message = request.text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
        return false;
    }
    // Closing the box without a button takes the default answer.
    answer = chosen >= 0 && static_cast<size_t>(chosen) < answers.size()
                 ? answers[static_cast<size_t>(chosen)]
                 : request.defaultAnswer;
    return true;
}

} // namespace

MessageBoxAnswer showMessageBox(const MessageBoxRequest& request)
{
    // A responder answers first; otherwise the person at the display, and without one the
    // request's default answer stands for the person.
    MessageBoxResponder responder = currentResponder.load(std::memory_order_acquire);
    MessageBoxAnswer answer = request.defaultAnswer;
    if (responder != nullptr) {
        answer = responder(request);
    } else if (canShowBox() && !showSdlBox(request, answer)) {
        answer = request.defaultAnswer;
    }
    std::fprintf(stderr, "%s\n%s\n[answer: %s]\n", request.caption.c_str(), request.text.c_str(),
                 getAnswerName(answer));
    std::fflush(stderr);
    return answer;
}

void setMessageBoxResponder(MessageBoxResponder responder)
{
    currentResponder.store(responder, std::memory_order_release);
}

void showAlert(const std::string& text)
{
    MessageBoxRequest request;
    request.caption = "Alert";
    request.text = text;
    showMessageBox(request);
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
