/*
 * Reports an unconnected seam once, using a flag the caller keeps between calls.
 */
#include "Application/detail/EmptySeam.h"

#include "Foundation/Log.h"

#include <string>

void logEmptySeam(bool& logged, const char* seam)
{
    if (logged) {
        return;
    }
    logged = true;
    Log::write(std::string(seam) + ": nothing is connected yet; the call does nothing");
}
