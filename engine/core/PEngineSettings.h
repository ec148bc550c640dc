#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv {

class PMutex;

// The engine-wide settings, the version and the global locks. The setters run on the main thread;
// the getters may be called from any thread once the engine is initialised.

// The engine version text: 2.7.0.0 "Duviri" (also written into XML database files).
const char* getEngineVersion();

// Keep every piece of loaded data in memory (for tools): bound objects keep their local copy and,
// when set before initialise, classes get no freelists. Off by default.
void setKeepLocalData(bool keep);
bool getKeepLocalData();

// The engine's global locks, created and destroyed together by initialise and terminate.
enum class PEngineLock {
    // Pending-link counts of the databases.
    PendingLinks,
    // Dependant and dependency lists of the databases.
    DatabaseDependencies,
    // The database-id counter.
    DatabaseIds,
    // The mask of reader bits handed to shared database holds.
    ReaderBits,
};
constexpr int kEngineLockCount = 4;
// The first failing creation's result, else PE_RESULT_NO_ERROR.
[[nodiscard]] PResult initialiseEngineLocks();
void terminateEngineLocks();
// Valid while the engine is initialised.
PMutex& getEngineLock(PEngineLock lock);

} // namespace Ruviv
