#pragma once

#include "core/PError.h"

#include <cstdint>

namespace Ruviv {

class PMutex;

// Engine start and stop, and the engine-wide settings. initialise, terminate and the setters run
// on the main thread; the getters may be called from any thread once the engine is initialised.

// Brings the engine from its static state to a working one, in a fixed order: class
// registration, memory pools and freelists, the database registry, the engine locks, class ids and
// listing order, every utility plug-in's initialise in ascending priority, the timer and the
// worker-pool settings (PThreadPool.h); arms terminate to run at process exit. Returns 0, or the first
// failing step's result, in which case whatever the earlier steps set up is torn down again and the engine
// stays uninitialised. Returns 0 at once when already initialised.
[[nodiscard]] PResult initialise();
// Tears the engine down in reverse: every utility's terminate, the internal database, the
// databases the application did not release (each reported), the locks, pools and freelists.
// Nothing when the engine is not initialised.
void terminate();
bool isInitialised();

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
// The first failing creation's result, else 0.
[[nodiscard]] PResult initialiseEngineLocks();
void terminateEngineLocks();
// Valid while the engine is initialised.
PMutex& getEngineLock(PEngineLock lock);

} // namespace Ruviv
