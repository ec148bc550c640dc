#pragma once

// Bound values of the debug switches (the DEBUGGING constants) that the foundation consults, at
// their values before the constants file is read. The constants binding overwrites them after each
// load; the main thread writes them, any thread reads them.

// Master switch: while true, the other debug switches have no effect.
extern bool DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
// Writes the name of every text file opened to the log.
extern bool DEBUGGING_LOG_FILE_ACCESS;
