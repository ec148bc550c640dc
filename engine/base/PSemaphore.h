#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

// Counting semaphores of the engine: a count between 0 and a maximum; waiting takes one count,
// sleeping while there is none; signalling gives one back. Each semaphore is a record in a global,
// internally locked list; callers hold a pointer to it. Every function may be called from any
// thread. A semaphore must not be destroyed while a thread waits on it; a thread whose wait has
// returned may destroy it at once, even while the signalling thread is still inside its call.
struct PSemaphoreRecord;

// Largest maximum count; larger maxima are cut to it.
constexpr uint32_t kSemaphoreMaximumCount = 2147483647u;

// Creates a semaphore holding initialCount counts out of maximumCount (cut to
// kSemaphoreMaximumCount). PE_RESULT_NO_ERROR with *record set; PE_RESULT_NULL_POINTER_ARGUMENT null record;
// PE_RESULT_OUT_OF_MEMORY when the record cannot be allocated; PE_RESULT_UNKNOWN_ERROR when the maximum is 0
// or the initial count above it (reported as "Unable to allocate semaphore"). *record is null on failure.
PResult createSemaphore(PSemaphoreRecord** record, uint32_t initialCount, uint32_t maximumCount);

// Takes one count, waiting without limit until one is there. PE_RESULT_NO_ERROR;
// PE_RESULT_NULL_POINTER_ARGUMENT null record.
PResult waitSemaphore(PSemaphoreRecord* record);

// Takes one count when one is there, without waiting: true when a count was taken, false when
// there was none or the record is null.
bool tryWaitSemaphore(PSemaphoreRecord* record);

// Takes up to n counts, as many as are there, without waiting and under one lock of the record:
// the number taken (0 for a null record).
uint32_t tryWaitSemaphoreMany(PSemaphoreRecord* record, uint32_t n);

// Gives one count back and wakes one waiter. *previousCount (may be null) receives the count before
// the call. PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null record; PE_RESULT_UNKNOWN_ERROR when the
// count is already at its maximum (reported as "Could not signal semaphore"; the count stays).
PResult signalSemaphore(PSemaphoreRecord* record, uint32_t* previousCount);

// Frees the semaphore. PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null record; PE_RESULT_NOT_FOUND
// when the record is not listed (never created, or already destroyed).
PResult destroySemaphore(PSemaphoreRecord* record);

} // namespace Ruviv
