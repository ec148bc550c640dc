#pragma once

#include <cstdint>

// The fake load delay of a chunk, a debugging aid that makes every chunk load take a while.

// Sleeps the calling thread for the given milliseconds.
using LoadSleep = void (*)(uint32_t milliseconds);

// The delay for this play mode (0 local, 1 online) and role, in milliseconds: 0 while
// DEBUGGING_DISABLE_ALL_DEBUG_STUFF is set, else DEBUGGING_FAKE_LOAD_TIME_REMOTE_ONLY seconds on the
// guest of an online game and DEBUGGING_FAKE_LOAD_TIME seconds otherwise (a negative value counts as 0).
uint32_t getFakeLoadMilliseconds(int32_t mode, bool guest);

// Sleeps through the delay in short steps and stops early once the thread is asked to cancel.
void sleepFakeLoad(uint32_t milliseconds, LoadSleep sleep);
