/*
 * Defines the debug switches, constant-initialised so no start-up code reads them unset.
 */
#include "Foundation/DebugSwitches.h"

constinit std::atomic<bool> DEBUGGING_DISABLE_ALL_DEBUG_STUFF{true};
constinit std::atomic<bool> DEBUGGING_LOG_FILE_ACCESS{false};
