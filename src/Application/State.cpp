/*
 * Hands back the state's databases in list order; an id added twice is released twice.
 */
#include "Application/State.h"

#include "Foundation/DatabaseHolds.h"

void State::releaseDatabases()
{
    for (uint32_t id : databases) {
        releaseDatabase(id);
    }
    databases.clear();
}
