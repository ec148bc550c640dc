#pragma once

#include <cstdarg>
#include <cstddef>

namespace Ruviv {

// Receiver of every diagnostic the engine prints. The default instance writes to stderr; an
// application replaces it (before other threads run) to route messages elsewhere.
class PPrintfCallback
{
public:
    virtual ~PPrintfCallback() = default;
    // Receives one finished text (already formatted, may lack a final line feed).
    virtual void print(const char* text) = 0;
};

// Size of the buffer Ruviv::printf and the assertion message format into; longer text is cut.
constexpr size_t kPrintBufferSize = 16384;

// The current print callback; never null (the default instance until one is set).
PPrintfCallback* getPrintCallback();
// Installs a callback the caller keeps alive; null restores the default.
void setPrintCallback(PPrintfCallback* callback);
void resetPrintCallback();

// Hands a finished text to the current callback.
void printMessage(const char* text);

// Formats into a per-call buffer of kPrintBufferSize characters and prints it.
void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Formats into buffer (at most size - 1 characters, always terminated when size > 0); returns
// the number of characters stored. The formatting routine behind every engine message.
size_t formatText(char* buffer, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// First half of an engine assertion: prints "file(line) : Assertion failed : ".
void assertFailedLocation(const char* file, int line);
// Second half: prints the formatted message and a line feed, then breaks into the debugger when
// one is attached. Returns 1.
int assertFailedMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when a debugger (a tracer) is attached to this process.
bool isDebuggerAttached();

} // namespace Ruviv

// Checks a programmer's invariant; a failure prints its location and message and carries on.
#define RUVIV_ASSERT(condition, ...)                                                                   \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            ::Ruviv::assertFailedLocation(__FILE__, __LINE__);                                         \
            ::Ruviv::assertFailedMessage(__VA_ARGS__);                                                 \
        }                                                                                              \
    } while (0)
