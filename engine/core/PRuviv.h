#pragma once

#include "base/PError.h"
#include "core/PEngineSettings.h"

#include <cstdint>

namespace Ruviv {

// Engine start and stop, on the main thread. The engine-wide settings, version and locks are in
// PEngineSettings.h.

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

} // namespace Ruviv
