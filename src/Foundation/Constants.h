#pragma once

#include "Foundation/DebugSwitches.h"

#include <cstdint>
#include <string>

// The bound values of the constants: one global per key of the constants file, named after the key and
// of the key's type, holding its built-in value until the constants are loaded and the value bound last
// afterwards. The game reads them directly. String values are lower case. The main thread writes them
// (at start-up and on a debug reload); game code reads them on the main thread.

#define PIMLOX_CONSTANT_FLOAT(NAME, VALUE) extern float NAME;
#define PIMLOX_CONSTANT_INT(NAME, VALUE) extern int32_t NAME;
#define PIMLOX_CONSTANT_BOOL(NAME, VALUE) extern bool NAME;
#define PIMLOX_CONSTANT_STRING(NAME, VALUE) extern std::string NAME;
#define PIMLOX_CONSTANT_SWITCH(NAME, VALUE)
#include "Foundation/ConstantKeys.inc"

// A debug switch that the master switch governs acts only while it is set and the master switch
// DEBUGGING_DISABLE_ALL_DEBUG_STUFF is not.
inline bool isDebugSwitchOn(bool debugSwitch)
{
    return debugSwitch && !DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
}
