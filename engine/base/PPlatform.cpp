/*
 * Wraps POSIX and C library calls for thread id, sleeping, user and host names, local time,
 * working directory and environment. Most text functions fetch the system's string into local
 * storage and pass it to one of two copy helpers, which differ in whether a cut result is kept.
 * Failed system calls that have no fallback end in one reporter, which prints the error and
 * supplies the result code.
 */
#include "base/PPlatform.h"

#include "base/PPrint.h"

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ruviv {

namespace {

// Copies as much of text as fits and terminates it; 17 when it had to be cut.
PResult copyText(char* buffer, size_t size, const char* text)
{
    // The length must stay below size to leave room for the terminator: "anna" needs 5 bytes, and
    // a buffer of 3 receives "an".
    size_t length = std::strlen(text);
    if (length < size) {
        std::memcpy(buffer, text, length + 1);
        return PE_RESULT_NO_ERROR;
    }
    if (size > 0) {
        std::memcpy(buffer, text, size - 1);
        buffer[size - 1] = '\0';
    }
    return PE_RESULT_INSUFFICIENT_DATA;
}

// Copies text only when all of it fits; otherwise leaves the buffer empty and returns 17, so a
// caller never mistakes a cut path or value for a whole one.
PResult copyWholeText(char* buffer, size_t size, const char* text)
{
    if (std::strlen(text) < size) {
        return copyText(buffer, size, text);
    }
    if (size > 0) {
        buffer[0] = '\0';
    }
    return PE_RESULT_INSUFFICIENT_DATA;
}

void clearText(char* buffer, size_t size)
{
    if (size > 0) {
        buffer[0] = '\0';
    }
}

} // namespace

uint32_t getCurrentThreadId()
{
    // Cached per thread, so only a thread's first call enters the kernel.
    static thread_local uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

void sleepMilliseconds(uint32_t milliseconds)
{
    // Nanoseconds must stay below one second, hence the split: 2500 ms becomes 2 s and 500000000
    // ns.
    timespec request{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec remaining{};
    // A signal can end the sleep early; nanosleep then stores the unslept time, and the loop
    // sleeps on for just that.
    while (nanosleep(&request, &remaining) != 0) {
        request = remaining;
    }
}

PResult getUserName(char* buffer, size_t size)
{
    if (buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    passwd entry{};
    passwd* found = nullptr;
    // The strings of the password entry live in this block, so the name has to be copied out
    // before the function returns. An entry too large for it makes the lookup fail and leads to
    // the environment variables.
    char scratch[4096];
    if (getpwuid_r(geteuid(), &entry, scratch, sizeof(scratch), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return copyText(buffer, size, found->pw_name);
    }
    // Containers often run under a user id the password database does not know.
    for (const char* variable : {"LOGNAME", "USER"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && name[0] != '\0') {
            return copyText(buffer, size, name);
        }
    }
    clearText(buffer, size);
    // No single system call explains this failure, so a fixed error number is passed instead of
    // errno.
    return reportPlatformError("Unable to find the user name", ENOENT);
}

PResult getComputerName(char* buffer, size_t size)
{
    if (buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    char host[256];
    if (gethostname(host, sizeof(host)) != 0) {
        // Saved at once, because later library calls may overwrite errno.
        int error = errno;
        clearText(buffer, size);
        return reportPlatformError("Unable to read the host name", error);
    }
    // A host name that was cut may come back without a terminator.
    host[sizeof(host) - 1] = '\0';

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* addresses = nullptr;
    // A resolver failure is not an error here: the plain host name is still a usable answer.
    if (getaddrinfo(host, nullptr, &hints, &addresses) != 0) {
        return copyText(buffer, size, host);
    }
    // The canonical name is carried by the first entry and belongs to the address list, so it is
    // copied before the list is freed.
    const char* canonical = addresses->ai_canonname;
    PResult result = copyText(buffer, size, canonical != nullptr && canonical[0] != '\0' ? canonical : host);
    freeaddrinfo(addresses);
    return result;
}

PResult getDateTimeText(char* buffer, size_t size)
{
    return getDateTimeText(std::time(nullptr), buffer, size);
}

PResult getDateTimeText(std::time_t time, char* buffer, size_t size)
{
    if (buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        int error = errno;
        clearText(buffer, size);
        return reportPlatformError("Unable to convert the local time", error);
    }
    char text[64];
    // tm counts months from 0 and years from 1900: month 2 and year 124 print as 03 and 2024. Such
    // a text has 22 characters and needs a buffer of 23.
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d on %02d/%02d/%02d", local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    return copyText(buffer, size, text);
}

PResult getCurrentDirectory(char* buffer, size_t size)
{
    if (buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Tested first because the failure path below writes buffer[0].
    if (size == 0) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    if (getcwd(buffer, size) != nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    int error = errno;
    buffer[0] = '\0';
    // ERANGE only means that the buffer is too small, so the caller gets the result without a
    // printed report.
    if (error == ERANGE) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return reportPlatformError("Unable to read the current directory", error);
}

PResult getEnvironmentVariable(const char* name, char* buffer, size_t size)
{
    if (name == nullptr || buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const char* value = std::getenv(name);
    // A variable that is set but empty is not this case; it succeeds with an empty text.
    if (value == nullptr) {
        clearText(buffer, size);
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return copyWholeText(buffer, size, value);
}

PResult reportPlatformError(const char* message, int errorNumber)
{
    char scratch[256];
    // The GNU form of strerror_r: it returns the text, which need not be in scratch.
    const char* text = strerror_r(errorNumber, scratch, sizeof(scratch));
    Ruviv::printf("%s: %s\n", message, text);
    return PE_RESULT_UNKNOWN_ERROR;
}

} // namespace Ruviv
