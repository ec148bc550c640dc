#pragma once

#include <cstddef>

// Starts a client world for a fuzz target, once per process: the user data in a temporary folder
// removed at exit, the engine initialised, layers render databases named after tag (scene index 1
// current) and the client's seams registered. Aborts when any step fails.
void startFuzzClientWorld(const char* tag, size_t layers);
