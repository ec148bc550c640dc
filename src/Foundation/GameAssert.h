#pragma once

#include <atomic>

// The assertion report for a failed check: writes the report to the log and shows it in a message box
// captioned "Assertion failed!" with the buttons Abort, Retry and Ignore; the text is message, then
// "\nFile: ", file, ":" and the line. Abort ends the process (exit code 1 under a debugger, otherwise
// through the crash report); Ignore returns 0; Retry returns 1. Without anyone to answer (no display,
// PIMLOX_NONINTERACTIVE=1, see Platform::showMessageBox) the default answer Abort is
// taken. Any thread; blocks it until answered.
int assertFailed(const char* message, int line, const char* file);

// What a check site does after Retry: breaks into the debugger when one is attached (execution goes on
// when it resumes), otherwise ends the process through the crash report.
void assertRetry();

// Checks a programmer's invariant. A failed check reports through assertFailed unless the person chose
// Ignore at this same site before; each site has its own ignore flag for the rest of the run.
#define GAME_ASSERT(condition) GAME_ASSERT_AT_SITE(condition, "Assertion failed:\n\"" #condition "\"")
// The same with a message, which must be a string literal.
#define GAME_ASSERT_MESSAGE(condition, message)                                                              \
    GAME_ASSERT_AT_SITE(condition, "Assertion failed: \"" #condition "\"\nMessage: " message)

#define GAME_ASSERT_AT_SITE(condition, text)                                                                 \
    do {                                                                                                     \
        static std::atomic<bool> gameAssertIgnored{false};                                                   \
        if (!(condition) && !gameAssertIgnored.load(std::memory_order_relaxed)) {                            \
            if (::assertFailed(text, __LINE__, __FILE__) == 0) {                                             \
                gameAssertIgnored.store(true, std::memory_order_relaxed);                                    \
            } else {                                                                                         \
                ::assertRetry();                                                                             \
            }                                                                                                \
        }                                                                                                    \
    } while (0)
