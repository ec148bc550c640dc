#pragma once

#include "base/PError.h"

namespace Ruviv {

// Manual-reset event flags of the engine: a flag is clear or set; waiting returns at once while it
// is set and otherwise sleeps until it is set; it stays set, releasing every waiter, until it is
// reset. Each flag is a record in a global, internally locked list; callers hold a pointer to it.
// Every function may be called from any thread. A flag must not be destroyed while a thread waits
// on it; a thread whose wait has returned may destroy it at once.
struct PEventFlagRecord;

// Creates a clear flag. PE_RESULT_NO_ERROR with *record set; PE_RESULT_NULL_POINTER_ARGUMENT null record;
// PE_RESULT_OUT_OF_MEMORY when the record cannot be allocated (*record is then null).
PResult createEventFlag(PEventFlagRecord** record);

// Returns once the flag is set, or once it has been set since the wait began: a waiter that
// slept through a set is released even when the flag was reset before it woke. PE_RESULT_NO_ERROR;
// PE_RESULT_NULL_POINTER_ARGUMENT null record.
PResult waitEventFlag(PEventFlagRecord* record);

// Sets the flag and releases every waiter. PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null record.
PResult setEventFlag(PEventFlagRecord* record);

// Clears the flag, so later waits sleep until the next set. PE_RESULT_NO_ERROR;
// PE_RESULT_NULL_POINTER_ARGUMENT null record.
PResult resetEventFlag(PEventFlagRecord* record);

// Frees the flag. PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null record; PE_RESULT_NOT_FOUND when
// the record is not listed (never created, or already destroyed).
PResult destroyEventFlag(PEventFlagRecord* record);

} // namespace Ruviv
