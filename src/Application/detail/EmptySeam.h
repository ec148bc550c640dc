#pragma once

// Logs, the first time it is called for a flag, that the named seam has no implementation yet
// and the call did nothing. Main thread only.
void logEmptySeam(bool& logged, const char* seam);
