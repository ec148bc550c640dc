#pragma once

#include <cstdint>
#include <string>

namespace Ruviv {

// Result of every fallible engine operation: 0 is success, every other value names one kind of
// failure with a fixed text (PError::getErrorString). The engine never throws.
enum [[nodiscard]] PResult : int32_t {
    PE_RESULT_NO_ERROR = 0,
    PE_RESULT_NULL_POINTER_ARGUMENT = 1,
    PE_RESULT_NEGATIVE_ARGUMENT = 2,
    PE_RESULT_OUT_OF_RANGE = 3,
    PE_RESULT_EMPTY_STRING = 4,
    PE_RESULT_INVALID_ARGUMENT = 5,
    PE_RESULT_CORRUPT_DATA = 6,
    PE_RESULT_INSUFFICIENT_INFORMATION = 7,
    PE_RESULT_OBSOLETE = 8,
    PE_RESULT_UNKNOWN_ERROR = 9,
    PE_RESULT_FILE_NOT_FOUND = 10,
    PE_RESULT_ACCESS_DENIED = 11,
    PE_RESULT_WRITE_PROTECTED = 12,
    PE_RESULT_OUT_OF_MEMORY = 13,
    PE_RESULT_RESOURCE_UNAVAILABLE = 14,
    PE_RESULT_LIBRARY_NOT_LOADED = 15,
    PE_RESULT_LIBRARY_WRONG_VERSION = 16,
    PE_RESULT_INSUFFICIENT_DATA = 17,
    PE_RESULT_NAME_ALREADY_EXISTS = 18,
    PE_RESULT_NOT_FOUND = 19,
    PE_RESULT_WRONG_TYPE = 20,
    PE_RESULT_NOT_INITIALIZED = 21,
    PE_RESULT_LINK_INVALIDATED = 22,
    PE_RESULT_SET_ONCE = 23,
    PE_RESULT_UNSUPPORTED = 24,
    PE_RESULT_LINK_RESOLUTION_FAILED = 25,
    PE_RESULT_STATION_COMMAND_FAILED = 26,
};

// Number of defined result codes (0 to 26); codes at or above it are out of range.
constexpr int32_t kResultCount = 27;

// Called by PError::report with the formatted text and the source position set by the reporter;
// its result becomes report's result.
using PErrorCallback = int (*)(const char* text, const char* file, int line, const char* function);

// The error report: one global buffer with the last formatted error, the source position the
// reporting code set and an optional callback the application installs. Any thread may report;
// the state is internally locked.
class PError
{
public:
    // Fixed text of a result code; the out-of-range text for codes of 27 and above, "UNKNOWN"
    // for negative codes. Never null; the text is static.
    static const char* getErrorString(int32_t code);

    // Formats the message into the error buffer (2048 characters, longer text is cut). When a
    // line number is set, the text is prefixed with "file(line): function: ". Returns the error
    // callback's result, or without a callback the length written.
    static int report(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Source position for the next reports; a line of 0 means none (no prefix).
    static void setLocation(const char* file, int line, const char* function);
    static void setErrorCallback(PErrorCallback callback);

    // A copy of the last formatted error text.
    static std::string getLastErrorText();
};

} // namespace Ruviv
