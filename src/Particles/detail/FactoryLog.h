#pragma once

#include <string>

// Writes the line to the game log the first time the key is given; later calls with the same key
// log nothing. key must live as long as the program (a literal). Main thread only.
void logOncePerKey(const char* key, const std::string& line);
