#pragma once

#include <atomic>

// Bound values of the debug switches (the DEBUGGING constants) that the foundation consults, at
// their values before the constants file is read. The constants binding overwrites them after each
// load; the main thread writes them, any thread reads them, so each is atomic.

// Master switch: while true, the other debug switches have no effect.
extern std::atomic<bool> DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
// Writes the name of every text file opened to the log.
extern std::atomic<bool> DEBUGGING_LOG_FILE_ACCESS;
