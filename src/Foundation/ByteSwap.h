#pragma once

#include <cstddef>
#include <cstdint>

// Reverse the byte order of each of count words in place (between little- and big-endian data).
void swapBytes16(uint16_t* words, size_t count);
void swapBytes32(uint32_t* words, size_t count);
