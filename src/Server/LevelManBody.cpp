/*
 * Fetches a level man's body record and makes sure both sides of its box are positive before the
 * caller gets it.
 */
#include "Server/LevelManBody.h"

#include "Foundation/Log.h"
#include "Presentation/ClientServices.h"

#include <set>

LevelManRecord findLevelManBody(const std::string& settingsName, const std::string& recordName)
{
    LevelManRecord record;
    if (!getClientServices().findLevelManRecord(settingsName, recordName, record)) {
        static std::set<std::string> logged;
        // insert reports true just for a key that is new to the set, which keeps repeated misses
        // out of the log.
        if (logged.insert(settingsName + "/" + recordName).second) {
            Log::write("The level-man settings \"" + settingsName + "\" hold no record \"" + recordName +
                       "\"; it takes the default body");
        }
    }
    // Also a side that is not a number.
    if (!(record.size.x > 0.0f)) {
        record.size.x = 1.0f;
    }
    if (!(record.size.y > 0.0f)) {
        record.size.y = 1.0f;
    }
    return record;
}
