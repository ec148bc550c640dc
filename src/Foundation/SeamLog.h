#pragma once

// Writes "<seam>: nothing registered" to the game log the first time an empty seam is called; later
// calls of the same seam log nothing. seam must live as long as the program (a literal). Main thread
// only.
void logEmptySeam(const char* seam);
