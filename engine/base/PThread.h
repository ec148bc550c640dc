#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// The engine's threads. Each created thread is represented by a record in a global, internally
// locked list; callers hold a pointer to it. Every function may be called from any thread.
//
// A record ends in exactly one of two ways, so that no thread is leaked: joinThread and then
// releaseThread, or releaseThread alone (the thread then runs on, detached, and cleans up after
// itself when its entry returns). A record must not be released while another thread joins it.
struct PThreadRecord;

// Entry of an engine thread: receives the argument given to createThread; its result becomes the
// thread's exit code.
using PThreadEntry = uint32_t (*)(void* argument);

// Scheduling priorities of createThread.
constexpr int32_t kThreadPriorityAboveNormal = 0;
constexpr int32_t kThreadPriorityNormal = 1;
constexpr int32_t kThreadPriorityBelowNormal = 2;

// Longest thread name the system keeps, in bytes without the terminator; longer names are cut.
constexpr size_t kThreadNameLength = 15;

// Starts a thread that runs entry(argument) at once.
// stackSize: bytes; 0 takes the system default, other sizes are raised to at least
//   PTHREAD_STACK_MIN and rounded up to whole pages.
// priority: kThreadPriorityAboveNormal, kThreadPriorityNormal or kThreadPriorityBelowNormal; the
//   thread's nice value becomes two lower than, equal to or two higher than the creating thread's.
//   Raising the priority needs a privilege; without one the thread runs at normal priority, which
//   is not a failure.
// name: may be null; otherwise cut to kThreadNameLength bytes and given to the thread before entry
//   runs.
// Result: PE_RESULT_NO_ERROR with *record set; PE_RESULT_NULL_POINTER_ARGUMENT null record or entry;
// PE_RESULT_OUT_OF_RANGE unknown priority; PE_RESULT_OUT_OF_MEMORY when the record cannot be allocated;
// PE_RESULT_UNKNOWN_ERROR when the system refuses the thread (reported as "Unable to allocate thread").
// *record is null on failure.
PResult createThread(PThreadRecord** record, size_t stackSize, PThreadEntry entry, void* argument,
                     int32_t priority, const char* name);

// Waits without limit for the thread to end and stores its exit code in *exitCode (may be null).
// Joining an ended thread again gives its exit code again. Must not be called by the thread
// itself. PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null record; PE_RESULT_NOT_FOUND when the
// record is not listed; PE_RESULT_UNKNOWN_ERROR when the wait fails (reported).
PResult joinThread(PThreadRecord* record, uint32_t* exitCode);

// Drops the record. A thread that was not joined runs on, detached. PE_RESULT_NO_ERROR;
// PE_RESULT_NULL_POINTER_ARGUMENT null record; PE_RESULT_NOT_FOUND when the record is not listed (never
// created, or already released).
PResult releaseThread(PThreadRecord* record);

} // namespace Ruviv
