#pragma once

#include <cstdint>

namespace Platform {
struct CrashInfo;
}

// The build revision: the build identifier of every crash report and the number in its comment.
constexpr uint32_t kBuildRevision = 4601;

// Installs CrashHandler as the process's crash handler (Platform::installCrashHandler): a machine
// fault or an abort then leaves a crash report and ends the process by its signal. The program calls
// it first thing in main, on the main thread.
void installCrashHandler();

// Runs inside the crash handler for a fault with signal number code: prints the alert "Writing
// mindump!" to stderr, writes the crash report with the comment "Revision: 4601" and the build
// revision through the Steam platform, prints the alert "Pim and lox crashed! :(" and returns, after
// which the signal ends the process. Only async-signal-safe calls, so no box is shown.
void CrashHandler(uint32_t code, const Platform::CrashInfo* information);

// The Steam platform's warning hook: the text goes to the engine's diagnostic output; a warning of
// severity 1 or more is also shown as an alert, except the one Steam raises for badge levels that do
// not match. Main thread; blocks it while the alert is open.
void steamWarningHook(int32_t severity, const char* text);
