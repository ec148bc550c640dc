#pragma once

#include <cstdint>

namespace Platform {

// The fault a crash report describes.
struct CrashInfo
{
    // The signal: SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT (or another the report is asked for).
    int signalNumber = 0;
    // The signal's origin code (the kernel's reason for a machine fault, or how it was sent).
    int signalCode = 0;
    // The faulting address of a machine fault the kernel raised; null otherwise.
    const void* faultAddress = nullptr;
};

// Called by the crash handler on the crashing thread, with the signal number as code. It runs inside
// the signal handler (on its own stack on the thread that installed the handler), so it may use only
// async-signal-safe calls: writeCrashReport and writeCrashText are.
using CrashTranslator = void (*)(uint32_t code, const CrashInfo* information);

// Installs the crash handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (what abort raises) in
// the whole process, running on an alternate stack on the calling thread so a stack overflow is
// caught too. On a crash it calls translator, or without one writes a report itself (no comment,
// build 0); then the signal ends the process with its default action, so the exit status names it. A
// second crash while one is handled ends the process at once. Call once, early, on the main thread;
// false when a handler could not be installed.
bool installCrashHandler(CrashTranslator translator);

// Writes a crash report file under the user data folder, $XDG_DATA_HOME/pimlox/crashes (an unset,
// empty or relative XDG_DATA_HOME counts as $HOME/.local/share), named "crash-<seconds>-<pid>.txt"
// (with "-<n>" before ".txt" when taken): the signal by name and number, its code and address, the
// build identifier, comment, and a backtrace of the calling thread, one frame a line. Names the file on
// stderr; false (after a line on stderr) when it could not be written. information and comment may be
// null. Async-signal-safe.
bool writeCrashReport(const CrashInfo* information, const char* comment, uint32_t buildId);

// Writes text to stderr. Async-signal-safe.
void writeCrashText(const char* text);

// The signal's name ("SIGSEGV"); "signal" for one the handler does not know.
const char* getCrashSignalName(int signalNumber);

} // namespace Platform
