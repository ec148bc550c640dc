/*
 * Each thread asks the kernel for its id once and caches it, while sleeping resumes with the
 * remaining time when a signal interrupts it.
 */
#include "core/PPlatform.h"

#include <time.h>
#include <unistd.h>

namespace Ruviv {

uint32_t getCurrentThreadId()
{
    static thread_local uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

void sleepMilliseconds(uint32_t milliseconds)
{
    timespec request{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0) {
        request = remaining;
    }
}

} // namespace Ruviv
