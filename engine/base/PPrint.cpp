/*
 * Turns printf-style calls into finished text and hands it to one process-wide callback, stderr by
 * default. Each call formats into a buffer on its own stack, so the state the calls share is the
 * atomic callback pointer. An assertion prints in two calls, location first and message second.
 */
#include "base/PPrint.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ruviv {

namespace {

class StderrPrintCallback final : public PPrintfCallback
{
public:
    void print(const char* text) override
    {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
};

StderrPrintCallback& defaultCallback()
{
    // Constructed on first use, so a print during static initialisation finds it ready.
    static StderrPrintCallback callback;
    return callback;
}

std::atomic<PPrintfCallback*> currentCallback{nullptr};

} // namespace

PPrintfCallback* getPrintCallback()
{
    PPrintfCallback* callback = currentCallback.load(std::memory_order_acquire);
    return callback != nullptr ? callback : &defaultCallback();
}

void setPrintCallback(PPrintfCallback* callback)
{
    currentCallback.store(callback, std::memory_order_release);
}

void resetPrintCallback()
{
    setPrintCallback(nullptr);
}

void printMessage(const char* text)
{
    getPrintCallback()->print(text);
}

size_t formatText(char* buffer, size_t size, const char* format, va_list args)
{
    // Not even the terminator fits, and size - 1 below would wrap.
    if (size == 0) {
        return 0;
    }
    int written = std::vsnprintf(buffer, size, format, args);
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf answers the length the whole text needs: a 20-character text with size 8 gives 20,
    // of which 7 were stored.
    return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

void vprintf(const char* format, va_list args)
{
    char buffer[kPrintBufferSize];
    formatText(buffer, sizeof(buffer), format, args);
    printMessage(buffer);
}

void printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

void assertFailedLocation(const char* file, int line)
{
    printf("%s(%d) : Assertion failed : ", file, line);
}

int assertFailedMessage(const char* format, ...)
{
    char buffer[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    // One byte is held back for the line feed, so its terminator lands on the buffer's last byte
    // at the latest.
    size_t length = formatText(buffer, sizeof(buffer) - 1, format, args);
    va_end(args);
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    // The message goes in as an argument, because percent signs in it must not be formatted again.
    printf("%s", buffer);
    if (isDebuggerAttached()) {
        std::raise(SIGTRAP);
    }
    return 1;
}

bool isDebuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return false;
    }
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

} // namespace Ruviv
