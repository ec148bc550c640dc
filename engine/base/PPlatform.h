#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace Ruviv {

// Facts about the calling thread and the machine, and the reporter of failed system calls. Every
// function may be called from any thread.
//
// Text results go into a caller's (buffer, size) pair, size counting the terminating zero. A
// buffer of size 0 receives nothing; otherwise the buffer is always terminated, also on failure.

// Kernel id of the calling thread; never 0, so 0 can mean "no thread".
uint32_t getCurrentThreadId();

// Suspends the calling thread for at least the given time.
void sleepMilliseconds(uint32_t milliseconds);

// Name of the user the process runs as (the password database, else $LOGNAME or $USER).
// PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null buffer; PE_RESULT_INSUFFICIENT_DATA when the name
// is longer than the buffer (the buffer then holds its start); PE_RESULT_UNKNOWN_ERROR when no name can be
// found (the buffer is empty).
PResult getUserName(char* buffer, size_t size);

// Fully qualified host name of the machine, or the plain host name when it has no canonical name.
// PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null buffer; PE_RESULT_INSUFFICIENT_DATA when longer
// than the buffer (the buffer then holds its start); PE_RESULT_UNKNOWN_ERROR when the host name cannot be
// read (the buffer is empty). May consult the resolver and so take a moment.
PResult getComputerName(char* buffer, size_t size);

// The current local time as "hh:mm:ss on dd/mm/yyyy" (24-hour clock, four-digit year).
// PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null buffer; PE_RESULT_INSUFFICIENT_DATA when the text
// is longer than the buffer (the buffer then holds its start); PE_RESULT_UNKNOWN_ERROR when the local time
// cannot be computed (the buffer is empty).
PResult getDateTimeText(char* buffer, size_t size);
// The same text for the given moment, broken down in the local time zone.
PResult getDateTimeText(std::time_t time, char* buffer, size_t size);

// Absolute path of the current working directory.
// PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null buffer; PE_RESULT_INSUFFICIENT_DATA when the path
// does not fit (the buffer is empty); PE_RESULT_UNKNOWN_ERROR when it cannot be read, for instance because
// the directory was removed (reported, the buffer is empty).
PResult getCurrentDirectory(char* buffer, size_t size);

// Value of an environment variable. Must not race with a thread that changes the environment.
// PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null name or buffer; PE_RESULT_INVALID_ARGUMENT when
// the variable is not set; PE_RESULT_INSUFFICIENT_DATA when the value does not fit (the buffer is empty in
// both cases).
PResult getEnvironmentVariable(const char* name, char* buffer, size_t size);

// Reports a failed system call: prints the message, a colon and the system's text for the error
// number (an errno value, or the result of a pthread call) through Ruviv::printf. Always returns
// PE_RESULT_UNKNOWN_ERROR ("The function generated an unknown error"), which the failing operation passes on.
PResult reportPlatformError(const char* message, int errorNumber);

} // namespace Ruviv
