/*
 * Filters repeated log lines through a set of keys compared by text, not address.
 */
#include "Particles/detail/FactoryLog.h"

#include "Foundation/Log.h"

#include <set>
#include <string_view>

void logOncePerKey(const char* key, const std::string& line)
{
    static std::set<std::string_view> logged;
    if (logged.insert(key).second) {
        Log::write(line);
    }
}
