/*
 * Turns a failed check into a log entry and a question, then maps the answer to what the check
 * macro does next: 0 silences that site, 1 leads to assertRetry, and Abort does not return.
 */
#include "Foundation/GameAssert.h"

#include "base/PPrint.h"
#include "dialog/MessageBox.h"
#include "Foundation/Log.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// SIGABRT reaches the crash report handler, which writes its report and lets the signal end the process.
[[noreturn]] void endThroughCrashReport()
{
    // abort need not flush open streams, so buffered output is written out first.
    std::fflush(nullptr);
    std::abort();
}

} // namespace

int assertFailed(const char* message, int line, const char* file)
{
    std::string text = std::string(message) + "\nFile: " + file + ":" + std::to_string(line);
    // Logged before the box opens, so the text is recorded even if the process ends while the box
    // waits.
    Log::write(text);
    Platform::MessageBoxRequest request;
    request.caption = "Assertion failed!";
    request.text = text;
    request.buttons = Platform::MessageBoxButtons::AbortRetryIgnore;
    request.icon = Platform::MessageBoxIcon::Warning;
    request.defaultAnswer = Platform::MessageBoxAnswer::Abort;
    switch (Platform::showMessageBox(request)) {
    case Platform::MessageBoxAnswer::Abort:
        // Under a debugger the process leaves without a signal, and _Exit skips destructors and
        // exit handlers.
        if (Ruviv::isDebuggerAttached()) {
            std::fflush(nullptr);
            std::_Exit(1);
        }
        endThroughCrashReport();
    case Platform::MessageBoxAnswer::Ignore:
        return 0;
    default:
        return 1;
    }
}

void assertRetry()
{
    if (Ruviv::isDebuggerAttached()) {
        std::raise(SIGTRAP);
        return;
    }
    endThroughCrashReport();
}
