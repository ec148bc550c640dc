#pragma once

#include <cstdint>

namespace Ruviv {

// Facts about the calling thread and the machine. Every function may be called from any thread.

// Kernel id of the calling thread; never 0, so 0 can mean "no thread".
uint32_t getCurrentThreadId();

// Suspends the calling thread for at least the given time.
void sleepMilliseconds(uint32_t milliseconds);

} // namespace Ruviv
