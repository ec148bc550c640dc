/*
 * Holds the process-wide version text, the keep-data flag and one array of mutexes that is
 * initialised and destroyed as a group and indexed by PEngineLock.
 */
#include "core/PEngineSettings.h"

#include "base/PMutex.h"

namespace Ruviv {

namespace {

const char kEngineVersion[] = "2.7.0.0 \"Duviri\"";

bool keepLocalData = false;

PMutex* getEngineLocks()
{
    // Constructed on the first call, so static initialisers elsewhere cannot reach the array too
    // early.
    static PMutex locks[kEngineLockCount];
    return locks;
}

} // namespace

const char* getEngineVersion()
{
    return kEngineVersion;
}

void setKeepLocalData(bool keep)
{
    keepLocalData = keep;
}

bool getKeepLocalData()
{
    return keepLocalData;
}

PResult initialiseEngineLocks()
{
    PMutex* locks = getEngineLocks();
    for (int i = 0; i < kEngineLockCount; ++i) {
        PResult result = locks[i].initialise();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

void terminateEngineLocks()
{
    PMutex* locks = getEngineLocks();
    for (int i = 0; i < kEngineLockCount; ++i) {
        locks[i].destroy();
    }
}

PMutex& getEngineLock(PEngineLock lock)
{
    // The enumerator's value is the index: DatabaseIds picks locks[2].
    return getEngineLocks()[static_cast<int>(lock)];
}

} // namespace Ruviv
