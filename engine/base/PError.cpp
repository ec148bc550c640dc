/*
 * Turns result codes into fixed texts and formats error reports into one process-wide buffer. The
 * location and callback setters store their values in a shared state, which report reads under the
 * same mutex to build the message. The finished text stays in the buffer for getLastErrorText
 * until the next report overwrites it, and goes to the callback if one is installed.
 */
#include "base/PError.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace Ruviv {

namespace {

struct ErrorText
{
    const char* text;
    int32_t code;
};

// Looked up by code; the table ends with a null text.
constexpr ErrorText kErrorTexts[] = {
    {"No Error", 0},
    {"A pointer argument was set to NULL", 1},
    {"An argument value was negative", 2},
    {"An argument value was out of range", 3},
    {"An argument string was empty", 4},
    {"An argument value was invalid", 5},
    {"The data source was corrupt", 6},
    {"Insufficient information was given to the function", 7},
    {"This function is now obsolete", 8},
    {"The function generated an unknown error", 9},
    {"The file does not exist", 10},
    {"Access to the file was denied", 11},
    {"The file is write protected", 12},
    {"Application is out of memory", 13},
    {"Unable to allocate or lock resource", 14},
    {"The DLL required is not loaded", 15},
    {"The loaded DLL is an incorrect version", 16},
    {"Insufficient data was available from the array or file", 17},
    {"An object with the same name already exists in this database", 18},
    {"The requested object was not found", 19},
    {"The object was of the wrong type", 20},
    {"Some data required has not been correctly initialized before use", 21},
    {"An object that has been linked to, has been externally modified and is no longer valid", 22},
    {"The function is trying to update a value that can only be set once", 23},
    {"The function could not complete because it tries to use a feature (or set of features) not "
     "currently supported.",
     24},
    {"The link resolution process failed.", 25},
    {"A RuvivStationDLL command has failed to carry out its task. (Database lock, Ruviv function, NULL "
     "pointers).",
     26},
    {nullptr, 0},
};

constexpr size_t kErrorBufferSize = 2048;

struct ErrorState
{
    std::mutex mutex;
    char buffer[kErrorBufferSize] = {};
    // The file and function pointers are stored, not copied, so their texts must outlive every
    // report that may still use them.
    const char* file = nullptr;
    int line = 0;
    const char* function = nullptr;
    PErrorCallback callback = nullptr;
};

// The state is built on first use, so a report made during static initialisation of another source
// file already finds a constructed mutex.
ErrorState& errorState()
{
    static ErrorState state;
    return state;
}

} // namespace

const char* PError::getErrorString(int32_t code)
{
    if (code >= kResultCount) {
        return "PError::getErrorString: Result ID out of known result range";
    }
    // Negative codes pass the range check above, match no entry and end at the fallback text. The
    // loop tests the text and not the code, because the end entry shares code 0 with the success
    // entry.
    for (const ErrorText* entry = kErrorTexts; entry->text != nullptr; ++entry) {
        if (entry->code == code) {
            return entry->text;
        }
    }
    return "UNKNOWN";
}

int PError::report(const char* format, ...)
{
    ErrorState& state = errorState();
    std::unique_lock<std::mutex> lock(state.mutex);
    int prefix = 0;
    if (state.line != 0) {
        prefix = std::snprintf(state.buffer, kErrorBufferSize, "%s(%d): %s: ", state.file ? state.file : "unknown",
                               state.line, state.function ? state.function : "unknown");
        if (prefix < 0) {
            // A negative result is a formatting failure; the message then starts at the beginning
            // of the buffer.
            prefix = 0;
        } else if (static_cast<size_t>(prefix) >= kErrorBufferSize) {
            // snprintf returns the length the full text would have had. A prefix of 3000 becomes
            // 2047, which leaves one byte for the body call, just its terminator.
            prefix = kErrorBufferSize - 1;
        }
    }
    va_list args;
    va_start(args, format);
    int body = std::vsnprintf(state.buffer + prefix, kErrorBufferSize - prefix, format, args);
    va_end(args);
    if (body < 0) {
        body = 0;
    }
    // The body length is also the uncut one: prefix 100 and body 3000 give 3100, lowered to the
    // 2047 characters really held.
    size_t length = static_cast<size_t>(prefix) + static_cast<size_t>(body);
    if (length >= kErrorBufferSize) {
        length = kErrorBufferSize - 1;
    }
    PErrorCallback callback = state.callback;
    if (callback == nullptr) {
        return static_cast<int>(length);
    }
    // The callback may report again; hand it a copy and release the lock first.
    std::string text(state.buffer, length);
    // Copied while still locked, since another thread may set a new location once the lock is
    // released.
    const char* file = state.file;
    const char* function = state.function;
    int line = state.line;
    lock.unlock();
    return callback(text.c_str(), file, line, function);
}

void PError::setLocation(const char* file, int line, const char* function)
{
    ErrorState& state = errorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.file = file;
    state.line = line;
    state.function = function;
}

void PError::setErrorCallback(PErrorCallback callback)
{
    ErrorState& state = errorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Null removes the callback. A report that has already fetched the old one may still call it
    // after this returns.
    state.callback = callback;
}

std::string PError::getLastErrorText()
{
    ErrorState& state = errorState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.buffer;
}

} // namespace Ruviv
