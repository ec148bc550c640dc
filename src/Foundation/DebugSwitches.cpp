#include "Foundation/DebugSwitches.h"

bool DEBUGGING_DISABLE_ALL_DEBUG_STUFF = true;
bool DEBUGGING_LOG_FILE_ACCESS = false;
