#pragma once

#include <string>

namespace Platform {

// Buttons of a modal message box.
enum class MessageBoxButtons {
    Ok,
    AbortRetryIgnore,
};

// Icon shown beside the text.
enum class MessageBoxIcon {
    None,
    Information,
    Warning,
    Error,
};

// The button the person chose.
enum class MessageBoxAnswer {
    Ok,
    Abort,
    Retry,
    Ignore,
};

// One message box: what it shows and the answer taken when nobody can answer it.
struct MessageBoxRequest
{
    std::string caption;
    std::string text;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
    // Must be one of the buttons shown.
    MessageBoxAnswer defaultAnswer = MessageBoxAnswer::Ok;
};

// Answers a request in place of the person at the machine.
using MessageBoxResponder = MessageBoxAnswer (*)(const MessageBoxRequest& request);

// Shows a modal message box with no owner window and returns the chosen button; blocks the calling
// thread until it is answered. Every request is printed to stderr with its answer, so an unattended run
// keeps a trace. The box is shown through SDL on a window-system display; it is never shown without a
// display (no DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER offscreen or dummy), with
// PIMLOX_NONINTERACTIVE=1, or when SDL cannot show it: the default answer is then taken at once.
// Any thread.
MessageBoxAnswer showMessageBox(const MessageBoxRequest& request);

// Installs a responder that answers every later request (tests, automated runs); null removes it.
// The caller keeps the function valid while it is installed. Any thread.
void setMessageBoxResponder(MessageBoxResponder responder);

// Shows an alert: a box captioned "Alert" with the text and an OK button, and waits until it is closed
// (at once when nobody can answer it, as for showMessageBox). Any thread.
void showAlert(const std::string& text);

// Name of an answer as a button shows it: "OK", "Abort", "Retry", "Ignore".
const char* getAnswerName(MessageBoxAnswer answer);

} // namespace Platform
