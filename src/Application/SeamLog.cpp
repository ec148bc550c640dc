/*
 * Logs a seam's "nothing registered" line on the first call with its text and stays silent
 * afterwards.
 */
#include "Application/SeamLog.h"

#include "Foundation/Log.h"

#include <set>
#include <string>

void logEmptySeam(const char* seam)
{
    static std::set<std::string> logged;
    if (logged.insert(seam).second) {
        Log::write(std::string(seam) + ": nothing registered");
    }
}
